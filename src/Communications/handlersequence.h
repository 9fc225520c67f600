#ifndef TEV_COMMUNICATIONS_HANDLERSEQUENCE_H
#define TEV_COMMUNICATIONS_HANDLERSEQUENCE_H

#include "Communications/instrumenthandler.h"

#include <QVector>

#include <functional>

class ApplicationMessageHandler;
class c_Instrument;

// One command sequence of an instrument family's handler (its load, its live
// pass or a request), made as a list of steps when it starts (the firmware
// and the kind of connection decide which commands it holds) and run one
// step per call of the handler's step operation. A sequence is finished only
// when every command it sent was answered by its own reply; what the handler
// makes of a missing or a wrong reply is its own choice.
class HandlerSequence
{
public:
    struct Step
    {
        // Prepares one command; called under the instrument's data lock.
        std::function<void(const StepOutputs&)> send;
        int timeoutMs = DEFAULT_TIMEOUT_MS;
        // Work between two commands; false ends the sequence as finished.
        std::function<bool()> run;
    };
    using Steps = QVector<Step>;

    // Where the commands of a remote instrument (one reached through a hub)
    // go: to the connection's address like a radio instrument's, or to the
    // instrument's own application processor, which the hub passes them on
    // to.
    enum RemoteDestination_t { REMOTE_TO_CONNECTION, REMOTE_TO_INSTRUMENT };

    explicit HandlerSequence(RemoteDestination_t remoteDestination = REMOTE_TO_CONNECTION);

    enum Outcome_t {
        PREPARED,    // a command waits to be sent
        RESTARTED,   // the worker started the sequence afresh: call again
        FINISHED,    // every step ran
        NO_REPLY,    // a command went unanswered; the sequence starts afresh next time
        WRONG_REPLY  // another reply answered a command; the sequence starts afresh next time
    };

    // One call: on reply status 0 the sequence starts afresh, otherwise the
    // outcome of the last command moves it on and the next command is
    // prepared, its transport filled by prepareFamilyCommand.
    Outcome_t advance(int replyStatus, const StepOutputs& out, c_Instrument* instrument,
                      const std::function<Steps()>& makeSteps);
    void reset();
    // Adds steps at the end while the sequence runs (a work step may find
    // that more commands are needed).
    void append(const Steps& steps);
    // From a step's work: these steps run right after it (loops whose length
    // a reply decides).
    void insertNext(const Steps& steps);
    // Every command goes to a hub as one of its own messages: packet type 0
    // to the connection's address.
    void setHubAddressing(bool hub) { m_hubAddressing = hub; }

private:
    RemoteDestination_t m_remoteDestination;
    bool m_hubAddressing = false;
    Steps m_steps;
    int m_next = 0;
    bool m_started = false;
    bool m_awaitingReply = false;
};

// Which of a family handler's step operations a sequence runs.
enum FamilySequence_t { FAMILY_LOAD, FAMILY_CONTINUOUS, FAMILY_REQUEST };

// What a family handler's step operation answers for the outcome of its
// sequence. A command that went unanswered starts the connection over. One
// answered by another reply did not do what it asked: a load read only in
// part starts over rather than count as loaded, a request fails (a write's
// read-back and "AX" are not sent), and a live pass ends; the instrument's
// log says so. A live pass that ends emits the handler's
// sig_RunContinuousComplete(). The wrong reply is logged in the given log,
// the instrument's communications log when none is given.
int familyStepResult(InstrumentHandler* handler, FamilySequence_t sequence, HandlerSequence::Outcome_t outcome,
                     ApplicationMessageHandler* log = nullptr);

// The transport of a family command: the worker's time-out (or the given
// one) and attempts, no wrong reply accepted, packet type 2, and the
// destination: the instrument's application processor on a direct USB
// line (and on a remote one when remoteDestination says so), otherwise the
// connection's radio address. The caller holds the data lock.
void prepareFamilyCommand(const c_Instrument* instrument, const StepOutputs& out, int timeoutMs = DEFAULT_TIMEOUT_MS,
                          HandlerSequence::RemoteDestination_t remoteDestination = HandlerSequence::REMOTE_TO_CONNECTION);

// The transport of a hub's own message: the worker's time-out (or the given
// one) and attempts, no wrong reply accepted, packet type 0, the
// connection's address. The caller holds the data lock.
void prepareHubCommand(const c_Instrument* instrument, const StepOutputs& out, int timeoutMs = DEFAULT_TIMEOUT_MS);

#endif

#ifndef TEV_COMMUNICATIONS_SEQUENCEDHANDLER_H
#define TEV_COMMUNICATIONS_SEQUENCEDHANDLER_H

#include "Communications/handlersequence.h"
#include "Communications/instrumenthandler.h"

class ApplicationMessageHandler;

// The base of an instrument family's command handler: its three sequences
// (the load, the live pass and a request) are HandlerSequences whose steps
// the family makes, run one command per call, with familyStepResult's
// answer to a missing or a wrong reply.
class SequencedHandler : public InstrumentHandler
{
    Q_OBJECT
public:
    // unexpectedReplyLog: where a wrong reply is logged (the instrument's
    // communications log when none is given).
    explicit SequencedHandler(c_Instrument* instrument, ApplicationMessageHandler* unexpectedReplyLog = nullptr);

    int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                          QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                          int* retries) override;
    int runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    void reset() override;

protected:
    using Step = HandlerSequence::Step;
    using Steps = HandlerSequence::Steps;
    using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);

    virtual Steps loadSteps() = 0;
    virtual Steps continuousSteps() = 0;
    virtual Steps requestSteps(int request) = 0;

    // A remote instrument's load and requests go to its own application
    // processor; its live pass keeps the connection's address.
    void sendLoadAndRequestsOfRemoteToInstrument();
    // Only the load goes to a remote instrument's own processor.
    void sendLoadOfRemoteToInstrument();
    // Every command is one of a hub's own messages.
    void sendEveryCommandToTheHub();

    static Step command(const std::function<void(const StepOutputs&)>& build, int timeoutMs = DEFAULT_TIMEOUT_MS);
    static Step command(Builder build, int timeoutMs = DEFAULT_TIMEOUT_MS);
    static Step work(const std::function<bool()>& run);
    // Announces the load's progress: the text and the state's share of last.
    Step loadProgressStep(const QString& message, int state, int last);
    // Announces a request's progress in percent.
    Step requestProgressStep(int request, double percent);
    // From a step's work: these steps run right after it, or at the end of
    // the running sequence.
    void insertNext(const Steps& steps);
    void appendToRunning(const Steps& steps);

    // Both take the data lock.
    bool isRemote() const;
    int firmwareNumber() const;

private:
    int run(HandlerSequence& sequence, FamilySequence_t kind, int replyStatus, const StepOutputs& out,
            const std::function<Steps()>& makeSteps);

    ApplicationMessageHandler* m_unexpectedReplyLog;
    HandlerSequence m_load;
    HandlerSequence m_continuous;
    HandlerSequence m_request;
    HandlerSequence* m_running = nullptr;
};

#endif

#ifndef TEV_COMMUNICATIONS_SEQUENCEDHANDLER_H
#define TEV_COMMUNICATIONS_SEQUENCEDHANDLER_H

#include "Communications/instrumenthandler.h"

#include <QVector>

#include <functional>

// A command handler whose three sequences are lists of steps, made when a
// sequence starts and run one command per call: a step either prepares a
// command (built under the instrument's data lock, so builders read the
// records safely) or does work between two commands, which may put more
// steps right after it (loops whose length a reply decides) or end the
// sequence. A sequence ends finished only when every command it sent was
// answered by its own reply: a reply of another kind fails a request and
// starts the load over, so a write that stopped half-way is never reported
// done; no reply at all starts over.
class SequencedHandler : public InstrumentHandler
{
    Q_OBJECT
public:
    explicit SequencedHandler(c_Instrument* instrument);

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
    enum SequenceKind_t { LOAD_SEQUENCE, CONTINUOUS_SEQUENCE, REQUEST_SEQUENCE };

    struct Step
    {
        std::function<void(const StepOutputs&)> send;
        int timeoutMs = DEFAULT_TIMEOUT_MS;
        std::function<bool()> run;
    };
    using Steps = QVector<Step>;

    virtual Steps loadSteps() = 0;
    virtual Steps continuousSteps() = 0;
    virtual Steps requestSteps(int request) = 0;
    // The bus address of the sequence's commands: the instrument's own on a
    // direct line, and for the load and the requests of a remote instrument;
    // otherwise the connection's (the radio address).
    virtual QByteArray destination(SequenceKind_t kind) const;

    static Step command(const std::function<void(const StepOutputs&)>& build, int timeoutMs = DEFAULT_TIMEOUT_MS);
    static Step work(const std::function<bool()>& run);
    // Announces the load's progress: the text and the state's share of last.
    Step loadProgressStep(const QString& message, int state, int last);
    // From a step's work: these steps run right after it.
    void insertNext(const Steps& steps);

    // Both take the data lock.
    bool isRemote() const;
    int firmwareNumber() const;

private:
    struct Sequence
    {
        Steps steps;
        int next = 0;
        bool started = false;
        bool awaitingReply = false;
    };

    int runSequence(Sequence& sequence, SequenceKind_t kind, int replyStatus, const StepOutputs& out,
                    const std::function<Steps()>& makeSteps);
    int endOnReply(Sequence& sequence, SequenceKind_t kind, int replyStatus);
    void setTransport(const StepOutputs& out, SequenceKind_t kind, int timeoutMs);

    Sequence m_load;
    Sequence m_continuous;
    Sequence m_request;
    Sequence* m_running = nullptr;
};

#endif

/*
 * Drives a family handler's three command sequences, load, continuous and request, one command per
 * call. Each entry point packs the caller's output pointers into a StepOutputs and advances its
 * own HandlerSequence, passing a function that builds the family's steps. familyStepResult then
 * turns the outcome into the handler's int result. While a sequence advances, m_running points at
 * it, and this is what lets a step's work add steps through insertNext or appendToRunning. The
 * static helpers build the Steps that the families return.
 */
#include "Communications/sequencedhandler.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"

#include <QMutexLocker>

SequencedHandler::SequencedHandler(c_Instrument* instrument, ApplicationMessageHandler* unexpectedReplyLog)
    : InstrumentHandler(instrument)
    , m_unexpectedReplyLog(unexpectedReplyLog)
{
}

void SequencedHandler::reset()
{
    resetSteps();
    // All three sequences are cleared, so after a reset the next call of any entry point starts
    // its sequence over.
    m_load.reset();
    m_continuous.reset();
    m_request.reset();
}

void SequencedHandler::sendLoadAndRequestsOfRemoteToInstrument()
{
    // Assigning a new sequence drops whatever progress m_load and m_request had. These calls suit
    // set-up, before the first step runs.
    m_load = HandlerSequence(HandlerSequence::REMOTE_TO_INSTRUMENT);
    m_request = HandlerSequence(HandlerSequence::REMOTE_TO_INSTRUMENT);
}

void SequencedHandler::sendLoadOfRemoteToInstrument()
{
    m_load = HandlerSequence(HandlerSequence::REMOTE_TO_INSTRUMENT);
}

void SequencedHandler::sendEveryCommandToTheHub()
{
    // Sets the flag on the three sequences as they are now. The two calls above replace m_load and
    // m_request with new objects, so the order of this call relative to them matters.
    m_load.setHubAddressing(true);
    m_continuous.setHubAddressing(true);
    m_request.setHubAddressing(true);
}

int SequencedHandler::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                        QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                        int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    // The steps are passed as a function rather than a list, so the sequence decides when to build
    // them from the family's loadSteps.
    return run(m_load, FAMILY_LOAD, replyStatus, out, [this] { return loadSteps(); });
}

int SequencedHandler::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                    QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                    int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return run(m_continuous, FAMILY_CONTINUOUS, replyStatus, out, [this] { return continuousSteps(); });
}

int SequencedHandler::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                    QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                    int* timeoutMs, int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    // The request is captured by value, so the step list is built for the request of this call.
    return run(m_request, FAMILY_REQUEST, replyStatus, out, [this, request] { return requestSteps(request); });
}

int SequencedHandler::run(HandlerSequence& sequence, FamilySequence_t kind, int replyStatus, const StepOutputs& out,
                          const std::function<Steps()>& makeSteps)
{
    // m_running is set only for the length of advance. Outside it, insertNext and appendToRunning
    // do nothing, which is why they work only from within a step's work.
    m_running = &sequence;
    const HandlerSequence::Outcome_t outcome = sequence.advance(replyStatus, out, m_instrument, makeSteps);
    m_running = nullptr;
    return familyStepResult(this, kind, outcome, m_unexpectedReplyLog);
}

SequencedHandler::Step SequencedHandler::command(const std::function<void(const StepOutputs&)>& build, int timeoutMs)
{
    Step step;
    step.send = build;
    step.timeoutMs = timeoutMs;
    return step;
}

SequencedHandler::Step SequencedHandler::command(Builder build, int timeoutMs)
{
    // Adapts a plain function pointer that fills only code, payload and expectedReply. The other
    // outputs are left as the sequence has them.
    return command([build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply); }, timeoutMs);
}

SequencedHandler::Step SequencedHandler::work(const std::function<bool()>& run)
{
    Step step;
    step.run = run;
    return step;
}

SequencedHandler::Step SequencedHandler::loadProgressStep(const QString& message, int state, int last)
{
    // message, state and last are captured by value, so the step announces the values given when
    // it was built, not when it runs.
    return work([this, message, state, last] {
        emit sig_LoadConfigurationProgressChanged(message, InstrumentHandler::loadProgress(state, 0, last));
        return true;
    });
}

SequencedHandler::Step SequencedHandler::requestProgressStep(int request, double percent)
{
    return work([this, request, percent] {
        emit sig_HandleRequestProgressChanged(request, QString(), percent);
        return true;
    });
}

void SequencedHandler::insertNext(const Steps& steps)
{
    if (m_running)
        m_running->insertNext(steps);
}

void SequencedHandler::appendToRunning(const Steps& steps)
{
    if (m_running)
        m_running->append(steps);
}

bool SequencedHandler::isRemote() const
{
    // A missing connection counts as not remote. The data lock keeps the connection pointer from
    // changing during the check.
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

int SequencedHandler::firmwareNumber() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.comFirmwareNumber;
}

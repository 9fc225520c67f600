#include "Communications/sequencedhandler.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"

#include <QMutexLocker>

namespace {
constexpr int ADDRESS_SIZE = 4;
} // namespace

SequencedHandler::SequencedHandler(c_Instrument* instrument) : InstrumentHandler(instrument)
{
}

void SequencedHandler::reset()
{
    resetSteps();
    m_load = Sequence();
    m_continuous = Sequence();
    m_request = Sequence();
}

int SequencedHandler::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                        QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                        int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(m_load, LOAD_SEQUENCE, replyStatus, out, [this] { return loadSteps(); });
}

int SequencedHandler::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                    QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                    int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(m_continuous, CONTINUOUS_SEQUENCE, replyStatus, out, [this] { return continuousSteps(); });
}

int SequencedHandler::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                    QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                    int* timeoutMs, int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(m_request, REQUEST_SEQUENCE, replyStatus, out,
                       [this, request] { return requestSteps(request); });
}

int SequencedHandler::runSequence(Sequence& sequence, SequenceKind_t kind, int replyStatus, const StepOutputs& out,
                                  const std::function<Steps()>& makeSteps)
{
    if (replyStatus == REPLY_RESTART) {
        sequence = Sequence();
        return STEP_CALL_AGAIN;
    }
    if (sequence.awaitingReply) {
        sequence.awaitingReply = false;
        if (replyStatus != REPLY_RECEIVED)
            return endOnReply(sequence, kind, replyStatus);
        ++sequence.next;
    }
    if (!sequence.started) {
        sequence.steps = makeSteps();
        sequence.next = 0;
        sequence.started = true;
    }
    m_running = &sequence;
    while (sequence.next < sequence.steps.size()) {
        // A copy: the work of a step may add steps to the sequence.
        const Step step = sequence.steps.at(sequence.next);
        if (step.run) {
            if (!step.run())
                break;
            ++sequence.next;
            continue;
        }
        {
            QMutexLocker locker(m_instrument->dataMutex());
            step.send(out);
        }
        setTransport(out, kind, step.timeoutMs);
        sequence.awaitingReply = true;
        m_running = nullptr;
        return STEP_SEND;
    }
    m_running = nullptr;
    sequence = Sequence();
    if (kind == CONTINUOUS_SEQUENCE)
        emit sig_RunContinuousComplete();
    return STEP_FINISHED;
}

int SequencedHandler::endOnReply(Sequence& sequence, SequenceKind_t kind, int replyStatus)
{
    sequence = Sequence();
    if (replyStatus == REPLY_NONE)
        return STEP_START_OVER;
    // Another reply answered the command: what it asked did not happen, so
    // neither a write nor the load may count as done.
    m_instrument->communicationsLog()->addMessage("Unexpected reply from instrument", 0);
    switch (kind) {
    case LOAD_SEQUENCE: return STEP_START_OVER;
    case CONTINUOUS_SEQUENCE: emit sig_RunContinuousComplete(); return STEP_FINISHED;
    default: return STEP_FAILED;
    }
}

void SequencedHandler::setTransport(const StepOutputs& out, SequenceKind_t kind, int timeoutMs)
{
    out.useWorkerDefaults();
    *out.timeoutMs = timeoutMs;
    *out.packetType = PACKET_TYPE_APP;
    *out.address = destination(kind).leftJustified(ADDRESS_SIZE, '\0', true);
}

QByteArray SequencedHandler::destination(SequenceKind_t kind) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceConnection* connection = m_instrument->connection;
    const int connectionKind = connection ? connection->connectionKind : int(CONNECTION_DIRECT_USB);
    const bool ownAddress = connectionKind == CONNECTION_DIRECT_USB
                            || (connectionKind == CONNECTION_REMOTE && kind != CONTINUOUS_SEQUENCE);
    return ownAddress || !connection ? m_instrument->information.appAddress : connection->address;
}

SequencedHandler::Step SequencedHandler::command(const std::function<void(const StepOutputs&)>& build, int timeoutMs)
{
    Step step;
    step.send = build;
    step.timeoutMs = timeoutMs;
    return step;
}

SequencedHandler::Step SequencedHandler::work(const std::function<bool()>& run)
{
    Step step;
    step.run = run;
    return step;
}

SequencedHandler::Step SequencedHandler::loadProgressStep(const QString& message, int state, int last)
{
    return work([this, message, state, last] {
        emit sig_LoadConfigurationProgressChanged(message, InstrumentHandler::loadProgress(state, 0, last));
        return true;
    });
}

void SequencedHandler::insertNext(const Steps& steps)
{
    if (!m_running)
        return;
    const int at = m_running->next + 1;
    for (int i = 0; i < steps.size(); ++i)
        m_running->steps.insert(at + i, steps.at(i));
}

bool SequencedHandler::isRemote() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

int SequencedHandler::firmwareNumber() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.comFirmwareNumber;
}

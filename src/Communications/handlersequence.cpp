/*
 * Runs an instrument family's command sequence one step per call. On first use advance builds the
 * step list, runs work steps in turn and stops at the next command step, which it fills under the
 * instrument's data lock before waiting for its reply. The next call passes that reply's status:
 * received moves past the command, none or wrong resets the sequence, and the restart status
 * resets it at once. The free functions turn outcomes into a handler's step results and fill a
 * command's transport.
 */
#include "Communications/handlersequence.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"

#include <QMutexLocker>

HandlerSequence::HandlerSequence(RemoteDestination_t remoteDestination) : m_remoteDestination(remoteDestination)
{
}

HandlerSequence::Outcome_t HandlerSequence::advance(int replyStatus, const StepOutputs& out,
                                                    c_Instrument* instrument,
                                                    const std::function<Steps()>& makeSteps)
{
    if (replyStatus == REPLY_RESTART) {
        reset();
        return RESTARTED;
    }
    if (m_awaitingReply) {
        m_awaitingReply = false;
        if (replyStatus != REPLY_RECEIVED) {
            reset();
            return replyStatus == REPLY_NONE ? NO_REPLY : WRONG_REPLY;
        }
        // Only a received reply moves past the command that was prepared on the previous call.
        ++m_next;
    }
    if (!m_started) {
        m_steps = makeSteps();
        m_next = 0;
        m_started = true;
    }
    while (m_next < m_steps.size()) {
        // A copy: the work of a step may add steps to the sequence.
        const Step step = m_steps.at(m_next);
        if (step.run) {
            // A work step that returns false leaves the loop, and the sequence ends through reset
            // as FINISHED even with steps left.
            if (!step.run())
                break;
            ++m_next;
            continue;
        }
        {
            QMutexLocker locker(instrument->dataMutex());
            step.send(out);
            if (m_hubAddressing)
                prepareHubCommand(instrument, out, step.timeoutMs);
            else
                prepareFamilyCommand(instrument, out, step.timeoutMs, m_remoteDestination);
        }
        m_awaitingReply = true;
        return PREPARED;
    }
    reset();
    return FINISHED;
}

void HandlerSequence::reset()
{
    m_steps.clear();
    m_next = 0;
    m_started = false;
    m_awaitingReply = false;
}

void HandlerSequence::append(const Steps& steps)
{
    m_steps += steps;
}

void HandlerSequence::insertNext(const Steps& steps)
{
    // While a work step runs, m_next still points at it, so the new steps go just after it: with
    // m_next 2 they start at index 3. qMin keeps the index inside the list, e.g. 0 on an empty
    // sequence.
    const int at = qMin(m_next + 1, m_steps.size());
    for (int i = 0; i < steps.size(); ++i)
        m_steps.insert(at + i, steps.at(i));
}

int familyStepResult(InstrumentHandler* handler, FamilySequence_t sequence, HandlerSequence::Outcome_t outcome,
                     ApplicationMessageHandler* log)
{
    switch (outcome) {
    case HandlerSequence::PREPARED: return STEP_SEND;
    case HandlerSequence::RESTARTED: return STEP_CALL_AGAIN;
    case HandlerSequence::NO_REPLY: return STEP_START_OVER;
    case HandlerSequence::WRONG_REPLY:
        (log ? log : handler->instrument()->communicationsLog())->addMessage("Unexpected reply from instrument");
        if (sequence == FAMILY_LOAD)
            return STEP_START_OVER;
        if (sequence == FAMILY_REQUEST)
            return STEP_FAILED;
        break;
    case HandlerSequence::FINISHED: break;
    }
    if (sequence == FAMILY_CONTINUOUS)
        emit handler->sig_RunContinuousComplete();
    return STEP_FINISHED;
}

void prepareFamilyCommand(const c_Instrument* instrument, const StepOutputs& out, int timeoutMs,
                          HandlerSequence::RemoteDestination_t remoteDestination)
{
    out.useWorkerDefaults();
    *out.timeoutMs = timeoutMs;
    *out.packetType = PACKET_TYPE_APP;
    const DeviceConnection* connection = instrument->connection;
    // The instrument's own address is used with no connection at all, on direct USB, or on a
    // remote link aimed at the instrument; every other case sends to the connection's address.
    const bool ownAddress = !connection || connection->connectionKind == CONNECTION_DIRECT_USB
                            || (connection->connectionKind == CONNECTION_REMOTE
                                && remoteDestination == HandlerSequence::REMOTE_TO_INSTRUMENT);
    // leftJustified with truncation gives exactly four bytes: "AB" gains two zero bytes, and a
    // six-byte address keeps its first four.
    const QByteArray& address = ownAddress ? instrument->information.appAddress : connection->address;
    *out.address = address.leftJustified(4, '\0', true);
}

void prepareHubCommand(const c_Instrument* instrument, const StepOutputs& out, int timeoutMs)
{
    out.useWorkerDefaults();
    *out.timeoutMs = timeoutMs;
    *out.packetType = PACKET_TYPE_HUB;
    const QByteArray address = instrument->connection ? instrument->connection->address : QByteArray();
    *out.address = address.leftJustified(4, '\0', true);
}

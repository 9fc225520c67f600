/*
 * Tracks whether a "ZE" configuration write is open. When a step fails, or the connection winds up
 * while the write is open, it replaces the failure with the closing command and holds the failure
 * until a later call collects it.
 */
#include "Instruments/SDI12Logger/Comms/sdi12writebracket.h"

#include "Communications/instrument.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"

#include <QMutexLocker>

void Sdi12WriteBracket::reset()
{
    m_open = false;
    m_deferredFailure = -1;
}

std::function<void(const StepOutputs&)> Sdi12WriteBracket::commandBuilder(quint8 flag)
{
    // The lambda captures this, so the bracket must outlive every builder it hands out. Any flag
    // other than SDI12_WRITE_START marks the write closed.
    return [this, flag](const StepOutputs& o) {
        m_open = flag == SDI12_WRITE_START;
        mSDI12_BuildZECommand(o.code, o.payload, o.expectedReply, flag);
    };
}

bool Sdi12WriteBracket::takeDeferredFailure(int* failure)
{
    if (m_deferredFailure < 0)
        return false;
    *failure = m_deferredFailure;
    // Clearing the value makes each deferred failure reported once only.
    m_deferredFailure = -1;
    return true;
}

int Sdi12WriteBracket::closeOnFailure(int result, c_Instrument* instrument, const StepOutputs& out)
{
    // Only STEP_FAILED and STEP_START_OVER trigger the close, and the original result is what gets
    // deferred, so a start-over is still reported as a start-over.
    if ((result != STEP_FAILED && result != STEP_START_OVER) || !m_open)
        return result;
    return sendClose(result, instrument, out, QStringLiteral("SDI-12 configuration write failed; closing it"));
}

int Sdi12WriteBracket::windUp(c_Instrument* instrument, const StepOutputs& out)
{
    int failure = STEP_FAILED;
    // A pending deferred failure is returned as it is, so the closing command already sent is not
    // sent again.
    if (takeDeferredFailure(&failure) || !m_open)
        return failure;
    return sendClose(STEP_FAILED, instrument, out,
                     QStringLiteral("The connection is closing during an SDI-12 configuration write; closing the write"));
}

int Sdi12WriteBracket::sendClose(int failure, c_Instrument* instrument, const StepOutputs& out, const QString& why)
{
    // The write is marked closed before the command is sent, so a failure of the closing command
    // itself does not send another one.
    m_open = false;
    m_deferredFailure = failure;
    instrument->communicationsLog()->addMessage(why);
    QMutexLocker locker(instrument->dataMutex());
    mSDI12_BuildZECommand(out.code, out.payload, out.expectedReply, SDI12_WRITE_END);
    prepareFamilyCommand(instrument, out);
    return STEP_SEND;
}

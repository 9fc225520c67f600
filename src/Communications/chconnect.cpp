/*
 * Drives the connection handshake as a step machine that the worker calls again and again through
 * loadConfiguration. Each call either moves m_loadStep.current on its own or returns STEP_SEND
 * with a command built from the SEND_STEPS row for that step. After a send the step parks at
 * STEP_WAIT until waitForReply routes the reply status to the row's next step. Over a radio modem
 * the handshake starts at step 1 and loops between asking for and checking the radio link; over
 * direct USB it starts at step 4. startStep records the connection kind that addressFor later uses
 * to pick each destination.
 */
#include "Communications/chconnect.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/tevcommon.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
// How addressFor picks a destination; the two OVER_USB choices differ from ADDRESS_CONNECTION only
// when the handshake runs over direct USB.
enum AddressChoice {
    ADDRESS_ZERO,
    ADDRESS_CONNECTION,
    ADDRESS_ZERO_OVER_USB,  // zero over USB, the connection's address through a modem
    ADDRESS_APP_OVER_USB    // the APP address over USB, the connection's through a modem
};

using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);

// One row for each step that sends a command; next is the step taken once the reply has been
// received.
struct SendStepPlan
{
    int step;
    const char* message; // nullptr: no progress report
    double progress;
    Builder build;
    unsigned packetType;
    AddressChoice address;
    int next;
};

// Steps 3, 6 and 10 have no row because loadConfiguration handles them without sending. Over radio
// the order is 1, 2, then the check at 3, which goes back to 2 while the link is down; both paths
// then run 4, 5, the feature flags at 6, then 7, 8 and 9, and finish at 10.
const SendStepPlan SEND_STEPS[] = {
    {1, "Establishing RF Connection", 1.0, mTevCommon_BuildFF87Command, PACKET_TYPE_MODEM, ADDRESS_ZERO, 2},
    {2, nullptr, 0, mTevCommon_BuildFF86Command, PACKET_TYPE_MODEM, ADDRESS_CONNECTION, 3},
    {4, "Connecting to instrument", 2.0, mTevCommon_BuildABCommand, PACKET_TYPE_COM, ADDRESS_ZERO_OVER_USB, 5},
    {5, "Connecting to instrument", 3.0, mTevCommon_BuildAGCommand, PACKET_TYPE_COM, ADDRESS_CONNECTION, 6},
    {7, "Connecting to instrument", 4.0, mTevCommon_BuildABCommand, PACKET_TYPE_APP, ADDRESS_ZERO_OVER_USB, 8},
    {8, "Connecting to instrument", 5.0, mTevCommon_BuildAGCommand, PACKET_TYPE_APP, ADDRESS_APP_OVER_USB, 9},
    {9, "Connecting to instrument", 6.0, mTevCommon_BuildAHCommand, PACKET_TYPE_APP, ADDRESS_APP_OVER_USB, 10},
};

// A linear search over the table; it returns nullptr for a step without a row, and sendStep then
// resets instead of sending.
const SendStepPlan* sendPlanFor(int step)
{
    for (const SendStepPlan& plan : SEND_STEPS) {
        if (plan.step == step)
            return &plan;
    }
    return nullptr;
}

QByteArray zeroAddress()
{
    return QByteArray(4, '\0');
}
} // namespace

chConnect::chConnect(c_Instrument* instrument) : InstrumentHandler(instrument)
{
}

void chConnect::setRadioLinkTimeoutMs(int milliseconds)
{
    // Negative values become 0, so a link found down at the first check starts the handshake over
    // at once.
    m_radioLinkTimeoutMs = qMax(0, milliseconds);
}

void chConnect::reset()
{
    // A reopened port starts the handshake from the beginning.
    resetSteps();
}

int chConnect::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                 QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                 int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    // Set on every call: a value left by another handler must not make this
    // handler accept a wrong reply.
    out.useWorkerDefaults();

    switch (m_loadStep.current) {
    case STEP_WAIT:
        return waitForReply(replyStatus);
    case STEP_START:
        return startStep();
    case STEP_CHECK_RADIO_LINK:
        return checkRadioLink();
    // Reached only after the COM firmware reply and before any APP command is sent.
    case STEP_FEATURE_FLAGS: {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->updateFeatureFlags();
        m_loadStep.current = STEP_APP_SERIAL;
        return STEP_CALL_AGAIN;
    }
    case STEP_DONE:
        resetSteps();
        return STEP_FINISHED;
    default:
        return sendStep(m_loadStep.current, out);
    }
}

int chConnect::startStep()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_connectionKind = m_instrument->connection ? m_instrument->connection->connectionKind : CONNECTION_NONE;
    }
    switch (m_connectionKind) {
    case CONNECTION_DIRECT_USB:
        m_loadStep.current = STEP_COM_SERIAL;
        return STEP_CALL_AGAIN;
    case CONNECTION_RADIO_MODEM:
        m_loadStep.current = STEP_ESTABLISH_RADIO;
        return STEP_CALL_AGAIN;
    case CONNECTION_REMOTE:
        // Remote instruments are identified through the web service.
        return STEP_FINISHED;
    // Any other kind cannot be handshaken; m_loadStep stays at STEP_START.
    default:
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "no connection kind, handshake impossible";
        return STEP_GIVE_UP;
    }
}

int chConnect::checkRadioLink()
{
    bool linkUp;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        linkUp = m_instrument->rfLinkUp;
    }
    if (linkUp) {
        m_loadStep.current = STEP_COM_SERIAL;
        return STEP_CALL_AGAIN;
    }
    // The timer runs from the sending of step 1, so repeated link queries all count against one
    // budget. For example, with 30000 ms a link still down 31 s after step 1 resets the steps and
    // starts over.
    if (m_radioLinkTimer.elapsed() >= m_radioLinkTimeoutMs) {
        resetSteps();
        return STEP_START_OVER;
    }
    m_loadStep.current = STEP_ASK_RADIO_LINK;
    return STEP_CALL_AGAIN;
}

int chConnect::waitForReply(int replyStatus)
{
    switch (replyStatus) {
    case REPLY_RECEIVED:
        m_loadStep.current = m_loadStep.afterReply;
        return STEP_CALL_AGAIN;
    case REPLY_NONE:
    case REPLY_WRONG_ACCEPTED:
        // Without the identity the connection is of no use.
        resetSteps();
        return STEP_START_OVER;
    // Any other status means the reply is still pending, so the step stays at STEP_WAIT.
    default:
        return STEP_CALL_AGAIN;
    }
}

int chConnect::sendStep(int step, const StepOutputs& out)
{
    const SendStepPlan* plan = sendPlanFor(step);
    // A step with no plan goes back to STEP_START and runs again rather than sending anything.
    if (!plan) {
        resetSteps();
        return STEP_CALL_AGAIN;
    }
    if (plan->message)
        emit sig_LoadConfigurationProgressChanged(plan->message, plan->progress);
    // The timer is started only here, so checkRadioLink measures from the first modem command.
    if (step == STEP_ESTABLISH_RADIO)
        m_radioLinkTimer.start();
    plan->build(out.code, out.payload, out.expectedReply);
    *out.packetType = plan->packetType;
    *out.address = addressFor(plan->address);
    // afterReply must be stored before current parks at STEP_WAIT, because waitForReply reads it
    // to leave the wait.
    m_loadStep.afterReply = plan->next;
    m_loadStep.current = STEP_WAIT;
    return STEP_SEND;
}

QByteArray chConnect::addressFor(int choice) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Without a connection, the connection address falls back to four zero bytes.
    const QByteArray connectionAddress = m_instrument->connection ? m_instrument->connection->address : zeroAddress();
    // Uses the kind recorded by the last startStep rather than a fresh read.
    const bool usb = m_connectionKind == CONNECTION_DIRECT_USB;
    switch (choice) {
    case ADDRESS_ZERO: return zeroAddress();
    case ADDRESS_CONNECTION: return connectionAddress;
    case ADDRESS_ZERO_OVER_USB: return usb ? zeroAddress() : connectionAddress;
    case ADDRESS_APP_OVER_USB: return usb ? m_instrument->information.appAddress : connectionAddress;
    default: return zeroAddress();
    }
}

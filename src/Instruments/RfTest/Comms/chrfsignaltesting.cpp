/*
 * Runs the radio signal test on its own thread as a loop of steps: runTest() resets the counts,
 * then calls runStep() until m_running drops, and each step returns the next one. Port work goes
 * out as queued signals to the port worker, and waitForPort() confirms it by polling the handler's
 * state. Commands go through sendWithBudget(), which writes a frame, waits on the shared wake
 * event for queued replies and charges every silence or stray frame against a try budget.
 * endWith() keeps the first reason the run ended, and the port is closed before finished().
 */
#include "chrfsignaltesting.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevbuspacket.h"
#include "Communications/tevcommon.h"
#include "Discovery/serialporthandler.h"
#include "Helper/workerthread.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <utility>

namespace {
// The pause between two checks in waitForPort(); with the default settle limit of 5000 ms that
// allows about 2500 checks.
constexpr unsigned long PORT_POLL_MS = 2;
} // namespace

chRfSignalTesting::chRfSignalTesting(SerialPortHandler* port, QString portName, QThread* thread,
                                     c_Instrument* instrument)
    : m_port(port)
    , m_portName(std::move(portName))
    , m_thread(thread)
    , m_instrument(instrument)
{
    // Taken now, on the owner's thread: the test's thread never reads the
    // connection record, which the device chooser shows meanwhile.
    if (m_instrument->connection)
        m_destination = m_instrument->connection->address;
    // Registers stop() with the worker thread as its stop request for this thread.
    WorkerThread::setStopRequestFor(thread, [this] { stop(); });
}

chRfSignalTesting::~chRfSignalTesting() = default;

void chRfSignalTesting::stop()
{
    m_running = false;
    // Waking the event ends a waitFor() that is under way, because the condition of every wait
    // here also tests !m_running.
    m_wake.wakeAll();
}

void chRfSignalTesting::runTest()
{
    // The port handler gets the wake event that awaitReply() waits on, and it is set back to null
    // before finished().
    m_port->setWakeEvent(&m_wake);
    resetStatistics();
    int step = STEP_OPEN_PORT;
    // STEP_STOP is not a case of runStep() and falls into its default, which clears m_running;
    // every other step returns the step that follows it.
    while (m_running)
        step = runStep(step);
    closePortForNextUser();
    m_port->setWakeEvent(nullptr);
    emit finished();
}

int chRfSignalTesting::runStep(int step)
{
    switch (step) {
    case STEP_OPEN_PORT:
        return openPortStep();
    case STEP_CONNECT: {
        const int next = sendStep(mTevCommon_BuildFF87Command, m_timings.connectTries, STEP_POLL_LINK);
        if (next == STEP_POLL_LINK)
            m_linkDeadline = QDeadlineTimer(m_timings.linkUpLimitMs);
        return next;
    }
    case STEP_POLL_LINK:
        return sendStep(mTevCommon_BuildFF86Command, m_timings.linkPollTries, STEP_CHECK_LINK);
    case STEP_CHECK_LINK:
        return checkLinkStep();
    case STEP_MEASURE:
        return sendStep(mTevCommon_BuildFF8BCommand, m_timings.measureTries, STEP_REPORT);
    case STEP_REPORT:
        return reportStep();
    default:
        m_running = false;
        return STEP_STOP;
    }
}

int chRfSignalTesting::openPortStep()
{
    // An open port is closed first; the close, baud and open signals are queued to the same port
    // worker and run there in the order they were emitted.
    if (m_port->openState() != SerialPortHandler::PORT_NOT_OPEN)
        emit closePort();
    emit setBaud(MODEM_BAUD);
    if (!waitForPort([this] { return m_port->GetBaud() == MODEM_BAUD; }))
        return endWith(RF_TEST_PORT_FAILED);
    // The open-attempt counter is read before the open is asked for, so any change in it shows
    // that the worker handled this open, whether it worked or not; PORT_OPEN is checked after
    // that.
    const int attempts = m_port->openAttempts();
    emit openPort(m_portName);
    if (!waitForPort([this, attempts] { return m_port->openAttempts() != attempts; }))
        return endWith(RF_TEST_PORT_FAILED);
    if (m_port->openState() != SerialPortHandler::PORT_OPEN)
        return endWith(RF_TEST_PORT_FAILED);
    return STEP_CONNECT;
}

int chRfSignalTesting::sendStep(Builder builder, int tries, int successStep)
{
    QByteArray code;
    QByteArray payload;
    QByteArray expectedReply;
    // The builder fills in the command code, its payload and the code of the reply that answers
    // it; the frame is addressed to the radio address taken in the constructor.
    builder(&code, &payload, &expectedReply);
    const commsMessage frame = makeCommsMessage(code, payload, m_destination, PACKET_TYPE_MODEM, true);
    switch (sendWithBudget(frame, expectedReply, tries)) {
    case SEND_REPLIED:
        return successStep;
    case SEND_NO_REPLY:
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "no reply to" << code.toHex() << "on" << m_portName;
        return endWith(RF_TEST_NO_REPLY);
    case SEND_WRITE_FAILED:
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "write refused on" << m_portName;
        return endWith(RF_TEST_WRITE_FAILED);
    // A stop during the send ends the run without endWith(), so the reason already recorded stays.
    case SEND_STOPPED:
        break;
    }
    return STEP_STOP;
}

int chRfSignalTesting::checkLinkStep()
{
    bool linkUp;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        linkUp = m_instrument->rfLinkUp;
    }
    // The link is tested before the deadline, so a link that came up on the last poll still counts
    // as up.
    if (linkUp) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "Connected";
        emit connectionStatusChanged(true);
        return STEP_MEASURE;
    }
    if (m_linkDeadline.hasExpired()) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "radio link still down, giving up";
        return endWith(RF_TEST_LINK_NEVER_UP);
    }
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "Connecting";
    return STEP_POLL_LINK;
}

int chRfSignalTesting::reportStep()
{
    // Pauses reportPauseMs between readings and is cut short by stop(); a negative setting counts
    // as zero.
    m_wake.waitFor(static_cast<unsigned long>(qMax(0, m_timings.reportPauseMs)), [this] { return !m_running; });
    emit newInformationAvailable();
    return STEP_MEASURE;
}

int chRfSignalTesting::endWith(RfTestEnd_t reason)
{
    // A stop() that came first is the reason, whatever failed after it.
    if (m_running)
        m_endReason = reason;
    m_running = false;
    return STEP_STOP;
}

void chRfSignalTesting::resetStatistics()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Reset under the data lock, so the window never reads half-cleared levels and counts.
    for (SignalLevel& level : m_instrument->signalLevels)
        level = SignalLevel();
    m_instrument->rfPacketsSent = 0;
    m_instrument->rfPacketsReceived = 0;
    m_instrument->rfLinkUp = false;
}

chRfSignalTesting::SendResult_t chRfSignalTesting::sendWithBudget(const commsMessage& frame,
                                                                  const QByteArray& expectedReply, int tries)
{
    // A reply still queued from an earlier command cannot answer this one.
    dropQueuedFrames();
    // Example: with 20 tries, twenty silent waits end the command, and so do ten waits that each
    // collected two stray frames.
    int budget = tries;
    while (m_running) {
        if (budget <= 0)
            return SEND_NO_REPLY;
        // An empty frame counts as a refused write. The sent count goes up for every attempt,
        // whether the frame was written or not.
        const bool written = !frame.rawFrame.isEmpty() && m_port->write(frame.rawFrame) == 1;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            ++m_instrument->rfPacketsSent;
        }
        if (!written)
            return SEND_WRITE_FAILED;
        bool replied = false;
        const int otherFrames = awaitReply(expectedReply, &replied);
        if (replied)
            return SEND_REPLIED;
        // Silence uses one try, and so does every frame that was not the reply.
        budget -= qMax(1, otherFrames);
    }
    return SEND_STOPPED;
}

// Waits for the first frame, then takes every queued one; returns how many
// of them were not the reply.
int chRfSignalTesting::awaitReply(const QByteArray& expectedReply, bool* replied)
{
    const bool woken = m_wake.waitFor(static_cast<unsigned long>(qMax(0, m_timings.replyMs)),
                                      [this] { return m_port->hasPacket() || !m_running; });
    // A timeout or a stop returns 0, which the caller charges as one try.
    if (!woken || !m_running)
        return 0;
    return takeQueuedFrames(expectedReply, replied);
}

int chRfSignalTesting::takeQueuedFrames(const QByteArray& expectedReply, bool* replied)
{
    int otherFrames = 0;
    while (m_port->hasPacket()) {
        // The port's lock is held while the first packet is read and processed; the packet is
        // removed only after it is released.
        m_port->lock();
        const commsMessage* message = m_port->firstPacket();
        // One reading per request: a second copy of the reply is not counted.
        const bool answers = message && !*replied && message->code == expectedReply;
        if (answers)
            ProcessCommsMessage(message, m_instrument);
        m_port->unlock();
        m_port->removeFirstPacket();
        if (answers) {
            countReply();
            *replied = true;
        } else {
            ++otherFrames;
        }
    }
    return otherFrames;
}

void chRfSignalTesting::countReply()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // A reply counts as received only if the local level it left in the record is valid.
    if (isValidSignalLevel(m_instrument->signalLevels[SIGNAL_LEVEL_LOCAL].level))
        ++m_instrument->rfPacketsReceived;
}

void chRfSignalTesting::dropQueuedFrames()
{
    while (m_port->hasPacket())
        m_port->removeFirstPacket();
}

bool chRfSignalTesting::waitForPort(const std::function<bool()>& done)
{
    // The deadline is taken once, before the first check; done() is then checked every
    // PORT_POLL_MS until portSettleMs runs out.
    const QDeadlineTimer deadline(m_timings.portSettleMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "port worker did not answer" << m_portName;
            return false;
        }
        QThread::msleep(PORT_POLL_MS);
    }
    return true;
}

void chRfSignalTesting::closePortForNextUser()
{
    // The device chooser frees the port's rows when the test window has
    // closed; whoever opens the port next must not find it still held.
    if (m_port->openState() == SerialPortHandler::PORT_NOT_OPEN)
        return;
    emit closePort();
    // The result is not used: finished() follows whether or not the close was confirmed.
    waitForPort([this] { return m_port->openState() == SerialPortHandler::PORT_NOT_OPEN; });
}

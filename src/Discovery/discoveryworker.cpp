/*
 * Runs the request/reply side of a discovery against a SerialPortHandler that lives on its own
 * thread. launch() moves both objects to their threads and starts them; a subclass's discover()
 * then calls beginRun(), reopenPort(), exchange() and endRun() in that order. The port is
 * controlled through queued signals, and their effect is confirmed by polling the port's state.
 * Replies are taken from the port's queue and dispatched into m_instrument, with the shared wake
 * event rousing the waiting loop early. Every wait checks keepGoing(), so stop(), the run deadline
 * or a thread interruption cut it short.
 */
#include "discoveryworker.h"

#include "Communications/deviceconnection.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevbuspacket.h"
#include "Discovery/discovereddevices.h"
#include "Discovery/serialporthandler.h"

#include <QDebug>
#include <QThread>

namespace {
// Longest single sleep while waiting: a wake is not remembered, so a message
// queued just before the sleep is found at the latest this much later.
constexpr qint64 kWaitSliceMs = 20;
// Poll interval while waiting for the port worker to confirm a baud rate, an open or a close.
constexpr unsigned long kPortPollMs = 2;
} // namespace

DiscoveryWorker::DiscoveryWorker(SerialPortHandler* port, const QString& portName, QThread* thread,
                                 discoveredDevices* list)
    : m_port(port)
    , m_portName(portName)
    , m_thread(thread)
    , m_list(list)
{
}

DiscoveryWorker::~DiscoveryWorker() = default;

void DiscoveryWorker::launch()
{
    QThread* portThread = m_port->portThread();
    // moveToThread() has to be called from the thread the object lives in, so each move happens
    // only while the object is still on the calling thread.
    if (portThread && m_port->thread() == QThread::currentThread())
        m_port->moveToThread(portThread);
    if (thread() == QThread::currentThread())
        moveToThread(m_thread);
    // UniqueConnection keeps a second launch() from running discover() twice per thread start.
    connect(m_thread, &QThread::started, this, &DiscoveryWorker::discover, Qt::UniqueConnection);
    // The port thread is started before the discovery thread so that the queued Open/SetBaud calls
    // find a running receiver.
    if (portThread && !portThread->isRunning())
        portThread->start(QThread::InheritPriority);
    m_thread->start(QThread::InheritPriority);
}

void DiscoveryWorker::shutDown()
{
    // Clearing the flag first makes a running discover() leave its wait loops, so the wait() on
    // the discovery thread can return.
    stop();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    if (m_port) {
        QThread* portThread = m_port->portThread();
        if (portThread) {
            // The port worker closes its port on its own thread as it ends.
            portThread->quit();
            portThread->wait();
        }
        // The port worker is deleted only after its thread has ended and closed the port.
        delete m_port;
        delete portThread;
        m_port = nullptr;
    }
    delete m_thread;
    m_thread = nullptr;
}

void DiscoveryWorker::stop()
{
    m_running = false;
}

DiscoveryWorker::Command DiscoveryWorker::command(Builder builder, quint8 packetType, const QByteArray& address)
{
    Command prepared;
    // The builder fills in the code, payload and expected reply code; the address and packet type
    // come from the caller.
    builder(&prepared.code, &prepared.payload, &prepared.expectedReply);
    prepared.packetType = packetType;
    prepared.address = address;
    return prepared;
}

void DiscoveryWorker::beginRun()
{
    m_running = true;
    connectPortSignals();
    // The port thread wakes awaitReply() through this event for each queued message; endRun()
    // detaches it again.
    m_port->setWakeEvent(&m_wake);
}

void DiscoveryWorker::endRun()
{
    closePortForNextUser();
    m_port->setWakeEvent(nullptr);
}

bool DiscoveryWorker::keepGoing() const
{
    // An ending process interrupts the thread, even before the run began.
    return m_running && !m_deadline.hasExpired() && !QThread::currentThread()->isInterruptionRequested();
}

void DiscoveryWorker::connectPortSignals()
{
    const auto queuedOnce = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(this, &DiscoveryWorker::openPort, m_port, &SerialPortHandler::Open, queuedOnce);
    connect(this, &DiscoveryWorker::closePort, m_port, &SerialPortHandler::Close, queuedOnce);
    connect(this, &DiscoveryWorker::setBaud, m_port, &SerialPortHandler::SetBaud, queuedOnce);
}

// Waiting on the open-attempt counter rather than on openState tells this open from an earlier
// one: with 2 attempts before, the wait ends when the counter reaches 3.
int DiscoveryWorker::reopenPort(qint32 baud)
{
    if (m_port->openState() != SerialPortHandler::PORT_NOT_OPEN)
        emit closePort();
    emit setBaud(baud);
    if (!waitForPort([this, baud] { return m_port->GetBaud() == baud; }))
        return SerialPortHandler::PORT_NOT_OPEN;
    const int attempts = m_port->openAttempts();
    emit openPort(m_portName);
    if (!waitForPort([this, attempts] { return m_port->openAttempts() != attempts; }))
        return SerialPortHandler::PORT_NOT_OPEN;
    const int state = m_port->openState();
    // The failure text is kept only for a failed open and cleared otherwise.
    m_openFailure = state == SerialPortHandler::PORT_OPEN_FAILED ? m_port->openError() : QString();
    return state;
}

bool DiscoveryWorker::waitForPort(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(m_timings.portSettleMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "port worker did not answer" << m_portName;
            return false;
        }
        QThread::msleep(kPortPollMs);
    }
    return true;
}

void DiscoveryWorker::closePortForNextUser()
{
    // Whoever opens the port next (a connection, a radio test) finds it
    // locked while this worker still holds it.
    if (m_port->openState() == SerialPortHandler::PORT_NOT_OPEN)
        return;
    emit closePort();
    // The result is ignored: endRun() goes on even when the close is not confirmed within
    // portSettleMs.
    waitForPort([this] { return m_port->openState() == SerialPortHandler::PORT_NOT_OPEN; });
}

bool DiscoveryWorker::exchange(const Command& command, int tries, int replyMs, DeviceConnection* counts)
{
    const commsMessage frame =
        makeCommsMessage(command.code, command.payload, command.address, command.packetType, true);
    // A frame that could not be built is neither sent nor counted.
    if (frame.rawFrame.isEmpty())
        return false;
    // Replies still queued from earlier commands cannot answer this one.
    dispatchQueued(QByteArray());
    // With the defaults, a USB command can take up to 20 tries × 300 ms, about 6 s, before
    // exchange() gives up.
    for (int attempt = 0; attempt < tries && keepGoing(); ++attempt) {
        if (!m_port->write(frame.rawFrame)) {
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "write refused on" << m_portName;
            return false;
        }
        // Counted per write, so a command answered on its third try adds 3 sent and 1 received.
        ++counts->messagesSent;
        if (awaitReply(command.expectedReply, replyMs)) {
            ++counts->messagesReceived;
            return true;
        }
    }
    return false;
}

bool DiscoveryWorker::awaitReply(const QByteArray& expectedReply, int replyMs)
{
    const QDeadlineTimer deadline(replyMs);
    for (;;) {
        if (dispatchQueued(expectedReply))
            return true;
        if (deadline.hasExpired() || !keepGoing())
            return false;
        // Each wait lasts between 1 and 20 ms: with 7 ms left it waits 7 ms, with 250 ms left it
        // waits 20 ms and loops.
        m_wake.wait(static_cast<unsigned long>(qBound<qint64>(1, deadline.remainingTime(), kWaitSliceMs)));
    }
}

bool DiscoveryWorker::dispatchQueued(const QByteArray& expectedReply)
{
    // Every message goes to the dispatcher, whatever its code; only the
    // expected one answers the command.
    bool answered = false;
    while (m_port->hasPacket()) {
        // The queue lock is held while the front message is used, because firstPacket() returns a
        // pointer into the queue; it is released before removeFirstPacket(), which takes the lock
        // itself.
        m_port->lock();
        if (const commsMessage* message = m_port->firstPacket()) {
            ProcessCommsMessage(message, &m_instrument);
            // An empty expected reply never counts as an answer, which is how exchange() drains
            // stale replies.
            answered = answered || (!expectedReply.isEmpty() && message->code == expectedReply);
        }
        m_port->unlock();
        m_port->removeFirstPacket();
    }
    return answered;
}

void DiscoveryWorker::pause(int ms)
{
    const QDeadlineTimer deadline(ms);
    // Sleeps in slices of at most 20 ms, so stop() ends the pause within one slice.
    while (!deadline.hasExpired() && keepGoing())
        QThread::msleep(static_cast<unsigned long>(qBound<qint64>(1, deadline.remainingTime(), kWaitSliceMs)));
}

int DiscoveryWorker::appendToList(DeviceConnection* connection)
{
    // The list's return value is what DiscoveryComplete() reports as the list size.
    return m_list->append(connection);
}

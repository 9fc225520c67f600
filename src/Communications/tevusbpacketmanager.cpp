/*
 * Wraps one serial port in a bus framer and lets a worker thread set, send and take packets, with
 * every call guarded by one mutex. The constructor builds the framer over a fresh serial transport
 * and relays its readyRead and connection-state signals directly, while its finished signal goes
 * through the event loop to handle_finished. setBaud and reopen swap a new transport into the same
 * framer. close marks the manager as closing and asks the framer to stop; only then does
 * handle_finished delete the framer and emit finished, after which every call that needs the
 * framer does nothing or returns an empty result.
 */
#include "tevusbpacketmanager.h"

#include "Communications/tevbuspacket.h"
#include "DDComms/serialportinterface.h"

TevUsbPacketManager::TevUsbPacketManager(const QString& portName, qint32 baud, QObject* parent)
    : QObject(parent)
    , m_baud(baud)
    , m_portName(portName)
{
    // The framer takes the transport made here. makeTransport reads m_baud and m_portName, which
    // the initialiser list has already set before the body runs.
    m_framer = new TevBusPacketise(makeTransport());
    // Each frame is announced once, directly, in the transport's thread: the
    // waiting worker wakes at once, and no thread is woken for nothing.
    connect(m_framer, SIGNAL(readyRead()), this, SIGNAL(readyRead()), Qt::DirectConnection);
    // Queued, so handle_finished, which may delete the framer, runs later from this object's event
    // loop and not inside the framer's own emission.
    connect(m_framer, &DDAbstractPacketise::finished, this, &TevUsbPacketManager::handle_finished,
            Qt::QueuedConnection);
    connect(m_framer, &DDAbstractPacketise::connectionStateChanged, this,
            &TevUsbPacketManager::connectionStateChanged, Qt::DirectConnection);
}

TevUsbPacketManager::~TevUsbPacketManager()
{
    delete m_framer;
}

SerialPortInterface* TevUsbPacketManager::makeTransport() const
{
    SerialPortSettings settings;
    settings.baudRate = m_baud;
    // Each call makes a new transport whose ownership passes to the framer it is handed to, with a
    // receive timeout of kReceiveTimeoutMs, 500 ms.
    return new SerialPortInterface(m_portName, settings, kReceiveTimeoutMs);
}

qint32 TevUsbPacketManager::baud() const
{
    QMutexLocker locker(&m_mutex);
    return m_baud;
}

void TevUsbPacketManager::setBaud(qint32 baud)
{
    QMutexLocker locker(&m_mutex);
    // For example, setBaud(9600) while already at 9600 returns here and leaves the running
    // transport alone.
    if (baud == m_baud)
        return;
    m_baud = baud;
    // Once close has finished, the framer is gone: the new rate is stored but no transport is
    // made.
    if (m_framer)
        m_framer->setInterface(makeTransport());
}

void TevUsbPacketManager::reopen()
{
    QMutexLocker locker(&m_mutex);
    // Unlike setBaud, this replaces the transport even when the rate is unchanged.
    if (m_framer)
        m_framer->setInterface(makeTransport());
}

int TevUsbPacketManager::connectionState() const
{
    QMutexLocker locker(&m_mutex);
    // Once the framer is gone this answers 0, the same as not yet running, not 3.
    return m_framer ? m_framer->connectionState() : 0;
}

void TevUsbPacketManager::setPacket(const QByteArray& code, const QByteArray& payload, const QByteArray& address,
                                    quint8 type)
{
    QMutexLocker locker(&m_mutex);
    // Replaces any earlier packet, so a pointer returned by currentPacket is valid only until the
    // next setPacket or setPacketCopy.
    m_packet = std::make_unique<TevBusPacket>(code, payload, address, type, 1);
}

void TevUsbPacketManager::setPacketCopy(const TevBusPacket* packet)
{
    QMutexLocker locker(&m_mutex);
    // A null argument clears the packet, so sendPacket then sends nothing.
    m_packet.reset(packet ? new TevBusPacket(*packet) : nullptr);
}

void TevUsbPacketManager::sendPacket()
{
    QMutexLocker locker(&m_mutex);
    if (m_packet && m_framer)
        m_framer->write(m_packet.get());
}

void TevUsbPacketManager::writePacket(const TevBusPacket* packet)
{
    QMutexLocker locker(&m_mutex);
    if (packet && m_framer)
        m_framer->write(packet);
}

const TevBusPacket* TevUsbPacketManager::currentPacket() const
{
    QMutexLocker locker(&m_mutex);
    // The manager keeps ownership; the mutex guards only the read of the pointer, not its later
    // use.
    return m_packet.get();
}

bool TevUsbPacketManager::hasPacket() const
{
    QMutexLocker locker(&m_mutex);
    // Only queue 0 of the framer is asked.
    return m_framer && m_framer->hasPacket(0);
}

std::unique_ptr<TevBusPacket> TevUsbPacketManager::takePacket()
{
    QMutexLocker locker(&m_mutex);
    return m_framer ? m_framer->takeBusPacket() : nullptr;
}

bool TevUsbPacketManager::close()
{
    QMutexLocker locker(&m_mutex);
    if (!m_framer)
        return true;
    // handle_finished ignores an end that was not asked for here, so a transport that ends on its
    // own keeps its framer and reopen can start it again.
    m_closing = true;
    const bool stopped = m_framer->stop();
    // A transport that is not running may already have reported its end, yet
    // the owner waits for finished() before it lets go of the link. A second
    // report finds the framer gone and does nothing.
    if (stopped)
        QMetaObject::invokeMethod(this, "handle_finished", Qt::QueuedConnection);
    return stopped;
}

void TevUsbPacketManager::handle_finished()
{
    {
        QMutexLocker locker(&m_mutex);
        // A second queued report after the delete, or a report with no close asked, returns here.
        if (!m_framer || !m_closing)
            return;
        delete m_framer;
        m_framer = nullptr;
    }
    // Emitted outside the lock, so slots may call back into the manager without blocking on the
    // non-recursive mutex.
    emit finished();
}

void TevUsbPacketManager::handle_readyRead(int connid)
{
    Q_UNUSED(connid)
}

void TevUsbPacketManager::handle_readyRead()
{
}


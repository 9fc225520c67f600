#include "ddabstractpacketise.h"

#include "ddabstractinterface.h"
#include "ddinterfacehandler.h"

#include <QDebug>

DDAbstractPacketise::DDAbstractPacketise(DDAbstractInterface* interface, QObject* parent, DecodeIn decodeIn)
    : QObject(parent)
    , m_decodeIn(decodeIn)
{
    if (!interface)
        return;
    QMutexLocker locker(&m_handlerMutex);
    m_handler = createHandler(interface);
    m_handler->start();
}

DDAbstractPacketise::~DDAbstractPacketise()
{
    releaseTransports();
}

void DDAbstractPacketise::releaseTransports()
{
    QList<DDInterfaceHandler*> handlers;
    {
        QMutexLocker locker(&m_handlerMutex);
        handlers = m_retiring;
        if (m_handler)
            handlers.append(m_handler);
        m_handler = nullptr;
        m_retiring.clear();
    }
    // Each handler's destructor stops its loop and waits for its thread; no
    // lock is held meanwhile, and nothing is relayed from a half-gone object.
    for (DDInterfaceHandler* handler : handlers) {
        handler->disconnect(this);
        delete handler;
    }
}

DDInterfaceHandler* DDAbstractPacketise::createHandler(DDAbstractInterface* interface)
{
    auto* handler = new DDInterfaceHandler(interface);
    if (m_decodeIn == DecodeIn::TransportThread)
        connect(handler, &DDInterfaceHandler::readyRead, this, [this, handler] { decodeFrom(handler); },
                Qt::DirectConnection);
    else
        connect(handler, &DDInterfaceHandler::readyRead, this, &DDAbstractPacketise::handle_readyRead,
                Qt::QueuedConnection);
    connect(handler, &DDInterfaceHandler::finished, this, &DDAbstractPacketise::handle_finished,
            Qt::QueuedConnection);
    connect(handler, &DDInterfaceHandler::connectionStateChanged, this,
            &DDAbstractPacketise::connectionStateChanged, Qt::DirectConnection);
    return handler;
}

void DDAbstractPacketise::setInterface(DDAbstractInterface* interface)
{
    QMutexLocker locker(&m_handlerMutex);
    if (m_handler && m_handler->holds(interface))
        return;
    if (DDInterfaceHandler* old = m_handler) {
        m_handler = nullptr;
        if (old->isStarted()) {
            // A started loop always reports its end; it is freed then, so a
            // late report never meets a freed handler.
            old->stop();
            m_retiring.append(old);
        } else {
            delete old;
        }
    }
    if (!interface)
        return;
    m_handler = createHandler(interface);
    m_endedState = DDAbstractInterface::NotRun;
    if (m_retiring.isEmpty())
        m_handler->start();
}

void DDAbstractPacketise::handle_finished(DDInterfaceHandler* sender)
{
    if (!sender)
        return;
    {
        QMutexLocker locker(&m_handlerMutex);
        if (sender == m_handler) {
            m_handler = nullptr;
            m_endedState = DDAbstractInterface::Closed;
        } else if (!m_retiring.removeOne(sender)) {
            return;
        }
    }
    // Its loop has ended, so the wait for its thread is short; it happens
    // outside the lock so that nobody asking for the state is held up.
    delete sender;
    {
        QMutexLocker locker(&m_handlerMutex);
        if (m_handler && m_retiring.isEmpty())
            m_handler->start();
    }
    emit finished();
}

void DDAbstractPacketise::handle_readyRead()
{
    QByteArray bytes;
    {
        QMutexLocker locker(&m_handlerMutex);
        if (!m_handler)
            return;
        bytes = m_handler->readAll();
    }
    decodeBytes(bytes);
}

void DDAbstractPacketise::decodeFrom(DDInterfaceHandler* handler)
{
    QByteArray bytes;
    {
        QMutexLocker locker(&m_handlerMutex);
        // A transport being replaced may still hand over what it read; those
        // bytes belong to the old connection.
        if (handler != m_handler)
            return;
        bytes = handler->readAll();
    }
    // This runs in the handler's own thread, which it outlives.
    handler->setAwaitedBytes(decodeBytes(bytes));
}

int DDAbstractPacketise::decodeBytes(const QByteArray& bytes)
{
    QMutexLocker locker(&m_decodeMutex);
    if (!bytes.isEmpty())
        decode(bytes);
    return awaitedBytes();
}

void DDAbstractPacketise::write(const DDAbstractPacket* packet)
{
    if (!packet)
        return;
    const QByteArray bytes = packet->encode();
    QMutexLocker locker(&m_handlerMutex);
    if (m_handler && !bytes.isEmpty())
        m_handler->write(bytes);
}

bool DDAbstractPacketise::stop()
{
    QMutexLocker locker(&m_handlerMutex);
    if (!m_handler)
        return true;
    return m_handler->stop();
}

int DDAbstractPacketise::connectionState() const
{
    QMutexLocker locker(&m_handlerMutex);
    return m_handler ? m_handler->connectionState() : m_endedState.load();
}

bool DDAbstractPacketise::hasPacket(int id) const
{
    QMutexLocker locker(&m_queueMutex);
    return id >= 0 && id < int(m_queues.size()) && !m_queues[id].packets.empty();
}

std::unique_ptr<DDAbstractPacket> DDAbstractPacketise::takePacket(int id)
{
    QMutexLocker locker(&m_queueMutex);
    if (id < 0 || id >= int(m_queues.size()) || m_queues[id].packets.empty())
        return nullptr;
    DDPacketQueue& queue = m_queues[id];
    std::unique_ptr<DDAbstractPacket> packet = std::move(queue.packets.front());
    queue.packets.pop_front();
    queue.dropped = 0;
    return packet;
}

int DDAbstractPacketise::queueCount() const
{
    QMutexLocker locker(&m_queueMutex);
    return int(m_queues.size());
}

bool DDAbstractPacketise::queuePacket(int id, std::unique_ptr<DDAbstractPacket> packet)
{
    if (!packet)
        return false;
    QMutexLocker locker(&m_queueMutex);
    if (!growQueuesTo(id))
        return false;
    DDPacketQueue& queue = m_queues[id];
    if (int(queue.packets.size()) >= kMaxQueuedPackets) {
        queue.packets.pop_front();
        // One line when a queue starts to overflow, then one for every
        // further thousand, until the queue is read again.
        if (queue.dropped++ % 1000 == 0)
            qWarning("Packet queue %d is full (%d packets unread): its oldest packet is dropped (%d so far)", id,
                     kMaxQueuedPackets, queue.dropped);
    }
    queue.packets.push_back(std::move(packet));
    return true;
}

bool DDAbstractPacketise::ensureQueue(int id)
{
    QMutexLocker locker(&m_queueMutex);
    return growQueuesTo(id);
}

bool DDAbstractPacketise::growQueuesTo(int id)
{
    if (id < 0 || id >= kMaxQueues)
        return false;
    if (id >= int(m_queues.size()))
        m_queues.resize(id + 1);
    return true;
}

void DDAbstractPacketise::decode(QByteArray bytes)
{
    Q_UNUSED(bytes)
}

int DDAbstractPacketise::awaitedBytes() const
{
    return 0;
}

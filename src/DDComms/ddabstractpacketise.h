#ifndef TEV_DDCOMMS_DDABSTRACTPACKETISE_H
#define TEV_DDCOMMS_DDABSTRACTPACKETISE_H

#include "ddabstractpacket.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class DDAbstractInterface;
class DDInterfaceHandler;

// The packets of one id, oldest first. Packets still queued are freed with
// the queue.
struct DDPacketQueue
{
    std::deque<std::unique_ptr<DDAbstractPacket>> packets;
    // Packets dropped since the queue was last read.
    int dropped = 0;
};

// Cuts the byte stream of a transport into packets, one queue per packet id.
// The packetiser's own thread (the one that created it) must turn an event
// loop: the transport's end arrives there queued, and so do received bytes
// unless the subclass decodes them in the transport's own thread. Packets are
// taken, and packets written, from any thread.
class DDAbstractPacketise : public QObject
{
    Q_OBJECT
public:
    // Ids above this are refused, so a peer cannot make the packetiser grow
    // queues without bound.
    static constexpr int kMaxQueues = 256;
    // Packets one queue keeps: far more than an exchange leaves unread (a
    // request has one reply or a few), so that only a peer that sends
    // without being read reaches it. A full queue drops its oldest packet for
    // the new one, with a log line.
    static constexpr int kMaxQueuedPackets = 4096;

    // Where received bytes are cut into packets: queued to the packetiser's
    // own thread, or at once in the thread of the transport that read them,
    // which spares a thread hand-over for every chunk of bytes.
    enum class DecodeIn { OwnerThread, TransportThread };

    // Takes ownership of the interface (null: none yet) and starts it.
    explicit DDAbstractPacketise(DDAbstractInterface* interface, QObject* parent = nullptr,
                                 DecodeIn decodeIn = DecodeIn::OwnerThread);
    ~DDAbstractPacketise() override;

    // Installs a new transport (taking ownership). A transport that has run
    // is asked to stop, and the new one starts only after every earlier one
    // has reported its end, so two never hold the same device.
    void setInterface(DDAbstractInterface* interface);
    // Sends the packet's encoded bytes; the packet stays the caller's.
    void write(const DDAbstractPacket* packet);
    // True when no transport is running; otherwise its end is asked for and
    // finished() follows.
    bool stop();
    // The current transport's state; after it ended, 3 (closed) until a new
    // one is installed; 0 before any ran.
    int connectionState() const;

    bool hasPacket(int id) const;
    std::unique_ptr<DDAbstractPacket> takePacket(int id);
    int queueCount() const;

signals:
    // A connection made to readyRead() fires on every readyRead(int).
    void readyRead(int packetId = 0);
    void finished();
    // Relayed at once from the transport's thread; connect directly.
    void connectionStateChanged(int connectionState);

public slots:
    void handle_readyRead();
    void handle_finished(DDInterfaceHandler* sender);

protected:
    // Runs under the decode lock, so never twice at once.
    virtual void decode(QByteArray bytes);
    // The fewest bytes that must still come before the packet in progress
    // ends; 0 when none is in progress or the packetiser cannot tell. Asked
    // under the decode lock after each decode in the transport's thread.
    virtual int awaitedBytes() const;
    // Stops every transport and waits for their threads. A subclass that
    // decodes in the transport's thread calls it from its destructor, so that
    // no decode runs while its own members are being destroyed; the base
    // destructor calls it too.
    void releaseTransports();
    // Appends to queue id, making the missing queues and dropping the
    // queue's oldest packet when it is full; false (the packet is freed) for
    // an id outside 0..kMaxQueues-1.
    bool queuePacket(int id, std::unique_ptr<DDAbstractPacket> packet);
    // Makes queues 0..id; false for an id outside 0..kMaxQueues-1.
    bool ensureQueue(int id);

private:
    DDInterfaceHandler* createHandler(DDAbstractInterface* interface);
    // The bytes of one transport, decoded only while it is the current one.
    void decodeFrom(DDInterfaceHandler* handler);
    // Answers awaitedBytes() after the decode.
    int decodeBytes(const QByteArray& bytes);

    const DecodeIn m_decodeIn;
    QMutex m_decodeMutex;
    // ensureQueue() for a caller that already holds the queue lock.
    bool growQueuesTo(int id);

    mutable QMutex m_queueMutex;
    std::deque<DDPacketQueue> m_queues;

    // Guards the handler pointers: the owner may install transports from a
    // thread other than the packetiser's.
    mutable QMutex m_handlerMutex;
    DDInterfaceHandler* m_handler = nullptr;
    // Transports asked to stop whose end has not been reported yet.
    QList<DDInterfaceHandler*> m_retiring;
    std::atomic<int> m_endedState{0};
};

#endif

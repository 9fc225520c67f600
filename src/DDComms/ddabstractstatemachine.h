#ifndef TEV_DDCOMMS_DDABSTRACTSTATEMACHINE_H
#define TEV_DDCOMMS_DDABSTRACTSTATEMACHINE_H

#include "DDComms/ddabstractpacket.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

// Base of the request/response machines a worker drives over one bus link:
// the packets received for the machine, the packets it wants sent, and a
// response timer that reports a due resend until its retries run out. The
// worker and the steps share one thread, so nothing here is locked. The
// queues hold packets of any kind: a subclass knows the frames of its bus and
// takes them back as such.
class DDAbstractStateMachine : public QObject
{
    Q_OBJECT
public:
    explicit DDAbstractStateMachine(QObject* parent = nullptr);
    ~DDAbstractStateMachine() override;

    // One step of the protocol.
    virtual void step();

    bool isDone() const { return m_done; }

    void addReceivedPacket(std::unique_ptr<DDAbstractPacket> packet);
    bool hasReceivedPacket() const { return !m_received.empty(); }
    std::unique_ptr<DDAbstractPacket> takeReceivedPacket();
    void clearReceivedPackets();

    void queueOutgoingPacket(std::unique_ptr<DDAbstractPacket> packet);
    bool hasOutgoingPacket() const { return !m_outgoing.empty(); }
    std::unique_ptr<DDAbstractPacket> takeOutgoingPacket();

    void startTimeout(int ms, int retries);
    void clearTimeout();
    // True when a full time-out has passed since arming or the last resend:
    // a resend is due, or, once the retries are used up, the wait timed out.
    bool checkTimeout();
    bool timedOut() const { return m_timedOut; }

    // Milliseconds on a monotonic clock; tests hand in a clock they move.
    using Clock = std::function<qint64()>;
    void setClock(const Clock& clock);
    qint64 nowMs() const;

protected:
    void setDone(bool done) { m_done = done; }

private:
    bool m_done = false;
    std::deque<std::unique_ptr<DDAbstractPacket>> m_received;
    std::deque<std::unique_ptr<DDAbstractPacket>> m_outgoing;
    int m_retriesLeft = 0;
    bool m_timedOut = false;
    bool m_armed = false;
    int m_timeoutMs = 0;
    qint64 m_armedAtMs = 0;
    Clock m_now;
    QElapsedTimer m_clock;
};

#endif

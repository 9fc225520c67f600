#ifndef TEV_DDCOMMS_DDABSTRACTINTERFACE_H
#define TEV_DDCOMMS_DDABSTRACTINTERFACE_H

#include "Helper/wakeevent.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <atomic>

// A byte pipe (serial port, TLS socket) whose send/receive loop runs on a
// thread of its own. The base keeps the transmit and receive buffers, the
// running flag and the connection state; a subclass opens its transport and
// runs the loop. Any thread may write; the loop's thread appends what it
// receives and announces it with readyRead().
class DDAbstractInterface : public QObject
{
    Q_OBJECT
public:
    enum ConnectionState { NotRun = 0, Connecting = 1, Connected = 2, Closed = 3 };

    explicit DDAbstractInterface(QObject* parent = nullptr);

    bool commsRunning();
    int connectionState() const { return m_state.load(); }

    void write(const QByteArray& bytes);
    // A copy of everything waiting to be sent, left in place until the loop
    // has handed it to the transport; empty when a writer holds the buffer.
    QByteArray peekTransmit();
    void removeTransmitted(int count);
    void appendReceived(const QByteArray& bytes);
    QByteArray takeReceived();
    // What the reader of the bytes knows of the packet in progress: the
    // fewest bytes that must still come before it ends (0: none in progress,
    // or it cannot tell). A loop whose line has a known speed need not wake
    // before they can have come.
    void setAwaitedBytes(int count) { m_awaitedBytes = count; }

public slots:
    void setCommsRunning(bool commsRunning);
    // Opens the transport and runs the loop; emits finished() exactly once,
    // whichever way the connection ends.
    void runComms();

signals:
    void connectionStateChanged(int connectionState);
    void finished();
    void readyRead();

protected:
    // 0 when the transport opened.
    virtual int open();
    // The send/receive loop: runs while commsRunning() is true and leaves the
    // transport closed when it returns. runComms() reports the end.
    virtual void run();
    // Cuts the loop's sleep short. The base loop sleeps on the wake event; a
    // subclass that sleeps elsewhere adds its own wake-up.
    virtual void wakeLoop();
    // Hands the bytes to the transport at once, in the writer's own thread,
    // when nothing is waiting before them; answers how many it took. What is
    // not taken waits for the loop. The base takes none, so every byte goes
    // through the loop.
    virtual int writeAtOnce(const QByteArray& bytes);

    void setState(int state);
    WakeEvent& wakeEvent() { return m_wake; }
    // True once an end has been asked for, also while the transport is still
    // opening (when commsRunning() is false either way).
    bool stopRequested();
    bool hasTransmit();
    // The hint given since it was last taken; 0 when none.
    int takeAwaitedBytes() { return m_awaitedBytes.exchange(0); }

private:
    bool startRunning();

    WakeEvent m_wake;
    std::atomic<int> m_state{NotRun};
    std::atomic<int> m_awaitedBytes{0};

    QMutex m_runningMutex;
    bool m_running = false;
    // A stop asked for before the loop began (while the transport was still
    // opening) keeps the loop from starting at all.
    bool m_stopRequested = false;

    QMutex m_transmitMutex;
    QByteArray m_transmit;
    // Whether m_transmit holds bytes; written under its lock, read without.
    std::atomic<bool> m_transmitWaiting{false};

    QMutex m_receiveMutex;
    QByteArray m_receive;
};

#endif

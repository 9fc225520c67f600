#ifndef TEV_DDCOMMS_DDINTERFACEHANDLER_H
#define TEV_DDCOMMS_DDINTERFACEHANDLER_H

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <atomic>

class DDAbstractInterface;
class WorkerThread;

// Owns one byte pipe and the thread its loop runs on. The pipe's signals are
// taken directly in the pipe's thread: received bytes are moved into the
// handler's own buffer and announced, the state and the end are relayed.
class DDInterfaceHandler : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the interface and moves it to a new thread, which
    // start() starts.
    explicit DDInterfaceHandler(DDAbstractInterface* interface, QObject* parent = nullptr);
    // Asks the loop to stop and waits for its thread before freeing it.
    ~DDInterfaceHandler() override;

    // Starts the thread; only the first call acts.
    void start();
    bool isStarted() const { return m_started; }
    // True when the loop is not running. Either way the loop is asked to end
    // (or not to begin, when it is still opening its transport).
    bool stop();
    QByteArray readAll();
    // Passed on to the interface, from its own thread.
    void setAwaitedBytes(int count);
    int connectionState() const { return m_connectionState.load(); }
    bool holds(const DDAbstractInterface* interface) const { return m_interface == interface; }

public slots:
    void write(QByteArray tx);
    void handle_finished();
    void handle_readyRead();
    void setConnectionState(int connectionState);

signals:
    void readyRead();
    void finished(DDInterfaceHandler* sender);
    void connectionStateChanged(int connectionState);

private:
    DDAbstractInterface* m_interface;
    WorkerThread* m_thread;
    bool m_started = false;
    std::atomic<int> m_connectionState{0};
    QMutex m_receiveMutex;
    QByteArray m_receive;
};

#endif

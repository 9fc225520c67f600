#ifndef TEV_HELPER_TIMERCONTROLHANDLER_H
#define TEV_HELPER_TIMERCONTROLHANDLER_H

#include <QList>
#include <QMutex>
#include <QObject>

class WorkerThread;
class QTimer;

// A registry of countdown counters in whole seconds. The counters belong to
// the callers; runTimer(), driven by a one-second timer on a thread of its
// own, decrements every registered counter that is not yet 0.
class TimerControlHandler : public QObject
{
    Q_OBJECT
public:
    explicit TimerControlHandler(QObject* parent = nullptr);

    void registerTimer(int* counter);
    void unregisterTimer(int* counter);
    void setTimer(int* counter, int seconds);
    bool isTimerExpired(int* counter);

public slots:
    void runTimer();

private:
    QList<int*> m_counters;
    QMutex m_mutex;
};

// The wiring every owner of a handler uses: the handler and a one-second
// timer live on a thread of their own, started with inherited priority. The
// destructor quits and waits for the thread before it frees the handler.
class TimerControlThread : public QObject
{
    Q_OBJECT
public:
    explicit TimerControlThread(QObject* parent = nullptr, int intervalMs = 1000);
    ~TimerControlThread() override;

    TimerControlHandler* handler() const { return m_handler; }

private:
    TimerControlHandler* m_handler;
    QTimer* m_timer;
    WorkerThread* m_thread;
};

#endif

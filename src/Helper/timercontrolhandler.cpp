/*
 * Counts caller-owned second counters down to zero. TimerControlThread puts a handler and a QTimer
 * on a WorkerThread whose start starts the timer, so each timeout runs runTimer there, while
 * callers set and poll counters from their own threads. One mutex guards the list and every
 * counter access, so a decrement never interleaves with a set or a check.
 */
#include "timercontrolhandler.h"

#include "workerthread.h"

#include <QMutexLocker>
#include <QTimer>

TimerControlHandler::TimerControlHandler(QObject* parent) : QObject(parent) {}

void TimerControlHandler::registerTimer(int* counter)
{
    QMutexLocker locker(&m_mutex);
    if (!m_counters.contains(counter))
        m_counters.append(counter);
}

void TimerControlHandler::unregisterTimer(int* counter)
{
    QMutexLocker locker(&m_mutex);
    // runTimer dereferences every registered pointer, so a counter must be removed here before its
    // storage goes away.
    m_counters.removeOne(counter);
}

void TimerControlHandler::setTimer(int* counter, int seconds)
{
    QMutexLocker locker(&m_mutex);
    *counter = seconds;
}

bool TimerControlHandler::isTimerExpired(int* counter)
{
    QMutexLocker locker(&m_mutex);
    return *counter == 0;
}

void TimerControlHandler::runTimer()
{
    QMutexLocker locker(&m_mutex);
    for (int* counter : qAsConst(m_counters)) {
        // A counter at 0 stays at 0, so it reads as expired until setTimer gives it new seconds.
        if (*counter != 0)
            --*counter;
    }
}

TimerControlThread::TimerControlThread(QObject* parent, int intervalMs)
    : QObject(parent),
      m_handler(new TimerControlHandler(nullptr)),
      m_timer(new QTimer(nullptr)),
      m_thread(new WorkerThread(this))
{
    // Workers count down on it while they wind up.
    m_thread->setStopRequest(nullptr, WorkerThread::StopAfterOthers);
    m_timer->setInterval(intervalMs);
    // Handler and timer are made without a parent because Qt cannot move an object with a parent
    // to another thread; the destructor frees them after the thread has ended.
    m_handler->moveToThread(m_thread);
    m_timer->moveToThread(m_thread);
    connect(m_timer, &QTimer::timeout, m_handler, &TimerControlHandler::runTimer);
    connect(m_thread, &QThread::started, m_timer, qOverload<>(&QTimer::start));
    // The timer must be stopped by its own thread before that thread ends.
    connect(m_thread, &QThread::finished, m_timer, &QTimer::stop, Qt::DirectConnection);
    m_thread->start(QThread::InheritPriority);
}

TimerControlThread::~TimerControlThread()
{
    m_thread->quit();
    m_thread->wait();
    delete m_handler;
    delete m_timer;
}

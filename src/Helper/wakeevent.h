#ifndef TEV_HELPER_WAKEEVENT_H
#define TEV_HELPER_WAKEEVENT_H

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <functional>

// Lets a worker sleep for a bounded time and another thread cut the sleep
// short. A wake is not remembered: a wakeAll() with nobody waiting is lost, so
// callers always pass a bounded time and re-check their own state afterwards.
class WakeEvent
{
public:
    WakeEvent() = default;
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // True when another thread woke the waiter, false when the time ran out.
    bool wait(unsigned long ms);
    // Sleeps until ready() holds or ms have passed, and answers ready().
    // ready() is asked under the event's lock, and a waker takes that lock
    // too, so a condition made true just before its wakeAll() is never
    // missed, even when it came before the sleep began.
    bool waitFor(unsigned long ms, const std::function<bool()>& ready);
    // The same up to a deadline, which may be finer than a millisecond.
    bool waitUntil(const QDeadlineTimer& deadline, const std::function<bool()>& ready);
    void wakeAll();

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
};

#endif

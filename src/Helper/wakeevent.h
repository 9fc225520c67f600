#ifndef TEV_HELPER_WAKEEVENT_H
#define TEV_HELPER_WAKEEVENT_H

#include <QDeadlineTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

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
    // Sleeps until woken or the deadline; false when the deadline passed.
    bool sleep(std::unique_lock<std::mutex>& lock, const QDeadlineTimer& deadline);

    // The standard condition variable, unlike QWaitCondition, wakes its
    // sleepers without holding a lock of its own that each woken sleeper
    // must take in turn: a worker woken for every reply would often wake
    // only to sleep again on that lock.
    std::mutex m_mutex;
    std::condition_variable m_condition;
    // Counts the wakes, so that a sleeper tells a wake from a spurious return.
    unsigned long long m_wakes = 0;
};

#endif

#include "wakeevent.h"

#include <chrono>

bool WakeEvent::wait(unsigned long ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return sleep(lock, QDeadlineTimer(qint64(ms), Qt::PreciseTimer));
}

bool WakeEvent::waitFor(unsigned long ms, const std::function<bool()>& ready)
{
    return waitUntil(QDeadlineTimer(qint64(ms), Qt::PreciseTimer), ready);
}

bool WakeEvent::waitUntil(const QDeadlineTimer& deadline, const std::function<bool()>& ready)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        sleep(lock, deadline);
    }
    return true;
}

bool WakeEvent::sleep(std::unique_lock<std::mutex>& lock, const QDeadlineTimer& deadline)
{
    const unsigned long long wakes = m_wakes;
    while (m_wakes == wakes) {
        if (deadline.isForever()) {
            m_condition.wait(lock);
            continue;
        }
        const qint64 remainingNs = deadline.remainingTimeNSecs();
        if (remainingNs <= 0)
            return false;
        m_condition.wait_for(lock, std::chrono::nanoseconds(remainingNs));
    }
    return true;
}

void WakeEvent::wakeAll()
{
    // Counted under the lock, so nothing is missed: a waiter has either not
    // yet asked its condition, or already sleeps. The wake itself comes after
    // the lock is free again, so the woken thread does not wake only to wait
    // for the lock.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_wakes;
    }
    m_condition.notify_all();
}

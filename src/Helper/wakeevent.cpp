#include "wakeevent.h"

bool WakeEvent::wait(unsigned long ms)
{
    QMutexLocker locker(&m_mutex);
    return m_condition.wait(&m_mutex, ms);
}

bool WakeEvent::waitFor(unsigned long ms, const std::function<bool()>& ready)
{
    return waitUntil(QDeadlineTimer(qint64(ms), Qt::PreciseTimer), ready);
}

bool WakeEvent::waitUntil(const QDeadlineTimer& deadline, const std::function<bool()>& ready)
{
    QMutexLocker locker(&m_mutex);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        m_condition.wait(&m_mutex, deadline);
    }
    return true;
}

void WakeEvent::wakeAll()
{
    // Taking the lock once is enough for nothing to be missed: a waiter has
    // either not yet asked its condition, or already sleeps. The wake itself
    // comes after the lock is free again, so the woken thread does not wake
    // only to wait for the lock.
    {
        QMutexLocker locker(&m_mutex);
    }
    m_condition.wakeAll();
}

#include "wakeevent.h"

#include <QDeadlineTimer>

bool WakeEvent::wait(unsigned long ms)
{
    QMutexLocker locker(&m_mutex);
    return m_condition.wait(&m_mutex, ms);
}

bool WakeEvent::waitFor(unsigned long ms, const std::function<bool()>& ready)
{
    QMutexLocker locker(&m_mutex);
    const QDeadlineTimer deadline(qint64(ms), Qt::PreciseTimer);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        m_condition.wait(&m_mutex, deadline);
    }
    return true;
}

void WakeEvent::wakeAll()
{
    QMutexLocker locker(&m_mutex);
    m_condition.wakeAll();
}

#include "wakeevent.h"

bool WakeEvent::wait(unsigned long ms)
{
    QMutexLocker locker(&m_mutex);
    return m_condition.wait(&m_mutex, ms);
}

void WakeEvent::wakeAll()
{
    QMutexLocker locker(&m_mutex);
    m_condition.wakeAll();
}

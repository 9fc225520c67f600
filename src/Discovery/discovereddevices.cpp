#include "discovereddevices.h"

#include "Communications/deviceconnection.h"

#include <QMutexLocker>
#include <QThread>

discoveredDevices::discoveredDevices(QObject* parent)
    : QObject(parent)
{
}

discoveredDevices::~discoveredDevices()
{
    QMutexLocker locker(&m_mutex);
    qDeleteAll(m_devices);
    m_devices.clear();
}

void discoveredDevices::lock()
{
    m_mutex.lock();
}

void discoveredDevices::unlock()
{
    m_mutex.unlock();
}

QList<DeviceConnection*>& discoveredDevices::devices()
{
    return m_devices;
}

int discoveredDevices::append(DeviceConnection* connection)
{
    // A record made on a worker's thread would otherwise belong to a thread
    // that ends with the worker.
    if (connection->thread() == QThread::currentThread() && connection->thread() != thread())
        connection->moveToThread(thread());
    QMutexLocker locker(&m_mutex);
    connection->listed = true;
    // New for the reader, which clears the mark when it takes the entry into
    // its table.
    connection->discoveryDone = true;
    m_devices.append(connection);
    return m_devices.size();
}

void discoveredDevices::resetCount()
{
    m_count = -1;
}

void discoveredDevices::setCount(int count)
{
    m_count = count;
}

int discoveredDevices::count() const
{
    return m_count;
}

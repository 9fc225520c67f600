/*
 * Holds the ordering rule for port names, the test for devices that can search a radio network,
 * and the shared list that discovery workers add their records to. Workers call append, which
 * takes the mutex itself and inserts each record at its sorted place. A reader brackets its use of
 * devices() and radioSearchDevice() with lock() and unlock(). The count is an atomic kept apart
 * from the mutex, so it can be read or reset without the lock.
 */
#include "discovereddevices.h"

#include "Communications/deviceconnection.h"
#include "Helper/utility.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {
constexpr int HUB_RADIO_SEARCH_FIRMWARE = 121; // R1-2-1

// The end of the run of digits that starts at index.
int digitRunEnd(const QString& text, int index)
{
    while (index < text.size() && text.at(index).isDigit())
        ++index;
    return index;
}
} // namespace

// Walks both names together. A digit in both names starts a numeric comparison: leading zeros are
// skipped, the shorter remaining run is the smaller number, and runs of equal length are compared
// as text. For "ttyUSB2" and "ttyUSB10" the letters match up to index 6, then the run "2" (length
// 1) is shorter than "10" (length 2), so the result is -1.
int comparePortNames(const QString& first, const QString& second)
{
    int i = 0;
    int j = 0;
    while (i < first.size() && j < second.size()) {
        if (first.at(i).isDigit() && second.at(j).isDigit()) {
            const int endI = digitRunEnd(first, i);
            const int endJ = digitRunEnd(second, j);
            int startI = i;
            int startJ = j;
            // Stops one digit short of the run's end, so "000" is compared as "0" rather than as
            // an empty run.
            while (startI < endI - 1 && first.at(startI) == QLatin1Char('0'))
                ++startI;
            while (startJ < endJ - 1 && second.at(startJ) == QLatin1Char('0'))
                ++startJ;
            const int lengthI = endI - startI;
            const int lengthJ = endJ - startJ;
            if (lengthI != lengthJ)
                return lengthI < lengthJ ? -1 : 1;
            const int digits = first.midRef(startI, lengthI).compare(second.midRef(startJ, lengthJ));
            if (digits != 0)
                return digits;
            i = endI;
            j = endJ;
            continue;
        }
        // Characters that are not digits are compared by their UTF-16 value, so the comparison is
        // case-sensitive.
        if (first.at(i) != second.at(j))
            return first.at(i) < second.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter name comes first: "COM" against "COM1"
    // gives -1.
    if (i < first.size() || j < second.size())
        return i < first.size() ? 1 : -1;
    // Reached only when every run compared equal, as with "port007" and "port7". Plain text order
    // then separates them, so two different names never give 0.
    return first.compare(second);
}

bool canSearchRadioNetwork(const DeviceConnection* device)
{
    return device->deviceClass == DEVICE_CLASS_RADIO_MODEM
           || (device->deviceClass == DEVICE_CLASS_HUB
               && GetVersionNumber(device->appFirmware) >= HUB_RADIO_SEARCH_FIRMWARE);
}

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
    // upper_bound places the record after any records it equals, so equal entries stay in the
    // order they were appended.
    const auto place = std::upper_bound(m_devices.begin(), m_devices.end(), connection, comesBefore);
    m_devices.insert(place, connection);
    return m_devices.size();
}

bool discoveredDevices::comesBefore(const DeviceConnection* first, const DeviceConnection* second)
{
    const int ports = comparePortNames(first->portName, second->portName);
    if (ports != 0)
        return ports < 0;
    // Bytes compared as unsigned values.
    return first->address < second->address;
}

DeviceConnection* discoveredDevices::radioSearchDevice() const
{
    for (DeviceConnection* device : m_devices) {
        if (canSearchRadioNetwork(device) && !device->inUse)
            return device;
    }
    return nullptr;
}

void discoveredDevices::resetCount()
{
    // The value -1 marks a fresh search, before the reader has taken any entries.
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

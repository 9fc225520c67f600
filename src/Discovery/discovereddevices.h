#ifndef TEV_DISCOVERY_DISCOVEREDDEVICES_H
#define TEV_DISCOVERY_DISCOVEREDDEVICES_H

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class DeviceConnection;

// Below 0 when the first port comes before the second in the list's order,
// 0 for the same name, above 0 otherwise: runs of digits are compared as
// numbers (ttyUSB2 before ttyUSB10); names that only differ in leading zeros
// are ordered as plain text.
int comparePortNames(const QString& first, const QString& second);

// A radio modem, or a hub with an application firmware of R1-2-1 (number
// 121) or later: a device that can list the instruments in its radio range.
bool canSearchRadioNetwork(const DeviceConnection* device);

// The devices the discovery workers found, shared between the workers'
// threads and the thread that shows them. Every reader and writer of the
// list holds its lock. The list owns the records it holds; a reader that
// takes a record out of the list owns it from then on.
//
// The list keeps one order, whatever order the discoveries running side by
// side finish in: by port name (runs of digits compared as numbers, so
// ttyUSB2 comes before ttyUSB10), then by bus address. So the same devices
// always give the same choices, in the device chooser and in the console.
class discoveredDevices : public QObject
{
    Q_OBJECT
public:
    explicit discoveredDevices(QObject* parent = nullptr);
    ~discoveredDevices() override;

    void lock();
    void unlock();

    // The records; the caller holds the lock.
    QList<DeviceConnection*>& devices();

    // Takes the lock, marks the record listed and new (discoveryDone),
    // puts it in its place in the list's order (after the records it equals)
    // and returns the new size. A record made on the caller's thread moves to
    // the list's thread.
    int append(DeviceConnection* connection);

    // True when the list keeps first before second.
    static bool comesBefore(const DeviceConnection* first, const DeviceConnection* second);

    // The first record in list order that can search a radio network and is
    // not in use; null when there is none. The caller holds the lock.
    DeviceConnection* radioSearchDevice() const;

    // The number of entries the reader has already taken into its table; -1
    // when a new search starts.
    void resetCount();
    void setCount(int count);
    int count() const;

private:
    QMutex m_mutex;
    QList<DeviceConnection*> m_devices;
    std::atomic<int> m_count{-1};
};

#endif

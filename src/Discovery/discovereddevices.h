#ifndef TEV_DISCOVERY_DISCOVEREDDEVICES_H
#define TEV_DISCOVERY_DISCOVEREDDEVICES_H

#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>

class DeviceConnection;

// The devices the discovery workers found, shared between the workers'
// threads and the thread that shows them. Every reader and writer of the
// list holds its lock. The list owns the records it holds; a reader that
// takes a record out of the list owns it from then on.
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
    // appends it and returns the new size. A record made on the caller's
    // thread moves to the list's thread.
    int append(DeviceConnection* connection);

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

#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12SENSOR_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12SENSOR_H

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// The SDI-12 operations a logger runs on its bus for the program, by the
// code their request and result bytes carry.
enum Sdi12BusOperation_t {
    SDI12_BUS_ACKNOWLEDGE = 1,     // acknowledge active at an address
    SDI12_BUS_ADDRESS_QUERY = 2,   // the address of the only device on the bus
    SDI12_BUS_IDENTIFY = 3,        // send identification
    SDI12_BUS_CHANGE_ADDRESS = 4   // change address
};

// What the bus tools do with a bus operation.
enum Sdi12BusTask_t {
    SDI12_TASK_DEVICE_QUERY = 1,
    SDI12_TASK_BUS_SCAN = 2,
    SDI12_TASK_ADDRESS_CHANGE = 3,
    SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY = 4
};

// Longest result the logger delivers ("ud").
constexpr int SDI12_BUS_RESULT_LIMIT = 36;

// One device on an SDI-12 bus as the program learned it.
struct busDevice
{
    quint8 acknowledged = 0;   // 1: a device answered at the address
    quint8 identified = 0;     // 1: its identification was read
    quint8 addressChanged = 0; // 1: the last address change succeeded
    char address = 0;
    QString sdiVersion;
    QString manufacturer;
    QString model;
    QString sensorVersion;
    QString sensorInformation;
};

// The request bytes of a bus operation: a length byte, the operation code
// and its address characters.
QByteArray sdi12BusRequest(Sdi12BusOperation_t operation, char address = 0, char newAddress = 0);
// Reads a bus operation's result bytes into the device: true when they
// report the operation done. A success of operations 1 and 2 sets the
// acknowledged flag and the address, of operation 3 the identified flag,
// the address and the identification texts, of operation 4 the
// address-changed flag. Result bytes too short for their operation, or for
// the length their first byte gives, change nothing and read as failed.
bool readSdi12BusResult(const QByteArray& result, busDevice* device);

// One SDI-12 bus operation on the program's side: the request bytes "UB"
// sends, the completion flag "uc" sets, the result bytes "ud" delivers, the
// device the operation concerned, and the devices a bus scan found, with a
// table model over them. The request, result and flags are written by the
// reply parsers under the instrument's data lock and read under it; the
// device list has a lock of its own.
class sdi12Sensor : public QObject
{
    Q_OBJECT
public:
    class tableModel;

    explicit sdi12Sensor(QObject* parent);

    // Every field below, but the device list, under the instrument's data lock.
    qint32 operation = 0; // Sdi12BusTask_t
    char scanAddress = '0';
    quint8 complete = 0;
    quint8 scanning = 0;
    qint32 scanCount = 0;
    QByteArray requestBytes;
    QByteArray resultBytes;
    busDevice currentDevice;

    void addDevice(const busDevice& device);
    void clearDevices();
    int deviceCount() const;
    tableModel* model() const { return m_model; }

public slots:
    // A copy of the device at the row; a record with empty texts for a row
    // outside the list.
    busDevice getSdiDeviceAtIndex(const QModelIndex& index) const;

private:
    mutable QMutex m_devicesMutex;
    QList<busDevice> m_devices;
    tableModel* m_model;
};

// The devices of a bus scan, one row each.
class sdi12Sensor::tableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit tableModel(sdi12Sensor* sensor);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class sdi12Sensor;
    sdi12Sensor* m_sensor;
};

#endif

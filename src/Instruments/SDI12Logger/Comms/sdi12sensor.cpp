/*
 * Builds SDI-12 bus request bytes, parses result bytes into a busDevice, and keeps the list of
 * devices found in a scan behind a table model. Requests and results share one framing: a length
 * byte, then the operation code. Results add a success byte, the address and, for identification,
 * fixed-width text fields read through a table of member pointers. The sensor's own mutex guards
 * the device list; the nested model reads the list under that same mutex and learns of new rows
 * through addDevice.
 */
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

#include <QMutexLocker>

namespace {

// Result layout.
constexpr int RESULT_OPERATION = 1;
constexpr int RESULT_SUCCESS = 2;
constexpr int RESULT_ADDRESS = 3;
constexpr int RESULT_HEADER = 4;
constexpr int IDENTIFICATION_END = 23; // the optional information starts here

// Each entry names a byte range of an identification result and the busDevice text it fills, so
// readSdi12BusResult can fill all of them in one loop.
struct IdentificationField
{
    int offset;
    int length;
    QString busDevice::*text;
};

const IdentificationField IDENTIFICATION[] = {{4, 2, &busDevice::sdiVersion},
                                              {6, 8, &busDevice::manufacturer},
                                              {14, 6, &busDevice::model},
                                              {20, 3, &busDevice::sensorVersion},
                                              {23, 13, &busDevice::sensorInformation}};

// Cuts the field at its first NUL byte and reads it as Latin-1. A range past the end of the result
// yields a shorter or empty text.
QString identificationText(const QByteArray& result, int offset, int length)
{
    const QByteArray field = result.mid(offset, length);
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

enum Column_t { COLUMN_ADDRESS, COLUMN_MANUFACTURER, COLUMN_MODEL, COLUMN_SENSOR_VERSION, COLUMN_SDI_VERSION,
                COLUMN_INFORMATION, COLUMN_COUNT };

const char* const HEADERS[COLUMN_COUNT] = {"Address",        "Manufacturer", "Model",
                                           "Sensor Version", "SDI Version",  "Sensor Information"};

// The default case serves COLUMN_INFORMATION as well as any column out of range.
QString cellText(const busDevice& device, int column)
{
    switch (column) {
    case COLUMN_ADDRESS: return QString(QChar::fromLatin1(device.address));
    case COLUMN_MANUFACTURER: return device.manufacturer;
    case COLUMN_MODEL: return device.model;
    case COLUMN_SENSOR_VERSION: return device.sensorVersion;
    case COLUMN_SDI_VERSION: return device.sdiVersion;
    default: return device.sensorInformation;
    }
}

} // namespace

QByteArray sdi12BusRequest(Sdi12BusOperation_t operation, char address, char newAddress)
{
    QByteArray arguments;
    if (operation == SDI12_BUS_ACKNOWLEDGE || operation == SDI12_BUS_IDENTIFY)
        arguments.append(address);
    else if (operation == SDI12_BUS_CHANGE_ADDRESS)
        arguments.append(address).append(newAddress);
    QByteArray request;
    // The length byte counts the operation byte and the arguments but not itself. Changing address
    // '0' to '3' gives 3, 4, '0', '3', and an address query gives 1, 2.
    request.append(char(arguments.size() + 1));
    request.append(char(operation));
    return request + arguments;
}

bool readSdi12BusResult(const QByteArray& result, busDevice* device)
{
    // The first byte is the result's length, including itself. A value under 2 leaves no operation
    // byte, and any bytes past that length are dropped.
    if (result.isEmpty() || quint8(result.at(0)) < 2)
        return false;
    const QByteArray bytes = result.left(quint8(result.at(0)));
    // Byte 2 must be exactly 1 for the operation to count as done. The size check before it also
    // ensures the address byte at position 3 is present.
    if (bytes.size() < RESULT_HEADER || bytes.at(RESULT_SUCCESS) != 1)
        return false;
    const int operation = quint8(bytes.at(RESULT_OPERATION));
    const char address = bytes.at(RESULT_ADDRESS);
    switch (operation) {
    case SDI12_BUS_ACKNOWLEDGE:
    case SDI12_BUS_ADDRESS_QUERY:
        device->acknowledged = 1;
        device->address = address;
        return true;
    case SDI12_BUS_IDENTIFY:
        // Identification needs at least 23 bytes. The optional sensor information from byte 23 on
        // may be short or empty; for example, a 23-byte result leaves it empty.
        if (bytes.size() < IDENTIFICATION_END)
            return false;
        device->identified = 1;
        device->address = address;
        for (const IdentificationField& field : IDENTIFICATION)
            device->*field.text = identificationText(bytes, field.offset, field.length);
        return true;
    case SDI12_BUS_CHANGE_ADDRESS:
        // An address change sets only the flag; the address byte in the result is not stored.
        device->addressChanged = 1;
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// sdi12Sensor

sdi12Sensor::sdi12Sensor(QObject* parent) : QObject(parent), m_model(new tableModel(this))
{
}

busDevice sdi12Sensor::getSdiDeviceAtIndex(const QModelIndex& index) const
{
    QMutexLocker locker(&m_devicesMutex);
    // QList::value returns a default busDevice for a row outside the list, such as the row -1 of
    // an invalid index.
    return m_devices.value(index.row());
}

void sdi12Sensor::addDevice(const busDevice& device)
{
    {
        QMutexLocker locker(&m_devicesMutex);
        m_devices.append(device);
    }
    // The signal is emitted after the lock is released, because a view answering it calls data(),
    // which takes the same non-recursive mutex.
    emit m_model->layoutChanged();
}

void sdi12Sensor::clearDevices()
{
    QMutexLocker locker(&m_devicesMutex);
    m_devices.clear();
}

int sdi12Sensor::deviceCount() const
{
    QMutexLocker locker(&m_devicesMutex);
    return m_devices.size();
}

// ---------------------------------------------------------------------------
// sdi12Sensor::tableModel

sdi12Sensor::tableModel::tableModel(sdi12Sensor* sensor) : QAbstractTableModel(sensor), m_sensor(sensor)
{
}

int sdi12Sensor::tableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sensor->deviceCount();
}

int sdi12Sensor::tableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant sdi12Sensor::tableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.column() < 0 || index.column() >= COLUMN_COUNT)
        return QVariant();
    // Locks once and then reads m_devices directly; calling deviceCount() here would try to lock
    // the already held mutex again.
    QMutexLocker locker(&m_sensor->m_devicesMutex);
    if (index.row() < 0 || index.row() >= m_sensor->m_devices.size())
        return QVariant();
    return cellText(m_sensor->m_devices.at(index.row()), index.column());
}

QVariant sdi12Sensor::tableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < COLUMN_COUNT ? QString::fromLatin1(HEADERS[section]) : QVariant();
}

Qt::ItemFlags sdi12Sensor::tableModel::flags(const QModelIndex&) const
{
    // Cells can be selected but not edited.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

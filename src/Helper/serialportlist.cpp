/*
 * Lists the serial ports the program can offer: first the system's ports with their USB ids, then
 * any paths from an environment variable that are not already listed, each with fixed ids. Names
 * are compared as device paths, so a bare name and its /dev form match.
 */
#include "serialportlist.h"

#include <QSerialPortInfo>

namespace {

constexpr quint16 EXTRA_PORT_VENDOR_ID = 0x0403;
constexpr quint16 EXTRA_PORT_PRODUCT_ID = 0x6001;

bool isListed(const QList<SerialPortDescription>& ports, const QString& name)
{
    for (const SerialPortDescription& port : ports) {
        if (IsSameSerialPort(port.portName, name))
            return true;
    }
    return false;
}

QStringList extraPortPaths()
{
    // An unset or empty variable gives no extra ports.
    const QString value = qEnvironmentVariable(EXTRA_SERIAL_PORTS_VARIABLE);
    QStringList paths;
    // For example " /dev/pts/3 : :ttyS0" gives /dev/pts/3 and ttyS0; blank entries are dropped.
    for (const QString& entry : value.split(QChar(':'), Qt::SkipEmptyParts)) {
        const QString path = entry.trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

} // namespace

QList<SerialPortDescription> GetSerialPortList()
{
    QList<SerialPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortDescription port;
        port.portName = info.portName();
        // A port without a USB bridge reports 0 for each id.
        port.vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
        port.productId = info.hasProductIdentifier() ? info.productIdentifier() : 0;
        ports.append(port);
    }
    for (const QString& path : extraPortPaths()) {
        // A system port named ttyUSB0 hides an extra entry /dev/ttyUSB0.
        if (isListed(ports, path))
            continue;
        ports.append(SerialPortDescription{path, EXTRA_PORT_VENDOR_ID, EXTRA_PORT_PRODUCT_ID});
    }
    return ports;
}

QString GetSerialPortPathFromName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // Absolute paths are kept as they are; a relative name such as pts/3 becomes /dev/pts/3.
    if (trimmed.isEmpty() || trimmed.startsWith(QChar('/')))
        return trimmed;
    return QStringLiteral("/dev/") + trimmed;
}

bool IsSameSerialPort(const QString& first, const QString& second)
{
    const QString firstPath = GetSerialPortPathFromName(first);
    // Two blank names never count as the same port.
    return !firstPath.isEmpty() && firstPath == GetSerialPortPathFromName(second);
}

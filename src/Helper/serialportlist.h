#ifndef TEV_HELPER_SERIALPORTLIST_H
#define TEV_HELPER_SERIALPORTLIST_H

#include <QList>
#include <QString>
#include <QtGlobal>

// One serial port as the program lists it: the name to open and show, and
// the USB ids of the bridge behind it (0 when the port has none).
struct SerialPortDescription
{
    QString portName;
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// The environment variable whose colon-separated paths are listed beside the
// system's ports, as FTDI bridges (0403:6001). Simulated devices on
// pseudo-terminals are found this way.
constexpr const char* EXTRA_SERIAL_PORTS_VARIABLE = "TEV_EXTRA_SERIAL_PORTS";

// Every serial port of the system, then every extra port of the environment
// that is not already listed. The one place the program asks for ports.
QList<SerialPortDescription> GetSerialPortList();

// The device path of a port name as users type it: "ttyUSB0" and
// "/dev/ttyUSB0" both give "/dev/ttyUSB0"; blanks around it are ignored.
QString GetSerialPortPathFromName(const QString& name);

// True when two port names, in either form, name the same port.
bool IsSameSerialPort(const QString& first, const QString& second);

#endif

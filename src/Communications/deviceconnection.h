#ifndef TEV_COMMUNICATIONS_DEVICECONNECTION_H
#define TEV_COMMUNICATIONS_DEVICECONNECTION_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTime>

// Line rates: an instrument on its own USB port runs slower than the radio
// modems and hubs.
constexpr qint32 INSTRUMENT_BAUD = 57600;
constexpr qint32 MODEM_BAUD = 115200;

// How the program reaches a device.
enum ConnectionKind_t {
    CONNECTION_NONE = 0,
    CONNECTION_DIRECT_USB = 1,
    CONNECTION_RADIO_MODEM = 2,
    CONNECTION_REMOTE = 3
};

// What discovery found on a port or in radio range.
enum DeviceClass_t {
    DEVICE_CLASS_NONE = 0,
    DEVICE_CLASS_RADIO_MODEM = 1,
    DEVICE_CLASS_INSTRUMENT = 2,
    DEVICE_CLASS_HUB = 4
};

// One discovered or connectable device, as discovery fills it and the device
// table shows it.
class DeviceConnection : public QObject
{
    Q_OBJECT
public:
    explicit DeviceConnection(QObject* parent = nullptr);

    int connectionKind = CONNECTION_NONE;
    QString portName;
    int usbVendorId = 0;
    int usbProductId = 0;
    int deviceClass = DEVICE_CLASS_NONE;

    QString deviceTypeText;
    QString instrumentName;
    QString instrumentComment;
    QString unitSerial;
    QString modelCode;
    QString appFirmware;
    QString comFirmware;

    // The device's 4-byte bus address: the COM address over USB, the
    // instrument's radio address through a modem.
    QByteArray address;
    QString addressText; // 8 upper-case hexadecimal digits

    int messagesSent = 0;
    int messagesReceived = 0;
    bool found = false;
    bool listed = false;
    qint32 baudRate = 0; // 57600 direct USB, 115200 through a modem or to a hub
    bool inUse = false;
    bool discoveryDone = false;
    QTime lastConnectionTime;
    QTime lastDisconnectionTime;
    bool connected = false;
    int connectionCount = 0;
    // Made by the device chooser for one radio test of a typed address; not
    // in the discovered-device list, deleted when its test window closes.
    bool temporary = false;
    // The administrator controls are offered in this device's window.
    bool administrator = false;
};

#endif

#ifndef TEV_COMMUNICATIONS_DEVICEINFORMATION_H
#define TEV_COMMUNICATIONS_DEVICEINFORMATION_H

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QObject>
#include <QString>

// SD-card states derived from the text of the "as" reply.
enum SdCardState_t {
    SD_NO_CARD = 0,
    SD_ERROR = 1,
    SD_FILENAME_ERROR = 2,
    SD_WRONG_FORMAT = 3,
    SD_STOPPED = 4,
    SD_IN_USE = 5,
    SD_OK = 6,
    SD_INSERTED = 7,
    SD_UNKNOWN = 8
};

// Identity and general values of one instrument. An instrument has two
// processors that answer separately: the communication processor ("COM",
// packet type 1) and the application processor ("APP", packet type 2).
// Written by the reply parsers and read by pages, always under the owning
// instrument's data lock.
class DeviceInformation : public QObject
{
    Q_OBJECT
public:
    explicit DeviceInformation(QObject* parent = nullptr);

    QString unitSerial;

    QString comSerial;
    QString appSerial;

    QString comFirmware;
    int comFirmwareNumber = 0;
    QString comFirmwareDate;
    QString comSensorType;

    QString appFirmware;
    int appFirmwareNumber = 0;
    QString appFirmwareDate;
    QString appSensorType;

    QString comModelCode;
    QString appModelCode;

    QByteArray comAddress; // 4 bytes, source address of the COM "ab" reply
    QByteArray appAddress; // 4 bytes, source address of the APP "ab" reply

    QString instrumentName;
    QString instrumentComment;
    QString nameToWrite;
    QString commentToWrite;

    QString sdCardText;
    int sdCardState = SD_UNKNOWN;

    QDateTime instrumentClock;
    QDateTime dateTimeToSet;

    QString adText;
    // The "ao" reply reads back the regional settings that "AN" writes: the
    // locale id as 8 digits, then the decimal point and the CSV delimiter.
    QString aoText;
    quint8 aoByte1 = 0;
    quint8 aoByte2 = 0;
    QChar instrumentDecimalPoint() const { return QChar(aoByte1); }
    QChar instrumentCsvDelimiter() const { return QChar(aoByte2); }

    // The computer's regional settings, as the instrument window last
    // compared them with the instrument's.
    QString localeIdText;
    QChar computerDecimalPoint;
    QChar computerCsvDelimiter;

    // General values of the power supply.
    bool charging = false;
    float batteryVoltage = 0;     // V
    float chargeCurrent = 0;      // mA
    float batteryTemperature = 0; // degrees C
    float supplyVoltage = 0;      // V
    float supplyCurrent = 0;      // mA
    int supplyKind = 0;           // 1 solar or power supply, 2 USB power, other none
};

#endif

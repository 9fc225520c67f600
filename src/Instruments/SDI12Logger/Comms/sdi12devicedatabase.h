#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12DEVICEDATABASE_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12DEVICEDATABASE_H

#include <QList>
#include <QObject>
#include <QString>

// How a measurement of an SDI-12 sensor is taken.
enum Sdi12MeasurementType_t {
    SDI12_MEASUREMENT_RESULT = 1,
    SDI12_MEASUREMENT_CONCURRENT = 2,
    SDI12_MEASUREMENT_STANDARD = 3
};

// "Result", "Concurrent Measurement" or "Standard Measurement"; empty for
// another type.
QString sdi12MeasurementTypeText(quint8 type);

// A conversion the logger can apply to a measurement's value.
struct sdi12OutputConversion
{
    QString displayName;
    QString quantity;
    QString unit;
    qint32 optionNumber = 0;
    // The function a soil-type conversion object performs (the device-ID
    // table maps it to that object's conversion id).
    qint32 functionIndex = 0;
    quint8 userEditable = 0;
};

// One value a sensor delivers: which measurement command gives it and at
// which position of its results ('0' + n for both).
struct sdi12Measurement
{
    char measurementNumber = '0';
    char resultNumber = '0';
    quint8 type = SDI12_MEASUREMENT_CONCURRENT;
    QString name;
    QString unit;
    QList<sdi12OutputConversion> conversions;
};

// A sensor model; several models may share a sensor id.
struct sdi12SensorRecord
{
    QString manufacturer; // as the sensor's identification gives its vendor
    QString model;
    quint8 pollingIndex = 0;
    quint16 sensorId = 0;
    QList<sdi12Measurement> measurements;
};

// The built-in catalogue of SDI-12 sensors of other makers, fixed and filled
// by the constructor.
class sdi12DeviceDatabase : public QObject
{
    Q_OBJECT
public:
    explicit sdi12DeviceDatabase(QObject* parent);

    const QList<sdi12SensorRecord>& sensors() const { return m_sensors; }

    // The output conversions of the first measurement, of the first sensors
    // with that id, whose numbers match; nullptr when none matches (an empty
    // list when the measurement has none).
    const QList<sdi12OutputConversion>* findConversionOptions(quint16 sensorId, char measurementNumber,
                                                              char resultNumber) const;
    // The first sensor whose manufacturer matches ignoring case and whose
    // model matches exactly, both with surrounding blanks ignored; nullptr
    // when none does.
    const sdi12SensorRecord* findSensor(const QString& manufacturer, const QString& model) const;

private:
    QList<sdi12SensorRecord> m_sensors;
};

#endif

#ifndef TEV_INSTRUMENTS_TZP_COMMS_TZPCONFIGURATION_H
#define TEV_INSTRUMENTS_TZP_COMMS_TZPCONFIGURATION_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

// Measurement modes of a psychrometer (measurementInterval); any other value
// is the measurement interval in minutes.
constexpr qint32 TZP_MANUAL_MODE = 0;
constexpr qint32 TZP_LIVE_MODE = 250;
constexpr qint32 TZP_MANUAL_MODE_SHOWN = 255;
// suspendUntil when measurements are not suspended.
constexpr quint32 TZP_NOT_SUSPENDED = 99999;
// The communication firmware from which a psychrometer knows the temperature
// correction constants (CI, CJ).
constexpr int TZP_TEMPERATURE_CORRECTION_FIRMWARE = 158;

// Bits of the psychrometer's status word.
enum TzpStatusBit_t : quint32 {
    TZP_STATUS_LIVE_READY = 0x2,
    TZP_STATUS_MEASURING = 0x4,
    TZP_STATUS_INITIALISING_ADC = 0x8,
    TZP_STATUS_PELTIER_COOLING = 0x40,
    TZP_STATUS_PELTIER_WARMING_TEST = 0x80,
    TZP_STATUS_CHAMBER_HEATING = 0x400,
    TZP_STATUS_WRITING_RESULTS = 0x800,
    TZP_STATUS_WRITING_RAW_DATA = 0x1000,
    TZP_STATUS_REVERSE_PELTIER = 0x4000,
    TZP_STATUS_INITIALISING_MEASUREMENT = 0x8000,
    TZP_STATUS_MEASUREMENT_IN_PROGRESS = 0x10000,
    TZP_STATUS_LOW_POWER = 0x100000
};

// The live channels of a psychrometer, as the instrument record numbers them.
enum TzpChannel_t {
    TZP_CHANNEL_THERMOCOUPLE = 0,
    TZP_CHANNEL_DT = 1,
    TZP_CHANNEL_COLD_JUNCTION = 2,
    TZP_CHANNEL_CHAMBER_TEMPERATURE = 3,
    TZP_CHANNEL_CORRECTION_FACTOR = 4,
    TZP_CHANNEL_WET_BULB = 5,
    TZP_CHANNEL_RESULT_CHAMBER_TEMPERATURE = 6,
    TZP_CHANNEL_RESULT_DT = 7,
    TZP_CHANNEL_WATER_POTENTIAL = 8,
    TZP_CHANNEL_EDBO = 9,
    TZP_CHANNEL_CORRECTED_WET_BULB = 10,
    TZP_CHANNEL_DT_CORRECTION = 11,
    TZP_CHANNEL_COUNT = 12
};

// Every setting and reading of one connected psychrometer that is not a live
// channel value. An instrument holds two: the read-back copy that the reply
// parsers fill and the pages show, and the edited copy that the pages fill
// and the command builders send. Both are read and written only under the
// instrument's data lock.
class TZPConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit TZPConfiguration(QObject* parent);

    qint32 measurementInterval = 0;
    qint32 liveLoggingInterval = 0;
    bool manualModeReported = false;
    qint32 waitingTime = 0; // ms
    qint32 coolingTime = 0; // ms
    qint32 warmingDuration = 0; // s
    qint32 warmingWait = 0; // s
    qint32 chamberHeatingDuration = 0; // s
    QTime chamberHeatingFrom;
    QTime chamberHeatingTo;
    bool chamberHeatingAlwaysAllowed = false;
    qint32 storedPointCount = 0;
    QList<float> storedPoints;
    QString calibrationComment;
    QString calibrationSerialNumber;
    QString headSerialNumber;
    bool calibrationMode = false;
    bool calibrationLiveMode = false;
    float intercept = 0;
    float slope = 0;
    float temperatureCorrectionC1 = 0;
    float temperatureCorrectionC2 = 0;
    bool writeHistory = false;
    QStringList historyRows;
    qint32 fileWriteStatus = 0;
    qint32 headSerialStatus = 0;
    QString sdLoggingOptions;
    quint32 statusFlags = 0;
    quint32 nextMeasurementCountdown = 0; // s
    quint32 suspendUntil = 0; // seconds after midnight
    qint32 diagnosticKind = 0;
    qint32 diagnosticDuration = 0;
    bool showDiagnostics = false;
};

#endif

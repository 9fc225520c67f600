#ifndef TEV_INSTRUMENTS_GWN_COMMS_LOGGERFAMILYCONFIGURATION_H
#define TEV_INSTRUMENTS_GWN_COMMS_LOGGERFAMILYCONFIGURATION_H

#include <QList>
#include <QObject>

class ConversionObject;

// Measurement intervals of a logger or gauge (measurementInterval); any
// other value is the interval in minutes.
constexpr qint32 LOGGER_MANUAL_MODE = 0;
constexpr qint32 LOGGER_LIVE_MODE = 255;
// suspendedUntil when logging is not suspended.
constexpr quint32 LOGGER_NOT_SUSPENDED = 99999;
// The instruments keep five lookup tables and five user scripts; below this
// firmware only three scripts.
constexpr int LOGGER_TABLE_COUNT = 5;
constexpr int LOGGER_SCRIPT_COUNT = 5;
constexpr int LOGGER_SCRIPT_COUNT_OLD_FIRMWARE = 3;
constexpr int LOGGER_FIVE_SCRIPTS_FIRMWARE = 146;
// Channels of the instrument record: ten measurement channels; the logger's
// results land in the ten after them.
constexpr int LOGGER_CHANNEL_COUNT = 20;
constexpr int LOGGER_MEASUREMENT_CHANNELS = 10;
// A header reply with this size announces an empty conversion object.
constexpr int LOGGER_EMPTY_OBJECT_SIZE = 255;

// Bits of sdLoggingOptions.
enum LoggerSdLogging_t : quint32 {
    LOGGER_LOG_RAW_MILLIVOLTS = 0x1,
    LOGGER_LOG_INTERNAL_BATTERY = 0x2,
    LOGGER_LOG_EXTERNAL_SUPPLY = 0x4,
    LOGGER_LOG_ALL_OPTIONS = 0x7
};

// Bits of the status word (statusFlags).
enum LoggerStatusBit_t : quint32 {
    LOGGER_STATUS_IN_PROGRESS = 0x4,
    LOGGER_STATUS_INITIALISING = 0x8,
    LOGGER_STATUS_TAKING_MEASUREMENT = 0x10,
    LOGGER_STATUS_SETTLING = 0x80,
    LOGGER_STATUS_CONVERTING = 0x100,
    LOGGER_STATUS_LOW_POWER = 0x100000,
    LOGGER_STATUS_SAVING = 0x400000,
    LOGGER_STATUS_WAITING_FOR_CARD = 0x1000000,
    LOGGER_STATUS_CONTINUOUS = 0x4000000
};

// What the multi-channel logger and the stem-diameter gauge have in common:
// measurement and sampling settings, the conversion-object set with the
// cursors of its transfers, logging options and the status the live pass
// reads. An instrument holds two records of its family: the read-back copy
// that the reply parsers fill and the pages show, and the edited copy that
// the pages fill and the command builders send. Both are read and written
// only under the instrument's data lock.
class LoggerFamilyConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit LoggerFamilyConfiguration(QObject* parent);
    ~LoggerFamilyConfiguration() override;

    // Empties the conversion-object set and makes tableCount empty tables
    // and scriptCount empty scripts, each numbered within its kind.
    void resetConversionObjects();
    // The object at a position of the set; nullptr past its end.
    ConversionObject* conversionObjectAt(int position) const;

    qint32 measurementInterval = 0;
    qint32 channelCount = 0;
    bool negativeBuffering = false;
    quint32 boardCapabilities = 0;
    qint32 settlingTime = 0;  // s
    qint32 averagePoints = 0;
    qint32 pointSpacing = 0;  // ms
    quint8 tableCount = 0;
    quint8 scriptCount = 0;
    QList<ConversionObject*> conversionObjects; // owned: the tables, then the scripts
    quint8 currentObject = 0;
    quint32 currentRow = 0;
    quint32 sdLoggingOptions = 0;
    quint32 statusFlags = 0;
    qint32 nextMeasurementIn = 0; // s
    qint32 suspendedUntil = 0;    // seconds after midnight
    // Kept by the data tab from the status word; the live pass reads them.
    bool measurementInProgress = false;
    bool continuousConversion = false;
    bool manualMode = false;
};

#endif

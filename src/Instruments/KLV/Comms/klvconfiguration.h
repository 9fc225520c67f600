#ifndef TEV_INSTRUMENTS_KLV_COMMS_KLVCONFIGURATION_H
#define TEV_INSTRUMENTS_KLV_COMMS_KLVCONFIGURATION_H

#include <QObject>
#include <QString>

// suspendUntil when measurements are not suspended.
constexpr qint32 KLV_NOT_SUSPENDED = 99999;
// The firmware from which a sap flow meter takes the raw temperature mode
// settings (C3) with its SD logging options.
constexpr int KLV_RAW_TEMPERATURE_FIRMWARE = 151;
// The firmware from which the production tests can be run.
constexpr int KLV_PRODUCTION_TEST_FIRMWARE = 179;

// Reporting options (reportingOption).
enum KlvReportingOption_t { KLV_REPORTING_NEEDLE_TEMPERATURE = 1, KLV_REPORTING_SAP_FLOW = 2 };

// Bits of the SD-card logging options (sdLoggingOptions).
enum KlvSdLoggingBit_t : quint32 {
    KLV_LOG_INNER = 0x0400,
    KLV_LOG_OUTER = 0x0200,
    KLV_LOG_RAW_HEAT_PULSE_VELOCITY = 0x0080,
    KLV_LOG_SAP_VELOCITY = 0x0040,
    KLV_LOG_SAP_FLOW = 0x0020,
    KLV_LOG_MAX_AVERAGE_RATIO = 0x0010,
    KLV_LOG_INTERNAL_BATTERY = 0x0008,
    KLV_LOG_EXTERNAL_SUPPLY = 0x0004
};

// Bits of the sap flow meter's status word (statusFlags).
enum KlvStatusBit_t : quint32 {
    KLV_STATUS_MEASURING = 1u << 2,
    KLV_STATUS_INITIALISING_ADC = 1u << 3,
    KLV_STATUS_INITIAL_READING = 1u << 4,
    KLV_STATUS_SIXTY_SECOND_WAIT = 1u << 5,
    KLV_STATUS_TAKING_RATIO = 1u << 6,
    KLV_STATUS_UPDATING_RESULTS = 1u << 11,
    KLV_STATUS_PULSING = 1u << 14,
    KLV_STATUS_LOW_POWER = 1u << 20,
    KLV_STATUS_SAVING_DATA_FILE = 1u << 22,
    KLV_STATUS_NEEDLE_TEMPERATURES = 1u << 23,
    KLV_STATUS_WAITING_FOR_SD_CARD = 1u << 24
};

// The channels of a sap flow meter, as the instrument record numbers them:
// the four live thermistor temperatures, then the results of the last
// measurement, each for the inner (I) and the outer (O) measuring point.
enum KlvChannel_t {
    KLV_CHANNEL_DOWNSTREAM_OUTER = 0,
    KLV_CHANNEL_DOWNSTREAM_INNER = 1,
    KLV_CHANNEL_UPSTREAM_OUTER = 2,
    KLV_CHANNEL_UPSTREAM_INNER = 3,
    KLV_CHANNEL_HEAT_PULSE_VELOCITY_INNER = 4,
    KLV_CHANNEL_HEAT_PULSE_VELOCITY_OUTER = 5,
    KLV_CHANNEL_SAP_VELOCITY_INNER = 6,
    KLV_CHANNEL_SAP_VELOCITY_OUTER = 7,
    KLV_CHANNEL_SAP_FLOW_INNER = 8,
    KLV_CHANNEL_SAP_FLOW_OUTER = 9,
    KLV_CHANNEL_MAX_DOWNSTREAM_OUTER = 10,
    KLV_CHANNEL_MAX_DOWNSTREAM_INNER = 11,
    KLV_CHANNEL_MAX_UPSTREAM_OUTER = 12,
    KLV_CHANNEL_MAX_UPSTREAM_INNER = 13,
    KLV_CHANNEL_AVERAGE_RISE_OUTER = 14,
    KLV_CHANNEL_AVERAGE_RISE_INNER = 15,
    KLV_CHANNEL_AVERAGE_RISE_3 = 16,
    KLV_CHANNEL_AVERAGE_RISE_4 = 17,
    KLV_CHANNEL_RATIO_INNER = 18,
    KLV_CHANNEL_RATIO_OUTER = 19,
    KLV_CHANNEL_COUNT = 20
};

// Every setting and reading of one connected sap flow meter that is not a
// channel value. An instrument holds two: the read-back copy that the reply
// parsers fill and the pages show, and the edited copy that the pages fill
// and the command builders send. Both are read and written under the
// instrument's data lock.
class KLVConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit KLVConfiguration(QObject* parent);

    quint8 reportingOption = 0;
    quint8 pulseEnergy = 0;     // J
    quint8 measurementMode = 0; // 0 manual, 1 to 9 every 3 to 60 minutes
    quint8 probeSpacing = 0;    // mm
    double blaMultiplierOuter = 0;
    double blaOffsetOuter = 0;
    double blaMultiplierInner = 0;
    double blaOffsetInner = 0;
    double thermalDiffusivity = 0;
    double woundingCoefficient = 0;
    double vsFactor = 0;
    double sapwoodAreaOuter = 0;
    double sapwoodAreaInner = 0;
    QString instrumentText;
    qint32 rawMeasurementsPerSecond = 0;
    qint32 rawMeasurementsAfterPulse = 0;
    qint32 sdLoggingOptions = 0;
    qint32 statusFlags = 0;
    qint32 nextMeasurementCountdown = 0; // s
    qint32 suspendUntil = 0;             // seconds after midnight
    qint32 zcValue = 0;
    bool measurementInProgress = false; // the data tab's view, in the edited copy
};

#endif

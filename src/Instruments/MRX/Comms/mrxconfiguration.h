#ifndef TEV_INSTRUMENTS_MRX_COMMS_MRXCONFIGURATION_H
#define TEV_INSTRUMENTS_MRX_COMMS_MRXCONFIGURATION_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

// The live channels of a heat-field sensor: three per measurement point
// (upper, lower and side temperature), eight points.
constexpr int MRX_POINT_COUNT = 8;
constexpr int MRX_CHANNELS_PER_POINT = 3;
constexpr int MRX_CHANNEL_COUNT = MRX_POINT_COUNT * MRX_CHANNELS_PER_POINT;

// Heating modes and measurement modes as the option lists give them.
constexpr int MRX_HEATING_CONTINUOUS = 1;
constexpr int MRX_HEATING_PRIOR = 2;
constexpr int MRX_MEASUREMENT_INSTANTANEOUS = 1;
constexpr int MRX_MEASUREMENT_AVERAGED = 2;

// heatingDuration: continuous heating, or no heating mode chosen; any
// positive value is the seconds of heating before a measurement.
constexpr qint32 MRX_CONTINUOUS_HEATING_DURATION = 0;
constexpr qint32 MRX_NO_HEATING_MODE = -1;

// The time fields carry flags above their low 21 bits.
constexpr qint32 MRX_SECONDS_MASK = 0x1FFFFF;
constexpr qint32 MRX_COUNTDOWN_SUSPENDED = 0x40000000;
constexpr qint32 MRX_COUNTDOWN_LOW_POWER = 0x08000000;
// nextMeasurementStart when no measurement is planned.
constexpr qint32 MRX_IDLE = -1;

// Measurement state bits of the first status word.
constexpr qint32 MRX_STATUS_MEASURING = 0x02000000;
constexpr qint32 MRX_STATUS_RUNNING = 0x04000000;

// Bits of sdLoggingFlags.
enum MrxLogging_t : quint8 {
    MRX_LOG_RAW_TEMPERATURES = 0x01,
    MRX_LOG_HEATER_SUPPLY = 0x02,
    MRX_LOG_HEATER_POWER = 0x04,
    MRX_LOG_BATTERY_STATUS = 0x08,
    MRX_LOG_EXTERNAL_SUPPLY_STATUS = 0x10
};

// The firmware that reports an 8 cm heater as 6 cm.
constexpr int MRX_SHORT_HEATER_FIRMWARE = 121;
constexpr float MRX_REPORTED_SHORT_HEATER_CM = 6.0f;
constexpr float MRX_LONG_HEATER_CM = 8.0f;
constexpr float MRX_DEFAULT_HEATER_RESISTANCE = 122.0f;

// What a lookup in an option list answers when nothing matches.
extern const QString MRX_LIST_ERROR;

// Everything one connected heat-field sensor reports or is told, apart from
// its live channel values. An instrument holds two: the read-back copy that
// only the reply parsers write (and the data tab's live-mode flag), and the
// edited copy that the configuration page writes and the "CB" builder
// reads. Both are read and written under the instrument's data lock. The
// option lists are filled on the read-back copy only.
class mrxconfiguration : public QObject
{
    Q_OBJECT
public:
    explicit mrxconfiguration(QObject* parent);

    quint8 measurementMode = 0;
    quint8 averagedSampleCount = 0;
    quint8 averagedSecondsApart = 0;
    quint8 measurementPointCount = 0; // read only
    quint8 spareByte = 0;
    quint8 sdLoggingFlags = 0;
    qint32 loggingInterval = 0; // s, 0 = disabled; only the low 21 bits count
    qint32 heatingDuration = 0;
    std::array<qint32, 4> statusWords{};
    std::array<quint32, 4> statusValues{};
    float heaterLength = 0;  // cm
    float heaterVoltage = 0; // V, 0 = heater off
    float heaterResistance = MRX_DEFAULT_HEATER_RESISTANCE; // ohm
    quint8 startMeasurementFlag = 0;
    QStringList heatingModeList;
    QStringList continuousIntervalList;
    QStringList priorIntervalList;
    QStringList measurementModeList;
    std::array<double, 8> resultValues{};
    qint32 nextMeasurementStart = 0;
    qint32 zcSecondWord = 0;
    qint32 loggingCountdown = 0;
    float cdValue = 0;
    QString cdText;
    QString cdCode;

    // Fills the four option lists with the sensor's choices.
    void fillOptionLists();

    // Part 0 (the value) or 1 (the label) of an entry "value;;label"; empty
    // when the entry has no such part.
    static QString entryPart(const QString& entry, int part);
    // The value text of the first entry whose trimmed label is the trimmed
    // text; MRX_LIST_ERROR when none is.
    static QString valueForLabel(const QStringList& list, const QString& text);
    // The label of the first entry whose value is the number; MRX_LIST_ERROR
    // when none is.
    static QString labelForValue(const QStringList& list, int value);
    // Whether the label names an entry of the list.
    static bool hasLabel(const QStringList& list, const QString& text);

    QString heatingModeLabelAt(int index) const;
    QString continuousIntervalLabelAt(int index) const;
    QString priorIntervalLabelAt(int index) const;
    QString measurementModeLabelAt(int index) const;
    // The value of a label; 0 for a label that is in no entry.
    int heatingModeValue(const QString& label) const;
    int continuousIntervalValue(const QString& label) const;
    int priorIntervalValue(const QString& label) const;
    int measurementModeValue(const QString& label) const;
    QString heatingModeLabel(int value) const;
    QString continuousIntervalLabel(int value) const;
    QString priorIntervalLabel(int value) const;
    QString measurementModeLabel(int value) const;

    // The interval list that goes with a heating mode; none for another mode.
    const QStringList* intervalListFor(int heatingMode) const;
};

// Heater power per cm of heater as the sensor's pages show it: 3 decimals
// and " W/cm"; "-- W/cm" when there is no number to show (a heater length
// of 0, or nothing known yet).
QString mrxHeaterPowerText(double wattsPerCm);

#endif

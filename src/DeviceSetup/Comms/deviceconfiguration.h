#ifndef TEV_DEVICESETUP_COMMS_DEVICECONFIGURATION_H
#define TEV_DEVICESETUP_COMMS_DEVICECONFIGURATION_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <limits>

// The GWN logger board has at most this many analogue channels.
constexpr int GWN_CHANNEL_LIMIT = 10;

// "Not set" for a value to send, "nothing read" for a value read back.
constexpr double UNSET_DOUBLE = std::numeric_limits<double>::quiet_NaN();
constexpr float UNSET_FLOAT = std::numeric_limits<float>::quiet_NaN();

// What the GWN board is doing, from its status word.
enum GwnMeasurementState_t { GWN_IDLE = 0, GWN_INITIALISING = 1, GWN_RUNNING = 2 };

// One channel's calibration line: calibrated = gain * raw + offset.
struct ChannelCalibration
{
    float offset = UNSET_FLOAT;
    float gain = UNSET_FLOAT;
    float rSquared = UNSET_FLOAT;
};

// A calibration point the operator captured: the reference value and the raw
// channel values at that moment. Slots at and above the channel count hold
// the not-a-number value.
struct CalibrationPoint
{
    float reference = UNSET_FLOAT;
    std::array<float, GWN_CHANNEL_LIMIT> channelValues;
};

// The board record of the factory device setup: what is known about, and
// what is to be written to, the communication board (GCB) and the
// application board (APP) of the unit on the open port. The instrument record
// holds it as its edited configuration while the factory window is connected;
// the factory handler, the common factory reply parsers and the window reach
// it there. Every field is read and written under the instrument record's
// data lock.
//
// A value to send starts as the not-a-number value, "not set": the handler
// never sends such a value (nor one that is not finite or does not fit its
// field). Values read back start as not-a-number too, "nothing read yet".
class deviceConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit deviceConfiguration(QObject* parent = nullptr);

    bool appBoardAttached = false;
    bool rfBroadcastMode = false;
    bool gwnCalibrationMode = false;
    bool boardConfigurationPending = false;
    bool unitSerialToApp = false;
    bool unitSerialToGcb = false;
    bool appConnected = false;
    bool gcbConnected = false;

    QString newUnitSerial;
    QString newGcbSerial;
    QString newAppSerial;

    // Switch-mode output: read back by "x0", written by XB, XC and XD.
    double switchmodeMaxVoltage = UNSET_DOUBLE;
    double switchmodeMicroamps = UNSET_DOUBLE;
    double switchmodeMeasuredVoltage = UNSET_DOUBLE;
    double switchmodeMicroampSetting = UNSET_DOUBLE;
    float switchmodeOutputVoltage = UNSET_FLOAT;

    // Radio: the offset read back by "xg", the one XF sends.
    double rfCalibrationValue = UNSET_DOUBLE;
    double rfOffset = UNSET_DOUBLE;
    quint8 rfPowerLevel = 0;

    // Battery voltage ("xk" reads back, XL sends) and temperature ("xn"
    // reads back, XO sends offset and gain). The gain starts neutral: the
    // setup calibrates the temperature by its offset alone.
    float batteryCalibrationValue = UNSET_FLOAT;
    float batteryCalibrationToSend = UNSET_FLOAT;
    float batteryTemperatureCalibrationValue = UNSET_FLOAT;
    float batteryTemperatureOffset = UNSET_FLOAT;
    float batteryTemperatureGain = 1.0f;

    // The GWN board's configuration word: bit n-1 selects the voltage
    // divider of input n.
    quint16 boardConfiguration = 0;
    quint16 newBoardConfiguration = 0;

    quint32 gwnStatusWord = 0;
    int gwnChannelCount = 0; // 0 to GWN_CHANNEL_LIMIT; 5 means five differential pairs
    int gwnChannelIndex = 0; // the channel a command loop is at
    std::array<float, GWN_CHANNEL_LIMIT> gwnChannelValues;
    std::array<ChannelCalibration, GWN_CHANNEL_LIMIT> gwnBoardCalibration;
    std::array<ChannelCalibration, GWN_CHANNEL_LIMIT> gwnComputedCalibration;

    // Sorted by reference; equal references keep the order of capture.
    QList<CalibrationPoint> calibrationPoints;

    // Reply parsers, given the payload of the reply the handler kept.
    // "ob": four hexadecimal digits; 0 when they are not hexadecimal.
    void parseBoardConfigurationReply(const QByteArray& payload);
    // "ca": four decimal digits, clamped to 0..GWN_CHANNEL_LIMIT. False, and
    // a count of 0, when they are not a number.
    bool parseChannelCountReply(const QByteArray& payload);
    // "tb": the channel index in characters 2-3, offset and gain as
    // 12-character numbers with a decimal point; an index outside 0..9
    // changes nothing.
    void parseChannelCalibrationReply(const QByteArray& payload);
    // "rb" to "rk": the value of the channel at gwnChannelIndex; "- -" or a
    // text that is not a number gives not-a-number.
    void parseChannelValueReply(const QByteArray& payload);
    // "sz": a 32-bit word, least significant byte first.
    void parseStatusReply(const QByteArray& payload);

    int gwnMeasurementState() const;

    // Captures the live channel values under the reference, read with a
    // decimal point; false, and nothing added, when it is not a number.
    bool addCalibrationPoint(const QString& referenceText);
    // Fits each channel's line through the points. With fewer than two
    // distinct values the results are not finite; the handler refuses to
    // send them.
    void calculateCalibration();
    void clearCalibrationPoints();

    // The channel count as the loops use it.
    int channelLoopCount() const;
    // "DE" and the index for five differential pairs, else "SE": DE03, SE09.
    QByteArray channelName(int index) const;
};

#endif

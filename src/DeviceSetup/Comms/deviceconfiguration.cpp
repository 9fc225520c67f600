/*
 * Holds the factory device setup's record of the GWN board and turns the board's reply payloads
 * into its fields. The reply parsers write the board configuration word, the channel count, the
 * per-channel calibration read from the board, the live channel values and the status word. The
 * handler must set gwnChannelIndex before each channel-value reply, because that parser stores
 * into whichever slot the index names. addCalibrationPoint snapshots the live values under an
 * operator reference, and calculateCalibration fits a line per channel through those points into
 * gwnComputedCalibration, apart from the values read from the board.
 */
#include "DeviceSetup/Comms/deviceconfiguration.h"

#include "Helper/utility.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 GWN_RUNNING_BIT = 0x4000000; // bit 26
constexpr quint32 GWN_INITIALISING_BIT = 0x8;  // bit 3
constexpr int DIFFERENTIAL_CHANNEL_COUNT = 5;

// Numbers on the wire carry a decimal point whatever the user's locale.
float wireNumber(const QByteArray& text)
{
    return GetFloatFromString(QString::fromLatin1(text), UNSET_FLOAT);
}

} // namespace

deviceConfiguration::deviceConfiguration(QObject* parent) : QObject(parent)
{
    // The std::array member has no initialiser, so its floats would be indeterminate without this
    // fill; it marks every slot "nothing read".
    gwnChannelValues.fill(UNSET_FLOAT);
}

void deviceConfiguration::parseBoardConfigurationReply(const QByteArray& payload)
{
    const QString digits = QString::fromLatin1(payload.left(4));
    // Only the first four characters count: "03FF" gives 0x03FF, bits 0-9 set, so the dividers of
    // inputs 1 to 10 are selected; an empty payload gives 0.
    boardConfiguration = !digits.isEmpty() && IsHexString(digits) ? quint16(GetUIntFromHexString(digits)) : 0;
}

bool deviceConfiguration::parseChannelCountReply(const QByteArray& payload)
{
    const int count = GetIntFromString(QString::fromLatin1(payload.left(4)));
    // Every loop over the channels, each captured point and each fit rely on
    // the count never leaving the board's ten channels.
    gwnChannelCount = count == INVALID_INT_VALUE ? 0 : qBound(0, count, GWN_CHANNEL_LIMIT);
    // A reply that is not a number still resets the count to 0, so the loops do nothing rather
    // than run over stale channels.
    return count != INVALID_INT_VALUE;
}

void deviceConfiguration::parseChannelCalibrationReply(const QByteArray& payload)
{
    // Layout: characters 2-3 hold the index, 4-15 the offset and 16-27 the gain.
    const int index = GetIntFromString(QString::fromLatin1(payload.mid(2, 2)));
    if (index < 0 || index >= GWN_CHANNEL_LIMIT)
        return;
    gwnBoardCalibration[size_t(index)].offset = wireNumber(payload.mid(4, 12));
    gwnBoardCalibration[size_t(index)].gain = wireNumber(payload.mid(16, 12));
}

void deviceConfiguration::parseChannelValueReply(const QByteArray& payload)
{
    if (gwnChannelIndex < 0 || gwnChannelIndex >= GWN_CHANNEL_LIMIT)
        return;
    // The value text is cut at the first NUL so padding after it does not reach the number parser.
    const int end = payload.indexOf('\0');
    const QByteArray text = end < 0 ? payload : payload.left(end);
    gwnChannelValues[size_t(gwnChannelIndex)] = text.contains("- -") ? UNSET_FLOAT : wireNumber(text);
}

void deviceConfiguration::parseStatusReply(const QByteArray& payload)
{
    gwnStatusWord = quint32(GetIntFromBytes(payload, 0, false, 0));
}

int deviceConfiguration::gwnMeasurementState() const
{
    // The running bit is tested first and wins: a word with both bits set, 0x4000008, reads as
    // GWN_RUNNING.
    if (gwnStatusWord & GWN_RUNNING_BIT)
        return GWN_RUNNING;
    return (gwnStatusWord & GWN_INITIALISING_BIT) ? GWN_INITIALISING : GWN_IDLE;
}

bool deviceConfiguration::addCalibrationPoint(const QString& referenceText)
{
    CalibrationPoint point;
    point.reference = GetFloatFromString(referenceText, UNSET_FLOAT);
    if (std::isnan(point.reference))
        return false;
    point.channelValues.fill(UNSET_FLOAT);
    // Only the first channelLoopCount slots are copied; with 4 channels, slots 4-9 keep the
    // not-a-number value set above.
    std::copy_n(gwnChannelValues.cbegin(), channelLoopCount(), point.channelValues.begin());
    // upper_bound with "reference < existing" places the new point after any equal references:
    // with 1.0, 2.0, 2.0 stored, a new 2.0 goes in at index 3.
    const auto place = std::upper_bound(calibrationPoints.begin(), calibrationPoints.end(), point.reference,
                                        [](float reference, const CalibrationPoint& existing) {
                                            return reference < existing.reference;
                                        });
    calibrationPoints.insert(place, point);
    return true;
}

void deviceConfiguration::calculateCalibration()
{
    const int count = calibrationPoints.size();
    QVector<float> references(count);
    for (int p = 0; p < count; ++p)
        references[p] = calibrationPoints.at(p).reference;
    for (int channel = 0; channel < channelLoopCount(); ++channel) {
        QVector<float> raw(count);
        for (int p = 0; p < count; ++p)
            raw[p] = calibrationPoints.at(p).channelValues[size_t(channel)];
        ChannelCalibration& line = gwnComputedCalibration[size_t(channel)];
        // Regresses each channel's raw values against the references into the computed line,
        // leaving gwnBoardCalibration as the board reported it.
        CalculateLinearRegression(raw.constData(), references.constData(), count, &line.gain, &line.offset,
                                  &line.rSquared);
    }
}

void deviceConfiguration::clearCalibrationPoints()
{
    calibrationPoints.clear();
}

int deviceConfiguration::channelLoopCount() const
{
    // gwnChannelCount is a public field that other code may set directly, so it is clamped again
    // here.
    return qBound(0, gwnChannelCount, GWN_CHANNEL_LIMIT);
}

QByteArray deviceConfiguration::channelName(int index) const
{
    const QByteArray prefix = gwnChannelCount == DIFFERENTIAL_CHANNEL_COUNT ? "DE" : "SE";
    // A negative index is printed as 00; index 3 with a count of 5 gives "DE03".
    return prefix + GetZeroPaddedString(quint32(qMax(index, 0)), 2).toLatin1();
}

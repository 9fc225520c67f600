/*
 * Gives each of the gauge's ten fixed measurement slots a name and a channel type. The first two
 * slots are the measured diameters: they become analog channels with user calibration. The other
 * eight slots become inbuilt channels. An index outside 0 to 9 gives an empty name, or disables
 * the channel when one is being set up.
 */
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include "Communications/instrumentchannel.h"

namespace {
const char* const MEASUREMENT_NAMES[LOGGER_MEASUREMENT_CHANNELS] = {
    "D1 (DBH0B)",      "D2 (Xylem)",          "Stem Circumference", "Stem Diameter",     "Xylem Diameter",
    "Phloem",          "Inverted Phloem",     "Max Stem Diameter",  "Min Stem Diameter", "Max Daily Shrinkage"};
// D1 and D2 are the two measured diameters; the others are derived from them.
constexpr int MEASURED_CHANNELS = 2;
} // namespace

ZOLTConfiguration::ZOLTConfiguration(QObject* parent) : LoggerFamilyConfiguration(parent)
{
}

QString ZOLTConfiguration::measurementName(int index)
{
    // An index outside 0 to 9 gives an empty string.
    if (index < 0 || index >= LOGGER_MEASUREMENT_CHANNELS)
        return QString();
    return QString::fromLatin1(MEASUREMENT_NAMES[index]);
}

void ZOLTConfiguration::setChannelMeasurementType(InstrumentChannel* channel, int index) const
{
    if (!channel)
        return;
    if (index < 0 || index >= LOGGER_MEASUREMENT_CHANNELS) {
        channel->type = CHANNEL_TYPE_DISABLED;
        return;
    }
    channel->name = measurementName(index);
    // Indices 0 and 1 become analog and calibratable. Index 3, "Stem Diameter", becomes inbuilt,
    // and its userCalAvailable is left as it was.
    if (index < MEASURED_CHANNELS) {
        channel->type = CHANNEL_TYPE_ANALOG;
        channel->userCalAvailable = true;
    } else {
        channel->type = CHANNEL_TYPE_INBUILT;
    }
}

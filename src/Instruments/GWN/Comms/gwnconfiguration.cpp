/*
 * Names a logger channel from the conversion its conversionIndex selects. Indexes 0 to 9 take
 * their name and unit from the configuration's conversion objects, a few fixed indexes have
 * built-in descriptions, and any other index marks the channel disabled.
 */
#include "Instruments/GWN/Comms/gwnconfiguration.h"

#include "Communications/conversionobject.h"
#include "Communications/instrumentchannel.h"

namespace {
void describe(InstrumentChannel* channel, const QString& name, const QString& unit, const QString& rawUnit,
              quint8 type)
{
    channel->name = name;
    channel->unit = unit;
    channel->rawunit = rawUnit;
    channel->type = type;
}
} // namespace

GWNConfiguration::GWNConfiguration(QObject* parent) : LoggerFamilyConfiguration(parent)
{
}

void GWNConfiguration::setChannelDescription(InstrumentChannel* channel, int index) const
{
    if (!channel)
        return;
    // The label is 1-based: index 0 gives "Channel 1 (".
    const QString prefix = QStringLiteral("Channel %1 (").arg(index + 1);
    const quint16 conversion = channel->conversionIndex;
    const QString millivolts = QStringLiteral("mV");
    if (conversion < LOGGER_MEASUREMENT_CHANNELS) {
        // A logger with three scripts has no objects at positions 8 and 9.
        const ConversionObject* object = conversionObjectAt(conversion);
        // A missing object still leaves an analog channel, with no unit.
        if (object)
            describe(channel, prefix + object->name.trimmed() + ")", object->unit.trimmed(), millivolts,
                     CHANNEL_TYPE_ANALOG);
        else
            describe(channel, prefix + "Unknown conversion)", QString(), millivolts, CHANNEL_TYPE_ANALOG);
        return;
    }
    switch (conversion) {
    case GWN_CONVERSION_INTERNAL_TEMPERATURE:
        // The internal temperature is the only inbuilt type, and its raw unit is "--".
        describe(channel, prefix + "Temperature)", "deg.C", "--", CHANNEL_TYPE_INBUILT);
        break;
    case GWN_CONVERSION_THERMISTOR:
        describe(channel, prefix + "Thermistor)", "deg.C", millivolts, CHANNEL_TYPE_ANALOG);
        break;
    case GWN_CONVERSION_MILLIVOLTS:
        describe(channel, prefix + "mV)", millivolts, millivolts, CHANNEL_TYPE_ANALOG);
        break;
    default:
        // This covers 250 (GWN_CONVERSION_DISABLED) and every index from 12 to 249 or above 251.
        describe(channel, prefix + "Disabled)", QString(), QString(), CHANNEL_TYPE_DISABLED);
        break;
    }
}

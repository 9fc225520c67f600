/*
 * Setters of a channel's filter record that keep processingEnabled in step with the option
 * switches.
 */
#include "channelfiltersettings.h"

void ChannelFilterSettings::switchOption(bool& option, bool on)
{
    // An unchanged option leaves processingEnabled alone, so a record switched off as a whole
    // stays off when an option is set to the value it already had.
    if (option == on)
        return;
    option = on;
    processingEnabled = on || anyOptionOn();
}

void ChannelFilterSettings::setMaximumFilter(double value)
{
    maxValue = value;
    switchOption(maxEnabled, true);
}

void ChannelFilterSettings::setMinimumFilter(double value)
{
    minValue = value;
    switchOption(minEnabled, true);
}

void ChannelFilterSettings::setResetTime(const QTime& time)
{
    resetTime = time;
    switchOption(cumulativeEnabled, true);
}

void ChannelFilterSettings::setAverageWindow(int samples)
{
    // A window of one sample or fewer is ignored, and the previous tap count stays.
    if (samples > 1)
        averageTaps = samples;
}

void ChannelFilterSettings::setCumulativeType(int type)
{
    cumulativeType = type;
}

void ChannelFilterSettings::setMaximumFilterEnabled(bool on)
{
    switchOption(maxEnabled, on);
}

void ChannelFilterSettings::setMinimumFilterEnabled(bool on)
{
    switchOption(minEnabled, on);
}

void ChannelFilterSettings::setAverageEnabled(bool on)
{
    switchOption(averageEnabled, on);
}

void ChannelFilterSettings::setCumulativeEnabled(bool on)
{
    switchOption(cumulativeEnabled, on);
}

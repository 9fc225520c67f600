/*
 * Copies names, plot selection, style and filter; plot index, axes and overlay stay untouched.
 */
#include "plottablesettings.h"

void PlottableSettings::assignDisplay(const PlottableSettings& other)
{
    channelName = other.channelName;
    displayName = other.displayName;
    selectedInPlot = other.selectedInPlot;
    style = other.style;
    filter = other.filter;
}

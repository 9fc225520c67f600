/*
 * Holds one plot's settings and the ownership of its channel list. A copy deep-copies the channels
 * and owns them, while channels added by addChannel are borrowed. After resetPlotted, each series
 * passed to updateAutoBounds widens the automatic value bounds, and manual bounds the user did not
 * type follow them. valueRange turns either kind of bound into the axis range.
 */
#include "plotsettings.h"

#include "DataView/TevData/tevplotdata.h"

#include <QtMath>

PlotSettings::PlotSettings(const PlotSettings& other)
{
    *this = other;
}

PlotSettings& PlotSettings::operator=(const PlotSettings& other)
{
    if (this == &other)
        return *this;
    // Owned channel copies are freed first, while borrowed channels are only dropped from the
    // list.
    deleteOwnedChannels();
    for (const PlottableSettings* channel : other.m_channels)
        m_channels.append(new PlottableSettings(*channel));
    // The channels are fresh copies, so this object owns them whatever the source did.
    m_ownsChannels = true;
    m_markers = other.m_markers;
    copyPlotFields(other);
    m_xTopAxisLabel = other.m_xTopAxisLabel;
    return *this;
}

PlotSettings::~PlotSettings()
{
    deleteOwnedChannels();
}

void PlotSettings::deleteOwnedChannels()
{
    if (m_ownsChannels)
        qDeleteAll(m_channels);
    m_channels.clear();
    m_ownsChannels = false;
}

void PlotSettings::copyPlotFields(const PlotSettings& other)
{
    m_autoMinimumValid = other.m_autoMinimumValid;
    m_autoMaximumValid = other.m_autoMaximumValid;
    m_autoMinimum = other.m_autoMinimum;
    m_autoMaximum = other.m_autoMaximum;
    m_timeStartSet = other.m_timeStartSet;
    m_timeStart = other.m_timeStart;
    m_dateMinimum = other.m_dateMinimum;
    m_dateMaximum = other.m_dateMaximum;
    m_manualScale = other.m_manualScale;
    m_manualMinimumSet = other.m_manualMinimumSet;
    m_manualMaximumSet = other.m_manualMaximumSet;
    m_manualMinimum = other.m_manualMinimum;
    m_manualMaximum = other.m_manualMaximum;
    m_valueAxisLabel = other.m_valueAxisLabel;
    m_gridLines = other.m_gridLines;
    m_title = other.m_title;
    m_xAxisLabel = other.m_xAxisLabel;
    m_startDaySet = other.m_startDaySet;
    m_startDay = other.m_startDay;
    m_startDayForAllPlots = other.m_startDayForAllPlots;
}

void PlotSettings::assign(const PlotSettings& other)
{
    if (this == &other)
        return;
    // With 3 channels here and 2 in other, only the first two take display values. The channel
    // list, its ownership and m_xTopAxisLabel stay untouched.
    const int shared = qMin(m_channels.size(), other.m_channels.size());
    for (int i = 0; i < shared; ++i)
        m_channels.at(i)->assignDisplay(*other.m_channels.at(i));
    m_markers = other.m_markers;
    copyPlotFields(other);
}

void PlotSettings::resetPlotted()
{
    // Manual bounds and markers are kept, and the automatic bounds become invalid so that the next
    // series sets both of them.
    deleteOwnedChannels();
    m_autoMinimumValid = false;
    m_autoMaximumValid = false;
    m_autoMinimum = 0.0;
    m_autoMaximum = 0.0;
}

void PlotSettings::updateAutoBounds(const cTevPlotData* series)
{
    if (!series)
        return;
    // The invalid flags make the first series set both bounds: a series of 2..8 gives 2..8, and a
    // second series of -1..5 widens that to -1..8.
    if (series->minimum() < m_autoMinimum || !m_autoMinimumValid) {
        m_autoMinimum = series->minimum();
        m_autoMinimumValid = true;
    }
    if (series->maximum() > m_autoMaximum || !m_autoMaximumValid) {
        m_autoMaximum = series->maximum();
        m_autoMaximumValid = true;
    }
    // A bound the user did not type follows the automatic one, so switching to manual scale starts
    // from the data range.
    if (!m_manualMinimumSet)
        m_manualMinimum = m_autoMinimum;
    if (!m_manualMaximumSet)
        m_manualMaximum = m_autoMaximum;
}

void PlotSettings::setManualMinimum(double value)
{
    restoreManualMinimum(value, true);
}

void PlotSettings::setManualMaximum(double value)
{
    restoreManualMaximum(value, true);
}

void PlotSettings::resetManualMinimum()
{
    restoreManualMinimum(m_autoMinimum, false);
}

void PlotSettings::resetManualMaximum()
{
    restoreManualMaximum(m_autoMaximum, false);
}

void PlotSettings::restoreManualMinimum(double value, bool setByUser)
{
    m_manualMinimum = value;
    m_manualMinimumSet = setByUser;
}

void PlotSettings::restoreManualMaximum(double value, bool setByUser)
{
    m_manualMaximum = value;
    m_manualMaximumSet = setByUser;
}

void PlotSettings::valueRange(double* minimum, double* maximum) const
{
    // Manual bounds are used as they are, with no margin.
    if (m_manualScale) {
        *minimum = m_manualMinimum;
        *maximum = m_manualMaximum;
        return;
    }
    const double span = qAbs(m_autoMaximum - m_autoMinimum);
    // Automatic bounds get a margin of 5% of the span on each side: 10..20 gives 9.5..20.5, 5..5
    // gives 4.75..5.25 and 0..0 gives -1..1.
    double margin = 1.0;
    if (span != 0.0)
        margin = 0.05 * span;
    else if (m_autoMaximum != 0.0)
        margin = 0.05 * qAbs(m_autoMaximum);
    *minimum = m_autoMinimum - margin;
    *maximum = m_autoMaximum + margin;
}

QDateTime PlotSettings::timeStart() const
{
    if (m_timeStartSet)
        return m_timeStart;
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 0), Qt::LocalTime);
}

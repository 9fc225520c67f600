#ifndef TEV_DATAVIEW_PLOT_PLOTSETTINGS_H
#define TEV_DATAVIEW_PLOT_PLOTSETTINGS_H

#include "markersettings.h"
#include "plottablesettings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class Plot;
class cTevPlotData;

// One plot of a data view: its markers, value-axis bounds, labels and time
// axis. The channels drawn in it are refilled at every rebuild of the plots;
// in the view settings they point at the view's own channel records and are
// not owned, while a copy (the customise dialog's working copy) owns copies
// of them.
class PlotSettings
{
public:
    PlotSettings() = default;
    // A deep copy: channels and markers are copied, the channel copies owned.
    PlotSettings(const PlotSettings& other);
    PlotSettings& operator=(const PlotSettings& other);
    ~PlotSettings();

    // Copies an edited working copy back: each channel takes the display
    // values of the other's channel at its position, the markers and every
    // stored field are taken; the channel list and the top-axis label stay.
    void assign(const PlotSettings& other);

    QList<PlottableSettings*> channels() const { return m_channels; }
    // Lists a channel drawn in this plot (not owned).
    void addChannel(PlottableSettings* channel) { m_channels.append(channel); }
    // Start of a rebuild: no channels, no automatic bounds.
    void resetPlotted();
    // Widens the automatic bounds by a series drawn in the plot; manual bounds
    // that the user did not type follow them.
    void updateAutoBounds(const cTevPlotData* series);
    // Value-axis title and range, and the day-count time axis.
    void apply(Plot* plot) const;

    QList<MarkerSettings> markers() const { return m_markers; }
    QList<MarkerSettings>& markerList() { return m_markers; }
    void setMarkers(const QList<MarkerSettings>& markers) { m_markers = markers; }

    bool manualScale() const { return m_manualScale; }
    void setManualScale(bool on) { m_manualScale = on; }
    // The manual bound when manual bounds are on, else the automatic one.
    double minimumValue() const { return m_manualScale ? m_manualMinimum : m_autoMinimum; }
    double maximumValue() const { return m_manualScale ? m_manualMaximum : m_autoMaximum; }
    double manualMinimum() const { return m_manualMinimum; }
    double manualMaximum() const { return m_manualMaximum; }
    bool manualMinimumSet() const { return m_manualMinimumSet; }
    bool manualMaximumSet() const { return m_manualMaximumSet; }
    // A bound typed by the user; it no longer follows the data.
    void setManualMinimum(double value);
    void setManualMaximum(double value);
    // Hands a bound back to the data.
    void resetManualMinimum();
    void resetManualMaximum();
    // A stored bound with its mark, as it was saved.
    void restoreManualMinimum(double value, bool setByUser);
    void restoreManualMaximum(double value, bool setByUser);
    double autoMinimum() const { return m_autoMinimum; }
    double autoMaximum() const { return m_autoMaximum; }
    bool autoMinimumValid() const { return m_autoMinimumValid; }
    bool autoMaximumValid() const { return m_autoMaximumValid; }
    // The range apply() gives the value axis.
    void valueRange(double* minimum, double* maximum) const;

    QString valueAxisLabel() const { return m_valueAxisLabel; }
    void setValueAxisLabel(const QString& label) { m_valueAxisLabel = label; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString xAxisLabel() const { return m_xAxisLabel; }
    void setXAxisLabel(const QString& label) { m_xAxisLabel = label; }
    QString xTopAxisLabel() const { return m_xTopAxisLabel; }
    void setXTopAxisLabel(const QString& label) { m_xTopAxisLabel = label; }
    bool gridLines() const { return m_gridLines; }
    void setGridLines(bool on) { m_gridLines = on; }

    // The time-axis page's fields: copied and stored, not drawn.
    bool timeStartSet() const { return m_timeStartSet; }
    void setTimeStartSet(bool on) { m_timeStartSet = on; }
    // The time start when it is set, else 2000-01-01 00:00 local time.
    QDateTime timeStart() const;
    QDateTime storedTimeStart() const { return m_timeStart; }
    void setTimeStart(const QDateTime& time) { m_timeStart = time; }
    QDateTime dateMinimum() const { return m_dateMinimum; }
    void setDateMinimum(const QDateTime& time) { m_dateMinimum = time; }
    QDateTime dateMaximum() const { return m_dateMaximum; }
    void setDateMaximum(const QDateTime& time) { m_dateMaximum = time; }

    // The time axis counts days from the start day when set.
    bool startDaySet() const { return m_startDaySet; }
    void setStartDaySet(bool on) { m_startDaySet = on; }
    QDate startDay() const { return m_startDay; }
    void setStartDay(const QDate& day) { m_startDay = day; }
    bool startDayForAllPlots() const { return m_startDayForAllPlots; }
    void setStartDayForAllPlots(bool on) { m_startDayForAllPlots = on; }

private:
    // Everything but the channels, the markers and the top-axis label.
    void copyPlotFields(const PlotSettings& other);
    void deleteOwnedChannels();

    QList<PlottableSettings*> m_channels;
    bool m_ownsChannels = false;
    QList<MarkerSettings> m_markers;
    bool m_timeStartSet = false;
    QDateTime m_timeStart;
    QDateTime m_dateMinimum;
    QDateTime m_dateMaximum;
    bool m_manualScale = false;
    bool m_manualMinimumSet = false;
    bool m_manualMaximumSet = false;
    bool m_autoMinimumValid = false;
    bool m_autoMaximumValid = false;
    double m_autoMinimum = 0.0;
    double m_manualMinimum = 0.0;
    double m_autoMaximum = 0.0;
    double m_manualMaximum = 0.0;
    QString m_valueAxisLabel;
    bool m_gridLines = true;
    QString m_title;
    QString m_xAxisLabel;
    bool m_startDaySet = false;
    QDate m_startDay = QDate(2000, 1, 1);
    bool m_startDayForAllPlots = false;
    QString m_xTopAxisLabel;
};

#endif

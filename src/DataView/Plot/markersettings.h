#ifndef TEV_DATAVIEW_PLOT_MARKERSETTINGS_H
#define TEV_DATAVIEW_PLOT_MARKERSETTINGS_H

#include "stylesettings.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QwtPlotMarker;

// A value at a time; markers are anchored at one.
struct DataPoint
{
    double value = 0.0;
    QDateTime time;
};

// One marker of a plot: a labelled point, or a line across the plot at a
// value or at a time. The first point places it.
class MarkerSettings
{
public:
    enum MarkerStyle {
        Point = 0,
        ValueThreshold = 1,
        TimeThreshold = 3,
    };

    // No points and the style defaults: what a stored marker is read into.
    MarkerSettings() = default;
    // White line, black shading; a point marker is drawn as an ellipse.
    MarkerSettings(int markerStyle, QString text, QDateTime time, double value);

    int markerStyle() const { return m_markerStyle; }
    void setMarkerStyle(int style) { m_markerStyle = style; }
    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    const StyleSettings& style() const { return m_style; }
    StyleSettings& style() { return m_style; }
    QList<DataPoint> points() const { return m_points; }
    void setPoints(const QList<DataPoint>& points) { m_points = points; }
    // Change the first point; a marker without points gets one.
    void setTime(const QDateTime& time);
    void setValue(double value);

    // Label, line, symbol and position of the Qwt marker. A marker without a
    // point has nothing to be placed by and is hidden.
    void apply(QwtPlotMarker* marker) const;

private:
    int m_markerStyle = Point;
    QString m_text;
    StyleSettings m_style;
    QList<DataPoint> m_points;
};

#endif

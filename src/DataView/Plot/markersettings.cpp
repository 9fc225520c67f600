/*
 * Sets up a plot marker's look and its single point, and lets the time and value of that point
 * change later.
 */
#include "markersettings.h"

MarkerSettings::MarkerSettings(int markerStyle, QString text, QDateTime time, double value)
    : m_markerStyle(markerStyle)
    , m_text(text)
{
    m_style.lineColour = QColor(Qt::white);
    m_style.shadingColour = QColor(Qt::black);
    if (markerStyle == Point)
        m_style.symbolStyle = StyleSettings::EllipseSymbol;
    m_points.append(DataPoint{value, time});
}

void MarkerSettings::setTime(const QDateTime& time)
{
    // When there is no point yet, a new one is made and its value defaults to zero.
    if (m_points.isEmpty())
        m_points.append(DataPoint{0.0, time});
    else
        m_points.first().time = time;
}

void MarkerSettings::setValue(double value)
{
    if (m_points.isEmpty())
        m_points.append(DataPoint{value, QDateTime()});
    else
        m_points.first().value = value;
}

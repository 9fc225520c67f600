// Applying the plot records to Qwt objects. Kept apart from the records, so
// that code which only stores and reads them does not pull in the plot widget.
#include "markersettings.h"
#include "plotsettings.h"
#include "plottablesettings.h"

#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"

#include <QDebug>
#include <qwt_date.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

namespace {

const QSize symbolSize(10, 10);

QPen linePen(const StyleSettings& style)
{
    // The thickness becomes the pen width, and linePenStyle is used directly as a Qt::PenStyle
    // value.
    return QPen(QBrush(style.lineColour), style.thickness, Qt::PenStyle(style.linePenStyle));
}

QwtText markerLabel(const QString& text, const StyleSettings& style)
{
    QwtText label(text, QwtText::PlainText); // a note from the view, drawn as written
    QFont font = label.font();
    // pointSizeF is -1 for a font sized in pixels, so only a font sized in points is enlarged by 2
    // points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 2);
    label.setFont(font);
    // The label's text and border take the shading colour made opaque, and its background takes
    // the line colour at alpha 170.
    QColor textColour = style.shadingColour;
    textColour.setAlpha(255);
    label.setColor(textColour);
    label.setBorderPen(QPen(textColour, 1, Qt::SolidLine));
    label.setBorderRadius(2);
    QColor background = style.lineColour;
    background.setAlpha(170);
    label.setBackgroundBrush(QBrush(background));
    return label;
}

} // namespace

void PlottableSettings::apply(plotCurve* curve) const
{
    curve->setPen(linePen(style));
    // The symbol is made before the switch. The Line style and unrecognised styles delete it, and
    // the other styles hand it to the curve, which takes ownership.
    auto* symbol = new QwtSymbol(QwtSymbol::Style(style.symbolStyle));
    symbol->setSize(symbolSize);
    if (style.plotStyle == StyleSettings::Scatter)
        symbol->setPen(QPen(QBrush(style.lineColour), 0, Qt::SolidLine));
    curve->setBrush(QBrush(style.shadingColour));
    switch (style.plotStyle) {
    case StyleSettings::Line:
        delete symbol;
        curve->setStyle(QwtPlotCurve::Lines);
        curve->setSymbol(nullptr);
        break;
    case StyleSettings::Scatter:
        curve->setStyle(QwtPlotCurve::NoCurve);
        curve->setSymbol(symbol);
        break;
    case StyleSettings::Impulse:
        curve->setStyle(QwtPlotCurve::Sticks);
        curve->setSymbol(symbol);
        break;
    case StyleSettings::LineWithPoints:
        curve->setStyle(QwtPlotCurve::Lines);
        curve->setSymbol(symbol);
        break;
    // An unrecognised plot style leaves the curve's style and symbol as they were.
    default:
        delete symbol;
        break;
    }
    curve->setAxes(xAxis, yAxis);
}

void MarkerSettings::apply(QwtPlotMarker* marker) const
{
    // Without a point there is no position, so the marker is hidden rather than left where it last
    // was.
    if (m_points.isEmpty()) {
        qDebug() << "marker without a point not drawn:" << m_text;
        marker->setVisible(false);
        return;
    }
    marker->setLinePen(linePen(m_style));
    switch (m_markerStyle) {
    case Point:
        // The Qwt marker takes ownership of the new symbol.
        marker->setSymbol(new QwtSymbol(QwtSymbol::Style(m_style.symbolStyle), QBrush(m_style.shadingColour),
                                        QPen(m_style.lineColour), symbolSize));
        marker->setLabelAlignment(Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter);
        marker->setLineStyle(QwtPlotMarker::NoLine);
        break;
    case ValueThreshold:
        marker->setLineStyle(QwtPlotMarker::HLine);
        marker->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
        break;
    case TimeThreshold:
        marker->setLineStyle(QwtPlotMarker::VLine);
        marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        break;
    // An unrecognised style keeps the line style and label alignment set earlier, and the marker
    // is still positioned and shown.
    default:
        qDebug() << "markerStyle not recognised";
        break;
    }
    const DataPoint& first = m_points.first();
    qDebug() << "datetime" << first.time;
    // A value threshold sits at first.value on the y axis and takes the current time as its x.
    // Point and time-threshold markers use the first point's time instead.
    const QDateTime x = m_markerStyle == ValueThreshold ? QDateTime::currentDateTime() : first.time;
    marker->setValue(QwtDate::toDouble(x), first.value);
    marker->setLabel(markerLabel(m_text, m_style));
    marker->setVisible(true);
}

void PlotSettings::apply(Plot* plot) const
{
    plot->setYAxisTitle(m_valueAxisLabel);
    double minimum = 0.0;
    double maximum = 0.0;
    // This is the same range that valueRange reports, so automatic bounds include their 5% margin.
    valueRange(&minimum, &maximum);
    plot->setYAxisScale(minimum, maximum);
    // Days are counted from local midnight of the start day, and the date-time is built even when
    // the day-count axis is off.
    plot->setDayCountAxis(m_startDaySet, QDateTime(m_startDay, QTime(0, 0, 0, 0), Qt::LocalTime));
}

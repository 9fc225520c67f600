/*
 * Supplies the water-use charts' time axis. A scale draw prints each tick as weekday and time over
 * the date, in local time. A scale engine lays evenly spaced major ticks over the axis interval. A
 * fitter watches a plot's resizes and layout requests and sets the bottom axis's most major steps
 * to what the canvas width holds. The fitter measures labels through the plot's current scale draw
 * and scale division, and replots only when the step count changes.
 */
#include "klvwuaxes.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <cmath>
#include <qwt_date.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_widget.h>
#include <qwt_scale_div.h>

// The value is read as milliseconds since the epoch, as QwtDate takes it; the \r\n puts the date
// on a second line.
QwtText myPlotScaleDraw::label(double value) const
{
    return QwtText(QwtDate::toDateTime(value, Qt::LocalTime).toString(QStringLiteral("ddd hh:mm\r\ndd/MM/yyyy")));
}

// Both ends are scaled by factor and shifted by half; the step is the span over steps rounded to a
// whole number, giving steps+1 ticks. Example: x1 0, x2 1000, factor 1, 4 steps gives ticks 0.5,
// 250.5, 500.5, 750.5, 1000.5. The minor step count and step size are ignored.
QwtScaleDiv myDateScaleEngine::divideScale(double x1, double x2, int maxMajorSteps, int, double) const
{
    const double lo = x1 * factor + 0.5;
    const double hi = x2 * factor + 0.5;
    // A zero or negative request still gives one step, so the span is never divided by zero.
    const int steps = qMax(1, maxMajorSteps);
    const double step = std::floor(float((hi - lo) / steps) + 0.5f);
    QList<double> ticks;
    for (int k = 0; k <= steps; ++k)
        ticks.append(lo + k * step);
    return QwtScaleDiv(lo, hi, QList<double>(), QList<double>(), ticks);
}

namespace {
// Qwt's own default.
const int mostMajorSteps = 8;
}

myTimeAxisFitter::myTimeAxisFitter(QwtPlot* plot)
    : QObject(plot)
    , chart(plot)
{
    plot->installEventFilter(this);
}

// Example: a 600 px canvas and 140 px labels give 4; a label wider than the canvas still gives 1.
// A zero label width counts as 1.
int myTimeAxisFitter::stepsFor(int canvasWidth, int labelWidth)
{
    return qBound(1, canvasWidth / qMax(1, labelWidth), mostMajorSteps);
}

// The labels' width is measured on the ticks shown: their format depends on
// the chart (times of a day, or days), not on how many there are.
void myTimeAxisFitter::fit()
{
    const QwtScaleDraw* draw = chart->axisScaleDraw(QwtPlot::xBottom);
    const QFont font = chart->axisWidget(QwtPlot::xBottom)->font();
    double widest = 0;
    for (const double tick : chart->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick))
        widest = qMax(widest, draw->labelSize(font, tick).width());
    // No ticks, or labels of no width, leave nothing to fit to, so the axis stays as it is.
    if (widest <= 0)
        return;
    const int gap = 2 * QFontMetrics(font).averageCharWidth();
    const int steps = stepsFor(chart->canvas()->width(), int(std::ceil(widest)) + gap);
    // An unchanged count returns before setting the axis, so resizes that change nothing cause no
    // replot.
    if (steps == chart->axisMaxMajor(QwtPlot::xBottom))
        return;
    chart->setAxisMaxMajor(QwtPlot::xBottom, steps);
    // The new ticks are laid out now; the replot is queued so it runs after this event, not inside
    // the filter.
    chart->updateAxes();
    QMetaObject::invokeMethod(chart, "replot", Qt::QueuedConnection);
}

bool myTimeAxisFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chart && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fit();
    // Events are passed on unchanged; the fitter only reads them.
    return QObject::eventFilter(watched, event);
}

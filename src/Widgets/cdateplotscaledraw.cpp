/*
 * Builds x-axis labels for date plots. Each tick value is turned into a local date-time, then
 * formatted either with the fixed format or, by default, with a format picked from the width of
 * the plot's xBottom scale, optionally preceded by a day count. Qwt caches labels, so the
 * constructor and clearLabelCache invalidate that cache.
 */
#include "cdateplotscaledraw.h"

#include "plot.h"

#include <qwt_date.h>
#include <qwt_scale_div.h>

namespace {
constexpr double millisecondsPerDay = 86400000.0;
}

cDatePlotScaleDraw::cDatePlotScaleDraw(Plot* plot)
    : QwtDateScaleDraw(Qt::LocalTime)
    , plot(plot)
{
    invalidateCache();
}

void cDatePlotScaleDraw::setDateFormat(const QString& format)
{
    dateFormat = format;
}

void cDatePlotScaleDraw::clearLabelCache()
{
    invalidateCache();
}

QString cDatePlotScaleDraw::formatForSpan(double spanDays)
{
    // A span that is not a number fails every test and gets the year only.
    if (spanDays <= 1.2)
        return QStringLiteral("ddd hh:mm:ss<br>dd/MM/yyyy");
    if (spanDays <= 7.0)
        return QStringLiteral("ddd dd/MM/yyyy");
    if (spanDays <= 190.0)
        return QStringLiteral("dd/MM/yyyy");
    if (spanDays <= 1098.0)
        return QStringLiteral("MMM yyyy");
    return QStringLiteral("yyyy");
}

QwtText cDatePlotScaleDraw::label(double value) const
{
    const QDateTime dateTime = QwtDate::toDateTime(value, Qt::LocalTime);
    if (!dateFormat.isEmpty())
        return QwtText(dateTime.toString(dateFormat));

    const QwtScaleDiv& division = plot->axisScaleDiv(QwtPlot::xBottom);
    // Bounds are in milliseconds: a scale from 0 to 259200000 spans 3 days, so formatForSpan gives
    // "ddd dd/MM/yyyy".
    const double spanDays = (division.upperBound() - division.lowerBound()) / millisecondsPerDay;
    QString html = QStringLiteral("<center>");
    if (plot->isDayCountMode()) {
        // daysTo counts from the plot's reference date, so the reference day is Day 0 and earlier
        // dates give negative numbers.
        html += QStringLiteral("Day ") + QString::number(plot->dayCountReference().daysTo(dateTime))
                + QStringLiteral("<br>");
    }
    html += dateTime.toString(formatForSpan(spanDays)) + QStringLiteral("</center>");

    QwtText text(html, QwtText::RichText);
    text.setRenderFlags(Qt::AlignHCenter | Qt::AlignVCenter);
    text.setLayoutAttribute(QwtText::MinimumLayout);
    return text;
}

#include "klvwuaxes.h"

#include <QDateTime>
#include <cmath>
#include <qwt_date.h>
#include <qwt_scale_div.h>

QwtText myPlotScaleDraw::label(double value) const
{
    return QwtText(QwtDate::toDateTime(value, Qt::LocalTime).toString(QStringLiteral("ddd hh:mm\r\ndd/MM/yyyy")));
}

QwtScaleDiv myDateScaleEngine::divideScale(double x1, double x2, int maxMajorSteps, int, double) const
{
    const double lo = x1 * factor + 0.5;
    const double hi = x2 * factor + 0.5;
    const int steps = qMax(1, maxMajorSteps);
    const double step = std::floor(float((hi - lo) / steps) + 0.5f);
    QList<double> ticks;
    for (int k = 0; k <= steps; ++k)
        ticks.append(lo + k * step);
    return QwtScaleDiv(lo, hi, QList<double>(), QList<double>(), ticks);
}

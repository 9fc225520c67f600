#include "averagewindow.h"

#include "plottablesettings.h"

#include <QDateTime>
#include <algorithm>

// The day's bounds are worked out once, so that a year of one-minute samples
// is counted without making a date of each.
int lastCompleteDaySampleCount(const QVector<double>& times)
{
    if (times.isEmpty())
        return 0;
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(qint64(times.last()), Qt::LocalTime);
    const QDate day = last.date().addDays(-1);
    const double dayStart = double(day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch());
    const double dayEnd = double(day.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch());
    return int(std::count_if(times.constBegin(), times.constEnd(),
                             [dayStart, dayEnd](double time) { return time >= dayStart && time < dayEnd; }));
}

int largestAverageWindow(const QVector<double>& times)
{
    const int count = lastCompleteDaySampleCount(times);
    return qMax(count / 4, PlottableSettings::DefaultLargestAverageWindow);
}

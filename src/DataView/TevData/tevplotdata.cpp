/*
 * Holds one channel's plot series and filters it off the GUI thread. cTevPlotData keeps raw times
 * (milliseconds since the epoch, as doubles) and values, their processed copies, the filter
 * settings and an extent (value range, earliest and latest time, data flag). Every accessor takes
 * the one mutex, so a filter thread and the GUI can share a series. plotFilter copies the settings
 * and raw data, applies limits, then the running average, then a running or periodic total. It
 * stores the result and its range with setProcessedData(), then emits finished.
 */
#include "tevplotdata.h"

#include "tevdatarow.h"

#include <QDebug>
#include <QMutexLocker>
#include <algorithm>

cTevPlotData::cTevPlotData(TevData* owner, const QString& name, const ChannelFilterSettings& settings)
    : seriesName(name)
    , settings(settings)
    , seriesOwner(owner)
{
}

// A comma decimal separator is accepted. A value that does not parse, or an invalid time, is
// dropped without notice.
void cTevPlotData::append(QDateTime time, QString value)
{
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && time.isValid())
        appendPoint(double(time.toMSecsSinceEpoch()), number);
}

// A repeated time is only logged; the point is still added. New raw data under active processing
// marks the series for refiltering.
void cTevPlotData::appendPoint(double time, double value)
{
    QMutexLocker locker(&lock);
    if (!rawTimes.isEmpty() && rawTimes.constLast() == time)
        qDebug() << "time duplicate";
    rawTimes.append(time);
    rawValues.append(value);
    if (settings.isProcessed())
        settings.needsProcessing = true;
    extent.widen(qint64(time), value);
}

// The range is grown in a local, which stays in registers through the loop.
void cTevPlotData::setRawData(QVector<double> times, QVector<double> values)
{
    QMutexLocker locker(&lock);
    Extent grown = extent;
    grown.withData = false;
    const double* time = times.constData();
    const double* value = values.constData();
    for (int i = 0; i < times.size(); ++i)
        grown.widen(qint64(time[i]), value[i]);
    extent = grown;
    rawTimes = std::move(times);
    rawValues = std::move(values);
    if (!rawTimes.isEmpty() && settings.isProcessed())
        settings.needsProcessing = true;
}

// Settings and the plotted flag are kept.
void cTevPlotData::clear()
{
    QMutexLocker locker(&lock);
    rawTimes.clear();
    rawValues.clear();
    processedTimes.clear();
    processedValues.clear();
    extent.withData = false;
}

ChannelFilterSettings cTevPlotData::getSettings() const
{
    QMutexLocker locker(&lock);
    return settings;
}

void cTevPlotData::setSettings(const ChannelFilterSettings& newSettings)
{
    QMutexLocker locker(&lock);
    settings = newSettings;
}

bool cTevPlotData::isProcessed() const
{
    QMutexLocker locker(&lock);
    return settings.isProcessed();
}

// Returns a copy taken under the lock: the processed times while processing is on, else the raw
// ones.
QVector<double> cTevPlotData::getPlotXData() const
{
    QMutexLocker locker(&lock);
    return settings.isProcessed() ? processedTimes : rawTimes;
}

QVector<double> cTevPlotData::getPlotYData() const
{
    QMutexLocker locker(&lock);
    return settings.isProcessed() ? processedValues : rawValues;
}

QVector<double> cTevPlotData::getRawXData() const
{
    QMutexLocker locker(&lock);
    return rawTimes;
}

QVector<double> cTevPlotData::getRawYData() const
{
    QMutexLocker locker(&lock);
    return rawValues;
}

// Clears needsProcessing, so raw data added after this sets it again.
void cTevPlotData::setProcessedData(QVector<double> times, QVector<double> values, double minimum, double maximum)
{
    QMutexLocker locker(&lock);
    processedTimes = std::move(times);
    processedValues = std::move(values);
    extent.minValue = minimum;
    extent.maxValue = maximum;
    settings.needsProcessing = false;
}

void cTevPlotData::setRange(double minimum, double maximum)
{
    QMutexLocker locker(&lock);
    extent.minValue = minimum;
    extent.maxValue = maximum;
}

bool cTevPlotData::hasData() const
{
    QMutexLocker locker(&lock);
    return extent.withData;
}

void cTevPlotData::setHasData(bool on)
{
    QMutexLocker locker(&lock);
    extent.withData = on;
}

bool cTevPlotData::isPlotted() const
{
    QMutexLocker locker(&lock);
    return plotted;
}

void cTevPlotData::setPlotted(bool on)
{
    QMutexLocker locker(&lock);
    plotted = on;
}

double cTevPlotData::maximum() const
{
    QMutexLocker locker(&lock);
    return extent.maxValue;
}

double cTevPlotData::minimum() const
{
    QMutexLocker locker(&lock);
    return extent.minValue;
}

qint64 cTevPlotData::latestMSecs() const
{
    QMutexLocker locker(&lock);
    return extent.latest;
}

qint64 cTevPlotData::earliestMSecs() const
{
    QMutexLocker locker(&lock);
    return extent.earliest;
}

// Converted in local time.
QDateTime cTevPlotData::latestTime() const
{
    return QDateTime::fromMSecsSinceEpoch(latestMSecs(), Qt::LocalTime);
}

QDateTime cTevPlotData::earliestTime() const
{
    return QDateTime::fromMSecsSinceEpoch(earliestMSecs(), Qt::LocalTime);
}

plotFilter::plotFilter(cTevPlotData* series, QThread* thread)
    : filterThread(thread)
    , plotSeries(series)
{
}

void plotFilter::emitProgress(int filtProgress)
{
    emit progress(filtProgress);
}

// Compacts the points in place and keeps their order; a value equal to a bound is kept. For
// example, min 0 and max 10 turn y {-1, 5, 12} into {5}.
void plotFilter::applyLimits(QVector<double>& x, QVector<double>& y, const ChannelFilterSettings& settings)
{
    int kept = 0;
    for (int i = 0; i < x.size(); ++i) {
        const double value = y.at(i);
        if ((settings.minEnabled && value < settings.minValue) || (settings.maxEnabled && value > settings.maxValue))
            continue;
        x[kept] = x.at(i);
        y[kept] = value;
        ++kept;
    }
    x.resize(kept);
    y.resize(kept);
}

// A window of taps points moves over the points with one running sum; an odd
// window is centred on its point, and near both ends fewer points count.
// Every point keeps its time, so the times are left as they are.
void plotFilter::runningAverage(QVector<double>& x, QVector<double>& y, int taps)
{
    // taps is not checked against n, but the ends shrink the window, so a window longer than the
    // data still averages.
    const int n = x.size();
    if (n == 0 || taps < 1)
        return;
    const int half = (taps - 1) / 2;
    QVector<double> averages(n);
    double* out = averages.data();
    const double* in = y.constData();
    long double sum = 0;
    int count = 0;
    int oldest = 0;
    // For example, taps 3 over y {1,2,3,4} gives 1.5, 2, 3, 3.5. An even window reaches one point
    // further behind than ahead. The long double sum limits drift from repeated subtraction.
    for (int i = 0; i < n + half; ++i) {
        if (i < n) {
            sum += in[i];
            ++count;
        }
        if (i - oldest == taps && oldest < n) {
            sum -= in[oldest];
            ++oldest;
        }
        if (i >= half)
            out[i - half] = double(sum / (count - oldest));
    }
    y = std::move(averages);
}

// Cumulative sum in place; the times do not change.
void plotFilter::runningTotal(QVector<double>& y)
{
    long double sum = 0;
    for (double& value : y) {
        sum += value;
        value = double(sum);
    }
}

namespace {

// The first reset instant after the point, in local time: the point's day at
// the reset time when the point is before it, else the next day's.
qint64 periodEnd(qint64 msecs, QTime resetTime)
{
    const QDateTime point = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    QDateTime end(point.date(), resetTime, Qt::LocalTime);
    // <= sends a point exactly at the reset time into the next day: with reset 06:00, 05:00 ends
    // at 06:00 the same day, but 06:00 ends at 06:00 the next day.
    if (end.toMSecsSinceEpoch() <= msecs)
        end = QDateTime(point.date().addDays(1), resetTime, Qt::LocalTime);
    return end.toMSecsSinceEpoch();
}

} // namespace

// Sums the points of each period from one reset instant to the next; a
// period's total is drawn at the first point of the next period, and the last
// open period's at the last point.
void plotFilter::periodicTotal(QVector<double>& x, QVector<double>& y, QTime resetTime)
{
    if (x.isEmpty())
        return;
    // An invalid reset time falls back to midnight.
    if (!resetTime.isValid())
        resetTime = QTime(0, 0, 0);
    QVector<double> times;
    QVector<double> totals;
    long double sum = 0;
    qint64 end = periodEnd(qint64(x.first()), resetTime);
    for (int i = 0; i < x.size(); ++i) {
        const qint64 t = qint64(x.at(i));
        // The crossing point starts the new period, and a gap of several days gives one total, not
        // empty ones. With reset 00:00 and points day1 10:00 (2), day1 20:00 (3), day2 09:00 (4),
        // the output is (day2 09:00, 5) then (day2 09:00, 4).
        if (t >= end) {
            times.append(x.at(i));
            totals.append(double(sum));
            sum = 0;
            end = periodEnd(t, resetTime);
        }
        sum += y.at(i);
    }
    times.append(x.constLast());
    totals.append(double(sum));
    x = std::move(times);
    y = std::move(totals);
}

// Without processing, only the value range is taken from the raw values and nothing processed is
// stored. finished is emitted on both paths.
void plotFilter::runFilter()
{
    const ChannelFilterSettings settings = plotSeries->getSettings();
    if (!settings.isProcessed()) {
        const QVector<double> values = plotSeries->getRawYData();
        if (!values.isEmpty()) {
            const auto range = std::minmax_element(values.constBegin(), values.constEnd());
            plotSeries->setRange(*range.first, *range.second);
        }
        emit finished(this);
        return;
    }
    QVector<double> x = plotSeries->getRawXData();
    QVector<double> y = plotSeries->getRawYData();
    if ((settings.minEnabled || settings.maxEnabled) && !x.isEmpty())
        applyLimits(x, y, settings);
    if (settings.averageEnabled && !x.isEmpty())
        runningAverage(x, y, settings.averageTaps);
    if (settings.cumulativeEnabled && !x.isEmpty()) {
        if (settings.cumulativeType == 1)
            periodicTotal(x, y, settings.resetTime);
        else
            runningTotal(y);
    }
    // If limits removed every point, the previous range is kept.
    double minimum = plotSeries->minimum();
    double maximum = plotSeries->maximum();
    if (!y.isEmpty()) {
        const auto range = std::minmax_element(y.constBegin(), y.constEnd());
        minimum = *range.first;
        maximum = *range.second;
    }
    plotSeries->setProcessedData(std::move(x), std::move(y), minimum, maximum);
    emit finished(this);
}

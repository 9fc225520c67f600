/*
 * Filters raw series (non-finite values dropped, then bounds, then a running mean or median),
 * integrates rates into quarter-hour volumes, lines ring volumes up by time and sums them into
 * daily totals. ColumnWriter fills output columns row by row and hands them over at the end;
 * mergeByTime walks series whose times differ. Where series hold the same times, faster paths copy
 * whole vectors, which Qt's implicit sharing keeps as one. Only the integration steps take the
 * mutex.
 */
#include "klvwucompute.h"

#include "DataView/TevData/tevplotdata.h"

#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <vector>

// A null series leaves times and values as they were; otherwise both are replaced by the series'
// raw points before filtering.
void readFilteredSeries(const cTevPlotData* series, QVector<double>* times, QVector<double>* values,
                        const KlvWuConfigFactors& factors)
{
    if (!series)
        return;
    *times = series->getRawXData();
    *values = series->getRawYData();
    filterSeries(times, values, factors);
}

namespace {
// Drops the points whose value fails the test, keeping the order.
template <typename Keep> void keepPoints(QVector<double>* times, QVector<double>* values, Keep keep)
{
    // Only the first n points, n the shorter length, can survive; the longer vector is cut to the
    // kept count at the end.
    const int n = qMin(times->size(), values->size());
    // Most series lose nothing: they stay shared with their source.
    const double* source = values->constData();
    int kept = 0;
    while (kept < n && keep(source[kept]))
        ++kept;
    // Returns only when every point passed and the lengths agree. Example: values {1, NaN, 3} stop
    // the scan at 1; the loop moves 3 to index 1, leaving two points.
    if (kept == n && times->size() == values->size())
        return;
    double* t = times->data();
    double* v = values->data();
    for (int i = kept; i < n; ++i) {
        if (!keep(v[i]))
            continue;
        t[kept] = t[i];
        v[kept] = v[i];
        ++kept;
    }
    times->resize(kept);
    values->resize(kept);
}
} // namespace

namespace {
// Columns of doubles filled one row at a time in place, without the checks
// of QVector::append at every point; rows beyond the room given grow it.
template <int Columns> class ColumnWriter
{
public:
    // At least 16 rows, so that doubling a full column never stays at zero when room is 0.
    explicit ColumnWriter(int room)
    {
        for (QVector<double>& column : columns)
            column.resize(qMax(room, 16));
    }
    void append(const double (&row)[Columns])
    {
        if (count == columns[0].size()) {
            for (QVector<double>& column : columns)
                column.resize(count * 2);
        }
        for (int c = 0; c < Columns; ++c)
            columns[c].data()[count] = row[c];
        ++count;
    }
    // Hands column c over, cut to the rows written.
    QVector<double> take(int c)
    {
        columns[c].resize(count);
        return std::move(columns[c]);
    }

private:
    QVector<double> columns[Columns];
    int count = 0;
};
} // namespace

// Smoothing changes only values, so times stay as the bounds left them; a smoothing type other
// than 0 or 1 empties both series.
void filterSeries(QVector<double>* times, QVector<double>* values, const KlvWuConfigFactors& factors)
{
    // One value that is no number would make every sum it enters no number.
    keepPoints(times, values, [](double v) { return std::isfinite(v); });
    if (!factors.hasFilter())
        return;
    applyBounds(times, values, factors.filtMinEnabled, factors.filtMinValue, factors.filtMaxEnabled,
                factors.filtMaxValue);
    if (!factors.filtSmoothingEnabled || values->isEmpty())
        return;
    if (factors.filtSmoothingType == 0) {
        runningMean(values, factors.filtSmoothingAmount);
    } else if (factors.filtSmoothingType == 1) {
        runningMedian(values, factors.filtSmoothingAmount);
    } else {
        times->clear();
        values->clear();
    }
}

void applyBounds(QVector<double>* times, QVector<double>* values, bool minEnabled, double minValue,
                 bool maxEnabled, double maxValue)
{
    if ((!minEnabled && !maxEnabled) || times->isEmpty())
        return;
    // Example: min 0 and max 10 enabled drop -1 and 11 but keep 0 and 10.
    keepPoints(times, values, [&](double v) {
        return !(minEnabled && minValue > v) && !(maxEnabled && maxValue < v);
    });
}

void runningMean(QVector<double>* values, int window)
{
    const int n = values->size();
    if (n == 0)
        return;
    // half is how far the window reaches ahead: window 3 gives 1, window 4 also 1, so an even
    // window leans back.
    const int taps = qMax(1, window);
    const int half = (taps - 1) / 2;
    // A copy of the input, since result overwrites positions that the window still has to subtract
    // later.
    const QVector<double> in = *values;
    double sum = 0.0;
    int added = 0;
    int removed = 0;
    int out = 0;
    double* result = values->data();
    for (int i = 0; i < n + half; ++i) {
        if (i < n) {
            sum += in[i];
            ++added;
        }
        // Drops the oldest sample once the window holds taps values; past the end i runs half more
        // steps, only removing.
        if (taps == i - removed && n > removed) {
            sum -= in[removed];
            ++removed;
        }
        // Output lags input by half. Example: {1, 2, 3, 4}, window 3, gives 1.5, 2, 3, 3.5, the
        // ends averaged over two samples.
        if (i >= half)
            result[out++] = sum / (added - removed);
    }
}

void runningMedian(QVector<double>* values, int window)
{
    const int n = values->size();
    const int taps = qMax(1, window);
    const QVector<double> in = *values;
    // The window kept sorted, so each step costs one insertion and one
    // removal rather than a sort.
    std::vector<double> sorted;
    sorted.reserve(size_t(taps) + 1);
    double* result = values->data();
    for (int j = 0; j < n; ++j) {
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), in[j]), in[j]);
        const size_t count = sorted.size();
        result[j] = count % 2 ? sorted[count / 2] : (sorted[count / 2] + sorted[count / 2 - 1]) * 0.5;
        // The oldest sample leaves once the window is full; lower_bound may find an equal value
        // instead, which changes nothing. Example: {5, 1, 4, 2}, window 3, gives 5, 3, 4, 2.
        if (int(count) >= taps)
            sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), in[j + 1 - int(count)]));
    }
}

// Sorts its own copy; descending order gives the same median. Example: {3, 1, 2, 4} gives 2.5; an
// empty window gives 0.
double medianOfWindow(QVector<double> values)
{
    if (values.isEmpty())
        return 0.0;
    if (values.size() == 1)
        return values.first();
    std::sort(values.begin(), values.end(), std::greater<double>());
    const int count = values.size();
    if (count % 2 == 0)
        return (values[count / 2] + values[count / 2 - 1]) * 0.5;
    return values[count / 2];
}

double firstQuarterHourAfter(double time)
{
    return std::floor(time / QuarterHourMs) * QuarterHourMs + QuarterHourMs;
}

namespace {
// The quarter hours of integrateQuarterHours: boundary, volume and, with a
// third column, the volume x 4. The rate at sample i is rateAt(i).
template <int Columns, typename RateAt>
void integrateInto(const QVector<double>& times, RateAt rateAt, int n, ColumnWriter<Columns>* bins)
{
    double boundary = firstQuarterHourAfter(times[0]);
    double prevX = times[0];
    double prevY = rateAt(0);
    int r = 1;
    while (true) {
        double accumulated = 0.0;
        while (prevX < boundary && r < n) {
            double x;
            double y;
            // A sample beyond the boundary splits its segment: the rate at the boundary is read
            // off the straight line and the rest goes to the next quarter hour, which also fills
            // quarter hours without samples.
            if (boundary < times[r]) {
                x = boundary;
                y = prevY + (boundary - prevX) / (times[r] - prevX) * (rateAt(r) - prevY);
            } else {
                x = times[r];
                y = rateAt(r);
                // Samples at or before a consumed time add nothing.
                while (r < n && times[r] <= x)
                    ++r;
            }
            // Hours times the segment's mean rate in L/hr gives litres. Example: rate 4 at a
            // boundary and 8 a quarter hour later add 0.25 x 6 = 1.5 L, shown as a rate of 6.
            accumulated += (x - prevX) / HourMs * ((y + prevY) * 0.5);
            prevX = x;
            prevY = y;
        }
        // Every quarter hour from the first sample's to the last's gets a row, those without
        // samples included; the last covers only up to the last sample.
        if constexpr (Columns == 3)
            bins->append({boundary, accumulated, accumulated * 4});
        else
            bins->append({boundary, accumulated});
        if (r >= n)
            return;
        boundary += QuarterHourMs;
    }
}

// Integrates the n samples into the volume (and, when given, the rate)
// series; readers see the old series or the whole new one, never a part.
template <typename RateAt>
void integrateWith(const QVector<double>& times, int n, RateAt rateAt, KlvWuBaseData* volume, KlvWuBaseData* rate,
                   QMutex* mutex)
{
    {
        // Clears under the lock before the work; QMutexLocker does nothing for a null mutex, so
        // the mutex may be left out.
        QMutexLocker locker(mutex);
        volume->clear();
        if (rate)
            rate->clear();
    }
    // Fewer than two samples give no segment, so the series stay empty.
    if (n < 2)
        return;
    // Quarter hours spanned plus two for the partial ends: one hour of samples gives room for 6. A
    // negative, non-finite or huge span falls back to 16.
    const double span = (times[n - 1] - times[0]) / QuarterHourMs + 2;
    const int room = span > 0 && span < 1e8 ? int(span) : 16;
    if (rate) {
        ColumnWriter<3> bins(room);
        integrateInto(times, rateAt, n, &bins);
        // Locks only to put the finished columns in, so readers wait just for the assignment.
        QMutexLocker locker(mutex);
        volume->times = bins.take(0);
        volume->values = bins.take(1);
        rate->times = volume->times;
        rate->values = bins.take(2);
    } else {
        ColumnWriter<2> bins(room);
        integrateInto(times, rateAt, n, &bins);
        QMutexLocker locker(mutex);
        volume->times = bins.take(0);
        volume->values = bins.take(1);
    }
}
} // namespace

void integrateQuarterHours(const QVector<double>& times, const QVector<double>& rates, KlvWuBaseData* volume,
                           KlvWuBaseData* rate, QMutex* mutex)
{
    const double* values = rates.constData();
    integrateWith(times, qMin(times.size(), rates.size()), [values](int i) { return values[i]; }, volume, rate,
                  mutex);
}

void integrateRingQuarterHours(const QVector<double>& times, const QVector<double>& heatPulseVelocity,
                               double velocityFactor, const KlvWuConfigFactors& factors, int ring,
                               KlvWuBaseData* volume, QMutex* mutex)
{
    const double* velocity = heatPulseVelocity.constData();
    integrateWith(times, qMin(times.size(), heatPulseVelocity.size()),
                  [&factors, ring, velocity, velocityFactor](int i) {
                      return factors.ringFlowRate(ring, velocity[i] * velocityFactor);
                  },
                  volume, nullptr, mutex);
}

void shareEqualTimes(const QVector<QVector<double>*>& times)
{
    // The constData test skips pairs already sharing, and the first equal earlier series makes
    // both one shared vector; empty vectors are never matched.
    for (int i = 1; i < times.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (!times[j]->isEmpty() && times[i]->constData() != times[j]->constData() && *times[i] == *times[j]) {
                *times[i] = *times[j];
                break;
            }
        }
    }
}

bool sameTimes(const QVector<const QVector<double>*>& sources)
{
    for (const QVector<double>* times : sources) {
        if (*times != *sources[0])
            return false;
    }
    return true;
}

void calculateAverageVector(const QVector<double>& timesA, const QVector<double>& valuesA,
                            const QVector<double>& timesB, const QVector<double>& valuesB, KlvWuBaseData* out)
{
    if (!out)
        return;
    out->clear();
    if (timesA.size() == valuesA.size() && timesB.size() == valuesB.size() && !timesA.isEmpty()
        && timesA == timesB) {
        // Two sensors read at the same times (the usual case): their times
        // serve the mean as they are.
        out->times = timesA;
        out->values.resize(timesA.size());
        double* mean = out->values.data();
        for (int i = 0; i < timesA.size(); ++i)
            mean[i] = (valuesA[i] + valuesB[i]) / 2;
        return;
    }
    const QVector<double>* values[2] = {&valuesA, &valuesB};
    ColumnWriter<2> mean(qMax(timesA.size(), timesB.size()));
    // Only series with a point at t count, and a value missing past its vector's end reads as 0.
    // Example: A {0:2, 10:4}, B {10:6, 20:8} give 0:2, 10:5, 20:8.
    mergeByTime({&timesA, &timesB}, [&](double t, const KlvWuPresentSeries& present, const auto& positions) {
        double sum = 0.0;
        for (int k : present)
            sum += values[k]->value(positions[k]);
        mean.append({t, sum / present.size()});
    });
    out->times = mean.take(0);
    out->values = mean.take(1);
}

void KlvWuRingVolumes::clear()
{
    times.clear();
    outer.clear();
    inner.clear();
    remainder.clear();
    total.clear();
}

namespace {
// Rings whose quarter hours are the same (the usual case) are put side by
// side as they are, sharing their vectors.
bool shareAlignedRings(const KlvWuBaseData* const (&series)[3], KlvWuRingVolumes* rings)
{
    // Empty rings do not vote on the times; if all three are empty the merge path runs and gives
    // empty columns.
    const QVector<double>* times = nullptr;
    for (const KlvWuBaseData* ring : series) {
        if (ring->isEmpty())
            continue;
        if (times && *times != ring->times)
            return false;
        times = &ring->times;
    }
    if (!times)
        return false;
    const int n = times->size();
    QVector<double>* columns[3] = {&rings->outer, &rings->inner, &rings->remainder};
    for (int k = 0; k < 3; ++k)
        *columns[k] = series[k]->isEmpty() ? QVector<double>(n, 0.0) : series[k]->values;
    rings->times = *times;
    rings->total.resize(n);
    double* total = rings->total.data();
    const double* outer = rings->outer.constData();
    const double* inner = rings->inner.constData();
    const double* remainder = rings->remainder.constData();
    for (int i = 0; i < n; ++i)
        total[i] = (inner[i] + outer[i]) + remainder[i];
    return true;
}
} // namespace

void addRingsByTime(const KlvWuBaseData& outer, const KlvWuBaseData& inner, const KlvWuBaseData& remainder,
                    KlvWuRingVolumes* rings)
{
    const KlvWuBaseData* series[3] = {&outer, &inner, &remainder};
    if (shareAlignedRings(series, rings))
        return;
    ColumnWriter<5> rows(qMax(outer.size(), qMax(inner.size(), remainder.size())));
    mergeByTime({&outer.times, &inner.times, &remainder.times},
                [&](double t, const KlvWuPresentSeries& present, const auto& positions) {
                    double value[3] = {0.0, 0.0, 0.0};
                    for (int k : present)
                        value[k] = series[k]->values.value(positions[k]);
                    rows.append({t, value[0], value[1], value[2], (value[1] + value[0]) + value[2]});
                });
    rings->times = rows.take(0);
    rings->outer = rows.take(1);
    rings->inner = rows.take(2);
    rings->remainder = rows.take(3);
    rings->total = rows.take(4);
}

double localNoonOf(const QDate& date)
{
    return double(QDateTime(date, QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

namespace {
// The day a quarter hour labelled with its end belongs to.
QDate dayOfQuarterEnd(double time, int dayStartHour)
{
    // One millisecond back moves a label on a day start into the day before, and the shift by
    // dayStartHour yields that day's date. Example: dayStartHour 6, a label at 06:00 becomes
    // 23:59:59.999 the evening before.
    const qint64 msecs = qint64(time) - 1 - qint64(dayStartHour) * 3600000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).date();
}

double dayStartOf(const QDate& date, int dayStartHour)
{
    return double(QDateTime(date, QTime(dayStartHour, 0), Qt::LocalTime).toMSecsSinceEpoch());
}
} // namespace

void sumDailyTotals(const KlvWuRingVolumes& rings, int dayStartHour, KlvWuDailyTable* daily)
{
    daily->clear();
    const int n = rings.size();
    if (n == 0)
        return;
    QDate day = dayOfQuarterEnd(rings.times[0], dayStartHour);
    double end = dayStartOf(day.addDays(1), dayStartHour);
    double sums[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const double t = rings.times[i];
        // Only t past end opens a new day: a label equal to end stays in the day it closes.
        // Example: day start 0, 00:00 counts for the day before, 00:15 opens the next.
        if (t > end) {
            daily->append(localNoonOf(day), sums[0], sums[1], sums[2], sums[3]);
            sums[0] = sums[1] = sums[2] = sums[3] = 0;
            // Mostly the next day; after a gap of days the day of t.
            day = day.addDays(1);
            const double nextEnd = dayStartOf(day.addDays(1), dayStartHour);
            if (t > nextEnd)
                day = dayOfQuarterEnd(t, dayStartHour);
            end = t > nextEnd ? dayStartOf(day.addDays(1), dayStartHour) : nextEnd;
        }
        sums[0] += rings.total[i];
        sums[1] += rings.outer[i];
        sums[2] += rings.inner[i];
        sums[3] += rings.remainder[i];
    }
    // The last day is written after the loop, even with only part of its quarter hours.
    daily->append(localNoonOf(day), sums[0], sums[1], sums[2], sums[3]);
}

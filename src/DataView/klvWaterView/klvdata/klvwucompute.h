#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUCOMPUTE_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUCOMPUTE_H

#include "klvwuconfigfactors.h"
#include "klvwurecords.h"

#include <QVarLengthArray>
#include <QVector>
#include <limits>

class QMutex;
class cTevPlotData;

// The steps of the water-use computation, on plain vectors so that each can
// be checked on its own. Times are milliseconds since the epoch (UTC).

constexpr double QuarterHourMs = 900000.0;
constexpr double HourMs = 3600000.0;

// The raw points of a plot series through the factors' filters: values that
// are not finite numbers are always dropped, then the bounds, then the
// smoothing. Without a series both outputs stay as they were.
void readFilteredSeries(const cTevPlotData* series, QVector<double>* times, QVector<double>* values,
                        const KlvWuConfigFactors& factors);
// The same filters on points already in hand.
void filterSeries(QVector<double>* times, QVector<double>* values, const KlvWuConfigFactors& factors);

// Keeps a point unless an enabled bound excludes it (equal values stay).
void applyBounds(QVector<double>* times, QVector<double>* values, bool minEnabled, double minValue,
                 bool maxEnabled, double maxValue);
// Centred running mean over `window` samples (shorter near both ends; an
// even window reaches window / 2 back and window / 2 - 1 ahead).
void runningMean(QVector<double>* values, int window);
// Trailing running median: each point's median of itself and the window - 1
// before it.
void runningMedian(QVector<double>* values, int window);
double medianOfWindow(QVector<double> values);

// The first quarter-hour boundary after a time: 10:07:30 gives 10:15, 10:15
// gives 10:30.
double firstQuarterHourAfter(double time);

// Integrates a rate series (L/hr) into quarter-hour volumes (L) by the
// trapezoid rule, each labelled with the end of its quarter hour on a UTC
// grid, gaps bridged by the straight line between their samples; the rate
// series, when asked for, holds each volume x 4. The mutex, when given, is
// held while the finished series replace the old ones.
void integrateQuarterHours(const QVector<double>& times, const QVector<double>& rates, KlvWuBaseData* volume,
                           KlvWuBaseData* rate, QMutex* mutex = nullptr);
// The same for a ring whose rate at each time is the ring's flow rate of the
// sap velocity there (the heat-pulse velocity x velocityFactor), worked out
// as the integration goes (neither series is held).
void integrateRingQuarterHours(const QVector<double>& times, const QVector<double>& heatPulseVelocity,
                               double velocityFactor, const KlvWuConfigFactors& factors, int ring,
                               KlvWuBaseData* volume, QMutex* mutex = nullptr);

// Series whose times equal those of an earlier one in the list take the
// earlier one's vector, so that equal times are held once.
void shareEqualTimes(const QVector<QVector<double>*>& times);

// Every distinct time of two series (each in ascending time) once, with the
// mean of the values the two have at that time.
void calculateAverageVector(const QVector<double>& timesA, const QVector<double>& valuesA,
                            const QVector<double>& timesB, const QVector<double>& valuesB, KlvWuBaseData* out);

// Quarter-hour ring volumes side by side at every quarter hour that any ring
// has (0 for a ring without one), and their total.
struct KlvWuRingVolumes
{
    QVector<double> times;
    QVector<double> outer;
    QVector<double> inner;
    QVector<double> remainder;
    QVector<double> total;

    void clear();
    int size() const { return times.size(); }
};

void addRingsByTime(const KlvWuBaseData& outer, const KlvWuBaseData& inner, const KlvWuBaseData& remainder,
                    KlvWuRingVolumes* rings);

// Sums quarter-hour volumes into local calendar days. A quarter hour is
// labelled with its end, so the one labelled with a day's end (midnight when
// the day starts at hour 0) still belongs to that day. Each row sits at
// 12:00 local time of its day.
void sumDailyTotals(const KlvWuRingVolumes& rings, int dayStartHour, KlvWuDailyTable* daily);

// Whether the series hold the same times (instruments logging together).
bool sameTimes(const QVector<const QVector<double>*>& sources);

// Walks several series, each in ascending time, through every distinct time
// of any of them in ascending order. At each time t, atTime(t, present,
// positions) gets the indexes of the series that have a point at t and each
// series' position, which moves past that point afterwards.
using KlvWuPresentSeries = QVarLengthArray<int, 16>;
template <typename AtTime> void mergeByTime(const QVector<const QVector<double>*>& sources, AtTime atTime)
{
    const int count = sources.size();
    QVarLengthArray<int, 16> positions(count);
    for (int k = 0; k < count; ++k)
        positions[k] = 0;
    KlvWuPresentSeries present;
    if (count > 0 && sameTimes(sources)) {
        // Every series has a point at every time: the walk is the same
        // without looking for the next time.
        for (int k = 0; k < count; ++k)
            present.append(k);
        const QVector<double>& times = *sources[0];
        for (int i = 0; i < times.size(); ++i) {
            for (int k = 0; k < count; ++k)
                positions[k] = i;
            atTime(times[i], present, positions);
        }
        return;
    }
    const double none = std::numeric_limits<double>::infinity();
    while (true) {
        double t = none;
        for (int k = 0; k < count; ++k) {
            if (positions[k] < sources[k]->size())
                t = qMin(t, sources[k]->at(positions[k]));
        }
        if (t == none)
            return;
        present.clear();
        for (int k = 0; k < count; ++k) {
            if (positions[k] < sources[k]->size() && sources[k]->at(positions[k]) <= t)
                present.append(k);
        }
        atTime(t, present, positions);
        for (int k : present)
            ++positions[k];
    }
}

// Local noon of the day of a time, in milliseconds since the epoch.
double localNoonOf(const QDate& date);

#endif

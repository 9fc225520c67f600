/*
 * Builds a group tab's display tables from its instruments' computed tables. A one-instrument
 * group has its series put on a 15-minute grid and a local-day grid spanning its data. A group of
 * several merges the instruments' series by time, averaging inside each species bucket and adding
 * the buckets, once per tree and once per area unit. Afterwards shareTimes is given all nine time
 * vectors, and setVisibleRange maps a time span to indices into totalPerTree.
 */
#include "klvwugroup.h"

#include "DataView/klvWaterView/klvwuclass.h"
#include "klvwucompute.h"
#include "klvwutable.h"

#include <cmath>

namespace {
constexpr double NoTimeYet = 3.15e12;
constexpr double HalfDayMs = 12.0 * 3600000.0;

double msecsOf(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch());
}

// Index of the next source point that may take the slot, skipping those
// that no slot can take any more (a second point within one slot's reach).
int nextCandidate(const QVector<double>& times, int from, double slot, double reach)
{
    // Because the index only moves forward, each source point goes to at most one slot. A second
    // point inside a slot's reach is passed over once the next slot's window starts after it.
    while (from < times.size() && times[from] < slot - reach)
        ++from;
    return from;
}
} // namespace

void alignToGrid(const KlvWuBaseData& source, KlvWuBaseData* destination, const QDateTime& start,
                 const QDateTime& end, int stepMinutes, double factor)
{
    destination->clear();
    if (end < start || stepMinutes <= 0)
        return;
    const double step = stepMinutes * 60000.0;
    const double reach = step / 2;
    const double last = msecsOf(end);
    destination->reserve(int((last - msecsOf(start)) / step) + 1);
    int i = 0;
    // With start 00:00, end 01:00 and a 15-minute step, there are 5 slots and a reach of 7.5
    // minutes. A point at 00:08 misses slot 00:00 (8 > 7.5) but fills slot 00:15 under its own
    // time, 00:08.
    for (double slot = msecsOf(start); slot <= last; slot += step) {
        i = nextCandidate(source.times, i, slot, reach);
        if (i < source.size() && std::fabs(source.times[i] - slot) <= reach) {
            destination->append(source.times[i], source.values[i] * factor);
            ++i;
        } else {
            destination->append(slot, 0.0);
        }
    }
}

void alignDailyToGrid(const KlvWuDailyTable& source, KlvWuDailyTable* destination, const QDateTime& start,
                      const QDateTime& end, double factor)
{
    destination->clear();
    if (end < start) {
        destination->setScaledTotal(source.scaledTotal);
        return;
    }
    const QDateTime first = start.toLocalTime();
    const double last = msecsOf(end);
    int i = 0;
    for (int day = 0;; ++day) {
        // Each slot is the start's local clock time on a following calendar day. Across a 23- or
        // 25-hour day, the slots therefore keep their clock time instead of shifting by an hour.
        const double slot = msecsOf(QDateTime(first.date().addDays(day), first.time(), Qt::LocalTime));
        if (slot > last)
            break;
        i = nextCandidate(source.time, i, slot, HalfDayMs);
        if (i < source.size() && std::fabs(source.time[i] - slot) <= HalfDayMs) {
            destination->append(source.time[i], source.total[i] * factor, source.outer[i] * factor,
                                source.inner[i] * factor, source.remainder[i] * factor);
            ++i;
        } else {
            destination->append(slot, 0, 0, 0, 0);
        }
    }
    destination->setScaledTotal(source.scaledTotal);
}

KlvWuGroup::KlvWuGroup(const QString& name, KlvWuClass* controller)
    : groupName(name)
    , owner(controller)
{
}

double KlvWuGroup::numberOfAreaUnits() const
{
    // With no controller, there are 0 area units and the unit text is empty.
    return owner ? owner->numberOfAreaUnits() : 0.0;
}

QString KlvWuGroup::areaUnitText() const
{
    return owner ? owner->getDisplaySettings().numUnitsOfArea : QString();
}

// For times [0, 15, 30, 45], from 10 and to 30 give startIndex 1 and endIndex 2. If no time
// reaches to, endIndex stays at the size. If no time reaches from, startIndex stays 0.
void KlvWuGroup::setVisibleRange(double from, double to)
{
    const QVector<double>& times = totalPerTree.times;
    startIndex = 0;
    endIndex = times.size();
    for (int i = 0; i < times.size(); ++i) {
        if (times[i] >= from) {
            startIndex = i;
            break;
        }
    }
    for (int i = 0; i < times.size(); ++i) {
        if (times[i] >= to) {
            endIndex = i;
            break;
        }
    }
}

// The tables of the kinds share one vector of times where theirs are the
// same.
void KlvWuGroup::calculateDisplayTables()
{
    // With no tables, the previous display tables stay as they were.
    if (tables.isEmpty())
        return;
    if (tables.size() == 1) {
        singleInstrumentTables();
        shareTimes();
        return;
    }
    // averageOuterRate ignores the area factor, so it runs only in the per-tree pass.
    for (bool perArea : {false, true}) {
        kindTable(GroupOuter, perArea);
        kindTable(GroupInner, perArea);
        kindTable(GroupRemainder, perArea);
        dailyTable(perArea);
        kindTable(GroupTotal, perArea);
        if (!perArea)
            averageOuterRate();
    }
    shareTimes();
}

void KlvWuGroup::singleInstrumentTables()
{
    const KlvWuTable* table = tables.first();
    // If every series and the daily table are empty, t0 stays NoTimeYet and tEnd stays 0. Then end
    // < start, and every grid destination comes out empty.
    double t0 = NoTimeYet;
    double tEnd = 0;
    for (const KlvWuBaseData* series :
         {&table->outerQuarterHours, &table->innerQuarterHours, &table->remainderQuarterHours}) {
        if (series->isEmpty())
            continue;
        t0 = qMin(t0, series->times.first());
        tEnd = qMax(tEnd, series->times.last());
    }
    const KlvWuDailyTable& daily = table->dailyTotals;
    QDateTime dailyStart;
    QDateTime dailyEnd;
    if (!daily.isEmpty()) {
        t0 = qMin(t0, daily.time.first());
        tEnd = qMax(tEnd, daily.time.last());
        dailyStart = daily.firstTime();
        dailyEnd = daily.lastTime();
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(t0), Qt::UTC);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(tEnd), Qt::UTC);
    for (bool perArea : {false, true}) {
        const double factor = factorOf(table, perArea);
        alignToGrid(table->outerQuarterHours, destination(GroupOuter, perArea), start, end, 15, factor);
        alignToGrid(table->innerQuarterHours, destination(GroupInner, perArea), start, end, 15, factor);
        alignToGrid(table->remainderQuarterHours, destination(GroupRemainder, perArea), start, end, 15, factor);
        alignToGrid(table->totalQuarterHours, destination(GroupTotal, perArea), start, end, 15, factor);
        KlvWuDailyTable* days = perArea ? &dailyPerArea : &dailyPerTree;
        if (daily.isEmpty())
            days->clear();
        else
            alignDailyToGrid(daily, days, dailyStart, dailyEnd, factor);
    }
    dailyPerArea.scaleTotal(1);
}

double KlvWuGroup::factorOf(const KlvWuTable* table, bool perArea) const
{
    // Per-area values are each instrument's values times its table's species factor; per-tree
    // values are unscaled.
    return perArea ? table->speciesFactor() : 1.0;
}

KlvWuBaseData* KlvWuGroup::destination(int kind, bool perArea)
{
    switch (kind) {
    case GroupOuter:
        return perArea ? &outerPerArea : &outerPerTree;
    case GroupInner:
        return perArea ? &innerPerArea : &innerPerTree;
    case GroupRemainder:
        return perArea ? &remainderPerArea : &remainderPerTree;
    default:
        return perArea ? &totalPerArea : &totalPerTree;
    }
}

QList<QList<int>> KlvWuGroup::speciesBuckets() const
{
    QList<QList<int>> buckets;
    QStringList keys;
    for (int i = 0; i < tables.size(); ++i) {
        // Indices are grouped by speciesKey in first-seen order: keys [A, B, A] give [[0, 2],
        // [1]]. An empty key is a bucket like any other.
        const int bucket = keys.indexOf(tables[i]->factors.speciesKey);
        if (bucket >= 0) {
            buckets[bucket].append(i);
        } else {
            keys.append(tables[i]->factors.speciesKey);
            buckets.append({i});
        }
    }
    return buckets;
}

namespace {
const KlvWuBaseData& quarterHoursOf(const KlvWuTable* table, int kind)
{
    switch (kind) {
    case GroupOuter:
        return table->outerQuarterHours;
    case GroupInner:
        return table->innerQuarterHours;
    case GroupRemainder:
        return table->remainderQuarterHours;
    default:
        return table->totalQuarterHours;
    }
}

// The group value at one time: each species bucket's mean of its present
// members' values, added over the buckets with a member present.
template <typename ValueOf>
double bucketSum(const QList<QList<int>>& buckets, const KlvWuPresentSeries& present, ValueOf valueOf)
{
    // With buckets [[0, 2], [1]] and only 0 and 1 present, the result is v0 + v1. An absent member
    // is left out of its bucket's mean, not counted as 0.
    double groupValue = 0.0;
    for (const QList<int>& bucket : buckets) {
        double sum = 0.0;
        int count = 0;
        for (int member : bucket) {
            if (!present.contains(member))
                continue;
            sum += valueOf(member);
            ++count;
        }
        if (count > 0)
            groupValue += sum / count;
    }
    return groupValue;
}

// The rows of a merge of the series in out: where the series hold the same
// times, out takes their vector of times as it is.
template <typename ValueAt>
void mergeInto(const QVector<const QVector<double>*>& times, KlvWuBaseData* out, ValueAt valueAt)
{
    out->clear();
    // When all inputs hold equal times, the vector is copied first and only values are appended.
    // The two then line up only if the callback runs once per time, in order.
    const bool shared = !times.isEmpty() && sameTimes(times);
    if (shared) {
        out->times = *times[0];
        out->values.reserve(out->times.size());
    }
    mergeByTime(times, [&](double t, const KlvWuPresentSeries& present, const auto& positions) {
        const double value = valueAt(present, positions);
        if (!shared)
            out->times.append(t);
        out->values.append(value);
    });
}
} // namespace

void KlvWuGroup::kindTable(int kind, bool perArea)
{
    KlvWuBaseData* out = destination(kind, perArea);
    const QList<QList<int>> buckets = speciesBuckets();
    QVector<const QVector<double>*> times;
    QVector<const QVector<double>*> values;
    QVector<double> factors;
    for (const KlvWuTable* table : qAsConst(tables)) {
        times.append(&quarterHoursOf(table, kind).times);
        values.append(&quarterHoursOf(table, kind).values);
        factors.append(factorOf(table, perArea));
    }
    mergeInto(times, out, [&](const KlvWuPresentSeries& present, const auto& positions) {
        return bucketSum(buckets, present, [&](int k) { return values[k]->at(positions[k]) * factors[k]; });
    });
}

void KlvWuGroup::dailyTable(bool perArea)
{
    KlvWuDailyTable* out = perArea ? &dailyPerArea : &dailyPerTree;
    out->clear();
    const QList<QList<int>> buckets = speciesBuckets();
    QVector<const QVector<double>*> times;
    QVector<double> factors;
    for (const KlvWuTable* table : qAsConst(tables)) {
        times.append(&table->dailyTotals.time);
        factors.append(factorOf(table, perArea));
    }
    mergeByTime(times, [&](double t, const KlvWuPresentSeries& present, const auto& positions) {
        // A pointer to member picks one of the four daily columns, so each column gets the same
        // bucket averaging.
        auto column = [&](QVector<double> KlvWuDailyTable::*member) {
            return bucketSum(buckets, present, [&](int k) {
                return (tables[k]->dailyTotals.*member).at(positions[k]) * factors[k];
            });
        };
        out->append(t, column(&KlvWuDailyTable::total), column(&KlvWuDailyTable::outer),
                    column(&KlvWuDailyTable::inner), column(&KlvWuDailyTable::remainder));
    });
    out->scaleTotal(1);
}

// The mean over the instruments of the outer ring's rate: each quarter
// hour's volume x 4.
void KlvWuGroup::averageOuterRate()
{
    QVector<const QVector<double>*> times;
    for (const KlvWuTable* table : qAsConst(tables))
        times.append(&table->outerQuarterHours.times);
    mergeInto(times, &outerAverageRate, [&](const KlvWuPresentSeries& present, const auto& positions) {
        // This is a plain mean over the present instruments, without species buckets. For example,
        // 0.5 and 0.3 per quarter hour give (2 + 1.2) / 2 = 1.6 per hour.
        double sum = 0.0;
        for (int k : present)
            sum += tables[k]->outerQuarterHours.values.at(positions[k]) * 4;
        return sum / present.size();
    });
}

void KlvWuGroup::shareTimes()
{
    shareEqualTimes({&outerPerTree.times, &innerPerTree.times, &remainderPerTree.times, &totalPerTree.times,
                     &outerPerArea.times, &innerPerArea.times, &remainderPerArea.times, &totalPerArea.times,
                     &outerAverageRate.times});
}

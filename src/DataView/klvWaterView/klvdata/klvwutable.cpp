/*
 * Works out one sap flow meter's water use, from its two sensor channels through each ring's
 * corrected and sap velocities to quarter-hour volumes and daily totals. KlvWuSensorSeries turns
 * one channel into corrected velocities and axis extremes. KlvWuTable owns its outer, inner and
 * remainder series and its per-instrument settings blob. In calculate, the table runs the series,
 * integrates each ring, then sums the rings by time and by day. The quarter-hour volumes are
 * replaced under the table's mutex so the GUI thread never reads them half-written.
 */
#include "klvwutable.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "klvwuoverlay.h"
#include "klvwusettings.h"

// Both rings' velocities are read from plot channels with these exact names, so a data set whose
// channels are named otherwise yields empty series.
const QString KlvWuOuterChannel = QStringLiteral("uncorrected out (cm/hr)");
const QString KlvWuInnerChannel = QStringLiteral("uncorrected in (cm/hr)");

KlvWuSensorSeries::KlvWuSensorSeries(TevData* data, const QString& channel, int ring,
                                     const KlvWuConfigFactors* tableFactors)
    : dataSet(data)
    , channelName(channel)
    , kind(ring)
    , factors(tableFactors)
{
}

void KlvWuSensorSeries::resetExtremes()
{
    // Each maximum starts at the lowest double and each minimum at the largest, so the first
    // sample replaces both. With no samples they stay at these values.
    maxCorrected = maxSapVelocity = maxRate = std::numeric_limits<double>::lowest();
    minCorrected = minSapVelocity = minRate = std::numeric_limits<double>::max();
}

void KlvWuSensorSeries::calculate()
{
    QVector<double> filteredTimes;
    QVector<double> filteredValues;
    // Without a data set the vectors stay empty, and the series becomes empty with reset extremes.
    // The factors pointer must be set.
    if (dataSet)
        readFilteredSeries(dataSet->findPlotData(channelName), &filteredTimes, &filteredValues, *factors);
    calculateFrom(filteredTimes, filteredValues);
}

void KlvWuSensorSeries::calculateFrom(const QVector<double>& filteredTimes, const QVector<double>& filteredValues)
{
    resetExtremes();
    // A longer vector is cut to the shorter one's length, so each time has exactly one value.
    const int n = qMin(filteredTimes.size(), filteredValues.size());
    const double offset = kind == OuterRing ? factors->offsetOuter : factors->offsetInner;
    // The filtered series are shared, not copied (a resize to the same size
    // would copy them): without an offset the filtered values are the
    // corrected ones.
    times = filteredTimes;
    if (times.size() != n)
        times.resize(n);
    corrected = filteredValues;
    if (corrected.size() != n)
        corrected.resize(n);
    // Writing through data() gives corrected its own copy, so the shared filtered values are left
    // as they were. For example, an offset of 0.5 turns 10 cm/hr into 10.5, and with a factor of 2
    // the sap velocity is 21.
    if (offset != 0.0) {
        double* value = corrected.data();
        for (int i = 0; i < n; ++i)
            value[i] += offset;
    }
    velocityFactor = factors->sapVelocityFactor;
    const double* value = corrected.constData();
    for (int i = 0; i < n; ++i) {
        const double velocity = value[i] * velocityFactor;
        maxCorrected = qMax(maxCorrected, value[i]);
        minCorrected = qMin(minCorrected, value[i]);
        maxSapVelocity = qMax(maxSapVelocity, velocity);
        minSapVelocity = qMin(minSapVelocity, velocity);
    }
    findRateRange();
}

// The extremes of the corrected and sap velocities are copied, because the values are the same.
// The rate range is worked out again, because rateAt uses this series' ring kind.
void KlvWuSensorSeries::calculateFromSeries(const KlvWuSensorSeries& other)
{
    times = other.times;
    corrected = other.corrected;
    velocityFactor = other.velocityFactor;
    maxCorrected = other.maxCorrected;
    minCorrected = other.minCorrected;
    maxSapVelocity = other.maxSapVelocity;
    minSapVelocity = other.minSapVelocity;
    findRateRange();
}

QVector<double> KlvWuSensorSeries::sapVelocity() const
{
    const int n = corrected.size();
    QVector<double> velocity(n);
    double* out = velocity.data();
    for (int i = 0; i < n; ++i)
        out[i] = sapVelocityAt(i);
    return velocity;
}

// Runs after velocityFactor is set, because rateAt goes through sapVelocityAt.
void KlvWuSensorSeries::findRateRange()
{
    maxRate = std::numeric_limits<double>::lowest();
    minRate = std::numeric_limits<double>::max();
    const int n = corrected.size();
    for (int i = 0; i < n; ++i) {
        const double rate = rateAt(i);
        maxRate = qMax(maxRate, rate);
        minRate = qMin(minRate, rate);
    }
}

KlvWuTable::KlvWuTable(const QString& instrumentName, const QString& comment, const QString& serialNumber,
                       int sourceCode, TevData* dataSet, TevSettingsManager* manager, KlvWuClass* controller)
    : name(instrumentName)
    , instrumentComment(comment)
    , serial(serialNumber)
    , source(sourceCode)
    , data(dataSet)
    , owner(controller)
{
    factors.snum = serialNumber;
    factors.name = instrumentName;
    // The factors record is attached before load so that load can fill it. The areas are worked
    // out after the load, from whatever parameters it set.
    instSettings = new c_tevKlvWuInstSettings(settingsKey(serialNumber), manager);
    instSettings->setFactors(&factors);
    instSettings->load();
    factors.calculateAreas();
}

KlvWuTable::~KlvWuTable()
{
    // The table owns its three series and its settings object. The series that were never added
    // are null, which delete accepts.
    delete innerSeries;
    delete outerSeries;
    delete remainderSeries;
    delete instSettings;
}

QString KlvWuTable::settingsKey(const QString& serialNumber)
{
    // For example, serial "1234" gives "1234_klvwu_configfactors".
    return klvWuSafeKeyPart(serialNumber) + QStringLiteral("_klvwu_configfactors");
}

void KlvWuTable::addInnerSeries()
{
    if (innerSeries)
        return;
    innerSeries = new KlvWuSensorSeries(data, KlvWuInnerChannel, InnerRing, &factors);
    // The remainder ring reads the inner channel too, so the inner channel name is listed twice:
    // once for the inner series and once for the remainder.
    remainderSeries = new KlvWuSensorSeries(data, KlvWuInnerChannel, RemainderRing, &factors);
    channelNames << KlvWuInnerChannel << KlvWuInnerChannel;
}

void KlvWuTable::addOuterSeries()
{
    if (outerSeries)
        return;
    outerSeries = new KlvWuSensorSeries(data, KlvWuOuterChannel, OuterRing, &factors);
    channelNames << KlvWuOuterChannel;
}

QString KlvWuTable::displayName() const
{
    return serial + QStringLiteral(" (") + name + QStringLiteral(")");
}

double KlvWuTable::speciesFactor() const
{
    // Without a controller there is no species list, and the factor is 0.
    return owner ? owner->speciesValue(factors.speciesKey) : 0.0;
}

void KlvWuTable::saveFactors()
{
    instSettings->markWriteRequired();
    instSettings->save();
}

void KlvWuTable::linkOverlay()
{
    // Marks a found overlay as used and, if it is not yet imported, asks the controller to import
    // it. Without a controller or a match, the link is cleared.
    linkedOverlay = owner ? owner->findOverlay(factors.linkedInstrument) : nullptr;
    if (!linkedOverlay)
        return;
    linkedOverlay->used = true;
    if (!linkedOverlay->imported)
        owner->setOverlayImportNeeded();
}

void KlvWuTable::calculate()
{
    // The quarter-hour volumes are emptied under the mutex before the series are recomputed, so a
    // GUI read during the computation sees no volumes rather than ones from old series.
    if (!needsCalculation)
        return;
    {
        QMutexLocker locker(&seriesMutex);
        outerQuarterHours.clear();
        innerQuarterHours.clear();
        remainderQuarterHours.clear();
        totalQuarterHours.clear();
    }
    if (outerSeries)
        outerSeries->calculate();
    if (innerSeries) {
        innerSeries->calculate();
        // Same channel, same filters: only the ring's rate differs.
        remainderSeries->calculateFromSeries(*innerSeries);
    }
    // With no series, the volumes stay empty and the daily totals are left as they were.
    if (!outerSeries && !innerSeries)
        return;
    integrateRings();
    sumRingsAndDays();
}

namespace {
QVector<double> correctedOf(const KlvWuSensorSeries& series)
{
    return series.corrected;
}

QVector<double> sapVelocityOf(const KlvWuSensorSeries& series)
{
    return series.sapVelocity();
}
} // namespace

KlvWuBaseData KlvWuTable::averageHeatPulseVelocity() const
{
    return averageOf(correctedOf);
}

KlvWuBaseData KlvWuTable::averageSapVelocity() const
{
    return averageOf(sapVelocityOf);
}

KlvWuBaseData KlvWuTable::averageOf(QVector<double> (*valuesOf)(const KlvWuSensorSeries&)) const
{
    // A missing ring is passed as a series with no samples, so the mean covers only the ring that
    // exists.
    const KlvWuSensorSeries empty(nullptr, QString(), InnerRing, &factors);
    const KlvWuSensorSeries& outer = outerSeries ? *outerSeries : empty;
    const KlvWuSensorSeries& inner = innerSeries ? *innerSeries : empty;
    KlvWuBaseData mean;
    calculateAverageVector(inner.times, valuesOf(inner), outer.times, valuesOf(outer), &mean);
    return mean;
}

// Each ring's quarter-hour volumes from its sap velocities; rings read at the
// same times share their sample times and their quarter hours.
void KlvWuTable::integrateRings()
{
    const KlvWuSensorSeries* series[3] = {outerSeries, innerSeries, remainderSeries};
    KlvWuBaseData* volumes[3] = {&outerQuarterHours, &innerQuarterHours, &remainderQuarterHours};
    for (int k = 0; k < 3; ++k) {
        // Integration runs outside the lock; the mutex is passed down for the step that stores
        // each ring's volumes.
        if (series[k])
            integrateRingQuarterHours(series[k]->times, series[k]->corrected, series[k]->velocityFactor, factors,
                                      series[k]->kind, volumes[k], &seriesMutex);
    }
    QMutexLocker locker(&seriesMutex);
    shareEqualTimes({&outerQuarterHours.times, &innerQuarterHours.times, &remainderQuarterHours.times});
    // The two sensors are usually read at the same times.
    if (outerSeries && innerSeries)
        shareEqualTimes({&innerSeries->times, &outerSeries->times, &remainderSeries->times});
}

// The rings side by side are needed only for their total and the daily
// totals; they go once those are made.
void KlvWuTable::sumRingsAndDays()
{
    KlvWuRingVolumes rings;
    addRingsByTime(outerQuarterHours, innerQuarterHours, remainderQuarterHours, &rings);
    sumDailyTotals(rings, dayStartHour, &dailyTotals);
    // For example, a running total of 120 L with tot 1 and rep 0.01 (a scale of 100) gives a
    // scaled total of 12000.
    dailyTotals.scaleTotal(dailyScale);
    QMutexLocker locker(&seriesMutex);
    // Only the total column is kept, under the lock; the rings' side-by-side columns go when rings
    // goes out of scope.
    totalQuarterHours.times = rings.times;
    totalQuarterHours.values = rings.total;
}

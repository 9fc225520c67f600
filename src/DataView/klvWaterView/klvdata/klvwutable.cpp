#include "klvwutable.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "klvwuoverlay.h"
#include "klvwusettings.h"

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
    maxCorrected = maxSapVelocity = maxRate = std::numeric_limits<double>::lowest();
    minCorrected = minSapVelocity = minRate = std::numeric_limits<double>::max();
}

void KlvWuSensorSeries::calculate()
{
    QVector<double> filteredTimes;
    QVector<double> filteredValues;
    if (dataSet)
        readFilteredSeries(dataSet->findPlotData(channelName), &filteredTimes, &filteredValues, *factors);
    calculateFrom(filteredTimes, filteredValues);
}

void KlvWuSensorSeries::calculateFrom(const QVector<double>& filteredTimes, const QVector<double>& filteredValues)
{
    resetExtremes();
    const int n = qMin(filteredTimes.size(), filteredValues.size());
    const double offset = kind == OuterRing ? factors->offsetOuter : factors->offsetInner;
    times = filteredTimes;
    times.resize(n);
    // Without an offset the filtered values are the corrected ones and are
    // shared, not copied.
    corrected = filteredValues;
    corrected.resize(n);
    if (offset != 0.0) {
        double* value = corrected.data();
        for (int i = 0; i < n; ++i)
            value[i] += offset;
    }
    sapVelocity.resize(n);
    const double* value = corrected.constData();
    double* velocity = sapVelocity.data();
    for (int i = 0; i < n; ++i) {
        velocity[i] = value[i] * factors->sapVelocityFactor;
        maxCorrected = qMax(maxCorrected, value[i]);
        minCorrected = qMin(minCorrected, value[i]);
        maxSapVelocity = qMax(maxSapVelocity, velocity[i]);
        minSapVelocity = qMin(minSapVelocity, velocity[i]);
    }
    computeRates();
}

void KlvWuSensorSeries::calculateFromSeries(const KlvWuSensorSeries& other)
{
    times = other.times;
    corrected = other.corrected;
    sapVelocity = other.sapVelocity;
    maxCorrected = other.maxCorrected;
    minCorrected = other.minCorrected;
    maxSapVelocity = other.maxSapVelocity;
    minSapVelocity = other.minSapVelocity;
    computeRates();
}

void KlvWuSensorSeries::computeRates()
{
    maxRate = std::numeric_limits<double>::lowest();
    minRate = std::numeric_limits<double>::max();
    const int n = sapVelocity.size();
    rate.resize(n);
    for (int i = 0; i < n; ++i) {
        rate[i] = factors->ringFlowRate(kind, sapVelocity[i]);
        maxRate = qMax(maxRate, rate[i]);
        minRate = qMin(minRate, rate[i]);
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
    instSettings = new c_tevKlvWuInstSettings(settingsKey(serialNumber), manager);
    instSettings->setFactors(&factors);
    instSettings->load();
    factors.calculateAreas();
}

KlvWuTable::~KlvWuTable()
{
    delete innerSeries;
    delete outerSeries;
    delete remainderSeries;
    delete instSettings;
}

QString KlvWuTable::settingsKey(const QString& serialNumber)
{
    return klvWuSafeKeyPart(serialNumber) + QStringLiteral("_klvwu_configfactors");
}

void KlvWuTable::addInnerSeries()
{
    if (innerSeries)
        return;
    innerSeries = new KlvWuSensorSeries(data, KlvWuInnerChannel, InnerRing, &factors);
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
    return owner ? owner->speciesValue(factors.speciesKey) : 0.0;
}

void KlvWuTable::saveFactors()
{
    instSettings->markWriteRequired();
    instSettings->save();
}

void KlvWuTable::linkOverlay()
{
    linkedOverlay = owner ? owner->findOverlay(factors.linkedInstrument) : nullptr;
    if (!linkedOverlay)
        return;
    linkedOverlay->used = true;
    if (!linkedOverlay->imported)
        owner->setOverlayImportNeeded();
}

void KlvWuTable::calculate()
{
    if (!needsCalculation)
        return;
    {
        QMutexLocker locker(&seriesMutex);
        outerQuarterHours.clear();
        innerQuarterHours.clear();
        remainderQuarterHours.clear();
        totalQuarterHours.clear();
        outerQuarterHourRate.clear();
    }
    if (outerSeries) {
        outerSeries->calculate();
        integrateQuarterHours(outerSeries->times, outerSeries->rate, &outerQuarterHours, &outerQuarterHourRate,
                              &seriesMutex);
    }
    if (innerSeries) {
        innerSeries->calculate();
        // Same channel, same filters: only the ring's rate differs.
        remainderSeries->calculateFromSeries(*innerSeries);
        integrateQuarterHours(innerSeries->times, innerSeries->rate, &innerQuarterHours, nullptr, &seriesMutex);
        integrateQuarterHours(remainderSeries->times, remainderSeries->rate, &remainderQuarterHours, nullptr,
                              &seriesMutex);
    }
    if (!outerSeries && !innerSeries)
        return;
    const KlvWuSensorSeries empty(nullptr, QString(), InnerRing, &factors);
    const KlvWuSensorSeries& outer = outerSeries ? *outerSeries : empty;
    const KlvWuSensorSeries& inner = innerSeries ? *innerSeries : empty;
    calculateAverageVector(inner.times, inner.corrected, outer.times, outer.corrected, &averageHeatPulseVelocity);
    calculateAverageVector(inner.times, inner.sapVelocity, outer.times, outer.sapVelocity, &averageSapVelocity);
    // Both means are over the same times: one vector serves both.
    averageSapVelocity.times = averageHeatPulseVelocity.times;
    sumRings();
    calculateDailyTotals();
}

void KlvWuTable::sumRings()
{
    addRingsByTime(outerQuarterHours, innerQuarterHours, remainderQuarterHours, &rings);
    QMutexLocker locker(&seriesMutex);
    totalQuarterHours.times = rings.times;
    totalQuarterHours.values = rings.total;
}

void KlvWuTable::calculateDailyTotals()
{
    sumDailyTotals(rings, dayStartHour, &dailyTotals);
    dailyTotals.scaleTotal(dailyScale);
}

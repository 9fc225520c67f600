#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUTABLE_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUTABLE_H

#include "klvwucompute.h"
#include "klvwuconfigfactors.h"
#include "klvwurecords.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <limits>

class KlvWuClass;
class KlvWuTzpOverlay;
class TevData;
class TevSettingsManager;
class c_tevKlvWuInstSettings;

extern const QString KlvWuOuterChannel;
extern const QString KlvWuInnerChannel;

// One ring's series of one instrument: the heat-pulse velocity after the
// filters and the offset at each sample time, with its extremes and those of
// the sap velocity and the ring's water-use rate for the plots' axes. The sap
// velocity and the rate at a sample are worked out when asked for, never
// held: each is one multiplication away from the corrected velocity.
class KlvWuSensorSeries
{
public:
    KlvWuSensorSeries(TevData* data, const QString& channel, int kind, const KlvWuConfigFactors* factors);

    // Reads the channel's plot series of the data set and computes the
    // series.
    void calculate();
    // Computes the series from velocities already read and filtered.
    void calculateFrom(const QVector<double>& filteredTimes, const QVector<double>& filteredValues);
    // Takes another series of the same channel (the inner series for the
    // remainder): the velocities are shared, only the rates are this ring's.
    void calculateFromSeries(const KlvWuSensorSeries& source);
    // The sap velocity (cm/hr) at sample i, with the factor of the last
    // computation (the parameters may be edited before the next one).
    double sapVelocityAt(int i) const { return corrected[i] * velocityFactor; }
    // The sap velocities of every sample, for the steps that need them side
    // by side.
    QVector<double> sapVelocity() const;
    // The ring's water-use rate (L/hr) at sample i.
    double rateAt(int i) const { return factors->ringFlowRate(kind, sapVelocityAt(i)); }

    QVector<double> corrected;
    QVector<double> times;
    double velocityFactor = 0.0;
    TevData* dataSet = nullptr;
    QString channelName;
    int kind = InnerRing;
    const KlvWuConfigFactors* factors = nullptr;
    double maxCorrected = std::numeric_limits<double>::lowest();
    double minCorrected = std::numeric_limits<double>::max();
    double maxSapVelocity = std::numeric_limits<double>::lowest();
    double minSapVelocity = std::numeric_limits<double>::max();
    double maxRate = std::numeric_limits<double>::lowest();
    double minRate = std::numeric_limits<double>::max();

private:
    void resetExtremes();
    void findRateRange();
};

// The water use of one sap flow meter data set: its parameters, the series
// of its rings, their quarter-hour volumes and its daily totals; the mean of
// its two sensors is worked out for the charts that show it. calculate()
// runs on a worker thread while the GUI thread may read the table; the
// quarter-hour volumes are replaced under the table's mutex. Series of equal
// times share one vector of them, and what only a later step needs (the
// rates, the rings side by side) is not kept.
class KlvWuTable
{
public:
    KlvWuTable(const QString& instrumentName, const QString& comment, const QString& serialNumber, int sourceCode,
               TevData* data, TevSettingsManager* manager, KlvWuClass* controller);
    ~KlvWuTable();
    KlvWuTable(const KlvWuTable&) = delete;
    KlvWuTable& operator=(const KlvWuTable&) = delete;

    void addInnerSeries();
    void addOuterSeries();
    void calculate();
    // "serial (name)": the instrument id of the configuration entries.
    QString displayName() const;
    // Stems per area unit of the instrument's species; 0 without one.
    double speciesFactor() const;
    void saveFactors();
    void linkOverlay();
    bool hasSeries() const { return outerSeries || innerSeries; }
    // The means of the two sensors' corrected heat-pulse and sap velocities
    // at every time either has.
    KlvWuBaseData averageHeatPulseVelocity() const;
    KlvWuBaseData averageSapVelocity() const;

    QString instrumentName() const { return name; }
    QString comment() const { return instrumentComment; }
    QString serialNumber() const { return serial; }
    int sourceCode() const { return source; }
    TevData* dataSet() const { return data; }
    KlvWuClass* controller() const { return owner; }
    KlvWuSensorSeries* getInnerSeries() const { return innerSeries; }
    KlvWuSensorSeries* getOuterSeries() const { return outerSeries; }
    KlvWuSensorSeries* getRemainderSeries() const { return remainderSeries; }
    c_tevKlvWuInstSettings* settings() const { return instSettings; }
    QMutex* mutex() { return &seriesMutex; }

    // The settings key of an instrument: its serial number made safe as a
    // file name, then "_klvwu_configfactors".
    static QString settingsKey(const QString& serialNumber);

    KlvWuConfigFactors factors;
    KlvWuTzpOverlay* linkedOverlay = nullptr;
    bool needsCalculation = false;
    KlvWuBaseData outerQuarterHours;
    KlvWuBaseData innerQuarterHours;
    KlvWuBaseData remainderQuarterHours;
    KlvWuBaseData totalQuarterHours;
    KlvWuDailyTable dailyTotals;
    int dayStartHour = 0;
    // The display settings' area scale, set by the controller before the
    // computation starts (the worker does not read the controller).
    double dailyScale = 1.0;
    QStringList channelNames;
    QStringList plotChannels;
    QList<int> axisNumbers;

private:
    void integrateRings();
    void sumRingsAndDays();
    KlvWuBaseData averageOf(QVector<double> (*valuesOf)(const KlvWuSensorSeries&)) const;

    QMutex seriesMutex;
    QString name;
    QString instrumentComment;
    QString serial;
    int source = 0;
    KlvWuSensorSeries* innerSeries = nullptr;
    KlvWuSensorSeries* outerSeries = nullptr;
    KlvWuSensorSeries* remainderSeries = nullptr;
    c_tevKlvWuInstSettings* instSettings = nullptr;
    TevData* data = nullptr;
    KlvWuClass* owner = nullptr;
};

#endif

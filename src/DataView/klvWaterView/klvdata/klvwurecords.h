#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWURECORDS_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWURECORDS_H

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

// The records every water-use computation writes and the view's small
// settings records with their map forms. Times are milliseconds since
// 1970-01-01 00:00:00 UTC as doubles (as QwtDate counts them).

// Reading the settings maps: a key that must be there (a missing one gives
// the type's empty value) and one read only when present.
namespace klvwumap {
template <typename T> void readAlways(const QVariantMap& map, const char* key, T& field)
{
    field = map.value(QLatin1String(key)).value<T>();
}

template <typename T> void readIfPresent(const QVariantMap& map, const char* key, T& field)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it != map.constEnd())
        field = it.value().value<T>();
}

// The smoothing windows the editors offer, in points.
constexpr int SmoothingAmountMin = 2;
constexpr int SmoothingAmountMax = 15;
// A smoothing window read only when present and one the editors offer: a
// settings file is outside input, and a window of millions of points would
// cost memory and time in proportion at every refresh. Any other value is
// refused (and logged), the field keeping what it held.
void readSmoothingAmount(const QVariantMap& map, const char* key, int& field);
} // namespace klvwumap

// One time series.
class KlvWuBaseData
{
public:
    void append(double x, double y)
    {
        times.append(x);
        values.append(y);
    }
    void clear()
    {
        times.clear();
        values.clear();
    }
    int size() const { return times.size(); }
    bool isEmpty() const { return times.isEmpty(); }
    void reserve(int count)
    {
        times.reserve(count);
        values.reserve(count);
    }

    QVector<double> values;
    QVector<double> times;
};

// One row per day: total, outer-ring, inner-ring and remainder water use in
// litres, and the sum of the totals.
class KlvWuDailyTable
{
public:
    void append(double time, double total, double outer, double inner, double remainder);
    // Empties the columns and the running total; the scaled total stays until
    // its writer sets it again.
    void clear();
    void scaleTotal(double factor) { scaledTotal = runningTotal * factor; }
    void setScaledTotal(double value) { scaledTotal = value; }
    // Local time; invalid when there are no rows.
    QDateTime firstTime() const;
    QDateTime lastTime() const;
    int size() const { return time.size(); }
    bool isEmpty() const { return time.isEmpty(); }

    QVector<double> getTime() const { return time; }
    QVector<double> getTotal() const { return total; }
    QVector<double> getOuter() const { return outer; }
    QVector<double> getInner() const { return inner; }
    QVector<double> getRemainder() const { return remainder; }
    double getRunningTotal() const { return runningTotal; }
    double getScaledTotal() const { return scaledTotal; }

    QVector<double> time;
    QVector<double> total;
    QVector<double> outer;
    QVector<double> inner;
    QVector<double> remainder;
    double runningTotal = 0.0;
    double scaledTotal = 0.0;
};

// One species of the view's list: its name, its stems per area unit (as the
// user typed it) and a key that instruments refer to it by.
struct KlvWuSpecies
{
    QString name;
    QString stemsperhectare;
    QString key;

    static QVariant toVariant(const KlvWuSpecies& species);
    static KlvWuSpecies fromVariant(const QVariant& variant);
};

QVariant speciesListToVariant(const QList<KlvWuSpecies>& list);
// Appends one species per list element, in order.
void speciesListFromVariant(const QVariant& variant, QList<KlvWuSpecies>* list);

// What the water-use plots show and how.
class KlvWuDisplaySettings
{
public:
    KlvWuDisplaySettings();
    void setDefaults();
    // The multiplier of the daily totals: tot / rep, 1 when both are 0.
    double areaScale() const;

    static QVariant toVariant(const KlvWuDisplaySettings& settings);
    // Reads a map over settings the caller has set to their defaults.
    static void fromVariant(const QVariant& variant, KlvWuDisplaySettings& settings);

    bool showDailyStacked = false;
    bool showPeriodRaw = true;
    bool showHourly = true;
    bool showRaw = true;
    bool showRawMean = false;
    bool showRawOuter = true;
    bool showRawInner = true;
    bool showAcc = true;
    bool showOverall = false;
    double rep = 0.01;
    double tot = 1.0;
    QString unit;
    QColor unnamedColour;
    QColor cDaily;
    QColor cDailyOuter;
    QColor cDailyInner;
    QColor cDailyRemainder;
    QColor cHourlyLine;
    QColor cHourly;
    QColor cAccumulated;
    QColor cRawInner;
    QColor cRawOuter;
    QColor cRawAverage;
    int rAcc = 1;
    int tRaw = 1;
    int tHourlyLine = 1;
    bool autoUpdateEnabled = false;
    int autoUpdateMinutes = 30;
    bool showAllPlotGrid = true;
    bool hourlyPlotAsLine = false;
    QString unitOfAreaIdx;
    QString numUnitsOfArea;
    bool filtEnableTZPDataSmoothing = true;
    int filtTZPDataSmoothingAmount = 3;
};

// One configured display entry: a single instrument (source code, "{::}"
// and the instrument id, no children) or a named group whose children name
// its members the same way.
struct KlvWuConfigEntry
{
    QString name;
    QStringList children;

    // {"name", "children" joined with "<:>"}.
    static QVariant toVariant(const KlvWuConfigEntry& entry);
    static KlvWuConfigEntry fromVariant(const QVariant& variant);
};

QVariant configEntriesToVariant(const QList<KlvWuConfigEntry>& entries);
QList<KlvWuConfigEntry> configEntriesFromVariant(const QVariant& variant);

// Entry ids: a source code (1 CSV data set, 3 cloud table), "{::}" and a
// text.
QString makeEntryId(int code, const QString& text);
int entryIdCode(const QString& id);
QString entryIdText(const QString& id);

#endif

/*
 * Supplies the shared water-use records: daily table bookkeeping and QVariantMap conversion for
 * species, display settings and config entries. It also provides the text form of entry ids. Each
 * toVariant writes every field under its own key, and fromVariant reads them back. The smoothing
 * amounts go through a range-checked reader. Config entry children are joined into one string and
 * split back, and an entry id puts an integer code before its text, each with its own separator.
 */
#include "klvwurecords.h"

#include <QDebug>
#include <QVariantMap>
#include <QtGlobal>

// An absent key leaves the field untouched. A value that is not an integer, such as "abc", or one
// outside SmoothingAmountMin to SmoothingAmountMax, is logged and the field keeps its old value.
void klvwumap::readSmoothingAmount(const QVariantMap& map, const char* key, int& field)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.constEnd())
        return;
    bool ok = false;
    const int amount = it.value().toInt(&ok);
    if (ok && amount >= SmoothingAmountMin && amount <= SmoothingAmountMax)
        field = amount;
    else
        qWarning().noquote() << QStringLiteral("Water use settings: %1 %2 refused, %3 kept (it must be %4 to %5)")
                                    .arg(QLatin1String(key), it.value().toString())
                                    .arg(field)
                                    .arg(SmoothingAmountMin)
                                    .arg(SmoothingAmountMax);
}

namespace {
const QString EntrySeparator = QStringLiteral("{::}");
const QString ChildSeparator = QStringLiteral("<:>");

QDateTime localTimeOf(double msecs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::LocalTime);
}
} // namespace

void KlvWuDailyTable::append(double t, double dayTotal, double dayOuter, double dayInner, double dayRemainder)
{
    time.append(t);
    total.append(dayTotal);
    outer.append(dayOuter);
    inner.append(dayInner);
    remainder.append(dayRemainder);
    // runningTotal is always the sum of the total column, and clear() resets it with the rows.
    runningTotal += dayTotal;
}

void KlvWuDailyTable::clear()
{
    time.clear();
    total.clear();
    outer.clear();
    inner.clear();
    remainder.clear();
    runningTotal = 0.0;
}

QDateTime KlvWuDailyTable::firstTime() const
{
    // An empty table gives an invalid QDateTime; otherwise the first row's time is returned in
    // local time.
    return time.isEmpty() ? QDateTime() : localTimeOf(time.first());
}

QDateTime KlvWuDailyTable::lastTime() const
{
    return time.isEmpty() ? QDateTime() : localTimeOf(time.last());
}

QVariant KlvWuSpecies::toVariant(const KlvWuSpecies& species)
{
    QVariantMap map;
    map["name"] = species.name;
    map["stemsperhectare"] = species.stemsperhectare;
    map["key"] = species.key;
    return map;
}

KlvWuSpecies KlvWuSpecies::fromVariant(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    // Stems per hectare is kept as a string, and missing keys give empty strings.
    return {map.value("name").toString(), map.value("stemsperhectare").toString(), map.value("key").toString()};
}

QVariant speciesListToVariant(const QList<KlvWuSpecies>& list)
{
    QVariantList variants;
    for (const KlvWuSpecies& species : list)
        variants.append(KlvWuSpecies::toVariant(species));
    return variants;
}

void speciesListFromVariant(const QVariant& variant, QList<KlvWuSpecies>* list)
{
    const QVariantList variants = variant.toList();
    // Entries are added after whatever the list already holds.
    for (const QVariant& element : variants)
        list->append(KlvWuSpecies::fromVariant(element));
}

KlvWuDisplaySettings::KlvWuDisplaySettings()
{
    setDefaults();
}

void KlvWuDisplaySettings::setDefaults()
{
    showPeriodRaw = true;
    showHourly = true;
    showRaw = true;
    showRawMean = false;
    showRawOuter = true;
    showRawInner = true;
    showAcc = true;
    showOverall = false;
    rep = 0.01;
    tot = 1.0;
    unit = QStringLiteral("Hectares");
    unnamedColour = QColor(Qt::gray);
    cDaily = QColor(91, 133, 164);
    cDailyOuter = QColor(59, 138, 102);
    cDailyInner = QColor(86, 67, 138);
    cDailyRemainder = QColor(200, 157, 85);
    cHourlyLine = QColor(Qt::gray);
    cHourly = QColor(94, 198, 255);
    cAccumulated = QColor(Qt::darkBlue);
    cRawInner = QColor(Qt::blue);
    cRawOuter = QColor(Qt::red);
    cRawAverage = QColor(Qt::black);
    rAcc = 1;
    tRaw = 1;
    tHourlyLine = 1;
    autoUpdateEnabled = false;
    autoUpdateMinutes = 30;
    showAllPlotGrid = true;
    unitOfAreaIdx = QStringLiteral("0");
    numUnitsOfArea = QString();
    filtEnableTZPDataSmoothing = true;
    filtTZPDataSmoothingAmount = 3;
}

double KlvWuDisplaySettings::areaScale() const
{
    // With the defaults, this gives 1.0 / 0.01 = 100. Both zero gives 1.0, so an unset pair scales
    // nothing.
    if (tot == 0.0 && rep == 0.0)
        return 1.0;
    return tot / rep;
}

QVariant KlvWuDisplaySettings::toVariant(const KlvWuDisplaySettings& s)
{
    QVariantMap map;
    map["showDailyStacked"] = s.showDailyStacked;
    map["showPeriodRaw"] = s.showPeriodRaw;
    map["showHourly"] = s.showHourly;
    map["showRaw"] = s.showRaw;
    map["showRawMean"] = s.showRawMean;
    map["showRawOuter"] = s.showRawOuter;
    map["showRawInner"] = s.showRawInner;
    map["showAcc"] = s.showAcc;
    map["showOverall"] = s.showOverall;
    map["rep"] = s.rep;
    map["tot"] = s.tot;
    map["unit"] = s.unit;
    map["cDaily"] = s.cDaily;
    map["cDailyOuter"] = s.cDailyOuter;
    map["cDailyInner"] = s.cDailyInner;
    map["cDailyRemainder"] = s.cDailyRemainder;
    map["cHourlyLine"] = s.cHourlyLine;
    map["cHourly"] = s.cHourly;
    map["cAccumulated"] = s.cAccumulated;
    map["cRawInner"] = s.cRawInner;
    map["cRawOuter"] = s.cRawOuter;
    map["cRawAverage"] = s.cRawAverage;
    map["rAcc"] = s.rAcc;
    map["tRaw"] = s.tRaw;
    map["tHourlyLine"] = s.tHourlyLine;
    map["showAllPlotGrid"] = s.showAllPlotGrid;
    map["hourlyPlotAsLine"] = s.hourlyPlotAsLine;
    map["unitOfAreaIdx"] = s.unitOfAreaIdx;
    map["numUnitsOfArea"] = s.numUnitsOfArea;
    map["filtEnableTZPDataSmoothing"] = s.filtEnableTZPDataSmoothing;
    map["filtTZPDataSmoothingAmount"] = s.filtTZPDataSmoothingAmount;
    return map;
}

using klvwumap::readAlways;
using klvwumap::readIfPresent;

void KlvWuDisplaySettings::fromVariant(const QVariant& variant, KlvWuDisplaySettings& s)
{
    const QVariantMap map = variant.toMap();
    readAlways(map, "rep", s.rep);
    readAlways(map, "showAcc", s.showAcc);
    readAlways(map, "showHourly", s.showHourly);
    readAlways(map, "showRaw", s.showRaw);
    readAlways(map, "showPeriodRaw", s.showPeriodRaw);
    readAlways(map, "showRawMean", s.showRawMean);
    readAlways(map, "showRawOuter", s.showRawOuter);
    readAlways(map, "showRawInner", s.showRawInner);
    readAlways(map, "showOverall", s.showOverall);
    readAlways(map, "tot", s.tot);
    readAlways(map, "unit", s.unit);
    readAlways(map, "cAccumulated", s.cAccumulated);
    readAlways(map, "cDaily", s.cDaily);
    readAlways(map, "cHourly", s.cHourly);
    readAlways(map, "cHourlyLine", s.cHourlyLine);
    readAlways(map, "cRawInner", s.cRawInner);
    readAlways(map, "cRawOuter", s.cRawOuter);
    readAlways(map, "cRawAverage", s.cRawAverage);
    readAlways(map, "tRaw", s.tRaw);
    readAlways(map, "rAcc", s.rAcc);
    readAlways(map, "showAllPlotGrid", s.showAllPlotGrid);
    readAlways(map, "hourlyPlotAsLine", s.hourlyPlotAsLine);
    readAlways(map, "tHourlyLine", s.tHourlyLine);
    readIfPresent(map, "unitOfAreaIdx", s.unitOfAreaIdx);
    readIfPresent(map, "numUnitsOfArea", s.numUnitsOfArea);
    readIfPresent(map, "cDailyOuter", s.cDailyOuter);
    readIfPresent(map, "cDailyInner", s.cDailyInner);
    readIfPresent(map, "cDailyRemainder", s.cDailyRemainder);
    readIfPresent(map, "showDailyStacked", s.showDailyStacked);
    readIfPresent(map, "filtEnableTZPDataSmoothing", s.filtEnableTZPDataSmoothing);
    // The smoothing amount goes through the range-checked reader, so a bad stored value keeps the
    // default of 3.
    klvwumap::readSmoothingAmount(map, "filtTZPDataSmoothingAmount", s.filtTZPDataSmoothingAmount);
}

QVariant KlvWuConfigEntry::toVariant(const KlvWuConfigEntry& entry)
{
    QVariantMap map;
    map["name"] = entry.name;
    map["children"] = entry.children.join(ChildSeparator);
    return map;
}

KlvWuConfigEntry KlvWuConfigEntry::fromVariant(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    KlvWuConfigEntry entry;
    entry.name = map.value("name").toString();
    const QString children = map.value("children").toString();
    // Splitting an empty string would give one empty child, so an empty string stays an empty
    // list.
    if (!children.isEmpty())
        entry.children = children.split(ChildSeparator);
    return entry;
}

QVariant configEntriesToVariant(const QList<KlvWuConfigEntry>& entries)
{
    QVariantList list;
    for (const KlvWuConfigEntry& entry : entries)
        list.append(KlvWuConfigEntry::toVariant(entry));
    return list;
}

QList<KlvWuConfigEntry> configEntriesFromVariant(const QVariant& variant)
{
    QList<KlvWuConfigEntry> entries;
    const QVariantList list = variant.toList();
    for (const QVariant& element : list)
        entries.append(KlvWuConfigEntry::fromVariant(element));
    return entries;
}

QString makeEntryId(int code, const QString& text)
{
    // For example, makeEntryId(3, "Tree") gives "3{::}Tree".
    return QString::number(code) + EntrySeparator + text;
}

int entryIdCode(const QString& id)
{
    // Returns 0 when there is no separator or the prefix is not an integer, so such ids cannot be
    // told apart from code 0.
    const int at = id.indexOf(EntrySeparator);
    if (at < 0)
        return 0;
    bool ok = false;
    const int code = id.left(at).toInt(&ok);
    return ok ? code : 0;
}

QString entryIdText(const QString& id)
{
    const int at = id.indexOf(EntrySeparator);
    if (at < 0)
        return id;
    const int from = at + EntrySeparator.size();
    // For "3{::}Tree{::}x", the result is "Tree". An id without a separator is returned whole.
    const int next = id.indexOf(EntrySeparator, from);
    return next < 0 ? id.mid(from) : id.mid(from, next - from);
}

/*
 * Fills the sensor's option lists and translates between their labels and values, and formats the
 * heater power text. Each entry is "value;;label": the static helpers split entries and return
 * MRX_LIST_ERROR on a miss. The per-list accessors only route one of the four lists to these
 * helpers, so on a record whose lists were never filled they find nothing.
 */
#include "Instruments/MRX/Comms/mrxconfiguration.h"

#include "Helper/utility.h"

#include <cmath>

// hasLabel treats this exact text as a miss, so no entry's value may read the same.
const QString MRX_LIST_ERROR = QStringLiteral("Error in Processing");

mrxconfiguration::mrxconfiguration(QObject* parent) : QObject(parent)
{
}

void mrxconfiguration::fillOptionLists()
{
    // Heating mode values 1 and 2 match MRX_HEATING_CONTINUOUS and MRX_HEATING_PRIOR; interval
    // values are seconds, for example "300;;5 Minutes", and 0 disables.
    heatingModeList = QStringList{"1;;Continuous Heating", "2;;Heating Prior To Measurement"};
    continuousIntervalList = QStringList{"0;;Disabled",    "10;;10 Seconds",   "20;;20 Seconds",   "30;;30 Seconds",
                                         "40;;40 Seconds", "50;;50 Seconds",   "60;;1 Minute",     "300;;5 Minutes",
                                         "600;;10 Minutes", "900;;15 Minutes", "1200;;20 Minutes", "1800;;30 Minutes",
                                         "3600;;60 Minutes"};
    // Heating before a measurement offers only intervals of 15 minutes or more.
    priorIntervalList = QStringList{"0;;Disabled", "900;;15 Minutes", "1200;;20 Minutes", "1800;;30 Minutes",
                                    "3600;;60 Minutes"};
    measurementModeList = QStringList{"1;;Instantaneous Mode", "2;;Averaged Mode"};
}

QString mrxconfiguration::entryPart(const QString& entry, int part)
{
    return getComboBoxEntryPart(entry, part);
}

QString mrxconfiguration::valueForLabel(const QStringList& list, const QString& text)
{
    // Both sides are trimmed: " Averaged Mode " matches "2;;Averaged Mode" and returns "2".
    const QString wanted = text.trimmed();
    for (const QString& entry : list) {
        if (entryPart(entry, 1).trimmed() == wanted)
            return entryPart(entry, 0);
    }
    return MRX_LIST_ERROR;
}

QString mrxconfiguration::labelForValue(const QStringList& list, int value)
{
    return getComboBoxEntryText(&list, value, MRX_LIST_ERROR);
}

bool mrxconfiguration::hasLabel(const QStringList& list, const QString& text)
{
    // A label counts as present exactly when the value lookup does not answer the error text.
    return valueForLabel(list, text) != MRX_LIST_ERROR;
}

namespace {
QString labelAt(const QStringList& list, int index)
{
    // QStringList::value gives an empty entry for an index out of range, so the label is empty
    // rather than a crash.
    return mrxconfiguration::entryPart(list.value(index), 1);
}

int valueOf(const QStringList& list, const QString& label)
{
    // A label in no entry reads as 0, like any text that is not a number.
    return mrxconfiguration::valueForLabel(list, label).toInt();
}
} // namespace

QString mrxconfiguration::heatingModeLabelAt(int index) const { return labelAt(heatingModeList, index); }
QString mrxconfiguration::continuousIntervalLabelAt(int index) const { return labelAt(continuousIntervalList, index); }
QString mrxconfiguration::priorIntervalLabelAt(int index) const { return labelAt(priorIntervalList, index); }
QString mrxconfiguration::measurementModeLabelAt(int index) const { return labelAt(measurementModeList, index); }

int mrxconfiguration::heatingModeValue(const QString& label) const { return valueOf(heatingModeList, label); }
int mrxconfiguration::continuousIntervalValue(const QString& label) const
{
    return valueOf(continuousIntervalList, label);
}
int mrxconfiguration::priorIntervalValue(const QString& label) const { return valueOf(priorIntervalList, label); }
int mrxconfiguration::measurementModeValue(const QString& label) const { return valueOf(measurementModeList, label); }

QString mrxconfiguration::heatingModeLabel(int value) const { return labelForValue(heatingModeList, value); }
QString mrxconfiguration::continuousIntervalLabel(int value) const
{
    return labelForValue(continuousIntervalList, value);
}
QString mrxconfiguration::priorIntervalLabel(int value) const { return labelForValue(priorIntervalList, value); }
QString mrxconfiguration::measurementModeLabel(int value) const { return labelForValue(measurementModeList, value); }

// The pointer refers to this record's own list and lives as long as the record.
const QStringList* mrxconfiguration::intervalListFor(int heatingMode) const
{
    switch (heatingMode) {
    case MRX_HEATING_CONTINUOUS: return &continuousIntervalList;
    case MRX_HEATING_PRIOR: return &priorIntervalList;
    default: return nullptr;
    }
}

QString mrxHeaterPowerText(double wattsPerCm)
{
    // A heater length of 0 makes the division infinite, or NaN when the watts are 0 too; both end
    // here.
    if (!std::isfinite(wattsPerCm))
        return QStringLiteral("-- W/cm");
    // Example: 0.25 gives "0.250 W/cm", with the decimal sign of the locale.
    return GetLocaleStringFromDouble(wattsPerCm, 3) + " W/cm";
}

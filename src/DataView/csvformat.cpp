/*
 * Derives both CSV pairs from whether the locale groups digits with commas.
 */
#include "csvformat.h"

namespace {
bool groupsWithCommas(const QLocale& locale)
{
    return locale.groupSeparator() == QLatin1Char(',');
}
} // namespace

CsvFormat CsvFormat::local(const QLocale& locale)
{
    return {groupsWithCommas(locale) ? QLatin1Char(',') : QLatin1Char(';'), locale.decimalPoint()};
}

CsvFormat CsvFormat::alternate(const QLocale& locale)
{
    if (groupsWithCommas(locale))
        return {QLatin1Char(';'), QLatin1Char(',')};
    // Otherwise the alternate is "," with a decimal point.
    return {QLatin1Char(','), QLatin1Char('.')};
}

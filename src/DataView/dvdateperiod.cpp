/*
 * Turns a period code into the date-time range it covers and the overlay range before it, steps a
 * range back or forward by one period, and judges how a range lies against the span of the data.
 * periodRange tries the trailing-day periods first, then all time, then the calendar periods.
 */
#include "dvdateperiod.h"

namespace DV {

namespace {
const QTime dayStart(0, 0, 0);
const QTime dayEnd(23, 59, 59);

QDateTime startOf(const QDate& day)
{
    return QDateTime(day, dayStart, Qt::LocalTime);
}

QDateTime endOf(const QDate& day)
{
    return QDateTime(day, dayEnd, Qt::LocalTime);
}

// Ranges that end today and go back a number of days; the overlay is the
// same number of days earlier.
int trailingDays(int code)
{
    switch (code) {
    case PeriodDay: return 1;
    case PeriodSevenDays: return 7;
    case PeriodFourteenDays: return 14;
    case PeriodThirtyDays: return 30;
    case PeriodYearOfDays: return 365;
    // 0 for every other code, which periodRange reads as false and passes on.
    default: return 0;
    }
}

// Calendar ranges: the overlay is the calendar period before, up to the
// second before from.
bool calendarRange(int code, const QDate& today, DateRange& range, DateRange& overlay)
{
    QDate first;
    QDate last;
    switch (code) {
    case PeriodWeek:
        // Qt numbers Monday 1, so this is the Monday of today's week; on a Wednesday it goes back
        // two days.
        first = today.addDays(1 - today.dayOfWeek());
        last = first.addDays(6);
        overlay.from = startOf(first.addDays(-7));
        break;
    case PeriodFortnight:
        // The Monday of last week: on a Wednesday, 3 + 6 = 9 days back, so the fortnight ends this
        // Sunday.
        first = today.addDays(-(today.dayOfWeek() + 6));
        last = first.addDays(13);
        overlay.from = startOf(first.addDays(-14));
        break;
    case PeriodMonth:
        first = QDate(today.year(), today.month(), 1);
        last = first.addMonths(1).addDays(-1);
        overlay.from = startOf(first.addMonths(-1));
        break;
    case PeriodYear:
        first = QDate(today.year(), 1, 1);
        last = QDate(today.year(), 12, 31);
        overlay.from = startOf(first.addYears(-1));
        break;
    // Unknown codes return before writing, so both ranges keep their old values.
    default: return false;
    }
    range.from = startOf(first);
    range.to = endOf(last);
    // The overlay runs up to 23:59:59 of the day before from, so the two never share a second.
    overlay.to = range.from.addSecs(-1);
    return true;
}

// The length of one step of a period: days, months and years.
struct Step {
    int days = 0;
    int months = 0;
    int years = 0;
};

Step stepOf(int code)
{
    switch (code) {
    case PeriodDay: return {1, 0, 0};
    case PeriodSevenDays:
    case PeriodWeek: return {7, 0, 0};
    case PeriodFourteenDays:
    case PeriodFortnight: return {14, 0, 0};
    case PeriodThirtyDays: return {30, 0, 0};
    case PeriodYearOfDays: return {365, 0, 0};
    case PeriodMonth: return {0, 1, 0};
    case PeriodYear: return {0, 0, 1};
    default: return {};
    }
}

// Milliseconds between a range and the span; 0 when they meet.
qint64 gapToSpan(const DateRange& range, const QDateTime& spanStart, const QDateTime& spanEnd)
{
    if (range.to < spanStart)
        return range.to.msecsTo(spanStart);
    if (spanEnd < range.from)
        return spanEnd.msecsTo(range.from);
    return 0;
}
} // namespace

QDate systemToday()
{
    return QDate::currentDate();
}

int periodFromText(const QString& text)
{
    static const char* const texts[] = {"day",  "7 days", "14 days", "30 days",  "365 days", "week",
                                        "fortnight", "month",  "year",    "all time", "custom",   "headers"};
    const QString lower = text.toLower();
    // The i-th text gives code i + 1, so the list must keep the enum's order after PeriodNone.
    for (int i = 0; i < int(sizeof texts / sizeof texts[0]); ++i)
        if (lower == QLatin1String(texts[i]))
            return i + 1;
    return PeriodNone;
}

bool periodRange(int code, const QDate& today, DateRange& range, DateRange& overlay)
{
    // Example: 7 days on the 20th covers the 14th 00:00 to the 20th 23:59:59, its overlay the 7th
    // to the 13th.
    if (const int days = trailingDays(code)) {
        range.from = startOf(today.addDays(1 - days));
        range.to = endOf(today);
        overlay.from = range.from.addDays(-days);
        overlay.to = range.to.addDays(-days);
        return true;
    }
    if (code == PeriodAllTime) {
        range.from = startOf(QDate(1999, 1, 1));
        range.to = endOf(today);
        overlay = range;
        return true;
    }
    return calendarRange(code, today, range, overlay);
}

DateRange stepRange(int code, const QDateTime& from, const QDateTime& to, int direction)
{
    const Step step = stepOf(code);
    DateRange result{from, to};
    // The new to is counted from the new from, not from the given to. Example: a month from the
    // 1st of March, direction -1, gives the 1st of February to the 28th in a year without a leap
    // day.
    if (step.days) {
        result.from = from.addDays(direction * step.days);
        result.to = result.from.addDays(step.days - 1);
    } else if (step.months) {
        result.from = from.addMonths(direction * step.months);
        result.to = result.from.addMonths(step.months).addDays(-1);
    } else if (step.years) {
        result.from = from.addYears(direction * step.years);
        result.to = result.from.addYears(step.years).addDays(-1);
    }
    // An invalid to stays invalid; a valid one moves to 23:59:59, even for codes without a step.
    if (result.to.isValid())
        result.to.setTime(dayEnd);
    return result;
}

bool rangeOverlapsSpan(const QDateTime& from, const QDateTime& to, const QDateTime& spanStart,
                       const QDateTime& spanEnd)
{
    // Strict tests: an end equal to a span edge counts only by enclosing.
    const auto inside = [&](const QDateTime& when) { return spanStart < when && when < spanEnd; };
    return inside(from) || inside(to) || (from <= spanStart && spanEnd <= to);
}

bool isNearerToSpan(const DateRange& current, const DateRange& next, const QDateTime& spanStart,
                    const QDateTime& spanEnd)
{
    for (const QDateTime& when : {current.from, current.to, next.from, next.to, spanStart, spanEnd})
        if (!when.isValid())
            return false;
    // Overlap gives a gap of 0, so a next that reaches the span beats a current that does not;
    // equal gaps give false.
    return gapToSpan(next, spanStart, spanEnd) < gapToSpan(current, spanStart, spanEnd);
}

} // namespace DV

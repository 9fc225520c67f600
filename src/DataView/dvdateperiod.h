#ifndef TEV_DATAVIEW_DVDATEPERIOD_H
#define TEV_DATAVIEW_DVDATEPERIOD_H

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

// The spans of time the data viewer shows: the period codes of the period
// combo, the ranges they cover relative to today, and one step of a period
// back or forward. Every date-time is local time.
namespace DV {

enum PeriodCode {
    PeriodNone = 0,
    PeriodDay = 1,
    PeriodSevenDays = 2,
    PeriodFourteenDays = 3,
    PeriodThirtyDays = 4,
    PeriodYearOfDays = 5,
    PeriodWeek = 6,
    PeriodFortnight = 7,
    PeriodMonth = 8,
    PeriodYear = 9,
    PeriodAllTime = 10,
    PeriodCustom = 11,
    PeriodHeaders = 12,
};

// Today's date; tests hand in a fixed day instead of the machine's.
using TodayFunction = std::function<QDate()>;
QDate systemToday();

struct DateRange {
    QDateTime from;
    QDateTime to;
};

// The code of a period combo text, compared in lower case; 0 for any
// other text (the separator lines).
int periodFromText(const QString& text);

// The main range of a period and its overlay, the same length just
// before it. Custom, headers and unknown codes compute nothing.
bool periodRange(int code, const QDate& today, DateRange& range, DateRange& overlay);

// The range one period back (direction -1) or forward (+1) from the one
// starting at from; periods without a length keep from and to. The new to
// ends at 23:59:59.
DateRange stepRange(int code, const QDateTime& from, const QDateTime& to, int direction);

// True when the range reaches into the span of the data: its from or its
// to lies strictly inside, or it encloses the span.
bool rangeOverlapsSpan(const QDateTime& from, const QDateTime& to, const QDateTime& spanStart,
                       const QDateTime& spanEnd);

// True when the next range lies nearer the span than the current one: it
// reaches into the span, or the time between them is shorter. Steps from a
// range without data may go only this way.
bool isNearerToSpan(const DateRange& current, const DateRange& next, const QDateTime& spanStart,
                    const QDateTime& spanEnd);

} // namespace DV

#endif

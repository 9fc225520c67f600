#include "localzone.h"

#include <ctime>

namespace LocalZone {

namespace {
// The instants Qt converts with the zone's rules: from 1970 to the end of
// 2037 (its last time_t of 32 bits that it trusts).
constexpr qint64 firstQtMSecs = 0;
constexpr qint64 lastQtMSecs = qint64(2145916799) * 1000 + 999;

qint64 floorSeconds(qint64 msecs)
{
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

// Wider than the shift of summer time, narrower than the time between two of
// a zone's changes.
constexpr qint64 changeReach = qint64(3) * 3600 * 1000;

// No zone has moved its clock by more than a day (Samoa skipped one in
// 2011, Alaska's clock went back one in 1867): a stretch named twice is never
// longer.
constexpr qint64 longestShift = qint64(24) * 3600 * 1000;
} // namespace

qint64 offsetAt(qint64 utcMSecs)
{
    const time_t seconds = time_t(floorSeconds(utcMSecs));
    std::tm fields{};
    if (!localtime_r(&seconds, &fields))
        return 0;
    return qint64(fields.tm_gmtoff) * 1000;
}

bool inStretchNamedTwice(qint64 earlier, qint64 later)
{
    // Rows that step back further (a clock reset, a wrapped year) are
    // answered without a look at the zone.
    if (later - earlier >= longestShift)
        return false;
    qint64 from = earlier - changeReach;
    qint64 to = later + changeReach;
    const qint64 before = offsetAt(from);
    const qint64 after = offsetAt(to);
    if (before == after)
        return false;
    // The first instant of the new offset.
    while (to - from > 1) {
        const qint64 middle = from + (to - from) / 2;
        (offsetAt(middle) == before ? from : to) = middle;
    }
    const qint64 shift = after - before;
    const qint64 start = shift > 0 ? to : to + shift;
    const qint64 end = shift > 0 ? to + shift : to;
    return start <= earlier && later < end;
}

QDateTime dateTimeAt(qint64 utcMSecs)
{
    if (utcMSecs >= firstQtMSecs && utcMSecs <= lastQtMSecs)
        return QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::OffsetFromUTC, int(offsetAt(utcMSecs) / 1000));
}

} // namespace LocalZone

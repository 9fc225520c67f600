#ifndef TEV_DATAVIEW_TEVDATA_LOCALZONE_H
#define TEV_DATAVIEW_TEVDATA_LOCALZONE_H

#include <QDateTime>

// The computer's time zone as the C library knows it, for every year: Qt 5.15
// applies no summer time before 1970 and puts every change after 2037 on the
// dates of 2037, while rows of instrument files can lie anywhere in between
// and beyond.
namespace LocalZone {

// The offset from UTC in force at that instant, in milliseconds.
qint64 offsetAt(qint64 utcMSecs);

// The local date-time of an instant. Within the years Qt converts by the
// zone's rules it is a local time, as everywhere else; outside them it
// carries the offset the C library gives, so that it shows the clock time
// the rows were written with.
QDateTime dateTimeAt(qint64 utcMSecs);

// Whether the instants from earlier to later (UTC milliseconds) lie in one
// stretch of time that clock times name twice at a change of offset: after
// a change forward, the hour whose skipped clock times, read as standard
// time, are instants the moved clock names too; before a change back, the
// hour the clock shows again after it. Rows there come back to times
// already seen although no clock went wrong.
bool inStretchNamedTwice(qint64 earlier, qint64 later);

} // namespace LocalZone

#endif

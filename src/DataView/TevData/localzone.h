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

} // namespace LocalZone

#endif

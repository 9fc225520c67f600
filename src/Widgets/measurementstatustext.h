#ifndef TEV_WIDGETS_MEASUREMENTSTATUSTEXT_H
#define TEV_WIDGETS_MEASUREMENTSTATUSTEXT_H

#include <QString>

// The measurement-status texts the data tabs give the instrument window.

// The time to the next measurement: "1 hours 5 seconds " style, hours and
// minutes only when not 0, seconds always; every part ends in a blank.
QString measurementCountdownText(quint32 seconds);
// "Suspended until: HH:MM" for a time of day in seconds after midnight.
QString suspendedUntilText(quint32 secondsAfterMidnight);

#endif

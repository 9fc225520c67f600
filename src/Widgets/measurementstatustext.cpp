/*
 * Turns counts of seconds into the countdown and suspension texts a data tab shows, using only
 * integer division and remainders.
 */
#include "Widgets/measurementstatustext.h"

#include "Helper/utility.h"

QString measurementCountdownText(quint32 seconds)
{
    // Example: 3725 seconds gives 3725 / 3600 = 1 hour, (3725 % 3600) / 60 = 2 minutes and 5
    // seconds: "1 hours 2 minutes 5 seconds ".
    const quint32 hours = seconds / 3600;
    const quint32 minutes = (seconds % 3600) / 60;
    QString text;
    if (hours != 0)
        text += QString::number(hours) + " hours ";
    if (minutes != 0)
        text += QString::number(minutes) + " minutes ";
    return text + QString::number(seconds % 60) + " seconds ";
}

QString suspendedUntilText(quint32 secondsAfterMidnight)
{
    return "Suspended until: " + GetZeroPaddedString(secondsAfterMidnight / 3600, 2) + ":"
           + GetZeroPaddedString((secondsAfterMidnight % 3600) / 60, 2);
}

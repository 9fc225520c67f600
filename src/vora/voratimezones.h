#ifndef TEV_VORA_VORATIMEZONES_H
#define TEV_VORA_VORATIMEZONES_H

#include <QStringList>

// The time zones a hub can be given: first an empty entry (no zone given),
// then the zone names as the account service knows them, ordered by text
// with "_" sorting as a space. The text shown is the value sent.
QStringList voraTimezoneList();

#endif

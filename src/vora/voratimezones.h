#ifndef TEV_VORA_VORATIMEZONES_H
#define TEV_VORA_VORATIMEZONES_H

#include <QStringList>

class QComboBox;

// The time zones a hub can be given: first an empty entry (no zone given),
// then the zone names as the account service knows them, ordered by text
// with "_" sorting as a space. The text shown is the value sent.
QStringList voraTimezoneList();

// Fills a form's time-zone box with the list. Its open list shows the chosen
// zone dark on light grey: the white background the account forms give all
// their widgets would otherwise hide the highlighted entry.
void fillTimezoneBox(QComboBox* box);

#endif

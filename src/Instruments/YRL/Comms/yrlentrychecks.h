#ifndef TEV_INSTRUMENTS_YRL_COMMS_YRLENTRYCHECKS_H
#define TEV_INSTRUMENTS_YRL_COMMS_YRLENTRYCHECKS_H

// Checks of what the user gives the weather station's page before anything
// of it is stored or sent: a configuration file to load, the alarm
// receiver and the alarm refresh time. Each is false, with nothing written,
// for an entry that cannot be sent as it is.

#include <QByteArray>
#include <QString>

// A configuration file the user picked: readable, not larger than a cache
// may be, and saved for this model (its header names the model code).
bool checkYrlConfigurationFileToLoad(const QString& path, const QString& modelCode, QString* reason);
// An empty entry is "no receiver" (four zero bytes, as the page shows it);
// otherwise exactly eight hexadecimal digits.
bool readAlarmReceiverText(const QString& text, QByteArray* receiver);
// Seconds as a whole decimal number, not negative.
bool readRefreshTimeText(const QString& text, quint32* seconds);

#endif

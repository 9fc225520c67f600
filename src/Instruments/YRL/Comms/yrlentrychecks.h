#ifndef TEV_INSTRUMENTS_YRL_COMMS_YRLENTRYCHECKS_H
#define TEV_INSTRUMENTS_YRL_COMMS_YRLENTRYCHECKS_H

// Checks of what the user gives the weather station's page before anything
// of it is stored or sent: a configuration file to load, the alarm
// receiver, the alarm refresh time and the channel alarm thresholds. Each is false, with nothing written,
// for an entry that cannot be sent as it is.

#include <QByteArray>
#include <QString>

class cConfigWriter;

// A configuration file the user picked, as it was read: readable, not
// larger than a cache may be, and saved for this model (its header names
// the model code).
bool checkYrlConfigurationFileToLoad(cConfigWriter& file, const QString& modelCode, QString* reason);
// An empty entry is "no receiver" (four zero bytes, as the page shows it);
// otherwise exactly eight hexadecimal digits.
bool readAlarmReceiverText(const QString& text, QByteArray* receiver);
// The alarm refresh time the station takes, in seconds.
constexpr quint32 YRL_REFRESH_TIME_MIN = 60;
constexpr quint32 YRL_REFRESH_TIME_MAX = 3600;
// Seconds as a whole decimal number from 60 to 3600.
bool readRefreshTimeText(const QString& text, quint32* seconds);
// A channel alarm threshold: a finite number in the user's number format.
bool readAlarmThresholdText(const QString& text, float* value);

#endif

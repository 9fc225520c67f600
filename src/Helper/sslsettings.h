#ifndef TEV_HELPER_SSLSETTINGS_H
#define TEV_HELPER_SSLSETTINGS_H

#include <QSslConfiguration>
#include <QString>

// The TLS settings of the program's HTTPS clients: the peer's certificate and
// host name are always checked, against the system's authorities plus those
// of an optional CA file (PEM) whose path is the value of settingKey in the
// "general" preferences group. False, with a reason, when that file is named
// but holds no readable certificate; the configuration then trusts the
// system's authorities only.
bool GetSslConfigurationFromCaFileSetting(const QString& settingKey, QSslConfiguration* configuration,
                                          QString* error);

#endif

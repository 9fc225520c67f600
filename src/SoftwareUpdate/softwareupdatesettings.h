#ifndef TEV_SOFTWAREUPDATE_SOFTWAREUPDATESETTINGS_H
#define TEV_SOFTWAREUPDATE_SOFTWAREUPDATESETTINGS_H

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QObject;
class WebFileDownload;

// Where updates come from. The update server is a setting of the "general"
// preferences group with no value in the program: without it the program
// does not look for updates. The information file is fetched over HTTPS with
// the peer's certificate and host name checked against the system's
// authorities plus those of an optional CA file (PEM) named in the settings.
class cSoftwareUpdateSettings
{
public:
    // "host" or "host:port" of the update server.
    static const char* const SERVER_KEY;
    // Path of a PEM file with further trusted certificate authorities.
    static const char* const CA_FILE_KEY;
    // The information file's name at the root of the server.
    static const char* const INFORMATION_FILE_NAME;

    // The information file's address; empty when no valid server is set.
    static QUrl updateInformationUrl();

    // The TLS settings of the update downloads. False, with a reason, when the
    // CA file is named but holds no readable certificate.
    static bool sslConfiguration(QSslConfiguration* configuration, QString* error);
    // A downloader with those TLS settings; null, with the reason, when they
    // cannot be had.
    static WebFileDownload* newDownload(QObject* parent, QString* error);
};

#endif

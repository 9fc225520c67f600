/*
 * Builds the information file's HTTPS address from the server setting and creates downloaders with
 * the TLS settings taken from the CA-file setting.
 */
#include "softwareupdatesettings.h"

#include "webfiledownload.h"

#include "Helper/sslsettings.h"
#include "Helper/utility.h"

const char* const cSoftwareUpdateSettings::SERVER_KEY = "updateserver";
const char* const cSoftwareUpdateSettings::CA_FILE_KEY = "updatecafile";
const char* const cSoftwareUpdateSettings::INFORMATION_FILE_NAME = "qelSwW32.uinfo";

QUrl cSoftwareUpdateSettings::updateInformationUrl()
{
    const QString server = getGeneralSetting(SERVER_KEY, QString()).trimmed();
    if (server.isEmpty())
        return QUrl();
    // Only a host with an optional port is taken: anything that would change
    // the scheme, the user or the path is refused.
    QUrl url(QStringLiteral("https://") + server, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/"))
        || url.hasQuery() || url.hasFragment())
        return QUrl();
    url.setPath(QStringLiteral("/") + INFORMATION_FILE_NAME);
    return url;
}

bool cSoftwareUpdateSettings::sslConfiguration(QSslConfiguration* configuration, QString* error)
{
    return GetSslConfigurationFromCaFileSetting(CA_FILE_KEY, configuration, error);
}

WebFileDownload* cSoftwareUpdateSettings::newDownload(QObject* parent, QString* error)
{
    QSslConfiguration configuration;
    // Without TLS settings no downloader is made; the reason stays in error for the caller.
    if (!sslConfiguration(&configuration, error))
        return nullptr;
    auto* download = new WebFileDownload(parent);
    download->setSslConfiguration(configuration);
    return download;
}

#include "softwareupdatesettings.h"

#include "Helper/utility.h"

#include <QSslCertificate>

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
    *configuration = QSslConfiguration::defaultConfiguration();
    configuration->setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = getGeneralSetting(CA_FILE_KEY, QString()).trimmed();
    if (caFile.isEmpty())
        return true;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (authorities.isEmpty()) {
        *error = "The certificate authority file " + caFile + " holds no readable certificate.";
        return false;
    }
    configuration->addCaCertificates(authorities);
    return true;
}

/*
 * Builds the TLS configuration for the HTTPS clients from the system defaults with peer
 * verification on. It adds the authorities of the CA file named by a general setting when one is
 * given.
 */
#include "sslsettings.h"

#include "utility.h"

#include <QSslCertificate>

bool GetSslConfigurationFromCaFileSetting(const QString& settingKey, QSslConfiguration* configuration,
                                          QString* error)
{
    *configuration = QSslConfiguration::defaultConfiguration();
    configuration->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A blank or whitespace-only setting means the system's authorities alone.
    const QString caFile = getGeneralSetting(settingKey, QString()).trimmed();
    if (caFile.isEmpty())
        return true;
    // A missing or unreadable file and a file with no PEM certificate both give an empty list.
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (authorities.isEmpty()) {
        *error = "The certificate authority file " + caFile + " holds no readable certificate.";
        return false;
    }
    configuration->addCaCertificates(authorities);
    return true;
}

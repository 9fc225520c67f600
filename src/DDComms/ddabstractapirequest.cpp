/*
 * Shared machinery of the web-API clients. It reads the key and CA-file settings, builds Basic
 * credentials from the user name and the password enciphered with the key, and sets headers and
 * TLS checks on each request. connectReply hooks a reply's metadata, progress and readyRead
 * signals to a size check that can abort the reply and mark it with a dynamic property. It also
 * hooks the reply's finished, error and TLS-error signals to slots that log and re-emit.
 * slotReadyRead turns a marked reply into an empty readyRead and schedules every reply for
 * deletion once it has reported.
 */
#include "ddabstractapirequest.h"

#include "Helper/applicationmessagehandler.h"
#include "Helper/secretstore.h"
#include "Helper/sslsettings.h"
#include "Helper/stringcipher.h"
#include "Helper/utility.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

// The name of the key setting comes from the secret store; the CA-file setting is named here.
const char* const DDAbstractApiRequest::KEY_SETTING = secretstore::WebApiKeySetting;
const char* const DDAbstractApiRequest::CA_FILE_SETTING = "webapicafile";

namespace {

// A dynamic property on each reply, so every reply carries its own cut-off mark.
const char* const CutOffProperty = "tevReplyCutOff";

// Error texts of HTTP failures quote the address; its query stays out of the
// diagnostics.
QString errorTextWithoutQuery(const QNetworkReply* reply)
{
    QString text = reply->errorString();
    // Every occurrence of the full URL in the text is swapped for the URL without query and user
    // info; a text that quotes the URL in another form is left unchanged.
    text.replace(reply->url().toString(), reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    return text;
}

} // namespace

QString DDAbstractApiRequest::configuredKey()
{
    // The empty default leaves a client unconfigured.
    return getGeneralSetting(KEY_SETTING, QString());
}

DDAbstractApiRequest::DDAbstractApiRequest(const QString& key, const QString& baseUrl, QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_baseUrl(baseUrl)
    , m_key(key)
    , m_log(new LogClass("debug", this))
{
    QString error;
    // A CA file that fails is only warned about; the object is still built and requests still go
    // out.
    if (!GetSslConfigurationFromCaFileSetting(CA_FILE_SETTING, &m_sslConfiguration, &error))
        qWarning().noquote() << error;
}

void DDAbstractApiRequest::setCredentials(const QString& user, const QString& password)
{
    // The user name is kept even when no key is known.
    m_user = user;
    // Without the key there is nothing to encipher with: no credentials are
    // kept rather than a password enciphered with an empty phrase.
    m_storedPassword = isConfigured() ? EncryptString(password, m_key) : QString();
}

bool DDAbstractApiRequest::requireConfigured()
{
    if (isConfigured())
        return true;
    // Reports in the same order as a failed reply: the error first, then empty data.
    qWarning() << "The web API is not configured: the setting" << KEY_SETTING << "has no value";
    emit apiNetworkError();
    emit readyRead(QByteArray());
    return false;
}

// Base64 of user, colon, and enciphered password: for example, user "a" with stored "b" gives
// "Basic YTpi".
QByteArray DDAbstractApiRequest::authorizationHeader() const
{
    // UTF-8 whatever the process locale, so the header does not change with
    // the computer's settings.
    return "Basic " + (m_user + ":" + m_storedPassword).toUtf8().toBase64();
}

void DDAbstractApiRequest::setHeaders(QNetworkRequest* request, bool withAuthorization)
{
    // With no key, no Authorization header is set at all.
    if (withAuthorization && isConfigured()) {
        if (request->url().scheme() == QLatin1String("https"))
            request->setRawHeader("Authorization", authorizationHeader());
        else
            qWarning() << "Credentials are only sent over HTTPS; none sent to" << request->url().host();
    }
    // Set on every request, with or without a body.
    request->setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request->setSslConfiguration(m_sslConfiguration);
}

void DDAbstractApiRequest::setUrl(QUrl* url, const QUrlQuery& query)
{
    *url = QUrl(m_baseUrl, QUrl::TolerantMode);
    // setQuery replaces any query the base URL carried.
    url->setQuery(query);
}

void DDAbstractApiRequest::connectReply(QNetworkReply* reply)
{
    // A Content-Length header lets an oversized reply be stopped before its body is read. A
    // missing header reads as 0 and passes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        cutOffWhenTooLarge(reply, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    // bytesReceived is the running total, so the check sees the whole reply so far.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 bytesReceived) { cutOffWhenTooLarge(reply, bytesReceived); });
    // bytesAvailable counts only the unread bytes in the buffer.
    connect(reply, &QNetworkReply::readyRead, this,
            [this, reply] { cutOffWhenTooLarge(reply, reply->bytesAvailable()); });
    // abort also ends with finished, so a cut-off reply still reports once and is then deleted.
    connect(reply, &QNetworkReply::finished, this, &DDAbstractApiRequest::slotReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &DDAbstractApiRequest::slotError);
    connect(reply, &QNetworkReply::sslErrors, this, &DDAbstractApiRequest::slotSslErrors);
}

void DDAbstractApiRequest::slotReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // A cut-off reply reports empty data even when part of it had arrived.
    emit readyRead(reply->property(CutOffProperty).toBool() ? QByteArray() : reply->readAll());
    // Deleted later, because this slot runs inside the reply's own emission.
    reply->deleteLater();
}

// Stops the reply as soon as it announces or has brought more than the
// limit, so that nothing of it grows further in memory.
void DDAbstractApiRequest::cutOffWhenTooLarge(QNetworkReply* reply, qint64 bytes)
{
    // MaximumReplyBytes is 32 << 20, that is 33554432: a reply of exactly that size passes, one
    // byte more is cut off. The property check makes the warning and the abort happen only once,
    // although several signals report the size after it.
    if (bytes <= MaximumReplyBytes || reply->property(CutOffProperty).toBool())
        return;
    reply->setProperty(CutOffProperty, true);
    const QString text = QStringLiteral("The web API's reply is larger than %1 bytes and was cut off")
                             .arg(MaximumReplyBytes);
    qWarning().noquote() << text;
    m_log->writeToLog(text);
    // Abort raises errorOccurred, so slotError emits apiNetworkError before finished brings the
    // empty readyRead.
    reply->abort();
}

void DDAbstractApiRequest::slotError(QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const QString text = errorTextWithoutQuery(reply);
    qDebug() << "web API error" << int(error);
    qDebug().noquote() << text;
    // 0 when no HTTP response arrived.
    qDebug() << "HTTP status" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    emit apiNetworkError();
    m_log->writeToLog(QString::number(int(error)) + " " + text);
}

void DDAbstractApiRequest::slotSslErrors(QList<QSslError> sslerrors)
{
    qDebug() << "web API TLS errors" << sslerrors;
    // The errors are only logged and never ignored, so such a reply fails and goes on through
    // slotError.
    for (const QSslError& error : sslerrors)
        m_log->writeToLog(error.errorString());
}

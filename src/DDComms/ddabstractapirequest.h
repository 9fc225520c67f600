#ifndef TEV_DDCOMMS_DDABSTRACTAPIREQUEST_H
#define TEV_DDCOMMS_DDABSTRACTAPIREQUEST_H

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QUrlQuery>

class LogClass;
class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

// Base of the web-API clients. A subclass request: setUrl() with the
// endpoint's query, a QNetworkRequest on that URL, setHeaders(), the GET or
// POST on networkAccessManager(), connectReply(); then readyRead(QByteArray)
// follows, after apiNetworkError() when the request failed.
//
// The servers take Basic authorization made of the user name and the
// password enciphered by the string cipher with the web-API key. The key is
// a setting of the "general" preferences group with no value in the program;
// without it no credentials are built or sent and the clients are not
// configured. Replies are checked against the system's authorities plus an
// optional CA file named in the settings. Credentials are never logged.
class DDAbstractApiRequest : public QObject
{
    Q_OBJECT
public:
    static const char* const KEY_SETTING;
    static const char* const CA_FILE_SETTING;
    // A reply that announces or passes this size is cut off as it arrives
    // and reported as a failed request.
    static constexpr qint64 MaximumReplyBytes = 32 << 20;

    // The web-API key of the settings; empty when none is set. Every client
    // passes this one.
    static QString configuredKey();

    DDAbstractApiRequest(const QString& key, const QString& baseUrl, QObject* parent = nullptr);

    // A key is known, so requests can carry credentials.
    bool isConfigured() const { return !m_key.isEmpty(); }
    // Keeps the user name and the enciphered password, never the password.
    void setCredentials(const QString& user, const QString& password);

signals:
    void readyRead(QByteArray data);
    void apiNetworkError();

protected:
    // False, reported as a failed request (apiNetworkError() then an empty
    // readyRead()), when no key is configured; a subclass asks before it
    // sends.
    bool requireConfigured();
    // Content type "application/json" always; Basic authorization when asked,
    // configured, and the request goes over HTTPS. Also sets the TLS checks.
    void setHeaders(QNetworkRequest* request, bool withAuthorization);
    void setUrl(QUrl* url, const QUrlQuery& query);
    // Each reply reports once through the signals and is then released.
    void connectReply(QNetworkReply* reply);
    QNetworkAccessManager* networkAccessManager() const { return m_manager; }

private slots:
    void slotReadyRead();
    void slotError(QNetworkReply::NetworkError error);
    void slotSslErrors(QList<QSslError> sslerrors);

private:
    QByteArray authorizationHeader() const;
    void cutOffWhenTooLarge(QNetworkReply* reply, qint64 bytes);

    QNetworkAccessManager* m_manager;
    QString m_user;
    QString m_storedPassword;
    QString m_baseUrl;
    QString m_key;
    QSslConfiguration m_sslConfiguration;
    LogClass* m_log;
};

#endif

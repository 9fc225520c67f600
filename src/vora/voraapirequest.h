#ifndef TEV_VORA_VORAAPIREQUEST_H
#define TEV_VORA_VORAAPIREQUEST_H

#include "DDComms/ddabstractapirequest.h"

#include <QHash>
#include <QPair>

class QNetworkReply;

// True when the whole text is an e-mail address of the accepted form (any
// letter case; the last label of the domain has 2 to 4 letters).
bool IsValidEmailAddress(const QString& text);
// True when both texts are equal and at least 6 characters long; otherwise
// false with the reason in message ("Passwords must match." is checked first).
bool IsValidPassword(const QString& password, const QString& confirmation, QString& message);

// The client of the customer-account web service: one per account window,
// shared by all its pages and dialogs. Every value travels in the query
// (the service reads it there), percent-encoded so that "+", "&" and "="
// arrive as typed; passwords go enciphered with the web-API key. No address
// holding a query is written to a log, since the queries carry passwords,
// hub keys and e-mail addresses.
//
// Each operation returns the number of its request. The answer comes once as
// replied(number, operation, body), after failed(number) when the request
// failed; the base's readyRead() and apiNetworkError() are emitted as well.
// A client that is not configured (no host or no web-API key) sends nothing
// and answers every request, on the next turn of the event loop, as failed
// with an empty body.
class VoraApiRequest : public DDAbstractApiRequest
{
    Q_OBJECT
public:
    enum Operation {
        CreateAccount,
        UpdatePassword,
        UpdateEmail,
        GetAccount,
        AddHub,
        RemoveHub,
        UpdateHub,
        AddUser,
        RemoveUser,
        GenerateApiKey,
        ResetPassword,
    };
    Q_ENUM(Operation)

    static const char* const HOST_SETTING;
    static const char* const PATH;

    // The host of the settings ("name" or "name:port"); empty when none.
    static QString configuredHost();
    // What a user is told when the host or the web-API key has no value.
    static QString notConfiguredText();

    explicit VoraApiRequest(QObject* parent = nullptr);
    // For tests and tools: the key and the host given, not read from the
    // settings.
    VoraApiRequest(const QString& key, const QString& host, QObject* parent = nullptr);

    bool isAvailable() const { return isConfigured() && !host.isEmpty(); }

    int createAccount(const QString& hubSerial, const QString& hubKey, const QString& email, const QString& timezone);
    int updatePassword(const QString& newPassword);
    // The current password proves the change for this request only; the
    // stored credentials are left as they are.
    int updatePassword(const QString& newPassword, const QString& currentPassword);
    int updateEmail(const QString& email);
    int getAccount();
    int addHub(const QString& hubSerial, const QString& hubKey, const QString& timezone);
    int removeHub(const QString& hubSerial);
    int updateHub(const QString& hubSerial, const QString& hubKey, const QString& timezone);
    int addUser(const QString& username, const QString& password, const QString& email);
    int removeUser(const QString& username);
    // The removals confirmed with credentials typed for this one request;
    // the stored credentials are left as they are.
    int removeHub(const QString& hubSerial, const QString& confirmUser, const QString& confirmPassword);
    int removeUser(const QString& username, const QString& confirmUser, const QString& confirmPassword);
    int generateApiKey();
    int resetPassword(const QString& username, const QString& email);

signals:
    void replied(int request, VoraApiRequest::Operation operation, QByteArray data);
    void failed(int request, VoraApiRequest::Operation operation);

private:
    enum class Method { Get, Put, Post, Delete };
    enum class Authorization { Stored, None, Given };
    struct Send
    {
        Send(Operation operation, Method method, QString object, QList<QPair<QString, QString>> items,
             Authorization authorization = Authorization::Stored, QString user = QString(),
             QString password = QString())
            : operation(operation)
            , method(method)
            , object(std::move(object))
            , items(std::move(items))
            , authorization(authorization)
            , user(std::move(user))
            , password(std::move(password))
        {
        }

        Operation operation;
        Method method;
        QString object;
        QList<QPair<QString, QString>> items;
        Authorization authorization;
        QString user;
        QString password;
    };
    int send(const Send& request);
    QNetworkReply* post(Method method, const QNetworkRequest& request);
    void answerNotConfigured(int number, Operation operation);
    void handleReplyRead(QNetworkReply* reply, const QByteArray& data);
    void handleReplyError(QNetworkReply* reply);
    QString enciphered(const QString& password) const;

    QString host;
    QString key;
    int lastRequest = 0;
    QHash<QNetworkReply*, QPair<int, Operation>> pending;
};

#endif

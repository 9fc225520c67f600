/*
 * Builds and sends the requests of the customer-account web service and numbers them so that
 * callers can match each answer to its request. Each public operation fills a Send with its
 * operation, HTTP method, object and query items. send() then gives it the next number, encodes
 * the query, sets the authorization headers, posts it and files the reply in pending under that
 * number. Answers arrive through the base class's replyRead and replyError signals and are passed
 * on as replied or failed, carrying the number and the operation. When no service is configured,
 * send() still returns a number and answers it later with a failure. The e-mail and password
 * checks used by the account forms live here as well.
 */
#include "voraapirequest.h"

#include "Helper/stringcipher.h"
#include "Helper/utility.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// The general setting that holds the service host; notConfiguredText names it to the user.
const char* const VoraApiRequest::HOST_SETTING = "accountapihost";
// Put after the host to form the base URL of every request.
const char* const VoraApiRequest::PATH = "/vora/v0/index.php/";

bool IsValidEmailAddress(const QString& text)
{
    // Letters match in either case, and the whole text must be a single address whose last part
    // has two to four letters; an address ending in a six-letter last part is refused.
    static const QRegularExpression rule(
        QStringLiteral("\\A\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b\\z"), QRegularExpression::CaseInsensitiveOption);
    return rule.match(text).hasMatch();
}

bool IsValidPassword(const QString& password, const QString& confirmation, QString& message)
{
    // The match is checked before the length, so "abc" with "abd" gives the match message, not the
    // length one; the length counts QString characters.
    if (password != confirmation) {
        message = QStringLiteral("Passwords must match.");
        return false;
    }
    if (password.size() < 6) {
        message = QStringLiteral("Password must be at least 6 characters long.");
        return false;
    }
    return true;
}

QString VoraApiRequest::configuredHost()
{
    // Trimmed, so a setting of spaces alone counts as no host.
    return getGeneralSetting(HOST_SETTING, QString()).trimmed();
}

QString VoraApiRequest::notConfiguredText()
{
    return QStringLiteral("The customer-account service is not configured: the settings %1 and %2 need values.")
        .arg(QLatin1String(HOST_SETTING), QLatin1String(KEY_SETTING));
}

VoraApiRequest::VoraApiRequest(QObject* parent)
    : VoraApiRequest(configuredKey(), configuredHost(), parent)
{
}

// An empty host gives the base class an empty base URL; any other host is put between https and
// PATH.
VoraApiRequest::VoraApiRequest(const QString& key, const QString& host, QObject* parent)
    : DDAbstractApiRequest(key, host.isEmpty() ? QString() : QStringLiteral("https://") + host + QLatin1String(PATH),
                           parent)
    , host(host)
    , key(key)
{
    // Lets Operation travel through queued connections such as the deferred signals in
    // answerNotConfigured.
    qRegisterMetaType<VoraApiRequest::Operation>();
    connect(this, &DDAbstractApiRequest::replyRead, this, &VoraApiRequest::handleReplyRead);
    connect(this, &DDAbstractApiRequest::replyError, this, &VoraApiRequest::handleReplyError);
}

QString VoraApiRequest::enciphered(const QString& password) const
{
    // Without a key, the password field is sent empty rather than in clear.
    return key.isEmpty() ? QString() : EncryptString(password, key);
}

int VoraApiRequest::send(const Send& request)
{
    // Pre-increment, so the first number is 1 and 0 stays free to mean no request, as the handlers
    // below and the forms expect.
    const int number = ++lastRequest;
    // An unconfigured request still gets its number; the failure arrives later through
    // answerNotConfigured.
    if (!isAvailable()) {
        answerNotConfigured(number, request.operation);
        return number;
    }
    // Every value percent-encoded: the service decodes the query as a form,
    // where a bare "+" would read as a space.
    QStringList parts{QStringLiteral("object=") + QString::fromLatin1(QUrl::toPercentEncoding(request.object))};
    for (const auto& item : request.items)
        parts << item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    QUrl url;
    // setUrl gives the base URL with an empty query, which the next line replaces with the
    // prepared string.
    setUrl(&url, QUrlQuery());
    // StrictMode takes the prepared string as given, without tolerant-mode corrections.
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    QNetworkRequest networkRequest(url);
    // With Given, the user and password carried in this request are used instead of either stored
    // setting.
    switch (request.authorization) {
    case Authorization::Stored: setHeaders(&networkRequest, true); break;
    case Authorization::None: setHeaders(&networkRequest, false); break;
    case Authorization::Given: setHeaders(&networkRequest, request.user, request.password); break;
    }
    QNetworkReply* reply = post(request.method, networkRequest);
    // The reply is filed before connectReply, so its handlers can find the number.
    pending.insert(reply, qMakePair(number, request.operation));
    connectReply(reply);
    if (request.operation == ResetPassword)
        qDebug().noquote() << "password reset asked at" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return number;
}

QNetworkReply* VoraApiRequest::post(Method method, const QNetworkRequest& request)
{
    // Delete has no call of its own here and reaches deleteResource after the switch.
    switch (method) {
    case Method::Get: return networkAccessManager()->get(request);
    case Method::Put: return networkAccessManager()->put(request, QByteArray());
    case Method::Post: return networkAccessManager()->post(request, QByteArray());
    case Method::Delete: break;
    }
    return networkAccessManager()->deleteResource(request);
}

void VoraApiRequest::answerNotConfigured(int number, Operation operation)
{
    qWarning().noquote() << notConfiguredText();
    // Later, so that the caller knows the number before the answer comes.
    QTimer::singleShot(0, this, [this, number, operation] {
        // Listeners of the per-request signals and of the plain ones all see the failure; replied
        // carries empty data.
        emit failed(number, operation);
        emit apiNetworkError();
        emit replied(number, operation, QByteArray());
        emit readyRead(QByteArray());
    });
}

void VoraApiRequest::handleReplyRead(QNetworkReply* reply, const QByteArray& data)
{
    // take removes the entry; a reply that was never filed gives a default pair, and its number 0
    // is not emitted.
    const auto request = pending.take(reply);
    if (request.first != 0)
        emit replied(request.first, request.second, data);
}

void VoraApiRequest::handleReplyError(QNetworkReply* reply)
{
    // value, unlike take, leaves the entry in pending.
    const auto request = pending.value(reply);
    if (request.first != 0)
        emit failed(request.first, request.second);
}

int VoraApiRequest::createAccount(const QString& hubSerial, const QString& hubKey, const QString& email,
                                  const QString& timezone)
{
    // Uses Send's default authorization; the form sets the new account's credentials with
    // setCredentials before this call.
    return send({CreateAccount, Method::Put, QStringLiteral("account"),
                 {{QStringLiteral("hub_serial"), hubSerial},
                  {QStringLiteral("hub_key"), hubKey},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("timezone"), timezone}}});
}

int VoraApiRequest::updatePassword(const QString& newPassword)
{
    // The new password goes enciphered with the key, for the user that getUsername returns.
    return send({UpdatePassword, Method::Post, QStringLiteral("password"),
                 {{QStringLiteral("username"), getUsername()}, {QStringLiteral("password"), enciphered(newPassword)}}});
}

int VoraApiRequest::updatePassword(const QString& newPassword, const QString& currentPassword)
{
    // Same fields, but the request is authorized with the current password given here.
    return send({UpdatePassword, Method::Post, QStringLiteral("password"),
                 {{QStringLiteral("username"), getUsername()}, {QStringLiteral("password"), enciphered(newPassword)}},
                 Authorization::Given, getUsername(), currentPassword});
}

int VoraApiRequest::updateEmail(const QString& email)
{
    return send({UpdateEmail, Method::Post, QStringLiteral("email"),
                 {{QStringLiteral("username"), getUsername()}, {QStringLiteral("email"), email}}});
}

int VoraApiRequest::getAccount()
{
    return send({GetAccount, Method::Get, QStringLiteral("account"), {}});
}

int VoraApiRequest::addHub(const QString& hubSerial, const QString& hubKey, const QString& timezone)
{
    return send({AddHub, Method::Put, QStringLiteral("hub"),
                 {{QStringLiteral("hub_serial"), hubSerial},
                  {QStringLiteral("hub_key"), hubKey},
                  {QStringLiteral("timezone"), timezone}}});
}

int VoraApiRequest::removeHub(const QString& hubSerial)
{
    return send({RemoveHub, Method::Delete, QStringLiteral("hub"), {{QStringLiteral("hub_serial"), hubSerial}}});
}

int VoraApiRequest::removeHub(const QString& hubSerial, const QString& confirmUser, const QString& confirmPassword)
{
    // Authorized as the confirming user with the password typed for the confirmation.
    return send({RemoveHub, Method::Delete, QStringLiteral("hub"), {{QStringLiteral("hub_serial"), hubSerial}},
                 Authorization::Given, confirmUser, confirmPassword});
}

int VoraApiRequest::updateHub(const QString& hubSerial, const QString& hubKey, const QString& timezone)
{
    return send({UpdateHub, Method::Post, QStringLiteral("hub"),
                 {{QStringLiteral("hub_serial"), hubSerial},
                  {QStringLiteral("hub_key"), hubKey},
                  {QStringLiteral("timezone"), timezone}}});
}

int VoraApiRequest::addUser(const QString& username, const QString& password, const QString& email)
{
    // The new user's password is enciphered like the one in updatePassword.
    return send({AddUser, Method::Put, QStringLiteral("user"),
                 {{QStringLiteral("username"), username},
                  {QStringLiteral("password"), enciphered(password)},
                  {QStringLiteral("email"), email}}});
}

int VoraApiRequest::removeUser(const QString& username)
{
    return send({RemoveUser, Method::Delete, QStringLiteral("user"), {{QStringLiteral("username"), username}}});
}

int VoraApiRequest::removeUser(const QString& username, const QString& confirmUser, const QString& confirmPassword)
{
    return send({RemoveUser, Method::Delete, QStringLiteral("user"), {{QStringLiteral("username"), username}},
                 Authorization::Given, confirmUser, confirmPassword});
}

int VoraApiRequest::generateApiKey()
{
    return send({GenerateApiKey, Method::Post, QStringLiteral("apikey"), {}});
}

int VoraApiRequest::resetPassword(const QString& username, const QString& email)
{
    // Sent with no authorization, so the username and e-mail are the only things that identify the
    // account.
    return send({ResetPassword, Method::Post, QStringLiteral("reset_password"),
                 {{QStringLiteral("username"), username}, {QStringLiteral("email"), email}},
                 Authorization::None});
}

/*
 * Turns four hub-configuration calls into numbered requests over the base request class. Each
 * public call goes through send(), which hand-encodes the query, gets or posts through the base's
 * network manager and records the reply under its number in m_pending. The base's replyRead and
 * replyError come back into the two handlers, which map the reply pointer to its number for
 * replied() and failed(). When isAvailable() is false, send() still hands out a number and answers
 * it later.
 */
#include "twowaycommsapi.h"

#include "Helper/utility.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

const char* const TwoWayCommsApi::HOST_SETTING = "hubconfigapihost";
const char* const TwoWayCommsApi::PATH = "/plovadrine/config/v0/index.php";

QString TwoWayCommsApi::configuredHost()
{
    // Surrounding spaces are dropped, so a setting of only spaces counts as no host.
    return getGeneralSetting(HOST_SETTING, QString()).trimmed();
}

QString TwoWayCommsApi::notConfiguredText()
{
    return QStringLiteral("The hub-configuration service is not configured: the settings %1 and %2 need values.")
        .arg(QLatin1String(HOST_SETTING), QLatin1String(KEY_SETTING));
}

QByteArray TwoWayCommsApi::uploadBody(const QString& parentHub, const QString& instrumentSerial,
                                      const QByteArray& data)
{
    // fromLatin1 maps each byte to the character of the same value, e.g. byte 0xE9 to U+00E9, so
    // bytesFromByteString() gives back the same bytes.
    const QJsonObject object{{QStringLiteral("instrument_serial"), instrumentSerial},
                             {QStringLiteral("parenthub_serial"), parentHub},
                             {QStringLiteral("instrument_data"), QString::fromLatin1(data.constData(), data.size())}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray TwoWayCommsApi::bytesFromByteString(const QString& text, bool* ok)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool valid = true;
    for (const QChar character : text) {
        // Once a character above U+00FF is seen, valid stays false and the collected bytes are
        // discarded: "A" followed by U+00FF gives 0x41 0xFF with ok true, while "A" followed by
        // U+0100 gives an empty array with ok false.
        valid = valid && character.unicode() <= 0xFF;
        bytes.append(char(character.unicode() & 0xFF));
    }
    if (ok)
        *ok = valid;
    return valid ? bytes : QByteArray();
}

TwoWayCommsApi::TwoWayCommsApi(QObject* parent)
    : TwoWayCommsApi(configuredKey(), configuredHost(), parent)
{
}

// An empty host leaves the base address empty and makes isAvailable() false, so no request is
// sent.
TwoWayCommsApi::TwoWayCommsApi(const QString& key, const QString& host, QObject* parent)
    : DDAbstractApiRequest(key, host.isEmpty() ? QString() : QStringLiteral("https://") + host + QLatin1String(PATH),
                           parent)
    , m_host(host)
{
    connect(this, &DDAbstractApiRequest::replyRead, this, &TwoWayCommsApi::handleReplyRead);
    connect(this, &DDAbstractApiRequest::replyError, this, &TwoWayCommsApi::handleReplyError);
}

int TwoWayCommsApi::getInstruments()
{
    return send(Method::Get, {{QStringLiteral("object"), QStringLiteral("instruments")}});
}

int TwoWayCommsApi::getInstrument(const QString& serial)
{
    return send(Method::Get, {{QStringLiteral("object"), QStringLiteral("instrument")},
                              {QStringLiteral("serial"), serial}});
}

int TwoWayCommsApi::updateInstrument(const QString& parentHub, const QString& instrumentSerial,
                                     const QByteArray& data)
{
    return send(Method::Post, {{QStringLiteral("object"), QStringLiteral("instrument")}},
                uploadBody(parentHub, instrumentSerial, data));
}

int TwoWayCommsApi::forceExtract(const QString& parentHub, const QString& instrumentSerial)
{
    return send(Method::Post, {{QStringLiteral("object"), QStringLiteral("extract")},
                               {QStringLiteral("instrument_serial"), instrumentSerial},
                               {QStringLiteral("parenthub_serial"), parentHub}});
}

int TwoWayCommsApi::send(Method method, const QList<QPair<QString, QString>>& items, const QByteArray& body)
{
    // Numbers start at 1 because m_lastRequest starts at 0, which leaves 0 free to mean an unknown
    // reply in the handlers.
    const int number = ++m_lastRequest;
    if (!isAvailable()) {
        answerNotConfigured(number);
        return number;
    }
    // Percent-encoded by hand: the service decodes the query as a form,
    // where a bare "+" would read as a space.
    QStringList parts;
    // Keys are fixed literals and go unencoded; values are encoded except for unreserved
    // characters, e.g. serial "AB+1" becomes "AB%2B1".
    for (const auto& item : items)
        parts << item.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    QUrl url;
    setUrl(&url, QUrlQuery());
    // StrictMode takes the already encoded text as it is, in place of the empty query given to
    // setUrl().
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    QNetworkRequest request(url);
    setHeaders(&request, true);
    QNetworkReply* reply = method == Method::Get ? networkAccessManager()->get(request)
                                                 : networkAccessManager()->post(request, body);
    m_pending.insert(reply, number);
    connectReply(reply);
    // The queries name only serials; the credentials travel in the header.
    qDebug().noquote() << "hub-configuration request" << url.toString(QUrl::RemoveUserInfo);
    return number;
}

void TwoWayCommsApi::answerNotConfigured(int number)
{
    qWarning().noquote() << notConfiguredText();
    // Later, so that the caller knows the number before the answer comes.
    QTimer::singleShot(0, this, [this, number] {
        // Emitted in this order: failed, the base's network error, then replied and readyRead with
        // empty bodies; the request never enters m_pending.
        emit failed(number);
        emit apiNetworkError();
        emit replied(number, QByteArray());
        emit readyRead(QByteArray());
    });
}

void TwoWayCommsApi::handleReplyRead(QNetworkReply* reply, const QByteArray& data)
{
    // take() removes the entry, so replied() is emitted at most once per reply; an unknown reply
    // yields 0 and is ignored.
    const int number = m_pending.take(reply);
    if (number != 0)
        emit replied(number, data);
}

void TwoWayCommsApi::handleReplyError(QNetworkReply* reply)
{
    // value() leaves the entry in place, so a later replyRead for the same reply can still emit
    // replied() for the number.
    const int number = m_pending.value(reply);
    if (number != 0)
        emit failed(number);
}

/*
 * Client of the views web API built on DDAbstractApiRequest. Each public slot turns one operation
 * into a query, with a JSON body for updates, and passes it to send. send checks the
 * configuration, builds the URL and headers through the base class, starts the request with the
 * transfer timeout and hands the reply to connectReply. The host is fixed at construction and
 * determines the base URL; an empty host makes every call fail at once.
 */
#include "viewsapirequest.h"

#include "Helper/utility.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

const char* const ViewsApiRequest::HOST_SETTING = "viewsapihost";
const char* const ViewsApiRequest::PATH = "/dv/v0-4/index.php/";

namespace {

QString baseUrlFor(const QString& host)
{
    // An empty host gives an empty base URL rather than a URL with no host; send refuses such
    // requests before any URL is built.
    return host.isEmpty() ? QString() : QStringLiteral("https://") + host + QLatin1String(ViewsApiRequest::PATH);
}

} // namespace

QString ViewsApiRequest::configuredHost()
{
    // Surrounding whitespace is trimmed, so a host made only of spaces counts as having no value.
    return getGeneralSetting(HOST_SETTING, QString()).trimmed();
}

ViewsApiRequest::ViewsApiRequest(QObject* parent)
    : ViewsApiRequest(configuredKey(), configuredHost(), parent)
{
}

ViewsApiRequest::ViewsApiRequest(const QString& key, const QString& host, QObject* parent)
    : DDAbstractApiRequest(key, baseUrlFor(host), parent)
    , host(host)
{
}

QString ViewsApiRequest::notConfiguredText()
{
    return QStringLiteral("The cloud login is not configured: the settings %1 and %2 need values.")
        .arg(QLatin1String(HOST_SETTING), QLatin1String(KEY_SETTING));
}

void ViewsApiRequest::send(Method method, const QUrlQuery& query, const QByteArray& body)
{
    // Both signals are emitted so a caller waiting on readyRead gets an empty answer instead of
    // none.
    if (host.isEmpty()) {
        qWarning() << "The views web API is not configured: the setting" << HOST_SETTING << "has no value";
        emit apiNetworkError();
        emit readyRead(QByteArray());
        return;
    }
    if (!requireConfigured())
        return;
    QUrl url;
    setUrl(&url, query);
    QNetworkRequest request(url);
    setHeaders(&request, true);
    // A request that transfers no data for this long is ended by Qt's network layer.
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = nullptr;
    switch (method) {
    case Method::Get: reply = networkAccessManager()->get(request); break;
    case Method::Post: reply = networkAccessManager()->post(request, body); break;
    case Method::Delete: reply = networkAccessManager()->deleteResource(request); break;
    }
    connectReply(reply);
    // User info is stripped from the URL before it is logged.
    qDebug() << url.toString(QUrl::RemoveUserInfo);
}

void ViewsApiRequest::getInstruments()
{
    send(Method::Get, QUrlQuery{{QStringLiteral("object"), QStringLiteral("instruments")}});
}

void ViewsApiRequest::getViews()
{
    send(Method::Get, QUrlQuery{{QStringLiteral("object"), QStringLiteral("views")}});
}

void ViewsApiRequest::getView(QString viewKey)
{
    QUrlQuery query{{QStringLiteral("object"), QStringLiteral("view")}};
    query.addQueryItem(QStringLiteral("id"), viewKey);
    send(Method::Get, query);
}

void ViewsApiRequest::updateView(QByteArray viewBa, QString viewId, QDateTime dt, QString viewKey)
{
    QJsonObject view;
    view.insert(QStringLiteral("view_id"), viewId);
    // The view blob travels as Base64 text inside the JSON, and the date as text with no time
    // zone.
    view.insert(QStringLiteral("view_data"), QString::fromLatin1(viewBa.toBase64()));
    view.insert(QStringLiteral("view_date"), dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    view.insert(QStringLiteral("view_key"), viewKey);
    send(Method::Post, QUrlQuery{{QStringLiteral("object"), QStringLiteral("views")}},
         QJsonDocument(view).toJson(QJsonDocument::Indented));
}

void ViewsApiRequest::removeView(QString viewKey)
{
    QUrlQuery query{{QStringLiteral("object"), QStringLiteral("view")}};
    query.addQueryItem(QStringLiteral("id"), viewKey);
    send(Method::Delete, query);
}

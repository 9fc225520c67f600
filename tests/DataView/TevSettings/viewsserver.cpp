/*
 * Fakes the views web service for tests. The constructor installs handle as the HTTPS server's
 * request handler. handle routes each request by path, method and the object query item, checks
 * the Authorization header, appends a line to log, and builds the JSON body with listViews,
 * getView, storeView or removeView. Most answers then pass through withFault, which can delay
 * them, swap the body for HTML or withhold them, as faults says. The static tableJson, hubJson and
 * tablesReply helpers build the account reply that tests put in instrumentsReply.
 */
#include "viewsserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Wraps data in the service's envelope as compact JSON. Every reply built here says success true,
// so failure bodies are written out as literal JSON instead.
QByteArray reply(const QString& message, const QJsonObject& data)
{
    return QJsonDocument(QJsonObject{{"success", true}, {"message", message}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

QJsonObject ViewsServer::tableJson(const QString& name, const QString& serial, const QString& title,
                                   const QString& comment, const QString& columnTable, const QStringList& shownNames,
                                   const QDateTime& first, const QDateTime& last)
{
    // Column names are numbered from one: shownNames {"Temp", "Flow"} become columns v1 and v2,
    // both tagged with columnTable.
    QJsonArray columns;
    for (int c = 0; c < shownNames.size(); ++c)
        columns.append(QJsonObject{{"tableName", columnTable},
                                   {"columnName", "v" + QString::number(c + 1)},
                                   {"displayName", shownNames.at(c)}});
    // Both dates are converted to UTC before formatting, so minDate and maxDate are always UTC
    // text, whatever the spec of the QDateTime passed in.
    return QJsonObject{{"tableName", name},   {"serial", serial},
                       {"name", title},       {"comment", comment},
                       {"columns", columns},  {"minDate", viewDate(first.toUTC())},
                       {"maxDate", viewDate(last.toUTC())}};
}

QJsonObject ViewsServer::hubJson(const QString& key, const QJsonArray& tables, const QDateTime& start)
{
    // The serial is the key left-padded with zeros to five characters, so key "1" gives HUB00001.
    // rightJustified does not truncate by default, so a key of six characters is kept whole.
    return QJsonObject{{"serial", "HUB" + key.rightJustified(5, '0')},
                       {"key", key},
                       {"start", viewDate(start.toUTC())},
                       {"timezone", "Europe/Berlin"},
                       {"tables", tables}};
}

QByteArray ViewsServer::tablesReply(const QJsonObject& account, bool success, const QString& message)
{
    // Unlike reply, the caller chooses success and message here, so tests can build refusals such
    // as success false or a message other than TABLES.
    return QJsonDocument(QJsonObject{{"success", success}, {"message", message}, {"data", account}})
        .toJson(QJsonDocument::Compact);
}

ViewsServer::ViewsServer(TestHttpsServer* server, const QByteArray& authorization)
    : expectedAuthorization(authorization)
{
    // handle answers every request the server takes on this object, which the lambda captures by
    // pointer.
    server->setHandler([this](const TestHttpsServer::Request& request) { return handle(request); });
}

TestHttpsServer::Response ViewsServer::handle(const TestHttpsServer::Request& request)
{
    const QUrl url(request.path);
    const QUrlQuery query(url);
    // request.path carries the query as well; only this one endpoint path is served. Anything else
    // gets 404 before the authorization is looked at.
    if (url.path() != "/dv/v0-4/index.php/")
        return {404, "Not Found", true, -1};
    const QString object = query.queryItemValue("object");
    // The instruments request is the login itself. A wrong Authorization still gets a normal
    // response with a JSON refusal body, and that refusal goes through withFault like a success.
    if (request.method == "GET" && object == "instruments") {
        const bool accepted = request.header("Authorization") == expectedAuthorization;
        log.append(accepted ? "instruments" : "refused");
        return withFault("instruments",
                         accepted ? instrumentsReply : R"({"success":false,"message":"LOGIN FAILED"})");
    }
    // Every other object needs the expected Authorization. This 401 is returned directly, so no
    // configured fault ever applies to it.
    if (request.header("Authorization") != expectedAuthorization) {
        log.append("refused");
        return {401, R"({"success":false,"message":"Unauthorized"})", true, -1};
    }
    // queryItemValue gives an empty string when the id item is absent.
    const QString id = query.queryItemValue("id");
    if (request.method == "GET" && object == "views") {
        log.append("views");
        return withFault("views", listViews());
    }
    if (request.method == "GET" && object == "view") {
        log.append("view " + id);
        return withFault("view", getView(id));
    }
    if (request.method == "POST" && object == "views") {
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        // Key and id for the log line come from the JSON body. A body that is not a JSON object
        // yields empty strings, and storeView then stores it under a new id.
        log.append("update " + sent.value("view_key").toString() + " " + sent.value("view_id").toString());
        return withFault("update", storeView(request.body));
    }
    if (request.method == "DELETE" && object == "view") {
        log.append("delete " + id);
        return withFault("delete", removeView(id));
    }
    return {404, "Not Found", true, -1};
}

TestHttpsServer::Response ViewsServer::withFault(const QString& kind, const QByteArray& body) const
{
    TestHttpsServer::Response response{200, body, true, -1};
    // faults.value falls back to None for kinds never set. Late keeps the body and sets delayMs to
    // lateMs. NotJson replaces the body with an HTML page. NeverAnswer keeps the body but marks
    // the response never to be sent.
    switch (faults.value(kind, Fault::None)) {
    case Fault::None: break;
    case Fault::Late: response.delayMs = lateMs; break;
    case Fault::NotJson: response.body = "<html><body>Service unavailable</body></html>"; break;
    case Fault::NeverAnswer: response.neverAnswer = true; break;
    }
    return response;
}

QByteArray ViewsServer::listViews() const
{
    QJsonArray list;
    // QMap iterates in ascending key order, so views are listed sorted as strings: "100" comes
    // before "99". Dates here use viewsDate's T separator, while getView uses viewDate's space.
    for (auto view = views.constBegin(); view != views.constEnd(); ++view)
        list.append(QJsonObject{{"view_id", view.key()}, {"view_datemod", viewsDate(view->dateModified)}});
    return reply("VIEWS", QJsonObject{{"views", list}});
}

QByteArray ViewsServer::getView(const QString& id) const
{
    // An unknown id gets a success-false body, which withFault still wraps in a 200 response.
    if (!views.contains(id))
        return R"({"success":false,"message":"no such view"})";
    const View& view = views.value(id);
    return reply("GETVIEW", QJsonObject{{"view_id", id},
                                        {"view_datemod", viewDate(view.dateModified)},
                                        {"view_data", QString::fromLatin1(view.payload.toBase64())}});
}

QByteArray ViewsServer::storeView(const QByteArray& body)
{
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    QString id = sent.value("view_id").toString();
    // An id of "-1", an empty id or an id not yet stored takes a fresh number from nextId. nextId
    // starts at 100, so the first new view is "100" and the next "101". A known id is overwritten
    // in place.
    if (id == "-1" || !views.contains(id))
        id = QString::number(nextId++);
    // operator[] creates a default View when id is new.
    View& view = views[id];
    view.payload = QByteArray::fromBase64(sent.value("view_data").toString().toLatin1());
    // The text is parsed in the viewDate format and then marked UTC without shifting the clock
    // time. Text in any other format gives an invalid QDateTime.
    view.dateModified = QDateTime::fromString(sent.value("view_date").toString(), "yyyy-MM-dd HH:mm:ss");
    view.dateModified.setTimeSpec(Qt::UTC);
    view.key = sent.value("view_key").toString();
    return reply("UDPATEVIEW", QJsonObject{{"view_id", id}, {"local_key", view.key}});
}

QByteArray ViewsServer::removeView(const QString& id)
{
    // Removing an unknown id is not an error: the reply is the same envelope, with empty data.
    views.remove(id);
    return reply("DELETEVIEW", QJsonObject());
}

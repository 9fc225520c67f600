#ifndef TEV_TESTS_DATAVIEW_VIEWSSERVER_H
#define TEV_TESTS_DATAVIEW_VIEWSSERVER_H

#include "httpsserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>

// The views web API as the test's HTTPS server answers it: views kept in
// memory, Basic authorization checked, the service's JSON replies, and the
// faults a real service shows (late answers, bodies that are not JSON, no
// answer at all).
class ViewsServer
{
public:
    struct View
    {
        QDateTime dateModified;
        // The upload payload as the client sent it.
        QByteArray payload;
        QString key;
    };

    enum class Fault {
        None,
        Late,
        NotJson,
        NeverAnswer,
    };

    ViewsServer(TestHttpsServer* server, const QByteArray& authorization);

    QMap<QString, View> views;
    // The requests answered, in order: "instruments", "views", "view 5",
    // "update 0003 -1", "delete 5", "refused" for a wrong authorization.
    QStringList log;
    // A fault for every request of a kind ("instruments", "views", "view",
    // "update", "delete") until it is taken away.
    QMap<QString, Fault> faults;
    // The body of a successful instruments request (the account's hubs and
    // tables). A request with a wrong authorization gets a JSON refusal, as
    // a service that turns down a login.
    QByteArray instrumentsReply;
    int lateMs = 500;
    int nextId = 100;

    // The parts of an instruments reply: a table whose value columns v1..vN,
    // shown under the names given, lie in the SQL table columnTable; a hub
    // of tables; the reply around an account.
    static QJsonObject tableJson(const QString& name, const QString& serial, const QString& title,
                                 const QString& comment, const QString& columnTable, const QStringList& shownNames,
                                 const QDateTime& first, const QDateTime& last);
    static QJsonObject hubJson(const QString& key, const QJsonArray& tables, const QDateTime& start);
    static QByteArray tablesReply(const QJsonObject& account, bool success = true,
                                  const QString& message = QStringLiteral("TABLES"));

    static QString viewsDate(const QDateTime& utc) { return utc.toString("yyyy-MM-ddTHH:mm:ss"); }
    static QString viewDate(const QDateTime& utc) { return utc.toString("yyyy-MM-dd HH:mm:ss"); }

private:
    TestHttpsServer::Response handle(const TestHttpsServer::Request& request);
    QByteArray listViews() const;
    QByteArray getView(const QString& id) const;
    QByteArray storeView(const QByteArray& body);
    QByteArray removeView(const QString& id);
    TestHttpsServer::Response withFault(const QString& kind, const QByteArray& body) const;

    QByteArray expectedAuthorization;
};

#endif

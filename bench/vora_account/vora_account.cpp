// Times reading a large customer-account reply (200 hubs of 30 tables of 40
// columns, about 20 MB of JSON) into the account records and handing its
// hubs to the hub table, at 50, 100 and 200 hubs to show that the time grows
// in step with the reply. The argument sets the repetitions (default 5); the
// median is printed.
#include "benchsupport.h"
#include "vora/voraobject.h"
#include "vora/voratablemodels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {
constexpr int TablesPerHub = 30;
constexpr int ColumnsPerTable = 40;

QJsonObject makeTable(int hub, int table)
{
    const QString tableName = QStringLiteral("HUB%1_T%2").arg(hub, 5, 10, QLatin1Char('0')).arg(table);
    QJsonArray columns;
    for (int column = 0; column < ColumnsPerTable; ++column)
        columns.append(QJsonObject{{"tableName", tableName},
                                   {"columnName", QStringLiteral("ch%1").arg(column)},
                                   {"displayName", QStringLiteral("Channel %1 (mm)").arg(column)}});
    return QJsonObject{{"tableName", tableName},
                       {"serial", QStringLiteral("SFM1W%1").arg(table, 3, 10, QLatin1Char('0'))},
                       {"name", QStringLiteral("Tree %1").arg(table)},
                       {"comment", QStringLiteral("orchard block %1").arg(hub)},
                       {"columns", columns},
                       {"minDate", "2024-01-01 00:00:00"},
                       {"maxDate", "2026-12-01 23:50:00"}};
}

QByteArray makeReply(int hubCount)
{
    QJsonArray hubs;
    for (int hub = 0; hub < hubCount; ++hub) {
        QJsonArray tables;
        for (int table = 0; table < TablesPerHub; ++table)
            tables.append(makeTable(hub, table));
        hubs.append(QJsonObject{{"serial", QStringLiteral("HUB%1").arg(hub, 5, 10, QLatin1Char('0'))},
                                {"key", QStringLiteral("KEY%1").arg(hub, 5, 10, QLatin1Char('0'))},
                                {"start", "2024-01-01 09:00:00"},
                                {"timezone", "Europe/Berlin"},
                                {"tables", tables}});
    }
    const QJsonObject user{{"username", "anna"}, {"admin_level", "3"}, {"email", "anna@example.org"},
                           {"acc_id", "ACC0001"}, {"start", "2024-01-01 09:00:00"},
                           {"lastLogin", "2026-12-01 08:00:00"}, {"sqlid", "7"}, {"dataApiAccess", "1"}};
    const QJsonObject data{{"set_id", "7"}, {"user", user}, {"hubs", hubs}, {"subusers", QJsonArray{user}}};
    return QJsonDocument(QJsonObject{{"success", true}, {"message", "ACCOUNT"}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine().trimmed());
}

// Median seconds of reading the reply and filling the hub table.
double timeParse(const QByteArray& reply, int repetitions, int hubCount)
{
    QVector<double> seconds;
    for (int run = 0; run < repetitions; ++run) {
        VoraObject account;
        HubTableModel model;
        QElapsedTimer clock;
        clock.start();
        if (!account.parseAccount(reply))
            qFatal("the reply was not read");
        model.setHubs(account.getHubs());
        seconds.append(clock.nsecsElapsed() / 1e9);
        if (model.rowCount() != hubCount || account.hubs.last().tables.last().columns.size() != ColumnsPerTable)
            qFatal("the account was read incompletely");
    }
    return benchsupport::median(seconds);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 5);
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    for (int hubCount : {50, 100, 200}) {
        const QByteArray reply = makeReply(hubCount);
        const double seconds = timeParse(reply, repetitions, hubCount);
        std::printf("%3d hubs (%.1f MB reply): %.3f s median of %d, %.2f ms per hub\n", hubCount,
                    reply.size() / 1e6, seconds, repetitions, seconds * 1000 / hubCount);
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}

// Times reading a large customer-account reply (200 hubs of 30 tables of 40
// columns, about 20 MB of JSON) into the account records and handing its
// hubs to the hub table, at 50, 100 and 200 hubs, to show that the time
// grows in step with the reply. The argument sets the repetitions (default
// 5); the median is printed. Every run is checked to have read each hub,
// table and column of the reply, and the hub table to list every hub. The
// goal: the time per hub at 200 hubs at most kGrowthGoal times the time per
// hub at 50 (a step whose time grows with the square of the reply would make
// it four). Exit status: 1 when a reply was read incompletely, 2 when the
// goal is missed, 0 otherwise.
#include "benchsupport.h"
#include "verdict.h"
#include "vora/voraobject.h"
#include "vora/voratablemodels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <cstdio>

namespace {
constexpr int TablesPerHub = 30;
constexpr int ColumnsPerTable = 40;
constexpr double kGrowthGoal = 1.5;

QString hubSerial(int hub)
{
    return QStringLiteral("HUB%1").arg(hub, 5, 10, QLatin1Char('0'));
}

QString tableNameOf(int hub, int table)
{
    return QStringLiteral("HUB%1_T%2").arg(hub, 5, 10, QLatin1Char('0')).arg(table);
}

QJsonObject makeTable(int hub, int table)
{
    const QString tableName = tableNameOf(hub, table);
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
        hubs.append(QJsonObject{{"serial", hubSerial(hub)},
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

// The first way the account read differs from the reply made; empty when
// every hub, table and column is there.
QByteArray accountDifference(const VoraObject& account, int hubCount)
{
    if (account.hubs.size() != hubCount)
        return QByteArray::number(account.hubs.size()) + " hubs read of " + QByteArray::number(hubCount);
    for (int h = 0; h < hubCount; ++h) {
        const VoraHub& hub = account.hubs.at(h);
        if (hub.serial != hubSerial(h) || hub.tables.size() != TablesPerHub)
            return "hub " + QByteArray::number(h);
        for (int t = 0; t < TablesPerHub; ++t) {
            const VoraTable& table = hub.tables.at(t);
            if (table.tableName != tableNameOf(h, t) || table.columns.size() != ColumnsPerTable)
                return "hub " + QByteArray::number(h) + ", table " + QByteArray::number(t);
            for (int c = 0; c < ColumnsPerTable; ++c) {
                if (table.columns.at(c).columnName != QStringLiteral("ch%1").arg(c)
                    || table.columns.at(c).displayName != QStringLiteral("Channel %1 (mm)").arg(c))
                    return "hub " + QByteArray::number(h) + ", table " + QByteArray::number(t) + ", column "
                           + QByteArray::number(c);
            }
        }
    }
    return QByteArray();
}

// Median seconds of reading the reply and filling the hub table; each run
// checked.
double timeParse(const QByteArray& reply, int repetitions, int hubCount, benchsupport::Verdict& verdict)
{
    QVector<double> seconds;
    for (int run = 0; run < repetitions; ++run) {
        VoraObject account;
        HubTableModel model;
        QElapsedTimer clock;
        clock.start();
        const bool read = account.parseAccount(reply);
        model.setHubs(account.getHubs());
        seconds.append(clock.nsecsElapsed() / 1e9);
        const QByteArray where = QByteArray::number(hubCount) + " hubs, run " + QByteArray::number(run + 1) + ": ";
        verdict.check(read, where + "the reply was refused");
        verdict.check(model.rowCount() == hubCount, where + "the hub table lists "
                                                        + QByteArray::number(model.rowCount()) + " hubs");
        const QByteArray difference = accountDifference(account, hubCount);
        verdict.check(difference.isEmpty(), where + "read incompletely: " + difference);
    }
    return benchsupport::median(seconds);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 5);
    std::printf("load average before: %.2f\n", benchsupport::loadAverage());
    benchsupport::Verdict verdict;
    QMap<int, double> msPerHub;
    for (int hubCount : {50, 100, 200}) {
        const QByteArray reply = makeReply(hubCount);
        const double seconds = timeParse(reply, repetitions, hubCount, verdict);
        msPerHub.insert(hubCount, seconds * 1000 / hubCount);
        std::printf("%3d hubs (%.1f MB reply): %.3f s median of %d, %.2f ms per hub\n", hubCount,
                    reply.size() / 1e6, seconds, repetitions, msPerHub.value(hubCount));
    }
    const double growth = msPerHub.value(200) / msPerHub.value(50);
    verdict.judge("time per hub at 200 hubs " + QByteArray::number(growth, 'f', 2) +
            " times that at 50, goal at most " + QByteArray::number(kGrowthGoal, 'f', 1) + "; load average after " +
            QByteArray::number(benchsupport::loadAverage(), 'f', 2),
        growth <= kGrowthGoal);
    return verdict.finish();
}

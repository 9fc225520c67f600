// Loads a cellular hub's configuration, with its network map of 100 nodes of
// 10 links each (1,000 rows of the extended map), from the simulated hub's
// messages through the hub handler, as the worker does but without the line
// (the line is bench_hub_map_read's matter). Then times the configuration
// pages' and the dashboard tab's reload after a map read, each of which holds
// the instrument's data lock for its whole length, so the hub worker waits as
// long. The widgets are blanked before every run, outside the time, and
// checked after it against the simulated hub's record: the local map's rows
// (serial number, address, signal, logging tick), the extended map's rows
// (source, destination, signal, logging), the location, the cellular
// settings, and the dashboard's counts and location. Printed: the median,
// least and most time of each over the runs, beside the goal, and the
// machine's load. Exit status: 1 when the load fails or a run's pages show
// other than the hub holds, 2 when a median misses the goal, 0 otherwise.
//   bench_hub_pages [runs, default 20] [nodes, default 100] [links per node, default 10]
#include "benchsupport.h"
#include "hubsimloop.h"
#include "verdict.h"

#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Widgets/hubnetworkmapmodels.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "simhub.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double kGoalMs = 100.0; // a reload the user does not wait for
// The cellular model, whose pages are the most to reload.
const char* const kCellularModel = "D006";

using tevsim::SimHubLink;
using tevsim::SimHubNode;
using tevsim::SimHubRecord;

// The load's sequence, run against the hub's messages; false when it did
// not finish. The bound on its steps only stops a sequence that never ends.
bool loadFromHub(hubtest::HubRecord& record, tevsim::SimHubMessages& hub)
{
    const int nodes = hub.record().nodes.size();
    const int links = nodes > 0 ? hub.record().nodes.first().links.size() : 0;
    const int stepBound = 10000 + 20 * nodes * (links + 4);
    chHub handler(&record.instrument);
    const hubtest::SequenceRun run = hubtest::runSequence(
        record.instrument, hub,
        [&](int status, const StepOutputs& o) {
            return handler.loadConfiguration(status, o.code, o.payload, o.address, o.expectedReply, o.packetType,
                                             o.timeoutMs, o.acceptWrongReply, o.retries);
        },
        nullptr, stepBound);
    return run.result == STEP_FINISHED;
}

QString hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString fixed6(float value)
{
    return QString::number(double(value), 'f', 6);
}

const SimHubNode* nodeWithId(const SimHubRecord& hub, const QByteArray& id)
{
    for (const SimHubNode& node : hub.nodes) {
        if (node.id == id)
            return &node;
    }
    return nullptr;
}

// The hub's own node: the one with the hub's id, else the first.
const SimHubNode& ownNode(const SimHubRecord& hub)
{
    const SimHubNode* own = nodeWithId(hub, hub.hubId);
    return own ? *own : hub.nodes.first();
}

// A link's serial number as the tables show it: a link to another node
// shows that node's first address word.
QString shownSerial(const SimHubRecord& hub, const SimHubLink& link)
{
    const SimHubNode* target = (link.flags & 0x02) ? nodeWithId(hub, link.destination) : nullptr;
    return target ? hexText(target->word1) : QString::fromLatin1(link.serial);
}

bool logged(const SimHubLink& link)
{
    return link.flags & 0x04;
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Empty when the widget shows what the hub holds; else says both.
QByteArray textDifference(const QByteArray& what, const QString& shown, const QString& held)
{
    if (shown == held)
        return QByteArray();
    return what + " shows \"" + shown.toUtf8() + "\", the hub holds \"" + held.toUtf8() + "\"";
}

QString cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

QByteArray rowCountDifference(const QByteArray& table, int shown, int held)
{
    if (shown == held)
        return QByteArray();
    return table + " lists " + QByteArray::number(shown) + " rows, the hub holds " + QByteArray::number(held)
           + " links";
}

QByteArray loggingRowDifference(const QAbstractItemModel& model, int row, const SimHubRecord& hub,
                                const SimHubLink& link)
{
    const QByteArray where = "local map row " + QByteArray::number(row + 1) + ": ";
    QByteArray difference = textDifference(where + "serial number", cell(model, row, 0), shownSerial(hub, link));
    if (difference.isEmpty())
        difference = textDifference(where + "address", cell(model, row, 1), hexText(link.destination));
    if (difference.isEmpty())
        difference = textDifference(where + "signal", cell(model, row, 2), QString::number(link.signal));
    const bool ticked = model.data(model.index(row, HubLoggingTableModel::kLoggingColumn), Qt::CheckStateRole)
                            .toInt() == Qt::Checked;
    if (difference.isEmpty())
        difference = textDifference(where + "logging tick", yesNo(ticked), yesNo(logged(link)));
    return difference;
}

// The local map: one row per link of the hub's own node, in its order.
QByteArray loggingTableDifference(const QAbstractItemModel& model, const SimHubRecord& hub)
{
    const QList<SimHubLink>& links = ownNode(hub).links;
    QByteArray difference = rowCountDifference("the local map", model.rowCount(), links.size());
    for (int row = 0; row < links.size() && difference.isEmpty(); ++row)
        difference = loggingRowDifference(model, row, hub, links.at(row));
    return difference;
}

QByteArray mapRowDifference(const QAbstractItemModel& model, int row, const SimHubRecord& hub,
                            const SimHubNode& node, const SimHubLink& link)
{
    const QByteArray where = "extended map row " + QByteArray::number(row + 1) + ": ";
    QByteArray difference = textDifference(where + "source", cell(model, row, 0), hexText(node.word1));
    if (difference.isEmpty())
        difference = textDifference(where + "destination", cell(model, row, 1), shownSerial(hub, link));
    if (difference.isEmpty())
        difference = textDifference(where + "signal", cell(model, row, 2), QString::number(link.signal));
    if (difference.isEmpty())
        difference = textDifference(where + "logging", cell(model, row, 4), yesNo(logged(link)));
    return difference;
}

// The extended map: one row per link of every node, node by node.
QByteArray mapTableDifference(const QAbstractItemModel& model, const SimHubRecord& hub)
{
    int links = 0;
    for (const SimHubNode& node : hub.nodes)
        links += node.links.size();
    QByteArray difference = rowCountDifference("the extended map", model.rowCount(), links);
    int row = 0;
    for (const SimHubNode& node : hub.nodes) {
        for (const SimHubLink& link : node.links) {
            if (!difference.isEmpty())
                return difference;
            difference = mapRowDifference(model, row++, hub, node, link);
        }
    }
    return difference;
}

QString editText(const QWidget& page, const char* name)
{
    const auto* edit = page.findChild<QLineEdit*>(name);
    return edit ? edit->text() : QStringLiteral("(no field)");
}

// The first of the fields, each named beside the value the hub holds, whose
// text differs from that value.
QByteArray fieldsDifference(const QWidget& page, const QList<QPair<const char*, QString>>& fields)
{
    for (const auto& field : fields) {
        const QByteArray difference = textDifference(field.first, editText(page, field.first), field.second);
        if (!difference.isEmpty())
            return difference;
    }
    return QByteArray();
}

QByteArray cellularDifference(const QWidget& page, const SimHubRecord& hub)
{
    const auto* accessPoint = page.findChild<QComboBox*>("cbox_CarrierAccessPoint");
    const QByteArray difference =
        textDifference("cbox_CarrierAccessPoint", accessPoint ? accessPoint->currentText() : QStringLiteral("(none)"),
                       QString::fromLatin1(hub.accessPoint));
    if (!difference.isEmpty())
        return difference;
    return fieldsDifference(page, {{"txt_SimPin", QString::fromLatin1(hub.simPin)},
                                   {"txt_ApnUsername", QString::fromLatin1(hub.user)},
                                   {"txt_ApnPassword", QString::fromLatin1(hub.password)},
                                   {"txt_IMEI", QString::fromLatin1(hub.imei)},
                                   {"txt_ServerAddress", QString::fromLatin1(hub.server)},
                                   {"txt_ServerPort", QString::number(hub.port)}});
}

const QAbstractItemModel& tableModel(const QWidget& page, const char* name)
{
    return *page.findChild<QTableView*>(name)->model();
}

// The first way the configuration pages differ from the hub's record;
// empty when they show what it holds.
QByteArray pagesDifference(const w_HubConfiguration& page, const SimHubRecord& hub)
{
    QByteArray difference = loggingTableDifference(tableModel(page, "tableView_LoggedInstruments"), hub);
    if (difference.isEmpty())
        difference = mapTableDifference(tableModel(page, "tableView_NetworkMap"), hub);
    const SimHubNode& own = ownNode(hub);
    if (difference.isEmpty())
        difference = fieldsDifference(page, {{"txt_Latitude", fixed6(own.latitude)},
                                             {"txt_Longitude", fixed6(own.longitude)}});
    if (difference.isEmpty())
        difference = cellularDifference(page, hub);
    return difference;
}

QString labelText(const QWidget& tab, const char* name)
{
    const auto* label = tab.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("(no label)");
}

QByteArray dashboardDifference(const w_DataTabUi_Hub& tab, const SimHubRecord& hub)
{
    const SimHubNode& own = ownNode(hub);
    const int logging = int(std::count_if(own.links.cbegin(), own.links.cend(), logged));
    const QList<QPair<const char*, QString>> labels{
        {"lbl_DiscoveredCount", QStringLiteral("Discovered: %1").arg(own.links.size())},
        {"lbl_LoggingCount", QStringLiteral("Logging: %1").arg(logging)},
        {"lbl_Location", fixed6(own.latitude) + QStringLiteral(", ") + fixed6(own.longitude)}};
    for (const auto& label : labels) {
        const QByteArray difference = textDifference(label.first, labelText(tab, label.first), label.second);
        if (!difference.isEmpty())
            return difference;
    }
    return QByteArray();
}

// Empties what the check looks at, so that each run's check sees what that
// run's reload put there, not what the run before left.
void blankPages(w_HubConfiguration& page)
{
    auto* local = page.findChild<QTableView*>("tableView_LoggedInstruments")->model();
    auto* extended = page.findChild<QTableView*>("tableView_NetworkMap")->model();
    static_cast<HubLoggingTableModel*>(local)->setLinks({});
    static_cast<NetworkMapTableModel*>(extended)->setNetworkMap({});
    for (QLineEdit* edit : page.findChildren<QLineEdit*>())
        edit->clear();
    page.findChild<QComboBox*>("cbox_CarrierAccessPoint")->setEditText(QString());
}

void blankDashboard(w_DataTabUi_Hub& tab)
{
    for (const char* name : {"lbl_DiscoveredCount", "lbl_LoggingCount", "lbl_Location"})
        tab.findChild<QLabel*>(name)->clear();
}

struct Reload
{
    const char* name;
    std::function<void()> blank;
    std::function<void()> run;
    std::function<QByteArray()> difference;
};

// Times each run of the reload and checks after it, outside the time, that
// the widgets show what the hub holds.
QVector<double> timeChecked(int runs, const Reload& reload, benchsupport::Verdict& verdict)
{
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        reload.blank();
        QElapsedTimer clock;
        clock.start();
        reload.run();
        ms << double(clock.nsecsElapsed()) / 1e6;
        const QByteArray difference = reload.difference();
        verdict.check(difference.isEmpty(),
                      QByteArray(reload.name) + ", run " + QByteArray::number(i + 1) + ": " + difference);
        QCoreApplication::processEvents();
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int runs = benchsupport::repetitionsArgument(argc, argv, 20);
    const int nodes = argc > 2 ? qMax(1, atoi(argv[2])) : 100;
    const int links = argc > 3 ? qMax(1, atoi(argv[3])) : 10;

    // The parsers' developer lines (one per node read) would only bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    tevsim::SimHubMessages hub(SimHubRecord::sampleNetwork(nodes, links));
    hubtest::HubRecord record(QString::fromLatin1(kCellularModel));
    if (!loadFromHub(record, hub))
        benchsupport::endForDifferentWork("the load from the simulated hub did not finish");
    const SimHubRecord& held = hub.record();
    w_HubConfiguration page(nullptr, &record.instrument);
    w_DataTabUi_Hub dataTab(&record.instrument, nullptr);
    page.resize(1300, 650);
    page.show();
    dataTab.show();

    benchsupport::Verdict verdict;
    const QVector<double> pageMs = timeChecked(
        runs,
        {"configuration pages", [&] { blankPages(page); },
         [&] { page.configurationUpdated(true, HUB_REQUEST_READ_MAP); }, [&] { return pagesDifference(page, held); }},
        verdict);
    const QVector<double> tabMs = timeChecked(
        runs,
        {"dashboard tab", [&] { blankDashboard(dataTab); },
         [&] { dataTab.configurationUpdated(true, HUB_REQUEST_READ_MAP); },
         [&] { return dashboardDifference(dataTab, held); }},
        verdict);
    std::printf("hub pages reload after a map read, %d nodes x %d links (%d extended-map rows), %d runs\n", nodes,
                links, nodes * links, runs);
    std::printf("  configuration pages: %s (goal %.0f ms: %s)\n", benchsupport::spread(pageMs, "ms").constData(),
                kGoalMs,
                verdict.judge("configuration pages' reload within 100 ms", benchsupport::median(pageMs) <= kGoalMs));
    std::printf("  dashboard tab:       %s (goal %.0f ms: %s)\n", benchsupport::spread(tabMs, "ms").constData(),
                kGoalMs, verdict.judge("dashboard tab's reload within 100 ms", benchsupport::median(tabMs) <= kGoalMs));
    std::printf("  load average: %.2f\n", benchsupport::loadAverage());
    return verdict.finish();
}

// The network-map table models: the logging table of the own node's links
// and the extended map of every node's links, filled from a map read page
// by page from the simulated hub, and their headers, flags and check
// states.
#include "../Comms/hubsimloop.h"
#include "../Comms/hubtestsupport.h"

#include "HUB/Comms/chhub.h"
#include "HUB/Widgets/hubnetworkmapmodels.h"
#include "simhub.h"

#include <QSignalSpy>
#include <QtTest>

using hubtest::HubRecord;

namespace {

// Reads the simulated hub's map into the record through the hub handler.
void readMap(HubRecord& r, tevsim::SimHubMessages& hub)
{
    // The handler works on the record's instrument. Each step of the read-map sequence runs
    // against the simulated hub until the sequence ends.
    chHub handler(&r.instrument);
    const hubtest::SequenceRun run =
        hubtest::runSequence(r.instrument, hub, [&](int status, const StepOutputs& o) {
            // Every step's outputs are passed on unchanged: the code, payload and address sent,
            // the expected reply and packet type, the timeout, whether a wrong reply is accepted,
            // and the retry count.
            return handler.handleRequest(status, HUB_REQUEST_READ_MAP, o.code, o.payload, o.address,
                                         o.expectedReply, o.packetType, o.timeoutMs, o.acceptWrongReply, o.retries);
        });
    // If this check fails, it returns from this helper only. The calling test goes on and fails at
    // its own checks.
    QCOMPARE(run.result, int(STEP_FINISHED));
    QVERIFY(run.codes.size() > 3); // more than one page each of nodes and links
}

QString cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
    // An empty or invalid QVariant converts to an empty string, so a cell with no data compares
    // equal to "".
    return model.data(model.index(row, column), role).toString();
}

// Builds a link with a fixed signal strength of 61. Its serial number is made from the last five
// characters of the destination.
HubNetworkLink link(const QString& destination, bool logging, bool lastDiscovered = true)
{
    HubNetworkLink l;
    l.destinationId = destination;
    // For example, "20000001" gives "KLV00001".
    l.serialNumber = "KLV" + destination.right(5);
    l.logging = logging;
    l.lastDiscovered = lastDiscovered;
    l.signalStrength = 61;
    return l;
}

} // namespace

class tst_hubnetworkmapmodels : public QObject
{
    Q_OBJECT

private slots:
    void bothTablesFromAPagedMap();
    void headers();
    void loggingCheckStates();
    void setDataRefusesEverythingButTheCheckColumn();
    void emptyLinks();
    void replacingTheRowsAnnouncesALayoutChange();
};

// sampleNetwork(5, 3) gives five nodes with three links each. The logging table takes only the own
// node's three links, and the extended table takes all fifteen.
void tst_hubnetworkmapmodels::bothTablesFromAPagedMap()
{
    HubRecord r;
    tevsim::SimHubMessages hub(tevsim::SimHubRecord::sampleNetwork(5, 3));
    readMap(r, hub);
    const HubConfiguration& map = r.readBack();
    QCOMPARE(map.networkMap.size(), 5);

    HubLoggingTableModel logging;
    logging.setLinks(map.ownNode.links);
    QCOMPARE(logging.rowCount(), 3);
    QCOMPARE(logging.columnCount(), 5);
    // The own node is the first simulated node, and the logging rows keep its link order.
    const tevsim::SimHubNode& own = hub.record().nodes.first();
    for (int row = 0; row < 3; ++row) {
        const tevsim::SimHubLink& simLink = own.links.at(row);
        // The address column shows the raw destination bytes as upper-case hex.
        QCOMPARE(cell(logging, row, 1), QString(simLink.destination.toHex().toUpper()));
        QCOMPARE(cell(logging, row, 2), QString::number(simLink.signal));
        QCOMPARE(cell(logging, row, 3), map.ownNode.links.at(row).lastDiscoveredText());
        // Bit 0x04 of the simulated link's flags must come out as the check state of the logging
        // column.
        const bool logged = simLink.flags & 0x04;
        QCOMPARE(logging.data(logging.index(row, 4), Qt::CheckStateRole).toInt(),
                 int(logged ? Qt::Checked : Qt::Unchecked));
    }
    QCOMPARE(cell(logging, 1, 0), QString("KLV10001"));

    NetworkMapTableModel extended;
    extended.setNetworkMap(map.networkMap);
    // The extended table flattens the map into one row per link, in node order and then link
    // order: 5 × 3 = 15 rows.
    QCOMPARE(extended.rowCount(), 15);
    int row = 0;
    for (const HubNetworkNode& node : map.networkMap) {
        for (const HubNetworkLink& l : node.links) {
            // The source column repeats the owning node's addressWord1 on each of that node's
            // rows.
            QCOMPARE(cell(extended, row, 0), node.addressWord1);
            QCOMPARE(cell(extended, row, 1), l.serialNumber);
            QCOMPARE(cell(extended, row, 2), QString::number(l.signalStrength));
            QCOMPARE(cell(extended, row, 3), l.lastDiscoveredText());
            QCOMPARE(cell(extended, row, 4), QString(l.logging ? "Yes" : "No"));
            ++row;
        }
    }
    // Row 4 is node 1, link 1, because 1 × 3 + 1 = 4.
    QCOMPARE(cell(extended, 4, 1), QString("KLV10101")); // node 1, link 1
    QCOMPARE(cell(extended, 0, 4), QString("Yes"));
    QCOMPARE(cell(extended, 1, 4), QString("No"));
    // Rows in the extended table can be selected.
    QVERIFY(extended.flags(extended.index(0, 0)) & Qt::ItemIsSelectable);
}

// The two tables share columns 2 to 4 and differ in columns 0 and 1. Vertical headers, other roles
// and column 5 give no data.
void tst_hubnetworkmapmodels::headers()
{
    HubLoggingTableModel logging;
    NetworkMapTableModel extended;
    const QStringList loggingTitles{"Serial number", "RF Address", "RSSI", "Last discovered", "Logging"};
    const QStringList mapTitles{"Source", "Destination", "RSSI", "Last discovered", "Logging"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(logging.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), loggingTitles.at(i));
        QCOMPARE(extended.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), mapTitles.at(i));
    }
    QVERIFY(!logging.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    QVERIFY(!logging.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!extended.headerData(5, Qt::Horizontal, Qt::DisplayRole).isValid());
}

void tst_hubnetworkmapmodels::loggingCheckStates()
{
    HubLoggingTableModel logging;
    // The first link is neither logging nor last discovered, so its last-discovered column reads
    // "No".
    logging.setLinks({link("20000001", false, false), link("20000002", true)});
    QCOMPARE(cell(logging, 0, 3), QString("No"));
    // Only the logging column is checkable. The other columns are enabled but not editable.
    QCOMPARE(logging.flags(logging.index(0, 4)), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QCOMPARE(logging.flags(logging.index(0, 1)), Qt::ItemIsEnabled);
    // Partly checked counts as logged.
    QVERIFY(logging.setData(logging.index(0, 4), Qt::PartiallyChecked, Qt::CheckStateRole));
    QVERIFY(logging.rows().at(0).logging);
    QVERIFY(logging.setData(logging.index(1, 4), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!logging.rows().at(1).logging);
    // setAllLogging overwrites every row, whatever its earlier state.
    logging.setAllLogging(true);
    QCOMPARE(logging.rows().at(1).logging, true);
    QCOMPARE(logging.data(logging.index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    logging.setAllLogging(false);
    QCOMPARE(logging.data(logging.index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

// setData is accepted only for the check role, in column 4, on a row that exists. Index (3, 4) on
// a one-row model is invalid, and the row's logging stays false.
void tst_hubnetworkmapmodels::setDataRefusesEverythingButTheCheckColumn()
{
    HubLoggingTableModel logging;
    logging.setLinks({link("20000001", false)});
    for (int column = 0; column < 4; ++column)
        QVERIFY(!logging.setData(logging.index(0, column), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!logging.setData(logging.index(0, 4), Qt::Checked, Qt::DisplayRole));
    QVERIFY(!logging.setData(logging.index(3, 4), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!logging.rows().at(0).logging);
    QVERIFY(!logging.data(logging.index(0, 4), Qt::DisplayRole).isValid());
    QVERIFY(!logging.data(logging.index(0, 0), Qt::CheckStateRole).isValid());
    QVERIFY(!logging.data(logging.index(1, 0), Qt::DisplayRole).isValid());
}

// A node with no links adds no rows, so row 0 of the extended table belongs to the second node.
void tst_hubnetworkmapmodels::emptyLinks()
{
    HubLoggingTableModel logging;
    logging.setLinks({});
    QCOMPARE(logging.rowCount(), 0);
    HubNetworkNode lonely;
    lonely.addressWord1 = "C0DE0000";
    HubNetworkNode busy;
    busy.addressWord1 = "C0DE0002";
    busy.links = {link("20000001", true, false)};
    NetworkMapTableModel extended;
    extended.setNetworkMap({lonely, busy});
    QCOMPARE(extended.rowCount(), 1);
    QCOMPARE(cell(extended, 0, 0), QString("C0DE0002"));
    QCOMPARE(cell(extended, 0, 3), QString("No"));
    QVERIFY(!extended.data(extended.index(0, 0), Qt::EditRole).isValid());
}

// Each setLinks call sends exactly one layoutAboutToBeChanged and one layoutChanged, so two calls
// give two of each.
void tst_hubnetworkmapmodels::replacingTheRowsAnnouncesALayoutChange()
{
    HubLoggingTableModel logging;
    QSignalSpy about(&logging, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(&logging, &QAbstractItemModel::layoutChanged);
    logging.setLinks({link("20000001", true)});
    logging.setLinks({link("20000002", true), link("20000003", false)});
    QCOMPARE(about.count(), 2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(logging.rowCount(), 2);
    // Here the address column shows destinationId as given, with no hex conversion.
    QCOMPARE(cell(logging, 0, 1), QString("20000002"));
}

// QTEST_MAIN runs every private slot as a test. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(tst_hubnetworkmapmodels)
#include "tst_hubnetworkmapmodels.moc"

// The hub's dashboard tab: what it shows from the hub record after a load,
// a ping reply, the extra-information reply and a status poll, and what its
// buttons queue (push requests, hub requests) or open (configuration pages).
#include "../Comms/hubtestsupport.h"
#include "hubpagetestsupport.h"

#include "HUB/Comms/chhub.h"
#include "HUB/Comms/netmaprequestobject.h"
#include "HUB/Widgets/hubdashboard.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "scriptedprompt.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using familytest::takeRequests;
using hubtest::HubRecord;
using hubtest::takePushes;

// Fills the hub record's own-node information as a valid ping reply would: battery 3.95 V, SD code
// 0, a fixed hub clock and a known next file sync at 12:30. Only the two flags chosen by the
// caller change between calls, so a test can step the discovery or file-sync state one ping at a
// time.
Q_DECLARE_METATYPE(w_HubConfiguration::Page_t)

namespace {

// Looks the label up by object name at each call, so a check always reads the text the tab holds
// at that moment.
QString line(w_DataTabUi_Hub& tab, const char* name)
{
    return tab.findChild<QLabel*>(name)->text();
}

// Clicks the named child button as a user would, so the tab's own click handlers run and queue
// what they queue.
void click(w_DataTabUi_Hub& tab, const char* name)
{
    tab.findChild<QPushButton*>(name)->click();
}

void setPing(HubRecord& r, bool discovering, bool fileSyncing)
{
    HubInfoRecord& info = r.readBack().ownNode.hubInfo;
    info.valid = true;
    info.batteryVoltage = 3.95f;
    info.sdCode = 0;
    info.hubClock = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0));
    // The discovering and fileSyncing arguments land in flags 15 and 18; the tests below expect
    // the tab's discovery and file-sync lines to follow them.
    info.flags[15] = discovering;
    info.flags[18] = fileSyncing;
    info.nextFileSyncKnown = true;
    info.nextFileSync = QTime(12, 30, 0);
}

} // namespace

class tst_hubdatatab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadShowsCountsLocationAndCellular();
    void pingWithoutValidInformationChangesNothing();
    void discoveryFromClickToRunning();
    void fileSync();
    void firmwareDecidesWhereTheBatteryComesFrom();
    void cellularStatusPolls();
    void otherModelIgnoresStatusPolls();
    void cellularButtonsQueueRequestsTheTabHears();
    void failedConnectIsShown();
    void settingsButtonsOpenTheirPages_data();
    void settingsButtonsOpenTheirPages();

private:
    // Created in init and deleted in cleanup, so each test function starts with no messages;
    // failedConnectIsShown counts these messages to see which failures the tab reports.
    ScriptedPrompt* m_prompt = nullptr;
};

void tst_hubdatatab::init()
{
    m_prompt = new ScriptedPrompt();
}

void tst_hubdatatab::cleanup()
{
    delete m_prompt;
    m_prompt = nullptr;
}

// configurationLoaded draws the counts, the location and the model-dependent parts. The cellular
// model enables the connect button and shows temperature, while the D005 record below disables the
// button and hides both the temperature and external supply lines.
void tst_hubdatatab::loadShowsCountsLocationAndCellular()
{
    HubRecord r("D006", 211);
    r.readBack().hubModel = HubConfiguration::MODEL_CELLULAR;
    r.readBack().discoveredCount = 4;
    r.readBack().loggingCount = 2;
    r.readBack().ownNode.latitude = -37.5f;
    r.readBack().ownNode.longitude = 145.25f;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    tab.configurationLoaded();
    QCOMPARE(line(tab, "lbl_DiscoveryState"), QString("No discovery"));
    QCOMPARE(line(tab, "lbl_DiscoveredCount"), QString("Discovered: 4"));
    QCOMPARE(line(tab, "lbl_LoggingCount"), QString("Logging: 2"));
    // Latitude -37.5 and longitude 145.25 are each shown with six decimals, joined by a comma and
    // a space.
    QCOMPARE(line(tab, "lbl_Location"), QString("-37.500000, 145.250000"));
    QVERIFY(tab.findChild<QPushButton*>("btn_CellularConnect")->isEnabled());
    QVERIFY(!tab.findChild<QLabel*>("lbl_Temperature")->isHidden());

    HubRecord other("D005", 210);
    other.readBack().hubModel = HubConfiguration::MODEL_D005;
    w_DataTabUi_Hub otherTab(&other.instrument, nullptr);
    otherTab.configurationLoaded();
    QVERIFY(!otherTab.findChild<QPushButton*>("btn_CellularConnect")->isEnabled());
    QVERIFY(otherTab.findChild<QLabel*>("lbl_Temperature")->isHidden());
    QVERIFY(otherTab.findChild<QLabel*>("lbl_External")->isHidden());
}

// This record is never given a ping reply through setPing, so the ping handler leaves the SD,
// discovery and battery lines at their initial texts.
void tst_hubdatatab::pingWithoutValidInformationChangesNothing()
{
    HubRecord r;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_Sd"), QString("SD: N/A"));
    QCOMPARE(line(tab, "lbl_DiscoveryState"), QString("N/A"));
    QCOMPARE(line(tab, "lbl_Battery"), QString("Battery: ..V"));
}

// The discover button queues exactly one PUSH_DISCOVER push with an empty payload and no hub
// request. It shows "Starting discovery" at once, before any reply.
void tst_hubdatatab::discoveryFromClickToRunning()
{
    HubRecord r;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    click(tab, "btn_Discover");
    QCOMPARE(line(tab, "lbl_DiscoveryState"), QString("Starting discovery"));
    const QList<HubPushQueueEntry> pushes = takePushes(r.readBack());
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().type, int(PUSH_DISCOVER));
    QVERIFY(pushes.first().payload.isEmpty());
    QVERIFY(takeRequests(r.instrument).isEmpty());

    // A ping whose discovering flag is still clear does not end the starting state. Only a ping
    // with the flag set moves it to "Discovering...", and the next ping with the flag clear ends
    // at "No discovery".
    setPing(r, false, false);
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_DiscoveryState"), QString("Starting discovery"));
    setPing(r, true, false);
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_DiscoveryState"), QString("Discovering..."));
    setPing(r, false, false);
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_DiscoveryState"), QString("No discovery"));
    // The same ping also drives the SD and battery lines: code 0 reads as OK and 3.95 is shown
    // with two decimals.
    QCOMPARE(line(tab, "lbl_Sd"), QString("SD: OK"));
    QCOMPARE(line(tab, "lbl_Battery"), QString("Battery: 3.95 V"));
}

// The file-sync line steps through requested, running, finished, then OK. The button queues push
// type 11, and a ping while not syncing keeps "requested". The start and return of push 11 give
// "running" and "finished", and only the next ping shows "OK" with the next sync time.
void tst_hubdatatab::fileSync()
{
    HubRecord r;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    click(tab, "btn_FileSync");
    const QList<HubPushQueueEntry> pushes = takePushes(r.readBack());
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().type, 11);
    setPing(r, false, false);
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_FileSyncState"), QString("File sync requested"));
    tab.sl_PushStarted(11);
    QCOMPARE(line(tab, "lbl_FileSyncState"), QString("File sync running"));
    tab.sl_PushReturned(11);
    QCOMPARE(line(tab, "lbl_FileSyncState"), QString("File sync finished"));
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_FileSyncState"), QString("File sync OK"));
    QCOMPARE(line(tab, "lbl_NextFileSync"), "Next: " + QTime(12, 30).toString(Qt::TextDate));
    // Once the next sync time is marked unknown, the ping reports the sync as disabled and the
    // next-time line falls back to N/A.
    r.readBack().ownNode.hubInfo.nextFileSyncKnown = false;
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_FileSyncState"), QString("File sync disabled"));
    QCOMPARE(line(tab, "lbl_NextFileSync"), QString("Next: N/A"));
}

// For this model and second constructor argument, the ping's battery voltage is not used, so the
// line stays "..V". The battery comes from the extra-information reply instead, which also fills
// temperature and external supply, each with two decimals.
void tst_hubdatatab::firmwareDecidesWhereTheBatteryComesFrom()
{
    HubRecord r("D005", 211);
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    setPing(r, false, false);
    tab.sl_PushReturned(PUSH_PING);
    QCOMPARE(line(tab, "lbl_Battery"), QString("Battery: ..V"));
    HubNodeExtraInfo& extra = r.readBack().ownNode.extraInfo;
    extra.batteryVoltage = 3.6f;
    extra.temperature = 24.5f;
    extra.externalSupply = 12.2f;
    tab.sl_PushReturned(PUSH_EXTRA_INFO);
    QCOMPARE(line(tab, "lbl_Battery"), QString("Battery: 3.60 V"));
    QCOMPARE(line(tab, "lbl_Temperature"), QString("Temperature: 24.50 deg.C"));
    QCOMPARE(line(tab, "lbl_External"), QString("External: 12.20 V"));
}

// Each status poll recomputes both cellular lines from the record. With no access point, server or
// port set, it reports an error. With all three set it shows "Cellular OK" and the next upload
// time, and status-word bits 2 and 3 give "Dialout requested" and "Dialout active".
void tst_hubdatatab::cellularStatusPolls()
{
    HubRecord r("D006");
    HubConfiguration& hub = r.readBack();
    hub.hubModel = HubConfiguration::MODEL_CELLULAR;
    hub.ownNode.hubInfo.nextCellularUpload = QTime(11, 0);
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    // No access point, server or port: an error at every poll.
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Cellular error"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), QString("Check settings"));
    hub.cellularSettings.accessPointName = "internet";
    hub.cellularSettings.serverAddress = "cloud.example.org";
    hub.cellularSettings.serverPort = 8010;
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Cellular OK"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), "Next: " + QTime(11, 0).toString(Qt::TextDate));
    hub.cellularStatus.statusWord = 1u << 2;
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Dialout requested"));
    hub.cellularStatus.statusWord = 1u << 3;
    // A signal strength of 71 is shown negated, as "RSSI: -71dB", while the dialout is active.
    hub.cellularStatus.signalStrength = 71;
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Dialout active"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), QString("RSSI: -71dB"));
}

// For the D005 model, neither configurationLoaded nor a later status poll touches the cellular
// lines, so both stay at N/A.
void tst_hubdatatab::otherModelIgnoresStatusPolls()
{
    HubRecord r("D005");
    r.readBack().hubModel = HubConfiguration::MODEL_D005;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    tab.configurationLoaded();
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("N/A"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), QString("N/A"));
}

// Connect and disconnect change the lines at once, before any reply arrives. After disconnect, the
// next poll judges the settings again and, since all three are set, shows "Cellular OK".
void tst_hubdatatab::cellularButtonsQueueRequestsTheTabHears()
{
    HubRecord r("D006");
    HubConfiguration& hub = r.readBack();
    hub.hubModel = HubConfiguration::MODEL_CELLULAR;
    hub.cellularSettings.accessPointName = "internet";
    hub.cellularSettings.serverAddress = "cloud.example.org";
    hub.cellularSettings.serverPort = 8010;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    click(tab, "btn_CellularConnect");
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Dialout requested"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), QString("Initialising..."));
    tab.sl_ContinuousUpdated(); // the connect flag holds the requested state
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Dialout requested"));
    click(tab, "btn_CellularDisconnect");
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Dialout finished"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), QString("Disconnecting..."));
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Cellular OK"));
    click(tab, "btn_CellularTest");
    const QList<familytest::Queued> requests = takeRequests(r.instrument);
    // The three clicks queue three hub requests in click order: connect, disconnect, then test.
    // Each is tagged for the data tab signal, none is continuous, and no push is added.
    QCOMPARE(requests.size(), 3);
    const int kinds[] = {HUB_REQUEST_CELLULAR_CONNECT, HUB_REQUEST_CELLULAR_DISCONNECT, HUB_REQUEST_CELLULAR_TEST};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(requests.at(i).type, HUB_REQUEST_TYPE);
        QCOMPARE(requests.at(i).request, kinds[i]);
        QCOMPARE(requests.at(i).signal, int(REQUEST_SIGNAL_DATA_TAB));
        QVERIFY(!requests.at(i).continuous);
    }
    QVERIFY(!hub.hasPushRequest());
}

// A successful connect reply shows no message and keeps the requested state. A failed one shows
// one "Cellular Request Failed" message and sets both lines to the error texts.
void tst_hubdatatab::failedConnectIsShown()
{
    HubRecord r("D006");
    r.readBack().hubModel = HubConfiguration::MODEL_CELLULAR;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    click(tab, "btn_CellularConnect");
    tab.requestHandled(true, HUB_REQUEST_CELLULAR_CONNECT);
    QVERIFY(m_prompt->messages.isEmpty());
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Dialout requested"));
    click(tab, "btn_CellularConnect");
    tab.requestHandled(false, HUB_REQUEST_CELLULAR_CONNECT);
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Cellular Request Failed"));
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Cellular error"));
    QCOMPARE(line(tab, "lbl_CellularDetail"), QString("Request failed"));
    // The connect flag is gone: the next poll judges the settings again.
    r.readBack().cellularSettings.accessPointName = "internet";
    r.readBack().cellularSettings.serverAddress = "cloud.example.org";
    r.readBack().cellularSettings.serverPort = 8010;
    tab.sl_ContinuousUpdated();
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Cellular OK"));
    tab.requestHandled(false, HUB_REQUEST_WRITE_CELLULAR); // not this tab's
    QCOMPARE(m_prompt->messages.size(), 1);
    // Neither is a failure of a request it did not queue, nor a second end.
    tab.requestHandled(false, HUB_REQUEST_CELLULAR_CONNECT);
    tab.requestHandled(false, HUB_REQUEST_CELLULAR_TEST);
    QCOMPARE(m_prompt->messages.size(), 1);
    // Test and disconnect are both pending here. The test's success adds no message, while the
    // disconnect's failure adds the second one and puts the error state back.
    click(tab, "btn_CellularTest");
    click(tab, "btn_CellularDisconnect");
    tab.requestHandled(true, HUB_REQUEST_CELLULAR_TEST);
    tab.requestHandled(false, HUB_REQUEST_CELLULAR_DISCONNECT);
    QCOMPARE(m_prompt->messages.size(), 2);
    QCOMPARE(line(tab, "lbl_CellularState"), QString("Cellular error"));
}

// Each row pairs a settings button's object name with the configuration page it should request.
void tst_hubdatatab::settingsButtonsOpenTheirPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("location") << "btn_LocationSettings" << int(w_HubConfiguration::PageLocation);
    QTest::newRow("instruments") << "btn_DiscoverSettings" << int(w_HubConfiguration::PageNetworkMap);
    QTest::newRow("cellular") << "btn_CellularSettings" << int(w_HubConfiguration::PageCellular);
    QTest::newRow("file sync") << "btn_FileSyncSettings" << int(w_HubConfiguration::PageFileSync);
}

// A settings button first switches the active tab to index 2 and then requests the row's page; it
// queues neither a hub request nor a push.
void tst_hubdatatab::settingsButtonsOpenTheirPages()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    HubRecord r;
    w_DataTabUi_Hub tab(&r.instrument, nullptr);
    QList<int> order; // tab first, then page
    // The tab index is logged plus 100, so the tab entry reads as 102 in the expected list, ahead
    // of the page value.
    connect(&tab, &w_DataTabUi_Hub::activeTabChanged, this, [&](int idx) { order << 100 + idx; });
    connect(&tab, &w_DataTabUi_Hub::configPageRequested, this, [&](w_HubConfiguration::Page_t p) { order << p; });
    click(tab, button.toLatin1().constData());
    QCOMPARE(order, (QList<int>{102, page}));
    QVERIFY(takeRequests(r.instrument).isEmpty());
    QVERIFY(!r.readBack().hasPushRequest());
    // The SMS settings stay disabled; its id still opens the SMS page.
    order.clear();
    tab.handle_dashboardClicked(HubDashboard::BTN_SMS_SETTINGS);
    QCOMPARE(order, (QList<int>{102, int(w_HubConfiguration::PageSms)}));
}

QTEST_MAIN(tst_hubdatatab)
#include "tst_hubdatatab.moc"

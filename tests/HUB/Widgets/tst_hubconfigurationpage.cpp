// The hub's configuration pages offscreen, through their forms: the
// location and cellular checks with their boxes (shown with the data lock
// free), the set-logging and set-hub-details pushes byte by byte, the
// cellular and file-sync requests, the network-map buttons, the pages of a
// hub without the cellular modem, and the outcomes of requests.
#include "../Comms/hubtestsupport.h"
#include "hubpagetestsupport.h"

#include "HUB/Comms/chhub.h"
#include "HUB/Comms/netmaprequestobject.h"
#include "HUB/Widgets/hubnetworkmapmodels.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "Helper/utility.h"
#include "scriptedprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBox>
#include <QtTest>

using familytest::takeRequests;
using hubtest::HubRecord;
using hubtest::takePushes;
using hubtest::hex;

namespace {

// Builds a link from the hub's own node to destination, marked as found in the last discovery; the
// serial number takes the destination's last five characters, so "20000001" gives "KLV00001".
HubNetworkLink ownLink(const QString& destination, bool logging, bool nodeLink = false)
{
    HubNetworkLink link;
    link.sourceId = "0B0A0B0E";
    link.destinationId = destination;
    link.serialNumber = "KLV" + destination.right(5);
    link.logging = logging;
    link.nodeLink = nodeLink;
    link.lastDiscovered = true;
    return link;
}

// A cellular hub with a map of three links, its name and location.
struct Rig
{
    // The record pair the page works with: readBack() is what its forms load from and where its
    // pushes queue, and edited() is what an Update fills before it writes, as the tests below
    // check.
    HubRecord r{"D006", 211};
    // Collects every message box the page shows, with its title, icon and text, and runs one check
    // from whileShown for each box shown.
    ScriptedPrompt prompt;
    std::unique_ptr<w_HubConfiguration> page;

    explicit Rig(int model = HubConfiguration::MODEL_CELLULAR)
    {
        HubConfiguration& hub = r.readBack();
        hub.hubModel = model;
        hub.ownNode.id = "0B0A0B0E";
        hub.ownNode.name = "Simulated hub";
        hub.ownNode.latitude = -37.5f;
        hub.ownNode.longitude = 145.0f;
        // Three links: a node link and a plain link, neither logged, then a logged one; the
        // set-logging payloads show that rows 1 and 2 of the logged-instruments table are the
        // links to 20000001 and 20000002.
        hub.ownNode.links = {ownLink("10000001", false, true), ownLink("20000001", false), ownLink("20000002", true)};
        // The map holds only the hub's own node, yet the map table shows three rows for it.
        hub.networkMap = {hub.ownNode};
        hub.cellularSettings.accessPointName = "internet";
        hub.cellularSettings.serverAddress = "cloud.example.org";
        hub.cellularSettings.serverPort = 8010;
        hub.cellularSettings.simPin = "4321";
        hub.cellularSettings.accessPointPassword = "secret";
        hub.cellularSettings.imei = "356938035643809";
        // The page gets no parent and works on the simulated instrument; configurationLoaded()
        // fills its forms from the read-back record, and tests call it again after they change
        // that record.
        page = std::make_unique<w_HubConfiguration>(nullptr, &r.instrument);
        page->configurationLoaded();
    }

    template <typename T>
    T* child(const char* name)
    {
        return page->findChild<T*>(name);
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QToolBox* toolBox() { return child<QToolBox>("toolBox"); }
    // Update acts on the page the tool box shows, so that page is chosen first; on the five-page
    // cellular hub a page value equals its tool-box index.
    void update(int index)
    {
        toolBox()->setCurrentIndex(index);
        child<QPushButton>("btnUpdate")->click();
    }
    // Titles of the boxes shown so far, in the order they appeared.
    QStringList titles() const
    {
        QStringList list;
        for (const auto& m : prompt.messages)
            list << m.title;
        return list;
    }
    // Each box checks that the data lock is free while it is shown.
    void expectBoxesWithLockFree(int count, bool* lockFree)
    {
        // One check per expected box, in order; tryLock succeeds only when no thread holds the
        // data mutex, and it is unlocked at once so the page is not blocked. Any box shown with
        // the lock held turns lockFree false for good.
        for (int i = 0; i < count; ++i) {
            prompt.whileShown.enqueue([this, lockFree] {
                QMutex* mutex = r.instrument.dataMutex();
                const bool free = mutex->tryLock();
                if (free)
                    mutex->unlock();
                *lockFree = *lockFree && free;
            });
        }
    }
};

// Expected bytes of a float field, made with the project's GetByteArrayFromFloat so that no
// expected field needs hand-written bytes.
QByteArray floatBytes(float value)
{
    QByteArray bytes;
    GetByteArrayFromFloat(value, bytes);
    return bytes;
}

} // namespace

class tst_hubconfigurationpage : public QObject
{
    Q_OBJECT

private slots:
    void loadsThePages();
    void secretsAreTypedInPasswordFields();
    void locationSendsTheHubDetails();
    void locationChecks_data();
    void locationChecks();
    void cellularSendsRequest10();
    void cellularPortChecks_data();
    void cellularPortChecks();
    void emptyServerIsRefused();
    void fileSyncSendsRequest13();
    void loggingEditsBecomeSetLoggingPushes();
    void unchangedLoggingSendsNothing();
    void refusedPushEndsTheWrite_data();
    void refusedPushEndsTheWrite();
    void toggleLogAll();
    void networkMapButtons();
    void pingReenablesTheMapUnlessDiscovering();
    void downloadInProgress();
    void hubWithoutCellularModem();
    void bottomBarFollowsThePage();
    void outcomes();
};

// On the cellular model all five pages load, with the first one shown; coordinates show six
// decimals, the IMEI is read-only, and both tables list the three links.
void tst_hubconfigurationpage::loadsThePages()
{
    Rig rig;
    QCOMPARE(rig.toolBox()->count(), 5);
    QCOMPARE(rig.toolBox()->currentIndex(), 0);
    QCOMPARE(rig.edit("txt_Latitude")->text(), QString("-37.500000"));
    QCOMPARE(rig.edit("txt_Longitude")->text(), QString("145.000000"));
    QCOMPARE(rig.child<QComboBox>("cbox_CarrierAccessPoint")->currentText(), QString("internet"));
    QCOMPARE(rig.edit("txt_ServerAddress")->text(), QString("cloud.example.org"));
    QCOMPARE(rig.edit("txt_ServerPort")->text(), QString("8010"));
    QCOMPARE(rig.edit("txt_IMEI")->text(), QString("356938035643809"));
    QVERIFY(rig.edit("txt_IMEI")->isReadOnly());
    QCOMPARE(rig.child<QTableView>("tableView_LoggedInstruments")->model()->rowCount(), 3);
    QCOMPARE(rig.child<QTableView>("tableView_NetworkMap")->model()->rowCount(), 3);
    // Not every link is a node link or logged: the toggle logs all.
    QCOMPARE(rig.child<QPushButton>("btn_ToggleLogAll")->text(), QString("Log all"));
    QVERIFY(rig.child<QPushButton>("btnLoadDefaults")->isHidden());
    QVERIFY(rig.child<QPushButton>("btnUndoChanges")->isHidden());
    QVERIFY(!rig.child<QLabel>("lbl_SmsAvailable")->isHidden());
    QVERIFY(rig.child<QWidget>("groupBox_SmsSettings")->isHidden());
    // The server has no built-in host.
    QVERIFY(rig.edit("txt_ServerAddress")->placeholderText().isEmpty());
    QCOMPARE(rig.edit("txt_ServerPort")->placeholderText(), QString("8010"));
}

// A display text that differs from the text proves the masking; the maximum lengths are 10 for the
// PIN and 65 for the access-point user and password.
void tst_hubconfigurationpage::secretsAreTypedInPasswordFields()
{
    Rig rig;
    for (const char* name : {"txt_SimPin", "txt_ApnPassword"}) {
        QCOMPARE(rig.edit(name)->echoMode(), QLineEdit::Password);
        QVERIFY(rig.edit(name)->displayText() != rig.edit(name)->text());
    }
    QCOMPARE(rig.edit("txt_SimPin")->text(), QString("4321"));
    QCOMPARE(rig.edit("txt_SimPin")->maxLength(), 10);
    QCOMPARE(rig.edit("txt_ApnPassword")->maxLength(), 65);
    QCOMPARE(rig.edit("txt_ApnUsername")->maxLength(), 65);
}

// 180 and -90 are edges the checks still accept, as the refused 180.5 and 90.5 rows show.
void tst_hubconfigurationpage::locationSendsTheHubDetails()
{
    Rig rig;
    rig.edit("txt_Longitude")->setText("180");
    rig.edit("txt_Latitude")->setText("-90");
    rig.update(w_HubConfiguration::PageLocation);
    QVERIFY(rig.prompt.messages.isEmpty());
    const QList<HubPushQueueEntry> pushes = takePushes(rig.r.readBack());
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().type, int(PUSH_SET_HUB_DETAILS));
    // The payload is the name padded with spaces to 20 bytes (13 characters plus 7 spaces), then
    // the longitude and the latitude as 4-byte floats: 20 + 4 + 4 = 28.
    const QByteArray expected = QByteArray("Simulated hub       ") + hex("00003443") + hex("0000B4C2");
    QCOMPARE(pushes.first().payload.size(), 28);
    QCOMPARE(pushes.first().payload.toHex(), expected.toHex());
    // Ties the first float field to 180, which puts the longitude before the latitude.
    QCOMPARE(floatBytes(180.0f), hex("00003443"));
    // The tool box stays disabled until the write ends.
    QVERIFY(!rig.toolBox()->isEnabled());
    QCOMPARE(rig.r.edited().ownNode.longitude, 180.0f);
    QCOMPARE(rig.r.edited().ownNode.latitude, -90.0f);

    // A name of 20 characters or more is cut to its field, so the
    // coordinates stay where the hub reads them.
    rig.r.readBack().ownNode.name = "A hub with a long name of 33 chars";
    // A map read reloads the forms from the read-back record, which brings in the long name, and
    // it ends the first write, so Update can run again.
    rig.page->configurationUpdated(true, HUB_REQUEST_READ_MAP);
    rig.edit("txt_Longitude")->setText("1.5");
    rig.edit("txt_Latitude")->setText("2");
    rig.update(w_HubConfiguration::PageLocation);
    const QByteArray cut = takePushes(rig.r.readBack()).first().payload;
    QCOMPARE(cut.size(), 28);
    // The 34-character name keeps its first 20 characters; bytes 20 to 23 and 24 to 27 still hold
    // the longitude and the latitude.
    QCOMPARE(cut.left(20), QByteArray("A hub with a long na"));
    QCOMPARE(cut.mid(20, 4), floatBytes(1.5f));
    QCOMPARE(cut.mid(24, 4), floatBytes(2.0f));
}

void tst_hubconfigurationpage::locationChecks_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("title");
    // The longitude is checked first: this row also has a latitude out of range, yet only the
    // longitude box shows.
    QTest::newRow("longitude 180.5") << "180.5" << "-95" << "Invalid Longitude";
    QTest::newRow("longitude -180.01") << "-180.01" << "0" << "Invalid Longitude";
    // Empty text, words, nan and inf are refused like numbers out of range.
    QTest::newRow("empty longitude") << "" << "0" << "Invalid Longitude";
    QTest::newRow("text longitude") << "east" << "0" << "Invalid Longitude";
    QTest::newRow("nan longitude") << "nan" << "0" << "Invalid Longitude";
    // Latitude rows use the longitude edges 180 and -180, so only the latitude fails.
    QTest::newRow("latitude 90.5") << "180" << "90.5" << "Invalid Latitude";
    QTest::newRow("latitude inf") << "-180" << "inf" << "Invalid Latitude";
    QTest::newRow("empty latitude") << "0" << "" << "Invalid Latitude";
}

void tst_hubconfigurationpage::locationChecks()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, title);
    Rig rig;
    bool lockFree = true;
    // A refused location shows exactly one box, where the cellular page shows two.
    rig.expectBoxesWithLockFree(1, &lockFree);
    rig.edit("txt_Longitude")->setText(longitude);
    rig.edit("txt_Latitude")->setText(latitude);
    rig.update(w_HubConfiguration::PageLocation);
    QCOMPARE(rig.titles(), QStringList{title});
    QCOMPARE(rig.prompt.messages.first().icon, QMessageBox::Warning);
    const QString text =
        title == "Invalid Longitude"
            ? "Longitude must be a number between -180 and +180. Please check your input and try again."
            : "Latitude must be a number between -90 and 90. Please check your input and try again.";
    QCOMPARE(rig.prompt.messages.first().text, text);
    QVERIFY(lockFree);
    // Nothing is queued and the tool box stays enabled, so the user can correct the fields.
    QVERIFY(!rig.r.readBack().hasPushRequest());
    QVERIFY(rig.toolBox()->isEnabled());
}

void tst_hubconfigurationpage::cellularSendsRequest10()
{
    Rig rig;
    // 1:30 is 1 x 3600 + 30 x 60 = 5400 seconds after midnight, the value looked for in the edited
    // schedule below.
    QVERIFY(hubtest::addScheduleTime(rig.page.get(), "cellularScheduleEditor", QTime(1, 30)));
    rig.child<QComboBox>("cbox_CarrierAccessPoint")->setCurrentText("telstra.m2m");
    rig.edit("txt_ServerAddress")->setText("upload.example.org");
    rig.edit("txt_ServerPort")->setText("");
    rig.edit("txt_ApnUsername")->setText("user");
    rig.edit("txt_ApnPassword")->setText("pa55");
    rig.edit("txt_SimPin")->setText("9999");
    // The cellular write goes out as one non-continuous hub request on the instrument's queue
    // rather than as a push, and the edited settings have modemEnabled set.
    rig.update(w_HubConfiguration::PageCellular);
    QVERIFY(rig.prompt.messages.isEmpty());
    const QList<familytest::Queued> requests = takeRequests(rig.r.instrument);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().type, HUB_REQUEST_TYPE);
    QCOMPARE(requests.first().request, int(HUB_REQUEST_WRITE_CELLULAR));
    QCOMPARE(requests.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    QVERIFY(!requests.first().continuous);
    QVERIFY(!rig.toolBox()->isEnabled());
    const HubCellularSettings& sent = rig.r.edited().cellularSettings;
    QVERIFY(sent.modemEnabled);
    QCOMPARE(sent.accessPointName, QString("telstra.m2m"));
    QCOMPARE(sent.serverAddress, QString("upload.example.org"));
    QCOMPARE(sent.serverPort, quint16(8010)); // the empty field takes its placeholder
    QCOMPARE(sent.accessPointUser, QString("user"));
    QCOMPARE(sent.accessPointPassword, QString("pa55"));
    QCOMPARE(sent.simPin, QString("9999"));
    // Only the edited record gains the new time; the read-back record keeps its own schedule.
    QVERIFY(rig.r.edited().cellularSchedule.contains(5400));
    QVERIFY(!rig.r.readBack().cellularSchedule.contains(5400));
    QVERIFY(!rig.r.readBack().hasPushRequest());
}

void tst_hubconfigurationpage::cellularPortChecks_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("stored"); // -1: refused
    // Ports from 1 to 65535 are kept; zero, 65536, negatives, words and decimals are refused.
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("40000") << "40000" << 40000;
    QTest::newRow("65535") << "65535" << 65535;
    QTest::newRow("0") << "0" << -1;
    QTest::newRow("65536") << "65536" << -1;
    QTest::newRow("-1") << "-1" << -1;
    QTest::newRow("text") << "http" << -1;
    QTest::newRow("decimal") << "80.5" << -1;
}

void tst_hubconfigurationpage::cellularPortChecks()
{
    QFETCH(QString, port);
    QFETCH(int, stored);
    Rig rig;
    bool lockFree = true;
    // A refused port brings two boxes, the port warning and then the failure box, and each must be
    // shown with the lock free.
    rig.expectBoxesWithLockFree(2, &lockFree);
    rig.edit("txt_ServerPort")->setText(port);
    rig.update(w_HubConfiguration::PageCellular);
    const QList<familytest::Queued> requests = takeRequests(rig.r.instrument);
    if (stored >= 0) {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(int(rig.r.edited().cellularSettings.serverPort), stored);
        QVERIFY(rig.prompt.messages.isEmpty());
        return;
    }
    QVERIFY(requests.isEmpty());
    QVERIFY(rig.toolBox()->isEnabled());
    QCOMPARE(rig.titles(), QStringList{"Invalid port"});
    QCOMPARE(rig.prompt.messages.first().text, QString("Port must be a whole number between 1 and 65535."));
    // The failure box follows, queued.
    QTRY_COMPARE(rig.titles(), (QStringList{"Invalid port", "Update Failed"}));
    QCOMPARE(rig.prompt.messages.last().text, QString("Could not update GSM Options, please check data is valid."));
    QVERIFY(lockFree);
    // The edited record keeps its zero port, so no part of the refused form reached it.
    QCOMPARE(rig.r.edited().cellularSettings.serverPort, quint16(0));
}

void tst_hubconfigurationpage::emptyServerIsRefused()
{
    Rig rig;
    // Spaces alone count as an empty address: no request goes out and the edited address stays
    // empty.
    rig.edit("txt_ServerAddress")->setText("  ");
    rig.update(w_HubConfiguration::PageCellular);
    QVERIFY(takeRequests(rig.r.instrument).isEmpty());
    QTRY_COMPARE(rig.titles(), (QStringList{"Invalid server address", "Update Failed"}));
    QVERIFY(rig.r.edited().cellularSettings.serverAddress.isEmpty());
}

void tst_hubconfigurationpage::fileSyncSendsRequest13()
{
    Rig rig;
    // The editor changes the page's own copy, never the hub's record, which
    // a load on the worker writes; Update copies it into the edited record.
    QVERIFY(hubtest::addScheduleTime(rig.page.get(), "fileSyncScheduleEditor", QTime(2, 0)));
    // Though it is added after 2:00, 1:00 comes first: the schedule holds its times earliest
    // first, 3600 then 7200 seconds.
    QVERIFY(hubtest::addScheduleTime(rig.page.get(), "fileSyncScheduleEditor", QTime(1, 0)));
    QCOMPARE(rig.r.readBack().fileSyncSchedule.usedCount(), 0);
    rig.update(w_HubConfiguration::PageFileSync);
    const QList<familytest::Queued> requests = takeRequests(rig.r.instrument);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().request, int(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE));
    QCOMPARE(requests.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    QCOMPARE(rig.r.edited().fileSyncSchedule.entry(0), 3600);
    QCOMPARE(rig.r.edited().fileSyncSchedule.entry(1), 7200);
    QVERIFY(!rig.toolBox()->isEnabled());
    // The file-sync write ends with its own request: the tool box comes back and the success box
    // follows, queued.
    rig.page->configurationUpdated(true, HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE);
    QVERIFY(rig.toolBox()->isEnabled());
    QTRY_COMPARE(rig.titles(), QStringList{"File Synchronisation"});
    QCOMPARE(rig.prompt.messages.first().text, QString("The file synchronisation schedule has been updated OK."));
}

void tst_hubconfigurationpage::loggingEditsBecomeSetLoggingPushes()
{
    Rig rig;
    QAbstractItemModel* model = rig.child<QTableView>("tableView_LoggedInstruments")->model();
    // Column 4 holds the logging check; row 1 turns logging on for 20000001 and row 2 turns it off
    // for 20000002, one push each.
    QVERIFY(model->setData(model->index(1, 4), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(2, 4), Qt::Unchecked, Qt::CheckStateRole));
    rig.update(w_HubConfiguration::PageNetworkMap);
    const QList<HubPushQueueEntry> pushes = takePushes(rig.r.readBack());
    QCOMPARE(pushes.size(), 2);
    QCOMPARE(pushes.at(0).type, int(PUSH_SET_LOGGING));
    // Each payload is the own node's id, the destination id and one byte, 01 to log and 00 not to.
    QCOMPARE(pushes.at(0).payload, hex("0B0A0B0E 20000001 01"));
    QCOMPARE(pushes.at(1).payload, hex("0B0A0B0E 20000002 00"));
    QVERIFY(!rig.toolBox()->isEnabled());
    QVERIFY(rig.r.edited().ownNode.linkTo("20000001")->logging);
    QVERIFY(!rig.r.edited().ownNode.linkTo("20000002")->logging);
    // The end comes as a map read, which enables the tool box, reloads and
    // says that the changes were written.
    rig.page->configurationUpdated(true, HUB_REQUEST_READ_MAP);
    QVERIFY(rig.toolBox()->isEnabled());
    // The reload takes the read-back record, which the queued pushes did not change, so row 1
    // shows unchecked again.
    QCOMPARE(model->data(model->index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QTRY_COMPARE(rig.titles(), QStringList{"Network Map"});
    QCOMPARE(rig.prompt.messages.first().text, QString("Network map changes have been written to the hub."));
    // A later map read (Refresh) is no write.
    rig.page->configurationUpdated(true, HUB_REQUEST_READ_MAP);
    // Lets any queued box appear before the boxes are counted.
    QCoreApplication::processEvents();
    QCOMPARE(rig.prompt.messages.size(), 1);
}

void tst_hubconfigurationpage::unchangedLoggingSendsNothing()
{
    Rig rig;
    // With no logging change, Update neither pushes nor disables the tool box; it only says so.
    rig.update(w_HubConfiguration::PageNetworkMap);
    QVERIFY(!rig.r.readBack().hasPushRequest());
    QVERIFY(rig.toolBox()->isEnabled());
    QTRY_COMPARE(rig.titles(), QStringList{"Network Map"});
    QCOMPARE(rig.prompt.messages.first().text, QString("There are no network map changes to write."));
}

void tst_hubconfigurationpage::refusedPushEndsTheWrite_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("push");
    QTest::addColumn<QString>("text");
    // Each row pairs a page with the push whose refusal ends its write; the hub's reason appears
    // in the box text.
    QTest::newRow("network map") << int(w_HubConfiguration::PageNetworkMap) << int(PUSH_SET_LOGGING)
                                 << "Network map changes have not been written (acked, no path). Please check your "
                                    "settings and try again.";
    QTest::newRow("location") << int(w_HubConfiguration::PageLocation) << int(PUSH_SET_HUB_DETAILS)
                              << "The location has not been written (acked, no path). Please check your settings "
                                 "and try again.";
}

// A push of the write that the hub refuses (or that goes unanswered) ends
// the write with the hub's reason; failures of other pushes change nothing.
void tst_hubconfigurationpage::refusedPushEndsTheWrite()
{
    QFETCH(int, page);
    QFETCH(int, push);
    QFETCH(QString, text);
    Rig rig;
    QAbstractItemModel* model = rig.child<QTableView>("tableView_LoggedInstruments")->model();
    // Both the logging table and the longitude are edited, but Update writes only the chosen page,
    // so one push is queued.
    QVERIFY(model->setData(model->index(1, 4), Qt::Checked, Qt::CheckStateRole));
    rig.edit("txt_Longitude")->setText("150");
    rig.update(page);
    QCOMPARE(takePushes(rig.r.readBack()).size(), 1);
    QVERIFY(!rig.toolBox()->isEnabled());
    rig.page->sl_PushFailed(PUSH_PING, "no answer from the hub");
    QVERIFY(!rig.toolBox()->isEnabled());
    // Only the write's own push type re-enables the tool box and shows the failure.
    rig.page->sl_PushFailed(push, "acked, no path");
    QVERIFY(rig.toolBox()->isEnabled());
    QTRY_COMPARE(rig.titles(), QStringList{"Update Failed"});
    QCOMPARE(rig.prompt.messages.first().text, text);
    // The map read that other pushes bring says nothing of this write.
    rig.page->configurationUpdated(true, HUB_REQUEST_READ_MAP);
    QCoreApplication::processEvents();
    QCOMPARE(rig.prompt.messages.size(), 1);
}

void tst_hubconfigurationpage::toggleLogAll()
{
    Rig rig;
    auto* toggle = rig.child<QPushButton>("btn_ToggleLogAll");
    QAbstractItemModel* model = rig.child<QTableView>("tableView_LoggedInstruments")->model();
    // The toggle checks every row in the model only; the record keeps its links until Update.
    toggle->click();
    QCOMPARE(toggle->text(), QString("Log none"));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(model->data(model->index(row, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!rig.r.readBack().hasPushRequest()); // nothing until Update
    toggle->click();
    QCOMPARE(toggle->text(), QString("Log all"));
    // Log none clears even the link that the record logs.
    QCOMPARE(model->data(model->index(2, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Every link logged or a node link: the toggle offers "Log none".
    rig.r.readBack().ownNode.links[1].logging = true;
    rig.page->configurationLoaded();
    QCOMPARE(toggle->text(), QString("Log none"));
    // With no links at all the toggle also offers Log none.
    rig.r.readBack().ownNode.links.clear();
    rig.page->configurationLoaded();
    QCOMPARE(toggle->text(), QString("Log none"));
}

void tst_hubconfigurationpage::networkMapButtons()
{
    const struct
    {
        const char* button;
        int push; // -1: the map read request
    } table[] = {{"btn_Discover", PUSH_DISCOVER}, {"btn_ClearMap", PUSH_CLEAR_MAP},
                 {"btn_HubSync", PUSH_HUB_SYNC},  {"btn_Refresh", -1}};
    for (const auto& row : table) {
        // A new rig for each button keeps each button's queues and enabled state apart.
        Rig rig;
        rig.child<QPushButton>(row.button)->click();
        // Every map button disables the map page.
        QVERIFY(!rig.child<QWidget>("pageInstrumentDiscovery")->isEnabled());
        const QList<HubPushQueueEntry> pushes = takePushes(rig.r.readBack());
        const QList<familytest::Queued> requests = takeRequests(rig.r.instrument);
        if (row.push < 0) {
            QVERIFY(pushes.isEmpty());
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests.first().request, int(HUB_REQUEST_READ_MAP));
            QCOMPARE(requests.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
        } else {
            QVERIFY(requests.isEmpty());
            QCOMPARE(pushes.size(), 1);
            QCOMPARE(pushes.first().type, row.push);
            // The discover, clear and sync pushes carry no payload.
            QVERIFY(pushes.first().payload.isEmpty());
        }
    }
}

void tst_hubconfigurationpage::pingReenablesTheMapUnlessDiscovering()
{
    Rig rig;
    auto* mapPage = rig.child<QWidget>("pageInstrumentDiscovery");
    rig.child<QPushButton>("btn_Discover")->click();
    // A ping return re-enables the map page only once the hub info is valid and its flag 15 is
    // clear; each step below lifts one of these conditions, and this first return comes while the
    // info is not valid.
    rig.page->sl_PushReturned(PUSH_PING); // information not valid yet
    QVERIFY(!mapPage->isEnabled());
    HubInfoRecord& info = rig.r.readBack().ownNode.hubInfo;
    info.valid = true;
    info.flags[15] = true;
    rig.page->sl_PushReturned(PUSH_PING);
    QVERIFY(!mapPage->isEnabled());
    info.flags[15] = false;
    // A return of any other push, here extra info, leaves the map page disabled even with both
    // conditions met.
    rig.page->sl_PushReturned(PUSH_EXTRA_INFO);
    QVERIFY(!mapPage->isEnabled());
    rig.page->sl_PushReturned(PUSH_PING);
    QVERIFY(mapPage->isEnabled());
}

void tst_hubconfigurationpage::downloadInProgress()
{
    Rig rig;
    auto* mapPage = rig.child<QWidget>("pageInstrumentDiscovery");
    // A download disables the bottom bar, every page and the file-sync editor.
    rig.page->handle_downloadInProgress(true);
    for (const char* name : {"frame_BottomButtons", "pageInstrumentDiscovery", "pageLocation", "pageSms",
                             "pageCellular", "fileSyncScheduleEditor"})
        QVERIFY2(!rig.child<QWidget>(name)->isEnabled(), name);
    rig.r.readBack().ownNode.hubInfo.valid = true;
    // While the download runs, even a valid ping return leaves the map page disabled; ending the
    // download enables it.
    rig.page->sl_PushReturned(PUSH_PING);
    QVERIFY(!mapPage->isEnabled());
    rig.page->handle_downloadInProgress(false);
    QVERIFY(mapPage->isEnabled());
    QVERIFY(rig.child<QWidget>("frame_BottomButtons")->isEnabled());
}

void tst_hubconfigurationpage::hubWithoutCellularModem()
{
    // The model without a cellular modem keeps three pages; the page values still name the
    // five-page order, so Location lands at index 2.
    Rig rig(HubConfiguration::MODEL_D005);
    QCOMPARE(rig.toolBox()->count(), 3);
    rig.page->setPage(w_HubConfiguration::PageLocation);
    QCOMPARE(rig.toolBox()->currentIndex(), 2);
    // Asking for the SMS or cellular page leaves the tool box on index 2.
    rig.page->setPage(w_HubConfiguration::PageSms);
    rig.page->setPage(w_HubConfiguration::PageCellular);
    QCOMPARE(rig.toolBox()->currentIndex(), 2);
    rig.page->configurationLoaded(); // loading again removes nothing more
    QCOMPARE(rig.toolBox()->count(), 3);
}

void tst_hubconfigurationpage::bottomBarFollowsThePage()
{
    Rig rig;
    const char* updates[] = {"Update Network Map Changes", "Update File Synchronisation Changes",
                             "Update Location Changes", "Update SMS Changes", "Update GSM Modem Changes"};
    auto* update = rig.child<QPushButton>("btnUpdate");
    for (int page = 0; page < 5; ++page) {
        // Update's text follows the page, and only the SMS page disables it.
        rig.page->setPage(w_HubConfiguration::Page_t(page));
        QCOMPARE(rig.toolBox()->currentIndex(), page);
        QCOMPARE(update->text(), QString(updates[page]));
        QCOMPARE(update->isEnabled(), page != w_HubConfiguration::PageSms);
    }
    // Undo names the last page set, the cellular one.
    QCOMPARE(rig.child<QPushButton>("btnUndoChanges")->text(), QString("Undo GSM Modem Changes"));
    QCOMPARE(rig.toolBox()->itemText(1), QString("File Management and Synchronisation"));
    QVERIFY(familytest::showsUndoIcon(rig.page.get()));
}

void tst_hubconfigurationpage::outcomes()
{
    Rig rig;
    rig.edit("txt_ServerAddress")->setText("edited.example.org");
    rig.edit("txt_Latitude")->setText("1.000000");
    // A file-sync write leaves the edited cellular field alone; only the cellular write reloads it
    // from the read-back record, and neither write touches the location fields.
    rig.page->configurationUpdated(true, HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE);
    QCOMPARE(rig.edit("txt_ServerAddress")->text(), QString("edited.example.org"));
    rig.page->configurationUpdated(true, HUB_REQUEST_WRITE_CELLULAR);
    QCOMPARE(rig.edit("txt_ServerAddress")->text(), QString("cloud.example.org"));
    QCOMPARE(rig.edit("txt_Latitude")->text(), QString("1.000000"));
    // Each write says that it was written.
    QTRY_COMPARE(rig.titles(), (QStringList{"File Synchronisation", "GSM Modem"}));
    QCOMPARE(rig.prompt.messages.last().text, QString("The GSM modem options have been updated OK."));
    rig.prompt.messages.clear();
    rig.page->configurationUpdated(false, HUB_REQUEST_WRITE_CELLULAR);
    QCOMPARE(rig.titles(), QStringList{"Configuration Update Failed"});
    QCOMPARE(rig.prompt.messages.first().text,
             QString("Configuration update has failed. Please check your settings and try again."));
    // A map read reloads the location fields from the record.
    rig.page->configurationUpdated(true, HUB_REQUEST_READ_MAP);
    QCOMPARE(rig.edit("txt_Latitude")->text(), QString("-37.500000"));
}

QTEST_MAIN(tst_hubconfigurationpage)
#include "tst_hubconfigurationpage.moc"

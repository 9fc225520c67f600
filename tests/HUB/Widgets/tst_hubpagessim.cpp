// The hub's pages end to end: the hub worker on its own thread talks
// through the real serial transport to a simulated hub, and the pages are
// wired to it as the instrument window wires them. A location edit goes out
// as a set-hub-details push and comes back through the map read it brings;
// a file-sync schedule goes out as its hub request, a logging edit as a
// set-logging push; each says that it was written, or why not; a ping
// reply reaches the dashboard. A write that a reload takes out of the queue
// is reported not written, and the page can be used again.
#include "hubpagetestsupport.h"
#include "../Comms/hubworkerrig.h"

#include "HUB/Comms/chhub.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QToolBox>
#include <QtTest>
#include <algorithm>

using hubtest::HubWorkerRig;

namespace {

int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

const int LOAD_MS = scaled(30000);

struct PagesRig
{
    explicit PagesRig(const tevsim::SimModemIdentity& identity = tevsim::SimHub::hubIdentity()) : hub(identity) {}

    HubWorkerRig hub;
    ScriptedPrompt prompt;
    std::unique_ptr<w_HubConfiguration> page;
    std::unique_ptr<w_DataTabUi_Hub> dataTab;

    bool start()
    {
        if (!hub.start() || !QTest::qWaitFor([this] { return hub.connected(); }, LOAD_MS))
            return false;
        page = std::make_unique<w_HubConfiguration>(nullptr, &hub.instrument);
        dataTab = std::make_unique<w_DataTabUi_Hub>(&hub.instrument, nullptr);
        QObject::connect(hub.worker->mainMachine(), &HubMainStateMachine::requestHandled, page.get(),
                         [this](int, int request, bool completed, int, QString) {
                             page->configurationUpdated(completed, request);
                         }, Qt::QueuedConnection);
        QObject::connect(hub.worker, &HubUsbComms::pushRequestFinished, dataTab.get(),
                         &w_DataTabUi_Hub::sl_PushReturned, Qt::QueuedConnection);
        QObject::connect(hub.worker, &HubUsbComms::pushRequestFailed, page.get(), &w_HubConfiguration::sl_PushFailed,
                         Qt::QueuedConnection);
        page->configurationLoaded();
        dataTab->configurationLoaded();
        return true;
    }

    QLineEdit* edit(const char* name) { return page->findChild<QLineEdit*>(name); }
    QToolBox* toolBox() { return page->findChild<QToolBox*>("toolBox"); }
    void update(int index)
    {
        toolBox()->setCurrentIndex(index);
        page->findChild<QPushButton*>("btnUpdate")->click();
    }
    QString lastMessage() const
    {
        return prompt.messages.isEmpty() ? QString()
                                         : prompt.messages.last().title + QStringLiteral(": ")
                                               + prompt.messages.last().text;
    }
    // Whether each report of the request said it was done, in order.
    QList<bool> outcomes(int request) const
    {
        QList<bool> list;
        for (const auto& h : hub.handled) {
            if (h.request == request)
                list << h.completed;
        }
        return list;
    }
    int handled(int request) const
    {
        int count = 0;
        for (const auto& h : hub.handled)
            count += (h.request == request && h.completed) ? 1 : 0;
        return count;
    }
};

} // namespace

class tst_hubpagessim : public QObject
{
    Q_OBJECT

private slots:
    void locationPushReachesTheHubAndComesBack();
    void fileSyncScheduleReachesTheHub();
    void networkMapWrite_data();
    void networkMapWrite();
    void writeDroppedByAReloadLeavesThePageUsable();
    void cellularWriteHeldDuringSilenceShowsWhatTheHubHolds();
};

void tst_hubpagessim::locationPushReachesTheHubAndComesBack()
{
    PagesRig rig;
    QVERIFY(rig.start());
    QCOMPARE(rig.edit("txt_Longitude")->text(), QString("145.000000"));
    QCOMPARE(rig.edit("txt_Latitude")->text(), QString("-37.500000"));
    const int readsBefore = rig.handled(HUB_REQUEST_READ_MAP);
    rig.edit("txt_Longitude")->setText("151.25");
    rig.edit("txt_Latitude")->setText("-33.875");
    rig.update(w_HubConfiguration::PageLocation);
    QVERIFY(!rig.toolBox()->isEnabled());
    // The push's end brings a map read, whose end enables and reloads the page.
    QTRY_VERIFY_WITH_TIMEOUT(rig.handled(HUB_REQUEST_READ_MAP) > readsBefore, LOAD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(rig.toolBox()->isEnabled(), scaled(5000));
    const auto node = rig.hub.hub.withRecordValue<tevsim::SimHubNode>(
        [](tevsim::SimHubRecord& r) { return r.nodes.first(); });
    QCOMPARE(node.longitude, 151.25f);
    QCOMPARE(node.latitude, -33.875f);
    QCOMPARE(node.name, QByteArray("Simulated hub"));
    QCOMPARE(rig.edit("txt_Longitude")->text(), QString("151.250000"));
    QCOMPARE(rig.edit("txt_Latitude")->text(), QString("-33.875000"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.lastMessage(), QString("Location: The location has been written to the hub."),
                              scaled(5000));
    QCOMPARE(rig.prompt.messages.size(), 1);
    // Meanwhile the pings reached the dashboard.
    QTRY_VERIFY_WITH_TIMEOUT(rig.dataTab->findChild<QLabel*>("lbl_Sd")->text() == "SD: OK", scaled(5000));
}

void tst_hubpagessim::fileSyncScheduleReachesTheHub()
{
    PagesRig rig;
    QVERIFY(rig.start());
    QVERIFY(hubtest::addScheduleTime(rig.page.get(), "fileSyncScheduleEditor", QTime(18, 0)));
    rig.update(w_HubConfiguration::PageFileSync);
    QVERIFY(!rig.toolBox()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(rig.handled(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE) == 1, LOAD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(rig.toolBox()->isEnabled(), scaled(5000));
    const auto schedule = rig.hub.hub.withRecordValue<std::array<qint32, 48>>(
        [](tevsim::SimHubRecord& r) { return r.fileSyncSchedule; });
    QVERIFY(std::find(schedule.begin(), schedule.end(), 64800) != schedule.end());
    QVERIFY(std::find(schedule.begin(), schedule.end(), 7200) != schedule.end());
    QTRY_COMPARE_WITH_TIMEOUT(rig.lastMessage(),
                              QString("File Synchronisation: The file synchronisation schedule has been updated OK."),
                              scaled(5000));
    QCOMPARE(rig.prompt.messages.size(), 1);
}

void tst_hubpagessim::networkMapWrite_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("written") << false << "Network Map: Network map changes have been written to the hub.";
    QTest::newRow("refused") << true
                             << "Update Failed: Network map changes have not been written (uknown failure). Please "
                                "check your settings and try again.";
}

// A logging edit goes out as a set-logging push; the page says that it was
// written once the map read it brings has ended, or why not when the hub
// refuses it.
void tst_hubpagessim::networkMapWrite()
{
    QFETCH(bool, refused);
    QFETCH(QString, message);
    PagesRig rig;
    rig.hub.hub.withRecord([refused](tevsim::SimHubRecord& r) { r.setLoggingFails = refused; });
    QVERIFY(rig.start());
    QAbstractItemModel* model = rig.page->findChild<QTableView*>("tableView_LoggedInstruments")->model();
    QVERIFY(model->rowCount() > 0);
    const bool logged = model->data(model->index(0, 4), Qt::CheckStateRole).toInt() == Qt::Checked;
    QVERIFY(model->setData(model->index(0, 4), logged ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
    rig.update(w_HubConfiguration::PageNetworkMap);
    QVERIFY(!rig.toolBox()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(rig.lastMessage(), message, LOAD_MS);
    QVERIFY(rig.toolBox()->isEnabled());
    QCOMPARE(rig.prompt.messages.size(), 1);
}

// A reload queued ahead of the page's write takes the write out of the
// queue: the page hears that it was not written and can be used again.
void tst_hubpagessim::writeDroppedByAReloadLeavesThePageUsable()
{
    PagesRig rig;
    QVERIFY(rig.start());
    tevsim::SimHub& hub = rig.hub.hub;
    // Both go into the queue while the hub is silent from its next poll on,
    // so the worker takes neither before the other is queued.
    hub.onFrame(hubtest::POLL_COMMAND, [&hub] { hub.setSilent(true); });
    QTRY_VERIFY_WITH_TIMEOUT(hub.isSilent(), scaled(10000));
    rig.hub.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_RELOAD, REQUEST_SIGNAL_NOBODY, false);
    QVERIFY(hubtest::addScheduleTime(rig.page.get(), "fileSyncScheduleEditor", QTime(18, 0)));
    rig.update(w_HubConfiguration::PageFileSync);
    QVERIFY(!rig.toolBox()->isEnabled());
    const int silentFrom = hub.receivedCount();
    hub.setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.toolBox()->isEnabled(), LOAD_MS);
    QCOMPARE(rig.lastMessage(), QString("Configuration Update Failed: Configuration update has failed. Please check "
                                        "your settings and try again."));
    QCOMPARE(rig.outcomes(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE), QList<bool>{false});
    QVERIFY(!hub.receivedCodes().mid(silentFrom).contains(hubtest::SCHEDULE_ROW_WRITE_COMMAND));
    // Written again, the schedule reaches the hub.
    rig.update(w_HubConfiguration::PageFileSync);
    QVERIFY(!rig.toolBox()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE), (QList<bool>{false, true}),
                              LOAD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(rig.toolBox()->isEnabled(), scaled(5000));
    const auto schedule = hub.withRecordValue<std::array<qint32, 48>>(
        [](tevsim::SimHubRecord& r) { return r.fileSyncSchedule; });
    QVERIFY(std::find(schedule.begin(), schedule.end(), 64800) != schedule.end());
    QTRY_COMPARE_WITH_TIMEOUT(rig.lastMessage(),
                              QString("File Synchronisation: The file synchronisation schedule has been updated OK."),
                              scaled(5000));
    QCOMPARE(rig.prompt.messages.size(), 2);
}

// The hub falls silent at a poll while the user writes the cellular
// settings; the write waits for the load that follows, which reaches the
// page as every load does, and runs after it. The page then shows what the
// hub holds: the user's settings and schedule, which the next write sends.
void tst_hubpagessim::cellularWriteHeldDuringSilenceShowsWhatTheHubHolds()
{
    tevsim::SimModemIdentity identity = tevsim::SimHub::hubIdentity();
    identity.modelCode = "D006";
    PagesRig rig(identity);
    QVERIFY(rig.start());
    w_HubConfiguration* page = rig.page.get();
    rig.hub.passLoadsTo(page);
    QVERIFY(rig.hub.silentFromTheNextPoll());
    rig.edit("txt_ApnUsername")->setText("fielduser");
    rig.edit("txt_ApnPassword")->setText("fieldpass");
    QVERIFY(hubtest::addScheduleTime(page, "cellularScheduleEditor", QTime(6, 0)));
    rig.update(w_HubConfiguration::PageCellular);
    QVERIFY(!rig.toolBox()->isEnabled());
    QVERIFY(rig.hub.answersAgainOnceReloading());
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(HUB_REQUEST_WRITE_CELLULAR), QList<bool>{true}, LOAD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(rig.toolBox()->isEnabled(), scaled(5000));
    QByteArray user, password;
    std::array<qint32, 48> schedule;
    rig.hub.hub.withRecord([&](tevsim::SimHubRecord& r) {
        user = r.user;
        password = r.password;
        schedule = r.cellularSchedule;
    });
    QCOMPARE(user, QByteArray("fielduser"));
    QCOMPARE(password, QByteArray("fieldpass"));
    QCOMPARE(hubtest::scheduleTimes(schedule), (QList<qint32>{3600, 21600}));
    QCOMPARE(rig.edit("txt_ApnUsername")->text(), QString("fielduser"));
    QCOMPARE(rig.edit("txt_ApnPassword")->text(), QString("fieldpass"));
    QCOMPARE(hubtest::scheduleShown(page, "cellularScheduleEditor"), hubtest::scheduleTimes(schedule));
}

QTEST_MAIN(tst_hubpagessim)
#include "tst_hubpagessim.moc"

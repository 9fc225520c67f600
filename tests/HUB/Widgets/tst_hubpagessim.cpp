// The hub's pages end to end: the hub worker on its own thread talks
// through the real serial transport to a simulated hub, and the pages are
// wired to it as the instrument window wires them. A location edit goes out
// as a set-hub-details push and comes back through the map read it brings;
// a file-sync schedule goes out as its hub request; a ping reply reaches
// the dashboard.
#include "hubpagetestsupport.h"
#include "../Comms/hubworkerrig.h"

#include "HUB/Comms/chhub.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    QVERIFY(rig.prompt.messages.isEmpty());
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
    QVERIFY(rig.prompt.messages.isEmpty());
}

QTEST_MAIN(tst_hubpagessim)
#include "tst_hubpagessim.moc"

// The hub worker end to end: its own thread, the real serial transport, a
// simulated hub on a pseudo-terminal. The load with a paged map, every hub
// request, push requests with their acknowledgements, a stale push reply,
// and a hub that falls silent: during a request, which fails, or during a
// poll, when a request queued meanwhile waits for the hub to answer again;
// a push that changes the hub's settings is a write as a request is.
// Each silence begins when a given command reaches the simulated hub, never
// at a moment of the test's thread.
#include "hubworkerrig.h"

#include "Communications/unfinishedwrite.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/netmaprequestobject.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>

#include <atomic>

using hubtest::FIRST_LOAD_COMMAND;
using hubtest::HubWorkerRig;
using hubtest::POLL_COMMAND;
using hubtest::SET_CLOCK_COMMAND;

namespace {

// Waits stretched for runs under a sanitizer.
int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

const int LOAD_MS = scaled(30000);

// A hub without the SDI-12 module: its live pass is the hub's one poll.
tevsim::SimHubRecord hubWithoutModules()
{
    tevsim::SimHubRecord record = tevsim::SimHubRecord::sampleNetwork();
    record.modules = {{1, 0, 0, 0}};
    return record;
}

int handledCount(const HubWorkerRig& rig, int request)
{
    int count = 0;
    for (const auto& h : rig.handled)
        count += h.request == request ? 1 : 0;
    return count;
}

} // namespace

class tst_hubworker : public QObject
{
    Q_OBJECT

private slots:
    void loadsThePagedMap();
    void everyRequest();
    void discoverPushReadsTheMapAgain();
    void stalePushReplyIsIgnored();
    void silenceFailsTheRequest();
    void requestQueuedDuringSilenceRunsWhenTheHubAnswers();
    void settingsPushIsAConfigurationWrite_data();
    void settingsPushIsAConfigurationWrite();
    void pausedPushTrafficWaits();
};

void tst_hubworker::loadsThePagedMap()
{
    HubWorkerRig rig;
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    QCOMPARE(rig.loads, 1);
    QCOMPARE(rig.read<int>([](HubConfiguration& c) { return c.networkMap.size(); }), 5);
    QCOMPARE(rig.read<QString>([](HubConfiguration& c) { return c.ownNode.name; }), QString("Simulated hub"));
    QCOMPARE(rig.read<int>([](HubConfiguration& c) { return c.discoveredCount; }), 3);
    QVERIFY(rig.read<bool>([](HubConfiguration& c) { return c.hasModule(HubConfiguration::kSdi12Module); }));
    QTRY_VERIFY_WITH_TIMEOUT(rig.polls > 0, scaled(5000));
    // Pings start once the hub id is known, and every hub frame is acknowledged.
    QTRY_VERIFY_WITH_TIMEOUT(rig.read<bool>([](HubConfiguration& c) { return c.ownNode.hubInfo.valid; }),
                             scaled(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.hub.pushAcksReceived().isEmpty(), scaled(5000));
    QCOMPARE(rig.hub.pushAcksReceived().first().size(), 4);
    QCOMPARE(int(rig.hub.pushAcksReceived().first().at(3)), 1);
    QVERIFY(rig.read<bool>([&rig](HubConfiguration&) { return rig.connection.connected; }));
    rig.stop();
    QVERIFY(!rig.connection.connected); // the worker's thread has ended
}

void tst_hubworker::everyRequest()
{
    tevsim::SimModemIdentity identity = tevsim::SimHub::hubIdentity();
    identity.modelCode = "D006";
    HubWorkerRig rig(identity);
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        auto* edited = rig.instrument.editedConfigurationAs<HubConfiguration>();
        edited->fileSyncSchedule.setEntry(5, 1234);
        edited->cellularSchedule.setEntry(0, 60);
        edited->cellularSettings.accessPointName = "apn.test";
    }
    for (int kind = HUB_REQUEST_CELLULAR_TEST; kind <= HUB_REQUEST_WRITE_CELLULAR_SCHEDULE; ++kind)
        rig.instrument.addRequest(HUB_REQUEST_TYPE, kind, 3, false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.handled.size(), 8, LOAD_MS);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(rig.handled[i].type, HUB_REQUEST_TYPE);
        QCOMPARE(rig.handled[i].request, HUB_REQUEST_CELLULAR_TEST + i);
        QVERIFY(rig.handled[i].completed);
        QCOMPARE(rig.handled[i].signal, 3);
    }
    int fileSync = 0;
    QByteArray accessPoint;
    rig.hub.withRecord([&](tevsim::SimHubRecord& r) {
        fileSync = r.fileSyncSchedule[5];
        accessPoint = r.accessPoint;
    });
    QCOMPARE(fileSync, 1234);
    QCOMPARE(accessPoint, QByteArray("apn.test"));
    QCOMPARE(rig.read<QString>([](HubConfiguration& c) { return c.cellularSettings.accessPointName; }),
             QString("apn.test"));
    QCOMPARE(rig.read<int>([](HubConfiguration& c) { return c.cellularSchedule.entry(0); }), 60);
}

// A finished discovery queues a network-map read, whose end the window hears.
void tst_hubworker::discoverPushReadsTheMapAgain()
{
    HubWorkerRig rig;
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    rig.hub.withRecord([](tevsim::SimHubRecord& r) { r.nodes[2].name = "Renamed"; r.nodes[2].hash = 999; });
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.configurationAs<HubConfiguration>()->enqueuePushRequest(PUSH_DISCOVER, QByteArray());
    }
    QTRY_VERIFY_WITH_TIMEOUT(handledCount(rig, HUB_REQUEST_READ_MAP) == 1, LOAD_MS);
    QVERIFY(rig.handled.last().completed);
    QVERIFY(!rig.pushesFinished.contains(PUSH_DISCOVER));
    QCOMPARE(rig.read<QString>([](HubConfiguration& c) { return c.networkMap[2].name; }), QString("Renamed"));
}

void tst_hubworker::stalePushReplyIsIgnored()
{
    HubWorkerRig rig;
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(rig.read<bool>([](HubConfiguration& c) { return c.ownNode.hubInfo.valid; }),
                             scaled(5000));
    // The hub answers the set-hub-details push with the packet id of the push
    // before it: that reply settles nothing, so no map read follows.
    rig.hub.withRecord([](tevsim::SimHubRecord& r) {
        r.latePushReplies = 1;
        r.latePushCode = 0x1D;
    });
    rig.hub.clearReceived();
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.configurationAs<HubConfiguration>()->enqueuePushRequest(
            PUSH_SET_HUB_DETAILS, hubSetDetailsPayload("Renamed hub", 150.0f, -30.0f));
    }
    // The worker acknowledges the late reply (FB 9D) after it has taken it:
    // had the reply settled the push, the map read that follows would stand
    // in the request queue by then, before the clock setting asked next,
    // and be handled first.
    QTRY_VERIFY_WITH_TIMEOUT(rig.hub.receivedCodes().contains(QByteArray("\xFB\x9D", 2)), scaled(10000));
    rig.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_SET_CLOCK, 3, false);
    QTRY_VERIFY_WITH_TIMEOUT(handledCount(rig, HUB_REQUEST_SET_CLOCK) == 1, scaled(10000));
    QCOMPARE(handledCount(rig, HUB_REQUEST_READ_MAP), 0);
    QCOMPARE(rig.read<QString>([](HubConfiguration& c) { return c.ownNode.name; }), QString("Simulated hub"));
    // The next set-hub-details push is answered with its own id and settles.
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.configurationAs<HubConfiguration>()->enqueuePushRequest(
            PUSH_SET_HUB_DETAILS, hubSetDetailsPayload("Renamed hub", 150.0f, -30.0f));
    }
    QTRY_VERIFY_WITH_TIMEOUT(handledCount(rig, HUB_REQUEST_READ_MAP) == 1, LOAD_MS);
    QCOMPARE(rig.read<QString>([](HubConfiguration& c) { return c.ownNode.name; }), QString("Renamed hub"));
}

// The hub falls silent as the request's own command reaches it: the request
// is reported failed and the window hears that the hub is gone; once the hub
// answers again it is loaded again.
void tst_hubworker::silenceFailsTheRequest()
{
    HubWorkerRig rig(tevsim::SimHub::hubIdentity(), hubWithoutModules());
    rig.hub.onFrame(SET_CLOCK_COMMAND, [&rig] { rig.hub.setSilent(true); });
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    rig.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_SET_CLOCK, 3, false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.handled.isEmpty(), LOAD_MS);
    QCOMPARE(rig.handled.size(), 1);
    QCOMPARE(rig.handled.first().request, int(HUB_REQUEST_SET_CLOCK));
    QVERIFY(!rig.handled.first().completed);
    QCOMPARE(rig.handled.first().signal, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.connected(), LOAD_MS);
    // Whenever the hub answers again, the worker is in the load that follows.
    rig.hub.setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected() && rig.loads >= 2, LOAD_MS);
    QCOMPARE(rig.handled.size(), 1);
}

// The hub falls silent as its first poll reaches it. A request queued while
// it is silent is held while the worker gives the poll up and loads the hub
// again, and runs once the hub answers again: once, and it is reported.
void tst_hubworker::requestQueuedDuringSilenceRunsWhenTheHubAnswers()
{
    HubWorkerRig rig(tevsim::SimHub::hubIdentity(), hubWithoutModules());
    rig.hub.onFrame(POLL_COMMAND, [&rig] { rig.hub.setSilent(true); });
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.status.contains(true) && !rig.connected(), LOAD_MS);
    QVERIFY(rig.hub.isSilent());
    rig.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_SET_CLOCK, 3, false);
    // The load after the lost poll holds the request: it takes none until
    // the hub has answered every command of the load.
    const int silentFrom = rig.hub.receivedCount();
    QTRY_VERIFY_WITH_TIMEOUT(rig.hub.receivedCodes().mid(silentFrom).contains(FIRST_LOAD_COMMAND), LOAD_MS);
    QVERIFY(rig.handled.isEmpty());
    QCOMPARE(rig.loads, 1);
    rig.hub.setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.handled.isEmpty(), LOAD_MS);
    QCOMPARE(rig.handled.first().request, int(HUB_REQUEST_SET_CLOCK));
    QVERIFY(rig.handled.first().completed);
    QCOMPARE(rig.handled.first().signal, 3);
    QVERIFY(rig.connected());
    QCOMPARE(rig.loads, 2);
    // The polls go on, and the request is not run again.
    const int polls = rig.polls;
    QTRY_VERIFY_WITH_TIMEOUT(rig.polls >= polls + 2, scaled(10000));
    QCOMPARE(rig.handled.size(), 1);
}

void tst_hubworker::settingsPushIsAConfigurationWrite_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("written") << false;
    QTest::newRow("refused") << true;
}

// A set-logging push changes the hub's settings: while it is on its way the
// worker is writing and the hub is kept as one whose last write did not
// finish, as for a request that writes. Finished, the write is over; refused,
// the hub stays one whose last write did not finish.
void tst_hubworker::settingsPushIsAConfigurationWrite()
{
    QFETCH(bool, refused);
    HubWorkerRig rig(tevsim::SimHub::hubIdentity(), hubWithoutModules());
    rig.hub.withRecord([refused](tevsim::SimHubRecord& r) { r.setLoggingFails = refused; });
    QList<int> failed;
    QVERIFY(rig.start());
    connect(rig.worker, &HubUsbComms::pushRequestFailed, this, [&failed](int type, QString) { failed << type; },
            Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    QString serial;
    QByteArray payload;
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        serial = rig.instrument.information.unitSerial;
        const HubNetworkLink link = rig.instrument.configurationAs<HubConfiguration>()->ownNode.links.first();
        payload = hubSetLoggingPayload(link.sourceId, link.destinationId, !link.logging);
    }
    QVERIFY(!serial.isEmpty());
    QFile::remove(deviceFilePath(serial, ".unfinished"));
    // What the worker tells as the push reaches the hub, before it answers.
    std::atomic<bool> writingOnItsWay{false};
    std::atomic<bool> keptOnItsWay{false};
    rig.hub.onFrame(hubtest::hex("FA 04"), [&] {
        writingOnItsWay = rig.worker->isWriting();
        keptOnItsWay = lastWriteUnfinished(serial);
    });
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.configurationAs<HubConfiguration>()->enqueuePushRequest(PUSH_SET_LOGGING, payload);
    }
    QVERIFY(rig.worker->isWriting());
    if (refused)
        QTRY_COMPARE_WITH_TIMEOUT(failed, QList<int>{PUSH_SET_LOGGING}, scaled(10000));
    else
        QTRY_COMPARE_WITH_TIMEOUT(handledCount(rig, HUB_REQUEST_READ_MAP), 1, scaled(10000));
    QVERIFY(writingOnItsWay);
    QVERIFY(keptOnItsWay);
    QVERIFY(!rig.worker->isWriting());
    QCOMPARE(lastWriteUnfinished(serial), refused);
}

void tst_hubworker::pausedPushTrafficWaits()
{
    HubWorkerRig rig;
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    QMetaObject::invokeMethod(rig.worker, [&rig] { rig.worker->handle_pausePushMessages(true); },
                              Qt::DirectConnection);
    // A push written before the pause reaches the hub ahead of the command
    // of any poll that starts after it, so it is counted once two polls
    // have been answered.
    const int pollsAtPause = rig.polls;
    QTRY_VERIFY_WITH_TIMEOUT(rig.polls >= pollsAtPause + 2, scaled(10000));
    const int seen = rig.hub.pushRequestsSeen();
    // A push waiting in the queue goes out within a pass or two of the
    // worker; three more polls take many passes, and the pings fall due
    // meanwhile too.
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.configurationAs<HubConfiguration>()->enqueuePushRequest(PUSH_PING, QByteArray());
    }
    QTRY_VERIFY_WITH_TIMEOUT(rig.polls >= pollsAtPause + 5, scaled(10000));
    QCOMPARE(rig.hub.pushRequestsSeen(), seen);
    rig.worker->handle_pausePushMessages(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.hub.pushRequestsSeen() > seen, scaled(5000));
}

QTEST_MAIN(tst_hubworker)
#include "tst_hubworker.moc"

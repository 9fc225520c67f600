#ifndef TEV_TESTS_INSTRUMENTS_SDI12FAMILYHANDLERRIG_H
#define TEV_TESTS_INSTRUMENTS_SDI12FAMILYHANDLERRIG_H

// The handler tests of the SDI-12 module's two families: where a load, a
// request and a live pass send their frames, and a communications worker on
// a pseudo-terminal talking to the family's simulated device.

#include "../Communications/familysimreplies.h"
#include "../Communications/workerrig.h"

#include "Communications/requestobject.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace sdi12family {

// The rows of a destinations test: how the instrument is connected, and the
// address a load and a request go to.
inline void addDestinationRows()
{
    QTest::addColumn<int>("connectionKind");
    QTest::addColumn<QByteArray>("load");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("direct USB") << int(CONNECTION_DIRECT_USB) << QByteArray("50607080") << QByteArray("50607080");
    QTest::newRow("radio") << int(CONNECTION_RADIO_MODEM) << QByteArray("a1a2a3a4") << QByteArray("a1a2a3a4");
    QTest::newRow("remote") << int(CONNECTION_REMOTE) << QByteArray("50607080") << QByteArray("a1a2a3a4");
}

// A load, then the write request, then one live pass on a record connected
// as the row says: the load's frames go to the row's load address, plain and
// without retries of their own, the rest to its request address.
template <typename Record, typename Sim, typename Handler, typename SimRecord>
void checkDestinations(const SimRecord& device, int writeRequest, int writeCalls, int loadCalls)
{
    using commstest::Exchange;
    using commstest::StepDriver;
    QFETCH(int, connectionKind);
    QFETCH(QByteArray, load);
    QFETCH(QByteArray, request);
    Record r(connectionKind);
    Sim sim(device);
    Handler handler(&r.instrument);
    StepDriver loading(&r.instrument, commstest::familyAnswer(sim));
    QCOMPARE(loading.run(commstest::loadStep(&handler), loadCalls), int(STEP_FINISHED));
    StepDriver writing(&r.instrument, commstest::familyAnswer(sim));
    QCOMPARE(writing.run(commstest::requestStep(&handler, writeRequest), writeCalls), int(STEP_FINISHED));
    r.readBack().liveBlockCount = 1;
    StepDriver live(&r.instrument, commstest::familyAnswer(sim));
    QCOMPARE(live.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    for (const Exchange& e : loading.sent) {
        QCOMPARE(e.address.toHex(), load);
        QCOMPARE(e.packetType, 2u);
        QCOMPARE(e.acceptWrongReply, 0);
        QCOMPARE(e.retries, -1);
    }
    for (const Exchange& e : writing.sent + live.sent)
        QCOMPARE(e.address.toHex(), request);
}

// A wrong reply to a load's code, accepted, starts the load over after that
// code; one to the live pass's block read ends the pass, which says so; no
// reply at all to a live pass reports the connection lost.
template <typename Handler>
void checkWrongRepliesToTheLoadAndTheLivePass(c_Instrument& instrument, tevsim::SimFamilyPart& sim, Handler& handler,
                                              const QByteArray& wrongInLoad, const QStringList& loadSent,
                                              const QStringList& liveSent)
{
    using commstest::StepDriver;
    StepDriver load(&instrument, commstest::familyAnswer(sim, wrongInLoad));
    QCOMPARE(load.run(commstest::acceptingWrongReplies(commstest::loadStep(&handler))), int(STEP_START_OVER));
    QCOMPARE(load.codes(), loadSent);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&instrument, commstest::familyAnswer(sim, "RB"));
    QCOMPARE(live.run(commstest::acceptingWrongReplies(commstest::continuousStep(&handler))), int(STEP_FINISHED));
    QCOMPARE(live.codes(), liveSent);
    QCOMPARE(complete.count(), 1);
    StepDriver silent(&instrument, commstest::familyAnswer(sim, QByteArray(), "SZ"));
    QCOMPARE(silent.run(commstest::continuousStep(&handler)), int(STEP_START_OVER));
}

// A worker rig whose simulated instrument is the family's device, with the
// family's records on the worker's instrument.
template <typename Sim, typename Configuration>
struct StationWorkerRig
{
    Sim simulated;
    workertest::WorkerRig rig;

    template <typename SimRecord>
    StationWorkerRig(const SimRecord& record, int deviceType, const QByteArray& appFirmware, const char* unitSerial)
        : simulated(record), rig(makeInstrument(appFirmware, unitSerial)), m_deviceType(deviceType)
    {
        rig.sim.setFamilyPart(&simulated);
    }

    static std::unique_ptr<tevsim::SimInstrument> makeInstrument(const QByteArray& appFirmware, const char* unitSerial)
    {
        tevsim::SimIdentity identity;
        identity.app.firmware = appFirmware;
        identity.app.modelCode = Sim::kModelCode;
        identity.unitSerial = unitSerial;
        return std::make_unique<tevsim::SimInstrument>(identity);
    }

    void start(const CommsTiming& timing = workertest::answeredTiming()) { rig.start(m_deviceType, timing); }
    Configuration& readBack() { return *rig.instrument.configurationAs<Configuration>(); }
    bool request(int kind) { return rig.runRequest(REQUEST_TYPE_FAMILY, kind, REQUEST_SIGNAL_CONFIGURATION_PAGES); }

    // Asks for the live values of the first two channels, one block.
    void askForTwoLiveChannels()
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        readBack().liveChannelCount = 2;
        readBack().liveBlockCount = 1;
    }

    bool waitForBlocksAsked()
    {
        return QTest::qWaitFor([this] { return !simulated.record().blocksAsked.isEmpty(); }, workertest::scaled(8000));
    }

    bool waitForNextLiveUpdate()
    {
        const int updates = rig.watcher.continuousUpdates;
        return QTest::qWaitFor([&] { return rig.watcher.continuousUpdates > updates; }, workertest::scaled(8000));
    }

    // The working list starts as a copy of the first channels of the live one.
    void copyLiveChannelsToWorking(int count)
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        for (int i = 0; i < count; ++i)
            rig.instrument.deviceChannels.at(i)->copyFrom(*rig.instrument.channels.at(i));
    }

private:
    int m_deviceType;
};

// The worker connects and loads the device to the end: the options and the
// alarms are read, and configuration mode goes off after the last code of
// the load's reads.
template <typename Rig>
void checkWorkerLoad(Rig& t, const QByteArray& lastRead)
{
    t.start();
    QVERIFY(t.rig.waitConnected());
    QCOMPARE(t.rig.watcher.loadProgress.last().second, 100.0);
    const QList<QByteArray> received = t.rig.sim.receivedCodes();
    QVERIFY(received.contains("EL"));
    QVERIFY(received.contains("DG"));
    QVERIFY(received.indexOf("UA") > received.lastIndexOf(lastRead));
}

// A write whose reply goes missing once is sent again and succeeds.
template <typename Rig>
void checkResendAfterADroppedReply(Rig& t, const char* code, int request)
{
    t.start();
    QVERIFY(t.rig.waitConnected());
    t.rig.sim.dropReplies(1, code);
    const int before = t.rig.sim.received().size();
    QVERIFY(t.request(request));
    QVERIFY(t.rig.receivedCodesSince(before).count(code) >= 2);
}

} // namespace sdi12family

#endif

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

// A family's handler on a fresh record, its frames answered by the family's
// simulated device; each pass runs on a driver of its own.
template <typename Record, typename Sim, typename Handler>
struct HandlerRig
{
    Record r;
    Sim sim;
    Handler handler{&r.instrument};

    HandlerRig() = default;
    template <typename SimRecord>
    explicit HandlerRig(const SimRecord& device) : sim(device)
    {
    }

    commstest::StepDriver driver() { return commstest::StepDriver(&r.instrument, commstest::familyAnswer(sim)); }
};

// A load to the end reports its progress: the first report names the load,
// the last is 100; checkBetween(texts, values) checks the family's steps.
template <typename Rig, typename CheckBetween>
void checkLoadProgress(Rig& t, int calls, CheckBetween checkBetween)
{
    QSignalSpy progress(&t.handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    commstest::StepDriver driver = t.driver();
    QCOMPARE(driver.run(commstest::loadStep(&t.handler), calls), int(STEP_FINISHED));
    QStringList texts;
    QList<double> values;
    for (const QList<QVariant>& call : progress) {
        texts << call.at(0).toString();
        values << call.at(1).toDouble();
    }
    QCOMPARE(texts.first(), QString("Loading Configuration"));
    checkBetween(texts, values);
    QCOMPARE(values.last(), 100.0);
}

// A device without channels: the load reads the first slot, finds it
// unconfigured and goes on past the channels; checkFirstRead(payload) checks
// that the first channel read asked for slot 0.
template <typename Rig, typename CheckFirstRead>
void checkLoadEndsAtTheFirstUnconfiguredChannel(Rig& t, int calls, int at, const QStringList& reads,
                                                CheckFirstRead checkFirstRead)
{
    commstest::StepDriver driver = t.driver();
    QCOMPARE(driver.run(commstest::loadStep(&t.handler), calls), int(STEP_FINISHED));
    QCOMPARE(driver.codes().mid(at, reads.size()), reads);
    checkFirstRead(driver.sent.at(at).payload);
}

// The rows of a failed write test: the request, the code answered wrongly
// or not at all, how the request ends, and the codes it sent.
inline void addFailedWriteColumns()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArray>("wrongFor");
    QTest::addColumn<QByteArray>("silentFor");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("sent");
}

// The row's request, answered wrongly or not at all where the row says, ends
// as the row says after the row's codes; where it had opened the write with
// "ZE" it closes it again, checkClosed(payload of that last "ZE") says how.
// Nothing is left over: the next request, the start of a measurement, runs.
template <typename Rig, typename CheckClosed>
void checkFailedWriteClosesTheConfiguration(Rig& t, int calls, int startRequest, CheckClosed checkClosed)
{
    QFETCH(int, request);
    QFETCH(QByteArray, wrongFor);
    QFETCH(QByteArray, silentFor);
    QFETCH(int, result);
    commstest::StepDriver driver(&t.r.instrument, commstest::familyAnswer(t.sim, wrongFor, silentFor));
    QCOMPARE(driver.run(commstest::acceptingWrongReplies(commstest::requestStep(&t.handler, request)), calls), result);
    QTEST(driver.codes(), "sent");
    if (driver.codes().count("ZE") == 2)
        checkClosed(driver.sent.last().payload);
    commstest::StepDriver next = t.driver();
    QCOMPARE(next.run(commstest::requestStep(&t.handler, startRequest)), int(STEP_FINISHED));
    QCOMPARE(next.codes(), QStringList{"ZA"});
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

    // registerHandlers() registers the family's handlers, addRecords(instrument)
    // puts the family's records on the worker's instrument.
    template <typename SimRecord>
    StationWorkerRig(const SimRecord& record, int deviceType, const QByteArray& appFirmware, const char* unitSerial,
                     void (*registerHandlers)(), void (*addRecords)(c_Instrument&))
        : simulated(record), rig(makeInstrument(appFirmware, unitSerial)), m_deviceType(deviceType)
    {
        rig.sim.setFamilyPart(&simulated);
        registerHandlers();
        addRecords(rig.instrument);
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
// the load's reads; checkLoaded() then checks the records, under their lock.
template <typename Rig, typename CheckLoaded>
void checkWorkerLoad(Rig& t, const QByteArray& lastRead, CheckLoaded checkLoaded)
{
    t.start();
    QVERIFY(t.rig.waitConnected());
    QCOMPARE(t.rig.watcher.loadProgress.last().second, 100.0);
    const QList<QByteArray> received = t.rig.sim.receivedCodes();
    QVERIFY(received.contains("EL"));
    QVERIFY(received.contains("DG"));
    QVERIFY(received.indexOf("UA") > received.lastIndexOf(lastRead));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    checkLoaded();
}

// Connected, the worker runs a live pass over the first two channels and
// hands its values on; checkLive() then checks the records, under their lock.
template <typename Rig, typename CheckLive>
void checkWorkerLivePass(Rig& t, CheckLive checkLive)
{
    t.start();
    QVERIFY(t.rig.waitConnected());
    t.askForTwoLiveChannels();
    QVERIFY(t.waitForBlocksAsked());
    QVERIFY(t.waitForNextLiveUpdate());
    QMutexLocker locker(t.rig.instrument.dataMutex());
    checkLive();
}

// The third channel of the working list, set up by configure(channel) on a
// copy of the live list, is written with the request: the device keeps it,
// as checkWritten(device record) and its name say, within one bracket, and
// the live list reads it back, as its name and checkReadBack(channel) say.
template <typename Rig, typename Configure, typename CheckWritten, typename CheckReadBack>
void checkWorkerWritesAndReadsBackAChannel(Rig& t, int request, const QString& name, Configure configure,
                                           CheckWritten checkWritten, CheckReadBack checkReadBack)
{
    t.start();
    QVERIFY(t.rig.waitConnected());
    t.copyLiveChannelsToWorking(2);
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        configure(*t.rig.instrument.deviceChannels.at(2));
    }
    QVERIFY(t.request(request));
    const auto s = t.simulated.record();
    checkWritten(s);
    QCOMPARE(s.channels[2].name, name.toLatin1());
    QCOMPARE(s.writeBrackets.first(), quint8(0));
    QCOMPARE(s.writeBrackets.last(), quint8(1));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.rig.instrument.channels.at(2)->name, name);
    checkReadBack(*t.rig.instrument.channels.at(2));
}

// Connected on quick timing, and after what beforeSilence() does, a device
// that answers nothing from the request's first command (requestCommand)
// on: the request still ends, failed.
template <typename Rig, typename BeforeSilence>
void checkWorkerReportsSilence(Rig& t, int request, const QByteArray& requestCommand, BeforeSilence beforeSilence)
{
    t.start(workertest::fastTiming());
    QVERIFY(t.rig.waitConnected());
    beforeSilence();
    if (QTest::currentTestFailed())
        return;
    const int handled = t.rig.watcher.handled.size();
    tevsim::SimDevice& sim = t.rig.sim;
    sim.onFrame(requestCommand, [&sim] { sim.setSilent(true); });
    QVERIFY(!t.request(request));
    QVERIFY(sim.isSilent());
    QCOMPARE(t.rig.watcher.handled.size(), handled + 1);
    QVERIFY(!t.rig.watcher.handled.last().completed);
}

// A write whose reply goes missing once is sent again and succeeds; the
// device counts, in its record's `closedWrites`, the one write it closed.
template <typename Rig, typename SimRecord>
void checkResendAfterADroppedReply(Rig& t, const char* code, int request, int SimRecord::*closedWrites)
{
    t.start();
    QVERIFY(t.rig.waitConnected());
    t.rig.sim.dropReplies(1, code);
    const int before = t.rig.sim.received().size();
    QVERIFY(t.request(request));
    QVERIFY(t.rig.receivedCodesSince(before).count(code) >= 2);
    QCOMPARE(t.simulated.record().*closedWrites, 1);
}

} // namespace sdi12family

#endif

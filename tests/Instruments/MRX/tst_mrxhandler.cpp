// The heat-field sensor's handler: its three machines step by step against
// the simulated sensor's answers, then end to end through the
// communications worker on a pseudo-terminal.
#include "mrxtestsupport.h"

#include "../../Communications/familysimreplies.h"
#include "../../Communications/workerrig.h"

#include "Communications/requestobject.h"
#include "Instruments/MRX/Comms/chmrx.h"
#include "Instruments/MRX/Comms/mrxcommands.h"
#include "simmrx.h"

#include <QSignalSpy>
#include <QtTest>

using commstest::Exchange;
using commstest::StepDriver;
using workertest::WorkerRig;
using workertest::scaled;

using commstest::acceptingWrongReplies;
using commstest::familyAnswer;
using familytest::split;

namespace {

// Fills the edited record as the configuration page would.
void editForWrite(mrxconfiguration& e)
{
    // Each field gets a distinct value, so its place in the written block and in the read-back can
    // be told apart.
    e.measurementMode = 2;
    e.averagedSampleCount = 10;
    e.averagedSecondsApart = 30;
    e.sdLoggingFlags = 0x05;
    e.loggingInterval = 1800;
    e.heatingDuration = 420;
    e.heaterVoltage = 12.5f;
}

} // namespace

class tst_mrxhandler : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale so texts built with QLocale() don't vary by machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void loadReadsAndReportsProgress();
    void livePassReadsEveryPair_data();
    void livePassReadsEveryPair();
    void livePassStartsAMeasurementWhenAsked();
    void requests_data();
    void requests();
    void unknownRequestSendsNothing();
    void commandsGoToTheApplicationProcessor();
    void noReplyStartsOver();
    void wrongReplyNeverFinishesAWrite_data();
    void wrongReplyNeverFinishesAWrite();
    void restartStatusResetsTheMachine();

    // End to end through the worker.
    void workerLoadsTheConfiguration_data();
    void workerLoadsTheConfiguration();
    void workerLivePass();
    void workerWritesTheConfiguration();
    void workerWrongReplyFailsTheWrite();
    void workerStartsAMeasurementFromTheLiveFlag();
    void workerCutWriteIsKeptUntilAWriteCompletes();
};

void tst_mrxhandler::loadReadsAndReportsProgress()
{
    mrxtest::MrxRecord r;
    tevsim::SimMrx sim;
    chMRX handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    // StepDriver answers each command from the simulator until the load machine reports its end.
    QCOMPARE(driver.run(commstest::loadStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(driver.codes(), split("CA CD SZ"));
    QList<double> values;
    QStringList texts;
    for (const QList<QVariant>& call : progress) {
        texts << call.at(0).toString();
        values << call.at(1).toDouble();
    }
    // Progress reaches 20, 25, 30, then 100, and only the first call carries a text.
    QCOMPARE(values, (QList<double>{20, 25, 30, 100}));
    QCOMPARE(texts, (QStringList{"Loading Configuration", "", "", ""}));
    QCOMPARE(int(r.readBack().measurementPointCount), 8);
    QCOMPARE(r.readBack().cdCode, QString("MRX0001"));
    QCOMPARE(r.readBack().statusValues[3], 400u);
}

void tst_mrxhandler::livePassReadsEveryPair_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QByteArray>("firstPoints");
    // Each "RB" asks for a pair of points and sends the pair's first point as one byte, so 8
    // points asks 0, 2, 4 and 6. With 5 points only 0 and 2 are asked, and 1 point or even 0
    // points still asks point 0.
    QTest::newRow("8 points") << 8 << QByteArray::fromHex("00020406");
    QTest::newRow("5 points") << 5 << QByteArray::fromHex("0002");
    QTest::newRow("1 point") << 1 << QByteArray::fromHex("00");
    QTest::newRow("none") << 0 << QByteArray::fromHex("00");
}

void tst_mrxhandler::livePassReadsEveryPair()
{
    QFETCH(int, points);
    QFETCH(QByteArray, firstPoints);
    mrxtest::MrxRecord r;
    r.readBack().measurementPointCount = quint8(points);
    tevsim::SimMrx sim;
    sim.update([](tevsim::SimMrxRecord& s) {
        // The countdown carries a flag bit, so the read-back shows status and countdown are copied
        // unchanged.
        s.loggingCountdown = 0x4000003C;
        s.statusWords[0] = MRX_STATUS_MEASURING;
    });
    chMRX handler(&r.instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QStringList expected;
    QByteArray sentPoints;
    for (const Exchange& e : driver.sent) {
        if (e.code == "RB")
            sentPoints += e.payload;
    }
    for (int i = 0; i < firstPoints.size(); ++i)
        expected << "RB";
    // After the pairs come RE, SZ and ZC, then the pass ends with one sig_RunContinuousComplete.
    QCOMPARE(driver.codes(), expected + split("RE SZ ZC"));
    QCOMPARE(sentPoints, firstPoints);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(r.channel(0).latestValue, 18.0f);
    QVERIFY(r.channel(0).latestValueValid);
    QCOMPARE(r.readBack().resultValues[2], 9000.0);
    QCOMPARE(r.readBack().statusWords[0], MRX_STATUS_MEASURING);
    QCOMPARE(r.readBack().loggingCountdown, 0x4000003C);
}

void tst_mrxhandler::livePassStartsAMeasurementWhenAsked()
{
    mrxtest::MrxRecord r;
    // With 2 points a single RB covers them all.
    r.readBack().measurementPointCount = 2;
    tevsim::SimMrx sim;
    chMRX handler(&r.instrument);
    r.readBack().startMeasurementFlag = 1;
    StepDriver asked(&r.instrument, familyAnswer(sim));
    QCOMPARE(asked.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    // A raised startMeasurementFlag adds ZA at the end of the pass. The flag is cleared, and the
    // simulator counts one start.
    QCOMPARE(asked.codes(), split("RB RE SZ ZC ZA"));
    QCOMPARE(int(r.readBack().startMeasurementFlag), 0);
    QCOMPARE(sim.record().measurementsStarted, 1);
    // The same handler runs again with the flag down and sends no ZA, so the machine was back at
    // its start after finishing.
    StepDriver notAsked(&r.instrument, familyAnswer(sim));
    QCOMPARE(notAsked.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(notAsked.codes(), split("RB RE SZ ZC"));
}

void tst_mrxhandler::requests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    // Request 0 sends ZA alone, while request 1 writes with CB and then sends CA and AX.
    QTest::newRow("0 start measurement") << 0 << split("ZA");
    QTest::newRow("1 write configuration") << 1 << split("CB CA AX");
}

void tst_mrxhandler::requests()
{
    QFETCH(int, request);
    mrxtest::MrxRecord r;
    editForWrite(r.edited());
    tevsim::SimMrx sim;
    chMRX handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request)), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    if (request == MRX_REQUEST_WRITE_CONFIGURATION) {
        // Bytes 02, 0a, 1e and 05 are mode 2, 10 samples, 30 s and the flags. Then 00 00 07 08 is
        // 1800 and 00 00 01 a4 is 420 in big-endian order. The last four bytes, 00 00 48 41, are
        // 12.5f as a little-endian float.
        QCOMPARE(driver.sent.first().payload.toHex(' '), QByteArray("02 0a 1e 05 00 00 07 08 00 00 01 a4 00 00 48 41"));
        // The read-back is what the sensor now holds.
        QCOMPARE(r.readBack().loggingInterval, 1800);
        QCOMPARE(r.readBack().heaterVoltage, 12.5f);
    }
}

void tst_mrxhandler::unknownRequestSendsNothing()
{
    mrxtest::MrxRecord r;
    chMRX handler(&r.instrument);
    Exchange e;
    // An unknown request number ends at the first call and leaves the exchange's code empty, so
    // nothing is sent.
    QCOMPARE(commstest::requestStep(&handler, 7)(REPLY_RECEIVED, &e), int(STEP_FINISHED));
    QVERIFY(e.code.isEmpty());
    // The machine is back at its start: request 0 sends its command.
    QCOMPARE(commstest::requestStep(&handler, 0)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("ZA"));
}

void tst_mrxhandler::commandsGoToTheApplicationProcessor()
{
    // The check runs for both the direct USB and the radio modem connection kinds.
    for (const int kind : {int(CONNECTION_DIRECT_USB), int(CONNECTION_RADIO_MODEM)}) {
        mrxtest::MrxRecord r(kind);
        tevsim::SimMrx sim;
        chMRX handler(&r.instrument);
        StepDriver driver(&r.instrument, familyAnswer(sim));
        driver.run(commstest::requestStep(&handler, MRX_REQUEST_WRITE_CONFIGURATION));
        for (const Exchange& e : driver.sent) {
            // Every exchange of a write is packet type 2 and goes to the address of that
            // connection kind. It carries -1 for timeout and retries, and it doesn't accept wrong
            // replies.
            QCOMPARE(e.packetType, 2u);
            QCOMPARE(e.address.toHex(), QByteArray(kind == CONNECTION_DIRECT_USB ? "50607080" : "a1a2a3a4"));
            QCOMPARE(e.timeoutMs, -1);
            QCOMPARE(e.retries, -1);
            QCOMPARE(e.acceptWrongReply, 0);
        }
    }
}

void tst_mrxhandler::noReplyStartsOver()
{
    mrxtest::MrxRecord r;
    tevsim::SimMrx sim;
    chMRX handler(&r.instrument);
    // familyAnswer's third argument names a code the simulator leaves unanswered. Each machine
    // then returns STEP_START_OVER at that code, having sent nothing after it.
    StepDriver request(&r.instrument, familyAnswer(sim, QByteArray(), "CB"));
    QCOMPARE(request.run(commstest::requestStep(&handler, MRX_REQUEST_WRITE_CONFIGURATION)), int(STEP_START_OVER));
    QCOMPARE(request.codes(), split("CB"));
    StepDriver load(&r.instrument, familyAnswer(sim, QByteArray(), "CD"));
    QCOMPARE(load.run(commstest::loadStep(&handler)), int(STEP_START_OVER));
    QCOMPARE(load.codes(), split("CA CD"));
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, familyAnswer(sim, QByteArray(), "RE"));
    QCOMPARE(live.run(commstest::continuousStep(&handler)), int(STEP_START_OVER));
    // A live pass cut short this way doesn't report completion.
    QCOMPARE(complete.count(), 0);
    // Every machine starts from its beginning next time.
    StepDriver again(&r.instrument, familyAnswer(sim));
    // After all three were cut, a write runs from CB again.
    QCOMPARE(again.run(commstest::requestStep(&handler, MRX_REQUEST_WRITE_CONFIGURATION)), int(STEP_FINISHED));
    QCOMPARE(again.codes(), split("CB CA AX"));
}

void tst_mrxhandler::wrongReplyNeverFinishesAWrite_data()
{
    QTest::addColumn<QByteArray>("wrongFor");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("at CB") << QByteArray("CB") << split("CB");
    QTest::newRow("at CA") << QByteArray("CA") << split("CB CA");
    QTest::newRow("at AX") << QByteArray("AX") << split("CB CA AX");
}

void tst_mrxhandler::wrongReplyNeverFinishesAWrite()
{
    QFETCH(QByteArray, wrongFor);
    mrxtest::MrxRecord r;
    tevsim::SimMrx sim;
    chMRX handler(&r.instrument);
    // familyAnswer's second argument names a code that gets a wrong reply. acceptingWrongReplies
    // hands that reply to the machine instead of letting the driver reject it. The write then
    // fails at that code and sends nothing after it.
    StepDriver driver(&r.instrument, familyAnswer(sim, wrongFor));
    QCOMPARE(driver.run(acceptingWrongReplies(commstest::requestStep(&handler, MRX_REQUEST_WRITE_CONFIGURATION))),
             int(STEP_FAILED));
    QTEST(driver.codes(), "sent");

    // A load that meets another reply starts over instead of counting as loaded.
    StepDriver load(&r.instrument, familyAnswer(sim, "CD"));
    QCOMPARE(load.run(acceptingWrongReplies(commstest::loadStep(&handler))), int(STEP_START_OVER));
    QCOMPARE(load.codes(), split("CA CD"));
    // The live pass just ends, and says so.
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, familyAnswer(sim, "RE"));
    QCOMPARE(live.run(acceptingWrongReplies(commstest::continuousStep(&handler))), int(STEP_FINISHED));
    QCOMPARE(complete.count(), 1);
    // The four pairs are read before the wrong RE, and the pass still ends and reports.
    QCOMPARE(live.codes(), split("RB RB RB RB RE"));
}

void tst_mrxhandler::restartStatusResetsTheMachine()
{
    mrxtest::MrxRecord r;
    chMRX handler(&r.instrument);
    Exchange e;
    const StepDriver::StepCall request = commstest::requestStep(&handler, MRX_REQUEST_WRITE_CONFIGURATION);
    QCOMPARE(request(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("CB"));
    // REPLY_RESTART after the first send makes the machine ask to be called again and drops its
    // place in the sequence.
    QCOMPARE(request(REPLY_RESTART, &e), int(STEP_CALL_AGAIN));
    // Started afresh: "CB" again, not the "CA" that would follow its reply.
    QCOMPARE(request(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("CB"));
}

// ---------------------------------------------------------------------------
// End to end

namespace {

// A worker rig whose simulated instrument is a heat-field sensor.
struct MrxRig
{
    // mrx is declared before rig. rig's simulator holds a pointer to it through setFamilyPart, and
    // members are destroyed in reverse order, so rig goes first.
    tevsim::SimMrx mrx;
    WorkerRig rig;

    // R2-0-3 is the default application firmware; rows in workerLoadsTheConfiguration pass R1-2-1
    // to compare.
    explicit MrxRig(const QByteArray& appFirmware = "R2-0-3") : rig(makeInstrument(appFirmware))
    {
        rig.sim.setFamilyPart(&mrx);
        // Handlers and records are registered before start(), which connects as DEVICE_TYPE_MRX.
        registerMrxHandlers();
        mrxtest::addMrxRecords(rig.instrument);
    }

    static std::unique_ptr<tevsim::SimInstrument> makeInstrument(const QByteArray& appFirmware)
    {
        tevsim::SimIdentity identity;
        identity.app.firmware = appFirmware;
        // The application part's model code tells the worker which handler to use.
        identity.app.modelCode = tevsim::SimMrx::kModelCode;
        return std::make_unique<tevsim::SimInstrument>(identity);
    }

    void start(const CommsTiming& timing = workertest::answeredTiming()) { rig.start(DEVICE_TYPE_MRX, timing); }
    // These accessors take no lock, so callers hold dataMutex or lockData while the worker runs.
    mrxconfiguration& readBack() { return *rig.instrument.configurationAs<mrxconfiguration>(); }
    mrxconfiguration& edited() { return *rig.instrument.editedConfigurationAs<mrxconfiguration>(); }

    // Queues a request as the configuration page does and waits for its
    // end; true when it was reported completed.
    bool request(int kind) { return rig.runRequest(REQUEST_TYPE_FAMILY, kind, REQUEST_SIGNAL_CONFIGURATION_PAGES); }

    // Waits for the live passes to have read `count` more "RB" pairs.
    bool waitPairsAsked(int count)
    {
        // Counts from the current number of asks, so passes before the call don't count. The wait
        // is limited to scaled(8000) ms.
        const int before = mrx.record().pointsAsked.size();
        return QTest::qWaitFor([&] { return mrx.record().pointsAsked.size() >= before + count; }, scaled(8000));
    }
};

} // namespace

void tst_mrxhandler::workerLoadsTheConfiguration_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<float>("reportedLength");
    QTest::addColumn<int>("caLength");
    QTest::addColumn<float>("length");
    QTest::addColumn<float>("resistance");
    // On R1-2-1 a reported 6.0 cm loads as 8.0 while 11.0 is kept; R2-0-3 keeps 6.0.
    QTest::newRow("121, 6.0 cm") << QByteArray("R1-2-1") << 6.0f << 28 << 8.0f << 96.0f;
    QTest::newRow("121, 11.0 cm") << QByteArray("R1-2-1") << 11.0f << 28 << 11.0f << 96.0f;
    QTest::newRow("203, 6.0 cm") << QByteArray("R2-0-3") << 6.0f << 28 << 6.0f << 96.0f;
    // A CA reply of 22 or 24 bytes loads resistance 122 rather than the simulator's 96.
    QTest::newRow("22 bytes") << QByteArray("R2-0-3") << 8.0f << 22 << 8.0f << 122.0f;
    QTest::newRow("24 bytes") << QByteArray("R2-0-3") << 8.0f << 24 << 8.0f << 122.0f;
}

void tst_mrxhandler::workerLoadsTheConfiguration()
{
    QFETCH(QByteArray, firmware);
    QFETCH(float, reportedLength);
    QFETCH(int, caLength);
    MrxRig t(firmware);
    t.mrx.update([&](tevsim::SimMrxRecord& s) {
        s.heaterLength = reportedLength;
        s.caLength = caLength;
        s.heaterResistance = 96.0f;
        s.heatingDuration = 420;
    });
    t.start();
    QVERIFY(t.rig.waitConnected());
    // The worker thread writes the record, so it is read under the data lock.
    t.rig.instrument.lockData();
    const float length = t.readBack().heaterLength;
    const float resistance = t.readBack().heaterResistance;
    const qint32 heating = t.readBack().heatingDuration;
    t.rig.instrument.unlockData();
    QTEST(length, "length");
    QTEST(resistance, "resistance");
    QCOMPARE(heating, 420);
    QCOMPARE(t.rig.watcher.loadProgress.last().second, 100.0);
    const QList<QByteArray> received = t.rig.sim.receivedCodes();
    // CA comes before CD, and CD comes before the last SZ.
    QVERIFY(received.indexOf("CA") < received.indexOf("CD"));
    QVERIFY(received.indexOf("CD") < received.lastIndexOf(QByteArray("SZ")));
}

void tst_mrxhandler::workerLivePass()
{
    MrxRig t;
    t.mrx.update([](tevsim::SimMrxRecord& s) {
        // Point 2 is reported invalid, and point 0's temperature is changed so the value read can
        // be told from the simulator's default.
        s.invalidPoints = {2};
        s.temperatures[0] = -3.5f;
    });
    t.start();
    QVERIFY(t.rig.waitConnected());
    QVERIFY(t.waitPairsAsked(8));
    QVERIFY(QTest::qWaitFor([&] { return t.rig.watcher.continuousUpdates > 0; }, scaled(5000)));
    const QList<int> asked = t.mrx.record().pointsAsked;
    // Passes may already be running when the wait begins, so the check starts at the first ask for
    // point 0 to see one full pass in order.
    const int start = asked.indexOf(0);
    QCOMPARE(asked.mid(start, 4), (QList<int>{0, 2, 4, 6}));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.rig.instrument.channels.at(0)->latestValue, -3.5f);
    QVERIFY(t.rig.instrument.channels.at(0)->latestValueValid);
    // "rb" with the flag 0 for points 2 and 3.
    for (int channel = 6; channel < 12; ++channel)
        QVERIFY(!t.rig.instrument.channels.at(channel)->latestValueValid);
    QVERIFY(t.rig.instrument.channels.at(12)->latestValueValid);
    // Channel 23 is point 7's side: 17.5 + 0.375 * 7 = 20.125.
    QCOMPARE(t.rig.instrument.channels.at(23)->latestValue, 17.5f + 0.375f * 7);
    // The expected value goes through float because the sensor's value is a float.
    QCOMPARE(t.readBack().resultValues[3], double(73.8f));
}

void tst_mrxhandler::workerWritesTheConfiguration()
{
    MrxRig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        editForWrite(t.edited());
    }
    // Only codes received after this point count. Live passes may be interleaved with the write,
    // so the check looks for CB and then takes the three codes from there.
    const int before = t.rig.sim.received().size();
    QVERIFY(t.request(MRX_REQUEST_WRITE_CONFIGURATION));
    const QStringList sent = t.rig.receivedCodesSince(before);
    const int cb = sent.indexOf("CB");
    QVERIFY(cb >= 0);
    QCOMPARE(sent.mid(cb, 3), split("CB CA AX"));
    const tevsim::SimMrxRecord written = t.mrx.record();
    // The sensor holds exactly one written configuration block, and it carries the edited values.
    QCOMPARE(written.configurationBlocks.size(), 1);
    QCOMPARE(written.heatingDuration, 420);
    QCOMPARE(written.averagedSampleCount, quint8(10));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.readBack().loggingInterval, 1800);
    QCOMPARE(t.readBack().heaterVoltage, 12.5f);
}

void tst_mrxhandler::workerWrongReplyFailsTheWrite()
{
    MrxRig t;
    // fastTiming keeps the failed write and the reconnect short.
    t.start(workertest::fastTiming());
    QVERIFY(t.rig.waitConnected());
    // The simulator answers CB with "ca", which is not its own reply.
    t.mrx.update([](tevsim::SimMrxRecord& s) { s.wrongReplies["CB"] = "ca"; });
    QVERIFY(!t.request(MRX_REQUEST_WRITE_CONFIGURATION));
    // Reported, and reported failed.
    QCOMPARE(t.rig.watcher.handled.size(), 1);
    QCOMPARE(t.rig.watcher.handled.first().request, int(MRX_REQUEST_WRITE_CONFIGURATION));
    QVERIFY(!t.rig.watcher.handled.first().completed);
    // With no writes closed, the sensor never reached the end of the failed write.
    QCOMPARE(t.mrx.record().writesClosed, 0);
    // The worker reconnects and goes on with its live passes.
    t.mrx.update([](tevsim::SimMrxRecord& s) { s.wrongReplies.clear(); });
    // Once the wrong reply is cleared, the same request completes and closes one write.
    QVERIFY(t.request(MRX_REQUEST_WRITE_CONFIGURATION));
    QCOMPARE(t.mrx.record().writesClosed, 1);
}

void tst_mrxhandler::workerStartsAMeasurementFromTheLiveFlag()
{
    MrxRig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        // The flag is set under the lock, as the tab's live timer would set it.
        t.readBack().startMeasurementFlag = 1;
    }
    // The next live pass sees the flag and starts exactly one measurement.
    QVERIFY(QTest::qWaitFor([&] { return t.mrx.record().measurementsStarted == 1; }, scaled(5000)));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(int(t.readBack().startMeasurementFlag), 0);
}

// A settings write cut short (the worker stopped in its middle) is kept for
// the instrument's next connection until a write to it completes.
void tst_mrxhandler::workerCutWriteIsKeptUntilAWriteCompletes()
{
    MrxRig t;
    // cutWriteProblem returns an empty text when every check passes and a description otherwise,
    // which QVERIFY2 prints. The write is cut at CA.
    const QString problem =
        workertest::cutWriteProblem(t.rig, DEVICE_TYPE_MRX, MRX_REQUEST_WRITE_CONFIGURATION, "CA");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(tst_mrxhandler)
#include "tst_mrxhandler.moc"

// The sap flow meter's handler: its sequences step by step against the
// simulated sap flow meter's answers, then end to end through the
// communications worker on a pseudo-terminal.
#include "klvtestsupport.h"

#include "../../Communications/familysimreplies.h"
#include "../../Communications/workerrig.h"

#include "Communications/requestobject.h"
#include "Instruments/KLV/Comms/chklv.h"
#include "Instruments/KLV/Comms/klvcommands.h"
#include "simklv.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

using commstest::Exchange;
using commstest::StepDriver;
using commstest::acceptingWrongReplies;
using commstest::familyAnswer;
using familytest::split;
using workertest::WorkerRig;
using workertest::scaled;

namespace {

// LOAD is the exact order of codes a full load sends. loadSequence compares the step driver's
// codes with it one for one. workerFullLoad compares the first sighting of each code with it. A
// command added to or moved in the handler's load must be changed here too.
const char* const LOAD = "C2 CC CB CA CD CE CF CG CH CI CJ CK CL CM SI C4 RT RU RV";
// LIVE is one complete live pass. continuousPass expects exactly these codes, and
// KlvRig::ownCodesSince removes them, with some others, from worker traffic.
const char* const LIVE = "BA BB BC BD SZ ZC";
// The measurement-options write for direct and radio links: three writes, then CC CA CB (also load
// codes), then AX. The remote row sends only "CP CN CO AX".
const char* const WRITE_MEASUREMENT = "CP CN CO CC CA CB AX";
// Ten write codes CQ..CZ, then the load codes CD..CM (which wrongReplyNeverFinishesAWrite_data
// calls the read-back), then AX. A remote link sends only the ten writes and AX.
const char* const WRITE_FACTORS = "CQ CR CS CT CU CV CW CX CY CZ CD CE CF CG CH CI CJ CK CL CM AX";

} // namespace

// Qt Test runs these private slots in the order they are declared, and each *_data slot fills the
// rows for the slot of the same name without the suffix. The first group drives chKLV one step at
// a time with StepDriver and SimKlv answering each exchange. The group after the marker runs the
// same sequences through WorkerRig.
class tst_klvhandler : public QObject
{
    Q_OBJECT

private slots:
    // The C locale is set as the default so that number text in these tests does not follow the
    // machine's settings. workerRunUnderACommaLocale changes the locale on purpose.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void loadSequence();
    void loadReportsProgress();
    void continuousPass();
    void requestSequences_data();
    void requestSequences();
    void commandsGoToTheApplicationProcessor();
    void writesCarryTheEditedRecord();
    void wrongReplyNeverFinishesAWrite_data();
    void wrongReplyNeverFinishesAWrite();
    void wrongReplyEndsLoadAndLivePass();
    void noReplyStartsOver();

    // End to end through the worker.
    void workerFullLoad();
    void workerLiveValues();
    void workerSdLoggingByFirmware_data();
    void workerSdLoggingByFirmware();
    void workerSilenceAtCFStopsTheLoad();
    void workerWrongCodeAtBBEndsThePass();
    void workerModeReply_data();
    void workerModeReply();
    void workerReportingOptionThatIsNoNumber();
    void workerRunUnderACommaLocale();
    void workerRequestsTheirCommands_data();
    void workerRequestsTheirCommands();
    void workerCutWriteIsKeptUntilAWriteCompletes();
};

void tst_klvhandler::loadSequence()
{
    // Firmware 150 is used here on purpose. The SD logging write leaves out C3 C4 at 150 (row "4
    // logging 150"), but the load must still send C4.
    klvtest::KlvRecord r(CONNECTION_DIRECT_USB, 150);
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    // Only STEP_FINISHED is accepted. STEP_START_OVER or STEP_FAILED means the load stopped at
    // some code, and the compare of codes below shows which one.
    QCOMPARE(driver.run(commstest::loadStep(&handler)), int(STEP_FINISHED));
    // C4 whatever the firmware.
    QCOMPARE(driver.codes(), split(LOAD));
    // There is no sim.update call here, so every expected value is one the default SimKlv answers
    // with. Changing the simulator's defaults changes these numbers.
    const KLVConfiguration& c = r.readBack();
    QCOMPARE(c.instrumentText, QString("KLV sap flow meter"));
    QCOMPARE(int(c.measurementMode), 3);
    QCOMPARE(int(c.pulseEnergy), 20);
    QCOMPARE(int(c.reportingOption), 2);
    QCOMPARE(int(c.probeSpacing), 5);
    QCOMPARE(c.blaOffsetOuter, -1.0);
    QCOMPARE(c.thermalDiffusivity, 0.0025);
    QCOMPARE(c.woundingCoefficient, 1.7283);
    QCOMPARE(c.sapwoodAreaInner, 10.0);
    QCOMPARE(c.sdLoggingOptions, 0x06FC);
    QCOMPARE(c.rawMeasurementsPerSecond, 10);
    QCOMPARE(c.rawMeasurementsAfterPulse, 1500);
    // delayedStartTime is held on the instrument, not in the KLVConfiguration record, yet the load
    // still sets it.
    QCOMPARE(r.instrument.delayedStartTime, 99999);
    // QCOMPARE on floats is a fuzzy compare, so 22.412f matches the parsed text even if the last
    // bit differs.
    QCOMPARE(r.channel(KLV_CHANNEL_MAX_DOWNSTREAM_OUTER).latestValue, 22.412f);
    QCOMPARE(r.channel(KLV_CHANNEL_RATIO_OUTER).latestValue, 1.018f);
}

void tst_klvhandler::loadReportsProgress()
{
    klvtest::KlvRecord r;
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    // Each emission carries (text, percent), in that order, which the loop below reads back as
    // argument 0 and argument 1.
    QSignalSpy progress(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    driver.run(commstest::loadStep(&handler));
    QList<double> percents;
    QStringList texts;
    for (const QList<QVariant>& call : progress) {
        texts << call.at(0).toString();
        percents << call.at(1).toDouble();
    }
    // There are 21 emissions: 20 + 4*state for state 0..20. That gives 20, 24, 28 … 96, 100, so
    // the last one is exactly 100.
    QList<double> expected;
    for (int state = 0; state <= 20; ++state)
        expected << 20.0 + 4.0 * state;
    QCOMPARE(percents, expected);
    QCOMPARE(texts.first(), QString("Loading Configuration"));
    // QVector<QString>(20) makes twenty default QStrings. Only the first emission names the stage,
    // and the other twenty must carry no text.
    QCOMPARE(texts.mid(1), QStringList(QVector<QString>(20).toList()));
}

void tst_klvhandler::continuousPass()
{
    klvtest::KlvRecord r;
    tevsim::SimKlv sim;
    // statusWord and countdown must come back unchanged in the read-back record. Channel 1 reads
    // "--", which must mark that channel invalid rather than parse as a number.
    sim.update([](tevsim::SimKlvRecord& s) {
        s.statusWord = 0x4004;
        s.channels[1] = "--";
        s.countdown = 3605;
    });
    chKLV handler(&r.instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(driver.codes(), split(LIVE));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(r.channel(0).latestValue, 21.346f);
    // Channel 1 keeps no valid value, but channels 0 and 3 on either side of it are still parsed.
    // So one "--" does not end the pass.
    QVERIFY(!r.channel(1).latestValueValid);
    QCOMPARE(r.channel(3).latestValue, 21.204f);
    QCOMPARE(r.readBack().statusFlags, 0x4004);
    QCOMPARE(r.readBack().nextMeasurementCountdown, 3605);
    QCOMPARE(r.readBack().suspendUntil, 99999);
}

// Each row gives a request number, a connection kind, a firmware number and the expected codes. On
// direct links, firmware 151 adds C3 C4 after SI and 150 does not. Remote links send "SJ C3 AX" at
// both firmware numbers. Requests 9 and -1 send nothing yet still finish.
void tst_klvhandler::requestSequences_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("connectionKind");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QStringList>("sent");
    const int direct = CONNECTION_DIRECT_USB;
    const int radio = CONNECTION_RADIO_MODEM;
    const int remote = CONNECTION_REMOTE;
    QTest::newRow("0 start") << 0 << direct << 151 << split("ZA");
    QTest::newRow("1 results") << 1 << direct << 151 << split("RO RN RQ RP RS RR RT RU RV");
    QTest::newRow("2 measurement") << 2 << direct << 151 << split(WRITE_MEASUREMENT);
    QTest::newRow("2 measurement radio") << 2 << radio << 151 << split(WRITE_MEASUREMENT);
    QTest::newRow("2 measurement remote") << 2 << remote << 151 << split("CP CN CO AX");
    QTest::newRow("3 factors") << 3 << direct << 151 << split(WRITE_FACTORS);
    QTest::newRow("3 factors remote") << 3 << remote << 151 << split("CQ CR CS CT CU CV CW CX CY CZ AX");
    QTest::newRow("4 logging 150") << 4 << direct << 150 << split("SJ SI AX");
    QTest::newRow("4 logging 151") << 4 << direct << 151 << split("SJ SI C3 C4 AX");
    QTest::newRow("4 logging remote 150") << 4 << remote << 150 << split("SJ C3 AX");
    QTest::newRow("4 logging remote 151") << 4 << remote << 151 << split("SJ C3 AX");
    // Worked example: 7 + 21 + 5 = 33 codes, with AX three times, once at the end of each part.
    // The remote row below has only one AX, at the very end, and no load codes.
    QTest::newRow("5 all 151") << 5 << direct << 151
                               << split(QByteArray(WRITE_MEASUREMENT) + " " + WRITE_FACTORS + " SJ SI C3 C4 AX");
    QTest::newRow("5 all 150") << 5 << direct << 150
                               << split(QByteArray(WRITE_MEASUREMENT) + " " + WRITE_FACTORS + " SJ SI AX");
    QTest::newRow("5 all remote") << 5 << remote << 150
                                  << split("CP CN CO CQ CR CS CT CU CV CW CX CY CZ SJ C3 AX");
    // The test rows each send one code and use firmware 179. The expected codes show that their
    // sequence does not vary with the firmware number.
    QTest::newRow("6 thermistor test") << 6 << direct << 179 << split("TB");
    QTest::newRow("7 pulse test") << 7 << direct << 179 << split("TA");
    QTest::newRow("8 SD card test") << 8 << direct << 179 << split("TC");
    QTest::newRow("9 nothing") << 9 << direct << 151 << QStringList();
    QTest::newRow("-1 nothing") << -1 << direct << 151 << QStringList();
}

void tst_klvhandler::requestSequences()
{
    QFETCH(int, request);
    QFETCH(int, connectionKind);
    QFETCH(int, firmware);
    klvtest::KlvRecord r(connectionKind, firmware);
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request)), int(STEP_FINISHED));
    // QTEST looks up the expected list in the current row's "sent" column.
    QTEST(driver.codes(), "sent");
    // The handler sets no timeout, retry count or wrong-reply acceptance of its own. Every
    // exchange it sends carries -1, -1 and 0, whatever the request.
    for (const Exchange& e : driver.sent) {
        QCOMPARE(e.timeoutMs, -1);
        QCOMPARE(e.retries, -1);
        QCOMPARE(e.acceptWrongReply, 0);
    }
}

void tst_klvhandler::commandsGoToTheApplicationProcessor()
{
    // The packet type must be 2 on every link. The address differs: direct USB uses one four-byte
    // address, and radio and remote share another, as KlvRecord sets them up.
    for (const int kind : {int(CONNECTION_DIRECT_USB), int(CONNECTION_RADIO_MODEM), int(CONNECTION_REMOTE)}) {
        klvtest::KlvRecord r(kind);
        tevsim::SimKlv sim;
        chKLV handler(&r.instrument);
        StepDriver driver(&r.instrument, familyAnswer(sim));
        driver.run(commstest::requestStep(&handler, KLV_REQUEST_START_MEASUREMENT));
        QCOMPARE(driver.sent.first().packetType, 2u);
        QCOMPARE(driver.sent.first().address.toHex(),
                 QByteArray(kind == CONNECTION_DIRECT_USB ? "50607080" : "a1a2a3a4"));
    }
}

void tst_klvhandler::writesCarryTheEditedRecord()
{
    klvtest::KlvRecord r;
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    // Edits go to the edited record. readBack is a separate record, which the test checks after
    // the write to see what the instrument now holds.
    KLVConfiguration& e = r.edited();
    e.measurementMode = 9;
    e.reportingOption = 1;
    e.pulseEnergy = 35;
    e.probeSpacing = 6;
    e.blaOffsetInner = -0.25;
    e.sapwoodAreaOuter = 55.5;
    e.sdLoggingOptions = 0x0480;
    e.rawMeasurementsPerSecond = 2;
    e.rawMeasurementsAfterPulse = 420;
    r.instrument.delayedStartTime = 30600;
    r.instrument.suspendStartTime = 3600;
    r.instrument.suspendStopTime = 7200;
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, KLV_REQUEST_WRITE_ALL)), int(STEP_FINISHED));
    const tevsim::SimKlvRecord s = sim.record();
    // Worked example: mode 9 becomes "0009" (four digits), then the three instrument times become
    // eight digits each: 30600 → "00030600", 3600 → "00003600", 7200 → "00007200".
    QCOMPARE(s.writes.value("CP"), QByteArray("0009" "00030600" "00003600" "00007200"));
    QCOMPARE(s.measurementMode, 9);
    QCOMPARE(s.pulseEnergy, 35);
    QCOMPARE(s.probeSpacing, 6);
    // -0.25 is sent as a sign followed by eleven characters with four decimals: "-000000.2500".
    QCOMPARE(s.writes.value("CU"), QByteArray("-000000.2500"));
    // 0x0480 goes out as four hex digits. 2 and 420 become "000200" and "000420", joined in C3.
    QCOMPARE(s.writes.value("SJ"), QByteArray("0480"));
    QCOMPARE(s.writes.value("C3"), QByteArray("000200000420"));
    // What was read back is what the instrument now holds.
    QCOMPARE(r.readBack().blaOffsetInner, -0.25);
    QCOMPARE(r.readBack().sapwoodAreaOuter, 55.5);
    QCOMPARE(r.readBack().rawMeasurementsAfterPulse, 420);
    QCOMPARE(r.instrument.delayedStartTime, 30600);
}

void tst_klvhandler::wrongReplyNeverFinishesAWrite_data()
{
    QTest::addColumn<int>("request");
    // wrongFor names the code the simulator answers wrongly. In each row the expected codes end at
    // that code, so nothing after it may be sent.
    QTest::addColumn<QByteArray>("wrongFor");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("measurement at CN") << 2 << QByteArray("CN") << split("CP CN");
    QTest::newRow("factors at CT") << 3 << QByteArray("CT") << split("CQ CR CS CT");
    QTest::newRow("factors at the read-back of CH") << 3 << QByteArray("CH")
                                                     << split("CQ CR CS CT CU CV CW CX CY CZ CD CE CF CG CH");
    QTest::newRow("logging at C3") << 4 << QByteArray("C3") << split("SJ SI C3");
    QTest::newRow("all at the first AX") << 5 << QByteArray("AX") << split(WRITE_MEASUREMENT);
    QTest::newRow("results at RT") << 1 << QByteArray("RT") << split("RO RN RQ RP RS RR RT");
}

void tst_klvhandler::wrongReplyNeverFinishesAWrite()
{
    QFETCH(int, request);
    QFETCH(QByteArray, wrongFor);
    klvtest::KlvRecord r;
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    // The second argument of familyAnswer selects the code to answer wrongly. A
    // default-constructed QByteArray in that place, as used elsewhere, answers every code
    // normally.
    StepDriver driver(&r.instrument, familyAnswer(sim, wrongFor));
    // The step is wrapped by acceptingWrongReplies, and a write or results request then ends
    // STEP_FAILED. A load meeting the same case ends STEP_START_OVER instead (see the next test).
    QCOMPARE(driver.run(acceptingWrongReplies(commstest::requestStep(&handler, request))), int(STEP_FAILED));
    QTEST(driver.codes(), "sent");
    // The next request starts from its beginning.
    StepDriver next(&r.instrument, familyAnswer(sim));
    QCOMPARE(next.run(commstest::requestStep(&handler, KLV_REQUEST_START_MEASUREMENT)), int(STEP_FINISHED));
    QCOMPARE(next.codes(), split("ZA"));
}

void tst_klvhandler::wrongReplyEndsLoadAndLivePass()
{
    klvtest::KlvRecord r;
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    // A load that meets another reply starts over instead of counting as loaded.
    StepDriver load(&r.instrument, familyAnswer(sim, "CG"));
    // The wrong reply arrives at CG, and the load stops there. No code after CG is sent.
    QCOMPARE(load.run(acceptingWrongReplies(commstest::loadStep(&handler))), int(STEP_START_OVER));
    QCOMPARE(load.codes(), split("C2 CC CB CA CD CE CF CG"));
    // The live pass ends at once, and says so.
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, familyAnswer(sim, "BB"));
    // The live pass ends with STEP_FINISHED even though BB got a wrong reply. The completion
    // signal is still emitted exactly once.
    QCOMPARE(live.run(acceptingWrongReplies(commstest::continuousStep(&handler))), int(STEP_FINISHED));
    QCOMPARE(live.codes(), split("BA BB"));
    QCOMPARE(complete.count(), 1);
}

void tst_klvhandler::noReplyStartsOver()
{
    klvtest::KlvRecord r;
    tevsim::SimKlv sim;
    chKLV handler(&r.instrument);
    // The third argument of familyAnswer names a code the simulator leaves unanswered. The load,
    // the factors write and the live pass each return STEP_START_OVER at that code.
    StepDriver load(&r.instrument, familyAnswer(sim, QByteArray(), "CF"));
    QCOMPARE(load.run(commstest::loadStep(&handler)), int(STEP_START_OVER));
    QCOMPARE(load.codes(), split("C2 CC CB CA CD CE CF"));
    StepDriver request(&r.instrument, familyAnswer(sim, QByteArray(), "CS"));
    QCOMPARE(request.run(commstest::requestStep(&handler, KLV_REQUEST_WRITE_CORRECTION_FACTORS)),
             int(STEP_START_OVER));
    QCOMPARE(request.codes(), split("CQ CR CS"));
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, familyAnswer(sim, QByteArray(), "SZ"));
    QCOMPARE(live.run(commstest::continuousStep(&handler)), int(STEP_START_OVER));
    // Unlike a wrong reply, silence during the live pass emits no completion signal.
    QCOMPARE(complete.count(), 0);
    // Reply status 0 starts a sequence afresh.
    QCOMPARE(commstest::loadStep(&handler)(REPLY_RESTART, &load.sent.first()), int(STEP_CALL_AGAIN));
}

// ---------------------------------------------------------------------------
// End to end

namespace {

// A worker rig whose simulated instrument is a sap flow meter.
struct KlvRig
{
    // klv is declared before rig, so it is destroyed after rig. rig.sim is given &klv in the
    // constructor and must not outlive it.
    tevsim::SimKlv klv;
    WorkerRig rig;

    // The default com firmware is "R1-5-1". workerSdLoggingByFirmware shows that this string
    // decides whether C3 C4 follow SI. Family part, handlers and records are all set up before
    // start().
    explicit KlvRig(const QByteArray& comFirmware = "R1-5-1") : rig(makeInstrument(comFirmware))
    {
        rig.sim.setFamilyPart(&klv);
        registerKlvHandlers();
        klvtest::addKlvRecords(rig.instrument);
    }

    // The instrument is built in a static function because rig takes it in the member initializer,
    // before the constructor body runs.
    static std::unique_ptr<tevsim::SimInstrument> makeInstrument(const QByteArray& comFirmware)
    {
        tevsim::SimIdentity identity;
        identity.com.firmware = comFirmware;
        identity.app.modelCode = tevsim::SimKlv::kModelCode;
        return std::make_unique<tevsim::SimInstrument>(identity);
    }

    // answeredTiming is the default. The tests of silence and wrong codes pass fastTiming so that
    // repeated start-overs happen within their waits.
    void start(const CommsTiming& timing = workertest::answeredTiming()) { rig.start(DEVICE_TYPE_KLV, timing); }
    // Both accessors return references into the rig's instrument. Every test here holds dataMutex
    // while reading or changing them.
    KLVConfiguration& readBack() { return *klvtest::readBack(rig.instrument); }
    KLVConfiguration& edited() { return *klvtest::edited(rig.instrument); }

    // The bool result is checked with QVERIFY by each caller. The request goes out as a family
    // request for the given kind.
    bool request(int kind) { return rig.runRequest(REQUEST_TYPE_FAMILY, kind, REQUEST_SIGNAL_CONFIGURATION_PAGES); }

    // The commands received since then, without the live passes.
    QStringList ownCodesSince(int index) const
    {
        // The filter list holds LIVE plus AS AQ AW AY. Live passes keep running during a request,
        // so without this filter their codes would be mixed into the request's own.
        const QStringList live = split("BA BB BC BD SZ ZC AS AQ AW AY");
        QStringList own;
        // Worked example: if the codes received since the index are "BA SJ BB SI AX", the result
        // is "SJ SI AX".
        for (const QString& code : rig.receivedCodesSince(index)) {
            if (!live.contains(code))
                own << code;
        }
        return own;
    }

    bool waitLivePasses(int count)
    {
        // The target counts from the present number of updates, so the wait is for count new
        // passes. It gives up after scaled(5000) ms.
        const int target = rig.watcher.continuousUpdates + count;
        return QTest::qWaitFor([this, target] { return rig.watcher.continuousUpdates >= target; }, scaled(5000));
    }
};

} // namespace

void tst_klvhandler::workerFullLoad()
{
    KlvRig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    QStringList load;
    // The worker may send a code more than once while connecting. Only the first sighting of each
    // LOAD code is kept, so the order of first sightings must match LOAD.
    for (const QByteArray& code : t.rig.sim.receivedCodes()) {
        if (split(LOAD).contains(QString::fromLatin1(code)) && !load.contains(QString::fromLatin1(code)))
            load << QString::fromLatin1(code);
    }
    QCOMPARE(load, split(LOAD));
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        QCOMPARE(t.readBack().woundingCoefficient, 1.7283);
        QCOMPARE(t.readBack().sdLoggingOptions, 0x06FC);
        QCOMPARE(t.rig.instrument.channels.at(KLV_CHANNEL_AVERAGE_RISE_INNER)->latestValue, 0.801f);
    }
    QList<double> percents;
    for (const auto& step : t.rig.watcher.loadProgress)
        percents << step.second;
    // Progress is checked at 20, at 96 and at the end, 100. This matches the 20 + 4*state steps
    // that loadReportsProgress checks.
    QVERIFY(percents.contains(20.0));
    QVERIFY(percents.contains(96.0));
    QCOMPARE(percents.last(), 100.0);
}

void tst_klvhandler::workerLiveValues()
{
    KlvRig t;
    // Channels are set by their constants here: one reads "--" and must become invalid, and
    // "-2.500" must parse to -2.5.
    t.klv.update([](tevsim::SimKlvRecord& s) {
        s.channels[KLV_CHANNEL_DOWNSTREAM_INNER] = "--";
        s.channels[KLV_CHANNEL_UPSTREAM_OUTER] = "-2.500";
        s.statusWord = 0x4004;
    });
    t.start();
    QVERIFY(t.rig.waitConnected());
    // One live pass must complete before the values are read under the lock.
    QVERIFY(t.waitLivePasses(1));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.rig.instrument.channels.at(KLV_CHANNEL_DOWNSTREAM_OUTER)->latestValue, 21.346f);
    QVERIFY(!t.rig.instrument.channels.at(KLV_CHANNEL_DOWNSTREAM_INNER)->latestValueValid);
    QCOMPARE(t.rig.instrument.channels.at(KLV_CHANNEL_UPSTREAM_OUTER)->latestValue, -2.5f);
    QCOMPARE(t.readBack().statusFlags, 0x4004);
    QCOMPARE(t.readBack().nextMeasurementCountdown, 125);
}

void tst_klvhandler::workerSdLoggingByFirmware_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<QStringList>("sent");
    // R1-5-0 stops after SJ SI. R1-5-1 also writes C3 C4, so only that firmware changes the raw
    // measurement settings.
    QTest::newRow("R1-5-0") << QByteArray("R1-5-0") << split("SJ SI AX");
    QTest::newRow("R1-5-1") << QByteArray("R1-5-1") << split("SJ SI C3 C4 AX");
}

void tst_klvhandler::workerSdLoggingByFirmware()
{
    QFETCH(QByteArray, firmware);
    KlvRig t(firmware);
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        t.edited().sdLoggingOptions = 0x0234;
        t.edited().rawMeasurementsPerSecond = 4;
        t.edited().rawMeasurementsAfterPulse = 800;
    }
    const int before = t.rig.sim.receivedCount();
    QVERIFY(t.request(KLV_REQUEST_WRITE_SD_LOGGING));
    QTEST(t.ownCodesSince(before), "sent");
    // With R1-5-0 nothing carries the raw settings. The simulator keeps 10 per second, and
    // readBack keeps the 1500 it loaded.
    const bool raw = firmware == "R1-5-1";
    QCOMPARE(t.klv.record().rawMeasurementsPerSecond, raw ? 4 : 10);
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.readBack().sdLoggingOptions, 0x0234);
    QCOMPARE(t.readBack().rawMeasurementsAfterPulse, raw ? 800 : 1500);
}

// The load stops at the unanswered command, the connection starts over,
// and no command after it is sent until it is answered.
void tst_klvhandler::workerSilenceAtCFStopsTheLoad()
{
    KlvRig t;
    // From here on the simulator leaves CF unanswered.
    t.rig.sim.dropReplies(-1, "CF");
    t.start(workertest::fastTiming());
    // Eight CF arrivals show that the connection has started over and resent CF many times. It
    // must never report connected, send any code after CF, or make a live update.
    QVERIFY(QTest::qWaitFor([&t] { return t.rig.sim.receivedCodes().count("CF") >= 8; }, scaled(8000)));
    QVERIFY(!t.rig.watcher.connectionStatus.contains(true));
    const QList<QByteArray> sent = t.rig.sim.receivedCodes();
    for (const char* later : {"CG", "CM", "SI", "RV", "BA"})
        QVERIFY2(!sent.contains(later), later);
    QCOMPARE(t.rig.watcher.continuousUpdates, 0);
}

void tst_klvhandler::workerWrongCodeAtBBEndsThePass()
{
    KlvRig t;
    t.start(workertest::fastTiming());
    QVERIFY(t.rig.waitConnected());
    QVERIFY(t.waitLivePasses(1));
    // The next pass's BB and every one after it are answered wrongly.
    tevsim::SimDevice& sim = t.rig.sim;
    // A shared pointer lets the hook lambda and the test hold the same counter. The counter starts
    // at -1, and the check below fails if BB was never hooked.
    const auto firstWrong = std::make_shared<std::atomic<int>>(-1);
    sim.onFrame("BB", [&sim, firstWrong] {
        // Counted once the hook has run: its index is the count so far.
        *firstWrong = sim.receivedCount();
        sim.answerWithCode("zz", -1, "BB");
    });
    // The pass never reaches BC: its attempts are answered wrongly, then the
    // connection starts over with a new load.
    QVERIFY(QTest::qWaitFor([&t] { return t.rig.watcher.connectionStatus.contains(false); }, scaled(8000)));
    QVERIFY(*firstWrong >= 0);
    auto codesSince = [&t, firstWrong] { return t.rig.receivedCodesSince(*firstWrong); };
    // The test waits until a new load (C2) appears after the first wrongly answered BB. It then
    // checks that BB comes first, C2 comes later, and no BC appears between them.
    QVERIFY(QTest::qWaitFor([&] { return codesSince().contains("C2"); }, scaled(8000)));
    const QStringList since = codesSince();
    QCOMPARE(since.first(), QString("BB"));
    const int reload = since.indexOf("C2");
    QVERIFY(reload > 0);
    QVERIFY(!since.mid(0, reload).contains("BC"));
}

void tst_klvhandler::workerModeReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("times");
    // The CC reply is either four characters (mode only) or 28 (mode plus three eight-digit
    // times). A four-character reply still sets the three times to 99999, 0 and 0.
    QTest::newRow("4 characters") << QByteArray("0003") << 3 << QList<int>{99999, 0, 0};
    // Worked example: "0003" gives mode 3, then "00099999", "00003600" and "00007200" give times
    // 99999, 3600 and 7200.
    QTest::newRow("28 characters") << QByteArray("0003" "00099999" "00003600" "00007200") << 3
                                   << QList<int>{99999, 3600, 7200};
    QTest::newRow("28 characters, delayed") << QByteArray("0007" "00030600" "00000000" "00000000") << 7
                                            << QList<int>{30600, 0, 0};
}

void tst_klvhandler::workerModeReply()
{
    QFETCH(QByteArray, reply);
    KlvRig t;
    t.klv.update([&reply](tevsim::SimKlvRecord& s) { s.replyOverrides.insert("CC", reply); });
    {
        // The times are preset to 1, 2 and 3 so that every row proves the CC reply overwrote them.
        QMutexLocker locker(t.rig.instrument.dataMutex());
        t.rig.instrument.delayedStartTime = 1;
        t.rig.instrument.suspendStartTime = 2;
        t.rig.instrument.suspendStopTime = 3;
    }
    t.start();
    QVERIFY(t.rig.waitConnected());
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QTEST(int(t.readBack().measurementMode), "mode");
    const QList<int> times{t.rig.instrument.delayedStartTime, t.rig.instrument.suspendStartTime,
                           t.rig.instrument.suspendStopTime};
    QTEST(times, "times");
}

void tst_klvhandler::workerReportingOptionThatIsNoNumber()
{
    KlvRig t;
    // CA is answered with text that is not a number. The preset reportingOption of 1 must survive,
    // and the load must still finish with pulseEnergy loaded as 20.
    t.klv.update([](tevsim::SimKlvRecord& s) { s.replyOverrides.insert("CA", "ABCD"); });
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        t.readBack().reportingOption = 1;
    }
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        QCOMPARE(int(t.readBack().reportingOption), 1);
        QCOMPARE(int(t.readBack().pulseEnergy), 20);
    }
    // The refusal must be logged exactly once, with the reply's code in lower case and the quoted
    // text.
    QCOMPARE(t.rig.logCount("Reply (ca) refused: \"ABCD\" is not a whole number"), 1);
}

// The wire keeps its decimal point whatever the computer's locale: values
// read, live values and the factors written.
void tst_klvhandler::workerRunUnderACommaLocale()
{
    // The German locale uses a comma as the decimal separator. The values read, the live values
    // and the factors written must all still use a point.
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    KlvRig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    QVERIFY(t.waitLivePasses(1));
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        QCOMPARE(t.readBack().thermalDiffusivity, 0.0025);
        QCOMPARE(t.readBack().blaOffsetOuter, -1.0);
        QCOMPARE(t.rig.instrument.channels.at(KLV_CHANNEL_DOWNSTREAM_OUTER)->latestValue, 21.346f);
        QCOMPARE(t.rig.instrument.channels.at(KLV_CHANNEL_RATIO_INNER)->latestValue, 1.024f);
        KLVConfiguration& e = t.edited();
        e.probeSpacing = 5;
        e.blaMultiplierOuter = 1.0;
        e.blaOffsetOuter = -1.0;
        e.blaMultiplierInner = 1.25;
        e.blaOffsetInner = -1.0;
        e.thermalDiffusivity = 0.0024;
        e.woundingCoefficient = 1.7283;
        e.vsFactor = 1.0;
        e.sapwoodAreaOuter = 10.0;
        e.sapwoodAreaInner = 12.5;
    }
    QVERIFY(t.request(KLV_REQUEST_WRITE_CORRECTION_FACTORS));
    const tevsim::SimKlvRecord s = t.klv.record();
    // Worked example: -1.0 is written as "-000001.0000" and 0.0024 as "0000000.0024", with no
    // comma in either.
    QCOMPARE(s.writes.value("CS"), QByteArray("-000001.0000"));
    QCOMPARE(s.writes.value("CV"), QByteArray("0000000.0024"));
    // The simulator must parse 1.25 back from the written text, so its own reading of the point
    // works too.
    QCOMPARE(s.factors.at(2), 1.25);
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.readBack().thermalDiffusivity, 0.0024);
    QCOMPARE(t.readBack().sapwoodAreaInner, 12.5);
}

void tst_klvhandler::workerRequestsTheirCommands_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    // These rows repeat step-test sequences through the worker, where live passes are filtered out
    // by ownCodesSince.
    QTest::newRow("0 start measurement") << 0 << split("ZA");
    QTest::newRow("1 results") << 1 << split("RO RN RQ RP RS RR RT RU RV");
    QTest::newRow("2 measurement options") << 2 << split(WRITE_MEASUREMENT);
    QTest::newRow("6 thermistor test") << 6 << split("TB");
}

void tst_klvhandler::workerRequestsTheirCommands()
{
    QFETCH(int, request);
    KlvRig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        // The edits matter only to request 2, which writes them. The switch below checks each
        // request by its own result.
        t.edited().measurementMode = 5;
        t.edited().reportingOption = 1;
        t.edited().pulseEnergy = 50;
    }
    const int before = t.rig.sim.receivedCount();
    QVERIFY(t.request(request));
    QTEST(t.ownCodesSince(before), "sent");
    const tevsim::SimKlvRecord s = t.klv.record();
    // Request 0 must start one measurement, request 2 must reach both the simulator and the
    // read-back record, and request 6 must record one TB test. Request 1 is checked only by its
    // codes.
    switch (request) {
    case 0: QCOMPARE(s.measurementsStarted, 1); break;
    case 2: {
        QCOMPARE(s.measurementMode, 5);
        QMutexLocker locker(t.rig.instrument.dataMutex());
        QCOMPARE(int(t.readBack().pulseEnergy), 50);
        QCOMPARE(int(t.readBack().reportingOption), 1);
        break;
    }
    case 6: QCOMPARE(s.tests, QList<QByteArray>{"TB"}); break;
    default: break;
    }
}

// A settings write cut short (the worker stopped in its middle) is kept for
// the instrument's next connection until a write to it completes.
void tst_klvhandler::workerCutWriteIsKeptUntilAWriteCompletes()
{
    KlvRig t;
    // cutWriteProblem stops the factors write at CT. It returns a description when the expected
    // behaviour did not hold, and QVERIFY2 prints that description.
    const QString problem =
        workertest::cutWriteProblem(t.rig, DEVICE_TYPE_KLV, KLV_REQUEST_WRITE_CORRECTION_FACTORS, "CT");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_klvhandler)
#include "tst_klvhandler.moc"

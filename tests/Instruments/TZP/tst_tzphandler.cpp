// The psychrometer's handler: its sequences step by step against the
// simulated psychrometer's answers, then end to end through the
// communications worker on a pseudo-terminal.
#include "tzptestsupport.h"

#include "../../Communications/familysimreplies.h"
#include "../../Communications/workerrig.h"

#include "Communications/requestobject.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpcommands.h"
#include "simtzp.h"

#include <QSignalSpy>
#include <QtTest>

using commstest::Exchange;
using commstest::StepDriver;
using commstest::acceptingWrongReplies;
using commstest::familyAnswer;
using familytest::split;
using workertest::WorkerRig;
using workertest::scaled;

class tst_tzphandler : public QObject
{
    Q_OBJECT

private slots:
    // Sets the C locale as the default, so any number that a default QLocale formats or parses
    // here uses a dot decimal point, whatever the machine's locale is.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void loadSequence_data();
    void loadSequence();
    void loadReportsProgress();
    void continuousPassFillsTheLiveChannels();
    void requestSequences_data();
    void requestSequences();
    void commandsGoToTheApplicationProcessor();
    void coolingCurveReadsEveryStoredPoint();
    void calibrationWritesHistoryOnlyWhenAsked();
    void calibrationLogsTheFileStatus();
    void wrongReplyNeverFinishesAWrite_data();
    void wrongReplyNeverFinishesAWrite();
    void noReplyStartsOver();

    // End to end through the worker.
    void workerLoadsAtEitherFirmware_data();
    void workerLoadsAtEitherFirmware();
    void workerContinuousPass();
    void workerRequests_data();
    void workerRequests();
    void workerCoolingCurveAndCalibration();
    void workerWrongReplyFailsTheWrite();
    void workerSilentInstrumentFailsTheRequest();
    void workerCutWriteIsKeptUntilAWriteCompletes();
};

void tst_tzphandler::loadSequence_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QStringList>("sent");
    // The two rows differ only in CI. The load sends CI just before SZ at firmware 158 and leaves
    // it out at 157, and the driver's sent codes must equal the list in order.
    QTest::newRow("157: no CI") << 157 << split("CP CQ CG CH CR CU CV SB CC SI SK SM SZ");
    QTest::newRow("158: CI") << 158 << split("CP CQ CG CH CR CU CV SB CC SI SK SM CI SZ");
}

// Runs the load step to its end, then checks both the exact command order and the configuration
// that was read back. The expected values are the simulator's default answers, since this test
// changes nothing in it.
void tst_tzphandler::loadSequence()
{
    QFETCH(int, firmware);
    tzptest::TzpRecord r(CONNECTION_DIRECT_USB, firmware);
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::loadStep(&handler)), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    const TZPConfiguration& c = r.readBack();
    QCOMPARE(c.intercept, 1.0f);
    QCOMPARE(c.slope, -3.8f);
    QCOMPARE(c.calibrationComment, QString("Factory calibration"));
    QCOMPARE(c.headSerialNumber, QString("AB12"));
    QCOMPARE(c.coolingTime, 10000);
    QCOMPARE(c.chamberHeatingTo, QTime(18, 0));
    QCOMPARE(c.sdLoggingOptions, QString("11110000"));
    // The C1 correction is filled only at firmware 158, the one whose load asks CI, where it
    // becomes the simulator's 0.027. At 157 it stays 0.
    QCOMPARE(c.temperatureCorrectionC1, firmware >= 158 ? 0.027f : 0.0f);
}

void tst_tzphandler::loadReportsProgress()
{
    tzptest::TzpRecord r;
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    driver.run(commstest::loadStep(&handler));
    // The spy holds each report as its text and percent. The checks pin the first report at 20,
    // the second (state 1 of the load's 16) at 25 and the last at 100, so changing the number of
    // load states or the step between reports breaks this test.
    QCOMPARE(progress.first().at(0).toString(), QString("Loading Configuration"));
    QCOMPARE(progress.first().at(1).toDouble(), 20.0);
    QCOMPARE(progress.last().at(1).toDouble(), 100.0);
    QCOMPARE(progress.at(1).at(1).toDouble(), 25.0); // state 1 of 16
}

void tst_tzphandler::continuousPassFillsTheLiveChannels()
{
    tzptest::TzpRecord r;
    tevsim::SimTzp sim;
    // The status word and an unreadable "--" for channel 1 are planted before the pass. The test
    // can then see the word copied into the read-back status flags and the channel marked invalid
    // rather than given a value.
    sim.update([](tevsim::SimTzpRecord& s) {
        s.statusWord = 0x44;
        s.channels[1] = "--";
    });
    chTZP handler(&r.instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    // A continuous pass sends these seven codes in this order, finishes, and emits its completion
    // signal exactly once.
    QCOMPARE(driver.codes(), split("BF BH BK BL CR SZ ZC"));
    QCOMPARE(complete.count(), 1);
    // Channels 0 and 3, the countdown and the suspend value come from the simulator's defaults.
    // Channel 1's "--" reply leaves latestValueValid false.
    QCOMPARE(r.channel(0).latestValue, 12.345f);
    QVERIFY(!r.channel(1).latestValueValid);
    QCOMPARE(r.channel(3).latestValue, 22.125f);
    QCOMPARE(r.readBack().statusFlags, quint32(0x44));
    QCOMPARE(r.readBack().nextMeasurementCountdown, quint32(3725));
    QCOMPARE(r.readBack().suspendUntil, quint32(99999));
}

void tst_tzphandler::requestSequences_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("connectionKind");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QStringList>("sent");
    // The connection kind and firmware decide which commands a request skips. Remote rows drop CC
    // CV CU SM from the measurement write, CI SK from diagnostics and SI from logging. Firmware
    // 157 drops CJ and CI, and radio sends the same as direct.
    const int direct = CONNECTION_DIRECT_USB;
    const int radio = CONNECTION_RADIO_MODEM;
    const int remote = CONNECTION_REMOTE;
    QTest::newRow("0 start") << 0 << direct << 158 << split("AM");
    QTest::newRow("1 results") << 1 << direct << 158 << split("BN BO BP BT BQ BR BS");
    QTest::newRow("2 measurement") << 2 << direct << 158 << split("CZ CT CS SN CC CV CU SM AX");
    QTest::newRow("2 measurement radio") << 2 << radio << 158 << split("CZ CT CS SN CC CV CU SM AX");
    QTest::newRow("2 measurement remote") << 2 << remote << 158 << split("CZ CT CS SN AX");
    QTest::newRow("3 head serial") << 3 << direct << 158 << split("SA SB CP CQ CG CH AX");
    QTest::newRow("4 diagnostics 158") << 4 << direct << 158 << split("CJ SL CI SK AX");
    QTest::newRow("4 diagnostics 157") << 4 << direct << 157 << split("SL SK AX");
    QTest::newRow("4 diagnostics 157 remote") << 4 << remote << 157 << split("SL AX");
    QTest::newRow("4 diagnostics 158 remote") << 4 << remote << 158 << split("CJ SL AX");
    QTest::newRow("5 logging") << 5 << direct << 158 << split("SJ SI AX");
    QTest::newRow("5 logging remote") << 5 << remote << 158 << split("SJ AX");
    QTest::newRow("6 all") << 6 << direct << 158 << split("CZ CT CS SN CC CV CU SM SJ SI CJ SL CI SK AX");
    QTest::newRow("6 all remote 157") << 6 << remote << 157 << split("CZ CT CS SN SJ SL AX");
    QTest::newRow("8 Peltier") << 8 << direct << 158 << split("EE");
    QTest::newRow("9 reverse Peltier") << 9 << direct << 158 << split("EC");
    QTest::newRow("10 chamber heat") << 10 << direct << 158 << split("ED");
    QTest::newRow("12 live") << 12 << direct << 158 << split("CZ");
    QTest::newRow("13 manual") << 13 << direct << 158 << split("CZ");
    QTest::newRow("14 diagnostic") << 14 << direct << 158 << split("ZD");
    // An unknown request kind sends nothing, yet the step still finishes.
    QTest::newRow("99 nothing") << 99 << direct << 158 << QStringList();
}

void tst_tzphandler::requestSequences()
{
    QFETCH(int, request);
    QFETCH(int, connectionKind);
    QFETCH(int, firmware);
    tzptest::TzpRecord r(connectionKind, firmware);
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request)), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    // Every queued exchange must carry -1 as timeout and retries, except SA with its own 3000 ms
    // timeout. None may ask to accept a reply that has another code.
    for (const Exchange& e : driver.sent) {
        const int timeout = e.code == "SA" ? 3000 : -1;
        QCOMPARE(e.timeoutMs, timeout);
        QCOMPARE(e.acceptWrongReply, 0);
        QCOMPARE(e.retries, -1);
    }
}

void tst_tzphandler::commandsGoToTheApplicationProcessor()
{
    // Both the USB and the radio records are tried. The start request's first packet must go with
    // packet type 2 to the address expected for that connection kind.
    for (const int kind : {int(CONNECTION_DIRECT_USB), int(CONNECTION_RADIO_MODEM)}) {
        tzptest::TzpRecord r(kind);
        tevsim::SimTzp sim;
        chTZP handler(&r.instrument);
        StepDriver driver(&r.instrument, familyAnswer(sim));
        driver.run(commstest::requestStep(&handler, TZP_REQUEST_START_MEASUREMENT));
        QCOMPARE(driver.sent.first().packetType, 2u);
        QCOMPARE(driver.sent.first().address.toHex(), QByteArray(kind == CONNECTION_DIRECT_USB ? "50607080" : "a1a2a3a4"));
    }
}

void tst_tzphandler::coolingCurveReadsEveryStoredPoint()
{
    tzptest::TzpRecord r;
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_HandleRequestProgressChanged);
    // A stale point is planted before an empty curve is read. The check after the read proves that
    // the list is cleared, not kept, when the instrument stores no points (SO alone, no SP).
    r.readBack().storedPoints = {99.0f};
    StepDriver empty(&r.instrument, familyAnswer(sim));
    QCOMPARE(empty.run(commstest::requestStep(&handler, TZP_REQUEST_READ_COOLING_CURVE)), int(STEP_FINISHED));
    QCOMPARE(empty.codes(), split("SO"));
    QVERIFY(r.readBack().storedPoints.isEmpty());

    sim.update([](tevsim::SimTzpRecord& s) { s.storedPoints = {-1.5f, 2.25f, 3.0f, 4.5f}; });
    // The spy is cleared so that only the second read's reports are counted.
    progress.clear();
    StepDriver four(&r.instrument, familyAnswer(sim));
    QCOMPARE(four.run(commstest::requestStep(&handler, TZP_REQUEST_READ_COOLING_CURVE)), int(STEP_FINISHED));
    QCOMPARE(four.codes(), split("SO SP SP SP SP"));
    // The fifth command is the SP for the last of the four points, asked with the four-digit
    // payload 0003.
    QCOMPARE(four.sent.at(4).payload, QByteArray("0003"));
    QCOMPARE(r.readBack().storedPoints, (QList<float>{-1.5f, 2.25f, 3.0f, 4.5f}));
    QList<double> percents;
    for (const QList<QVariant>& call : progress)
        percents << call.at(2).toDouble();
    // Five reports come back for four points. After two at 0 they step by 100 / 4 = 25 and stop at
    // 75, so no report of 100 appears here.
    QCOMPARE(percents, (QList<double>{0, 0, 25, 50, 75}));
}

void tst_tzphandler::calibrationWritesHistoryOnlyWhenAsked()
{
    tzptest::TzpRecord r;
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    r.edited().intercept = 1.5f;
    r.edited().slope = -4.0f;
    r.edited().calibrationComment = "Lab";
    // Eleven history rows are prepared for the history write, each led by its two-digit row
    // number, such as "00_1.00_2.00_3.00".
    for (int row = 0; row < 11; ++row)
        r.edited().historyRows << QString("%1_1.00_2.00_3.00").arg(row, 2, 10, QChar('0'));

    // Without writeHistory the calibration write stops at CW. CW is the ninth command and waits
    // 10000 ms.
    StepDriver without(&r.instrument, familyAnswer(sim));
    QCOMPARE(without.run(commstest::requestStep(&handler, TZP_REQUEST_WRITE_CALIBRATION)), int(STEP_FINISHED));
    QCOMPARE(without.codes(), split("CM CN CF CP CQ CG CH AX CW"));
    QCOMPARE(without.sent.at(8).timeoutMs, 10000);

    r.edited().writeHistory = true;
    StepDriver with(&r.instrument, familyAnswer(sim));
    QCOMPARE(with.run(commstest::requestStep(&handler, TZP_REQUEST_WRITE_CALIBRATION)), int(STEP_FINISHED));
    // With writeHistory the write adds one CD per row, then a twelfth CD, then CE, which also
    // waits 10000 ms.
    QCOMPARE(with.codes(), split("CM CN CF CP CQ CG CH AX CW CD CD CD CD CD CD CD CD CD CD CD CD CE"));
    QCOMPARE(with.sent.last().timeoutMs, 10000);
    // The first CD's payload is 0000 followed by the row padded with spaces to 24 characters: 4 +
    // 17 + 7 = 28 characters. The twelfth CD, at index 20, carries an empty payload.
    QCOMPARE(with.sent.at(9).payload, QByteArray("000000_1.00_2.00_3.00       "));
    QVERIFY(with.sent.at(20).payload.isEmpty());
    // The simulator's record shows what was written: the new calibration, all 11 rows, and the one
    // empty history command that follows them.
    const tevsim::SimTzpRecord written = sim.record();
    QCOMPARE(written.intercept, 1.5f);
    QCOMPARE(written.slope, -4.0f);
    QCOMPARE(written.historyRows.size(), 11);
    QCOMPARE(written.emptyHistoryCommands, 1);
    // What was read back is what the instrument now holds.
    QCOMPARE(r.readBack().calibrationComment, QString("Lab"));
}

void tst_tzphandler::calibrationLogsTheFileStatus()
{
    struct Case { QByteArray calibration, history; QStringList messages; };
    const QList<Case> cases = {
        {"OK", "OK", {"Calibration file written OK", "Calibration history file written OK"}},
        {"BAD", "USE",
         {"Calibration file could not be written. Please check TZP Serial No",
          "Calibration history file could not be writte. SD Card in use. Try again."}},
        {"NOCD", "XYZ",
         {"Calibration file could not be written. SD Card is not present",
          "Calibration history file status unknown. Unknown error. Please try again"}}};
    // Each case sets the calibration and history file status words that the simulator reports,
    // then checks the two log messages the handler writes for them. An unrecognised history word
    // such as XYZ gets the unknown-error message.
    for (const Case& c : cases) {
        tzptest::TzpRecord r;
        tevsim::SimTzp sim;
        sim.update([&c](tevsim::SimTzpRecord& s) {
            s.calibrationFileStatus = c.calibration;
            s.historyFileStatus = c.history;
        });
        r.edited().writeHistory = true;
        chTZP handler(&r.instrument);
        StepDriver driver(&r.instrument, familyAnswer(sim));
        QCOMPARE(driver.run(commstest::requestStep(&handler, TZP_REQUEST_WRITE_CALIBRATION)), int(STEP_FINISHED));
        ApplicationMessageHandler* log = r.instrument.psychrometerLog();
        QStringList messages;
        // The log stays locked while it is read. Each message keeps only its text after the first
        // ": ".
        log->lock();
        for (int i = 0; i < log->messageCount(); ++i)
            messages << log->messageAt(i)->text.section(": ", 1);
        log->unlock();
        QCOMPARE(messages, c.messages);
    }
}

void tst_tzphandler::wrongReplyNeverFinishesAWrite_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArray>("wrongFor");
    QTest::addColumn<QStringList>("sent");
    // In each row the simulator answers the named code with a reply that has another code. The
    // sent list ends at that code, so nothing after it goes out.
    QTest::newRow("measurement at CT") << 2 << QByteArray("CT") << split("CZ CT");
    QTest::newRow("calibration at CN") << 11 << QByteArray("CN") << split("CM CN");
    QTest::newRow("head serial at SA") << 3 << QByteArray("SA") << split("SA");
}

void tst_tzphandler::wrongReplyNeverFinishesAWrite()
{
    QFETCH(int, request);
    QFETCH(QByteArray, wrongFor);
    tzptest::TzpRecord r;
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    // The hub's worker accepts another reply and says so (status 3).
    StepDriver driver(&r.instrument, familyAnswer(sim, wrongFor));
    // acceptingWrongReplies lets each exchange come back as accepted, so the failure comes from
    // the handler's own check of the reply.
    QCOMPARE(driver.run(acceptingWrongReplies(commstest::requestStep(&handler, request))), int(STEP_FAILED));
    QTEST(driver.codes(), "sent");
    // The next request starts from its beginning.
    StepDriver next(&r.instrument, familyAnswer(sim));
    QCOMPARE(next.run(commstest::requestStep(&handler, TZP_REQUEST_START_MEASUREMENT)), int(STEP_FINISHED));
    QCOMPARE(next.codes(), split("AM"));

    // A load that meets another reply starts over instead of counting as loaded.
    StepDriver load(&r.instrument, familyAnswer(sim, "CG"));
    QCOMPARE(load.run(acceptingWrongReplies(commstest::loadStep(&handler))), int(STEP_START_OVER));
    QCOMPARE(load.codes(), split("CP CQ CG"));
    // The live pass just ends, and says so.
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, familyAnswer(sim, "BK"));
    QCOMPARE(live.run(acceptingWrongReplies(commstest::continuousStep(&handler))), int(STEP_FINISHED));
    QCOMPARE(complete.count(), 1);
}

void tst_tzphandler::noReplyStartsOver()
{
    tzptest::TzpRecord r;
    tevsim::SimTzp sim;
    chTZP handler(&r.instrument);
    // silentFor gives the named code a default commsMessage, which the handler meets as no reply.
    // Every other code gets the simulator's usual answer.
    auto silentFor = [&sim](const QByteArray& code) {
        const StepDriver::Responder answer = familyAnswer(sim);
        return [answer, code](const Exchange& e) { return e.code == code ? commsMessage() : answer(e); };
    };
    StepDriver request(&r.instrument, silentFor("CS"));
    // A silent CS cuts the measurement write after CZ CT CS, and the step asks to start over. The
    // load silent at SB and the live pass silent at SZ do the same.
    QCOMPARE(request.run(commstest::requestStep(&handler, TZP_REQUEST_WRITE_MEASUREMENT)), int(STEP_START_OVER));
    QCOMPARE(request.codes(), split("CZ CT CS"));
    StepDriver load(&r.instrument, silentFor("SB"));
    QCOMPARE(load.run(commstest::loadStep(&handler)), int(STEP_START_OVER));
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, silentFor("SZ"));
    QCOMPARE(live.run(commstest::continuousStep(&handler)), int(STEP_START_OVER));
    // Unlike a pass that met another code, a pass with no reply starts over without emitting its
    // completion signal.
    QCOMPARE(complete.count(), 0);
}

// ---------------------------------------------------------------------------
// End to end

namespace {

// A worker rig whose simulated instrument is a psychrometer.
struct TzpRig
{
    // Declared before rig, so it is built first and destroyed after rig. The rig's simulator holds
    // its address from setFamilyPart, so it must outlive the rig.
    tevsim::SimTzp tzp;
    WorkerRig rig;

    // Builds the simulated instrument with the given communications firmware string, attaches the
    // psychrometer part, registers the handlers and adds the psychrometer records. start then runs
    // the worker.
    explicit TzpRig(const QByteArray& comFirmware = "R1-4-6")
        : rig(makeInstrument(comFirmware))
    {
        rig.sim.setFamilyPart(&tzp);
        registerTzpHandlers();
        tzptest::addTzpRecords(rig.instrument);
    }

    static std::unique_ptr<tevsim::SimInstrument> makeInstrument(const QByteArray& comFirmware)
    {
        tevsim::SimIdentity identity;
        identity.com.firmware = comFirmware;
        return std::make_unique<tevsim::SimInstrument>(identity);
    }

    // The tests that expect a failure pass workertest::fastTiming instead of the default answered
    // timing.
    void start(const CommsTiming& timing = workertest::answeredTiming()) { rig.start(DEVICE_TYPE_TZP, timing); }
    TZPConfiguration& readBack() { return *tzptest::readBack(rig.instrument); }
    TZPConfiguration& edited() { return *tzptest::edited(rig.instrument); }

    // Queues a request and waits for its end; its completion flag.
    bool request(int kind, int timeoutMs = 8000)
    {
        return rig.runRequest(REQUEST_TYPE_FAMILY, kind, REQUEST_SIGNAL_DATA_TAB, timeoutMs);
    }

    // Gives the codes the simulator received from index onward, where index is a value taken
    // earlier from receivedCount.
    QStringList codesSince(int index) const { return rig.receivedCodesSince(index); }
};

} // namespace

void tst_tzphandler::workerLoadsAtEitherFirmware_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("asksCorrection");
    // Only R1-5-8 is expected to ask CI and so to read the C2 correction.
    QTest::newRow("R1-5-7") << QByteArray("R1-5-7") << false;
    QTest::newRow("R1-5-8") << QByteArray("R1-5-8") << true;
}

void tst_tzphandler::workerLoadsAtEitherFirmware()
{
    QFETCH(QByteArray, firmware);
    QFETCH(bool, asksCorrection);
    TzpRig t(firmware);
    // C2 is set to 0.5 in the simulator, so a load that asks CI reads 0.5 and a load that does not
    // leaves 0.
    t.tzp.update([](tevsim::SimTzpRecord& s) { s.correctionC2 = 0.5f; });
    t.start();
    QVERIFY(t.rig.waitConnected());
    // The values are copied under lockData and compared only after unlockData. A failing QCOMPARE
    // returns from the test and would otherwise leave the data locked.
    t.rig.instrument.lockData();
    const float c2 = t.readBack().temperatureCorrectionC2;
    const QString serial = t.readBack().headSerialNumber;
    t.rig.instrument.unlockData();
    QCOMPARE(serial, QString("AB12"));
    QCOMPARE(c2, asksCorrection ? 0.5f : 0.0f);
    QCOMPARE(t.rig.sim.receivedCodes().contains("CI"), asksCorrection);
    QCOMPARE(t.rig.watcher.loadProgress.last().second, 100.0);
}

void tst_tzphandler::workerContinuousPass()
{
    TzpRig t;
    t.tzp.update([](tevsim::SimTzpRecord& s) {
        s.channels[0] = "-7.250";
        // These two bits are set in the simulator, and the read-back flags must then equal 0x44,
        // the same value the step test plants directly.
        s.statusWord = TZP_STATUS_MEASURING | TZP_STATUS_PELTIER_COOLING;
    });
    t.start();
    QVERIFY(t.rig.waitConnected());
    // Waits up to scaled(5000) for the first continuous update after connecting.
    QVERIFY(QTest::qWaitFor([&] { return t.rig.watcher.continuousUpdates > 0; }, scaled(5000)));
    // A QMutexLocker holds the lock, so a failing comparison still releases it on return.
    QMutexLocker locker(t.rig.instrument.dataMutex());
    // The reply "-7.250" must read as -7.25 and mark channel 0 valid.
    QCOMPARE(t.rig.instrument.channels.at(0)->latestValue, -7.25f);
    QVERIFY(t.rig.instrument.channels.at(0)->latestValueValid);
    QCOMPARE(t.readBack().statusFlags, quint32(0x44));
}

void tst_tzphandler::workerRequests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("0 start measurement") << 0 << split("AM");
    QTest::newRow("2 measurement settings") << 2 << split("CZ CT CS SN CC CV CU SM AX");
    QTest::newRow("3 head serial") << 3 << split("SA SB CP CQ CG CH AX");
    // At the rig's default firmware R1-4-6 the diagnostics request sends no CJ or CI.
    QTest::newRow("4 diagnostics") << 4 << split("SL SK AX");
    QTest::newRow("5 logging") << 5 << split("SJ SI AX");
    QTest::newRow("12 live mode") << 12 << split("CZ");
    QTest::newRow("14 diagnostic") << 14 << split("ZD");
}

void tst_tzphandler::workerRequests()
{
    QFETCH(int, request);
    TzpRig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        // The edited settings and the read-back diagnostic kind and duration are written under the
        // data mutex. The lock is released at the end of this scope, before the request is queued
        // and run.
        QMutexLocker locker(t.rig.instrument.dataMutex());
        TZPConfiguration& e = t.edited();
        e.measurementInterval = 20;
        e.coolingTime = 20000;
        e.waitingTime = 3000;
        e.chamberHeatingDuration = 45;
        e.chamberHeatingFrom = QTime(7, 15);
        e.chamberHeatingTo = QTime(19, 45);
        e.headSerialNumber = "CD34";
        e.warmingDuration = 10;
        e.warmingWait = 60;
        e.sdLoggingOptions = "10100000";
        t.readBack().diagnosticKind = 3;
        t.readBack().diagnosticDuration = 20;
    }
    // Counts the received commands before the request, so that only the codes sent from then on
    // are inspected.
    const int before = t.rig.sim.receivedCount();
    QVERIFY(t.request(request));
    // The request's own commands, without the live passes around them.
    QStringList own;
    // The filter works by code alone, so these codes must stay apart from every expected row, or a
    // request command would vanish from own as well.
    const QStringList live = split("BF BH BK BL CR SZ ZC AS AQ AW AY");
    for (const QString& code : t.codesSince(before)) {
        if (!live.contains(code))
            own << code;
    }
    QTEST(own, "sent");
    const tevsim::SimTzpRecord s = t.tzp.record();
    QMutexLocker locker(t.rig.instrument.dataMutex());
    // Each case checks the effect on the simulator or the read-back. For request 2 an interval of
    // 20 becomes the mode payload "0020", and for request 14 kind 3 and duration 20 become
    // "00030020".
    switch (request) {
    case 0: QCOMPARE(s.measurementsStarted, 1); break;
    case 2:
        QCOMPARE(s.measurementMode, QByteArray("0020"));
        QCOMPARE(t.readBack().measurementInterval, 20);
        QCOMPARE(t.readBack().chamberHeatingFrom, QTime(7, 15));
        QCOMPARE(t.readBack().coolingTime, 20000);
        break;
    case 3:
        QCOMPARE(t.readBack().headSerialNumber, QString("CD34"));
        QCOMPARE(t.readBack().headSerialStatus, int(TZP_HEAD_OK));
        break;
    case 4: QCOMPARE(t.readBack().warmingWait, 60); break;
    case 5: QCOMPARE(t.readBack().sdLoggingOptions, QString("10100000")); break;
    case 12: QCOMPARE(s.measurementMode, QByteArray("0250")); break;
    case 14: QCOMPARE(s.diagnostics, QList<QByteArray>{"00030020"}); break;
    default: break;
    }
}

void tst_tzphandler::workerCoolingCurveAndCalibration()
{
    TzpRig t;
    t.tzp.update([](tevsim::SimTzpRecord& s) { s.storedPoints = {0.5f, -1.0f, 2.0f}; });
    t.start();
    QVERIFY(t.rig.waitConnected());
    QVERIFY(t.request(TZP_REQUEST_READ_COOLING_CURVE));
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        QCOMPARE(t.readBack().storedPoints, (QList<float>{0.5f, -1.0f, 2.0f}));
    }
    // The read's progress must have reached the watcher under its own request kind.
    QVERIFY(t.rig.watcher.requestProgress.contains(TZP_REQUEST_READ_COOLING_CURVE));
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        t.edited().intercept = 0.75f;
        t.edited().slope = -4.125f;
        t.edited().calibrationComment = "Lab_2";
        t.edited().writeHistory = true;
        // Rows such as "00_ _ _ ", eight characters each, are stored by the simulator
        // left-justified to 24 characters, as the check on row 10 shows.
        for (int row = 0; row < 11; ++row)
            t.edited().historyRows << QString("%1_ _ _ ").arg(row, 2, 10, QChar('0'));
    }
    QVERIFY(t.request(TZP_REQUEST_WRITE_CALIBRATION));
    const tevsim::SimTzpRecord s = t.tzp.record();
    QCOMPARE(s.slope, -4.125f);
    QCOMPARE(s.calibrationComment, QByteArray("Lab_2"));
    // The 11 rows plus the empty closing CD make 12 history commands.
    QCOMPARE(s.historyCommands, 12);
    QCOMPARE(s.historyRows.value(10), QByteArray("10_ _ _ ").leftJustified(24, ' '));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    // The read-back slope matches what was written, so the calibration was read back after the
    // write.
    QCOMPARE(t.readBack().slope, -4.125f);
}

// A reply with another code to a write: the request fails, and the rest of
// the write (AX included) is never sent.
void tst_tzphandler::workerWrongReplyFailsTheWrite()
{
    TzpRig t;
    // The failure tests run with fastTiming and give the request 15000 ms instead of the default
    // 8000.
    t.start(workertest::fastTiming());
    QVERIFY(t.rig.waitConnected());
    // From here on the simulator answers CT with the code zz, so the measurement write meets
    // another code at its second command, after CZ.
    t.rig.sim.answerWithCode("zz", -1, "CT");
    const int before = t.rig.sim.receivedCount();
    QVERIFY(!t.request(TZP_REQUEST_WRITE_MEASUREMENT, 15000));
    // The watcher's last handled entry must be marked not completed too, not only the returned
    // flag.
    QVERIFY(!t.rig.watcher.handled.last().completed);
    const QStringList sent = t.codesSince(before);
    QVERIFY(sent.contains("CT"));
    QVERIFY(!sent.contains("CS"));
    QVERIFY(!sent.contains("AX"));
}

void tst_tzphandler::workerSilentInstrumentFailsTheRequest()
{
    TzpRig t;
    t.start(workertest::fastTiming());
    QVERIFY(t.rig.waitConnected());
    // The simulator stops replying to CM, the first command of the calibration write, so the
    // request fails and CW is never sent.
    t.rig.sim.dropReplies(-1, "CM");
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        t.edited().intercept = 2.0f;
    }
    QVERIFY(!t.request(TZP_REQUEST_WRITE_CALIBRATION, 15000));
    QCOMPARE(t.rig.watcher.handled.last().request, int(TZP_REQUEST_WRITE_CALIBRATION));
    QVERIFY(!t.rig.watcher.handled.last().completed);
    QVERIFY(!t.rig.sim.receivedCodes().contains("CW"));
}

// A settings write cut short (the worker stopped in its middle) is kept for
// the instrument's next connection until a write to it completes.
void tst_tzphandler::workerCutWriteIsKeptUntilAWriteCompletes()
{
    TzpRig t;
    // Runs the shared cut-write check for a TZP write-all with SJ as its code. An empty string
    // means it passed, and any other text is printed by QVERIFY2.
    const QString problem = workertest::cutWriteProblem(t.rig, DEVICE_TYPE_TZP, TZP_REQUEST_WRITE_ALL, "SJ");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(tst_tzphandler)
#include "tst_tzphandler.moc"

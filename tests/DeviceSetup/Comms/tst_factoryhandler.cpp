// The factory handler step by step on a fake worker, against the simulated
// boards of a unit on the bench: the connection sequence, the live pass and
// every request kind, with the waiting-state convention, the boards'
// addresses and the outcome each request reports.
#include "factorytestsupport.h"

#include "Helper/utility.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <unistd.h>
#include <cmath>

using commstest::Exchange;
using commstest::StepDriver;
using factorytest::HandlerRig;
using factorytest::sentWithPayloads;

using RecordEdit = std::function<void(deviceConfiguration&)>;
// Declaring the edit type to Qt's meta-type system lets the data-driven tests below carry a lambda
// in a QTest column and read it back with QFETCH.
Q_DECLARE_METATYPE(RecordEdit)

namespace {

// The handler opens the log of each connection, live pass or request with this line, so each test
// that checks rig.lines.first() expects it.
const QString SEPARATOR = "-----------------------------------";
// The separator with a CRLF closes each log. Because it differs from the opening line, a test can
// tell the end of a block from its start and confirm a failed request still closed its log.
const QString CLOSING = SEPARATOR + "\r\n";

// Whether the thread of this process with that id sleeps (on a lock it
// waits for, here): its state in the system's list of the process's threads.
bool threadSleeps(pid_t threadId)
{
    // An unreadable or empty file makes lastIndexOf return -1, so the check below answers false
    // rather than reading out of range.
    const QByteArray stat = testsupport::readFile(QString("/proc/self/task/%1/stat").arg(threadId));
    // "id (name) state ...": the name may hold blanks and brackets.
    const int end = stat.lastIndexOf(')');
    // The state letter sits two characters after the last closing bracket, past one blank. The
    // size check keeps at() inside the data when the line is cut short.
    return end > 0 && stat.size() > end + 2 && stat.at(end + 2) == 'S';
}

// Each entry joins the two-letter code with its packet type, as the lists below read: "AB1" goes
// to the GCB and "AB2" to the application board.
QStringList codes(const StepDriver& driver)
{
    return driver.sentCodes();
}

// Builds one entry per index with a two-digit, zero-filled number. For example, repeated("TB2",
// "DE", 2) gives "TB2 DE00", "TB2 DE01". A count of 0 gives an empty list.
QStringList repeated(const QString& code, const QString& prefix, int count, const QString& tail = QString())
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << code + " " + prefix + QString::number(i).rightJustified(2, '0') + tail;
    return list;
}

// The GCB's part of the connection, up to and with "AY".
QStringList gcbCommands(bool withTemperature)
{
    // "AB1" appears twice: the second one follows "XA1" after the board's wake-up pause, as
    // theBoardsOwnWaitsAreTheDefaults steps through.
    QStringList list{"AB1", "XA1", "AB1", "AH1", "AG1", "AD1", "XG1", "X01", "XK1"};
    // Only the firmware row "R2-6-0" adds the temperature read; "R2-5-9" leaves it out. The
    // default simulated GCB reports "R2-6-0", so gcbCommands(true) matches an unchanged rig.
    if (withTemperature)
        list << "XN1";
    // The last two codes are also the whole GCB part of a live pass.
    return list << "AW1" << "AY1";
}

// The application board's part of the connection in its fixed order; all of it goes with packet
// type 2.
const QStringList APP_COMMANDS{"AB2", "AG2", "AT2", "AH2", "AL2"};

// A handler rig whose boards have been connected, with both boards up.
void connectFully(HandlerRig& rig)
{
    // A failed check here returns from this helper only. The calling test then runs on, already
    // marked as failed.
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
    QVERIFY(rig.record->gcbConnected && rig.record->appConnected);
    // Emptying the log and its numbers leaves the caller to compare only the lines its own pass or
    // request writes.
    rig.lines.clear();
    rig.lineNumbers.clear();
}

} // namespace

class tst_FactoryHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void constructionServesTheFactoryRequests();
    void everyCommandUsesTheBoardsTransport();
    void theBoardsOwnWaitsAreTheDefaults();
    // QtTest feeds the rows of each _data slot to the slot of the same name without the suffix.
    void connectionSequence_data();
    void connectionSequence();
    void connectionLogReadsTheBoards();
    void connectionSummaryNamesTheSupply_data();
    void connectionSummaryNamesTheSupply();
    void connectionWithoutApplicationBoard();
    void connectionToOtherApplicationBoard();
    void silentGcbStartsOver();
    void silentApplicationBoardKeepsTheGcb();
    void channelCountDecidesTheCalibrationReads_data();
    void channelCountDecidesTheCalibrationReads();
    void calibrationReplyForAnotherChannelChangesNothing();
    void boardConfigurationWord_data();
    void boardConfigurationWord();
    void missingBoardConfigurationEndsTheGwnPart();
    void restartStatusStartsAgain();
    void waitingStateKeepsWaitingOnOtherStatuses();

    void livePass_data();
    void livePass();
    void livePassReadsChannelValues();
    void silentLivePassStartsOver();

    void requestCommands_data();
    void requestCommands();
    void requestLines_data();
    void requestLines();
    void temperatureCommandsCarryTheFloats();
    void unknownKindsDoNothingAndFail_data();
    void unknownKindsDoNothingAndFail();
    void serialNotTakenIsReported_data();
    void serialNotTakenIsReported();
    void unsetValuesAreNeverSent_data();
    void unsetValuesAreNeverSent();
    void computedCalibrationIsCheckedBeforeAnyChannel();
    void lostRepliesFailTheRequest_data();
    void lostRepliesFailTheRequest();
    void gwnFailuresReportTheirLine_data();
    void gwnFailuresReportTheirLine();
    void wrongReplyEndsTheRequestAsFailed();
    void channelLoopsStayWithinTheChannels();

    void recordIsWrittenUnderTheDataLock();
};

void tst_FactoryHandler::initTestCase()
{
    // Runtime registration, in addition to the declaration at the top, so RecordEdit values stored
    // in rows can be fetched.
    qRegisterMetaType<RecordEdit>();
}

void tst_FactoryHandler::constructionServesTheFactoryRequests()
{
    HandlerRig rig;
    // The handler reports that it serves request type 3 and that it keeps running while requests
    // are served.
    QCOMPARE(rig.handler.servedRequestType(), 3);
    QVERIFY(rig.handler.runsDuringRequests());
    // Without a board record nothing is sent and the connection gives up.
    c_Instrument bare;
    // The instrument carries no board record, so the handler has nothing to fill.
    chDeviceConfiguration orphan(&bare);
    Exchange e;
    // The first load step gives up, and a request of kind 0 fails. Neither step fills in a code,
    // so no exchange is prepared.
    QCOMPARE(commstest::loadStep(&orphan)(1, &e), int(STEP_GIVE_UP));
    QCOMPARE(commstest::requestStep(&orphan, 0)(1, &e), int(STEP_FAILED));
    QVERIFY(e.code.isEmpty());
}

void tst_FactoryHandler::everyCommandUsesTheBoardsTransport()
{
    HandlerRig rig;
    StepDriver d = rig.driver();
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    // Turning on calibration mode makes the live pass add the SZ and R reads, so more codes go
    // through the transport check.
    rig.edit([](deviceConfiguration& r) { r.gwnCalibrationMode = true; });
    QCOMPARE(rig.livePass(d), int(STEP_FINISHED));
    const tevsim::SimIdentity identity = rig.board.identity();
    for (const Exchange& e : qAsConst(d.sent)) {
        QCOMPARE(e.timeoutMs, 100);
        QCOMPARE(e.retries, 10);
        QCOMPARE(e.acceptWrongReply, 0);
        // Packet type 1 goes to the identity's com address and type 2 to its app address. The AB
        // exchanges alone go to four zero bytes.
        QVERIFY(e.packetType == 1 || e.packetType == 2);
        const QByteArray boardAddress = e.packetType == 1 ? identity.com.address : identity.app.address;
        QCOMPARE(e.address.toHex(), (e.code == "AB" ? QByteArray(4, '\0') : boardAddress).toHex());
    }
    // Neither a connection nor a live pass changes the instrument's device type.
    QCOMPARE(rig.instrument.deviceType, int(DEVICE_TYPE_UNKNOWN));
}

void tst_FactoryHandler::theBoardsOwnWaitsAreTheDefaults()
{
    const FactoryTiming defaults;
    QCOMPARE(defaults.replyTimeoutMs, 100);
    QCOMPARE(defaults.retries, 10);
    QCOMPARE(defaults.calibrationStoreTimeoutMs, 300);
    // The rig takes this timing, so the waits checked below are the default ones.
    HandlerRig rig(defaults);
    Exchange e;
    const StepDriver::StepCall load = commstest::loadStep(&rig.handler);
    // Each send comes after one call-again step, the waiting state. Status 1 is passed throughout
    // as an ordinary reply.
    QCOMPARE(load(1, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(load(1, &e), int(STEP_SEND)); // "AB"
    QCOMPARE(load(1, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(load(1, &e), int(STEP_SEND)); // "XA"
    QCOMPARE(e.code, QByteArray("XA"));
    QCOMPARE(load(1, &e), int(STEP_CALL_AGAIN));
    QElapsedTimer pause;
    pause.start();
    // After "XA" the third call does not return until the pause has passed. It must take at least
    // 1990 ms before the next "AB" can be sent.
    QCOMPARE(load(1, &e), int(STEP_CALL_AGAIN)); // the board's wake-up pause
    QVERIFY2(pause.elapsed() >= 1990, qPrintable(QString::number(pause.elapsed())));
    QCOMPARE(load(1, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AB"));
}

void tst_FactoryHandler::connectionSequence_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<QStringList>("expected");
    // "OB2" and "CA2" are followed by ten "TB2" reads, one per channel of the default board, which
    // reports ten channels.
    const QStringList gwn = QStringList{"OB2", "CA2"} + QStringList(QVector<QString>(10, "TB2").toList());
    QTest::newRow("firmware 259") << QByteArray("R2-5-9") << gcbCommands(false) + APP_COMMANDS + gwn;
    QTest::newRow("firmware 260") << QByteArray("R2-6-0") << gcbCommands(true) + APP_COMMANDS + gwn;
}

void tst_FactoryHandler::connectionSequence()
{
    QFETCH(QByteArray, firmware);
    QFETCH(QStringList, expected);
    HandlerRig rig;
    // The identity is changed before connecting, so the first "AG" or "XA" reply already carries
    // this firmware.
    rig.changeIdentity([&firmware](tevsim::SimIdentity& identity) { identity.com.firmware = firmware; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    QCOMPARE(codes(d), expected);
    QVERIFY(rig.record->gcbConnected);
    QVERIFY(rig.record->appConnected);
}

void tst_FactoryHandler::connectionLogReadsTheBoards()
{
    HandlerRig rig;
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
    const QStringList expected{SEPARATOR,
                               "Connecting to GCB...",
                               "GCB Address: \tGCB00001",
                               "GCB Firmware: \tR2-6-0",
                               "GCB Unit Serial: \tGWN00001",
                               "GCB Product ID: \tC003",
                               "Battery: \t\t3.95 V",
                               "Battery Status:\tcharging",
                               "External Supply, \t13.80 V, 46 mA",
                               "Calibration Values (MaxUV, uA, RF Cal):",
                               "12.34\t5.67\t12",
                               "Battery Cal. Value: \t1.000",
                               "COMPLETE: Connection to GCB OK",
                               "Connecting To APP Board...",
                               "APP Address: \tAPP00001",
                               "APP FW Revision: \tR1-0-5",
                               "APP Unit Type:\tGWN",
                               "APP Product ID: \t0004",
                               "APP Overall Unit Serial:\tGWN00001",
                               "COMPLETE: Connection to APP OK",
                               "Getting GWN Board Configuration",
                               "COMPLETE: Getting GWN Board Configuration",
                               "Getting GWN Channel Calibration...",
                               "COMPLETE: Getting GWN Board Calibration Data",
                               CLOSING};
    QCOMPARE(rig.lines, expected);
    // The handler writes the record under the data lock, as recordIsWrittenUnderTheDataLock shows.
    // Holding it here keeps those writes from overlapping the reads below.
    QMutexLocker locker(rig.instrument.dataMutex());
    // This word comes from the default board's configuration text through the "OB" reply.
    QCOMPARE(rig.record->boardConfiguration, quint16(0x00AF));
    QCOMPARE(rig.record->gwnChannelCount, 10);
    // The gain of channel 9 is filled from the tenth "TB" reply.
    QCOMPARE(rig.record->gwnBoardCalibration[9].gain, 1.0f);
    QCOMPARE(rig.record->batteryTemperatureCalibrationValue, 0.0f);
    // The flag follows the GCB's firmware; the same firmware row makes the connection send "XN1".
    QVERIFY(rig.instrument.featureFlag(FEATURE_BATTERY_TEMPERATURE)); // from the GCB's firmware
}

void tst_FactoryHandler::connectionSummaryNamesTheSupply_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("centivolts");
    QTest::addColumn<QString>("line");
    // The supply kind chooses the wording. Only kind 1 with more than 3 V prints the voltage: 1250
    // centivolts prints as 12.50 V.
    QTest::newRow("external") << 1 << 1250 << "External Supply, \t12.50 V, 46 mA";
    // The boundary itself, 300 centivolts, is already reported as low.
    QTest::newRow("exactly 3 V") << 1 << 300 << "Solar/Power Supply Low";
    QTest::newRow("USB") << 2 << 500 << "USB Power";
    // With kind 0 the voltage is ignored; 1250 centivolts still reads as no supply.
    QTest::newRow("none") << 0 << 1250 << "No External Supply";
}

void tst_FactoryHandler::connectionSummaryNamesTheSupply()
{
    QFETCH(int, kind);
    QFETCH(int, centivolts);
    QFETCH(QString, line);
    HandlerRig rig;
    tevsim::SimStatus status = rig.board.status();
    status.supplyKind = kind;
    status.supplyCentivolts = centivolts;
    status.charging = false;
    rig.board.setStatus(status);
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
    // Index 7 and index 8 are the battery status and supply lines. They follow the separator, the
    // "Connecting" line, the address, firmware, serial, product ID and battery lines.
    QCOMPARE(rig.lines.at(7), QString("Battery Status:\tidle"));
    QCOMPARE(rig.lines.at(8), line);
}

void tst_FactoryHandler::connectionWithoutApplicationBoard()
{
    HandlerRig rig;
    // With no application board attached, only the GCB part is sent. The log ends on the GCB's
    // completion line.
    rig.edit([](deviceConfiguration& r) { r.appBoardAttached = false; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    QCOMPARE(codes(d), gcbCommands(true));
    QCOMPARE(rig.lines.mid(rig.lines.size() - 2), (QStringList{"COMPLETE: Connection to GCB OK", CLOSING}));
    QVERIFY(rig.record->gcbConnected);
    QVERIFY(!rig.record->appConnected);
}

void tst_FactoryHandler::connectionToOtherApplicationBoard()
{
    HandlerRig rig;
    // A sensor type other than the GWN one still gets the application board's part. The OB, CA and
    // TB part is skipped.
    rig.changeIdentity([](tevsim::SimIdentity& identity) { identity.app.sensorType = "PSY"; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    QCOMPARE(codes(d), gcbCommands(true) + APP_COMMANDS);
    QCOMPARE(rig.lines.mid(rig.lines.size() - 2), (QStringList{"COMPLETE: Connection to APP OK", CLOSING}));
}

void tst_FactoryHandler::silentGcbStartsOver()
{
    HandlerRig rig;
    rig.board.setSilent(true);
    // The flags are set beforehand to show that a failed connection clears both of them.
    rig.edit([](deviceConfiguration& r) { r.gcbConnected = r.appConnected = true; });
    StepDriver d = rig.driver();
    // The connection starts over after the first "AB1" finds no reply; nothing else is sent.
    QCOMPARE(rig.connect(&d), int(STEP_START_OVER));
    QCOMPARE(codes(d), QStringList{"AB1"});
    // From index 2 onward, after the separator and the "Connecting" line, the handler logs the
    // error and the disconnection.
    QCOMPARE(rig.lines.mid(2), (QStringList{"ERROR: Could not get all information from GCB", "Disconnecting", CLOSING}));
    QVERIFY(!rig.record->gcbConnected);
    QVERIFY(!rig.record->appConnected);
    // The next connection starts from the beginning.
    rig.board.setSilent(false);
    // With the board answering again, the next connection runs to the end, so the failure left no
    // stale step behind.
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
}

void tst_FactoryHandler::silentApplicationBoardKeepsTheGcb()
{
    HandlerRig rig;
    // Without an application board fitted, "AB2" finds no reply. The connection still finishes,
    // with the GCB kept.
    rig.changeBoard([](tevsim::SimFactoryState& state) { state.appFitted = false; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    QCOMPARE(codes(d), gcbCommands(true) + QStringList{"AB2"});
    QCOMPARE(rig.lines.mid(rig.lines.size() - 3),
             (QStringList{"Connecting To APP Board...", "ERROR: Could not get all information from APP", CLOSING}));
    QVERIFY(rig.record->gcbConnected);
    QVERIFY(!rig.record->appConnected);
    // The live pass then leaves the application board alone.
    StepDriver live = rig.driver();
    QCOMPARE(rig.livePass(live), int(STEP_FINISHED));
    // While the application board is not connected, the live pass sends only its GCB reads.
    QCOMPARE(codes(live), (QStringList{"AW1", "AY1"}));
}

void tst_FactoryHandler::channelCountDecidesTheCalibrationReads_data()
{
    // The rows give the board's channel-count text, the labels read with "TB" and the expected
    // second-to-last log line.
    factorytest::addChannelCountRows();
}

void tst_FactoryHandler::channelCountDecidesTheCalibrationReads()
{
    QFETCH(QByteArray, count);
    QFETCH(QStringList, reads);
    QFETCH(QString, line);
    HandlerRig rig;
    rig.changeBoard([&count](tevsim::SimFactoryState& state) { state.channelCountText = count; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    QStringList read;
    // Collects the payload of each "TB" exchange, that is, the label of each channel read.
    for (const Exchange& e : qAsConst(d.sent)) {
        if (e.code == "TB")
            read << QString::fromLatin1(e.payload);
    }
    QCOMPARE(read, reads);
    // With no reads, "CA2" is the last command; otherwise the last "TB2" is.
    QCOMPARE(codes(d).last(), reads.isEmpty() ? QString("CA2") : QString("TB2"));
    QCOMPARE(rig.lines.at(rig.lines.size() - 2), line);
}

void tst_FactoryHandler::calibrationReplyForAnotherChannelChangesNothing()
{
    HandlerRig rig;
    rig.changeBoard([](tevsim::SimFactoryState& state) {
        // Each calibration reply names channel 12, past the ten channels the default board
        // reports.
        state.calibrationIndexOverride = 12;
        state.offsets.fill(2.5f);
    });
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
    // Replies for a channel outside the record change nothing, so every line keeps NaN in both
    // fields.
    for (const ChannelCalibration& line : rig.record->gwnBoardCalibration)
        QVERIFY(std::isnan(line.offset) && std::isnan(line.gain));
    // Replies that all name channel 3 fill channel 3 alone.
    rig.changeBoard([](tevsim::SimFactoryState& state) { state.calibrationIndexOverride = 3; });
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
    QCOMPARE(rig.record->gwnBoardCalibration[3].offset, 2.5f);
    // Channel 4 is still NaN after the second connection, so replies naming another channel do not
    // fill it.
    QVERIFY(std::isnan(rig.record->gwnBoardCalibration[4].offset));
}

void tst_FactoryHandler::boardConfigurationWord_data()
{
    // Rows pair the board's configuration text with the word the connection should store.
    factorytest::addBoardConfigurationRows();
}

void tst_FactoryHandler::boardConfigurationWord()
{
    QFETCH(QByteArray, text);
    QFETCH(int, word);
    HandlerRig rig;
    rig.changeBoard([&text](tevsim::SimFactoryState& state) { state.boardConfigurationText = text; });
    QCOMPARE(rig.connect(), int(STEP_FINISHED));
    QCOMPARE(int(rig.record->boardConfiguration), word);
}

void tst_FactoryHandler::missingBoardConfigurationEndsTheGwnPart()
{
    HandlerRig rig;
    // The driver leaves "OB" unanswered. The connection stops there but still finishes, and the
    // application board stays connected.
    StepDriver d = rig.driver("OB");
    QCOMPARE(rig.connect(&d), int(STEP_FINISHED));
    QCOMPARE(codes(d).last(), QString("OB2"));
    QCOMPARE(rig.lines.mid(rig.lines.size() - 2), (QStringList{"ERROR: Couldn't get GWN Board Configuration", CLOSING}));
    QVERIFY(rig.record->appConnected);
}

void tst_FactoryHandler::restartStatusStartsAgain()
{
    HandlerRig rig;
    Exchange e;
    const StepDriver::StepCall load = commstest::loadStep(&rig.handler);
    QCOMPARE(load(1, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(load(1, &e), int(STEP_SEND));
    // A restart status after a send does not fail the step; the next calls begin the connection
    // again.
    QCOMPARE(load(REPLY_RESTART, &e), int(STEP_CALL_AGAIN));
    Exchange after;
    QCOMPARE(load(1, &after), int(STEP_CALL_AGAIN)); // the start again
    QCOMPARE(load(1, &after), int(STEP_SEND));
    QCOMPARE(after.code, QByteArray("AB"));
    // The restart opens a second log block, so the separator appears twice.
    QCOMPARE(rig.lines.count(SEPARATOR), 2);
}

void tst_FactoryHandler::waitingStateKeepsWaitingOnOtherStatuses()
{
    HandlerRig rig;
    Exchange e;
    // Request kind FACTORY_RF_SAVE sends "AF", like row "24 RF save".
    const StepDriver::StepCall request = commstest::requestStep(&rig.handler, FACTORY_RF_SAVE);
    QCOMPARE(request(1, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(request(1, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AF"));
    Exchange none;
    // Status 7 keeps the step waiting: it neither sends nor advances, however often it comes.
    QCOMPARE(request(7, &none), int(STEP_CALL_AGAIN));
    QCOMPARE(request(7, &none), int(STEP_CALL_AGAIN));
    QVERIFY(none.code.isEmpty());
    // Status 1 ends the wait, and the following call finishes the request.
    QCOMPARE(request(1, &none), int(STEP_CALL_AGAIN));
    QCOMPARE(request(1, &none), int(STEP_FINISHED));
}

void tst_FactoryHandler::livePass_data()
{
    QTest::addColumn<RecordEdit>("edit");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << RecordEdit([](deviceConfiguration&) {}) << QStringList{"AS2", "AQ2", "AW1", "AY1"};
    // Broadcast mode puts "XE1" ahead of the usual reads.
    QTest::newRow("broadcast") << RecordEdit([](deviceConfiguration& r) { r.rfBroadcastMode = true; })
                               << QStringList{"XE1", "AS2", "AQ2", "AW1", "AY1"};
    QTest::newRow("no APP board") << RecordEdit([](deviceConfiguration& r) { r.appBoardAttached = false; })
                                  << QStringList{"AW1", "AY1"};
    // Clearing the connected flag has the same effect as no board attached: only the GCB reads
    // remain.
    QTest::newRow("APP board not connected") << RecordEdit([](deviceConfiguration& r) { r.appConnected = false; })
                                             << QStringList{"AW1", "AY1"};
    // Calibration mode adds "SZ2" and ten reads from "RB2" to "RK2" after the usual part.
    QTest::newRow("GWN calibration") << RecordEdit([](deviceConfiguration& r) { r.gwnCalibrationMode = true; })
                                     << QStringList{"AS2", "AQ2", "AW1", "AY1", "SZ2", "RB2", "RC2", "RD2", "RE2",
                                                    "RF2", "RG2", "RH2", "RI2", "RJ2", "RK2"};
}

void tst_FactoryHandler::livePass()
{
    QFETCH(RecordEdit, edit);
    QFETCH(QStringList, expected);
    HandlerRig rig;
    connectFully(rig);
    rig.edit(edit);
    // Two passes must send the same list, and each must add one to the count of finished passes.
    // The state a pass leaves must not change the next one.
    for (int pass = 1; pass <= 2; ++pass) {
        StepDriver d = rig.driver();
        QCOMPARE(rig.livePass(d), int(STEP_FINISHED));
        QCOMPARE(codes(d), expected);
        QCOMPARE(rig.passesCompleted, pass);
    }
}

void tst_FactoryHandler::livePassReadsChannelValues()
{
    HandlerRig rig;
    connectFully(rig);
    rig.changeBoard([](tevsim::SimFactoryState& state) {
        // A value text that is not a number is stored as NaN for that channel.
        state.channelValues[4] = "- -";
        // The status word set here yields GWN_RUNNING.
        state.statusWord = 0x04000008;
    });
    rig.edit([](deviceConfiguration& r) { r.gwnCalibrationMode = true; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.livePass(d), int(STEP_FINISHED));
    // Channels 0 and 9 take the simulated board's values.
    QCOMPARE(rig.record->gwnChannelValues[0], 0.5f);
    QCOMPARE(rig.record->gwnChannelValues[9], 9.5f);
    QVERIFY(std::isnan(rig.record->gwnChannelValues[4]));
    QCOMPARE(rig.record->gwnMeasurementState(), int(GWN_RUNNING));
}

void tst_FactoryHandler::silentLivePassStartsOver()
{
    HandlerRig rig;
    connectFully(rig);
    // The driver leaves "AQ" unanswered, so the pass starts over after its second exchange.
    StepDriver d = rig.driver("AQ");
    QCOMPARE(rig.livePass(d), int(STEP_START_OVER));
    QCOMPARE(codes(d), (QStringList{"AS2", "AQ2"}));
    // A pass that starts over is not counted.
    QCOMPARE(rig.passesCompleted, 0);
    StepDriver next = rig.driver();
    QCOMPARE(rig.livePass(next), int(STEP_FINISHED)); // a new pass starts from the top
    QCOMPARE(codes(next).first(), QString("AS2"));
}

void tst_FactoryHandler::requestCommands_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<RecordEdit>("edit");
    QTest::addColumn<QStringList>("expected");
    const RecordEdit none = [](deviceConfiguration&) {};
    // Five channels with offsets from -1.5 to 2.5 and a gain of 0.998; the third value is not
    // sent.
    const RecordEdit fiveChannels = [](deviceConfiguration& r) {
        r.gwnChannelCount = 5;
        for (int channel = 0; channel < 5; ++channel)
            r.gwnComputedCalibration[size_t(channel)] = {-1.5f + channel, 0.998f, 1.0f};
    };
    QTest::newRow("0 GCB serial") << 0 << RecordEdit([](deviceConfiguration& r) { r.newGcbSerial = "GCB00077"; })
                                  << QStringList{"AC1 GCB00077", "AB1"};
    QTest::newRow("1 GCB details") << 1 << none << QStringList{"AB1", "AG1"};
    QTest::newRow("2 APP serial") << 2 << RecordEdit([](deviceConfiguration& r) { r.newAppSerial = "APP00077"; })
                                  << QStringList{"AB2", "AC2 APP00077", "AB2", "AB1", "XA1", "AB2", "AF2"};
    QTest::newRow("2 APP serial with configuration")
        << 2 << RecordEdit([](deviceConfiguration& r) {
               r.newAppSerial = "APP00077";
               r.boardConfigurationPending = true;
               r.newBoardConfiguration = 0x0103;
           })
        << QStringList{"AB2", "AC2 APP00077", "AB2", "AB1", "XA1", "AB2", "OM2 0103", "AF2", "OB2"};
    QTest::newRow("3 APP details") << 3 << none << QStringList{"XA1", "AB2", "AT2", "AG2"};
    QTest::newRow("4 configuration") << 4 << RecordEdit([](deviceConfiguration& r) { r.newBoardConfiguration = 0xAF; })
                                     << QStringList{"OM2 00AF", "AF2", "OB2"};
    QTest::newRow("5 unit serial to the GCB") << 5 << RecordEdit([](deviceConfiguration& r) {
        r.newUnitSerial = "UNIT0077";
        r.unitSerialToGcb = true;
    }) << QStringList{"AB1", "AE1 UNIT0077", "AF1", "AB1", "AD1"};
    QTest::newRow("5 unit serial to both") << 5 << RecordEdit([](deviceConfiguration& r) {
        r.newUnitSerial = "UNIT0077";
        r.unitSerialToGcb = r.unitSerialToApp = true;
    }) << QStringList{"AB2", "AK2 UNIT0077", "AF2", "AB1", "AE1 UNIT0077", "AF1", "AB2", "AL2", "AB1", "AD1"};
    QTest::newRow("6 unit serial refresh") << 6 << RecordEdit([](deviceConfiguration& r) { r.unitSerialToApp = true; })
                                           << QStringList{"AB2", "AL2", "AB1", "AD1"};
    QTest::newRow("6 refresh of the GCB only") << 6 << none << QStringList{"AB1", "AD1"};
    QTest::newRow("8 start, five channels")
        << 8 << none
        << QStringList{"CA2"} + repeated("CV2", "00", 5, "0000") + QStringList{"CP2 0255"} + repeated("TB2", "DE", 5);
    QTest::newRow("9 stop") << 9 << none << QStringList{"CP2 0000"};
    QTest::newRow("10 single-ended")
        << 10 << none
        << QStringList{"CP2 0000", "CX2 0010", "AX2", "CA2"} + repeated("CV2", "00", 10, "0000")
               + QStringList{"CP2 0255"} + repeated("TB2", "SE", 10);
    QTest::newRow("11 differential")
        << 11 << none
        << QStringList{"CP2 0000", "CX2 0005", "AX2", "CA2"} + repeated("CV2", "00", 5, "0000")
               + QStringList{"CP2 0255"} + repeated("TB2", "DE", 5);
    QTest::newRow("12 save, five channels")
        << 12 << fiveChannels
        << QStringList{"TA2 DE00-0000001.50000000000.998", "TA2 DE01-0000000.50000000000.998",
                       "TA2 DE0200000000.50000000000.998", "TA2 DE0300000001.50000000000.998",
                       "TA2 DE0400000002.50000000000.998", "TE2"}
               + repeated("TB2", "DE", 5);
    QTest::newRow("13 erase") << 13 << none
                              << repeated("TC2", "SE", 10) + QStringList{"TE2"} + repeated("TB2", "SE", 10);
    QTest::newRow("15 uA") << 15 << RecordEdit([](deviceConfiguration& r) { r.switchmodeMicroampSetting = 12.5; })
                           << QStringList{"XB1 000000012.50"};
    QTest::newRow("16 switch-mode save") << 16 << RecordEdit([](deviceConfiguration& r) {
        r.switchmodeMeasuredVoltage = 3.3;
        r.switchmodeMicroampSetting = 250;
    }) << QStringList{"XD1 000000003.30000000250.00", "X01"};
    QTest::newRow("17 switch-mode refresh") << 17 << none << QStringList{"X01"};
    QTest::newRow("18 output voltage") << 18 << RecordEdit([](deviceConfiguration& r) { r.switchmodeOutputVoltage = 4.75f; })
                                       << QStringList{"XC1 000000004.75PWON"};
    QTest::newRow("19 battery") << 19 << RecordEdit([](deviceConfiguration& r) { r.batteryCalibrationToSend = 1.0237f; })
                                << QStringList{"XL1 1024", "XK1"};
    QTest::newRow("20 battery clear") << 20 << none << QStringList{"XM1", "XK1"};
    QTest::newRow("21 battery save") << 21 << none << QStringList{"AF1"};
    QTest::newRow("22 RF refresh") << 22 << none << QStringList{"XG1"};
    QTest::newRow("23 RF offset") << 23 << RecordEdit([](deviceConfiguration& r) { r.rfOffset = -5.7; })
                                  << QStringList{"XF1 00000000-005", "XG1"};
    QTest::newRow("24 RF save") << 24 << none << QStringList{"AF1"};
    QTest::newRow("27 temperature save") << 27 << none << QStringList{"AF1"};
}

void tst_FactoryHandler::requestCommands()
{
    QFETCH(int, kind);
    QFETCH(RecordEdit, edit);
    QFETCH(QStringList, expected);
    HandlerRig rig;
    // Ten channels are set before connecting so that the record and the board agree on the count
    // the loops use.
    rig.changeBoard([](tevsim::SimFactoryState& state) { state.channelCountText = "0010"; });
    connectFully(rig);
    if (kind == 8)
        rig.changeBoard([](tevsim::SimFactoryState& state) { state.channelCountText = "0005"; });
    rig.edit(edit);
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, kind), int(STEP_FINISHED));
    QCOMPARE(sentWithPayloads(d), expected);
    for (const Exchange& e : qAsConst(d.sent))
        QCOMPARE(e.timeoutMs, e.code == "TE" ? 300 : 100);
    QCOMPARE(rig.lines.first(), SEPARATOR);
    QCOMPARE(rig.lines.last(), CLOSING);
    QVERIFY(!rig.lines.join('|').contains("ERROR"));
}

void tst_FactoryHandler::requestLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<RecordEdit>("edit");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("0") << 0 << RecordEdit([](deviceConfiguration& r) { r.newGcbSerial = "GCB00077"; })
                       << QStringList{"Sending GCB Serial Number", "COMPLETE: Sending GCB Serial Number OK"}
                       << QList<int>{0, 0};
    QTest::newRow("1") << 1 << RecordEdit([](deviceConfiguration&) {})
                       << QStringList{"Refreshing GCB Details...", "COMPLETE: GCB Details Refreshed OK"}
                       << QList<int>{1, 1};
    QTest::newRow("2 with configuration")
        << 2 << RecordEdit([](deviceConfiguration& r) {
               r.newAppSerial = "APP00077";
               r.boardConfigurationPending = true;
           })
        << QStringList{"Sending APP Serial Number...", "Sending Board Configuration",
                       "COMPLETE: Sending Board Configuration Ok", "COMPLETE: Sending APP Serial Number Ok"}
        << QList<int>{2, 4, 4, 2};
    QTest::newRow("3") << 3 << RecordEdit([](deviceConfiguration&) {})
                       << QStringList{"Refreshing APP Details...", "COMPLETE: Refreshing APP Details Ok"}
                       << QList<int>{3, 3};
    QTest::newRow("5") << 5 << RecordEdit([](deviceConfiguration& r) {
        r.newUnitSerial = "UNIT0077";
        r.unitSerialToGcb = r.unitSerialToApp = true;
    }) << QStringList{"Sending Unit Serial Number...", "Connecting to APP board", "Saving APP Board Flash..",
                      "COMPLETE: Sending APP Unit Serial Number Ok", "Connecting to GCB board",
                      "Saving GCB Board Flash..", "COMPLETE: Sending GCB Unit Serial Number Ok",
                      "Refreshing Unit Serial Number...", "Connecting To APP Board",
                      "COMPLETE: Refreshing APP Unit Serial Number Ok", "Connecting To GCB Board",
                      "COMPLETE: Refreshing GCB Unit Serial Number Ok"}
       << QList<int>{5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6};
    QTest::newRow("7") << 7 << RecordEdit([](deviceConfiguration&) {})
                       << QStringList{"Sending New Date and Time...", "COMPLETE: Sending New Date and Time Ok"}
                       << QList<int>{7, 7};
    QTest::newRow("11") << 11 << RecordEdit([](deviceConfiguration&) {})
                        << QStringList{"COMPLETE: Setting DE Mode OK", "Getting GWN Channel Calibration...",
                                       "COMPLETE: GWN Calibration Start Ok", "COMPLETE: Calibration Values Refreshed OK"}
                        << QList<int>{0, 0, 0};
    QTest::newRow("13") << 13 << RecordEdit([](deviceConfiguration&) {})
                        << QStringList{"COMPLETE: Calibration Values Cleared OK", "COMPLETE: Sending Calibration Values OK",
                                       "COMPLETE: Calibration Values Refreshed OK"}
                        << QList<int>{0, 0, 0};
    QTest::newRow("16") << 16 << RecordEdit([](deviceConfiguration& r) {
        r.switchmodeMeasuredVoltage = 3.3;
        r.switchmodeMicroampSetting = 250;
    }) << QStringList{"Sending new calibration value..."} << QList<int>{15};
    QTest::newRow("23") << 23 << RecordEdit([](deviceConfiguration& r) { r.rfOffset = 3; })
                        << QStringList{"Sending RF offset value...", "Getting RF offset value..."} << QList<int>{0, 0};
    QTest::newRow("26") << 26 << RecordEdit([](deviceConfiguration&) {})
                        << QStringList{"Clearing battery temperature calibration value..."} << QList<int>{0};
}

// The lines between the separators, and the number each carries (the
// separators carry 0).
void tst_FactoryHandler::requestLines()
{
    QFETCH(int, kind);
    QFETCH(RecordEdit, edit);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, numbers);
    HandlerRig rig;
    connectFully(rig);
    rig.edit(edit);
    // A fixed date makes kind 7 run the same way each time.
    rig.instrument.information.dateTimeToSet = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7));
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, kind), int(STEP_FINISHED));
    // The lines and numbers between the first and last entries are compared, leaving out the
    // separators.
    QCOMPARE(rig.lines.mid(1, rig.lines.size() - 2), lines);
    // The one line sent as a load line has no number of its own.
    QList<int> requestNumbers = rig.lineNumbers.mid(1, rig.lineNumbers.size() - 2);
    QCOMPARE(requestNumbers, numbers);
    QCOMPARE(rig.lineNumbers.first(), 0);
    QCOMPARE(rig.lineNumbers.last(), 0);
}

void tst_FactoryHandler::temperatureCommandsCarryTheFloats()
{
    HandlerRig rig;
    connectFully(rig);
    StepDriver clear = rig.driver();
    QCOMPARE(rig.request(clear, FACTORY_TEMPERATURE_CLEAR), int(STEP_FINISHED));
    QCOMPARE(clear.sent.at(0).code, QByteArray("XO"));
    // The clear request sends a fixed payload with "XO" and then reads back with "XN".
    QCOMPARE(clear.sent.at(0).payload, testsupport::hex("00 00 00 00 00 00 80 3F"));
    QCOMPARE(clear.sent.at(1).code, QByteArray("XN"));

    rig.edit([](deviceConfiguration& r) { r.batteryTemperatureOffset = -1.5f; });
    StepDriver send = rig.driver();
    QCOMPARE(rig.request(send, FACTORY_TEMPERATURE_SEND), int(STEP_FINISHED));
    // The gain no page sets goes out neutral.
    QCOMPARE(send.sent.at(0).payload, testsupport::hex("00 00 C0 BF 00 00 80 3F"));
    QCOMPARE(rig.board.state().temperatureOffset, -1.5f);
    // After the read-back, both the board and the record hold the offset sent.
    QCOMPARE(rig.record->batteryTemperatureCalibrationValue, -1.5f);
}

void tst_FactoryHandler::unknownKindsDoNothingAndFail_data()
{
    QTest::addColumn<int>("kind");
    // Kinds 14, 28 and -1 have no request behind them.
    QTest::newRow("14") << 14;
    QTest::newRow("28") << 28;
    QTest::newRow("-1") << -1;
}

void tst_FactoryHandler::unknownKindsDoNothingAndFail()
{
    QFETCH(int, kind);
    HandlerRig rig;
    connectFully(rig);
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, kind), int(STEP_FAILED));
    QVERIFY(d.sent.isEmpty());
    // Such a request still opens and closes a log, with nothing between.
    QCOMPARE(rig.lines, (QStringList{SEPARATOR, CLOSING}));
}

void tst_FactoryHandler::serialNotTakenIsReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("pendingConfiguration");
    QTest::addColumn<QString>("error");
    QTest::newRow("GCB") << 0 << false << "ERROR: Sending GCB Serial Number Failed";
    QTest::newRow("APP") << 2 << false << "ERROR: Sending APP Serial Number Failed";
    // The configuration write that follows does not hide the serial.
    QTest::newRow("APP with configuration") << 2 << true << "ERROR: Sending APP Serial Number Failed";
}

void tst_FactoryHandler::serialNotTakenIsReported()
{
    QFETCH(int, kind);
    QFETCH(bool, pendingConfiguration);
    QFETCH(QString, error);
    HandlerRig rig;
    connectFully(rig);
    // The board replies to serial writes but does not keep the new value.
    rig.changeBoard([](tevsim::SimFactoryState& state) { state.serialWritesTaken = false; });
    rig.edit([pendingConfiguration](deviceConfiguration& r) {
        r.newGcbSerial = r.newAppSerial = "NEW00001";
        r.boardConfigurationPending = pendingConfiguration;
    });
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, kind), int(STEP_FAILED));
    QCOMPARE(rig.lines.at(rig.lines.size() - 2), error);
    QCOMPARE(rig.lines.last(), CLOSING);
    // The configuration write still completes when pending, yet the request as a whole fails on
    // the serial.
    QCOMPARE(rig.lines.contains("COMPLETE: Sending Board Configuration Ok"), pendingConfiguration);
}

void tst_FactoryHandler::unsetValuesAreNeverSent_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<RecordEdit>("edit");
    QTest::addColumn<QString>("error");
    const RecordEdit none = [](deviceConfiguration&) {};
    QTest::newRow("GCB serial") << 0 << none << "ERROR: Sending GCB Serial Number Failed: no serial number given";
    QTest::newRow("APP serial") << 2 << none << "ERROR: Sending APP Serial Number Failed: no serial number given";
    QTest::newRow("unit serial") << 5 << RecordEdit([](deviceConfiguration& r) { r.unitSerialToGcb = true; })
                                 << "ERROR: Sending Unit Serial Number Failed: no serial number given";
    // Each row leaves a needed value unset, infinite or too large. The handler must refuse before
    // sending anything.
    QTest::newRow("uA unset") << 15 << none << "ERROR: uA value not sent: not set or out of range";
    QTest::newRow("uA infinite") << 15
                                 << RecordEdit([](deviceConfiguration& r) { r.switchmodeMicroampSetting = INFINITY; })
                                 << "ERROR: uA value not sent: not set or out of range";
    // 1e10 is refused, while lostRepliesFailTheRequest sends 1 without complaint.
    QTest::newRow("uA too wide") << 15 << RecordEdit([](deviceConfiguration& r) { r.switchmodeMicroampSetting = 1e10; })
                                 << "ERROR: uA value not sent: not set or out of range";
    QTest::newRow("switch-mode save") << 16
                                      << RecordEdit([](deviceConfiguration& r) { r.switchmodeMicroampSetting = 1; })
                                      << "ERROR: Calibration value not sent: not set or out of range";
    QTest::newRow("output voltage") << 18 << none
                                    << "ERROR: Switchmode output voltage not sent: not set or out of range";
    QTest::newRow("battery unset") << 19 << none << "ERROR: Battery calibration value not sent: not set or out of range";
    // A factor from a reported voltage of 0.
    QTest::newRow("battery infinite") << 19
                                      << RecordEdit([](deviceConfiguration& r) { r.batteryCalibrationToSend = INFINITY; })
                                      << "ERROR: Battery calibration value not sent: not set or out of range";
    QTest::newRow("battery too wide") << 19
                                      << RecordEdit([](deviceConfiguration& r) { r.batteryCalibrationToSend = 12.5f; })
                                      << "ERROR: Battery calibration value not sent: not set or out of range";
    QTest::newRow("RF unset") << 23 << none << "ERROR: RF offset value not sent: not set or out of range";
    // An offset of 1000 is refused, while 4 and -5.7 are sent elsewhere.
    QTest::newRow("RF too wide") << 23 << RecordEdit([](deviceConfiguration& r) { r.rfOffset = 1000; })
                                 << "ERROR: RF offset value not sent: not set or out of range";
    QTest::newRow("temperature unset") << 25 << none
                                       << "ERROR: Battery temperature calibration value not sent: not set or out of range";
    QTest::newRow("temperature gain") << 25 << RecordEdit([](deviceConfiguration& r) {
        r.batteryTemperatureOffset = 1;
        // A NaN gain blocks the send even with a valid offset.
        r.batteryTemperatureGain = NAN;
    }) << "ERROR: Battery temperature calibration value not sent: not set or out of range";
    // With no computed calibration, the check stops at the first channel and names channel 0.
    QTest::newRow("calibration never computed") << 12 << none
                                                << "ERROR: Sending Calibration Values Failed: channel 0 has no valid "
                                                   "calculated calibration";
    // The clock request aborts while the application board is not connected.
    QTest::newRow("clock not attached") << 7 << RecordEdit([](deviceConfiguration& r) { r.appConnected = false; })
                                        << "ABORT: Application board is not attached";
}

void tst_FactoryHandler::unsetValuesAreNeverSent()
{
    QFETCH(int, kind);
    QFETCH(RecordEdit, edit);
    QFETCH(QString, error);
    HandlerRig rig;
    connectFully(rig);
    rig.edit(edit);
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, kind), int(STEP_FAILED));
    // The failure message lists whatever was sent, so an unexpected exchange shows up by code and
    // payload.
    QVERIFY2(d.sent.isEmpty(), qPrintable(sentWithPayloads(d).join(',')));
    QVERIFY2(rig.lines.contains(error), qPrintable(rig.lines.join('|')));
    QCOMPARE(rig.lines.last(), CLOSING);
}

void tst_FactoryHandler::computedCalibrationIsCheckedBeforeAnyChannel()
{
    HandlerRig rig;
    connectFully(rig);
    rig.edit([](deviceConfiguration& r) {
        for (ChannelCalibration& line : r.gwnComputedCalibration)
            line = {0.5f, 1.0f, 1.0f};
        // Only channel 7 is invalid, and the error names it.
        r.gwnComputedCalibration[7].gain = INFINITY; // a fit of points that could not be fitted
    });
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, FACTORY_GWN_CALIBRATION_SAVE), int(STEP_FAILED));
    // Every channel is checked before the first TA, so none is written; the board's save count
    // stays at 0.
    QVERIFY(d.sent.isEmpty());
    QVERIFY(rig.lines.contains("ERROR: Sending Calibration Values Failed: channel 7 has no valid calculated calibration"));
    QCOMPARE(rig.board.state().calibrationSaves, 0);
}

void tst_FactoryHandler::lostRepliesFailTheRequest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("silent");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("15") << 15 << QByteArray("XB") << QStringList{"XB1"};
    // No read-back after a lost write.
    QTest::newRow("16") << 16 << QByteArray("XD") << QStringList{"XD1"};
    QTest::newRow("17") << 17 << QByteArray("X0") << QStringList{"X01"};
    QTest::newRow("18") << 18 << QByteArray("XC") << QStringList{"XC1"};
    QTest::newRow("22") << 22 << QByteArray("XG") << QStringList{"XG1"};
    QTest::newRow("23") << 23 << QByteArray("XF") << QStringList{"XF1"};
    QTest::newRow("24") << 24 << QByteArray("AF") << QStringList{"AF1"};
    QTest::newRow("27") << 27 << QByteArray("AF") << QStringList{"AF1"};
    // The battery kinds read back what the board holds after a lost write.
    QTest::newRow("19 XL lost") << 19 << QByteArray("XL") << QStringList{"XL1", "XK1"};
    QTest::newRow("19 XK lost") << 19 << QByteArray("XK") << QStringList{"XL1", "XK1"};
    QTest::newRow("20 XM lost") << 20 << QByteArray("XM") << QStringList{"XM1", "XK1"};
    QTest::newRow("21 AF lost") << 21 << QByteArray("AF") << QStringList{"AF1"};
    QTest::newRow("25 XO lost") << 25 << QByteArray("XO") << QStringList{"XO1", "XN1"};
    QTest::newRow("26 XN lost") << 26 << QByteArray("XN") << QStringList{"XO1", "XN1"};
}

void tst_FactoryHandler::lostRepliesFailTheRequest()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, silent);
    QFETCH(QStringList, expected);
    HandlerRig rig;
    connectFully(rig);
    rig.edit([](deviceConfiguration& r) {
        // Every value is set within range, so only the silent code can fail a request.
        r.switchmodeMicroampSetting = r.switchmodeMeasuredVoltage = 1;
        r.switchmodeOutputVoltage = 2;
        r.rfOffset = 4;
        r.batteryCalibrationToSend = 1.1f;
        r.batteryTemperatureOffset = 0.5f;
    });
    StepDriver d = rig.driver(silent);
    QCOMPARE(rig.request(d, kind), int(STEP_FAILED));
    QCOMPARE(codes(d), expected);
    QCOMPARE(rig.lines.last(), CLOSING);
}

void tst_FactoryHandler::gwnFailuresReportTheirLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("silent");
    QTest::addColumn<QString>("error");
    // Losing any of CA, CV or CP during a start reports the start as failed. A lost TB reports the
    // refresh instead.
    QTest::newRow("8 CA") << 8 << QByteArray("CA") << "ERROR: GWN Calibration Could Not Be Started";
    QTest::newRow("8 CV") << 8 << QByteArray("CV") << "ERROR: GWN Calibration Could Not Be Started";
    QTest::newRow("8 CP") << 8 << QByteArray("CP") << "ERROR: GWN Calibration Could Not Be Started";
    QTest::newRow("8 TB") << 8 << QByteArray("TB") << "ERROR: Calibration Values Could Not Be Refreshed";
    QTest::newRow("9") << 9 << QByteArray("CP") << "ERROR: GWN Calibration Could Not Be Stopped";
    QTest::newRow("10") << 10 << QByteArray("CX") << "ERROR: Setting SE Mode Failed";
    QTest::newRow("11") << 11 << QByteArray("AX") << "ERROR: Setting DE Mode Failed";
    QTest::newRow("12 TA") << 12 << QByteArray("TA") << "ERROR: Sending Calibration Values Failed";
    QTest::newRow("12 TE") << 12 << QByteArray("TE") << "ERROR: Sending Calibration Values Failed";
    QTest::newRow("13 TC") << 13 << QByteArray("TC") << "ERROR: Calibration Values Could Not Be Cleared";
    QTest::newRow("13 TE") << 13 << QByteArray("TE") << "ERROR: Sending Calibration Values Failed";
    QTest::newRow("1") << 1 << QByteArray("AG") << "ERROR: GCB Details Refresh Failed";
    QTest::newRow("3") << 3 << QByteArray("AT") << "ERROR: Refreshing APP Details Failed";
    QTest::newRow("4") << 4 << QByteArray("OM") << "ERROR: Sending Board Configuration Failed";
    QTest::newRow("6") << 6 << QByteArray("AD") << "ERROR: Refreshing GCB Unit Serial Number Failed";
    QTest::newRow("7") << 7 << QByteArray("AQ") << "ERROR: Sending New Date and Time Failed";
}

void tst_FactoryHandler::gwnFailuresReportTheirLine()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, silent);
    QFETCH(QString, error);
    HandlerRig rig;
    connectFully(rig);
    rig.edit([](deviceConfiguration& r) {
        // Valid computed calibration lets kind 12 get past its check and reach "TA".
        for (ChannelCalibration& line : r.gwnComputedCalibration)
            line = {0.5f, 1.0f, 1.0f};
    });
    // A set date lets kind 7 get past its check and reach "AQ".
    rig.instrument.information.dateTimeToSet = QDateTime::currentDateTime();
    StepDriver d = rig.driver(silent);
    QCOMPARE(rig.request(d, kind), int(STEP_FAILED));
    // The last code sent is the silent one, so a request stops at the first reply it does not get.
    QCOMPARE(codes(d).last().left(2), QString::fromLatin1(silent));
    QCOMPARE(rig.lines.at(rig.lines.size() - 2), error);
}

void tst_FactoryHandler::wrongReplyEndsTheRequestAsFailed()
{
    HandlerRig rig;
    connectFully(rig);
    Exchange e;
    const StepDriver::StepCall request = commstest::requestStep(&rig.handler, FACTORY_RF_REFRESH);
    QCOMPARE(request(1, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(request(1, &e), int(STEP_SEND));
    // A wrong reply ends the request as failed at once, with no retry of the exchange.
    QCOMPARE(request(REPLY_WRONG_ACCEPTED, &e), int(STEP_FAILED));
    Exchange next;
    // The following call begins the request again, with its own waiting step and then "XG".
    QCOMPARE(request(1, &next), int(STEP_CALL_AGAIN)); // the next request starts afresh
    QCOMPARE(request(1, &next), int(STEP_SEND));
    QCOMPARE(next.code, QByteArray("XG"));
}

void tst_FactoryHandler::channelLoopsStayWithinTheChannels()
{
    HandlerRig rig;
    connectFully(rig);
    // A record whose count was set past the board's channels.
    rig.edit([](deviceConfiguration& r) { r.gwnChannelCount = 2147483647; });
    StepDriver d = rig.driver();
    QCOMPARE(rig.request(d, FACTORY_GWN_CALIBRATION_ERASE), int(STEP_FINISHED));
    QCOMPARE(codes(d).count("TC2"), 10);
    QCOMPARE(codes(d).count("TB2"), 10);
}

// The handler takes the data lock for its writes to the record: while the
// window holds it, the first step of a connection waits. The step's thread
// is watched until it either returns or sleeps on the lock.
void tst_FactoryHandler::recordIsWrittenUnderTheDataLock()
{
    HandlerRig rig;
    // A connection's first step clears this flag, so the flag shows whether that step has written
    // yet.
    rig.edit([](deviceConfiguration& r) { r.gcbConnected = true; });
    std::atomic<bool> returned{false};
    std::atomic<pid_t> stepThread{0};
    // The lock is taken before the thread starts, so the step meets it already held.
    rig.instrument.lockData();
    QThread* step = QThread::create([&rig, &returned, &stepThread] {
        // gettid gives the kernel thread id that names the thread's entry under /proc.
        stepThread = gettid();
        Exchange e;
        commstest::loadStep(&rig.handler)(1, &e);
        returned = true;
    });
    step->start();
    // The wait ends either when the step returns or when its thread is seen asleep. The time limit
    // scales with the test's time factor.
    QVERIFY(QTest::qWaitFor([&] { return returned || (stepThread != 0 && threadSleeps(stepThread)); },
                            5000 * testsupport::timeScale()));
    // Having not returned, the step is blocked on the lock, and the flag is still set.
    QVERIFY(!returned);
    QVERIFY(rig.record->gcbConnected);
    rig.instrument.unlockData();
    // Once the lock is released, the step goes on and returns.
    QVERIFY(QTest::qWaitFor([&returned] { return returned.load(); }, 5000));
    // The thread is joined before it is deleted, since the lambda holds references to this test's
    // locals.
    step->wait();
    delete step;
    // Once it gets the lock, the step clears the flag.
    QVERIFY(!rig.record->gcbConnected);
}

// A core application without a GUI supplies the event loop that QTest::qWaitFor runs.
QTEST_GUILESS_MAIN(tst_FactoryHandler)
#include "tst_factoryhandler.moc"

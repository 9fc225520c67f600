// The logger's and the gauge's handlers: their sequences step by step
// against the simulated instruments' answers, then end to end through the
// communications worker on a pseudo-terminal.
#include "loggertestsupport.h"

#include "../../Communications/familysimreplies.h"
#include "../../Communications/workerrig.h"

#include "Communications/conversionobject.h"
#include "Communications/requestobject.h"
#include "Instruments/GWN/Comms/chgwn.h"
#include "Instruments/GWN/Comms/gwncommands.h"
#include "Instruments/ZOLT/Comms/chzolt.h"
#include "Instruments/ZOLT/Comms/zoltcommands.h"
#include "simlogger.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using commstest::Exchange;
using commstest::StepDriver;
using commstest::acceptingWrongReplies;
using commstest::familyAnswer;
using loggertest::GwnRig;
using loggertest::ZoltRig;
using loggertest::split;
using tevsim::SimLogger;
using workertest::WorkerRig;
using workertest::scaled;

namespace {

// Step cap for driver.run on sequences long enough that its usual limit could end them early, such
// as whole loads and uploads.
constexpr int MANY_CALLS = 2000;

QStringList repeated(const QString& code, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << code;
    return list;
}

// A modified table of three points in the edited record, at position 1.
void editTable(LoggerFamilyConfiguration& edited)
{
    // Position 1 is the second table, because prepareSets puts the five tables before the scripts.
    ConversionObject* table = edited.conversionObjects.at(1);
    table->name = "Pressure";
    table->unit = "kPa";
    table->addTablePoint(0, 0);
    table->addTablePoint(10, 100);
    table->addTablePoint(20, 250);
    // Only objects flagged modified are written by an upload; without this flag the three points
    // would never be sent.
    table->modified = 1;
}

// The load's progress signals as its marked steps give them: 20 + step /
// last step x 80 %, the first with "Loading Configuration", the others with
// no text.
void compareLoadProgress(const QSignalSpy& progress, const QList<int>& steps, int lastStep)
{
    // Each progress signal carries a text and a percentage; these are split apart so each can be
    // compared in one go.
    QStringList texts;
    QList<double> percents;
    for (const QList<QVariant>& call : progress) {
        texts << call.at(0).toString();
        percents << call.at(1).toDouble();
    }
    QStringList expectedTexts{QStringLiteral("Loading Configuration")};
    while (expectedTexts.size() < steps.size())
        expectedTexts << QString();
    QCOMPARE(texts, expectedTexts);
    QCOMPARE(percents.size(), steps.size());
    // Worked example with a last step of 18: step 3 gives 20 + 80 × 3 / 18 ≈ 33.33 %, and step 18
    // gives 100 %.
    for (int i = 0; i < steps.size(); ++i)
        QVERIFY2(qAbs(percents.at(i) - (20.0 + 80.0 * steps.at(i) / lastStep)) < 1e-9,
                 qPrintable(QStringLiteral("signal %1: %2 for step %3").arg(i).arg(percents.at(i)).arg(steps.at(i))));
}

// Sets five tables and the given number of scripts, then rebuilds the objects, giving 5 + scripts
// conversion objects with the tables first.
void prepareSets(LoggerFamilyConfiguration& record, int scripts = 5)
{
    record.tableCount = 5;
    record.scriptCount = quint8(scripts);
    record.resetConversionObjects();
}

} // namespace

class tst_loggerhandlers : public QObject
{
    Q_OBJECT

private slots:
    // The locale and both families' handler registrations are set once for every test, including
    // the worker tests that look handlers up by device type.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        registerGwnHandlers();
        registerZoltHandlers();
    }

    void gwnLoadAtEitherFirmware_data();
    void gwnLoadAtEitherFirmware();
    void gwnLoadReportsProgress();
    void remoteLoadsReadThreeSettings();
    void gwnContinuousPassOnlyWhileMeasuring();
    void gwnRequestSequences_data();
    void gwnRequestSequences();
    void channelWriteSendsTheWorkingConversions();
    void uploadWithoutChangesOnlyReadsBack();
    void uploadSendsAModifiedTable();
    void uploadErasesEmptiedObjects();
    void uploadLogsEachStep();
    void zoltLoadNamesChannelsAndReadsTheModel();
    void zoltLoadReportsProgress();
    void zoltContinuousPass();
    void zoltRequestSequences_data();
    void zoltRequestSequences();
    void zoltModelWriteSendsFourBlocks();
    void zoltCalibrationRequests();
    void commandsGoToTheApplicationProcessor();
    void wrongReplyNeverFinishesAWrite_data();
    void wrongReplyNeverFinishesAWrite();
    void noReplyStartsOver();

    // End to end through the worker.
    void workerLoadsALogger();
    void workerLoggerLivePass();
    void workerShortLiveReplyLeavesNoStaleValue();
    void workerLoggerRequests_data();
    void workerLoggerRequests();
    void workerUploadsConversionObjects();
    void workerLoadsAGauge();
    void workerGaugeRequests_data();
    void workerGaugeRequests();
    void workerGaugeCalibrationAndZero();
    void workerSilentInstrumentFailsTheRequest();
    void workerCutWriteIsKeptUntilAWriteCompletes_data();
    void workerCutWriteIsKeptUntilAWriteCompletes();
};

// --- the logger, step by step ---

void tst_loggerhandlers::gwnLoadAtEitherFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("scripts");
    QTest::newRow("145: three scripts") << 145 << 3;
    QTest::newRow("146: five scripts") << 146 << 5;
}

// Firmware 145 gives three scripts and 146 gives five. The load reads each table and script, then
// the channels and the rest, in a fixed order.
void tst_loggerhandlers::gwnLoadAtEitherFirmware()
{
    QFETCH(int, firmware);
    QFETCH(int, scripts);
    GwnRig r(CONNECTION_DIRECT_USB, firmware);
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    chGWN handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    // Table 0 has three points, table 2 two, script 0 two lines; the rest are empty.
    QStringList expected = split("CC CE CF CF CF CE CE CF CF CE CE CH CI CI");
    // After script 0 comes one more script read per remaining script, then ten channel reads and
    // ten of another per-channel read.
    expected << repeated("CH", scripts - 1) << "CA" << repeated("CG", 10) << "SI" << repeated("TL", 10)
             << split("OB CZ C1");
    QCOMPARE(driver.codes(), expected);
    QCOMPARE(driver.sent.at(1).payload, QByteArray("0000"));
    QCOMPARE(driver.sent.at(4).payload, QByteArray("00000002"));
    QCOMPARE(driver.sent.at(11).payload, QByteArray("0000"));
    QCOMPARE(driver.sent.at(13).payload, QByteArray("00000001"));

    // Both records get the same counts and one object per table and script, so 5 + scripts objects
    // each.
    for (GWNConfiguration* record : {&r.readBack(), &r.edited()}) {
        QCOMPARE(int(record->tableCount), 5);
        QCOMPARE(int(record->scriptCount), scripts);
        QCOMPARE(record->conversionObjects.size(), 5 + scripts);
    }
    const GWNConfiguration& c = r.readBack();
    QCOMPARE(c.conversionObjects.at(0)->name, QString("Flow"));
    QCOMPARE(c.conversionObjects.at(0)->itemCount(), 3);
    QCOMPARE(c.conversionObjects.at(0)->tablePointAt(2)->output, 40.0f);
    QCOMPARE(c.conversionObjects.at(1)->name, QString("--"));
    QCOMPARE(c.conversionObjects.at(5)->name, QString("Doubled"));
    QCOMPARE(c.conversionObjects.at(5)->itemCount(), 2);
    QCOMPARE(c.measurementInterval, 15);
    QCOMPARE(c.channelCount, 10);
    QVERIFY(c.inputConfigurationReported);
    QCOMPARE(c.sdLoggingOptions, 5u);
    QCOMPARE(c.pointSpacing, 150);
    // The edited copy holds fresh objects: the page clones the read-back ones.
    QCOMPARE(r.edited().conversionObjects.at(0)->name, QString("Table "));
    // Channel names take the unit or the name of the conversion each channel uses, as in "Channel
    // 2 (Flow)".
    QCOMPARE(r.channel(0).name, QString("Channel 1 (mV)"));
    QCOMPARE(r.channel(1).name, QString("Channel 2 (Flow)"));
    QCOMPARE(r.channel(2).name, QString("Channel 3 (Temperature)"));
    QCOMPARE(int(r.channel(4).type), 254);
    QVERIFY(r.channel(1).userCalExists);
    QCOMPARE(r.channel(1).userCalSlope, 1.05f);
    QCOMPARE(int(r.channel(15).type), 255);
}

void tst_loggerhandlers::gwnLoadReportsProgress()
{
    // The marked steps run 0 to 18; steps 3 and 7 repeat once for every table and every script, so
    // the expected list is built from the counts just loaded.
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    chGWN handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    driver.run(commstest::loadStep(&handler), MANY_CALLS);
    // Steps 3 and 7 come once for every table and every script.
    QList<int> steps{0, 1, 2};
    for (int table = 0; table < r.readBack().tableCount; ++table)
        steps << 3;
    steps << 6;
    for (int script = 0; script < r.readBack().scriptCount; ++script)
        steps << 7;
    steps << 10 << 11 << 13 << 14 << 16 << 17 << 18;
    compareLoadProgress(progress, steps, 18);
}

void tst_loggerhandlers::remoteLoadsReadThreeSettings()
{
    // Over the remote link the load sends only three commands and keeps the counts it already had.
    // The objects are still rebuilt: five tables plus five scripts gives ten.
    GwnRig logger(CONNECTION_REMOTE, 145);
    prepareSets(logger.readBack(), 5);
    SimLogger gwn(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    chGWN gwnHandler(&logger.instrument);
    StepDriver gwnDriver(&logger.instrument, familyAnswer(gwn));
    QCOMPARE(gwnDriver.run(commstest::loadStep(&gwnHandler)), int(STEP_FINISHED));
    QCOMPARE(gwnDriver.codes(), split("CC SI CZ"));
    // The counts stay as they were; the objects are made anew.
    QCOMPARE(int(logger.readBack().scriptCount), 5);
    // The edited record's script count is 0: the remote load rebuilds its objects without carrying
    // the prepared count over.
    QCOMPARE(int(logger.edited().scriptCount), 0);
    QCOMPARE(logger.readBack().conversionObjects.size(), 10);

    ZoltRig gauge(CONNECTION_REMOTE);
    SimLogger zolt(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    chZOLT zoltHandler(&gauge.instrument);
    StepDriver zoltDriver(&gauge.instrument, familyAnswer(zolt));
    QCOMPARE(zoltDriver.run(commstest::loadStep(&zoltHandler)), int(STEP_FINISHED));
    QCOMPARE(zoltDriver.codes(), split("CC SI CZ"));
    QCOMPARE(int(gauge.readBack().tableCount), 0);
}

void tst_loggerhandlers::gwnContinuousPassOnlyWhileMeasuring()
{
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    // Status 0x4 marks a measurement in progress in the simulated logger; channel 3's raw reply "-
    // -" is text that cannot be read as a number.
    sim.update([](tevsim::SimLoggerRecord& s) {
        s.statusWord = 0x4;
        s.rawValues[3] = "- -";
    });
    chGWN handler(&r.instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver idle(&r.instrument, familyAnswer(sim));
    // On the first pass neither record flag is set yet, so only the two status commands go out;
    // the status reply then fills the flags and timers.
    QCOMPARE(idle.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(idle.codes(), split("SZ ZC"));
    QCOMPARE(r.readBack().statusFlags, 0x4u);
    QCOMPARE(r.readBack().nextMeasurementIn, 65);
    QCOMPARE(r.readBack().suspendedUntil, 99999);

    // Either flag alone, measurement in progress or continuous conversion, is enough to make the
    // pass read every channel in the order shown.
    for (const bool inProgress : {true, false}) {
        r.readBack().measurementInProgress = inProgress;
        r.readBack().continuousConversion = !inProgress;
        StepDriver measuring(&r.instrument, familyAnswer(sim));
        QCOMPARE(measuring.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
        QCOMPARE(measuring.codes(), split("SZ ZC RB RL RC RM RD RN RE RO RF RP RG RQ RH RR RI RS RJ RT RK RU"));
    }
    // Three passes, three completions: each finished live pass signals once.
    QCOMPARE(complete.count(), 3);
    QCOMPARE(r.channel(0).rawValue, 120.5f);
    QCOMPARE(r.channel(0).latestValue, 15.25f);
    QCOMPARE(r.channel(0).unit.trimmed(), QString("l/h"));
    // The unreadable raw reply for channel 3 is stored as 0.
    QCOMPARE(r.channel(3).rawValue, 0.0f);
    QCOMPARE(r.channel(9).latestValue, 24.25f);
}

void tst_loggerhandlers::gwnRequestSequences_data()
{
    // Each row pairs a request kind with the exact commands it sends; 7 repeats 2's sequence and
    // an unknown kind such as 99 sends nothing.
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    const QStringList tenCg = repeated("CG", 10);
    QTest::newRow("0 start") << 0 << split("ZA");
    QTest::newRow("1 results") << 1 << repeated("RZ", 10);
    QTest::newRow("2 measurement") << 2 << split("CP CY CC CZ AX");
    QTest::newRow("3 channels") << 3 << repeated("CV", 4) + split("AX") + tenCg;
    QTest::newRow("5 advanced") << 5 << split("CX AX C0 AF CA C1") + tenCg;
    QTest::newRow("6 logging") << 6 << split("SJ AX SI");
    QTest::newRow("7 as 2") << 7 << split("CP CY CC CZ AX");
    QTest::newRow("99 nothing") << 99 << QStringList();
}

void tst_loggerhandlers::gwnRequestSequences()
{
    QFETCH(int, request);
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    r.readBack().channelCount = 10;
    r.edited().channelCount = 10;
    // Four device channels make the channel write (request 3) send four per-channel commands
    // before the closing command and ten channel reads.
    for (int i = 0; i < 4; ++i)
        r.instrument.deviceChannels.append(new InstrumentChannel);
    chGWN handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request), MANY_CALLS), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    // No command in these sequences overrides the exchange settings: timeout and retries stay -1
    // and wrong replies are not accepted.
    for (const Exchange& e : driver.sent) {
        QCOMPARE(e.timeoutMs, -1);
        QCOMPARE(e.acceptWrongReply, 0);
        QCOMPARE(e.retries, -1);
    }
}

void tst_loggerhandlers::channelWriteSendsTheWorkingConversions()
{
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    r.readBack().channelCount = 2;
    r.edited().channelCount = 2;
    // Twenty device channels are made, but channelCount 2 limits the write to the first two.
    for (int i = 0; i < 20; ++i)
        r.instrument.deviceChannels.append(new InstrumentChannel);
    r.instrument.deviceChannels.at(0)->conversionIndex = 251;
    r.instrument.deviceChannels.at(1)->conversionIndex = 3;
    chGWN handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, LOGGER_REQUEST_WRITE_CHANNELS)), int(STEP_FINISHED));
    QCOMPARE(driver.codes(), split("CV CV AX CG CG"));
    // Payload is the channel index and then its conversion index, four digits each: channel 0 with
    // 251 gives "00000251", channel 1 with 3 gives "00010003".
    QCOMPARE(driver.sent.at(0).payload, QByteArray("00000251"));
    QCOMPARE(driver.sent.at(1).payload, QByteArray("00010003"));
    QCOMPARE(sim.record().conversions.at(1), 3);
    // The read-back names follow what the logger now reports.
    QCOMPARE(int(r.channel(1).conversionIndex), 3);
}

// Nothing is modified, so the upload writes no object; it reinitialises once, reads every table
// and script back and rereads two channels for channelCount 2.
void tst_loggerhandlers::uploadWithoutChangesOnlyReadsBack()
{
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    prepareSets(r.readBack());
    prepareSets(r.edited());
    r.readBack().channelCount = 2;
    chGWN handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, LOGGER_REQUEST_UPLOAD_CONVERSIONS), MANY_CALLS),
             int(STEP_FINISHED));
    QCOMPARE(driver.codes(), split("CU CO CE CF CF CF CE CE CF CF CE CE CH CI CI CH CH CH CH CG CG"));
    QCOMPARE(r.readBack().conversionObjects.at(2)->name, QString("Level"));
    QCOMPARE(sim.record().tableReinitialisations, 1);
}

void tst_loggerhandlers::uploadSendsAModifiedTable()
{
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    prepareSets(r.readBack());
    prepareSets(r.edited());
    editTable(r.edited());
    // Stale points in the read-back copy are dropped before it is read again.
    r.readBack().conversionObjects.at(0)->addTablePoint(7, 7);
    chGWN handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, LOGGER_REQUEST_UPLOAD_CONVERSIONS), MANY_CALLS),
             int(STEP_FINISHED));
    const QStringList sent = driver.codes();
    // The modified table goes first: a header, its three points and a closing command, then the
    // reinitialisation.
    QCOMPARE(sent.mid(0, 7), split("CR CS CS CS CT CU CO"));
    // The header is the name padded to 16 characters, then "0001", then the unit padded.
    QCOMPARE(driver.sent.at(0).payload, QByteArray("Pressure        0001kPa             "));
    // The third point's payload holds its input 20 and output 250.
    QCOMPARE(driver.sent.at(3).payload, QByteArray("0000020.00000000250.000000010002"));
    QCOMPARE(driver.sent.at(4).payload, QByteArray("00010003"));
    const ConversionObject* uploaded = r.readBack().conversionObjects.at(1);
    QCOMPARE(uploaded->name, QString("Pressure"));
    QCOMPARE(uploaded->itemCount(), 3);
    QCOMPARE(uploaded->tablePointAt(1)->output, 100.0f);
    QCOMPARE(r.readBack().conversionObjects.at(0)->itemCount(), 3);
}

void tst_loggerhandlers::uploadErasesEmptiedObjects()
{
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    prepareSets(r.readBack());
    prepareSets(r.edited());
    // A modified object with no content is erased rather than written; both erase commands carry
    // index "0000".
    r.edited().conversionObjects.at(0)->modified = 1; // table 0, emptied
    r.edited().conversionObjects.at(5)->modified = 1; // script 0, emptied
    chGWN handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, LOGGER_REQUEST_UPLOAD_CONVERSIONS), MANY_CALLS),
             int(STEP_FINISHED));
    QCOMPARE(driver.codes().mid(0, 4), split("CW CK CU CO"));
    QCOMPARE(driver.sent.at(0).payload, QByteArray("0000"));
    QCOMPARE(driver.sent.at(1).payload, QByteArray("0000"));
    QVERIFY(!sim.record().tables.at(0).present);
    QVERIFY(!sim.record().scripts.at(0).present);
    // After the erase, the reread names the table "--", as for any absent table.
    QCOMPARE(r.readBack().conversionObjects.at(0)->name, QString("--"));
}

void tst_loggerhandlers::uploadLogsEachStep()
{
    ZoltRig r;
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    prepareSets(r.readBack(), 3);
    prepareSets(r.edited(), 3);
    editTable(r.edited());
    QStringList lines;
    QStringList files;
    // The handler must be a captureless lambda to convert to QtMessageHandler, so it reaches the
    // lists through static pointers set just before it is installed.
    static QStringList* sink = nullptr;
    static QStringList* fileSink = nullptr;
    sink = &lines;
    fileSink = &files;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& c, const QString& m) {
        *sink << m;
        *fileSink << QString(c.file);
    });
    chZOLT handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    const int result = driver.run(commstest::requestStep(&handler, LOGGER_REQUEST_UPLOAD_CONVERSIONS), MANY_CALLS);
    // The previous handler is restored before any check, so a failing QCOMPARE cannot leave the
    // test's handler catching later messages.
    qInstallMessageHandler(previous);
    QCOMPARE(result, int(STEP_FINISHED));
    // Object 1 is the only modified one: its three points are logged one by one and the table is
    // closed, while objects 0 and 2 are logged as not modified.
    QCOMPARE(lines.mid(0, 13), (QStringList{"Checking conversion object: 0", "Not modified",
                                            "Checking conversion object: 1", "Object Modified", "Not empty",
                                            "Sending value 0", "Sending value 1", "Sending value 2",
                                            "Table values sent", "Closing table", "Checking conversion object: 2",
                                            "Not modified", "Checking conversion object: 3"}));
    QVERIFY(lines.contains("Updating conversion objects complete, reinitialising tables and scripts"));
    QVERIFY(lines.contains("Re-initialising tables"));
    QVERIFY(lines.contains("Re-initialising scripts"));
    // Five tables and three scripts give objects 0 to 7, so information is fetched for index 7 and
    // never for 8.
    QVERIFY(lines.contains("Get lookup table information for 7"));
    QVERIFY(!lines.contains("Get lookup table information for 8"));
    // The message context's file is recorded too, so the lines are checked to come from the
    // gauge's handler.
    QCOMPARE(files.first(), QString("Instruments/ZOLT/Comms/chZOLT"));
    // The gauge names no channels by its "cg" replies, but asks for them.
    QCOMPARE(driver.codes().count("CG"), r.readBack().channelCount);
}

// --- the gauge, step by step ---

void tst_loggerhandlers::zoltLoadNamesChannelsAndReadsTheModel()
{
    // Channel 15's type is set to 0 first so the check below shows the load sets it to 255.
    ZoltRig r(CONNECTION_DIRECT_USB, 145);
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    r.channel(15).type = 0;
    chZOLT handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    // The gauge reads four model blocks instead of tables and scripts, then the same channel, log
    // and closing reads as the logger.
    QCOMPARE(driver.codes(), split("CC TR TR TR TR CA") + repeated("CG", 10) + split("SI") + repeated("TL", 10)
                                + split("OB CZ C1"));
    for (ZOLTConfiguration* record : {&r.readBack(), &r.edited()}) {
        // Eight objects, the default count for the gauge, each with a default name, since no table
        // or script reads were made.
        QCOMPARE(record->conversionObjects.size(), 8);
        QCOMPARE(record->conversionObjects.at(0)->name, QString("Table "));
        QCOMPARE(record->conversionObjects.at(7)->name, QString("Script "));
    }
    QCOMPARE(r.channel(0).name, QString("D1 (DBH0B)"));
    QCOMPARE(r.channel(9).name, QString("Max Daily Shrinkage"));
    QCOMPARE(int(r.channel(15).type), 255);
    QCOMPARE(r.readBack().d1Slope, 1.01f);
    QCOMPARE(r.readBack().d2Coefficients[1], 0.9f);
    QCOMPARE(r.readBack().startingStemDiameter, 152.5f);
    QCOMPARE(r.readBack().channelCount, 10);
    QVERIFY(r.channel(1).userCalExists);
}

void tst_loggerhandlers::zoltLoadReportsProgress()
{
    ZoltRig r;
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    chZOLT handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    driver.run(commstest::loadStep(&handler), MANY_CALLS);
    // The model blocks are read between steps 1 and 14 without a mark.
    compareLoadProgress(progress, {0, 1, 14, 15, 17, 18, 20, 21, 22}, 22);
}

void tst_loggerhandlers::zoltContinuousPass()
{
    ZoltRig r;
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    // A NaN value for gauge measurement 4 simulates an unusable reading.
    sim.update([](tevsim::SimLoggerRecord& s) { s.gaugeValues[4] = std::nanf(""); });
    chZOLT handler(&r.instrument);
    StepDriver idle(&r.instrument, familyAnswer(sim));
    QCOMPARE(idle.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(idle.codes(), split("SZ ZC"));
    // continuousConversion alone is enough to make the pass read all ten values; channel 4 is
    // preset to 3 to see what a NaN reply does to it.
    r.readBack().continuousConversion = true;
    r.channel(4).latestValue = 3;
    StepDriver measuring(&r.instrument, familyAnswer(sim));
    QCOMPARE(measuring.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(measuring.codes(), split("SZ ZC") + repeated("RB", 10));
    // sent[0] and sent[1] are the status commands and sent[2..11] the ten value reads, so sent[11]
    // asks for index 9 as a 32-bit little-endian number.
    QCOMPARE(measuring.sent.at(11).payload, QByteArray("\x09\x00\x00\x00", 4));
    QCOMPARE(r.channel(3).latestValue, 14.0f);
    QVERIFY(r.channel(3).latestValueValid);
    // A NaN reply marks the channel invalid but leaves its previous value of 3 in place.
    QVERIFY(!r.channel(4).latestValueValid);
    QCOMPARE(r.channel(4).latestValue, 3.0f);
}

void tst_loggerhandlers::zoltRequestSequences_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    const QStringList tenCg = repeated("CG", 10);
    QTest::newRow("0 start") << 0 << split("ZA");
    QTest::newRow("1 results") << 1 << repeated("RZ", 10);
    QTest::newRow("2 measurement") << 2 << split("CP CY CC CZ AX");
    QTest::newRow("3 channels") << 3 << split("CV CV AX") + tenCg;
    QTest::newRow("5 advanced") << 5 << split("CX AX C0 AF CA C1") + tenCg;
    QTest::newRow("6 model") << 6 << split("TQ TQ TQ TQ TS TR TR TR TR");
    QTest::newRow("7 logging") << 7 << split("SJ AX SI");
    // Clearing and writing a calibration share the second and third commands and differ only in
    // the first.
    QTest::newRow("8 clear calibration") << 8 << split("TM TL TO");
    QTest::newRow("9 calibration") << 9 << split("TK TL TO");
    QTest::newRow("10 zero") << 10 << split("ZD");
    QTest::newRow("11 nothing") << 11 << QStringList();
}

void tst_loggerhandlers::zoltRequestSequences()
{
    QFETCH(int, request);
    ZoltRig r;
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    r.readBack().channelCount = 10;
    r.edited().channelCount = 10;
    // Two device channels make request 3 send two per-channel commands.
    for (int i = 0; i < 2; ++i)
        r.instrument.deviceChannels.append(new InstrumentChannel);
    chZOLT handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request), MANY_CALLS), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
}

// The model write sends four blocks of 20, 36, 36 and 12 bytes, commits once, and the read-back
// record then holds the edited values.
void tst_loggerhandlers::zoltModelWriteSendsFourBlocks()
{
    ZoltRig r;
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    ZOLTConfiguration& e = r.edited();
    e.fitModel = 1;
    e.d1Slope = 2.5f;
    e.d2Coefficients[3] = -0.125f;
    e.startingBarkDepth = 4.75f;
    chZOLT handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, ZOLT_REQUEST_WRITE_MODEL)), int(STEP_FINISHED));
    QList<int> sizes;
    for (int i = 0; i < 4; ++i)
        sizes << driver.sent.at(i).payload.size();
    QCOMPARE(sizes, (QList<int>{20, 36, 36, 12}));
    QCOMPARE(sim.record().modelCommits, 1);
    // What was read back is what the gauge now holds.
    QCOMPARE(int(r.readBack().fitModel), 1);
    QCOMPARE(r.readBack().d1Slope, 2.5f);
    QCOMPARE(r.readBack().d2Coefficients[3], -0.125f);
    QCOMPARE(r.readBack().startingBarkDepth, 4.75f);
}

void tst_loggerhandlers::zoltCalibrationRequests()
{
    ZoltRig r;
    SimLogger sim(SimLogger::ZOLT, SimLogger::sampleRecord(SimLogger::ZOLT));
    chZOLT handler(&r.instrument);
    r.readBack().calibrationChannel = 1;
    StepDriver clear(&r.instrument, familyAnswer(sim));
    QCOMPARE(clear.run(commstest::requestStep(&handler, ZOLT_REQUEST_CLEAR_CALIBRATION)), int(STEP_FINISHED));
    // The clear sends "UR01" for calibration channel 1 in both commands, then the channel's user
    // calibration is gone.
    QCOMPARE(clear.sent.at(0).payload, QByteArray("UR01"));
    QCOMPARE(clear.sent.at(1).payload, QByteArray("UR01"));
    QVERIFY(!r.channel(1).userCalExists);

    r.readBack().calibrationChannel = 0;
    r.readBack().calibrationIntercept = -1.5f;
    r.readBack().calibrationSlope = 1.02f;
    StepDriver write(&r.instrument, familyAnswer(sim));
    QCOMPARE(write.run(commstest::requestStep(&handler, ZOLT_REQUEST_WRITE_CALIBRATION)), int(STEP_FINISHED));
    // The write payload is "UR00" for channel 0, then the intercept and slope as fixed-width text:
    // -1.5 and 1.02.
    QCOMPARE(write.sent.at(0).payload, QByteArray("UR00-0000001.50000000001.020"));
    QCOMPARE(write.sent.at(1).payload, QByteArray("UR00"));
    QVERIFY(r.channel(0).userCalExists);
    QCOMPARE(r.channel(0).userCalSlope, 1.02f);
    QCOMPARE(r.channel(0).userCalIntercept, -1.5f);
    // Two commits in the simulator: one from the clear and one from the write.
    QCOMPARE(sim.record().calibrationCommits, 2);
}

void tst_loggerhandlers::commandsGoToTheApplicationProcessor()
{
    // Each case gives the address bytes expected for request commands and for live-pass commands
    // on one connection kind.
    struct Case { int kind; const char* request; const char* live; };
    const QList<Case> cases = {{CONNECTION_DIRECT_USB, "50607080", "50607080"},
                               {CONNECTION_RADIO_MODEM, "a1a2a3a4", "a1a2a3a4"},
                               {CONNECTION_REMOTE, "50607080", "a1a2a3a4"}};
    for (const Case& c : cases) {
        GwnRig r(c.kind);
        SimLogger sim(SimLogger::GWN);
        chGWN handler(&r.instrument);
        StepDriver request(&r.instrument, familyAnswer(sim));
        request.run(commstest::requestStep(&handler, LOGGER_REQUEST_START_MEASUREMENT));
        // Request commands go out as packet type 2.
        QCOMPARE(request.sent.first().packetType, 2u);
        QCOMPARE(request.sent.first().address.toHex(), QByteArray(c.request));
        StepDriver live(&r.instrument, familyAnswer(sim));
        live.run(commstest::continuousStep(&handler));
        QCOMPARE(live.sent.first().address.toHex(), QByteArray(c.live));
    }
}

void tst_loggerhandlers::wrongReplyNeverFinishesAWrite_data()
{
    QTest::addColumn<bool>("gauge");
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArray>("wrongFor");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("logger measurement at CY") << false << 2 << QByteArray("CY") << split("CP CY");
    QTest::newRow("logger upload at CS") << false << 4 << QByteArray("CS") << split("CR CS");
    QTest::newRow("gauge model at TQ") << true << 6 << QByteArray("TQ") << split("TQ");
    QTest::newRow("gauge calibration at TL") << true << 9 << QByteArray("TL") << split("TK TL");
}

void tst_loggerhandlers::wrongReplyNeverFinishesAWrite()
{
    QFETCH(bool, gauge);
    QFETCH(int, request);
    QFETCH(QByteArray, wrongFor);
    // Both rigs are built so either instrument can be chosen by reference; the other rig sits
    // unused for the row.
    GwnRig logger;
    ZoltRig zolt;
    c_Instrument& instrument = gauge ? zolt.instrument : logger.instrument;
    // Tables are prepared and edited in both records so the upload row has a modified table to
    // send.
    auto* edited = instrument.editedConfigurationAs<LoggerFamilyConfiguration>();
    prepareSets(*edited);
    prepareSets(*instrument.configurationAs<LoggerFamilyConfiguration>());
    editTable(*edited);
    SimLogger sim(gauge ? SimLogger::ZOLT : SimLogger::GWN, SimLogger::sampleRecord(gauge ? SimLogger::ZOLT : SimLogger::GWN));
    // The handler is owned through its base class so one code path drives either family.
    std::unique_ptr<InstrumentHandler> handler(gauge ? static_cast<InstrumentHandler*>(new chZOLT(&instrument))
                                                     : new chGWN(&instrument));
    // The simulator answers the named command with the wrong reply. The request must fail right
    // there, having sent only the commands up to it.
    StepDriver driver(&instrument, familyAnswer(sim, wrongFor));
    QCOMPARE(driver.run(acceptingWrongReplies(commstest::requestStep(handler.get(), request)), MANY_CALLS),
             int(STEP_FAILED));
    QTEST(driver.codes(), "sent");
    // The next request starts from its beginning.
    StepDriver next(&instrument, familyAnswer(sim));
    // A failed request leaves no half-done state: the next request sends its own first command and
    // nothing else.
    QCOMPARE(next.run(commstest::requestStep(handler.get(), LOGGER_REQUEST_START_MEASUREMENT)), int(STEP_FINISHED));
    QCOMPARE(next.codes(), split("ZA"));

    // A load that meets another reply starts over instead of counting as loaded.
    StepDriver load(&instrument, familyAnswer(sim, "CA"));
    QCOMPARE(load.run(acceptingWrongReplies(commstest::loadStep(handler.get())), MANY_CALLS), int(STEP_START_OVER));
    QCOMPARE(load.codes().last(), QString("CA"));
    // The live pass just ends, and says so.
    QSignalSpy complete(handler.get(), &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&instrument, familyAnswer(sim, "ZC"));
    // A wrong reply during a live pass ends the pass normally and still signals completion once.
    QCOMPARE(live.run(acceptingWrongReplies(commstest::continuousStep(handler.get()))), int(STEP_FINISHED));
    QCOMPARE(complete.count(), 1);
}

void tst_loggerhandlers::noReplyStartsOver()
{
    GwnRig r;
    SimLogger sim(SimLogger::GWN, SimLogger::sampleRecord(SimLogger::GWN));
    chGWN handler(&r.instrument);
    // The third argument silences the simulator at the given command. A request with no reply
    // starts over after the command that went unanswered.
    StepDriver request(&r.instrument, familyAnswer(sim, QByteArray(), "CY"));
    QCOMPARE(request.run(commstest::requestStep(&handler, LOGGER_REQUEST_WRITE_MEASUREMENT)), int(STEP_START_OVER));
    QCOMPARE(request.codes(), split("CP CY"));
    StepDriver load(&r.instrument, familyAnswer(sim, QByteArray(), "SI"));
    QCOMPARE(load.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_START_OVER));
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver live(&r.instrument, familyAnswer(sim, QByteArray(), "SZ"));
    QCOMPARE(live.run(commstest::continuousStep(&handler)), int(STEP_START_OVER));
    // A live pass that gets no reply starts over without signalling completion.
    QCOMPARE(complete.count(), 0);
}

// ---------------------------------------------------------------------------
// End to end

namespace {

// A worker rig whose simulated instrument is a logger or a gauge.
struct LoggerRig
{
    // Declared before rig so it is built first; the constructor hands its address to rig.sim, and
    // a struct's members are built in declaration order.
    SimLogger part;
    WorkerRig rig;
    int deviceType;

    // The default firmware "R1-5-6" gives the loaded script count; "R1-4-5" gives three scripts,
    // as workerLoadsALogger checks.
    explicit LoggerRig(SimLogger::Family_t family, const QByteArray& comFirmware = "R1-5-6")
        : part(family, SimLogger::sampleRecord(family))
        , rig(makeInstrument(family, comFirmware))
        , deviceType(family == SimLogger::GWN ? DEVICE_TYPE_GWN : DEVICE_TYPE_ZOLT)
    {
        rig.sim.setFamilyPart(&part);
        if (family == SimLogger::GWN)
            loggertest::addRecords<GWNConfiguration>(rig.instrument, deviceType);
        else
            loggertest::addRecords<ZOLTConfiguration>(rig.instrument, deviceType);
    }

    static std::unique_ptr<tevsim::SimInstrument> makeInstrument(SimLogger::Family_t family,
                                                                 const QByteArray& comFirmware)
    {
        tevsim::SimIdentity identity;
        identity.com.firmware = comFirmware;
        identity.app.modelCode = family == SimLogger::GWN ? SimLogger::kGwnModelCode : SimLogger::kZoltModelCode;
        identity.unitSerial = "LOG00042";
        return std::make_unique<tevsim::SimInstrument>(identity);
    }

    void start(const CommsTiming& timing = workertest::answeredTiming()) { rig.start(deviceType, timing); }
    LoggerFamilyConfiguration& readBack() { return *rig.instrument.configurationAs<LoggerFamilyConfiguration>(); }
    LoggerFamilyConfiguration& edited()
    {
        return *rig.instrument.editedConfigurationAs<LoggerFamilyConfiguration>();
    }
    template <typename Record>
    Record& readBackAs() { return *rig.instrument.configurationAs<Record>(); }
    template <typename Record>
    Record& editedAs() { return *rig.instrument.editedConfigurationAs<Record>(); }

    // Queues a request and waits for its end; its completion flag.
    bool request(int kind, int timeoutMs = 10000)
    {
        // Results go to the configuration pages, and timeoutMs bounds the wait for the request to
        // be handled.
        return rig.runRequest(REQUEST_TYPE_FAMILY, kind, REQUEST_SIGNAL_CONFIGURATION_PAGES, timeoutMs);
    }

    // The family's commands the instrument received since `index`.
    QStringList codesSince(int index) const
    {
        // Status and polling codes the worker sends by itself are dropped, so only the request's
        // own commands remain to compare.
        static const QStringList status = {"SZ", "ZC", "AS", "SD", "SF", "AT", "AW", "AY", "AQ"};
        QStringList list;
        for (const QString& code : rig.receivedCodesSince(index)) {
            if (!status.contains(code))
                list << code;
        }
        return list;
    }
};

// A connected logger converting continuously, channel 2 reading -7.25.
bool startConverting(LoggerRig& t)
{
    t.part.update([](tevsim::SimLoggerRecord& s) {
        s.statusWord = tevsim::LOGGER_CONVERTING_CONTINUOUSLY;
        s.values[2] = "-7.250";
    });
    t.start();
    if (!t.rig.waitConnected())
        return false;
    // The data tab keeps this flag from the status word.
    QMutexLocker locker(t.rig.instrument.dataMutex());
    t.readBack().continuousConversion = true;
    return true;
}

} // namespace

void tst_loggerhandlers::workerLoadsALogger()
{
    LoggerRig t(SimLogger::GWN, "R1-4-5");
    t.start();
    QVERIFY(t.rig.waitConnected());
    QMutexLocker locker(t.rig.instrument.dataMutex());
    const GWNConfiguration& c = t.readBackAs<GWNConfiguration>();
    QCOMPARE(int(c.scriptCount), 3);
    QCOMPARE(c.conversionObjects.at(2)->name, QString("Level"));
    QCOMPARE(c.conversionObjects.at(2)->tablePointAt(1)->output, 300.0f);
    QCOMPARE(c.conversionObjects.at(5)->itemCount(), 2);
    QCOMPARE(t.rig.instrument.channels.at(1)->name, QString("Channel 2 (Flow)"));
    QCOMPARE(c.settlingTime, 5);
    QVERIFY(!c.negativeBuffering);
    QCOMPARE(t.rig.watcher.loadProgress.last().second, 100.0);
}

void tst_loggerhandlers::workerLoggerLivePass()
{
    LoggerRig t(SimLogger::GWN);
    QVERIFY(startConverting(t));
    // The first wait ensures a full live pass has reached the last channel read; the second that
    // the watcher saw more than one live update.
    QVERIFY(QTest::qWaitFor([&] { return t.rig.sim.receivedCodes().contains("RU"); }, scaled(10000)));
    QVERIFY(QTest::qWaitFor([&] { return t.rig.watcher.continuousUpdates > 1; }, scaled(10000)));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.rig.instrument.channels.at(2)->latestValue, -7.25f);
    QVERIFY(t.rig.instrument.channels.at(2)->latestValueValid);
    QCOMPARE(t.rig.instrument.channels.at(2)->rawValue, 140.5f);
    QCOMPARE(t.readBack().statusFlags, tevsim::LOGGER_CONVERTING_CONTINUOUSLY);
}

// A live reply cut short on the line: the value the tile showed does not
// stay valid.
void tst_loggerhandlers::workerShortLiveReplyLeavesNoStaleValue()
{
    LoggerRig t(SimLogger::GWN);
    QVERIFY(startConverting(t));
    auto channelValid = [&t] {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        return t.rig.instrument.channels.at(2)->latestValueValid;
    };
    QVERIFY(QTest::qWaitFor(channelValid, scaled(10000)));
    // The override shortens channel 2's live reply on the line. The channel must turn invalid with
    // a NaN value, not keep -7.25.
    t.part.update([](tevsim::SimLoggerRecord& s) { s.replyOverrides.insert("RN", "    -7.2"); });
    QVERIFY(QTest::qWaitFor([&] { return !channelValid(); }, scaled(10000)));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QVERIFY(std::isnan(t.rig.instrument.channels.at(2)->latestValue));
}

void tst_loggerhandlers::workerLoggerRequests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("0 start measurement") << 0 << split("ZA");
    QTest::newRow("2 measurement settings") << 2 << split("CP CY CC CZ AX");
    // Pair 1-2 differential: nine channels.
    QTest::newRow("5 advanced") << 5 << split("CX AX C0 AF CA C1") + repeated("CG", 9);
    QTest::newRow("6 logging") << 6 << split("SJ AX SI");
}

void tst_loggerhandlers::workerLoggerRequests()
{
    QFETCH(int, request);
    LoggerRig t(SimLogger::GWN);
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        GWNConfiguration& e = t.editedAs<GWNConfiguration>();
        // Edits are made under the lock because the worker thread reads the edited record when it
        // writes.
        e.measurementInterval = 30;
        e.liveMeasurementTiming = 201;
        e.settlingTime = 12;
        e.averagePoints = 8;
        e.pointSpacing = 200;
        // channelCount 0 is overridden: the write derives the count from inputConfiguration 0x3,
        // giving 9.
        e.channelCount = 0;
        e.inputConfiguration = 0x3;
        e.negativeBuffering = true;
        e.sdLoggingOptions = 0x6;
        t.rig.instrument.delayedStartTime = 3600;
    }
    // Commands already received are skipped, so only those sent by this request are compared.
    const int before = t.rig.sim.receivedCount();
    QVERIFY(t.request(request));
    QTEST(t.codesSince(before), "sent");
    const tevsim::SimLoggerRecord written = t.part.record();
    QMutexLocker locker(t.rig.instrument.dataMutex());
    const GWNConfiguration& c = t.readBackAs<GWNConfiguration>();
    switch (request) {
    case 0: QCOMPARE(written.measurementsStarted, 1); break;
    case 2:
        QCOMPARE(written.measurementInterval, 30);
        QCOMPARE(written.delayedStart, 3600);
        QCOMPARE(c.measurementInterval, 30);
        QCOMPARE(c.liveMeasurementTiming, 201);
        QCOMPARE(c.pointSpacing, 200);
        break;
    case 5:
        QCOMPARE(written.inputConfiguration, quint16(0x3));
        QCOMPARE(c.inputConfiguration, quint16(0x3));
        QCOMPARE(c.channelCount, 9);
        QVERIFY(c.negativeBuffering);
        break;
    case 6: QCOMPARE(c.sdLoggingOptions, 6u); break;
    default: break;
    }
}

void tst_loggerhandlers::workerUploadsConversionObjects()
{
    LoggerRig t(SimLogger::GWN);
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        LoggerFamilyConfiguration& e = t.edited();
        // Table 1 gets three points, script 1 gets one 12-byte instruction with embedded bytes,
        // and table 0 is emptied and flagged so the upload erases it.
        editTable(e);
        ConversionObject* script = e.conversionObjects.at(6);
        script->name = "Sum";
        script->unit = "mm";
        script->addScriptInstruction(QByteArray("\x01\x02\x03\x04" "abcdefgh", 12));
        script->modified = 1;
        e.conversionObjects.at(0)->modified = 1; // emptied: erased
    }
    // The upload writes and rereads every object, so it gets a longer timeout than the default 10
    // s.
    QVERIFY(t.request(LOGGER_REQUEST_UPLOAD_CONVERSIONS, 20000));
    const tevsim::SimLoggerRecord written = t.part.record();
    QVERIFY(!written.tables.at(0).present);
    QCOMPARE(written.tables.at(1).name, QByteArray("Pressure"));
    QCOMPARE(written.tables.at(1).points.size(), 3);
    QCOMPARE(written.scripts.at(1).instructions.first(), QByteArray("\x01\x02\x03\x04" "abcdefgh", 12));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    const LoggerFamilyConfiguration& c = t.readBack();
    QCOMPARE(c.conversionObjects.at(0)->name, QString("--"));
    QCOMPARE(c.conversionObjects.at(1)->tablePointAt(2)->output, 250.0f);
    QCOMPARE(c.conversionObjects.at(6)->name, QString("Sum"));
    QCOMPARE(c.conversionObjects.at(6)->itemCount(), 1);
}

void tst_loggerhandlers::workerLoadsAGauge()
{
    LoggerRig t(SimLogger::ZOLT);
    t.start();
    QVERIFY(t.rig.waitConnected());
    // The gauge's load skips the table reads the logger makes.
    QVERIFY(!t.rig.sim.receivedCodes().contains("CE"));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    const ZOLTConfiguration& c = t.readBackAs<ZOLTConfiguration>();
    QCOMPARE(c.d1Offset, -0.5f);
    QCOMPARE(c.startingBarkDepth, 3.25f);
    QCOMPARE(t.rig.instrument.channels.at(6)->name, QString("Inverted Phloem"));
    QCOMPARE(t.rig.instrument.channels.at(1)->userCalIntercept, -0.25f);
}

void tst_loggerhandlers::workerGaugeRequests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("1 results") << 1 << repeated("RZ", 10);
    QTest::newRow("6 model") << 6 << split("TQ TQ TQ TQ TS TR TR TR TR");
    QTest::newRow("7 logging") << 7 << split("SJ AX SI");
}

void tst_loggerhandlers::workerGaugeRequests()
{
    QFETCH(int, request);
    LoggerRig t(SimLogger::ZOLT);
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        ZOLTConfiguration& e = t.editedAs<ZOLTConfiguration>();
        e.fitModel = 1;
        e.d1Coefficients[2] = 0.003f;
        e.startingStemDiameter = 201.5f;
        e.sdLoggingOptions = 0x1;
    }
    const int before = t.rig.sim.receivedCount();
    QVERIFY(t.request(request));
    QTEST(t.codesSince(before), "sent");
    QMutexLocker locker(t.rig.instrument.dataMutex());
    const ZOLTConfiguration& c = t.readBackAs<ZOLTConfiguration>();
    switch (request) {
    // A results read fills channel 9's resultValue from the gauge.
    case 1: QCOMPARE(t.rig.instrument.channels.at(9)->resultValue, 10.5f); break;
    case 6:
        QCOMPARE(int(c.fitModel), 1);
        QCOMPARE(c.d1Coefficients[2], 0.003f);
        QCOMPARE(c.startingStemDiameter, 201.5f);
        break;
    case 7: QCOMPARE(c.sdLoggingOptions, 1u); break;
    default: break;
    }
}

void tst_loggerhandlers::workerGaugeCalibrationAndZero()
{
    LoggerRig t(SimLogger::ZOLT);
    t.start();
    QVERIFY(t.rig.waitConnected());
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        // The calibration values are set in the read-back record because that is the record the
        // calibration write reads.
        ZOLTConfiguration& c = t.readBackAs<ZOLTConfiguration>();
        c.calibrationChannel = 0;
        c.calibrationIntercept = 0.5f;
        c.calibrationSlope = 0.975f;
    }
    QVERIFY(t.request(ZOLT_REQUEST_WRITE_CALIBRATION));
    QVERIFY(t.request(ZOLT_REQUEST_ZERO));
    QCOMPARE(t.part.record().zeroings, 1);
    QCOMPARE(t.part.record().calibrations.at(0).second, 0.975f);
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QVERIFY(t.rig.instrument.channels.at(0)->userCalExists);
    QCOMPARE(t.rig.instrument.channels.at(0)->userCalSlope, 0.975f);
}

void tst_loggerhandlers::workerSilentInstrumentFailsTheRequest()
{
    LoggerRig t(SimLogger::GWN);
    t.start(workertest::fastTiming()); // the default fast timing: few, short attempts
    QVERIFY(t.rig.waitConnected());
    // Silent from the request's first command on.
    tevsim::SimDevice& sim = t.rig.sim;
    // The simulator goes silent when it receives the request's first command, so every later reply
    // is missing.
    sim.onFrame("CP", [&sim] { sim.setSilent(true); });
    const int before = t.rig.watcher.handled.size();
    t.rig.instrument.addRequest(REQUEST_TYPE_FAMILY, LOGGER_REQUEST_WRITE_MEASUREMENT,
                                REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    QVERIFY(t.rig.waitHandled(before + 1, 20000));
    QVERIFY(sim.isSilent());
    // With fast timing the retries run out: the request is reported not completed and the
    // connection is reported lost.
    QVERIFY(!t.rig.watcher.handled.at(before).completed);
    QVERIFY(t.rig.watcher.connectionStatus.contains(false));
}

void tst_loggerhandlers::workerCutWriteIsKeptUntilAWriteCompletes_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArray>("cutAt");
    QTest::newRow("logger measurement settings at CY")
        << int(SimLogger::GWN) << int(LOGGER_REQUEST_WRITE_MEASUREMENT) << QByteArray("CY");
    QTest::newRow("logger logging at AX") << int(SimLogger::GWN) << int(GWN_REQUEST_WRITE_SD_LOGGING) << QByteArray("AX");
    QTest::newRow("gauge model at TQ") << int(SimLogger::ZOLT) << int(ZOLT_REQUEST_WRITE_MODEL) << QByteArray("TQ");
}

// A settings write cut short (the worker stopped in its middle) is kept for
// the instrument's next connection until a write to it completes.
void tst_loggerhandlers::workerCutWriteIsKeptUntilAWriteCompletes()
{
    QFETCH(int, family);
    QFETCH(int, request);
    QFETCH(QByteArray, cutAt);
    LoggerRig t{SimLogger::Family_t(family)};
    // The whole cut-and-reconnect scenario runs in the helper; an empty string means every check
    // passed, and any other text is the failure to report.
    const QString problem = workertest::cutWriteProblem(t.rig, t.deviceType, request, cutAt);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(tst_loggerhandlers)
#include "tst_loggerhandlers.moc"

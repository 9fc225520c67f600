// The SDI-12 logger's handler: its three machines step by step against the
// simulated logger's answers (by firmware, by request kind, and when replies
// go missing or wrong), then end to end through the communications worker
// on a pseudo-terminal.
#include "sdi12testsupport.h"

#include "../sdi12familyhandlerrig.h"

#include "Communications/requestobject.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "simsdi12logger.h"

#include <QSignalSpy>
#include <algorithm>
#include <QtTest>

using commstest::Exchange;
using commstest::StepDriver;
using commstest::acceptingWrongReplies;
using commstest::familyAnswer;
using familytest::split;
using sdi12test::Sdi12Record;
using sdi12test::channelReads;
using sdi12test::repeated;
using workertest::WorkerRig;

namespace {

// Step cap for runs that go through a whole load or write, so a machine that never reports
// finished ends the run instead of looping.
constexpr int MANY_CALLS = 5000;

// A logger with two configured channels, a script and a table.
tevsim::SimSdi12LoggerRecord twoChannelLogger()
{
    // Slot 0 takes the sample logger's first channel and slot 1 its sixth, leaving slot 2 onward
    // unconfigured so a load stops reading channels there.
    tevsim::SimSdi12LoggerRecord s;
    s.channels[0] = tevsim::SimSdi12Logger::sampleRecord().channels[0];
    s.channels[1] = tevsim::SimSdi12Logger::sampleRecord().channels[5];
    // Conversion 362 is a script with one 12-byte instruction and 263 is a table with two points.
    // After a load, read-back slot 0 holds the script, and the table's second point has output 20.
    s.conversions[362].kind = 2;
    s.conversions[362].instructions = {QByteArray(12, '\x01')};
    s.conversions[263].kind = 1;
    s.conversions[263].points = {{1.0f, 10.0f}, {2.0f, 20.0f}};
    // A sensor at bus address '5', the only address the bus scan finds.
    s.bus['5'] = {"13", "DECAGON", "5TE", "410", "S5TE0042", false};
    return s;
}

// The load's reads of a logger with two configured channels.
QStringList twoChannelLoad(bool alarms, bool options)
{
    // The expected load codes, in order: DS and CE, then six DU. Next come reads for three
    // channels (the two configured and the first empty one) and 24 CA. The load ends with CC CB CB
    // and the UA that turns configuration mode off; EL is added only when options are read.
    QStringList codes = split("DS CE") + repeated("DU", 6) + channelReads(3, alarms) + repeated("CA", 24)
                        + split("CC CB CB UA");
    if (options)
        codes << "EL";
    return codes;
}

// A handler on a fresh logger record, answered by a simulated logger.
using LoggerRig = sdi12family::HandlerRig<Sdi12Record, tevsim::SimSdi12Logger, chSDI12>;

// Returns the first exchange at index from or later whose code matches, or nullptr when none does.
const Exchange* firstSent(const StepDriver& driver, const char* code, int from = 0)
{
    for (int i = from; i < driver.sent.size(); ++i) {
        if (driver.sent.at(i).code == code)
            return &driver.sent.at(i);
    }
    return nullptr;
}

} // namespace

class tst_sdi12handler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Bus operations polled briskly, so that one that never ends fails fast.
    void init() { chSDI12::setBusPolling({20, 1, 5000}); }

    void loadByFirmware_data();
    void loadByFirmware();
    void loadProgress();
    void loadEndsAtTheFirstUnconfiguredChannel();
    void loadReadsAllChannelsOfAFullLogger();
    void livePassReadsOneBlockPerEightTiles_data();
    void livePassReadsOneBlockPerEightTiles();
    void requests_data();
    void requests();
    void channelWriteSendsTheWorkingList();
    void conversionUpload();
    void optionsAndScheduleRightAfterALoad();
    void noWriteOfPowerSettingsNotRead_data();
    void noWriteOfPowerSettingsNotRead();
    void busOperationPollsUntilDone();
    void busOperationThatNeverFinishesFails_data();
    void busOperationThatNeverFinishesFails();
    void failedWriteClosesTheConfiguration_data();
    void failedWriteClosesTheConfiguration();
    void wrongReplyDuringLoadAndLivePass();
    void destinations_data();
    void destinations();

    // End to end through the worker.
    void workerLoadsTheLogger();
    void workerLivePass();
    void workerWritesAndReadsBackAChannel();
    void workerReportsSilence();
    void workerBusScanFindsOneSensor();
    void workerRecoversFromADroppedReply();

private:
    // Bus polling as it was before any test ran, read in initTestCase.
    Sdi12BusPolling m_polling;
};

// Sets the C locale, registers the logger's reply parsers once for all tests, and keeps the
// polling settings in force at the start.
void tst_sdi12handler::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    registerSdi12LoggerReplyParsers();
    m_polling = chSDI12::busPolling();
}

void tst_sdi12handler::loadByFirmware_data()
{
    // Firmware rows: 109 reads neither options nor alarms, 110 and 123 read options only, and 124
    // reads both.
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("alarms");
    QTest::addColumn<bool>("options");
    QTest::newRow("109") << 109 << false << false;
    QTest::newRow("110") << 110 << false << true;
    QTest::newRow("123") << 123 << false << true;
    QTest::newRow("124") << 124 << true << true;
}

void tst_sdi12handler::loadByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(bool, alarms);
    QFETCH(bool, options);
    // The simulated logger has CRC data and an alarm on channel 1, so the record shows them only
    // when the load read them. alarmEnabled ends as 1 only for firmware with alarm reads, and
    // dataWithCrc as 1 only with option reads.
    Sdi12Record r(CONNECTION_DIRECT_USB, firmware);
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    sim.update([](tevsim::SimSdi12LoggerRecord& s) {
        s.dataWithCrc = 1;
        s.channels[1].alarmEnabled = 1;
        s.channels[1].alarms = {{30, 25, 5, 0}};
    });
    chSDI12 handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    // The load must finish within MANY_CALLS steps and send exactly the codes twoChannelLoad gives
    // for this firmware.
    QCOMPARE(driver.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    QCOMPARE(driver.codes(), twoChannelLoad(alarms, options));
    QCOMPARE(r.channel(0).name, QString("Dielectric_1"));
    QCOMPARE(r.channel(1).unit, QString("deg.C"));
    QCOMPARE(r.channel(1).model, QString("SDI-12"));
    // Slot 2 stays of type none because the load ended at that first empty channel.
    QCOMPARE(r.channel(2).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(int(r.channel(1).alarmEnabled), alarms ? 1 : 0);
    QCOMPARE(int(r.readBack().dataWithCrc), options ? 1 : 0);
    QCOMPARE(r.readBack().measurementInterval, 900u);
    QCOMPARE(r.readBack().powerValues[3], 30.0f);
    // findConversionObject gives the read-back index of conversion 263. Its point 1 came from the
    // simulator's second point, with output 20.
    const ConversionObject* table = r.readBack().conversionObjects.at(r.readBack().findConversionObject(263));
    QCOMPARE(table->tablePointAt(1)->output, 20.0f);
    QCOMPARE(*r.readBack().conversionObjects.at(0)->scriptInstructionAt(0), QByteArray(12, '\x01'));
    // The configuration mode goes off.
    QCOMPARE(firstSent(driver, "UA")->payload, QByteArray(1, '\0'));
}

void tst_sdi12handler::loadProgress()
{
    LoggerRig t(twoChannelLogger());
    sdi12family::checkLoadProgress(t, MANY_CALLS, [](const QStringList& texts, const QList<double>& values) {
        QCOMPARE(texts.at(1), QString());
        // The first values rise from 20 to 32. Value 10 is InstrumentHandler::loadProgress(6, 1,
        // 22) and value 11 is back at 40, so the order check below skips indices 10 and 11;
        // everywhere else progress must not go down.
        QCOMPARE(values.mid(0, 9), (QList<double>{20, 25, 30, 30, 30, 30, 31, 31, 32}));
        QCOMPARE(values.at(9), 40.0);
        QCOMPARE(values.at(10), InstrumentHandler::loadProgress(6, 1, 22));
        QCOMPARE(values.mid(11, 3), (QList<double>{40, 40, 40}));
        QCOMPARE(values.at(14), 80.0);
        QCOMPARE(values.at(15), 80.0);
        QVERIFY(values.contains(84.0));
        QVERIFY(values.contains(85.0));
        QVERIFY(values.contains(94.0));
        for (int i = 1; i < values.size(); ++i) {
            if (i != 10 && i != 11)
                QVERIFY2(values.at(i) >= values.at(i - 1), qPrintable(QString::number(i)));
        }
    });
}

void tst_sdi12handler::loadEndsAtTheFirstUnconfiguredChannel()
{
    LoggerRig t;
    // Gives the shared check the eight and the expected codes; the first channel read must send a
    // single zero byte.
    sdi12family::checkLoadEndsAtTheFirstUnconfiguredChannel(t, MANY_CALLS, 8, split("DI DG DL DN CA"),
                                                            [](const QByteArray& firstRead) {
                                                                QCOMPARE(firstRead, QByteArray(1, '\0'));
                                                            });
}

void tst_sdi12handler::loadReadsAllChannelsOfAFullLogger()
{
    Sdi12Record r;
    tevsim::SimSdi12LoggerRecord s;
    // All 255 slots are configured, so no empty channel ends the load early, and each channel is
    // read once by DI and once by DN.
    for (int i = 0; i < 255; ++i)
        s.channels[size_t(i)] = twoChannelLogger().channels[0];
    tevsim::SimSdi12Logger sim(s);
    chSDI12 handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    QCOMPARE(driver.codes().count("DI"), 255);
    QCOMPARE(driver.codes().count("DN"), 255);
    // Channel 254, the last slot, carries the name copied into every slot.
    QCOMPARE(r.channel(254).name, QString("Dielectric_1"));
}

void tst_sdi12handler::livePassReadsOneBlockPerEightTiles_data()
{
    // Block k begins at channel 8 * k, so two blocks send first channels 0 and 8, and all 32 send
    // 0, 8, ..., 248.
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QByteArray>("firstChannels");
    QTest::newRow("none") << 0 << QByteArray();
    QTest::newRow("two") << 2 << QByteArray::fromHex("0008");
    QTest::newRow("all 32") << 32 << [] {
        QByteArray firsts;
        for (int i = 0; i < 32; ++i)
            firsts.append(char(i * 8));
        return firsts;
    }();
}

void tst_sdi12handler::livePassReadsOneBlockPerEightTiles()
{
    QFETCH(int, blocks);
    QFETCH(QByteArray, firstChannels);
    Sdi12Record r;
    // liveBlockCount decides how many RB reads the live pass sends between ZC and SZ.
    r.readBack().liveBlockCount = blocks;
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    sim.update([](tevsim::SimSdi12LoggerRecord& s) {
        // The simulator reports a started measurement and marks channel 1 invalid, so the pass
        // must carry both the status and the per-channel validity into the record.
        s.statusFlags = SDI12_STATUS_MEASUREMENT_STARTED;
        s.channels[1].valid = false;
    });
    chSDI12 handler(&r.instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    // With no blocks the pass is just ZC then SZ.
    QCOMPARE(driver.codes(), split("ZC") + repeated("RB", blocks) + split("SZ"));
    QByteArray sentFirsts;
    // Each RB payload is its block's first channel, so joining the payloads gives the list to
    // compare.
    for (const Exchange& e : driver.sent) {
        if (e.code == "RB")
            sentFirsts += e.payload;
    }
    QCOMPARE(sentFirsts, firstChannels);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(r.readBack().nextMeasurementWord, 3600);
    QCOMPARE(r.readBack().statusFlags, SDI12_STATUS_MEASUREMENT_STARTED);
    QCOMPARE(r.readBack().busVoltage, 12.1f);
    // Channel values are read only when at least one block was requested.
    if (blocks > 0) {
        QCOMPARE(r.channel(0).latestValue, 21.4f);
        QVERIFY(r.channel(0).latestValueValid);
        QVERIFY(!r.channel(1).latestValueValid);
    }
}

void tst_sdi12handler::requests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    // Requests 1 and 7 send nothing, 3 is a single ZA, and 4 a single UA. Requests 2 and 6 are
    // full write sequences, and 2 has a ZE at each end.
    QTest::newRow("1 nothing") << 1 << QStringList();
    QTest::newRow("7 nothing") << 7 << QStringList();
    QTest::newRow("3 start a measurement") << 3 << split("ZA");
    QTest::newRow("4 configuration mode") << 4 << split("UA");
    QTest::newRow("2 without modified objects")
        << 2 << split("ZE DT DS AX") + repeated("CA", 24) + split("CC CB CB CX ZE");
    QTest::newRow("6 options and schedule")
        << 6 << repeated("DV", 6) + split("DW") + repeated("DU", 6) + split("CO DT EK EM AX");
}

void tst_sdi12handler::requests()
{
    QFETCH(int, request);
    Sdi12Record r;
    // These settings make the writes visible. Request 4 must put the simulator in configuration
    // mode 1, request 2 must write alwaysOn, and request 6 must write the 1800 s interval and the
    // CRC flag.
    r.readBack().requestedConfigurationModeState = 1;
    r.edited().measurementInterval = 1800;
    r.edited().dataWithCrc = 1;
    r.edited().alwaysOn = 1;
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    chSDI12 handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_HandleRequestProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request), MANY_CALLS), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    const tevsim::SimSdi12LoggerRecord s = sim.record();
    if (request == 4)
        QCOMPARE(int(s.configurationMode), 1);
    if (request == 3)
        QCOMPARE(s.measurementsStarted, 1);
    if (request == 2) {
        // The simulator saw a bracket opened with 0 and then closed with 1.
        QCOMPARE(s.writeBrackets, (QList<quint8>{0, 1}));
        QCOMPARE(s.alwaysOn, quint8(1));
        // CX is sent with a 2000 ms reply timeout.
        QCOMPARE(firstSent(driver, "CX")->timeoutMs, 2000);
    }
    if (request == 6) {
        QCOMPARE(s.measurementInterval, 1800u);
        QCOMPARE(s.dataWithCrc, quint8(1));
        QCOMPARE(s.optionWritesClosed, 1);
        QCOMPARE(s.saves, 0); // the familyAnswer acknowledges AX itself
    }
    // Every progress signal in these requests carries 0 as its first argument.
    for (const QList<QVariant>& call : progress)
        QCOMPARE(call.at(0).toInt(), 0);
}

void tst_sdi12handler::channelWriteSendsTheWorkingList()
{
    Sdi12Record r;
    // Two working-list channels on sensor address '5', with result numbers '0' and '2'.
    sdi12test::configureChannel(r.working(0), "Soil Moisture_5", "%", 201, '5', '0', '0');
    sdi12test::configureChannel(r.working(1), "Soil Temperature_5", "deg.C", 201, '5', '0', '2');
    tevsim::SimSdi12Logger sim;
    chSDI12 handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_HandleRequestProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, SDI12_REQUEST_WRITE_CHANNELS), MANY_CALLS),
             int(STEP_FINISHED));
    // The write opens with ZE and sends DO, then DJ DK DM for each of the two channels, then DP
    // and CX. It reads three channels back with alarms and closes with ZE.
    QCOMPARE(driver.codes(), split("ZE DO DJ DK DM DJ DK DM DP CX") + channelReads(3, true) + split("ZE"));
    // The opening ZE payload is all zero, and the closing one starts with 1.
    QCOMPARE(firstSent(driver, "ZE")->payload, QByteArray::fromHex("00000000"));
    QCOMPARE(driver.sent.last().payload, QByteArray::fromHex("01000000"));
    // Each command has its own reply timeout: 500 ms for DO, 1000 for DM and 2000 for CX, while DK
    // is recorded with -1.
    QCOMPARE(firstSent(driver, "DO")->timeoutMs, 500);
    QCOMPARE(firstSent(driver, "DM")->timeoutMs, 1000);
    QCOMPARE(firstSent(driver, "DK")->timeoutMs, -1);
    QCOMPARE(firstSent(driver, "CX")->timeoutMs, 2000);
    const tevsim::SimSdi12LoggerRecord s = sim.record();
    QCOMPARE(s.channelsWritten, (QList<int>{0, 1}));
    QCOMPARE(s.channels[1].name, QByteArray("Soil Temperature_5"));
    QCOMPARE(s.channels[1].resultNumber, quint8('2'));
    // The read-back list holds what the logger now has.
    QCOMPARE(r.channel(1).name, QString("Soil Temperature_5"));
    QCOMPARE(r.channel(1).unit, QString("deg.C"));
    QList<double> values;
    for (const QList<QVariant>& call : progress)
        values << call.at(2).toDouble();
    // Progress opens with 0, 2, 5 and 10 and ends at 90.
    QCOMPARE(values.mid(0, 4), (QList<double>{0, 2, 5, 10}));
    QCOMPARE(values.last(), 90.0);
}

void tst_sdi12handler::conversionUpload()
{
    Sdi12Record r;
    // Edited slot 0 becomes a two-instruction script with instruction 1 set, slot 21 is only
    // marked modified, and slot 22 becomes a one-point table. All three carry modified = 1.
    ConversionObject* script = r.edited().conversionObjects.at(0);
    script->kind = CONVERSION_SCRIPT;
    script->resize(2);
    script->setScriptInstruction(QByteArray(12, '\x02'), 1);
    script->modified = 1;
    ConversionObject* removed = r.edited().conversionObjects.at(21);
    removed->modified = 1;
    ConversionObject* table = r.edited().conversionObjects.at(22);
    table->kind = CONVERSION_TABLE;
    table->resize(1);
    table->setTablePoint(3.0f, 30.0f, 0);
    table->modified = 1;
    // A defined slot that is not modified is not uploaded, so slot 1 adds no codes.
    r.edited().conversionObjects.at(1)->kind = CONVERSION_SCRIPT; // defined but not modified
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    chSDI12 handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS), MANY_CALLS),
             int(STEP_FINISHED));
    // The uploads sit between AX and the 24 CA reads that load the conversions back. The simulator
    // ends with the script at 362, conversion 263 removed and the table at 264, so slots 0, 21 and
    // 22 stand for those three.
    QCOMPARE(driver.codes(), split("ZE DT DS AX CL CM CM CN CD CS CT CU") + repeated("CA", 24)
                                 + split("CC CC CB CX ZE"));
    const tevsim::SimSdi12LoggerRecord s = sim.record();
    QCOMPARE(s.conversions.value(362).instructions.at(1), QByteArray(12, '\x02'));
    QCOMPARE(s.conversionsRemoved, (QList<quint16>{263}));
    QCOMPARE(s.conversions.value(264).points.at(0).second, 30.0f);
    // Read back: the read-back copy holds what the logger now has.
    QCOMPARE(r.readBack().conversionObjects.at(22)->tablePointAt(0)->input, 3.0f);
    QVERIFY(!r.readBack().conversionObjects.at(21)->isDefined());
}

void tst_sdi12handler::optionsAndScheduleRightAfterALoad()
{
    // Firmware 109 reads no options, so the write below leaves out the EK and EM that the
    // request-6 row of requests sends.
    Sdi12Record r(CONNECTION_DIRECT_USB, 109);
    r.readBack().customSchedule.setEntry(47, 86000);
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    chSDI12 handler(&r.instrument);
    StepDriver load(&r.instrument, familyAnswer(sim));
    QCOMPARE(load.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    // The entry is set again after the load, so the value written is this one whatever the load
    // put in the read-back copy.
    r.readBack().customSchedule.setEntry(47, 86000);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE), MANY_CALLS),
             int(STEP_FINISHED));
    QCOMPARE(driver.codes(), repeated("DV", 6) + split("DW") + repeated("DU", 6) + split("CO DT AX"));
    QByteArray blocks;
    // Byte 1 of each DV payload is the block number, 0 to 5 in order.
    for (const Exchange& e : driver.sent) {
        if (e.code == "DV")
            blocks.append(e.payload.at(1));
    }
    QCOMPARE(blocks, QByteArray::fromHex("000102030405"));
    QCOMPARE(sim.record().schedule[47], 86000);
}

void tst_sdi12handler::noWriteOfPowerSettingsNotRead_data()
{
    QTest::addColumn<int>("request");
    QTest::newRow("2 power settings and conversions") << int(SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
    QTest::newRow("6 options and schedule") << int(SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE);
}

// Power values that no "ds" gave are the record's zeros: the write fails
// before it sends anything, and the next request runs as usual.
void tst_sdi12handler::noWriteOfPowerSettingsNotRead()
{
    QFETCH(int, request);
    Sdi12Record r;
    r.edited().powerValuesRead = false;
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    const tevsim::SimSdi12LoggerRecord before = sim.record();
    chSDI12 handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    // The request fails before any send, and the simulator's power values stay as they were.
    QCOMPARE(driver.run(commstest::requestStep(&handler, request), MANY_CALLS), int(STEP_FAILED));
    QVERIFY(driver.sent.isEmpty());
    QCOMPARE(sim.record().powerValues, before.powerValues);
    QVERIFY(sdi12test::lastLogLine(r.instrument).contains("power settings have not been read"));
    // A new driver on the same handler must run the next request from the start.
    StepDriver next(&r.instrument, familyAnswer(sim));
    QCOMPARE(next.run(commstest::requestStep(&handler, SDI12_REQUEST_START_MEASUREMENT)), int(STEP_FINISHED));
    QCOMPARE(next.codes(), split("ZA"));
}

void tst_sdi12handler::busOperationPollsUntilDone()
{
    Sdi12Record r;
    r.readBack().busInquiry()->requestBytes = sdi12BusRequest(SDI12_BUS_IDENTIFY, '5');
    r.readBack().busInquiry()->complete = 1; // stale from an earlier operation
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    // The simulator reports the operation done only after two polls. Three UC are therefore
    // expected, two not done and one done, before UD fetches the result.
    sim.update([](tevsim::SimSdi12LoggerRecord& s) { s.pollsBeforeComplete = 2; });
    chSDI12 handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, SDI12_REQUEST_BUS_OPERATION)), int(STEP_FINISHED));
    QCOMPARE(driver.codes(), split("UB UC UC UC UD"));
    QCOMPARE(driver.sent.first().payload, QByteArray("\x02\x03" "5", 3));
    busDevice device;
    // The result bytes parse into a device with the sensor's manufacturer and serial information.
    QVERIFY(readSdi12BusResult(r.readBack().busInquiry()->resultBytes, &device));
    QCOMPARE(device.manufacturer.trimmed(), QString("DECAGON"));
    QCOMPARE(device.sensorInformation, QString("S5TE0042"));
}

void tst_sdi12handler::busOperationThatNeverFinishesFails_data()
{
    QTest::addColumn<int>("maxPolls");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<int>("polls");
    // "count" allows 4 polls under a 60 s cap, so exactly 4 UC go out. "time" allows 1000 polls
    // but only 100 ms at 20 ms pauses, so between 1 and 100 / 20 + 1 = 6 UC go out.
    QTest::newRow("count") << 4 << 1 << 60000 << 4;
    QTest::newRow("time") << 1000 << 20 << 100 << -1;
}

void tst_sdi12handler::busOperationThatNeverFinishesFails()
{
    QFETCH(int, maxPolls);
    QFETCH(int, pauseMs);
    QFETCH(int, maxMs);
    QFETCH(int, polls);
    // init sets the brisk polling again before the next test.
    chSDI12::setBusPolling({maxPolls, pauseMs, maxMs});
    Sdi12Record r;
    r.readBack().busInquiry()->requestBytes = sdi12BusRequest(SDI12_BUS_IDENTIFY, '5');
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    sim.update([](tevsim::SimSdi12LoggerRecord& s) { s.bus['5'].neverCompletes = true; });
    chSDI12 handler(&r.instrument);
    QElapsedTimer clock;
    clock.start();
    StepDriver driver(&r.instrument, familyAnswer(sim));
    // The run is capped at 1000 steps, and the whole failure must come in under five seconds.
    QCOMPARE(driver.run(commstest::requestStep(&handler, SDI12_REQUEST_BUS_OPERATION), 1000), int(STEP_FAILED));
    const int uc = driver.codes().count("UC");
    if (polls > 0)
        QCOMPARE(uc, polls);
    else
        QVERIFY2(uc >= 1 && uc <= maxMs / pauseMs + 1, qPrintable(QString::number(uc)));
    // No UD is sent for an operation that never completed.
    QVERIFY(!driver.codes().contains("UD"));
    QVERIFY(clock.elapsed() < 5000);
    // The next request starts afresh.
    sim.update([](tevsim::SimSdi12LoggerRecord& s) { s.bus['5'].neverCompletes = false; });
    StepDriver again(&r.instrument, familyAnswer(sim));
    QCOMPARE(again.run(commstest::requestStep(&handler, SDI12_REQUEST_BUS_OPERATION), 1000), int(STEP_FINISHED));
    QCOMPARE(again.codes().last(), QString("UD"));
}

void tst_sdi12handler::failedWriteClosesTheConfiguration_data()
{
    // The columns are the request, the code answered wrongly, the code left unanswered, the step
    // result, and the codes sent.
    sdi12family::addFailedWriteColumns();
    QTest::newRow("0, wrong reply to DK") << 0 << QByteArray("DK") << QByteArray() << int(STEP_FAILED)
                                          << split("ZE DO DJ DK ZE");
    // A missing reply ends in STEP_START_OVER rather than STEP_FAILED, and the closing ZE still
    // goes out; even a wrong reply to the opening ZE is followed by a second ZE.
    QTest::newRow("0, no reply to DJ") << 0 << QByteArray() << QByteArray("DJ") << int(STEP_START_OVER)
                                       << split("ZE DO DJ ZE");
    QTest::newRow("0, wrong reply to ZE 0") << 0 << QByteArray("ZE") << QByteArray() << int(STEP_FAILED)
                                            << split("ZE ZE");
    // Rows for requests 0 and 2 end with the closing ZE after the failing command. Request 6 sends
    // no ZE at all, so its codes stop at CO.
    QTest::newRow("2, wrong reply to CX") << 2 << QByteArray("CX") << QByteArray() << int(STEP_FAILED)
                                          << split("ZE DT DS AX") + repeated("CA", 24) + split("CC CB CB CX ZE");
    QTest::newRow("6, wrong reply to CO") << 6 << QByteArray("CO") << QByteArray() << int(STEP_FAILED)
                                          << repeated("DV", 6) + split("DW") + repeated("DU", 6) + split("CO");
}

void tst_sdi12handler::failedWriteClosesTheConfiguration()
{
    LoggerRig t(twoChannelLogger());
    // Gives request 0 a channel to write, so it reaches DJ and DK.
    sdi12test::configureChannel(t.r.working(0), "Soil Moisture_5", "%", 201, '5', '0', '0');
    // The closing ZE must carry 01000000.
    sdi12family::checkFailedWriteClosesTheConfiguration(
        t, MANY_CALLS, SDI12_REQUEST_START_MEASUREMENT,
        [](const QByteArray& closing) { QCOMPARE(closing, QByteArray::fromHex("01000000")); });
}

void tst_sdi12handler::wrongReplyDuringLoadAndLivePass()
{
    Sdi12Record r;
    // One live block, so the live pass reaches RB.
    r.readBack().liveBlockCount = 1;
    tevsim::SimSdi12Logger sim(twoChannelLogger());
    chSDI12 handler(&r.instrument);
    // CE gets the wrong reply during the load. The expected sends stop at DS CE for the load and
    // at ZC RB for the live pass.
    sdi12family::checkWrongRepliesToTheLoadAndTheLivePass(r.instrument, sim, handler, "CE", split("DS CE"),
                                                          split("ZC RB"));
}

void tst_sdi12handler::destinations_data()
{
    sdi12family::addDestinationRows();
}

void tst_sdi12handler::destinations()
{
    sdi12family::checkDestinations<Sdi12Record, tevsim::SimSdi12Logger, chSDI12>(
        twoChannelLogger(), SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE, MANY_CALLS, MANY_CALLS);
}

// ---------------------------------------------------------------------------
// End to end

namespace {

// A worker rig whose simulated instrument is an SDI-12 logger.
struct Sdi12Rig : sdi12family::StationWorkerRig<tevsim::SimSdi12Logger, SDI12LoggerConfiguration>
{
    // Name for the rig's simulated instrument.
    tevsim::SimSdi12Logger& logger = simulated;

    // The rig starts from twoChannelLogger with the given application firmware and the serial
    // "SDI00042".
    explicit Sdi12Rig(const QByteArray& appFirmware = "R1-2-4")
        : StationWorkerRig(twoChannelLogger(), DEVICE_TYPE_SDI12_LOGGER, appFirmware, "SDI00042",
                           registerSdi12LoggerHandlers, sdi12test::addSdi12Records)
    {
    }

    // Runs one bus operation as the bus tools do; true when it reported done.
    bool busOperation(const QByteArray& requestBytes, busDevice* device)
    {
        {
            // Clears the inquiry under the data mutex before the request, so a result or
            // completion left by the last operation is not read as this one's.
            QMutexLocker locker(rig.instrument.dataMutex());
            readBack().busInquiry()->requestBytes = requestBytes;
            readBack().busInquiry()->complete = 0;
            readBack().busInquiry()->resultBytes.clear();
        }
        // A failed request gives false without parsing anything.
        if (!request(SDI12_REQUEST_BUS_OPERATION))
            return false;
        QMutexLocker locker(rig.instrument.dataMutex());
        // The result is parsed under the mutex too; this also gives false when the bytes do not
        // parse into a device.
        return readSdi12BusResult(readBack().busInquiry()->resultBytes, device);
    }
};

} // namespace

void tst_sdi12handler::workerLoadsTheLogger()
{
    Sdi12Rig t;
    sdi12family::checkWorkerLoad(t, "CA", [&t] {
        // Slot 1 is the sample logger's channel 5, and slot 2 stays unconfigured.
        QCOMPARE(t.rig.instrument.channels.at(1)->name, QString("Air Temperature_2"));
        QCOMPARE(t.rig.instrument.channels.at(2)->type, quint8(CHANNEL_TYPE_NONE));
        QCOMPARE(t.readBack().measurementInterval, 900u);
    });
}

void tst_sdi12handler::workerLivePass()
{
    Sdi12Rig t;
    // Both measurement flags and a bus voltage, which the live pass must copy into the read-back.
    t.logger.update([](tevsim::SimSdi12LoggerRecord& s) {
        s.statusFlags = SDI12_STATUS_MEASUREMENT_STARTED | SDI12_STATUS_MEASUREMENT_RUNNING;
        s.busVoltage = 11.8f;
    });
    sdi12family::checkWorkerLivePass(t, [&t] {
        QCOMPARE(t.rig.instrument.channels.at(1)->latestValue, 22.6f);
        QVERIFY(t.rig.instrument.channels.at(1)->latestValueValid);
        QCOMPARE(t.readBack().busVoltage, 11.8f);
        QCOMPARE(t.readBack().statusFlags, SDI12_STATUS_MEASUREMENT_STARTED | SDI12_STATUS_MEASUREMENT_RUNNING);
    });
}

void tst_sdi12handler::workerWritesAndReadsBackAChannel()
{
    Sdi12Rig t;
    // Writes a channel named "Dielectric_5". The simulator must record writes to channels 0, 1 and
    // 2, and the read-back channel must carry address '5'.
    sdi12family::checkWorkerWritesAndReadsBackAChannel(
        t, SDI12_REQUEST_WRITE_CHANNELS, "Dielectric_5",
        [](InstrumentChannel& c) { sdi12test::configureChannel(c, "Dielectric_5", "e", 201, '5', '0', '0'); },
        [](const tevsim::SimSdi12LoggerRecord& s) { QCOMPARE(s.channelsWritten, (QList<int>{0, 1, 2})); },
        [](const InstrumentChannel& c) { QCOMPARE(c.phyChan, quint8('5')); });
}

void tst_sdi12handler::workerReportsSilence()
{
    Sdi12Rig t;
    sdi12family::checkWorkerReportsSilence(t, SDI12_REQUEST_START_MEASUREMENT, "ZA", [&t] {
        {
            QMutexLocker locker(t.rig.instrument.dataMutex());
            // Configures a device channel so the channel write below has something to send.
            sdi12test::configureChannel(*t.rig.instrument.deviceChannels.at(0), "Dielectric_5", "e", 201, '5');
        }
        // The logger falls silent in the middle of a channel write.
        t.rig.sim.dropReplies(-1, "DJ");
        // Only frames received after this point belong to the failing write.
        const int before = t.rig.sim.received().size();
        QVERIFY(!t.request(SDI12_REQUEST_WRITE_CHANNELS));
        // The worker reports one handled request, and it did not complete.
        QCOMPARE(t.rig.watcher.handled.size(), 1);
        QVERIFY(!t.rig.watcher.handled.first().completed);
        // The write was closed before the failure was reported.
        QList<int> flags;
        const QList<tevsim::SimReceived> received = t.rig.sim.received();
        for (int i = before; i < received.size(); ++i) {
            if (received.at(i).frame.code == "ZE")
                flags << received.at(i).frame.payload.at(0);
        }
        // A reply late on a busy machine may have the worker send a bracket twice.
        QVERIFY(!flags.isEmpty());
        // The first ZE opened the write with 0 and the last closed it with 1. is_sorted allows a
        // repeated bracket but not a close followed by an open.
        QCOMPARE(flags.first(), 0);
        QCOMPARE(flags.last(), 1);
        QVERIFY(std::is_sorted(flags.cbegin(), flags.cend()));
        QCOMPARE(t.logger.record().writeBrackets.last(), quint8(1));
        // The closing is logged exactly once.
        QCOMPARE(t.rig.logCount("SDI-12 configuration write failed; closing it"), 1);
    });
}

void tst_sdi12handler::workerBusScanFindsOneSensor()
{
    Sdi12Rig t;
    t.start();
    QVERIFY(t.rig.waitConnected());
    QString found;
    // Asks each address from '0' to '9' to acknowledge, and only addresses that answer are added
    // to found.
    for (char address = '0'; address <= '9'; ++address) {
        busDevice device;
        if (t.busOperation(sdi12BusRequest(SDI12_BUS_ACKNOWLEDGE, address), &device))
            found += QChar::fromLatin1(device.address);
    }
    QCOMPARE(found, QString("5"));
    busDevice device;
    QVERIFY(t.busOperation(sdi12BusRequest(SDI12_BUS_IDENTIFY, '5'), &device));
    // The identified device is added to the inquiry's model, where column 1 shows the manufacturer
    // and column 2 the model.
    t.readBack().busInquiry()->addDevice(device);
    QAbstractItemModel* model = t.readBack().busInquiry()->model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0, 1), Qt::DisplayRole).toString().trimmed(), QString("DECAGON"));
    QCOMPARE(model->data(model->index(0, 2), Qt::DisplayRole).toString().trimmed(), QString("5TE"));
    // Eleven bus requests: ten acknowledges and one identify.
    QCOMPARE(t.logger.record().busRequests.size(), 11);
}

void tst_sdi12handler::workerRecoversFromADroppedReply()
{
    Sdi12Rig t;
    // A CO reply is dropped during an options-and-schedule write, and the simulator's
    // optionWritesClosed counter is passed to the check.
    sdi12family::checkResendAfterADroppedReply(t, "CO", SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE,
                                               &tevsim::SimSdi12LoggerRecord::optionWritesClosed);
}

QTEST_MAIN(tst_sdi12handler)
#include "tst_sdi12handler.moc"

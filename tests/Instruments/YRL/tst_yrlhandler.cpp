// The weather station's handler: its three machines step by step against the
// simulated station's answers (by firmware, by request, remote, and when
// replies go missing or wrong), then end to end through the communications
// worker on a pseudo-terminal.
#include "yrltestsupport.h"

#include "../sdi12familyhandlerrig.h"

#include "Communications/requestobject.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlcommands.h"
#include "simyrl.h"

#include <QSignalSpy>
#include <QtTest>

using commstest::Exchange;
using commstest::StepDriver;
using commstest::acceptingWrongReplies;
using commstest::familyAnswer;
using familytest::split;
using workertest::WorkerRig;
using sdi12family::channelReads;
using sdi12family::repeated;
using yrltest::YrlRecord;

namespace {

// A generous step budget for runs with many exchanges, such as a load that sends 86 CA commands
// among its others, or a channel write.
constexpr int MANY_CALLS = 5000;

// A station with two configured channels, a table object on the first and
// a script object on the second, one offered channel and one sensor on its bus.
tevsim::SimYrlRecord twoChannelStation()
{
    // The sample's channel 9 becomes the second channel, and conversions 50 and 59 keep their ids.
    // This lets loadFillsTheRecord and conversionUploadRemovesAClearedObject look them up by 50
    // and 59.
    const tevsim::SimYrlRecord sample = tevsim::SimYrl::sampleRecord();
    tevsim::SimYrlRecord s;
    s.channels[0] = sample.channels[0];
    s.channels[1] = sample.channels[9];
    s.conversions[50] = sample.conversions[50];
    s.conversions[59] = sample.conversions[59];
    s.whitelist = {2, 3};
    // One offered channel with device ID 1, which loadFillsTheRecord reads back as
    // availableChannels.at(0)->deviceID.
    s.available = {{1, 3, 0, 0}};
    // Only the sensor at address '1' is copied onto the bus; it is the address the bus-operation
    // tests identify.
    s.bus['1'] = sample.bus['1'];
    return s;
}

// A handler on a fresh station record, answered by a simulated station.
using StationRig = sdi12family::HandlerRig<YrlRecord, tevsim::SimYrl, chYRL>;

// Returns the first exchange the driver sent with the given code, in send order, or nullptr when
// none was sent.
const Exchange* firstSent(const StepDriver& driver, const char* code)
{
    for (const Exchange& e : driver.sent) {
        if (e.code == code)
            return &e;
    }
    return nullptr;
}

} // namespace

class tst_yrlhandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Bus operations polled briskly, so that one that never ends fails fast.
    void init() { chSDI12::setBusPolling({20, 1, 5000}); }

    void sequencesByFirmware_data();
    void sequencesByFirmware();
    void loadFillsTheRecord();
    void loadProgress();
    void loadEndsAtTheFirstUnconfiguredChannel();
    void livePass_data();
    void livePass();
    void requests_data();
    void requests();
    void conversionUploadRemovesAClearedObject();
    void busOperationPollsUntilDone();
    void busOperationThatNeverFinishesFails();
    void wrongOrMissingReplies();
    void failedWriteClosesTheConfiguration_data();
    void failedWriteClosesTheConfiguration();
    void destinations_data();
    void destinations();

    // End to end through the worker.
    void workerLoadsTheStation();
    void workerLivePass();
    void workerWritesAndReadsBackAChannel();
    void workerRecoversFromADroppedReply();
    void workerReportsSilence();
};

void tst_yrlhandler::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // The reply parsers are registered once for all tests, so replies from the simulated station
    // can be decoded.
    registerYrlReplyParsers();
}

// The commands each gate adds, in every sequence it touches, as one table:
// load, user options (request 1), SDI-12 options (request 6) and the
// channel count.
void tst_yrlhandler::sequencesByFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QStringList>("load");
    QTest::addColumn<QStringList>("userOptions");
    QTest::addColumn<QStringList>("sdi12Options");
    QTest::addColumn<int>("channels");
    // The load opens with DS and nine DU reads, then goes through the channel reads, the 86 CA
    // reads and the settings commands. Only the channel reads and the tail change with firmware.
    const QStringList head = split("DS") + repeated("DU", 9);
    const QStringList middle = split("DY DY DE DF") + repeated("CA", 86) + split("CB CB CC");
    const QStringList settings = split("EB EE EH EJ");
    const QStringList optionsWithAlarms = split("EA EB EG EI EH EJ EC ED EE EF");
    const QStringList optionsWithout = split("EA EB EC ED EE EF");
    // Read by columns: from 124, the channel reads include alarms and user options add EG, EI, EH
    // and EJ. From 211, the load ends with UA. From 220, the station keeps 64 channels instead of
    // 40. From 241, the load adds EL, and SDI-12 options send EK and EL before AX.
    QTest::newRow("123") << 123 << head + channelReads(3, false) + middle + settings << optionsWithout
                         << split("AX") << 40;
    QTest::newRow("124") << 124 << head + channelReads(3, true) + middle + settings << optionsWithAlarms
                         << split("AX") << 40;
    QTest::newRow("210") << 210 << head + channelReads(3, true) + middle + settings << optionsWithAlarms
                         << split("AX") << 40;
    QTest::newRow("211") << 211 << head + channelReads(3, true) + middle + settings + split("UA")
                         << optionsWithAlarms << split("AX") << 40;
    QTest::newRow("219") << 219 << head + channelReads(3, true) + middle + settings + split("UA")
                         << optionsWithAlarms << split("AX") << 40;
    QTest::newRow("220") << 220 << head + channelReads(3, true) + middle + settings + split("UA")
                         << optionsWithAlarms << split("AX") << 64;
    QTest::newRow("240") << 240 << head + channelReads(3, true) + middle + settings + split("UA")
                         << optionsWithAlarms << split("AX") << 64;
    QTest::newRow("241") << 241 << head + channelReads(3, true) + middle + settings + split("UA EL")
                         << optionsWithAlarms << split("EK EL AX") << 64;
}

void tst_yrlhandler::sequencesByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(int, channels);
    // The record uses a direct USB connection and the firmware from the row.
    YrlRecord r(CONNECTION_DIRECT_USB, firmware);
    tevsim::SimYrl sim(twoChannelStation());
    chYRL handler(&r.instrument);
    StepDriver load(&r.instrument, familyAnswer(sim));
    QCOMPARE(load.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    QTEST(load.codes(), "load");
    // The loaded channel count must be the same in the read-back and edited configurations and in
    // both of the instrument's channel lists.
    QCOMPARE(r.readBack().channelCount, channels);
    QCOMPARE(r.edited().channelCount, channels);
    QCOMPARE(r.instrument.channels.size(), channels);
    QCOMPARE(r.instrument.deviceChannels.size(), channels);
    StepDriver user(&r.instrument, familyAnswer(sim));
    QCOMPARE(user.run(commstest::requestStep(&handler, YRL_REQUEST_WRITE_USER_OPTIONS)), int(STEP_FINISHED));
    QTEST(user.codes(), "userOptions");
    StepDriver sdi12(&r.instrument, familyAnswer(sim));
    QCOMPARE(sdi12.run(commstest::requestStep(&handler, YRL_REQUEST_WRITE_SDI12_OPTIONS)), int(STEP_FINISHED));
    QTEST(sdi12.codes(), "sdi12Options");
    // The channel write sends "DH" from 124; its read-back always reads the alarms.
    {
        QMutexLocker locker(r.instrument.dataMutex());
        // Copying channel 0 into the working slot gives the write exactly one configured channel
        // to send.
        r.working(0).copyFrom(r.channel(0));
    }
    StepDriver write(&r.instrument, familyAnswer(sim));
    QCOMPARE(write.run(commstest::requestStep(&handler, YRL_REQUEST_WRITE_CHANNELS), MANY_CALLS),
             int(STEP_FINISHED));
    // DH is sent only from firmware 124 on.
    QCOMPARE(write.codes().contains("DH"), firmware >= 124);
    // One configured channel was sent, so the station keeps one: the read-back
    // reads it and the unconfigured slot after it.
    QCOMPARE(write.codes().count("DG"), 2);
}

void tst_yrlhandler::loadFillsTheRecord()
{
    YrlRecord r;
    tevsim::SimYrl sim(twoChannelStation());
    sim.update([](tevsim::SimYrlRecord& s) {
        s.channels[1].alarmEnabled = 1;
        s.channels[1].alarms = {{30, 25, 5, 0}};
        s.refreshTime = 300;
        s.sdi12Option1 = 1;
        // A custom schedule entry is set in the second schedule only, so the first schedule's
        // first entry must still be -1 after the load.
        s.schedules[1][9] = 7200;
    });
    chYRL handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    QCOMPARE(r.channel(0).name, QString("Air Temperature"));
    QCOMPARE(r.channel(1).unit, QString("deg. C"));
    QCOMPARE(int(r.channel(1).alarmEnabled), 1);
    QCOMPARE(r.channel(1).alarmHiThresholdHi, 30.0f);
    QCOMPARE(r.channel(2).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(r.readBack().psMain, 13.8f);
    QCOMPARE(r.readBack().whitelist, (QList<quint16>{2, 3}));
    QCOMPARE(r.readBack().availableChannelCount, 1);
    QCOMPARE(r.readBack().availableChannels.at(0)->deviceID, quint16(1));
    QCOMPARE(r.readBack().customSchedules[1].entry(9), 7200);
    QCOMPARE(r.readBack().customSchedules[0].entry(0), -1);
    QCOMPARE(r.readBack().refreshTime, 300u);
    QCOMPARE(int(r.readBack().sdi12Option1), 1);
    // findConversionObject returns an index into conversionObjects, so the table is found by its
    // id 50 and then taken from that index.
    const ConversionObject* table = r.readBack().conversionObjects.at(r.readBack().findConversionObject(50));
    QCOMPARE(table->tablePointAt(1)->output, 60.0f);
    // The configuration mode goes off.
    QCOMPARE(firstSent(driver, "UA")->payload, QByteArray(1, '\0'));
    // A second load does not add the offered channels again.
    StepDriver again(&r.instrument, familyAnswer(sim));
    QCOMPARE(again.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    // After the second load, the first free offered-channel slot is still 1, so the one offered
    // channel was not appended again.
    QCOMPARE(r.readBack().firstFreeAvailableChannel(), 1);
}

void tst_yrlhandler::loadProgress()
{
    StationRig t(twoChannelStation());
    // The first three progress values are 20, 25 and 30. Among the rest must be the values
    // InstrumentHandler::loadProgress gives for the arguments shown.
    sdi12family::checkLoadProgress(t, MANY_CALLS, [](const QStringList&, const QList<double>& values) {
        QCOMPARE(values.mid(0, 3), (QList<double>{20, 25, 30}));
        QVERIFY(values.contains(40.0));
        QVERIFY(values.contains(InstrumentHandler::loadProgress(5, 1, 29)));
        QVERIFY(values.contains(InstrumentHandler::loadProgress(11, 1, 29)));
        QVERIFY(values.contains(InstrumentHandler::loadProgress(12, 1, 29)));
        // Each listed value must appear somewhere among the reported progress values; the failure
        // message names the missing one.
        for (double value : {60.0, 65.0, 70.0, 80.0, 85.0, 96.0, 97.0, 98.0, 99.0})
            QVERIFY2(values.contains(value), qPrintable(QString::number(value)));
    });
}

void tst_yrlhandler::loadEndsAtTheFirstUnconfiguredChannel()
{
    StationRig t;
    // The rig checks the commands passed here, and the callback requires the first channel read's
    // payload to start with a zero byte.
    sdi12family::checkLoadEndsAtTheFirstUnconfiguredChannel(t, MANY_CALLS, 10, split("DI DG DL DN DY"),
                                                            [](const QByteArray& firstRead) {
                                                                QCOMPARE(firstRead.left(1), QByteArray(1, '\0'));
                                                            });
}

void tst_yrlhandler::livePass_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QStringList>("sent");
    // Each live block adds one ZF and one RB between ZC and SZ; with no blocks, only ZC and SZ are
    // sent.
    QTest::newRow("none") << 0 << split("ZC SZ");
    QTest::newRow("one") << 1 << split("ZC ZF RB SZ");
    QTest::newRow("three") << 3 << split("ZC ZF ZF ZF RB RB RB SZ");
}

void tst_yrlhandler::livePass()
{
    QFETCH(int, blocks);
    YrlRecord r;
    tevsim::SimYrl sim(tevsim::SimYrl::sampleRecord());
    // The live pass reads as many blocks as liveBlockCount says.
    r.readBack().liveBlockCount = blocks;
    chYRL handler(&r.instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::continuousStep(&handler)), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    QCOMPARE(complete.count(), 1);
    QList<QByteArray> firsts;
    for (const Exchange& e : driver.sent) {
        if (e.code == "RB")
            firsts << e.payload.left(1);
    }
    // Each RB payload starts with the first channel of its block, four channels per block: blocks
    // 0, 1 and 2 start at 0, 4 and 8.
    for (int block = 0; block < blocks; ++block)
        QCOMPARE(firsts.at(block), QByteArray(1, char(block * 4)));
    // Channel values are filled only when at least one block was read; channel 2 lies in block 0.
    if (blocks > 0) {
        QCOMPARE(r.channel(2).latestValue, 3.4f);
        QVERIFY(r.channel(2).latestValueValid);
        QCOMPARE(r.channel(2).auxValue1, 3600u);
    }
    // statusShorts is filled on every pass, including the one with no blocks.
    QCOMPARE(r.readBack().statusShorts[3], quint16(4));
}

void tst_yrlhandler::requests_data()
{
    QTest::addColumn<int>("connectionKind");
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("sent");
    // The channel write sends nine DV schedule writes, then one DW.
    const QStringList schedulesWritten = repeated("DV", 9) + split("DW");
    // Over a direct connection, the write also reads back two channels, DE, DF and the nine DU
    // reads between its two ZE commands. Over a remote connection those read-backs are left out.
    QTest::newRow("0 channels") << int(CONNECTION_DIRECT_USB) << int(YRL_REQUEST_WRITE_CHANNELS)
                                << split("ZE DO DH DJ DK DM DP CX") + channelReads(2, true) + split("DE DF")
                                       + schedulesWritten + repeated("DU", 9) + split("ZE");
    QTest::newRow("0 channels, remote") << int(CONNECTION_REMOTE) << int(YRL_REQUEST_WRITE_CHANNELS)
                                        << split("ZE DO DH DJ DK DM DP CX") + schedulesWritten + split("ZE");
    // Remote user options send only EA, EG, EI, EC, ED and EF, fewer than the direct sequence in
    // sequencesByFirmware.
    QTest::newRow("1 user options, remote") << int(CONNECTION_REMOTE) << int(YRL_REQUEST_WRITE_USER_OPTIONS)
                                            << split("EA EG EI EC ED EF");
    QTest::newRow("2 administrator") << int(CONNECTION_DIRECT_USB) << int(YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS)
                                     << split("ZE DT DS AX") + repeated("CA", 86) + split("CX DX DX DY DY DZ ZE");
    QTest::newRow("3 measurement") << int(CONNECTION_DIRECT_USB) << int(YRL_REQUEST_START_MEASUREMENT)
                                   << split("ZA");
    QTest::newRow("4 configuration mode") << int(CONNECTION_DIRECT_USB) << int(YRL_REQUEST_CONFIGURATION_MODE)
                                          << split("UA");
    // A request number the handler does not know sends nothing and still finishes.
    QTest::newRow("7 unknown") << int(CONNECTION_DIRECT_USB) << 7 << QStringList();
}

void tst_yrlhandler::requests()
{
    QFETCH(int, connectionKind);
    QFETCH(int, request);
    YrlRecord r(connectionKind);
    tevsim::SimYrl sim;
    sim.update([](tevsim::SimYrlRecord& s) { s.available = {{1, 3, 0, 0}}; });
    yrltest::configureChannel(r.working(0), "Air Temperature", "deg. C", 2, 0);
    // sdi12ModeRequest is set to 1, which the configuration mode request sends as the single byte
    // of its UA payload.
    r.readBack().sdi12ModeRequest = 1;
    chYRL handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_HandleRequestProgressChanged);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, request), MANY_CALLS), int(STEP_FINISHED));
    QTEST(driver.codes(), "sent");
    // Only the channel write reports request progress, and its last report carries 90 in the third
    // argument.
    QCOMPARE(progress.isEmpty(), request != YRL_REQUEST_WRITE_CHANNELS);
    if (request == YRL_REQUEST_WRITE_CHANNELS) {
        // The write opens with a ZE carrying 0 and closes with a ZE carrying 1.
        QCOMPARE(driver.sent.first().payload.left(1), QByteArray(1, '\0'));
        QCOMPARE(driver.sent.last().payload.left(1), QByteArray(1, '\1'));
        QCOMPARE(firstSent(driver, "CX")->timeoutMs, 2000);
        QCOMPARE(sim.record().channels[0].name, QByteArray("Air Temperature"));
        QCOMPARE(progress.last().at(2).toDouble(), 90.0);
    }
    if (request == YRL_REQUEST_CONFIGURATION_MODE)
        QCOMPARE(driver.sent.first().payload, QByteArray(1, '\1'));
    // Nothing is left over for the next request.
    StepDriver next(&r.instrument, familyAnswer(sim));
    // A start-measurement request after any of these sends only ZA, so nothing from the previous
    // request leaks into it.
    QCOMPARE(next.run(commstest::requestStep(&handler, YRL_REQUEST_START_MEASUREMENT)), int(STEP_FINISHED));
    QCOMPARE(next.codes(), split("ZA"));
}

void tst_yrlhandler::conversionUploadRemovesAClearedObject()
{
    YrlRecord r;
    tevsim::SimYrl sim(twoChannelStation());
    chYRL handler(&r.instrument);
    StepDriver load(&r.instrument, familyAnswer(sim));
    QCOMPARE(load.run(commstest::loadStep(&handler), MANY_CALLS), int(STEP_FINISHED));
    {
        QMutexLocker locker(r.instrument.dataMutex());
        // Conversion 50 is rebuilt in the edited configuration as a copy of its read-back table
        // and marked modified, so it is uploaded again.
        ConversionObject* table = r.edited().conversionObjectAt(r.edited().findConversionObject(50));
        table->kind = CONVERSION_TABLE;
        table->copyItemsFrom(*r.readBack().conversionObjectAt(r.readBack().findConversionObject(50)));
        table->modified = 1;
        ConversionObject* script = r.edited().conversionObjectAt(r.edited().findConversionObject(59));
        // Conversion 59 is cleared to undefined and marked modified, which makes the upload remove
        // it from the station.
        script->kind = CONVERSION_UNDEFINED;
        script->modified = 1;
    }
    StepDriver write(&r.instrument, familyAnswer(sim));
    QCOMPARE(write.run(commstest::requestStep(&handler, YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS), MANY_CALLS),
             int(STEP_FINISHED));
    const QStringList codes = write.codes();
    // The conversion commands start at position 4, after ZE, DT, DS and AX, as in the
    // administrator row of requests_data.
    QCOMPARE(codes.mid(4, 5), split("CS CT CT CU CD"));
    QCOMPARE(sim.record().conversionsRemoved, (QList<quint16>{59}));
    QCOMPARE(sim.record().conversions[50].points.size(), 2);
}

void tst_yrlhandler::busOperationPollsUntilDone()
{
    YrlRecord r;
    tevsim::SimYrl sim(twoChannelStation());
    // The station answers three polls as still busy, so the fourth UC finds it done and UD fetches
    // the result.
    sim.update([](tevsim::SimYrlRecord& s) { s.pollsBeforeComplete = 3; });
    r.readBack().busInquiry->requestBytes = sdi12BusRequest(SDI12_BUS_IDENTIFY, '1');
    chYRL handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, YRL_REQUEST_BUS_OPERATION)), int(STEP_FINISHED));
    QCOMPARE(driver.codes(), split("UB UC UC UC UC UD"));
    busDevice device;
    // The result bytes decode to the device at address '1', the one on the simulated bus.
    QVERIFY(readSdi12BusResult(r.readBack().busInquiry->resultBytes, &device));
    QCOMPARE(device.address, '1');
}

// The station never says the operation finished: the request fails within
// the polling limits, and the log says why.
void tst_yrlhandler::busOperationThatNeverFinishesFails()
{
    // With the first polling setting lowered from 20 to 5, this run sends five UC polls before it
    // fails.
    chSDI12::setBusPolling({5, 1, 5000});
    YrlRecord r;
    tevsim::SimYrl sim(twoChannelStation());
    // 1000 polls before completion is far past the limit, so the operation never finishes within
    // it.
    sim.update([](tevsim::SimYrlRecord& s) { s.pollsBeforeComplete = 1000; });
    r.readBack().busInquiry->requestBytes = sdi12BusRequest(SDI12_BUS_IDENTIFY, '1');
    chYRL handler(&r.instrument);
    StepDriver driver(&r.instrument, familyAnswer(sim));
    QCOMPARE(driver.run(commstest::requestStep(&handler, YRL_REQUEST_BUS_OPERATION)), int(STEP_FAILED));
    QCOMPARE(driver.codes(), split("UB UC UC UC UC UC"));
    // The next request starts clean.
    StepDriver next(&r.instrument, familyAnswer(sim));
    // After the failure, the handler still runs a later request to completion.
    QCOMPARE(next.run(commstest::requestStep(&handler, YRL_REQUEST_START_MEASUREMENT)), int(STEP_FINISHED));
}

void tst_yrlhandler::wrongOrMissingReplies()
{
    YrlRecord r;
    // One live block, so the live-pass part below sends ZC, ZF and RB.
    r.readBack().liveBlockCount = 1;
    tevsim::SimYrl sim(twoChannelStation());
    chYRL handler(&r.instrument);
    // An accepted wrong reply fails the request; what is left is not sent.
    StepDriver request(&r.instrument, familyAnswer(sim, "EC"));
    QCOMPARE(request.run(acceptingWrongReplies(commstest::requestStep(&handler, YRL_REQUEST_WRITE_USER_OPTIONS))),
             int(STEP_FAILED));
    QCOMPARE(request.codes().last(), QString("EC"));
    // The failure stops the sequence at EC, so EF, which follows it, is never sent.
    QVERIFY(!request.codes().contains("EF"));
    // The load starts over; the live pass ends and says so; no reply at all
    // reports the connection lost.
    sdi12family::checkWrongRepliesToTheLoadAndTheLivePass(r.instrument, sim, handler, "DS", split("DS"),
                                                          split("ZC ZF RB"));
}

// A write that sent "ZE 0" sends "ZE 1" before it reports its failure, so a
// station is never left with its measurements stopped.
void tst_yrlhandler::failedWriteClosesTheConfiguration_data()
{
    sdi12family::addFailedWriteColumns();
    // Columns: request, the command answered wrongly, the command left unanswered, the expected
    // outcome and the commands sent. A wrong reply fails the request while a missing one makes it
    // start over; both still send the closing ZE.
    QTest::newRow("0, wrong reply to DO") << int(YRL_REQUEST_WRITE_CHANNELS) << QByteArray("DO") << QByteArray()
                                          << int(STEP_FAILED) << split("ZE DO ZE");
    QTest::newRow("0, no reply to DO") << int(YRL_REQUEST_WRITE_CHANNELS) << QByteArray() << QByteArray("DO")
                                       << int(STEP_START_OVER) << split("ZE DO ZE");
    QTest::newRow("2, wrong reply to DT") << int(YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS) << QByteArray("DT")
                                          << QByteArray() << int(STEP_FAILED) << split("ZE DT ZE");
    // The user options write sends no ZE at all, so a failure there sends nothing more.
    QTest::newRow("1 opens nothing") << int(YRL_REQUEST_WRITE_USER_OPTIONS) << QByteArray("EA") << QByteArray()
                                     << int(STEP_FAILED) << split("EA");
}

void tst_yrlhandler::failedWriteClosesTheConfiguration()
{
    StationRig t(twoChannelStation());
    // The callback requires the closing ZE payload to start with byte 1. The rig is also handed
    // the start-measurement request.
    sdi12family::checkFailedWriteClosesTheConfiguration(
        t, MANY_CALLS, YRL_REQUEST_START_MEASUREMENT,
        [](const QByteArray& closing) { QCOMPARE(closing.left(1), QByteArray(1, '\x01')); });
}

void tst_yrlhandler::destinations_data()
{
    sdi12family::addDestinationRows();
}

void tst_yrlhandler::destinations()
{
    sdi12family::checkDestinations<YrlRecord, tevsim::SimYrl, chYRL>(twoChannelStation(),
                                                                     YRL_REQUEST_WRITE_USER_OPTIONS, 200, MANY_CALLS);
}

// ---------------------------------------------------------------------------
// End to end

namespace {

// A worker rig whose simulated instrument is a weather station.
struct YrlRig : sdi12family::StationWorkerRig<tevsim::SimYrl, YRLConfiguration>
{
    // station names the rig's simulated instrument, so tests can update it through the weather
    // station's own record type.
    tevsim::SimYrl& station = simulated;

    // The worker rig is built from twoChannelStation, with the YRL device type and this file's
    // handler and record registrations.
    explicit YrlRig(const QByteArray& appFirmware = "R2-4-1")
        : StationWorkerRig(twoChannelStation(), DEVICE_TYPE_YRL, appFirmware, "YRL00042", registerYrlHandlers,
                           yrltest::addYrlRecords)
    {
    }
};

} // namespace

void tst_yrlhandler::workerLoadsTheStation()
{
    YrlRig t;
    sdi12family::checkWorkerLoad(t, "EJ", [&t] {
        // The worker load gives 64 channel slots. The second slot is the sample's channel 9 and
        // the third is unconfigured.
        QCOMPARE(t.rig.instrument.channels.size(), 64);
        QCOMPARE(t.rig.instrument.channels.at(1)->name, QString("Dew Point"));
        QCOMPARE(t.rig.instrument.channels.at(2)->type, quint8(CHANNEL_TYPE_NONE));
        QCOMPARE(t.readBack().whitelist, (QList<quint16>{2, 3}));
    });
}

void tst_yrlhandler::workerLivePass()
{
    YrlRig t;
    t.station.update([](tevsim::SimYrlRecord& s) {
        // The station reports both started and running, and after the live pass the read-back
        // flags must match.
        s.statusFlags = YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING;
    });
    sdi12family::checkWorkerLivePass(t, [&t] {
        QCOMPARE(t.rig.instrument.channels.at(0)->latestValue, 18.4f);
        QVERIFY(t.rig.instrument.channels.at(0)->latestValueValid);
        QCOMPARE(t.readBack().statusFlags, YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING);
    });
}

void tst_yrlhandler::workerWritesAndReadsBackAChannel()
{
    YrlRig t;
    const auto lastThreeWritten = [](const tevsim::SimYrlRecord& s) {
        // The last three channel writes the station received must be slots 0, 1 and 2, in that
        // order.
        QCOMPARE(s.channelsWritten.mid(s.channelsWritten.size() - 3), (QList<int>{0, 1, 2}));
    };
    sdi12family::checkWorkerWritesAndReadsBackAChannel(
        t, YRL_REQUEST_WRITE_CHANNELS, "Wind Speed",
        [](InstrumentChannel& c) { yrltest::configureChannel(c, "Wind Speed", "m/s", 3, 1); }, lastThreeWritten,
        [](const InstrumentChannel& c) { QCOMPARE(c.deviceID, quint16(3)); });
}

void tst_yrlhandler::workerRecoversFromADroppedReply()
{
    YrlRig t;
    // The reply to EA is dropped. The rig checks that the worker recovers, using the station
    // record's userOptionWritesClosed.
    sdi12family::checkResendAfterADroppedReply(t, "EA", YRL_REQUEST_WRITE_USER_OPTIONS,
                                               &tevsim::SimYrlRecord::userOptionWritesClosed);
}

void tst_yrlhandler::workerReportsSilence()
{
    YrlRig t;
    // The empty callback adds no checks beyond the rig's own for the unanswered ZA.
    sdi12family::checkWorkerReportsSilence(t, YRL_REQUEST_START_MEASUREMENT, "ZA", [] {});
}

QTEST_MAIN(tst_yrlhandler)
#include "tst_yrlhandler.moc"

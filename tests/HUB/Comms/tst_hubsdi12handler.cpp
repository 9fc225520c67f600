// The handler of a hub's SDI-12 module: its load, live pass and requests
// against the simulated hub's module, with the bytes they send, where they
// go and how they end when a reply goes missing or is wrong.
#include "hubsimloop.h"

#include "../../Instruments/SDI12Logger/sdi12testsupport.h"

#include "Communications/conversionobject.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/chhubchannel.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "simsdi12logger.h"

#include <QSignalSpy>
#include <QtTest>

using hubtest::HubRecord;
using hubtest::SequenceRun;
using hubtest::hex;
using hubtest::hexCodes;
using hubtest::runSequence;
using sdi12test::channelReads;
using sdi12test::repeated;

namespace {

// The simulated module holds ten configured channels (supply voltage,
// inbuilt, seven sensor channels, one virtual channel); the hub's record
// has twenty script objects, of which the module defines the first.
constexpr int MODULE_CHANNELS = 10;
// Each load and each power-and-conversions write reads every one of these objects with its own
// "CA", so the expected code lists repeat "CA" this many times.
constexpr int HUB_CONVERSION_OBJECTS = 20;

// Turns the run's byte codes into a QStringList so that a failing QCOMPARE against the expected
// lists prints readable codes; Latin-1 keeps every byte as one character.
QStringList codesOf(const SequenceRun& run)
{
    QStringList codes;
    for (const QByteArray& code : run.codes)
        codes << QString::fromLatin1(code);
    return codes;
}

// The expected load: "CE" and "DS", then the reads of MODULE_CHANNELS + 1 channels (the eleventh
// is the first empty slot, where the load stops), one "CA" per script object, then "CC" and "UA".
// The alarms flag picks the per-channel reads for firmware with or without alarms, as
// loadByFirmware_data pairs them.
QStringList loadCodes(bool alarms)
{
    return QStringList{"CE", "DS"} + channelReads(MODULE_CHANNELS + 1, alarms)
           + repeated("CA", HUB_CONVERSION_OBJECTS) + QStringList{"CC", "UA"};
}

// A channel write opens with "DO", sends "DJ", "DK" and "DM" for each channel, and ends with "DP"
// and "CX"; for ten channels that is 1 + 30 + 2 = 33 codes.
QStringList channelWriteCodes(int channels)
{
    QStringList codes{"DO"};
    for (int i = 0; i < channels; ++i)
        codes << "DJ" << "DK" << "DM";
    return codes << "DP" << "CX";
}

// Finds the occurrence-th match, counting from zero. The decrement runs only on a match because &&
// stops early: for codes CA, CA and occurrence 1, the first CA tests 1 == 0 and leaves 0, and the
// second returns. An absent code yields the marker "missing", so an expected empty payload such as
// that of "CE" cannot match by accident.
QByteArray payloadOf(const SequenceRun& run, const char* code, int occurrence = 0)
{
    for (int i = 0; i < run.codes.size(); ++i) {
        if (run.codes.at(i) == code && occurrence-- == 0)
            return run.payloads.at(i);
    }
    return QByteArray("missing");
}

// Member order matters: r is declared before handler, so the instrument and its two SDI-12 records
// exist when the handler's initializer takes their addresses.
struct Rig
{
    // Firmware 124 is the one with alarms; the connection kind decides which address each command
    // goes to, as the destinations test checks.
    explicit Rig(int firmware = 124, int connectionKind = CONNECTION_DIRECT_USB)
        : r("D005", firmware)
        , handler(&r.instrument, chHubChannel::readBackRecord(&r.instrument),
                  chHubChannel::editedRecord(&r.instrument))
    {
        // Set after construction; the handler reads it only when it steps.
        r.connection.connectionKind = connectionKind;
    }

    // runSequence steps the handler against the simulated hub; the lambda passes the step's
    // out-parameters through. A drop predicate that returns true for a code leaves that command
    // unanswered.
    SequenceRun load(const std::function<bool(const QByteArray&)>& drop = nullptr)
    {
        return runSequence(r.instrument, hub, [this](int status, const StepOutputs& o) {
            return handler.loadConfiguration(status, o.code, o.payload, o.address, o.expectedReply, o.packetType,
                                             o.timeoutMs, o.acceptWrongReply, o.retries);
        }, drop);
    }

    // The request kind is captured by value, so every step of the run asks for the same request.
    SequenceRun request(int kind, const std::function<bool(const QByteArray&)>& drop = nullptr)
    {
        return runSequence(r.instrument, hub, [this, kind](int status, const StepOutputs& o) {
            return handler.handleRequest(status, kind, o.code, o.payload, o.address, o.expectedReply,
                                         o.packetType, o.timeoutMs, o.acceptWrongReply, o.retries);
        }, drop);
    }

    // No drop predicate here: the live pass is only checked when every reply arrives.
    SequenceRun livePass()
    {
        return runSequence(r.instrument, hub, [this](int status, const StepOutputs& o) {
            return handler.runContinuous(status, o.code, o.payload, o.address, o.expectedReply, o.packetType,
                                         o.timeoutMs, o.acceptWrongReply, o.retries);
        });
    }

    // The working list as a page leaves it after a load: copies of the
    // read-back channels.
    void copyReadBackToWorking()
    {
        // Both channel lists are read and replaced under the instrument's data mutex, as every
        // other access in these tests is.
        QMutexLocker locker(r.instrument.dataMutex());
        // Walks by the read-back list's size, so the working list must be at least as long; the
        // old working entry is deleted before its slot takes the clone.
        for (int i = 0; i < r.instrument.channels.size(); ++i) {
            delete r.instrument.deviceChannels.at(i);
            r.instrument.deviceChannels[i] = r.instrument.channels.at(i)->clone();
        }
    }

    // The power settings the load read, taken into the edited record: a
    // write never sends ones that no reply gave.
    void takeLoadedPowerSettings()
    {
        QMutexLocker locker(r.instrument.dataMutex());
        // The values and their read flags are copied together, so the edited record counts as
        // holding values a reply gave.
        edited().powerValues = readBack().powerValues;
        edited().powerValuesRead = readBack().powerValuesRead;
    }

    // Both accessors dereference the records the handler was built with; callers take the data
    // mutex before touching them.
    SDI12LoggerConfiguration& readBack() { return *chHubChannel::readBackRecord(&r.instrument); }
    SDI12LoggerConfiguration& edited() { return *chHubChannel::editedRecord(&r.instrument); }
    // Returns a copy of the simulated module's state, taken at the time of the call.
    tevsim::SimSdi12LoggerRecord module() { return hub.sdi12Module().record(); }

    HubRecord r;
    tevsim::SimHubMessages hub;
    chHubChannel handler;
};

} // namespace

class tst_hubsdi12handler : public QObject
{
    Q_OBJECT

private slots:
    void servesTheHubsSdi12Requests();
    void loadByFirmware_data();
    void loadByFirmware();
    void loadFillsTheHubsSdi12Record();
    void loadProgress();
    void loadStopsAtTheFirstUnconfiguredChannel();
    void livePassReadsTheTilesBlocks();
    void requests_data();
    void requests();
    void channelWriteSendsTheWorkingListWithoutBrackets();
    void channelWriteBytes();
    void powerAndIntervalWriteBytes();
    void powerAndConversionWriteClosesWhatItOpened();
    void failedPowerAndConversionWriteStillCloses();
    void busOperationPollsUntilDone();
    void missingReplyLeavesTheRestUnwritten();
    void wrongReplyFailsTheRequest();
    void destinations_data();
    void destinations();
};

void tst_hubsdi12handler::servesTheHubsSdi12Requests()
{
    Rig rig;
    // This handler answers only requests of the hub SDI-12 type.
    QCOMPARE(rig.handler.servedRequestType(), int(REQUEST_TYPE_HUB_SDI12));
    QCOMPARE(rig.readBack().conversionObjects.size(), HUB_CONVERSION_OBJECTS);
    // 407 is the index that channel 9's lookupTable holds after a load, in
    // loadFillsTheHubsSdi12Record.
    QCOMPARE(rig.readBack().conversionObjects.first()->conversionIndex, quint16(407));
}

void tst_hubsdi12handler::loadByFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("alarms");
    QTest::newRow("123 without alarms") << 123 << false;
    QTest::newRow("124 with alarms") << 124 << true;
}

void tst_hubsdi12handler::loadByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(bool, alarms);
    Rig rig(firmware);
    const SequenceRun run = rig.load();
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(codesOf(run), loadCodes(alarms));
    QCOMPARE(payloadOf(run, "CE"), QByteArray());
    // The fourth "DI" (occurrence 3) asks for channel 3.
    QCOMPARE(payloadOf(run, "DI", 3), hex("03"));
    // Read big-endian, 0197 is 407, the first object's index, so the second "CA" asks for 408.
    QCOMPARE(payloadOf(run, "CA", 1), hex("0198"));
    QCOMPARE(payloadOf(run, "CC"), hex("019700"));
    QCOMPARE(payloadOf(run, "UA"), hex("00"));
}

void tst_hubsdi12handler::loadFillsTheHubsSdi12Record()
{
    Rig rig;
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    QMutexLocker locker(rig.r.instrument.dataMutex());
    SDI12LoggerConfiguration& record = rig.readBack();
    // The record holds minutes: 15 here, while the module holds 900 seconds.
    QCOMPARE(record.measurementInterval, quint32(15)); // 900 s
    QCOMPARE(record.secondIntervalValue, 10);
    QCOMPARE(record.powerValues[0], 12.0f);
    QCOMPARE(rig.edited().channelCount, SDI12_CHANNEL_COUNT);
    const QList<InstrumentChannel*>& channels = rig.r.instrument.channels;
    QCOMPARE(int(channels.at(0)->type), 6);
    QCOMPARE(channels.at(0)->name, QString("Supply Voltage"));
    QCOMPARE(int(channels.at(1)->type), 4);
    QCOMPARE(channels.at(2)->name, QString("Dielectric_1"));
    QCOMPARE(int(channels.at(9)->type), 7);
    QCOMPARE(channels.at(9)->lookupTable, quint16(407));
    // Slot 10 stays empty: the load stopped at the first unconfigured channel.
    QCOMPARE(int(channels.at(10)->type), int(CHANNEL_TYPE_NONE));
    // Script object 0 is the one the virtual channel's lookup table points at.
    const ConversionObject* script = record.conversionObjectAt(0);
    QVERIFY(script->isDefined());
    QVERIFY(script->isScript());
    QCOMPARE(script->itemCount(), 1);
}

void tst_hubsdi12handler::loadProgress()
{
    Rig rig;
    QSignalSpy progress(&rig.handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    QVERIFY(progress.size() > 5);
    QCOMPARE(progress.at(0).at(0).toString(), QString("Loading Configuration"));
    // The first two steps report 20 and 40; the third comes from loadProgress(3, 1, 19), and the
    // last report is 100.
    QCOMPARE(progress.at(0).at(1).toDouble(), 20.0);
    QCOMPARE(progress.at(1).at(1).toDouble(), 40.0);
    QCOMPARE(progress.at(2).at(1).toDouble(), InstrumentHandler::loadProgress(3, 1, 19));
    QList<double> values;
    for (const QList<QVariant>& call : progress)
        values << call.at(1).toDouble();
    QVERIFY(values.contains(80.0));
    QVERIFY(values.contains(85.0));
    QCOMPARE(values.last(), 100.0);
}

void tst_hubsdi12handler::loadStopsAtTheFirstUnconfiguredChannel()
{
    Rig rig;
    // With every channel empty, only channel 0 is read; with no script object defined, no "CC"
    // follows the "CA" reads.
    rig.hub.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) {
        m.channels.fill(tevsim::SimSdi12Channel());
        m.conversions.clear();
    });
    const SequenceRun run = rig.load();
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(codesOf(run), QStringList({"CE", "DS"}) + channelReads(1, true) + repeated("CA", HUB_CONVERSION_OBJECTS)
                               + QStringList{"UA"});
}

void tst_hubsdi12handler::livePassReadsTheTilesBlocks()
{
    Rig rig;
    {
        QMutexLocker locker(rig.r.instrument.dataMutex());
        // Two live blocks give two "RB" between "ZC" and "SZ"; the second carries block payload
        // 08.
        rig.readBack().liveBlockCount = 2;
    }
    const SequenceRun run = rig.livePass();
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(codesOf(run), QStringList({"ZC", "RB", "RB", "SZ"}));
    QCOMPARE(payloadOf(run, "RB", 1), hex("08"));
}

void tst_hubsdi12handler::requests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("codes");
    // Request 0 writes all ten channels and then reads them back like a load does; requests 1 and
    // 7 send nothing.
    QTest::newRow("0 channels") << 0
                                << channelWriteCodes(MODULE_CHANNELS) + channelReads(MODULE_CHANNELS + 1, true);
    QTest::newRow("1 nothing") << 1 << QStringList();
    QTest::newRow("2 power and conversions")
        << 2 << QStringList({"ZE", "DT", "DS", "AX"}) + repeated("CA", HUB_CONVERSION_OBJECTS)
                    + QStringList({"CC", "CX", "ZE"});
    QTest::newRow("3 measurement") << 3 << QStringList({"ZA"});
    QTest::newRow("4 configuration mode") << 4 << QStringList({"UA"});
    QTest::newRow("6 power and interval") << 6 << QStringList({"DT", "CO", "CE", "DS"});
    QTest::newRow("7 nothing") << 7 << QStringList();
}

void tst_hubsdi12handler::requests()
{
    QFETCH(int, request);
    QFETCH(QStringList, codes);
    Rig rig;
    // A request runs after a load, the working list taken from the read-back and the power
    // settings from the load, as a page leaves them.
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    rig.copyReadBackToWorking();
    rig.takeLoadedPowerSettings();
    const SequenceRun run = rig.request(request);
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(codesOf(run), codes);
}

void tst_hubsdi12handler::channelWriteSendsTheWorkingListWithoutBrackets()
{
    Rig rig;
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    rig.copyReadBackToWorking();
    {
        // The page's edit: the virtual channel renamed, its script changed.
        QMutexLocker locker(rig.r.instrument.dataMutex());
        rig.r.instrument.deviceChannels.at(9)->name = "Dew Point 2";
        reloadSdi12WorkingConversionObjects(rig.readBack(), rig.edited());
        // Marking the script modified makes the write add "CL", "CM" and "CN" for it.
        rig.edited().conversionObjectAt(0)->modified = 1;
    }
    QSignalSpy progress(&rig.handler, &InstrumentHandler::sig_HandleRequestProgressChanged);
    const SequenceRun run = rig.request(SDI12_REQUEST_WRITE_CHANNELS);
    QCOMPARE(run.result, int(STEP_FINISHED));
    const QStringList codes = codesOf(run);
    QVERIFY(!codes.contains("ZE"));
    // 1 + 3 * 10 + 1 = 32 codes, "DO" through "DP"; the script's three codes follow, and "CX"
    // comes last at index 35.
    QCOMPARE(codes.mid(0, 1 + 3 * MODULE_CHANNELS + 1), channelWriteCodes(MODULE_CHANNELS).mid(0, 32));
    QCOMPARE(codes.mid(32, 3), QStringList({"CL", "CM", "CN"}));
    QCOMPARE(codes.at(35), QString("CX"));
    const tevsim::SimSdi12LoggerRecord module = rig.module();
    QCOMPARE(module.channelsWritten.size(), MODULE_CHANNELS);
    QCOMPARE(module.channels[9].name, QByteArray("Dew Point 2"));
    QCOMPARE(module.channels[0].name, QByteArray("Supply Voltage"));
    QCOMPARE(int(module.channels[0].type), 6);
    QCOMPARE(int(module.channels[1].type), 4);
    QCOMPARE(module.channelWritesClosed, 1);
    QCOMPARE(module.conversionWritesClosed, 1);
    // A channel write opens and closes no "ZE" bracket.
    QVERIFY(module.writeBrackets.isEmpty());
    // Every progress report has 0 as its first argument, and the first report starts at 0.
    for (const QList<QVariant>& call : progress)
        QCOMPARE(call.at(0).toInt(), 0);
    QCOMPARE(progress.first().at(2).toDouble(), 0.0);
}

// Channel 9 of the sample, the virtual channel, as "DJ" carries it.
void tst_hubsdi12handler::channelWriteBytes()
{
    Rig rig;
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    rig.copyReadBackToWorking();
    const SequenceRun run = rig.request(SDI12_REQUEST_WRITE_CHANNELS);
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(payloadOf(run, "DO"), QByteArray());
    // The leading 09 is the channel's index; 0197 is its lookup table, 407.
    QCOMPARE(payloadOf(run, "DJ", 9), hex("09 000A 07 00 00 00 00 00 0197 00 00 000000 0000803F 00000000"));
    // "DK" carries a four-byte prefix and then the name, padded with zero bytes to 28.
    QCOMPARE(payloadOf(run, "DK", 0), hex("00 000000") + QByteArray("Supply Voltage").leftJustified(28, '\0'));
    QCOMPARE(payloadOf(run, "DM", 0), hex("00 01 0000") + QByteArray("V").leftJustified(16, '\0'));
    QCOMPARE(payloadOf(run, "DP"), QByteArray());
    QCOMPARE(payloadOf(run, "CX"), QByteArray());
    // "DG" comes from the channel reads that follow the write.
    QCOMPARE(payloadOf(run, "DG", 0), hex("00"));
    // The hub takes longer to open a channel write and to end one.
    QCOMPARE(run.timeouts.at(run.codes.indexOf("DO")), 1500);
    QCOMPARE(run.timeouts.at(run.codes.indexOf("DM")), 1000);
    QCOMPARE(run.timeouts.at(run.codes.indexOf("CX")), 2000);
    // "DJ" keeps -1, unlike "DO", "DM" and "CX" above.
    QCOMPARE(run.timeouts.at(run.codes.indexOf("DJ")), -1);
}

// Interval 10 minutes and warm-up 30 s go as 600 and 30, after the power
// settings with the always-on byte; what the module then holds is read back.
void tst_hubsdi12handler::powerAndIntervalWriteBytes()
{
    Rig rig;
    {
        QMutexLocker locker(rig.r.instrument.dataMutex());
        SDI12LoggerConfiguration& e = rig.edited();
        e.measurementInterval = 10;
        e.secondIntervalValue = 30;
        e.powerValues = {{12.0f, 11.5f, 0.5f, 30.0f, 2.0f}};
        e.alwaysOn = 1;
    }
    const SequenceRun run = rig.request(HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL);
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(codesOf(run), QStringList({"DT", "CO", "CE", "DS"}));
    // Each float goes as four little-endian bytes (12.0 as 00 00 40 41), then the always-on byte
    // 01 and three zero bytes.
    QCOMPARE(run.payloads.at(0), hex("00004041 00003841 0000003F 0000F041 00000040 01 000000"));
    // Big-endian seconds: 10 minutes × 60 = 600 = 0258, and 30 = 001E.
    QCOMPARE(run.payloads.at(1), hex("0258 001E"));
    const tevsim::SimSdi12LoggerRecord module = rig.module();
    QCOMPARE(module.measurementInterval, quint32(600));
    QCOMPARE(module.warmupSeconds, quint16(30));
    QCOMPARE(int(module.alwaysOn), 1);
    // No save command is part of this request.
    QCOMPARE(module.saves, 0);
    QMutexLocker locker(rig.r.instrument.dataMutex());
    const SDI12LoggerConfiguration& readBack = rig.readBack();
    // The reads that follow the write bring back minutes: the module's 600 s is 10 again.
    QCOMPARE(readBack.measurementInterval, quint32(10));
    QCOMPARE(readBack.secondIntervalValue, 30);
    QCOMPARE(int(readBack.alwaysOn), 1);
    QCOMPARE(readBack.powerValues[1], 11.5f);
}

// The write that opened the configuration with "ZE 0" closes it with "ZE 1".
void tst_hubsdi12handler::powerAndConversionWriteClosesWhatItOpened()
{
    Rig rig;
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    rig.takeLoadedPowerSettings();
    const SequenceRun run = rig.request(SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(payloadOf(run, "ZE", 0), hex("00000000"));
    QCOMPARE(payloadOf(run, "ZE", 1), hex("01000000"));
    // One opening bracket (0) and one closing bracket (1), in that order.
    QCOMPARE(rig.module().writeBrackets, QList<quint8>({0, 1}));
}

// "DS" unanswered: the configuration opened with "ZE 0" is closed before
// the failure is reported.
void tst_hubsdi12handler::failedPowerAndConversionWriteStillCloses()
{
    Rig rig;
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    rig.takeLoadedPowerSettings();
    const SequenceRun run = rig.request(SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS,
                                        [](const QByteArray& code) { return code == "DS"; });
    // A missing reply ends the run with STEP_START_OVER, after the closing "ZE" has still been
    // sent.
    QCOMPARE(run.result, int(STEP_START_OVER));
    QCOMPARE(codesOf(run), QStringList({"ZE", "DT", "DS", "ZE"}));
    QCOMPARE(rig.module().writeBrackets, QList<quint8>({0, 1}));
}

void tst_hubsdi12handler::busOperationPollsUntilDone()
{
    Rig rig;
    // Two polls report the operation unfinished, so the third "UC" is the one that finds it done
    // before "UD".
    rig.hub.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) { m.pollsBeforeComplete = 2; });
    {
        QMutexLocker locker(rig.r.instrument.dataMutex());
        rig.readBack().busInquiry()->requestBytes = hex("02 01 32");
    }
    // A zero pause keeps the three polls from waiting. The global setting is put back before any
    // check can fail and return early, so later tests keep the setting they started with.
    Sdi12BusPolling fast;
    fast.pauseMs = 0;
    const Sdi12BusPolling before = chSDI12::busPolling();
    chSDI12::setBusPolling(fast);
    const SequenceRun run = rig.request(SDI12_REQUEST_BUS_OPERATION);
    chSDI12::setBusPolling(before);
    QCOMPARE(run.result, int(STEP_FINISHED));
    QCOMPARE(codesOf(run), QStringList({"UB", "UC", "UC", "UC", "UD"}));
    QCOMPARE(run.payloads.at(0), hex("02 01 32"));
    QMutexLocker locker(rig.r.instrument.dataMutex());
    QCOMPARE(int(rig.readBack().busInquiry()->complete), 1);
}

// A channel write whose third "DJ" goes unanswered stops there: the worker
// hears that the hub is silent.
void tst_hubsdi12handler::missingReplyLeavesTheRestUnwritten()
{
    Rig rig;
    QCOMPARE(rig.load().result, int(STEP_FINISHED));
    rig.copyReadBackToWorking();
    // Counts "DJ" commands, so that only the third one goes unanswered: channels 0 and 1 are
    // written, and the write is never closed.
    int djs = 0;
    const SequenceRun run = rig.request(SDI12_REQUEST_WRITE_CHANNELS,
                                        [&djs](const QByteArray& code) { return code == "DJ" && ++djs == 3; });
    QCOMPARE(run.result, int(STEP_START_OVER));
    QCOMPARE(codesOf(run).last(), QString("DJ"));
    QCOMPARE(rig.module().channelsWritten, QList<int>({0, 1}));
    QCOMPARE(rig.module().channelWritesClosed, 0);
}

// Another reply to a command, accepted, means it was not done: the request
// fails and the rest is not sent.
void tst_hubsdi12handler::wrongReplyFailsTheRequest()
{
    Rig rig;
    // Steps the handler by hand through its out-parameters, so that each step can be given a
    // status no simulated hub would send.
    QByteArray code, payload, address, expected;
    unsigned int packetType = 0;
    int timeout = 0, accept = 0, retries = 0;
    auto step = [&](int status) {
        return rig.handler.handleRequest(status, HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL, &code, &payload,
                                         &address, &expected, &packetType, &timeout, &accept, &retries);
    };
    // REPLY_RECEIVED as the first status starts the request, whose first command is "DT".
    QCOMPARE(step(REPLY_RECEIVED), int(STEP_SEND));
    QCOMPARE(code, QByteArray("DT"));
    // A wrong reply that is accepted still fails the request.
    QCOMPARE(step(REPLY_WRONG_ACCEPTED), int(STEP_FAILED));
    // The next request starts afresh.
    QCOMPARE(step(REPLY_RECEIVED), int(STEP_SEND));
    QCOMPARE(code, QByteArray("DT"));
}

void tst_hubsdi12handler::destinations_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("loadAddress");
    QTest::addColumn<QByteArray>("requestAddress");
    const QByteArray own = hex("50607080");
    const QByteArray radio = hex("0B0A0B0E");
    QTest::newRow("direct USB") << int(CONNECTION_DIRECT_USB) << own << own;
    // Over a remote connection the load still goes to the hub's own address, but requests go to
    // the radio address.
    QTest::newRow("remote") << int(CONNECTION_REMOTE) << own << radio;
    QTest::newRow("radio") << int(CONNECTION_RADIO_MODEM) << radio << radio;
}

void tst_hubsdi12handler::destinations()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, loadAddress);
    QFETCH(QByteArray, requestAddress);
    Rig rig(124, kind);
    const SequenceRun load = rig.load();
    QCOMPARE(load.result, int(STEP_FINISHED));
    for (int i = 0; i < load.codes.size(); ++i) {
        // Every load command uses packet type 2.
        QCOMPARE(load.packetTypes.at(i), 2u);
        QCOMPARE(load.addresses.at(i), loadAddress);
    }
    const SequenceRun request = rig.request(SDI12_REQUEST_START_MEASUREMENT);
    // value(0) gives an empty default if nothing was sent, so the check fails rather than reading
    // past the end.
    QCOMPARE(request.packetTypes.value(0), 2u);
    QCOMPARE(request.addresses.value(0), requestAddress);
}

QTEST_GUILESS_MAIN(tst_hubsdi12handler)
#include "tst_hubsdi12handler.moc"

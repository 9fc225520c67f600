// The weather station's command set: every builder of its own as a byte
// table, and the reply parsers with their layouts, their length checks and
// their targets.
#include "yrltestsupport.h"

#include "Communications/processcommsmessage.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrlcommands.h"

#include <QDebug>
#include <QtTest>

#include <functional>

using yrltest::YrlRecord;
using yrltest::hex;
using yrltest::reply;

using familytest::Builder;
using familytest::Built;
using familytest::build;
using sdi12family::dispatch;
using sdi12family::logCount;
using sdi12family::lastLogLine;

namespace {

// Declared here because prepare calls it before its definition below.
void setSettings(YRLConfiguration& e);

// The working channel 2 and the edited record of the byte tables.
void prepare(YrlRecord& r)
{
    // The working builders in builders_data always pass channel 2, so this is the only channel
    // prepared.
    InstrumentChannel& c = r.working(2);
    yrltest::configureChannel(c, "Wind Speed", "m/s", 3, CHANNEL_TYPE_DIGITAL);
    c.subType = 0x12;
    c.phyChan = 4;
    c.powerSupply = 1;
    c.lookupTable = 52;
    c.factor1 = 3.0f;
    c.measurementIntervalType = 2;
    c.measurementInterval = 0x0200012C; // mode 2 in the top byte, 300 s
    c.alarmEnabled = 3;
    c.alarmHiThresholdHi = 30.0f;
    c.alarmHiThresholdLo = 25.0f;
    c.alarmLoThresholdHi = 5.0f;
    YRLConfiguration& e = r.edited();
    setSettings(e);
    // Seventeen ids are more than one DX block holds, so block 0 is full and block 1 carries the
    // rest, padded with 0xFF.
    for (quint16 id = 0; id < 17; ++id)
        e.whitelist << id;
    // The DV row passes this read-back schedule straight to the builder, so the entry is set on
    // the read-back record and not on the edited one.
    r.readBack().customSchedules[2].setEntry(8, 3600);
}

// A record's power, evapotranspiration, alarm receiver, refresh time and
// SDI-12 settings.
void setSettings(YRLConfiguration& e)
{
    // The same numbers go into the edited record for the builder rows and into the read-back
    // record in fillWithOtherValues. The expected builder payloads rest on these values.
    e.psMain = 12.0f;
    e.psSecondary = 2.0f;
    e.psExtra1 = 0.5f;
    e.psExtra3 = 1.0f;
    e.alwaysOn = 1;
    e.mw = 1.0f;
    e.cp = 2.0f;
    e.rs = 0.5f;
    e.kc = 3.0f;
    e.z = 10.0f;
    e.hc = 20.0f;
    e.ze = 12.0f;
    e.alarmReceiver = hex("12345678");
    e.refreshTime = 300;
    e.rhChannel = 3;
    e.rhVal = 60.0f;
    e.tempVal = 20.0f;
    e.windspeedChannel = 5;
    e.windspeedVal = 2.0f;
    e.solarradiationVal = 400.0f;
    e.bpChannel = 7;
    e.bpVal = 1013.0f;
    e.sdi12Option1 = 1;
}

// A read-back record whose fields, first channels, first offered channels
// and conversion objects hold values that no reply of all 02 bytes writes,
// so that a parser storing anything before it refuses the reply shows.
void fillWithOtherValues(YrlRecord& r)
{
    // The instrument's data mutex is held while the record is filled, as readBackText holds it
    // while reading.
    QMutexLocker locker(r.instrument.dataMutex());
    YRLConfiguration& b = r.readBack();
    b.statusFlags = 0x70;
    b.statusWord1 = 0x80;
    b.statusWord2 = 0x90;
    b.nextMeasurementWord = 3600;
    b.sdi12ModeState = 3;
    b.statusShorts = {{3, 4, 5, 6}};
    b.availableChannelCount = 3;
    b.whitelist = {3, 4};
    // Each schedule gets one entry at a different index, s * 9, so a parser writing to the wrong
    // schedule changes the text.
    for (size_t s = 0; s < b.customSchedules.size(); ++s)
        b.customSchedules[s].setEntry(int(s) * 9, 7200);
    setSettings(b);
    b.busInquiry->operation = 3;
    b.busInquiry->complete = 3;
    b.busInquiry->scanCount = 3;
    b.busInquiry->resultBytes = "0+3.5";
    // The first four channels are covered. Four is also the number of index bytes a live-value or
    // next-measurement reply carries.
    for (int i = 0; i < 4; ++i) {
        InstrumentChannel& c = r.channel(i);
        yrltest::configureChannel(c, QString("Channel %1").arg(i), "mm", 3, CHANNEL_TYPE_DIGITAL, quint8(i + 4));
        c.lookupTable = 52;
        c.factor1 = 3.0f;
        c.alarmEnabled = 3;
        c.alarmHiThresholdHi = 30.0f;
        c.latestValue = 3.5f + i;
        c.rawValue = 35.0f + i;
        c.auxValue1 = 3600;
        c.liveStatus = 3;
    }
    for (int i = 0; i < 2; ++i)
        yrltest::configureChannel(*b.availableChannels.at(i), "Offered", "V", 10, CHANNEL_TYPE_ANALOG, quint8(i + 4));
    // Object 0 is changed only if the record already has one; otherwise the conversion part of the
    // text stays empty for both records.
    if (ConversionObject* object = b.conversionObjectAt(0)) {
        object->kind = CONVERSION_TABLE;
        object->addTablePoint(3.0f, 40.0f);
    }
}

// What the parsers may write in the read-back record, as text.
QString readBackText(YrlRecord& r)
{
    QMutexLocker locker(r.instrument.dataMutex());
    const YRLConfiguration& b = r.readBack();
    QString text;
    // Every field a parser may write is streamed into one string. Two records then compare equal
    // only when all of these fields match.
    QDebug d(&text);
    d << b.statusFlags << b.statusWord1 << b.statusWord2 << b.nextMeasurementWord << b.sdi12ModeState
      << QList<quint16>(b.statusShorts.cbegin(), b.statusShorts.cend()) << b.availableChannelCount << b.whitelist;
    for (const CustomSchedule& schedule : b.customSchedules)
        d << schedule.entries();
    d << b.psMain << b.psSecondary << b.psExtra1 << b.psExtra2 << b.psExtra3 << b.alwaysOn << b.mw << b.cp << b.rs
      << b.kc << b.z << b.hc << b.ze << b.rhChannel << b.rhVal << b.tempChannel << b.tempVal << b.windspeedChannel
      << b.windspeedVal << b.solarradiationChannel << b.solarradiationVal << b.bpChannel << b.bpVal << b.alarmReceiver
      << b.refreshTime << b.sdi12Option1 << b.sdi12Option2 << b.busInquiry->operation << b.busInquiry->complete
      << b.busInquiry->scanning << b.busInquiry->scanCount << b.busInquiry->resultBytes
      << b.busInquiry->deviceCount();
    QList<const InstrumentChannel*> channels;
    // value(i) gives null for an offered channel that does not exist; the null check below skips
    // it.
    for (int i = 0; i < 4; ++i)
        channels << &r.channel(i) << b.availableChannels.value(i);
    for (const InstrumentChannel* c : qAsConst(channels)) {
        if (!c)
            continue;
        d << c->deviceID << c->type << c->subType << c->phyChan << c->deviceChan << c->resultNumber << c->powerSupply
          << c->lookupTable << c->name << c->unit << c->rawunit << c->auxText << c->factor1 << c->factor2 << c->factor3
          << c->factor4 << c->alarmEnabled << c->alarmHiThresholdHi << c->alarmHiThresholdLo << c->alarmLoThresholdHi
          << c->alarmLoThresholdLo << c->measurementIntervalType << c->measurementInterval << c->liveStatus
          << c->liveFlags << c->liveValue1 << c->liveValue2 << c->latestValue << c->latestValueValid << c->rawValue
          << c->resultValue << c->auxValue1;
    }
    // Each object lists its kind, index and count, then for each item a table point or a script
    // line, whichever it holds.
    for (const ConversionObject* object : b.conversionObjects) {
        d << object->kind << object->conversionIndex << object->itemCount();
        // Both accessors are tried at every index, so the text does not depend on the object's
        // kind being right.
        for (int i = 0; i < object->itemCount(); ++i) {
            if (const TablePoint* point = object->tablePointAt(i))
                d << point->input << point->output;
            if (const QByteArray* line = object->scriptInstructionAt(i))
                d << *line;
        }
    }
    return text;
}

} // namespace

class tst_yrlcommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void builders_data();
    void builders();
    void textsAreCutAtACharacterBoundary();
    void alarmReceiverIsAlwaysFourBytes();

    void statusAndNextMeasurement();
    void liveValuesByFirmware_data();
    void liveValuesByFirmware();
    void nextMeasurementWordsOfABlock();
    void powerSettings();
    void scheduleBlocks();
    void channelRecord();
    void unconfiguredChannelKeepsItsTexts();
    void whitelistBlockDropsFillersAndUnknownIds();
    void availableChannels();
    void conversionObjects();
    void settingsWithAStatusByte();
    void alarmReceiverAndRefreshTime();
    void sdi12ModeAndBus();
    void shortRepliesChangeNothing_data();
    void shortRepliesChangeNothing();
    void replyWithoutARecordIsRefused();
};

void tst_yrlcommands::initTestCase()
{
    registerYrlReplyParsers();
}

void tst_yrlcommands::builders_data()
{
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // The records the builders read: set up once per row in builders().
    const auto working = [](void (*b)(QByteArray*, QByteArray*, QByteArray*, const c_Instrument*, quint8)) {
        return Builder([b](QByteArray* c, QByteArray* p, QByteArray* e) {
            YrlRecord r;
            prepare(r);
            b(c, p, e, &r.instrument, 2);
        });
    };
    // Wraps a builder that reads only the configuration. It gets the edited record after prepare
    // has filled it.
    const auto edited = [](void (*b)(QByteArray*, QByteArray*, QByteArray*, const YRLConfiguration&)) {
        return Builder([b](QByteArray* c, QByteArray* p, QByteArray* e) {
            YrlRecord r;
            prepare(r);
            b(c, p, e, r.edited());
        });
    };
    QTest::newRow("DH") << working(mYRL_BuildDHCommand) << QByteArray("DH")
                        << hex("02 03 0000 0000F041 0000C841 0000A040 00000000") << QByteArray("aa");
    // The payload ends with interval type 2 and 300 s, taken from the 0x0200012C interval that
    // prepare split between the two fields.
    QTest::newRow("DJ 300 s") << working(mYRL_BuildDJCommand) << QByteArray("DJ")
                              << hex("02 0003 01 12 04 00 00 01 0034 00 00004040 00000000 00000000 00000000 02 00012C")
                              << QByteArray("aa");
    // The DK builder comes from the SDI-12 logger's command set, but it is checked here against
    // this record's channel 2.
    QTest::newRow("DK") << working(mSDI12_BuildDKCommand) << QByteArray("DK")
                        << hex("02000000") + QByteArray("Wind Speed") + QByteArray(18, '\0') << QByteArray("aa");
    QTest::newRow("DM") << working(mYRL_BuildDMCommand) << QByteArray("DM")
                        << hex("02000000") + QByteArray("m/s") + QByteArray(13, '\0') << QByteArray("aa");
    QTest::newRow("DT") << edited(mYRL_BuildDTCommand) << QByteArray("DT")
                        << hex("00004041 00000040 0000003F 00000000 0000803F 01 000000") << QByteArray("aa");
    QTest::newRow("EA") << edited(mYRL_BuildEACommand) << QByteArray("EA")
                        << hex("00000000 0000803F 00000040 0000003F 00004040 00002041 0000A041 00004041")
                        << QByteArray("aa");
    QTest::newRow("EG") << edited(mYRL_BuildEGCommand) << QByteArray("EG") << hex("12345678") << QByteArray("aa");
    QTest::newRow("EI") << edited(mYRL_BuildEICommand) << QByteArray("EI") << hex("0000012C") << QByteArray("aa");
    QTest::newRow("ED") << edited(mYRL_BuildEDCommand) << QByteArray("ED")
                        << hex("00 03 00007042 00 0000A041 05 00000040 00 0000C843 07 00407D44") << QByteArray("aa");
    QTest::newRow("EK") << edited(mYRL_BuildEKCommand) << QByteArray("EK") << hex("00000000 01 00")
                        << QByteArray("aa");
    // The last argument picks the block. Each block is a four-byte header followed by 32 bytes of
    // ids and fillers.
    QTest::newRow("DX block 0 of 17 ids")
        << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
               YrlRecord r;
               prepare(r);
               mYRL_BuildDXCommand(c, p, e, r.edited(), 0);
           })
        << QByteArray("DX")
        << hex("00000000 0000 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A 000B 000C 000D 000E FFFF")
        << QByteArray("aa");
    QTest::newRow("DX block 1 of 17 ids")
        << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
               YrlRecord r;
               prepare(r);
               mYRL_BuildDXCommand(c, p, e, r.edited(), 1);
           })
        << QByteArray("DX") << hex("01000000 000F 0010") + QByteArray(28, '\xFF') << QByteArray("aa");
    // Schedule 2, block 1. The entry prepare set at index 8 is the first one in that block, and
    // the empty slots are sent as 0xFF.
    QTest::newRow("DV schedule 2 block 1")
        << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
               YrlRecord r;
               prepare(r);
               mYRL_BuildDVCommand(c, p, e, 2, 1, r.readBack().customSchedules[2]);
           })
        << QByteArray("DV") << hex("02 01 0000 00000E10") + QByteArray(28, '\xFF') << QByteArray("aa");
    QTest::newRow("RB block 2") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mYRL_BuildRBCommand(c, p, e, 8);
    }) << QByteArray("RB") << hex("08") << QByteArray("rb");
    QTest::newRow("ZF block 2") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mYRL_BuildZFCommand(c, p, e, 8);
    }) << QByteArray("ZF") << hex("08") << QByteArray("zf");
    QTest::newRow("DY 1") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) { mYRL_BuildDYCommand(c, p, e, 1); })
                          << QByteArray("DY") << hex("01") << QByteArray("dy");
    QTest::newRow("DF 5") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) { mYRL_BuildDFCommand(c, p, e, 5); })
                          << QByteArray("DF") << hex("05") << QByteArray("df");
    QTest::newRow("DE") << Builder(mYRL_BuildDECommand) << QByteArray("DE") << QByteArray() << QByteArray("de");
    QTest::newRow("EB") << Builder(mYRL_BuildEBCommand) << QByteArray("EB") << hex("00") << QByteArray("eb");
    QTest::newRow("EE") << Builder(mYRL_BuildEECommand) << QByteArray("EE") << QByteArray() << QByteArray("ee");
    QTest::newRow("EH") << Builder(mYRL_BuildEHCommand) << QByteArray("EH") << QByteArray() << QByteArray("eh");
    QTest::newRow("EJ") << Builder(mYRL_BuildEJCommand) << QByteArray("EJ") << QByteArray() << QByteArray("ej");
    QTest::newRow("EL") << Builder(mYRL_BuildELCommand) << QByteArray("EL") << hex("00000000") << QByteArray("el");
    QTest::newRow("EF") << Builder(mYRL_BuildEFCommand) << QByteArray("EF") << QByteArray() << QByteArray("aa");
    QTest::newRow("DZ") << Builder(mYRL_BuildDZCommand) << QByteArray("DZ") << QByteArray() << QByteArray("aa");
    QTest::newRow("CS") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mSDI12_BuildCSCommand(c, p, e, 50);
    }) << QByteArray("CS") << hex("0032 0000") << QByteArray("aa");
    QTest::newRow("UA 1") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) { mYRL_BuildUACommand(c, p, e, 1); })
                          << QByteArray("UA") << hex("01") << QByteArray("ua");
}

void tst_yrlcommands::builders()
{
    // The shared familytest helper checks the current row of builders_data.
    familytest::checkBuilderRow();
}

// A name of 27 ASCII bytes and a two-byte character: the character does not
// fit the 28-byte field and is left out whole; the payload keeps its size.
void tst_yrlcommands::textsAreCutAtACharacterBoundary()
{
    YrlRecord r;
    InstrumentChannel& c = r.working(0);
    yrltest::configureChannel(c, QString(27, 'n') + QString::fromUtf8("é"), QString(15, 'u') + QString::fromUtf8("°C"),
                              2, CHANNEL_TYPE_ANALOG);
    const Built name = build([&](QByteArray* co, QByteArray* p, QByteArray* e) {
        mSDI12_BuildDKCommand(co, p, e, &r.instrument, 0);
    });
    // A 4-byte header plus a 28-byte name field gives 32 bytes. The 27 ASCII bytes fill it, and
    // one zero takes the place of the two-byte character, which would need 29 bytes.
    QCOMPARE(name.payload.size(), 32);
    QCOMPARE(name.payload.mid(4), QByteArray(27, 'n') + QByteArray(1, '\0'));
    const Built unit = build([&](QByteArray* co, QByteArray* p, QByteArray* e) {
        mYRL_BuildDMCommand(co, p, e, &r.instrument, 0);
    });
    // The unit field is 16 bytes. Fifteen u's leave one byte, too few for the two-byte degree
    // sign, so the field ends in a zero and the C is not sent either.
    QCOMPARE(unit.payload.size(), 20);
    QCOMPARE(unit.payload.mid(4), QByteArray(15, 'u') + QByteArray(1, '\0'));
    // An unconfigured channel sends no text.
    const Built none = build([&](QByteArray* co, QByteArray* p, QByteArray* e) {
        mYRL_BuildDMCommand(co, p, e, &r.instrument, 1);
    });
    // Channel 1 was never configured. It keeps its 4-byte header, and its unit field is all zeros.
    QCOMPARE(none.payload, hex("01000000") + QByteArray(16, '\0'));
}

void tst_yrlcommands::alarmReceiverIsAlwaysFourBytes()
{
    YrlRecord r;
    r.edited().alarmReceiver = hex("12");
    // A one-byte receiver is padded with zeros, and a five-byte receiver is cut to its first four
    // bytes.
    QCOMPARE(build([&](QByteArray* c, QByteArray* p, QByteArray* e) { mYRL_BuildEGCommand(c, p, e, r.edited()); }).payload,
             hex("12000000"));
    r.edited().alarmReceiver = hex("1122334455");
    QCOMPARE(build([&](QByteArray* c, QByteArray* p, QByteArray* e) { mYRL_BuildEGCommand(c, p, e, r.edited()); }).payload,
             hex("11223344"));
}

// --- parsers ---

void tst_yrlcommands::statusAndNextMeasurement()
{
    YrlRecord r;
    // The 24-byte status layout: three words, the next-measurement word, then four shorts.
    dispatch(r, "sz", hex("00000006 01000000 02000000 100E0000 0001 0002 0003 0004"));
    QCOMPARE(r.readBack().statusFlags, YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING);
    QCOMPARE(r.readBack().statusWord1, 1u);
    QCOMPARE(r.readBack().statusWord2, 2u);
    QCOMPARE(r.readBack().nextMeasurementWord, 3600);
    QCOMPARE(r.readBack().statusShorts[3], quint16(4));
    // A zc reply replaces only the next-measurement word, overwriting the value set by sz.
    dispatch(r, "zc", hex("00001C20"));
    QCOMPARE(r.readBack().nextMeasurementWord, 7200);
}

void tst_yrlcommands::liveValuesByFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<quint8>("index");
    QTest::addColumn<int>("channel"); // -1: no channel of the list
    QTest::addColumn<bool>("valid");
    // At firmware 230 and 200, index 0x4A maps to channel 10 with a valid value. At 200, index
    // 0x2A maps to the same channel but is invalid. At 211, 0x2A (42) names no channel and is
    // logged.
    QTest::newRow("0x4A at 230") << 230 << quint8(0x4A) << 10 << true;
    QTest::newRow("0x4A at 200") << 200 << quint8(0x4A) << 10 << true;
    QTest::newRow("0x2A at 200") << 200 << quint8(0x2A) << 10 << false;
    QTest::newRow("0x2A at 211") << 211 << quint8(0x2A) << -1 << false;
}

void tst_yrlcommands::liveValuesByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(quint8, index);
    QFETCH(int, channel);
    QFETCH(bool, valid);
    YrlRecord r(CONNECTION_DIRECT_USB, firmware);
    const int before = logCount(r.instrument);
    // Four index bytes, then four pairs of floats. Each index takes the pair in its own position,
    // so the first index gets the first pair.
    QByteArray payload = QByteArray(1, char(index)) + hex("4B 4C 4D");
    payload += hex("0000803F 00000040 00004040 00002041 00000000 00000000 00000000 00000000");
    dispatch(r, "rb", payload);
    if (channel < 0) {
        QCOMPARE(logCount(r.instrument), before + 1);
        QVERIFY(lastLogLine(r.instrument).contains("no channel 42"));
        // When the index is refused, nothing is written, and channel 10 keeps its zero raw value.
        QCOMPARE(r.channel(10).rawValue, 0.0f);
        return;
    }
    QCOMPARE(r.channel(channel).rawValue, 1.0f);
    QCOMPARE(r.channel(channel).latestValue, 2.0f);
    QCOMPARE(r.channel(channel).latestValueValid, valid);
    // 0x4B names channel 11, valid; its values are the second pair.
    QCOMPARE(r.channel(11).latestValue, 10.0f);
    QVERIFY(r.channel(11).latestValueValid);
}

void tst_yrlcommands::nextMeasurementWordsOfABlock()
{
    YrlRecord r;
    // Four channel indexes, then one 32-bit word for each. Each word is stored whole in that
    // channel's auxValue1, including the all-ones word.
    dispatch(r, "zf", hex("04 05 06 07 00000E10 40001C20 08000000 FFFFFFFF"));
    QCOMPARE(r.channel(4).auxValue1, 3600u);
    QCOMPARE(r.channel(5).auxValue1, 0x40001C20u);
    QCOMPARE(r.channel(7).auxValue1, 0xFFFFFFFFu);
}

void tst_yrlcommands::powerSettings()
{
    YrlRecord r;
    // A value of 7 comes from no reply, so the 20-byte dispatch shows that the always-on byte is
    // only read when a 21st byte is present.
    r.readBack().alwaysOn = 7;
    dispatch(r, "ds", hex("00004041 00000040 0000003F 00000000 0000803F"));
    QCOMPARE(r.readBack().psMain, 12.0f);
    QCOMPARE(r.readBack().psExtra3, 1.0f);
    QCOMPARE(int(r.readBack().alwaysOn), 7); // 20 bytes: no always-on byte
    dispatch(r, "ds", hex("00004041 00000040 0000003F 00000000 0000803F 01"));
    QCOMPARE(int(r.readBack().alwaysOn), 1);
}

void tst_yrlcommands::scheduleBlocks()
{
    YrlRecord r;
    // Schedule 1, block 2, eight four-byte entries. Block 2 times 8 puts them at entries 16 to 23.
    // The all-ones entries read back as -1.
    dispatch(r, "du", hex("01 02 0000 00000E10 00001C20 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF 00015180"));
    QCOMPARE(r.readBack().customSchedules[1].entry(16), 3600);
    QCOMPARE(r.readBack().customSchedules[1].entry(17), 7200);
    QCOMPARE(r.readBack().customSchedules[1].entry(18), -1);
    QCOMPARE(r.readBack().customSchedules[1].entry(23), 86400);
    QCOMPARE(r.readBack().customSchedules[0].usedCount(), 0);
    const int before = logCount(r.instrument);
    // A schedule index of 3 and then a block index of 3 are both refused. Each logs one line, and
    // schedule 0 stays empty.
    dispatch(r, "du", hex("03 00 0000") + QByteArray(32, '\x01'));
    dispatch(r, "du", hex("00 03 0000") + QByteArray(32, '\x01'));
    QCOMPARE(logCount(r.instrument), before + 2);
    QCOMPARE(r.readBack().customSchedules[0].usedCount(), 0);
}

void tst_yrlcommands::channelRecord()
{
    YrlRecord r;
    // These are the bytes the DJ row built, read back as a di reply. The parser also fills the
    // model, factor count, page text and aux text, which are not carried in these bytes.
    dispatch(r, "di", hex("02 0003 01 12 04 00 00 01 0034 00 00004040 00000000 00000000 00000000 02 00012C"));
    const InstrumentChannel& c = r.channel(2);
    QCOMPARE(c.deviceID, quint16(3));
    QCOMPARE(int(c.type), 1);
    QCOMPARE(int(c.subType), 0x12);
    QCOMPARE(int(c.phyChan), 4);
    QCOMPARE(int(c.powerSupply), 1);
    QCOMPARE(c.lookupTable, quint16(52));
    QCOMPARE(c.factor1, 3.0f);
    QCOMPARE(int(c.measurementIntervalType), 2);
    // Only the 300 s is stored here; the interval type is held in its own field.
    QCOMPARE(c.measurementInterval, 300u);
    QCOMPARE(c.model, QString("METONE 014A/034B"));
    QCOMPARE(c.numFactors, 1);
    QCOMPARE(c.pageTexts[0], QString("Number Of Cups"));
    QCOMPARE(c.auxText, QString("D1"));
    // Each text is padded to its field size, so these payloads are 32 and 20 bytes, the di and dn
    // layout lengths from the short-reply table.
    dispatch(r, "dl", hex("02000000") + QByteArray("Wind Speed").leftJustified(28, '\0'));
    dispatch(r, "dn", hex("02000000") + QByteArray("m/s").leftJustified(16, '\0'));
    QCOMPARE(r.channel(2).name, QString("Wind Speed"));
    QCOMPARE(r.channel(2).unit, QString("m/s"));
    dispatch(r, "dg", hex("02 01 0000 0000F041 00000000 00000000 00000000"));
    QCOMPARE(int(r.channel(2).alarmEnabled), 1);
    QCOMPARE(r.channel(2).alarmHiThresholdHi, 30.0f);
}

void tst_yrlcommands::unconfiguredChannelKeepsItsTexts()
{
    YrlRecord r;
    InstrumentChannel& c = r.channel(3);
    c.name = "Old";
    c.model = "Old model";
    c.factor1 = 5.0f;
    c.measurementInterval = 600;
    // An unconfigured channel's reply takes type and device id. The channel keeps its name, model,
    // factors and interval even though the reply carries others.
    dispatch(r, "di", hex("03 FFFF FF FF FF FF 00 00 0000 00 00004040 00000000 00000000 00000000 02 00012C"));
    QCOMPARE(int(c.type), 255);
    QCOMPARE(c.deviceID, quint16(0xFFFF));
    QCOMPARE(c.name, QString("Old"));
    QCOMPARE(c.model, QString("Old model"));
    QCOMPARE(c.factor1, 5.0f);
    QCOMPARE(c.measurementInterval, 600u);
}

void tst_yrlcommands::whitelistBlockDropsFillersAndUnknownIds()
{
    YrlRecord r;
    r.readBack().whitelist = {3};
    // A 4-byte header, five ids and 20 filler bytes make the 34-byte layout. The FFFF fillers are
    // dropped.
    QByteArray payload = hex("00000000 0003 000A 0009 0047 FFFF");
    payload += QByteArray(20, '\xFF');
    dispatch(r, "dy", payload);
    // 3 was listed already; 9 and 71 are no device of the table.
    QCOMPARE(r.readBack().whitelist, (QList<quint16>{3, 10}));
}

void tst_yrlcommands::availableChannels()
{
    YrlRecord r;
    // Announces two offered channels. Later df replies fill their slots.
    dispatch(r, "de", hex("02000000"));
    QCOMPARE(r.readBack().availableChannelCount, 2);
    // Slot 0 is marked as taken, so the next df reply fills slot 1.
    r.readBack().availableChannels.at(0)->type = CHANNEL_TYPE_ANALOG; // taken
    dispatch(r, "df", hex("00 000A 02 00 00 04 00"));
    const InstrumentChannel& c = *r.readBack().availableChannels.at(1);
    QCOMPARE(c.deviceID, quint16(10));
    QCOMPARE(int(c.type), 2);
    QCOMPARE(int(c.deviceChan), 4);
    QCOMPARE(c.name, QString("Wind Speed Av"));
    QCOMPARE(c.unit, QString("km/h"));
    QCOMPARE(c.model, QString("Vaisala WXT"));
    QCOMPARE(c.auxText, QString("RS485 Port"));
    // Device 3 is the same device as in the channel record test, so the same factor text and count
    // appear, along with its raw unit.
    dispatch(r, "df", hex("00 0003 01 00 00 00 00"));
    QCOMPARE(r.readBack().availableChannels.at(2)->rawunit, QString("Hz"));
    QCOMPARE(r.readBack().availableChannels.at(2)->pageTexts[0], QString("Number Of Cups"));
    QCOMPARE(r.readBack().availableChannels.at(2)->numFactors, 1);
}

void tst_yrlcommands::conversionObjects()
{
    YrlRecord r;
    YRLConfiguration& rb = r.readBack();
    // Object 0x32 (50) is checked below as a table of two points. Object 0x3B (59) is later filled
    // with a script line.
    dispatch(r, "ca", hex("0032 02 01"));
    const ConversionObject* table = rb.conversionObjectAt(rb.findConversionObject(50));
    QVERIFY(table->isTable());
    QCOMPARE(table->itemCount(), 2);
    dispatch(r, "cb", hex("0032 01 00 0000803F 00002041"));
    QCOMPARE(table->tablePointAt(1)->output, 10.0f);
    dispatch(r, "ca", hex("003B 01 02"));
    dispatch(r, "cc", hex("003B 00 00 000101000000204000000000"));
    const ConversionObject* script = rb.conversionObjectAt(rb.findConversionObject(59));
    QCOMPARE(*script->scriptInstructionAt(0), hex("000101000000204000000000"));
    const int before = logCount(r.instrument);
    // No object has index 9, so this reply is logged and nothing is stored.
    dispatch(r, "ca", hex("0009 02 01"));
    QCOMPARE(logCount(r.instrument), before + 1);
    QVERIFY(lastLogLine(r.instrument).contains("no conversion object 9"));
}

void tst_yrlcommands::settingsWithAStatusByte()
{
    YrlRecord r;
    const QByteArray factors = hex("0000803F 00000040 0000003F 00004040 00002041 0000A041 00004041");
    // A status word that is not zero refuses the values, so mw keeps its zero. A zero status lets
    // the same factors through.
    dispatch(r, "eb", hex("01000000") + factors);
    QCOMPARE(r.readBack().mw, 0.0f);
    dispatch(r, "eb", hex("00000000") + factors);
    QCOMPARE(r.readBack().mw, 1.0f);
    QCOMPARE(r.readBack().ze, 12.0f);
    const QByteArray inputs = hex("03 00007042 00 0000A041 05 00000040 00 0000C843 07 00407D44");
    // The ee reply works the same way with a one-byte status. Status 02 leaves bpVal at zero, and
    // status 00 stores every input.
    dispatch(r, "ee", hex("02") + inputs);
    QCOMPARE(r.readBack().bpVal, 0.0f);
    dispatch(r, "ee", hex("00") + inputs);
    QCOMPARE(int(r.readBack().rhChannel), 3);
    QCOMPARE(r.readBack().rhVal, 60.0f);
    QCOMPARE(int(r.readBack().bpChannel), 7);
    QCOMPARE(r.readBack().bpVal, 1013.0f);
    // In el replies the status byte comes after three header bytes, at index 3, as the layout
    // table also records.
    dispatch(r, "el", hex("000000 01 01 01"));
    QCOMPARE(int(r.readBack().sdi12Option2), 0);
    dispatch(r, "el", hex("000000 00 01 01"));
    QCOMPARE(int(r.readBack().sdi12Option1), 1);
    QCOMPARE(int(r.readBack().sdi12Option2), 1);
}

void tst_yrlcommands::alarmReceiverAndRefreshTime()
{
    YrlRecord r;
    dispatch(r, "eh", hex("A1B2C3D4"));
    QCOMPARE(r.readBack().alarmReceiver, hex("A1B2C3D4"));
    dispatch(r, "ej", hex("00000E10"));
    QCOMPARE(r.readBack().refreshTime, 3600u);
}

void tst_yrlcommands::sdi12ModeAndBus()
{
    YrlRecord r;
    dispatch(r, "ua", hex("01"));
    QCOMPARE(int(r.readBack().sdi12ModeState), 1);
    dispatch(r, "uc", hex("01"));
    QCOMPARE(int(r.readBack().busInquiry->complete), 1);
    dispatch(r, "uc", hex("02"));
    QCOMPARE(int(r.readBack().busInquiry->complete), 0);
    // A 40-byte bus result whose first byte says 40 is kept only up to its first 36 bytes.
    QByteArray forty(40, '\x07');
    forty[0] = char(40);
    dispatch(r, "ud", forty);
    QCOMPARE(r.readBack().busInquiry->resultBytes, forty.left(36));
    QByteArray whole = hex("00 03 01 35");
    dispatch(r, "ud", whole);
    QCOMPARE(r.readBack().busInquiry->resultBytes, whole);
    // A length beyond the payload copies nothing.
    dispatch(r, "ud", hex("0A 01 01"));
    QCOMPARE(r.readBack().busInquiry->resultBytes, whole);
}

void tst_yrlcommands::shortRepliesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("statusAt"); // a status byte that must be 0 for values to follow
    // Each row gives a reply code, its shortest accepted length and where its status byte sits. A
    // value of -1 means the reply has none.
    const struct
    {
        const char* code;
        int length;
        int statusAt;
    } layouts[] = {{"sz", 24, -1}, {"zc", 4, -1},  {"zf", 20, -1}, {"rb", 36, -1}, {"ds", 20, -1}, {"du", 36, -1},
                   {"di", 32, -1}, {"dg", 20, -1}, {"dl", 32, -1}, {"dn", 20, -1}, {"dy", 34, -1}, {"de", 1, -1},
                   {"df", 7, -1},  {"ca", 4, -1},  {"cb", 12, -1}, {"cc", 16, -1}, {"eb", 32, 0},  {"ee", 26, 0},
                   {"eh", 4, -1},  {"ej", 4, -1},  {"el", 6, 3},   {"ua", 1, -1},  {"uc", 1, -1},  {"ud", 1, -1}};
    for (const auto& layout : layouts)
        QTest::newRow(layout.code) << QByteArray(layout.code) << layout.length << layout.statusAt;
}

// One byte short of each layout, into a record holding other values than
// the reply's: nothing stored, one refusal logged. The reply's bytes are
// 02 (but a status byte, 00 so that values follow), so that its first byte
// names a channel, schedule and block that exist and the length is what
// refuses it.
void tst_yrlcommands::shortRepliesChangeNothing()
{
    QFETCH(QByteArray, code);
    QFETCH(int, length);
    QFETCH(int, statusAt);
    // The code must be registered, so a row naming a code with no parser fails instead of passing
    // without checking anything.
    QVERIFY(yrlReplyCodes().contains(code));
    YrlRecord r;
    fillWithOtherValues(r);
    // A second record filled the same way serves as the reference for what an untouched record
    // renders.
    YrlRecord untouched;
    fillWithOtherValues(untouched);
    // Both fills must render the same before the dispatch, so any difference found afterwards
    // comes from the parser.
    QCOMPARE(readBackText(r), readBackText(untouched));
    const int before = logCount(r.instrument);
    // One byte below the layout length, using 02 bytes so that channel, schedule and block indexes
    // are in range and only the length can refuse the reply.
    QByteArray payload(length - 1, '\x02');
    if (statusAt >= 0)
        payload[statusAt] = '\0';
    dispatch(r, code.constData(), payload);
    QCOMPARE(logCount(r.instrument), before + 1);
    // The refusal must name the reply's code. The actual log line is printed if it does not.
    QVERIFY2(lastLogLine(r.instrument).contains(QString("Reply (%1) refused").arg(QString(code))), qPrintable(lastLogLine(r.instrument)));
    QCOMPARE(readBackText(r), readBackText(untouched));
}

void tst_yrlcommands::replyWithoutARecordIsRefused()
{
    // A weather-station instrument with a connection and one channel but no configuration record.
    // The sz reply is handed straight to the message processor, which must log its refusal.
    DeviceConnection connection;
    c_Instrument instrument;
    instrument.connection = &connection;
    instrument.deviceType = DEVICE_TYPE_YRL;
    instrument.channels.append(new InstrumentChannel(nullptr));
    const commsMessage message = reply("sz", QByteArray(24, '\x01'));
    ProcessCommsMessage(&message, &instrument);
    QVERIFY(lastLogLine(instrument).contains("no weather-station configuration"));
}

QTEST_MAIN(tst_yrlcommands)
#include "tst_yrlcommands.moc"

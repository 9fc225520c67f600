// The SDI-12 logger's command set: every builder as a byte table, and the
// reply parsers with their layouts, their length checks and their targets.
#include "sdi12testsupport.h"

#include "Communications/processcommsmessage.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrlcommands.h"

#include <QtTest>

#include <cmath>
#include <functional>

using sdi12test::Sdi12Record;
using sdi12test::hex;
using sdi12test::lastLogLine;
using sdi12test::reply;

using familytest::Builder;
using familytest::Built;
using familytest::build;
using sdi12family::dispatch;
using sdi12family::logCount;

namespace {

// The working channel 2 of the byte tables.
void prepareWorkingChannel(Sdi12Record& r)
{
    // Sets every field the DJ, DK and DM byte tables read from channel 2, including the
    // calibration and lookup table values.
    InstrumentChannel& c = r.working(2);
    sdi12test::configureChannel(c, "Air", "deg.C", 201, '1', '0', '2');
    c.subType = 0x12;
    c.powerSupply = 1;
    c.lookupTable = 263;
    c.userCalExists = true;
    c.userCalSlope = 1.5f;
    c.userCalIntercept = -2.0f;
}

// A builder of the working channel 2 of the byte tables.
template <typename ChannelBuilder>
Builder onWorkingChannel(ChannelBuilder buildChannel)
{
    // Each build makes a fresh record, so no row of the table sees fields left over from another
    // row.
    return [buildChannel](QByteArray* c, QByteArray* p, QByteArray* e) {
        Sdi12Record r;
        prepareWorkingChannel(r);
        buildChannel(c, p, e, &r.instrument, 2);
    };
}

// Concatenates the bytes GetByteArrayFromFloat gives for each value, in the order the values are
// listed.
QByteArray floats(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float value : values) {
        QByteArray one;
        GetByteArrayFromFloat(value, one);
        bytes += one;
    }
    return bytes;
}

} // namespace

class tst_sdi12commands : public QObject
{
    Q_OBJECT

private slots:
    // Registers the logger's reply parsers once, before any test sends a reply through dispatch.
    void initTestCase() { registerSdi12LoggerReplyParsers(); }

    void builders_data();
    void builders();
    void textFieldsAreCutAtACharacterBoundary_data();
    void textFieldsAreCutAtACharacterBoundary();

    void statusWordsMixEndianness();
    void shortRepliesChangeNothing_data();
    void shortRepliesChangeNothing();
    void liveValuesMarkAllOnesInvalid();
    void liveValuesBeyondTheListAreSkipped();
    void busResultTakesItsStatedLength_data();
    void busResultTakesItsStatedLength();
    void powerReplyOfTwentyBytesKeepsAlwaysOn();
    void hubIntervalIsWholeMinutes();
    void conversionObjectsAreReadBack();
    void replyForAnUnknownObjectIsRefused();
    void channelRecordLooksUpItsTexts_data();
    void channelRecordLooksUpItsTexts();
    void channelRepliesFillTheNamedChannel();
    void replyForAChannelBeyondTheListIsRefused();
    void scheduleBlocks_data();
    void scheduleBlocks();
    void loggerOptions_data();
    void loggerOptions();
    void busStateReplies();
    void repliesGoOnlyToTheLogger();
    void replyWithoutARecordIsRefused();
};

void tst_sdi12commands::builders_data()
{
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // The payload is given as hex text and turned into bytes, while the code and the expected
    // reply code are written as plain characters.
    auto row = [](const char* name, Builder builder, const char* code, const char* payload, const char* expected) {
        QTest::newRow(name) << builder << QByteArray(code) << hex(payload) << QByteArray(expected);
    };
    row("CA", [](auto c, auto p, auto e) { mSDI12_BuildCACommand(c, p, e, 362); }, "CA", "016a", "ca");
    row("CB", [](auto c, auto p, auto e) { mSDI12_BuildCBCommand(c, p, e, 362, 3); }, "CB", "016a03", "cb");
    row("CC", [](auto c, auto p, auto e) { mSDI12_BuildCCCommand(c, p, e, 362, 4); }, "CC", "016a04", "cc");
    row("CS", [](auto c, auto p, auto e) { mSDI12_BuildCSCommand(c, p, e, 262); }, "CS", "01060000", "aa");
    row("CL", [](auto c, auto p, auto e) { mSDI12_BuildCLCommand(c, p, e, 362); }, "CL", "016a0000", "aa");
    row("CU", [](auto c, auto p, auto e) {
        ConversionObject table(CONVERSION_TABLE, "Potting Soil", 0xFFFE, 1, 263);
        table.resize(3);
        mSDI12_BuildCUCommand(c, p, e, &table);
    }, "CU", "01070300", "aa");
    // Builders that take only the three output pointers are passed as they are, without a lambda.
    row("CX", mSDI12_BuildCXCommand, "CX", "", "aa");
    row("CO", [](auto c, auto p, auto e) { mSDI12_BuildCOCommand(c, p, e, 900); }, "CO", "00000384", "aa");
    row("CO hub form", [](auto c, auto p, auto e) { mSDI12_BuildCOHubCommand(c, p, e, 10, 30); }, "CO",
        "0258001e", "aa");
    row("DI", [](auto c, auto p, auto e) { mSDI12_BuildDICommand(c, p, e, 7); }, "DI", "07", "di");
    row("DN", [](auto c, auto p, auto e) { mSDI12_BuildDNCommand(c, p, e, 7); }, "DN", "07", "dn");
    row("DO", mSDI12_BuildDOCommand, "DO", "", "aa");
    row("DS", mSDI12_BuildDSCommand, "DS", "", "ds");
    row("DU", [](auto c, auto p, auto e) { mSDI12_BuildDUCommand(c, p, e, 0, 3); }, "DU", "0003", "du");
    row("DW", mSDI12_BuildDWCommand, "DW", "", "aa");
    // The two EK rows differ in length: the option 0 form carries the extra value, the option 3
    // form does not.
    row("EK CRC option", [](auto c, auto p, auto e) { mSDI12_BuildEKCommand(c, p, e, 0, 1); }, "EK", "0000000001",
        "aa");
    row("EK other option", [](auto c, auto p, auto e) { mSDI12_BuildEKCommand(c, p, e, 3, 1); }, "EK", "00000003",
        "aa");
    row("EL", [](auto c, auto p, auto e) { mSDI12_BuildELCommand(c, p, e, 0); }, "EL", "00000000", "el");
    row("EM", mSDI12_BuildEMCommand, "EM", "", "aa");
    row("UD", mSDI12_BuildUDCommand, "UD", "", "ud");
    row("ZE start", [](auto c, auto p, auto e) { mSDI12_BuildZECommand(c, p, e, 0); }, "ZE", "00000000", "aa");
    // Only the start/end argument differs from the row above, and it changes only the first
    // payload byte.
    row("ZE end", [](auto c, auto p, auto e) { mSDI12_BuildZECommand(c, p, e, 1); }, "ZE", "01000000", "aa");
    row("DG", [](auto c, auto p, auto e) { mYRL_BuildDGCommand(c, p, e, 5); }, "DG", "05", "dg");
    row("DL", [](auto c, auto p, auto e) { mYRL_BuildDLCommand(c, p, e, 5); }, "DL", "05", "dl");
    row("RB", [](auto c, auto p, auto e) { mYRL_BuildRBCommand(c, p, e, 248); }, "RB", "f8", "rb");
    row("CD", [](auto c, auto p, auto e) { mYRL_BuildCDCommand(c, p, e, 264); }, "CD", "01080000", "aa");
    row("DP", mYRL_BuildDPCommand, "DP", "", "aa");
    row("UA", [](auto c, auto p, auto e) { mYRL_BuildUACommand(c, p, e, 1); }, "UA", "01", "ua");
    // The UB payload grows with the number of arguments given to the request: the address query
    // has none, acknowledge and identify one, and change address two.
    row("UB acknowledge at B", [](auto c, auto p, auto e) {
        mYRL_BuildUBCommand(c, p, e, sdi12BusRequest(SDI12_BUS_ACKNOWLEDGE, 'B'));
    }, "UB", "020142", "aa");
    row("UB address query", [](auto c, auto p, auto e) {
        mYRL_BuildUBCommand(c, p, e, sdi12BusRequest(SDI12_BUS_ADDRESS_QUERY));
    }, "UB", "0102", "aa");
    row("UB identify", [](auto c, auto p, auto e) {
        mYRL_BuildUBCommand(c, p, e, sdi12BusRequest(SDI12_BUS_IDENTIFY, '5'));
    }, "UB", "020335", "aa");
    row("UB change address", [](auto c, auto p, auto e) {
        mYRL_BuildUBCommand(c, p, e, sdi12BusRequest(SDI12_BUS_CHANGE_ADDRESS, '0', '3'));
    }, "UB", "03043033", "aa");
    row("UC", mYRL_BuildUCCommand, "UC", "", "uc");
    row("CM", [](auto c, auto p, auto e) {
        ConversionObject script(CONVERSION_SCRIPT, "Virtual Channel 1", 10, 0, 362);
        script.resize(2);
        script.setScriptInstruction(hex("000101000000204000000000"), 1);
        mYRL_BuildCMCommand(c, p, e, script, 1);
    }, "CM", "016a0100 000101000000204000000000", "aa");
    row("CM of an empty row", [](auto c, auto p, auto e) {
        ConversionObject script(CONVERSION_SCRIPT, "Virtual Channel 1", 10, 0, 362);
        script.resize(1);
        mYRL_BuildCMCommand(c, p, e, script, 0);
    }, "CM", "016a0000 000000000000000000000000", "aa");
    row("CT", [](auto c, auto p, auto e) {
        ConversionObject table(CONVERSION_TABLE, "Potting Soil", 0xFFFE, 1, 263);
        table.resize(1);
        table.setTablePoint(1.0f, 2.5f, 0);
        mYRL_BuildCTCommand(c, p, e, table, 0);
    }, "CT", "01070000 0000803f 00002040", "aa");
    row("CN", [](auto c, auto p, auto e) {
        ConversionObject script(CONVERSION_SCRIPT, "Virtual Channel 1", 10, 0, 362);
        script.resize(2);
        mYRL_BuildCNCommand(c, p, e, script);
    }, "CN", "016a0200", "aa");
    row("DV", [](auto c, auto p, auto e) {
        // A schedule of 48 entries with only entries 8 and 9 set; block 1 sends entries 8 to 15,
        // so the six unset ones follow the two set values.
        CustomSchedule schedule(48);
        schedule.setEntry(8, 3600);
        schedule.setEntry(9, 43200);
        mYRL_BuildDVCommand(c, p, e, 0, 1, schedule);
    }, "DV", "00010000 00000e10 0000a8c0 ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff", "aa");
    row("DT", [](auto c, auto p, auto e) {
        Sdi12Record r;
        r.edited().powerValues = {{1, 2, 3, 4, 5}};
        r.edited().alwaysOn = 1;
        mSDI12_BuildDTCommand(c, p, e, r.edited());
    }, "DT", "0000803f 00000040 00004040 00008040 0000a040 01000000", "aa");
    row("DJ", onWorkingChannel(mSDI12_BuildDJCommand), "DJ",
        "02 00c9 09 12 31 30 32 01 0107 00 01 000000 0000c03f 000000c0", "aa");
    row("DK", onWorkingChannel(mSDI12_BuildDKCommand), "DK",
        "02000000 416972 00000000000000000000000000000000000000000000000000", "aa");
    row("DK unconfigured", [](auto c, auto p, auto e) {
        Sdi12Record r;
        // Only a name is set and the channel is otherwise unconfigured, so the builder sends an
        // empty text field instead of "Leftover".
        r.working(3).name = "Leftover";
        mSDI12_BuildDKCommand(c, p, e, &r.instrument, 3);
    }, "DK", "03000000 00000000000000000000000000000000000000000000000000000000", "aa");
    row("DM", onWorkingChannel(mSDI12_BuildDMCommand), "DM",
        "02010000 6465672e43 0000000000000000000000", "aa");
}

void tst_sdi12commands::builders()
{
    QFETCH(Builder, builder);
    const Built b = build(builder);
    QFETCH(QByteArray, payload);
    QTEST(b.code, "code");
    // Both sides are compared as spaced hex, so a failure prints the differing bytes readably.
    QCOMPARE(b.payload.toHex(' '), payload.toHex(' '));
    QTEST(b.expected, "expected");
}

void tst_sdi12commands::textFieldsAreCutAtACharacterBoundary_data()
{
    QTest::addColumn<bool>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    const QString thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    // Thirty ASCII characters are cut to the 28 bytes of the name field.
    QTest::newRow("name of 30 bytes") << true << thirty << thirty.left(28).toUtf8();
    // 27 bytes and a two-byte character: the character does not fit.
    QTest::newRow("name ending in a split character")
        << true << thirty.left(27) + QString::fromUtf8("\xc3\xa9") << (thirty.left(27).toUtf8() + QByteArray(1, '\0'));
    QTest::newRow("name of 28 bytes") << true << thirty.left(28) << thirty.left(28).toUtf8();
    // Leading and trailing blanks are trimmed before the text is placed in the field, and the rest
    // of the field is filled with zero bytes.
    QTest::newRow("trimmed name") << true << "  Air  " << (QByteArray("Air") + QByteArray(25, '\0'));
    // A unit has a 16-byte field, so 18 characters keep the first 16.
    QTest::newRow("unit of 18 bytes") << false << "abcdefghijklmnopqr" << QByteArray("abcdefghijklmnop");
    // Fifteen bytes plus a two-byte character make 17; the character would be split, so it is
    // dropped and one zero byte fills its place.
    QTest::newRow("unit ending in a split character")
        << false << "abcdefghijklmno" + QString::fromUtf8("\xc2\xb0") << (QByteArray("abcdefghijklmno") + '\0');
}

void tst_sdi12commands::textFieldsAreCutAtACharacterBoundary()
{
    QFETCH(bool, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    Sdi12Record r;
    // Only the field under test gets the row's text; the other field gets "x".
    sdi12test::configureChannel(r.working(0), name ? text : "x", name ? "x" : text);
    QByteArray code, payload, expected;
    if (name)
        mSDI12_BuildDKCommand(&code, &payload, &expected, &r.instrument, 0);
    else
        mSDI12_BuildDMCommand(&code, &payload, &expected, &r.instrument, 0);
    // The field keeps its width: 4 header bytes and 28 or 16 text bytes.
    QCOMPARE(payload.size(), name ? 32 : 20);
    QCOMPARE(payload.mid(4), field.leftJustified(name ? 28 : 16, '\0'));
}

void tst_sdi12commands::statusWordsMixEndianness()
{
    Sdi12Record r;
    dispatch(r, "sz",
             hex("00000006 01000000 02000000 100e0040 0001 0203 0405 0607") + floats({12.5f, 35.0f}));
    const SDI12LoggerConfiguration& c = r.readBack();
    QCOMPARE(c.statusFlags, 0x06000000);
    QCOMPARE(c.statusWord2, 1);
    QCOMPARE(c.statusWord3, 2);
    QCOMPARE(c.nextMeasurementWord, 0x40000E10);
    QCOMPARE(c.statusValues[0], quint16(1));
    QCOMPARE(c.statusValues[1], quint16(0x0203));
    QCOMPARE(c.statusValues[3], quint16(0x0607));
    QCOMPARE(c.busVoltage, 12.5f);
    QCOMPARE(c.busCurrent, 35.0f);
    // "zc" carries the same word most significant byte first.
    dispatch(r, "zc", hex("00000e10"));
    // 3600 is 0x0E10, which also forms the low half of the 0x40000E10 that "sz" produced from its
    // own byte order.
    QCOMPARE(r.readBack().nextMeasurementWord, 3600);
}

// Each payload is one byte short of what its parser needs, is shorter than its own length byte
// states, or is empty.
void tst_sdi12commands::shortRepliesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("sz of 31") << QByteArray("sz") << QByteArray(31, '\x11');
    QTest::newRow("rb of 35") << QByteArray("rb") << QByteArray(35, '\x00');
    QTest::newRow("ud shorter than it says") << QByteArray("ud") << hex("14030141");
    QTest::newRow("ud empty") << QByteArray("ud") << QByteArray();
    QTest::newRow("di of 23") << QByteArray("di") << QByteArray(23, '\x01');
    QTest::newRow("ds of 19") << QByteArray("ds") << QByteArray(19, '\x01');
    QTest::newRow("du of 35") << QByteArray("du") << QByteArray(35, '\x00');
    QTest::newRow("ce of 3") << QByteArray("ce") << hex("000384");
    QTest::newRow("zc of 3") << QByteArray("zc") << hex("000384");
    QTest::newRow("ca of 3") << QByteArray("ca") << hex("016a03");
    QTest::newRow("cb of 11") << QByteArray("cb") << QByteArray(11, '\x01');
    QTest::newRow("cc of 15") << QByteArray("cc") << QByteArray(15, '\x01');
    QTest::newRow("dg of 19") << QByteArray("dg") << QByteArray(19, '\x01');
    QTest::newRow("dl of 31") << QByteArray("dl") << QByteArray(31, '\x41');
    QTest::newRow("dn of 19") << QByteArray("dn") << QByteArray(19, '\x41');
    QTest::newRow("el without its value") << QByteArray("el") << hex("00000000");
    QTest::newRow("ua empty") << QByteArray("ua") << QByteArray();
    QTest::newRow("uc empty") << QByteArray("uc") << QByteArray();
}

void tst_sdi12commands::shortRepliesChangeNothing()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    Sdi12Record r;
    // Two fields are preset to 3 so that a parser writing a default value would be caught, not
    // just one writing reply data.
    r.readBack().alwaysOn = 3;
    r.readBack().dataWithCrc = 3;
    const int logged = logCount(r.instrument);
    dispatch(r, code.constData(), payload);
    // A refused reply still logs a line, and that line names the reply code.
    QVERIFY(logCount(r.instrument) > logged);
    QVERIFY(lastLogLine(r.instrument).contains(QString("Reply (%1) refused").arg(QString(code))));
    // Nothing of the record or the channels moved.
    QCOMPARE(r.readBack().alwaysOn, quint8(3));
    QCOMPARE(r.readBack().dataWithCrc, quint8(3));
    QCOMPARE(r.readBack().powerValues[0], 0.0f);
    QVERIFY(!r.readBack().powerValuesRead);
    QCOMPARE(r.readBack().configurationModeState, quint8(0));
    QCOMPARE(r.readBack().busInquiry()->complete, quint8(0));
    QCOMPARE(r.readBack().customSchedule.entry(0), -1);
    QCOMPARE(r.readBack().statusFlags, 0);
    QCOMPARE(r.readBack().nextMeasurementWord, 0);
    QCOMPARE(r.readBack().measurementInterval, 0u);
    QVERIFY(r.readBack().busInquiry()->resultBytes.isEmpty());
    // Every conversion object must still report -1 items, that is, it was never read back.
    for (const ConversionObject* object : r.readBack().conversionObjects)
        QCOMPARE(object->itemCount(), -1);
    for (int channel = 0; channel < 8; ++channel) {
        QVERIFY(!r.channel(channel).latestValueValid);
        QCOMPARE(r.channel(channel).latestValue, 0.0f);
        QCOMPARE(r.channel(channel).name, QString());
        QCOMPARE(r.channel(channel).unit, QString());
        QCOMPARE(r.channel(channel).alarmEnabled, quint8(0));
        QCOMPARE(r.channel(channel).type, quint8(CHANNEL_TYPE_NONE));
    }
}

void tst_sdi12commands::liveValuesMarkAllOnesInvalid()
{
    Sdi12Record r;
    const QByteArray nan = hex("0000c07f");
    // Channel 0 gets an all-ones word and channel 1 gets a NaN bit pattern; only the first is
    // marked invalid.
    dispatch(r, "rb", hex("0000 0000") + hex("ffffffff") + nan + floats({1.5f, -2.0f, 0, 0, 0, 7.25f}));
    QVERIFY(!r.channel(0).latestValueValid);
    QVERIFY(r.channel(1).latestValueValid);
    QVERIFY(std::isnan(r.channel(1).latestValue));
    QCOMPARE(r.channel(2).latestValue, 1.5f);
    QVERIFY(r.channel(2).latestValueValid);
    QCOMPARE(r.channel(3).latestValue, -2.0f);
    QCOMPARE(r.channel(7).latestValue, 7.25f);
    // Only eight values are sent, for channels 0 to 7, so channel 8 keeps its unread state.
    QVERIFY(!r.channel(8).latestValueValid);
}

void tst_sdi12commands::liveValuesBeyondTheListAreSkipped()
{
    Sdi12Record r;
    // Eight values start at channel 250, but the list holds 255 channels, so the values for 255,
    // 256 and 257 have no channel and are dropped.
    dispatch(r, "rb", hex("00fa 0000") + floats({250, 251, 252, 253, 254, 255, 256, 257}));
    for (int channel = 250; channel < 255; ++channel)
        QCOMPARE(r.channel(channel).latestValue, float(channel));
    QCOMPARE(r.instrument.channels.size(), 255);
    // The channel before the start is not touched.
    QCOMPARE(r.channel(249).latestValue, 0.0f);
}

void tst_sdi12commands::busResultTakesItsStatedLength_data()
{
    QTest::addColumn<QByteArray>("payload");
    // Each row sets the first byte of the reply and gives the number of leading payload bytes the
    // inquiry result must keep.
    QTest::addColumn<int>("kept");
    QByteArray forty(40, '\x07');
    forty[0] = char(50);
    QTest::newRow("byte 0 = 50") << forty << 36;
    QByteArray ten(10, '\x07');
    ten[0] = 0;
    QTest::newRow("byte 0 = 0") << ten << 10;
    QTest::newRow("byte 0 = 1") << hex("01030141") << 1;
    QTest::newRow("byte 0 = 4") << hex("04010142 9999") << 4;
}

void tst_sdi12commands::busResultTakesItsStatedLength()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, kept);
    Sdi12Record r;
    dispatch(r, "ud", payload);
    // The kept bytes are always a prefix of the payload; nothing is reordered or padded.
    QCOMPARE(r.readBack().busInquiry()->resultBytes, payload.left(kept));
}

void tst_sdi12commands::powerReplyOfTwentyBytesKeepsAlwaysOn()
{
    Sdi12Record r;
    r.readBack().alwaysOn = 7;
    QVERIFY(!r.readBack().powerValuesRead);
    // A 20-byte reply holds five power values and leaves alwaysOn as it was; the 21-byte reply
    // after it also sets alwaysOn from its last byte.
    dispatch(r, "ds", floats({1, 2, 3, 4, 5}));
    QVERIFY(r.readBack().powerValuesRead);
    QCOMPARE(r.readBack().powerValues[4], 5.0f);
    QCOMPARE(r.readBack().alwaysOn, quint8(7));
    dispatch(r, "ds", floats({1, 2, 3, 4, 6}) + hex("01"));
    QCOMPARE(r.readBack().powerValues[4], 6.0f);
    QCOMPARE(r.readBack().alwaysOn, quint8(1));
}

void tst_sdi12commands::hubIntervalIsWholeMinutes()
{
    Sdi12Record r;
    // The hub form is parsed by calling its own parser, because dispatching "ce" reaches the
    // logger parser shown below.
    const commsMessage hub = reply("ce", hex("0e0f 001e"));
    mSDI12_ProcessCEHubReply(&hub, &r.instrument, &r.readBack());
    QCOMPARE(r.readBack().measurementInterval, 59u);
    QCOMPARE(r.readBack().secondIntervalValue, 30);
    // The logger's own form is the 32-bit word.
    dispatch(r, "ce", hex("40000384"));
    QCOMPARE(r.readBack().measurementInterval, 0x40000384u);
}

void tst_sdi12commands::conversionObjectsAreReadBack()
{
    Sdi12Record r;
    // Defines object 362 as a script with three rows, so rows 0 to 2 can then be filled.
    dispatch(r, "ca", hex("016a 03 02"));
    const ConversionObject* script = r.readBack().conversionObjectAt(r.readBack().findConversionObject(362));
    QCOMPARE(script->kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(script->itemCount(), 3);
    dispatch(r, "cc", hex("016a 01 00 000101000000204000000000"));
    QCOMPARE(*script->scriptInstructionAt(1), hex("000101000000204000000000"));
    // A row beyond the list is ignored.
    dispatch(r, "cc", hex("016a 05 00 ffffffffffffffffffffffff"));
    QCOMPARE(script->itemCount(), 3);

    // Object 263 becomes a table of two points, and point 1 is then filled by a "cb" reply.
    dispatch(r, "ca", hex("0107 02 01"));
    const ConversionObject* table = r.readBack().conversionObjectAt(r.readBack().findConversionObject(263));
    QCOMPARE(table->itemCount(), 2);
    dispatch(r, "cb", hex("0107 01 00") + floats({4.0f, 40.5f}));
    QCOMPARE(table->tablePointAt(1)->input, 4.0f);
    QCOMPARE(table->tablePointAt(1)->output, 40.5f);
    // An undefined kind empties the object.
    dispatch(r, "ca", hex("0107 02 00"));
    QVERIFY(!table->isDefined());
    QCOMPARE(table->tablePointAt(0), nullptr);
}

void tst_sdi12commands::replyForAnUnknownObjectIsRefused()
{
    Sdi12Record r;
    // 999 matches none of the record's objects, so the reply is logged with that number and no
    // object becomes defined.
    dispatch(r, "ca", hex("03e7 03 02"));
    QVERIFY(lastLogLine(r.instrument).contains("no conversion object 999"));
    for (const ConversionObject* object : r.readBack().conversionObjects)
        QVERIFY(!object->isDefined());
}

// Each row is a "di" record for channel 4 together with the model text, interface text and type
// the channel should end up with.
void tst_sdi12commands::channelRecordLooksUpItsTexts_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<int>("type");
    QTest::newRow("generic SDI-12 device")
        << hex("04 0009 09 02 31 00 01 00 0000 00 01 000000 0000c03f 000000c0") << "SDI-12" << "SDI12" << 9;
    // The table has no channel at a measurement number's character.
    QTest::newRow("device channel beyond the table's")
        << hex("04 00c9 09 02 31 30 01 00 0000 00 01 000000 0000c03f 000000c0") << "SDI-12" << "UNKNOWN" << 9;
    QTest::newRow("virtual channel") << hex("04 000a 07 00 00 00 00 00 016a 00 00 000000 0000803f 00000000")
                                     << "Virtual Channel 1" << "internal" << 7;
    // An unconfigured channel keeps the texts it had.
    QTest::newRow("unconfigured") << hex("04 ffff ff ff ff ff 00 00 0000 00 00 000000 0000803f 00000000")
                                  << "kept model" << "kept interface" << 255;
}

void tst_sdi12commands::channelRecordLooksUpItsTexts()
{
    QFETCH(QByteArray, record);
    Sdi12Record r;
    // The channel is preloaded with texts so that the unconfigured row can show they are kept.
    r.channel(4).model = "kept model";
    r.channel(4).auxText = "kept interface";
    dispatch(r, "di", record);
    const InstrumentChannel& c = r.channel(4);
    QTEST(c.model, "model");
    QTEST(c.auxText, "interface");
    QTEST(int(c.type), "type");
    // Only the SDI-12 rows carry the sub-type, measurement characters and calibration checked
    // here; virtual rows carry the lookup table instead.
    if (c.type == 9) {
        QCOMPARE(c.subType, quint8(2));
        QCOMPARE(c.phyChan, quint8('1'));
        QCOMPARE(c.resultNumber, quint8(1));
        QVERIFY(c.userCalExists);
        QCOMPARE(c.userCalSlope, 1.5f);
        QCOMPARE(c.userCalIntercept, -2.0f);
    }
    if (c.type == 7)
        QCOMPARE(c.lookupTable, quint16(362));
}

void tst_sdi12commands::channelRepliesFillTheNamedChannel()
{
    Sdi12Record r;
    // All three replies name channel 6 in their header: the name is padded to 28 bytes, the unit
    // to 16, and the alarm reply carries four thresholds.
    dispatch(r, "dl", hex("06000000") + QByteArray("Soil Temperature_1").leftJustified(28, '\0'));
    dispatch(r, "dn", hex("06000000") + QByteArray("deg.C").leftJustified(16, '\0'));
    dispatch(r, "dg", hex("06 01 0000") + floats({40, 35, 5, 0}));
    const InstrumentChannel& c = r.channel(6);
    QCOMPARE(c.name, QString("Soil Temperature_1"));
    QCOMPARE(c.unit, QString("deg.C"));
    QCOMPARE(c.alarmEnabled, quint8(1));
    QCOMPARE(c.alarmHiThresholdHi, 40.0f);
    QCOMPARE(c.alarmHiThresholdLo, 35.0f);
    QCOMPARE(c.alarmLoThresholdHi, 5.0f);
    QCOMPARE(c.alarmLoThresholdLo, 0.0f);
}

void tst_sdi12commands::replyForAChannelBeyondTheListIsRefused()
{
    Sdi12Record r;
    // The list holds channels 0 to 254, so channel 255 is refused for both reply kinds and the
    // list does not grow to hold it.
    dispatch(r, "dl", hex("ff000000") + QByteArray("Nowhere").leftJustified(28, '\0'));
    QVERIFY(lastLogLine(r.instrument).contains("no channel 255"));
    dispatch(r, "di", hex("ff 0009 09 02 31 30 01 00 0000 00 01 000000 0000c03f 000000c0"));
    QVERIFY(lastLogLine(r.instrument).contains("no channel 255"));
    QCOMPARE(r.instrument.channels.size(), 255);
}

void tst_sdi12commands::scheduleBlocks_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("stored");
    QTest::newRow("block 2") << hex("00020000") << true;
    QTest::newRow("block 5") << hex("00050000") << true;
    QTest::newRow("block 6") << hex("00060000") << false;
    QTest::newRow("schedule 1") << hex("01020000") << false;
}

void tst_sdi12commands::scheduleBlocks()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, stored);
    Sdi12Record r;
    QByteArray items;
    // Items are 3600, 7200 and so on up to 25200 for items 0 to 6, and item 7 is -1.
    for (int i = 0; i < 8; ++i)
        items += GetByteArrayFromInt(i == 7 ? -1 : 3600 * (i + 1));
    dispatch(r, "du", header + items);
    const int block = quint8(header.at(1));
    // Blocks of eight entries: block 2 starts at 16 and block 5 at 40. For block 6 the check is
    // capped at 40, so it shows that block 6 did not overwrite the last stored block.
    const int first = qMin(block, 5) * 8;
    // The "schedule 1" row has block 2 but is not stored, so entry 16 stays -1.
    QCOMPARE(r.readBack().customSchedule.entry(first), stored ? 3600 : -1);
    QCOMPARE(r.readBack().customSchedule.entry(first + 6), stored ? 25200 : -1);
    QCOMPARE(r.readBack().customSchedule.entry(first + 7), -1);
    // Whatever the header, the schedule keeps its 48 entries and never grows.
    QCOMPARE(r.readBack().customSchedule.capacity(), 48);
}

void tst_sdi12commands::loggerOptions_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("crc");
    // A value of 5 is stored as 1, not as 5.
    QTest::newRow("on") << hex("00000000 05000000") << 1;
    QTest::newRow("off") << hex("00000000 00000000") << 0;
    QTest::newRow("another option") << hex("00000002 01000000") << 9;
}

void tst_sdi12commands::loggerOptions()
{
    QFETCH(QByteArray, payload);
    Sdi12Record r;
    // Preset to 9 so that the "another option" row, which must not touch the CRC flag, is told
    // apart from a reply that sets it to 0.
    r.readBack().dataWithCrc = 9;
    dispatch(r, "el", payload);
    QTEST(int(r.readBack().dataWithCrc), "crc");
}

void tst_sdi12commands::busStateReplies()
{
    Sdi12Record r;
    dispatch(r, "ua", hex("01"));
    QCOMPARE(r.readBack().configurationModeState, quint8(1));
    dispatch(r, "uc", hex("01"));
    QCOMPARE(r.readBack().busInquiry()->complete, quint8(1));
    // Only the value 1 counts as complete; 2 sets the flag back to 0.
    dispatch(r, "uc", hex("02"));
    QCOMPARE(r.readBack().busInquiry()->complete, quint8(0));
}

void tst_sdi12commands::repliesGoOnlyToTheLogger()
{
    // Every reply code must have a parser registered for the logger's device type.
    for (const QByteArray& code : sdi12ReplyCodes())
        QVERIFY2(hasReplyParser(quint8(code.at(0)), quint8(code.at(1)), DEVICE_TYPE_SDI12_LOGGER), code);
    Sdi12Record r;
    // The same reply sent to an instrument of another device type must not reach the logger
    // parser, so the state stays 0.
    r.instrument.deviceType = DEVICE_TYPE_GWN;
    dispatch(r, "ua", hex("01"));
    QCOMPARE(r.readBack().configurationModeState, quint8(0));
}

void tst_sdi12commands::replyWithoutARecordIsRefused()
{
    // The instrument is built by hand, without a logger record, so the parser finds no SDI-12
    // configuration and must refuse the reply with a log line.
    DeviceConnection connection;
    c_Instrument instrument;
    instrument.connection = &connection;
    instrument.deviceType = DEVICE_TYPE_SDI12_LOGGER;
    const commsMessage message = reply("sz", QByteArray(32, '\x01'));
    ProcessCommsMessage(&message, &instrument);
    QVERIFY(lastLogLine(instrument).contains("no SDI-12 configuration"));
}

QTEST_MAIN(tst_sdi12commands)
#include "tst_sdi12commands.moc"

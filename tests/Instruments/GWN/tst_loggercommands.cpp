// The logger's and gauge's records, builders and parsers, as tables of
// byte-exact payloads and of replies with what they leave in the records.
#include "loggertestsupport.h"

#include "Communications/conversionobject.h"
#include "Communications/instrumentcommands.h"
#include "Instruments/GWN/Comms/gwncommands.h"
#include "Instruments/ZOLT/Comms/zoltcommands.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>

using loggertest::GwnRig;
using loggertest::ZoltRig;

namespace {

// The three outputs of one builder call: command code, payload and the reply code it expects.
struct Built
{
    QByteArray code;
    QByteArray payload;
    QByteArray expected;
};
using Build = std::function<void(Built&)>;

QByteArray floatBytes(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, 4);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((bits >> shift) & 0xFF));
    return bytes;
}

ConversionObject tableObject()
{
    // The last argument is the size field: the CR row shows it as "0003" between the padded name
    // and unit.
    ConversionObject table(CONVERSION_TABLE, "Flow", 0, 0, 3);
    table.unit = "l/h";
    table.addTablePoint(0, 0);
    table.addTablePoint(-12.5f, 1000);
    table.addTablePoint(250, 40);
    return table;
}

ConversionObject scriptObject()
{
    ConversionObject script(CONVERSION_SCRIPT, "Doubled", 0, 0, 1);
    script.unit = "mV";
    // Explicit lengths are needed because the instructions hold zero bytes, where a plain char
    // pointer would stop.
    script.addScriptInstruction(QByteArray("\x01\x02\x00\x00zzzzzzzz", 12));
    script.addScriptInstruction(QByteArray("\x03\x04\x05\x06yyyyyyyy", 12));
    return script;
}

} // namespace

// Lets the data table store and QFETCH return the std::function.
Q_DECLARE_METATYPE(Build)

class tst_loggercommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered once for the whole run, before any test feeds a reply.
        registerGwnReplyParsers();
        registerZoltReplyParsers();
    }
    // Resets the default locale before each test, because realsFollowTheDecimalComma and
    // gwnLiveReplies switch it to German; cleanupTestCase restores it after the last.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // Records.
    void gwnChannelDescription_data();
    void gwnChannelDescription();
    void conversionSetsAreRebuiltByCount();
    void gaugeMeasurementNames();
    void freshRecordHasNoInputWord();

    // Builders.
    void builders_data();
    void builders();
    void realsFollowTheDecimalComma();
    void longNamesAreCutAtACharacterBoundary_data();
    void longNamesAreCutAtACharacterBoundary();
    void gaugeModelBlocks();

    // Parsers.
    void modeReplies();
    void gwnChannelCountReply();
    void sharedReplies();
    void conversionHeaders();
    void rowsAreAddedOnce();
    void channelConversionReply();
    void calibrationReply();
    void gwnLiveReplies();
    void resultReplies();
    void gaugeLiveAndModelReplies();
    void gaugeChannelRepliesAreDropped();
    void shortRepliesChangeNothing_data();
    void shortRepliesChangeNothing();
    void shortLiveRepliesLeaveNoStaleValidValue_data();
    void shortLiveRepliesLeaveNoStaleValidValue();
};

void tst_loggercommands::gwnChannelDescription_data()
{
    // With 5 tables and 3 scripts, positions 0 to 4 are tables and 5 to 7 scripts. The other rows
    // use special codes (10, 11, 250, 251) or unknown ones.
    QTest::addColumn<int>("conversion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("rawUnit");
    QTest::addColumn<int>("type");
    QTest::newRow("table 3") << 3 << "Channel 3 (Flow)" << "l/h" << "mV" << 0;
    QTest::newRow("script 5") << 5 << "Channel 3 (Script)" << "" << "mV" << 0;
    // The temperature code alone gives type 4 and a raw unit of "--".
    QTest::newRow("temperature") << 10 << "Channel 3 (Temperature)" << "deg.C" << "--" << 4;
    QTest::newRow("thermistor") << 11 << "Channel 3 (Thermistor)" << "deg.C" << "mV" << 0;
    QTest::newRow("millivolts") << 251 << "Channel 3 (mV)" << "mV" << "mV" << 0;
    QTest::newRow("disabled") << 250 << "Channel 3 (Disabled)" << "" << "" << 254;
    // 77 reads as disabled, unlike 9, which is past the set but still reads as an unknown
    // conversion.
    QTest::newRow("unknown") << 77 << "Channel 3 (Disabled)" << "" << "" << 254;
    // Three scripts: positions 8 and 9 do not exist.
    QTest::newRow("past the set") << 9 << "Channel 3 (Unknown conversion)" << "" << "mV" << 0;
}

void tst_loggercommands::gwnChannelDescription()
{
    QFETCH(int, conversion);
    GWNConfiguration record(nullptr);
    // Object 3's name and unit are padded on both sides, so the expected "Flow" and "l/h" show
    // that they are trimmed. Channel index 2 is named "Channel 3".
    record.tableCount = 5;
    record.scriptCount = 3;
    record.resetConversionObjects();
    record.conversionObjects[3]->name = "  Flow  ";
    record.conversionObjects[3]->unit = " l/h ";
    record.conversionObjects[5]->name = "Script";
    InstrumentChannel channel;
    channel.conversionIndex = quint16(conversion);
    record.setChannelDescription(&channel, 2);
    QTEST(channel.name, "name");
    QTEST(channel.unit, "unit");
    QTEST(channel.rawunit, "rawUnit");
    QTEST(int(channel.type), "type");
}

void tst_loggercommands::conversionSetsAreRebuiltByCount()
{
    // Two resets in a row: the second must rebuild the set from the counts, not keep the object
    // that gained a point.
    ZOLTConfiguration record(nullptr);
    record.tableCount = 5;
    record.scriptCount = 3;
    record.resetConversionObjects();
    record.conversionObjects[0]->addTablePoint(1, 2);
    record.resetConversionObjects();
    QCOMPARE(record.conversionObjects.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const ConversionObject* object = record.conversionObjects.at(i);
        QCOMPARE(object->kind, quint8(i < 5 ? CONVERSION_TABLE : CONVERSION_SCRIPT));
        // Scripts restart their index at 0: object 5 is script 0. Default names end in a space,
        // while models do not.
        QCOMPARE(object->conversionIndex, quint16(i < 5 ? i : i - 5));
        QCOMPARE(object->name, QString(i < 5 ? "Table " : "Script "));
        QCOMPARE(object->model, QString(i < 5 ? "Table" : "Script"));
        QCOMPARE(object->itemCount(), 0);
    }
}

void tst_loggercommands::gaugeMeasurementNames()
{
    ZOLTConfiguration record(nullptr);
    // Index 0 to 9 picks the name; only the first two are type 0 with user calibration available,
    // the rest are type 4, and the unit is never touched.
    const QStringList names = {"D1 (DBH0B)",      "D2 (Xylem)",        "Stem Circumference", "Stem Diameter",
                               "Xylem Diameter",  "Phloem",            "Inverted Phloem",    "Max Stem Diameter",
                               "Min Stem Diameter", "Max Daily Shrinkage"};
    for (int i = 0; i < 10; ++i) {
        InstrumentChannel channel;
        channel.unit = "kept";
        record.setChannelMeasurementType(&channel, i);
        QCOMPARE(channel.name, names.at(i));
        QCOMPARE(int(channel.type), i < 2 ? 0 : 4);
        QCOMPARE(channel.userCalAvailable, i < 2);
        QCOMPARE(channel.unit, QString("kept"));
    }
    // Index 10 is past the table: the name is kept and the type becomes 254.
    InstrumentChannel other;
    other.name = "kept";
    record.setChannelMeasurementType(&other, 10);
    QCOMPARE(other.name, QString("kept"));
    QCOMPARE(int(other.type), 254);
}

void tst_loggercommands::freshRecordHasNoInputWord()
{
    GWNConfiguration record(nullptr);
    QVERIFY(!record.inputConfigurationReported);
    QCOMPARE(record.inputConfiguration, quint16(0));
    // The conversion set stays empty until resetConversionObjects builds it from the counts.
    QVERIFY(record.conversionObjects.isEmpty());
}

// --- builders ---

void tst_loggercommands::builders_data()
{
    // Each row holds a builder closure and its three expected outputs. Reads expect their own code
    // in lower case; writes, and ZA, expect "aa".
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    // The payload is passed as a QByteArray so that binary rows built with explicit lengths keep
    // their zero bytes.
    auto add = [](const char* name, Build build, const char* code, const QByteArray& payload, const char* expected) {
        QTest::newRow(name) << build << QByteArray(code) << payload << QByteArray(expected);
    };
    add("CA", [](Built& b) { mInstrument_BuildCACommand(&b.code, &b.payload, &b.expected); }, "CA", "", "ca");
    add("CC", [](Built& b) { mInstrument_BuildCCCommand(&b.code, &b.payload, &b.expected); }, "CC", "", "cc");
    add("CZ", [](Built& b) { mInstrument_BuildCZCommand(&b.code, &b.payload, &b.expected); }, "CZ", "", "cz");
    add("C1", [](Built& b) { mInstrument_BuildC1Command(&b.code, &b.payload, &b.expected); }, "C1", "", "c1");
    add("OB", [](Built& b) { mInstrument_BuildOBCommand(&b.code, &b.payload, &b.expected); }, "OB", "", "ob");
    add("ZA", [](Built& b) { mInstrument_BuildZACommand(&b.code, &b.payload, &b.expected); }, "ZA", "", "aa");
    // Numeric arguments go as four zero-padded decimal digits: 3 gives "0003", and CI 1 11 gives
    // "00010011".
    add("CE 3", [](Built& b) { mInstrument_BuildCECommand(&b.code, &b.payload, &b.expected, 3); }, "CE", "0003", "ce");
    add("CF 2 7", [](Built& b) { mInstrument_BuildCFCommand(&b.code, &b.payload, &b.expected, 2, 7); }, "CF",
        "00020007", "cf");
    add("CH 1", [](Built& b) { mInstrument_BuildCHCommand(&b.code, &b.payload, &b.expected, 1); }, "CH", "0001", "ch");
    add("CI 1 11", [](Built& b) { mInstrument_BuildCICommand(&b.code, &b.payload, &b.expected, 1, 11); }, "CI",
        "00010011", "ci");
    add("CG 12", [](Built& b) { mInstrument_BuildCGCommand(&b.code, &b.payload, &b.expected, 12); }, "CG", "0012",
        "cg");
    // Channel 3 goes after a "UR" prefix as two digits.
    add("TL 3", [](Built& b) { mInstrument_BuildTLCommand(&b.code, &b.payload, &b.expected, 3); }, "TL", "UR03", "tl");
    add("RZ 9", [](Built& b) { mInstrument_BuildRZCommand(&b.code, &b.payload, &b.expected, 9); }, "RZ", "0009", "rz");
    // Name padded to 16 bytes, size as four digits, unit padded to 16: 36 bytes in all.
    add("CR", [](Built& b) { mInstrument_BuildCRCommand(&b.code, &b.payload, &b.expected, tableObject()); }, "CR",
        "Flow            0003l/h             ", "aa");
    // The point is written at row 7 of a table resized to 8. Payload: input "-000012.5000" and
    // output "0001000.0000", twelve characters each with four decimals, then index "0002" and row
    // "0007".
    add("CS -12.5 1000", [](Built& b) {
        ConversionObject table = tableObject();
        table.conversionIndex = 2;
        table.resize(8);
        table.setTablePoint(-12.5f, 1000, 7);
        mInstrument_BuildCSCommand(&b.code, &b.payload, &b.expected, table, 7);
    }, "CS", "-000012.50000001000.000000020007", "aa");
    add("CT", [](Built& b) { mInstrument_BuildCTCommand(&b.code, &b.payload, &b.expected, tableObject()); }, "CT",
        "00030003", "aa");
    add("CW", [](Built& b) { mInstrument_BuildCWCommand(&b.code, &b.payload, &b.expected, tableObject()); }, "CW",
        "0003", "aa");
    add("CU", [](Built& b) { mInstrument_BuildCUCommand(&b.code, &b.payload, &b.expected); }, "CU", "", "aa");
    add("CL", [](Built& b) { mInstrument_BuildCLCommand(&b.code, &b.payload, &b.expected, scriptObject()); }, "CL",
        "Doubled         0001mV              ", "aa");
    // The 12 raw bytes of instruction 1, the second one, lead the payload, followed by two
    // four-digit fields.
    add("CM", [](Built& b) { mInstrument_BuildCMCommand(&b.code, &b.payload, &b.expected, scriptObject(), 1); }, "CM",
        QByteArray("\x03\x04\x05\x06yyyyyyyy00010001", 20), "aa");
    add("CN", [](Built& b) { mInstrument_BuildCNCommand(&b.code, &b.payload, &b.expected, scriptObject()); }, "CN",
        "00010002", "aa");
    add("CK", [](Built& b) { mInstrument_BuildCKCommand(&b.code, &b.payload, &b.expected, scriptObject()); }, "CK",
        "0001", "aa");
    add("CO", [](Built& b) { mInstrument_BuildCOCommand(&b.code, &b.payload, &b.expected); }, "CO", "", "aa");
    // Interval "0005" and live timing "0200", then delayed start, suspend start and suspend stop
    // as eight digits each: "00000000", "00000000", "00099999".
    add("CP logger", [](Built& b) {
        GwnRig r;
        r.edited().measurementInterval = 5;
        r.edited().liveMeasurementTiming = 200;
        r.instrument.delayedStartTime = 0;
        r.instrument.suspendStartTime = 0;
        r.instrument.suspendStopTime = 99999;
        mGWN_BuildCPCommand(&b.code, &b.payload, &b.expected, r.edited(), r.instrument);
    }, "CP", "00050200000000000000000000099999", "aa");
    // Interval "0255", live interval "0010", delayed start "00043200", then the suspend times left
    // unset come out as two fields of eight zeros.
    add("CP gauge", [](Built& b) {
        ZoltRig r;
        r.edited().measurementInterval = 255;
        r.edited().liveLoggingInterval = 10;
        r.instrument.delayedStartTime = 43200;
        mZOLT_BuildCPCommand(&b.code, &b.payload, &b.expected, r.edited(), r.instrument);
    }, "CP", "02550010000432000000000000000000", "aa");
    add("CY", [](Built& b) {
        GWNConfiguration edited(nullptr);
        edited.settlingTime = 5;
        edited.averagePoints = 4;
        edited.pointSpacing = 150;
        mGWN_BuildCYCommand(&b.code, &b.payload, &b.expected, edited);
    }, "CY", "000500040150", "aa");
    add("CX logger", [](Built& b) {
        GWNConfiguration edited(nullptr);
        // The logger sends its input word as eight upper-case hex digits: 0x3FF gives "000003FF".
        // The gauge row sends the channel count in four decimal digits instead.
        edited.inputConfiguration = 0x3FF;
        mGWN_BuildCXCommand(&b.code, &b.payload, &b.expected, edited);
    }, "CX", "000003FF", "aa");
    add("CX gauge", [](Built& b) {
        ZOLTConfiguration edited(nullptr);
        edited.channelCount = 10;
        mZOLT_BuildCXCommand(&b.code, &b.payload, &b.expected, edited);
    }, "CX", "0010", "aa");
    add("C0 on", [](Built& b) {
        GWNConfiguration edited(nullptr);
        // true gives "0001"; the default, false, gives "0000".
        edited.negativeBuffering = true;
        mGWN_BuildC0Command(&b.code, &b.payload, &b.expected, edited);
    }, "C0", "0001", "aa");
    add("C0 off", [](Built& b) {
        ZOLTConfiguration edited(nullptr);
        mZOLT_BuildC0Command(&b.code, &b.payload, &b.expected, edited);
    }, "C0", "0000", "aa");
    add("SJ 5", [](Built& b) {
        GWNConfiguration edited(nullptr);
        edited.sdLoggingOptions = 5;
        mGWN_BuildSJCommand(&b.code, &b.payload, &b.expected, edited);
    }, "SJ", "0005", "aa");
    add("SJ 2748", [](Built& b) {
        ZOLTConfiguration edited(nullptr);
        // The options go as four lower-case hex digits: 2748 = 0xabc gives "0abc".
        edited.sdLoggingOptions = 2748;
        mZOLT_BuildSJCommand(&b.code, &b.payload, &b.expected, edited);
    }, "SJ", "0abc", "aa");
    add("CV", [](Built& b) {
        GwnRig r;
        // Two channels are added so that index 1 exists; the payload is the index "0001" followed
        // by that channel's conversion "0251".
        r.instrument.deviceChannels.append(new InstrumentChannel);
        r.instrument.deviceChannels.append(new InstrumentChannel);
        r.instrument.deviceChannels.at(1)->conversionIndex = 251;
        mInstrument_BuildCVCommand(&b.code, &b.payload, &b.expected, r.instrument, 1);
    }, "CV", "00010251", "aa");
    // The code steps by letter with the channel: RB for 0, and 'B' + 9 = 'K' gives RK for 9;
    // likewise RL + 9 gives RU. The payload stays empty.
    add("RB logger", [](Built& b) { mGWN_BuildRawValueCommand(&b.code, &b.payload, &b.expected, 0); }, "RB", "", "rb");
    add("RK logger", [](Built& b) { mGWN_BuildRawValueCommand(&b.code, &b.payload, &b.expected, 9); }, "RK", "", "rk");
    add("RL logger", [](Built& b) { mGWN_BuildValueAndUnitCommand(&b.code, &b.payload, &b.expected, 0); }, "RL", "",
        "rl");
    add("RU logger", [](Built& b) { mGWN_BuildValueAndUnitCommand(&b.code, &b.payload, &b.expected, 9); }, "RU", "",
        "ru");
    // The gauge puts the channel or block in a four-byte little-endian word: 2 gives 02 00 00 00.
    add("RB gauge 2", [](Built& b) { mZOLT_BuildRBCommand(&b.code, &b.payload, &b.expected, 2); }, "RB",
        QByteArray("\x02\x00\x00\x00", 4), "rb");
    add("TR 3", [](Built& b) { mZOLT_BuildTRCommand(&b.code, &b.payload, &b.expected, 3); }, "TR",
        QByteArray("\x03\x00\x00\x00", 4), "tr");
    add("TS", [](Built& b) { mZOLT_BuildTSCommand(&b.code, &b.payload, &b.expected); }, "TS", "", "aa");
    add("TM 1", [](Built& b) {
        ZOLTConfiguration readBack(nullptr);
        readBack.calibrationChannel = 1;
        // The calibration channel 1 becomes "UR01".
        mZOLT_BuildTMCommand(&b.code, &b.payload, &b.expected, readBack);
    }, "TM", "UR01", "aa");
    add("TK 0", [](Built& b) {
        ZOLTConfiguration readBack(nullptr);
        readBack.calibrationIntercept = -1.5f;
        readBack.calibrationSlope = 1.02f;
        // After "UR00" come intercept and slope, twelve characters each with three decimals:
        // "-0000001.500" and "00000001.020". The channel is 0 because it is left unset.
        mZOLT_BuildTKCommand(&b.code, &b.payload, &b.expected, readBack);
    }, "TK", "UR00-0000001.50000000001.020", "aa");
    add("TO", [](Built& b) { mZOLT_BuildTOCommand(&b.code, &b.payload, &b.expected); }, "TO", "", "aa");
    // ZD always carries the fixed word 1.
    add("ZD", [](Built& b) { mZOLT_BuildZDCommand(&b.code, &b.payload, &b.expected); }, "ZD",
        QByteArray("\x01\x00\x00\x00", 4), "aa");
}

void tst_loggercommands::builders()
{
    QFETCH(Build, build);
    // Every field starts as "old", so a builder that leaves one untouched fails, including the
    // rows where it must be cleared to empty.
    Built built{"old", "old", "old"};
    build(built);
    QTEST(built.code, "code");
    QTEST(built.payload, "payload");
    QTEST(built.expected, "expected");
}

void tst_loggercommands::realsFollowTheDecimalComma()
{
    // The same CS and TK fields as in the builder rows, written with the German decimal comma; the
    // row here is 1, so it ends "0001".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QByteArray code, payload, expected;
    ConversionObject table = tableObject();
    table.conversionIndex = 2;
    mInstrument_BuildCSCommand(&code, &payload, &expected, table, 1);
    QCOMPARE(payload, QByteArray("-000012,50000001000,000000020001"));
    ZOLTConfiguration readBack(nullptr);
    readBack.calibrationIntercept = -1.5f;
    readBack.calibrationSlope = 1.02f;
    mZOLT_BuildTKCommand(&code, &payload, &expected, readBack);
    QCOMPARE(payload, QByteArray("UR00-0000001,50000000001,020"));
}

void tst_loggercommands::longNamesAreCutAtACharacterBoundary_data()
{
    QTest::addColumn<QString>("name");
    // The name field is 16 bytes, cut at a UTF-8 character boundary and padded with spaces.
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("short") << "Flow" << QByteArray("Flow            ");
    QTest::newRow("exactly 16") << "ABCDEFGHIJKLMNOP" << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("longer") << "ABCDEFGHIJKLMNOPQRS" << QByteArray("ABCDEFGHIJKLMNOP");
    // "ü" takes two bytes and would straddle the 16th.
    QTest::newRow("two-byte character at the edge") << QString("aaaaaaaaaaaaaaa\u00fcb")
                                                      << QByteArray("aaaaaaaaaaaaaaa ");
    // "°" is two bytes, "C" one, and each "€" three: 2 + 1 + 4 × 3 = 15 bytes, so the fifth "€" is
    // dropped and one space pads the field.
    QTest::newRow("three-byte characters") << QString("\u00b0C\u20ac\u20ac\u20ac\u20ac\u20ac")
                                             << QByteArray("\xc2\xb0" "C" "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                                                           " ");
}

void tst_loggercommands::longNamesAreCutAtACharacterBoundary()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, field);
    ConversionObject table(CONVERSION_TABLE, name, 0, 0, 1);
    // The same string goes in as name and unit, so both 16-byte fields must come out identical.
    table.unit = name;
    QByteArray code, payload, expected;
    mInstrument_BuildCRCommand(&code, &payload, &expected, table);
    QCOMPARE(payload.size(), 36);
    QCOMPARE(payload.left(16), field);
    QCOMPARE(payload.mid(16, 4), QByteArray("0001"));
    QCOMPARE(payload.mid(20), field);
    // The cut field must also decode back to the same text, which a split character would spoil.
    QVERIFY(QString::fromUtf8(payload.left(16)).trimmed() == QString::fromUtf8(field).trimmed());
}

void tst_loggercommands::gaugeModelBlocks()
{
    ZOLTConfiguration edited(nullptr);
    edited.fitModel = 1;
    edited.d1Slope = 1.5f;
    edited.d2Offset = -2.0f;
    edited.d1Coefficients[7] = 3.0f;
    edited.d2Coefficients[0] = 4.0f;
    edited.startingStemDiameter = 150.25f;
    edited.startingBarkDepth = 3.5f;
    // Block sizes: 4 header bytes, then 4, 8, 8 and 2 little-endian floats.
    const int sizes[] = {20, 36, 36, 12};
    for (int block = 0; block < 4; ++block) {
        QByteArray code, payload, expected;
        mZOLT_BuildTQCommand(&code, &payload, &expected, edited, block);
        QCOMPARE(code, QByteArray("TQ"));
        QCOMPARE(expected, QByteArray("aa"));
        QCOMPARE(payload.size(), sizes[block]);
        // Byte 0 is the block number; byte 1 carries fitModel in block 0 only.
        QCOMPARE(int(payload.at(0)), block);
        QCOMPARE(int(payload.at(1)), block == 0 ? 1 : 0);
    }
    QByteArray code, payload, expected;
    mZOLT_BuildTQCommand(&code, &payload, &expected, edited, 0);
    // Block 0 holds d1Slope at offset 4 and d2Offset at 16; block 1 holds d1 coefficient 7 at 4 +
    // 7 × 4 = 32; block 2 starts with the d2 coefficients; block 3 holds diameter and bark depth.
    QCOMPARE(payload.mid(4, 4), floatBytes(1.5f));
    QCOMPARE(payload.mid(16, 4), floatBytes(-2.0f));
    mZOLT_BuildTQCommand(&code, &payload, &expected, edited, 1);
    QCOMPARE(payload.mid(32, 4), floatBytes(3.0f));
    mZOLT_BuildTQCommand(&code, &payload, &expected, edited, 2);
    QCOMPARE(payload.mid(4, 4), floatBytes(4.0f));
    mZOLT_BuildTQCommand(&code, &payload, &expected, edited, 3);
    QCOMPARE(payload.mid(4), floatBytes(150.25f) + floatBytes(3.5f));
}

// --- parsers ---

void tst_loggercommands::modeReplies()
{
    GwnRig logger;
    // Eight bytes give interval 15 and timing 200; with no delayed-start fields the instrument
    // reads as having none.
    logger.receive("cc", "00150200");
    QCOMPARE(logger.readBack().measurementInterval, 15);
    QCOMPARE(logger.readBack().liveMeasurementTiming, 200);
    QCOMPARE(logger.instrument.delayedStartTime, NO_DELAYED_START);
    // 32 bytes: "0255", "0001", then delayed start 43200, suspend start 36000 and suspend stop
    // 72000, eight digits each.
    logger.receive("cc", "02550001000432000003600000072000");
    QCOMPARE(logger.readBack().measurementInterval, 255);
    QCOMPARE(logger.instrument.delayedStartTime, 43200);
    QCOMPARE(logger.instrument.suspendStartTime, 36000);
    QCOMPARE(logger.instrument.suspendStopTime, 72000);

    ZoltRig gauge;
    // Sixteen bytes: "0255", live interval "0010", then one eight-digit field.
    gauge.receive("cc", "0255001000099999");
    QCOMPARE(gauge.readBack().liveLoggingInterval, 10);
    // The delayed-start fields are incomplete: only the mode is taken.
    QCOMPARE(gauge.instrument.delayedStartTime, NO_DELAYED_START);
}

void tst_loggercommands::gwnChannelCountReply()
{
    GwnRig r;
    // The type is set to 0 first so the change to 255 made by the reply shows.
    r.channel(3).type = 0;
    r.receive("ca", "0010");
    QCOMPARE(r.readBack().channelCount, 10);
    QVERIFY(!r.readBack().inputConfigurationReported);
    // A four-byte reply gives the count only, so no input word is marked as reported.
    QCOMPARE(r.readBack().inputConfiguration, quint16(0));
    QCOMPARE(int(r.channel(3).type), 255);
    // The eight-byte form adds the input word in hex: "03ff" is 0x3FF.
    r.receive("ca", "000503ff");
    QCOMPARE(r.readBack().channelCount, 5);
    QVERIFY(r.readBack().inputConfigurationReported);
    QCOMPARE(r.readBack().inputConfiguration, quint16(0x3FF));

    ZoltRig gauge;
    gauge.channel(3).type = 4;
    // The gauge's count is two digits, and its channel types are left as they were.
    gauge.receive("ca", "10");
    QCOMPARE(gauge.readBack().channelCount, 10);
    QCOMPARE(int(gauge.channel(3).type), 4);
}

void tst_loggercommands::sharedReplies()
{
    // The same reply sequence is run on each device type, checked through the shared
    // LoggerFamilyConfiguration base.
    for (const int type : {int(DEVICE_TYPE_GWN), int(DEVICE_TYPE_ZOLT)}) {
        GwnRig gwn;
        ZoltRig zolt;
        auto receive = [&](const QByteArray& code, const QByteArray& payload) {
            type == DEVICE_TYPE_GWN ? gwn.receive(code, payload) : zolt.receive(code, payload);
        };
        // The cast makes both branches of the conditional the same base reference; the gauge's
        // record converts implicitly.
        LoggerFamilyConfiguration& record = type == DEVICE_TYPE_GWN
                                                ? static_cast<LoggerFamilyConfiguration&>(gwn.readBack())
                                                : zolt.readBack();
        receive("cz", "000500040150");
        QCOMPARE(record.settlingTime, 5);
        QCOMPARE(record.averagePoints, 4);
        QCOMPARE(record.pointSpacing, 150);
        // Only "0001" sets negative buffering; "0002" clears it.
        receive("c1", "0001");
        QVERIFY(record.negativeBuffering);
        receive("c1", "0002");
        QVERIFY(!record.negativeBuffering);
        // Board capabilities and SD options are read as hex: "00A5" gives 0xA5, and "0abc" gives
        // 2748.
        receive("ob", "00A5");
        QCOMPARE(record.boardCapabilities, 0xA5u);
        receive("si", "0abc");
        QCOMPARE(record.sdLoggingOptions, 2748u);
        // Bytes 04 01 00 04 read little-endian give 0x04000104.
        receive("sz", QByteArray("\x04\x01\x00\x04", 4));
        QCOMPARE(record.statusFlags, 0x04000104u);
        // Eight digits give the next measurement, four bytes are skipped, and eight more give
        // suspendedUntil.
        receive("zc", "00000065xxxx00037800");
        QCOMPARE(record.nextMeasurementIn, 65);
        QCOMPARE(record.suspendedUntil, 37800);
        // An unreadable first field gives 2147483647, the int maximum, while "99999999" is taken
        // as it stands.
        receive("zc", "abcdefgh    99999999");
        QCOMPARE(record.nextMeasurementIn, 2147483647);
        QCOMPARE(record.suspendedUntil, 99999999);
    }
}

void tst_loggercommands::conversionHeaders()
{
    GwnRig r;
    GWNConfiguration& record = r.readBack();
    // Ten objects: positions 0 to 4 are tables and 5 to 9 scripts; currentObject chooses which one
    // a header reply fills.
    record.tableCount = 5;
    record.scriptCount = 5;
    record.resetConversionObjects();
    record.currentObject = 2;
    record.conversionObjects[2]->modified = 1;
    // Name and unit are trimmed on both sides and the size is read from "0003". Kind and index
    // come from the object's position, not the reply, and the modified flag is cleared.
    r.receive("ce", "  Flow          0003 l/h            ");
    const ConversionObject* table = record.conversionObjects.at(2);
    QCOMPARE(table->name, QString("Flow"));
    QCOMPARE(table->unit, QString("l/h"));
    QCOMPARE(table->size, quint8(3));
    QCOMPARE(table->kind, quint8(CONVERSION_TABLE));
    QCOMPARE(table->conversionIndex, quint16(2));
    QCOMPARE(table->modified, quint8(0));

    record.currentObject = 6;
    // A size of 255 gives the name "--", an empty unit and a size of 0, whatever the text. Object
    // 6 is script index 1.
    r.receive("ch", QByteArray("Anything        0255Whatever        "));
    const ConversionObject* script = record.conversionObjects.at(6);
    QCOMPARE(script->name, QString("--"));
    QCOMPARE(script->unit, QString());
    QCOMPARE(script->size, quint8(0));
    QCOMPARE(script->kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(script->conversionIndex, quint16(1));

    // A cursor past the set is refused.
    record.currentObject = 10;
    // Cursor 10 equals the set size; the header is refused and one log entry is added.
    const int logged = r.logCount();
    r.receive("ce", QByteArray(36, ' '));
    QCOMPARE(r.logCount(), logged + 1);
}

void tst_loggercommands::rowsAreAddedOnce()
{
    ZoltRig r;
    ZOLTConfiguration& record = r.readBack();
    // Object 1 is a table and object 5 the first script.
    record.tableCount = 5;
    record.scriptCount = 5;
    record.resetConversionObjects();
    record.currentObject = 1;
    record.currentRow = 0;
    r.receive("cf", "   -12.5000  1000.0000");
    QCOMPARE(record.conversionObjects.at(1)->itemCount(), 0); // 22 bytes: short
    // A full row is two twelve-character reals, 24 bytes; the same row at the same currentRow is
    // stored once.
    r.receive("cf", "    -12.5000   1000.0000");
    r.receive("cf", "    -12.5000   1000.0000"); // repeated after a lost acknowledgement
    QCOMPARE(record.conversionObjects.at(1)->itemCount(), 1);
    QCOMPARE(record.conversionObjects.at(1)->tablePointAt(0)->input, -12.5f);
    QCOMPARE(record.conversionObjects.at(1)->tablePointAt(0)->output, 1000.0f);
    // Moving currentRow on lets the next row append.
    record.currentRow = 1;
    r.receive("cf", "      2.0000      3.0000");
    QCOMPARE(record.conversionObjects.at(1)->itemCount(), 2);

    record.currentObject = 5;
    record.currentRow = 0;
    // A script row is 12 raw bytes; a repeat at the same row is likewise stored once.
    r.receive("ci", QByteArray("\x01\x02\x00\x00zzzzzzzz", 12));
    r.receive("ci", QByteArray("\x01\x02\x00\x00zzzzzzzz", 12));
    QCOMPARE(record.conversionObjects.at(5)->itemCount(), 1);
    QCOMPARE(*record.conversionObjects.at(5)->scriptInstructionAt(0), QByteArray("\x01\x02\x00\x00zzzzzzzz", 12));
}

void tst_loggercommands::channelConversionReply()
{
    GwnRig r;
    GWNConfiguration& record = r.readBack();
    record.tableCount = 5;
    record.scriptCount = 5;
    record.resetConversionObjects();
    record.conversionObjects[3]->name = "  Flow  ";
    record.conversionObjects[3]->unit = " l/h ";
    // The channel index "0002" and the conversion "0003" fill the description the same way
    // setChannelDescription does in gwnChannelDescription.
    r.receive("cg", "00020003");
    QCOMPARE(r.channel(2).conversionIndex, quint16(3));
    QCOMPARE(r.channel(2).name, QString("Channel 3 (Flow)"));
    QCOMPARE(r.channel(2).unit, QString("l/h"));
    QCOMPARE(r.channel(2).rawunit, QString("mV"));
    QCOMPARE(int(r.channel(2).type), 0);
    const int logged = r.logCount();
    // A channel index of 20 and an unreadable index each add one log entry.
    r.receive("cg", "00200003");
    r.receive("cg", "abcd0003");
    QCOMPARE(r.logCount(), logged + 2);
}

void tst_loggercommands::calibrationReply()
{
    ZoltRig r;
    auto calibration = [](const char* channel, const char* intercept, const char* slope) {
        // "UR", a two-digit channel, then intercept and slope right-justified to twelve characters
        // each.
        return "UR" + QByteArray(channel) + QByteArray(intercept).rightJustified(12) + QByteArray(slope).rightJustified(12);
    };
    r.receive("tl", calibration("01", "-0.250", "1.050"));
    QVERIFY(r.channel(1).userCalExists);
    QCOMPARE(r.channel(1).userCalIntercept, -0.25f);
    QCOMPARE(r.channel(1).userCalSlope, 1.05f);
    r.receive("tl", calibration("01", "0.000", "1.000"));
    // Intercept 0 with slope 1 counts as no user calibration.
    QVERIFY(!r.channel(1).userCalExists);
    QCOMPARE(r.channel(1).userCalSlope, 1.0f);
    QCOMPARE(r.channel(1).userCalIntercept, 0.0f);
    const int logged = r.logCount();
    // Channel 12 is refused with one log entry, and its slope keeps the default 1.
    r.receive("tl", calibration("12", "3.000", "2.000"));
    QCOMPARE(r.logCount(), logged + 1);
    QCOMPARE(r.channel(12).userCalSlope, 1.0f);
}

void tst_loggercommands::gwnLiveReplies()
{
    // The German locale makes "12,5" readable.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    GwnRig r;
    r.receive("rb", "12,5");
    QCOMPARE(r.channel(0).rawValue, 12.5f);
    QVERIFY(r.channel(0).latestValueValid);
    // "- -" means no reading: the raw value drops to 0 and the channel turns invalid.
    r.receive("rb", "- -");
    QCOMPARE(r.channel(0).rawValue, 0.0f);
    QVERIFY(!r.channel(0).latestValueValid);
    r.receive("rk", "7,25");
    QCOMPARE(r.channel(9).rawValue, 7.25f);

    r.receive("rl", "       3.25mV              ");
    QCOMPARE(r.channel(0).latestValue, 0.0f); // 27 bytes: short
    // The value field is twelve bytes and the unit sixteen, 28 in all.
    r.receive("rl", "        3.25l/h             ");
    QCOMPARE(r.channel(0).latestValue, 3.25f);
    QVERIFY(r.channel(0).latestValueValid);
    // The unit keeps its trailing spaces.
    QCOMPARE(r.channel(0).unit, QString("l/h             "));
    // Unlike rb, "- -" here keeps the earlier value and only turns the channel invalid.
    r.receive("rl", "        - - l/h             ");
    QCOMPARE(r.channel(0).latestValue, 3.25f);
    QVERIFY(!r.channel(0).latestValueValid);
    r.receive("ru", "       -1.5 mV              ");
    QCOMPARE(r.channel(9).latestValue, -1.5f);

    // The gauge reads "rl".."ru" the same way.
    ZoltRig gauge;
    // "rm" is 'L' + 1, so it reaches channel 1.
    gauge.receive("rm", "        0.75mm              ");
    QCOMPARE(gauge.channel(1).latestValue, 0.75f);
}

void tst_loggercommands::resultReplies()
{
    GwnRig logger;
    // The logger adds 10 to the index: "0002" fills channel 12's raw value and "0003" channel 13.
    logger.receive("rz", "0002      4.125        ");
    QCOMPARE(logger.channel(12).rawValue, 4.125f);
    QVERIFY(logger.channel(12).latestValueValid);
    logger.receive("rz", "0003        - -        ");
    QVERIFY(!logger.channel(13).latestValueValid);
    const int logged = logger.logCount();
    // Index 10 would be channel 20 and is refused with one log entry.
    logger.receive("rz", "0010      4.125        ");
    QCOMPARE(logger.logCount(), logged + 1);

    ZoltRig gauge;
    // The gauge writes index 2 to channel 2's result and does not set the channel valid; "- -" and
    // unreadable text give NaN.
    gauge.receive("rz", "0002      4.125        ");
    QCOMPARE(gauge.channel(2).resultValue, 4.125f);
    QVERIFY(!gauge.channel(2).latestValueValid);
    gauge.receive("rz", "0002        - -        ");
    QVERIFY(std::isnan(gauge.channel(2).resultValue));
    gauge.receive("rz", "0004      abc          ");
    QVERIFY(std::isnan(gauge.channel(4).resultValue));
}

void tst_loggercommands::gaugeLiveAndModelReplies()
{
    ZoltRig r;
    // Byte 0 is the channel, byte 1 the valid flag, and bytes 4 to 7 a little-endian float.
    r.receive("rb", QByteArray("\x03\x01\x00\x00", 4) + floatBytes(12.75f));
    QCOMPARE(r.channel(3).latestValue, 12.75f);
    QVERIFY(r.channel(3).latestValueValid);
    // A zero flag keeps the earlier value and turns the channel invalid.
    r.receive("rb", QByteArray("\x03\x00\x00\x00", 4) + floatBytes(99.0f));
    QCOMPARE(r.channel(3).latestValue, 12.75f);
    QVERIFY(!r.channel(3).latestValueValid);
    const int logged = r.logCount();
    // Channel byte 0x20 (32) is refused with one log entry.
    r.receive("rb", QByteArray("\x20\x01\x00\x00", 4) + floatBytes(1.0f));
    QCOMPARE(r.logCount(), logged + 1);

    // Block 0: the fit model in byte 1, then d1 slope, d1 offset, d2 slope and d2 offset.
    r.receive("tr", QByteArray("\x00\x01\x00\x00", 4) + floatBytes(1.01f) + floatBytes(-0.5f) + floatBytes(0.98f)
                        + floatBytes(0.25f));
    QCOMPARE(int(r.readBack().fitModel), 1);
    QCOMPARE(r.readBack().d1Slope, 1.01f);
    QCOMPARE(r.readBack().d1Offset, -0.5f);
    QCOMPARE(r.readBack().d2Slope, 0.98f);
    QCOMPARE(r.readBack().d2Offset, 0.25f);
    QByteArray coefficients = QByteArray("\x02\x00\x00\x00", 4);
    for (int i = 0; i < 8; ++i)
        coefficients += floatBytes(float(i) + 0.5f);
    // Block 2 fills only the d2 coefficients; the d1 set stays 0.
    r.receive("tr", coefficients);
    QCOMPARE(r.readBack().d2Coefficients[7], 7.5f);
    QCOMPARE(r.readBack().d1Coefficients[7], 0.0f);
    r.receive("tr", QByteArray("\x03\x00\x00\x00", 4) + floatBytes(152.5f) + floatBytes(3.25f));
    QCOMPARE(r.readBack().startingStemDiameter, 152.5f);
    QCOMPARE(r.readBack().startingBarkDepth, 3.25f);
    // A block of another number, and a block cut short, are refused.
    const int before = r.logCount();
    r.receive("tr", QByteArray("\x04\x00\x00\x00", 4) + floatBytes(1.0f));
    r.receive("tr", QByteArray("\x03\x00\x00\x00", 4) + floatBytes(1.0f));
    QCOMPARE(r.logCount(), before + 2);
    QCOMPARE(r.readBack().startingStemDiameter, 152.5f);
}

void tst_loggercommands::gaugeChannelRepliesAreDropped()
{
    // The gauge drops "cg" replies: conversion and name stay as they were.
    ZoltRig r;
    r.channel(2).name = "Stem Circumference";
    r.receive("cg", "00020003");
    QCOMPARE(r.channel(2).conversionIndex, quint16(0));
    QCOMPARE(r.channel(2).name, QString("Stem Circumference"));
}

void tst_loggercommands::shortRepliesChangeNothing_data()
{
    // Most payloads stop one byte short of the full reply, e.g. "cc" has 7 of 8 bytes; "ce" stops
    // in the unit, and "tr" sends only its header.
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    const int gwn = DEVICE_TYPE_GWN;
    const int zolt = DEVICE_TYPE_ZOLT;
    QTest::newRow("cc") << gwn << QByteArray("cc") << QByteArray("0015020");
    QTest::newRow("ca logger") << gwn << QByteArray("ca") << QByteArray("001");
    QTest::newRow("ca gauge") << zolt << QByteArray("ca") << QByteArray();
    QTest::newRow("cz") << zolt << QByteArray("cz") << QByteArray("00050004015");
    QTest::newRow("c1") << gwn << QByteArray("c1") << QByteArray("001");
    QTest::newRow("ob") << gwn << QByteArray("ob") << QByteArray("0A5");
    QTest::newRow("sz") << zolt << QByteArray("sz") << QByteArray("\x04\x01\x00", 3);
    QTest::newRow("zc") << gwn << QByteArray("zc") << QByteArray("00000065xxxx0003780");
    QTest::newRow("ce") << gwn << QByteArray("ce") << QByteArray("Flow            0003l/h");
    QTest::newRow("ci") << zolt << QByteArray("ci") << QByteArray("\x01\x02\x00\x00zzzzzzz", 11);
    QTest::newRow("cg") << gwn << QByteArray("cg") << QByteArray("0002000");
    QTest::newRow("tl") << zolt << QByteArray("tl") << QByteArray("UR01      -0.250       1.05");
    QTest::newRow("rz without its index") << gwn << QByteArray("rz") << QByteArray("000");
    QTest::newRow("rb gauge without its channel") << zolt << QByteArray("rb") << QByteArray();
    QTest::newRow("tr") << zolt << QByteArray("tr") << QByteArray("\x01\x00\x00\x00", 4);
}

void tst_loggercommands::shortRepliesChangeNothing()
{
    QFETCH(int, deviceType);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    GwnRig gwn;
    ZoltRig zolt;
    c_Instrument& instrument = deviceType == DEVICE_TYPE_GWN ? gwn.instrument : zolt.instrument;
    // The fields are reached through the shared base, so one check serves both device types.
    auto* record = instrument.configurationAs<LoggerFamilyConfiguration>();
    record->tableCount = 5;
    record->scriptCount = 5;
    record->resetConversionObjects();
    for (InstrumentChannel* channel : qAsConst(instrument.channels))
        channel->type = 0;
    // Every field a reply could reach, set apart from its default.
    record->measurementInterval = 7;
    record->channelCount = 7;
    record->settlingTime = 7;
    record->boardCapabilities = 7;
    record->statusFlags = 7;
    record->nextMeasurementIn = 7;
    record->negativeBuffering = true;
    // Each short reply must add exactly one log entry and change no field.
    const int logged = instrument.communicationsLog()->messageCount();
    commsMessage message;
    message.code = code;
    message.payload = payload;
    ProcessCommsMessage(&message, &instrument);
    QCOMPARE(instrument.communicationsLog()->messageCount(), logged + 1);
    QCOMPARE(record->measurementInterval, 7);
    QCOMPARE(record->channelCount, 7);
    QCOMPARE(record->settlingTime, 7);
    QCOMPARE(record->boardCapabilities, 7u);
    QCOMPARE(record->statusFlags, 7u);
    QCOMPARE(record->nextMeasurementIn, 7);
    QVERIFY(record->negativeBuffering);
    // Conversion objects still carry their default names and no items, so no header or row was
    // taken.
    for (const ConversionObject* object : qAsConst(record->conversionObjects)) {
        QCOMPARE(object->itemCount(), 0);
        QVERIFY(object->name.startsWith(object->isTable() ? "Table" : "Script"));
    }
    // Types stay 0, not the 255 a full "ca" sets; raw values stay 0 and slopes 1.
    for (InstrumentChannel* channel : qAsConst(instrument.channels)) {
        QCOMPARE(int(channel->type), 0);
        QCOMPARE(channel->rawValue, 0.0f);
        QCOMPARE(channel->userCalSlope, 1.0f);
    }
}

void tst_loggercommands::shortLiveRepliesLeaveNoStaleValidValue_data()
{
    // Each row names the channel the reply addresses and which of its three values to read back.
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("field");    // the value the reply writes: value, raw or result
    QTest::addColumn<QString>("expected"); // "nan", "kept" (the earlier 5) or a number
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("unit");
    const int gwn = DEVICE_TYPE_GWN;
    const int zolt = DEVICE_TYPE_ZOLT;
    // A logger "rl" cut short reads as NaN and invalid, and clears the unit; cut inside the unit,
    // the value 3.25 is kept as valid but the unit still clears.
    QTest::newRow("rl cut inside the value") << gwn << QByteArray("rl") << QByteArray("       3.2") << 0 << "value"
                                            << "nan" << false << "";
    QTest::newRow("rl cut inside the unit") << gwn << QByteArray("rl") << QByteArray("        3.25l/h") << 0
                                           << "value" << "3.25" << true << "";
    QTest::newRow("ru empty") << zolt << QByteArray("ru") << QByteArray() << 9 << "value" << "nan" << false << "";
    // A short logger "rz" sets the raw value to NaN and turns the channel invalid, but leaves the
    // unit alone.
    QTest::newRow("rz logger cut inside the value") << gwn << QByteArray("rz") << QByteArray("0002      4.1") << 12
                                                   << "raw" << "nan" << false << "old";
    // A short gauge "rz" writes NaN to the result and leaves the valid flag true, since that reply
    // does not touch it.
    QTest::newRow("rz gauge cut inside the value") << zolt << QByteArray("rz") << QByteArray("0002      4.1") << 2
                                                  << "result" << "nan" << true << "old";
    // Channel and flag are present but the float is not, so the value reads NaN; with only the
    // channel byte, the earlier 5 is kept but marked invalid.
    QTest::newRow("rb gauge without the value") << zolt << QByteArray("rb")
                                               << QByteArray("\x01\x01\x00\x00\x00\x00\x80", 7) << 1 << "value"
                                               << "nan" << false << "old";
    QTest::newRow("rb gauge without the flag") << zolt << QByteArray("rb") << QByteArray("\x01", 1) << 1 << "value"
                                              << "kept" << false << "old";
}

// A live reply cut short still speaks for its channel: what it lacks reads
// as not a number, and the channel never keeps an earlier value as valid.
void tst_loggercommands::shortLiveRepliesLeaveNoStaleValidValue()
{
    QFETCH(int, deviceType);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(int, channel);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QFETCH(bool, valid);
    QFETCH(QString, unit);
    GwnRig gwn;
    ZoltRig zolt;
    const bool logger = deviceType == DEVICE_TYPE_GWN;
    InstrumentChannel& target = logger ? gwn.channel(channel) : zolt.channel(channel);
    // Every value is set to 5, valid to true and the unit to "old", so NaN, kept, cleared and
    // unchanged outcomes all tell apart.
    target.latestValue = 5;
    target.rawValue = 5;
    target.resultValue = 5;
    target.latestValueValid = true;
    target.unit = "old";
    const int logged = logger ? gwn.logCount() : zolt.logCount();
    if (logger)
        gwn.receive(code, payload);
    else
        zolt.receive(code, payload);

    const float read = field == "raw" ? target.rawValue : field == "result" ? target.resultValue : target.latestValue;
    // NaN never compares equal, so QCOMPARE cannot check it; QVERIFY2 prints the value read on
    // failure.
    if (expected == "nan")
        QVERIFY2(std::isnan(read), qPrintable(QString::number(double(read))));
    else
        QCOMPARE(read, expected == "kept" ? 5.0f : expected.toFloat());
    QCOMPARE(target.latestValueValid, valid);
    QCOMPARE(target.unit, unit);
    // A short reply still adds exactly one log entry.
    QCOMPARE(logger ? gwn.logCount() : zolt.logCount(), logged + 1);
}

QTEST_GUILESS_MAIN(tst_loggercommands)
#include "tst_loggercommands.moc"

// The sap flow meter's command builders and reply parsers, as tables of the
// fixed-width texts the instrument speaks.
#include "klvtestsupport.h"

#include "../../Communications/commstestsupport.h"

#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Instruments/KLV/Comms/klvcommands.h"

#include <QLocale>
#include <QtTest>

#include <functional>

using Build = std::function<void(QByteArray*, QByteArray*, QByteArray*, c_Instrument*)>;
// Registers the std::function type with Qt's meta-type system so QTest::addColumn<Build> can hold
// a builder in each data row, and each row calls it the same way whatever the builder's own
// signature.
Q_DECLARE_METATYPE(Build)

namespace {

// The edited record every write row reads.
void fillEdited(c_Instrument& instrument)
{
    // The write rows in builders_data expect exactly these values in fixed-width form, e.g.
    // reportingOption 2 becomes "0002", pulseEnergy 45 becomes "0045" and blaOffsetOuter -1.0
    // becomes "-000001.0000", where the minus sign takes the place of the leading zero.
    KLVConfiguration& e = *klvtest::edited(instrument);
    e.measurementMode = 0;
    e.reportingOption = 2;
    e.pulseEnergy = 45;
    e.probeSpacing = 6;
    e.blaMultiplierOuter = 1.0;
    e.blaOffsetOuter = -1.0;
    e.blaMultiplierInner = 10.0;
    e.blaOffsetInner = -0.5;
    e.thermalDiffusivity = 0.0025;
    e.woundingCoefficient = 1.7283;
    e.vsFactor = 0.0;
    e.sapwoodAreaOuter = 123.4567;
    e.sapwoodAreaInner = -10.0;
    // Goes out through SJ as four uppercase hexadecimal digits, "06FC", not as a decimal number.
    e.sdLoggingOptions = 0x06FC;
    // With 900 below, C3 joins a four-digit and an eight-digit field: "0003" + "00000900" gives
    // "000300000900".
    e.rawMeasurementsPerSecond = 3;
    e.rawMeasurementsAfterPulse = 900;
    // These three times live on the instrument rather than the configuration, which is why the CP
    // row passes the instrument; its expected payload is the mode "0000" followed by each time in
    // eight digits.
    instrument.delayedStartTime = 99999;
    instrument.suspendStartTime = 3600;
    instrument.suspendStopTime = 7200;
}

// Adapts a builder that takes no record to the Build signature by dropping the instrument pointer,
// so read rows and plain write rows share the column with the record-reading builders.
template <void (*F)(QByteArray*, QByteArray*, QByteArray*)>
Build plain()
{
    return [](QByteArray* c, QByteArray* p, QByteArray* e, c_Instrument*) { F(c, p, e); };
}

// Hands the builder the instrument's edited configuration, the record fillEdited has just filled,
// so every expected payload follows from those values.
template <void (*F)(QByteArray*, QByteArray*, QByteArray*, const KLVConfiguration*)>
Build edited()
{
    return [](QByteArray* c, QByteArray* p, QByteArray* e, c_Instrument* i) { F(c, p, e, klvtest::edited(*i)); };
}

// Wraps code and payload as a reply with commstest::reply and passes it to ProcessCommsMessage
// with the record's instrument, the dispatch that picks a parser by code and device type; the
// parsers it reaches are the ones registered in initTestCase.
void dispatch(klvtest::KlvRecord& r, const QByteArray& code, const QByteArray& payload)
{
    const commsMessage message = commstest::reply(code, payload);
    ProcessCommsMessage(&message, &r.instrument);
}

// Counts log entries whose text contains "refused"; tests use the count to tell a rejected reply
// from one that was taken but happened to change nothing.
int refusals(c_Instrument& instrument)
{
    ApplicationMessageHandler* log = instrument.communicationsLog();
    int count = 0;
    // The count and each entry are read under one lock, so the loop does not see the list change
    // part-way.
    log->lock();
    for (int i = 0; i < log->messageCount(); ++i)
        count += log->messageAt(i)->text.contains("refused") ? 1 : 0;
    log->unlock();
    return count;
}

} // namespace

// QTest runs these private slots in declaration order, initTestCase before all of them, and feeds
// each test its data function's rows one at a time.
class tst_klvcommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The C locale is the default here so only tests that set a German default through
        // DefaultLocale see a decimal comma; the parsers must be registered before any dispatch or
        // replies find no KLV parser.
        QLocale::setDefault(QLocale::c());
        registerKlvReplyParsers();
    }

    void builders_data();
    void builders();
    void numbersGoOutWithAPointInAnyLocale();
    void settingsReplies_data();
    void settingsReplies();
    void modeReplyWithAndWithoutTimes();
    void correctionFactors();
    void correctionFactorsReadWithAPointInAnyLocale();
    void statusWord();
    void countdownReply();
    void liveValues();
    void resultSlices();
    void shortRepliesChangeNothing_data();
    void shortRepliesChangeNothing();
    void repliesOfAnotherFamilyAreNotTaken();
};

// Each row holds a builder and the code, payload and reply code it must set. Read rows expect no
// payload and the command in lower case as the reply, e.g. "C2" expects "c2"; write rows expect
// the shared acknowledgement "aa".
void tst_klvcommands::builders_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("reply");

    const QList<QPair<const char*, Build>> reads = {
        {"C2", plain<mKLV_BuildC2Command>()},        {"CA", plain<mInstrument_BuildCACommand>()},
        {"CB", plain<mKLV_BuildCBCommand>()},        {"CC", plain<mInstrument_BuildCCCommand>()},
        {"CD", plain<mInstrument_BuildCDCommand>()}, {"CE", plain<mInstrument_BuildCECommand>()},
        {"CF", plain<mKLV_BuildCFCommand>()},        {"CG", plain<mInstrument_BuildCGCommand>()},
        {"CH", plain<mInstrument_BuildCHCommand>()}, {"CI", plain<mInstrument_BuildCICommand>()},
        {"CJ", plain<mKLV_BuildCJCommand>()},        {"CK", plain<mKLV_BuildCKCommand>()},
        {"CL", plain<mKLV_BuildCLCommand>()},        {"CM", plain<mKLV_BuildCMCommand>()},
        {"SI", plain<mInstrument_BuildSICommand>()}, {"C4", plain<mKLV_BuildC4Command>()},
        {"BA", plain<mKLV_BuildBACommand>()},        {"BB", plain<mKLV_BuildBBCommand>()},
        {"BC", plain<mKLV_BuildBCCommand>()},        {"BD", plain<mKLV_BuildBDCommand>()},
        {"SZ", plain<mInstrument_BuildSZCommand>()}, {"ZC", plain<mInstrument_BuildZCCommand>()},
        {"RN", plain<mKLV_BuildRNCommand>()},        {"RO", plain<mKLV_BuildROCommand>()},
        {"RP", plain<mKLV_BuildRPCommand>()},        {"RQ", plain<mKLV_BuildRQCommand>()},
        {"RR", plain<mKLV_BuildRRCommand>()},        {"RS", plain<mKLV_BuildRSCommand>()},
        {"RT", plain<mKLV_BuildRTCommand>()},        {"RU", plain<mKLV_BuildRUCommand>()},
        {"RV", plain<mKLV_BuildRVCommand>()}};
    // toLower turns each command into the reply code that answers it.
    for (const auto& read : reads)
        QTest::newRow(read.first) << read.second << QByteArray(read.first) << QByteArray()
                                  << QByteArray(read.first).toLower();

    const QByteArray ack = "aa";
    // CP takes the whole instrument rather than a configuration, so it needs its own lambda
    // instead of plain or edited.
    QTest::newRow("CP") << Build([](QByteArray* c, QByteArray* p, QByteArray* e, c_Instrument* i) {
        mKLV_BuildCPCommand(c, p, e, i);
    }) << QByteArray("CP") << QByteArray("0000" "00099999" "00003600" "00007200") << ack;
    QTest::newRow("CN") << edited<mKLV_BuildCNCommand>() << QByteArray("CN") << QByteArray("0002") << ack;
    QTest::newRow("CO") << edited<mKLV_BuildCOCommand>() << QByteArray("CO") << QByteArray("0045") << ack;
    QTest::newRow("CQ") << edited<mKLV_BuildCQCommand>() << QByteArray("CQ") << QByteArray("0006") << ack;
    // Factors go out twelve characters wide with four decimals: 1.0 gives "0000001.0000" and
    // 0.0025 gives "0000000.0025".
    QTest::newRow("CR 1.0") << edited<mKLV_BuildCRCommand>() << QByteArray("CR") << QByteArray("0000001.0000") << ack;
    QTest::newRow("CS -1.0") << edited<mKLV_BuildCSCommand>() << QByteArray("CS") << QByteArray("-000001.0000") << ack;
    QTest::newRow("CT 10.0") << edited<mKLV_BuildCTCommand>() << QByteArray("CT") << QByteArray("0000010.0000") << ack;
    QTest::newRow("CU -0.5") << edited<mKLV_BuildCUCommand>() << QByteArray("CU") << QByteArray("-000000.5000") << ack;
    QTest::newRow("CV 0.0025") << edited<mKLV_BuildCVCommand>() << QByteArray("CV") << QByteArray("0000000.0025") << ack;
    QTest::newRow("CW") << edited<mKLV_BuildCWCommand>() << QByteArray("CW") << QByteArray("0000001.7283") << ack;
    QTest::newRow("CX 0") << edited<mKLV_BuildCXCommand>() << QByteArray("CX") << QByteArray("0000000.0000") << ack;
    // Narrowed to float on the way, as the instrument keeps it.
    QTest::newRow("CY") << edited<mKLV_BuildCYCommand>() << QByteArray("CY") << QByteArray("0000123.4567") << ack;
    QTest::newRow("CZ -10.0") << edited<mKLV_BuildCZCommand>() << QByteArray("CZ") << QByteArray("-000010.0000") << ack;
    QTest::newRow("SJ") << edited<mKLV_BuildSJCommand>() << QByteArray("SJ") << QByteArray("06FC") << ack;
    QTest::newRow("C3") << edited<mKLV_BuildC3Command>() << QByteArray("C3") << QByteArray("000300000900") << ack;
    // Commands without arguments must still clear the payload to empty and expect the
    // acknowledgement.
    QTest::newRow("AX") << plain<mTevCommon_BuildAXCommand>() << QByteArray("AX") << QByteArray() << ack;
    QTest::newRow("ZA") << plain<mInstrument_BuildZACommand>() << QByteArray("ZA") << QByteArray() << ack;
    QTest::newRow("TA") << plain<mKLV_BuildTACommand>() << QByteArray("TA") << QByteArray() << ack;
    QTest::newRow("TB") << plain<mKLV_BuildTBCommand>() << QByteArray("TB") << QByteArray() << ack;
    QTest::newRow("TC") << plain<mKLV_BuildTCCommand>() << QByteArray("TC") << QByteArray() << ack;
}

void tst_klvcommands::builders()
{
    QFETCH(Build, build);
    klvtest::KlvRecord r;
    fillEdited(r.instrument);
    // Every buffer starts as "old" so a builder that leaves one untouched fails: a read row must
    // empty the payload, not merely skip it.
    QByteArray code = "old";
    QByteArray payload = "old";
    QByteArray reply = "old";
    build(&code, &payload, &reply, &r.instrument);
    QTEST(code, "code");
    QTEST(payload, "payload");
    QTEST(reply, "reply");
}

void tst_klvcommands::numbersGoOutWithAPointInAnyLocale()
{
    // Under the German default, locale-aware formatting would give a comma; the payloads must
    // still carry a point.
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    klvtest::KlvRecord r;
    fillEdited(r.instrument);
    QByteArray code, payload, reply;
    mKLV_BuildCSCommand(&code, &payload, &reply, &r.edited());
    QCOMPARE(payload, QByteArray("-000001.0000"));
    mKLV_BuildCVCommand(&code, &payload, &reply, &r.edited());
    QCOMPARE(payload, QByteArray("0000000.0025"));
    // A large value keeps every digit and no group separator.
    r.edited().sapwoodAreaOuter = 12345678.0;
    mKLV_BuildCYCommand(&code, &payload, &reply, &r.edited());
    QCOMPARE(payload, QByteArray("12345678.0000"));
}

// Rows give the three values expected after one reply and whether a refusal is logged. Only the
// first four characters are read ("0002XYZ" sets 2); 22 J is stored though the page lists no such
// entry, while "0300", "AB12" and a blank field leave the start values.
void tst_klvcommands::settingsReplies_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("reportingOption");
    QTest::addColumn<int>("pulseEnergy");
    QTest::addColumn<int>("probeSpacing");
    QTest::addColumn<bool>("refused");
    // The record starts at reporting option 1, 10 J and 5 mm.
    QTest::newRow("ca 0002") << QByteArray("ca") << QByteArray("0002") << 2 << 10 << 5 << false;
    QTest::newRow("ca with more") << QByteArray("ca") << QByteArray("0002XYZ") << 2 << 10 << 5 << false;
    QTest::newRow("ca not a number") << QByteArray("ca") << QByteArray("AB12") << 1 << 10 << 5 << true;
    QTest::newRow("cb 0050") << QByteArray("cb") << QByteArray("0050") << 1 << 50 << 5 << false;
    QTest::newRow("cb 22 is stored") << QByteArray("cb") << QByteArray("0022") << 1 << 22 << 5 << false;
    QTest::newRow("cb 300 is no setting") << QByteArray("cb") << QByteArray("0300") << 1 << 10 << 5 << true;
    QTest::newRow("cd 0006") << QByteArray("cd") << QByteArray("0006") << 1 << 10 << 6 << false;
    QTest::newRow("cd blank") << QByteArray("cd") << QByteArray("    ") << 1 << 10 << 5 << true;
}

void tst_klvcommands::settingsReplies()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(bool, refused);
    klvtest::KlvRecord r;
    // Known start values make each row's expected numbers relative to the same state.
    r.readBack().reportingOption = 1;
    r.readBack().pulseEnergy = 10;
    r.readBack().probeSpacing = 5;
    dispatch(r, code, payload);
    QTEST(int(r.readBack().reportingOption), "reportingOption");
    QTEST(int(r.readBack().pulseEnergy), "pulseEnergy");
    QTEST(int(r.readBack().probeSpacing), "probeSpacing");
    // A refused reply must log at least one refusal and an accepted one none.
    QCOMPARE(refusals(r.instrument) > 0, refused);
}

void tst_klvcommands::modeReplyWithAndWithoutTimes()
{
    klvtest::KlvRecord r;
    // A four-digit mode followed by three eight-digit times: delayed start, suspend start and
    // suspend stop, 28 characters in all.
    dispatch(r, "cc", "0003" "00099999" "00003600" "00007200");
    QCOMPARE(int(r.readBack().measurementMode), 3);
    QCOMPARE(r.instrument.delayedStartTime, 99999);
    QCOMPARE(r.instrument.suspendStartTime, 3600);
    QCOMPARE(r.instrument.suspendStopTime, 7200);
    // Firmware without the times sends the mode alone: no delayed start, no
    // suspend period.
    dispatch(r, "cc", "0009");
    QCOMPARE(int(r.readBack().measurementMode), 9);
    // The delayed start keeps its last value, 99999, while both suspend times are cleared to 0.
    QCOMPARE(r.instrument.delayedStartTime, 99999);
    QCOMPARE(r.instrument.suspendStartTime, 0);
    QCOMPARE(r.instrument.suspendStopTime, 0);
    // Times cut short are not read from what is there.
    dispatch(r, "cc", "0001" "00001200" "0000");
    QCOMPARE(int(r.readBack().measurementMode), 1);
    QCOMPARE(r.instrument.delayedStartTime, 99999);
    QCOMPARE(refusals(r.instrument), 1);
    // A mode that is not a number keeps the last one.
    dispatch(r, "cc", "MANU");
    QCOMPARE(int(r.readBack().measurementMode), 1);
}

void tst_klvcommands::correctionFactors()
{
    struct Case
    {
        const char* code;
        // A pointer to member lets one loop put each of the nine double fields through the same
        // replies.
        double KLVConfiguration::*field;
    };
    const Case cases[] = {{"ce", &KLVConfiguration::blaMultiplierOuter}, {"cf", &KLVConfiguration::blaOffsetOuter},
                          {"cg", &KLVConfiguration::blaMultiplierInner}, {"ch", &KLVConfiguration::blaOffsetInner},
                          {"ci", &KLVConfiguration::thermalDiffusivity}, {"cj", &KLVConfiguration::woundingCoefficient},
                          {"ck", &KLVConfiguration::vsFactor},           {"cl", &KLVConfiguration::sapwoodAreaOuter},
                          {"cm", &KLVConfiguration::sapwoodAreaInner}};
    for (const Case& c : cases) {
        // A fresh record per case keeps the refusal count at two per case instead of growing
        // across the loop.
        klvtest::KlvRecord r;
        // The first eight characters, "-01.7283", are read and the rest ignored.
        dispatch(r, c.code, "-01.7283 and more");
        QCOMPARE(r.readBack().*c.field, -1.7283);
        // A factor that does not convert is not stored as 0: the next update
        // would write it.
        dispatch(r, c.code, "ABCDEFGH");
        QCOMPARE(r.readBack().*c.field, -1.7283);
        // "0.0025" is six characters, short of the eight read, so it is refused though it is a
        // number.
        dispatch(r, c.code, "0.0025");
        QCOMPARE(r.readBack().*c.field, -1.7283);
        // The two refusals are the non-number and the short reply.
        QCOMPARE(refusals(r.instrument), 2);
    }
}

void tst_klvcommands::correctionFactorsReadWithAPointInAnyLocale()
{
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    klvtest::KlvRecord r;
    // Both replies are eight characters with a point, read as 0.0025 and 10.5 though the default
    // locale uses a comma.
    dispatch(r, "ci", "000.0025");
    QCOMPARE(r.readBack().thermalDiffusivity, 0.0025);
    dispatch(r, "cl", "0010.500");
    QCOMPARE(r.readBack().sapwoodAreaOuter, 10.5);
}

void tst_klvcommands::statusWord()
{
    klvtest::KlvRecord r;
    // The status word arrives as raw bytes, least significant first: 04 40 00 00 gives 0x4004.
    dispatch(r, "sz", QByteArray::fromHex("04400000"));
    QCOMPARE(r.readBack().statusFlags, 0x4004);
    // A fifth byte is not read: 04 00 00 01 gives 0x01000004 and the trailing 80 changes nothing.
    dispatch(r, "sz", QByteArray::fromHex("0400000180"));
    QCOMPARE(quint32(r.readBack().statusFlags), 0x01000004u);
}

void tst_klvcommands::countdownReply()
{
    klvtest::KlvRecord r;
    // An eight-digit countdown, a four-digit value and an eight-digit suspend time, twenty
    // characters in all.
    dispatch(r, "zc", "00000125" "0000" "00099999");
    QCOMPARE(r.readBack().nextMeasurementCountdown, 125);
    QCOMPARE(r.readBack().zcValue, 0);
    QCOMPARE(r.readBack().suspendUntil, 99999);
    dispatch(r, "zc", "00000060" "0007" "00023400");
    QCOMPARE(r.readBack().zcValue, 7);
    QCOMPARE(r.readBack().suspendUntil, 23400);
}

void tst_klvcommands::liveValues()
{
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    klvtest::KlvRecord r;
    // Each single-value code feeds one channel in this order, ba to channel 0 through rs to
    // channel 9; payloads run "21.346" to "30.346" under a German default locale.
    const QList<QByteArray> codes = {"ba", "bb", "bc", "bd", "rn", "ro", "rp", "rq", "rr", "rs"};
    for (int channel = 0; channel < codes.size(); ++channel)
        dispatch(r, codes.at(channel), QByteArray::number(21 + channel) + ".346");
    for (int channel = 0; channel < codes.size(); ++channel) {
        // Compared as float, the type the channel keeps.
        QCOMPARE(r.channel(channel).latestValue, float(21 + channel) + 0.346f);
        QVERIFY(r.channel(channel).latestValueValid);
    }
    // "--" anywhere: not valid, the last value kept.
    dispatch(r, "ba", " --.--- ");
    QVERIFY(!r.channel(0).latestValueValid);
    QCOMPARE(r.channel(0).latestValue, 21.346f);
    // Text that is no number also marks the value invalid.
    dispatch(r, "bb", "warm");
    QVERIFY(!r.channel(1).latestValueValid);
}

void tst_klvcommands::resultSlices()
{
    klvtest::KlvRecord r;
    // Result replies carry eight-character fields, one per channel: rt fills channels 10 to 13, ru
    // 14 to 17 and rv 18 and 19; a "--.---" field marks only its own channel invalid.
    dispatch(r, "rt", "  22.500" "  --.---" "  21.125" "  20.750");
    QCOMPARE(r.channel(10).latestValue, 22.5f);
    QVERIFY(!r.channel(11).latestValueValid);
    QCOMPARE(r.channel(12).latestValue, 21.125f);
    QCOMPARE(r.channel(13).latestValue, 20.75f);
    QVERIFY(r.channel(13).latestValueValid);
    dispatch(r, "ru", "   0.842   0.801   0.322   0.306");
    QCOMPARE(r.channel(14).latestValue, 0.842f);
    QCOMPARE(r.channel(17).latestValue, 0.306f);
    dispatch(r, "rv", "   1.024   1.018");
    QCOMPARE(r.channel(18).latestValue, 1.024f);
    QCOMPARE(r.channel(19).latestValue, 1.018f);
}

// Each payload is short of what its code needs or malformed: sz needs four bytes, rt and ru 32
// characters, rv 16, zc 20, c4 12, ce eight, ca and cc four; si is refused empty and with a G
// among its hexadecimal digits.
void tst_klvcommands::shortRepliesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("sz of 3 bytes") << QByteArray("sz") << QByteArray::fromHex("044000");
    QTest::newRow("rt of 31 characters") << QByteArray("rt") << QByteArray("  22.500  23.000  21.125  20.75");
    QTest::newRow("ru empty") << QByteArray("ru") << QByteArray();
    QTest::newRow("rv of 8 characters") << QByteArray("rv") << QByteArray("   1.024");
    QTest::newRow("zc of 16 characters") << QByteArray("zc") << QByteArray("00000125" "0000" "0009");
    QTest::newRow("c4 of 8 characters") << QByteArray("c4") << QByteArray("00030000");
    QTest::newRow("ce of 7 characters") << QByteArray("ce") << QByteArray("001.000");
    QTest::newRow("ca of 3 characters") << QByteArray("ca") << QByteArray("002");
    QTest::newRow("cc of 3 characters") << QByteArray("cc") << QByteArray("003");
    QTest::newRow("si empty") << QByteArray("si") << QByteArray();
    QTest::newRow("si not hexadecimal") << QByteArray("si") << QByteArray("06FG");
}

void tst_klvcommands::shortRepliesChangeNothing()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    klvtest::KlvRecord r;
    // c refers into the read-back record, so the checks after the dispatch read what it left
    // there; every field one of these codes writes starts at a value no row's payload would give.
    KLVConfiguration& c = r.readBack();
    c.statusFlags = 0x4;
    c.nextMeasurementCountdown = 60;
    c.rawMeasurementsPerSecond = 10;
    c.blaMultiplierOuter = 1.5;
    c.reportingOption = 1;
    c.measurementMode = 4;
    c.sdLoggingOptions = 0x0400;
    // Channels 10 onward are the ones rt, ru and rv write, so they start valid at 7.0 to show no
    // short reply touches them.
    for (int channel = 10; channel < KLV_CHANNEL_COUNT; ++channel) {
        r.channel(channel).latestValue = 7.0f;
        r.channel(channel).latestValueValid = true;
    }
    dispatch(r, code, payload);
    QCOMPARE(c.statusFlags, 0x4);
    QCOMPARE(c.nextMeasurementCountdown, 60);
    QCOMPARE(c.rawMeasurementsPerSecond, 10);
    QCOMPARE(c.blaMultiplierOuter, 1.5);
    QCOMPARE(int(c.reportingOption), 1);
    QCOMPARE(int(c.measurementMode), 4);
    QCOMPARE(c.sdLoggingOptions, 0x0400);
    for (int channel = 10; channel < KLV_CHANNEL_COUNT; ++channel) {
        QCOMPARE(r.channel(channel).latestValue, 7.0f);
        QVERIFY(r.channel(channel).latestValueValid);
    }
    // Each short reply must log exactly one refusal, neither silence nor several.
    QCOMPARE(refusals(r.instrument), 1);
}

void tst_klvcommands::repliesOfAnotherFamilyAreNotTaken()
{
    klvtest::KlvRecord r;
    // Taken while the device type is KLV: "0600" read as hexadecimal, c4 as a four-digit rate and
    // an eight-digit count, c2 as the instrument's text.
    dispatch(r, "si", "0600");
    dispatch(r, "c4", "0002" "00000420");
    dispatch(r, "c2", "KLV R3-1");
    QCOMPARE(r.readBack().sdLoggingOptions, 0x0600);
    QCOMPARE(r.readBack().rawMeasurementsPerSecond, 2);
    QCOMPARE(r.readBack().rawMeasurementsAfterPulse, 420);
    QCOMPARE(r.readBack().instrumentText, QString("KLV R3-1"));
    // The same codes from an instrument of another type never reach a KLV record.
    r.instrument.deviceType = DEVICE_TYPE_MRX;
    dispatch(r, "si", "0200");
    dispatch(r, "ca", "0001");
    QCOMPARE(r.readBack().sdLoggingOptions, 0x0600);
    // Checks that the c4 parser stays registered for the KLV type after the other family's
    // replies.
    QVERIFY(hasReplyParser('c', '4', DEVICE_TYPE_KLV));
}

// No widget is made here, so the test runs on a core application without a GUI.
QTEST_GUILESS_MAIN(tst_klvcommands)
#include "tst_klvcommands.moc"

// The psychrometer's command builders and reply parsers, as tables of the
// fixed-width texts the instrument speaks.
#include "tzptestsupport.h"

#include "../../Communications/commstestsupport.h"

#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpcommands.h"

#include <QLocale>
#include <QtTest>

#include <functional>

using Build = std::function<void(QByteArray*, QByteArray*, QByteArray*, TZPConfiguration&)>;
// Registering Build as a metatype lets a builder be a QTest data column.
Q_DECLARE_METATYPE(Build)

namespace {

// The edited record every builder row reads.
void fillEdited(TZPConfiguration& e)
{
    // These values fix the payloads in builders_data: CZ begins "0015", CS sends 5000, CT 10000
    // and SN "0030…06001830".
    e.measurementInterval = 15;
    e.liveLoggingInterval = 0;
    e.coolingTime = 10000;
    e.waitingTime = 5000;
    e.chamberHeatingDuration = 30;
    e.chamberHeatingFrom = QTime(6, 0);
    e.chamberHeatingTo = QTime(18, 30);
    // SL sends warming duration then wait as four digits each, "00050015".
    e.warmingDuration = 5;
    e.warmingWait = 15;
    // CJ sends C1 and C2 as twelve characters each with three decimals, zero-filled on the left.
    e.temperatureCorrectionC1 = 0.027f;
    e.temperatureCorrectionC2 = 0.325f;
    e.intercept = 1.0f;
    // A negative slope puts the minus sign first in CN's twelve characters, "-0000003.800".
    e.slope = -3.8f;
    // CF pads this comment to 24 characters, and SA pads the head serial to 28.
    e.calibrationComment = "Spring cal";
    e.headSerialNumber = "AB12";
    e.sdLoggingOptions = "11010000";
    // The ZD row expects "00015000" from diagnosticKind and diagnosticDuration.
    e.diagnosticKind = 1;
    e.diagnosticDuration = 5000;
    // Row 3's text "03_1.00_2.00_3.00" is what CD sends for row 3.
    for (int row = 0; row < 11; ++row)
        e.historyRows << QString("0%1_1.00_2.00_3.00").arg(row);
}

// Wraps a builder that takes no record into Build and ignores the record. The template argument
// gives every row its own lambda.
template <void (*F)(QByteArray*, QByteArray*, QByteArray*)>
Build plain()
{
    return [](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration&) { F(c, p, e); };
}

// Wraps a builder that reads the record, passing it on as const.
template <void (*F)(QByteArray*, QByteArray*, QByteArray*, const TZPConfiguration&)>
Build withRecord()
{
    return [](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration& r) { F(c, p, e, r); };
}

// leftJustified pads with blanks but, by default, never truncates longer text.
QByteArray pad(const QByteArray& text, int width)
{
    return text.leftJustified(width, ' ');
}

commsMessage reply(const QByteArray& code, const QByteArray& payload)
{
    return commstest::reply(code, payload);
}

} // namespace

class tst_tzpcommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The C locale keeps a '.' as the decimal point in every number formatted or parsed here.
        // The reply parsers are registered once, before any test passes a reply to
        // ProcessCommsMessage.
        QLocale::setDefault(QLocale::c());
        registerTzpReplyParsers();
    }

    void builders_data();
    void builders();
    void historyRowPastTheLastHasNoPayload();
    void nullChamberTimesSendOnlyTheDuration();
    void parsers_data();
    void parsers();
    void liveChannels_data();
    void liveChannels();
    void modeReplyOfEightCharactersKeepsTheDelayedStart();
    void statusWordIsLeastSignificantByteFirst();
    void storedPointsAppendInOrder();
    void parsersWithoutARecordChangeNothing();
};

void tst_tzpcommands::builders_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("reply");

    // The reply column is the code the builder sets as the expected answer: mostly the command in
    // lower case, "aa" for many commands that send a setting, and "cw" for CE.
    QTest::newRow("AM") << plain<mTZP_BuildAMCommand>() << QByteArray("AM") << QByteArray() << QByteArray("aa");
    QTest::newRow("BF") << plain<mTZP_BuildBFCommand>() << QByteArray("BF") << QByteArray() << QByteArray("bf");
    QTest::newRow("BH") << plain<mTZP_BuildBHCommand>() << QByteArray("BH") << QByteArray() << QByteArray("bh");
    QTest::newRow("BK") << plain<mTZP_BuildBKCommand>() << QByteArray("BK") << QByteArray() << QByteArray("bk");
    QTest::newRow("BL") << plain<mTZP_BuildBLCommand>() << QByteArray("BL") << QByteArray() << QByteArray("bl");
    QTest::newRow("BN") << plain<mTZP_BuildBNCommand>() << QByteArray("BN") << QByteArray() << QByteArray("bn");
    QTest::newRow("BO") << plain<mTZP_BuildBOCommand>() << QByteArray("BO") << QByteArray() << QByteArray("bo");
    QTest::newRow("BP") << plain<mTZP_BuildBPCommand>() << QByteArray("BP") << QByteArray() << QByteArray("bp");
    QTest::newRow("BQ") << plain<mTZP_BuildBQCommand>() << QByteArray("BQ") << QByteArray() << QByteArray("bq");
    QTest::newRow("BR") << plain<mTZP_BuildBRCommand>() << QByteArray("BR") << QByteArray() << QByteArray("br");
    QTest::newRow("BS") << plain<mTZP_BuildBSCommand>() << QByteArray("BS") << QByteArray() << QByteArray("bs");
    QTest::newRow("BT") << plain<mTZP_BuildBTCommand>() << QByteArray("BT") << QByteArray() << QByteArray("bt");
    QTest::newRow("CC") << plain<mInstrument_BuildCCCommand>() << QByteArray("CC") << QByteArray() << QByteArray("cc");
    // CD sends the row index as four digits, then that history row padded to 24.
    QTest::newRow("CD row 3")
        << Build([](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration& r) { mTZP_BuildCDCommand(c, p, e, r, 3); })
        << QByteArray("CD") << QByteArray("0003" + pad("03_1.00_2.00_3.00", 24)) << QByteArray("aa");
    QTest::newRow("CE") << plain<mTZP_BuildCECommand>() << QByteArray("CE") << QByteArray() << QByteArray("cw");
    QTest::newRow("CF") << withRecord<mTZP_BuildCFCommand>() << QByteArray("CF") << pad("Spring cal", 24)
                        << QByteArray("aa");
    QTest::newRow("CG") << plain<mInstrument_BuildCGCommand>() << QByteArray("CG") << QByteArray() << QByteArray("cg");
    QTest::newRow("CH") << plain<mInstrument_BuildCHCommand>() << QByteArray("CH") << QByteArray() << QByteArray("ch");
    QTest::newRow("CI") << plain<mInstrument_BuildCICommand>() << QByteArray("CI") << QByteArray() << QByteArray("ci");
    QTest::newRow("CJ") << withRecord<mTZP_BuildCJCommand>() << QByteArray("CJ")
                        << QByteArray("00000000.02700000000.325") << QByteArray("aa");
    QTest::newRow("CM") << withRecord<mTZP_BuildCMCommand>() << QByteArray("CM") << QByteArray("00000001.000")
                        << QByteArray("aa");
    QTest::newRow("CN negative") << withRecord<mTZP_BuildCNCommand>() << QByteArray("CN")
                                 << QByteArray("-0000003.800") << QByteArray("aa");
    QTest::newRow("CP") << plain<mTZP_BuildCPCommand>() << QByteArray("CP") << QByteArray() << QByteArray("cp");
    QTest::newRow("CQ") << plain<mTZP_BuildCQCommand>() << QByteArray("CQ") << QByteArray() << QByteArray("cq");
    QTest::newRow("CR") << plain<mTZP_BuildCRCommand>() << QByteArray("CR") << QByteArray() << QByteArray("cr");
    QTest::newRow("CS") << withRecord<mTZP_BuildCSCommand>() << QByteArray("CS") << QByteArray("000000005000")
                        << QByteArray("aa");
    QTest::newRow("CT") << withRecord<mTZP_BuildCTCommand>() << QByteArray("CT") << QByteArray("000000010000")
                        << QByteArray("aa");
    QTest::newRow("CU") << plain<mTZP_BuildCUCommand>() << QByteArray("CU") << QByteArray() << QByteArray("cu");
    QTest::newRow("CV") << plain<mTZP_BuildCVCommand>() << QByteArray("CV") << QByteArray() << QByteArray("cv");
    QTest::newRow("CW") << plain<mTZP_BuildCWCommand>() << QByteArray("CW") << QByteArray() << QByteArray("cw");
    // CZ sends interval 0015, live logging 0000 and the given 3600 as eight digits, then two
    // eight-digit fields that are always zero.
    QTest::newRow("CZ suspend window always zeros")
        << Build([](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration& r) { mTZP_BuildCZCommand(c, p, e, r, 3600); })
        << QByteArray("CZ") << QByteArray("0015000000003600" "00000000" "00000000") << QByteArray("aa");
    // These CZ variants are plain builders, so their fixed payloads do not depend on the record.
    QTest::newRow("CZ live") << plain<mTZP_BuildCZLiveCommand>() << QByteArray("CZ") << QByteArray("02500000")
                             << QByteArray("aa");
    QTest::newRow("CZ manual") << plain<mTZP_BuildCZManualCommand>() << QByteArray("CZ") << QByteArray("00000000")
                               << QByteArray("aa");
    QTest::newRow("EC") << plain<mInstrument_BuildECCommand>() << QByteArray("EC") << QByteArray() << QByteArray("aa");
    QTest::newRow("ED") << plain<mTZP_BuildEDCommand>() << QByteArray("ED") << QByteArray() << QByteArray("aa");
    QTest::newRow("EE") << plain<mTZP_BuildEECommand>() << QByteArray("EE") << QByteArray() << QByteArray("aa");
    QTest::newRow("SA") << withRecord<mTZP_BuildSACommand>() << QByteArray("SA") << pad("AB12", 28) << QByteArray("sa");
    QTest::newRow("SB") << plain<mTZP_BuildSBCommand>() << QByteArray("SB") << QByteArray() << QByteArray("sb");
    QTest::newRow("SI") << plain<mInstrument_BuildSICommand>() << QByteArray("SI") << QByteArray() << QByteArray("si");
    QTest::newRow("SJ") << withRecord<mTZP_BuildSJCommand>() << QByteArray("SJ") << QByteArray("11010000")
                        << QByteArray("aa");
    QTest::newRow("SK") << plain<mTZP_BuildSKCommand>() << QByteArray("SK") << QByteArray() << QByteArray("sk");
    QTest::newRow("SL") << withRecord<mTZP_BuildSLCommand>() << QByteArray("SL") << QByteArray("00050015")
                        << QByteArray("aa");
    QTest::newRow("SM") << plain<mTZP_BuildSMCommand>() << QByteArray("SM") << QByteArray() << QByteArray("sm");
    QTest::newRow("SN window") << withRecord<mTZP_BuildSNCommand>() << QByteArray("SN")
                               << QByteArray("0030000006001830") << QByteArray("aa");
    // When heating is always allowed, SN sends the from and to times as zeros instead of the
    // window.
    QTest::newRow("SN always allowed")
        << Build([](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration& r) {
               r.chamberHeatingAlwaysAllowed = true;
               mTZP_BuildSNCommand(c, p, e, r);
           })
        << QByteArray("SN") << QByteArray("0030000000000000") << QByteArray("aa");
    QTest::newRow("SO") << plain<mTZP_BuildSOCommand>() << QByteArray("SO") << QByteArray() << QByteArray("so");
    // SP sends the point index as four digits.
    QTest::newRow("SP")
        << Build([](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration&) { mTZP_BuildSPCommand(c, p, e, 7); })
        << QByteArray("SP") << QByteArray("0007") << QByteArray("sp");
    QTest::newRow("SZ") << plain<mInstrument_BuildSZCommand>() << QByteArray("SZ") << QByteArray() << QByteArray("sz");
    QTest::newRow("ZC") << plain<mInstrument_BuildZCCommand>() << QByteArray("ZC") << QByteArray() << QByteArray("zc");
    QTest::newRow("ZD") << withRecord<mTZP_BuildZDCommand>() << QByteArray("ZD") << QByteArray("00015000")
                        << QByteArray("aa");
    // A comment longer than 24 characters is sent whole, not cut.
    QTest::newRow("long comment goes whole")
        << Build([](QByteArray* c, QByteArray* p, QByteArray* e, TZPConfiguration& r) {
               r.calibrationComment = "A comment of more than twenty-four characters";
               mTZP_BuildCFCommand(c, p, e, r);
           })
        << QByteArray("CF") << QByteArray("A comment of more than twenty-four characters") << QByteArray("aa");
}

void tst_tzpcommands::builders()
{
    QFETCH(Build, build);
    TZPConfiguration record(nullptr);
    fillEdited(record);
    // All three outputs start as "old", so a builder that fails to overwrite one, including
    // clearing payload for commands with no payload, fails the test.
    QByteArray code = "old";
    QByteArray payload = "old";
    QByteArray expected = "old";
    build(&code, &payload, &expected, record);
    QTEST(code, "code");
    QTEST(payload, "payload");
    QTEST(expected, "reply");
}

void tst_tzpcommands::historyRowPastTheLastHasNoPayload()
{
    TZPConfiguration record(nullptr);
    fillEdited(record);
    QByteArray code, payload = "old", expected;
    // Index 11 is past the last of the eleven history rows. Code and reply are still set, but the
    // payload is cleared.
    mTZP_BuildCDCommand(&code, &payload, &expected, record, 11);
    QCOMPARE(code, QByteArray("CD"));
    QVERIFY(payload.isEmpty());
    QCOMPARE(expected, QByteArray("aa"));
}

void tst_tzpcommands::nullChamberTimesSendOnlyTheDuration()
{
    // A fresh record leaves the heating times null, so SN sends only the duration and four zeros.
    TZPConfiguration record(nullptr);
    record.chamberHeatingDuration = 15;
    QByteArray code, payload, expected;
    mTZP_BuildSNCommand(&code, &payload, &expected, record);
    QCOMPARE(payload, QByteArray("00150000"));
}

// A field of the record by name, to compare whatever the parser wrote.
static QVariant field(tzptest::TzpRecord& r, const QString& name)
{
    // Each name maps to a lambda reading the current value from the record or the instrument.
    // Times become "hh:mm" text, floats are widened to double, and storedPoints is compared by
    // count.
    const TZPConfiguration& c = r.readBack();
    const QMap<QString, std::function<QVariant()>> fields = {
        {"measurementInterval", [&] { return QVariant(c.measurementInterval); }},
        {"liveLoggingInterval", [&] { return QVariant(c.liveLoggingInterval); }},
        {"manualModeReported", [&] { return QVariant(c.manualModeReported); }},
        {"delayedStart", [&] { return QVariant(r.instrument.delayedStartTime); }},
        {"suspendStart", [&] { return QVariant(r.instrument.suspendStartTime); }},
        {"suspendStop", [&] { return QVariant(r.instrument.suspendStopTime); }},
        {"calibrationComment", [&] { return QVariant(c.calibrationComment); }},
        {"calibrationSerialNumber", [&] { return QVariant(c.calibrationSerialNumber); }},
        {"C1", [&] { return QVariant(double(c.temperatureCorrectionC1)); }},
        {"C2", [&] { return QVariant(double(c.temperatureCorrectionC2)); }},
        {"intercept", [&] { return QVariant(double(c.intercept)); }},
        {"slope", [&] { return QVariant(double(c.slope)); }},
        {"waitingTime", [&] { return QVariant(c.waitingTime); }},
        {"coolingTime", [&] { return QVariant(c.coolingTime); }},
        {"fileWriteStatus", [&] { return QVariant(c.fileWriteStatus); }},
        {"headSerialStatus", [&] { return QVariant(c.headSerialStatus); }},
        {"headSerialNumber", [&] { return QVariant(c.headSerialNumber); }},
        {"sdLoggingOptions", [&] { return QVariant(c.sdLoggingOptions); }},
        {"warmingDuration", [&] { return QVariant(c.warmingDuration); }},
        {"warmingWait", [&] { return QVariant(c.warmingWait); }},
        {"chamberHeatingDuration", [&] { return QVariant(c.chamberHeatingDuration); }},
        {"chamberHeatingFrom", [&] { return QVariant(c.chamberHeatingFrom.toString("hh:mm")); }},
        {"chamberHeatingTo", [&] { return QVariant(c.chamberHeatingTo.toString("hh:mm")); }},
        {"storedPointCount", [&] { return QVariant(c.storedPointCount); }},
        {"storedPoints", [&] { return QVariant(c.storedPoints.size()); }},
        {"statusFlags", [&] { return QVariant(c.statusFlags); }},
        {"nextMeasurementCountdown", [&] { return QVariant(c.nextMeasurementCountdown); }},
        {"suspendUntil", [&] { return QVariant(c.suspendUntil); }}};
    // An unknown name returns text that cannot match any expected value, so a misspelt field fails
    // instead of passing.
    return fields.contains(name) ? fields.value(name)() : QVariant("no such field");
}

// Values every parser row starts from, so that a refused field shows.
static void preset(tzptest::TzpRecord& r)
{
    TZPConfiguration& c = r.readBack();
    c.measurementInterval = 30;
    c.liveLoggingInterval = 4;
    c.intercept = 9.0f;
    c.waitingTime = 7;
    c.warmingDuration = 7;
    c.chamberHeatingDuration = 7;
    c.chamberHeatingFrom = QTime(1, 2);
    c.storedPointCount = 7;
    c.statusFlags = 7;
    c.nextMeasurementCountdown = 7;
    c.suspendUntil = 7;
    c.fileWriteStatus = 9;
    c.headSerialStatus = 9;
    // A cc reply with a short window must leave this delayed start at 12345.
    r.instrument.delayedStartTime = 12345;
}

void tst_tzpcommands::parsers_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    // Each row names the single field it checks after the reply is parsed and the value expected
    // there.
    auto row = [](const char* name, const char* code, const QByteArray& payload, const char* field, QVariant value) {
        QTest::newRow(name) << QByteArray(code) << payload << QString(field) << value;
    };
    // cc's first eight characters are the interval and the live-logging interval, four digits
    // each.
    row("cc interval", "cc", "00150010", "measurementInterval", 15);
    row("cc live logging", "cc", "02500010", "liveLoggingInterval", 10);
    row("cc number clears manual", "cc", "00150010", "manualModeReported", false);
    // MANU in place of the interval keeps the preset 30 and sets manualModeReported.
    row("cc MANU keeps interval", "cc", "MANU0000", "measurementInterval", 30);
    row("cc MANU reported", "cc", "MANU0000", "manualModeReported", true);
    row("cc letters refused", "cc", "AB150000", "measurementInterval", 30);
    // A 32-character cc carries three more eight-digit fields: delayed start, suspend start and
    // suspend stop.
    row("cc delayed start", "cc", "00150000" "00003600" "00001000" "00002000", "delayedStart", 3600);
    row("cc suspend start", "cc", "00150000" "00003600" "00001000" "00002000", "suspendStart", 1000);
    row("cc suspend stop", "cc", "00150000" "00003600" "00001000" "00002000", "suspendStop", 2000);
    // A window cut to seven digits is refused, so delayed start stays at its preset.
    row("cc cut-short window refused", "cc", "00150000" "0000360", "delayedStart", 12345);
    row("cc short refused", "cc", "0015", "measurementInterval", 30);
    // The cg text is cut at the first zero byte and then trimmed; the explicit length keeps the
    // '\0' in the payload.
    row("cg trimmed up to zero", "cg", QByteArray("  Spring cal  \0junk", 19), "calibrationComment", "Spring cal");
    row("ch trimmed", "ch", " CAL00017 ", "calibrationSerialNumber", "CAL00017");
    // C1 and C2 are stored as float, so the expected values are the float values widened to
    // double.
    row("ci C1", "ci", "       0.027       0.325", "C1", double(0.027f));
    row("ci C2", "ci", "       0.027       0.325", "C2", double(0.325f));
    // C1 is not preset, so 0.0 is the value the fresh record holds after the short reply is
    // refused.
    row("ci short refused", "ci", "0.027", "C1", 0.0);
    row("cp", "cp", "1.250", "intercept", 1.25);
    row("cp not a number refused", "cp", "abc", "intercept", 9.0);
    row("cq", "cq", "-3.800", "slope", double(-3.8f));
    row("cu", "cu", "000000005000", "waitingTime", 5000);
    // A single letter anywhere in the digits refuses the cu reply, so waitingTime keeps the preset
    // 7.
    row("cu letters refused", "cu", "00000000500X", "waitingTime", 7);
    row("cv", "cv", "000000010000", "coolingTime", 10000);
    // cw texts map to 1 (OK), 2 (BAD), 3 (NOCD) and 4 (USE), anything else to 0, with surrounding
    // blanks ignored.
    row("cw OK", "cw", "OK", "fileWriteStatus", 1);
    row("cw OK with blanks", "cw", " OK  ", "fileWriteStatus", 1);
    row("cw BAD", "cw", "BAD", "fileWriteStatus", 2);
    row("cw NOCD", "cw", "NOCD", "fileWriteStatus", 3);
    row("cw USE", "cw", "USE", "fileWriteStatus", 4);
    row("cw other", "cw", "WHAT", "fileWriteStatus", 0);
    // sa has its own codes: OK 1, NOCD 2, NFIL 3, anything else 0.
    row("sa OK", "sa", "OK", "headSerialStatus", 1);
    row("sa NOCD", "sa", "NOCD", "headSerialStatus", 2);
    row("sa NFIL", "sa", "NFIL", "headSerialStatus", 3);
    row("sa other", "sa", "BAD", "headSerialStatus", 0);
    // Unlike ch, the sb serial is stored with its blanks.
    row("sb not trimmed", "sb", " AB12 ", "headSerialNumber", " AB12 ");
    row("si", "si", "11010000", "sdLoggingOptions", "11010000");
    row("sk duration", "sk", "00050015", "warmingDuration", 5);
    row("sk wait", "sk", "00050015", "warmingWait", 15);
    // sm uses SN's layout: duration, four zeros, then the from and to times as hhmm.
    row("sm duration", "sm", "0030000006001830", "chamberHeatingDuration", 30);
    row("sm from", "sm", "0030000006001830", "chamberHeatingFrom", "06:00");
    row("sm to", "sm", "0030000006001830", "chamberHeatingTo", "18:30");
    // The from field here is not a valid time, so the reply is refused and from keeps the preset
    // 01:02.
    row("sm bad time refused", "sm", "003000009961830 ", "chamberHeatingFrom", "01:02");
    row("sm short refused", "sm", "00300000", "chamberHeatingDuration", 7);
    row("so", "so", "0042", "storedPointCount", 42);
    // Each sp reply appends one point, and a reply that is not a number appends none.
    row("sp", "sp", "      -1.250", "storedPoints", 1);
    row("sp not a number refused", "sp", "      -1.2x0", "storedPoints", 0);
    // sz reads four raw bytes least significant first, so 00 00 10 00 gives 0x00100000; three
    // bytes are refused and leave the preset 7.
    row("sz low power", "sz", QByteArray::fromHex("00001000"), "statusFlags", 0x100000u);
    row("sz short refused", "sz", QByteArray::fromHex("000010"), "statusFlags", 7u);
    // zc holds two eight-digit fields: the countdown, then the suspend-until value.
    row("zc countdown", "zc", "0000372500099999", "nextMeasurementCountdown", 3725u);
    row("zc suspended", "zc", "0000372500030600", "suspendUntil", 30600u);
    row("zc letters refused", "zc", "ABCDEFGH00099999", "nextMeasurementCountdown", 7u);
    row("zc short refused", "zc", "00003725", "nextMeasurementCountdown", 7u);
}

void tst_tzpcommands::parsers()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    tzptest::TzpRecord r;
    preset(r);
    const commsMessage message = reply(code, payload);
    // ProcessCommsMessage hands the reply to the parser registered for its code, which writes into
    // r's record.
    ProcessCommsMessage(&message, &r.instrument);
    const QVariant stored = ::field(r, field);
    // Doubles are compared with qFuzzyCompare after adding 1, because it fails for values at zero.
    // Every other type is compared as text.
    if (value.type() == QVariant::Double)
        QVERIFY2(qFuzzyCompare(stored.toDouble() + 1, value.toDouble() + 1), qPrintable(stored.toString()));
    else
        QCOMPARE(stored.toString(), value.toString());
}

void tst_tzpcommands::liveChannels_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("channel");
    // The array order fixes each code's channel index, so cr is channel 4, between bl and bn.
    const char* codes[] = {"bf", "bh", "bk", "bl", "cr", "bn", "bo", "bp", "bq", "br", "bs", "bt"};
    for (int channel = 0; channel < 12; ++channel)
        QTest::newRow(codes[channel]) << QByteArray(codes[channel]) << channel;
}

void tst_tzpcommands::liveChannels()
{
    QFETCH(QByteArray, code);
    QFETCH(int, channel);
    tzptest::TzpRecord r;
    // Leading blanks are accepted, so the reply reads as 12.5 and marks the channel valid.
    const commsMessage value = reply(code, "  12.500");
    ProcessCommsMessage(&value, &r.instrument);
    QCOMPARE(r.channel(channel).latestValue, 12.5f);
    QVERIFY(r.channel(channel).latestValueValid);
    // "--" anywhere: not valid, the last value kept.
    const commsMessage dashes = reply(code, "1--");
    ProcessCommsMessage(&dashes, &r.instrument);
    QVERIFY(!r.channel(channel).latestValueValid);
    QCOMPARE(r.channel(channel).latestValue, 12.5f);
    const commsMessage letters = reply(code, "abc");
    ProcessCommsMessage(&letters, &r.instrument);
    QVERIFY(!r.channel(channel).latestValueValid);
    // Each code writes only its own channel, so every other channel keeps 0.
    for (int other = 0; other < 12; ++other) {
        if (other != channel)
            QCOMPARE(r.channel(other).latestValue, 0.0f);
    }
}

void tst_tzpcommands::modeReplyOfEightCharactersKeepsTheDelayedStart()
{
    tzptest::TzpRecord r;
    r.instrument.delayedStartTime = 4321;
    r.instrument.suspendStartTime = 11;
    // An eight-character cc sets only the interval and live logging; the window values stay as
    // they were.
    const commsMessage message = reply("cc", "00600000");
    ProcessCommsMessage(&message, &r.instrument);
    QCOMPARE(r.readBack().measurementInterval, 60);
    QCOMPARE(r.instrument.delayedStartTime, 4321);
    QCOMPARE(r.instrument.suspendStartTime, 11);
}

void tst_tzpcommands::statusWordIsLeastSignificantByteFirst()
{
    tzptest::TzpRecord r;
    // Bytes 44 00 01 00, least significant first, give 0x00010044.
    const commsMessage message = reply("sz", QByteArray::fromHex("44000100"));
    ProcessCommsMessage(&message, &r.instrument);
    QCOMPARE(r.readBack().statusFlags, quint32(0x10044));
}

void tst_tzpcommands::storedPointsAppendInOrder()
{
    tzptest::TzpRecord r;
    // Each sp reply appends its point, in arrival order.
    for (const QByteArray& text : {QByteArray("       1.500"), QByteArray("      -2.250"), QByteArray("       0.000")}) {
        const commsMessage message = reply("sp", text);
        ProcessCommsMessage(&message, &r.instrument);
    }
    QCOMPARE(r.readBack().storedPoints, (QList<float>{1.5f, -2.25f, 0.0f}));
}

// A stray frame of another device type, or a record not set up yet, must
// not reach a record that is not the psychrometer's.
void tst_tzpcommands::parsersWithoutARecordChangeNothing()
{
    // This instrument is typed as TZP but has no configuration record.
    c_Instrument instrument;
    instrument.deviceType = DEVICE_TYPE_TZP;
    // The same payload goes to every registered TZP reply code; none may create a record or touch
    // the delayed start.
    for (const QByteArray& code : tzpReplyCodes()) {
        const commsMessage message = reply(code, "0015001000003600");
        ProcessCommsMessage(&message, &instrument);
    }
    QVERIFY(instrument.configuration.isNull());
    QCOMPARE(instrument.delayedStartTime, NO_DELAYED_START);
}

QTEST_GUILESS_MAIN(tst_tzpcommands)
#include "tst_tzpcommands.moc"

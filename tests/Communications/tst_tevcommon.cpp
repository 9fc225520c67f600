/*
 * Checks the shared command builders and reply parsers of the instrument protocol against exact
 * bytes and the fields they fill. Builder tests call each mTevCommon_Build function through a
 * helper that first fills its three outputs with "stale", so any output a builder does not assign
 * fails the comparison. Parser tests build a reply with commstest::reply and pass it through
 * ProcessCommsMessage. They then read the results from c_Instrument's information, its radio
 * fields and the attached factory configuration. Robustness tests fill an instrument with known
 * values and take a text snapshot. They then dispatch a bad reply, require the snapshot unchanged
 * and expect the communications log to name the cause. Tests that change the default locale rely
 * on cleanup restoring the one captured in initTestCase.
 */
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "commstestsupport.h"
#include "testsupport.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <functional>

using commstest::code;
using commstest::reply;
using testsupport::hex;

class tst_TevCommon : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before the first test and cleanup after every test function,
    // so a locale set inside one test is gone before the next starts.
    void initTestCase();
    void cleanup();

    // Each test ending in _data only supplies rows; the test of the same name without the suffix
    // then runs once per row.
    void buildersAreByteExact();
    void nameAndCommentAreFixedWidth_data();
    void nameAndCommentAreFixedWidth();
    void clockCommandCarriesLiteralZeros();
    void regionalSettings_data();
    void regionalSettings();
    void factoryFloatFieldsKeepTheDecimalPoint();

    void identityRepliesFillTheirProcessor();
    void ahSetsDeviceTypeOnlyFromApplication();
    void f1RepliesFillModemIdentity();
    void textReplies();
    void clockReply_data();
    void clockReply();
    void sdCardStates_data();
    void sdCardStates();
    void powerReplies();
    void shortPayloadsChangeNothing_data();
    void shortPayloadsChangeNothing();
    void wrongCodeChangesOnlyTheLastReply();
    void radioRangeList_data();
    void radioRangeList();
    void radioFlagsAndTexts();
    void signalLevelsAreClampedAndAveraged();
    void factoryReplies();
    void factoryRepliesWithoutRecordAreIgnored();

private:
    // Default locale as it was before any test ran; cleanup sets it back after each test.
    QLocale m_originalLocale;
};

namespace {
// Outputs of one builder call, in the order of the builder's three pointer arguments: command
// code, payload and the reply code the builder expects back.
struct BuiltCommand
{
    QByteArray code, payload, expected;
};

using BuilderCall = std::function<void(QByteArray*, QByteArray*, QByteArray*)>;

// Every output starts as "stale", so a row expecting an empty payload or, as with XZ, an empty
// expected code proves the builder cleared that output rather than skipping it.
BuiltCommand built(const BuilderCall& build)
{
    BuiltCommand command{"stale", "stale", "stale"};
    build(&command.code, &command.payload, &command.expected);
    return command;
}

// Uses the same entry point as received messages, so each test exercises the real dispatch by
// reply code and packet type.
void dispatch(c_Instrument& instrument, const commsMessage& message)
{
    ProcessCommsMessage(&message, &instrument);
}

// Every field a common parser may write, as one text.
QString snapshot(c_Instrument& instrument)
{
    // Numbers go through QString::number and byte arrays through toHex, so a change to any float,
    // flag or raw address alters the joined text. The radio range list is compared by size only,
    // and the signal levels only by their current level.
    const DeviceInformation& i = instrument.information;
    QStringList fields{i.unitSerial, i.comSerial, i.appSerial, i.comFirmware, QString::number(i.comFirmwareNumber),
                       i.comFirmwareDate, i.comSensorType, i.appFirmware, QString::number(i.appFirmwareNumber),
                       i.appFirmwareDate, i.appSensorType, i.comModelCode, i.appModelCode, i.comAddress.toHex(),
                       i.appAddress.toHex(), i.instrumentName, i.instrumentComment, i.sdCardText,
                       QString::number(i.sdCardState), i.instrumentClock.toString(Qt::ISODate), i.adText, i.aoText,
                       QString::number(i.aoByte1), QString::number(i.aoByte2), QString::number(i.charging),
                       QString::number(i.batteryVoltage), QString::number(i.chargeCurrent),
                       QString::number(i.batteryTemperature), QString::number(i.supplyVoltage),
                       QString::number(i.supplyCurrent), QString::number(i.supplyKind),
                       QString::number(instrument.deviceType), QString::number(instrument.rfLinkUp),
                       QString::number(instrument.radioSignalNumber), QString::number(instrument.ff06Flag),
                       instrument.ff02Text, instrument.ff04Text, instrument.ff04Bytes.toHex(),
                       QString::number(instrument.radioRangeCount),
                       QString::number(instrument.radioRangeAddresses.size()),
                       QString::number(instrument.signalLevels[0].level),
                       QString::number(instrument.signalLevels[1].level)};
    // Factory fields join the snapshot only when editedConfigurationAs yields a
    // deviceConfiguration. Without one, the snapshot covers the instrument fields alone.
    if (auto* record = instrument.editedConfigurationAs<deviceConfiguration>()) {
        fields << QString::number(record->switchmodeMaxVoltage) << QString::number(record->rfCalibrationValue)
               << QString::number(record->batteryCalibrationValue)
               << QString::number(record->batteryTemperatureCalibrationValue)
               << QString::number(record->rfPowerLevel);
    }
    // The '|' separator keeps every field in its position, so an empty field changed to another
    // empty-looking value still shifts nothing unnoticed.
    return fields.join('|');
}

// An instrument whose fields all hold recognisable values.
void fillInstrument(c_Instrument& instrument)
{
    // Many fields get non-default values, so a parser that writes any of them, even with an empty
    // or zero result, changes the snapshot.
    DeviceInformation& i = instrument.information;
    i.unitSerial = i.comSerial = i.appSerial = "before";
    i.comFirmware = i.appFirmware = i.instrumentName = i.instrumentComment = i.sdCardText = "before";
    i.appModelCode = "0005";
    i.instrumentClock = QDateTime(QDate(2000, 1, 2), QTime(3, 4, 5));
    i.adText = i.aoText = "before";
    i.batteryVoltage = i.supplyVoltage = 9.5f;
    i.supplyKind = 1;
    instrument.deviceType = 2;
    instrument.radioSignalNumber = 77;
    // One known address with a count of 1, so a parser that clears or refills the range list
    // changes both the count and the size.
    instrument.radioRangeAddresses << hex("01020304");
    instrument.radioRangeCount = 1;
    instrument.signalLevels[0].level = 33;
}

// Returns the newest log entry's text, or an empty string when the log is empty. The lock covers
// both the count and the read, so the index taken from the count stays valid while the entry is
// read.
QString lastLogLine(c_Instrument& instrument)
{
    ApplicationMessageHandler* log = instrument.communicationsLog();
    log->lock();
    const QString text = log->messageCount() ? log->messageAt(log->messageCount() - 1)->text : QString();
    log->unlock();
    return text;
}
} // namespace

void tst_TevCommon::initTestCase()
{
    // Captured before any test changes the default, for cleanup to restore.
    m_originalLocale = QLocale();
    // The factory replies are entered by the factory setup, as at start-up.
    registerDeviceSetupHandler();
}

void tst_TevCommon::cleanup()
{
    QLocale::setDefault(m_originalLocale);
}

void tst_TevCommon::buildersAreByteExact()
{
    // One row: a label for failure messages, the builder and the three outputs it must produce.
    // Builders that take arguments are wrapped in a lambda that fixes those arguments.
    struct Case
    {
        const char* name;
        BuilderCall build;
        QByteArray code, payload, expected;
    };
    // The expected codes come in three shapes. Queries expect their own code in lower case,
    // commands that only acknowledge expect "aa", and the FF and F1 groups expect two-byte binary
    // codes. Numeric payloads are fixed width: XB pads 1.5 to twelve characters as 000000001.50,
    // XF writes -12.4 as a sign and three whole digits, 00000000-012, and XL writes 1.234f as 1234
    // with no point.
    const Case cases[] = {
        {"AB", mTevCommon_BuildABCommand, "AB", "", "ab"},
        {"AG", mTevCommon_BuildAGCommand, "AG", "", "ag"},
        {"AH", mTevCommon_BuildAHCommand, "AH", "", "ah"},
        {"AL", mTevCommon_BuildALCommand, "AL", "", "al"},
        {"AT", mTevCommon_BuildATCommand, "AT", "", "at"},
        {"AD", mTevCommon_BuildADCommand, "AD", "", "ad"},
        {"AO", mTevCommon_BuildAOCommand, "AO", "", "ao"},
        {"AS", mTevCommon_BuildASCommand, "AS", "", "as"},
        {"AQ", mTevCommon_BuildAQCommand, "AQ", "", "aq"},
        {"AW", mTevCommon_BuildAWCommand, "AW", "", "aw"},
        {"AY", mTevCommon_BuildAYCommand, "AY", "", "ay"},
        {"SF", mTevCommon_BuildSFCommand, "SF", "", "sf"},
        {"SD", mTevCommon_BuildSDCommand, "SD", "", "sd"},
        {"AX", mTevCommon_BuildAXCommand, "AX", "", "aa"},
        {"AF", mTevCommon_BuildAFCommand, "AF", "", "aa"},
        {"AC", [](auto c, auto p, auto e) { mTevCommon_BuildACCommand(c, p, e, "A1B2"); }, "AC", "A1B2", "aa"},
        {"AK", [](auto c, auto p, auto e) { mTevCommon_BuildAKCommand(c, p, e, "k"); }, "AK", "k", "aa"},
        {"AE", [](auto c, auto p, auto e) { mTevCommon_BuildAECommand(c, p, e, "e"); }, "AE", "e", "aa"},
        {"XZ", mTevCommon_BuildXZCommand, "XZ", "", ""},
        {"XA", mTevCommon_BuildXACommand, "XA", "", "aa"},
        {"XE", mTevCommon_BuildXECommand, "XE", "", "aa"},
        {"XM", mTevCommon_BuildXMCommand, "XM", "", "aa"},
        {"X0", mTevCommon_BuildX0Command, "X0", "", "x0"},
        {"X1", mTevCommon_BuildX1Command, "X1", "", "x1"},
        {"XG", mTevCommon_BuildXGCommand, "XG", "", "xg"},
        {"XK", mTevCommon_BuildXKCommand, "XK", "", "xk"},
        {"XN", mTevCommon_BuildXNCommand, "XN", "", "xn"},
        {"XB", [](auto c, auto p, auto e) { mTevCommon_BuildXBCommand(c, p, e, 1.5); }, "XB", "000000001.50", "aa"},
        {"XC", [](auto c, auto p, auto e) { mTevCommon_BuildXCCommand(c, p, e, 3.3f); }, "XC", "000000003.30PWON",
         "aa"},
        {"XD", [](auto c, auto p, auto e) { mTevCommon_BuildXDCommand(c, p, e, 1.5, 2.25); }, "XD",
         "000000001.50000000002.25", "aa"},
        {"XF minus", [](auto c, auto p, auto e) { mTevCommon_BuildXFCommand(c, p, e, -12.4); }, "XF",
         "00000000-012", "aa"},
        {"XF plus", [](auto c, auto p, auto e) { mTevCommon_BuildXFCommand(c, p, e, 5); }, "XF", "00000000+005",
         "aa"},
        {"XL", [](auto c, auto p, auto e) { mTevCommon_BuildXLCommand(c, p, e, 1.234f); }, "XL", "1234", "aa"},
        {"XO", [](auto c, auto p, auto e) { mTevCommon_BuildXOCommand(c, p, e, 1.0f, -2.0f); }, "XO",
         hex("0000803F 000000C0"), "aa"},
        {"XO default", mTevCommon_BuildXODefaultCommand, "XO", hex("00000000 0000803F"), "aa"},
        {"FF80", mTevCommon_BuildFF80Command, hex("FF80"), "", "aa"},
        {"FF82", mTevCommon_BuildFF82Command, hex("FF82"), "", hex("FF06")},
        {"FF83", [](auto c, auto p, auto e) { mTevCommon_BuildFF83Command(c, p, e, 42); }, hex("FF83"), "0042",
         hex("FF01")},
        {"FF84", [](auto c, auto p, auto e) { mTevCommon_BuildFF84Command(c, p, e, "0A0B0C0D"); }, hex("FF84"),
         "0A0B0C0D", hex("FF02")},
        {"FF85", [](auto c, auto p, auto e) { mTevCommon_BuildFF85Command(c, p, e, "0A0B0C0D"); }, hex("FF85"),
         "0A0B0C0D", hex("FF04")},
        {"FF86", mTevCommon_BuildFF86Command, hex("FF86"), "", hex("FF05")},
        {"FF87", mTevCommon_BuildFF87Command, hex("FF87"), "", "aa"},
        {"FF88", [](auto c, auto p, auto e) { mTevCommon_BuildFF88Command(c, p, e, "C0M5ER1AL"); }, hex("FF88"),
         "C0M5ER1AL", hex("FF03")},
        {"FF8B", mTevCommon_BuildFF8BCommand, hex("FF8B"), "", hex("FF08")},
        {"F180", mTevCommon_BuildF180Command, hex("F180"), "", hex("F101")},
        {"F183", mTevCommon_BuildF183Command, hex("F183"), "", hex("F104")},
    };
    // A decimal-point locale, so the numeric payloads above do not depend on the settings of the
    // machine running the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    for (const Case& c : cases) {
        const BuiltCommand command = built(c.build);
        QVERIFY2(command.code == c.code, c.name);
        // The hex dump in the failure message shows the actual bytes, which matters for binary
        // payloads such as XO's.
        QVERIFY2(command.payload == c.payload, qPrintable(QString(c.name) + ": " + command.payload.toHex()));
        QVERIFY2(command.expected == c.expected, c.name);
    }
}

// SE and SC payloads are always 28 bytes here. Shorter text is right-padded with spaces, longer
// text is cut to its first 28 characters, and a null string gives 28 spaces.
void tst_TevCommon::nameAndCommentAreFixedWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("short") << "Abc" << QByteArray("Abc").leftJustified(28, ' ');
    QTest::newRow("exact") << QString(28, 'n') << QByteArray(28, 'n');
    QTest::newRow("long") << QString("123456789012345678901234567890") << QByteArray("1234567890123456789012345678");
    QTest::newRow("empty") << QString() << QByteArray(28, ' ');
}

void tst_TevCommon::nameAndCommentAreFixedWidth()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, payload);
    // The same rows run through both builders, so the name and the comment share one width rule;
    // only SE's expected code is checked.
    const BuiltCommand name = built([&](auto c, auto p, auto e) { mTevCommon_BuildSECommand(c, p, e, text); });
    QCOMPARE(name.code, QByteArray("SE"));
    QCOMPARE(name.payload, payload);
    QCOMPARE(name.expected, QByteArray("aa"));
    const BuiltCommand comment = built([&](auto c, auto p, auto e) { mTevCommon_BuildSCCommand(c, p, e, text); });
    QCOMPARE(comment.code, QByteArray("SC"));
    QCOMPARE(comment.payload, payload);
}

void tst_TevCommon::clockCommandCarriesLiteralZeros()
{
    const QDateTime when(QDate(2021, 3, 5), QTime(14, 7, 9));
    const BuiltCommand command = built([&](auto c, auto p, auto e) { mTevCommon_BuildAPCommand(c, p, e, when); });
    QCOMPARE(command.code, QByteArray("AP"));
    // After the year, month, day, hour and minute digits comes a literal 00, and the seconds come
    // last. In this reply 09 is the seconds and the 00 before it is not.
    QCOMPARE(command.payload, QByteArray("202103051407" "00" "09"));
    QCOMPARE(command.expected, QByteArray("aa"));
}

void tst_TevCommon::regionalSettings_data()
{
    // The payload is eight digits followed by the default locale's decimal character and list
    // separator. A locale the builder has no entry for still gets its own separators but eight
    // zeros, as the Russian row shows. The C locale gives zeros with a point and a comma.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("en_AU") << QLocale(QLocale::English, QLocale::Australia) << QByteArray("00003081.,");
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QByteArray("00001031,;");
    QTest::newRow("ru_RU not in table") << QLocale(QLocale::Russian, QLocale::Russia) << QByteArray("00000000,;");
    QTest::newRow("C") << QLocale::c() << QByteArray("00000000.,");
}

void tst_TevCommon::regionalSettings()
{
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, payload);
    // Changes the process-wide default; cleanup undoes it after each row.
    QLocale::setDefault(locale);
    const BuiltCommand command = built(mTevCommon_BuildANCommand);
    QCOMPARE(command.code, QByteArray("AN"));
    QCOMPARE(command.payload, payload);
    QCOMPARE(command.expected, QByteArray("aa"));
}

// The boards read a decimal point, also from a computer set to a decimal comma.
void tst_TevCommon::factoryFloatFieldsKeepTheDecimalPoint()
{
    // The builders run under a decimal-comma locale, yet the payloads must match the point-based
    // ones in the byte-exact table. The default is set back before comparing.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const BuiltCommand xb = built([](auto c, auto p, auto e) { mTevCommon_BuildXBCommand(c, p, e, 1.5); });
    const BuiltCommand xc = built([](auto c, auto p, auto e) { mTevCommon_BuildXCCommand(c, p, e, 3.3f); });
    const BuiltCommand xd = built([](auto c, auto p, auto e) { mTevCommon_BuildXDCommand(c, p, e, 1.5, 2.25); });
    QLocale::setDefault(QLocale::c());
    QCOMPARE(xb.payload, QByteArray("000000001.50"));
    QCOMPARE(xc.payload, QByteArray("000000003.30PWON"));
    QCOMPARE(xd.payload, QByteArray("000000001.50000000002.25"));
}

void tst_TevCommon::identityRepliesFillTheirProcessor()
{
    c_Instrument instrument;
    // The third argument is the packet type: 1 fills the com processor's fields and 2 the app
    // processor's. The trailing bytes are stored as that processor's address.
    dispatch(instrument, reply("ab", "COM123", 1, hex("00112233")));
    dispatch(instrument, reply("ab", "APP456", 2, hex("44556677")));
    dispatch(instrument, reply("ag", "R1-2-5", 1));
    dispatch(instrument, reply("ag", "1.0.6.8", 2));
    dispatch(instrument, reply("at", " PSY ", 1));
    dispatch(instrument, reply("at", " PSY ", 2));
    const DeviceInformation& info = instrument.information;
    QCOMPARE(info.comSerial, QString("COM123"));
    QCOMPARE(info.comAddress, hex("00112233"));
    QCOMPARE(info.appSerial, QString("APP456"));
    QCOMPARE(info.appAddress, hex("44556677"));
    QCOMPARE(info.comFirmware, QString("R1-2-5"));
    QCOMPARE(info.comFirmwareNumber, 125);
    QCOMPARE(info.appFirmware, QString("1.0.6.8"));
    QCOMPARE(info.appFirmwareNumber, 1068);
    // Only the app sensor type is trimmed; the com copy keeps its surrounding blanks.
    QCOMPARE(info.comSensorType, QString(" PSY "));
    QCOMPARE(info.appSensorType, QString("PSY"));
}

void tst_TevCommon::ahSetsDeviceTypeOnlyFromApplication()
{
    c_Instrument instrument;
    // A value no reply in this test sets, so any write to deviceType shows.
    instrument.deviceType = 9;
    // Layout: eight characters of firmware text with its padding, eight of date, then a
    // four-character model code, twenty in all.
    const QByteArray payload = "R1-4-7  05032021D002";
    dispatch(instrument, reply("ah", payload, 1));
    QCOMPARE(instrument.deviceType, 9);
    QCOMPARE(instrument.information.comFirmware, QString("R1-4-7  "));
    QCOMPARE(instrument.information.comFirmwareNumber, 147);
    QCOMPARE(instrument.information.comFirmwareDate, QString("05032021"));
    QCOMPARE(instrument.information.comModelCode, QString("D002"));

    // Only the app reply changes deviceType, here to 2. The com model code from the first reply
    // stays as it was.
    dispatch(instrument, reply("ah", "R2-0-1  01012020" "0005", 2));
    QCOMPARE(instrument.deviceType, 2);
    QCOMPARE(instrument.information.appFirmwareNumber, 201);
    QCOMPARE(instrument.information.appFirmwareDate, QString("01012020"));
    QCOMPARE(instrument.information.appModelCode, QString("0005"));
    QCOMPARE(instrument.information.comModelCode, QString("D002"));
}

void tst_TevCommon::f1RepliesFillModemIdentity()
{
    c_Instrument instrument;
    instrument.deviceType = 4;
    // F1 replies use packet type 0. F1 01 copies one serial into the app serial, unit serial and
    // instrument name, and stores the trailing bytes as the com address.
    dispatch(instrument, reply(code(0xF1, 0x01), "HUB0042", 0, hex("DEADBEEF")));
    // F1 04 uses the same firmware, date and model layout as ah but fills the app fields: R3-1-0
    // gives 310.
    dispatch(instrument, reply(code(0xF1, 0x04), "R3-1-0  02022022D005", 0));
    const DeviceInformation& info = instrument.information;
    QCOMPARE(info.comAddress, hex("DEADBEEF"));
    QCOMPARE(info.appSerial, QString("HUB0042"));
    QCOMPARE(info.unitSerial, QString("HUB0042"));
    QCOMPARE(info.instrumentName, QString("HUB0042"));
    QCOMPARE(info.appFirmwareNumber, 310);
    QCOMPARE(info.appModelCode, QString("D005"));
    QCOMPARE(instrument.deviceType, 4); // unchanged by F1 04
}

void tst_TevCommon::textReplies()
{
    c_Instrument instrument;
    dispatch(instrument, reply("al", "U-0815"));
    dispatch(instrument, reply("sf", "North plot"));
    dispatch(instrument, reply("sd", "Tree 12"));
    // ad keeps only its first eight characters. ao splits into eight characters of text and two
    // raw bytes read unsigned, so 0xFA stays 250.
    dispatch(instrument, reply("ad", "ABCDEFGHIJ"));
    dispatch(instrument, reply("ao", "OPTIONS!" "\x05\xFA"));
    const DeviceInformation& info = instrument.information;
    QCOMPARE(info.unitSerial, QString("U-0815"));
    QCOMPARE(info.instrumentName, QString("North plot"));
    QCOMPARE(info.instrumentComment, QString("Tree 12"));
    QCOMPARE(info.adText, QString("ABCDEFGH"));
    QCOMPARE(info.aoText, QString("OPTIONS!"));
    QCOMPARE(info.aoByte1, quint8(5));
    QCOMPARE(info.aoByte2, quint8(0xFA));
}

void tst_TevCommon::clockReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QDateTime>("clock");
    // Twelve digits set the clock to the minute with zero seconds; fourteen digits add the
    // seconds.
    QTest::newRow("minutes") << QByteArray("202103051407") << QDateTime(QDate(2021, 3, 5), QTime(14, 7));
    QTest::newRow("seconds") << QByteArray("20210305140709") << QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9));
}

void tst_TevCommon::clockReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(QDateTime, clock);
    c_Instrument instrument;
    dispatch(instrument, reply("aq", payload));
    QCOMPARE(instrument.information.instrumentClock, clock);
}

void tst_TevCommon::sdCardStates_data()
{
    // Matching uses the trimmed text and is case-sensitive. Blanks around SD OK still give 6, but
    // lower-case sd ok falls to 8, as does an empty reply, and SD ERR and SD ERROR both give 1.
    // The stored text keeps the reply exactly, blanks included.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("state");
    QTest::newRow("no card") << QByteArray("NO CARD") << 0;
    QTest::newRow("sd err") << QByteArray("SD ERR") << 1;
    QTest::newRow("sd error") << QByteArray("SD ERROR") << 1;
    QTest::newRow("filename") << QByteArray("FILENAME ERROR") << 2;
    QTest::newRow("format") << QByteArray("WRONG FORMAT") << 3;
    QTest::newRow("stopped") << QByteArray("STOPPED") << 4;
    QTest::newRow("in use") << QByteArray("IN USE") << 5;
    QTest::newRow("ok with blanks") << QByteArray("  SD OK  ") << 6;
    QTest::newRow("inserted") << QByteArray("INSERTED") << 7;
    QTest::newRow("other") << QByteArray("sd ok") << 8;
    QTest::newRow("empty") << QByteArray() << 8;
}

void tst_TevCommon::sdCardStates()
{
    QFETCH(QByteArray, text);
    QFETCH(int, state);
    c_Instrument instrument;
    dispatch(instrument, reply("as", text));
    QCOMPARE(instrument.information.sdCardState, state);
    QCOMPARE(instrument.information.sdCardText, QString::fromLatin1(text));
}

void tst_TevCommon::powerReplies()
{
    c_Instrument instrument;
    DeviceInformation& info = instrument.information;
    // aw is read in four-character groups: 4120 gives 4.12 V, 0001 sets charging and " 000" clears
    // it, and 253 gives 25.3 degrees. An eight-character reply sets the voltage and the flag but
    // leaves the temperature.
    dispatch(instrument, reply("aw", "41200001 253"));
    QCOMPARE(info.batteryVoltage, 4.12f);
    QVERIFY(info.charging);
    QCOMPARE(info.batteryTemperature, 25.3f);
    dispatch(instrument, reply("aw", "3900 000"));
    QCOMPARE(info.batteryVoltage, 3.9f);
    QVERIFY(!info.charging);
    QCOMPARE(info.batteryTemperature, 25.3f); // not in this reply

    // ay groups: 1234 gives a supply voltage of 12.34, 0125 a charge current of 12.5, 0037 a
    // supply current of 3.7 and 0002 the supply kind. A four-character reply is accepted and sets
    // only the voltage, yet the eight-character reply in the short-payload rows is rejected whole.
    dispatch(instrument, reply("ay", "1234012599990037" "0002"));
    QCOMPARE(info.supplyVoltage, 12.34f);
    QCOMPARE(info.chargeCurrent, 12.5f);
    QCOMPARE(info.supplyCurrent, 3.7f);
    QCOMPARE(info.supplyKind, 2);
    dispatch(instrument, reply("ay", "0500"));
    QCOMPARE(info.supplyVoltage, 5.0f);
    QCOMPARE(info.supplyKind, 2);
}

void tst_TevCommon::shortPayloadsChangeNothing_data()
{
    // Each row is just short of what its parser needs. For example, ah gets 18 of its 20
    // characters, xn gets three bytes of a four-byte float and x1 gets nothing.
    QTest::addColumn<QByteArray>("replyCode");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("ah") << QByteArray("ah") << QByteArray("R2-0-1  0101202000");
    QTest::newRow("ad") << QByteArray("ad") << QByteArray("ABC");
    QTest::newRow("ao") << QByteArray("ao") << QByteArray("OPTIONS!\x01");
    QTest::newRow("aq") << QByteArray("aq") << QByteArray("20210305");
    QTest::newRow("aw") << QByteArray("aw") << QByteArray("412");
    QTest::newRow("ay partial") << QByteArray("ay") << QByteArray("12340125");
    QTest::newRow("ay") << QByteArray("ay") << QByteArray("12");
    QTest::newRow("x0") << QByteArray("x0") << QByteArray("1234");
    QTest::newRow("x1") << QByteArray("x1") << QByteArray();
    QTest::newRow("xg") << QByteArray("xg") << QByteArray("0000000012");
    QTest::newRow("xk") << QByteArray("xk") << QByteArray("12");
    QTest::newRow("xn") << QByteArray("xn") << hex("00803F");
    QTest::newRow("FF01") << code(0xFF, 0x01) << QByteArray("00");
    QTest::newRow("FF03") << code(0xFF, 0x03) << QByteArray("-7");
    QTest::newRow("FF08") << code(0xFF, 0x08) << hex("0102");
    QTest::newRow("F104") << code(0xF1, 0x04) << QByteArray("R3-1-0");
}

void tst_TevCommon::shortPayloadsChangeNothing()
{
    QFETCH(QByteArray, replyCode);
    QFETCH(QByteArray, payload);
    c_Instrument instrument;
    // A factory record is attached so the factory replies reach the length check instead of the
    // missing-record path, and so the snapshot covers the factory fields too.
    deviceConfiguration factory;
    instrument.editedConfiguration = &factory;
    fillInstrument(instrument);
    const QString before = snapshot(instrument);
    dispatch(instrument, reply(replyCode, payload));
    QCOMPARE(snapshot(instrument), before);
    // The log line is read a second time to serve as the failure message.
    QVERIFY2(lastLogLine(instrument).contains("too short"), qPrintable(lastLogLine(instrument)));
    QCOMPARE(instrument.lastReply.payload, payload); // the copy is kept all the same
}

void tst_TevCommon::wrongCodeChangesOnlyTheLastReply()
{
    c_Instrument instrument;
    fillInstrument(instrument);
    const QString before = snapshot(instrument);
    // The list mixes text codes, including aa, which the builders use only as an expected reply,
    // with binary codes. Among them is FF 07, which falls between the FF codes tested elsewhere.
    for (const QByteArray& unknown : {QByteArray("zz"), QByteArray("aa"), QByteArray("wd"), code(0xFF, 0x07),
                                      code(0xFE, 0x14), code(0xF2, 0x02)}) {
        dispatch(instrument, reply(unknown, "20210305140709", 1));
        QCOMPARE(snapshot(instrument), before);
        QCOMPARE(instrument.lastReply.code0, quint8(unknown.at(0)));
        QCOMPARE(instrument.lastReply.code1, quint8(unknown.at(1)));
        QCOMPARE(instrument.lastReply.packetType, quint8(1));
        // For a 14-byte payload the stored length is 27, so it is not the payload size alone.
        QCOMPARE(instrument.lastReply.length, quint8(14 + 13));
        QCOMPARE(instrument.lastReply.payload, QByteArray("20210305140709"));
    }
}

void tst_TevCommon::radioRangeList_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("count");
    // Eleven four-byte addresses; address i repeats the byte i + 1, which the check loop relies
    // on.
    const QByteArray addresses = hex("01010101 02020202 03030303 04040404 05050505 06060606"
                                     "07070707 08080808 09090909 0A0A0A0A 0B0B0B0B");
    // The first four characters give the count as decimal text. The list holds at most ten
    // addresses and at most as many whole four-byte addresses as follow: 0011 gives 10 and 0005
    // with nine bytes gives 2. Zero or negative counts give an empty list, while a non-numeric
    // count with twelve bytes still gives 3.
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("zero") << QByteArray("0000") + addresses << 0;
    QTest::newRow("negative") << QByteArray("-001") + addresses << 0;
    QTest::newRow("three") << QByteArray("0003") + addresses << 3;
    QTest::newRow("capped at ten") << QByteArray("0011") + addresses << 10;
    QTest::newRow("bounded by payload") << QByteArray("0005") + addresses.left(9) << 2;
    QTest::newRow("not a number") << QByteArray("abcd") + addresses.left(12) << 3;
}

void tst_TevCommon::radioRangeList()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, count);
    c_Instrument instrument;
    // A stale entry every row must replace or remove, proving the list is rebuilt rather than
    // appended to.
    instrument.radioRangeAddresses << hex("FFFFFFFF");
    instrument.radioRangeCount = 1;
    dispatch(instrument, reply(code(0xFF, 0x01), payload, 0));
    QCOMPARE(int(instrument.radioRangeCount), count);
    QCOMPARE(instrument.radioRangeAddresses.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(instrument.radioRangeAddresses.at(i), QByteArray(4, char(i + 1)));
}

void tst_TevCommon::radioFlagsAndTexts()
{
    c_Instrument instrument;
    // FF 05 accepts TRUE with surrounding blanks. FF 06 is case-sensitive, so lower-case true
    // clears its flag.
    dispatch(instrument, reply(code(0xFF, 0x05), " TRUE ", 0));
    QVERIFY(instrument.rfLinkUp);
    dispatch(instrument, reply(code(0xFF, 0x05), "FALSE", 0));
    QVERIFY(!instrument.rfLinkUp);
    dispatch(instrument, reply(code(0xFF, 0x06), "TRUE", 0));
    QVERIFY(instrument.ff06Flag);
    dispatch(instrument, reply(code(0xFF, 0x06), "true", 0));
    QVERIFY(!instrument.ff06Flag);
    // FF 02 text is kept whole, including its leading digits.
    dispatch(instrument, reply(code(0xFF, 0x02), "0005North plot", 0));
    QCOMPARE(instrument.ff02Text, QString("0005North plot"));
    // FF 04 keeps both the raw bytes and a text form. Only the first four characters of the text,
    // the printable ones, are compared.
    dispatch(instrument, reply(code(0xFF, 0x04), hex("31323334 00FF"), 0));
    QCOMPARE(instrument.ff04Bytes, hex("31323334 00FF"));
    QCOMPARE(instrument.ff04Text.left(4), QString("1234"));
    // FF 03 reads its digits as a number: 0087 gives 87.
    dispatch(instrument, reply(code(0xFF, 0x03), "0087", 0));
    QCOMPARE(instrument.radioSignalNumber, 87);
}

void tst_TevCommon::signalLevelsAreClampedAndAveraged()
{
    c_Instrument instrument;
    // Byte 2 is the first level, byte 1 the second; both signed.
    dispatch(instrument, reply(code(0xFF, 0x08), hex("00 05 D8"), 0));
    QCOMPARE(instrument.signalLevels[0].level, 100); // -40
    QCOMPARE(instrument.signalLevels[1].level, 100); // 5
    dispatch(instrument, reply(code(0xFF, 0x08), hex("00 06 63"), 0));
    QCOMPARE(instrument.signalLevels[0].level, 99);
    QCOMPARE(instrument.signalLevels[1].level, 6);
    QCOMPARE(instrument.signalLevels[1].mean, 53); // (100 + 6) / 2
    // Means cover the readings held so far. After two replies the second level averages 100 and 6
    // into 53.
    QCOMPARE(instrument.signalLevels[0].mean, 100); // 99.5 rounds away from zero

    // Fifteen identical replies leave 15 entries after 17 replies in all. Means of exactly 20 and
    // 10 show that both earlier readings were dropped, so the history keeps only the newest 15.
    for (int i = 0; i < 15; ++i)
        dispatch(instrument, reply(code(0xFF, 0x08), hex("00 0A 14"), 0));
    QCOMPARE(instrument.signalLevels[0].history.size(), 15);
    QCOMPARE(instrument.signalLevels[0].mean, 20);
    QCOMPARE(instrument.signalLevels[1].mean, 10);
}

void tst_TevCommon::factoryReplies()
{
    c_Instrument instrument;
    deviceConfiguration factory;
    instrument.editedConfiguration = &factory;
    dispatch(instrument, reply("x0", "12340567"));
    // x0 holds two four-digit groups in hundredths: 1234 gives 12.34 and 0567 gives 5.67. The next
    // reply, with a point in one group and letters in the other, sets both values to 0.
    QCOMPARE(factory.switchmodeMaxVoltage, 12.34);
    QCOMPARE(factory.switchmodeMicroamps, 5.67);
    dispatch(instrument, reply("x0", "12.4n/a!"));
    QCOMPARE(factory.switchmodeMaxVoltage, 0.0);
    QCOMPARE(factory.switchmodeMicroamps, 0.0);
    // x1 stores its single byte as the power level unchanged.
    dispatch(instrument, reply("x1", "\x07"));
    QCOMPARE(factory.rfPowerLevel, quint8(7));
    // The reply uses the same twelve-character signed layout the XF builder sends: -012 gives -12.
    // Blanks and dashes give 0.
    dispatch(instrument, reply("xg", "00000000-012"));
    QCOMPARE(factory.rfCalibrationValue, -12.0);
    dispatch(instrument, reply("xg", "00000000 -- "));
    QCOMPARE(factory.rfCalibrationValue, 0.0);
    // xk is in thousandths, so 1020 gives 1.02. Non-numeric text gives NaN here, where x0 and xg
    // give 0.
    dispatch(instrument, reply("xk", "1020"));
    QCOMPARE(factory.batteryCalibrationValue, 1.02f);
    dispatch(instrument, reply("xk", "n/a "));
    QVERIFY(std::isnan(factory.batteryCalibrationValue));
    // xn reads a four-byte float. When two floats follow, the first is used, so the second reply
    // gives 1.0.
    dispatch(instrument, reply("xn", hex("000020C1")));
    QCOMPARE(factory.batteryTemperatureCalibrationValue, -10.0f);
    dispatch(instrument, reply("xn", hex("0000803F 000020C1")));
    QCOMPARE(factory.batteryTemperatureCalibrationValue, 1.0f);
}

void tst_TevCommon::factoryRepliesWithoutRecordAreIgnored()
{
    c_Instrument instrument;
    QObject notAFactoryRecord;
    // Both a null record and an object of another type must be refused with a log line, for each
    // factory reply code, using a twelve-byte payload of '1' characters.
    for (QObject* record : {static_cast<QObject*>(nullptr), &notAFactoryRecord}) {
        instrument.editedConfiguration = record;
        for (const char* replyCode : {"x0", "x1", "xg", "xk", "xn"}) {
            dispatch(instrument, reply(replyCode, QByteArray(12, '1')));
            QVERIFY(lastLogLine(instrument).contains("no factory configuration"));
        }
    }
}

// Runs the tests with a non-GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(tst_TevCommon)
#include "tst_tevcommon.moc"

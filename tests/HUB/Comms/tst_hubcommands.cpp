// The hub's records and message set: the builders as byte tables, the reply
// parsers with their layouts and length checks, the hub information, the
// module slots, the map merge and the device-ID table.
#include "hubtestsupport.h"

#include "HUB/Comms/hubdeviceiddefinitions.h"
#include "Helper/applicationmessagehandler.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"

#include <QtTest>

#include <functional>

using hubtest::HubRecord;
using hubtest::feed;
using hubtest::hex;

using familytest::Builder;
using familytest::Built;
using familytest::build;

namespace {

QByteArray fe(quint8 second)
{
    // A two-byte code whose first byte is 0xFE. For example fe(0x8C) gives FE 8C.
    return QByteArray(1, char(0xFE)) + char(second);
}

QStringList logLines(c_Instrument& instrument)
{
    QStringList lines;
    ApplicationMessageHandler* log = instrument.communicationsLog();
    // The texts are copied while the log is locked and the lock is released after the loop, so the
    // count and the messages read belong to one state of the log.
    log->lock();
    for (int i = 0; i < log->messageCount(); ++i)
        lines << log->messageAt(i)->text;
    log->unlock();
    return lines;
}

// A hub-list record: time stamp, id, hash.
QByteArray listRecord(const char* id, quint16 hash, const QDateTime& time = QDateTime(QDate(2024, 3, 1), QTime(10, 0)))
{
    // Each record is 10 bytes: a 4-byte FAT stamp, a 4-byte id and a 2-byte hash, most significant
    // byte first. Three records make the 30-byte page used in hubListPages_data.
    return hubtest::fatStamp(time) + hex(id) + char(hash >> 8) + char(hash & 0xFF);
}

// A link record from source to destination with the flags and hash.
QByteArray linkRecord(const char* source, const char* destination, quint8 flags, quint16 hash, quint8 signal = 40)
{
    // Each record is 16 bytes: a 4-byte stamp, 4-byte source and destination ids, then flags,
    // signal and a 2-byte hash. Two records make the 32-byte page used in linkPages_data.
    return hubtest::fatStamp(QDateTime(QDate(2024, 3, 1), QTime(11, 0))) + hex(source) + hex(destination)
           + char(flags) + char(signal) + char(hash >> 8) + char(hash & 0xFF);
}

QByteArray hubInfo(int length, quint8 sd, quint32 flags, qint32 nextSync = 3600)
{
    // The layout is float (4 bytes, least significant first), SD byte (1), float (4), then three
    // big-endian words for next sync, 7200 and flags, ending at byte 21. Value 11 then brings it
    // to 25, the clock stamp to 29 and a second stamp to 33. left(length) cuts the record at any
    // of these sizes.
    QByteArray data = hubtest::floatBytes(12.5f) + char(sd) + hubtest::floatBytes(3.25f)
                      + hubtest::word(quint32(nextSync)) + hubtest::word(7200) + hubtest::word(flags);
    data += hubtest::word(11);
    data += hubtest::fatStamp(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)));
    data += hubtest::fatStamp(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 6)));
    return data.left(length);
}

} // namespace

class tst_hubcommands : public QObject
{
    Q_OBJECT

private slots:
    void builders_data();
    void builders();
    void textFieldsAreCutAtACharacterBoundary();
    void scheduleRowsCarryTheInvertedTableByte();
    void clockIsWrittenWithTheTwoZeros();

    void cellularReplies();
    void modemEnabledIsASignedByte();
    void cellularStatusValueOrder();
    void shortRepliesChangeNothing();
    void secretsStayOutOfTheLog();
    void scheduleRowReply();
    void moduleSlots_data();
    void moduleSlots();

    void hubListPages_data();
    void hubListPages();
    void hubListUpdatesKnownNodes();
    void nodeDetailsAndAddresses();
    void linkPages_data();
    void linkPages();
    void linkDetailsAndIdentity();
    void mapMerge();
    void emptyMapMerge();

    void hubInfoRecord_data();
    void hubInfoRecord();
    void hubInfoKeepsTheTimeWhenTheSyncIsUnknown();
    void extraInfo();
    void pushQueue();
    void deviceIdTable();
    void embeddedSdi12RecordHasTheHubsConversionSlots();
};

// ---------------------------------------------------------------------------
// Builders

void tst_hubcommands::builders_data()
{
    // Each row gives the builder, the command code and payload it must produce, and the reply code
    // it must expect.
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // Setting writes expect the plain acknowledgement F1 00. Read commands expect a specific FE
    // reply code.
    const QByteArray ack = hex("F100");
    QTest::newRow("FE 8C") << Builder(mGSMKWD_BuildFE8CCommand) << fe(0x8C) << QByteArray() << fe(0x05);
    QTest::newRow("FE A7") << Builder(mGSMKWD_BuildFEA7Command) << fe(0xA7) << QByteArray() << fe(0x17);
    QTest::newRow("FE 97") << Builder(mGSMKWD_BuildFE97Command) << fe(0x97) << QByteArray() << fe(0x0E);
    QTest::newRow("FE 99") << Builder(mGSMKWD_BuildFE99Command) << fe(0x99) << QByteArray() << fe(0x0F);
    QTest::newRow("FE B9") << Builder(mGSMKWD_BuildFEB9Command) << fe(0xB9) << QByteArray() << fe(0x22);
    QTest::newRow("FE BB") << Builder(mGSMKWD_BuildFEBBCommand) << fe(0xBB) << QByteArray() << fe(0x23);
    QTest::newRow("FE B7") << Builder(mGSMKWD_BuildFEB7Command) << fe(0xB7) << QByteArray() << fe(0x21);
    QTest::newRow("FE 9B") << Builder(mGSMKWD_BuildFE9BCommand) << fe(0x9B) << QByteArray() << fe(0x10);
    QTest::newRow("FE 9D") << Builder(mGSMKWD_BuildFE9DCommand) << fe(0x9D) << QByteArray() << fe(0x11);
    QTest::newRow("FE 9F") << Builder(mGSMKWD_BuildFE9FCommand) << fe(0x9F) << QByteArray() << fe(0x12);
    QTest::newRow("FE B0") << Builder(mGSMKWD_BuildFEB0Command) << fe(0xB0) << QByteArray() << fe(0x1E);
    // The expected F1 09 reply is the module-slot reply that moduleSlots feeds.
    QTest::newRow("F1 93") << Builder(mGSMKWD_BuildF193Command) << hex("F193") << hex("000000FF") << hex("F109");
    QTest::newRow("FE A0") << Builder(mGSMKWD_BuildFEA0Command) << fe(0xA0) << QByteArray() << ack;
    // A flag goes out as a single byte: 01 for on, 00 for off.
    QTest::newRow("FE 96 on") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE96Command(c, p, e, true);
    }) << fe(0x96) << hex("01") << ack;
    QTest::newRow("FE 96 off") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE96Command(c, p, e, false);
    }) << fe(0x96) << hex("00") << ack;
    // Port 8010 is 0x1F4A, written as two bytes, most significant first.
    QTest::newRow("FE 9E") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE9ECommand(c, p, e, 8010);
    }) << fe(0x9E) << hex("1F4A") << ack;
    // The access point name is padded with NULs to a 65-byte field.
    QTest::newRow("FE 98") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE98Command(c, p, e, "telstra.m2m");
    }) << fe(0x98) << QByteArray("telstra.m2m").leftJustified(65, '\0') << ack;
    // An empty text is sent as one zero byte, not as a padded field.
    QTest::newRow("FE B8 empty") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEB8Command(c, p, e, "");
    }) << fe(0xB8) << hex("00") << ack;
    QTest::newRow("FE BA empty") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEBACommand(c, p, e, "");
    }) << fe(0xBA) << hex("00") << ack;
    QTest::newRow("FE B8") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEB8Command(c, p, e, "user");
    }) << fe(0xB8) << QByteArray("user").leftJustified(65, '\0') << ack;
    // A twelve-character value is cut to ten characters and not padded.
    QTest::newRow("FE 9A cut") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE9ACommand(c, p, e, "123456789012");
    }) << fe(0x9A) << QByteArray("1234567890") << ack;
    QTest::newRow("FE 9C") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE9CCommand(c, p, e, "hub.example.net");
    }) << fe(0x9C) << QByteArray("hub.example.net").leftJustified(100, '\0') << ack;
    // true selects 00 in the first byte and false selects 01; the other three bytes stay zero.
    QTest::newRow("FE A3 cellular") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA3Command(c, p, e, true);
    }) << fe(0xA3) << hex("00000000") << ack;
    QTest::newRow("FE A3 file sync") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA3Command(c, p, e, false);
    }) << fe(0xA3) << hex("01000000") << ack;
    // The FE A8 variants differ in their first byte: 01 for test, 03 followed by the text for
    // connect, 00 for disconnect.
    QTest::newRow("FE A8 test") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA8TestCommand(c, p, e, "");
    }) << fe(0xA8) << hex("01") << ack;
    QTest::newRow("FE A8 connect") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA8ConnectCommand(c, p, e, "go");
    }) << fe(0xA8) << QByteArray("\x03go") << ack;
    QTest::newRow("FE A8 disconnect") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA8DisconnectCommand(c, p, e, "");
    }) << fe(0xA8) << hex("00") << ack;
    // With no cursor the page request starts 01 and has zeros where the cursor goes. With a cursor
    // it starts 00 and carries the cursor's four bytes, and lower-case hex text gives the same
    // bytes.
    QTest::newRow("FE AB first") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEABCommand(c, p, e, "");
    }) << fe(0xAB) << hex("01 00000000 00000000") << fe(0x19);
    QTest::newRow("FE AB later") << Builder([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEABCommand(c, p, e, "0a0b0c0d");
    }) << fe(0xAB) << hex("00 00000000 0A0B0C0D") << fe(0x19);
    HubNetworkNode node;
    node.id = "11223344";
    node.name = "North";
    node.addressWord1 = "A1A2A3A4";
    node.addressWord2 = "B1B2B3B4";
    // The node's name follows its id raw, with no padding or terminator.
    QTest::newRow("FE AC") << Builder([node](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEACCommand(c, p, e, node);
    }) << fe(0xAC) << hex("00000000 11223344") + "North" << fe(0x1A);
    QTest::newRow("FE AF") << Builder([node](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEAFCommand(c, p, e, node);
    }) << fe(0xAF) << hex("11223344") << fe(0x1D);
    // With no cursor the request carries the node's two address words. An 8-byte cursor takes
    // their place and the first byte turns from 01 to 00.
    QTest::newRow("FE AA first") << Builder([node](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEAACommand(c, p, e, node, QByteArray());
    }) << fe(0xAA) << hex("01 00000000 A1A2A3A4 B1B2B3B4 11223344") << fe(0x18);
    QTest::newRow("FE AA later") << Builder([node](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEAACommand(c, p, e, node, hex("1122334455667788"));
    }) << fe(0xAA) << hex("00 00000000 1122334455667788 11223344") << fe(0x18);
    HubNetworkLink link;
    link.destinationId = "55667788";
    link.name = "Probe";
    // The link commands identify the link by its destination id.
    QTest::newRow("FE AD") << Builder([link](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEADCommand(c, p, e, link);
    }) << fe(0xAD) << hex("00000000 55667788") + "Probe" << fe(0x1B);
    QTest::newRow("FE AE") << Builder([link](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEAECommand(c, p, e, link);
    }) << fe(0xAE) << hex("55667788") << fe(0x1C);
}

void tst_hubcommands::builders()
{
    familytest::checkBuilderRow();
}

// An access point longer than its field is cut like the other texts; a
// character is never split.
void tst_hubcommands::textFieldsAreCutAtACharacterBoundary()
{
    // 64 'a' characters are followed by a character that takes two UTF-8 bytes. Only the 65th byte
    // is left in the 65-byte field, so the character is left out whole and that byte stays NUL.
    const QString longName = QString(64, 'a') + QString::fromUtf8("\xC3\xA9") + "tail";
    Built b = build([&](QByteArray* c, QByteArray* p, QByteArray* e) { mGSMKWD_BuildFE98Command(c, p, e, longName); });
    QCOMPARE(b.payload.size(), 65);
    QCOMPARE(b.payload, QByteArray(64, 'a') + '\0');
    b = build([&](QByteArray* c, QByteArray* p, QByteArray* e) { mGSMKWD_BuildFEBACommand(c, p, e, longName); });
    QCOMPARE(b.payload, QByteArray(64, 'a') + '\0');
    // The 100-byte field takes exactly 100 characters with no terminator, so 120 characters become
    // 100.
    b = build([](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE9CCommand(c, p, e, QString(120, 'x'));
    });
    QCOMPARE(b.payload, QByteArray(100, 'x'));
}

void tst_hubcommands::scheduleRowsCarryTheInvertedTableByte()
{
    CustomSchedule schedule(HubConfiguration::kScheduleEntries);
    // Row 1 holds entries 8 to 15, so those are set to 3600, 7200 and so on up to 28800.
    for (int i = 0; i < 8; ++i)
        schedule.setEntry(8 + i, 3600 * (i + 1));
    Built b = build([&](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA1Command(c, p, e, schedule, 1, true);
    });
    QCOMPARE(b.code, fe(0xA1));
    // 36 bytes: a 4-byte header plus eight 4-byte entries.
    QCOMPARE(b.payload.size(), 36);
    // The header is 00 for the cellular table (true) and 01 for file sync (false), then the row
    // number, then two zero bytes.
    QCOMPARE(b.payload.left(4), hex("00010000"));
    // 3600 is 0x0E10 and 7200 is 0x1C20, each written most significant byte first.
    QCOMPARE(b.payload.mid(4, 8), hex("00000E10 00001C20"));
    b = build([&](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFEA1Command(c, p, e, schedule, 0, false);
    });
    // The file-sync table was never set, so its entries go out as FFFFFFFF.
    QCOMPARE(b.payload.left(8), hex("01000000 FFFFFFFF"));
    b = build([](QByteArray* c, QByteArray* p, QByteArray* e) { mGSMKWD_BuildFEA2Command(c, p, e, 5, true); });
    QCOMPARE(b.payload, hex("00050000"));
    // The row read expects FE 13, the schedule-row reply parsed in scheduleRowReply.
    QCOMPARE(b.expected, fe(0x13));
    b = build([](QByteArray* c, QByteArray* p, QByteArray* e) { mGSMKWD_BuildFEA2Command(c, p, e, 2, false); });
    QCOMPARE(b.payload, hex("01020000"));
}

void tst_hubcommands::clockIsWrittenWithTheTwoZeros()
{
    const QDateTime clock(QDate(2024, 7, 9), QTime(14, 35, 42));
    const Built b = build([&](QByteArray* c, QByteArray* p, QByteArray* e) {
        mGSMKWD_BuildFE8DCommand(c, p, e, clock);
    });
    QCOMPARE(b.code, fe(0x8D));
    // The clock goes out as date and hours and minutes, a literal "00", then the seconds: 14:35:42
    // becomes "1435" "00" "42".
    QCOMPARE(b.payload, QByteArray("202407091435" "00" "42"));
    QCOMPARE(b.expected, QByteArray("aa"));
}

// ---------------------------------------------------------------------------
// Cellular replies

void tst_hubcommands::cellularReplies()
{
    HubRecord r;
    // The access point name is cut at the first NUL and trimmed of blanks, so " internet \0junk"
    // becomes "internet".
    feed(r.instrument, fe(0x0F), QByteArray(" internet ") + '\0' + "junk");
    feed(r.instrument, fe(0x22), QByteArray("user\0\0", 6));
    feed(r.instrument, fe(0x11), QByteArray("hub.example.net"));
    feed(r.instrument, fe(0x12), hex("1F4A"));
    // A leading 01 keeps the IMEI, trailing blank included. A leading 00 clears it.
    feed(r.instrument, fe(0x21), QByteArray("\x01" "356938035643809 ", 17));
    feed(r.instrument, fe(0x1E), hex("0B0A0B0E"));
    const HubCellularSettings& s = r.readBack().cellularSettings;
    QCOMPARE(s.accessPointName, QString("internet"));
    QCOMPARE(s.accessPointUser, QString("user"));
    QCOMPARE(s.serverAddress, QString("hub.example.net"));
    QCOMPARE(int(s.serverPort), 8010);
    QCOMPARE(s.imei, QString("356938035643809 "));
    QCOMPARE(r.readBack().hubId, QString("0B0A0B0E"));
    feed(r.instrument, fe(0x21), QByteArray("\x00" "356938035643809", 16));
    QCOMPARE(r.readBack().cellularSettings.imei, QString());
    // Replies fill only the read-back record; the edited record stays as it was.
    QVERIFY(r.edited().cellularSettings.accessPointName.isEmpty());
}

void tst_hubcommands::modemEnabledIsASignedByte()
{
    HubRecord r;
    // The byte is read as signed: 0x01 to 0x7F enable the modem, while zero and 0x80 to 0xFF,
    // which are negative, disable it.
    const struct { quint8 byte; bool enabled; } cases[] = {{0x01, true}, {0x7F, true}, {0x00, false},
                                                           {0x80, false}, {0xFF, false}};
    for (const auto& c : cases) {
        feed(r.instrument, fe(0x0E), QByteArray(1, char(c.byte)));
        QCOMPARE(r.readBack().cellularSettings.modemEnabled, c.enabled);
    }
}

void tst_hubcommands::cellularStatusValueOrder()
{
    HubRecord r;
    // The layout is status word (4 bytes), value16 (2), signal (1) and a 13-byte text, which ends
    // at byte 20. Four words follow at 20, 24, 28 and 32.
    QByteArray payload = hex("00000008 1234") + char(23) + QByteArray("Registered\0\0\0", 13);
    for (quint32 v = 1; v <= 4; ++v)
        payload += hubtest::word(v * 100); // bytes 20, 24, 28, 32
    feed(r.instrument, fe(0x17), payload);
    const HubCellularStatus& status = r.readBack().cellularStatus;
    QCOMPARE(status.statusWord, 8u);
    QCOMPARE(int(status.value16), 0x1234);
    QCOMPARE(int(status.signalStrength), 23);
    QCOMPARE(status.statusText, QString("Registered"));
    // The values are not stored in wire order. values[0] to values[3] come from bytes 20, 28, 32
    // and 24, which gives 100, 300, 400 and 200.
    QCOMPARE(status.values[0], 100u);
    QCOMPARE(status.values[1], 300u);
    QCOMPARE(status.values[2], 400u);
    QCOMPARE(status.values[3], 200u);
}

void tst_hubcommands::shortRepliesChangeNothing()
{
    HubRecord r;
    // Known values are set first, so a refused reply shows as leaving them unchanged.
    r.readBack().cellularSettings.serverPort = 77;
    r.readBack().hubId = "01020304";
    // Each reply is short: one byte for a two-byte port, three for a four-byte id, two for the
    // status, none for the modem flag. The log check expects at least one "refused" line per
    // reply.
    feed(r.instrument, fe(0x12), hex("1F"));
    feed(r.instrument, fe(0x1E), hex("0B0A0B"));
    feed(r.instrument, fe(0x17), hex("0000"));
    feed(r.instrument, fe(0x0E), QByteArray());
    QCOMPARE(int(r.readBack().cellularSettings.serverPort), 77);
    QCOMPARE(r.readBack().hubId, QString("01020304"));
    QCOMPARE(r.readBack().cellularStatus.statusWord, 0u);
    QVERIFY(logLines(r.instrument).filter("refused").size() >= 4);
}

void tst_hubcommands::secretsStayOutOfTheLog()
{
    HubRecord r;
    // Both values are stored, but neither may appear in any log line.
    feed(r.instrument, fe(0x23), QByteArray("s3cretPass"));
    feed(r.instrument, fe(0x10), QByteArray("4321"));
    QCOMPARE(r.readBack().cellularSettings.accessPointPassword, QString("s3cretPass"));
    QCOMPARE(r.readBack().cellularSettings.simPin, QString("4321"));
    const QString log = logLines(r.instrument).join('\n');
    QVERIFY(!log.contains("s3cretPass"));
    QVERIFY(!log.contains("4321"));
}

void tst_hubcommands::scheduleRowReply()
{
    HubRecord r;
    // The header 00 02 selects the cellular table, row 2, which is entries 16 to 23. The values
    // 600*k then give entry 16 = 0 and entry 23 = 4200.
    QByteArray row = hex("00020000");
    for (int k = 0; k < 8; ++k)
        row += hubtest::word(quint32(600 * k));
    feed(r.instrument, fe(0x13), row);
    QCOMPARE(r.readBack().cellularSchedule.entry(16), 0);
    QCOMPARE(r.readBack().cellularSchedule.entry(23), 4200);
    QCOMPARE(r.readBack().fileSyncSchedule.entry(16), -1);
    // A first byte of 01 sends the same row to the file-sync table, so entry 17 becomes 600.
    row[0] = 1;
    feed(r.instrument, fe(0x13), row);
    QCOMPARE(r.readBack().fileSyncSchedule.entry(17), 600);
    // A row beyond the schedule and a short row change nothing.
    row[1] = 6;
    feed(r.instrument, fe(0x13), row);
    feed(r.instrument, fe(0x13), row.left(35));
    // The count of 8 comes from the one good file-sync row. Row 6 would be entries 48 to 55, past
    // the 48-entry schedule, and 35 bytes is one short of 36.
    QCOMPARE(r.readBack().fileSyncSchedule.usedCount(), 8);
}

void tst_hubcommands::moduleSlots_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("sdi12");
    // The F1 09 payload is the word 000000FF followed by one code per slot. Codes 1 to 9 name a
    // module; code 5 is the SDI-12 module, which sets hasModule.
    QTest::newRow("four modules") << hex("000000FF 01 05 09 02") << QStringList{"RF", "SDI12", "Lora", "Cellular"}
                                  << true;
    // Codes 0 and 10 fall outside the named range and show as "--".
    QTest::newRow("0 and above 9") << hex("000000FF 00 0A 03 04") << QStringList{"--", "--", "ADC", "DAC"} << false;
    // Any first word other than 0x000000FF, or fewer than four slot bytes, leaves every slot as
    // "--".
    QTest::newRow("not 255") << hex("000000FE 05 05 05 05") << QStringList{"--", "--", "--", "--"} << false;
    QTest::newRow("too short") << hex("000000FF 05 05 05") << QStringList{"--", "--", "--", "--"} << false;
}

void tst_hubcommands::moduleSlots()
{
    QFETCH(QByteArray, payload);
    HubRecord r;
    feed(r.instrument, hex("F109"), payload);
    QStringList names;
    for (int slot = 1; slot <= 4; ++slot)
        names << r.readBack().moduleName(slot);
    QTEST(names, "names");
    QTEST(r.readBack().hasModule(HubConfiguration::kSdi12Module), "sdi12");
    // Slots are numbered 1 to 4. Numbers outside that range give an empty string, not "--".
    QCOMPARE(r.readBack().moduleName(0), QString(""));
    QCOMPARE(r.readBack().moduleName(5), QString(""));
}

// ---------------------------------------------------------------------------
// Network map replies

void tst_hubcommands::hubListPages_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("morePages");
    QTest::addColumn<QString>("lastId");
    const QByteArray three = listRecord("00000001", 1) + listRecord("00000002", 2) + listRecord("00000003", 3);
    // A full 30-byte page of three records keeps morePages true. A shorter page is the last one,
    // and an empty page adds no nodes.
    QTest::newRow("30 bytes: full page") << three << 3 << true << "00000003";
    QTest::newRow("20 bytes: last page") << three.left(20) << 2 << false << "00000002";
    QTest::newRow("0 bytes") << QByteArray() << 0 << false << "";
    // Not a whole number of records: refused, the read's cursor stays.
    QTest::newRow("29 bytes refused") << three.left(29) << 0 << true << "";
    // 40 bytes is four whole records, but it is refused as well, so a page holds at most three.
    QTest::newRow("40 bytes refused") << three + listRecord("00000004", 4) << 0 << true << "";
}

void tst_hubcommands::hubListPages()
{
    QFETCH(QByteArray, payload);
    HubRecord r;
    // morePages is preset to true so that a refused reply is seen to leave the cursor alone.
    r.readBack().mapCursor.morePages = true;
    feed(r.instrument, fe(0x19), payload);
    QTEST(r.readBack().networkMap.size(), "nodes");
    QTEST(r.readBack().mapCursor.morePages, "morePages");
    QTEST(r.readBack().mapCursor.lastNodeId, "lastId");
    for (const HubNetworkNode& node : r.readBack().networkMap)
        QVERIFY(node.needsDetails);
}

void tst_hubcommands::hubListUpdatesKnownNodes()
{
    HubRecord r;
    const QDateTime early(QDate(2024, 1, 1), QTime(8, 0));
    const QDateTime late(QDate(2024, 2, 1), QTime(8, 0));
    // The ids differ only in case from those in the second reply, which still updates these two
    // nodes rather than adding new ones.
    feed(r.instrument, fe(0x19), listRecord("0000000a", 5, late) + listRecord("0000000B", 6, early));
    r.readBack().networkMap[0].needsDetails = false;
    r.readBack().networkMap[0].detailsHash = 5;
    r.readBack().networkMap[1].needsDetails = false;
    r.readBack().networkMap[1].detailsHash = 6;
    // Same hash, older time: nothing; a newer time with a new hash marks the node.
    feed(r.instrument, fe(0x19), listRecord("0000000A", 5, early) + listRecord("0000000b", 9, late));
    QCOMPARE(r.readBack().networkMap.size(), 2);
    QCOMPARE(r.readBack().networkMap[0].lastSeen, late);
    QVERIFY(!r.readBack().networkMap[0].needsDetails);
    QCOMPARE(r.readBack().networkMap[1].lastSeen, late);
    QVERIFY(r.readBack().networkMap[1].needsDetails);
    // The new hash marks the node but is not stored, so detailsHash stays 6 until details arrive.
    QCOMPARE(int(r.readBack().networkMap[1].detailsHash), 6);
}

void tst_hubcommands::nodeDetailsAndAddresses()
{
    HubRecord r;
    feed(r.instrument, fe(0x19), listRecord("0B0A0B0E", 1) + listRecord("00000002", 2));
    // The FE 1A payload is a 4-byte stamp, the node id, a 20-byte name, then longitude and
    // latitude as floats. The hash covers only the part after the id.
    const QByteArray details = QByteArray("Main hub").leftJustified(20, '\0') + hubtest::floatBytes(145.5f)
                               + hubtest::floatBytes(-37.25f);
    feed(r.instrument, fe(0x1A), hubtest::fatStamp(QDateTime(QDate(2024, 4, 4), QTime(4, 4, 4))) + hex("0B0A0B0E")
                                     + details);
    HubNetworkNode& node = r.readBack().networkMap[0];
    QCOMPARE(node.name, QString("Main hub"));
    QCOMPARE(node.longitude, 145.5f);
    QCOMPARE(node.latitude, -37.25f);
    QCOMPARE(node.detailsHash, GetHashFromByteArray(details));
    QVERIFY(node.detailsKnown);
    QCOMPARE(r.readBack().mapCursor.nodeIndex, 1);
    // A reply carrying only the id still clears needsDetails and moves the node cursor on.
    feed(r.instrument, fe(0x1A), hex("00000002"));
    QVERIFY(!r.readBack().networkMap[1].needsDetails);
    QCOMPARE(r.readBack().mapCursor.nodeIndex, 2);
    // The address words are given in lower-case hex but stored in upper case.
    feed(r.instrument, fe(0x1D), hex("00000002 A1A2A3A4 b1b2b3b4"));
    QCOMPARE(r.readBack().networkMap[1].addressWord1, QString("A1A2A3A4"));
    QCOMPARE(r.readBack().networkMap[1].addressWord2, QString("B1B2B3B4"));
    feed(r.instrument, fe(0x1D), hex("00000002"));
    QCOMPARE(r.readBack().mapCursor.nodeIndex, 4);
}

void tst_hubcommands::linkPages_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("nodeIndex");
    QTest::addColumn<bool>("continues");
    // Flags 0x06 give a node link that logs. Flags 0x81 set lastDiscovered and flagBit0.
    const QByteArray two = linkRecord("00000001", "00000011", 0x06, 1) + linkRecord("00000001", "00000012", 0x81, 2);
    // A full page of two 16-byte records keeps the cursor on node 0 with the page continuing. A
    // shorter page or an empty one moves on to node 1. 20 bytes is not a whole number of records
    // and changes nothing.
    QTest::newRow("32 bytes: full page") << two << 2 << 0 << true;
    QTest::newRow("16 bytes: last page") << two.left(16) << 1 << 1 << false;
    QTest::newRow("0 bytes: no links") << QByteArray() << 0 << 1 << false;
    QTest::newRow("20 bytes refused") << two.left(20) << 0 << 0 << true;
}

void tst_hubcommands::linkPages()
{
    QFETCH(QByteArray, payload);
    HubRecord r;
    feed(r.instrument, fe(0x19), listRecord("00000001", 1));
    r.readBack().mapCursor.linkPageContinues = true;
    feed(r.instrument, fe(0x18), payload);
    QTEST(r.readBack().networkMap[0].links.size(), "links");
    QTEST(r.readBack().mapCursor.nodeIndex, "nodeIndex");
    QTEST(r.readBack().mapCursor.linkPageContinues, "continues");
    if (payload.size() == 32) {
        // After a full page the cursor holds the last record's source and destination ids, eight
        // bytes in all.
        QCOMPARE(r.readBack().mapCursor.linkCursor, hex("00000001 00000012"));
        const HubNetworkLink& first = r.readBack().networkMap[0].links[0];
        QVERIFY(first.nodeLink);
        QVERIFY(first.logging);
        QCOMPARE(first.signalStrength, 40);
        const HubNetworkLink& second = r.readBack().networkMap[0].links[1];
        QVERIFY(second.lastDiscovered);
        QCOMPARE(second.lastDiscoveredText(), QString("Yes"));
        QCOMPARE(second.flagBit0, 1);
        QVERIFY(second.needsDetails && second.needsIdentity);
    }
}

void tst_hubcommands::linkDetailsAndIdentity()
{
    HubRecord r;
    feed(r.instrument, fe(0x19), listRecord("00000001", 1));
    feed(r.instrument, fe(0x18), linkRecord("00000001", "00000011", 0x00, 7));
    r.readBack().mapCursor.nodeIndex = 0;
    const QByteArray details = hubtest::fatStamp(QDateTime(QDate(2024, 6, 1), QTime(1, 2, 4))) + hex("00000011")
                               + QByteArray("Sap flow 7").leftJustified(28, '\0');
    // Details are 4 + 4 + 28 = 36 bytes. 35 bytes is refused, so the link cursor stays at 0.
    feed(r.instrument, fe(0x1B), details.left(35));
    QCOMPARE(r.readBack().mapCursor.linkIndex, 0);
    feed(r.instrument, fe(0x1B), details);
    HubNetworkLink& link = r.readBack().networkMap[0].links[0];
    QCOMPARE(link.name, QString("Sap flow 7"));
    QVERIFY(!link.needsDetails);
    QCOMPARE(r.readBack().mapCursor.linkIndex, 1);
    // The identity reply is the destination id, an 8-character serial number and a 4-character
    // model code.
    feed(r.instrument, fe(0x1C), hex("00000011") + QByteArray("KLV00042") + QByteArray("0003"));
    QCOMPARE(link.serialNumber, QString("KLV00042"));
    QCOMPARE(link.modelCode, QString("0003"));
    QVERIFY(!link.needsIdentity);
    QCOMPARE(r.readBack().mapCursor.linkIndex, 2);
    // The same record with a new hash asks for details and identity again.
    feed(r.instrument, fe(0x18), linkRecord("00000001", "00000011", 0x04, 8));
    // Flags 0x04 alone are enough to set logging.
    QVERIFY(link.needsDetails && link.needsIdentity && link.logging);
}

void tst_hubcommands::mapMerge()
{
    HubRecord r;
    HubConfiguration& c = r.readBack();
    // The lower-case hub id still matches the list record 0B0A0B0E, and ownNode.id comes out in
    // upper case.
    c.hubId = "0b0a0b0e";
    feed(r.instrument, fe(0x19), listRecord("00000001", 1) + listRecord("0B0A0B0E", 2) + listRecord("00000003", 3));
    feed(r.instrument, fe(0x1D), hex("00000003 CAFE0001 CAFE0002"));
    // The link to 00000003 (flags 0x06) is logging; the link to 00000044 (flags 0) is not. Both
    // count as discovered, which gives 2 and 1.
    feed(r.instrument, fe(0x18), linkRecord("0B0A0B0E", "00000003", 0x06, 1) + linkRecord("0B0A0B0E", "00000044", 0, 2));
    c.mergeNetworkMap();
    QCOMPARE(c.ownNode.id, QString("0B0A0B0E"));
    QCOMPARE(c.discoveredCount, 2);
    QCOMPARE(c.loggingCount, 1);
    // The link's serial number is taken from the first address word of node 00000003. Node
    // 00000044 is not in the map, so its link gets none.
    QCOMPARE(c.ownNode.links[0].serialNumber, QString("CAFE0001"));
    QVERIFY(c.ownNode.links[1].serialNumber.isEmpty());
}

void tst_hubcommands::emptyMapMerge()
{
    HubRecord r;
    r.readBack().ownNode.id = "12345678";
    r.readBack().mergeNetworkMap();
    // When the map holds no node for the hub, merging clears ownNode and both counts.
    QVERIFY(r.readBack().ownNode.id.isEmpty());
    QCOMPARE(r.readBack().discoveredCount, 0);
    QCOMPARE(r.readBack().loggingCount, 0);
}

// ---------------------------------------------------------------------------
// Hub information

void tst_hubcommands::hubInfoRecord_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("sdByte");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("sdCode");
    QTest::addColumn<QString>("sdText");
    QTest::addColumn<quint32>("firstValue");
    QTest::addColumn<bool>("hasClock");
    // 20 and 22 bytes are refused and 21, 25 and 33 are accepted, so a length between the fixed
    // parts does not parse. A refused record reports sdCode 9 with empty text.
    QTest::newRow("20 bytes") << 20 << 0 << 0u << false << 9 << "" << 0u << false;
    QTest::newRow("22 bytes") << 22 << 0 << 0u << false << 9 << "" << 0u << false;
    QTest::newRow("21 bytes") << 21 << 0 << 0u << true << 0 << "OK" << 0u << false;
    // The value 11 appears from 25 bytes on, and the hub clock only at 33 bytes.
    QTest::newRow("25 bytes") << 25 << 1 << 0u << true << 2 << "In use" << 11u << false;
    QTest::newRow("33 bytes") << 33 << 2 << 0u << true << 3 << "No card" << 11u << true;
    // SD bytes 0 to 3 map to codes 0, 2, 3 and 4 with their texts. An undefined byte such as 7
    // gives code 9 with empty text.
    QTest::newRow("unavailable") << 33 << 3 << 0u << true << 4 << "Unavailable" << 11u << true;
    // With the card unavailable, bits 5 and 6 make the code 5 and bit 5 alone makes it 1, while
    // the text stays "Unavailable". With the card OK, bit 5 leaves code 0.
    QTest::newRow("bits 5 and 6") << 33 << 3 << 0x60u << true << 5 << "Unavailable" << 11u << true;
    QTest::newRow("bit 5 only") << 33 << 3 << 0x20u << true << 1 << "Unavailable" << 11u << true;
    QTest::newRow("bit 5, card OK") << 33 << 0 << 0x20u << true << 0 << "OK" << 11u << true;
    QTest::newRow("undefined SD byte") << 21 << 7 << 0u << true << 9 << "" << 0u << false;
}

void tst_hubcommands::hubInfoRecord()
{
    QFETCH(int, length);
    QFETCH(int, sdByte);
    QFETCH(quint32, flags);
    HubInfoRecord info;
    QTEST(info.parse(hubInfo(length, quint8(sdByte), flags)), "parsed");
    // parse()'s return value and the valid field must agree.
    QTEST(info.valid, "parsed");
    QTEST(info.sdCode, "sdCode");
    QTEST(info.sdText, "sdText");
    QTEST(info.values[0], "firstValue");
    QTEST(info.hubClock.isValid(), "hasClock");
    if (!info.valid)
        return;
    QCOMPARE(info.batteryVoltage, 12.5f);
    QCOMPARE(info.secondFloat, 3.25f);
    // The next sync of 3600 s reads as 01:00 and the 7200 word as 02:00.
    QCOMPARE(info.nextFileSync, QTime(1, 0));
    QCOMPARE(info.nextCellularUpload, QTime(2, 0));
    QCOMPARE(info.flagWord, flags);
    // flags[i] is bit i of the flag word.
    QCOMPARE(info.flags[5], bool(flags & 0x20));
    if (length == 33)
        QCOMPARE(info.hubClock, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)));
}

void tst_hubcommands::hubInfoKeepsTheTimeWhenTheSyncIsUnknown()
{
    HubInfoRecord info;
    QVERIFY(info.parse(hubInfo(21, 0, 0, 3600)));
    QVERIFY(info.nextFileSyncKnown);
    // A next sync of -1, with bits 15 and 31 set, marks the sync time unknown. The 01:00 from the
    // previous parse is kept rather than cleared.
    QVERIFY(info.parse(hubInfo(21, 0, (1u << 15) | (1u << 31), -1)));
    QVERIFY(!info.nextFileSyncKnown);
    QCOMPARE(info.nextFileSync, QTime(1, 0));
    QVERIFY(info.flags[15]);
    QVERIFY(info.flags[31]);
}

void tst_hubcommands::extraInfo()
{
    HubNodeExtraInfo extra;
    // Fifteen bytes is refused; the four floats need sixteen.
    QVERIFY(!extra.parse(QByteArray(15, '\0')));
    const QByteArray data = hubtest::floatBytes(3.5f) + hubtest::floatBytes(21.0f) + hubtest::floatBytes(12.0f)
                            + hubtest::floatBytes(-1.0f);
    QVERIFY(extra.parse(data));
    QCOMPARE(extra.batteryVoltage, 3.5f);
    QCOMPARE(extra.temperature, 21.0f);
    QCOMPARE(extra.externalSupply, 12.0f);
    QCOMPARE(extra.fourthValue, -1.0f);
}

void tst_hubcommands::pushQueue()
{
    HubRecord r;
    QVERIFY(!r.readBack().hasPushRequest());
    r.readBack().enqueuePushRequest(1, QByteArray());
    r.readBack().enqueuePushRequest(2, hex("010203"));
    QVERIFY(r.readBack().hasPushRequest());
    // Requests come out in the order they went in, each with its payload.
    QCOMPARE(r.readBack().takePushRequest().type, 1);
    const HubPushQueueEntry second = r.readBack().takePushRequest();
    QCOMPARE(second.type, 2);
    QCOMPARE(second.payload, hex("010203"));
    QVERIFY(!r.readBack().hasPushRequest());
}

void tst_hubcommands::deviceIdTable()
{
    HubDeviceIdDefinitions table;
    QCOMPARE(table.deviceCount(), 40);
    QCOMPARE(table.deviceName(10), QString("Virtual Channel 1"));
    QCOMPARE(table.channelTypeCode(10, 0), 0);
    QCOMPARE(int(table.deviceAt(0)->channelAt(0)->inputCode), 407);
    QCOMPARE(int(table.deviceAt(19)->channelAt(0)->inputCode), 426);
    QCOMPARE(table.channelInterface(29, 0), QString("internal"));
    QCOMPARE(table.indexOfDevice(30), -1);
    QCOMPARE(table.channelName(9, 0), QString("SDI-12 Device"));
    QCOMPARE(table.channelInterface(9, 0), QString("SDI12"));
    QCOMPARE(table.deviceName(205), QString("SDI-12"));
    QCOMPARE(table.channelName(205, 0), QString());
    QCOMPARE(table.categoryColour(5), QColor("#F2FA00"));
    QCOMPARE(table.categoryIcon(5), QString());
    QCOMPARE(table.categoryColour(9), QColor("#75F8F3"));
    QCOMPARE(table.categoryIcon(9), QString());
    // Device ids map to table indexes with gaps: 200 gives 0, 217 gives 28, 218 gives 31, and 219
    // is not in the table.
    QCOMPARE(table.indexForDeviceId(200), 0);
    QCOMPARE(table.indexForDeviceId(217), 28);
    QCOMPARE(table.indexForDeviceId(218), 31);
    QCOMPARE(table.indexForDeviceId(219), -1);
    QCOMPARE(table.functionForDeviceId(262), -1);
}

void tst_hubcommands::embeddedSdi12RecordHasTheHubsConversionSlots()
{
    HubRecord r;
    SDI12LoggerConfiguration* sdi12 = r.readBack().sdi12Configuration();
    QVERIFY(sdi12);
    // The embedded SDI-12 record's parent is the hub configuration itself.
    QCOMPARE(sdi12->parent(), &r.readBack());
    // Before any module reply, slots read "--".
    QCOMPARE(r.readBack().moduleName(1), QString("--"));
    QCOMPARE(r.readBack().cellularSettings.actionText, QString(""));
    // The action text is empty but not null.
    QVERIFY(!r.readBack().cellularSettings.actionText.isNull());
    // Both schedules have 48 entries, and unset entries read -1.
    QCOMPARE(r.readBack().cellularSchedule.capacity(), 48);
    QCOMPARE(r.readBack().fileSyncSchedule.entry(47), -1);
}

QTEST_MAIN(tst_hubcommands)
#include "tst_hubcommands.moc"

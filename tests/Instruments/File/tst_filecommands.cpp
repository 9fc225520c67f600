// The SD-card command builders and reply parsers, byte for byte, the card
// state check and the renaming of local files.
#include "../../Communications/commstestsupport.h"

#include "Communications/instrument.h"
#include "Communications/instrumentfiletransfer.h"
#include "Communications/processcommsmessage.h"
#include "Instruments/File/Comms/chfiletransfer.h"
#include "Instruments/File/Comms/filecommands.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "simsdcard.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using commstest::code;
using commstest::reply;
using testsupport::hex;

namespace {

using Build = std::function<void(QByteArray&, QByteArray&, QByteArray&, const InstrumentFileTransfer&)>;

// A builder without a record, in the table's form.
template <void (*Plain)(QByteArray&, QByteArray&, QByteArray&)>
Build plain()
{
    // ignoringTransfer<Plain> turns a three-argument builder into the four-argument Build form, so
    // builders with and without a transfer share one table column.
    return Build(ignoringTransfer<Plain>);
}

// Hands the reply to ProcessCommsMessage as if it had arrived from the line, so the registered
// file handlers parse it into the instrument.
void dispatch(const commsMessage& message, c_Instrument* instrument)
{
    ProcessCommsMessage(&message, instrument);
}

} // namespace

// Lets Build serve as a QTest data column type.
Q_DECLARE_METATYPE(Build)

class tst_FileCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void builders_data();
    void builders();
    void fileInformation_data();
    void fileInformation();
    void hubFileInformation_data();
    void hubFileInformation();
    void blockKeepsAtMostTheExpectedLength();
    void lockStates_data();
    void lockStates();
    void resultWords_data();
    void resultWords();
    void listEntries_data();
    void listEntries();
    void simulatorListEntriesParse();
    void shortRepliesChangeNothing();
    void cardStates_data();
    void cardStates();
    void renameLocalFileTakesFirstFreeNumber_data();
    void renameLocalFileTakesFirstFreeNumber();
    void replaceLocalFilePutsTheNewFileInPlace();
    void failedReplaceKeepsTheOldFile_data();
    void failedReplaceKeepsTheOldFile();
};

void tst_FileCommands::initTestCase()
{
    // Registers the file handlers once, before any test dispatches a reply or builds a command.
    registerFileHandlers();
}

void tst_FileCommands::builders_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("reply");
    // Hub lock, open and unlock all expect the same acknowledgement code.
    const QByteArray ack = code(0xF1, 0x00);
    QTest::newRow("YA") << Build(buildFileInformationCommand) << QByteArray("YA") << QByteArray("<mainfl>")
                        << QByteArray("ya");
    // The transfer's offset 1234567 is zero-padded to 12 digits.
    QTest::newRow("YB") << Build(buildFileBlockCommand) << QByteArray("YB") << QByteArray("000001234567")
                        << QByteArray("yb");
    QTest::newRow("YC LOCK") << plain<buildSDCardLockCommand>() << QByteArray("YC") << QByteArray("LOCK")
                             << QByteArray("aa");
    // "OPEN" is followed by the card file name right-aligned in 12 characters: "DATA.CSV" gets
    // four leading spaces.
    QTest::newRow("YC OPEN") << Build(buildFileOpenCommand) << QByteArray("YC")
                             << QByteArray("OPEN    DATA.CSV") << QByteArray("aa");
    QTest::newRow("YC ULCK") << plain<buildSDCardUnlockCommand>() << QByteArray("YC") << QByteArray("ULCK")
                             << QByteArray("aa");
    // The old name is right-aligned in 12 characters, and the new name follows unpadded even
    // though it is longer than 12.
    QTest::newRow("YD") << Build(buildFileRenameCommand) << QByteArray("YD")
                        << QByteArray("       A.CSVVERY_LONG_NAME.CSV") << QByteArray("yd");
    QTest::newRow("YE") << Build(buildFileDeleteCommand) << QByteArray("YE") << QByteArray("    <mainfl>")
                        << QByteArray("ye");
    QTest::newRow("YF") << plain<buildFileListStartCommand>() << QByteArray("YF") << QByteArray()
                        << QByteArray("yf");
    QTest::newRow("YG") << plain<buildFileListEntryCommand>() << QByteArray("YG") << QByteArray()
                        << QByteArray("yg");
    QTest::newRow("YI") << plain<buildSDCardLockStateCommand>() << QByteArray("YI") << QByteArray()
                        << QByteArray("yi");
    QTest::newRow("F2 80") << Build(buildHubFileInformationCommand) << code(0xF2, 0x80) << QByteArray("<mainfl>")
                           << code(0xF2, 0x01);
    QTest::newRow("F2 93") << Build(buildHubFileBlockCommand) << code(0xF2, 0x93) << hex("30303030 30313233 34353637 C8")
                           << code(0xF2, 0x0A);
    QTest::newRow("F2 82") << plain<buildHubSDCardLockCommand>() << code(0xF2, 0x82) << QByteArray("LOCK") << ack;
    QTest::newRow("F2 89") << Build(buildHubFileOpenCommand) << code(0xF2, 0x89) << QByteArray("    DATA.CSV") << ack;
    // The hub unlock command has an empty payload, whereas the letter-command form sends "ULCK".
    QTest::newRow("F2 91") << plain<buildHubSDCardUnlockCommand>() << code(0xF2, 0x91) << QByteArray() << ack;
    QTest::newRow("F2 83") << Build(buildHubFileRenameCommand) << code(0xF2, 0x83)
                           << QByteArray("       A.CSVVERY_LONG_NAME.CSV") << code(0xF2, 0x03);
    QTest::newRow("F2 84") << Build(buildHubFileDeleteCommand) << code(0xF2, 0x84) << QByteArray("    <mainfl>")
                           << code(0xF2, 0x04);
    QTest::newRow("F2 85") << plain<buildHubFileListStartCommand>() << code(0xF2, 0x85) << QByteArray()
                           << code(0xF2, 0x05);
    QTest::newRow("F2 86") << plain<buildHubFileListEntryCommand>() << code(0xF2, 0x86) << QByteArray()
                           << code(0xF2, 0x06);
    QTest::newRow("F2 88") << plain<buildHubSDCardLockStateCommand>() << code(0xF2, 0x88) << QByteArray()
                           << code(0xF2, 0x08);
}

void tst_FileCommands::builders()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, reply);
    InstrumentFileTransfer transfer;
    transfer.fileName = "<mainfl>";
    transfer.sdFileName = "DATA.CSV";
    transfer.offset = 1234567;
    transfer.renameFrom = "A.CSV";
    transfer.renameTo = "VERY_LONG_NAME.CSV";
    // All three outputs start with stale contents, so each row proves the builder overwrites code,
    // payload and expected reply, including clearing the payload for rows that expect an empty
    // one.
    QByteArray c = "old";
    QByteArray p = "old payload";
    QByteArray e = "old";

    build(c, p, e, transfer);

    QCOMPARE(c, code);
    QCOMPARE(p, payload);
    QCOMPARE(e, reply);
}

// Rows pair a reply with the expected name and size. The name field is 12 characters wide with
// padding trimmed, followed by a 12-digit size.
void tst_FileCommands::fileInformation_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("size");
    QTest::newRow("file") << QByteArray("LOG00001.CSV000000012345") << "LOG00001.CSV" << 12345u;
    QTest::newRow("padded name") << QByteArray("A.CSV       000000000000") << "A.CSV" << 0u;
    QTest::newRow("not found") << QByteArray("NOFL        000000000000") << "NOFL" << 0u;
    // A four-byte status word alone becomes the name, and the size is marked unknown.
    QTest::newRow("bare status word") << QByteArray("NOCD") << "NOCD" << FILE_SIZE_UNKNOWN;
    // Sizes that are not plain digits, or that are negative, give FILE_SIZE_UNKNOWN instead of
    // zero.
    QTest::newRow("size not a number") << QByteArray("A.CSV       12AB34567890") << "A.CSV" << FILE_SIZE_UNKNOWN;
    QTest::newRow("negative size") << QByteArray("A.CSV       -00000000005") << "A.CSV" << FILE_SIZE_UNKNOWN;
}

void tst_FileCommands::fileInformation()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, name);
    QFETCH(quint32, size);
    c_Instrument instrument;
    instrument.deviceType = 3;
    dispatch(reply("ya", payload), &instrument);
    QCOMPARE(instrument.fileTransfer.sdFileName, name);
    QCOMPARE(instrument.fileTransfer.fileSize, size);
}

void tst_FileCommands::hubFileInformation_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("size");
    // In the hub form the name takes the whole payload except its last four bytes, which hold the
    // size. The "no name" row is those four bytes alone.
    QTest::newRow("file") << QByteArray("HUB_LOG_2023.CSV") + hex("39 30 00 00") << "HUB_LOG_2023.CSV" << 12345u;
    QTest::newRow("large") << QByteArray("X") + hex("00 00 00 7F") << "X" << 0x7F000000u;
    // A size that reads as negative gives FILE_SIZE_UNKNOWN.
    QTest::newRow("negative") << QByteArray("X") + hex("FF FF FF FF") << "X" << FILE_SIZE_UNKNOWN;
    QTest::newRow("no name") << hex("05 00 00 00") << "" << 5u;
}

void tst_FileCommands::hubFileInformation()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, name);
    QFETCH(quint32, size);
    c_Instrument instrument;
    instrument.deviceType = 13;
    dispatch(reply(code(0xF2, 0x01), payload, 0), &instrument);
    QCOMPARE(instrument.fileTransfer.sdFileName, name);
    QCOMPARE(instrument.fileTransfer.fileSize, size);
}

void tst_FileCommands::blockKeepsAtMostTheExpectedLength()
{
    c_Instrument instrument;
    // With a block length of 4, the eight-byte letter reply is cut to "ABCD". The shorter hub
    // reply that follows is kept whole and replaces the earlier block.
    instrument.fileTransfer.blockLength = 4;
    dispatch(reply("yb", "ABCDEFGH"), &instrument);
    QCOMPARE(instrument.fileTransfer.receivedBlock, QByteArray("ABCD"));
    dispatch(reply(code(0xF2, 0x0A), "XY", 0), &instrument);
    QCOMPARE(instrument.fileTransfer.receivedBlock, QByteArray("XY"));
}

// Only the first four letters of the letter form decide the state, so "LKON...." counts as ours.
// In the hub form the first byte decides, and any byte after it is ignored.
void tst_FileCommands::lockStates_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<quint32>("state");
    QTest::newRow("NOLK") << QByteArray("yi") << QByteArray("NOLK") << quint32(SD_LOCK_NOT_LOCKED);
    QTest::newRow("OTLK") << QByteArray("yi") << QByteArray("OTLK") << quint32(SD_LOCK_OTHER_DEVICE);
    QTest::newRow("LKON") << QByteArray("yi") << QByteArray("LKON....") << quint32(SD_LOCK_OURS);
    // A word outside the three known ones yields SD_LOCK_UNKNOWN.
    QTest::newRow("other word") << QByteArray("yi") << QByteArray("LOCK") << quint32(SD_LOCK_UNKNOWN);
    QTest::newRow("hub 0") << code(0xF2, 0x08) << hex("00") << quint32(SD_LOCK_NOT_LOCKED);
    QTest::newRow("hub 1") << code(0xF2, 0x08) << hex("01") << quint32(SD_LOCK_OTHER_DEVICE);
    QTest::newRow("hub 2") << code(0xF2, 0x08) << hex("02 00") << quint32(SD_LOCK_OURS);
    QTest::newRow("hub 3") << code(0xF2, 0x08) << hex("03") << quint32(SD_LOCK_UNKNOWN);
}

void tst_FileCommands::lockStates()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(quint32, state);
    c_Instrument instrument;
    // Starting from 99 shows that every row, including the unknown ones, writes a state rather
    // than leaving the old one.
    instrument.fileTransfer.lockState = 99;
    dispatch(reply(code, payload), &instrument);
    QCOMPARE(instrument.fileTransfer.lockState, state);
}

// Each reply code sets only its own flag. "RNOK" confirms both rename and delete. The letter list
// start accepts "FMOK", while the hub list start accepts "0001" and refuses "FMOK".
void tst_FileCommands::resultWords_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("renameOk");
    QTest::addColumn<bool>("deleteOk");
    QTest::addColumn<bool>("listContinues");
    QTest::newRow("rename ok") << QByteArray("yd") << QByteArray("RNOK") << true << false << false;
    QTest::newRow("rename refused") << QByteArray("yd") << QByteArray("RNFL") << false << false << false;
    QTest::newRow("hub rename ok") << code(0xF2, 0x03) << QByteArray("RNOK") << true << false << false;
    QTest::newRow("delete ok") << QByteArray("ye") << QByteArray("RNOK") << false << true << false;
    QTest::newRow("hub delete ok") << code(0xF2, 0x04) << QByteArray("RNOK") << false << true << false;
    QTest::newRow("list start") << QByteArray("yf") << QByteArray("FMOK") << false << false << true;
    QTest::newRow("list refused") << QByteArray("yf") << QByteArray("0001") << false << false << false;
    QTest::newRow("hub list start") << code(0xF2, 0x05) << QByteArray("0001") << false << false << true;
    QTest::newRow("hub list refused") << code(0xF2, 0x05) << QByteArray("FMOK") << false << false << false;
}

void tst_FileCommands::resultWords()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(bool, renameOk);
    QFETCH(bool, deleteOk);
    QFETCH(bool, listContinues);
    c_Instrument instrument;
    dispatch(reply(code, payload), &instrument);
    QCOMPARE(instrument.fileTransfer.renameOk, renameOk);
    QCOMPARE(instrument.fileTransfer.deleteOk, deleteOk);
    QCOMPARE(instrument.fileTransfer.listContinues, listContinues);
}

// A 28-byte entry holds a 16-character name field and a 12-digit size. Four further timestamp
// bytes count only when the message length includes them.
void tst_FileCommands::listEntries_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("lengthField"); // -1: the payload's size
    QTest::addColumn<bool>("continues");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QDateTime>("time"); // invalid: no time
    const QByteArray entry = "LOG00001.CSV    000000004711";
    // 2023-04-05 06:07:08: year 43, month 4, day 5, hour 6, minute 7, 4 two-second units.
    const QByteArray stamp = hex("56 85 30 E4");
    QTest::newRow("28 bytes") << entry << -1 << true << "LOG00001.CSV" << "000000004711" << QDateTime();
    QTest::newRow("32 bytes") << entry + stamp << -1 << true << "LOG00001.CSV" << "000000004711"
                              << QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8));
    QTest::newRow("32 bytes, length says 28") << entry + stamp << 28 << true << "LOG00001.CSV" << "000000004711"
                                              << QDateTime();
    // The end marker stops the list (continues false) without adding an entry.
    QTest::newRow("end marker") << QByteArray("////////////////////////FMED") << -1 << false << "" << ""
                                << QDateTime();
    QTest::newRow("empty reply") << QByteArray() << -1 << false << "" << "" << QDateTime();
    // A blank entry keeps the list going but adds no file.
    QTest::newRow("blank entry") << QByteArray(28, ' ') << -1 << true << "" << "" << QDateTime();
}

void tst_FileCommands::listEntries()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, lengthField);
    QFETCH(bool, continues);
    QFETCH(QString, name);
    QFETCH(QString, sizeText);
    QFETCH(QDateTime, time);
    c_Instrument instrument;
    // Set to true first, so rows expecting false prove the parser cleared the flag.
    instrument.fileTransfer.listContinues = true;
    // The letter and hub list-entry replies must parse identically. The list is cleared before
    // each so both start empty.
    for (const QByteArray& replyCode : {QByteArray("yg"), code(0xF2, 0x06)}) {
        instrument.fileTransfer.clearFileList();
        commsMessage message = reply(replyCode, payload);
        // The length field, not the payload size, tells the parser whether a timestamp is present,
        // as the "length says 28" row shows.
        message.length = quint8(lengthField < 0 ? payload.size() : lengthField);
        ProcessCommsMessage(&message, &instrument);
        QCOMPARE(instrument.fileTransfer.listContinues, continues);
        QCOMPARE(instrument.fileTransfer.fileList.size(), name.isEmpty() ? 0 : 1);
        if (name.isEmpty())
            continue;
        const SDFileListEntry* file = instrument.fileTransfer.fileList.first();
        QCOMPARE(file->name, name);
        QCOMPARE(file->sizeText, sizeText);
        QCOMPARE(file->hasTime, time.isValid());
        if (time.isValid())
            QCOMPARE(file->time, time);
    }
}

// Checks that the simulator encodes an entry, timestamp included, in the form the program's parser
// reads.
void tst_FileCommands::simulatorListEntriesParse()
{
    // The simulator's own encoding of an entry against the program's parser.
    const QDateTime when(QDate(2023, 4, 5), QTime(6, 7, 8));
    const tevsim::SimSdCard::ListEntry entry{"LOG00001.CSV", 4711, when};
    QCOMPARE(tevsim::SimSdCard::fatTimestamp(when), hex("56 85 30 E4"));
    QCOMPARE(tevsim::SimSdCard::listEntryBytes(entry, false), QByteArray("LOG00001.CSV    000000004711"));
    c_Instrument instrument;
    dispatch(reply("yg", tevsim::SimSdCard::listEntryBytes(entry, true)), &instrument);
    QCOMPARE(instrument.fileTransfer.fileList.size(), 1);
    QCOMPARE(instrument.fileTransfer.fileList.first()->time, when);
}

// Each reply here is too short for its parser. The state set below must survive all six, and each
// one adds exactly one log message.
void tst_FileCommands::shortRepliesChangeNothing()
{
    c_Instrument instrument;
    InstrumentFileTransfer& t = instrument.fileTransfer;
    t.sdFileName = "KEEP";
    t.fileSize = 7;
    t.lockState = SD_LOCK_OURS;
    t.renameOk = true;
    t.listContinues = true;
    dispatch(reply("ya", "AB"), &instrument);
    dispatch(reply(code(0xF2, 0x01), "ABC", 0), &instrument);
    dispatch(reply("yi", "NO"), &instrument);
    dispatch(reply(code(0xF2, 0x08), QByteArray(), 0), &instrument);
    dispatch(reply("yd", "RN"), &instrument);
    dispatch(reply("yf", "FM"), &instrument);
    QCOMPARE(t.sdFileName, QString("KEEP"));
    QCOMPARE(t.fileSize, 7u);
    QCOMPARE(t.lockState, quint32(SD_LOCK_OURS));
    QVERIFY(t.renameOk);
    QVERIFY(t.listContinues);
    instrument.fileLog()->lock();
    QCOMPARE(instrument.fileLog()->messageCount(), 6);
    instrument.fileLog()->unlock();
}

// Only states 2, 4, 5 and 6 allow file access. Both 8 and -1, outside the listed range, give the
// unknown-error text.
void tst_FileCommands::cardStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("0") << 0 << "No SD card present" << false;
    QTest::newRow("1") << 1 << "SD card not initialised, error reported" << false;
    QTest::newRow("2") << 2 << "SD filename error reported, unit may not be serial numbered" << true;
    QTest::newRow("3") << 3 << "SD card incorrect format" << false;
    QTest::newRow("4") << 4 << "SD card access stopped" << true;
    QTest::newRow("5") << 5 << "SD card reported in use by external device" << true;
    QTest::newRow("6") << 6 << "SD card OK" << true;
    QTest::newRow("7") << 7 << "SD card inserted, not yet initialised" << false;
    QTest::newRow("8") << 8 << "SD card unknown error" << false;
    QTest::newRow("-1") << -1 << "SD card unknown error" << false;
}

void tst_FileCommands::cardStates()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(bool, allowed);
    c_Instrument instrument;
    instrument.information.sdCardState = state;
    // sdCardStatusText returns whether access is allowed and logs the state's text exactly once,
    // with type 0.
    QCOMPARE(sdCardStatusText(&instrument), allowed);
    instrument.fileLog()->lock();
    QCOMPARE(instrument.fileLog()->messageCount(), 1);
    QVERIFY(instrument.fileLog()->firstMessage()->text.endsWith(": " + text));
    QCOMPARE(instrument.fileLog()->firstMessage()->type, 0);
    instrument.fileLog()->unlock();
}

// The local file is renamed with a four-digit number inserted before the first dot, using the
// first number not yet taken. A name without a dot gets the number at its end.
void tst_FileCommands::renameLocalFileTakesFirstFreeNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("movedTo");
    QTest::newRow("first") << "LOG.CSV" << QStringList() << "LOG0001.CSV";
    QTest::newRow("next free") << "LOG.CSV" << QStringList{"LOG0001.CSV", "LOG0002.CSV"} << "LOG0003.CSV";
    QTest::newRow("suffix after the first dot") << "data.tar.gz" << QStringList() << "data0001.tar.gz";
    QTest::newRow("partial") << "LOG.CSV.partial" << QStringList() << "LOG0001.CSV.partial";
    QTest::newRow("no suffix") << "LOG" << QStringList() << "LOG0001";
}

void tst_FileCommands::renameLocalFileTakesFirstFreeNumber()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, movedTo);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(testsupport::writeFile(path, "original"));
    for (const QString& other : qAsConst(taken))
        QVERIFY(testsupport::writeFile(dir.filePath(other), "x"));

    QVERIFY(renameLocalFile(path));

    QVERIFY(!QFile::exists(path));
    QCOMPARE(testsupport::readFile(dir.filePath(movedTo)), QByteArray("original"));
    // Renaming a file that does not exist reports failure.
    QVERIFY(!renameLocalFile(dir.filePath("absent.csv")));
}

void tst_FileCommands::replaceLocalFilePutsTheNewFileInPlace()
{
    QTemporaryDir dir;
    const QString local = dir.filePath("LOG.CSV");
    const QString partial = partialPathFor(local);
    QVERIFY(testsupport::writeFile(local, "old"));
    QVERIFY(testsupport::writeFile(partial, "new and longer"));

    // A successful replace leaves the new contents under the old name and removes the partial
    // file.
    QVERIFY(replaceLocalFile(partial, local));
    QCOMPARE(testsupport::readFile(local), QByteArray("new and longer"));
    QVERIFY(!QFile::exists(partial));

    // Without an old file the new one simply takes the name.
    const QString fresh = dir.filePath("NEW.CSV");
    QVERIFY(testsupport::writeFile(partialPathFor(fresh), "first"));
    QVERIFY(replaceLocalFile(partialPathFor(fresh), fresh));
    QCOMPARE(testsupport::readFile(fresh), QByteArray("first"));
}

// Each source either does not exist or is a folder, so the replace must fail and leave the old
// file untouched.
void tst_FileCommands::failedReplaceKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("the new file is missing") << "LOG.CSV.partial";
    QTest::newRow("the new file is a folder") << "folder";
    QTest::newRow("the new file is in a missing folder") << "missing/LOG.CSV.partial";
}

void tst_FileCommands::failedReplaceKeepsTheOldFile()
{
    QFETCH(QString, from);
    QTemporaryDir dir;
    const QString local = dir.filePath("LOG.CSV");
    QVERIFY(testsupport::writeFile(local, "old data"));
    // Creates "folder" with a subfolder inside, so the second row's source is a non-empty
    // directory.
    QVERIFY(QDir(dir.path()).mkpath("folder/inside"));

    QVERIFY(!replaceLocalFile(dir.filePath(from), local));
    QCOMPARE(testsupport::readFile(local), QByteArray("old data"));
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"

// The SD-card file handlers driven step by step against the simulated card,
// with every reply encoded by the simulator and decoded by the program.
#include "filetestsupport.h"

#include "Communications/instrumentfiletransfer.h"
#include "Instruments/File/Comms/chfile.h"
#include "Instruments/File/Comms/chfiledownloadkwd.h"
#include "Instruments/File/Comms/filecommands.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace commstest;
using namespace filetest;
using testsupport::readFile;
using testsupport::writeFile;
using tevsim::SimSdCard;

namespace {

enum Variant { DIRECT, HUB };
constexpr int MAX_CALLS = 20000;

// One handler, one simulated card and the instrument's folder, all fresh.
class Bench
{
public:
    // The constructor works in a fixed order: both folders are made first, the card is rooted at
    // cardFolder, and the instrument is prepared with dataFolder before the handler is built on
    // it. The line comes last because it needs card.get().
    explicit Bench(Variant variant) : m_variant(variant)
    {
        // Both folders share the one temporary root, so unsafeNamesStayInFolder can list that root
        // and expect only "card" and "instrument" in it.
        cardFolder = m_root.filePath("card");
        dataFolder = m_root.filePath("instrument/data");
        // mkpath also creates the intermediate "instrument" folder, so the data folder exists
        // before prepareInstrument points the instrument at it.
        QDir().mkpath(dataFolder);
        card = std::make_unique<SimSdCard>(cardFolder);
        prepareInstrument(&instrument, dataFolder);
        // HUB builds chFileDownloadKwd and any other variant builds chFILE. Both are held as
        // chFileTransfer, so the tests reach them through the shared base, its signal and its
        // constants.
        if (variant == HUB)
            handler = std::make_unique<chFileDownloadKwd>(&instrument);
        else
            handler = std::make_unique<chFILE>(&instrument);
        // The bool tells CardLine whether to answer in the hub form. It must agree with the
        // handler chosen above, or the replies would not match the requests.
        line = std::make_unique<CardLine>(card.get(), variant == HUB);
    }

    // The test and the handler share this record in the instrument. It carries the request (name,
    // destination, cancel flag) in and the results (busy, sizes, paths, list) out.
    InstrumentFileTransfer& transfer() { return instrument.fileTransfer; }
    // The block size drives the expected block offsets, the resume arithmetic and how many bytes a
    // failed run keeps in its partial file. The direct trace in downloadCommandsAreExact asks for
    // a second block at offset 36 for a 37-byte file.
    int blockSize() const { return m_variant == HUB ? HUB_FILE_BLOCK_SIZE : FILE_BLOCK_SIZE; }
    // These codes let a test aim a line fault at one kind of request in either variant. The direct
    // codes are the two-letter ones seen in the expected command trace.
    QByteArray blockCode() const { return m_variant == HUB ? code(0xF2, 0x93) : QByteArray("YB"); }
    QByteArray lockStateCode() const { return m_variant == HUB ? code(0xF2, 0x88) : QByteArray("YI"); }
    QByteArray informationCode() const { return m_variant == HUB ? code(0xF2, 0x80) : QByteArray("YA"); }
    QByteArray renameCode() const { return m_variant == HUB ? code(0xF2, 0x83) : QByteArray("YD"); }
    // Downloads sent to the repository land in the data folder, so this resolves a bare name
    // there.
    QString local(const QString& name) const { return QDir(dataFolder).filePath(name); }
    QString root() const { return m_root.path(); }

    // The defaults mean "save into the data folder under the card's name". A non-empty localPath
    // with toRepository false sends the file to that exact path instead.
    void askDownload(const QString& fileName, bool toRepository = true, const QString& localPath = QString())
    {
        // The handler reads the same record under the same mutex, so the request fields are
        // written while holding it.
        QMutexLocker locker(instrument.dataMutex());
        transfer().fileName = fileName;
        transfer().toRepository = toRepository;
        transfer().localPath = localPath;
        // Clearing the flag stops a cancel left over from an earlier run on the same bench from
        // aborting this one at its first block.
        transfer().cancelDownload = false;
    }

    // Each run gets a new StepDriver, so driver->sent holds only this request's exchanges. The
    // driver is kept after the run so tests can inspect it. The return value is the last step
    // status, such as STEP_FINISHED or STEP_FAILED.
    int run(int request)
    {
        driver = std::make_unique<StepDriver>(&instrument, line->responder());
        return driver->run(requestStep(handler.get(), request), MAX_CALLS);
    }

    // This is the usual path for most download tests: fill in the request, then drive
    // FILE_REQUEST_DOWNLOAD to its end.
    int download(const QString& fileName)
    {
        askDownload(fileName);
        return run(FILE_REQUEST_DOWNLOAD);
    }

    // Only "*.partial" files in the data folder are counted. Successful runs expect none, and
    // failures that keep data expect exactly "LOG.CSV.partial".
    QStringList partialFiles() const
    {
        return QDir(dataFolder).entryList({"*.partial"}, QDir::Files);
    }

    c_Instrument instrument;
    std::unique_ptr<SimSdCard> card;
    std::unique_ptr<chFileTransfer> handler;
    std::unique_ptr<CardLine> line;
    std::unique_ptr<StepDriver> driver;
    QString cardFolder;
    QString dataFolder;

private:
    // QTemporaryDir removes the whole tree, card and instrument folders alike, when the bench is
    // destroyed.
    QTemporaryDir m_root;
    Variant m_variant;
};

// The result is the offset of every block the handler should ask for, in order, with no repeats.
// For example size 37 with block 36 gives {0, 36}, size 36 gives {0}, and size 0 gives an empty
// list because an empty file needs no block.
QList<qint64> expectedOffsets(int size, int block)
{
    QList<qint64> offsets;
    for (qint64 offset = 0; offset < size; offset += block)
        offsets << offset;
    return offsets;
}

} // namespace

// Each private slot runs as one test function. A slot ending in _data builds the rows its namesake
// runs once per row, most of them once for each variant.
class tst_FileHandlers : public QObject
{
    Q_OBJECT
private slots:
    void downloadIsByteIdentical_data();
    void downloadIsByteIdentical();
    void downloadCommandsAreExact_data();
    void downloadCommandsAreExact();
    void mainFileTakesTheReportedName();
    void downloadToChosenPath();
    void resumeAfterInterruption_data();
    void resumeAfterInterruption();
    void restartEndsARunningTransfer();
    void resumeMismatchStartsAfresh_data();
    void resumeMismatchStartsAfresh();
    void resumeMismatchOnChosenPathFails();
    void sameSizeIsSkipped();
    void largerLocalFileMovesAside();
    void emptyLocalFileIsANewDownload();
    void identicalBlocksAreAskedAgain_data();
    void identicalBlocksAreAskedAgain();
    void failuresEndFailed_data();
    void failuresEndFailed();
    void failedDownloadResumesFromPartial_data();
    void failedDownloadResumesFromPartial();
    void lockedByAnotherDevice();
    void lockNeverTaken();
    void refusedCardSendsNothing();
    void unsafeNamesStayInFolder_data();
    void unsafeNamesStayInFolder();
    void listing_data();
    void listing();
    void listingRefusedEndsEmpty();
    void listingWithoutReplyUnlocks();
    void renameAndDelete_data();
    void renameAndDelete();
    void otherRequestEndsAtOnce();
    void resetClearsBusy();

private:
    // This only adds the "variant" column. Each _data function then adds its own columns and rows.
    void addVariants();
};

// The variant travels through the tables as an int and each test casts it back to Variant.
void tst_FileHandlers::addVariants()
{
    QTest::addColumn<int>("variant");
}

void tst_FileHandlers::downloadIsByteIdentical_data()
{
    addVariants();
    QTest::addColumn<int>("size");
    // The sizes sit just under, on and just over multiples of a block size, and 0 checks that an
    // empty file completes without asking for any block.
    for (int size : {0, 1, 35, 36, 37, 72, 199, 200, 201, 400, 1000}) {
        QTest::addRow("direct %d", size) << int(DIRECT) << size;
        QTest::addRow("hub %d", size) << int(HUB) << size;
    }
}

void tst_FileHandlers::downloadIsByteIdentical()
{
    QFETCH(int, variant);
    QFETCH(int, size);
    Bench bench{Variant(variant)};
    const QByteArray data = patternData(size);
    bench.card->addFile("LOG.CSV", data);
    // The spy counts progress reports so they can be matched one for one with block requests.
    QSignalSpy progress(bench.handler.get(), &chFileTransfer::sig_FileDownloadProgressChanged);

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    QVERIFY(bench.partialFiles().isEmpty());
    // This shows exactly one request per block, in order: no block is skipped, repeated or asked
    // past the end.
    QCOMPARE(bench.card->blockOffsets(), expectedOffsets(size, bench.blockSize()));
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    // One progress report comes per block. Each value stays in [0, 100), so no block report ever
    // reaches 100.
    QCOMPARE(progress.count(), bench.card->blockOffsets().size());
    for (const QList<QVariant>& report : qAsConst(progress))
        QVERIFY(report.at(0).toDouble() >= 0 && report.at(0).toDouble() < 100);
    QVERIFY(!bench.transfer().busy);
    // newLocalFile is true because no local copy existed before this download.
    QVERIFY(bench.transfer().newLocalFile);
    QCOMPARE(bench.transfer().localFilePath, bench.local("LOG.CSV"));
    QVERIFY(logContains(&bench.instrument, "Download Complete"));
}

void tst_FileHandlers::downloadCommandsAreExact_data()
{
    addVariants();
    QTest::addColumn<QList<QByteArray>>("codes");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<unsigned>("packetType");
    QTest::addColumn<int>("timeoutMs");
    // Direct trace: lock-state query, lock, a second lock-state query, information on the name,
    // open, blocks at offsets 0 and 36, then "ULCK" on the same code as the lock. The open payload
    // puts the name right-aligned in a 16-character field after OPEN: 4 + 5 spaces + 7 = 16.
    QTest::newRow("direct") << int(DIRECT)
                            << QList<QByteArray>{"YI", "YC", "YI", "YA", "YC", "YB", "YB", "YC"}
                            << QList<QByteArray>{"", "LOCK", "", "LOG.CSV", "OPEN     LOG.CSV", "000000000000",
                                                 "000000000036", "ULCK"}
                            << 2u << 500;
    // Hub trace: seven exchanges with a single block for 37 bytes. The open payload right-aligns
    // the name in 12 characters (5 spaces + 7), the block request adds one byte after its 12-digit
    // offset, and the last exchange has an empty payload. The packet type is 0 here against 2 for
    // direct.
    QTest::newRow("hub") << int(HUB)
                         << QList<QByteArray>{code(0xF2, 0x88), code(0xF2, 0x82), code(0xF2, 0x88), code(0xF2, 0x80),
                                              code(0xF2, 0x89), code(0xF2, 0x93), code(0xF2, 0x91)}
                         << QList<QByteArray>{"", "LOCK", "", "LOG.CSV", "     LOG.CSV", "000000000000\xC8", ""}
                         << 0u << 500;
}

void tst_FileHandlers::downloadCommandsAreExact()
{
    QFETCH(int, variant);
    QFETCH(QList<QByteArray>, codes);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(unsigned, packetType);
    QFETCH(int, timeoutMs);
    Bench bench{Variant(variant)};
    bench.card->addFile("LOG.CSV", patternData(37));

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QList<QByteArray> sentCodes;
    QList<QByteArray> sentPayloads;
    // Every exchange of a download, not just the first, must use the same address, the 500 ms
    // timeout, acceptWrongReply 1 and retries -1.
    for (const Exchange& e : qAsConst(bench.driver->sent)) {
        sentCodes << e.code;
        sentPayloads << e.payload;
        QCOMPARE(e.packetType, packetType);
        QCOMPARE(e.address, APP_ADDRESS);
        QCOMPARE(e.timeoutMs, timeoutMs);
        QCOMPARE(e.acceptWrongReply, 1);
        QCOMPARE(e.retries, -1);
    }
    QCOMPARE(sentCodes, codes);
    QCOMPARE(sentPayloads, payloads);
    QCOMPARE(bench.transfer().fileSize, 37u);
    // One lock attempt shows the lock was taken at the first try, with no retry loop entered.
    QCOMPARE(bench.transfer().lockAttempts, quint8(1));
}

void tst_FileHandlers::mainFileTakesTheReportedName()
{
    Bench bench(DIRECT);
    const QByteArray data = patternData(90);
    bench.card->addFile("TZP00042.CSV", data);
    bench.card->setMainFileName("TZP00042.CSV");
    // Over a radio modem the handler waits longer and addresses the modem's device.
    bench.instrument.connection->connectionKind = CONNECTION_RADIO_MODEM;

    // "<mainfl>" asks for whatever file the card reports as its main file. The handler stores the
    // reported name in sdFileName and saves the local copy under that name.
    QCOMPARE(bench.download("<mainfl>"), int(STEP_FINISHED));

    QCOMPARE(bench.transfer().sdFileName, QString("TZP00042.CSV"));
    QCOMPARE(readFile(bench.local("TZP00042.CSV")), data);
    // Over a radio modem the first exchange waits 1000 ms, against 500 ms on a plain connection.
    QCOMPARE(bench.driver->sent.first().timeoutMs, 1000);
    QCOMPARE(bench.driver->sent.first().address, QByteArray("\x01\x02\x03\x04", 4));
}

void tst_FileHandlers::downloadToChosenPath()
{
    Bench bench(DIRECT);
    const QByteArray data = patternData(100);
    bench.card->addFile("B.CSV", data);
    // The chosen path lies outside the data folder and contains a space, so the name must be used
    // as given.
    const QString chosen = QDir(bench.root()).filePath("chosen name.csv");
    bench.askDownload("B.CSV", false, chosen);

    QCOMPARE(bench.run(FILE_REQUEST_DOWNLOAD), int(STEP_FINISHED));

    QCOMPARE(readFile(chosen), data);
    QVERIFY(!QFile::exists(partialPathFor(chosen)));
    // Nothing, not even a partial file, is written into the data folder when a path is chosen.
    QVERIFY(QDir(bench.dataFolder).isEmpty());
    QCOMPARE(bench.transfer().localFilePath, chosen);
    // Index 4 is the open command, the fifth exchange in the trace. Here the 5-character name gets
    // 7 pad spaces to fill the 16-character field.
    QCOMPARE(bench.driver->sent.at(4).payload, QByteArray("OPEN       B.CSV"));
}

void tst_FileHandlers::resumeAfterInterruption_data()
{
    addVariants();
    QTest::addColumn<int>("localSize");
    QTest::addColumn<int>("cardSize");
    // 36 sits on the direct block size and 99 of 100 leaves a one-byte tail to fetch.
    QTest::newRow("direct 10 of 100") << int(DIRECT) << 10 << 100;
    QTest::newRow("direct 36 of 100") << int(DIRECT) << 36 << 100;
    QTest::newRow("direct 50 of 100") << int(DIRECT) << 50 << 100;
    QTest::newRow("direct 99 of 100") << int(DIRECT) << 99 << 100;
    QTest::newRow("hub 10 of 500") << int(HUB) << 10 << 500;
    QTest::newRow("hub 250 of 500") << int(HUB) << 250 << 500;
}

void tst_FileHandlers::resumeAfterInterruption()
{
    QFETCH(int, variant);
    QFETCH(int, localSize);
    QFETCH(int, cardSize);
    Bench bench{Variant(variant)};
    const QByteArray data = patternData(cardSize);
    bench.card->addFile("LOG.CSV", data);
    QVERIFY(writeFile(bench.local("LOG.CSV"), data.left(localSize)));

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    QVERIFY(bench.partialFiles().isEmpty());
    QVERIFY(!bench.transfer().newLocalFile);
    // The end of the local file is asked for and compared. A whole block is
    // then asked again five times as an identical block; a shorter end only
    // once, since the full block that comes back differs from it.
    const int block = bench.blockSize();
    // Worked direct example with block 36: localSize 50 resumes at 50 - 36 = 14, while 36 and 10
    // both resume at 0. askedAtResume is 1 + MAX_BLOCK_REPEATS for 36 (36 >= 36) but 2 for 10.
    const qint64 resumeAt = localSize > block ? localSize - block : 0;
    const int askedAtResume = localSize >= block ? 1 + chFileTransfer::MAX_BLOCK_REPEATS : 2;
    QList<qint64> offsets;
    for (int i = 0; i < askedAtResume; ++i)
        offsets << resumeAt;
    const QList<qint64> asked = bench.card->blockOffsets();
    // Only the leading resume requests are checked; the offsets after them depend on where the
    // resume settles.
    QCOMPARE(asked.mid(0, offsets.size()), offsets);
    QVERIFY(logContains(&bench.instrument, "File resume enabled"));
    // Only the hub handler logs a successful block match, so the direct variant must not log it.
    QCOMPARE(logContains(&bench.instrument, "Resume data blocks matched, resume successful"), variant == HUB);
}

void tst_FileHandlers::resumeMismatchStartsAfresh_data()
{
    addVariants();
    QTest::newRow("direct") << int(DIRECT);
    QTest::newRow("hub") << int(HUB);
}

void tst_FileHandlers::resumeMismatchStartsAfresh()
{
    QFETCH(int, variant);
    Bench bench{Variant(variant)};
    const QByteArray data = patternData(300);
    // The older local copy is built with a second argument of 99, so its bytes differ from the
    // card's first 50 and the resume comparison fails.
    const QByteArray older = patternData(50, 99);
    bench.card->addFile("LOG.CSV", data);
    QVERIFY(writeFile(bench.local("LOG.CSV"), older));

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    // The mismatched local copy is moved aside as the stem plus a four-digit counter before the
    // extension, and the fresh download takes the original name.
    QCOMPARE(readFile(bench.local("LOG0001.CSV")), older);
    QVERIFY(bench.partialFiles().isEmpty());
    QVERIFY(bench.transfer().newLocalFile);
    QVERIFY(logContains(&bench.instrument, "Renaming local file"));
    QCOMPARE(logContains(&bench.instrument, "Resume data blocks mismatched"), variant == HUB);
}

void tst_FileHandlers::resumeMismatchOnChosenPathFails()
{
    Bench bench(DIRECT);
    bench.card->addFile("LOG.CSV", patternData(300));
    const QString chosen = QDir(bench.root()).filePath("chosen.csv");
    const QByteArray older = patternData(50, 99);
    QVERIFY(writeFile(chosen, older));
    bench.askDownload("LOG.CSV", false, chosen);

    // With a chosen path the old file is not moved aside, so the mismatch ends the download as
    // failed. The chosen file keeps its old bytes, no partial is left beside it, and the card is
    // still unlocked.
    QCOMPARE(bench.run(FILE_REQUEST_DOWNLOAD), int(STEP_FAILED));

    QVERIFY(logContains(&bench.instrument, "File cannot be resumed, aborting"));
    QCOMPARE(readFile(chosen), older);
    QVERIFY(!QFile::exists(partialPathFor(chosen)));
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    QVERIFY(!bench.transfer().busy);
}

void tst_FileHandlers::sameSizeIsSkipped()
{
    Bench bench(DIRECT);
    const QByteArray data = patternData(80);
    bench.card->addFile("LOG.CSV", data);
    QVERIFY(writeFile(bench.local("LOG.CSV"), data));

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    // An equal size counts as the same file: no block is asked for, yet the card ends unlocked and
    // no partial is left.
    QVERIFY(logContains(&bench.instrument, "Skipping download, file on PC and instrument are the same"));
    QVERIFY(bench.card->blockOffsets().isEmpty());
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    QVERIFY(!bench.transfer().newLocalFile);
    QVERIFY(bench.partialFiles().isEmpty());
}

void tst_FileHandlers::largerLocalFileMovesAside()
{
    Bench bench(HUB);
    const QByteArray data = patternData(80);
    const QByteArray bigger = patternData(120, 5);
    bench.card->addFile("LOG.CSV", data);
    QVERIFY(writeFile(bench.local("LOG.CSV"), bigger));
    // LOG0001.CSV is already taken, so the counter advances to 0002 and the existing file keeps
    // its contents.
    QVERIFY(writeFile(bench.local("LOG0001.CSV"), "taken"));

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    QCOMPARE(readFile(bench.local("LOG0002.CSV")), bigger);
    QCOMPARE(readFile(bench.local("LOG0001.CSV")), QByteArray("taken"));
}

void tst_FileHandlers::emptyLocalFileIsANewDownload()
{
    Bench bench(DIRECT);
    const QByteArray data = patternData(100);
    bench.card->addFile("LOG.CSV", data);
    // A zero-length local file is not resumed: every block is asked from offset 0 with no resume
    // probe.
    QVERIFY(writeFile(bench.local("LOG.CSV"), QByteArray()));

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QVERIFY(logContains(&bench.instrument, "File resume disabled - new file"));
    QCOMPARE(bench.card->blockOffsets(), expectedOffsets(100, FILE_BLOCK_SIZE));
    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
}

void tst_FileHandlers::identicalBlocksAreAskedAgain_data()
{
    QTest::addColumn<bool>("stale");
    QTest::newRow("run of equal blocks in the file") << false;
    QTest::newRow("stale repeats of the reply before") << true;
}

void tst_FileHandlers::identicalBlocksAreAskedAgain()
{
    QFETCH(bool, stale);
    Bench bench(DIRECT);
    const QByteArray block = patternData(FILE_BLOCK_SIZE, 3);
    // Without stale replies the file is 36 bytes and then three equal blocks and a 3-byte tail, so
    // two blocks each equal the block before them. With stale replies the four blocks all differ,
    // and the card repeats its previous block three times starting at the second "YB" request.
    const QByteArray data = stale ? patternData(4 * FILE_BLOCK_SIZE) : patternData(36) + block + block + block + "end";
    bench.card->addFile("RUN.CSV", data);
    if (stale)
        bench.line->beforeRequest("YB", 2, [&bench] { bench.card->repeatPreviousBlock(3); });

    QCOMPARE(bench.download("RUN.CSV"), int(STEP_FINISHED));

    QCOMPARE(readFile(bench.local("RUN.CSV")), data);
    // This is ceiling division, so the 3-byte tail of the run-of-blocks file still counts as a
    // whole block.
    const int blocks = (data.size() + FILE_BLOCK_SIZE - 1) / FILE_BLOCK_SIZE;
    // Stale replies cost one request each; each of the two true repeats of
    // a block costs the full five.
    const int extra = stale ? 3 : 2 * chFileTransfer::MAX_BLOCK_REPEATS;
    QCOMPARE(bench.card->blockOffsets().size(), blocks + extra);
}

void tst_FileHandlers::failuresEndFailed_data()
{
    addVariants();
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logLine");
    // The partial file is expected to hold the first keptBytes of the card's file.
    QTest::addColumn<int>("keptBytes"); // -1: no partial file
    const QList<QPair<QString, QString>> faults = {
        {"no file", "Requested file not found, aborting"},
        {"no card", "SD Card not inserted, aborting"},
        {"size not a number", "File size not reported, aborting"},
        {"short block", "Incomplete block received, aborting"},
        {"wrong reply", "Unexpected reply from instrument, aborting"},
        {"lost link", "No reply from instrument, aborting"},
        {"cancel", "Download cancelled"},
        {"no reply to information", "No reply from instrument, aborting"},
    };
    for (const auto& fault : faults) {
        // Only faults that strike after blocks have started arriving leave a partial file. The
        // others fail before any data, so their rows use -1.
        const bool partial = fault.first == "short block" || fault.first == "wrong reply" || fault.first == "lost link"
            || fault.first == "cancel";
        QTest::addRow("direct %s", qPrintable(fault.first))
            << int(DIRECT) << fault.first << fault.second << (partial ? 2 * FILE_BLOCK_SIZE : -1);
        QTest::addRow("hub %s", qPrintable(fault.first))
            << int(HUB) << fault.first << fault.second << (partial ? 2 * HUB_FILE_BLOCK_SIZE : -1);
    }
}

void tst_FileHandlers::failuresEndFailed()
{
    QFETCH(int, variant);
    QFETCH(QString, fault);
    QFETCH(QString, logLine);
    QFETCH(int, keptBytes);
    Bench bench{Variant(variant)};
    // Five whole blocks plus a 3-byte tail, so the failures strike partway through a multi-block
    // file.
    const QByteArray data = patternData(5 * bench.blockSize() + 3);
    bench.card->addFile("LOG.CSV", data);
    const int block = bench.blockSize();
    // Each row injects a single fault. "no file" needs no injection because it asks for a name
    // that is not on the card.
    if (fault == "no card")
        bench.card->setInserted(false);
    else if (fault == "size not a number")
        bench.card->setSizeNotANumber(true);
    else if (fault == "short block")
        bench.card->shortenBlocks(1, 2 * block);
    else if (fault == "wrong reply")
        bench.line->wrongReplyAt(bench.blockCode(), 3);
    else if (fault == "lost link")
        bench.line->silenceFrom(bench.blockCode(), 3);
    else if (fault == "no reply to information")
        bench.line->silenceFrom(bench.informationCode(), 1);
    else if (fault == "cancel")
        bench.line->beforeRequest(bench.blockCode(), 2, [&bench] {
            QMutexLocker locker(bench.instrument.dataMutex());
            bench.transfer().cancelDownload = true;
        });

    QCOMPARE(bench.download(fault == "no file" ? "MISSING.CSV" : "LOG.CSV"), int(STEP_FAILED));

    QVERIFY2(logContains(&bench.instrument, logLine), qPrintable(logLines(&bench.instrument).join('\n')));
    QVERIFY(logContains(&bench.instrument, "File download failed"));
    QVERIFY(!logContains(&bench.instrument, "Download Complete"));
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    // Even a failed download sends at least one unlock, and the card ends unlocked.
    QVERIFY(bench.card->unlockCommandCount() >= 1);
    QVERIFY(!bench.transfer().busy);
    // A failure never leaves a file under the final name; received data stays only under the
    // partial name.
    QVERIFY(!QFile::exists(bench.local("LOG.CSV")));
    if (keptBytes < 0) {
        QVERIFY(bench.partialFiles().isEmpty());
        return;
    }
    // What arrived whole is kept under the partial name, nothing more.
    QCOMPARE(bench.partialFiles(), QStringList{"LOG.CSV.partial"});
    QCOMPARE(readFile(bench.local("LOG.CSV.partial")), data.left(keptBytes));
    QCOMPARE(bench.transfer().localFilePath, bench.local("LOG.CSV.partial"));
}

void tst_FileHandlers::failedDownloadResumesFromPartial_data()
{
    addVariants();
    QTest::addColumn<bool>("hadOlderFile");
    QTest::newRow("direct new") << int(DIRECT) << false;
    QTest::newRow("direct over an older copy") << int(DIRECT) << true;
    QTest::newRow("hub new") << int(HUB) << false;
    QTest::newRow("hub over an older copy") << int(HUB) << true;
}

void tst_FileHandlers::failedDownloadResumesFromPartial()
{
    QFETCH(int, variant);
    QFETCH(bool, hadOlderFile);
    Bench bench{Variant(variant)};
    const int block = bench.blockSize();
    // Six whole blocks plus an odd tail of 11 bytes.
    const QByteArray data = patternData(6 * block + 11);
    bench.card->addFile("LOG.CSV", data);
    if (hadOlderFile)
        QVERIFY(writeFile(bench.local("LOG.CSV"), data.left(block + 5)));
    // The block at offset 4 * block comes back short, so the first run fails partway.
    bench.card->shortenBlocks(1, 4 * block);

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FAILED));
    // The older whole file is untouched while the new data waits in the partial file.
    QCOMPARE(QFile::exists(bench.local("LOG.CSV")), hadOlderFile);
    if (hadOlderFile)
        QCOMPARE(readFile(bench.local("LOG.CSV")), data.left(block + 5));
    // A resumed older copy moves the block boundaries by its odd length.
    const int kept = hadOlderFile ? 4 * block + 5 : 4 * block;
    QCOMPARE(readFile(bench.local("LOG.CSV.partial")), data.left(kept));

    // Clearing the counters makes blockOffsets in the second run list only that run's requests.
    bench.card->clearCounters();
    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));

    QCOMPARE(readFile(bench.local("LOG.CSV")), data);
    QVERIFY(bench.partialFiles().isEmpty());
    QVERIFY(logContains(&bench.instrument, "Resuming partial download"));
    // Resuming from the partial file re-reads its last whole block to compare it. A partial of 4 *
    // block therefore starts at 3 * block.
    QCOMPARE(bench.card->blockOffsets().first(), qint64(kept - block));
}

void tst_FileHandlers::lockedByAnotherDevice()
{
    Bench bench(DIRECT);
    bench.card->addFile("LOG.CSV", patternData(50));
    // The lock held by another device makes the handler stop after the single lock-state query. It
    // never sends a lock or an unlock.
    bench.card->setLock(SimSdCard::Lock::OtherDevice);

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FAILED));

    QVERIFY(logContains(&bench.instrument, "SD card in use by another device, aborting download"));
    QCOMPARE(bench.line->count("YI"), 1);
    QCOMPARE(bench.driver->sent.size(), 1);
    // Not ours to unlock.
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::OtherDevice);
    QVERIFY(!bench.transfer().busy);
}

void tst_FileHandlers::lockNeverTaken()
{
    Bench bench(HUB);
    bench.card->addFile("LOG.CSV", patternData(50));
    // A card that refuses the lock sees exactly MAX_LOCK_ATTEMPTS lock commands before the handler
    // gives up.
    bench.card->setLockRefused(true);

    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FAILED));

    QCOMPARE(bench.card->lockCommandCount(), chFileTransfer::MAX_LOCK_ATTEMPTS);
    QVERIFY(logContains(&bench.instrument, "SD card locking failed, aborting"));
    QVERIFY(!bench.transfer().busy);
}

void tst_FileHandlers::refusedCardSendsNothing()
{
    Bench bench(DIRECT);
    // With sdCardState 0, each of requests 0 to 3 fails before any exchange is sent. The first
    // three log lines come from the download refusal, and the listing refusal is logged later.
    bench.instrument.information.sdCardState = 0;
    for (int request : {0, 1, 2, 3}) {
        QCOMPARE(bench.run(request), int(STEP_FAILED));
        QVERIFY(bench.driver->sent.isEmpty());
        QVERIFY(!bench.transfer().busy);
    }
    QCOMPARE(logLines(&bench.instrument).mid(0, 3),
             (QStringList{"Starting file download", "No SD card present",
                          "Aborting file download. Please check SD card."}));
    QVERIFY(logContains(&bench.instrument, "Aborting file listing. Please check SD card."));
}

void tst_FileHandlers::unsafeNamesStayInFolder_data()
{
    addVariants();
    QTest::addColumn<QByteArray>("cardName");
    QTest::addColumn<QString>("localName"); // empty: refused
    // Card names are reduced to a bare name in the data folder by dropping path separators and
    // leading dots, so "/tmp/x.csv" becomes "tmpx.csv". "../.." leaves nothing and is refused.
    QTest::newRow("direct parent") << int(DIRECT) << QByteArray("../evil.csv") << "evil.csv";
    QTest::newRow("direct absolute") << int(DIRECT) << QByteArray("/tmp/x.csv") << "tmpx.csv";
    QTest::newRow("direct subfolder") << int(DIRECT) << QByteArray("a/b.csv") << "ab.csv";
    QTest::newRow("direct dots only") << int(DIRECT) << QByteArray("../..") << "";
    QTest::newRow("hub long path") << int(HUB) << QByteArray("../../../../../evil.csv") << "evil.csv";
    QTest::newRow("hub backslashes") << int(HUB) << QByteArray("..\\..\\w.csv") << "w.csv";
    QTest::newRow("hub hidden") << int(HUB) << QByteArray(".profile") << "profile";
}

void tst_FileHandlers::unsafeNamesStayInFolder()
{
    QFETCH(int, variant);
    QFETCH(QByteArray, cardName);
    QFETCH(QString, localName);
    Bench bench{Variant(variant)};
    const QByteArray data = patternData(70);
    bench.card->addFile(cardName, data);

    const int result = bench.download(QString::fromUtf8(cardName));

    // Nothing lands beside the instrument's folder or above it.
    QCOMPARE(QDir(bench.root() + "/instrument").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"data"});
    QCOMPARE(QDir(bench.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"card", "instrument"}));
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    // An empty localName marks a refused name, which must fail and leave the data folder empty.
    if (localName.isEmpty()) {
        QCOMPARE(result, int(STEP_FAILED));
        QVERIFY(QDir(bench.dataFolder).isEmpty());
        return;
    }
    QCOMPARE(result, int(STEP_FINISHED));
    QCOMPARE(QDir(bench.dataFolder).entryList(QDir::Files), QStringList{localName});
    QCOMPARE(readFile(bench.local(localName)), data);
}

void tst_FileHandlers::listing_data()
{
    addVariants();
    QTest::addColumn<bool>("withTimes");
    QTest::newRow("direct 28-byte entries") << int(DIRECT) << false;
    QTest::newRow("direct 32-byte entries") << int(DIRECT) << true;
    QTest::newRow("hub 28-byte entries") << int(HUB) << false;
    QTest::newRow("hub 32-byte entries") << int(HUB) << true;
}

void tst_FileHandlers::listing()
{
    QFETCH(int, variant);
    QFETCH(bool, withTimes);
    Bench bench{Variant(variant)};
    const QDateTime stamp(QDate(2022, 11, 30), QTime(23, 58, 46));
    bench.card->addFile("A.CSV", patternData(1234), stamp);
    bench.card->addFile("B.BIN", QByteArray(), stamp.addSecs(-3600));
    // The listing reports "../x" exactly as the card gives it; only downloads reduce names.
    bench.card->addFile("../x", "xx", stamp);
    bench.card->setListTimes(withTimes);
    {
        QMutexLocker locker(bench.instrument.dataMutex());
        // A stale "OLD" entry is added first, so a final count of three proves the list is cleared
        // before the new entries go in.
        bench.transfer().fileList.append(new SDFileListEntry{"OLD", "1", QDateTime(), false});
    }

    QCOMPARE(bench.run(FILE_REQUEST_LIST), int(STEP_FINISHED));

    const QList<SDFileListEntry*>& list = bench.transfer().fileList;
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0)->name, QString("../x"));
    QCOMPARE(list.at(1)->name, QString("A.CSV"));
    // Sizes are kept as the card's 12-digit zero-padded text, not converted to numbers.
    QCOMPARE(list.at(1)->sizeText, QString("000000001234"));
    QCOMPARE(list.at(2)->name, QString("B.BIN"));
    for (const SDFileListEntry* entry : list)
        QCOMPARE(entry->hasTime, withTimes);
    if (withTimes) {
        QCOMPARE(list.at(1)->time, stamp);
        QCOMPARE(list.at(2)->time, stamp.addSecs(-3600));
    }
    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    // A listing takes the lock once and releases it at the end.
    QCOMPARE(bench.card->lockCommandCount(), 1);
    QVERIFY(!bench.transfer().busy);
    QVERIFY(logContains(&bench.instrument, "Unlocking SD card, completing directory listing"));
}

void tst_FileHandlers::listingRefusedEndsEmpty()
{
    Bench bench(HUB);
    bench.card->addFile("A.CSV", "a");
    bench.card->setListRefused(true);

    // A refused listing still ends as finished with an empty list, after a single unlock.
    QCOMPARE(bench.run(FILE_REQUEST_LIST), int(STEP_FINISHED));

    QVERIFY(bench.transfer().fileList.isEmpty());
    QCOMPARE(bench.card->unlockCommandCount(), 1);
}

void tst_FileHandlers::listingWithoutReplyUnlocks()
{
    Bench bench(DIRECT);
    bench.card->addFile("A.CSV", "a");
    bench.card->addFile("B.CSV", "b");
    // The card stays silent from the second "YG" request on. The handler fails but still sends
    // "ULCK" as its last exchange, with CLEANUP_RETRIES.
    bench.line->silenceFrom("YG", 2);

    QCOMPARE(bench.run(FILE_REQUEST_LIST), int(STEP_FAILED));

    QCOMPARE(bench.card->lock(), SimSdCard::Lock::Unlocked);
    QCOMPARE(bench.driver->sent.last().payload, QByteArray("ULCK"));
    QCOMPARE(bench.driver->sent.last().retries, chFileTransfer::CLEANUP_RETRIES);
    QVERIFY(logContains(&bench.instrument, "File listing failed"));
    QVERIFY(!bench.transfer().busy);
}

void tst_FileHandlers::renameAndDelete_data()
{
    addVariants();
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("filesAfter");
    const QString ok = "File rename completed OK";
    for (int variant : {DIRECT, HUB}) {
        const char* name = variant == HUB ? "hub" : "direct";
        QTest::addRow("%s rename", name) << variant << int(FILE_REQUEST_RENAME) << "A.CSV"
                                         << "C.CSV" << int(STEP_FINISHED) << ok << QStringList{"B.CSV", "C.CSV"};
        QTest::addRow("%s rename long names", name)
            << variant << int(FILE_REQUEST_RENAME) << "A.CSV"
            << "LONGER_NAME_0001.CSV" << int(STEP_FINISHED) << ok << QStringList{"B.CSV", "LONGER_NAME_0001.CSV"};
        // Renaming onto the existing B.CSV is refused and leaves both files as they were.
        QTest::addRow("%s rename refused", name) << variant << int(FILE_REQUEST_RENAME) << "A.CSV"
                                                 << "B.CSV" << int(STEP_FAILED) << "File rename fail"
                                                 << QStringList{"A.CSV", "B.CSV"};
        QTest::addRow("%s delete", name) << variant << int(FILE_REQUEST_DELETE) << "A.CSV" << ""
                                         << int(STEP_FINISHED) << "File delete completed OK" << QStringList{"B.CSV"};
        QTest::addRow("%s delete missing", name) << variant << int(FILE_REQUEST_DELETE) << "Z.CSV" << ""
                                                 << int(STEP_FAILED) << "File delete fail"
                                                 << QStringList{"A.CSV", "B.CSV"};
    }
}

void tst_FileHandlers::renameAndDelete()
{
    QFETCH(int, variant);
    QFETCH(int, request);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, result);
    QFETCH(QString, logLine);
    QFETCH(QStringList, filesAfter);
    Bench bench{Variant(variant)};
    bench.card->addFile("A.CSV", "a");
    bench.card->addFile("B.CSV", "b");
    {
        QMutexLocker locker(bench.instrument.dataMutex());
        bench.transfer().fileName = from;
        bench.transfer().renameFrom = from;
        bench.transfer().renameTo = to;
        // A result left from an earlier request must not pass for this one.
        bench.transfer().renameOk = true;
        bench.transfer().deleteOk = true;
    }

    QCOMPARE(bench.run(request), result);

    QVERIFY(logContains(&bench.instrument, logLine));
    QList<QByteArray> names = bench.card->fileNames();
    QStringList files;
    for (const QByteArray& n : qAsConst(names))
        files << QString::fromUtf8(n);
    QCOMPARE(files, filesAfter);
    // A rename or delete is a single exchange and never takes the lock.
    QCOMPARE(bench.driver->sent.size(), 1);
    QCOMPARE(bench.card->lockCommandCount(), 0);
    QVERIFY(!bench.transfer().busy);
}

void tst_FileHandlers::otherRequestEndsAtOnce()
{
    Bench bench(DIRECT);
    // Request 7 is none of the known requests; it finishes at once and sends nothing.
    QCOMPARE(bench.run(7), int(STEP_FINISHED));
    QVERIFY(bench.driver->sent.isEmpty());
}

void tst_FileHandlers::resetClearsBusy()
{
    Bench bench(DIRECT);
    bench.card->addFile("LOG.CSV", patternData(100));
    bench.askDownload("LOG.CSV");
    Exchange e;
    // The step is driven by hand here. The first call asks to be called again, the second sends
    // the first command and marks the transfer busy.
    auto step = requestStep(bench.handler.get(), FILE_REQUEST_DOWNLOAD);
    QCOMPARE(step(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(step(REPLY_RECEIVED, &e), int(STEP_SEND));
    QVERIFY(bench.transfer().busy);

    // A restart reply clears busy and returns STEP_CALL_AGAIN. The full download that follows
    // shows the bench is still usable.
    QCOMPARE(step(REPLY_RESTART, &e), int(STEP_CALL_AGAIN));

    QVERIFY(!bench.transfer().busy);
    QCOMPARE(bench.download("LOG.CSV"), int(STEP_FINISHED));
}

// A connection that starts over (the worker resets its handlers) ends the
// transfer that was running, so the status comes back into the continuous
// values.
void tst_FileHandlers::restartEndsARunningTransfer()
{
    Bench bench{DIRECT};
    bench.card->addFile("LOG.CSV", patternData(400));
    bench.askDownload("LOG.CSV");
    bench.driver = std::make_unique<StepDriver>(&bench.instrument, bench.line->responder());
    // A cap of 12 calls stops the run mid-transfer, and the driver returns -100 with busy still
    // set. reset() then ends the transfer and clears busy.
    QCOMPARE(bench.driver->run(requestStep(bench.handler.get(), FILE_REQUEST_DOWNLOAD), 12), -100);
    QVERIFY(bench.transfer().busy);
    bench.handler->reset();
    QVERIFY(!bench.transfer().busy);
}

// The test needs no GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_FileHandlers)
#include "tst_filehandlers.moc"

// The KLV .bin reader against files written byte by byte: records of every
// version, damaged and unknown ones, bytes between them, files it cannot
// read, files past 2 GB, and a scan stopped on its worker thread.
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"
#include "klvbinfixtures.h"
#include "testsupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace klvbinfixtures;

namespace {
// Read buffers that put its edges inside markers, headers and fields, and
// the one the program uses.
const QList<int> BUFFER_SIZES = {128, 131, 1 << 20};

// Expected reader totals for one counts() row. Rows write it as a brace list, so its fields must
// keep this order: rows, completed, skipped, unreadable, skippedBytes.
struct Outcome
{
    int rows = 0;
    // A version 16 record without points counts as skipped, not completed, although it is still a
    // row.
    int completed = 0;
    int skipped = 0;
    // A row that is listed but has no known layout, such as version 17 or a lone marker at the
    // file's end, adds to rows and not to this count.
    int unreadable = 0;
    // Bytes outside complete records. Example: ten zeros before a 148-byte good record give 10, or
    // 6.33 % of the 158-byte file.
    qint64 skippedBytes = 0;
};

// What the reader emitted during one read() call; finishedSignals must end at exactly 1.
struct Scan
{
    // Every value emitted by progressChanged, in order, so tests can check the first, the last and
    // that each value rises.
    QList<int> progress;
    int finishedSignals = 0;
};
} // namespace

class tst_klvBinaryFileReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void counts_data();
    void counts();
    void versionSixteenColumns();
    void levelColours_data();
    void levelColours();
    void olderVersionsShowUnknown();
    void damagedRecordsShowDashes();
    void timeThatDoesNotParse();
    void textsFillingTheirFields();
    void headerTitles();
    void filesThatCannotBeOpened_data();
    void filesThatCannotBeOpened();
    void progressRisesToHundred();
    void filesPastTwoGigabytes();
    void workerThreadStopsWhenAsked();
    void floodOfStartMarkersIsListedUpToABound_data();
    void floodOfStartMarkersIsListedUpToABound();

private:
    QString writeBinFile(const QString& name, const QByteArray& bytes);
    Scan read(klvBinaryFileReader& reader);
    QString m_folder;
    QTemporaryDir m_temporary;
};

void tst_klvBinaryFileReader::initTestCase()
{
    QVERIFY(m_temporary.isValid());
    m_folder = m_temporary.path();
}

// Each call writes the file under the same folder with a .bin suffix. An unwritable file stops the
// whole run with qFatal rather than failing one row.
QString tst_klvBinaryFileReader::writeBinFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder + "/" + name + ".bin";
    if (!testsupport::writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// readBinaryFile runs on the calling thread here, so both connections are direct and all signals
// reach scan before it returns.
Scan tst_klvBinaryFileReader::read(klvBinaryFileReader& reader)
{
    Scan scan;
    connect(&reader, &klvBinaryFileReader::progressChanged, this, [&scan](int p) { scan.progress.append(p); });
    connect(&reader, &klvBinaryFileReader::finished, this, [&scan] { ++scan.finishedSignals; });
    reader.readBinaryFile();
    // Disconnecting matters because the lambdas hold scan by reference, and scan is a local that
    // ceases to exist when this function returns.
    disconnect(&reader, nullptr, this, nullptr);
    return scan;
}

// QTest::addColumn and QFETCH need Outcome registered as a metatype to carry it through the data
// table.
Q_DECLARE_METATYPE(Outcome)

void tst_klvBinaryFileReader::counts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Outcome>("expected");

    // 148 bytes: a 110-byte header and texts, two 17-byte points ending at offset 144, then the
    // 4-byte end marker.
    const QByteArray good = recordBytes(16, 2);
    Record damaged;
    damaged.damagedEnd = true;
    Record countPastEnd;
    // 0xFFFF points would need over a megabyte, far more than the 200 bytes kept below.
    countPastEnd.pointCount = 0xFFFF;

    QTest::newRow("version 16, two points") << good << Outcome{1, 1, 0, 0, 0};
    QTest::newRow("two version 16 records") << good + good << Outcome{2, 2, 0, 0, 0};
    // No marker anywhere, so every byte is skipped and nothing is listed.
    QTest::newRow("no records") << QByteArray(100, '\0') << Outcome{0, 0, 0, 0, 100};
    QTest::newRow("version 16, no points") << recordBytes(16, 0) << Outcome{1, 0, 1, 0, 0};
    QTest::newRow("version 15") << recordBytes(15, 3) << Outcome{1, 1, 0, 0, 0};
    QTest::newRow("version 14") << recordBytes(14, 1) << Outcome{1, 1, 0, 0, 0};
    QTest::newRow("ten leading zeros") << QByteArray(10, '\0') + good << Outcome{1, 1, 0, 0, 10};
    // The damaged record's marker and everything up to the next marker lie
    // outside good records.
    QTest::newRow("damaged end marker, then a good record")
        << recordBytes(damaged) + good << Outcome{2, 1, 0, 1, recordBytes(damaged).size()};
    // The unknown layout is listed and the scan goes on after its marker.
    QTest::newRow("version 17, then a good record")
        << START_MARKER + char(17) + QByteArray(10, '\0') + good << Outcome{2, 1, 0, 0, 11};
    // The whole 200-byte stub is unreadable and counted as skipped.
    QTest::newRow("count pointing past the end")
        << recordBytes(countPastEnd).left(200) << Outcome{1, 0, 0, 1, 200};
    // Four marker bytes, the version and five zeros give 10 bytes, fewer than any version 16
    // header needs.
    QTest::newRow("header cut short") << START_MARKER + char(16) + QByteArray(5, '\0') << Outcome{1, 0, 0, 1, 10};
    // Two bytes of the end marker are missing, so none of the record's 146 bytes count as good.
    QTest::newRow("end marker cut short") << good.left(good.size() - 2) << Outcome{1, 0, 0, 1, good.size() - 2};
    QTest::newRow("start marker in the last four bytes")
        << QByteArray(6, '\0') + START_MARKER << Outcome{1, 0, 0, 0, 6};
    QTest::newRow("two bytes after a record") << good + QByteArray(2, '\0') << Outcome{1, 1, 0, 0, 2};
    // FF is the start marker's first byte, so a long run of it tests that partial matches are
    // dropped without making rows.
    QTest::newRow("all FF") << QByteArray(64, char(0xFF)) << Outcome{0, 0, 0, 0, 64};
    QTest::newRow("FF bytes before a record") << QByteArray(7, char(0xFF)) + good << Outcome{1, 1, 0, 0, 7};
    // An erased card area: the record's marker begins at the run's last FF.
    QTest::newRow("long FF run before a record")
        << QByteArray(300, char(0xFF)) + good + QByteArray(45, char(0xFF)) << Outcome{1, 1, 0, 0, 345};
    QTest::newRow("empty file") << QByteArray() << Outcome{0, 0, 0, 0, 0};
    QTest::newRow("three good, one without points, one damaged")
        << good + good + recordBytes(16, 0) + recordBytes(damaged) + good << Outcome{5, 3, 1, 1, 4 + 144};
}

void tst_klvBinaryFileReader::counts()
{
    QFETCH(QByteArray, file);
    QFETCH(Outcome, expected);
    // The data tag names the file, so each row reads its own file.
    const QString path = writeBinFile(QTest::currentDataTag(), file);
    // 128 and 131 are both shorter than one 148-byte record, so buffer edges fall inside markers,
    // headers and texts. A reader that keeps state across buffers must give the same totals at
    // every size.
    for (int bufferSize : BUFFER_SIZES) {
        // Each buffer size gets a fresh reader, so counts from an earlier size cannot carry over.
        klvBinaryFileReader reader(nullptr, path);
        reader.setReadBufferSize(bufferSize);
        const Scan scan = read(reader);
        QCOMPARE(scan.finishedSignals, 1);
        QVERIFY(!reader.isBusy());
        QVERIFY(reader.wasFileRead());
        QCOMPARE(reader.rowCount(), expected.rows);
        QCOMPARE(reader.completedCount(), expected.completed);
        QCOMPARE(reader.skippedCount(), expected.skipped);
        QCOMPARE(reader.unreadableCount(), expected.unreadable);
        QCOMPARE(reader.skippedBytes(), expected.skippedBytes);
        // Reaching 100 % for an empty file matches the value for files that cannot be opened.
        // Otherwise the value is skipped bytes over file size; for example, 100 zeros give 100 %.
        const float percentage =
            file.isEmpty() ? 100.0f : float(double(expected.skippedBytes) * 100.0 / double(file.size()));
        QCOMPARE(reader.unreadableFilePercentage(), percentage);
        QCOMPARE(scan.progress.last(), 100);
    }
}

void tst_klvBinaryFileReader::versionSixteenColumns()
{
    Record record;
    // 16 V is at or above the 15 V green threshold. The default 3.7 V battery falls in the 3.5 to
    // 3.9 V orange band.
    record.supplyVoltage = 16.0f;
    const QString path = writeBinFile("columns", recordBytes(record));
    klvBinaryFileReader reader(nullptr, path);
    read(reader);
    QCOMPARE(reader.columnCount(), 11);
    QCOMPARE(reader.rowCount(), 1);
    // Column 4 is the 45.31 mA current shown to one decimal, column 5 the 21.5 °C temperature, and
    // column 6 the point count.
    const QStringList expected = {"Wed May 17 2023", "13:45:09", "3.7", "16", "45.3", "21.5", "2",
                                  "KLV00042", "R2-1-4", "Orchard KLV 7", "Row 3 apple"};
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(reader.data(0, column).toString(), expected.at(column));
    // Out-of-range columns and rows return an invalid QVariant rather than asserting.
    QVERIFY(!reader.data(0, 11).isValid());
    QVERIFY(!reader.data(1, 0).isValid());
    QCOMPARE(reader.background(0, 2).value<QColor>(), QColor("orange"));
    QCOMPARE(reader.background(0, 3).value<QColor>(), QColor("lightgreen"));
    for (int column : {0, 1, 4, 5, 6, 7, 8, 9, 10})
        QVERIFY(!reader.background(0, column).isValid());

    KlvBinRecord copy;
    QVERIFY(reader.recordAt(0, &copy));
    QCOMPARE(copy.startOffset, qint64(0));
    // 144 = 110 bytes before the points plus 2 × 17 point bytes.
    QCOMPARE(copy.endMarkerOffset, qint64(144));
    QVERIFY(copy.complete);
    QCOMPARE(copy.time, QDateTime(QDate(2023, 5, 17), QTime(13, 45, 9)));
}

void tst_klvBinaryFileReader::levelColours_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("colour");
    // Each boundary value belongs to the higher band: 3.5 V is already orange and 3.9 V already
    // green, while 10 V and 15 V behave the same way for the supply.
    QTest::newRow("battery 3.4") << 2 << 3.4f << "lightcoral";
    QTest::newRow("battery 3.5") << 2 << 3.5f << "orange";
    QTest::newRow("battery 3.89") << 2 << 3.89f << "orange";
    QTest::newRow("battery 3.9") << 2 << 3.9f << "lightgreen";
    QTest::newRow("supply 9.99") << 3 << 9.99f << "lightcoral";
    QTest::newRow("supply 10") << 3 << 10.0f << "orange";
    QTest::newRow("supply 14.9") << 3 << 14.9f << "orange";
    QTest::newRow("supply 15") << 3 << 15.0f << "lightgreen";
}

void tst_klvBinaryFileReader::levelColours()
{
    QFETCH(int, column);
    QFETCH(float, value);
    QFETCH(QString, colour);
    Record record;
    (column == 2 ? record.batteryVoltage : record.supplyVoltage) = value;
    klvBinaryFileReader reader(nullptr, writeBinFile("colours", recordBytes(record)));
    read(reader);
    QCOMPARE(reader.background(0, column).value<QColor>(), QColor(colour));
}

void tst_klvBinaryFileReader::olderVersionsShowUnknown()
{
    klvBinaryFileReader reader(nullptr, writeBinFile("older", recordBytes(14, 1) + recordBytes(15, 1)));
    read(reader);
    QCOMPARE(reader.rowCount(), 2);
    // Version 14: no readings, no comment, no firmware revision.
    for (int column : {2, 3, 4, 5, 8, 10})
        QCOMPARE(reader.data(0, column).toString(), QString("unknown"));
    QCOMPARE(reader.data(0, 7).toString(), QString("KLV00042"));
    QCOMPARE(reader.data(0, 9).toString(), QString("Orchard KLV 7"));
    // Unknown values get no background, unlike the dashes of a damaged record, which are red.
    QVERIFY(!reader.background(0, 2).isValid());
    QVERIFY(!reader.background(0, 3).isValid());
    // Version 15: voltages, but no temperature or current.
    QCOMPARE(reader.data(1, 2).toString(), QString("3.7"));
    QCOMPARE(reader.data(1, 3).toString(), QString("12.5"));
    for (int column : {4, 5, 8, 10})
        QCOMPARE(reader.data(1, column).toString(), QString("unknown"));
    // 12.5 V lies between 10 and 15 V, hence orange.
    QCOMPARE(reader.background(1, 3).value<QColor>(), QColor("orange"));
}

void tst_klvBinaryFileReader::damagedRecordsShowDashes()
{
    Record damaged;
    damaged.damagedEnd = true;
    klvBinaryFileReader reader(nullptr,
                               writeBinFile("dashes", recordBytes(damaged) + START_MARKER + char(17) + "\0\0"));
    read(reader);
    QCOMPARE(reader.rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 11; ++column) {
            QCOMPARE(reader.data(row, column).toString(), QString("--"));
            QCOMPARE(reader.background(row, column).value<QColor>(), QColor("red"));
        }
    }
    KlvBinRecord unknown;
    QVERIFY(reader.recordAt(1, &unknown));
    // An unknown layout leaves no fields set, not even the time.
    QVERIFY(!unknown.isLayoutKnown());
    QVERIFY(!unknown.has(KLV_BIN_TIME));
}

void tst_klvBinaryFileReader::timeThatDoesNotParse()
{
    Record record;
    // Month 13 makes no valid date. The record still counts as completed, and only the date and
    // time cells turn empty.
    record.month = 13;
    klvBinaryFileReader reader(nullptr, writeBinFile("badtime", recordBytes(record)));
    read(reader);
    QCOMPARE(reader.completedCount(), 1);
    QCOMPARE(reader.data(0, 0).toString(), QString());
    QCOMPARE(reader.data(0, 1).toString(), QString());
    QCOMPARE(reader.data(0, 2).toString(), QString("3.7"));
}

void tst_klvBinaryFileReader::textsFillingTheirFields()
{
    // Byte i of a field is XORed with (i + key); the unscrambled name here
    // fills all 28 bytes, so no zero byte ends it, and the comment is UTF-8.
    Record record;
    record.unitName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01";
    record.unitComment = QString::fromUtf8("Str\xC3\xB6m \xC2\xB0"
                                           "C")
                             .toUtf8();
    // An empty serial becomes a field of only scrambled zero bytes, which must read back as an
    // empty string.
    record.unitSerial = "";
    const QByteArray bytes = recordBytes(record);
    const quint8 key = KlvBin::scramblingKey(KLV_BIN_UNIT_NAME);
    // Offset 38 is where the name starts in version 16: marker 4, version 1, count 2, time 7,
    // voltages 8, then 4 unread, temperature and current 8, and 4 more unread.
    QCOMPARE(quint8(bytes.at(38)), quint8('A' ^ key));
    QCOMPARE(quint8(bytes.at(39)), quint8('B' ^ quint8(key + 1)));
    klvBinaryFileReader reader(nullptr, writeBinFile("texts", bytes));
    read(reader);
    QCOMPARE(reader.data(0, 9).toString(), QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ01"));
    QCOMPARE(reader.data(0, 10).toString(), QString::fromUtf8("Str\xC3\xB6m \xC2\xB0"
                                                              "C"));
    QCOMPARE(reader.data(0, 7).toString(), QString(""));
}

void tst_klvBinaryFileReader::headerTitles()
{
    // Header titles need no file, so an empty path is enough.
    klvBinaryFileReader reader(nullptr, QString());
    const QStringList titles = {"Date",
                                "Time",
                                "Battery (V)",
                                "External Supply (V)",
                                "External Supply (mA)",
                                "Battery (deg. C)",
                                "Number of Temperature Points",
                                "Unit Serial Number",
                                "Firmware Revision",
                                "Unit Name",
                                "Unit Comment"};
    for (int column = 0; column < titles.size(); ++column)
        QCOMPARE(reader.headerData(column).toString(), titles.at(column));
    QVERIFY(!reader.headerData(11).isValid());
    QVERIFY(!reader.headerData(-1).isValid());
}

void tst_klvBinaryFileReader::filesThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("path");
    // A folder whose name ends in .bin, so only the open fails and not the name.
    QDir(m_folder).mkpath("folder.bin");
    QTest::newRow("a folder") << m_folder + "/folder.bin";
    QTest::newRow("a missing file") << m_folder + "/missing.bin";
}

void tst_klvBinaryFileReader::filesThatCannotBeOpened()
{
    QFETCH(QString, path);
    klvBinaryFileReader reader(nullptr, path);
    const Scan scan = read(reader);
    QCOMPARE(scan.finishedSignals, 1);
    // No progress at all, not even 0, when the file never opens; finished is still emitted once.
    QVERIFY(scan.progress.isEmpty());
    QVERIFY(!reader.wasFileRead());
    QCOMPARE(reader.rowCount(), 0);
    QCOMPARE(reader.completedCount() + reader.skippedCount() + reader.unreadableCount(), 0);
    // Unreadable as a whole, not "0 %".
    QCOMPARE(reader.unreadableFilePercentage(), 100.0f);
}

void tst_klvBinaryFileReader::progressRisesToHundred()
{
    QByteArray file;
    for (int i = 0; i < 40; ++i)
        file += QByteArray(50, '\0') + recordBytes(16, 3);
    klvBinaryFileReader reader(nullptr, writeBinFile("progress", file));
    reader.setReadBufferSize(128);
    const Scan scan = read(reader);
    QVERIFY(scan.progress.size() > 10);
    QCOMPARE(scan.progress.first(), 0);
    QCOMPARE(scan.progress.last(), 100);
    for (int i = 1; i < scan.progress.size(); ++i)
        QVERIFY(scan.progress.at(i) > scan.progress.at(i - 1));
    QCOMPARE(reader.completedCount(), 40);
}

void tst_klvBinaryFileReader::filesPastTwoGigabytes()
{
    // A sparse file: the hole reads as zeros, and the second record lies
    // beyond what a 32-bit offset can hold.
    const qint64 secondRecord = (qint64(1) << 31) + 1000;
    const QByteArray record = recordBytes(16, 2);
    const QString path = m_folder + "/large.bin";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(record), qint64(record.size()));
        QVERIFY(file.seek(secondRecord));
        QCOMPARE(file.write(record), qint64(record.size()));
        // The file grows 4096 zero bytes past the second record, so skippedBytes is the size minus
        // both records' 296 bytes.
        QVERIFY(file.resize(secondRecord + record.size() + 4096));
    }
    const qint64 size = QFileInfo(path).size();
    klvBinaryFileReader reader(nullptr, path);
    const Scan scan = read(reader);
    // The file is removed before any check, so a failed QCOMPARE returning early does not leave a
    // file of over 2 GB behind.
    QFile::remove(path);
    QCOMPARE(reader.completedCount(), 2);
    KlvBinRecord copy;
    QVERIFY(reader.recordAt(1, &copy));
    QCOMPARE(copy.startOffset, secondRecord);
    QCOMPARE(copy.endMarkerOffset, secondRecord + 144);
    QCOMPARE(reader.skippedBytes(), size - 2 * record.size());
    QCOMPARE(reader.unreadableFilePercentage(), float(double(size - 2 * record.size()) * 100.0 / double(size)));
    // 101 values, one for each percentage from 0 to 100.
    QCOMPARE(scan.progress.size(), 101);
    QCOMPARE(scan.progress.last(), 100);
}

void tst_klvBinaryFileReader::workerThreadStopsWhenAsked()
{
    const QString path = m_folder + "/stopped.bin";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(qint64(1) << 30));
    }
    // The reader is made on the heap because it moves to another thread. It is deleted only after
    // the thread has ended.
    auto* reader = new klvBinaryFileReader(nullptr, path);
    QThread thread;
    reader->moveToThread(&thread);
    QList<int> progress;
    // Stops the scan from its own thread at a known point of the file.
    connect(reader, &klvBinaryFileReader::progressChanged, reader,
            [reader, &progress](int value) {
                progress.append(value);
                if (value == 3)
                    reader->stop();
            },
            Qt::DirectConnection);
    // The reader now lives in the worker thread, so this queued call runs readBinaryFile there
    // once the thread starts.
    connect(&thread, &QThread::started, reader, &klvBinaryFileReader::readBinaryFile);
    // A direct connection calls quit from the worker as finished is emitted, so the thread's event
    // loop ends right after the read.
    connect(reader, &klvBinaryFileReader::finished, &thread, &QThread::quit, Qt::DirectConnection);
    thread.start();
    // Waits at most 60 s; a reader that ignores stop() reading a 1 GB file would fail here rather
    // than hang.
    QVERIFY(thread.wait(60000));
    QFile::remove(path);
    QVERIFY(!reader->isBusy());
    // No value after 3 means the scan checked stop() before the next percentage.
    QCOMPARE(progress.last(), 3);
    // The file is all zeros, so no row comes from the part read before the stop.
    QCOMPARE(reader->rowCount(), 0);
    delete reader;
}

void tst_klvBinaryFileReader::floodOfStartMarkersIsListedUpToABound_data()
{
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<bool>("damaged");
    // A marker whose version byte is the next marker's first byte.
    QTest::newRow("unknown versions") << START_MARKER << false;
    // A version 16 header whose end marker is nowhere.
    QTest::newRow("damaged records") << START_MARKER + char(16) << true;
}

// A file of nothing but start markers lists a record every few bytes: past
// the bound they are counted, not kept, and a good record after them is
// still listed.
void tst_klvBinaryFileReader::floodOfStartMarkersIsListedUpToABound()
{
    QFETCH(QByteArray, unit);
    QFETCH(bool, damaged);
    // 200000 markers far exceed the bound, so both the listed and the unlisted parts of the count
    // are checked.
    const int records = 200000;
    const QString path = writeBinFile(QTest::currentDataTag(), unit.repeated(records) + recordBytes(16, 2));
    klvBinaryFileReader reader(nullptr, path);
    read(reader);
    const int bound = klvBinaryFileReader::MAXIMUM_LISTED_UNREADABLE;
    QCOMPARE(reader.rowCount(), bound + 1);
    QCOMPARE(reader.unlistedCount(), records - bound);
    // Unknown versions are not unreadable, but each damaged record is, whether listed or not.
    QCOMPARE(reader.unreadableCount(), damaged ? records : 0);
    QCOMPARE(reader.completedCount(), 1);
    KlvBinRecord last;
    // Row bound is the good record that follows the listed markers, which shows the scan went on
    // past the bound.
    QVERIFY(reader.recordAt(bound, &last));
    QVERIFY(last.complete);
    QCOMPARE(last.pointCount, 2);
}

QTEST_GUILESS_MAIN(tst_klvBinaryFileReader)
#include "tst_klvbinaryfilereader.moc"

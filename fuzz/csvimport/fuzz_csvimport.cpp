// Reads arbitrary bytes as an instrument CSV file: whole on one thread, whole
// in small blocks on several threads, and as a file that grows in random
// pieces with an incremental read after each; all must give the same rows,
// channels and sections, and stop at the same line when a bound stops them.
// The bounds are made small, so that inputs of a few kilobytes reach them as
// hostile files of megabytes reach the real ones. Every file must also give
// exactly the channels, sections and rows (times and values) of a plain walk
// through its records and fields, quoted ones included, with times converted
// by the C library on their own, and count as it does the rows in the hour
// the clock skipped and those on the time of an earlier row.
#include "DataView/TevData/tevcsv.h"
#include "plainread.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QString filePath(const char* name)
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/fuzz_csvimport_") + QString::number(getpid());
        QDir().mkpath(path);
        qputenv("XDG_DATA_HOME", (path + QStringLiteral("/data")).toLocal8Bit());
        return path;
    }();
    return folder + QLatin1Char('/') + QLatin1String(name);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes) == bytes.size());
}

// Runs the reader on this thread, as its worker thread would.
void readRows(TevCsv& data, const QString& path)
{
    tCsvImport reader(&data, path, true, -1, nullptr);
    reader.doImport();
}

// Bounds a few kilobytes reach.
TevCsvLimits smallLimits()
{
    TevCsvLimits limits;
    limits.lineBytes = 512;
    limits.columns = 32;
    limits.headerLines = 256;
    return limits;
}

struct Snapshot
{
    QStringList channels;
    QStringList rows;
    int sections = 0;
    // Each section's rows, columns and header text.
    QStringList sectionTexts;
    QString problem;
    int undated = 0;
    int skippedClock = 0;
    int repeatedTime = 0;
};

QString sectionText(const TevDataHeader* section, int channelCount)
{
    QStringList columns;
    for (int c = 0; c < channelCount; ++c)
        columns.append(QString::number(section->columnFor(c)));
    return QStringList{QString::number(section->firstRow), QString::number(section->lastRow),
                       QString::number(section->valueColumnCount), QString::number(section->columnsSet),
                       columns.join(QLatin1Char(',')), section->headerText,
                       QString::number(section->channelDescriptions.size())}
        .join(QLatin1Char('|'));
}

Snapshot snapshot(TevCsv& data)
{
    QMutexLocker locker(data.dataMutex());
    Snapshot shot;
    shot.channels = data.channelNames();
    for (int r = 0; r < data.rowCount(); ++r) {
        const TevDataRow row = data.row(r);
        shot.rows.append(QString::number(row.msecs()) + QLatin1Char('|') + row.rawValues().join(QLatin1Char('|')));
        shot.sectionTexts.append(QString::number(data.headers().indexOf(row.header())));
        require(row.header() != nullptr);
        require(row.valueCount() == row.header()->valueColumnCount);
    }
    shot.sections = data.headers().size();
    for (const TevDataHeader* section : data.headers())
        shot.sectionTexts.append(sectionText(section, data.channelNames().size()));
    shot.problem = data.importProblem().section(QLatin1Char(','), 1);
    shot.undated = data.undatedRowCount();
    shot.skippedClock = data.skippedClockRowCount();
    shot.repeatedTime = data.repeatedTimeRowCount();
    for (const TevDataHeader* section : data.headers())
        require(section->lastRow < data.rowCount() && section->lastRow >= section->firstRow - 1);
    return shot;
}

// The reader's result against the plain reading of the same bytes.
void requirePlainResult(const Snapshot& shot, const QByteArray& content)
{
    const plainread::Result plain = plainread::read(content, smallLimits());
    QStringList rows;
    for (const plainread::Row& row : plain.rows)
        rows.append(QString::number(row.msecs) + QLatin1Char('|') + row.values.join(QLatin1Char('|')));
    require(shot.channels == plain.channels);
    require(shot.sections == plain.sections);
    require(shot.rows == rows);
    require(shot.undated == plain.undated);
    require(shot.skippedClock == plain.skippedClock);
    require(shot.repeatedTime == plain.repeatedTime);
    require(plain.stopLine == 0 ? shot.problem.isEmpty()
                                : shot.problem.startsWith(QStringLiteral(" line %1:").arg(plain.stopLine)));
}

void requireSame(const Snapshot& shot, const Snapshot& expected)
{
    require(shot.rows == expected.rows);
    require(shot.channels == expected.channels);
    require(shot.sections == expected.sections);
    require(shot.sectionTexts == expected.sectionTexts);
    require(shot.problem == expected.problem);
    require(shot.undated == expected.undated);
    require(shot.skippedClock == expected.skippedClock);
    require(shot.repeatedTime == expected.repeatedTime);
}

} // namespace

// Rows are read in local time, in a zone with daylight-saving changes.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    // A bound reached is written to the log at every read.
    static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Q_UNUSED(quiet);
    // The first byte seeds the piece sizes of the growing file and the
    // blocks of the read on several threads.
    unsigned seed = bytes[0];
    const QByteArray content(reinterpret_cast<const char*>(bytes + 1), int(size - 1));

    const QString whole = filePath("whole.csv");
    writeFile(whole, content);
    TevCsv once(whole, true);
    once.setLimits(smallLimits());
    once.setReadThreads(1, qint64(1) << 30);
    readRows(once, whole);
    const Snapshot expected = snapshot(once);
    requirePlainResult(expected, content);

    // The same bytes cut into small blocks read on three threads.
    TevCsv blocks(whole, true);
    blocks.setLimits(smallLimits());
    blocks.setReadThreads(3, 1 + seed % 97);
    readRows(blocks, whole);
    requireSame(snapshot(blocks), expected);

    const QString growing = filePath("grow.csv");
    writeFile(growing, QByteArray());
    TevCsv pieces(growing, true);
    pieces.setLimits(smallLimits());
    pieces.setReadThreads(2, 1 + seed % 89);
    // Up to eight pieces, cut anywhere, lines and quoted fields included.
    int written = 0;
    for (int cut = 0; cut < 8 && written < content.size(); ++cut) {
        seed = seed * 1103515245u + 12345u;
        written = qMin(content.size(), written + 1 + int((seed >> 8) % unsigned(content.size())));
        writeFile(growing, content.left(written));
        readRows(pieces, growing);
    }
    if (written < content.size()) {
        writeFile(growing, content);
        readRows(pieces, growing);
    }
    requireSame(snapshot(pieces), expected);
    return 0;
}

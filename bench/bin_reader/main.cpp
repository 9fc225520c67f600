// Reads a generated 1 GB KLV .bin file with the program's reader and prints
// its throughput and findings beside the time a plain read of the same bytes
// takes in the same run, and how much the resident memory grew.
//
// The file holds records of versions 14 to 16 with 0 to 600 points each,
// bytes between records, damaged records (end marker overwritten), records
// of an unknown version, a 64 MB region of FF bytes (where the scan can
// only step one byte at a time) and a 32 MB region of random bytes. It is
// made on the first run and kept in the build tree; every run counts the
// records from the generator again and requires the reader to find exactly
// them. The goal: the reader takes at most 5 times the plain read. Exit
// status: 1 when the file cannot be made or the reader does not find
// exactly the records made, 2 when the goal is missed, 0 otherwise.
//
// Usage: bench_bin_reader [path of the file to make or use]
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"
#include "klvbinfixtures.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cstdio>
#include <functional>

namespace {
constexpr qint64 FILE_SIZE = qint64(1) << 30;
constexpr qint64 FF_REGION = qint64(64) << 20;
constexpr qint64 RANDOM_REGION = qint64(32) << 20;
const char* const FILE_NAME = "klv-bench-1g-v1.bin";
constexpr double READER_GOAL = 5.0; // the reader's time over the plain read's

struct Made
{
    int complete = 0;
    int empty = 0;
    int damaged = 0;
    int unknown = 0;
};

QByteArray nextRecord(QRandomGenerator& random, int index, Made* made)
{
    using namespace klvbinfixtures;
    Record record;
    record.version = index % 50 == 0 ? 14 : index % 25 == 0 ? 15 : 16;
    record.pointCount = index % 97 == 0 ? 0 : int(random.bounded(1, 601));
    record.hour = quint8(index / 2 % 24);
    record.minute = quint8(index % 2 * 30);
    record.batteryVoltage = 3.3f + float(random.bounded(100)) / 100.0f;
    record.damagedEnd = index % 1000 == 999;
    if (index % 5000 == 4999) {
        ++made->unknown;
        return START_MARKER + char(17) + QByteArray(40, '\0');
    }
    if (record.damagedEnd)
        ++made->damaged;
    else if (record.pointCount == 0)
        ++made->empty;
    else
        ++made->complete;
    QByteArray bytes = recordBytes(record);
    if (index % 7 == 0)
        bytes += QByteArray(int(random.bounded(1, 64)), '\0');
    return bytes;
}

using Sink = std::function<bool(const QByteArray&)>;

bool writeRegion(const Sink& sink, qint64 size, const std::function<char()>& byte)
{
    QByteArray chunk(1 << 20, '\0');
    for (qint64 written = 0; written < size; written += chunk.size()) {
        for (char& c : chunk)
            c = byte();
        if (!sink(chunk))
            return false;
    }
    return true;
}

// Hands the file's bytes to the sink in order and counts the records made;
// the same seed gives the same file and the same counts every time.
bool generate(const Sink& sink, Made* made)
{
    QRandomGenerator random(21);
    qint64 size = 0;
    int index = 0;
    bool specialsWritten[2] = {false, false};
    while (size < FILE_SIZE) {
        // The FF and random regions lie at a third and two thirds of the file.
        if (!specialsWritten[0] && size > FILE_SIZE / 3) {
            specialsWritten[0] = writeRegion(sink, FF_REGION, [] { return char(0xFF); });
            size += FF_REGION;
        } else if (!specialsWritten[1] && size > 2 * FILE_SIZE / 3) {
            specialsWritten[1] = writeRegion(sink, RANDOM_REGION, [&random] { return char(random.bounded(256)); });
            size += RANDOM_REGION;
        }
        const QByteArray record = nextRecord(random, index++, made);
        if (!sink(record))
            return false;
        size += record.size();
    }
    return specialsWritten[0] && specialsWritten[1];
}

bool makeFile(const QString& path, Made* made)
{
    std::printf("Making %s (once)...\n", qPrintable(path));
    std::fflush(stdout);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const Sink toFile = [&file](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
    return generate(toFile, made) && file.commit();
}

// The counts of a file made earlier, from the generator run again without
// writing.
Made countMade()
{
    Made made;
    generate([](const QByteArray&) { return true; }, &made);
    return made;
}

qint64 residentKilobytes(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Every byte of the file in 1 MB reads, as fast as the disk or the page
// cache gives them.
double rawReadSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    QByteArray chunk(1 << 20, '\0');
    quint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    qint64 got;
    while ((got = file.read(chunk.data(), chunk.size())) > 0)
        sum += quint8(chunk.at(int(got - 1)));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (sum == 1)
        std::printf(" ");
    return seconds;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The reader's developer line would only clutter the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QString::fromUtf8(BENCH_DATA_FOLDER) + "/" + FILE_NAME;
    Made made;
    if (!QFileInfo::exists(path) && !makeFile(path, &made))
        benchsupport::endForDifferentWork("cannot make " + path.toLocal8Bit());
    if (made.complete == 0)
        made = countMade();
    const qint64 size = QFileInfo(path).size();
    const double megabytes = double(size) / (1 << 20);

    const double rawBefore = rawReadSeconds(path);
    const qint64 residentBefore = residentKilobytes("VmRSS:");
    klvBinaryFileReader reader(nullptr, path);
    int progressSignals = 0;
    QObject::connect(&reader, &klvBinaryFileReader::progressChanged, [&progressSignals](int) { ++progressSignals; });
    QElapsedTimer timer;
    timer.start();
    reader.readBinaryFile();
    const double readerSeconds = timer.nsecsElapsed() / 1e9;
    const qint64 residentAfter = residentKilobytes("VmRSS:");
    const qint64 residentPeak = residentKilobytes("VmHWM:");
    const double rawAfter = rawReadSeconds(path);
    const double raw = qMin(rawBefore, rawAfter);

    std::printf("File: %s, %.0f MB\n", qPrintable(path), megabytes);
    std::printf("Made: %d complete, %d empty, %d damaged, %d unknown-version records\n", made.complete, made.empty,
                made.damaged, made.unknown);
    std::printf("Records found: %d (complete %d, without points %d, unreadable %d), unreadable file %.4g %%\n",
                reader.rowCount(), reader.completedCount(), reader.skippedCount(), reader.unreadableCount(),
                double(reader.unreadableFilePercentage()));
    // Every start marker is a row; a damaged record is unreadable, and one of
    // an unknown version is neither read nor counted as unreadable.
    const bool exact = reader.rowCount() == made.complete + made.empty + made.damaged + made.unknown
                       && reader.completedCount() == made.complete && reader.skippedCount() == made.empty
                       && reader.unreadableCount() == made.damaged;
    std::printf("Reader finds exactly the records made: %s\n", exact ? "yes" : "NO");
    benchsupport::Verdict verdict;
    verdict.check(exact, "the reader does not find exactly the records made");
    std::printf("Raw read:  %.3f s, %.0f MB/s (best of a read before and after)\n", raw, megabytes / raw);
    std::printf("Reader:    %.3f s, %.0f MB/s, %d progress signals\n", readerSeconds, megabytes / readerSeconds,
                progressSignals);
    std::printf("Reader / raw read: %.2f (goal: at most %.0f: %s)\n", readerSeconds / raw, READER_GOAL,
                verdict.judge("reader within 5 x the plain read", readerSeconds / raw <= READER_GOAL));
    std::printf("Resident memory: %lld kB before, %lld kB after (+%lld kB, %.0f bytes a record), peak %lld kB\n",
                residentBefore, residentAfter, residentAfter - residentBefore,
                reader.rowCount() > 0 ? 1024.0 * double(residentAfter - residentBefore) / reader.rowCount() : 0.0,
                residentPeak);
    return verdict.finish();
}

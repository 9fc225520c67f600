// Writes arbitrary bytes to a file and reads it with the KLV .bin reader
// through a small read buffer, so that markers, headers and fields fall
// across the buffer's edges. Every count and record must match a plain scan
// that steps one byte at a time over the same bytes in memory, and every
// cell of the table must be answerable.
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Expected
{
    QVector<qint64> starts;
    int completed = 0;
    int skipped = 0;
    int unreadable = 0;
    qint64 skippedBytes = 0;
};

bool bytesEqual(const QByteArray& bytes, qint64 at, const char* marker)
{
    return at >= 0 && at + 4 <= bytes.size() && bytes.mid(int(at), 4) == QByteArray(marker, 4);
}

Expected plainScan(const QByteArray& bytes)
{
    Expected expected;
    qint64 at = 0;
    while (at < bytes.size()) {
        if (!bytesEqual(bytes, at, KlvBin::START_MARKER)) {
            ++expected.skippedBytes;
            ++at;
            continue;
        }
        expected.starts.append(at);
        const KlvBinLayout* layout =
            at + 4 < bytes.size() ? KlvBin::layoutOfVersion(quint8(bytes.at(int(at + 4)))) : nullptr;
        if (!layout) {
            at += 4;
            continue;
        }
        qint64 end = -1;
        if (at + layout->pointsOffset <= bytes.size()) {
            const int count = quint8(bytes.at(int(at + 5))) << 8 | quint8(bytes.at(int(at + 6)));
            end = at + layout->pointsOffset + 17 * qint64(count);
        }
        if (end >= 0 && bytesEqual(bytes, end, KlvBin::END_MARKER)) {
            const bool hasPoints = end > at + layout->pointsOffset;
            ++(hasPoints ? expected.completed : expected.skipped);
            at = end + 4;
        } else {
            ++expected.unreadable;
            expected.skippedBytes += 4;
            at += 4;
        }
    }
    return expected;
}

const QString& filePath()
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath("fuzz.bin");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader's developer line for every input would drown the fuzzer's.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the read buffer's size.
    const int bufferSize = 128 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    {
        // Written over and then cut to length: emptying a file first makes
        // some file systems flush it to disk on close, at every input.
        QFile file(filePath());
        require(file.open(QIODevice::ReadWrite));
        require(file.write(bytes) == bytes.size());
        require(file.resize(bytes.size()));
    }

    klvBinaryFileReader reader(nullptr, filePath());
    reader.setReadBufferSize(bufferSize);
    reader.readBinaryFile();

    const Expected expected = plainScan(bytes);
    require(reader.wasFileRead());
    require(reader.rowCount() == expected.starts.size());
    require(reader.completedCount() == expected.completed);
    require(reader.skippedCount() == expected.skipped);
    require(reader.unreadableCount() == expected.unreadable);
    require(reader.skippedBytes() == expected.skippedBytes);
    const float percentage = reader.unreadableFilePercentage();
    require(percentage >= 0.0f && percentage <= 100.0f);

    for (int row = 0; row < reader.rowCount(); ++row) {
        KlvBinRecord record;
        require(reader.recordAt(row, &record));
        require(record.startOffset == expected.starts.at(row));
        if (record.complete) {
            require(bytesEqual(bytes, record.endMarkerOffset, KlvBin::END_MARKER));
            require(reader.data(row, 6).toString() == QString::number(record.pointCount));
        }
        for (int column = 0; column < reader.columnCount(); ++column) {
            require(reader.data(row, column).isValid());
            reader.background(row, column);
        }
    }
    return 0;
}

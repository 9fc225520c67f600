#include "tevcsvblock.h"

#include "tevvaluecodec.h"

#include <QFile>
#include <cstring>

namespace TevCsvBlock {

namespace {

constexpr qint64 readSize = qint64(1) << 20;
constexpr qint64 scanSize = qint64(64) << 10;

// The first line start at or after cutAt: after the first line feed from
// cutAt - 1 on. -1 when none comes within a line's limit.
qint64 lineStartFrom(QFile* file, qint64 cutAt, qint64 lineLimit)
{
    if (!file->seek(cutAt - 1))
        return -1;
    for (qint64 scanned = 0; scanned <= lineLimit + 2;) {
        const QByteArray bytes = file->read(qBound<qint64>(256, file->bytesAvailable() + 1, scanSize));
        if (bytes.isEmpty())
            return cutAt - 1 + scanned;
        const int newline = bytes.indexOf('\n');
        if (newline >= 0)
            return cutAt + scanned + newline;
        scanned += bytes.size();
    }
    return -1;
}

// The row of a data line whose date and time parse: its time and every
// value after them.
bool encodeRow(const std::vector<TevCsvFormat::Field>& fields, TevCsvFormat::LocalTimeConverter* times,
               std::string* encoded, qint64* msecs, bool* skippedClock)
{
    int day = 0;
    int month = 0;
    int year = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (!TevCsvFormat::isDate(fields[0], &day, &month, &year)
        || !TevCsvFormat::parseTime(fields[1], &hours, &minutes, &seconds))
        return false;
    *msecs = times->toMSecs(year, month, day, hours, minutes, seconds, skippedClock);
    encoded->clear();
    TevValueCodec::appendCount(*encoded, int(fields.size()) - 2);
    for (size_t i = 2; i < fields.size(); ++i)
        TevValueCodec::appendLatin1(*encoded, fields[i].text, fields[i].length);
    return true;
}

// Reads the records of one block, from its begin on.
class BlockReader
{
public:
    BlockReader(Block* block, const Settings& settings, std::atomic<qint64>* done)
        : block(block)
        , settings(settings)
        , done(done)
        , splitter(settings.separator)
    {
    }

    void run(QFile* file);

private:
    Block* block;
    const Settings& settings;
    std::atomic<qint64>* done;
    TevCsvFormat::RecordSplitter splitter;
    TevCsvFormat::LocalTimeConverter times;
    std::string encoded;

    // False once the block has ended at this record.
    bool take(const char* at, const char* next, qint64 recordStart, bool ignored);
    void addUndated(int values, bool unfinished);
};

void BlockReader::addUndated(int values, bool unfinished)
{
    const int rowsBefore = block->rows.size();
    const int recordsBefore = int(block->records.size());
    std::vector<Undated>& undated = block->undated;
    // Alike lines in a row make one entry, so that a file of them costs
    // little; an unfinished line, taken back later, stays apart.
    if (!unfinished && !undated.empty() && undated.back().rowsBefore == rowsBefore
        && undated.back().recordsBefore == recordsBefore && undated.back().values == values) {
        ++undated.back().count;
        return;
    }
    undated.push_back(Undated{rowsBefore, recordsBefore, values, 1});
    block->unfinishedUndated = unfinished;
}

void BlockReader::run(QFile* file)
{
    const qint64 size = file->size();
    const qint64 until = block->nextCut >= 0 ? block->nextCut : size;
    std::vector<char> buffer;
    size_t kept = 0;
    qint64 bufferStart = block->begin;
    bool ended = false;
    for (bool atEnd = false; !atEnd && !ended;) {
        if (settings.stopRequested && settings.stopRequested())
            return;
        // A line longer than what is left to read takes reads that double.
        const qint64 want = qMax<qint64>(qMax<qint64>(4096, qint64(kept)),
                                         qMin<qint64>(readSize, until - bufferStart - qint64(kept) + 1));
        buffer.resize(kept + size_t(want));
        const qint64 got = file->read(buffer.data() + kept, want);
        if (got < 0) {
            block->readFailed = true;
            return;
        }
        *done += got;
        atEnd = got == 0;
        const char* begin = buffer.data();
        const char* end = begin + kept + size_t(got);
        const char* at = begin;
        if (atEnd)
            block->fileEnd = bufferStart + (end - begin);
        while (at < end) {
            const qint64 recordStart = bufferStart + (at - begin);
            if (block->nextCut >= 0 && recordStart >= block->nextCut) {
                block->next = recordStart;
                ended = true;
                break;
            }
            bool ignored = false;
            const char* next = splitter.split(at, end, atEnd, &ignored);
            // A line that has not ended yet counts with the bytes it has so far.
            const qint64 length = next ? TevCsvFormat::lineLength(at, next, splitter.endedAtLineEnd()) : end - at;
            if (length > settings.lineLimit) {
                block->longLineAt = recordStart;
                block->next = recordStart;
                ended = true;
                break;
            }
            if (!next)
                break;
            if (!take(at, next, recordStart, ignored)) {
                block->next = recordStart;
                ended = true;
                break;
            }
            at = next;
            if (splitter.endedAtLineEnd())
                block->resume = bufferStart + (at - begin);
        }
        // Whatever did not make a whole record moves to the buffer's start.
        kept = size_t(end - at);
        std::memmove(buffer.data(), at, kept);
        bufferStart += at - begin;
        if (atEnd && !ended)
            block->next = block->fileEnd;
    }
}

bool BlockReader::take(const char* at, const char* next, qint64 recordStart, bool ignored)
{
    const bool unfinished = !splitter.endedAtLineEnd();
    const RecordKind kind = ignored ? RecordKind::Ignored : kindOf(splitter.fields(), settings.readRows);
    // An unfinished line is read again when the file has grown; the row of
    // an unfinished data line is taken, and taken back then. A block ends
    // at a line it must not take.
    if (unfinished && settings.readRows && kind != RecordKind::Data)
        return false;
    if (kind == RecordKind::Data) {
        qint64 msecs = 0;
        bool skippedClock = false;
        if (encodeRow(splitter.fields(), &times, &encoded, &msecs, &skippedClock)) {
            const int count = int(splitter.fields().size()) - 2;
            if (skippedClock)
                block->skippedClockRows.push_back(block->rows.size());
            if (block->countRuns.empty() || block->countRuns.back().count != count)
                block->countRuns.push_back(CountRun{block->rows.size(), count});
            block->rows.append(nullptr, msecs, encoded.data(), encoded.size());
            block->unfinishedRow = unfinished;
        } else {
            addUndated(int(splitter.fields().size()) - 2, unfinished);
        }
    } else if (kind == RecordKind::Header || kind == RecordKind::Column) {
        if (int(block->records.size()) > settings.recordLimit)
            return false;
        block->records.push_back(
            Record{block->rows.size(), kind, recordStart, block->recordBytes.size(), int(next - at)});
        block->recordBytes.append(at, int(next - at));
    }
    return true;
}

} // namespace

RecordKind kindOf(const std::vector<TevCsvFormat::Field>& fields, bool readRows)
{
    if (fields.size() == 1)
        return RecordKind::Header;
    if (fields.front().equalsIgnoringCase("date"))
        return RecordKind::Column;
    if (TevCsvFormat::isDate(fields.front()))
        return readRows ? RecordKind::Data : RecordKind::Skipped;
    return RecordKind::Header;
}

std::vector<std::unique_ptr<Block>> cut(qint64 offset, qint64 size, qint64 blockBytes)
{
    const qint64 span = qMax<qint64>(0, size - offset);
    const qint64 count = qMax<qint64>(1, (span + blockBytes - 1) / blockBytes);
    std::vector<std::unique_ptr<Block>> blocks;
    for (qint64 k = 0; k < count; ++k) {
        auto block = std::make_unique<Block>();
        block->cutAt = offset + k * blockBytes;
        block->nextCut = k + 1 < count ? offset + (k + 1) * blockBytes : -1;
        block->first = k == 0;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void read(Block* block, const Settings& settings, std::atomic<qint64>* done)
{
    QFile file(settings.path);
    if (!file.open(QIODevice::ReadOnly)) {
        block->readFailed = true;
        return;
    }
    const qint64 begin = block->first ? block->cutAt : lineStartFrom(&file, block->cutAt, settings.lineLimit);
    block->begin = begin;
    block->next = begin;
    if (begin < 0 || (block->nextCut >= 0 && begin >= block->nextCut) || !file.seek(begin))
        return;
    BlockReader(block, settings, done).run(&file);
    block->rows.shrinkLastBlock();
}

} // namespace TevCsvBlock

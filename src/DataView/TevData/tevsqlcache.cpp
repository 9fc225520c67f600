// The ".cache" file of a cloud data set. The first versions wrote a data
// stream (version 15, big-endian) of a magic number, a version, the channel
// names, comment, instrument name, every row (date-time and value texts in
// UTF-16) and, from version 1001, the table records, ended by the 16-bit
// checksum of everything before it; such files are still read, and written
// again in the present layout (see BlockCache), which keeps the rows as the
// data set holds them and is read block by block on several threads. Either
// is read from memory through checked readers, so a damaged file reads as
// absent, whole.
#include "Helper/checksum.h"
#include "Helper/filewriting.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Helper/safestreamreader.h"
#include "localzone.h"
#include "parallelwork.h"
#include "tevcsvformat.h"
#include "tevsql.h"
#include "tevvaluecodec.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <limits>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Name, two date-times and a column count.
constexpr int SmallestTable = 4 + 13 + 13 + 4;
constexpr int SmallestColumn = 4 + 4 + 4;
constexpr int SmallestValue = 4;
// A block's entry in the index: its row count and its byte count.
constexpr int IndexEntryBytes = 8;
// The fewest bytes of a row of the present layout: a byte for its time and
// one for its value count.
constexpr int SmallestBlockRow = 2;
// A blob holds at least a magic number and its checksum.
constexpr int SmallestBlob = 4 + 2;
constexpr qint32 LargestUtcOffset = 24 * 3600;
constexpr qint64 MSecsPerDay = 86400000;
// The Julian day of 1970-01-01.
constexpr qint64 EpochJulianDay = 2440588;
// The days a date of the cache may have.
const qint64 FirstJulianDay = QDate(-9999, 1, 1).toJulianDay();
const qint64 LastJulianDay = QDate(9999, 12, 31).toJulianDay();
// No step between two rows' clock times is longer.
const qint64 LargestClockStep = (LastJulianDay - FirstJulianDay + 5) * MSecsPerDay;
constexpr int ShortValue = 64;
constexpr int ConcurrentChecksumBytes = 4 << 20;
// A cache file is read in pieces of this size on several threads.
constexpr qint64 ReadPieceBytes = 8 << 20;
// About as many bytes of rows as make a block of the present layout.
constexpr size_t BlockBytes = 1 << 20;
const QString CacheSuffix = QStringLiteral(".cache");

// Reads size bytes of the file into bytes, pieces of it on several
// threads; false when the file no longer holds them.
bool readWhole(int file, char* bytes, qint64 size)
{
    const int pieces = int((size + ReadPieceBytes - 1) / ReadPieceBytes);
    std::atomic<bool> whole{true};
    parallelwork::runOnThreads(pieces, 0, [&](int p) {
        const qint64 start = qint64(p) * ReadPieceBytes;
        const qint64 end = qMin(size, start + ReadPieceBytes);
        for (qint64 at = start; at < end && whole;) {
            const ssize_t read = pread(file, bytes + at, size_t(end - at), off_t(at));
            if (read > 0)
                at += read;
            else if (read == 0 || errno != EINTR)
                whole = false;
        }
    });
    return whole;
}

// The checksum a blob of more than two bytes ends with.
quint16 storedChecksum(const QByteArray& blob)
{
    const int body = blob.size() - 2;
    return quint16((uchar(blob.at(body)) << 8) | uchar(blob.at(body + 1)));
}

void appendBigEndian(std::string& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// What a cache holds, read apart from the data set, which takes it only
// when all of it was read.
struct CacheContent
{
    CacheContent() = default;
    CacheContent(const CacheContent&) = delete;
    CacheContent& operator=(const CacheContent&) = delete;
    ~CacheContent() { qDeleteAll(tables); }

    QStringList channels;
    QString comment;
    QString instrumentName;
    TevRowStore rows;
    QList<TevSqlTableColumns*> tables;
    qint64 firstMSecs = std::numeric_limits<qint64>::max();
    qint64 lastMSecs = std::numeric_limits<qint64>::min();

    void widen(qint64 first, qint64 last)
    {
        firstMSecs = qMin(firstMSecs, first);
        lastMSecs = qMax(lastMSecs, last);
    }
};

// Rows keep their times by the local clock, as the server gives them, so a
// cache read in another time zone shows the same clock times. A clock time
// is kept as milliseconds since 1970-01-01 00:00 of that clock.
class LocalClock
{
public:
    // The row time of a clock time; InvalidTime outside the years a cache
    // may hold.
    qint64 rowTime(qint64 clock);
    qint64 rowTime(const QDate& date, int msecsOfDay);
    qint64 clockOf(qint64 msecs);

private:
    TevCsvFormat::LocalTimeConverter times;
    qint64 offset = 0;
};

qint64 LocalClock::rowTime(qint64 clock)
{
    const qint64 day = clock >= 0 ? clock / MSecsPerDay : -((-clock + MSecsPerDay - 1) / MSecsPerDay);
    const qint64 julianDay = day + EpochJulianDay;
    // A row read from a first-layout cache may have a date at the end of
    // that range in another zone, which a clock time here may pass by a day
    // or two.
    if (julianDay < FirstJulianDay - 2 || julianDay > LastJulianDay + 2)
        return TevRowStore::InvalidTime;
    return rowTime(QDate::fromJulianDay(julianDay), int(clock - day * MSecsPerDay));
}

qint64 LocalClock::rowTime(const QDate& date, int msecsOfDay)
{
    // A clock time this zone skips (the cache came from another zone) is
    // read as standard time.
    return times.toMSecs(date, msecsOfDay);
}

qint64 LocalClock::clockOf(qint64 msecs)
{
    // The offset of the row before holds nearly always; it is looked up
    // again where it changed, from the same zone rules rowTime() reads with
    // (Qt's own differ before 1970 and after 2037).
    if (rowTime(msecs + offset) != msecs)
        offset = LocalZone::offsetAt(msecs);
    return msecs + offset;
}

// The fields of a cache blob as the first versions wrote it (1000 and
// 1001: every text in UTF-16), read without trusting any length or count.
class CacheReader
{
public:
    CacheReader(const QByteArray& blob, TevDataHeader* section, CacheContent* content)
        : reader(blob, 0, blob.size() - 2)
        , section(section)
        , content(content)
    {
    }

    bool readHead(qint32* version);
    bool readRows();
    bool readTables();

private:
    bool readRow();
    bool rowTime(qint64* msecs);
    bool byLocalClock(qint64 instant, qint64* msecs);
    void appendUnits(const char* units, int count);

    cSafeStreamReader reader;
    TevDataHeader* section;
    CacheContent* content;
    LocalClock clock;
    std::string encoded;
};

// Table records, as both layouts keep them.
bool readTableRecords(cSafeStreamReader& reader, QList<TevSqlTableColumns*>* tables)
{
    const quint32 count = reader.readUInt32();
    if (!reader.ok() || count > quint32(reader.remaining() / SmallestTable))
        return false;
    for (quint32 t = 0; t < count; ++t) {
        auto* table = new TevSqlTableColumns(reader.readString());
        tables->append(table);
        table->lastDate = reader.readDateTime();
        table->firstDate = reader.readDateTime();
        const quint32 columns = reader.readUInt32();
        if (!reader.ok() || columns > quint32(reader.remaining() / SmallestColumn))
            return false;
        for (quint32 c = 0; c < columns; ++c) {
            TevSqlColumn column;
            column.columnName = reader.readString();
            column.displayName = reader.readString();
            column.channelIndex = reader.readInt32();
            table->columns.append(column);
        }
    }
    return reader.ok();
}

void writeTableRecords(QDataStream& stream, const QList<TevSqlTableColumns*>& tables)
{
    stream << quint32(tables.size());
    for (const TevSqlTableColumns* table : tables) {
        stream << table->tableName << table->lastDate << table->firstDate << quint32(table->columns.size());
        for (const TevSqlColumn& column : table->columns)
            stream << column.columnName << column.displayName << qint32(column.channelIndex);
    }
}

bool CacheReader::readHead(qint32* version)
{
    if (reader.readUInt32() != TevSql::OldCacheMagic)
        return false;
    *version = reader.readInt32();
    if (*version < TevSql::OldestCacheVersion)
        return false;
    content->channels = reader.readStringList();
    content->comment = reader.readString();
    content->instrumentName = reader.readString();
    return reader.ok();
}

bool CacheReader::readRows()
{
    const quint32 count = reader.readUInt32();
    if (!reader.ok())
        return false;
    // The store grows as rows are read, not by what the count claims; a
    // count beyond the rows present ends with the stream.
    for (quint32 i = 0; i < count && reader.remaining() > 0; ++i) {
        if (!readRow())
            return false;
    }
    return reader.ok();
}

bool CacheReader::readRow()
{
    qint64 msecs = 0;
    if (!rowTime(&msecs))
        return false;
    const quint32 count = reader.readUInt32();
    if (!reader.ok() || count > quint32(reader.remaining() / SmallestValue))
        return false;
    encoded.clear();
    TevValueCodec::appendCount(encoded, int(count));
    for (quint32 i = 0; i < count; ++i) {
        const char* units = nullptr;
        int length = 0;
        if (!reader.readStringUnits(&units, &length))
            return false;
        appendUnits(units, length);
    }
    content->rows.append(section, msecs, encoded.data(), encoded.size());
    content->widen(msecs, msecs);
    return true;
}

bool CacheReader::rowTime(qint64* msecs)
{
    const qint64 julianDay = reader.readInt64();
    const quint32 msecsOfDay = reader.readUInt32();
    const qint8 timeSpec = reader.readInt8();
    if (!reader.ok() || julianDay < FirstJulianDay || julianDay > LastJulianDay || msecsOfDay >= MSecsPerDay)
        return false;
    const QDate date = QDate::fromJulianDay(julianDay);
    const qint64 utcMSecs = (julianDay - EpochJulianDay) * MSecsPerDay + msecsOfDay;
    switch (timeSpec) {
    case Qt::LocalTime:
        *msecs = clock.rowTime(date, int(msecsOfDay));
        return true;
    case Qt::UTC:
        return byLocalClock(utcMSecs, msecs);
    case Qt::OffsetFromUTC: {
        const qint32 offset = reader.readInt32();
        if (!reader.ok() || offset < -LargestUtcOffset || offset > LargestUtcOffset)
            return false;
        return byLocalClock(utcMSecs - qint64(offset) * 1000, msecs);
    }
    default:
        return false;
    }
}

// A row the first layout kept in UTC or at an offset is held by the clock
// time it shows here, as every other row: the present layout keeps only
// the clock, so the later of two instants the clock shows alike (in the
// hour that comes twice) would not read back as itself.
bool CacheReader::byLocalClock(qint64 instant, qint64* msecs)
{
    *msecs = clock.rowTime(clock.clockOf(instant));
    return *msecs != TevRowStore::InvalidTime;
}

// Value texts are numbers and names, nearly always short Latin-1 texts:
// those skip the detour through QString.
void CacheReader::appendUnits(const char* units, int count)
{
    char latin1[ShortValue];
    bool plain = count <= ShortValue;
    for (int i = 0; i < count && plain; ++i) {
        plain = units[2 * i] == 0;
        latin1[i] = units[2 * i + 1];
    }
    if (plain) {
        TevValueCodec::appendLatin1(encoded, latin1, count);
        return;
    }
    QString text(count, Qt::Uninitialized);
    qFromBigEndian<quint16>(units, count, text.data());
    TevValueCodec::appendString(encoded, text);
}

bool CacheReader::readTables()
{
    return reader.remaining() == 0 || readTableRecords(reader, &content->tables);
}

// Reads a cache as the first versions wrote it; false, whatever was read,
// when any of it is damaged.
bool readOldCache(const QByteArray& blob, bool full, TevDataHeader* section, CacheContent* content)
{
    const int body = blob.size() - 2;
    // A large blob is read while its checksum is worked out beside it.
    std::future<quint16> sum = std::async(body >= ConcurrentChecksumBytes ? std::launch::async : std::launch::deferred,
                                          [&blob, body] { return cChecksum::of(blob.constData(), body); });
    CacheReader reader(blob, section, content);
    qint32 version = 0;
    const bool read = reader.readHead(&version)
        && (!full || (reader.readRows() && (version <= TevSql::OldestCacheVersion || reader.readTables())));
    return sum.get() == storedChecksum(blob) && read;
}

// The present layout. After the fields of the first versions' head (with
// their own magic number) come the table records; then the rows in blocks of
// about BlockBytes, each row its clock time as the difference to the row
// before in the block (zigzag varint; the first from zero) and its values as
// the data set keeps them (TevValueCodec); then per block its row count and
// byte count (32 bits each), the number of blocks (32 bits) and the 16-bit
// checksum of everything before it. Runs of neighbouring blocks are read in
// parallel.
class BlockCache
{
public:
    BlockCache(const QByteArray& blob, CacheContent* content)
        : blob(blob)
        , content(content)
    {
    }
    bool read(bool full, TevDataHeader* section);

private:
    // Blocks firstBlock..endBlock - 1, which lie one after another from
    // begin on, and what was read of them.
    struct Run
    {
        quint32 firstBlock = 0;
        quint32 endBlock = 0;
        const char* begin = nullptr;
        qint64 bytes = 0;
        TevRowStore store;
        quint16 checksumPart = 0;
        qint64 firstMSecs = std::numeric_limits<qint64>::max();
        qint64 lastMSecs = std::numeric_limits<qint64>::min();
    };

    bool readIndex();
    bool readHead();
    void makeRuns();
    bool readRun(Run* run) const;
    static bool readBlock(const char* begin, quint32 rows, quint32 bytes, Run* run);
    quint32 blockRows(quint32 block) const;
    quint32 blockBytes(quint32 block) const;
    bool checksumFits();

    const QByteArray& blob;
    CacheContent* content;
    int headEnd = 0;
    int indexStart = 0;
    quint32 blockCount = 0;
    std::vector<std::unique_ptr<Run>> runs;
};

bool BlockCache::read(bool full, TevDataHeader* section)
{
    if (!readIndex() || !readHead())
        return false;
    makeRuns();
    std::atomic<bool> whole{true};
    parallelwork::runOnThreads(int(runs.size()), 0, [&](int r) {
        Run* run = runs[size_t(r)].get();
        run->checksumPart = cChecksum::partOf(run->begin, run->bytes);
        if (full && !readRun(run))
            whole = false;
    });
    if (!checksumFits() || !whole)
        return false;
    if (!full)
        return true;
    for (const std::unique_ptr<Run>& run : runs) {
        const int base = content->rows.adoptBlocks(run->store);
        content->rows.appendAdopted(run->store, 0, run->store.size(), base, section);
        content->widen(run->firstMSecs, run->lastMSecs);
    }
    return true;
}

quint32 BlockCache::blockRows(quint32 block) const
{
    return qFromBigEndian<quint32>(blob.constData() + indexStart + IndexEntryBytes * qint64(block));
}

quint32 BlockCache::blockBytes(quint32 block) const
{
    return qFromBigEndian<quint32>(blob.constData() + indexStart + IndexEntryBytes * qint64(block) + 4);
}

// The block list at the end of the blob, checked where it lies: nothing is
// made per block, so a list of any length costs no memory.
bool BlockCache::readIndex()
{
    const int body = blob.size() - 2;
    blockCount = qFromBigEndian<quint32>(blob.constData() + body - 4);
    // Each block takes its entry and at least one row.
    if (blockCount > quint32((body - 4) / (IndexEntryBytes + SmallestBlockRow)))
        return false;
    indexStart = body - 4 - int(blockCount) * IndexEntryBytes;
    qint64 bytes = 0;
    for (quint32 b = 0; b < blockCount; ++b) {
        // A block holds rows, and each row at least SmallestBlockRow bytes.
        const quint32 rows = blockRows(b);
        bytes += blockBytes(b);
        if (rows == 0 || rows > blockBytes(b) / SmallestBlockRow || bytes > indexStart)
            return false;
    }
    headEnd = indexStart - int(bytes);
    return true;
}

bool BlockCache::readHead()
{
    cSafeStreamReader reader(blob, 0, headEnd);
    if (reader.readUInt32() != TevSql::CacheMagic || reader.readInt32() != TevSql::CacheVersion)
        return false;
    content->channels = reader.readStringList();
    content->comment = reader.readString();
    content->instrumentName = reader.readString();
    return readTableRecords(reader, &content->tables) && reader.remaining() == 0;
}

// A few runs for each thread, so that threads that end early take more.
void BlockCache::makeRuns()
{
    const quint32 count = qMin<quint32>(blockCount, quint32(4 * parallelwork::threadCount(0)));
    const char* at = blob.constData() + headEnd;
    quint32 block = 0;
    for (quint32 r = 0; r < count; ++r) {
        auto run = std::make_unique<Run>();
        run->firstBlock = block;
        run->endBlock = quint32(quint64(blockCount) * (r + 1) / count);
        run->begin = at;
        for (; block < run->endBlock; ++block)
            run->bytes += blockBytes(block);
        at += run->bytes;
        runs.push_back(std::move(run));
    }
}

bool BlockCache::readRun(Run* run) const
{
    const char* at = run->begin;
    for (quint32 block = run->firstBlock; block < run->endBlock; ++block) {
        if (!readBlock(at, blockRows(block), blockBytes(block), run))
            return false;
        at += blockBytes(block);
    }
    run->store.shrinkLastBlock();
    return true;
}

// Appends the rows of one block; the store grows as they are read, not by
// what the index claims.
bool BlockCache::readBlock(const char* begin, quint32 rows, quint32 bytes, Run* run)
{
    const auto* at = reinterpret_cast<const uchar*>(begin);
    const auto* end = at + bytes;
    LocalClock clock;
    qint64 clockTime = 0;
    for (quint32 row = 0; row < rows; ++row) {
        quint64 zigzag = 0;
        if (!TevValueCodec::readVarint(&at, end, &zigzag))
            return false;
        const qint64 step = qint64(zigzag >> 1) ^ -qint64(zigzag & 1);
        // Steps that leave the years a cache may hold end the read long
        // before they could overflow.
        if (step > LargestClockStep || step < -LargestClockStep)
            return false;
        clockTime += step;
        const qint64 msecs = clock.rowTime(clockTime);
        const char* values = reinterpret_cast<const char*>(at);
        const char* valuesEnd = TevValueCodec::rowEnd(values, reinterpret_cast<const char*>(end));
        if (msecs == TevRowStore::InvalidTime || !valuesEnd)
            return false;
        run->store.append(nullptr, msecs, values, size_t(valuesEnd - values));
        run->firstMSecs = qMin(run->firstMSecs, msecs);
        run->lastMSecs = qMax(run->lastMSecs, msecs);
        at = reinterpret_cast<const uchar*>(valuesEnd);
    }
    return at == end;
}

bool BlockCache::checksumFits()
{
    cChecksum sum;
    sum.join(cChecksum::partOf(blob.constData(), headEnd), headEnd);
    for (const std::unique_ptr<Run>& run : runs)
        sum.join(run->checksumPart, run->bytes);
    const int indexBytes = blob.size() - 2 - indexStart;
    sum.join(cChecksum::partOf(blob.constData() + indexStart, indexBytes), indexBytes);
    return sum.value() == storedChecksum(blob);
}

} // namespace

QString TevSql::cachePath() const
{
    const QString fileName = key + CacheSuffix;
    if (key.isEmpty() || GetSafeFileNameFromText(fileName) != fileName)
        return QString();
    return GetSafePathFromFolderAndName(dataSubFolder(QStringLiteral("DataView")), fileName);
}

QByteArray TevSql::serialise()
{
    QByteArray blob;
    QBuffer buffer(&blob);
    buffer.open(QIODevice::WriteOnly);
    QMutexLocker locker(&mutex);
    writeBlob(&buffer);
    return blob;
}

bool TevSql::writeBlob(QIODevice* device)
{
    cChecksum checksum;
    qint64 size = 0;
    bool ok = true;
    auto put = [&](const char* bytes, qint64 length) {
        checksum.add(bytes, length);
        size += length;
        ok = ok && device->write(bytes, length) == length;
    };
    {
        QByteArray head;
        QBuffer buffer(&head);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        stream.setVersion(15);
        stream.setByteOrder(QDataStream::BigEndian);
        stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
        stream << quint32(CacheMagic) << qint32(CacheVersion) << channels;
        {
            QMutexLocker locker(&metaMutex);
            stream << metadata->comment << metadata->instrumentName;
        }
        writeTableRecords(stream, tableList);
        put(head.constData(), head.size());
    }
    std::string block;
    std::string index;
    quint32 blockRows = 0;
    quint32 blockCount = 0;
    qint64 previous = 0;
    auto endBlock = [&]() {
        put(block.data(), qint64(block.size()));
        appendBigEndian(index, blockRows);
        appendBigEndian(index, quint32(block.size()));
        ++blockCount;
        block.clear();
        blockRows = 0;
        previous = 0;
    };
    LocalClock clock;
    for (int row = 0; row < rowStore.size(); ++row) {
        // Rows of a cloud data set always have their time.
        if (!rowStore.hasTime(row))
            continue;
        const qint64 clockTime = clock.clockOf(rowStore.msecs(row));
        const qint64 step = clockTime - previous;
        previous = clockTime;
        TevValueCodec::appendVarint(block, (quint64(step) << 1) ^ quint64(step >> 63));
        block.append(rowStore.valuesBegin(row), size_t(rowStore.valuesEnd(row) - rowStore.valuesBegin(row)));
        ++blockRows;
        if (block.size() >= BlockBytes)
            endBlock();
    }
    if (blockRows > 0)
        endBlock();
    appendBigEndian(index, blockCount);
    put(index.data(), qint64(index.size()));
    const quint16 sum = checksum.value();
    const char tail[2] = {char(sum >> 8), char(sum & 0xFF)};
    ok = ok && device->write(tail, 2) == 2;
    size += 2;
    blobChecksum = sum;
    blobSize = quint32(size);
    cacheInOldLayout = false;
    qDebug() << "cache blob" << key << size << "bytes";
    return ok;
}

void TevSql::writeCache()
{
    QMutexLocker locker(&mutex);
    writeCacheLocked();
}

void TevSql::writeCacheLocked()
{
    const QString path = cachePath();
    if (!path.isEmpty()) {
        // The rows are the account's own data.
        QSaveFile file(path);
        if (openPrivateSaveFile(file)) {
            if (writeBlob(&file))
                file.commit();
            else
                file.cancelWriting();
        }
    }
    cacheFound = true;
    fullCacheLoaded = true;
}

bool TevSql::deserialise(const QByteArray& blob, bool full)
{
    QMutexLocker locker(&mutex);
    return deserialiseLocked(blob, full);
}

bool TevSql::deserialiseLocked(const QByteArray& blob, bool full)
{
    if (blob.size() < SmallestBlob)
        return false;
    emit stage(QStringLiteral("Reading cache for ") + getSerialAndName(), 0, 1, 0);
    emit progress(-1, 0);
    // Nothing of a blob is taken unless all of it reads and its checksum
    // fits.
    CacheContent content;
    const bool present = qFromBigEndian<quint32>(blob.constData()) == CacheMagic;
    if (present ? !BlockCache(blob, &content).read(full, section()) : !readOldCache(blob, full, section(), &content))
        return false;
    blobChecksum = storedChecksum(blob);
    blobSize = quint32(blob.size());
    cacheInOldLayout = full && !present;

    channels = content.channels;
    TevDataHeader* header = section();
    header->columnMap.clear();
    for (int channel = 0; channel < channels.size(); ++channel)
        header->columnMap.insert(channel, channel);
    header->finishColumns();
    header->hasDescriptions = true;
    header->columnsSet = true;
    header->valueColumnCount = channels.size();
    header->firstRow = 0;
    {
        QMutexLocker locker(&metaMutex);
        metadata->comment = content.comment;
        metadata->instrumentName = content.instrumentName;
    }
    if (!full)
        return true;
    rowStore.swap(content.rows);
    filtered.clear();
    QList<TevSqlTableColumns*> cached;
    cached.swap(content.tables);
    takeTables(cached);
    header->lastRow = rowStore.size() - 1;
    if (rowStore.size() > 0) {
        setPeriod(TevRowStore::fromMSecs(content.firstMSecs), TevRowStore::fromMSecs(content.lastMSecs));
        dataLoaded = true;
    }
    fullCacheLoaded = true;
    publishRowSummary();
    return true;
}

// The rows now are the cache's: each table goes on from what the cache
// holds of it, a table the cache does not know from the start.
void TevSql::takeTables(QList<TevSqlTableColumns*> cached)
{
    for (TevSqlTableColumns* table : qAsConst(tableList))
        table->lastDate = TevSqlTableColumns::initialDate();
    for (TevSqlTableColumns* table : qAsConst(cached)) {
        auto known = std::find_if(tableList.begin(), tableList.end(),
                                  [table](const TevSqlTableColumns* t) { return t->tableName == table->tableName; });
        if (known == tableList.end()) {
            tableList.append(table);
            continue;
        }
        (*known)->lastDate = table->lastDate;
        if (!(*known)->firstDate.isValid())
            (*known)->firstDate = table->firstDate;
        for (const TevSqlColumn& column : qAsConst(table->columns))
            (*known)->addColumn(column.columnName, column.displayName, column.channelIndex);
        delete table;
    }
}

void TevSql::loadCache(bool full)
{
    QMutexLocker locker(&mutex);
    loadCacheLocked(full);
}

void TevSql::loadCacheLocked(bool full)
{
    if (fullCacheLoaded) {
        cacheFound = true;
        return;
    }
    const QString path = cachePath();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    cacheFound = true;
    const qint64 size = file.size();
    if (size <= 0 || size > std::numeric_limits<int>::max())
        return;
    // Read, not mapped: another program may cut the file short meanwhile,
    // and a mapping of it would then stop this one; what was read is
    // checked. The memory it is read into is made in one go, which costs
    // far less than a fault for each of its pages.
    void* memory = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                        -1, 0);
    if (memory == MAP_FAILED)
        return;
    const auto unmap = qScopeGuard([memory, size] { munmap(memory, size_t(size)); });
    auto* bytes = static_cast<char*>(memory);
    if (readWhole(file.handle(), bytes, size))
        deserialiseLocked(QByteArray::fromRawData(bytes, int(size)), full);
}

void TevSql::deleteCache()
{
    const QString path = cachePath();
    if (!path.isEmpty())
        QFile::remove(path);
    cacheFound = false;
}

// The ".cache" file of a cloud data set: a data stream (version 15,
// big-endian) of a magic number, a version, the channel names, comment,
// instrument name, every row (date-time and value texts) and, from version
// 1001, the table records, ended by the 16-bit checksum of everything
// before it. It is written in pieces while the checksum runs along, and
// read from the mapped file through a checked reader, so a damaged file
// reads as absent.
#include "Helper/checksum.h"
#include "Helper/filewriting.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Helper/safestreamreader.h"
#include "tevcsvformat.h"
#include "tevsql.h"
#include "tevvaluecodec.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <future>
#include <limits>
#include <sys/mman.h>

namespace {

// Date, time, time zone kind and value count.
constexpr int SmallestRow = 8 + 4 + 1 + 4;
// Name, two date-times and a column count.
constexpr int SmallestTable = 4 + 13 + 13 + 4;
constexpr int SmallestColumn = 4 + 4 + 4;
constexpr int SmallestValue = 4;
constexpr qint32 LargestUtcOffset = 24 * 3600;
constexpr quint32 MSecsPerDay = 86400000;
// The days a date of the cache may have.
const qint64 FirstJulianDay = QDate(-9999, 1, 1).toJulianDay();
const qint64 LastJulianDay = QDate(9999, 12, 31).toJulianDay();
constexpr int ShortValue = 64;
constexpr int ConcurrentChecksumBytes = 4 << 20;
constexpr int WriteChunkBytes = 4 << 20;
const QString CacheSuffix = QStringLiteral(".cache");

// The fields of a cache blob, read without trusting any length or count.
class CacheReader
{
public:
    CacheReader(const QByteArray& blob, TevDataHeader* section)
        : reader(blob, 0, blob.size() - 2)
        , section(section)
    {
    }
    ~CacheReader() { qDeleteAll(tables); }

    bool readHead(qint32* version);
    bool readRows();
    bool readTables();

    QStringList channels;
    QString comment;
    QString instrumentName;
    TevRowStore rows;
    QList<TevSqlTableColumns*> tables;
    bool hasTables = false;
    qint64 firstMSecs = std::numeric_limits<qint64>::max();
    qint64 lastMSecs = std::numeric_limits<qint64>::min();

private:
    bool readRow();
    bool rowTime(qint64* msecs);
    void appendUnits(const char* units, int count);

    cSafeStreamReader reader;
    TevDataHeader* section;
    TevCsvFormat::LocalTimeConverter times;
    std::string encoded;
};

bool CacheReader::readHead(qint32* version)
{
    if (reader.readUInt32() != TevSql::CacheMagic)
        return false;
    *version = reader.readInt32();
    if (*version < TevSql::OldestCacheVersion)
        return false;
    channels = reader.readStringList();
    comment = reader.readString();
    instrumentName = reader.readString();
    return reader.ok();
}

bool CacheReader::readRows()
{
    const quint32 count = reader.readUInt32();
    if (!reader.ok())
        return false;
    rows.reserve(int(qMin<quint32>(count, quint32(reader.remaining() / SmallestRow))));
    // A count beyond the rows present ends with the stream.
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
    rows.append(section, msecs, encoded.data(), encoded.size());
    firstMSecs = qMin(firstMSecs, msecs);
    lastMSecs = qMax(lastMSecs, msecs);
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
    switch (timeSpec) {
    case Qt::LocalTime:
        *msecs = times.toMSecs(date, int(msecsOfDay));
        return true;
    case Qt::UTC:
        *msecs = QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecsOfDay)), Qt::UTC).toMSecsSinceEpoch();
        return true;
    case Qt::OffsetFromUTC: {
        const qint32 offset = reader.readInt32();
        if (!reader.ok() || offset < -LargestUtcOffset || offset > LargestUtcOffset)
            return false;
        *msecs = QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecsOfDay)), Qt::UTC).toMSecsSinceEpoch()
            - qint64(offset) * 1000;
        return true;
    }
    default:
        return false;
    }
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
    if (reader.remaining() == 0)
        return true;
    const quint32 count = reader.readUInt32();
    if (!reader.ok() || count > quint32(reader.remaining() / SmallestTable))
        return false;
    for (quint32 t = 0; t < count; ++t) {
        auto* table = new TevSqlTableColumns(reader.readString());
        tables.append(table);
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
    hasTables = reader.ok();
    return hasTables;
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
    QByteArray chunk;
    QBuffer buffer(&chunk);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream.setVersion(15);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    cChecksum checksum;
    qint64 size = 0;
    bool ok = true;
    auto flush = [&]() {
        checksum.add(chunk);
        size += chunk.size();
        ok = ok && device->write(chunk) == chunk.size();
        chunk.clear();
        buffer.seek(0);
    };
    stream << quint32(CacheMagic) << qint32(CacheVersion) << channels;
    {
        QMutexLocker locker(&metaMutex);
        stream << metadata->comment << metadata->instrumentName;
    }
    stream << quint32(rowStore.size());
    for (int row = 0; row < rowStore.size(); ++row) {
        stream << rowStore.dateTime(row) << TevDataRow(&rowStore, row).rawValues();
        if (chunk.size() >= WriteChunkBytes)
            flush();
    }
    stream << quint32(tableList.size());
    for (const TevSqlTableColumns* table : qAsConst(tableList)) {
        stream << table->tableName << table->lastDate << table->firstDate << quint32(table->columns.size());
        for (const TevSqlColumn& column : table->columns)
            stream << column.columnName << column.displayName << qint32(column.channelIndex);
    }
    flush();
    const quint16 sum = checksum.value();
    const char tail[2] = {char(sum >> 8), char(sum & 0xFF)};
    ok = ok && device->write(tail, 2) == 2;
    size += 2;
    blobChecksum = sum;
    blobSize = quint32(size);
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
    if (blob.size() <= 2)
        return false;
    emit stage(QStringLiteral("Reading cache for ") + getSerialAndName(), 0, 1, 0);
    emit progress(-1, 0);
    const int body = blob.size() - 2;
    const quint16 stored = quint16((uchar(blob.at(body)) << 8) | uchar(blob.at(body + 1)));
    // A large blob is read into a reader of its own while its checksum is
    // worked out beside it; nothing of it is taken unless the checksum fits.
    std::future<quint16> sum = std::async(body >= ConcurrentChecksumBytes ? std::launch::async : std::launch::deferred,
                                          [&blob, body] { return cChecksum::of(blob.constData(), body); });
    CacheReader reader(blob, section());
    qint32 version = 0;
    const bool read = reader.readHead(&version)
        && (!full || (reader.readRows() && (version <= OldestCacheVersion || reader.readTables())));
    if (sum.get() != stored)
        return false;
    blobChecksum = stored;
    blobSize = quint32(blob.size());
    if (!read)
        return false;

    channels = reader.channels;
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
        metadata->comment = reader.comment;
        metadata->instrumentName = reader.instrumentName;
    }
    if (!full)
        return true;
    rowStore.swap(reader.rows);
    filtered.clear();
    QList<TevSqlTableColumns*> cached;
    cached.swap(reader.tables);
    takeTables(cached);
    header->lastRow = rowStore.size() - 1;
    if (rowStore.size() > 0) {
        setPeriod(TevRowStore::fromMSecs(reader.firstMSecs), TevRowStore::fromMSecs(reader.lastMSecs));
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
    if (!file.open(QIODevice::ReadOnly))
        return;
    cacheFound = true;
    const qint64 size = file.size();
    if (size <= 0 || size > std::numeric_limits<int>::max())
        return;
    // The file is only ever replaced whole, so its mapping stays as it was;
    // it is read whole, so its pages are mapped in one go.
    void* mapped = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0);
    if (mapped != MAP_FAILED) {
        deserialiseLocked(QByteArray::fromRawData(static_cast<const char*>(mapped), int(size)), full);
        munmap(mapped, size_t(size));
    } else {
        deserialiseLocked(file.readAll(), full);
    }
}

void TevSql::deleteCache()
{
    const QString path = cachePath();
    if (!path.isEmpty())
        QFile::remove(path);
    cacheFound = false;
}

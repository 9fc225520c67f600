/*
 * Holds the rows of a data set compactly and gives access to single rows. Each row is an entry of
 * its time in milliseconds, a packed position of its encoded values (block index shifted by
 * ChunkBits, then the offset, plus a flag for invalid rows), their length and an index into a list
 * of header sections; the encoded bytes live in blocks that are filled in turn. Replaced values
 * are stored anew and blanked positions are kept as bit masks per row, so no stored bytes are
 * rewritten in place. TevDataRow reads and changes one row of a store by index, or of a one-row
 * store of its own.
 */
#include "tevdatarow.h"

#include "localzone.h"
#include "tevdata.h"
#include "tevdataheader.h"
#include "tevvaluecodec.h"

#include <QDataStream>
#include <cstring>

// Returns the new row's index, the entry count minus one.
int TevRowStore::append(TevDataHeader* header, qint64 msecs, const char* encoded, size_t length)
{
    Entry entry;
    entry.msecs = msecs;
    entry.pos = store(encoded, length);
    entry.length = quint32(length);
    entry.header = headerIndex(header);
    entries.push_back(entry);
    return int(entries.size()) - 1;
}

int TevRowStore::append(TevDataHeader* header, const QDateTime& dateTime, const QStringList& values)
{
    const std::string encoded = TevValueCodec::encode(values);
    return append(header, toMSecs(dateTime), encoded.data(), encoded.size());
}

quint64 TevRowStore::store(const char* encoded, size_t length)
{
    // A new block is started only when the last one lacks room for the whole row, so a row never
    // spans two blocks.
    if (chunks.empty() || chunks.back().capacity - chunks.back().used < length) {
        // Blocks grow from 4 KiB, so small data sets stay small; a row
        // longer than a block gets a block of its own.
        Chunk chunk;
        // The first block holds 4096 bytes, the second 8192, and each later one doubles, up to 1
        // << ChunkBits.
        const size_t grown = size_t(1) << qMin<size_t>(ChunkBits, 12 + chunks.size());
        chunk.capacity = qMax<size_t>(grown, length);
        chunk.bytes.reset(new char[chunk.capacity]);
        chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks.back();
    // Block 2 at offset 100 packs as (2 << ChunkBits) | 100; valuesBegin splits it the same way.
    const quint64 pos = (quint64(chunks.size() - 1) << ChunkBits) | chunk.used;
    if (length)
        std::memcpy(chunk.bytes.get() + chunk.used, encoded, length);
    chunk.used += length;
    return pos;
}

// Copies the used bytes of the last block into a buffer of exactly that size; at least one byte is
// allocated so the block keeps a buffer.
void TevRowStore::shrinkLastBlock()
{
    if (chunks.empty() || chunks.back().used == chunks.back().capacity)
        return;
    Chunk& last = chunks.back();
    // A block that is already full is left as it is.
    std::unique_ptr<char[]> fitted(new char[qMax<size_t>(last.used, 1)]);
    if (last.used)
        std::memcpy(fitted.get(), last.bytes.get(), last.used);
    last.bytes = std::move(fitted);
    last.capacity = last.used;
}

// Appends the other store's blocks after this store's own and returns the index of the first of
// them; the other store keeps its entries, whose positions still count blocks from zero.
int TevRowStore::adoptBlocks(TevRowStore& other)
{
    const int base = int(chunks.size());
    for (Chunk& chunk : other.chunks)
        chunks.push_back(std::move(chunk));
    other.chunks.clear();
    return base;
}

int TevRowStore::appendAdopted(const TevRowStore& other, int from, int to, int base, TevDataHeader* header)
{
    // An empty range adds nothing and returns the last index, -1 for an empty store.
    if (from >= to)
        return int(entries.size()) - 1;
    const quint32 headerAt = headerIndex(header);
    // Adding base << ChunkBits moves each copied position from the other store's block numbers to
    // the adopted blocks' numbers, and every copied row gets the given header.
    const quint64 shift = quint64(base) << ChunkBits;
    const size_t first = entries.size();
    entries.insert(entries.end(), other.entries.begin() + from, other.entries.begin() + to);
    for (size_t i = first; i < entries.size(); ++i) {
        entries[i].pos += shift;
        entries[i].header = headerAt;
    }
    return int(entries.size()) - 1;
}

const char* TevRowStore::adoptedValuesBegin(const TevRowStore& other, int row, int base) const
{
    // Reads a row of the other store after its blocks were adopted: its entry is still its own,
    // the block is found at base plus its block number.
    const quint64 pos = other.entries[size_t(row)].pos & ~InvalidFlag;
    return chunks[size_t(base) + size_t(pos >> ChunkBits)].bytes.get() + (pos & OffsetMask);
}

void TevRowStore::releaseBlock(int block)
{
    // Frees the block's bytes while keeping its place in the list, so the block numbers of the
    // other blocks stay valid; rows stored in it must not be read afterwards.
    Chunk& chunk = chunks[size_t(block)];
    chunk.bytes.reset();
    chunk.capacity = 0;
    chunk.used = 0;
}

quint32 TevRowStore::headerIndex(TevDataHeader* header)
{
    // Only a header unlike the last one listed is added, so headers A, B, A give three entries,
    // and rows of a run share one index.
    if (headers.empty() || headers.back() != header)
        headers.push_back(header);
    return quint32(headers.size() - 1);
}

const char* TevRowStore::valuesBegin(int row) const
{
    // The invalid flag is masked off so it never reaches the block index.
    const quint64 pos = entries[size_t(row)].pos & ~InvalidFlag;
    return chunks[size_t(pos >> ChunkBits)].bytes.get() + (pos & OffsetMask);
}

void TevRowStore::truncate(int count)
{
    // A count below zero or not below the size keeps every row.
    if (count < 0 || count >= size())
        return;
    // Gives back the block space of the dropped rows when nothing kept was
    // stored after them, which is how rows read from an unfinished line go.
    const quint64 pos = entries[size_t(count)].pos & ~InvalidFlag;
    // Only when the first dropped row lies in the last block and at or after replacedUpTo: a row
    // at offset 300 of the last block cuts its used bytes to 300 for the next rows to reuse.
    if (size_t(pos >> ChunkBits) + 1 == chunks.size() && pos >= replacedUpTo)
        chunks.back().used = qMin<size_t>(chunks.back().used, pos & OffsetMask);
    // Blank masks of the dropped rows go with them, so rows appended later do not inherit them.
    for (int row = count; row < size(); ++row)
        blanked.remove(row);
    entries.resize(size_t(count));
}

void TevRowStore::reorder(const std::vector<int>& order)
{
    std::vector<Entry> moved;
    moved.reserve(order.size());
    QHash<int, QBitArray> movedMasks;
    // order[i] is the old index of the row that goes to position i; its blank mask moves with it.
    for (size_t i = 0; i < order.size(); ++i) {
        const int from = order[i];
        moved.push_back(entries[size_t(from)]);
        const auto mask = blanked.constFind(from);
        if (mask != blanked.constEnd())
            movedMasks.insert(int(i), mask.value());
    }
    entries.swap(moved);
    blanked.swap(movedMasks);
    // Rows are no longer stored in their order, so truncate() must not give
    // back any block space stored so far.
    if (!chunks.empty())
        replacedUpTo = (quint64(chunks.size() - 1) << ChunkBits) | chunks.back().used;
}

void TevRowStore::swap(TevRowStore& other)
{
    entries.swap(other.entries);
    chunks.swap(other.chunks);
    headers.swap(other.headers);
    blanked.swap(other.blanked);
    std::swap(replacedUpTo, other.replacedUpTo);
}

void TevRowStore::clear()
{
    entries.clear();
    chunks.clear();
    headers.clear();
    replacedUpTo = 0;
    blanked.clear();
}

QDateTime TevRowStore::dateTime(int row) const
{
    return fromMSecs(entries[size_t(row)].msecs);
}

void TevRowStore::setDateTime(int row, const QDateTime& dateTime)
{
    entries[size_t(row)].msecs = toMSecs(dateTime);
}

void TevRowStore::setValid(int row, bool valid)
{
    quint64& pos = entries[size_t(row)].pos;
    // Validity lives in the position's flag bit, so it survives reordering and value replacement.
    pos = valid ? (pos & ~InvalidFlag) : (pos | InvalidFlag);
}

void TevRowStore::replaceValues(int row, const std::string& encoded)
{
    Entry& entry = entries[size_t(row)];
    const quint64 invalid = entry.pos & InvalidFlag;
    // The new encoding is appended; the old bytes stay unused in their block.
    const quint64 pos = store(encoded.data(), encoded.size());
    // Marks the stored bytes so far as not to be given back by truncate().
    replacedUpTo = pos + encoded.size();
    entry.pos = pos | invalid;
    entry.length = quint32(encoded.size());
}

bool TevRowStore::isBlanked(int row, int position) const
{
    const QBitArray* mask = blankMask(row);
    return mask && position >= 0 && position < mask->size() && mask->testBit(position);
}

void TevRowStore::blank(int row, const QList<int>& positions, int valueCount)
{
    // The mask grows to the row's value count; positions outside 0 to valueCount - 1 are ignored.
    QBitArray& mask = blanked[row];
    if (mask.size() < valueCount)
        mask.resize(valueCount);
    for (const int position : positions) {
        if (position >= 0 && position < valueCount)
            mask.setBit(position);
    }
}

qint64 TevRowStore::toMSecs(const QDateTime& dateTime)
{
    // An invalid date-time is kept as InvalidTime and turns back into an invalid QDateTime in
    // fromMSecs.
    return dateTime.isValid() ? dateTime.toMSecsSinceEpoch() : InvalidTime;
}

QDateTime TevRowStore::fromMSecs(qint64 msecs)
{
    return msecs == InvalidTime ? QDateTime() : LocalZone::dateTimeAt(msecs);
}

qint64 TevRowStore::memoryBytes() const
{
    // Counts entry and header capacity and every block's capacity, not just the bytes used; blank
    // masks are not counted.
    qint64 bytes = qint64(entries.capacity() * sizeof(Entry)) + qint64(headers.capacity() * sizeof(void*));
    for (const Chunk& chunk : chunks)
        bytes += qint64(chunk.capacity);
    return bytes;
}

TevDataRow::TevDataRow()
    : own(std::make_shared<TevRowStore>())
    , store(own.get())
{
    // A default row owns a store of one row with no header, an invalid time and no values.
    rowIndex = store->append(nullptr, QDateTime(), QStringList());
}

TevDataRow::TevDataRow(TevRowStore* store, int index)
    : store(store)
    , rowIndex(index)
{
}

QString TevDataRow::valueAt(int position) const
{
    // A blanked position reads as empty, whatever is stored there.
    if (store->isBlanked(rowIndex, position))
        return QString();
    return TevValueCodec::valueAt(store->valuesBegin(rowIndex), store->valuesEnd(rowIndex), position);
}

QStringList TevDataRow::values() const
{
    QStringList list = rawValues();
    // Blanked positions are cleared only when useDisplayValues() is true; rawValues() always gives
    // the stored values.
    if (useDisplayValues()) {
        for (int i = 0; i < list.size(); ++i) {
            if (store->isBlanked(rowIndex, i))
                list[i].clear();
        }
    }
    return list;
}

QStringList TevDataRow::rawValues() const
{
    return TevValueCodec::values(store->valuesBegin(rowIndex), store->valuesEnd(rowIndex));
}

int TevDataRow::valueCount() const
{
    return TevValueCodec::valueCount(store->valuesBegin(rowIndex), store->valuesEnd(rowIndex));
}

void TevDataRow::setValue(int position, const QString& value)
{
    QStringList list = rawValues();
    // A position outside the row changes nothing; otherwise the whole row is encoded again and
    // stored as new bytes.
    if (position < 0 || position >= list.size())
        return;
    list[position] = value;
    store->replaceValues(rowIndex, TevValueCodec::encode(list));
}

void TevDataRow::blankChannels(const QStringList& channels)
{
    blankPositions(channelPositions(header(), channels));
}

void TevDataRow::blankPositions(const QList<int>& positions)
{
    if (!positions.isEmpty())
        store->blank(rowIndex, positions, valueCount());
}

QList<int> TevDataRow::channelPositions(const TevDataHeader* section, const QStringList& channels)
{
    QList<int> positions;
    if (!section || !section->owner)
        return positions;
    const QStringList& names = section->owner->channelNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString qualified = QStringLiteral("%1:%2").arg(section->serialNumber, names.at(i));
        for (const QString& entry : channels) {
            // A channel matches either by its name or by "serial:name", case-insensitively: with
            // serial A1, "a1:temp" and "TEMP" both match Temp; a channel matched by two entries
            // yields its position twice.
            if (entry.compare(qualified, Qt::CaseInsensitive) == 0 || entry.compare(names.at(i), Qt::CaseInsensitive) == 0) {
                const int position = section->columnFor(i);
                // Channels that the section has no column for are skipped.
                if (position >= 0)
                    positions.append(position);
            }
        }
    }
    return positions;
}

void TevDataRow::set(const QDateTime& dateTime, const QStringList& rawValues)
{
    store->setDateTime(rowIndex, dateTime);
    store->replaceValues(rowIndex, TevValueCodec::encode(rawValues));
}

QDataStream& operator<<(QDataStream& stream, const TevDataRow& row)
{
    // Only the time and the raw values are written, so blank masks and the invalid flag are not
    // carried through the stream.
    return stream << row.getDateTime() << row.rawValues();
}

QDataStream& operator>>(QDataStream& stream, TevDataRow& row)
{
    QDateTime dateTime;
    QStringList values;
    stream >> dateTime >> values;
    // Reading replaces both the time and the values of the row the stream is read into.
    row.set(dateTime, values);
    return stream;
}

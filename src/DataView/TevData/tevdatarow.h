#ifndef TEV_DATAVIEW_TEVDATA_TEVDATAROW_H
#define TEV_DATAVIEW_TEVDATA_TEVDATAROW_H

#include <QBitArray>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class QDataStream;
class TevDataHeader;

// The rows of a data set, kept compactly: per row its time as milliseconds
// since the epoch, its header section and its values encoded by
// TevValueCodec in large shared blocks. Channels blanked by marked-data rules
// are kept as a mask beside the row, so the raw values stay as read.
class TevRowStore
{
public:
    static constexpr qint64 InvalidTime = std::numeric_limits<qint64>::min();

    TevRowStore() = default;
    TevRowStore(const TevRowStore&) = delete;
    TevRowStore& operator=(const TevRowStore&) = delete;

    int size() const { return int(entries.size()); }
    // Appends a row whose values are already encoded; returns its index.
    int append(TevDataHeader* header, qint64 msecs, const char* encoded, size_t length);
    int append(TevDataHeader* header, const QDateTime& dateTime, const QStringList& values);
    // Drops the rows from count on.
    void truncate(int count);
    void clear();
    void reserve(int count) { entries.reserve(size_t(count)); }
    // Gives back the unused end of the last block of values.
    void shrinkLastBlock();

    // Rows read apart (in another store, without headers) join this store
    // without copying their values: adoptBlocks() moves every block of
    // values of the other store to the end of this one and returns the
    // index its first block has here; appendAdopted() then appends the rows
    // from..to - 1 of the other store with a header and returns the index of
    // the last; releaseBlock() frees an adopted block that no row took.
    int adoptBlocks(TevRowStore& other);
    int appendAdopted(const TevRowStore& other, int from, int to, int base, TevDataHeader* header);
    // The values of a row of the other store, where its block went.
    const char* adoptedValuesBegin(const TevRowStore& other, int row, int base) const;
    const char* adoptedValuesEnd(const TevRowStore& other, int row, int base) const
    {
        return adoptedValuesBegin(other, row, base) + other.entries[size_t(row)].length;
    }
    int blockOf(int row) const { return int((entries[size_t(row)].pos & ~InvalidFlag) >> ChunkBits); }
    int blockCount() const { return int(chunks.size()); }
    void releaseBlock(int block);
    // Puts the rows in the order given (each row index once); their values
    // stay where they are stored.
    void reorder(const std::vector<int>& order);
    void swap(TevRowStore& other);

    TevDataHeader* header(int row) const { return headers[entries[size_t(row)].header]; }
    // The sections of runs of rows, in row order (a section may come again).
    const std::vector<TevDataHeader*>& sectionRuns() const { return headers; }
    qint64 msecs(int row) const { return entries[size_t(row)].msecs; }
    bool hasTime(int row) const { return entries[size_t(row)].msecs != InvalidTime; }
    QDateTime dateTime(int row) const;
    void setDateTime(int row, const QDateTime& dateTime);
    bool isValid(int row) const { return !(entries[size_t(row)].pos & InvalidFlag); }
    void setValid(int row, bool valid);
    const char* valuesBegin(int row) const;
    const char* valuesEnd(int row) const { return valuesBegin(row) + entries[size_t(row)].length; }
    void replaceValues(int row, const std::string& encoded);

    // Display values: the raw values with some positions blanked.
    bool usesDisplayValues(int row) const { return blanked.contains(row); }
    bool isBlanked(int row, int position) const;
    // The blanked positions of a row; null when none is blanked.
    const QBitArray* blankMask(int row) const
    {
        if (blanked.isEmpty())
            return nullptr;
        const auto found = blanked.constFind(row);
        return found == blanked.constEnd() ? nullptr : &found.value();
    }
    void blank(int row, const QList<int>& positions, int valueCount);
    void resetDisplayValues() { blanked.clear(); }

    static qint64 toMSecs(const QDateTime& dateTime);
    static QDateTime fromMSecs(qint64 msecs);

    // Bytes held by the rows, for the memory figures.
    qint64 memoryBytes() const;

private:
    static constexpr int ChunkBits = 22;
    static constexpr quint64 ChunkSize = quint64(1) << ChunkBits;
    static constexpr quint64 OffsetMask = ChunkSize - 1;
    static constexpr quint64 InvalidFlag = quint64(1) << 63;

    struct Entry
    {
        qint64 msecs;
        // Offset in its block (low bits), block index, and the invalid flag.
        quint64 pos;
        quint32 length;
        quint32 header;
    };
    struct Chunk
    {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
    };

    std::vector<Entry> entries;
    std::vector<Chunk> chunks;
    std::vector<TevDataHeader*> headers;
    QHash<int, QBitArray> blanked;
    // End of the last values stored by replaceValues(), which truncate()
    // must not give back.
    quint64 replacedUpTo = 0;

    quint64 store(const char* encoded, size_t length);
    quint32 headerIndex(TevDataHeader* header);
};

// One row of a data set: a light handle on a row of a TevRowStore. A default
// row (as read from a stream) has a store of its own.
class TevDataRow
{
public:
    TevDataRow();
    TevDataRow(TevRowStore* store, int index);

    bool isNull() const { return !store; }
    int index() const { return rowIndex; }
    TevDataHeader* header() const { return store->header(rowIndex); }
    bool isValid() const { return store->isValid(rowIndex); }
    void setValid(bool valid) { store->setValid(rowIndex, valid); }
    bool useDisplayValues() const { return store->usesDisplayValues(rowIndex); }

    QDateTime getDateTime() const { return store->dateTime(rowIndex); }
    qint64 msecs() const { return store->msecs(rowIndex); }
    // The active value at position: the display value when channels of
    // the row are blanked, else the raw value; "" when there is none.
    QString valueAt(int position) const;
    QStringList values() const;
    QStringList rawValues() const;
    int valueCount() const;
    // Replaces the raw value at a valid position.
    void setValue(int position, const QString& value);
    // Blanks the channels that the rule entries name in the display values.
    void blankChannels(const QStringList& channels);
    void blankPositions(const QList<int>& positions);
    // The value positions, in a section's rows, of the channels that rule
    // entries name: "channel" or "serial:channel", in any letter case.
    static QList<int> channelPositions(const TevDataHeader* section, const QStringList& channels);

    // Replaces the whole row; for rows read from a stream.
    void set(const QDateTime& dateTime, const QStringList& rawValues);

private:
    std::shared_ptr<TevRowStore> own;
    TevRowStore* store = nullptr;
    int rowIndex = -1;
};

// The stream form of a row: its date-time, then its raw values.
QDataStream& operator<<(QDataStream& stream, const TevDataRow& row);
QDataStream& operator>>(QDataStream& stream, TevDataRow& row);

#endif

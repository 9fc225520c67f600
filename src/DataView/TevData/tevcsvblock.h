#ifndef TEV_DATAVIEW_TEVDATA_TEVCSVBLOCK_H
#define TEV_DATAVIEW_TEVDATA_TEVCSVBLOCK_H

#include "tevcsvformat.h"
#include "tevdatarow.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// A stretch of an instrument CSV file cut at line ends, read on its own,
// without knowing the sections before it: its data lines become rows holding
// all their values, its header and column lines are kept whole for the reader
// to apply in file order. Blocks are read in parallel; one read of a file is
// its blocks taken in order.
namespace TevCsvBlock {

enum class RecordKind { Ignored, Header, Column, Data, Skipped };

// What a record is by its own fields; a data line is Skipped unless rows are
// read.
RecordKind kindOf(const std::vector<TevCsvFormat::Field>& fields, bool readRows);

// A header or column line of a block: how many of the block's rows come
// before it, where it starts in the file, and where its bytes are in the
// block's record bytes.
struct Record
{
    int rowsBefore = 0;
    RecordKind kind = RecordKind::Ignored;
    qint64 offset = 0;
    int start = 0;
    int length = 0;
};

// Data lines of a block whose date or time does not read, each with as many
// values: count of them in a row, after rowsBefore rows and recordsBefore
// header and column lines of the block. Whether they count as rows left out
// depends on the section they fall in, which only the join knows.
struct Undated
{
    int rowsBefore = 0;
    int recordsBefore = 0;
    int values = 0;
    int count = 0;
};

// Rows of a block from rowsFrom on (up to the next run) hold count values
// each, so the join need not look at their bytes.
struct CountRun
{
    int rowsFrom = 0;
    int count = 0;
};

struct Block
{
    // Cut here: the block's records are those that start at or after the
    // first line start from cutAt on (cutAt itself for the first block) and
    // before the next block's cut; the last block reads to the end of the file.
    qint64 cutAt = 0;
    qint64 nextCut = -1;
    bool first = false;

    // Where its first record starts, and where the record after its last
    // starts (the end of the file after the last block).
    qint64 begin = 0;
    qint64 next = 0;
    // After its last finished record; -1 when it has none.
    qint64 resume = -1;
    // The end of the file, when the block read up to it.
    qint64 fileEnd = -1;
    TevRowStore rows;
    // Its rows whose clock time the clock skipped (read as standard time),
    // in row order.
    std::vector<int> skippedClockRows;
    std::vector<CountRun> countRuns;
    std::vector<Record> records;
    QByteArray recordBytes;
    std::vector<Undated> undated;
    // Where a line longer than the limit starts; the block ends before it.
    qint64 longLineAt = -1;
    // Its last row, or its last undated line (an entry of its own), was read
    // from a line without its line end.
    bool unfinishedRow = false;
    bool unfinishedUndated = false;
    bool readFailed = false;
};

struct Settings
{
    QString path;
    char separator = ',';
    bool readRows = true;
    qint64 lineLimit = 0;
    // A block ends after one header or column line more than this, as the
    // read can take no more of them.
    int recordLimit = 0;
    // Asked before each stretch the block reads; once it answers true the
    // block ends where it is, and it is not to be joined.
    std::function<bool()> stopRequested;
};

// Blocks of about blockBytes from offset to the end of a file of size bytes.
std::vector<std::unique_ptr<Block>> cut(qint64 offset, qint64 size, qint64 blockBytes);

// Reads the block through a handle of its own on the file, adding the bytes
// it has gone through to *done.
void read(Block* block, const Settings& settings, std::atomic<qint64>* done);

} // namespace TevCsvBlock

#endif

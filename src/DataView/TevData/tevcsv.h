#ifndef TEV_DATAVIEW_TEVDATA_TEVCSV_H
#define TEV_DATAVIEW_TEVDATA_TEVCSV_H

#include "repeatedtimes.h"
#include "tevcsvblock.h"
#include "tevcsvformat.h"
#include "tevdata.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

class tCsvImport;

// Bounds on what one file may hold, so that a hostile or broken file costs
// memory in proportion to its size: a longer line, a column line with more
// columns, more channel names in all, or more header lines end the read of
// the file there, with a message.
struct TevCsvLimits
{
    qint64 lineBytes = qint64(1) << 20;
    int columns = 4096;
    int headerLines = 65536;
};

// The data set of one instrument CSV file, in the repository folder or opened
// by the user from elsewhere. Reads the file on a worker thread, only its
// header lines and column line or its rows as well; a file that grew is read
// from where the last read stopped, and one that shrank or was replaced
// (its first bytes changed) again from its start.
class TevCsv : public TevData
{
    Q_OBJECT
public:
    TevCsv(QString path, bool manual, QObject* parent = nullptr);
    ~TevCsv() override;

    QString getDisplayName() override;
    QString getLocationText() override;
    QString getKey() override;
    void deleteStoredFiles() override;
    bool startImport(QString* message, QDateTime from, QDateTime to, QThread* thread) override;
    bool startMetaImport(QString* message, QThread* thread) override;

    bool isManual() const { return manual; }
    QString baseName() const { return fileBaseName; }
    // Smaller bounds let tests reach them with small files.
    void setLimits(const TevCsvLimits& bounds) { limits = bounds; }
    // Reads use that many threads (0: as many as the machine has cores)
    // on blocks of about that many bytes (0: the usual size).
    void setReadThreads(int threads, qint64 blockBytes = 0)
    {
        readThreads = threads;
        readBlockBytes = blockBytes;
    }
    // Rows read whose date or time could not be read, and so were left
    // out; under the mutex.
    int undatedRowCount() const { return undatedRows; }
    // Rows read at a clock time the clock skipped when it moved forward,
    // kept as the standard-time instant; under the mutex.
    int skippedClockRowCount() const { return skippedClockRows; }
    // Rows read whose time is that of an earlier row (as where the clock
    // shows an hour twice), all kept; under the mutex.
    int repeatedTimeRowCount() const { return repeatedTimeRows; }

public slots:
    void handle_importFinished(tCsvImport* mImport);

protected:
    void resetImportState() override;

private:
    bool import(QString* message, bool metadataOnly, QThread* thread);
    // The data set's names, from its file's, as an import starts.
    void noteDataName(const QString& name);

    bool manual = false;
    QString fileBaseName;

    // Where the next read of rows goes on, under the mutex: the offset after
    // the last whole record read, the file's first bytes then, and the rows
    // made from an unfinished last line, which the next read takes back.
    qint64 resumeOffset = 0;
    QByteArray firstBytes;
    QByteArray lastBytes;
    int unfinishedRowsFrom = -1;
    // Header and column lines read into the sections listed, and the
    // channel names they gave, under the mutex.
    int headerLinesRead = 0;
    QSet<QString> namesRead;
    // The channel names known when the reads of rows from the file's start
    // began, under the mutex; the names after them came with those reads.
    int channelsBeforeRows = 0;
    TevCsvLimits limits;
    int readThreads = 0;
    qint64 readBlockBytes = 0;
    int undatedRows = 0;
    int undatedBeforeUnfinished = 0;
    int skippedClockRows = 0;
    int skippedClockBeforeUnfinished = 0;
    // The rows of whole lines taken into the count, under the mutex; the
    // rows of an unfinished last line are counted only for the notice.
    RepeatedTimes repeatedTimes;
    int repeatedTimeRows = 0;

    friend class tCsvImport;
};

// Reads a CSV file into its data set on a worker thread, holding the data
// set's mutex from the start to the end of the file. Asked to stop (its
// thread's interruption), it ends at the next stretch of the file it reads,
// keeping only the whole blocks taken before, as a read cut by a bound does.
class tCsvImport : public QObject
{
    Q_OBJECT
public:
    tCsvImport(TevCsv* data, QString path, bool readRows, qint64 startOffset, QThread* thread);

    QThread* thread() const { return workerThread; }
    // Whether the last doImport() read the file to its end.
    bool succeeded() const { return readWhole; }

    // The separator of the file's column line, 0 when it has none. Reads
    // from the start of the opened file, lines of up to lineLimit bytes; at a
    // longer line it stops and sets *longLineAt to where that line starts.
    static char detectSeparator(QIODevice* file, qint64 lineLimit, qint64* longLineAt);

signals:
    void finished(tCsvImport* mImport);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum);

public slots:
    void doImport();

private:
    using RecordKind = TevCsvBlock::RecordKind;

    QThread* workerThread = nullptr;
    TevCsv* data = nullptr;
    QString path;
    bool readRows = false;
    qint64 startOffset = 0;
    TevDataHeader* currentSection = nullptr;
    QString separator;
    bool readWhole = false;
    // Why the read stopped early; empty when it did not.
    QString problem;
    // The read ended early because it was asked to stop (the thread's
    // interruption: the data set goes, or the process ends).
    bool interrupted = false;
    QString boundReason;
    // This read began a new list of sections.
    bool freshSections = false;

    QHash<QString, int> channelIndex;

    bool readFile();
    void startSections();
    qint64 prepareOffset(QIODevice* file);
    void forgetRowsRead();
    void forgetChannelsRead();
    bool readRecords(QIODevice* file, qint64 offset);
    void readBlocks(const std::vector<std::unique_ptr<TevCsvBlock::Block>>& blocks,
                    const TevCsvBlock::Settings& settings, qint64 offset, qint64 end);
    bool joinBlocks(std::vector<std::unique_ptr<TevCsvBlock::Block>>* blocks, const TevCsvBlock::Settings& settings,
                    QIODevice* file, qint64* resume, bool* stopped);
    bool joinBlock(TevCsvBlock::Block* block, QIODevice* file, qint64* resume);
    bool takeRows(const TevRowStore& rows, int from, int to, int count, int base, std::vector<bool>* taken);
    void takeUndated(const TevCsvBlock::Undated& lines, bool unfinished);
    void markUnfinished();
    void releaseUntaken(int base, const std::vector<bool>& taken);
    void startHeader();
    bool stopRequested() const;
    // False when a bound stops the read at this record.
    bool handleRecord(RecordKind kind, const TevCsvFormat::RecordSplitter& record);
    bool withinBounds(RecordKind kind, const std::vector<TevCsvFormat::Field>& fields);
    int newNameCount(const std::vector<TevCsvFormat::Field>& fields) const;
    void forgetSectionsRead();
    void parseHeaderLine(const std::vector<TevCsvFormat::Field>& fields);
    void parseColumnLine(const QStringList& fields);
    void publishChannels();
    // Ends the read at the line that starts at offset, saying why.
    void stopAt(QIODevice* file, qint64 offset, const QString& reason);
    void countRepeatedTimes();
    QString clockNotice() const;
    void parseRow(const std::vector<TevCsvFormat::Field>& fields);
};

#endif

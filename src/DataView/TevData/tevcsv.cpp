#include "tevcsv.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/globals.h"
#include "Helper/workerthread.h"
#include "parallelwork.h"
#include "tevplotdata.h"
#include "tevvaluecodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr qint64 progressInterval = 100;
// How much of the file's start is kept to tell a replaced file from a grown one.
constexpr qint64 fingerprintSize = 4096;
constexpr qint64 blockSize = qint64(4) << 20;
// Blocks a file is cut into to be read on several threads.
constexpr qint64 defaultBlockBytes = qint64(4) << 20;

int progressValue(qint64 position)
{
    return int(qMin<qint64>(position, std::numeric_limits<int>::max()));
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = qint64(1) << 20;
    if (bytes % mebibyte == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString lineTooLong(qint64 limit)
{
    return QStringLiteral("the line is longer than %1.").arg(sizeText(limit));
}

// The number of the line that starts at offset, counted from 1.
qint64 lineNumberAt(QIODevice* file, qint64 offset)
{
    qint64 line = 1;
    if (!file->seek(0))
        return line;
    for (qint64 left = offset; left > 0;) {
        const QByteArray chunk = file->read(qMin<qint64>(left, blockSize));
        if (chunk.isEmpty())
            break;
        line += chunk.count('\n');
        left -= chunk.size();
    }
    return line;
}

// How many of the ascending numbers lie in from..to - 1.
int countBetween(const std::vector<int>& sorted, int from, int to)
{
    return int(std::lower_bound(sorted.begin(), sorted.end(), to) - std::lower_bound(sorted.begin(), sorted.end(), from));
}

// Whether the bytes before offset are still those read last time.
bool endsAt(QIODevice* file, qint64 offset, const QByteArray& bytes)
{
    if (offset < bytes.size() || !file->seek(offset - bytes.size()))
        return false;
    return file->read(bytes.size()) == bytes;
}

} // namespace

TevCsv::TevCsv(QString path, bool manual, QObject* parent)
    : TevData(parent)
    , manual(manual)
    , fileBaseName(QFileInfo(path).baseName())
{
    key = path;
    dataLocation = manual ? DV::LocalManual : DV::LocalRepository;
    metadata = new TevDataMeta(this, fileBaseName);
}

TevCsv::~TevCsv()
{
    stopWorkers();
}

QString TevCsv::getDisplayName()
{
    if (manual)
        return QStringLiteral("%1 at %2").arg(getSerialAndName(), key);
    return QStringLiteral("%1 in the repository").arg(QFileInfo(key).fileName());
}

QString TevCsv::getLocationText()
{
    if (manual)
        return QStringLiteral("Location: %1").arg(key);
    return QStringLiteral("Repository: %1").arg(QFileInfo(key).fileName());
}

QString TevCsv::getKey()
{
    return fileBaseName;
}

void TevCsv::deleteStoredFiles()
{
    if (QFile::exists(key))
        QFile::remove(key);
    TevData::deleteStoredFiles();
}

bool TevCsv::startImport(QString* message, QDateTime, QDateTime, QThread* thread)
{
    return import(message, false, thread);
}

bool TevCsv::startMetaImport(QString* message, QThread* thread)
{
    if (settings)
        settings->load();
    return import(message, true, thread);
}

void TevCsv::resetImportState()
{
    resumeOffset = 0;
    firstBytes.clear();
    lastBytes.clear();
    unfinishedRowsFrom = -1;
    undatedRows = 0;
    undatedBeforeUnfinished = 0;
    skippedClockRows = 0;
    skippedClockBeforeUnfinished = 0;
    repeatedTimes.clear();
    repeatedTimeRows = 0;
}

bool TevCsv::import(QString* message, bool metadataOnly, QThread* thread)
{
    QString text;
    if (!message)
        message = &text;
    // The GUI thread and the metadata collector's thread start imports of the
    // same data set at once: whether a start made its thread is its own to
    // know, and the names they share are set under the lock.
    const bool supplied = thread != nullptr;
    if (!supplied)
        thread = new WorkerThread(this);
    const QFileInfo file(key);
    auto refuse = [&](const QString& reason) {
        *message = reason;
        if (!supplied)
            delete thread;
        return false;
    };
    if (file.completeSuffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("File was not CSV, and could not be imported."));
    if (!file.exists())
        return refuse(QStringLiteral("File does not exist."));
    const QString name = file.fileName().left(8);
    noteDataName(name);
    const qint64 size = file.size();
    if (metadataOnly) {
        QStringList known;
        bool current = false;
        {
            QMutexLocker locker(&metaMutex);
            current = size == metadata->dataFileSize && metadata->version == APPLICATION_VERSION;
            known = metadata->allChannels;
        }
        if (current) {
            {
                QMutexLocker locker(&mutex);
                channels = known;
            }
            metaLoaded = true;
            return refuse(QStringLiteral("We already have the metadata:") + name);
        }
    } else {
        if (size == lastImportSize)
            return refuse(QStringLiteral("We already have the data:") + name);
        importTime = QDateTime::currentDateTime();
    }
    {
        QMutexLocker locker(&metaMutex);
        metadata->dataFileSize = size;
    }
    // The worker decides where to go on from under the mutex, so imports
    // started one after another never read the same bytes twice.
    auto* worker = new tCsvImport(this, key, !metadataOnly, metadataOnly ? 0 : -1, thread);
    trackWorker(worker);
    if (supplied)
        thread->setParent(this);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &tCsvImport::doImport);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(worker, &tCsvImport::finished, this, &TevCsv::handle_importFinished, Qt::QueuedConnection);
    connect(worker, &tCsvImport::progress, this, QOverload<int>::of(&TevData::progress), Qt::QueuedConnection);
    connect(worker, &tCsvImport::stage, this, QOverload<QString, int, int>::of(&TevData::stage), Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    *message = QStringLiteral("Thread started");
    return true;
}

// Written only when they change, so that the GUI thread's unlocked reads of
// the names never meet a write once the first import has started.
void TevCsv::noteDataName(const QString& name)
{
    QMutexLocker locker(&metaMutex);
    if (dataName == name && serialNumber == name)
        return;
    dataName = name;
    serialNumber = name;
}

void TevCsv::handle_importFinished(tCsvImport* mImport)
{
    endWorker(mImport, mImport->thread());
    saveSettingsIfChanged();
    emit importFinished();
}

tCsvImport::tCsvImport(TevCsv* data, QString path, bool readRows, qint64 startOffset, QThread* thread)
    : workerThread(thread)
    , data(data)
    , path(path)
    , readRows(readRows)
    , startOffset(startOffset)
{
}

void tCsvImport::doImport()
{
    QString notice;
    {
        QMutexLocker locker(&data->mutex);
        problem.clear();
        interrupted = false;
        readWhole = readFile() && problem.isEmpty() && !interrupted;
        data->publishRowSummary();
        data->setImportProblem(problem);
        countRepeatedTimes();
        notice = clockNotice();
        data->setImportNotice(notice);
    }
    if (!problem.isEmpty())
        qWarning().noquote() << problem;
    if (!notice.isEmpty())
        qInfo().noquote() << notice;
    emit finished(this);
}

namespace {

// The separator a line settles: it starts with "date" in any letter case, and
// its first field, split at "," or else at ";", is "date" once trimmed.
char decidingSeparator(const char* line, qint64 length)
{
    if (length < 5 || qstrnicmp(line, "date", 4) != 0)
        return 0;
    for (const char candidate : {',', ';'}) {
        const char* stop = static_cast<const char*>(std::memchr(line, candidate, size_t(length)));
        if (!stop)
            continue;
        const char* rest = line + 4;
        while (rest < stop && TevCsvFormat::isSpace(uchar(*rest)))
            ++rest;
        if (rest == stop)
            return candidate;
    }
    return 0;
}

} // namespace

char tCsvImport::detectSeparator(QIODevice* file, qint64 lineLimit, qint64* longLineAt)
{
    if (!file->seek(0))
        return 0;
    QByteArray buffer;
    qint64 bufferStart = 0;
    for (bool atEnd = false; !atEnd;) {
        // A read asks for room for all it asks, so small files ask little.
        const QByteArray more = file->read(qBound<qint64>(4096, file->bytesAvailable() + 1, blockSize));
        atEnd = more.isEmpty();
        buffer += more;
        const char* begin = buffer.constData();
        const char* end = begin + buffer.size();
        const char* at = begin;
        while (at < end) {
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
            if (!newline && !atEnd)
                break;
            const char* next = newline ? newline + 1 : end;
            const qint64 length = TevCsvFormat::lineLength(at, next, newline != nullptr);
            if (length > lineLimit) {
                *longLineAt = bufferStart + (at - begin);
                return 0;
            }
            if (const char found = decidingSeparator(at, length))
                return found;
            at = next;
        }
        if (end - at > lineLimit) {
            *longLineAt = bufferStart + (at - begin);
            return 0;
        }
        bufferStart += at - begin;
        buffer.remove(0, int(at - begin));
    }
    return 0;
}

bool tCsvImport::readFile()
{
    startSections();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 longLineAt = -1;
    const char found = detectSeparator(&file, data->limits.lineBytes, &longLineAt);
    if (longLineAt >= 0)
        stopAt(&file, longLineAt, lineTooLong(data->limits.lineBytes));
    if (!found) {
        // The line that settled the separator last time has grown past the
        // bound: nothing of the file reads, as in a read from the start, so
        // the channels, sections and rows the reads before took go.
        if (!freshSections) {
            forgetChannelsRead();
            forgetRowsRead();
        }
        return false;
    }
    separator = QString(QLatin1Char(found));
    const qint64 offset = prepareOffset(&file);
    channelIndex.clear();
    for (int i = 0; i < data->channels.size(); ++i)
        channelIndex.insert(data->channels.at(i), i);
    return readRecords(&file, offset);
}

// A read from the start (a metadata read, or the first read of rows) begins
// a new list of sections before it looks at the file, so a file that cannot
// be read leaves one empty section; a read that goes on continues the last.
void tCsvImport::startSections()
{
    freshSections = !readRows || data->resumeOffset == 0 || data->headerList.isEmpty();
    if (freshSections) {
        forgetSectionsRead();
        startHeader();
    } else {
        currentSection = data->headerList.constLast();
    }
}

// Where this read starts: a metadata read and a first read at 0; a read of
// rows goes on after the last whole record unless the file shrank or its
// first bytes changed, which makes it start again from 0.
qint64 tCsvImport::prepareOffset(QIODevice* file)
{
    if (!readRows)
        return 0;
    file->seek(0);
    const QByteArray head = file->read(fingerprintSize);
    const bool restart = freshSections || file->size() < data->lastImportSize
        || head.left(data->firstBytes.size()) != data->firstBytes || !endsAt(file, data->resumeOffset, data->lastBytes);
    if (restart) {
        forgetRowsRead();
        data->channelsBeforeRows = data->channels.size();
        return 0;
    }
    if (data->unfinishedRowsFrom >= 0) {
        data->rowStore.truncate(data->unfinishedRowsFrom);
        currentSection->lastRow = qMin(currentSection->lastRow, data->unfinishedRowsFrom - 1);
        data->unfinishedRowsFrom = -1;
        data->undatedRows = data->undatedBeforeUnfinished;
        data->skippedClockRows = data->skippedClockBeforeUnfinished;
    }
    return data->resumeOffset;
}

// The rows, sections and place of the reads before, for a read that
// starts again from the file's start.
void tCsvImport::forgetRowsRead()
{
    if (data->rowStore.size() > 0 || data->unfinishedRowsFrom >= 0) {
        data->rowStore.clear();
        data->filtered.clear();
        for (cTevPlotData* series : qAsConst(data->plotList))
            series->clear();
    }
    data->resetImportState();
    if (!freshSections) {
        forgetSectionsRead();
        startHeader();
    }
}

// Forgets the channel names that the reads of rows since the file's start
// added. A series made for one stays in the plot list, emptied, as plots may
// still hold it.
void tCsvImport::forgetChannelsRead()
{
    data->channels = data->channels.mid(0, data->channelsBeforeRows);
    publishChannels();
}

// Reads from offset to the end of the file in blocks, several at once, and
// joins them in file order.
bool tCsvImport::readRecords(QIODevice* file, qint64 offset)
{
    emit progress(0);
    TevCsvBlock::Settings settings;
    settings.path = path;
    settings.separator = separator.at(0).toLatin1();
    settings.readRows = readRows;
    settings.lineLimit = data->limits.lineBytes;
    settings.recordLimit = data->limits.headerLines;
    settings.stopRequested = [this] { return stopRequested(); };
    const qint64 blockBytes = data->readBlockBytes > 0 ? data->readBlockBytes : defaultBlockBytes;
    const qint64 end = file->size();
    std::vector<std::unique_ptr<TevCsvBlock::Block>> blocks = TevCsvBlock::cut(offset, end, blockBytes);
    readBlocks(blocks, settings, offset, end);
    qint64 resume = offset;
    bool stopped = false;
    if (!joinBlocks(&blocks, settings, file, &resume, &stopped))
        return false;
    // The last block read to the end of the file, as it was then.
    const qint64 size = stopped || blocks.back()->fileEnd < 0 ? file->size() : blocks.back()->fileEnd;
    emit progress(progressValue(size));
    if (readRows) {
        data->resumeOffset = resume;
        file->seek(0);
        data->firstBytes = file->read(qMin(fingerprintSize, resume));
        const qint64 tail = qMin(fingerprintSize, resume);
        file->seek(resume - tail);
        data->lastBytes = file->read(tail);
        // A read that was stopped is not taken for the whole file.
        data->lastImportSize = interrupted ? resume : size;
    }
    return true;
}

void tCsvImport::readBlocks(const std::vector<std::unique_ptr<TevCsvBlock::Block>>& blocks,
                            const TevCsvBlock::Settings& settings, qint64 offset, qint64 end)
{
    std::atomic<qint64> done{0};
    const std::thread::id reader = std::this_thread::get_id();
    QElapsedTimer clock;
    clock.start();
    parallelwork::runOnThreads(int(blocks.size()), data->readThreads, [&](int b) {
        TevCsvBlock::read(blocks[size_t(b)].get(), settings, &done);
        // Only this thread reports, as often as the reads allow; blocks read
        // a little past their ends, so the count can pass the file's size.
        if (std::this_thread::get_id() == reader && clock.elapsed() > progressInterval) {
            emit progress(progressValue(qMin(end, offset + done.load())));
            clock.restart();
        }
    });
}

// Takes the blocks' records in file order. A block whose first record does
// not start where the one before ended (a quoted line end ran over the cut)
// is read again, with the rest of the file, from where it should start.
bool tCsvImport::joinBlocks(std::vector<std::unique_ptr<TevCsvBlock::Block>>* blocks,
                            const TevCsvBlock::Settings& settings, QIODevice* file, qint64* resume, bool* stopped)
{
    qint64 expected = blocks->front()->begin;
    // A read from the start sizes the rows once, with room for what a
    // growing file adds, so that the small reads going on from there need
    // not move them all.
    if (data->rowStore.size() == 0) {
        qint64 rowsRead = 0;
        for (const auto& block : *blocks)
            rowsRead += block->rows.size();
        data->rowStore.reserve(int(qMin<qint64>(rowsRead + rowsRead / 8, std::numeric_limits<int>::max())));
    }
    for (size_t k = 0; k < blocks->size(); ++k) {
        if ((*blocks)[k]->begin != expected) {
            auto rest = std::make_unique<TevCsvBlock::Block>();
            rest->cutAt = expected;
            rest->first = true;
            std::atomic<qint64> done{0};
            TevCsvBlock::read(rest.get(), settings, &done);
            blocks->resize(k);
            blocks->push_back(std::move(rest));
        }
        // A block read after the request may have ended anywhere.
        if (stopRequested()) {
            interrupted = true;
            *stopped = true;
            return true;
        }
        TevCsvBlock::Block* block = (*blocks)[k].get();
        if (block->readFailed)
            return false;
        if (!joinBlock(block, file, resume)) {
            *stopped = true;
            return true;
        }
        if (block->resume >= 0)
            *resume = block->resume;
        if (block->longLineAt >= 0) {
            stopAt(file, block->longLineAt, lineTooLong(data->limits.lineBytes));
            *stopped = true;
            return true;
        }
        expected = block->next;
    }
    return true;
}

// The block's header and column lines, undated lines and rows in their
// order; false when a bound ends the read at one of its lines (*resume is
// then its start). Rows between two such lines with as many values each are
// taken as one run.
bool tCsvImport::joinBlock(TevCsvBlock::Block* block, QIODevice* file, qint64* resume)
{
    TevRowStore& rows = block->rows;
    const int base = data->rowStore.adoptBlocks(rows);
    std::vector<bool> taken(size_t(data->rowStore.blockCount() - base), false);
    TevCsvFormat::RecordSplitter splitter(separator.at(0).toLatin1());
    const int unfinishedAt = block->unfinishedRow ? rows.size() - 1 : rows.size();
    size_t nextRecord = 0;
    size_t nextUndated = 0;
    size_t run = 0;
    for (int r = 0; r <= rows.size();) {
        for (;;) {
            for (; nextUndated < block->undated.size() && block->undated[nextUndated].rowsBefore == r
                 && block->undated[nextUndated].recordsBefore == int(nextRecord);
                 ++nextUndated)
                takeUndated(block->undated[nextUndated],
                            block->unfinishedUndated && nextUndated + 1 == block->undated.size());
            if (nextRecord == block->records.size() || block->records[nextRecord].rowsBefore != r)
                break;
            const TevCsvBlock::Record& record = block->records[nextRecord++];
            const char* bytes = block->recordBytes.constData() + record.start;
            bool ignored = false;
            splitter.split(bytes, bytes + record.length, true, &ignored);
            if (!handleRecord(record.kind, splitter)) {
                stopAt(file, record.offset, boundReason);
                *resume = record.offset;
                releaseUntaken(base, taken);
                return false;
            }
        }
        if (r == rows.size())
            break;
        if (r == unfinishedAt)
            markUnfinished();
        while (run + 1 < block->countRuns.size() && block->countRuns[run + 1].rowsFrom <= r)
            ++run;
        int stop = run + 1 < block->countRuns.size() ? block->countRuns[run + 1].rowsFrom : rows.size();
        if (nextRecord < block->records.size())
            stop = qMin(stop, block->records[nextRecord].rowsBefore);
        if (nextUndated < block->undated.size())
            stop = qMin(stop, block->undated[nextUndated].rowsBefore);
        if (unfinishedAt > r)
            stop = qMin(stop, unfinishedAt);
        if (takeRows(rows, r, stop, block->countRuns[run].count, base, &taken))
            data->skippedClockRows += countBetween(block->skippedClockRows, r, stop);
        r = stop;
    }
    releaseUntaken(base, taken);
    return true;
}

// Rows and rows left out from here on come from a line without its line
// end, which the next read takes back.
void tCsvImport::markUnfinished()
{
    data->unfinishedRowsFrom = data->rowStore.size();
    data->undatedBeforeUnfinished = data->undatedRows;
    data->skippedClockBeforeUnfinished = data->skippedClockRows;
}

// Lines whose date or time does not read are rows left out where a row
// with as many values would be taken.
void tCsvImport::takeUndated(const TevCsvBlock::Undated& lines, bool unfinished)
{
    if (unfinished)
        markUnfinished();
    if (currentSection->columnsSet && lines.values >= currentSection->valueColumnCount)
        data->undatedRows += lines.count;
}

void tCsvImport::releaseUntaken(int base, const std::vector<bool>& taken)
{
    for (size_t b = 0; b < taken.size(); ++b) {
        if (!taken[b])
            data->rowStore.releaseBlock(base + int(b));
    }
}

// Rows from..to - 1 of a block, each with count values, in the current
// section: the section's columns must be set and the rows must have at
// least as many values, of which they keep that many (trailing ones
// dropped). Rows that keep all their values stay where the block stored
// them, and their blocks are marked taken. False when the rows are left out.
bool tCsvImport::takeRows(const TevRowStore& rows, int from, int to, int count, int base, std::vector<bool>* taken)
{
    TevRowStore& store = data->rowStore;
    if (!currentSection->columnsSet)
        return false;
    const int columns = currentSection->valueColumnCount;
    if (count < columns)
        return false;
    if (count == columns) {
        currentSection->lastRow = store.appendAdopted(rows, from, to, base, currentSection);
        for (int b = rows.blockOf(from); b <= rows.blockOf(to - 1); ++b)
            (*taken)[size_t(b)] = true;
    } else {
        for (int row = from; row < to; ++row) {
            const std::string kept = TevValueCodec::firstValues(store.adoptedValuesBegin(rows, row, base),
                                                                store.adoptedValuesEnd(rows, row, base), columns);
            currentSection->lastRow = store.append(currentSection, rows.msecs(row), kept.data(), kept.size());
        }
    }
    data->dataLoaded = true;
    return true;
}

void tCsvImport::forgetSectionsRead()
{
    data->headerList.clear();
    data->deleteUnusedHeaders();
    data->headerLinesRead = 0;
    data->namesRead.clear();
}

void tCsvImport::startHeader()
{
    currentSection = data->addHeader();
}

bool tCsvImport::stopRequested() const
{
    // A read run on the caller's own thread has no thread to be stopped.
    return workerThread && workerThread->isInterruptionRequested();
}

bool tCsvImport::handleRecord(RecordKind kind, const TevCsvFormat::RecordSplitter& record)
{
    if (!withinBounds(kind, record.fields()))
        return false;
    if (kind == RecordKind::Header) {
        parseHeaderLine(record.fields());
        data->metaLoaded = true;
    } else {
        parseColumnLine(record.fieldStrings());
    }
    ++data->headerLinesRead;
    return true;
}

bool tCsvImport::withinBounds(RecordKind kind, const std::vector<TevCsvFormat::Field>& fields)
{
    const TevCsvLimits& limits = data->limits;
    if (data->headerLinesRead >= limits.headerLines) {
        boundReason = QStringLiteral("the file has more than %1 header lines.").arg(limits.headerLines);
        return false;
    }
    if (kind == RecordKind::Column && int(fields.size()) - 2 > limits.columns) {
        boundReason = QStringLiteral("the column line has more than %1 columns.").arg(limits.columns);
        return false;
    }
    if (kind == RecordKind::Column && data->namesRead.size() + newNameCount(fields) > limits.columns) {
        boundReason = QStringLiteral("the file names more than %1 channels.").arg(limits.columns);
        return false;
    }
    return true;
}

// The names of a column line not met before in the file, each counted once.
// Channels of a file read before this one was replaced are not counted.
int tCsvImport::newNameCount(const std::vector<TevCsvFormat::Field>& fields) const
{
    QSet<QString> names;
    for (size_t f = 2; f < fields.size(); ++f) {
        const QString name = fields[f].toString();
        if (!name.isEmpty() && !data->namesRead.contains(name))
            names.insert(name);
    }
    return names.size();
}

void tCsvImport::stopAt(QIODevice* file, qint64 offset, const QString& reason)
{
    const bool readBefore = separator.size() > 0;
    problem = QStringLiteral("%1, line %2: %3 %4")
                  .arg(QFileInfo(path).fileName())
                  .arg(lineNumberAt(file, offset))
                  .arg(reason,
                       readBefore ? QStringLiteral("The file was read up to the line before it.")
                                  : QStringLiteral("The file was not read."));
}

// The rows of an unfinished last line are counted on a copy: the next read
// takes them back and reads them again.
void tCsvImport::countRepeatedTimes()
{
    const TevRowStore& rows = data->rowStore;
    const int whole = data->unfinishedRowsFrom >= 0 ? data->unfinishedRowsFrom : rows.size();
    data->repeatedTimes.take(rows, whole);
    if (whole == rows.size()) {
        data->repeatedTimeRows = data->repeatedTimes.count();
        return;
    }
    RepeatedTimes all = data->repeatedTimes;
    all.take(rows, rows.size());
    data->repeatedTimeRows = all.count();
}

// Rows at clock times of their own: in the hour the clock skipped, and on
// the time of another row.
QString tCsvImport::clockNotice() const
{
    const auto rowsFall = [](int count) {
        return count == 1 ? QStringLiteral("1 row falls") : QStringLiteral("%L1 rows fall").arg(count);
    };
    QStringList sentences;
    const int skipped = data->skippedClockRows;
    if (skipped > 0) {
        const QString were = skipped == 1 ? QStringLiteral("it was") : QStringLiteral("they were");
        sentences.append(QStringLiteral("%1 in the time the clock skipped when summer time began. Instruments that "
                                        "keep standard time write such times: %2 read as standard time and shown by "
                                        "the summer-time clock.")
                             .arg(rowsFall(skipped), were));
    }
    const int repeated = data->repeatedTimeRows;
    if (repeated > 0)
        sentences.append(QStringLiteral("%1 on the time of another row. Rows of the same time are all kept, in file "
                                        "order.")
                             .arg(rowsFall(repeated)));
    if (sentences.isEmpty())
        return QString();
    return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), sentences.join(QLatin1Char(' ')));
}

void tCsvImport::parseHeaderLine(const std::vector<TevCsvFormat::Field>& fields)
{
    if (currentSection->columnsSet) {
        if (fields.size() > 4)
            return;
        startHeader();
    }
    QByteArray text;
    for (size_t f = 0; f < fields.size(); ++f) {
        if (f > 0)
            text += separator.at(0).toLatin1();
        text.append(fields[f].text, fields[f].length);
    }
    currentSection->headerText += QString::fromLatin1(text) + QStringLiteral("\r\n");
    const QString first = fields.front().toString();
    bool keyed = false;
    if (fields.size() > 1) {
        const QString value = fields[1].toString();
        auto has = [&first](const char* key) { return first.contains(QLatin1String(key), Qt::CaseInsensitive); };
        auto intoMeta = [this](QString& member, const QString& text) {
            QMutexLocker locker(&data->metaMutex);
            if (member != text) {
                member = text;
                data->metadata->changed = true;
            }
        };
        keyed = true;
        if (has("instrument name")) {
            currentSection->instrumentName = value;
            intoMeta(data->metadata->instrumentName, value);
        } else if (has("comment")) {
            currentSection->comment = value;
            intoMeta(data->metadata->comment, value);
        } else if (has("app ver")) {
            currentSection->appVersion = value;
        } else if (has("com ver")) {
            currentSection->comVersion = value;
        } else if (has("serial number")) {
            currentSection->serialNumber = value;
        } else if (has("app serial")) {
            currentSection->appSerial = value;
        } else {
            keyed = false;
        }
    }
    QList<TevChannelInfo> descriptions;
    auto info = [](const QString& name, const QString& unit, const QString& note) {
        TevChannelInfo description;
        description.name = name;
        description.unit = unit;
        description.note = note;
        return description;
    };
    if (fields.size() == 1) {
        descriptions.append(info(first, QString(), QString()));
    } else if (!keyed) {
        // Only lines of up to four texts describe channels.
        QStringList texts;
        for (size_t f = 0; f < fields.size() && texts.size() <= 4; ++f) {
            if (!fields[f].isEmpty())
                texts.append(fields[f].toString());
        }
        if (texts.size() == 2) {
            descriptions.append(info(texts.at(0), texts.at(1), QString()));
        } else if (texts.size() == 3) {
            descriptions.append(info(texts.at(0), texts.at(1), texts.at(2)));
        } else if (texts.size() == 4) {
            const int p = texts.at(0).indexOf(QLatin1Char('('));
            if (p >= 1) {
                descriptions.append(info(texts.at(0), texts.at(1), QString()));
                descriptions.append(info(texts.at(0).left(p) + texts.at(2), texts.at(3), QString()));
            }
        }
    }
    for (const TevChannelInfo& description : qAsConst(descriptions)) {
        currentSection->channelDescriptions.append(new TevChannelInfo(description));
        currentSection->hasDescriptions = true;
    }
}

void tCsvImport::parseColumnLine(const QStringList& fields)
{
    if (fields.size() <= 2) {
        currentSection->columnsSet = false;
        return;
    }
    // The rows a section holds keep the columns they were read with: a
    // column line after them starts a section of its own, also when a
    // column line without value columns came between.
    if (currentSection->columnsSet || currentSection->lastRow >= currentSection->firstRow)
        startHeader();
    TevDataHeader* section = currentSection;
    section->valueColumnCount = 0;
    section->columnMap.clear();
    for (int f = 2; f < fields.size(); ++f) {
        const QString& name = fields.at(f);
        if (name.isEmpty()) {
            ++section->valueColumnCount;
            continue;
        }
        data->namesRead.insert(name);
        auto found = channelIndex.constFind(name);
        int channel = 0;
        if (found == channelIndex.constEnd()) {
            channel = data->channels.size();
            data->channels.append(name);
            channelIndex.insert(name, channel);
        } else {
            channel = found.value();
        }
        // The first column of a name is the channel's.
        if (!section->columnMap.contains(channel)) {
            section->columnMap.insert(channel, f - 2);
            ++section->valueColumnCount;
        }
    }
    section->finishColumns();
    publishChannels();
    section->columnsSet = true;
}

// The metadata's list of every channel follows the channel names.
void tCsvImport::publishChannels()
{
    QMutexLocker locker(&data->metaMutex);
    if (data->metadata->allChannels != data->channels) {
        data->metadata->allChannels = data->channels;
        data->metadata->changed = true;
    }
}

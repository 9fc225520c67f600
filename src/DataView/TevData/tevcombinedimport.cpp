#include "tevcombined.h"
#include "tevvaluecodec.h"
#include "Helper/workerthread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 progressInterval = 100;

// The rows of a merge as they are built: per row its time and, per source,
// the index of the source row whose values it holds (-1 for none). The
// values themselves are copied only once the rows are final.
class MergedRows
{
public:
    explicit MergedRows(int sources)
        : width(size_t(sources))
    {
    }

    int size() const { return int(times.size()); }
    qint64 time(int row) const { return times[size_t(row)]; }
    int sourceRow(int row, int source) const { return refs[size_t(row) * width + size_t(source)]; }
    void take(int row, int source, int sourceRow) { refs[size_t(row) * width + size_t(source)] = sourceRow; }

    void appendNew(qint64 time, int source, int sourceRow)
    {
        times.push_back(time);
        refs.insert(refs.end(), width, -1);
        refs[refs.size() - width + size_t(source)] = sourceRow;
    }
    void appendFrom(const MergedRows& other, int row)
    {
        times.push_back(other.times[size_t(row)]);
        const auto first = other.refs.begin() + std::ptrdiff_t(size_t(row) * width);
        refs.insert(refs.end(), first, first + std::ptrdiff_t(width));
    }
    void appendRest(const MergedRows& other, int from)
    {
        for (int row = from; row < other.size(); ++row)
            appendFrom(other, row);
    }
    void swap(MergedRows& other)
    {
        times.swap(other.times);
        refs.swap(other.refs);
    }
    void clear()
    {
        times.clear();
        refs.clear();
    }

private:
    size_t width;
    std::vector<qint64> times;
    std::vector<int> refs;
};

bool closerThanTolerance(qint64 a, qint64 b)
{
    if (a == TevRowStore::InvalidTime || b == TevRowStore::InvalidTime)
        return false;
    return qAbs(a - b) < TevCombined::MergeToleranceMSecs;
}

// Walks one source's rows in their order through the rows merged so far.
// The rows before the walk's place are in done, the rows after it in
// ahead from next on, so a source in time order is merged in one pass; a
// row earlier than the one before starts the walk again from the first row.
class SourceWalk
{
public:
    SourceWalk(MergedRows* ahead, MergedRows* done, int source)
        : ahead(ahead)
        , done(done)
        , source(source)
    {
    }

    void place(int row, qint64 time)
    {
        if (time < lastTime) {
            finish();
            next = 0;
        }
        lastTime = time;
        // Rows of the same time that hold a row of this source already are
        // passed too: each row of a source stays a row of its own, after
        // those of its time that come before it in the source.
        while (next < ahead->size()
               && (ahead->time(next) < time || (ahead->time(next) == time && holdsOwnRow(*ahead, next))))
            done->appendFrom(*ahead, next++);
        if (source == 0)
            done->appendNew(time, source, row);
        else
            join(row, time);
    }

    void finish()
    {
        done->appendRest(*ahead, next);
        ahead->swap(*done);
        done->clear();
    }

private:
    bool holdsOwnRow(const MergedRows& rows, int index) const { return rows.sourceRow(index, source) >= 0; }

    // A later source's row joins the row of the same time, or a neighbour
    // less than a minute away when it lies between two rows, unless that
    // row holds a row of this source already; otherwise it becomes a row of
    // its own.
    void join(int row, qint64 time)
    {
        const int previous = done->size() - 1;
        const bool between = previous >= 0 && next < ahead->size();
        const bool before = previous >= 0 && !holdsOwnRow(*done, previous);
        const bool after = next < ahead->size() && !holdsOwnRow(*ahead, next);
        if (before && done->time(previous) == time)
            done->take(previous, source, row);
        else if (after && ahead->time(next) == time)
            ahead->take(next, source, row);
        else if (between && before && closerThanTolerance(time, done->time(previous)))
            done->take(previous, source, row);
        else if (between && after && closerThanTolerance(ahead->time(next), time))
            ahead->take(next, source, row);
        else
            done->appendNew(time, source, row);
    }

    MergedRows* ahead;
    MergedRows* done;
    int source;
    int next = 0;
    qint64 lastTime = std::numeric_limits<qint64>::min();
};

// Each channel's value of a merged row comes from the row of its own
// source, from wherever that source keeps the channel in its rows.
void writeMergedRows(const MergedRows& merged, const QList<TevCombinedObj>& channels, const QList<TevData*>& sources,
                     TevRowStore* target, TevDataHeader* header)
{
    std::vector<int> sourceOf;
    for (const TevCombinedObj& channel : channels)
        sourceOf.push_back(channel.source() ? sources.indexOf(channel.source()) : -1);
    target->reserve(merged.size());
    std::string encoded;
    for (int row = 0; row < merged.size(); ++row) {
        encoded.clear();
        TevValueCodec::appendCount(encoded, channels.size());
        for (int c = 0; c < channels.size(); ++c) {
            const int s = sourceOf[size_t(c)];
            const int sourceRow = s < 0 ? -1 : merged.sourceRow(row, s);
            if (sourceRow < 0) {
                TevValueCodec::appendLatin1(encoded, nullptr, 0);
                continue;
            }
            TevData* source = sources.at(s);
            const int position = source->getValueIndex(sourceRow, channels.at(c).columnIndex());
            TevValueCodec::appendString(encoded, TevDataRow(&source->rows(), sourceRow).valueAt(position));
        }
        target->append(header, merged.time(row), encoded.data(), encoded.size());
    }
}

} // namespace

tCombinedImport::tCombinedImport(TevCombined* view, QDateTime from, QDateTime to, QThread* thread,
                                 QList<QThread*>* sourceThreads)
    : workerThread(thread)
    , threads(sourceThreads)
    , view(view)
    , from(from)
    , to(to)
{
    for (QThread* prepared : *sourceThreads)
        this->prepared.append(prepared);
    WorkerThread::setStopRequestFor(thread, [this] { stop(); });
}

void tCombinedImport::doImport()
{
    const QList<TevCombinedObj> channels = view->combinedChannels();
    emit stage(QStringLiteral("Importing %1 channels").arg(channels.size()), 0, 0, 0);
    emit stage(QStringLiteral("Importing %1 instruments").arg(threads->size()), 0, threads->size(), 1);
    importSources(channels);
    if (!isStopping())
        merge(channels);
    view->dataLoaded = true;
    view->metaLoaded = true;
    endWork();
    emit finished(this);
}

void tCombinedImport::importSources(const QList<TevCombinedObj>& channels)
{
    const int count = threads->size();
    int i = 0;
    QList<TevData*> started;
    for (const TevCombinedObj& channel : channels) {
        TevData* source = channel.source();
        if (!source || isStopping())
            continue;
        if (i < count) {
            emit stage(QStringLiteral("Importing %1 of %2 instruments").arg(i + 1).arg(count), 0, count, 1);
            emit progress(i, 1);
            qDebug() << "importing" << channel.getKey() << channel.columnIndex();
        }
        if (started.contains(source))
            continue;
        if (i >= count) {
            qDebug() << "error in thread list";
            break;
        }
        started.append(source);
        QThread* thread = threads->at(i);
        if (runAndWait(source, [&] {
                QString message;
                return source->startImport(&message, from, to, thread);
            })) {
            ++i;
            emit progress(i, 1);
        }
    }
}

// Rows of local files merged before stay as they are; cloud sources may
// have gained rows, and a source not merged before needs a merge.
bool tCombinedImport::mergeWanted(const QList<TevCombinedObj>& channels) const
{
    if (channels.isEmpty())
        return false;
    for (const TevCombinedObj& channel : channels) {
        TevData* source = channel.source();
        if (!source || !view->mergedSources.contains(source) || source->location() == DV::OnlineSql)
            return true;
    }
    return false;
}

void tCombinedImport::merge(const QList<TevCombinedObj>& channels)
{
    QMutexLocker viewLocker(&view->mutex);
    if (!mergeWanted(channels) || view->headerList.isEmpty())
        return;
    QList<TevData*> sources;
    for (const TevCombinedObj& channel : channels) {
        if (channel.source() && !sources.contains(channel.source()))
            sources.append(channel.source());
    }
    view->mergedSources.clear();
    view->clearRowsLocked();
    emit stage(QStringLiteral("Merging data for %1").arg(view->getInstrumentName()), 0, 0, 0);
    // Sources are locked in one order everywhere, so two views merging the
    // same sources never wait for each other.
    QList<TevData*> lockOrder = sources;
    std::sort(lockOrder.begin(), lockOrder.end());
    std::vector<std::unique_ptr<QMutexLocker>> sourceLocks;
    for (TevData* source : qAsConst(lockOrder))
        sourceLocks.emplace_back(new QMutexLocker(source->dataMutex()));
    qint64 total = 0;
    for (TevData* source : qAsConst(sources))
        total += source->rowCount();
    emit stage(QStringLiteral("Merging data for %1").arg(view->getInstrumentName()), 0, int(total), 0);

    MergedRows ahead(sources.size());
    MergedRows done(sources.size());
    QElapsedTimer clock;
    clock.start();
    qint64 processed = 0;
    for (int s = 0; s < sources.size(); ++s) {
        const TevRowStore& rows = sources.at(s)->rows();
        SourceWalk walk(&ahead, &done, s);
        for (int row = 0; row < rows.size(); ++row) {
            if (isStopping())
                return;
            ++processed;
            walk.place(row, rows.msecs(row));
            if (clock.elapsed() > progressInterval) {
                clock.restart();
                emit progress(int(processed), 0);
            }
        }
        walk.finish();
    }
    for (TevData* source : qAsConst(sources))
        view->mergedSources.append(source);
    TevDataHeader* header = view->headerList.constLast();
    writeMergedRows(ahead, channels, sources, &view->rowStore, header);
    header->firstRow = 0;
    header->lastRow = view->rowStore.size() - 1;
    view->publishRowSummary();
    emit progress(int(total), 0);
}

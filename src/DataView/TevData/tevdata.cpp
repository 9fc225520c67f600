/*
 * Holds one data set's rows, sections, channels, filtered table, plot series and metadata, and
 * runs its filters and exports on worker threads. Three mutexes split the state: mutex guards the
 * rows, sections and filtered table, metaMutex guards the metadata and import texts, and
 * seriesMutex guards the plot list. getTableValue, the tryTable counts and getChannelDateRanges
 * use tryLock and return empty results while a worker holds mutex, rather than blocking.
 * startFilter moves each tFilter to a new WorkerThread and gets it back through a queued finished
 * signal, where finishWorker disconnects, awaits and deletes both; stopWorkers does the same for
 * every child thread.
 */
#include "tevdata.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/globals.h"
#include "Helper/workerthread.h"
#include "tevcsvexport.h"
#include "tevmodel.h"
#include "tevplotdata.h"
#include "tfilter.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

TevData::TevData(QObject* parent)
    : QObject(parent)
    , model(new cTevTableModel(this))
    , importTime(QDateTime::currentDateTime())
{
}

TevData::~TevData()
{
    // Workers are stopped first, because they read the rows and headers deleted below.
    stopWorkers();
    rowStore.clear();
    deleteHeaders();
    qDeleteAll(plotList);
    delete metadata;
    qDeleteAll(ruleList);
    delete model;
}

void TevData::stopWorkers()
{
    // Only direct children are taken: the WorkerThreads created with this object as parent.
    const QList<QThread*> threads = findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly);
    // All are asked first, so that they wind up side by side.
    for (QThread* thread : threads) {
        // Disconnecting removes the link from finished to deleteLater that startFilter set up, so
        // each thread is deleted only once, by qDeleteAll below.
        disconnect(thread, nullptr, nullptr, nullptr);
        WorkerThread::askToStop(thread);
    }
    WorkerThread::awaitEnd(threads);
    // Workers are deleted only after every thread has ended, and before the threads themselves.
    qDeleteAll(workers);
    workers.clear();
    qDeleteAll(threads);
}

void TevData::deleteHeaders()
{
    // allHeaders owns every section; headerList holds only the current ones, so it is cleared
    // without deleting.
    qDeleteAll(allHeaders);
    allHeaders.clear();
    headerList.clear();
}

void TevData::deleteUnusedHeaders()
{
    // A section is kept when it is current or still named by the row store's section runs; every
    // other section is deleted.
    QSet<TevDataHeader*> used(headerList.cbegin(), headerList.cend());
    for (TevDataHeader* section : rowStore.sectionRuns())
        used.insert(section);
    QList<TevDataHeader*> kept;
    for (TevDataHeader* section : qAsConst(allHeaders)) {
        if (used.contains(section))
            kept.append(section);
        else
            delete section;
    }
    allHeaders.swap(kept);
}

QString TevData::importProblem() const
{
    QMutexLocker locker(&metaMutex);
    return problemText;
}

void TevData::setImportProblem(const QString& text)
{
    QMutexLocker locker(&metaMutex);
    problemText = text;
}

QString TevData::importNotice() const
{
    QMutexLocker locker(&metaMutex);
    return noticeText;
}

void TevData::setImportNotice(const QString& text)
{
    QMutexLocker locker(&metaMutex);
    noticeText = text;
}

void TevData::publishRowSummary()
{
    // The cached count and first and last times let getFirstDate and getLastDate answer without
    // the row mutex, so this must run after each change to rowStore.
    const int count = rowStore.size();
    firstRowMSecs = count ? rowStore.msecs(0) : TevRowStore::InvalidTime;
    lastRowMSecs = count ? rowStore.msecs(count - 1) : TevRowStore::InvalidTime;
    publishedRowCount = count;
}

QDateTime TevData::getLastDate()
{
    // With no rows, the range falls back to a fixed start date and the end of the current day.
    if (publishedRowCount == 0)
        return QDateTime(QDate::currentDate(), QTime(23, 59, 59), Qt::LocalTime);
    return TevRowStore::fromMSecs(lastRowMSecs);
}

QDateTime TevData::getFirstDate()
{
    if (publishedRowCount == 0)
        return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
    return TevRowStore::fromMSecs(firstRowMSecs);
}

QStringList TevData::getChannelDateRanges()
{
    QStringList ranges;
    // Tooltips ask for these; while a worker reads they wait for the next ask.
    if (!mutex.tryLock())
        return ranges;
    if (dataLoaded) {
        for (const TevDataHeader* section : qAsConst(headerList)) {
            QString entry;
            // A section with no rows, as addHeader and clearRowsLocked leave it (lastRow =
            // firstRow - 1), or with an index outside the store, shows "No data".
            if (section->lastRow < section->firstRow || section->lastRow < 0 || section->lastRow >= rowStore.size()
                || section->firstRow < 0) {
                entry = QStringLiteral("No data");
            } else {
                entry = QStringLiteral("Date: ") + rowStore.dateTime(section->firstRow).toString() + QStringLiteral("\n")
                    + QString(8, QLatin1Char(' ')) + rowStore.dateTime(section->lastRow).toString();
            }
            // Each entry ends with its own newline, one entry per current section in headerList
            // order.
            ranges.append(entry + QStringLiteral("\n"));
        }
    }
    mutex.unlock();
    return ranges;
}

int TevData::getValueIndex(int row, int channel)
{
    // -1 when the row has no section or its section has no column for the channel.
    const TevDataHeader* section = rowStore.header(row);
    return section ? section->columnFor(channel) : -1;
}

void TevData::deleteStoredFiles()
{
    // The stored view file is named after the key's complete base name, in the DataView data
    // folder.
    const QString path
        = dataSubFolder(QStringLiteral("DataView")) + QFileInfo(getKey()).completeBaseName() + QStringLiteral(".view");
    if (QFile::exists(path))
        QFile::remove(path);
    if (settings)
        settings->remove();
}

QString TevData::getInstrumentName() const
{
    QMutexLocker locker(&metaMutex);
    // Without metadata, the data set's name stands in for the instrument name.
    return metadata ? metadata->instrumentName : dataName;
}

QString TevData::getComment() const
{
    QMutexLocker locker(&metaMutex);
    return metadata ? metadata->comment : QString();
}

QString TevData::getSerialAndName() const
{
    const QString instrument = getInstrumentName();
    if (instrument.isEmpty())
        return serialNumber;
    return QStringLiteral("%1 (%2)").arg(serialNumber, instrument);
}

QString TevData::getTitle()
{
    QMutexLocker locker(&metaMutex);
    if (!dataLoaded && !metaLoaded)
        return QString();
    QString title;
    if (!serialNumber.isEmpty())
        title = serialNumber + QStringLiteral(" - ");
    const QString instrument = metadata ? metadata->instrumentName : QString();
    const QString comment = metadata ? metadata->comment : QString();
    // The instrument is wrapped in blanks even when it is empty; the comment is added only when it
    // has non-blank text.
    title += QLatin1Char(' ') + instrument + QLatin1Char(' ');
    if (!comment.trimmed().isEmpty())
        title += QLatin1Char('(') + comment + QLatin1Char(')');
    return title;
}

QVariant TevData::getTableValue(int row, int column)
{
    // Returns an invalid QVariant while mutex is busy; tableCell itself expects its caller to hold
    // mutex.
    if (!mutex.tryLock())
        return QVariant();
    const QVariant value = tableCell(row, column);
    mutex.unlock();
    return value;
}

QVariant TevData::tableCell(int row, int column)
{
    // row indexes the filtered table; column 0 is the date-time, and column c > 0 is channel
    // tableColumnList[c - 1].
    if (!dataLoaded || row < 0 || row >= filtered.size())
        return QVariant();
    const int i = filtered.at(row);
    if (i < 0 || i >= rowStore.size())
        return QVariant();
    if (column == 0)
        return rowStore.dateTime(i);
    if (column < 1 || column - 1 >= tableColumnList.size())
        return QVariant();
    const int ch = tableColumnList.at(column - 1);
    int p = -1;
    // For example, if table column 2 shows channel 5, then tableColumnList[1] is 5. The combined
    // view reads value 5, and the separate view reads the position that the row's section gives
    // for channel 5.
    if (dataLocation == DV::CombinedView)
        p = ch;
    else if (ch >= 0 && ch < channels.size())
        p = getValueIndex(i, ch);
    const TevDataRow line(&rowStore, i);
    if (p < 0 || p >= line.valueCount())
        return QVariant();
    return line.valueAt(p);
}

int TevData::tryTableRowCount()
{
    if (!mutex.tryLock())
        return -1;
    // -1 means busy, as distinct from 0 when nothing is loaded.
    const int count = dataLoaded ? filtered.size() : 0;
    mutex.unlock();
    return count;
}

int TevData::tryTableColumnCount()
{
    if (!mutex.tryLock())
        return -1;
    // The +1 is the date-time column.
    const int count = dataLoaded ? tableColumnList.size() + 1 : 0;
    mutex.unlock();
    return count;
}

cTevPlotData* TevData::findPlotData(const QString& channelName)
{
    QMutexLocker locker(&seriesMutex);
    // Names match without regard to case, and the first match wins.
    for (cTevPlotData* series : qAsConst(plotList)) {
        if (series->name().compare(channelName, Qt::CaseInsensitive) == 0)
            return series;
    }
    return nullptr;
}

void TevData::addPlotSeries(cTevPlotData* series)
{
    QMutexLocker locker(&seriesMutex);
    plotList.append(series);
}

int TevData::appendRow(TevDataHeader* header, const QDateTime& dateTime, const QStringList& values)
{
    return rowStore.append(header, dateTime, values);
}

int TevData::appendRow(TevDataHeader* header, const TevDataRow& row)
{
    return rowStore.append(header, row.getDateTime(), row.rawValues());
}

TevDataHeader* TevData::addHeader()
{
    auto* section = new TevDataHeader(this);
    // A new section starts empty at the store's current end; for example, with 100 rows, firstRow
    // is 100 and lastRow is 99.
    section->firstRow = rowStore.size();
    section->lastRow = section->firstRow - 1;
    headerList.append(section);
    allHeaders.append(section);
    return section;
}

void TevData::setRules(const MarkedDataRules& rules)
{
    QMutexLocker locker(&mutex);
    // The old rules are deleted and replaced while mutex is held.
    qDeleteAll(ruleList);
    ruleList = copyRules(rules);
}

qint64 TevData::rowMemoryBytes()
{
    QMutexLocker locker(&mutex);
    return rowStore.memoryBytes();
}

void TevData::writeSettingsIfChanged()
{
    bool changed = false;
    {
        QMutexLocker locker(&metaMutex);
        // The flag is cleared under the lock, so two callers cannot both mark one change; the
        // marking itself happens after the lock is released.
        changed = metadata && metadata->changed && settings;
        if (changed)
            metadata->changed = false;
    }
    if (changed)
        settings->markWriteRequired();
}

bool TevData::filterByDate(QDateTime from, QDateTime to)
{
    if (!dataLoaded)
        return false;
    {
        QMutexLocker locker(&metaMutex);
        // Only a different period marks a change, but the filter runs either way.
        if (metadata && (metadata->dateFrom != from || metadata->dateTo != to)) {
            metadata->dateFrom = from;
            metadata->dateTo = to;
            metadata->changed = true;
        }
    }
    writeSettingsIfChanged();
    startDateFilter(from, to);
    return true;
}

namespace {

template <class T>
void takeIfChanged(T& member, const T& value, bool* changed)
{
    // *changed is only ever set to true, so an earlier pending change is kept.
    if (member != value) {
        member = value;
        *changed = true;
    }
}

} // namespace

bool TevData::filterByColumn(QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers)
{
    if (!dataLoaded)
        return false;
    {
        QMutexLocker locker(&metaMutex);
        if (metadata) {
            takeIfChanged(metadata->tableChannels, tableChannels, &metadata->changed);
            takeIfChanged(metadata->plotChannels, plotChannels, &metadata->changed);
            takeIfChanged(metadata->axisNumbers, axisNumbers, &metadata->changed);
            // Set even when nothing changed, once channels have been chosen with metadata present.
            metadata->channelsSet = true;
        }
    }
    writeSettingsIfChanged();
    auto* thread = new WorkerThread(this);
    startFilter(new tFilter(this, tableChannels, plotChannels, axisNumbers, thread), &tFilter::columnFilter,
                &TevData::handle_filterFinished);
    return true;
}

bool TevData::filterByColumnAndDate(QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers,
                                    QDateTime from, QDateTime to)
{
    if (!dataLoaded)
        return false;
    {
        QMutexLocker locker(&metaMutex);
        if (metadata) {
            takeIfChanged(metadata->tableChannels, tableChannels, &metadata->changed);
            takeIfChanged(metadata->plotChannels, plotChannels, &metadata->changed);
            takeIfChanged(metadata->axisNumbers, axisNumbers, &metadata->changed);
            takeIfChanged(metadata->dateFrom, from, &metadata->changed);
            takeIfChanged(metadata->dateTo, to, &metadata->changed);
        }
        // The period the metadata holds; without metadata none, which shows
        // no row.
        from = metadata ? metadata->dateFrom : QDateTime();
        // The re-read values are what the filter gets, so it always uses the stored period when
        // metadata exists.
        to = metadata ? metadata->dateTo : QDateTime();
    }
    writeSettingsIfChanged();
    auto* thread = new WorkerThread(this);
    startFilter(new tFilter(this, tableChannels, plotChannels, axisNumbers, from, to, thread),
                &tFilter::columnAndDateFilter, &TevData::handle_columnAndDateFilterFinished);
    return true;
}

void TevData::startDateFilter(const QDateTime& from, const QDateTime& to)
{
    auto* thread = new WorkerThread(this);
    startFilter(new tFilter(this, from, to, thread), &tFilter::dateFilter, &TevData::handle_filterFinished);
}

// work runs when the thread starts, and handBack is queued to this object's thread. progress and
// stage cross threads with the default connection.
void TevData::startFilter(tFilter* filter, void (tFilter::*work)(), void (TevData::*handBack)(tFilter*))
{
    QThread* thread = filter->thread();
    trackWorker(filter);
    filter->moveToThread(thread);
    connect(thread, &QThread::started, filter, work);
    // The thread deletes itself once it finishes, unless stopWorkers has cut this link first.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(filter, &tFilter::finished, this, handBack, Qt::QueuedConnection);
    connect(filter, &tFilter::progress, this, QOverload<int>::of(&TevData::progress));
    connect(filter, &tFilter::stage, this, QOverload<QString, int, int>::of(&TevData::stage));
    thread->start(QThread::InheritPriority);
}

void TevData::finishWorker(tFilter* filter)
{
    endWorker(filter, filter->thread());
}

void endWorkerAndThread(QObject* worker, QThread* thread)
{
    // Both are disconnected before the thread is ended; the worker is deleted before its thread.
    QObject::disconnect(worker, nullptr, nullptr, nullptr);
    QObject::disconnect(thread, nullptr, nullptr, nullptr);
    thread->quit();
    // Blocks until the thread has ended, so nothing still runs on it when the two are deleted.
    WorkerThread::awaitEnd({thread});
    delete worker;
    delete thread;
}

void TevData::endWorker(QObject* worker, QThread* thread)
{
    // Untracked first, so stopWorkers will not delete the worker a second time.
    untrackWorker(worker);
    endWorkerAndThread(worker, thread);
}

void TevData::saveSettingsIfChanged()
{
    bool changed = false;
    {
        QMutexLocker locker(&metaMutex);
        changed = settings && metadata && metadata->changed;
        if (changed)
            metadata->changed = false;
    }
    if (changed) {
        settings->markWriteRequired();
        // Saves at once, unlike writeSettingsIfChanged, which only marks a write as required.
        settings->save();
    }
}

void TevData::handle_filterFinished(tFilter* mFilter)
{
    finishWorker(mFilter);
    emit filterFinished();
}

// Data cleared while the filter ran is not shown as filtered.
void TevData::handle_columnAndDateFilterFinished(tFilter* mFilter)
{
    // The worker and thread are ended either way; only the signal depends on dataLoaded.
    finishWorker(mFilter);
    if (dataLoaded)
        emit filterFinished();
}

void TevData::clearRowsLocked()
{
    // Takes no lock itself. It empties the rows and the filtered table but keeps the sections,
    // resetting each one to empty at its firstRow.
    rowStore.clear();
    filtered.clear();
    for (TevDataHeader* section : qAsConst(headerList))
        section->lastRow = section->firstRow - 1;
    publishRowSummary();
}

void TevData::clearData()
{
    // seriesMutex and then metaMutex are taken inside mutex, in that order.
    QMutexLocker locker(&mutex);
    rowStore.clear();
    deleteHeaders();
    {
        QMutexLocker seriesLocker(&seriesMutex);
        qDeleteAll(plotList);
        plotList.clear();
    }
    channels.clear();
    tableColumnList.clear();
    filtered.clear();
    plotColumnList.clear();
    dataLoaded = false;
    metaLoaded = false;
    {
        QMutexLocker metaLocker(&metaMutex);
        if (metadata) {
            // The metadata object stays, and so do its date period and changed flag; only the
            // values taken from the data are cleared.
            metadata->dataFileSize = 0;
            metadata->allChannels.clear();
            metadata->comment.clear();
            metadata->instrumentName.clear();
            metadata->axisNumbers.clear();
            metadata->plotChannels.clear();
            metadata->tableChannels.clear();
        }
    }
    lastImportSize = 0;
    resetImportState();
    // Publishing after clearing makes getFirstDate and getLastDate fall back to their defaults.
    publishRowSummary();
}

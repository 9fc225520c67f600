// The refresh chain of the water-use controller: import, filter, compute,
// display tables, each stage moved on by the completion slots.
#include "DataView/TevData/tevdata.h"
#include "Helper/workerthread.h"
#include "klvdata/klvwucompute.h"
#include "klvdata/klvwugroup.h"
#include "klvdata/klvwuoverlay.h"
#include "klvdata/klvwuprocess.h"
#include "klvdata/klvwutable.h"
#include "klvwuclass.h"

#include <QThread>
#include <cmath>

// Runs the emit callable, then reports whether workerGeneration is unchanged. A receiver that
// calls abortRefresh during the emit raises the generation, and the callers here then return, so
// an aborted chain stops instead of carrying on over state that abortRefresh cleared.
template <typename Emit> bool KlvWuClass::stillCurrentAfter(Emit emitSignal)
{
    const int generation = workerGeneration;
    emitSignal();
    return generation == workerGeneration;
}

bool KlvWuClass::countStep()
{
    // Each finished step adds 10, so the bar ends at the totalSteps * 10 announced by updateStart.
    // For example, progress 30 becomes 40 and is emitted.
    progress += 10;
    return stillCurrentAfter([&] { emit refreshProgress(progress); });
}

bool KlvWuClass::announceStage(const QString& stageName)
{
    return stillCurrentAfter([&] { emit stageChanged(stageName); });
}

void KlvWuClass::startRefresh()
{
    // A group counts one step (its display table). A table counts three (import, filter, compute),
    // and an overlay counts two (import, filter). For example, 2 groups, 1 table and 1 overlay
    // give 2 + 3 + 2 = 7 steps, so the bar runs to 70.
    totalSteps = groups.size() + 3 * importList.size() + 2 * overlays.size();
    progress = 0;
    if (!stillCurrentAfter([&] { emit updateStart(totalSteps * 10); }))
        return;
    // A request made while a refresh runs only sets refreshAgain, and finishRefresh then starts
    // one more refresh. Any number of requests during one run therefore lead to a single rerun.
    if (refreshing) {
        refreshAgain = true;
        return;
    }
    refreshing = true;
    overlayImportNeeded = false;
    // The used flags are cleared before the tables relink their overlays. importNextOverlay and
    // startProcessing skip any overlay that is still unused afterwards.
    for (KlvWuTzpOverlay* overlay : qAsConst(overlays))
        overlay->used = false;
    for (KlvWuTable* table : qAsConst(importList)) {
        table->needsCalculation = true;
        table->linkOverlay();
    }
    importIndex = 0;
    lastImportProgress = 0;
    // With no tables, the import stage still reports one step before the overlays follow.
    if (importList.isEmpty() && !countStep())
        return;
    importNextTable();
}

// Walks importList from importIndex. A table whose data set starts an asynchronous import pauses
// the walk, records what is awaited and returns; importKlvDataComplete resumes the walk at the
// next index. A table without data, or whose import does not start, counts its step at once. After
// the last table the overlays are imported.
void KlvWuClass::importNextTable()
{
    while (importIndex < importList.size()) {
        // importIndex moves on before the import starts, so the resumed walk does not import this
        // table again.
        KlvWuTable* table = importList[importIndex++];
        if (!announceStage(QStringLiteral("Importing %1").arg(table->serialNumber()))
            || !stillCurrentAfter([&] { emit refreshProgress(-1); }))
            return;
        TevData* data = table->dataSet();
        QString message;
        if (data && data->startImport(&message, fromDate, toDate, nullptr)) {
            awaitedImport = data;
            awaiting = ImportStage::Tables;
            return;
        }
        if (!countStep())
            return;
    }
    importOverlays();
}

// Accepts a completion only while the chain waits at this stage and, when the sender is a TevData,
// only if it is the awaited data set. Completions that arrive after an abort, when awaitedImport
// is null, are ignored, and so are completions from other data sets. The wait is cleared before
// returning true, so a second completion of the same import cannot advance the chain twice.
bool KlvWuClass::takeAwaitedImport(ImportStage stage)
{
    auto* data = qobject_cast<TevData*>(sender());
    if (awaiting != stage || !awaitedImport || (data && data != awaitedImport))
        return false;
    awaiting = ImportStage::None;
    awaitedImport = nullptr;
    return true;
}

void KlvWuClass::importKlvDataComplete()
{
    if (!takeAwaitedImport(ImportStage::Tables) || !countStep())
        return;
    importNextTable();
}

void KlvWuClass::importOverlays()
{
    // With no overlays, one step is still counted before filtering starts.
    if (overlays.isEmpty()) {
        if (countStep())
            filterAll();
        return;
    }
    importIndex = 0;
    importNextOverlay();
}

void KlvWuClass::importNextOverlay()
{
    while (importIndex < overlays.size()) {
        KlvWuTzpOverlay* overlay = overlays[importIndex++];
        if (!announceStage(QStringLiteral("Importing %1").arg(overlay->displayText)))
            return;
        // Only used overlays that have a data set are imported. imported is set before the import
        // is tried, so it stays set when startImport fails.
        if (overlay->used && overlay->dataSet) {
            overlay->imported = true;
            if (!stillCurrentAfter([&] { emit refreshProgress(-1); }))
                return;
            // The message passed to startImport begins as the overlay's importText.
            QString message = overlay->importText;
            if (overlay->dataSet->startImport(&message, fromDate, toDate, nullptr)) {
                awaitedImport = overlay->dataSet;
                awaiting = ImportStage::Overlays;
                return;
            }
        }
        if (!countStep())
            return;
    }
    filterAll();
}

void KlvWuClass::importGenericInstrumentComplete()
{
    if (!takeAwaitedImport(ImportStage::Overlays) || !countStep())
        return;
    importNextOverlay();
}

// Returns true only when a filter has started and is now awaited. Null data, a data set already
// awaited and a filter that does not start all return false, and the caller counts those as done
// at once. Each data set sits in awaitedFilters at most once, so filterDataComplete matches
// exactly one completion to it.
bool KlvWuClass::startFilter(TevData* data, const QStringList& plotNames, const QStringList& names,
                             const QList<int>& axes)
{
    if (!data || awaitedFilters.contains(data))
        return false;
    data->setHideWrappedData(true);
    if (!data->filterByColumnAndDate(plotNames, names, axes, fromDate, toDate))
        return false;
    awaitedFilters.insert(data);
    return true;
}

void KlvWuClass::filterAll()
{
    if (!announceStage(QStringLiteral("Filtering data")))
        return;
    filtersRunning = 0;
    awaitedFilters.clear();
    // Every filter is started before any step is reported, so that a
    // receiver of the progress cannot find the stage half started.
    int notStarted = 0;
    for (KlvWuTable* table : qAsConst(importList)) {
        if (startFilter(table->dataSet(), table->plotChannels, table->channelNames, table->axisNumbers))
            ++filtersRunning;
        else
            ++notStarted;
    }
    for (KlvWuTzpOverlay* overlay : qAsConst(overlays)) {
        if (startFilter(overlay->dataSet, overlay->plotChannels, overlay->channels, overlay->axisNumbers))
            ++filtersRunning;
        else
            ++notStarted;
    }
    for (int i = 0; i < notStarted; ++i) {
        if (!countStep())
            return;
    }
    // When no filter started, no completion will arrive, so the stage ends here with one extra
    // step.
    if (filtersRunning == 0 && countStep())
        startProcessing();
}

void KlvWuClass::filterDataComplete()
{
    auto* data = qobject_cast<TevData*>(sender());
    // remove fails for a data set that is not awaited, or that was already completed or cleared by
    // abortRefresh, so such a completion is ignored.
    if (!data || !awaitedFilters.remove(data) || !countStep())
        return;
    filtersRunning = qMax(0, filtersRunning - 1);
    if (filtersRunning == 0)
        startProcessing();
}

// Moves the process to its own worker thread, where calculate runs once the thread starts.
// finished comes back to this object's thread through a queued connection. The lambda keeps the
// generation current at start, so a finish from before an abort, or from a process no longer in
// runningProcesses, never reaches done.
KlvWuProcess* KlvWuClass::startWorker(KlvWuProcess* process, void (KlvWuClass::*done)(KlvWuProcess*))
{
    QThread* thread = process->workerThread();
    process->moveToThread(thread);
    connect(thread, &QThread::started, process, &KlvWuProcess::calculate);
    const int generation = workerGeneration;
    connect(process, &KlvWuProcess::finished, this,
            [this, generation, done](KlvWuProcess* finished) {
                if (generation == workerGeneration && runningProcesses.contains(finished))
                    (this->*done)(finished);
            },
            Qt::QueuedConnection);
    runningProcesses.insert(process);
    thread->start(QThread::InheritPriority);
    return process;
}

// The process leaves runningProcesses first, so a finished signal already queued for it fails the
// contains check in startWorker's lambda. The thread is then stopped and awaited before the thread
// and the process are deleted.
void KlvWuClass::endWorker(KlvWuProcess* process)
{
    runningProcesses.remove(process);
    QThread* thread = process->workerThread();
    thread->quit();
    WorkerThread::awaitEnd({thread});
    delete thread;
    delete process;
}

// The processing flag keeps a second call from starting workers twice. When an import or a filter
// is still awaited, the call only sets refreshAgain, and finishRefresh then reruns the whole
// chain. Only tables that need calculation and have series get a worker. Used overlays load their
// series on this thread.
void KlvWuClass::startProcessing()
{
    if (!announceStage(QStringLiteral("Processing tables")) || processing)
        return;
    if (awaitedImport || !awaitedFilters.isEmpty()) {
        // Data is still being read: compute once it is in.
        refreshAgain = true;
        return;
    }
    processing = true;
    processesRunning = 0;
    // The area scale is stored on each table before that table's worker is created.
    const double scale = displaySettings.areaScale();
    int notStarted = 0;
    for (KlvWuTable* table : qAsConst(importList)) {
        if (table->needsCalculation && table->hasSeries()) {
            table->dailyScale = scale;
            startWorker(new KlvWuProcess(table, new WorkerThread), &KlvWuClass::processingThreadComplete);
            ++processesRunning;
        } else {
            ++notStarted;
        }
    }
    for (KlvWuTzpOverlay* overlay : qAsConst(overlays)) {
        if (!overlay->used)
            continue;
        overlay->collectSeries();
        overlay->loadSeries(displaySettings.filtEnableTZPDataSmoothing, displaySettings.filtTZPDataSmoothingAmount);
    }
    for (int i = 0; i < notStarted; ++i) {
        if (!countStep())
            return;
    }
    // With no worker started, the display tables follow at once.
    if (processesRunning == 0)
        startDisplayTables();
}

// A null process skips the cleanup and the step but still counts as one finished worker. The
// counter is clamped at 0.
void KlvWuClass::processingThreadComplete(KlvWuProcess* process)
{
    if (process) {
        endWorker(process);
        if (!countStep())
            return;
    }
    processesRunning = qMax(0, processesRunning - 1);
    if (processesRunning == 0)
        startDisplayTables();
}

// Instruments logging together have the same quarter hours: their tables
// share one vector of times (no worker computes a table now).
void KlvWuClass::shareQuarterHourTimes()
{
    // Each table gives four time vectors (outer, inner, remainder, total), and all of them are
    // passed together to shareEqualTimes.
    QVector<QVector<double>*> times;
    for (KlvWuTable* table : qAsConst(importList)) {
        for (KlvWuBaseData* ring : {&table->outerQuarterHours, &table->innerQuarterHours,
                                    &table->remainderQuarterHours, &table->totalQuarterHours})
            times.append(&ring->times);
    }
    shareEqualTimes(times);
}

// Runs once processesRunning reaches 0, and starts one worker per group. Without groups the
// refresh ends here.
void KlvWuClass::startDisplayTables()
{
    if (!announceStage(QStringLiteral("Processing tables")))
        return;
    shareQuarterHourTimes();
    displayProcessesRunning = 0;
    for (KlvWuGroup* group : qAsConst(groups)) {
        startWorker(new KlvWuProcess(group, new WorkerThread), &KlvWuClass::processDisplayTablesComplete);
        ++displayProcessesRunning;
    }
    if (displayProcessesRunning == 0)
        finishRefresh();
}

void KlvWuClass::processDisplayTablesComplete(KlvWuProcess* process)
{
    if (process) {
        endWorker(process);
        if (!countStep())
            return;
    }
    displayProcessesRunning = qMax(0, displayProcessesRunning - 1);
    if (displayProcessesRunning == 0)
        finishRefresh();
}

// refreshAgain is read and cleared before the signals are emitted, because a receiver may call
// startRefresh during them. If one does, refreshing is true again and the queued rerun is skipped.
void KlvWuClass::finishRefresh()
{
    const bool again = refreshAgain;
    refreshAgain = false;
    refreshing = false;
    processing = false;
    emit refreshProgress(totalSteps * 10);
    emit settingsChanged();
    emit refreshComplete();
    if (again && !refreshing)
        startRefresh();
}

// Raising the generation first makes this run's pending emits and queued finishes stale. The
// workers are ended from a copy of the set because endWorker removes from runningProcesses.
// refreshAgain is left as it is.
void KlvWuClass::abortRefresh()
{
    ++workerGeneration;
    const QList<KlvWuProcess*> running = runningProcesses.values();
    for (KlvWuProcess* process : running)
        endWorker(process);
    awaitedImport = nullptr;
    awaiting = ImportStage::None;
    awaitedFilters.clear();
    filtersRunning = processesRunning = displayProcessesRunning = 0;
    refreshing = false;
    processing = false;
}

void KlvWuClass::importProgressStage(QString stageName, int minimum, int maximum, int id)
{
    Q_UNUSED(id)
    importProgressStage(stageName, minimum, maximum);
}

void KlvWuClass::importProgressStage(QString stageName, int minimum, int maximum)
{
    stageMinimum = minimum;
    stageMaximum = maximum;
    emit stageChanged(stageName);
}

// Maps an import's progress onto the 10 units of the current step. For example, with progress 30,
// stageMaximum 200 and value 50: 50 / 200 * 10 + 30 = 32.5, which lround makes 33. Nothing is
// emitted while the stage maximum is 0 or less.
void KlvWuClass::importProgressChanged(int value)
{
    lastImportProgress = value;
    if (stageMaximum > 0)
        emit refreshProgress(int(std::lround(double(value) / stageMaximum * 10 + progress)));
}

// Saves the settings and each table's factors. It then reimports everything when asked to, or when
// overlayImportNeeded is set (startRefresh clears that flag). Otherwise it recomputes only from
// the data already loaded.
void KlvWuClass::applyConfigurationChange(bool reimport)
{
    if (settings) {
        settings->markWriteRequired();
        settings->save();
        settingsAwaited = false;
    }
    for (KlvWuTable* table : qAsConst(tables))
        table->saveFactors();
    if (overlayImportNeeded || reimport)
        startRefresh();
    else
        startProcessing();
}

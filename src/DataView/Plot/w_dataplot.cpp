/*
 * Runs the first half of a redraw and tracks its filter workers. refreshDisplayedData binds the
 * data set, adds secondary-period twins to the channel list and starts a worker thread for each
 * series that needs one. Each worker is tagged with its redraw cycle, and its finished signal
 * reaches RefreshDisplayedDataComplete, which joins it and starts any worker waiting on the same
 * series. The rebuild runs once the current cycle has nothing outstanding and no worker of any
 * cycle is still running.
 */
#include "w_dataplot.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_legendcontainer.h"
#include "Helper/workerthread.h"
#include "Widgets/plot.h"
#include "ui_w_dataplot.h"
#include "w_filterprogress.h"

#include <QDebug>
#include <QResizeEvent>
#include <QSignalMapper>
#include <QThread>

w_DataPlot::w_DataPlot(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataPlot)
    , doubleClickMapper(new QSignalMapper(this))
    , legendClickMapper(new QSignalMapper(this))
    , canvasDoubleClickMapper(new QSignalMapper(this))
{
    ui->setupUi(this);
}

w_DataPlot::~w_DataPlot()
{
    // Workers are joined before the plots go, so none reports back to a half-destroyed view.
    stopAllFilters();
    qDeleteAll(plots);
    delete ui;
}

void w_DataPlot::setDateRange(QDateTime from, QDateTime to, bool overlay, QDateTime overlayFrom,
                              QDateTime overlayTo)
{
    this->from = from;
    this->to = to;
    this->overlay = overlay;
    this->overlayFrom = overlayFrom;
    this->overlayTo = overlayTo;
}

TevSingleViewSettings* w_DataPlot::viewSettings() const
{
    return data ? data->viewSettings() : nullptr;
}

void w_DataPlot::refreshDisplayedData(TevData* dataSet)
{
    data = dataSet;
    if (!data)
        return;
    // The import object saves the settings of every displayed data set when
    // it closes.
    data->setDisplayed(true);
    TevSingleViewSettings* settings = viewSettings();
    if (!settings)
        return;
    // A new cycle makes reports from earlier redraws' workers release their thread without
    // counting toward this redraw.
    ++cycle;
    outstandingWorkers = 0;
    waitingSeries.clear();
    settings->save();
    addSecondaryPeriodChannels(settings);
    emit channelNamesChanged();
    settings->markWriteRequired();
    // A window left from an earlier redraw goes, so the first worker of this redraw opens a fresh
    // one.
    delete progress;
    rebuildPending = true;
    startWorkers(settings);
    // No worker was started, so the rebuild is tried at once, as if a worker had reported.
    if (outstandingWorkers == 0)
        RefreshDisplayedDataComplete(nullptr);
}

// Primary channels come first in the channel list, their twins after them.
// A twin follows its primary's filter settings; a plotted primary without a
// twin gets one on the top (secondary-period) axis.
void w_DataPlot::addSecondaryPeriodChannels(TevSingleViewSettings* settings)
{
    QList<PlottableSettings*>& channels = settings->channels();
    int primaryCount = 0;
    // Counts the leading non-overlay records, e.g. [A, B, A twin] gives 2; the scan relies on
    // primaries coming first.
    while (primaryCount < channels.size() && !channels.at(primaryCount)->overlay)
        ++primaryCount;
    QList<PlottableSettings*> twins;
    for (int j = 0; j < primaryCount; ++j) {
        PlottableSettings* primary = channels.at(j);
        const QString name = primary->channelName.toLower();
        bool hasTwin = false;
        // Names match case-insensitively, and every matching twin takes the primary's filter.
        for (int k = channels.size() - 1; k >= primaryCount; --k) {
            if (channels.at(k)->channelName.toLower() == name) {
                channels.at(k)->filter = primary->filter;
                hasTwin = true;
            }
        }
        // An unplotted primary (plotIndex 0 or less) gets no twin.
        if (hasTwin || primary->plotIndex <= 0)
            continue;
        // The twin keeps the primary's plot index, style and filter; twins are appended after the
        // loop so the scan above sees only earlier ones.
        auto* twin = new PlottableSettings(*primary);
        twin->xAxis = PlottableSettings::TopAxis;
        twin->overlay = true;
        twin->displayName = primary->channelName + QStringLiteral(" (Secondary Period)");
        twins.append(twin);
    }
    channels.append(twins);
}

// One worker per plotted series that needs processing. A series an earlier
// redraw's worker is still rewriting gets its worker once that one has
// reported, also when it needs no processing now: its worker then puts the
// range of its raw values back.
void w_DataPlot::startWorkers(TevSingleViewSettings* settings)
{
    QList<cTevPlotData*> seen;
    for (PlottableSettings* channel : settings->channels()) {
        // Twins are skipped because they name the same series as their primary.
        if (channel->plotIndex <= 0 || channel->overlay)
            continue;
        cTevPlotData* series = data->findPlotData(channel->channelName);
        // A series reached through two channel records gets one worker, with the first record's
        // filter.
        if (!series || seen.contains(series))
            continue;
        seen.append(series);
        series->setSettings(channel->filter);
        const bool busy = isBusy(series);
        if (!series->getSettings().isProcessed() && !busy)
            continue;
        showProgressWindow();
        // Waiting series count too, so the rebuild waits for their delayed workers.
        ++outstandingWorkers;
        if (busy)
            waitingSeries.append(series);
        else
            startFilter(series);
    }
}

void w_DataPlot::showProgressWindow()
{
    if (progress)
        return;
    progress = new w_filterProgress(this);
    progress->show();
    // The handler clears the pointer, so a closed window is recreated on the next redraw.
    connect(progress, &w_filterProgress::closed, this, &w_DataPlot::handle_filterProgressWindowClosed);
    connect(this, &w_DataPlot::closeFilterProgressWindow, progress, &QWidget::close);
}

bool w_DataPlot::isBusy(const cTevPlotData* series) const
{
    for (const RunningFilter& worker : running) {
        if (worker.filter->series() == series)
            return true;
    }
    return false;
}

void w_DataPlot::startFilter(cTevPlotData* series)
{
    auto* thread = new WorkerThread;
    auto* filter = new plotFilter(series, thread);
    filter->moveToThread(thread);
    // The filter lives on the worker thread, so runFilter runs there and its finished report
    // reaches this view as a queued call.
    connect(thread, &QThread::started, filter, &plotFilter::runFilter);
    connect(filter, &plotFilter::finished, this, &w_DataPlot::RefreshDisplayedDataComplete);
    running.append({filter, thread, cycle});
    thread->start(QThread::InheritPriority);
}

int w_DataPlot::releaseFilter(plotFilter* filter)
{
    for (int i = 0; i < running.size(); ++i) {
        if (running.at(i).filter != filter)
            continue;
        // Taken out of the list before joining, so isBusy no longer sees it; -1 when the filter is
        // not listed.
        const RunningFilter worker = running.takeAt(i);
        worker.thread->quit();
        WorkerThread::awaitEnd({worker.thread});
        delete worker.thread;
        delete worker.filter;
        return worker.cycle;
    }
    return -1;
}

void w_DataPlot::startWaitingFilter(cTevPlotData* series)
{
    // Only a series this redraw left waiting gets a worker here.
    if (waitingSeries.removeOne(series))
        startFilter(series);
}

// A worker's run cannot be cut short; closing the view waits for it.
void w_DataPlot::stopAllFilters()
{
    while (!running.isEmpty()) {
        plotFilter* filter = running.first().filter;
        // Disconnected first, so its report no longer reaches this view.
        disconnect(filter, nullptr, this, nullptr);
        releaseFilter(filter);
    }
    // Waiting series would never start once every worker is gone.
    waitingSeries.clear();
}

void w_DataPlot::RefreshDisplayedDataComplete(plotFilter* filterObject)
{
    if (filterObject) {
        cTevPlotData* series = filterObject->series();
        // The worker is released before the waiting one starts, so the series has one worker at a
        // time.
        const int filterCycle = releaseFilter(filterObject);
        startWaitingFilter(series);
        if (filterCycle == cycle && outstandingWorkers > 0)
            --outstandingWorkers;
    }
    TevSingleViewSettings* settings = viewSettings();
    if (!settings)
        return;
    bool built = true;
    // Example: redraw 1's worker on A still runs while redraw 2 needs none. Redraw 2 waits here,
    // and when A's worker reports (cycle 1, no count-down), running is empty and the rebuild
    // happens.
    if (rebuildPending && outstandingWorkers == 0 && running.isEmpty()) {
        rebuildPending = false;
        built = rebuild(settings);
    }
    if (built)
        updateCursor();
}

void w_DataPlot::handle_filterProgressWindowClosed()
{
    // Deferred, since this slot is reached from the window's own closed signal.
    if (progress)
        progress->deleteLater();
    progress = nullptr;
}

void w_DataPlot::resizeEvent(QResizeEvent* event)
{
    qDebug() << "resize";
    for (const PlotRecord* record : qAsConst(plots)) {
        record->legends->resizeEvent(event);
        // Each plot's time-label count follows the new width.
        fitTimeLabels(record->plot, event->size().width());
    }
    QFrame::resizeEvent(event);
}

w_filterProgress* w_DataPlot::progressWindow() const
{
    return progress;
}

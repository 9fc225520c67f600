// Showing a data set: its import, the channel rows, the filters and the
// display of their results.
#include "w_dataview.h"

#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevdataheader.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tablechannelselect.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "ui_w_dataview.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QScrollBar>
#include <algorithm>

namespace {
// The period code on which handle_importFinished and setDateRange both move the start of the range
// to the data set's first date, when that date is valid.
const int periodAllTime = 10;

// Builds a horizontal rule that starts hidden. rebuildChannelSelectors puts one under each channel
// row and keeps it in its own list, so that clearChannelSelectors deletes it together with the
// row.
QFrame* makeSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setBaseSize(20, 1);
    line->hide();
    return line;
}
} // namespace

// ---------------------------------------------------------------------------
// Showing a data set

void w_DataView::connectDataSet(TevData* data, bool on)
{
    // A null data set has no connections to make or remove.
    if (!data)
        return;
    if (!on) {
        // Removes every connection from this data set to the view, whatever the signal, so a set
        // that is no longer shown cannot drive the view any more.
        disconnect(data, nullptr, this, nullptr);
        return;
    }
    // The end of an import and the progress reports are queued, so their slots run later from this
    // object's event loop and never inside the emitter's own call.
    connect(data, &TevData::importFinished, this, &w_DataView::handle_importFinished, Qt::QueuedConnection);
    connect(data, &TevData::filterFinished, this, &w_DataView::handle_filterFinished);
    // The signals are overloaded, so QOverload picks the overload by its argument types; the pairs
    // below differ only in their number of arguments.
    connect(data, QOverload<int, int>::of(&TevData::progress), this,
            QOverload<int, int>::of(&w_DataView::handle_progress), Qt::QueuedConnection);
    connect(data, QOverload<QString, int, int, int>::of(&TevData::stage), this,
            QOverload<QString, int, int, int>::of(&w_DataView::handle_stage));
    // The data set's own workers (reading, filtering, plot series, export)
    // report on the first bar.
    connect(data, QOverload<int>::of(&TevData::progress), this, QOverload<int>::of(&w_DataView::handle_progress),
            Qt::QueuedConnection);
    connect(data, QOverload<QString, int, int>::of(&TevData::stage), this,
            QOverload<QString, int, int>::of(&w_DataView::handle_stage));
}

// Shows dataSet by starting its import. The end of the import comes back in handle_importFinished,
// which filters the data, and the filter result comes back in handle_filterFinished, which shows
// it. With null, the shown set is dropped and view type 0 goes back to the device pages. With
// reset, the set's data is emptied before the import.
void w_DataView::setDataSet(TevData* dataSet, bool reset)
{
    // The old set is disconnected first, so its late signals cannot reach the view once another
    // set is current.
    connectDataSet(currentData, false);
    if (!dataSet) {
        dropShownDataSet();
        endBusyWhenSettingsAvailable();
        if (widgetType == 0) {
            ui->frame_Left->show();
            ui->stackedWidget_AllData->setCurrentIndex(DV::stw_Data_SelectDevice);
            ui->stackedWidget_LeftFrame->setCurrentIndex(DV::stw_Left_ViewDevices);
        }
        return;
    }
    setBusy(true);
    // Only a set that was not already shown makes showFilteredData leave the selection lists; a
    // refresh of the same set leaves them in place.
    if (dataSet != currentData)
        listsGiveWay = true;
    currentData = dataSet;
    // A problem or notice from an earlier import must not be shown for this one.
    importProblemToShow.clear();
    importNoticeToShow.clear();
    if (reset)
        dataSet->clearData();
    dataSetShown = true;
    connectDataSet(dataSet, true);
    emit importingFile(true);
    QString message;
    // When startImport returns false, handle_importFinished is called directly, so the cycle of
    // filtering and showing still completes.
    if (!dataSet->startImport(&message, getEffectiveFromDate(), getEffectiveToDate(), nullptr))
        handle_importFinished();
}

// Forgets the shown data set everywhere it is held, before it may go.
void w_DataView::dropShownDataSet()
{
    // The table model and the plot's data are cleared before currentData is nulled, so neither
    // keeps a pointer to a set that may be deleted.
    connectDataSet(currentData, false);
    table->setModel(nullptr);
    if (plot->dataSet())
        plot->refreshDisplayedData(nullptr);
    dataSetShown = false;
    currentData = nullptr;
}

// Runs when an import ends. It refreshes the title, the channel rows, the header dates and the
// view settings, then collects the selection and starts one filter by column and date. The
// filter's result arrives in handle_filterFinished.
void w_DataView::handle_importFinished()
{
    emit importingFile(false);
    TevData* data = currentData;
    // The set may have been dropped before this queued call ran; then there is nothing to finish.
    if (!data)
        return;
    emit dataLocationSet(data->location());
    importProblemToShow = data->importProblem();
    // A notice is told once, and again only when it says something new.
    const QString notice = data->importNotice();
    // Notices are remembered per file name. If a file gives notice "X", it is shown the first
    // time. A re-import that gives "X" again shows nothing. One that gives "Y" shows "Y" once. An
    // empty notice is stored, but showFilteredData never shows an empty one.
    if (importNoticesShown.value(data->getFilename()) != notice) {
        importNoticesShown.insert(data->getFilename(), notice);
        importNoticeToShow = notice;
    }
    // A manually opened local file without settings gets new settings, loaded here, so that
    // takeOverViewSettings and writePlotNumbersToSettings have settings to work on.
    if (!data->viewSettings() && data->location() == DV::LocalManual) {
        attachViewSettings(data);
        data->viewSettings()->load();
    }
    updateCanEditPlot(data);
    // A narrow window cuts the title short; its tool tip keeps it whole. The
    // title holds the file's or the server's instrument name and comment.
    setElidedPlainLabelText(ui->lbl_Data_Title, data->getTitle());
    // The rows are rebuilt from the set's channel names before collectChannelSelection reads them,
    // a few lines below.
    rebuildChannelSelectors();
    fillHeaderDates(data);
    if (data->isDataLoaded()) {
        const QDateTime first = data->getFirstDate();
        const QDateTime last = data->getLastDate();
        // The container's custom range is set only when both ends are valid.
        if (first.isValid() && last.isValid())
            emit setCustomDateRange(first, last);
        takeOverViewSettings(data);
    }
    // Clears the stage display; the progress bar goes back to zero.
    handle_stage(QString(), 0, 1, 0);
    ui->progressBar_ImportProgress->setValue(0);
    collectChannelSelection();
    // For "all time" the start follows the data: if the first row is at 3 March, from becomes 3
    // March, whatever date was asked for.
    if (periodCode == periodAllTime && data->getFirstDate().isValid())
        from = data->getFirstDate();
    plot->setDateRange(from, to, overlay, overlayFrom, overlayTo);
    // The flag is set before the call, so a date change that arrives meanwhile is held back. A
    // false return means there is no run to wait for, so the flag is dropped and the results are
    // shown at once.
    filtering = true;
    if (!data->filterByColumnAndDate(tableChannelNames, plotChannelNames, plotNumbers, getEffectiveFromDate(),
                                     getEffectiveToDate())) {
        filtering = false;
        showFilteredData(false);
    }
    // The selection was collected just above from the same rows, so this call normally finds no
    // change and starts no second filter.
    applyChannelSelection();
    table->fitColumns();
}

void w_DataView::updateCanEditPlot(TevData* data)
{
    // A set counts as online only when its view settings carry a server id.
    const bool online = data->viewSettings() && data->viewSettings()->identity().hasServerId();
    // Plots may be edited for any set that is not online; online sets need admin level 3.
    setCanEditPlot(!online || importer->getAdminLevel() == 3);
}

void w_DataView::fillHeaderDates(TevData* data)
{
    // setModel gives the list a new selection model. The old one's connections to this view are
    // cut first, and the slot is then connected to the new one.
    if (QItemSelectionModel* old = ui->listView_Meta->selectionModel())
        old->disconnect(this);
    ui->listView_Meta->setModel(nullptr);
    headerDatesModel.setStringList(data->getChannelDateRanges());
    ui->listView_Meta->setModel(&headerDatesModel);
    connect(ui->listView_Meta->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { handle_headerSelectionChanged(selected); });
}

// Copies the stored "hide wrapped data" choice into the data set and into the button.
void w_DataView::takeOverViewSettings(TevData* data)
{
    TevSingleViewSettings* settings = data->viewSettings();
    if (!settings)
        return;
    // updateChannels is called before the settings are used here.
    settings->updateChannels();
    data->setHideWrappedData(settings->hideWrappedData());
    // The blocker stops setChecked from calling on_btn_HideWrappedData_toggled, which would mark
    // the settings for writing and filter the data a second time.
    const QSignalBlocker blocker(ui->btn_HideWrappedData);
    ui->btn_HideWrappedData->setChecked(settings->hideWrappedData());
}

void w_DataView::handle_Refresh()
{
    // Imports the same set again without clearing it; listsGiveWay stays as it was, because the
    // set has not changed.
    setDataSet(currentData, false);
}

void w_DataView::on_btn_RefreshInstrumentData_clicked()
{
    if (widgetType != 0)
        return;
    // The shown set's file name is kept, so handle_initialMetaImportFinished can select the same
    // set again once the lists have been reloaded.
    pendingSelectionKey = currentData ? currentData->getFilename() : QString();
    setDataSet(nullptr, false);
    // With a SQL connection, the lists are emptied and a login refresh is asked for; otherwise
    // every data set is reloaded locally.
    if (importer->isSqlConnected()) {
        instrumentModel->clear();
        viewsModel->clear();
        emit refreshSql();
    } else {
        reloadAllDataSets();
    }
}

// Starts again with the cloud data. The lists are emptied, any shown set is dropped and the SQL
// connection is closed. The list models are then set up for the current admin level and user id
// before every set is reloaded.
void w_DataView::resetCloudData()
{
    setBusy(true);
    instrumentModel->clear();
    viewsModel->clear();
    // setDataSet(nullptr) also brings back the device pages for an online set; dropShownDataSet
    // then covers a local set as well.
    if (currentData && currentData->location() == DV::OnlineSql)
        setDataSet(nullptr, false);
    dropShownDataSet();
    importer->closeSqlConnection();
    for (cTevInstrumentListModel* model : {instrumentModel, viewsModel}) {
        model->setListMode(importer->getAdminLevel());
        model->setFilterText(importer->getCachedUserId());
    }
    reloadAllDataSets();
}

// Runs when the metadata of all sets has been imported. It fills the views list with the combined
// views, keyed by their index in the importer's list. It then shows the right pages and restores
// the selection: view type 1 imports its current set again, and the others select the set
// remembered in pendingSelectionKey.
void w_DataView::handle_initialMetaImportFinished()
{
    emit dataLocationSet(DV::DataLocation(3));
    viewsModel->clear();
    const QList<TevData*> sets = importer->getDataSets();
    for (int i = 0; i < sets.size(); ++i) {
        if (sets.at(i)->location() == DV::CombinedView)
            viewsModel->addData(i, sets.at(i), false);
    }
    if (busy)
        endBusyWhenSettingsAvailable();
    if (widgetType == 0) {
        ui->frame_Left->show();
        if (!dataSetShown)
            ui->stackedWidget_AllData->setCurrentIndex(DV::stw_Data_SelectDevice);
        ui->stackedWidget_LeftFrame->setCurrentIndex(DV::stw_Left_ViewDevices);
    }
    instrumentModel->refreshRows();
    // layoutChanged makes the list views attached to these models read their rows again.
    emit instrumentModel->layoutChanged();
    emit viewsModel->layoutChanged();
    if (widgetType == 1) {
        setDataSet(currentData, false);
        return;
    }
    if (pendingSelectionKey.isEmpty())
        return;
    // Every set whose file name matches is shown in turn, so the last match is the one that stays.
    // The key is cleared whether or not a set matched.
    for (TevData* data : sets) {
        if (data->getFilename() == pendingSelectionKey)
            setDataSet(data, false);
    }
    pendingSelectionKey.clear();
}

// Choosing a line in the header list sets the range to the dates of that header's first and last
// rows, and turns the overlay off. Choices made while a filter runs are ignored.
void w_DataView::handle_headerSelectionChanged(QItemSelection selection)
{
    if (filtering || selection.indexes().isEmpty() || !currentData)
        return;
    const int row = selection.indexes().first().row();
    QDateTime first;
    QDateTime last;
    {
        // The lock is held across the header lookup and both row reads, so all of them come from
        // the same state of the data.
        QMutexLocker locker(currentData->dataMutex());
        const QList<TevDataHeader*>& headers = currentData->headers();
        // The list's rows come from getChannelDateRanges, so a row number may fall beyond the
        // header list.
        if (row >= headers.size())
            return;
        const TevDataHeader* header = headers.at(row);
        // A header without rows (last below first) gives no range.
        if (header->lastRow < header->firstRow)
            return;
        first = currentData->row(header->firstRow).getDateTime();
        last = currentData->row(header->lastRow).getDateTime();
    }
    setDateRange(first, last, QDateTime(), QDateTime());
    setOverlayToggled(false);
}

// Copies each non-overlay channel's display name from the view settings to every row of the same
// name, in both lists; the names are compared without regard to case.
void w_DataView::updateRhsList()
{
    if (!currentData || !currentData->viewSettings())
        return;
    for (const PlottableSettings* channel : currentData->viewSettings()->channels()) {
        if (channel->overlay)
            continue;
        for (w_TableChannelSelect* row : qAsConst(tableSelectors)) {
            if (row->channelName().compare(channel->channelName, Qt::CaseInsensitive) == 0)
                row->setDisplayText(channel->displayName);
        }
        for (w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
            if (row->channelName().compare(channel->channelName, Qt::CaseInsensitive) == 0)
                row->setDisplayText(channel->displayName);
        }
    }
}

// ---------------------------------------------------------------------------
// Channel rows and the selection

void w_DataView::clearChannelSelectors()
{
    // Deletes the row and rule widgets, then empties the lists, so that no list keeps pointers to
    // deleted widgets.
    qDeleteAll(tableSelectors);
    qDeleteAll(plotSelectors);
    qDeleteAll(tableSeparators);
    qDeleteAll(plotSeparators);
    tableSelectors.clear();
    plotSelectors.clear();
    tableSeparators.clear();
    plotSeparators.clear();
}

// Rebuilds both lists of channel rows. The stored selection is read under the metadata lock and
// the channel names under the data lock; each lock is taken on its own. The loop runs backwards
// and inserts at the top, so the rows end in name order. For names A, B, C, C goes in first, then
// B above it, then A on top; each row sits above its rule.
void w_DataView::rebuildChannelSelectors()
{
    clearChannelSelectors();
    bool channelsSet = false;
    QStringList storedPlot;
    QList<int> storedNumbers;
    QStringList storedTable;
    {
        QMutexLocker locker(currentData->metadataMutex());
        if (const TevDataMeta* meta = currentData->meta()) {
            channelsSet = meta->channelsSet;
            storedPlot = meta->plotChannels;
            storedNumbers = meta->axisNumbers;
            storedTable = meta->tableChannels;
        }
    }
    QStringList names;
    {
        QMutexLocker locker(currentData->dataMutex());
        names = currentData->channelNames();
    }
    for (int i = names.size() - 1; i >= 0; --i) {
        const QString& name = names.at(i);
        auto* tableRow = new w_TableChannelSelect(name, QString(), this);
        auto* plotRow = new w_PlotChannelSelect(name, QString(), this);
        // Without a stored selection, every channel is ticked for both the table and the plot. The
        // table lookup is case-sensitive, the plot lookup is not.
        tableRow->handle_SetTableChecked(!channelsSet || storedTable.contains(name));
        bool plotted = !channelsSet;
        if (channelsSet && storedPlot.contains(name, Qt::CaseInsensitive)) {
            plotted = true;
            // indexOf is case-sensitive, so a name that matched only without case gives k = -1 and
            // keeps its default axis. The bound check also covers a list of numbers shorter than
            // the list of names.
            const int k = storedPlot.indexOf(name);
            if (k >= 0 && k < storedNumbers.size())
                plotRow->handle_SetAxisNumber(storedNumbers.at(k));
        }
        plotRow->handle_SetPlotChecked(plotted);
        QFrame* tableLine = makeSeparator(this);
        QFrame* plotLine = makeSeparator(this);
        ui->vLay_Checkboxes_Table->insertWidget(0, tableLine);
        ui->vLay_Checkboxes_Table->insertWidget(0, tableRow);
        ui->vLay_Checkboxes_Plot->insertWidget(0, plotLine);
        ui->vLay_Checkboxes_Plot->insertWidget(0, plotRow);
        tableSelectors.prepend(tableRow);
        tableSeparators.prepend(tableLine);
        plotSelectors.prepend(plotRow);
        plotSeparators.prepend(plotLine);
        connect(plotRow, &w_PlotChannelSelect::axisChanged, this, &w_DataView::handle_maxAxisChanged);
    }
    // Sets the first axis limit for the new rows.
    handle_maxAxisChanged(0);
}

// A new plot opens only when a channel leaves a plot that holds more than
// one.
void w_DataView::handle_maxAxisChanged(int)
{
    // Finds the highest axis in use and counts the rows on it. Axes 1, 1, 2 give highest 2 with
    // one row, so the limit stays 2. Axes 1, 2, 2 give a limit of 3. With every row on 0 and two
    // rows or more, the limit is 1.
    int highest = 0;
    int holding = 0;
    for (const w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
        const int axis = row->getAxis();
        if (axis > highest) {
            highest = axis;
            holding = 0;
        }
        if (axis == highest)
            ++holding;
    }
    const int limit = holding > 1 ? highest + 1 : highest;
    for (w_PlotChannelSelect* row : qAsConst(plotSelectors))
        row->handle_UpdateMaxAxis(limit);
}

// Renumbers the axes in use to 1..n in their sorted order and keeps 0 as 0. Axes 2, 5, 5, 0 give
// the map {0:0, 2:1, 5:2}, so the rows become 1, 2, 2, 0.
void w_DataView::compactPlotNumbers()
{
    QList<int> used;
    for (const w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
        const int axis = row->getAxis();
        if (axis > 0 && !used.contains(axis))
            used.append(axis);
    }
    std::sort(used.begin(), used.end());
    QMap<int, int> map{{0, 0}};
    for (int i = 0; i < used.size(); ++i)
        map.insert(used.at(i), i + 1);
    for (w_PlotChannelSelect* row : qAsConst(plotSelectors))
        row->remapAxis(map);
}

// Reads the rows into the three selection lists, in row order, and reports whether anything
// differs from the last lists. Compacting first means compacted numbers are the ones compared.
bool w_DataView::collectChannelSelection()
{
    compactPlotNumbers();
    QStringList newPlot;
    QList<int> newNumbers;
    QStringList newTable;
    for (const w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
        if (row->getAxis() > 0) {
            newPlot.append(row->channelName());
            newNumbers.append(row->getAxis());
        }
    }
    for (const w_TableChannelSelect* row : qAsConst(tableSelectors)) {
        if (row->isChecked())
            newTable.append(row->channelName());
    }
    const bool changed = newPlot != plotChannelNames || newNumbers != plotNumbers || newTable != tableChannelNames;
    plotChannelNames = newPlot;
    plotNumbers = newNumbers;
    tableChannelNames = newTable;
    return changed;
}

bool w_DataView::applyChannelSelection()
{
    handle_stage(QStringLiteral("Filtering by channel..."), 0, 0, 0);
    ui->progressBar_ImportProgress->setValue(0);
    setBusy(true);
    // Nothing shown, or a selection that has not changed, starts no filter and ends the busy
    // state.
    if (!dataSetShown || !currentData || !collectChannelSelection()) {
        setBusy(false);
        return false;
    }
    filtering = true;
    if (!currentData->filterByColumn(tableChannelNames, plotChannelNames, plotNumbers)) {
        filtering = false;
        showFilteredData(false);
    }
    return true;
}

void w_DataView::on_btn_Channel_Ok_clicked()
{
    hideChannelPanel();
    applyChannelSelection();
}

// ---------------------------------------------------------------------------
// Dates and filter results

void w_DataView::handle_DateFiltered(QDateTime fromDate, QDateTime toDate, int range, QDateTime fromDateOverlay,
                                     QDateTime toDateOverlay)
{
    // A change that arrives while a filter runs is kept and applied when it
    // has finished, so the shown data follows the last period chosen.
    if (filtering) {
        // Only the latest change is kept; a new one replaces any change still waiting.
        pendingDateChange.reset(new PendingDateChange{fromDate, toDate, range, fromDateOverlay, toDateOverlay});
        return;
    }
    setBusy(true);
    // periodCode is stored before setDateRange, which reads it for the "all time" start.
    periodCode = range;
    setDateRange(fromDate, toDate, fromDateOverlay, toDateOverlay);
    updatePeriodLabel();
}

// Stores the new range and brings the shown data into line with it. It returns true only when an
// import or a filter has been started. Before initialisation it only stores the range. A range
// equal to the shown one does nothing.
bool w_DataView::setDateRange(const QDateTime& newFrom, const QDateTime& newTo, const QDateTime& newOverlayFrom,
                              const QDateTime& newOverlayTo)
{
    if (initialised) {
        handle_stage(QStringLiteral("Filtering by time..."), 0, 0, 0);
        ui->progressBar_ImportProgress->setValue(0);
        setBusy(true);
        if (dataSetShown && newFrom == from && newTo == to && newOverlayFrom == overlayFrom
            && newOverlayTo == overlayTo) {
            setBusy(false);
            return false;
        }
    }
    // For "all time" the start is the data set's first date instead of newFrom.
    from = currentData && periodCode == periodAllTime && currentData->getFirstDate().isValid()
        ? currentData->getFirstDate()
        : newFrom;
    to = newTo;
    overlayFrom = newOverlayFrom;
    overlayTo = newOverlayTo;
    if (!initialised)
        return false;
    if (!dataSetShown || !currentData) {
        setBusy(false);
        return false;
    }
    // Any set that is neither a local repository file nor a manually opened file is imported
    // again, and startImport takes the effective dates. The local sets are filtered in memory.
    if (currentData->location() != DV::LocalRepository && currentData->location() != DV::LocalManual) {
        setDataSet(currentData, false);
        return true;
    }
    refilterShownDataSet();
    return true;
}

// Filters the shown set by the current dates and sets the plot's range to match. It dereferences
// currentData, so callers check it first.
void w_DataView::refilterShownDataSet()
{
    plot->setDateRange(from, to, overlay, overlayFrom, overlayTo);
    filtering = true;
    if (!currentData->filterByDate(getEffectiveFromDate(), getEffectiveToDate())) {
        filtering = false;
        showFilteredData(false);
    }
}

void w_DataView::setOverlayToggled(bool toggled)
{
    // Turning the overlay on imports the set again for its dates; turning it off only draws the
    // plot again from the data already held.
    if (toggled == overlay)
        return;
    overlay = toggled;
    emit overlayToggled(toggled);
    if (toggled) {
        setDataSet(currentData, false);
        return;
    }
    plot->setDateRange(from, to, false, overlayFrom, overlayTo);
    plot->refreshDisplayedData(currentData);
}

void w_DataView::on_btn_HideWrappedData_toggled(bool checked)
{
    // An unchanged state does nothing, which also stops a second refilter.
    if (!currentData || currentData->hideWrappedData() == checked)
        return;
    currentData->setHideWrappedData(checked);
    setBusy(true);
    if (TevSingleViewSettings* settings = currentData->viewSettings()) {
        // The choice is stored in the view settings and marked for writing, so it is kept for the
        // next time the set is opened.
        settings->setHideWrappedData(checked);
        settings->markWriteRequired();
    }
    refilterShownDataSet();
}

void w_DataView::handle_filterFinished()
{
    filtering = false;
    showFilteredData(false);
    if (!pendingDateChange)
        return;
    // The change is copied and the pointer cleared before the replay. The replayed call then
    // starts with nothing waiting, and a change it stores later is not wiped out afterwards.
    const PendingDateChange change = *pendingDateChange;
    pendingDateChange.reset();
    handle_DateFiltered(change.from, change.to, change.range, change.overlayFrom, change.overlayTo);
}

void w_DataView::on_btn_RefreshPlot_clicked()
{
    showFilteredData(true);
}

// Writes the current plot numbers into the view settings. Every channel's plotIndex is cleared,
// and each selected channel then gets its number. The list of plots is then resized to the highest
// number: the numbers 1, 2, 2 leave two plots. It needs currentData to be non-null.
void w_DataView::writePlotNumbersToSettings()
{
    TevSingleViewSettings* settings = currentData->viewSettings();
    if (!settings)
        return;
    for (PlottableSettings* channel : settings->channels())
        channel->plotIndex = 0;
    int highest = 0;
    for (int i = 0; i < plotChannelNames.size(); ++i) {
        for (PlottableSettings* channel : settings->channels()) {
            if (channel->channelName.compare(plotChannelNames.at(i), Qt::CaseInsensitive) == 0)
                channel->plotIndex = plotNumbers.value(i);
        }
        highest = qMax(highest, plotNumbers.value(i));
    }
    QList<PlotSettings>& plots = settings->plots();
    while (plots.size() < highest)
        plots.append(PlotSettings());
    while (plots.size() > highest)
        plots.removeLast();
}

// Shows the filter result in the table (unless plotOnly) and in the plot, then picks the data page
// or the no-data page. It then gives any waiting warnings and notices. It always returns false.
bool w_DataView::showFilteredData(bool plotOnly)
{
    setBusy(true);
    if (!currentData)
        return false;
    if (!plotOnly) {
        // The table first lets go of the model, then takes it again, so it reads the result in
        // full.
        table->setModel(nullptr);
        table->setModel(currentData->tableModel());
        table->fitColumns();
        table->scrollToBottom();
    }
    writePlotNumbersToSettings();
    plot->refreshDisplayedData(currentData);
    updateRhsList();
    bool empty = false;
    {
        QMutexLocker locker(currentData->dataMutex());
        empty = currentData->filteredRows().isEmpty();
    }
    if (empty) {
        explainNoData();
        setDisplayNoDataAvailable();
    } else {
        // The lists give way to a data set chosen from them; a new period
        // or channel choice leaves them as the user has them.
        if (listsGiveWay)
            setDisplaySelectInstrument(false);
        setDisplayData();
    }
    listsGiveWay = false;
    // The missing-sources warning applies only to combined views and is given on every call while
    // sources are missing.
    auto* view = qobject_cast<TevCombined*>(currentData);
    if (view && !view->getMissingSources().isEmpty())
        Prompt::current()->message(this, QMessageBox::Warning, QStringLiteral("Data is unavailable"),
                                   QStringLiteral("Could not access all information in %1 as there is no access to %2")
                                       .arg(view->getInstrumentName(), view->getMissingSources()),
                                   QMessageBox::Ok, QMessageBox::Ok);
    if (!importProblemToShow.isEmpty()) {
        // The problem is cleared before the prompt, so a later call finds it empty and it is shown
        // once.
        const QString problem = importProblemToShow;
        importProblemToShow.clear();
        Prompt::current()->message(this, QMessageBox::Warning, QStringLiteral("File not read to its end"), problem,
                                   QMessageBox::Ok, QMessageBox::Ok);
    }
    if (!importNoticeToShow.isEmpty()) {
        const QString notice = importNoticeToShow;
        importNoticeToShow.clear();
        Prompt::current()->message(this, QMessageBox::Information, QStringLiteral("Clock change"), notice,
                                   QMessageBox::Ok, QMessageBox::Ok);
    }
    return false;
}

// The no-data page says when the file itself is the reason: rows without a
// valid date and time are in no period at all.
void w_DataView::explainNoData()
{
    int rows = 0;
    int undated = 0;
    // Only CSV sets are counted. For any other set both counts stay 0, and the standard text is
    // used.
    if (auto* file = qobject_cast<TevCsv*>(currentData)) {
        QMutexLocker locker(file->dataMutex());
        const TevRowStore& store = file->rows();
        undated = file->undatedRowCount();
        // rows counts the stored rows plus those dropped as undated when the file was read; the
        // loop then adds the stored rows without a time. With 8 stored rows, 2 of them without a
        // time, and 2 dropped, rows is 10 and undated is 4, which gives "4 of 10".
        rows = store.size() + undated;
        for (int r = 0; r < store.size(); ++r)
            undated += store.hasTime(r) ? 0 : 1;
    }
    // %L gives the number in the locale's grouping; a count of one takes the singular form.
    const auto rowCount = [](int count) {
        return (count == 1 ? QStringLiteral("%L1 row") : QStringLiteral("%L1 rows")).arg(count);
    };
    QString text = noDataText;
    // When every row is undated (say 0 stored and 5 dropped), the whole message is replaced,
    // instead of a line being added to it.
    if (undated > 0 && undated == rows)
        text = QStringLiteral("There is no data to show: none of the rows of this file has a valid date and time "
                              "(%1 read).")
                   .arg(rowCount(rows));
    else if (undated > 0)
        text += QStringLiteral("\nRows of this file without a valid date and time, never shown: %L1 of %L2.")
                    .arg(undated)
                    .arg(rows);
    ui->lbl_NoData->setText(text);
}

// ---------------------------------------------------------------------------
// Exports

void w_DataView::exportImages()
{
    // The directory is passed by pointer, so the plot can both start from it and change it.
    plot->exportImages(&lastExportDirectory);
}

void w_DataView::exportCopy()
{
    if (currentData)
        saveCopyOfFile(currentData->getFilename(), currentData->name());
}

// Display states of the data view: the wait page, the pages of the data
// area and the left panel, the table and plot arrangements, the channel
// panel, progress, the period label, the plot modes and the keys.
#include "w_dataview.h"

#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tablechannelselect.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/plaintext.h"
#include "ui_w_dataview.h"

#include <QKeyEvent>
#include <QMutexLocker>

namespace {
// Weekday, day, abbreviated month and four-digit year, used for each day shown in the period
// label.
const char* const dayFormat = "ddd dd MMM yyyy";
} // namespace

// Returns early when the state is unchanged, so repeated calls neither switch pages again nor tell
// the container again.
void w_DataView::setBusy(bool on)
{
    if (busy == on)
        return;
    busy = on;
    if (container)
        container->setWait(on);
    if (on) {
        ui->stackedWidget_MainOrPleaseWait->setCurrentIndex(DV::stw_Main_Wait);
    } else {
        ui->stackedWidget_MainOrPleaseWait->setCurrentIndex(DV::stw_Main_Main);
        // The second progress frame, which a stage with a non-zero id shows, is hidden whenever
        // the wait ends.
        ui->frame_SecondProgress->hide();
    }
}

// Work that ends while the store is away (also for its own writes, which
// change no stored view) leaves the wait to the store's return: the view
// then ends it, whatever made the store go away.
void w_DataView::endBusyWhenSettingsAvailable()
{
    if (settingsAvailable)
        setBusy(false);
    else
        waitingForSettings = true;
}

void w_DataView::setDisplayData()
{
    setBusy(false);
    // With no data set shown only the wait ends; the data area keeps whatever page it had.
    if (!dataSetShown)
        return;
    if (container)
        container->setDataAvailable(true);
    ui->stackedWidget_AllData->setCurrentIndex(DV::stw_Data_Data);
}

void w_DataView::setDisplayNoDataAvailable()
{
    setBusy(false);
    // The channel panel closes, since there are no channels to choose from.
    hideChannelPanel();
    ui->stackedWidget_AllData->setCurrentIndex(DV::stw_Data_NoDataMessage);
    if (container)
        container->setDataAvailable(false);
}

void w_DataView::setDisplaySelectInstrument(bool show)
{
    // Hiding keeps the left frame open when a local repository or manual file is shown with its
    // header dates page up, so those dates stay in view; in every other case the frame hides.
    if (!show) {
        const bool instrumentFile = currentData
            && (currentData->location() == DV::LocalRepository || currentData->location() == DV::LocalManual);
        if (!(instrumentFile && ui->stackedWidget_LeftFrame->currentIndex() == DV::stw_Left_Meta))
            ui->frame_Left->hide();
        return;
    }
    // Showing the lists ends the wait, or leaves it for the settings store's return.
    endBusyWhenSettingsAvailable();
    // Only widget type 0 shows the lists; other types stop once the wait is handled.
    if (widgetType != 0)
        return;
    ui->frame_Left->show();
    // The select-device page replaces the data area only when nothing is shown; a shown data set
    // stays visible beside the lists.
    if (!dataSetShown)
        ui->stackedWidget_AllData->setCurrentIndex(DV::stw_Data_SelectDevice);
    ui->stackedWidget_LeftFrame->setCurrentIndex(DV::stw_Left_ViewDevices);
}

void w_DataView::setDisplaySelectHeaders(bool show)
{
    // A new period takes the header dates away; the lists, when the user
    // has them open, stay.
    if (!show) {
        ui->frame_ShowHeaders->hide();
        if (ui->stackedWidget_LeftFrame->currentIndex() == DV::stw_Left_Meta)
            ui->frame_Left->hide();
        return;
    }
    // Showing the headers does the same as clicking the show-headers button.
    on_pbtn_ShowHeaders_clicked();
}

void w_DataView::on_pbtn_ShowHeaders_clicked()
{
    setBusy(false);
    ui->frame_Left->show();
    ui->stackedWidget_LeftFrame->setCurrentIndex(DV::stw_Left_Meta);
    // That button is hidden while the headers are open and comes back when they are hidden again.
    ui->frame_ShowHeaders->hide();
}

void w_DataView::on_pbtn_HideHeaders_clicked()
{
    ui->frame_Left->hide();
    ui->frame_ShowHeaders->show();
}

// ---------------------------------------------------------------------------
// Table and plots

void w_DataView::applyPlotArrangement(bool showPlot)
{
    // Three arrangements follow: plot hidden gives the table alone; plot shown and maximised hides
    // the table and the plot toolbar; plot shown and not maximised shows table, plot and toolbar.
    // A hidden plot leaves the toolbar as it was.
    if (container)
        container->setPlotButton(showPlot, plotMaximised);
    ui->frame_TableView->setVisible(!showPlot || !plotMaximised);
    ui->frame_Plot->setVisible(showPlot);
    if (showPlot)
        ui->frame_PlotToolbar->setVisible(!plotMaximised);
}

DV::DataDisplayFrameState w_DataView::displayFrameState() const
{
    // Read from the frames' hidden flags rather than from plotMaximised, so it reports the
    // arrangement actually applied.
    if (ui->frame_Plot->isHidden())
        return DV::dfs_TableOnly;
    return ui->frame_TableView->isHidden() ? DV::dfs_PlotsMaximised : DV::dfs_TableAndPlots;
}

void w_DataView::setDisplayPlotState(bool showPlot)
{
    // Keeps the current maximised setting.
    applyPlotArrangement(showPlot);
}

void w_DataView::setDisplayPlotState(bool showPlot, bool maximisePlot)
{
    plotMaximised = maximisePlot;
    applyPlotArrangement(showPlot);
}

void w_DataView::setDisplayPlotState()
{
    // Toggles the plot: a hidden plot is shown, a shown one is hidden.
    applyPlotArrangement(ui->frame_Plot->isHidden());
}

void w_DataView::on_btn_TogglePlotSize_clicked()
{
    plotMaximised = !plotMaximised;
    // Changing the size always shows the plot.
    applyPlotArrangement(true);
}

// ---------------------------------------------------------------------------
// Channel panel

void w_DataView::hideChannelPanel()
{
    ui->frame_Channels->hide();
    // The container's channel button gets true when the panel closes and false when it opens.
    if (container)
        container->setChannelDisplayButton(true);
}

void w_DataView::setDisplayChannels(bool show)
{
    if (!show) {
        hideChannelPanel();
        return;
    }
    // The panel opens only with a data set shown, but the container's button is switched either
    // way.
    if (dataSetShown)
        ui->frame_Channels->show();
    if (container)
        container->setChannelDisplayButton(false);
}

void w_DataView::setDisplayChannels()
{
    setDisplayChannels(ui->frame_Channels->isHidden());
}

void w_DataView::on_btn_Channel_Cancel_clicked()
{
    hideChannelPanel();
}

void w_DataView::handle_ChannelCheckboxChanged(bool checked)
{
    // The check-all box acts on whichever tab is open and only on rows that are not hidden; hidden
    // rows keep their state.
    const bool plotTab = ui->tabWidget_Channels->currentWidget() == ui->tab_PlotCheck;
    if (plotTab) {
        for (w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
            if (!row->isHidden())
                row->handle_SetPlotChecked(checked);
        }
        return;
    }
    for (w_TableChannelSelect* row : qAsConst(tableSelectors)) {
        if (!row->isHidden())
            row->handle_SetTableChecked(checked);
    }
}

void w_DataView::handle_ChannelChannelChaned(int channel)
{
    // Axis numbers belong to the plot tab only; on the table tab the change is ignored.
    if (ui->tabWidget_Channels->currentWidget() != ui->tab_PlotCheck)
        return;
    for (w_PlotChannelSelect* row : qAsConst(plotSelectors)) {
        if (!row->isHidden())
            row->handle_SetAxisNumber(channel);
    }
}

// ---------------------------------------------------------------------------
// Progress

void w_DataView::handle_progress(int portion, int id)
{
    (id != 0 ? ui->progressBar_ImportProgress_2 : ui->progressBar_ImportProgress)->setValue(portion);
}

void w_DataView::handle_progress(int portion)
{
    // The form without an id drives the first progress bar.
    handle_progress(portion, 0);
}

// A stage names the data set it reads: serials and names from a file or the
// cloud account, shown as written.
void w_DataView::handle_stage(QString stageName, int minimum, int maximum, int id)
{
    emit writeLog(QStringLiteral("DataView stage: %1").arg(stageName), 0);
    // A non-zero id drives the second bar and shows its frame; setBusy(false) hides that frame
    // again.
    if (id != 0) {
        ui->frame_SecondProgress->show();
        ui->progressBar_ImportProgress_2->setRange(minimum, maximum);
        setPlainLabelText(ui->label_ImportProgressText_2, stageName);
        return;
    }
    ui->progressBar_ImportProgress->setRange(minimum, maximum);
    setPlainLabelText(ui->label_ImportProgressText, stageName);
}

void w_DataView::handle_stage(QString stageName, int minimum, int maximum)
{
    handle_stage(stageName, minimum, maximum, 0);
}

void w_DataView::handle_settingsAction(QString action)
{
    // Settings actions are shown as a stage only while the store is away; a range of 0 to 0 turns
    // the first bar into a busy indicator.
    if (!settingsAvailable)
        handle_stage(action, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Period

void w_DataView::updatePeriodLabel()
{
    // Days are shown in local time.
    const auto day = [](const QDateTime& when) { return when.toLocalTime().toString(QLatin1String(dayFormat)); };
    const QString span = day(from) + QStringLiteral(" to ") + day(to);
    QString text;
    // periodCode chooses the label: 10 reads All time, and any value not listed, such as the -1
    // that setDateRangeCurrent passes, reads Custom Period. Code 2, for example, gives "7 days: "
    // followed by the start and end days.
    switch (periodCode) {
    case 1: text = QStringLiteral("Day: ") + day(from); break;
    case 2: text = QStringLiteral("7 days: ") + span; break;
    case 3: text = QStringLiteral("14 days: ") + span; break;
    case 4: text = QStringLiteral("30 days: ") + span; break;
    case 5: text = QStringLiteral("365 days: ") + span; break;
    case 6: text = QStringLiteral("Week: ") + span; break;
    case 7: text = QStringLiteral("Fortnight: ") + span; break;
    // Month and year labels show only the month or the year of the start.
    case 8: text = QStringLiteral("Month: ") + from.toLocalTime().toString(QStringLiteral("MMM yyyy")); break;
    case 9: text = QStringLiteral("Year: ") + from.toLocalTime().toString(QStringLiteral("yyyy")); break;
    case 10: text = QStringLiteral("All time"); break;
    default: text = QStringLiteral("Custom Period"); break;
    }
    ui->lbl_DisplayedPeriod->setText(text);
}

QDateTime w_DataView::getEffectiveFromDate() const
{
    // With the overlay on, the earlier of the two starts wins: a range starting on day 10 with an
    // overlay starting on day 3 gives day 3.
    return overlay && overlayFrom < from ? overlayFrom : from;
}

QDateTime w_DataView::getEffectiveToDate() const
{
    // With the overlay on, the later of the two ends wins; equal ends give overlayTo, which is the
    // same instant.
    return overlay && !(overlayTo < to) ? overlayTo : to;
}

// ---------------------------------------------------------------------------
// Plot modes

void w_DataView::on_btn_EnablePicker_toggled(bool checked)
{
    plot->setPickerEnabled(checked);
}

void w_DataView::on_btn_EnableAnnotation_toggled(bool checked)
{
    plot->setAnnotationMode(checked);
    // Annotation and mark-time exclude each other: checking one unchecks the other, whose toggled
    // handler then turns its plot mode off.
    if (checked)
        ui->btn_EnableMarkTime->setChecked(false);
}

void w_DataView::on_btn_EnableMarkTime_toggled(bool checked)
{
    plot->setMarkTimeMode(checked);
    if (checked)
        ui->btn_EnableAnnotation->setChecked(false);
}

void w_DataView::setCanEditPlot(bool editable)
{
    // Returns early when nothing changes, so canEditPlotChanged is emitted only on a real change.
    if (editable == canEditPlot)
        return;
    canEditPlot = editable;
    // Only the annotation, mark-time and hide-wrapped-data buttons are locked; the picker button
    // stays enabled.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->btn_EnableAnnotation),
                                    static_cast<QAbstractButton*>(ui->btn_EnableMarkTime),
                                    static_cast<QAbstractButton*>(ui->btn_HideWrappedData)})
        button->setEnabled(editable);
    emit canEditPlotChanged(editable);
}

// ---------------------------------------------------------------------------
// Keys

bool w_DataView::handleAltKey(int key)
{
    // Alt+comma steps back a period, Alt+period steps forward and Alt+slash keeps the current
    // range as a custom one; any other key is reported as not handled.
    switch (key) {
    case Qt::Key_Comma: reverseDateRange(); return true;
    case Qt::Key_Period: forwardDateRange(); return true;
    case Qt::Key_Slash: setDateRangeCurrent(); return true;
    default: return false;
    }
}

void w_DataView::keyPress(QKeyEvent* e)
{
    // The flag marks a key handed back by the container, so keyPressEvent acts on it rather than
    // only passing it on.
    forwardedKey = true;
    keyPressEvent(e);
    forwardedKey = false;
}

// A key that reaches the view directly goes on up to the container, which
// hands it back (actOnKey): handling it here as well would act on it twice.
void w_DataView::keyPressEvent(QKeyEvent* e)
{
    if (forwardedKey)
        actOnKey(e);
    // The base class runs in both cases and passes the key on up to the parent.
    QFrame::keyPressEvent(e);
}

// While the wait page shows, a worker may hold the data set: a key that
// reached the hidden view would wait for it with the window frozen, and a
// Cancel clicked meanwhile would come too late. Escape stops a running
// export, as its Cancel button does.
bool w_DataView::actOnKey(QKeyEvent* e)
{
    // While busy, only Escape during an export is acted on; every other key is reported as not
    // handled.
    if (busy) {
        if (e->key() != Qt::Key_Escape || !exportingData)
            return false;
        on_btn_CancelExport_clicked();
        return true;
    }
    const bool channelsShown = !ui->frame_Channels->isHidden();
    // Escape closes the channel panel first. Otherwise it hides the open lists, but only when the
    // shown data set has filtered rows, so the user is not left looking at an empty data area.
    if (e->key() == Qt::Key_Escape) {
        if (channelsShown) {
            hideChannelPanel();
            return true;
        }
        if (ui->frame_Left->isHidden() || !currentData || !dataSetShown)
            return false;
        bool rows = false;
        {
            // The data set's mutex is held only for the row check, since a worker may be using the
            // data set.
            QMutexLocker locker(currentData->dataMutex());
            rows = !currentData->filteredRows().isEmpty();
        }
        if (rows)
            setDisplaySelectInstrument(false);
        return rows;
    }
    // Return closes the panel before applying the channel choices, so the panel is closed whether
    // or not the selection is applied.
    if (e->key() == Qt::Key_Return && channelsShown) {
        hideChannelPanel();
        applyChannelSelection();
        return true;
    }
    // Alt keys are checked last, so Escape and Return keep priority even with Alt held down.
    if (e->modifiers() & Qt::AltModifier)
        return handleAltKey(e->key());
    return false;
}

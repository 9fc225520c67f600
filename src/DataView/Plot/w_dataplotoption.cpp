/*
 * Edits one plot's settings in a dialog that works on a copy. The constructor copies the settings
 * into working, hands both to the channel and marker panels, fills the controls from working and
 * opens the requested tab. Each control's slot writes its value straight into working. Slots whose
 * choice changes what other controls allow then reload that group from working. OK copies working
 * back into the plot's settings only when the dialog is editable, and the panels' updateSelected
 * runs on the dialog's accepted signal.
 */
#include "w_dataplotoption.h"

#include "ui_w_dataplotoption.h"
#include "w_dataplotchanneloption.h"
#include "w_dataplotmarkeroption.h"

#include <QSignalBlocker>
#include <limits>

namespace {
// Index of the time-axis tab as laid out; the other three index the tab widget after the
// constructor removes it, so the channel tab moves to 1 and markers to 2.
constexpr int timeAxisTab = 1;
constexpr int plotOptionsTab = 0;
constexpr int channelTab = 1;
constexpr int markersTab = 2;
// Open end of a spin box range, so each bound is limited only by the other one.
constexpr double unbounded = std::numeric_limits<double>::infinity();
} // namespace

w_DataPlotOption::w_DataPlotOption(int page, PlotSettings* settings, bool editable, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_DataPlotOption)
    , settings(settings)
    , working(*settings)
    , editable(editable)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Customise plot"));
    // The panels get the address of working, a member that lives as long as the dialog, so their
    // edits land in the copy OK stores. They are made before loadControls, which calls setEditable
    // on them.
    channelPanel = new w_DataPlotChannelOption(settings, &working, this);
    connect(this, &QDialog::accepted, channelPanel, &w_DataPlotChannelOption::updateSelected);
    ui->vlay_Channel->addWidget(channelPanel);
    markerPanel = new w_DataPlotMarkerOption(settings, &working, this);
    connect(this, &QDialog::accepted, markerPanel, &w_DataPlotMarkerOption::updateSelected);
    ui->vlay_Markers->addWidget(markerPanel);
    ui->chkbx_showGridLines->setCheckable(true);
    ui->chkbx_showGridLines->setTristate(false);
    // The time-axis fields are kept but not offered.
    ui->tabWidget->removeTab(timeAxisTab);
    loadControls();
    showPage(page);
}

w_DataPlotOption::~w_DataPlotOption()
{
    delete ui;
}

void w_DataPlotOption::showPage(int page)
{
    // Example: page 3 falls to the last branch and opens the channel tab.
    if (page == 0 || page == 1)
        ui->tabWidget->setCurrentIndex(plotOptionsTab);
    else if (page == 4)
        ui->tabWidget->setCurrentIndex(markersTab);
    else
        ui->tabWidget->setCurrentIndex(channelTab);
}

void w_DataPlotOption::loadControls()
{
    ui->lbl_ValDisplayOrientation->hide();
    ui->cb_ValDisplayOrientation->hide();
    ui->lbl_ValDisplayPosition->hide();
    ui->cb_ValDisplayPosition->hide();
    ui->groupBox_ValAxisDisplay->hide();
    loadBounds();
    ui->txt_ValAxisLabel->setText(working.valueAxisLabel());
    loadStartDay();
    loadTimeAxis();
    ui->chkbx_showGridLines->setChecked(working.gridLines());
    ui->txt_Title->setText(working.title());
    ui->txt_XAxisLabel->setText(working.xAxisLabel());
    if (!editable) {
        ui->tab_ValAxis->setEnabled(false);
        channelPanel->setEditable(false);
        markerPanel->setEditable(false);
    }
}

// Each bound's box is ranged by the other bound as it stands now; loading
// stores nothing.
void w_DataPlotOption::loadBounds()
{
    const QSignalBlocker automatic(ui->rb_ValBoundsAutomatic);
    const QSignalBlocker manual(ui->rb_ValBoundsManual);
    const QSignalBlocker minimum(ui->sp_ValBoundsMinimum);
    const QSignalBlocker maximum(ui->sp_ValBoundsMaximum);
    const QSignalBlocker resetMinimum(ui->btn_ValBoundsMinimumReset);
    const QSignalBlocker resetMaximum(ui->btn_ValBoundsMaximumReset);
    // Example: with a minimum of 0 and a maximum of 10, the minimum box takes any value up to 10
    // and the maximum box any value from 0.
    ui->sp_ValBoundsMinimum->setRange(-unbounded, working.maximumValue());
    ui->sp_ValBoundsMinimum->setValue(working.minimumValue());
    ui->sp_ValBoundsMaximum->setRange(working.minimumValue(), unbounded);
    ui->sp_ValBoundsMaximum->setValue(working.maximumValue());
    if (working.manualScale())
        ui->rb_ValBoundsManual->setChecked(true);
    else
        ui->rb_ValBoundsAutomatic->setChecked(true);
    const bool manualBounds = working.manualScale();
    ui->sp_ValBoundsMinimum->setEnabled(manualBounds);
    ui->sp_ValBoundsMaximum->setEnabled(manualBounds);
    ui->btn_ValBoundsMinimumReset->setEnabled(manualBounds);
    ui->btn_ValBoundsMaximumReset->setEnabled(manualBounds);
}

// Without a start day the field offers today, which its change stores.
void w_DataPlotOption::loadStartDay()
{
    // These setters are not blocked, so a changed check state runs on_chk_StartDayEnabled_toggled,
    // which stores the same flag and reloads once more; that second pass changes no check state
    // and stops.
    ui->chk_StartDayEnabled->setChecked(working.startDaySet());
    ui->date_StartDay->setDate(working.startDay());
    ui->chk_StartDayAllPlots->setChecked(working.startDayForAllPlots());
    // Replaces the stored day, just shown, only when no start day is set.
    if (!working.startDaySet())
        ui->date_StartDay->setDate(QDate::currentDate());
    ui->date_StartDay->setEnabled(working.startDaySet());
    ui->btn_TodayDate->setEnabled(working.startDaySet());
}

void w_DataPlotOption::loadTimeAxis()
{
    // Checking a radio button runs its toggled slot, which stores the same choice and reloads
    // once; the second pass toggles nothing.
    if (working.timeStartSet())
        ui->rb_TimeAxisStartSpecify->setChecked(true);
    else
        ui->rb_TimeAxisStartNormal->setChecked(true);
    ui->dte_TimeAxisStart->setEnabled(working.timeStartSet());
    ui->dte_TimeAxisStart->setDateTime(working.timeStart());
    ui->dte_TimeAxisMinimum->setDateTime(working.dateMinimum());
    ui->dte_TimeAxisMaximum->setDateTime(working.dateMaximum());
}

void w_DataPlotOption::on_buttonBox_accepted()
{
    // A read-only dialog drops working on OK, as it does on Cancel.
    if (editable)
        settings->assign(working);
}

void w_DataPlotOption::on_btn_ValBoundsMinimumReset_clicked()
{
    // Reloading shows the reset bound and re-ranges the other bound's box to it.
    working.resetManualMinimum();
    loadBounds();
}

void w_DataPlotOption::on_btn_ValBoundsMaximumReset_clicked()
{
    working.resetManualMaximum();
    loadBounds();
}

void w_DataPlotOption::on_rb_ValBoundsAutomatic_toggled(bool checked)
{
    chooseManualBounds(checked, false);
}

void w_DataPlotOption::on_rb_ValBoundsManual_toggled(bool checked)
{
    chooseManualBounds(checked, true);
}

// Of a pair of radio buttons only the one checked acts.
void w_DataPlotOption::chooseManualBounds(bool checked, bool manual)
{
    if (!checked)
        return;
    working.setManualScale(manual);
    // Reloading enables or disables the bound boxes and reset buttons to match the new choice.
    loadBounds();
}

void w_DataPlotOption::on_sp_ValBoundsMinimum_valueChanged(double arg1)
{
    // Goes straight into working; the range set by loadBounds keeps it no greater than the maximum
    // as it stood at the last load.
    working.setManualMinimum(arg1);
}

void w_DataPlotOption::on_sp_ValBoundsMaximum_valueChanged(double arg1)
{
    working.setManualMaximum(arg1);
}

void w_DataPlotOption::on_txt_ValAxisLabel_editingFinished()
{
    working.setValueAxisLabel(ui->txt_ValAxisLabel->text());
}

void w_DataPlotOption::on_dte_TimeAxisStart_dateTimeChanged(QDateTime dateTime)
{
    // Any change of the field marks the start as set.
    working.setTimeStartSet(true);
    working.setTimeStart(dateTime);
}

void w_DataPlotOption::on_rb_TimeAxisStartNormal_toggled(bool checked)
{
    chooseTimeStart(checked, false);
}

void w_DataPlotOption::on_rb_TimeAxisStartSpecify_toggled(bool checked)
{
    chooseTimeStart(checked, true);
}

void w_DataPlotOption::chooseTimeStart(bool checked, bool specified)
{
    if (!checked)
        return;
    working.setTimeStartSet(specified);
    loadTimeAxis();
}

void w_DataPlotOption::on_chkbx_showGridLines_toggled(bool checked)
{
    working.setGridLines(checked);
}

void w_DataPlotOption::on_txt_Title_editingFinished()
{
    working.setTitle(ui->txt_Title->text());
}

void w_DataPlotOption::on_txt_XAxisLabel_editingFinished()
{
    working.setXAxisLabel(ui->txt_XAxisLabel->text());
}

void w_DataPlotOption::on_date_StartDay_dateChanged(QDate date)
{
    working.setStartDay(date);
}

void w_DataPlotOption::on_chk_StartDayEnabled_toggled(bool checked)
{
    // Reloading enables or disables the date field and today button; switching off puts today in
    // the field, and its change stores today as the day.
    working.setStartDaySet(checked);
    loadStartDay();
}

void w_DataPlotOption::on_chk_StartDayAllPlots_toggled(bool checked)
{
    working.setStartDayForAllPlots(checked);
}

void w_DataPlotOption::on_btn_TodayDate_clicked()
{
    // Only the field is set; its dateChanged slot stores the day in working.
    ui->date_StartDay->setDate(QDate::currentDate());
}

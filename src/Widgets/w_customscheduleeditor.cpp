/*
 * Modal dialog that edits a custom schedule through a CustomScheduleEditing helper bound to its
 * table. The helper loads the schedule, adds single times, fills ranges from a start, finish and
 * interval, and removes or clears entries. OK copies the helper's working copy into the caller's
 * schedule; Cancel discards the working copy. Column widths are set on every resize, and once more
 * by a single-shot timer after each show.
 */
#include "w_customscheduleeditor.h"

#include "ui_w_customscheduleeditor.h"

namespace {
// The layout settles after the first show; the columns are sized once more
// a moment later.
const int ResizeDelayMs = 100;
} // namespace

w_CustomScheduleEditor::w_CustomScheduleEditor(QWidget* parent, CustomSchedule* schedule, bool viewOnly)
    : QDialog(parent)
    , ui([this] {
        auto* form = new Ui::w_CustomScheduleEditor;
        form->setupUi(this);
        return form;
    }())
    , m_schedule(schedule)
    , m_editing(this, ui->tbl_CustomSchedules)
{
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(ResizeDelayMs);
    connect(&m_resizeTimer, SIGNAL(timeout()), this, SLOT(ResizeTimerExpired()));
    // View-only mode disables the tool box and the remove and clear buttons; OK still copies the
    // unchanged working copy back.
    if (viewOnly) {
        ui->toolBox->setEnabled(false);
        ui->btn_Remove->setEnabled(false);
        ui->btn_ClearCustomSchedule->setEnabled(false);
    }
    m_editing.load(schedule);
}

w_CustomScheduleEditor::~w_CustomScheduleEditor()
{
    delete ui;
}

void w_CustomScheduleEditor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_editing.sizeColumns();
}

void w_CustomScheduleEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show restarts the timer, so the columns are sized again 100 ms later.
    m_resizeTimer.start();
}

void w_CustomScheduleEditor::ResizeTimerExpired()
{
    m_editing.sizeColumns();
}

void w_CustomScheduleEditor::on_btn_Add_clicked()
{
    m_editing.addTime(CustomScheduleEditing::secondsOf(ui->timeEdit->time()));
}

void w_CustomScheduleEditor::on_btn_Remove_clicked()
{
    m_editing.removeSelected();
}

void w_CustomScheduleEditor::on_btn_ClearCustomSchedule_clicked()
{
    m_editing.clear();
}

void w_CustomScheduleEditor::on_btn_OK_clicked()
{
    // With a null schedule the dialog is still accepted, and nothing is written.
    if (m_schedule)
        m_schedule->copyValuesFrom(m_editing.workingCopy());
    done(QDialog::Accepted);
}

void w_CustomScheduleEditor::on_btn_Cancel_clicked()
{
    done(QDialog::Rejected);
}

void w_CustomScheduleEditor::on_timeEditStart_timeChanged(QTime time)
{
    // A start moved past the finish pushes the finish along, and the finish handler pulls the
    // start back, so start never ends up after finish.
    CustomScheduleEditing::keepFinishNotBefore(ui->timeEditFinish, time);
}

void w_CustomScheduleEditor::on_timeEditFinish_timeChanged(QTime time)
{
    CustomScheduleEditing::keepStartNotAfter(ui->timeEditStart, time);
}

void w_CustomScheduleEditor::on_pushButton_clicked()
{
    m_editing.populate(ui->timeEditStart->time(), ui->timeEditFinish->time(), ui->timeEditInterval->time());
}

/*
 * Embedded frame that edits a custom schedule with the same CustomScheduleEditing helper as the
 * dialog editor. The helper is set to write each change straight through to the bound schedule
 * instead of holding it until OK. setSchedule binds the helper and reloads the table, and it can
 * be called again to show another schedule. Column widths are recomputed on every resize and once
 * more, by a single-shot timer, after each show.
 */
#include "w_customschedulewidget.h"

#include "ui_w_customschedulewidget.h"

namespace {
// The layout settles after the first show; the columns are sized once more
// a moment later.
const int ResizeDelayMs = 100;
} // namespace

w_CustomScheduleWidget::w_CustomScheduleWidget(QWidget* parent, CustomSchedule* schedule, bool locked)
    : QFrame(parent)
    , ui([this] {
        auto* form = new Ui::w_CustomScheduleWidget;
        form->setupUi(this);
        return form;
    }())
    , m_editing(this, ui->tbl_CustomSchedules)
{
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(ResizeDelayMs);
    connect(&m_resizeTimer, SIGNAL(timeout()), this, SLOT(ResizeTimerExpired()));
    // Locked disables both groups of add controls and the remove and clear buttons, while the
    // schedule stays visible.
    if (locked) {
        ui->groupBox_IndividualTimes->setEnabled(false);
        ui->groupBox_Intervals->setEnabled(false);
        ui->btn_Remove->setEnabled(false);
        ui->btn_ClearCustomSchedule->setEnabled(false);
    }
    setSchedule(schedule);
}

w_CustomScheduleWidget::~w_CustomScheduleWidget()
{
    delete ui;
}

void w_CustomScheduleWidget::setSchedule(CustomSchedule* schedule)
{
    // The write-through target is set first, then the table is loaded from that same schedule.
    m_editing.setWriteThrough(schedule);
    m_editing.load(schedule);
}

void w_CustomScheduleWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_editing.sizeColumns();
}

void w_CustomScheduleWidget::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_resizeTimer.start();
}

void w_CustomScheduleWidget::ResizeTimerExpired()
{
    m_editing.sizeColumns();
}

void w_CustomScheduleWidget::on_btn_Add_clicked()
{
    m_editing.addTime(CustomScheduleEditing::secondsOf(ui->timeEdit->time()));
}

void w_CustomScheduleWidget::on_btn_Remove_clicked()
{
    m_editing.removeSelected();
}

void w_CustomScheduleWidget::on_btn_ClearCustomSchedule_clicked()
{
    m_editing.clear();
}

void w_CustomScheduleWidget::on_timeEditStart_timeChanged(QTime time)
{
    // A start moved past the finish pushes the finish along, and the finish handler pulls the
    // start back.
    CustomScheduleEditing::keepFinishNotBefore(ui->timeEditFinish, time);
}

void w_CustomScheduleWidget::on_timeEditFinish_timeChanged(QTime time)
{
    CustomScheduleEditing::keepStartNotAfter(ui->timeEditStart, time);
}

void w_CustomScheduleWidget::on_pushButton_clicked()
{
    // Fills times from start to finish in steps of the interval, taken from the three editors'
    // current values.
    m_editing.populate(ui->timeEditStart->time(), ui->timeEditFinish->time(), ui->timeEditInterval->time());
}

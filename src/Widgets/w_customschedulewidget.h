#ifndef TEV_WIDGETS_W_CUSTOMSCHEDULEWIDGET_H
#define TEV_WIDGETS_W_CUSTOMSCHEDULEWIDGET_H

#include "customscheduleediting.h"

#include <QFrame>
#include <QTime>
#include <QTimer>

namespace Ui {
class w_CustomScheduleWidget;
}

// Embedded editor of a custom schedule. Every change is written straight
// through to the bound schedule, so its owner binds it only to a schedule no
// other thread reads meanwhile.
class w_CustomScheduleWidget : public QFrame
{
    Q_OBJECT

public:
    // locked shows the schedule without the editing controls.
    w_CustomScheduleWidget(QWidget* parent, CustomSchedule* schedule, bool locked);
    ~w_CustomScheduleWidget() override;

    void setSchedule(CustomSchedule* schedule);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void ResizeTimerExpired();
    void on_btn_Add_clicked();
    void on_btn_Remove_clicked();
    void on_btn_ClearCustomSchedule_clicked();
    void on_timeEditStart_timeChanged(QTime time);
    void on_timeEditFinish_timeChanged(QTime time);
    void on_pushButton_clicked();

private:
    Ui::w_CustomScheduleWidget* ui;
    CustomScheduleEditing m_editing;
    QTimer m_resizeTimer;
};

#endif

#ifndef TEV_WIDGETS_W_CUSTOMSCHEDULEEDITOR_H
#define TEV_WIDGETS_W_CUSTOMSCHEDULEEDITOR_H

#include "customscheduleediting.h"

#include <QDialog>
#include <QTime>
#include <QTimer>

namespace Ui {
class w_CustomScheduleEditor;
}

// Modal editor of a custom schedule. It edits a working copy and writes it
// into the caller's schedule only when the user presses OK.
class w_CustomScheduleEditor : public QDialog
{
    Q_OBJECT

public:
    // viewOnly shows the schedule without the editing controls.
    w_CustomScheduleEditor(QWidget* parent, CustomSchedule* schedule, bool viewOnly);
    ~w_CustomScheduleEditor() override;

    static void sortSchedule(CustomSchedule* schedule) { schedule->sort(); }
    static QString timeText(qint32 seconds) { return CustomScheduleEditing::timeText(seconds); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void ResizeTimerExpired();
    void on_btn_Add_clicked();
    void on_btn_Remove_clicked();
    void on_btn_ClearCustomSchedule_clicked();
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();
    void on_timeEditStart_timeChanged(QTime time);
    void on_timeEditFinish_timeChanged(QTime time);
    void on_pushButton_clicked();

private:
    Ui::w_CustomScheduleEditor* ui;
    CustomSchedule* m_schedule;
    CustomScheduleEditing m_editing;
    QTimer m_resizeTimer;
};

#endif

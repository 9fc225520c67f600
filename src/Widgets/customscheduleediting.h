#ifndef TEV_WIDGETS_CUSTOMSCHEDULEEDITING_H
#define TEV_WIDGETS_CUSTOMSCHEDULEEDITING_H

#include "customschedule.h"

#include <QString>
#include <QTime>

class QTableWidget;
class QTimeEdit;
class QWidget;

// The editing operations the schedule dialog and the schedule frame share:
// they work on a working copy, keep it sorted with empty entries last, refuse
// duplicates and show it in the table. When a bound schedule is given, every
// refresh writes the working copy through to it.
class CustomScheduleEditing
{
public:
    static const char* const MessageTitle;

    CustomScheduleEditing(QWidget* messageParent, QTableWidget* table);

    CustomSchedule& workingCopy() { return m_working; }
    const CustomSchedule& workingCopy() const { return m_working; }

    // Takes the schedule's capacity and entries in their order (no sort) and
    // shows them; a null schedule gives an empty one of the default capacity.
    void load(const CustomSchedule* schedule);
    void setWriteThrough(CustomSchedule* bound) { m_writeThrough = bound; }

    void prepareTable();
    void refreshTable();
    void sizeColumns();

    void addTime(int seconds);
    void removeSelected();
    void clear();
    void populate(QTime start, QTime finish, QTime interval);

    static QString timeText(qint32 seconds);
    static int secondsOf(QTime time);
    // Start and finish stay ordered: moving one past the other drags it along.
    static void keepFinishNotBefore(QTimeEdit* finish, QTime start);
    static void keepStartNotAfter(QTimeEdit* start, QTime finish);

private:
    void inform(const QString& text);
    void informFull();

    QWidget* m_messageParent;
    QTableWidget* m_table;
    CustomSchedule m_working;
    CustomSchedule* m_writeThrough = nullptr;
};

#endif

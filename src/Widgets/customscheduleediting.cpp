/*
 * Keeps a CustomSchedule working copy and a QTableWidget in step. Every editing operation changes
 * the working copy, then refreshTable rebuilds the table from it and, when a write-through
 * schedule is bound, copies the values there. load comes first, since it sets the capacity and
 * prepares the table; messages go to the given parent widget under MessageTitle.
 */
#include "customscheduleediting.h"

#include "Helper/prompt.h"
#include "Helper/utility.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTimeEdit>

const char* const CustomScheduleEditing::MessageTitle = "Custom Schedule Editor";

namespace {
const int NumberColumn = 0;
const int TimeColumn = 1;
const int NumberColumnWidth = 50;
const int TimeColumnMargin = 53;
} // namespace

CustomScheduleEditing::CustomScheduleEditing(QWidget* messageParent, QTableWidget* table)
    : m_messageParent(messageParent)
    , m_table(table)
{
}

void CustomScheduleEditing::load(const CustomSchedule* schedule)
{
    m_working.setCapacity(schedule ? schedule->capacity() : CustomSchedule::DefaultCapacity);
    if (schedule)
        m_working.copyValuesFrom(*schedule);
    prepareTable();
    refreshTable();
    sizeColumns();
}

void CustomScheduleEditing::prepareTable()
{
    m_table->setShowGrid(false);
    m_table->setIconSize(QSize(30, 30));
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({"No", "Time"});
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->setVisible(false);
}

void CustomScheduleEditing::refreshTable()
{
    m_table->clearContents();
    m_table->setRowCount(m_working.usedCount());
    int row = 0;
    for (int index = 0; index < m_working.capacity(); ++index) {
        const qint32 seconds = m_working.entry(index);
        if (seconds == CustomSchedule::EmptyEntry)
            continue;
        // Rows list only used entries, but the number column shows the entry's index and the time
        // item keeps it in UserRole, so removeSelected finds the entry whatever row it sits in.
        m_table->setItem(row, NumberColumn, new QTableWidgetItem(QString::number(index)));
        auto* timeItem = new QTableWidgetItem(timeText(seconds));
        timeItem->setData(Qt::UserRole, index);
        m_table->setItem(row, TimeColumn, timeItem);
        ++row;
    }
    if (m_writeThrough)
        m_writeThrough->copyValuesFrom(m_working);
}

void CustomScheduleEditing::sizeColumns()
{
    // A hidden table has no useful width; with a width of 300 and a 17-pixel scroll bar the time
    // column gets 300 - 53 - 17 = 230.
    if (!m_table->isVisible())
        return;
    int timeWidth = m_table->width() - TimeColumnMargin;
    if (m_table->verticalScrollBar()->isVisible())
        timeWidth -= m_table->verticalScrollBar()->width();
    m_table->setColumnWidth(NumberColumn, NumberColumnWidth);
    m_table->setColumnWidth(TimeColumn, qMax(0, timeWidth));
}

void CustomScheduleEditing::addTime(int seconds)
{
    // Checking fullness first means firstEmptyIndex below always finds a slot and never gives -1.
    if (m_working.usedCount() >= m_working.capacity()) {
        informFull();
        return;
    }
    if (m_working.contains(seconds)) {
        inform("This time already exists in the current schedule. Duplicate times cannot be added");
        return;
    }
    // A schedule read from an instrument may still be in the order it arrived
    // in; sorting first makes the first empty entry a free one.
    m_working.sort();
    m_working.setEntry(m_working.firstEmptyIndex(), seconds);
    // The second sort moves the new time into place: with capacity 3, {60, 3600, -1} plus 1800
    // becomes {60, 3600, 1800}, then {60, 1800, 3600}.
    m_working.sort();
    refreshTable();
}

void CustomScheduleEditing::removeSelected()
{
    QSet<int> rows;
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    // selectedItems gives one item per selected cell, so the set keeps each row once.
    for (const QTableWidgetItem* item : selected)
        rows.insert(item->row());
    for (int row : qAsConst(rows)) {
        const QTableWidgetItem* timeItem = m_table->item(row, TimeColumn);
        const int index = timeItem ? timeItem->data(Qt::UserRole).toInt() : 0;
        m_working.setEntry(index, CustomSchedule::EmptyEntry);
    }
    m_working.sort();
    refreshTable();
}

void CustomScheduleEditing::clear()
{
    m_working.reset();
    refreshTable();
}

void CustomScheduleEditing::populate(QTime start, QTime finish, QTime interval)
{
    const int step = secondsOf(interval);
    // A zero interval would never advance the loop below, so it is refused before the schedule is
    // reset.
    if (step <= 0) {
        inform("Please specify an interval greater than 0 seconds.");
        return;
    }
    m_working.reset();
    // Times do not wrap: a time past midnight is later than any finish.
    const int last = secondsOf(finish);
    int index = 0;
    // Times run from start to finish inclusive: 08:00 to 09:00 every 30 minutes fills three
    // entries, already ascending; past the capacity the user is told and the entries filled so far
    // are kept.
    for (int t = secondsOf(start); t <= last; t += step) {
        if (index == m_working.capacity()) {
            informFull();
            break;
        }
        m_working.setEntry(index++, t);
    }
    refreshTable();
}

QString CustomScheduleEditing::timeText(qint32 seconds)
{
    int hours = 0;
    int minutes = 0;
    int secs = 0;
    GetTimeFromSeconds(quint32(seconds), &hours, &minutes, &secs);
    // The seconds part is dropped from the text.
    return GetZeroPaddedString(quint32(hours), 2) + ":" + GetZeroPaddedString(quint32(minutes), 2);
}

int CustomScheduleEditing::secondsOf(QTime time)
{
    return GetSecondsFromTime(time.hour(), time.minute(), time.second());
}

void CustomScheduleEditing::keepFinishNotBefore(QTimeEdit* finish, QTime start)
{
    if (finish->time() < start)
        finish->setTime(start);
}

void CustomScheduleEditing::keepStartNotAfter(QTimeEdit* start, QTime finish)
{
    if (start->time() > finish)
        start->setTime(finish);
}

void CustomScheduleEditing::inform(const QString& text)
{
    prompt::information(m_messageParent, MessageTitle, text);
}

void CustomScheduleEditing::informFull()
{
    inform("No more items can be added. This schedule can accept " + QString::number(m_working.capacity())
           + " items");
}

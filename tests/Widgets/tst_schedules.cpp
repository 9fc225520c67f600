/*
 * Tests the CustomSchedule record and three widgets built on it. The record is a fixed capacity of
 * times in seconds since midnight, with -1 marking an empty slot. w_CustomScheduleEditor is a
 * dialog that edits a working table and writes back to the passed schedule only on OK.
 * w_CustomScheduleWidget is a frame that writes every change straight into its bound schedule.
 * w_scheduleInterval maps a packed quint32 measurement interval word to two combo boxes and owns a
 * list of custom schedules, opened through the editor. Tests find widgets by object name and
 * compare prompt messages with the exact texts declared below.
 */
#include "Widgets/customschedule.h"
#include "Widgets/w_customscheduleeditor.h"
#include "Widgets/w_customschedulewidget.h"
#include "Widgets/w_scheduleinterval.h"
#include "scriptedprompt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBox>
#include "testsupport.h"

#include <QtTest>

namespace {

using testsupport::child;
// The prompt texts the widgets must show; tests compare them exactly.
const QString Title = "Custom Schedule Editor";
const QString DuplicateText = "This time already exists in the current schedule. Duplicate times cannot be added";
const QString ZeroIntervalText = "Please specify an interval greater than 0 seconds.";

// The capacity is part of the message, e.g. fullText(24) ends in "accept 24 items".
QString fullText(int capacity)
{
    return "No more items can be added. This schedule can accept " + QString::number(capacity) + " items";
}

// Fills only the first head.size() slots; the rest keep the -1 a new CustomSchedule starts with.
// The default capacity of 24 matches CustomSchedule().
CustomSchedule makeSchedule(const QVector<qint32>& head, int capacity = 24)
{
    CustomSchedule schedule(capacity);
    for (int i = 0; i < head.size(); ++i)
        schedule.setEntry(i, head.at(i));
    return schedule;
}

// Appends -1 up to capacity so an expected list can be compared with entries() directly;
// padded({}) is a fully empty schedule.
QVector<qint32> padded(QVector<qint32> head, int capacity = 24)
{
    while (head.size() < capacity)
        head.append(-1);
    return head;
}

// Arithmetic run of times, e.g. everyStep(60, 60, 3) gives {60, 120, 180}.
QVector<qint32> everyStep(int first, int step, int count)
{
    QVector<qint32> times;
    for (int i = 0; i < count; ++i)
        times.append(first + i * step);
    return times;
}

// Sends a real left-button mouse click rather than calling click(), so the button receives the
// press and release events.
void click(QWidget* parent, const char* button)
{
    QTest::mouseClick(child<QAbstractButton>(parent, button), Qt::LeftButton);
}

void setTime(QWidget* parent, const char* edit, QTime time)
{
    child<QTimeEdit>(parent, edit)->setTime(time);
}

// The editor opens on the intervals page, so this switches its toolbox to page 0 first. findChild
// allows a widget without a toolbox, in which case nothing is switched.
void addTime(QWidget* editor, QTime time)
{
    if (auto* toolBox = editor->findChild<QToolBox*>("toolBox"))
        toolBox->setCurrentIndex(0);
    setTime(editor, "timeEdit", time);
    click(editor, "btn_Add");
}

// Sets start, finish and interval first, then presses the button labelled Populate.
void populate(QWidget* editor, QTime start, QTime finish, QTime interval)
{
    setTime(editor, "timeEditStart", start);
    setTime(editor, "timeEditFinish", finish);
    setTime(editor, "timeEditInterval", interval);
    click(editor, "pushButton");
}

// The table as "No Time" per row.
QStringList tableRows(QWidget* editor)
{
    // Joins column 0 (row number) and column 1 (time text); every row is assumed to have both
    // items.
    auto* table = child<QTableWidget>(editor, "tbl_CustomSchedules");
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + " " + table->item(row, 1)->text();
    return rows;
}

QStringList comboTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Some behaviour only happens once the widget is shown, such as sizing the table columns. A failed
// QVERIFY here returns from this helper only, so the calling test keeps running.
void showAndWait(QWidget* widget)
{
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
}
} // namespace

// Test cases grouped by the piece under test: the record, the editor dialog, the frame and the
// interval selector.
class tst_Schedules : public QObject
{
    Q_OBJECT

private slots:
    void newScheduleHoldsEmptyEntries_data();
    void newScheduleHoldsEmptyEntries();
    void sortsAsUnsignedWithEmptyLast_data();
    void sortsAsUnsignedWithEmptyLast();
    void cloneAndCopyKeepEveryEntry();

    void dialogFormAndTable();
    void tableKeepsArrivalOrderUntilFirstEdit();
    void addIntoUnsortedScheduleKeepsEveryTime();
    void addRefusesDuplicateTimes();
    void fullScheduleRefusesMore_data();
    void fullScheduleRefusesMore();
    void largeScheduleTakesMoreThan24();
    void removeTakesSelectedRows();
    void populateFillsFromStartToFinish_data();
    void populateFillsFromStartToFinish();
    void populateRefusesZeroInterval();
    void startAndFinishStayOrdered();
    void cancelLeavesScheduleEvenAfterClear();
    void okCopiesEveryEntryIncludingEmpty();
    void viewOnlyDisablesEditing();
    void columnsAreSizedWhenShown();

    void frameDefaultsPopulateThirteenTimes();
    void frameWritesEveryChangeThrough();
    void frameRebindsToAnotherSchedule();

    void selectorStartsDisabled();
    void listedWordsRoundTrip_data();
    void listedWordsRoundTrip();
    void unknownWordsAreKept_data();
    void unknownWordsAreKept();
    void userChoiceReplacesKeptWord();
    void choosingModeSelectsItsDefault();
    void customScheduleCountRebuildsList();
    void setCustomScheduleCopiesCapacityAndEntries();
    void editorCancelKeepsAndOkReplacesSchedule();
};

// ---------------------------------------------------------------------------
// The record

void tst_Schedules::newScheduleHoldsEmptyEntries_data()
{
    QTest::addColumn<int>("capacity");
    // 24 and 48 are the two capacities used throughout these tests.
    QTest::newRow("instrument") << 24;
    QTest::newRow("hub table") << 48;
}

// A new schedule holds capacity empty slots. reset empties it again after setEntry, and the
// default capacity is 24.
void tst_Schedules::newScheduleHoldsEmptyEntries()
{
    QFETCH(int, capacity);
    CustomSchedule schedule(capacity);
    QCOMPARE(schedule.capacity(), capacity);
    QCOMPARE(schedule.entries(), QVector<qint32>(capacity, -1));
    schedule.setEntry(3, 60);
    schedule.reset();
    QCOMPARE(schedule.entries(), QVector<qint32>(capacity, -1));
    QCOMPARE(CustomSchedule().capacity(), 24);
}

void tst_Schedules::sortsAsUnsignedWithEmptyLast_data()
{
    QTest::addColumn<QVector<qint32>>("entries");
    QTest::addColumn<QVector<qint32>>("sorted");
    // Entries compare as unsigned, so -1 (0xFFFFFFFF) is the largest and sorts last. Likewise -5
    // (0xFFFFFFFB) lands after 10 but before -1.
    QTest::newRow("example") << QVector<qint32>{3600, -1, 60} << QVector<qint32>{60, 3600, -1};
    QTest::newRow("empty first") << QVector<qint32>{-1, -1, 5} << QVector<qint32>{5, -1, -1};
    QTest::newRow("day bounds") << QVector<qint32>{86399, 0, 43200} << QVector<qint32>{0, 43200, 86399};
    QTest::newRow("other negative before empty") << QVector<qint32>{-5, -1, 10} << QVector<qint32>{10, -5, -1};
    QTest::newRow("already sorted") << QVector<qint32>{1, 2, -1} << QVector<qint32>{1, 2, -1};
}

void tst_Schedules::sortsAsUnsignedWithEmptyLast()
{
    QFETCH(QVector<qint32>, entries);
    QFETCH(QVector<qint32>, sorted);
    // The capacity is the row's length, so sorted can be compared without padding.
    CustomSchedule schedule = makeSchedule(entries, entries.size());
    w_CustomScheduleEditor::sortSchedule(&schedule);
    QCOMPARE(schedule.entries(), sorted);
}

void tst_Schedules::cloneAndCopyKeepEveryEntry()
{
    // clone keeps both capacity 48 and every entry, including the empty middle slot.
    const CustomSchedule original = makeSchedule({3600, -1, 60}, 48);
    std::unique_ptr<CustomSchedule> copy(original.clone());
    QCOMPARE(copy->capacity(), 48);
    QCOMPARE(copy->entries(), original.entries());

    CustomSchedule target = makeSchedule({1, 2, 3, 4}, 48);
    target.copyValuesFrom(original);
    QCOMPARE(target.entries(), original.entries());

    // A shorter source cannot leave stale times behind.
    CustomSchedule shorter = makeSchedule({7}, 2);
    // Copying from a 2-slot source into a 48-slot target clears every slot the source lacks and
    // keeps the target's capacity.
    target.copyValuesFrom(shorter);
    QCOMPARE(target.entries(), padded({7}, 48));
    QCOMPARE(target.capacity(), 48);
}

// ---------------------------------------------------------------------------
// The dialog

void tst_Schedules::dialogFormAndTable()
{
    CustomSchedule schedule;
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    QCOMPARE(editor.windowTitle(), QString("Dialog"));
    auto* toolBox = child<QToolBox>(&editor, "toolBox");
    QCOMPARE(toolBox->count(), 2);
    QCOMPARE(toolBox->itemText(0), QString("Add individual times"));
    QCOMPARE(toolBox->itemText(1), QString("Add intervals"));
    // The editor opens on the intervals page (index 1), not on individual times.
    QCOMPARE(toolBox->currentIndex(), 1);
    QCOMPARE(child<QPushButton>(&editor, "btn_Add")->text(), QString("Add"));
    QCOMPARE(child<QPushButton>(&editor, "pushButton")->text(), QString("Populate"));
    QCOMPARE(child<QPushButton>(&editor, "btn_Remove")->text(), QString("Remove"));
    QCOMPARE(child<QPushButton>(&editor, "btn_ClearCustomSchedule")->text(), QString("Clear"));
    QCOMPARE(child<QPushButton>(&editor, "btn_OK")->text(), QString("OK"));
    QCOMPARE(child<QPushButton>(&editor, "btn_Cancel")->text(), QString("Cancel"));
    QCOMPARE(child<QTimeEdit>(&editor, "timeEditInterval")->displayFormat(), QString("h:mm:ss"));
    QCOMPARE(child<QTimeEdit>(&editor, "timeEditStart")->time(), QTime(0, 0));

    // Rows are read-only and selected whole; the table starts empty for an empty schedule.
    auto* table = child<QTableWidget>(&editor, "tbl_CustomSchedules");
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("No"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Time"));
    QVERIFY(!table->showGrid());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table->iconSize(), QSize(30, 30));
    QCOMPARE(table->rowCount(), 0);
}

void tst_Schedules::tableKeepsArrivalOrderUntilFirstEdit()
{
    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule({3600, -1, 60});
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    // Before any edit, rows keep slot order and show each slot's own index (0 and 2), skipping the
    // empty slot.
    QCOMPARE(tableRows(&editor), (QStringList{"0 01:00", "2 00:01"}));
    // The time item carries the entry index.
    QCOMPARE(child<QTableWidget>(&editor, "tbl_CustomSchedules")->item(1, 1)->data(Qt::UserRole).toInt(), 2);

    // Remove with no selection still sorts and renumbers the rows, and shows no message.
    click(&editor, "btn_Remove"); // nothing selected: only sorts
    QCOMPARE(tableRows(&editor), (QStringList{"0 00:01", "1 01:00"}));
    QVERIFY(prompt.messages.isEmpty());
}

// Adding 02:00 to {3600, -1, 60} sorts all three times. OK writes them back sorted and compacted:
// {60, 3600, 7200}.
void tst_Schedules::addIntoUnsortedScheduleKeepsEveryTime()
{
    ScriptedPrompt prompt;
    // As read from an instrument: two times, the second after an empty entry.
    CustomSchedule schedule = makeSchedule({3600, -1, 60});
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    addTime(&editor, QTime(2, 0));
    QCOMPARE(tableRows(&editor), (QStringList{"0 00:01", "1 01:00", "2 02:00"}));
    click(&editor, "btn_OK");
    QCOMPARE(schedule.entries(), padded({60, 3600, 7200}));
}

// Duplicates are compared to the second: a second 08:30:00 is refused, while 08:30:45 is accepted.
// The table shows minutes only, so both rows read 08:30 while the entries are 30600 and 30645.
void tst_Schedules::addRefusesDuplicateTimes()
{
    ScriptedPrompt prompt;
    CustomSchedule schedule;
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    addTime(&editor, QTime(8, 30, 0));
    addTime(&editor, QTime(8, 30, 0));
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, Title);
    QCOMPARE(prompt.messages.at(0).text, DuplicateText);
    QCOMPARE(prompt.messages.at(0).icon, QMessageBox::Information);

    addTime(&editor, QTime(8, 30, 45));
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(tableRows(&editor), (QStringList{"0 08:30", "1 08:30"}));
    click(&editor, "btn_OK");
    QCOMPARE(schedule.entries(), padded({30600, 30645}));
}

void tst_Schedules::fullScheduleRefusesMore_data()
{
    QTest::addColumn<int>("capacity");
    QTest::newRow("24") << 24;
    QTest::newRow("48") << 48;
}

// A schedule already holding capacity times (60 .. capacity*60) refuses a further add with the
// full message. The table keeps capacity rows, and OK writes back the unchanged entries.
void tst_Schedules::fullScheduleRefusesMore()
{
    QFETCH(int, capacity);
    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule(everyStep(60, 60, capacity), capacity);
    const CustomSchedule before = schedule;
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    addTime(&editor, QTime(20, 0));
    QCOMPARE(prompt.lastMessageText(), fullText(capacity));
    QCOMPARE(prompt.messages.last().title, Title);
    QCOMPARE(child<QTableWidget>(&editor, "tbl_CustomSchedules")->rowCount(), capacity);
    click(&editor, "btn_OK");
    QCOMPARE(schedule.entries(), before.entries());
}

// A 48-slot schedule takes a 25th time. 00:00 sorts first, giving 0, 60, ..., 1440.
void tst_Schedules::largeScheduleTakesMoreThan24()
{
    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule(everyStep(60, 60, 24), 48);
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    addTime(&editor, QTime(0, 0));
    QVERIFY(prompt.messages.isEmpty());
    click(&editor, "btn_OK");
    QCOMPARE(schedule.entries(), padded(everyStep(0, 60, 25), 48));
}

void tst_Schedules::removeTakesSelectedRows()
{
    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule({60, 120, 180, 240});
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    auto* table = child<QTableWidget>(&editor, "tbl_CustomSchedules");
    QItemSelectionModel* selection = table->selectionModel();
    // Selects rows 0 and 2 (60 and 180) as whole rows; removing them leaves 120 and 240,
    // renumbered 0 and 1.
    selection->select(table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click(&editor, "btn_Remove");
    QCOMPARE(tableRows(&editor), (QStringList{"0 00:02", "1 00:04"}));
    click(&editor, "btn_OK");
    QCOMPARE(schedule.entries(), padded({120, 240}));
}

void tst_Schedules::populateFillsFromStartToFinish_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("finish");
    QTest::addColumn<QTime>("interval");
    QTest::addColumn<QVector<qint32>>("times");
    QTest::addColumn<QString>("message");

    // Start and finish are both included: 06:00 to 18:00 every hour gives 13 times from 21600.
    QTest::newRow("hourly day") << QTime(6, 0) << QTime(18, 0) << QTime(1, 0) << everyStep(21600, 3600, 13)
                                << QString();
    // 00:00 to 23:59 every 30 minutes would need 48 slots; filling stops at the 24 the capacity
    // allows and shows the full message.
    QTest::newRow("half-hourly runs out of room")
        << QTime(0, 0) << QTime(23, 59) << QTime(0, 30) << everyStep(0, 1800, 24) << fullText(24);
    QTest::newRow("late evening") << QTime(22, 0) << QTime(23, 59) << QTime(1, 0)
                                  << QVector<qint32>{79200, 82800} << QString();
    QTest::newRow("start equals finish") << QTime(12, 0) << QTime(12, 0) << QTime(0, 15)
                                         << QVector<qint32>{43200} << QString();
    // 23:00 plus 45 minutes gives 23:45 (85500). The next step, 00:30, would pass midnight and is
    // not wrapped into the list.
    QTest::newRow("no wrap past midnight") << QTime(23, 0) << QTime(23, 59, 59) << QTime(0, 45)
                                           << QVector<qint32>{82800, 85500} << QString();
    QTest::newRow("seconds interval") << QTime(0, 0) << QTime(0, 0, 50) << QTime(0, 0, 25)
                                      << QVector<qint32>{0, 25, 50} << QString();
}

// Populate replaces the existing {5, 6, 7} rather than adding to them; rows with no message expect
// lastMessageText to be empty.
void tst_Schedules::populateFillsFromStartToFinish()
{
    QFETCH(QTime, start);
    QFETCH(QTime, finish);
    QFETCH(QTime, interval);
    QFETCH(QVector<qint32>, times);
    QFETCH(QString, message);

    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule({5, 6, 7}); // earlier times are discarded
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    populate(&editor, start, finish, interval);
    QCOMPARE(prompt.lastMessageText(), message);
    click(&editor, "btn_OK");
    QCOMPARE(schedule.entries(), padded(times));
}

// A zero interval shows the zero-interval message and leaves the table as it was.
void tst_Schedules::populateRefusesZeroInterval()
{
    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule({600, 1200});
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    populate(&editor, QTime(1, 0), QTime(2, 0), QTime(0, 0));
    QCOMPARE(prompt.lastMessageText(), ZeroIntervalText);
    QCOMPARE(prompt.messages.last().title, Title);
    QCOMPARE(tableRows(&editor), (QStringList{"0 00:10", "1 00:20"}));
}

// Start and finish push each other: a start after the finish raises the finish, and a finish
// before the start lowers the start. A finish after the start changes nothing.
void tst_Schedules::startAndFinishStayOrdered()
{
    CustomSchedule schedule;
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    setTime(&editor, "timeEditFinish", QTime(10, 0));
    setTime(&editor, "timeEditStart", QTime(12, 0));
    QCOMPARE(child<QTimeEdit>(&editor, "timeEditFinish")->time(), QTime(12, 0));
    setTime(&editor, "timeEditFinish", QTime(9, 0));
    QCOMPARE(child<QTimeEdit>(&editor, "timeEditStart")->time(), QTime(9, 0));
    setTime(&editor, "timeEditFinish", QTime(11, 0));
    QCOMPARE(child<QTimeEdit>(&editor, "timeEditStart")->time(), QTime(9, 0));
}

// Clear empties only the working table; Cancel then leaves the schedule's entries as they were.
void tst_Schedules::cancelLeavesScheduleEvenAfterClear()
{
    CustomSchedule schedule = makeSchedule({60, 120});
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    click(&editor, "btn_ClearCustomSchedule");
    QCOMPARE(tableRows(&editor), QStringList());
    click(&editor, "btn_Cancel");
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(schedule.entries(), padded({60, 120}));
}

// OK copies every slot, so a cleared table writes -1 into all 24 slots.
void tst_Schedules::okCopiesEveryEntryIncludingEmpty()
{
    CustomSchedule schedule = makeSchedule({60, 120});
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    showAndWait(&editor);
    click(&editor, "btn_ClearCustomSchedule");
    click(&editor, "btn_OK");
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(schedule.entries(), padded({}));
}

// View-only mode disables every editing button but keeps OK enabled and still lists the schedule;
// the frame obeys the same flag.
void tst_Schedules::viewOnlyDisablesEditing()
{
    CustomSchedule schedule = makeSchedule({60});
    w_CustomScheduleEditor editor(nullptr, &schedule, true);
    QVERIFY(!child<QPushButton>(&editor, "btn_Add")->isEnabled());
    QVERIFY(!child<QPushButton>(&editor, "pushButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&editor, "btn_Remove")->isEnabled());
    QVERIFY(!child<QPushButton>(&editor, "btn_ClearCustomSchedule")->isEnabled());
    QVERIFY(child<QPushButton>(&editor, "btn_OK")->isEnabled());
    QCOMPARE(tableRows(&editor), QStringList{"0 00:01"});

    w_CustomScheduleWidget frame(nullptr, &schedule, true);
    QVERIFY(!child<QPushButton>(&frame, "btn_Add")->isEnabled());
    QVERIFY(!child<QPushButton>(&frame, "btn_ClearCustomSchedule")->isEnabled());
}

void tst_Schedules::columnsAreSizedWhenShown()
{
    CustomSchedule schedule = makeSchedule(everyStep(0, 60, 24));
    w_CustomScheduleEditor editor(nullptr, &schedule, false);
    editor.resize(500, 300);
    showAndWait(&editor);
    auto* table = child<QTableWidget>(&editor, "tbl_CustomSchedules");
    // QTRY_COMPARE waits because the column widths are set after the show event is processed.
    // Column 0 is fixed at 50, and column 1 takes the table width less 53 and any visible vertical
    // scroll bar.
    QTRY_COMPARE(table->columnWidth(0), 50);
    const int scrollBar = table->verticalScrollBar()->isVisible() ? table->verticalScrollBar()->width() : 0;
    QCOMPARE(table->columnWidth(1), table->width() - 53 - scrollBar);
}

// ---------------------------------------------------------------------------
// The frame

void tst_Schedules::frameDefaultsPopulateThirteenTimes()
{
    // The frame's defaults (06:00 to 18:00, every hour) populate 13 times straight into the bound
    // schedule, with no OK step.
    ScriptedPrompt prompt;
    CustomSchedule schedule;
    w_CustomScheduleWidget frame(nullptr, &schedule, false);
    showAndWait(&frame);
    auto* start = child<QTimeEdit>(&frame, "timeEditStart");
    auto* finish = child<QTimeEdit>(&frame, "timeEditFinish");
    auto* interval = child<QTimeEdit>(&frame, "timeEditInterval");
    QCOMPARE(start->time(), QTime(6, 0));
    QCOMPARE(start->displayFormat(), QString("hh:mm AP"));
    QCOMPARE(finish->time(), QTime(18, 0));
    QCOMPARE(finish->displayFormat(), QString("hh:mm AP"));
    QCOMPARE(interval->time(), QTime(1, 0));
    QCOMPARE(interval->displayFormat(), QString("h:mm"));

    click(&frame, "pushButton");
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(schedule.entries(), padded(everyStep(21600, 3600, 13)));
    QCOMPARE(tableRows(&frame).first(), QString("0 06:00"));
    QCOMPARE(tableRows(&frame).last(), QString("12 18:00"));
}

// Each add is sorted and written into the schedule at once. The duplicate is refused with the
// schedule left as it was, and Clear empties the schedule itself.
void tst_Schedules::frameWritesEveryChangeThrough()
{
    ScriptedPrompt prompt;
    CustomSchedule schedule = makeSchedule({3600, -1, 60});
    w_CustomScheduleWidget frame(nullptr, &schedule, false);
    showAndWait(&frame);
    addTime(&frame, QTime(0, 30));
    QCOMPARE(schedule.entries(), padded({60, 1800, 3600}));
    addTime(&frame, QTime(0, 30));
    QCOMPARE(prompt.lastMessageText(), DuplicateText);
    QCOMPARE(schedule.entries(), padded({60, 1800, 3600}));
    click(&frame, "btn_ClearCustomSchedule");
    QCOMPARE(schedule.entries(), padded({}));
}

// After setSchedule the table shows the second schedule and edits go only to it; the first keeps
// its 60, and the second keeps capacity 48.
void tst_Schedules::frameRebindsToAnotherSchedule()
{
    ScriptedPrompt prompt;
    CustomSchedule first = makeSchedule({60});
    CustomSchedule second = makeSchedule({120, 180}, 48);
    w_CustomScheduleWidget frame(nullptr, &first, false);
    showAndWait(&frame);
    frame.setSchedule(&second);
    QCOMPARE(tableRows(&frame), (QStringList{"0 00:02", "1 00:03"}));
    click(&frame, "btn_ClearCustomSchedule");
    QCOMPARE(second.entries(), padded({}, 48));
    QCOMPARE(first.entries(), padded({60}));
}

// ---------------------------------------------------------------------------
// The interval selector

void tst_Schedules::selectorStartsDisabled()
{
    // The selector starts Disabled with no values, the custom-schedule button hidden and a word of
    // 0.
    w_scheduleInterval selector;
    showAndWait(&selector);
    auto* type = child<QComboBox>(&selector, "cmb_MeasurementIntervalType");
    auto* value = child<QComboBox>(&selector, "cmb_MeasurementIntervalValue");
    QCOMPARE(comboTexts(type), (QStringList{"Disabled", "Sub 1 Minute", "Normal", "Custom"}));
    QCOMPARE(type->currentText(), QString("Disabled"));
    QCOMPARE(value->count(), 0);
    QVERIFY(child<QPushButton>(&selector, "btn_ViewEditCustomSchedule")->isHidden());
    QCOMPARE(child<QPushButton>(&selector, "btn_ViewEditCustomSchedule")->text(),
             QString("View / Edit Custom Schedule"));
    QCOMPARE(child<QLabel>(&selector, "label_4")->text(), QString("Measurement Interval:"));
    QCOMPARE(selector.measurementInterval(), 0u);
}

void tst_Schedules::listedWordsRoundTrip_data()
{
    // In the rows below, the mode is OR-ed into the top byte and the value fills the low bits.
    // Mode 1 holds seconds, mode 2 holds minutes × 60 (10 minutes → 0x02000000 | 600 =
    // 0x02000258), and mode 3 holds a 0-based schedule index shown as index + 1.
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<QString>("valueText");

    QTest::newRow("disabled") << 0u << QString("Disabled") << QString();
    QTest::newRow("01 00 00 1E") << 0x0100001Eu << QString("Sub 1 Minute") << QString("30 seconds");
    const int subMinute[] = {1, 2, 3, 4, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    for (int seconds : subMinute) {
        const QString label = QString::number(seconds) + (seconds == 1 ? " second" : " seconds");
        QTest::addRow("mode 1, %d s", seconds) << (0x01000000u | quint32(seconds)) << QString("Sub 1 Minute") << label;
    }
    const int minutes[] = {1, 2, 3, 4, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    for (int minute : minutes) {
        const QString label = QString::number(minute) + (minute == 1 ? " minute" : " minutes");
        QTest::addRow("mode 2, %d min", minute) << (0x02000000u | quint32(minute * 60)) << QString("Normal") << label;
    }
    for (int index = 0; index < 3; ++index)
        QTest::addRow("mode 3, schedule %d", index)
            << (0x03000000u | quint32(index)) << QString("Custom") << "Custom Schedule " + QString::number(index + 1);
}

// Every listed word must show its mode and value texts, show the button only for Custom, and come
// back unchanged, both from measurementInterval and from encodeInterval applied to the split word.
void tst_Schedules::listedWordsRoundTrip()
{
    QFETCH(quint32, word);
    QFETCH(QString, modeText);
    QFETCH(QString, valueText);

    w_scheduleInterval selector;
    selector.setCustomScheduleCount(3);
    // Starting from mode 2 checks that the combos are rebuilt for the new word rather than left
    // from the default state.
    selector.setMeasurementInterval(0x02000708u); // start from another mode
    selector.setMeasurementInterval(word);
    QCOMPARE(child<QComboBox>(&selector, "cmb_MeasurementIntervalType")->currentText(), modeText);
    QCOMPARE(child<QComboBox>(&selector, "cmb_MeasurementIntervalValue")->currentText(), valueText);
    QCOMPARE(child<QPushButton>(&selector, "btn_ViewEditCustomSchedule")->isHidden(), modeText != "Custom");
    QCOMPARE(selector.measurementInterval(), word);
    QCOMPARE(w_scheduleInterval::encodeInterval(w_scheduleInterval::intervalMode(word),
                                                w_scheduleInterval::intervalValue(word)),
             word);
}

void tst_Schedules::unknownWordsAreKept_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("modeText");
    // Words the lists do not offer: values outside the lists (90 s, 7 s, 0 s), a schedule index
    // past the three schedules, a value under Disabled, and unknown modes, which show no mode
    // text.
    QTest::newRow("mode 2, 90 s") << 0x0200005Au << QString("Normal");
    QTest::newRow("mode 1, 7 s") << 0x01000007u << QString("Sub 1 Minute");
    QTest::newRow("mode 1, 0 s") << 0x01000000u << QString("Sub 1 Minute");
    QTest::newRow("mode 3, fourth schedule of three") << 0x03000003u << QString("Custom");
    QTest::newRow("disabled with a value") << 0x00000005u << QString("Disabled");
    QTest::newRow("mode 4") << 0x04000000u << QString();
    QTest::newRow("mode 255") << 0xFF00012Cu << QString();
}

// A word the lists cannot show is kept and returned exactly; no value is selected, and the button
// stays hidden even in Custom mode.
void tst_Schedules::unknownWordsAreKept()
{
    QFETCH(quint32, word);
    QFETCH(QString, modeText);

    w_scheduleInterval selector;
    selector.setCustomScheduleCount(3);
    selector.setMeasurementInterval(0x03000001u);
    selector.setMeasurementInterval(word);
    QCOMPARE(selector.measurementInterval(), word);
    QCOMPARE(child<QComboBox>(&selector, "cmb_MeasurementIntervalType")->currentText(), modeText);
    // No other interval appears chosen.
    QCOMPARE(child<QComboBox>(&selector, "cmb_MeasurementIntervalValue")->currentIndex(), -1);
    QVERIFY(child<QPushButton>(&selector, "btn_ViewEditCustomSchedule")->isHidden());
}

// A word kept this way is replaced as soon as the user chooses a value or mode.
void tst_Schedules::userChoiceReplacesKeptWord()
{
    w_scheduleInterval selector;
    selector.setMeasurementInterval(0x0200005Au);
    auto* value = child<QComboBox>(&selector, "cmb_MeasurementIntervalValue");
    value->setCurrentIndex(value->findText("5 minutes"));
    // "5 minutes" under mode 2 gives 300 seconds, i.e. 0x0200012C.
    QCOMPARE(selector.measurementInterval(), 0x0200012Cu);

    selector.setMeasurementInterval(0x09000001u);
    auto* type = child<QComboBox>(&selector, "cmb_MeasurementIntervalType");
    type->setCurrentIndex(type->findText("Sub 1 Minute"));
    // Choosing Sub 1 Minute after the unknown mode selects its default, 30 seconds (0x0100001E).
    QCOMPARE(selector.measurementInterval(), 0x0100001Eu);

    // A listed word shown after a kept one is read back as shown.
    selector.setMeasurementInterval(0x0200005Au);
    selector.setMeasurementInterval(0x02000E10u);
    QCOMPARE(selector.measurementInterval(), 0x02000E10u);
}

void tst_Schedules::choosingModeSelectsItsDefault()
{
    w_scheduleInterval selector;
    showAndWait(&selector);
    auto* type = child<QComboBox>(&selector, "cmb_MeasurementIntervalType");
    auto* value = child<QComboBox>(&selector, "cmb_MeasurementIntervalValue");
    auto* button = child<QPushButton>(&selector, "btn_ViewEditCustomSchedule");

    // Each mode selects its default value: Normal lists 16 values and picks 30 minutes (word
    // 0x02000708), and Sub 1 Minute picks 30 seconds.
    type->setCurrentIndex(type->findText("Normal"));
    QCOMPARE(value->currentText(), QString("30 minutes"));
    QCOMPARE(value->count(), 16);
    QVERIFY(button->isHidden());
    QCOMPARE(selector.measurementInterval(), 0x02000708u);

    type->setCurrentIndex(type->findText("Sub 1 Minute"));
    QCOMPARE(value->currentText(), QString("30 seconds"));

    // Custom picks the first schedule and shows the button; Disabled empties the value list, hides
    // the button again and gives a word of 0.
    type->setCurrentIndex(type->findText("Custom"));
    QCOMPARE(value->currentText(), QString("Custom Schedule 1"));
    QVERIFY(button->isVisible());

    type->setCurrentIndex(type->findText("Disabled"));
    QCOMPARE(value->count(), 0);
    QVERIFY(button->isHidden());
    QCOMPARE(selector.measurementInterval(), 0u);
}

void tst_Schedules::customScheduleCountRebuildsList()
{
    w_scheduleInterval selector;
    // Before setCustomScheduleCount there is no schedule 0. After a count of 1, index 0 is an
    // empty 24-slot schedule, while 1 and -1 return nullptr.
    QCOMPARE(selector.customSchedule(0), nullptr);
    selector.setCustomScheduleCount(1);
    QVERIFY(selector.customSchedule(0));
    QCOMPARE(selector.customSchedule(0)->entries(), padded({}));
    QCOMPARE(selector.customSchedule(1), nullptr);
    QCOMPARE(selector.customSchedule(-1), nullptr);

    auto* type = child<QComboBox>(&selector, "cmb_MeasurementIntervalType");
    type->setCurrentIndex(type->findText("Custom"));
    QCOMPARE(comboTexts(child<QComboBox>(&selector, "cmb_MeasurementIntervalValue")),
             QStringList{"Custom Schedule 1"});
}

// setCustomSchedule copies both capacity (48) and entries into the selector's own schedule. The
// out-of-range indices 2 and -1 leave schedule 0 empty.
void tst_Schedules::setCustomScheduleCopiesCapacityAndEntries()
{
    w_scheduleInterval selector;
    selector.setCustomScheduleCount(2);
    const CustomSchedule large = makeSchedule({100, 200}, 48);
    selector.setCustomSchedule(1, &large);
    QCOMPARE(selector.customSchedule(1)->capacity(), 48);
    QCOMPARE(selector.customSchedule(1)->entries(), large.entries());
    selector.setCustomSchedule(2, &large);
    selector.setCustomSchedule(-1, &large);
    QCOMPARE(selector.customSchedule(0)->entries(), padded({}));
}

void tst_Schedules::editorCancelKeepsAndOkReplacesSchedule()
{
    ScriptedPrompt prompt;
    w_scheduleInterval selector;
    selector.setCustomScheduleCount(3);
    const CustomSchedule stored = makeSchedule({3600});
    selector.setCustomSchedule(1, &stored);
    // Word 0x03000001 selects Custom with index 1, which is the schedule the button opens.
    selector.setMeasurementInterval(0x03000001u);
    showAndWait(&selector);

    // Builds a callable that the prompt runs in place of the modal dialog. It shows the dialog,
    // adds 07:00, presses the named button and returns the dialog's result.
    auto addSevenAndPress = [](const char* button) {
        return [button](QDialog* dialog) {
            dialog->show();
            addTime(dialog, QTime(7, 0));
            click(dialog, button);
            return dialog->result();
        };
    };
    // Cancel leaves schedule 1 holding only 3600.
    prompt.dialogs.enqueue(addSevenAndPress("btn_Cancel"));
    click(&selector, "btn_ViewEditCustomSchedule");
    QCOMPARE(prompt.dialogCount, 1);
    QCOMPARE(selector.customSchedule(1)->entries(), padded({3600}));

    // OK replaces schedule 1 with {3600, 25200} and leaves schedule 0 and the interval word
    // unchanged.
    prompt.dialogs.enqueue(addSevenAndPress("btn_OK"));
    click(&selector, "btn_ViewEditCustomSchedule");
    QCOMPARE(prompt.dialogCount, 2);
    QCOMPARE(selector.customSchedule(1)->entries(), padded({3600, 25200}));
    QCOMPARE(selector.customSchedule(0)->entries(), padded({}));
    QCOMPARE(selector.measurementInterval(), 0x03000001u);
}

QTEST_MAIN(tst_Schedules)
#include "tst_schedules.moc"

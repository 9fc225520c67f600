// The channel selector rows and the data table view.
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tablechannelselect.h"
#include "DataView/Widgets/w_tableview.h"
#include "testsupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest>

using namespace testsupport;

// Each slot builds a plot row, a table row or a table view with no parent. It drives the widget
// through its public handlers and checks it with signal spies and with child widgets found by
// object name.
class tst_ChannelRows : public QObject
{
    Q_OBJECT
private slots:
    void checkingAPlotRowGivesItPlotOneFirst();
    void uncheckingAPlotRowTakesItOutOfEveryPlot();
    void axisNumberRaisesTheMaximum();
    void remapMovesRowsAndUnknownNumbersToNone();
    void clicksOnThePlotRow();
    void tableRowTextKeepsItsColourUnchecked();
    void tableColumnsShareTheWidth_data();
    void tableColumnsShareTheWidth();
    void resizeWithoutModelChangesNothing();
};

void tst_ChannelRows::checkingAPlotRowGivesItPlotOneFirst()
{
    w_PlotChannelSelect row("Ch1", "Air", nullptr);
    QSignalSpy axis(&row, &w_PlotChannelSelect::axisChanged);
    QSignalSpy check(&row, &w_PlotChannelSelect::checkChanged);
    QList<QString> order;
    // These two extra connections record the order of emission, so the test can require
    // axisChanged to arrive before checkChanged.
    connect(&row, &w_PlotChannelSelect::axisChanged, [&order] { order.append("axis"); });
    connect(&row, &w_PlotChannelSelect::checkChanged, [&order] { order.append("check"); });
    row.handle_SetPlotChecked(true);
    // Checking a row that had no axis gives it axis 1 and shows the graph-number spin box.
    QCOMPARE(axis.value(0).value(0).toInt(), 1);
    QCOMPARE(check.value(0).value(0).toBool(), true);
    QCOMPARE(order.value(0), QString("axis"));
    QCOMPARE(row.getAxis(), 1);
    QVERIFY(!child<QSpinBox>(&row, "spbox_GraphNumber")->isHidden());
}

void tst_ChannelRows::uncheckingAPlotRowTakesItOutOfEveryPlot()
{
    w_PlotChannelSelect row("Ch1", "Air", nullptr);
    row.handle_SetPlotChecked(true);
    // The spy is made after the row was checked, so it sees only the signals of unchecking; the
    // last axisChanged must carry 0.
    QSignalSpy axis(&row, &w_PlotChannelSelect::axisChanged);
    row.handle_SetPlotChecked(false);
    QCOMPARE(axis.last().value(0).toInt(), 0);
    QCOMPARE(row.getAxis(), 0);
    QVERIFY(child<QSpinBox>(&row, "spbox_GraphNumber")->isHidden());
    QVERIFY(child<QLabel>(&row, "lbl_ChannelName")->styleSheet().contains("gray"));
}

void tst_ChannelRows::axisNumberRaisesTheMaximum()
{
    w_PlotChannelSelect row("Ch1", "Air", nullptr);
    // The maximum is 2 first. Setting axis 5 must raise the spin box maximum to 5, and the number
    // is kept while unchecked, so checking then yields 5 rather than 1.
    row.handle_UpdateMaxAxis(2);
    row.handle_SetAxisNumber(5);
    QCOMPARE(child<QSpinBox>(&row, "spbox_GraphNumber")->maximum(), 5);
    row.handle_SetPlotChecked(true);
    QCOMPARE(row.getAxis(), 5);
}

void tst_ChannelRows::remapMovesRowsAndUnknownNumbersToNone()
{
    w_PlotChannelSelect row("Ch1", "Air", nullptr);
    row.handle_UpdateMaxAxis(4);
    row.handle_SetPlotChecked(true);
    row.handle_SetAxisNumber(3);
    // remapAxis takes old-to-new number pairs: 3 maps to 2. The next map has no entry for 2, so
    // the row drops to 0.
    row.remapAxis({{3, 2}});
    QCOMPARE(row.getAxis(), 2);
    row.remapAxis({{1, 1}});
    QCOMPARE(row.getAxis(), 0);
    w_PlotChannelSelect unchecked("Ch2", "Flow", nullptr);
    // On an unchecked row, setting an axis number does not show through getAxis, which stays 0.
    unchecked.handle_SetAxisNumber(2);
    QCOMPARE(unchecked.getAxis(), 0);
}

void tst_ChannelRows::clicksOnThePlotRow()
{
    w_PlotChannelSelect row("Ch1", "Air", nullptr);
    row.resize(400, 50);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    // A click near the row's left edge, at x 5, checks it and gives it plot 1.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(5, 25));
    QCOMPARE(row.getAxis(), 1);
    row.handle_UpdateMaxAxis(3);
    auto* spin = child<QSpinBox>(&row, "spbox_GraphNumber");
    // A click 4 pixels inside the spin box's top-right corner must step the axis from 1 to 2. The
    // maximum of 3 leaves room for the step.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() - 4, 4));
    QCOMPARE(row.getAxis(), 2);
    row.handle_SetPlotChecked(false);
    // Once unchecked, the spin box is hidden, so a click where it lay reaches the row and checks
    // it again.
    QTest::mouseClick(&row, Qt::LeftButton, {}, spin->geometry().center());
    QVERIFY(row.isChecked());
}

void tst_ChannelRows::tableRowTextKeepsItsColourUnchecked()
{
    w_TableChannelSelect row("Ch1", "Air", nullptr);
    auto* label = child<QLabel>(&row, "lbl_ChannelName");
    // Unlike a plot row, an unchecked table row's label carries no grey style.
    QVERIFY(!label->styleSheet().contains("gray"));
    QVERIFY(!row.isChecked());
    row.handle_SetTableChecked(true);
    QCOMPARE(label->styleSheet(), QString("QLabel { color : black; }"));
    // The row was checked by the handler, so this click on its centre must uncheck it.
    QTest::mouseClick(&row, Qt::LeftButton);
    QVERIFY(!row.isChecked());
}

void tst_ChannelRows::tableColumnsShareTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("share");
    // A share of -1 means the expected width is worked out from the view itself; 100 is the floor
    // the narrow view falls to.
    QTest::newRow("wide") << 800 << -1;
    QTest::newRow("narrow") << 400 << 100;
}

// The share is worked out from the view's own header widths.
void tst_ChannelRows::tableColumnsShareTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, share);
    QStandardItemModel model(3, 5);
    w_TableView view(nullptr);
    view.setModel(&model);
    view.resize(width, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.fitColumns();
    // Four value columns share what is left after the vertical header, the date column and 20
    // pixels, never below 100. For example, 800 wide with a 30-pixel header and a 150-pixel date
    // column gives (800-30-150-20)/4 = 150.
    const int expected = share > 0
        ? share
        : qMax(100, (view.width() - view.verticalHeader()->width() - view.dateColumnWidth() - 20) / 4);
    // Column 0 is the date column: it has exactly dateColumnWidth and, below, a fixed resize mode.
    QCOMPARE(view.columnWidth(0), view.dateColumnWidth());
    for (int column = 1; column < 5; ++column)
        QCOMPARE(view.columnWidth(column), expected);
    QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void tst_ChannelRows::resizeWithoutModelChangesNothing()
{
    w_TableView view(nullptr);
    view.resize(500, 200);
    // fitColumns on a view with no model must return without setting one.
    view.fitColumns();
    QVERIFY(!view.hasModel());
}

QTEST_MAIN(tst_ChannelRows)
#include "tst_channelrows.moc"

// The legend strips: the grid flow of their entries and how an entry's
// selection follows clicks.
#include "DataView/Widgets/w_legend.h"
#include "DataView/Widgets/w_legendcontainer.h"
#include "testsupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using testsupport::child;

class tst_Legend : public QObject
{
    Q_OBJECT

private slots:
    void requiredWidthFollowsTheName();
    void emptyContainerIsNeverLaidOut();
    void columnsFollowTheWidth_data();
    void columnsFollowTheWidth();
    void resizeReflowsOnlyAfterTheFirstLayout();
    void theStripIsNoTallerThanItsRows();
    void clickSelectsOneLegend();
    void clickOnInactiveLegendSelectsNone();
    void otherPressesSelectNothing_data();
    void otherPressesSelectNothing();
    void setSelectedWithTheSameStateEmitsNothing();
    void rightAxisLegendShowsR();
    void inactiveLegendIsGreyItalic();
    void doubleClickIsPassedOn();
};

namespace {

QGridLayout* grid(w_LegendContainer* container)
{
    // Finds the container's grid by its object name.
    return child<QGridLayout>(container, "gridLayout");
}

// Row and column of each legend in the grid, -1 -1 when not placed.
QList<QPair<int, int>> cells(w_LegendContainer* container)
{
    QList<QPair<int, int>> positions;
    for (w_Legend* legend : container->legends()) {
        // indexOf returns -1 for a legend that is not in the grid; the row and column then keep
        // their -1 defaults.
        const int index = grid(container)->indexOf(legend);
        int row = -1;
        int column = -1;
        int rowSpan = 0;
        int columnSpan = 0;
        if (index >= 0)
            grid(container)->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        positions.append({row, column});
    }
    return positions;
}

void addLegends(w_LegendContainer* container, int count)
{
    for (int i = 0; i < count; ++i)
        container->addLegend(QStringLiteral("Ch%1").arg(i), true, true, Qt::red);
}

void press(QWidget* target, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), button, held, Qt::NoModifier);
    // sendEvent delivers the press directly, so the target widget does not need to be shown.
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// The name label uses a 9-point font, and the required width is that label's text advance plus 50
// and 10. The test also checks that the label shows the name unchanged and that the second colour
// frame starts hidden.
void tst_Legend::requiredWidthFollowsTheName()
{
    w_Legend legend(QStringLiteral("Sap flow outer"), true, true, Qt::red, nullptr);
    const QFont font = child<QLabel>(&legend, "lbl_AxisName")->font();
    QCOMPARE(font.pointSize(), 9);
    QCOMPARE(legend.requiredWidth(), 50 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Sap flow outer")) + 10);
    QCOMPARE(child<QLabel>(&legend, "lbl_AxisName")->text(), QStringLiteral("Sap flow outer"));
    QVERIFY(child<QFrame>(&legend, "frame_2_Colour")->isHidden());
}

// With no legends, neither refreshLayout nor a resize puts anything into the grid, so the column
// count stays at 0.
void tst_Legend::emptyContainerIsNeverLaidOut()
{
    w_LegendContainer container(nullptr);
    container.refreshLayout();
    container.resize(400, 100);
    QCOMPARE(grid(&container)->count(), 0);
    QCOMPARE(container.columnCount(), 0);
}

// Columns = width / (widest + 10), at least one; every row ends in a spacer
// in the column after the last.
void tst_Legend::columnsFollowTheWidth_data()
{
    // cellsWide is the container width measured in cells, where a cell is the widest legend plus
    // 10; the expected rows are the legend count divided by the columns, rounded up.
    QTest::addColumn<int>("cellsWide");
    QTest::addColumn<int>("legendCount");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // Width is 3.5 cells, so 3 columns; 7 legends need 3 rows, and the last row holds only Ch6.
    QTest::newRow("three columns, seven legends") << 3 << 7 << 3 << 3;
    QTest::newRow("exactly filled rows") << 2 << 4 << 2 << 2;
    // Half a cell is narrower than any legend, but the layout still uses one column, so each of
    // the 3 legends gets its own row.
    QTest::newRow("narrower than one legend") << 0 << 3 << 1 << 3;
}

void tst_Legend::columnsFollowTheWidth()
{
    QFETCH(int, cellsWide);
    QFETCH(int, legendCount);
    QFETCH(int, columns);
    QFETCH(int, rows);
    w_LegendContainer container(nullptr);
    addLegends(&container, legendCount);
    int widest = 0;
    for (const w_Legend* legend : container.legends())
        widest = qMax(widest, legend->requiredWidth());
    // The extra half cell keeps the width clear of the boundary between cellsWide and cellsWide +
    // 1 columns, whatever the font metrics turn out to be.
    container.resize(cellsWide * (widest + 10) + (widest + 10) / 2, 150);
    container.refreshLayout();
    QCOMPARE(container.columnCount(), columns);
    QCOMPARE(container.rowCount(), rows);
    const QList<QPair<int, int>> positions = cells(&container);
    for (int i = 0; i < legendCount; ++i)
        QCOMPARE(positions.at(i), qMakePair(i / columns, i % columns));
    // One spacer per row, in the column after the legends.
    QCOMPARE(grid(&container)->count(), legendCount + rows);
    for (int row = 0; row < rows; ++row) {
        // The spacer sits at column index equal to the column count, just to the right of the last
        // legend column.
        QLayoutItem* item = grid(&container)->itemAtPosition(row, columns);
        QVERIFY(item && item->spacerItem());
    }
}

void tst_Legend::resizeReflowsOnlyAfterTheFirstLayout()
{
    // In a window, as in the plot view: the strip takes the width it is
    // given, however wide its rows were.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* strip = new w_LegendContainer(&window);
    layout->addWidget(strip);
    w_LegendContainer& container = *strip;
    addLegends(&container, 4);
    // Every legend is named Ch plus one digit, so the first legend's width stands for all four
    // cells.
    const int cell = container.legends().first()->requiredWidth() + 10;
    window.show();
    // The extra 2 pixels leave room for exactly 4 cells.
    window.resize(4 * cell + 2, 100);
    QCoreApplication::processEvents();
    // Showing and resizing the window before the first refreshLayout places nothing in the grid.
    QCOMPARE(grid(&container)->count(), 0);
    container.refreshLayout();
    QCOMPARE(container.columnCount(), 4);
    // Once laid out, a resize alone reflows the grid: 2 cells wide gives 2 columns, so legend 3
    // moves to row 1, column 1, and the grid holds 4 legends plus 2 row spacers.
    window.resize(2 * cell + 2, 100);
    QCoreApplication::processEvents();
    QCOMPARE(container.columnCount(), 2);
    QCOMPARE(cells(&container).at(3), qMakePair(1, 1));
    QCOMPARE(grid(&container)->count(), 4 + 2);
}

// Above a plot that takes the height left, the strip keeps the height of
// its rows (it took half of the free height once).
void tst_Legend::theStripIsNoTallerThanItsRows()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no margins and no spacing, the strip's height and the plot's height add up to the
    // window height, so the plot's height shows exactly how tall the strip was made.
    layout->setSpacing(0);
    auto* strip = new w_LegendContainer(&window);
    layout->addWidget(strip);
    auto* plot = new QWidget(&window);
    plot->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    layout->addWidget(plot);
    addLegends(strip, 3);
    window.resize(800, 600);
    window.show();
    strip->refreshLayout();
    QCoreApplication::processEvents();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QTRY_COMPARE keeps polling because the layout may settle only after further events once the
    // window is shown.
    QTRY_COMPARE(plot->height(), 600 - strip->sizeHint().height());
    QCOMPARE(strip->height(), strip->sizeHint().height());
    QVERIFY(strip->height() > 0);
}

void tst_Legend::clickSelectsOneLegend()
{
    w_LegendContainer container(nullptr);
    addLegends(&container, 3);
    QSignalSpy clicked(&container, &w_LegendContainer::legendClicked);
    w_Legend* first = container.legends().at(0);
    w_Legend* second = container.legends().at(1);
    QSignalSpy firstChanged(first, &w_Legend::selectionChanged);
    // A left press is sent with the left button as the only button held; this is the one
    // combination that selects a legend.
    press(first, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(first->isSelected());
    press(second, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!first->isSelected());
    QVERIFY(second->isSelected());
    QVERIFY(!container.legends().at(2)->isSelected());
    QCOMPARE(clicked.count(), 2);
    // The first legend's selectionChanged fires twice, once for true when it is pressed and once
    // for false when the second legend takes the selection.
    QCOMPARE(firstChanged.count(), 2);
    QCOMPARE(firstChanged.last().first().toBool(), false);
}

void tst_Legend::clickOnInactiveLegendSelectsNone()
{
    w_LegendContainer container(nullptr);
    w_Legend* active = container.addLegend(QStringLiteral("a"), true, true, Qt::red);
    w_Legend* inactive = container.addLegend(QStringLiteral("b"), true, false, Qt::blue);
    QSignalSpy clicked(&container, &w_LegendContainer::legendClicked);
    press(active, Qt::LeftButton, Qt::LeftButton);
    // Pressing an inactive legend clears the selection that pressing the active one had set, so
    // neither ends up selected. legendClicked is still emitted for both presses.
    press(inactive, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!active->isSelected());
    QVERIFY(!inactive->isSelected());
    QCOMPARE(clicked.count(), 2);
}

void tst_Legend::otherPressesSelectNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("held");
    QTest::newRow("right button") << int(Qt::RightButton) << int(Qt::RightButton);
    // A left press while the right button is also held counts as a different press, not a left
    // click.
    QTest::newRow("left with right held") << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton);
}

void tst_Legend::otherPressesSelectNothing()
{
    QFETCH(int, button);
    QFETCH(int, held);
    w_LegendContainer container(nullptr);
    addLegends(&container, 1);
    QSignalSpy clicked(&container, &w_LegendContainer::legendClicked);
    // The int columns are converted back into the Qt button enum and flag types before the event
    // is built.
    press(container.legends().first(), Qt::MouseButton(button), Qt::MouseButtons(held));
    QVERIFY(!container.legends().first()->isSelected());
    QCOMPARE(clicked.count(), 0);
}

void tst_Legend::setSelectedWithTheSameStateEmitsNothing()
{
    w_Legend legend(QStringLiteral("a"), true, true, Qt::red, nullptr);
    QSignalSpy changed(&legend, &w_Legend::selectionChanged);
    // Setting the state a legend already has emits nothing: false on a new legend gives 0 signals,
    // and a second true gives only the 1 signal from the first true.
    legend.setSelected(false);
    QCOMPARE(changed.count(), 0);
    legend.setSelected(true);
    legend.setSelected(true);
    QCOMPARE(changed.count(), 1);
    // A selected legend shows its name in bold and draws its line with a dot-dot-dash style.
    QVERIFY(child<QLabel>(&legend, "lbl_AxisName")->font().bold());
    QVERIFY(child<QFrame>(&legend, "frame_1_line")->styleSheet().contains(QStringLiteral("dot-dot-dash")));
}

void tst_Legend::rightAxisLegendShowsR()
{
    // With false as the second argument, the side label is shown with the text R, in the legend's
    // own colour. Selecting the legend turns the label blue, and deselecting it restores the
    // original colour.
    w_Legend legend(QStringLiteral("a"), false, true, QColor(10, 20, 30), nullptr);
    QLabel* side = child<QLabel>(&legend, "lbl_AxisSide");
    QVERIFY(!side->isHidden());
    QCOMPARE(side->text(), QStringLiteral("R"));
    QCOMPARE(side->styleSheet(), QStringLiteral("color: rgb(10,20,30);"));
    QVERIFY(child<QFrame>(&legend, "frame_1_line")->styleSheet().contains(QStringLiteral("rgb(10, 20, 30)")));
    legend.setSelected(true);
    QCOMPARE(side->styleSheet(), QStringLiteral("color:blue"));
    legend.setSelected(false);
    QCOMPARE(side->styleSheet(), QStringLiteral("color: rgb(10,20,30);"));

    // With true as the second argument, the side label stays hidden.
    w_Legend left(QStringLiteral("b"), true, true, Qt::red, nullptr);
    QVERIFY(child<QLabel>(&left, "lbl_AxisSide")->isHidden());
}

void tst_Legend::inactiveLegendIsGreyItalic()
{
    // With false as the third argument, the legend is inactive: its name is grey and italic, and
    // it stays italic even while selected.
    w_Legend legend(QStringLiteral("a"), true, false, Qt::red, nullptr);
    QLabel* name = child<QLabel>(&legend, "lbl_AxisName");
    QVERIFY(name->font().italic());
    QCOMPARE(name->styleSheet(), QStringLiteral("QLabel { color : gray; }"));
    legend.setSelected(true);
    QVERIFY(name->font().italic());
}

void tst_Legend::doubleClickIsPassedOn()
{
    w_LegendContainer container(nullptr);
    addLegends(&container, 2);
    QSignalSpy doubleClicked(&container, &w_LegendContainer::legendDoubleClicked);
    // A right-button double-click on the second legend is passed on as one legendDoubleClicked
    // signal from the container.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(container.legends().at(1), &event);
    QCOMPARE(doubleClicked.count(), 1);
}

QTEST_MAIN(tst_Legend)
#include "tst_legend.moc"

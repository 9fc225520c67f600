// The water-use drawings offscreen: the stem cross-section's geometry, the
// time axes, the volume and depth figures of a tab, and the plots widget of
// a group whose tables are filled here.
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuaxes.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/klvWaterView/klvwuplotswidget.h"
#include "DataView/klvWaterView/renderarea.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "../../Widgets/plottesting.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QtTest>
#include <memory>
#include <qwt_date.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_multi_barchart.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

using testsupport::child;

namespace {
// Returns the noon of a local calendar day as Qwt's milliseconds since the epoch. The daily bars
// and daily totals are stamped at noon, so every day's point falls in the middle of its own day
// slot.
double noonOf(const QString& day)
{
    return QwtDate::toDouble(QDateTime(QDate::fromString(day, "yyyy-MM-dd"), QTime(12, 0), Qt::LocalTime));
}

// Parses a minute-precision stamp as a local time and returns it in Qwt's milliseconds.
// Quarter-hour samples and axis bounds are given with it.
double at(const QString& text)
{
    return QwtDate::toDouble(QDateTime::fromString(text, "yyyy-MM-dd hh:mm"));
}

// A controller without data sets, with two species and its tables made by
// hand.
struct Fixture
{
    // The parent is null and the controller has no data sets. Only the species list and the area
    // settings are set, so each figure depends only on the tables a test adds.
    Fixture()
    {
        controller.reset(new KlvWuClass(nullptr, &manager));
        // Each species entry holds a name, stems per hectare and the key that a table's speciesKey
        // refers to. Key "A" gives 100 stems and "B" gives 50, as the depth and per-hectare
        // figures below rely on.
        controller->getSpecies() = {{"Apple", "100", "A"}, {"Pear", "50", "B"}};
        // Together with the next line this sets the area to two units. The headings show the unit
        // as hectares, as in "Total usage for 2 hectares".
        controller->getDisplaySettings().unitOfAreaIdx = "0";
        controller->getDisplaySettings().numUnitsOfArea = "2";
    }

    // Creates a tree table bound to the fixture's manager and controller, gives it a species key
    // and keeps ownership in the tables list. The caller gets a raw pointer that stays valid for
    // the fixture's lifetime.
    KlvWuTable* addTable(const QString& serial, const QString& species)
    {
        // The table's name is "Tree " plus the serial, and the serial is what headings fall back
        // to.
        auto* table = new KlvWuTable("Tree " + serial, "", serial, 1, nullptr, &manager, controller.get());
        table->factors.speciesKey = species;
        tables.emplace_back(table);
        return table;
    }

    // The members are destroyed in reverse order, so the tables go first, then the controller,
    // then the manager. Each is therefore freed before whatever it was built with.
    TevSettingsManager manager;
    std::unique_ptr<KlvWuClass> controller;
    std::vector<std::unique_ptr<KlvWuTable>> tables;
};
} // namespace

// The private slots below run in declaration order, and init and cleanup are called around each
// one. Every case builds its own fixture, group and plots widget as locals.
class tst_KlvWuPlots : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void crossSectionInitialValues();
    void spacerMovesProbeAndInnerRings();
    void obscuredThermistorsHidden();
    void deepSapwoodLeavesNoHeartwood();
    void dateScaleTicks();
    void axisLabelsInLocalTime();
    void volumeTextAtUnitBoundaries_data();
    void volumeTextAtUnitBoundaries();
    void depthOfAGroupOfTwoSpecies();
    void figuresOfAGroup();
    void figuresFitANarrowScreen();
    void noSpeciesHidesAreaFigures();
    void emptyGroupSaysNoData();
    void dailyChartOfOneDay_data();
    void dailyChartOfOneDay();
    void hourlyChartOfTheSelectedDay();
    void timeLabelsFitTheChartWidth();
    void clickOnADaySelectsIt();
    void velocityOrFlow();
    void hiddenHourlyPaneCannotBeDragged();
    void legendsNameEachTree_data();
    void legendsNameEachTree();
    void periodCurvesAreTheComputedVelocities();
    void periodCurvesHaveTheUnitOfTheirAxis_data();
    void periodCurvesHaveTheUnitOfTheirAxis();
    void chartsKeepAReadableHeightAndScroll();
    void axisTitlesShowWhole_data();
    void axisTitlesShowWhole();

private:
    // Holds the scripted prompt for the case that is running. It is recreated for every case so
    // that no scripted answers carry over.
    std::unique_ptr<ScriptedPrompt> prompt;
};

void tst_KlvWuPlots::init()
{
    // Installs a fresh scripted prompt before each case, so any prompt the widget raises goes to
    // it.
    prompt.reset(new ScriptedPrompt);
    Prompt::install(prompt.get());
}

void tst_KlvWuPlots::cleanup()
{
    // The prompt is uninstalled before it is freed, so the installed pointer never refers to a
    // deleted object.
    Prompt::install(nullptr);
    prompt.reset();
}

void tst_KlvWuPlots::crossSectionInitialValues()
{
    RenderArea area(nullptr, 2, 1.25, 1.5, 3.5);
    // The rings and thermistors are created from the constructor's arguments alone, before any
    // layout.
    QCOMPARE(area.rings().size(), 3);
    QCOMPARE(area.thermistors().size(), 2);
    QCOMPARE(area.redStep(), -19);
    QCOMPARE(area.greenStep(), -29);
    QCOMPARE(area.blueStep(), -41);
    // Each inner ring is darker by one colour step per ring. For ring 2 that is the base colour
    // minus twice the steps: 244 - 2x19 = 206, 183 - 2x29 = 125 and 103 - 2x41 = 21.
    QCOMPARE(area.rings()[2].brush.color(), QColor(244 - 38, 183 - 58, 103 - 82));
    area.layOut(360, 360);
    // With a 360x360 area the scale is 10 pixels per unit. The bark radius of 150 is therefore 15
    // units, the same radius used for the heartwood below.
    QCOMPARE(area.scale(), 10.0);
    QCOMPARE(area.bark().radiusX, 150.0f);
    // The minimum size hint stays 200x200 whatever size was laid out.
    QCOMPARE(area.minimumSizeHint(), QSize(200, 200));
}

void tst_KlvWuPlots::spacerMovesProbeAndInnerRings()
{
    RenderArea area(nullptr, 2, 1.25, 1.5, 3.5);
    area.layOut(360, 360);
    const QList<RenderEllipse> before = area.rings();
    const double thermistorBefore = area.thermistors()[0].centreX;
    // Ring radii only hold after layOut, so every setter is followed by a layOut before the values
    // are read.
    QCOMPARE(before[1].radiusX, 130.0f); // 150 - 10 x (0.75 + 1.25)
    QCOMPARE(before[2].radiusX, 115.0f);
    // A spacer of 1.0 at scale 10 shifts things by 10 pixels. The thermistor and the inner rings
    // move outward together, while ring 0 stays put.
    area.setSpacer(1.0); // 10 mm
    area.layOut(360, 360);
    QCOMPARE(area.thermistors()[0].centreX, thermistorBefore + 10.0);
    QCOMPARE(area.rings()[0].radiusX, before[0].radiusX);
    QCOMPARE(area.rings()[1].radiusX, before[1].radiusX + 10.0f);
    QCOMPARE(area.rings()[2].radiusX, before[2].radiusX + 10.0f);
    // A large spacer would push inner rings past the ring outside them. The loop checks that the
    // radii never increase from the outside in.
    area.setSpacer(5.0); // pushed out far: no ring beyond the one outside it
    area.layOut(360, 360);
    for (int i = 1; i < area.rings().size(); ++i)
        QVERIFY(area.rings()[i].radiusX <= area.rings()[i - 1].radiusX);
}

void tst_KlvWuPlots::obscuredThermistorsHidden()
{
    RenderArea area(nullptr, 2, 1.25, 1.5, 3.5);
    // The thermistors are given new parameters and the sapwood is made shallow, so most positions
    // fall inside the heartwood.
    area.setProbeParameters(8, 9.7, 2.0, 1.0);
    area.setSapwoodDepth(2.0);
    area.layOut(360, 360);
    // Positions 28, 27 ... 21 cm: only 28 lies in the sapwood (27.92 to 29.92).
    QCOMPARE(area.thermistors().size(), 8);
    QVERIFY(area.thermistors()[0].visible);
    for (int i = 1; i < 8; ++i)
        QVERIFY2(!area.thermistors()[i].visible, qPrintable(QString::number(i)));
    // With the option off, every thermistor is drawn whatever wood it lies in.
    area.setThermistorOption(false);
    area.layOut(360, 360);
    for (const RenderEllipse& thermistor : area.thermistors())
        QVERIFY(thermistor.visible);
}

void tst_KlvWuPlots::deepSapwoodLeavesNoHeartwood()
{
    RenderArea area(nullptr, 2, 1.25, 1.5, 3.5);
    // A sapwood deeper than the stem's radius would give a negative heartwood radius, and layout
    // clamps it to 0.
    area.setSapwoodDepth(20.0);
    area.layOut(360, 360);
    QCOMPARE(area.heartwood().radiusX, 0.0f);
    area.setSapwoodDepth(5.0);
    area.layOut(360, 360);
    // With a depth of 5, the heartwood radius is scale x (15 - 0.08 - 5) = 10 x 9.92 = 99.2
    // pixels.
    QCOMPARE(area.heartwood().radiusX, float(10.0 * (15.0 - 0.08 - 5.0)));
}

void tst_KlvWuPlots::dateScaleTicks()
{
    myDateScaleEngine engine;
    // Divides the range 0 to 1000 into at most 4 major steps. The expected ticks are 250 apart,
    // with every tick and both bounds shifted by half a unit, and there are no minor or medium
    // ticks.
    const QwtScaleDiv division = engine.divideScale(0, 1000, 4, 5);
    QCOMPARE(division.ticks(QwtScaleDiv::MajorTick), (QList<double>{0.5, 250.5, 500.5, 750.5, 1000.5}));
    QVERIFY(division.ticks(QwtScaleDiv::MinorTick).isEmpty());
    QVERIFY(division.ticks(QwtScaleDiv::MediumTick).isEmpty());
    QCOMPARE(division.lowerBound(), 0.5);
    QCOMPARE(division.upperBound(), 1000.5);
}

void tst_KlvWuPlots::axisLabelsInLocalTime()
{
    myPlotScaleDraw draw(nullptr);
    // The time is built in local time, and the label must show the same wall-clock time.
    const QDateTime when(QDate(2021, 3, 28), QTime(4, 15), Qt::LocalTime);
    // A label is the short weekday, the hh:mm time, a CRLF and then dd/MM/yyyy.
    QCOMPARE(draw.label(QwtDate::toDouble(when)).text(), when.toString("ddd") + " 04:15\r\n28/03/2021");
}

void tst_KlvWuPlots::volumeTextAtUnitBoundaries_data()
{
    // Each row pairs a volume in litres with its text. The rows sit on both sides of each unit
    // change.
    QTest::addColumn<float>("litres");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0f << "0.00L";
    // This value rounds down to 999.99 and stays in litres. 1000 is the first value shown in kL.
    QTest::newRow("999.994") << 999.994f << "999.99L";
    QTest::newRow("1000") << 1000.0f << "1.00kL";
    // Just under 500000 L the value is still in kL, and rounding to two places shows 499.999 as
    // 500.00. At 500000 it becomes 0.50ML, so each larger unit starts at half of a thousand of the
    // previous unit.
    QTest::newRow("499999") << 499999.0f << "500.00kL";
    QTest::newRow("500000") << 500000.0f << "0.50ML";
    QTest::newRow("499999000") << 499999000.0f << "500.00ML";
    QTest::newRow("500000000") << 500000000.0f << "0.50GL";
    // GL is the largest unit, so larger volumes keep counting in GL.
    QTest::newRow("3e12") << 3e12f << "3000.00GL";
}

void tst_KlvWuPlots::volumeTextAtUnitBoundaries()
{
    QFETCH(float, litres);
    QFETCH(QString, text);
    QCOMPARE(KlvWuPlotsWidget::volumeText(litres), text);
}

// Two trees of different species: 10 L on an apple tree (100 stems per
// hectare) and 20 L on a pear tree (50) make 2000 L per hectare, 0.2 mm. The
// per-tree total times every instrument's stems would give 0.45 mm.
void tst_KlvWuPlots::depthOfAGroupOfTwoSpecies()
{
    Fixture fixture;
    KlvWuTable* apple = fixture.addTable("SFM1A001", "A");
    KlvWuTable* pear = fixture.addTable("SFM1A002", "B");
    const double day = noonOf("2021-06-01");
    apple->dailyTotals.append(day, 10, 4, 3, 3);
    pear->dailyTotals.append(day, 20, 8, 6, 6);
    KlvWuGroup group("Orchard", fixture.controller.get());
    group.tables = {apple, pear};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    // usageOfDay sums the raw per-tree totals, 10 + 20 = 30 L, without weighting by stems.
    QCOMPARE(plots.usageOfDay(day), 30.0);
    QCOMPARE(plots.usagePerAreaOfDay(day), 2000.0);
    // The depth is compared within a tolerance because 2000 L per hectare over 10000 square metres
    // goes through floating-point division.
    QVERIFY(qAbs(plots.depthMm(day) - 0.2) < 1e-12);
    // A time three hours past noon still resolves to the same day's total. The day after has no
    // total and gives 0.
    QVERIFY(qAbs(plots.depthMm(day + 3 * 3600000.0) - 0.2) < 1e-12); // any time of that day
    QCOMPARE(plots.depthMm(noonOf("2021-06-02")), 0.0);
    // The labels are only filled by refresh, so the mm label is read after it.
    plots.refresh();
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDayMm")->text(), QString("0.2000mm"));
}

void tst_KlvWuPlots::figuresOfAGroup()
{
    Fixture fixture;
    KlvWuTable* apple = fixture.addTable("SFM1A001", "A");
    KlvWuTable* pear = fixture.addTable("SFM1A002", "A");
    for (KlvWuTable* table : {apple, pear}) {
        // Both trees carry the same totals, so the group's per-tree values equal one tree's. The
        // period total per tree is 1500 + 500 + 100 = 2100 L.
        table->dailyTotals.append(noonOf("2021-06-01"), 1500, 500, 500, 500);
        table->dailyTotals.append(noonOf("2021-06-02"), 500, 200, 200, 100);
        table->dailyTotals.append(noonOf("2021-06-03"), 100, 50, 25, 25);
    }
    KlvWuGroup group("Orchard", fixture.controller.get());
    group.tables = {apple, pear};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    // The widget gets a size before refresh so the data page lays out at a realistic window size.
    plots.resize(1200, 800);
    plots.refresh();
    QCOMPARE(child<QStackedWidget>(&plots, "stackedWidget")->currentWidget()->objectName(), QString("pageData"));
    // The period is counted from the days that have data, three here.
    QCOMPARE(child<QLabel>(&plots, "lblCurrentPeriod")->text(), QString("3 days"));
    QCOMPARE(child<QLabel>(&plots, "lblUsageForCurrentPeriodHeading")->text(), QString("Group: Usage for current period"));
    // The current-period figure is per tree, 2100 L, shown as 2.10kL, rather than the sum over
    // both trees.
    QCOMPARE(child<QLabel>(&plots, "lblUsageForCurrentPeriod")->text(), QString("2.10kL"));
    QCOMPARE(child<QLabel>(&plots, "lblUsageForUnitHeading")->text(), QString("Group: Usage per hectare"));
    QCOMPARE(child<QLabel>(&plots, "lblUsageForUnit")->text(), QString("210.00kL")); // 2100 L x 100 stems
    QCOMPARE(child<QLabel>(&plots, "lblUsageOverallHeading")->text(), QString("Group: Total usage for 2 hectares"));
    // The per-hectare figure times the two hectares set by the fixture: 210000 x 2 = 420000 L.
    QCOMPARE(child<QLabel>(&plots, "lblUsageOverall")->text(), QString("420.00kL"));
    // The selected day defaults to the last day with data, and both day headings carry it with the
    // group prefix.
    const QString lastDay = "Group: " + QDate(2021, 6, 3).toString("ddd") + " 03/06/2021";
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDayHeading")->text(), lastDay);
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDayMmHeading")->text(), lastDay);
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDay")->text(), QString("100.00L"));
    // 100 L x 100 stems = 10000 L per hectare, which spread over 10000 square metres is 1 mm.
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDayMm")->text(), QString("1.0000mm")); // 10000 L on a hectare
    QVERIFY(child<QLabel>(&plots, "lblAutoUpdateTime")->isHidden());
    // The daily bars are the group's daily table.
    QVERIFY(plots.getDailyPlot());
    const auto bars = plots.getDailyPlot()->itemList(QwtPlotItem::Rtti_PlotBarChart);
    QCOMPARE(bars.size(), 1);
    // The bar chart was found by its rtti, so the static cast matches its type.
    auto* chart = static_cast<QwtPlotBarChart*>(bars.first());
    QCOMPARE(int(chart->dataSize()), 3);
    for (int i = 0; i < 3; ++i) {
        // The plain daily chart has exactly one bar per day of the group's per-tree table, with no
        // padding days, when there are several days.
        QCOMPARE(chart->sample(i).x(), group.dailyPerTree.time[i]);
        QCOMPARE(chart->sample(i).y(), group.dailyPerTree.total[i]);
    }
}

// Every figure shown, with long headings: the tab still fits a window on a
// screen 1366 px wide, before it is filled and after.
void tst_KlvWuPlots::figuresFitANarrowScreen()
{
    Fixture fixture;
    // A four-digit area makes the overall heading as long as it can get.
    fixture.controller->getDisplaySettings().numUnitsOfArea = "1250";
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    table->dailyTotals.append(noonOf("2021-06-01"), 1500, 500, 500, 500);
    KlvWuGroup group("North orchard, block 12, rows 3 to 9", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    // The limit leaves room for the window frame on a screen 1366 pixels wide.
    const int widest = 1250;
    // The width is checked before refresh, while the labels are still empty, and again after the
    // figures and headings are filled.
    QVERIFY2(plots.minimumSizeHint().width() <= widest, QByteArray::number(plots.minimumSizeHint().width()));
    plots.resize(1200, 700);
    plots.refresh();
    QVERIFY(!child<QLabel>(&plots, "lblUsageOverallHeading")->isHidden());
    QVERIFY(child<QLabel>(&plots, "lblUsageOverallHeading")->text().endsWith("1250 hectares"));
    QVERIFY2(plots.minimumSizeHint().width() <= widest, QByteArray::number(plots.minimumSizeHint().width()));
}

void tst_KlvWuPlots::noSpeciesHidesAreaFigures()
{
    Fixture fixture;
    // With no species, no table can be weighted by stems, so every figure per unit of area is
    // unavailable.
    fixture.controller->getSpecies().clear();
    KlvWuTable* table = fixture.addTable("SFM1A001", "");
    table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.refresh();
    // The count is not made singular for one day.
    QCOMPARE(child<QLabel>(&plots, "lblCurrentPeriod")->text(), QString("1 days"));
    // The prefix is the serial only, not the whole group name "SFM1A001 (Tree)".
    QCOMPARE(child<QLabel>(&plots, "lblUsageForCurrentPeriodHeading")->text(),
             QString("SFM1A001: Usage for current period"));
    for (const char* name : {"lblUsageForUnitHeading", "lblUsageForUnit", "lblUsageOverall", "lblUsageOverallHeading"})
        QVERIFY2(child<QLabel>(&plots, name)->isHidden(), name);
    // The mm figure needs stems per hectare, so without a species it shows a placeholder rather
    // than a number.
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDayMm")->text(), QString("--"));
}

void tst_KlvWuPlots::emptyGroupSaysNoData()
{
    Fixture fixture;
    // The period is set so the no-data message has a period text to quote.
    fixture.controller->setDateRange(QDateTime(QDate(2021, 6, 1), QTime(0, 0)), QDateTime(QDate(2021, 6, 8), QTime(0, 0)));
    KlvWuGroup group("Nothing", fixture.controller.get());
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.refresh();
    QCOMPARE(child<QStackedWidget>(&plots, "stackedWidget")->currentWidget()->objectName(), QString("pageNoData"));
    // The message and the controller's own period text are joined with CRLF.
    QCOMPARE(child<QLabel>(&plots, "lblNoData")->text(),
             "There is no data available for the selected period\r\n" + fixture.controller->periodText());
    // With no data, labels get no prefix at all.
    QCOMPARE(plots.labelPrefix(), QString());
}

void tst_KlvWuPlots::dailyChartOfOneDay_data()
{
    QTest::addColumn<bool>("stacked");
    QTest::newRow("plain") << false;
    QTest::newRow("stacked") << true;
}

// One day shows three day slots: the day and an empty one on each side. The
// plain chart's axis keeps to that day.
void tst_KlvWuPlots::dailyChartOfOneDay()
{
    QFETCH(bool, stacked);
    Fixture fixture;
    // Switches between the plain bar chart and the stacked chart built from the three parts of
    // each daily total.
    fixture.controller->getDisplaySettings().showDailyStacked = stacked;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    const double day = noonOf("2021-06-01");
    // The day's total is 12, and its parts are 5, 4 and 3.
    table->dailyTotals.append(day, 12, 5, 4, 3);
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.refresh();
    Plot* daily = plots.getDailyPlot();
    const double dayMs = 86400000.0;
    if (stacked) {
        // The stacked chart's samples hold the day's position in value and the bar's parts in set.
        // The padding days are at the day minus and plus 86400000 ms.
        auto* chart = static_cast<QwtPlotMultiBarChart*>(daily->itemList(QwtPlotItem::Rtti_PlotMultiBarChart).first());
        QCOMPARE(int(chart->dataSize()), 3);
        QCOMPARE(chart->sample(0).value, day - dayMs);
        QCOMPARE(chart->sample(1).set, (QVector<double>{5, 4, 3}));
        QCOMPARE(chart->sample(2).value, day + dayMs);
        // The stacked chart's axis starts at the previous day's midnight, so the empty day on the
        // left is in view.
        QCOMPARE(daily->xAxisLowerBound(), at("2021-05-31 00:00"));
    } else {
        auto* chart = static_cast<QwtPlotBarChart*>(daily->itemList(QwtPlotItem::Rtti_PlotBarChart).first());
        QCOMPARE(int(chart->dataSize()), 3);
        // The plain chart pads with zero bars on either side. Its axis shows the day only, from
        // midnight to one second before the next midnight.
        QCOMPARE(chart->sample(1), QPointF(day, 12));
        QCOMPARE(chart->sample(0), QPointF(day - dayMs, 0));
        QCOMPARE(daily->xAxisLowerBound(), at("2021-06-01 00:00"));
        QCOMPARE(daily->xAxisUpperBound(), at("2021-06-01 00:00") + dayMs - 1000);
    }
}

// The quarter hour stamped at the day's midnight is not part of it; the
// running total adds the bins before each point; the left axis spans the
// whole period's extremes.
void tst_KlvWuPlots::hourlyChartOfTheSelectedDay()
{
    Fixture fixture;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    // The group's per-tree tables are filled directly, without calculateDisplayTables, so the
    // chart draws exactly these values. Each value is litres per quarter hour.
    group.totalPerTree.append(at("2021-06-01 23:45"), 9.0);
    group.totalPerTree.append(at("2021-06-02 00:00"), 0.5);
    group.totalPerTree.append(at("2021-06-02 00:15"), 1.0);
    group.totalPerTree.append(at("2021-06-02 00:30"), 2.0);
    group.totalPerTree.append(at("2021-06-02 00:45"), 0.25);
    group.dailyPerTree.append(noonOf("2021-06-02"), 3.75, 1, 1, 1.75);
    KlvWuPlotsWidget plots(&group, nullptr);
    // The window starts one second after midnight, so the sample stamped 00:00 falls outside it.
    plots.drawHourlyChart(QDateTime::fromString("2021-06-02 00:00:01", "yyyy-MM-dd hh:mm:ss"),
                          QDateTime::fromString("2021-06-02 23:59:59", "yyyy-MM-dd hh:mm:ss"));
    Plot* hourly = plots.getHourlyPlot();
    QCOMPARE(hourly->curveCount(), 2);
    const QwtPlotCurve* usage = hourly->curve(0);
    const QwtPlotCurve* cumulative = hourly->curve(1);
    // Three samples remain, at 00:15, 00:30 and 00:45.
    QCOMPARE(int(usage->dataSize()), 3);
    // Usage is drawn in litres per hour: 1.0 L in the quarter hour times 4 is 4.0. The next sample
    // is 2.0 x 4 = 8.0.
    QCOMPARE(usage->sample(0), QPointF(at("2021-06-02 00:15"), 4.0));
    QCOMPARE(usage->sample(1).y(), 8.0);
    // The running total at each point counts only the bins before it. That gives 0, then 1.0, then
    // 1.0 + 2.0 = 3.0, so the day's last bin is never included.
    QCOMPARE(cumulative->sample(0).y(), 0.0);
    QCOMPARE(cumulative->sample(1).y(), 1.0);
    QCOMPARE(cumulative->sample(2).y(), 3.0);
    // The running total is on the right axis, so its larger values do not rescale the usage axis.
    QCOMPARE(cumulative->yAxis(), int(QwtPlot::yRight));
    // The left axis spans the whole period, not the selected day. The minimum is 0.25 x 4 = 1.0
    // and the maximum is the previous evening's 9.0 x 4 = 36.0.
    QCOMPARE(hourly->yAxisLowerBound(), 1.0);
    QCOMPARE(hourly->yAxisUpperBound(), 36.0);
    QVERIFY(plots.getRawPlot()); // "showRaw" is on by default
}

// On a chart as narrow as the hourly chart at 1366x768, neighbouring time
// labels stand apart instead of over each other; a wide one keeps Qwt's
// eight steps.
void tst_KlvWuPlots::timeLabelsFitTheChartWidth()
{
    // A width too small for even one label still gets one step. A width of 420 with labels of 80
    // gets 5, and a very wide chart is capped at 8.
    QCOMPARE(myTimeAxisFitter::stepsFor(40, 80), 1);
    QCOMPARE(myTimeAxisFitter::stepsFor(420, 80), 5);
    QCOMPARE(myTimeAxisFitter::stepsFor(4000, 80), 8);
    Fixture fixture;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    // 96 quarter hours, one every 900000 ms from 00:15, fill the whole day with 1.0 L each.
    for (int q = 0; q < 96; ++q)
        group.totalPerTree.append(at("2021-06-02 00:15") + q * 900000.0, 1.0);
    group.dailyPerTree.append(noonOf("2021-06-02"), 96, 1, 1, 1);
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.resize(1000, 600);
    // The widget must be shown and exposed so that the axes are laid out with real pixel widths.
    plots.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plots));
    plots.drawHourlyChart(QDateTime::fromString("2021-06-02 00:00:01", "yyyy-MM-dd hh:mm:ss"),
                          QDateTime::fromString("2021-06-02 23:59:59", "yyyy-MM-dd hh:mm:ss"));
    Plot* hourly = plots.getHourlyPlot();
    // The minimum width is cleared first so the fixed width of 420 can go below the chart's own
    // minimum.
    hourly->setMinimumWidth(0);
    hourly->setFixedWidth(420);
    QTest::qWait(50);
    // The relayout after the width change is asynchronous, so the check retries until the axis has
    // fewer than eight major steps.
    QTRY_VERIFY(hourly->axisMaxMajor(QwtPlot::xBottom) < 8);
    const QList<double> ticks = hourly->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    QVERIFY(ticks.size() >= 2);
    const QwtScaleMap map = hourly->canvasMap(QwtPlot::xBottom);
    const QwtScaleDraw* draw = hourly->axisScaleDraw(QwtPlot::xBottom);
    const QFont axisFont = hourly->axisWidget(QwtPlot::xBottom)->font();
    // The labels are centred on their ticks. Two neighbours overlap when the pixel gap between
    // their ticks is smaller than the sum of their half-widths.
    for (int i = 1; i < ticks.size(); ++i) {
        const double apart = map.transform(ticks[i]) - map.transform(ticks[i - 1]);
        const double halves = (draw->labelSize(axisFont, ticks[i]).width() + draw->labelSize(axisFont, ticks[i - 1]).width()) / 2;
        QVERIFY2(apart >= halves, qPrintable(QString("%1 px apart, labels %2 px").arg(apart).arg(halves)));
    }
}

void tst_KlvWuPlots::clickOnADaySelectsIt()
{
    Fixture fixture;
    fixture.controller->getSpecies().clear();
    KlvWuTable* table = fixture.addTable("SFM1A001", "");
    table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
    table->dailyTotals.append(noonOf("2021-06-03"), 30, 10, 10, 10);
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.resize(1000, 700);
    plots.show();
    plots.refresh();
    QVERIFY(QTest::qWaitForWindowExposed(&plots));
    Plot* daily = plots.getDailyPlot();
    QWidget* canvas = daily->canvas();
    // Converts a time to the canvas pixel column and clicks at half the canvas height, the same
    // way a user clicks a bar.
    const auto pressAt = [&](double x) {
        const int pixel = int(daily->transform(QwtPlot::xBottom, x));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(pixel, canvas->height() / 2));
    };
    pressAt(noonOf("2021-06-01"));
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDay")->text(), QString("12.00L"));
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDayHeading")->text(),
             "SFM1A001: " + QDate(2021, 6, 1).toString("ddd") + " 01/06/2021");
    // Selecting a day redraws the hourly chart from one second past that day's midnight. The
    // tolerance of 1 ms allows for rounding in the time conversion.
    QVERIFY(qAbs(plots.getHourlyPlot()->xAxisLowerBound() - (at("2021-06-01 00:00") + 1000)) <= 1);
    // A day inside the period with no total is still selectable, and its usage reads 0.00L rather
    // than keeping the previous day's figure.
    pressAt(noonOf("2021-06-02")); // the gap day in the middle has no total
    QCOMPARE(child<QLabel>(&plots, "lblUsageForSelectedDay")->text(), QString("0.00L"));
}

void tst_KlvWuPlots::velocityOrFlow()
{
    Fixture fixture;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
    // Quarter-hour totals of 0.5 and 2.0 L become 2.0 and 8.0 L/hr, and these are the flow axis's
    // bounds further down.
    table->totalQuarterHours.append(at("2021-06-01 10:00"), 0.5);
    table->totalQuarterHours.append(at("2021-06-01 10:15"), 2.0);
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    // The spy must exist before refresh and the click so that every emission is counted.
    QSignalSpy toggled(&plots, &KlvWuPlotsWidget::vsflowToggled);
    plots.refresh();
    // The button starts checked, which is velocity mode. Flow curves exist, but they stay hidden
    // in that mode.
    QVERIFY(child<QPushButton>(&plots, "btn_VsFlow")->isChecked());
    QCOMPARE(plots.getFlowCurves().size(), 1);
    QVERIFY(!plots.getFlowCurves().first()->isVisible());
    QCOMPARE(plots.getPeriodPlot()->title().text(), QString("Sap Velocity"));
    // A user click emits vsflowToggled(false) once and writes the mode into the group.
    child<QPushButton>(&plots, "btn_VsFlow")->click();
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), false);
    QVERIFY(!group.velocityMode);
    QVERIFY(plots.getFlowCurves().first()->isVisible());
    QCOMPARE(plots.getPeriodPlot()->title().text(), QString("Water Usage"));
    QCOMPARE(plots.getPeriodPlot()->axisTitle(QwtPlot::yLeft).text(), QString("Water Usage (L/hr)"));
    QCOMPARE(plots.getPeriodPlot()->yAxisLowerBound(), 2.0);
    QCOMPARE(plots.getPeriodPlot()->yAxisUpperBound(), 8.0);
    // A mode change coming from another tab is applied without re-emitting. The count stays 1, so
    // tabs relaying the signal to each other do not echo it back and forth.
    plots.handleVsFlowToggled(true); // another tab switched back
    QVERIFY(group.velocityMode);
    QVERIFY(!plots.getFlowCurves().first()->isVisible());
    QCOMPARE(toggled.count(), 1);
}

void tst_KlvWuPlots::hiddenHourlyPaneCannotBeDragged()
{
    Fixture fixture;
    KlvWuGroup group("Nothing", fixture.controller.get());
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.resize(1000, 700);
    plots.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plots));
    // The handle's index is 1 because a QSplitter's handle 0 is never shown.
    auto* splitter = child<QSplitter>(&plots, "splitter_horizontal");
    QSignalSpy moved(&plots, &KlvWuPlotsWidget::hSplitterMove);
    // Hiding the hourly pane collapses it to 0 and disables its handle, so it cannot be dragged
    // back open while hidden.
    plots.handleShowHourly(false);
    QCOMPARE(splitter->sizes().first(), 0);
    QVERIFY(!splitter->handle(1)->isEnabled());
    plots.handleShowHourly(true);
    QVERIFY(splitter->handle(1)->isEnabled());
    // Showing the pane again restores an even split, and neither change emits hSplitterMove.
    QVERIFY(qAbs(splitter->sizes()[0] - splitter->sizes()[1]) <= 1);
    QCOMPARE(moved.count(), 0);
    // Splitter sizes are given as percentages, so 25 of 100 is a quarter of the splitter's width,
    // within 2 pixels.
    plots.setHSplitter({25, 75});
    QVERIFY(qAbs(splitter->sizes()[0] - splitter->width() * 25 / 100) <= 2);
    // Only a move through hSplitterMoved is reported, with the sizes as percentages.
    plots.hSplitterMoved(0, 1);
    QCOMPARE(moved.count(), 1);
    QVERIFY(qAbs(moved.first().first().value<QList<int>>()[0] - 25) <= 1);
}

void tst_KlvWuPlots::legendsNameEachTree_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("styles");
    const int solid = Qt::SolidLine;
    const int dashed = Qt::DashLine;
    const int dotted = Qt::DotLine;
    // A single tree's curves are titled by kind alone and drawn in solid lines.
    QTest::newRow("one tree") << QStringList{"North"} << QStringList{"Average", "Sap Flow"}
                              << QList<int>{solid, solid};
    // With several trees, each title starts with the tree's name, and the pen style changes per
    // tree in the order solid, dashed, dotted.
    QTest::newRow("three trees") << QStringList{"North", "South", "East"}
                                 << QStringList{"North: Average", "North: Sap Flow", "South: Average",
                                                "South: Sap Flow", "East: Average", "East: Sap Flow"}
                                 << QList<int>{solid, solid, dashed, dashed, dotted, dotted};
    // If any name repeats or is empty, names cannot tell the trees apart, so every tree, even a
    // named one, is titled by its serial.
    QTest::newRow("a name twice or none")
        << QStringList{"Oak", "Oak", ""}
        << QStringList{"SFM1A001: Average", "SFM1A001: Sap Flow", "SFM1A002: Average", "SFM1A002: Sap Flow",
                       "SFM1A003: Average", "SFM1A003: Sap Flow"}
        << QList<int>{solid, solid, dashed, dashed, dotted, dotted};
}

// In a group every tree draws the same kinds of curves, in the colours of
// the kinds: the legend names each by its tree, and each tree has a line of
// its own.
void tst_KlvWuPlots::legendsNameEachTree()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, styles);
    Fixture fixture;
    // Of the velocities only the mean of the sensors.
    fixture.controller->getDisplaySettings().showRawMean = true;
    fixture.controller->getDisplaySettings().showRawInner = false;
    KlvWuGroup group("Block", fixture.controller.get());
    for (int i = 0; i < names.size(); ++i) {
        auto* table = new KlvWuTable(names.at(i), "", QString("SFM1A00%1").arg(i + 1), 1, nullptr,
                                     &fixture.manager, fixture.controller.get());
        // The fixture takes ownership of each table, so it is freed after the group and plots that
        // point to it.
        fixture.tables.emplace_back(table);
        table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
        table->totalQuarterHours.append(at("2021-06-01 10:00"), 0.5);
        table->addInnerSeries();
        // Each tree gets one inner reading so it has a velocity curve to average.
        table->getInnerSeries()->calculateFrom({at("2021-06-01 10:00")}, {3.0});
        group.tables.append(table);
    }
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.refresh();
    QStringList shown;
    QList<int> lines;
    for (const QwtPlotItem* item : plots.getPeriodPlot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        // The outer average is one curve for the whole group, not one per tree, so it is left out
        // of the per-tree titles and styles.
        if (item->title().text() == "Outer average")
            continue;
        shown.append(item->title().text());
        lines.append(int(static_cast<const QwtPlotCurve*>(item)->pen().style()));
    }
    QCOMPARE(shown, titles);
    QCOMPARE(lines, styles);
    // A row of the legend per tree: its average (velocity shown, flow hidden).
    QCOMPARE(plots.getPeriodPlot()->legendItem()->maxColumns(), 1u);
}

// The velocity curves of the period chart are the sap velocities and their
// mean as the computation gives them, to the last bit.
void tst_KlvWuPlots::periodCurvesAreTheComputedVelocities()
{
    Fixture fixture;
    fixture.controller->getDisplaySettings().showRawMean = true;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
    table->totalQuarterHours.append(at("2021-06-01 10:00"), 0.5);
    // The factor is not round, so any difference in the order of the arithmetic would change the
    // last bits.
    table->factors.sapVelocityFactor = 1.1121137;
    table->addInnerSeries();
    table->addOuterSeries();
    const QVector<double> times{at("2021-06-01 10:00"), at("2021-06-01 10:10"), at("2021-06-01 10:20")};
    const QVector<double> inner{3.3, -0.71, 12.9};
    const QVector<double> outer{7.77, 0.1, 5.05};
    table->getInnerSeries()->calculateFrom(times, inner);
    table->getOuterSeries()->calculateFrom(times, outer);
    QMap<QString, QVector<double>> expected;
    for (int i = 0; i < times.size(); ++i) {
        // Each velocity is the reading times the factor, and the average is the sum of the two
        // velocities halved. The check uses ==, so the chart must compute in exactly this order.
        const double innerVelocity = inner[i] * table->factors.sapVelocityFactor;
        const double outerVelocity = outer[i] * table->factors.sapVelocityFactor;
        expected["Inner"] << innerVelocity;
        expected["Outer"] << outerVelocity;
        expected["Average"] << (innerVelocity + outerVelocity) / 2;
    }
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.refresh();
    QMap<QString, QVector<double>> drawn;
    for (const QwtPlotItem* item : plots.getPeriodPlot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        const auto* curve = static_cast<const QwtPlotCurve*>(item);
        // Curves of other kinds, such as flow curves, are skipped. Only the kinds expected are
        // collected, so any kind missing from the chart shows up in the keys comparison.
        if (!expected.contains(curve->title().text()))
            continue;
        QVector<double>& values = drawn[curve->title().text()];
        for (size_t i = 0; i < curve->dataSize(); ++i) {
            QCOMPARE(curve->sample(i).x(), times[int(i)]);
            values << curve->sample(i).y();
        }
    }
    QCOMPARE(drawn.keys(), expected.keys());
    for (const QString& kind : expected.keys())
        QVERIFY2(drawn[kind] == expected[kind], qPrintable(kind));
}

void tst_KlvWuPlots::periodCurvesHaveTheUnitOfTheirAxis_data()
{
    QTest::addColumn<bool>("velocity");
    QTest::addColumn<QString>("axisTitle");
    QTest::newRow("velocity") << true << "Sap Velocity (cm/hr)";
    QTest::newRow("flow") << false << "Water Usage (L/hr)";
}

// A group of two trees: each curve shown on the period chart's left axis
// carries that axis's unit, its values those computed in it: the sap
// velocities (cm/hr) in the one mode; the sap flow and the mean outer-ring
// rate (L/hr) in the other, inside the axis's range. An inner ring that
// runs backwards leaves an outer ring above the tree's total.
void tst_KlvWuPlots::periodCurvesHaveTheUnitOfTheirAxis()
{
    QFETCH(bool, velocity);
    QFETCH(QString, axisTitle);
    Fixture fixture;
    const QVector<double> times{at("2021-06-01 10:00"), at("2021-06-01 10:15")};
    // One array per tree. At 10:15, tree 2's outer litres of 4.0 exceed its total of 3.0, which is
    // the backward-running inner ring the comment above describes.
    const QVector<double> outerLitres[2] = {{1.5, 2.5}, {0.5, 4.0}};
    const QVector<double> totalLitres[2] = {{1.0, 2.0}, {0.75, 3.0}};
    const QVector<double> heatPulse[2] = {{7.77, 5.05}, {3.3, -0.71}};
    KlvWuGroup group("Block", fixture.controller.get());
    QMap<QString, QVector<double>> expected;
    for (int t = 0; t < 2; ++t) {
        KlvWuTable* table = fixture.addTable(QString("SFM1A00%1").arg(t + 1), "A");
        // Each tree gets a different factor, so a curve drawn with the wrong tree's factor cannot
        // match.
        table->factors.sapVelocityFactor = 1.1121137 + t;
        table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
        table->addInnerSeries();
        table->addOuterSeries();
        // The inner readings are the outer ones negated, so the inner velocities are negative and
        // the inner ring runs backwards.
        table->getInnerSeries()->calculateFrom(times, {-heatPulse[t][0], -heatPulse[t][1]});
        table->getOuterSeries()->calculateFrom(times, heatPulse[t]);
        for (int i = 0; i < times.size(); ++i) {
            table->outerQuarterHours.append(times[i], outerLitres[t][i]);
            table->totalQuarterHours.append(times[i], totalLitres[t][i]);
            // The titles carry the tree prefix because the group has two trees.
            const QString tree = table->instrumentName() + ": ";
            if (velocity) {
                expected[tree + "Inner"] << -heatPulse[t][i] * table->factors.sapVelocityFactor;
                expected[tree + "Outer"] << heatPulse[t][i] * table->factors.sapVelocityFactor;
            } else {
                // Sap flow is the quarter-hour total times 4 in L/hr. For tree 1 that is 1.0 x 4 =
                // 4.0 and 2.0 x 4 = 8.0.
                expected[tree + "Sap Flow"] << totalLitres[t][i] * 4;
            }
        }
        group.tables.append(table);
    }
    if (!velocity) {
        for (int i = 0; i < times.size(); ++i)
            expected["Outer average"] << (outerLitres[0][i] * 4 + outerLitres[1][i] * 4) / 2;
    }
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    plots.refresh();
    if (!velocity)
        child<QPushButton>(&plots, "btn_VsFlow")->click();
    Plot* chart = plots.getPeriodPlot();
    QCOMPARE(chart->axisTitle(QwtPlot::yLeft).text(), axisTitle);
    QMap<QString, QVector<double>> drawn;
    for (const QwtPlotItem* item : chart->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        const auto* curve = static_cast<const QwtPlotCurve*>(item);
        // Only visible curves on the left axis are held to that axis's unit. Hidden curves and
        // right-axis curves are not.
        if (!curve->isVisible() || curve->yAxis() != QwtPlot::yLeft)
            continue;
        QVector<double>& values = drawn[curve->title().text()];
        for (size_t i = 0; i < curve->dataSize(); ++i) {
            QCOMPARE(curve->sample(i).x(), times[int(i)]);
            values << curve->sample(i).y();
            // Every drawn value must lie inside the left axis's range. A tree's outer ring that
            // exceeds its total must not fall off the chart.
            QVERIFY2(values.last() >= chart->yAxisLowerBound() && values.last() <= chart->yAxisUpperBound(),
                     qPrintable(curve->title().text()));
        }
    }
    QCOMPARE(drawn.keys(), expected.keys());
    for (const QString& title : expected.keys())
        QVERIFY2(drawn[title] == expected[title], qPrintable(title));
}

// On a screen 600 pixels high the tab has about 420 for its charts: each
// keeps a height it can be read at, and the charts scroll.
void tst_KlvWuPlots::chartsKeepAReadableHeightAndScroll()
{
    Fixture fixture;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
    table->dailyTotals.append(noonOf("2021-06-02"), 14, 5, 5, 4);
    table->totalQuarterHours.append(at("2021-06-02 10:00"), 0.5);
    table->addInnerSeries();
    table->getInnerSeries()->calculateFrom({at("2021-06-02 10:00")}, {3.0});
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    // A height of 420 is about what the charts get on a screen 600 pixels high.
    plots.resize(1000, 420);
    plots.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plots));
    plots.refresh();
    // Waiting one event loop pass lets the layout that refresh requested take effect before any
    // size is read.
    QTest::qWait(0);
    // This also checks that the raw and period charts exist once the table has inner readings.
    for (Plot* chart : {plots.getDailyPlot(), plots.getHourlyPlot(), plots.getRawPlot(), plots.getPeriodPlot()}) {
        QVERIFY(chart);
        QVERIFY2(chart->height() >= 150, QByteArray::number(chart->height()));
    }
    auto* scroll = child<QScrollArea>(&plots, "scrollArea_Charts");
    // The charts do not shrink to fit. Their combined height exceeds the viewport, so the area
    // scrolls.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Scrolled to its end, the lowest chart shows whole.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The period chart's rectangle is mapped into viewport coordinates so it can be compared with
    // the visible rectangle.
    const QRect period(plots.getPeriodPlot()->mapTo(scroll->viewport(), QPoint(0, 0)), plots.getPeriodPlot()->size());
    QVERIFY(scroll->viewport()->rect().contains(period));
}

void tst_KlvWuPlots::axisTitlesShowWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("velocity");
    // The charts' part of the window on the two screens.
    QTest::newRow("1366x768, velocity") << QSize(1300, 600) << true;
    QTest::newRow("1366x768, flow") << QSize(1300, 600) << false;
    QTest::newRow("1024x600, velocity") << QSize(960, 420) << true;
    QTest::newRow("1024x600, flow") << QSize(960, 420) << false;
}

// Every chart's vertical axes show their titles whole, the hourly chart's
// running total on the right included, down to the charts' least height.
void tst_KlvWuPlots::axisTitlesShowWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, velocity);
    Fixture fixture;
    KlvWuTable* table = fixture.addTable("SFM1A001", "A");
    table->dailyTotals.append(noonOf("2021-06-01"), 12, 4, 4, 4);
    table->dailyTotals.append(noonOf("2021-06-02"), 14, 5, 5, 4);
    table->totalQuarterHours.append(at("2021-06-02 10:00"), 0.5);
    table->totalQuarterHours.append(at("2021-06-02 10:15"), 2.0);
    table->addInnerSeries();
    table->getInnerSeries()->calculateFrom({at("2021-06-02 10:00"), at("2021-06-02 10:15")}, {3.0, 4.0});
    KlvWuGroup group("SFM1A001 (Tree)", fixture.controller.get());
    group.tables = {table};
    group.calculateDisplayTables();
    KlvWuPlotsWidget plots(&group, nullptr);
    // Each row gives the size of the charts' part of the window on one screen.
    plots.resize(size);
    plots.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plots));
    plots.refresh();
    if (!velocity)
        child<QPushButton>(&plots, "btn_VsFlow")->click();
    // Waiting one pass lets the layout after refresh and the mode switch settle before the titles
    // are measured.
    QTest::qWait(0);
    const QList<Plot*> charts{plots.getDailyPlot(), plots.getHourlyPlot(), plots.getRawPlot(), plots.getPeriodPlot()};
    // The hourly chart's right axis carries the running total, so its title must be checked too.
    QVERIFY(plots.getHourlyPlot()->axisEnabled(QwtPlot::yRight));
    for (Plot* chart : charts) {
        QVERIFY(chart);
        for (QwtPlot::Axis axis : {QwtPlot::yLeft, QwtPlot::yRight}) {
            // Axes that are switched off have no title to cut.
            if (!chart->axisEnabled(axis))
                continue;
            // An empty result means the title fits. Any other result is put into the failure
            // message.
            const QString cut = plottesting::axisTitleCut(chart, axis);
            QVERIFY2(cut.isEmpty(), qPrintable(chart->title().text() + ": " + cut));
        }
    }
}

// QTEST_MAIN creates the application object and runs each private slot, calling init before and
// cleanup after each one.
QTEST_MAIN(tst_KlvWuPlots)
#include "tst_klvwuplots.moc"

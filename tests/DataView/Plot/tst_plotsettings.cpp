// The plot records: defaults, the processing flags, the copy rules, the
// automatic value-axis bounds and what apply() does to Qwt objects.
#include "DataView/Plot/plotsettings.h"
#include "DataView/TevData/tevplotdata.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"

#include <QtTest>
#include <qwt_date.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <memory>

class tst_PlotSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void typingALimitSwitchesItsFilterOn_data();
    void typingALimitSwitchesItsFilterOn();
    void averageWindowBelowTwoIsIgnored();
    void processingFollowsTheOptions();
    void pointStylesGetTheCross();

    void automaticBounds_data();
    void automaticBounds();
    void typedBoundStopsFollowingTheData();
    void manualScaleUsesTheTypedBounds();

    void deepCopyOwnsItsChannels();
    void assignCopiesDisplayValuesBack();
    void assignWithItselfChangesNothing();
    void timeStartOnlyWhenSet();

    void markerConstructorAndPoints();
    void markerPlacement_data();
    void markerPlacement();
    void markerWithoutPointsIsHidden();
    void curveStyles_data();
    void curveStyles();
    void plotApplySetsAxisAndDayCount();
};

namespace {

// Builds a series named "c" with a null first argument, putting value i at x = 1000 * i, so {0,
// 50, 200} gives (0, 0), (1000, 50) and (2000, 200). The unique_ptr means each series built inside
// a call is freed at the end of that statement, after updateAutoBounds has read it.
std::unique_ptr<cTevPlotData> seriesOf(const QVector<double>& values)
{
    auto series = std::make_unique<cTevPlotData>(nullptr, QStringLiteral("c"));
    for (int i = 0; i < values.size(); ++i)
        series->appendPoint(1000.0 * i, values.at(i));
    return series;
}

// Gives a channel whose channel and display names are the same, with the given plot index; every
// other field keeps the defaults checked in defaults().
PlottableSettings channelNamed(const QString& name, int plotIndex)
{
    PlottableSettings channel;
    channel.channelName = name;
    channel.displayName = name;
    channel.plotIndex = plotIndex;
    return channel;
}

} // namespace

// Pins the default-constructed values that later tests rely on. For example, symbolStyle starts at
// -1, which setPlotStyle treats as "no symbol chosen", and the start day is 2000-01-01.
void tst_PlotSettings::defaults()
{
    const StyleSettings style;
    QCOMPARE(style.plotStyle, 0);
    QCOMPARE(style.symbolStyle, -1);
    QCOMPARE(style.linePenStyle, 1);
    QVERIFY(!style.lineColour.isValid());
    QCOMPARE(style.shadingColour, QColor(Qt::transparent));
    QCOMPARE(style.thickness, 1);

    const ChannelFilterSettings filter;
    QCOMPARE(filter.cumulativeType, 1);
    QCOMPARE(filter.resetTime, QTime(0, 0, 0));
    QVERIFY(!filter.processingEnabled);

    const PlottableSettings channel;
    QCOMPARE(channel.plotIndex, 0);
    QCOMPARE(channel.yAxis, 0);
    QCOMPARE(channel.xAxis, 2);
    QCOMPARE(channel.largestAverageWindow, 15);

    const PlotSettings plot;
    QVERIFY(plot.gridLines());
    QCOMPARE(plot.startDay(), QDate(2000, 1, 1));
    QVERIFY(!plot.manualScale());
    QVERIFY(plot.channels().isEmpty());
}

// Each row sets exactly one limit through its setter. Row 2 uses the reset time, which belongs to
// the cumulative option.
void tst_PlotSettings::typingALimitSwitchesItsFilterOn_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("maximum") << 0;
    QTest::newRow("minimum") << 1;
    QTest::newRow("reset time") << 2;
}

// Only the flag matching the limit that was typed may turn on, and processingEnabled and
// isProcessed() must follow it.
void tst_PlotSettings::typingALimitSwitchesItsFilterOn()
{
    QFETCH(int, which);
    ChannelFilterSettings filter;
    if (which == 0)
        filter.setMaximumFilter(12.5);
    else if (which == 1)
        filter.setMinimumFilter(-3);
    else
        filter.setResetTime(QTime(6, 0));
    QCOMPARE(filter.maxEnabled, which == 0);
    QCOMPARE(filter.minEnabled, which == 1);
    QCOMPARE(filter.cumulativeEnabled, which == 2);
    QVERIFY(filter.processingEnabled);
    QVERIFY(filter.isProcessed());
}

// A window of 1 is rejected and the earlier 5 is kept; 2 is the smallest window accepted. Setting
// a window never switches averaging on by itself.
void tst_PlotSettings::averageWindowBelowTwoIsIgnored()
{
    ChannelFilterSettings filter;
    filter.setAverageWindow(5);
    filter.setAverageWindow(1);
    QCOMPARE(filter.averageTaps, 5);
    filter.setAverageWindow(2);
    QCOMPARE(filter.averageTaps, 2);
    QVERIFY(!filter.averageEnabled);
}

// processingEnabled stays true while any option is on. After averaging is turned off the minimum
// filter is still on, so it stays true; once that is off too, it becomes false.
void tst_PlotSettings::processingFollowsTheOptions()
{
    ChannelFilterSettings filter;
    filter.setAverageEnabled(true);
    filter.setMinimumFilterEnabled(true);
    filter.setAverageEnabled(false);
    QVERIFY(filter.processingEnabled);
    filter.setMinimumFilterEnabled(false);
    QVERIFY(!filter.processingEnabled);
    // Switching an option to the state it has changes nothing.
    filter.processingEnabled = true;
    filter.setCumulativeEnabled(false);
    QVERIFY(filter.processingEnabled);
}

// A Scatter style with no symbol chosen (-1) gets CrossSymbol. Going back to Line does not clear
// that symbol. A symbol set by hand (3) survives LineWithPoints, while Impulse on a fresh style
// gives NoSymbol.
void tst_PlotSettings::pointStylesGetTheCross()
{
    StyleSettings style;
    style.setPlotStyle(StyleSettings::Scatter);
    QCOMPARE(style.symbolStyle, StyleSettings::CrossSymbol);
    style.setPlotStyle(StyleSettings::Line);
    QCOMPARE(style.symbolStyle, StyleSettings::CrossSymbol);

    StyleSettings withSymbol;
    withSymbol.symbolStyle = 3;
    withSymbol.setPlotStyle(StyleSettings::LineWithPoints);
    QCOMPARE(withSymbol.symbolStyle, 3);
    StyleSettings impulse;
    impulse.setPlotStyle(StyleSettings::Impulse);
    QCOMPARE(impulse.symbolStyle, StyleSettings::NoSymbol);
}

// The rows fit a 5% margin around the data. The span 0..200 is padded by 10, giving -10..210. A
// flat series is padded by 5% of its size: 10 gives ±0.5 and -5 gives ±0.25. A flat 0 falls back
// to ±1. Two curves together cover 0..200, so they give the same result as the single series
// spanning 0..200.
void tst_PlotSettings::automaticBounds_data()
{
    QTest::addColumn<QVector<QVector<double>>>("series");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("constant 10") << QVector<QVector<double>>{{10, 10, 10}} << 9.5 << 10.5;
    QTest::newRow("constant 0") << QVector<QVector<double>>{{0, 0}} << -1.0 << 1.0;
    QTest::newRow("constant -5") << QVector<QVector<double>>{{-5}} << -5.25 << -4.75;
    QTest::newRow("0 to 200") << QVector<QVector<double>>{{0, 50, 200}} << -10.0 << 210.0;
    QTest::newRow("two curves") << QVector<QVector<double>>{{20, 200}, {0, 100}} << -10.0 << 210.0;
}

// A huge typed maximum is set first to show that it does not leak into the automatic range while
// manual scale is off.
void tst_PlotSettings::automaticBounds()
{
    QFETCH(QVector<QVector<double>>, series);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    PlotSettings plot;
    plot.setManualMaximum(1e9);
    plot.resetPlotted();
    for (const QVector<double>& values : series) {
        // Each curve widens the bounds that resetPlotted cleared, so the two-curve row combines
        // 20..200 and 0..100.
        plot.updateAutoBounds(seriesOf(values).get());
    }
    double low = 0;
    double high = 0;
    plot.valueRange(&low, &high);
    QCOMPARE(low, minimum);
    QCOMPARE(high, maximum);

    Plot widget(nullptr, true, false, true);
    plot.apply(&widget);
    // QwtPlot only recomputes its scale divisions in updateAxes, so without this call axisScaleDiv
    // would not yet show what apply() set.
    widget.updateAxes();
    QCOMPARE(widget.axisScaleDiv(QwtPlot::yLeft).lowerBound(), minimum);
    QCOMPARE(widget.axisScaleDiv(QwtPlot::yLeft).upperBound(), maximum);
}

// Until a bound is typed, the manual maximum follows the data (20). After 50 is typed, new data
// moves autoMaximum to 80, but the manual maximum keeps 50. The minimum was never typed, so it
// still follows the data down to -4. Resetting the maximum makes it follow the data again (80) and
// clears its set flag.
void tst_PlotSettings::typedBoundStopsFollowingTheData()
{
    PlotSettings plot;
    plot.updateAutoBounds(seriesOf({0, 20}).get());
    QCOMPARE(plot.manualMaximum(), 20.0);
    plot.setManualMaximum(50);
    plot.updateAutoBounds(seriesOf({-4, 80}).get());
    QCOMPARE(plot.manualMaximum(), 50.0);
    QCOMPARE(plot.manualMinimum(), -4.0);
    QCOMPARE(plot.autoMaximum(), 80.0);
    plot.resetManualMaximum();
    QCOMPARE(plot.manualMaximum(), 80.0);
    QVERIFY(!plot.manualMaximumSet());
}

// The typed bounds take effect only once manual scale is on, and valueRange then returns them
// exactly, with no 5% margin added.
void tst_PlotSettings::manualScaleUsesTheTypedBounds()
{
    PlotSettings plot;
    plot.updateAutoBounds(seriesOf({0, 100}).get());
    plot.setManualMinimum(5);
    plot.setManualMaximum(50);
    QCOMPARE(plot.minimumValue(), 0.0);
    plot.setManualScale(true);
    QCOMPARE(plot.minimumValue(), 5.0);
    QCOMPARE(plot.maximumValue(), 50.0);
    double low = 0;
    double high = 0;
    plot.valueRange(&low, &high);
    QCOMPARE(low, 5.0);
    QCOMPARE(high, 50.0);
}

// The copy constructor makes new channel objects, so editing the copy's channel leaves the
// original PlottableSettings untouched. The title and markers are carried across as well.
void tst_PlotSettings::deepCopyOwnsItsChannels()
{
    PlottableSettings temperature = channelNamed("Temp", 2);
    PlotSettings plot;
    plot.addChannel(&temperature);
    plot.setMarkers({MarkerSettings(MarkerSettings::Point, "m", QDateTime::currentDateTime(), 1)});
    plot.setTitle("T");

    PlotSettings copy(plot);
    QCOMPARE(copy.channels().size(), 1);
    QVERIFY(copy.channels().first() != &temperature);
    copy.channels().first()->displayName = "changed";
    QCOMPARE(temperature.displayName, QString("Temp"));
    QCOMPARE(copy.title(), QString("T"));
    QCOMPARE(copy.markers().size(), 1);

    // Assignment also copies deeply: it takes the edited name but points at a channel of its own.
    PlotSettings assigned;
    assigned = copy;
    QCOMPARE(assigned.channels().first()->displayName, QString("changed"));
    QVERIFY(assigned.channels().first() != copy.channels().first());
    // A list of plots copies its plots the same way; the copies clean up
    // after themselves (checked by the sanitizers).
    QList<PlotSettings> plots{copy, assigned};
    // When one element of the copied list is changed, the two lists separate, so the first list
    // keeps its title "T".
    QList<PlotSettings> others = plots;
    others.first().setTitle("other");
    QCOMPARE(plots.first().title(), QString("T"));
}

// The original record is given a top axis, a right axis, overlay and a top-axis label, so the test
// can check that assign() leaves those alone.
void tst_PlotSettings::assignCopiesDisplayValuesBack()
{
    PlottableSettings temperature = channelNamed("Temp", 2);
    temperature.xAxis = PlottableSettings::TopAxis;
    temperature.yAxis = PlottableSettings::RightAxis;
    temperature.overlay = true;
    PlotSettings plot;
    plot.addChannel(&temperature);
    plot.setXTopAxisLabel("top");

    // Works like an edit dialog: change a deep copy, then write it back with assign().
    PlotSettings working(plot);
    PlottableSettings* edited = working.channels().first();
    edited->displayName = "Air temperature";
    edited->style.lineColour = Qt::red;
    edited->filter.setMaximumFilter(40);
    edited->plotIndex = 7;
    edited->xAxis = PlottableSettings::BottomAxis;
    edited->yAxis = PlottableSettings::LeftAxis;
    edited->overlay = false;
    working.setTitle("Temperatures");
    working.setGridLines(false);
    working.setXTopAxisLabel("changed");
    working.setMarkers({MarkerSettings(MarkerSettings::TimeThreshold, "t", QDateTime::currentDateTime(), 0)});

    // assign() writes into the original channel objects rather than swapping in the copy's
    // pointers. The name, style and filter come back from the copy, but plotIndex, the axes and
    // overlay keep their old values. At plot level the title, grid lines and markers are taken
    // from the copy, while the top-axis label stays "top".
    plot.assign(working);
    QCOMPARE(plot.channels(), QList<PlottableSettings*>{&temperature});
    QCOMPARE(temperature.displayName, QString("Air temperature"));
    QCOMPARE(temperature.style.lineColour, QColor(Qt::red));
    QVERIFY(temperature.filter.maxEnabled);
    QCOMPARE(temperature.plotIndex, 2);
    QCOMPARE(temperature.xAxis, int(PlottableSettings::TopAxis));
    QCOMPARE(temperature.yAxis, int(PlottableSettings::RightAxis));
    QVERIFY(temperature.overlay);
    QCOMPARE(plot.title(), QString("Temperatures"));
    QVERIFY(!plot.gridLines());
    QCOMPARE(plot.markers().size(), 1);
    QCOMPARE(plot.xTopAxisLabel(), QString("top"));
}

// Assigning a record to itself must not free or replace its channels, and must not change any
// value.
void tst_PlotSettings::assignWithItselfChangesNothing()
{
    PlottableSettings temperature = channelNamed("Temp", 1);
    PlotSettings plot;
    plot.addChannel(&temperature);
    plot.setTitle("T");
    plot.assign(plot);
    QCOMPARE(plot.channels(), QList<PlottableSettings*>{&temperature});
    QCOMPARE(temperature.displayName, QString("Temp"));
    QCOMPARE(plot.title(), QString("T"));
}

// timeStart() reports the fixed 2000-01-01 midnight local time until the set flag is raised, even
// though a start time is already stored.
void tst_PlotSettings::timeStartOnlyWhenSet()
{
    PlotSettings plot;
    const QDateTime start(QDate(2023, 5, 1), QTime(8, 0));
    plot.setTimeStart(start);
    QCOMPARE(plot.timeStart(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
    plot.setTimeStartSet(true);
    QCOMPARE(plot.timeStart(), start);
}

// A Point marker gets a white-on-black ellipse and one point holding the given value, while a
// threshold marker gets no symbol.
void tst_PlotSettings::markerConstructorAndPoints()
{
    const QDateTime at(QDate(2023, 5, 1), QTime(8, 0));
    const MarkerSettings point(MarkerSettings::Point, "p", at, 4.5);
    QCOMPARE(point.style().symbolStyle, StyleSettings::EllipseSymbol);
    QCOMPARE(point.style().lineColour, QColor(Qt::white));
    QCOMPARE(point.style().shadingColour, QColor(Qt::black));
    QCOMPARE(point.points().size(), 1);
    QCOMPARE(point.points().first().value, 4.5);
    const MarkerSettings threshold(MarkerSettings::ValueThreshold, "v", at, 1);
    QCOMPARE(threshold.style().symbolStyle, StyleSettings::NoSymbol);

    // On a marker with no points, setTime or setValue creates a single point, with the other part
    // left at 0.0 or at an invalid time. A later setTime fills in that same point instead of
    // adding a second one.
    MarkerSettings empty;
    empty.setTime(at);
    QCOMPARE(empty.points().size(), 1);
    QCOMPARE(empty.points().first().value, 0.0);
    QCOMPARE(empty.points().first().time, at);
    MarkerSettings valueOnly;
    valueOnly.setValue(3);
    QCOMPARE(valueOnly.points().size(), 1);
    QVERIFY(!valueOnly.points().first().time.isValid());
    valueOnly.setTime(at);
    QCOMPARE(valueOnly.points().size(), 1);
    QCOMPARE(valueOnly.points().first().value, 3.0);
}

// Each row pairs a marker style with the Qwt line style and label alignment that apply() must
// produce.
void tst_PlotSettings::markerPlacement_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("lineStyle");
    QTest::addColumn<int>("alignment");
    QTest::newRow("point") << int(MarkerSettings::Point) << int(QwtPlotMarker::NoLine) << 134;
    QTest::newRow("value threshold") << int(MarkerSettings::ValueThreshold) << int(QwtPlotMarker::HLine) << 66;
    QTest::newRow("time threshold") << int(MarkerSettings::TimeThreshold) << int(QwtPlotMarker::VLine) << 34;
}

// A value threshold has no meaningful time, so its x comes from the clock during apply(); the
// current time read before and after bounds it. The other styles use the marker's own time. In
// every case y is the value 12, and the pen comes from the marker's style.
void tst_PlotSettings::markerPlacement()
{
    QFETCH(int, style);
    QFETCH(int, lineStyle);
    QFETCH(int, alignment);
    const QDateTime at(QDate(2021, 3, 4), QTime(5, 6, 7));
    MarkerSettings marker(style, "label", at, 12);
    marker.style().lineColour = Qt::darkGreen;
    marker.style().thickness = 3;
    QwtPlotMarker item;
    const double before = QwtDate::toDouble(QDateTime::currentDateTime());
    marker.apply(&item);
    const double after = QwtDate::toDouble(QDateTime::currentDateTime());
    QCOMPARE(int(item.lineStyle()), lineStyle);
    QCOMPARE(int(item.labelAlignment()), alignment);
    QCOMPARE(item.yValue(), 12.0);
    QCOMPARE(item.linePen().width(), 3);
    QCOMPARE(item.linePen().color(), QColor(Qt::darkGreen));
    QCOMPARE(item.label().text(), QString("label"));
    QCOMPARE(item.label().backgroundBrush().color().alpha(), 170);
    QCOMPARE(item.symbol() != nullptr, style == MarkerSettings::Point);
    if (style == MarkerSettings::ValueThreshold) {
        QVERIFY(item.xValue() >= before && item.xValue() <= after);
    } else {
        QCOMPARE(item.xValue(), QwtDate::toDouble(at));
    }
    QVERIFY(item.isVisible());
}

// A marker with text but no point must end up hidden.
void tst_PlotSettings::markerWithoutPointsIsHidden()
{
    MarkerSettings marker;
    marker.setText("no point");
    QwtPlotMarker item;
    marker.apply(&item);
    QVERIFY(!item.isVisible());
}

// Maps each plot-style number to the Qwt curve style and whether a symbol is expected. An
// unrecognised 9 must leave the curve as Lines with no symbol.
void tst_PlotSettings::curveStyles_data()
{
    QTest::addColumn<int>("plotStyle");
    QTest::addColumn<int>("curveStyle");
    QTest::addColumn<bool>("withSymbol");
    QTest::newRow("line") << 0 << int(QwtPlotCurve::Lines) << false;
    QTest::newRow("scatter") << 2 << int(QwtPlotCurve::NoCurve) << true;
    QTest::newRow("impulse") << 3 << int(QwtPlotCurve::Sticks) << true;
    QTest::newRow("line with points") << 4 << int(QwtPlotCurve::Lines) << true;
    QTest::newRow("unknown keeps the curve") << 9 << int(QwtPlotCurve::Lines) << false;
}

// Every option in the style is set to a value other than its default, so that each one visibly
// reaches the curve. Note that the pen style is given as a Qt enum value.
void tst_PlotSettings::curveStyles()
{
    QFETCH(int, plotStyle);
    QFETCH(int, curveStyle);
    QFETCH(bool, withSymbol);
    Plot plot(nullptr, true, false, true);
    plotCurve* curve = plot.addCurve("c");
    PlottableSettings channel = channelNamed("c", 1);
    channel.style.plotStyle = plotStyle;
    channel.style.symbolStyle = QwtSymbol::Diamond;
    channel.style.lineColour = Qt::magenta;
    channel.style.linePenStyle = Qt::DashLine;
    channel.style.thickness = 4;
    channel.style.shadingColour = Qt::yellow;
    channel.xAxis = PlottableSettings::TopAxis;
    channel.yAxis = PlottableSettings::RightAxis;
    channel.apply(curve);
    QCOMPARE(int(curve->style()), curveStyle);
    QCOMPARE(curve->symbol() != nullptr, withSymbol);
    QCOMPARE(curve->pen().color(), QColor(Qt::magenta));
    QCOMPARE(curve->pen().style(), Qt::DashLine);
    QCOMPARE(curve->pen().width(), 4);
    QCOMPARE(curve->brush().color(), QColor(Qt::yellow));
    QCOMPARE(curve->xAxis(), int(QwtPlot::xTop));
    QCOMPARE(curve->yAxis(), int(QwtPlot::yRight));
    // Whenever a symbol is used it takes the chosen shape at a fixed 10x10 size.
    if (withSymbol) {
        QCOMPARE(curve->symbol()->style(), QwtSymbol::Diamond);
        QCOMPARE(curve->symbol()->size(), QSize(10, 10));
    }
    // A scatter symbol is outlined in the line colour with a width-0 (cosmetic) pen.
    if (plotStyle == StyleSettings::Scatter) {
        QCOMPARE(curve->symbol()->pen().color(), QColor(Qt::magenta));
        QCOMPARE(curve->symbol()->pen().width(), 0);
    }
}

// apply() copies the value-axis label to the left axis. It also switches on day-count mode,
// counting from midnight local time on the start day.
void tst_PlotSettings::plotApplySetsAxisAndDayCount()
{
    PlotSettings settings;
    settings.setValueAxisLabel("mm");
    settings.setStartDaySet(true);
    settings.setStartDay(QDate(2022, 2, 3));
    Plot plot(nullptr, true, false, true);
    settings.apply(&plot);
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QString("mm"));
    QVERIFY(plot.isDayCountMode());
    QCOMPARE(plot.dayCountReference(), QDateTime(QDate(2022, 2, 3), QTime(0, 0), Qt::LocalTime));
}

// QTEST_MAIN builds main() for this class, and the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(tst_PlotSettings)
#include "tst_plotsettings.moc"

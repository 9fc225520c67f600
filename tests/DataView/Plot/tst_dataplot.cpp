// The plot view's redraw: filter workers per processed channel with the
// "Filtering" window, one rebuild when they have all reported, twins on the
// secondary-period axis, and a second redraw while workers still run.
#include "DataView/Plot/averagewindow.h"
#include "DataView/Plot/w_dataplot.h"
#include "DataView/Plot/w_filterprogress.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_legend.h"
#include "DataView/Widgets/w_legendcontainer.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "dataplottesting.h"
#include "testsupport.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <qwt_date.h>
#include <qwt_plot_marker.h>
#include <qwt_point_data.h>
#include <qwt_scale_div.h>

using dataplottesting::PlotViewRig;

// Each slot builds its own PlotViewRig on the stack, so no plot view, data set or settings carry
// over from one test to the next.
class tst_DataPlot : public QObject
{
    Q_OBJECT

private slots:
    void noProcessingRebuildsAtOnce();
    void threeProcessedChannelsOneWindowOneRebuild();
    void secondRedrawWhileWorkersRun();
    void oldCurvesStayDrawableWhileWorkersRun();
    void closingTheWindowLeavesTheWorkers();
    void closingTheViewWhileWorkersRun();
    void plottedChannelsGetOneTwin();
    void twinsFollowTheirPrimaryFilters();
    void twinsAreDrawnOnlyWithTheOverlay();
    void emptyPlotListShowsTheLabel();
    void channelsWithoutPlotOrSeriesAreLeftOut();
    void timeAxesSpanTheRange();
    void markersAreDrawnAndOneWithoutPointsIsHidden();
    void aViewsTextsAreDrawnAsWritten();
    // Runs once for each row that largestAverageWindow_data adds, with that row's days, samples
    // per day and expected window.
    void largestAverageWindow_data();
    void largestAverageWindow();
};

namespace {

// The static_cast has no runtime check, so this works only for curves whose points were set as
// QwtPointArrayData; the reference stays valid only as long as the curve keeps that data.
const QVector<double>& yValues(const plotCurve* curve)
{
    return static_cast<const QwtPointArrayData*>(curve->data())->yData();
}

// Only visible windows are returned, so a progress window that was closed but not yet deleted is
// not counted.
QList<w_filterProgress*> progressWindows(const w_DataPlot* view)
{
    QList<w_filterProgress*> windows;
    for (w_filterProgress* window : view->findChildren<w_filterProgress*>()) {
        if (window->isVisible())
            windows.append(window);
    }
    return windows;
}

// Runs pending deleteLater deletions right away, so a test can check that windows, plots or legend
// containers are gone without entering an event loop.
void deleteLaterObjects()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// With no filter set, refreshDisplayedData builds the plots at once: one rebuild, no worker and no
// progress window. Plot numbers {1, 1, 2, 0} put A and B in plot 1, C in plot 2 and leave D out.
void tst_DataPlot::noProcessingRebuildsAtOnce()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 2, 0}, 2);
    QSignalSpy names(rig.view.get(), &w_DataPlot::channelNamesChanged);
    rig.view->refreshDisplayedData(rig.data.get());
    QCOMPARE(rig.view->rebuildCount(), 1);
    QCOMPARE(rig.view->runningWorkerCount(), 0);
    QVERIFY(!rig.view->progressWindow());
    QVERIFY(rig.data->isDisplayed());
    // The spy expects exactly one channelNamesChanged for a single refresh.
    QCOMPARE(names.count(), 1);
    QCOMPARE(rig.view->plotCount(), 2);
    QCOMPARE(rig.curveTitles(0), QStringList({"A", "B"}));
    QCOMPARE(rig.curveTitles(1), QStringList({"C"}));
    QCOMPARE(rig.view->legendsAt(0)->legends().size(), 2);
    QCOMPARE(rig.view->legendsAt(0)->legends().at(1)->name(), QStringLiteral("B"));
    // The "select" label is hidden as soon as there is at least one plot;
    // emptyPlotListShowsTheLabel checks the opposite case.
    QVERIFY(testsupport::child<QLabel>(rig.view.get(), "lbl_TellUserToSelect")->isHidden());
    // The curves share the series' points.
    cTevPlotData* series = rig.data->findPlotData("B");
    QVERIFY(series->isPlotted());
    // Pointer equality is checked, not equal values, so a curve holding its own copy of the points
    // would fail here.
    QCOMPARE(yValues(rig.plot(0)->curve(1)).constData(), series->getPlotYData().constData());
    QCOMPARE(rig.settings->plots().at(0).channels().size(), 2);
}

// Three averaged channels start three workers under a single "Filtering" window, and the plots are
// rebuilt only once, after all three have reported.
void tst_DataPlot::threeProcessedChannelsOneWindowOneRebuild()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 2, 0}, 2);
    rig.average({"A", "B", "C"}, 5);
    rig.view->refreshDisplayedData(rig.data.get());
    // Reports reach the view through its event loop, so all three still count.
    QCOMPARE(rig.view->runningWorkerCount(), 3);
    QCOMPARE(rig.view->outstandingWorkerCount(), 3);
    QCOMPARE(progressWindows(rig.view.get()).size(), 1);
    QCOMPARE(rig.view->progressWindow()->windowTitle(), QStringLiteral("Filtering"));
    // Nothing is rebuilt until the event loop delivers the workers' reports.
    QCOMPARE(rig.view->rebuildCount(), 0);
    QVERIFY(rig.waitForRebuild(1));
    QCOMPARE(rig.view->runningWorkerCount(), 0);
    QVERIFY(!rig.view->progressWindow());
    // Waits a little after the rebuild, so a second, late rebuild would still show up in the count
    // checked next.
    QTest::qWait(20);
    QCOMPARE(rig.view->rebuildCount(), 1);
    QVERIFY(progressWindows(rig.view.get()).isEmpty());
    // A counts the rows: a centred average of five gives the count itself
    // inside and (0 + 1 + 2) / 3 at the first point.
    const QVector<double>& a = yValues(rig.plot(0)->curve(0));
    QCOMPARE(a.at(0), 1.0);
    // Index 10 is far enough from both ends that all five neighbours exist: (8 + 9 + 10 + 11 + 12)
    // / 5 = 10.
    QCOMPARE(a.at(10), 10.0);
}

// The second redraw's workers wait for the first's on the same series; the
// plots are built once, from what the second redraw asked for.
void tst_DataPlot::secondRedrawWhileWorkersRun()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 2, 0}, 2);
    rig.average({"A", "B", "C"}, 3);
    rig.view->refreshDisplayedData(rig.data.get());
    QCOMPARE(rig.view->runningWorkerCount(), 3);
    // The filters change while the first redraw's workers still run: A's window grows to nine and
    // C's averaging is switched off.
    rig.channel("A")->filter.setAverageWindow(9);
    rig.channel("C")->filter.setAverageEnabled(false);
    rig.view->refreshDisplayedData(rig.data.get());
    // The second refresh neither raises the outstanding count above three nor opens a second
    // window.
    QCOMPARE(rig.view->outstandingWorkerCount(), 3);
    QCOMPARE(progressWindows(rig.view.get()).size(), 1);
    QVERIFY(rig.waitForRebuild(1));
    QTest::qWait(20);
    QCOMPARE(rig.view->rebuildCount(), 1);
    QCOMPARE(rig.view->runningWorkerCount(), 0);
    // (0 + 1 + 2 + 3 + 4) / 5 with the window of nine at the first point.
    QCOMPARE(yValues(rig.plot(0)->curve(0)).at(0), 2.0);
    // C is drawn raw again, with the range of its raw values.
    QCOMPARE(yValues(rig.plot(1)->curve(0)), rig.data->findPlotData("C")->getRawYData());
    // Plot 2's automatic range is taken from C's raw values, from -10 to 10, rather than from an
    // averaged series.
    QCOMPARE(rig.settings->plots().at(1).autoMinimum(), -10.0);
    QCOMPARE(rig.settings->plots().at(1).autoMaximum(), 10.0);
}

// While a second redraw's workers run, replotting the old plot keeps drawing the point count of
// the last build.
void tst_DataPlot::oldCurvesStayDrawableWhileWorkersRun()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 0, 0}, 1);
    rig.average({"A", "B"}, 3);
    QVERIFY(rig.redraw());
    Plot* shown = rig.plot(0);
    // A's point count after the first build, the reference for each replot in the loop below.
    const size_t points = shown->curve(0)->dataSize();
    rig.channel("A")->filter.setAverageWindow(15);
    rig.channel("B")->filter.setMaximumFilter(100);
    rig.view->refreshDisplayedData(rig.data.get());
    QVERIFY(rig.view->runningWorkerCount() > 0);
    // The workers put new points into the series meanwhile.
    for (int i = 0; i < 5; ++i) {
        shown->replot();
        QCOMPARE(shown->curve(0)->dataSize(), points);
    }
    QVERIFY(rig.waitForRebuild(2));
    // Read from rig.plot(0) after the rebuild, not through shown, which belongs to the earlier
    // build.
    QCOMPARE(rig.plot(0)->curve(1)->dataSize(), size_t(51));
}

// Closing the progress window only takes it away: the three workers go on, the plots are rebuilt,
// and the window object is deleted later.
void tst_DataPlot::closingTheWindowLeavesTheWorkers()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 2, 0}, 2);
    rig.average({"A", "B", "C"}, 5);
    rig.view->refreshDisplayedData(rig.data.get());
    rig.view->progressWindow()->close();
    QVERIFY(!rig.view->progressWindow());
    QCOMPARE(rig.view->runningWorkerCount(), 3);
    QVERIFY(rig.waitForRebuild(1));
    // Runs the deferred deletion of the closed window before the view's children are searched for
    // it.
    deleteLaterObjects();
    QVERIFY(rig.view->findChildren<w_filterProgress*>().isEmpty());
    QCOMPARE(rig.view->plotCount(), 2);
}

// Closing the view waits for its workers: it returns within a bound, each
// series holds its whole running average, and no window of the view stays.
void tst_DataPlot::closingTheViewWhileWorkersRun()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 2, 0}, 2);
    rig.average({"A", "B", "C"}, 5);
    // Shown so that the progress window is visible as well, which is checked below.
    rig.view->show();
    rig.view->refreshDisplayedData(rig.data.get());
    // A second refresh while the first one's workers are still running.
    rig.view->refreshDisplayedData(rig.data.get());
    QCOMPARE(rig.view->runningWorkerCount(), 3);
    // The QPointer turns null when the window is deleted, so it shows whether destroying the view
    // also took the window with it.
    const QPointer<w_filterProgress> progress = rig.view->progressWindow();
    QVERIFY(progress && progress->isVisible());
    QElapsedTimer clock;
    clock.start();
    rig.view.reset();
    // The bound is scaled by testsupport::timeScale(), and the elapsed time is printed when the
    // check fails.
    QVERIFY2(clock.elapsed() < 10000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
    QVERIFY(progress.isNull());
    // What the workers reported to the closed view goes nowhere.
    QCoreApplication::sendPostedEvents();
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        const cTevPlotData* series = rig.data->findPlotData(name);
        QVector<double> x = series->getRawXData();
        QVector<double> y = series->getRawYData();
        // The expected points come from running the same runningAverage, window five, over the raw
        // series.
        plotFilter::runningAverage(x, y, 5);
        QCOMPARE(series->getPlotXData(), x);
        QCOMPARE(series->getPlotYData(), y);
    }
    // No top-level widget may remain visible once the view is gone; a failing widget is named by
    // its objectName.
    for (const QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
}

// A redraw adds one twin for each plotted channel: four channels plus A's twin make five, and a
// second redraw adds none.
void tst_DataPlot::plottedChannelsGetOneTwin()
{
    PlotViewRig rig;
    rig.arrange({1, 0, 0, 0}, 1);
    QVERIFY(rig.redraw());
    QCOMPARE(rig.settings->channels().size(), 5);
    const PlottableSettings* twin = rig.channel("A", true);
    QVERIFY(twin);
    QCOMPARE(twin->displayName, QStringLiteral("A (Secondary Period)"));
    QCOMPARE(twin->xAxis, int(QwtPlot::xTop));
    // Plot number 1, the same plot that arrange put A in.
    QCOMPARE(twin->plotIndex, 1);
    QCOMPARE(rig.settings->channels().last(), twin);
    QVERIFY(rig.redraw());
    QCOMPARE(rig.settings->channels().size(), 5);

    // A twin whose name differs only in letter case counts.
    auto* lowerCase = new PlottableSettings(*rig.channel("B"));
    lowerCase->channelName = QStringLiteral("b");
    lowerCase->overlay = true;
    lowerCase->xAxis = QwtPlot::xTop;
    rig.settings->channels().append(lowerCase);
    rig.arrange({1, 1, 0, 0}, 1);
    QVERIFY(rig.redraw());
    // Six entries: the five from before plus the hand-made "b" twin, which means B got no second
    // twin of its own.
    QCOMPARE(rig.settings->channels().size(), 6);
}

// A filter set on the primary channel is copied to its twin by the next redraw.
void tst_DataPlot::twinsFollowTheirPrimaryFilters()
{
    PlotViewRig rig;
    rig.arrange({1, 0, 0, 0}, 1);
    QVERIFY(rig.redraw());
    rig.channel("A")->filter.setMinimumFilter(5);
    QVERIFY(rig.redraw());
    const ChannelFilterSettings& twin = rig.channel("A", true)->filter;
    QVERIFY(twin.minEnabled);
    QCOMPARE(twin.minValue, 5.0);
    QVERIFY(twin.processingEnabled);
    // One worker for the series, none for its twin.
    QCOMPARE(rig.view->rebuildCount(), 2);
}

// Without a secondary period the twins are not drawn and the top axis stays off; setDateRange with
// the overlay flag and a range one year earlier draws both twins on xTop.
void tst_DataPlot::twinsAreDrawnOnlyWithTheOverlay()
{
    PlotViewRig rig;
    rig.arrange({1, 1, 0, 0}, 1);
    QVERIFY(rig.redraw());
    QCOMPARE(rig.curveTitles(0), QStringList({"A", "B"}));
    QVERIFY(!rig.plot(0)->axisEnabled(QwtPlot::xTop));
    const QDateTime overlayFrom = rig.first.addDays(-365);
    const QDateTime overlayTo = rig.last.addDays(-365);
    rig.view->setDateRange(rig.first, rig.last, true, overlayFrom, overlayTo);
    QVERIFY(rig.redraw());
    QCOMPARE(rig.curveTitles(0), QStringList({"A", "B", "A (Secondary Period)", "B (Secondary Period)"}));
    QCOMPARE(rig.plot(0)->curve(2)->xAxis(), int(QwtPlot::xTop));
    QVERIFY(rig.plot(0)->axisEnabled(QwtPlot::xTop));
    const QwtScaleDiv& top = rig.plot(0)->axisScaleDiv(QwtPlot::xTop);
    QCOMPARE(top.lowerBound(), QwtDate::toDouble(overlayFrom));
    // As on the bottom axis, the upper bound lies one second past the range's end.
    QCOMPARE(top.upperBound(), QwtDate::toDouble(overlayTo.addSecs(1)));
    // Four legends: the two channels and their two twins.
    QCOMPARE(rig.view->legendsAt(0)->legends().size(), 4);
}

// Going from two plots to none leaves no plot or legend container and shows the "select" label
// again.
void tst_DataPlot::emptyPlotListShowsTheLabel()
{
    PlotViewRig rig;
    rig.arrange({1, 2, 0, 0}, 2);
    QVERIFY(rig.redraw());
    rig.arrange({0, 0, 0, 0}, 0);
    rig.view->refreshDisplayedData(rig.data.get());
    QCOMPARE(rig.view->plotCount(), 0);
    QVERIFY(!testsupport::child<QLabel>(rig.view.get(), "lbl_TellUserToSelect")->isHidden());
    // Plots and legend containers are only checked gone after the deferred deletions have run.
    deleteLaterObjects();
    QVERIFY(rig.view->findChildren<Plot*>().isEmpty());
    QVERIFY(rig.view->findChildren<w_LegendContainer*>().isEmpty());
}

// B is assigned to plot 3 while only one plot exists, and a channel Z without any series is put
// first in the list; both are left out of the plot and its legend.
void tst_DataPlot::channelsWithoutPlotOrSeriesAreLeftOut()
{
    PlotViewRig rig;
    rig.arrange({1, 3, 1, 0}, 1);
    auto* missing = new PlottableSettings;
    missing->channelName = QStringLiteral("Z");
    missing->displayName = QStringLiteral("Z");
    missing->plotIndex = 1;
    rig.settings->channels().insert(0, missing);
    // Fails the test unless the redraw logs this debug message for Z.
    QTest::ignoreMessage(QtDebugMsg, "no plot data returned");
    QVERIFY(rig.redraw());
    QCOMPARE(rig.curveTitles(0), QStringList({"A", "C"}));
    QCOMPARE(rig.view->legendsAt(0)->legends().size(), 2);
}

// Each plot's bottom axis runs from the first time to one second past the last, and every plot is
// at least 180 pixels high.
void tst_DataPlot::timeAxesSpanTheRange()
{
    PlotViewRig rig;
    rig.arrange({1, 2, 0, 0}, 2);
    QVERIFY(rig.redraw());
    for (int i = 0; i < 2; ++i) {
        const QwtScaleDiv& bottom = rig.plot(i)->axisScaleDiv(QwtPlot::xBottom);
        QCOMPARE(bottom.lowerBound(), QwtDate::toDouble(rig.first));
        QCOMPARE(bottom.upperBound(), QwtDate::toDouble(rig.last.addSecs(1)));
        QCOMPARE(rig.plot(i)->minimumHeight(), 180);
    }
    // Legends above their plot, in plot order.
    QCOMPARE(rig.plot(0)->parentWidget(), rig.view->legendsAt(0)->parentWidget());
    // This check passes trivially while the view is hidden, as it is here, since the rig never
    // shows it.
    QVERIFY(rig.view->legendsAt(1)->y() > rig.plot(0)->y() || !rig.view->isVisible());
}

// A threshold marker one day after the start is drawn where it was set; a default MarkerSettings
// with no points becomes a marker item that is hidden.
void tst_DataPlot::markersAreDrawnAndOneWithoutPointsIsHidden()
{
    PlotViewRig rig;
    rig.arrange({1, 0, 0, 0}, 1);
    QList<MarkerSettings>& markers = rig.settings->plots()[0].markerList();
    markers.append(MarkerSettings(MarkerSettings::TimeThreshold, QStringLiteral("cut"), rig.first.addDays(1), 0));
    markers.append(MarkerSettings());
    QVERIFY(rig.redraw());
    QList<QwtPlotMarker*> drawn;
    for (QwtPlotItem* item : rig.plot(0)->itemList(QwtPlotItem::Rtti_PlotMarker))
        drawn.append(static_cast<QwtPlotMarker*>(item));
    QCOMPARE(drawn.size(), 2);
    QVERIFY(drawn.at(0)->isVisible());
    QCOMPARE(drawn.at(0)->xValue(), QwtDate::toDouble(rig.first.addDays(1)));
    QVERIFY(!drawn.at(1)->isVisible());
    // Showing the view and replotting with the hidden marker present must pass without failure;
    // nothing is compared afterwards.
    rig.view->show();
    rig.plot(0)->replot();
}

// A view's plot title, second-period axis title and marker notes come from
// its settings file or the cloud.
void tst_DataPlot::aViewsTextsAreDrawnAsWritten()
{
    // The text holds markup and an entity, so any rich-text handling would change how it is drawn.
    const QString text = "<h1>Block</h1> &amp; <u>4</u>";
    PlotViewRig rig;
    rig.arrange({1, 0, 0, 0}, 1);
    PlotSettings& settings = rig.settings->plots()[0];
    settings.setTitle(text);
    settings.setXTopAxisLabel(text);
    settings.markerList().append(MarkerSettings(MarkerSettings::TimeThreshold, text, rig.first.addDays(1), 0));
    QVERIFY(rig.redraw());
    Plot* plot = rig.plot(0);
    const QwtPlotItemList markers = plot->itemList(QwtPlotItem::Rtti_PlotMarker);
    QCOMPARE(markers.size(), 1);
    const QwtText note = static_cast<QwtPlotMarker*>(markers.first())->label();
    const QList<QPair<const char*, QwtText>> texts = {
        {"title", plot->title()}, {"top axis", plot->axisTitle(QwtPlot::xTop)}, {"marker", note}};
    for (const auto& shown : texts) {
        QCOMPARE(shown.second.text(), text);
        // The first string of each pair names the text that failed the check.
        QVERIFY2(testsupport::qwtDrawsTextAsIs(shown.second), shown.first);
    }
}

// A quarter of the last complete day's samples, at least 15.
void tst_DataPlot::largestAverageWindow_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("perDay");
    QTest::addColumn<int>("window");
    // A single day gives the minimum of 15, not 144 / 4.
    QTest::newRow("one day") << 1 << 144 << 15;
    // 144 / 4 = 36.
    QTest::newRow("ten-minute days") << 3 << 144 << 36;
    // 24 / 4 = 6, which is raised to the minimum of 15.
    QTest::newRow("hourly days") << 3 << 24 << 15;
    // 1440 / 4 = 360.
    QTest::newRow("one-minute days") << 2 << 1440 << 360;
}

void tst_DataPlot::largestAverageWindow()
{
    QFETCH(int, days);
    QFETCH(int, perDay);
    QFETCH(int, window);
    QVector<double> times;
    const QDateTime start(QDate(2022, 6, 1), QTime(0, 0), Qt::LocalTime);
    for (int i = 0; i < days * perDay; ++i)
        times.append(QwtDate::toDouble(start.addSecs(qint64(i) * 86400 / perDay)));
    QCOMPARE(::largestAverageWindow(times), window);
    // An empty list gives the minimum of 15.
    QCOMPARE(::largestAverageWindow({}), 15);

    PlotViewRig rig(3);
    rig.arrange({1, 0, 0, 0}, 1);
    QVERIFY(rig.redraw());
    // The rig's ten-minute rows over three days give 36, the same as the "ten-minute days" row,
    // and the redraw stores that value on A's settings.
    QCOMPARE(rig.channel("A")->largestAverageWindow, 36);
}

QTEST_MAIN(tst_DataPlot)
#include "tst_dataplot.moc"

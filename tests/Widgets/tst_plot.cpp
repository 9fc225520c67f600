/*
 * Tests Plot's mouse handling and item helpers on shown plots. The mouse tests cover picking a
 * curve with a press, double clicks, dragging a time selection, wheel zoom on a selected axis, and
 * rectangle zoom and zoom out. The helper tests cover the item factories, tracker text and titles.
 * Plots come from CountingPlot and showPlot in plottesting; the replots counter and the
 * firstCurveSelectedAtReplot flag show when a selection takes effect. Input goes through the
 * press, release, drag, wheel and doubleClick helpers, followed by processEvents wherever the plot
 * finishes its work from the event loop.
 */
#include "plottesting.h"
#include "testsupport.h"

#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"

#include <QSignalSpy>
#include <QtTest>
#include <qwt_date.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <memory>

using namespace plottesting;

class tst_Plot : public QObject
{
    Q_OBJECT

private slots:
    void pickRule_data();
    void pickRule();
    void pressOnEmptyCanvasDeselectsAllAndPassesOn();
    void pickedCurveIsShownSelectedByTheReplot();
    void pressAwayFromSelectedCurveDeselectsIt();
    void doubleClicks();

    void timeSelectionDrag_data();
    void timeSelectionDrag();
    void releaseAtStartEndsWithoutSelection();
    void releaseAtPreviousFinishIsIgnored();
    void timeSelectionModeDisablesZoomRectangle();

    void wheelZoomsOnlyTheSelectedAxis();
    void zoomRectangleAndZoomOut();
    void nonInteractivePlotIgnoresInput();

    void removeAllCurvesOnEmptyPlotReplotsAndResetsZoomBase();
    void itemFactoriesListAndAttach();
    void trackerText();
    void titlesAreDrawnAsWritten();
    void axisTitlesShowWholeOnASmallPlot();

private:
    // A plot whose axis values equal canvas pixels: x is the pixel column and
    // y the negated pixel row, so sample distances are exact.
    static std::unique_ptr<CountingPlot> pixelExactPlot();
    static plotCurve* addCurveThrough(Plot* plot, const QVector<QPointF>& points);
    static QWidget* canvasOf(Plot* plot) { return plot->canvas(); }
    static std::unique_ptr<CountingPlot> datePlot(bool interactive = true);
    static QDateTime localAt(Plot* plot, int pixel);
};

namespace {
const QSize plotSize(600, 400);
// Press point for the picking tests; in the pixel-exact plot it is the value (200, -150).
const QPoint pressPoint(200, 150);

// Only the middle sample is near the press point; the outer ones sit at x 5 and 500, 150 units
// lower, well out of pick range.
QVector<QPointF> curveWithSampleAt(double x, double y)
{
    // The other samples lie far from the press point.
    return {QPointF(5, y - 150), QPointF(x, y), QPointF(500, y - 150)};
}
} // namespace

std::unique_ptr<CountingPlot> tst_Plot::pixelExactPlot()
{
    // All axes are switched off so that the canvas alone determines the pixel mapping.
    auto plot = std::make_unique<CountingPlot>(nullptr, true, false, false);
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        plot->enableAxis(axis, false);
    // Returns null when the plot cannot be shown; callers check with QVERIFY.
    if (!showPlot(plot.get(), plotSize))
        return nullptr;
    // After showing, the canvas maps hold each axis's pixel range. Setting the scales to those
    // ranges makes one unit one pixel, and y is negated because pixel rows grow downward.
    const QwtScaleMap x = plot->canvasMap(QwtPlot::xBottom);
    const QwtScaleMap y = plot->canvasMap(QwtPlot::yLeft);
    plot->setAxisScale(QwtPlot::xBottom, x.p1(), x.p2());
    plot->setAxisScale(QwtPlot::yLeft, -y.p1(), -y.p2());
    // Resets the zoom base to these scales so later zooms start from them.
    plot->replotAndSetZoomBase();
    return plot;
}

plotCurve* tst_Plot::addCurveThrough(Plot* plot, const QVector<QPointF>& points)
{
    // Titles follow the current count, so curves are named curve 0, curve 1 and so on.
    plotCurve* item = plot->addCurve(QStringLiteral("curve %1").arg(plot->curveCount()));
    item->setSamples(points);
    return item;
}

std::unique_ptr<CountingPlot> tst_Plot::datePlot(bool interactive)
{
    auto plot = std::make_unique<CountingPlot>(nullptr, interactive, true, true);
    // Ten days from 1 March 2021 on the time axis, and 0 to 100 on the value axis.
    const QDateTime start(QDate(2021, 3, 1), QTime(0, 0));
    plot->setXAxisScale(QwtDate::toDouble(start), QwtDate::toDouble(start.addDays(10)));
    plot->setYAxisScale(0, 100);
    if (!showPlot(plot.get(), plotSize))
        return nullptr;
    plot->replotAndSetZoomBase();
    return plot;
}

QDateTime tst_Plot::localAt(Plot* plot, int pixel)
{
    // Converts a canvas column to a local date-time, the form timeSelectionChanged is compared
    // against.
    return QwtDate::toDateTime(plot->invTransform(QwtPlot::xBottom, pixel), Qt::LocalTime);
}

// ---------------------------------------------------------------------------
// Picking

void tst_Plot::pickRule_data()
{
    QTest::addColumn<double>("firstOffset");
    QTest::addColumn<double>("secondOffset");
    QTest::addColumn<int>("picked");

    // Offsets in pixels from the press point to each curve's nearest sample;
    // 0 means the curve has no samples.
    QTest::newRow("9.9 px picks") << 9.9 << -1.0 << 0;
    QTest::newRow("10 px does not") << 10.0 << -1.0 << -1;
    // Curves are tried in order and the first one in range wins, even when a later one is nearer,
    // here 1 px away.
    QTest::newRow("first within wins over a nearer later one") << 9.9 << 1.0 << 0;
    QTest::newRow("later curve picked when the first is 10 px off") << 10.0 << 1.0 << 1;
    // The empty first curve is skipped, and the second, 3 px away, is picked.
    QTest::newRow("a curve without samples is never picked") << 0.0 << 3.0 << 1;
}

void tst_Plot::pickRule()
{
    QFETCH(double, firstOffset);
    QFETCH(double, secondOffset);
    QFETCH(int, picked);

    auto plot = pixelExactPlot();
    QVERIFY(plot);
    const double px = pressPoint.x();
    const double y = -pressPoint.y();
    // Confirms the pixel-exact mapping, so the offsets above are exact pixel distances.
    QCOMPARE(plot->transform(QwtPlot::xBottom, px + 10.0), px + 10.0);
    QCOMPARE(plot->transform(QwtPlot::yLeft, y), double(pressPoint.y()));

    // The first curve is offset along x; the second is offset along y, below the press point.
    addCurveThrough(plot.get(), firstOffset > 0 ? curveWithSampleAt(px + firstOffset, y) : QVector<QPointF>());
    if (secondOffset > 0)
        addCurveThrough(plot.get(), curveWithSampleAt(px, y - secondOffset));

    QSignalSpy selections(plot.get(), &Plot::lineSelected);
    press(canvasOf(plot.get()), pressPoint);
    // The selection only takes effect once the event loop runs, so events are processed before the
    // emissions are counted.
    QCoreApplication::processEvents();

    QList<int> selectedIndexes;
    // lineSelected carries the curve index and whether the curve is now selected; only the true
    // emissions name picked curves.
    for (const QList<QVariant>& emission : qAsConst(selections)) {
        if (emission.at(1).toBool())
            selectedIndexes.append(emission.at(0).toInt());
    }
    QCOMPARE(selectedIndexes, picked >= 0 ? QList<int>{picked} : QList<int>());
    // Every curve gets exactly one emission, selected or not.
    QCOMPARE(selections.count(), plot->curveCount());
    for (int i = 0; i < plot->curveCount(); ++i)
        QCOMPARE(plot->curve(i)->selected(), i == picked);
}

void tst_Plot::pressOnEmptyCanvasDeselectsAllAndPassesOn()
{
    auto plot = pixelExactPlot();
    QVERIFY(plot);
    addCurveThrough(plot.get(), curveWithSampleAt(400, -300));
    addCurveThrough(plot.get(), curveWithSampleAt(450, -300));
    QSignalSpy clicks(plot.get(), &Plot::canvasClicked);
    QSignalSpy selections(plot.get(), &Plot::lineSelected);
    const int replotsBefore = plot->replots;

    // press reports whether the plot consumed the event.
    const bool accepted = press(canvasOf(plot.get()), pressPoint);
    QCoreApplication::processEvents();

    QCOMPARE(clicks.count(), 1);
    QCOMPARE(selections.count(), 2);
    // Deselection runs from the last curve back to the first.
    QCOMPARE(selections.at(0), (QList<QVariant>{1, false}));
    QCOMPARE(selections.at(1), (QList<QVariant>{0, false}));
    // Not consumed: the canvas itself saw the press (and ignored it).
    QVERIFY(!accepted);
    // Nothing was selected before, so no replot happens.
    QCOMPARE(plot->replots, replotsBefore);
}

void tst_Plot::pickedCurveIsShownSelectedByTheReplot()
{
    auto plot = pixelExactPlot();
    QVERIFY(plot);
    addCurveThrough(plot.get(), curveWithSampleAt(pressPoint.x() + 3, -pressPoint.y()));
    const int replotsBefore = plot->replots;

    // The press is consumed at once, but the selection only takes effect from the event loop.
    const bool consumed = press(canvasOf(plot.get()), pressPoint);
    QVERIFY(consumed);
    QVERIFY(!plot->curve(0)->selected());
    QCoreApplication::processEvents();

    QVERIFY(plot->curve(0)->selected());
    QVERIFY(plot->isAnyCurveSelected());
    QCOMPARE(plot->replots, replotsBefore + 1);
    // Set during the replot, which shows the curve was already selected when it was drawn.
    QVERIFY(plot->firstCurveSelectedAtReplot);
    // A selected curve is drawn with a dash-dot-dot pen.
    QCOMPARE(plot->curve(0)->pen().style(), Qt::DashDotDotLine);
}

void tst_Plot::pressAwayFromSelectedCurveDeselectsIt()
{
    auto plot = pixelExactPlot();
    QVERIFY(plot);
    plotCurve* item = addCurveThrough(plot.get(), curveWithSampleAt(400, -300));
    // A custom pen set before selection must come back unchanged after deselection.
    item->setPen(QPen(Qt::red, 3));
    item->setSelected(true);
    const int replotsBefore = plot->replots;

    QVERIFY(press(canvasOf(plot.get()), pressPoint));
    QCoreApplication::processEvents();

    QVERIFY(!item->selected());
    QCOMPARE(item->pen(), QPen(Qt::red, 3));
    QCOMPARE(plot->replots, replotsBefore + 1);
}

void tst_Plot::doubleClicks()
{
    auto plot = std::make_unique<CountingPlot>(nullptr, true, false, false);
    QVERIFY(showPlot(plot.get(), plotSize));
    addCurveThrough(plot.get(), {QPointF(0, 0), QPointF(1, 1)});
    QSignalSpy lineDoubleClicks(plot.get(), &Plot::lineDoubleClicked);
    QSignalSpy canvasDoubleClicks(plot.get(), &Plot::canvasDoubleClicked);
    QWidget* yAxis = plot->axisWidget(QwtPlot::yLeft);

    // Right-button double clicks are ignored entirely.
    doubleClick(canvasOf(plot.get()), QPoint(10, 10), Qt::RightButton);
    QCOMPARE(canvasDoubleClicks.count() + lineDoubleClicks.count(), 0);

    doubleClick(canvasOf(plot.get()), QPoint(10, 10));
    QCOMPARE(canvasDoubleClicks.count(), 1);

    // A double click on an axis emits lineDoubleClicked and selects that axis for the wheel.
    doubleClick(yAxis, yAxis->rect().center());
    QCOMPARE(lineDoubleClicks.count(), 1);
    QVERIFY(plot->yAxisMagnifierSelected());

    // With a curve selected, a canvas double click counts as a line double click instead of a
    // canvas one, and it clears both wheel axis selections.
    plot->curve(0)->setSelected(true);
    doubleClick(canvasOf(plot.get()), QPoint(10, 10));
    QCoreApplication::processEvents();
    QCOMPARE(lineDoubleClicks.count(), 2);
    QCOMPARE(canvasDoubleClicks.count(), 1);
    QVERIFY(!plot->yAxisMagnifierSelected());
    QVERIFY(!plot->xAxisMagnifierSelected());
}

// ---------------------------------------------------------------------------
// Time selection

void tst_Plot::timeSelectionDrag_data()
{
    QTest::addColumn<int>("fromX");
    QTest::addColumn<int>("toX");
    QTest::newRow("left to right") << 100 << 400;
    QTest::newRow("right to left") << 400 << 100;
}

void tst_Plot::timeSelectionDrag()
{
    QFETCH(int, fromX);
    QFETCH(int, toX);
    auto plot = datePlot();
    QVERIFY(plot);
    plot->setTimeSelectionMode(true);
    QSignalSpy selections(plot.get(), &Plot::timeSelectionChanged);
    QWidget* canvas = canvasOf(plot.get());

    press(canvas, QPoint(fromX, 100));
    QCoreApplication::processEvents();
    // While the button is held, the band is shown as a single plot shape item.
    moveHeld(canvas, QPoint(toX, 120));
    QCoreApplication::processEvents();
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotShape).size(), 1);
    release(canvas, QPoint(toX, 120));
    QCoreApplication::processEvents();

    // Releasing removes the band and emits one selection.
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotShape).size(), 0);
    QCOMPARE(selections.count(), 1);
    const QDateTime earlier = localAt(plot.get(), qMin(fromX, toX));
    const QDateTime later = localAt(plot.get(), qMax(fromX, toX));
    // The earlier time comes first, whichever way the drag went.
    QCOMPARE(selections.at(0).at(0).toDateTime(), earlier);
    QCOMPARE(selections.at(0).at(1).toDateTime(), later);
    QVERIFY(earlier < later);
}

void tst_Plot::releaseAtStartEndsWithoutSelection()
{
    auto plot = datePlot();
    QVERIFY(plot);
    plot->setTimeSelectionMode(true);
    QSignalSpy selections(plot.get(), &Plot::timeSelectionChanged);

    // A first complete drag leaves a finished selection, so the next gesture starts from a plot
    // that already has one.
    drag(canvasOf(plot.get()), QPoint(200, 100), QPoint(300, 100));
    QCOMPARE(selections.count(), 1);
    // Away and back to where it started: the band goes, no selection.
    QWidget* canvas = canvasOf(plot.get());
    press(canvas, QPoint(250, 100));
    QCoreApplication::processEvents();
    moveHeld(canvas, QPoint(350, 100));
    QCoreApplication::processEvents();
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotShape).size(), 1);
    // Released where it started, so the span is empty.
    release(canvas, QPoint(250, 100));
    QCoreApplication::processEvents();

    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotShape).size(), 0);
    QCOMPARE(selections.count(), 1);
}

void tst_Plot::releaseAtPreviousFinishIsIgnored()
{
    auto plot = datePlot();
    QVERIFY(plot);
    plot->setTimeSelectionMode(true);
    QSignalSpy selections(plot.get(), &Plot::timeSelectionChanged);
    QWidget* canvas = canvasOf(plot.get());
    drag(canvas, QPoint(100, 100), QPoint(300, 100));
    QCOMPARE(selections.count(), 1);

    // The first drag finished at column 300.
    press(canvas, QPoint(150, 100));
    QCoreApplication::processEvents();
    moveHeld(canvas, QPoint(200, 100));
    QCoreApplication::processEvents();
    // A release at the previous finish column does not end the drag: the band stays and nothing is
    // emitted.
    release(canvas, QPoint(300, 100));
    QCoreApplication::processEvents();
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotShape).size(), 1);
    QCOMPARE(selections.count(), 1);

    // The drag is still on: the next release finishes it.
    release(canvas, QPoint(450, 100));
    QCoreApplication::processEvents();
    QCOMPARE(selections.count(), 2);
    // The selection runs from the press at 150 to the second release at 450.
    QCOMPARE(selections.at(1).at(0).toDateTime(), localAt(plot.get(), 150));
    QCOMPARE(selections.at(1).at(1).toDateTime(), localAt(plot.get(), 450));
}

void tst_Plot::timeSelectionModeDisablesZoomRectangle()
{
    auto plot = datePlot();
    QVERIFY(plot);
    plot->setTimeSelectionMode(true);
    QSignalSpy zooms(plot.get(), &Plot::zoomed);
    const double lower = plot->xAxisLowerBound();

    // With time selection on, a drag neither zooms nor moves the axis.
    drag(canvasOf(plot.get()), QPoint(100, 100), QPoint(400, 300));
    QCOMPARE(zooms.count(), 0);
    QCOMPARE(plot->xAxisLowerBound(), lower);

    plot->setTimeSelectionMode(false);
    // With it off, the same drag becomes a zoom rectangle that raises the lower x bound.
    drag(canvasOf(plot.get()), QPoint(100, 100), QPoint(400, 300));
    QVERIFY(zooms.count() > 0);
    QVERIFY(plot->xAxisLowerBound() > lower);
}

// ---------------------------------------------------------------------------
// Wheel and zoom

void tst_Plot::wheelZoomsOnlyTheSelectedAxis()
{
    auto plot = std::make_unique<CountingPlot>(nullptr, true, false, false);
    plot->setXAxisScale(0, 100);
    plot->setYAxisScale(0, 100);
    QVERIFY(showPlot(plot.get(), plotSize));
    QWidget* canvas = canvasOf(plot.get());
    QWidget* xAxis = plot->axisWidget(QwtPlot::xBottom);
    QWidget* yAxis = plot->axisWidget(QwtPlot::yLeft);
    auto span = [&plot](bool x) {
        return x ? plot->xAxisUpperBound() - plot->xAxisLowerBound()
                 : plot->yAxisUpperBound() - plot->yAxisLowerBound();
    };

    // With no axis selected, the wheel changes neither axis.
    wheel(canvas, QPoint(300, 200), 120);
    QCOMPARE(span(true), 100.0);
    QCOMPARE(span(false), 100.0);

    // A click on the axis widget selects it for the wheel and colours it blue.
    press(xAxis, xAxis->rect().center());
    release(xAxis, xAxis->rect().center());
    QVERIFY(plot->xAxisMagnifierSelected());
    QCOMPARE(xAxis->styleSheet(), QStringLiteral("color:blue;"));
    QSignalSpy zooms(plot.get(), &Plot::zoomed);
    wheel(canvas, QPoint(300, 200), 120);
    QVERIFY(span(true) != 100.0);
    QCOMPARE(span(false), 100.0);
    QVERIFY(zooms.count() > 0);

    const double xSpan = span(true);
    // Selecting y deselects x and turns the x axis back to black, so only one axis zooms at a
    // time.
    plot->selectYAxisForMagnifier(true);
    QVERIFY(!plot->xAxisMagnifierSelected());
    QCOMPARE(xAxis->styleSheet(), QStringLiteral("color:black"));
    QCOMPARE(yAxis->styleSheet(), QStringLiteral("color:blue;"));
    wheel(canvas, QPoint(300, 200), 120);
    QCOMPARE(span(true), xSpan);
    QVERIFY(span(false) != 100.0);

    // A press on the selected axis switches the wheel off again.
    press(yAxis, yAxis->rect().center());
    // A press alone toggles the selection off; no release is needed.
    QVERIFY(!plot->yAxisMagnifierSelected());
    const double ySpan = span(false);
    wheel(canvas, QPoint(300, 200), 120);
    QCOMPARE(span(true), xSpan);
    QCOMPARE(span(false), ySpan);
}

void tst_Plot::zoomRectangleAndZoomOut()
{
    auto plot = std::make_unique<CountingPlot>(nullptr, true, false, false);
    plot->setXAxisScale(0, 100);
    plot->setYAxisScale(0, 100);
    QVERIFY(showPlot(plot.get(), plotSize));
    plot->replotAndSetZoomBase();
    QWidget* canvas = canvasOf(plot.get());
    QSignalSpy zooms(plot.get(), &Plot::zoomed);
    const QPoint from(100, 80);
    const QPoint to(300, 250);
    // The tolerance adds the value per pixel of both axes, each spanning 0 to 100; for example, a
    // 500 by 300 px canvas gives 0.2 + 0.33 ≈ 0.53.
    const double onePixel = 100.0 / canvas->width() + 100.0 / canvas->height();
    // The rectangle's bottom comes from the lower row, to.y, because y values fall as pixel rows
    // grow.
    const QRectF expected(QPointF(plot->invTransform(QwtPlot::xBottom, from.x()),
                                  plot->invTransform(QwtPlot::yLeft, to.y())),
                          QPointF(plot->invTransform(QwtPlot::xBottom, to.x()),
                                  plot->invTransform(QwtPlot::yLeft, from.y())));

    drag(canvas, from, to);

    QVERIFY(zooms.count() > 0);
    // The zoomed signal carries the plot that zoomed.
    QCOMPARE(zooms.last().at(0).value<Plot*>(), plot.get());
    const QRectF zoomed = plot->lastZoomRect();
    QVERIFY(qAbs(zoomed.left() - expected.left()) < 2 * onePixel);
    QVERIFY(qAbs(zoomed.right() - expected.right()) < 2 * onePixel);
    QVERIFY(qAbs(zoomed.top() - expected.top()) < 2 * onePixel);
    QVERIFY(qAbs(zoomed.bottom() - expected.bottom()) < 2 * onePixel);
    QVERIFY(qAbs(plot->xAxisLowerBound() - expected.left()) < 2 * onePixel);
    // The zoom stack holds the base plus this one zoom.
    QCOMPARE(plot->zoomStack().size(), 2);

    // The right button steps out again.
    press(canvas, QPoint(200, 200), Qt::RightButton);
    release(canvas, QPoint(200, 200), Qt::RightButton);
    QCoreApplication::processEvents();
    // Zooming out returns exactly to the base set by replotAndSetZoomBase.
    QCOMPARE(plot->xAxisLowerBound(), 0.0);
    QCOMPARE(plot->xAxisUpperBound(), 100.0);
}

void tst_Plot::nonInteractivePlotIgnoresInput()
{
    auto plot = std::make_unique<CountingPlot>(nullptr, false, true, true);
    plot->setXAxisScale(0, 1e9);
    plot->setYAxisScale(0, 100);
    QVERIFY(showPlot(plot.get(), plotSize));
    addCurveThrough(plot.get(), {QPointF(0, 50), QPointF(1e9, 50)});
    QList<std::shared_ptr<QSignalSpy>> spies;
    // One spy per interaction signal; each one must stay silent.
    for (const char* signal : {SIGNAL(zoomed(Plot*)), SIGNAL(lineSelected(int, bool)), SIGNAL(lineDoubleClicked()),
                               SIGNAL(canvasDoubleClicked()), SIGNAL(canvasClicked()), SIGNAL(canvasMouseReleased()),
                               SIGNAL(timeSelectionStartChanged(double)), SIGNAL(timeSelectionChanged(QDateTime, QDateTime))})
        spies.append(std::make_shared<QSignalSpy>(plot.get(), signal));
    QWidget* canvas = canvasOf(plot.get());
    // A point on the flat curve at value 50, so a handled press there would pick the curve.
    const QPoint onCurve(300, int(plot->transform(QwtPlot::yLeft, 50)));

    press(canvas, onCurve);
    release(canvas, onCurve);
    doubleClick(canvas, onCurve);
    drag(canvas, QPoint(50, 50), QPoint(400, 300));
    wheel(canvas, onCurve, 120);
    QWidget* xAxis = plot->axisWidget(QwtPlot::xBottom);
    doubleClick(xAxis, xAxis->rect().center());
    QCoreApplication::processEvents();

    for (const auto& spy : qAsConst(spies))
        QVERIFY2(spy->isEmpty(), spy->signal().constData());
    QVERIFY(!plot->curve(0)->selected());
    QVERIFY(!plot->xAxisMagnifierSelected());
    QCOMPARE(plot->xAxisLowerBound(), 0.0);
    QCOMPARE(plot->xAxisUpperBound(), 1e9);
}

// ---------------------------------------------------------------------------
// Items

void tst_Plot::removeAllCurvesOnEmptyPlotReplotsAndResetsZoomBase()
{
    auto plot = std::make_unique<CountingPlot>(nullptr, true, false, false);
    plot->setXAxisScale(0, 100);
    QVERIFY(showPlot(plot.get(), plotSize));
    plot->replotAndSetZoomBase();
    // The scale changes after the base was set, so a reset of the zoom base can be seen.
    plot->setXAxisScale(10, 20);
    const int replotsBefore = plot->replots;

    // Even with no curves, this replots and makes the current 10 to 20 range the single zoom base.
    plot->removeAllCurves();

    QVERIFY(plot->replots > replotsBefore);
    QCOMPARE(plot->zoomStack().size(), 1);
    QCOMPARE(plot->zoomStack().first().left(), 10.0);
}

void tst_Plot::itemFactoriesListAndAttach()
{
    Plot plot(nullptr, false, false, false);
    plotCurve* first = plot.addCurve(QStringLiteral("a"));
    plotCurve* second = plot.addCurve(QStringLiteral("b"));
    QCOMPARE(plot.curve(0), first);
    QCOMPARE(plot.curve(1), second);
    // An index past the last curve returns null.
    QCOMPARE(plot.curve(2), static_cast<plotCurve*>(nullptr));
    QCOMPARE(first->plot(), &plot);
    QCOMPARE(first->title().text(), QStringLiteral("a"));
    // New curves get a blue, solid, zero-width cosmetic pen, antialiasing and a line legend icon
    // of 20 by 5.
    QCOMPARE(first->pen(), QPen(Qt::blue, 0, Qt::SolidLine));
    QVERIFY(first->testRenderHint(QwtPlotItem::RenderAntialiased));
    QVERIFY(first->testLegendAttribute(QwtPlotCurve::LegendShowLine));
    QCOMPARE(first->legendIconSize(), QSize(20, 5));
    QVERIFY(plot.addBarChart(QStringLiteral("bars"))->plot() == &plot);
    QVERIFY(plot.addMultiBarChart(QStringLiteral("multi"), QwtPlotMultiBarChart::Stacked)->style()
            == QwtPlotMultiBarChart::Stacked);
    QVERIFY(plot.addMarker()->plot() == &plot);
    // This plot has no legend item and no date scale draw.
    QCOMPARE(plot.legendItem(), static_cast<QwtPlotLegendItem*>(nullptr));
    QCOMPARE(plot.xBottomScaleDraw(), static_cast<cDatePlotScaleDraw*>(nullptr));

    plot.removeAllCurves();
    QCOMPARE(plot.curveCount(), 0);
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), 0);
    plot.removeAllBarCharts();
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotBarChart).size(), 0);
    // removeAllBarCharts removes plain bar charts only; the multi bar chart stays.
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotMultiBarChart).size(), 1);
}

namespace {
// Re-declares trackerTextF in a public section so the test can call it.
class TrackerProbe : public picker
{
public:
    using picker::picker;
    using picker::trackerTextF;
};
} // namespace

void tst_Plot::trackerText()
{
    // A fixed locale makes the short date format predictable; the default goes back to C at the
    // end so later tests see the usual locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    Plot plot(nullptr, false, false, true);
    TrackerProbe probe(plot.canvas());
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6));
    const QwtText text = probe.trackerTextF(QPointF(QwtDate::toDouble(when), 12.3456789));
    // The date and the value are on separate lines split by CRLF. The value shows six significant
    // digits, so 12.3456789 becomes 12.3457.
    QCOMPARE(text.text(), QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral("\r\n12.3457"));
    QCOMPARE(text.color(), QColor(Qt::white));
    QCOMPARE(text.borderRadius(), 3.0);
    // A semi-transparent background, alpha 170 out of 255.
    QCOMPARE(text.backgroundBrush().color().alpha(), 170);
    QLocale::setDefault(QLocale::c());
}

// A curve's title (in the legend) and the axis titles name channels as a
// file or an instrument writes them.
void tst_Plot::titlesAreDrawnAsWritten()
{
    // Contains tags and an entity, so drawing it as rich text would change what is seen.
    const QString name = "<b>Flow</b> &amp; <i>rate</i>";
    Plot plot(nullptr, false, true, true);
    plot.setXAxisTitle(name);
    plot.setYAxisTitle(name);
    const QList<QPair<const char*, QwtText>> titles = {{"curve", plot.addCurve(name)->title()},
                                                       {"time axis", plot.axisTitle(QwtPlot::xBottom)},
                                                       {"value axis", plot.axisTitle(QwtPlot::yLeft)}};
    for (const auto& title : titles) {
        QCOMPARE(title.second.text(), name);
        // qwtDrawsTextAsIs reports whether Qwt draws the text unchanged; the failure message names
        // the title that failed.
        QVERIFY2(testsupport::qwtDrawsTextAsIs(title.second), title.first);
    }
}

// A plot too small for its axis titles on one line shows them on more,
// broken between words, instead of cutting them at both ends.
void tst_Plot::axisTitlesShowWholeOnASmallPlot()
{
    Plot plot(nullptr, false, false, true);
    // Both titles are longer than one line can hold on a 480 by 200 plot, as is the title of the
    // extra right axis below.
    plot.setXAxisTitle("Time since the end of the cooling of the chamber (s)");
    plot.setYAxisTitle("Stem temperature at the probe (deg.C)");
    plot.enableAxis(QwtPlot::yRight);
    plot.setPlainAxisTitle(QwtPlot::yRight, "Cumulative Water Usage (L)");
    QVERIFY(plottesting::showPlot(&plot, QSize(480, 200)));
    for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft, QwtPlot::yRight}) {
        const QString cut = plottesting::axisTitleCut(&plot, axis);
        // axisTitleCut returns the part of the title that would not show; it must be empty, and it
        // is printed when it is not.
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
}

QTEST_MAIN(tst_Plot)
#include "tst_plot.moc"

/*
 * Measures how far the program's plotCurve drawing differs from a plain QwtPlotCurve given the
 * same sample arrays. compareDrawings renders one plot three times under fixed scales, first with
 * its own curves, then with plain copies in their place, then with no curves, restores the plot,
 * and folds the comparison into a DrawingCheck whose fields keep the worst value or the sum over
 * all calls. withinLimits and linesUp judge the accumulated check, and the print functions report
 * it.
 */
#include "drawingcheck.h"

#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "curveimages.h"
#include "verdict.h"

#include <QElapsedTimer>
#include <cstdio>
#include <qwt_plot_legenditem.h>
#include <qwt_point_data.h>

namespace benchsupport {

namespace {

QImage timedRender(Plot* plot, double* ms)
{
    QElapsedTimer clock;
    clock.start();
    // The time is added to *ms rather than stored, so the check holds the total over every plot
    // compared.
    QImage image = curveimages::render(*plot);
    *ms += clock.nsecsElapsed() / 1e6;
    return image;
}

void setAntialiased(const QList<plotCurve*>& curves, bool on)
{
    for (plotCurve* curve : curves)
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, on);
}

QwtPlotCurve* plainCopy(const plotCurve& curve, bool antialiased)
{
    // The caller owns the copy; pen, brush, style, clipping, legend settings, z and visibility are
    // copied so that only the way the samples are drawn differs.
    auto* full = new QwtPlotCurve(curve.title());
    full->setPen(curve.pen());
    full->setBrush(curve.brush());
    full->setStyle(curve.style());
    full->setPaintAttribute(QwtPlotCurve::ClipPolygons, curve.testPaintAttribute(QwtPlotCurve::ClipPolygons));
    full->setRenderHint(QwtPlotItem::RenderAntialiased, antialiased);
    full->setLegendIconSize(curve.legendIconSize());
    for (const auto attribute : {QwtPlotCurve::LegendNoAttribute, QwtPlotCurve::LegendShowLine,
                                 QwtPlotCurve::LegendShowSymbol, QwtPlotCurve::LegendShowBrush})
        full->setLegendAttribute(attribute, curve.testLegendAttribute(attribute));
    // The cast is unchecked: the curve's data must be a QwtPointArrayData.
    const auto* points = static_cast<const QwtPointArrayData*>(curve.data());
    full->setSamples(points->xData(), points->yData());
    full->setZ(curve.z());
    full->setVisible(curve.isVisible());
    return full;
}

} // namespace

void compareDrawings(Plot* plot, bool antialiased, DrawingCheck* check)
{
    // The legend is left out: it lists the plain curves in an order of its
    // own, and it is not what the reduced lines change.
    QwtPlotLegendItem* legend = plot->legendItem();
    const bool legendShown = legend && legend->isVisible();
    if (legend)
        legend->setVisible(false);
    QList<plotCurve*> ours;
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (auto* curve = dynamic_cast<plotCurve*>(item))
            ours.append(curve);
    }
    // The first curve's hint is taken as the one to restore for all, so curves that had mixed
    // hints all come back with the first one's.
    const bool wasAntialiased = !ours.isEmpty() && ours.first()->testRenderHint(QwtPlotItem::RenderAntialiased);
    setAntialiased(ours, antialiased);
    // Fixed scales, so that every drawing and the empty plot share them.
    for (int axis : {int(QwtPlot::yLeft), int(QwtPlot::xBottom)})
        plot->setAxisScaleDiv(axis, plot->axisScaleDiv(axis));
    plot->replot();
    const QImage reduced = timedRender(plot, &check->reducedMs);
    QList<QwtPlotCurve*> plain;
    for (plotCurve* curve : ours) {
        plain.append(plainCopy(*curve, antialiased));
        // Each curve leaves the plot as its copy joins, so the next render holds only the plain
        // copies.
        curve->detach();
        plain.last()->attach(plot);
    }
    plot->replot();
    const QImage full = timedRender(plot, &check->fullMs);
    // Deleting a Qwt plot item takes it off its plot, so the following replot draws no curves and
    // yields the background image.
    qDeleteAll(plain);
    plot->replot();
    const QImage empty = curveimages::render(*plot);
    for (plotCurve* curve : ours)
        curve->attach(plot);
    setAntialiased(ours, wasAntialiased);
    if (legend)
        legend->setVisible(legendShown);
    plot->replot();
    // The empty image lets the comparison tell line pixels from the background both drawings
    // share.
    const curveimages::Comparison comparison = curveimages::compare(reduced, full, empty);
    // A zero line share means no curve ink was found, so the times would not measure curve
    // drawing; the run ends without a verdict.
    if (comparison.lineShare <= 0)
        endForDifferentWork("a plot drew no curve");
    // Results with and without anti-aliasing are kept apart, each the maximum over all calls, so
    // one bad plot decides.
    if (antialiased) {
        check->antialiasedShare = qMax(check->antialiasedShare, comparison.differingShare);
        check->antialiasedMarked = qMax(check->antialiasedMarked, comparison.markedShare);
        check->antialiasedMean = qMax(check->antialiasedMean, comparison.meanDifference);
    } else {
        check->aliasedShare = qMax(check->aliasedShare, comparison.differingShare);
    }
    check->strayPixels += comparison.strayPixels;
    if (comparison.shiftedMismatch > 0)
        check->alignment = qMax(check->alignment, comparison.alignedMismatch / comparison.shiftedMismatch);
    check->misalignedDrawings += curveimages::linesUp(comparison) ? 0 : 1;
}

bool withinLimits(const DrawingCheck& check)
{
    // The anti-aliased shade share and mean are only reported; alignment is judged separately by
    // linesUp.
    return check.aliasedShare <= aliasedLimit && check.antialiasedMarked <= markedLimit && check.strayPixels == 0;
}

bool linesUp(const DrawingCheck& check)
{
    return check.misalignedDrawings == 0;
}

void printAlignment(const DrawingCheck& check)
{
    std::printf("  ink mismatch as drawn at most %.2f of the least with Qwt's drawing moved a pixel (limit below 1);"
                " %d drawing(s) matched better moved (limit 0)\n",
                check.alignment, check.misalignedDrawings);
}

void printDrawingCheck(const DrawingCheck& check)
{
    std::printf("  without anti-aliasing %.4f%% of the pixels differ (limit %.2f%%)\n"
                "  with it %.2f%% differ in shade, %.3f%% by more than a quarter of a channel (limit %.0f%%), by %.2f%%"
                " of a channel on average\n"
                "  %d differing pixels apart from the line both draw (limit 0)\n",
                check.aliasedShare * 100, aliasedLimit * 100, check.antialiasedShare * 100,
                check.antialiasedMarked * 100, markedLimit * 100, check.antialiasedMean * 100, check.strayPixels);
}

} // namespace benchsupport

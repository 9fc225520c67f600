// Replot and render times of a data plot holding a year of one-minute
// samples in each of ten curves, against the same plot drawn with Qwt's own
// curve class with the same repetitions. Prints median times in
// milliseconds, then checks that each of the plot's own curves draws the
// picture Qwt's curve draws through every sample, with and without
// anti-aliasing, within the limits the plot view's benchmark and the curve's
// test hold a drawing to and where Qwt's lies (no shift of Qwt's drawing by
// a pixel matches it better), and that both pick the same points near a click
// on the curves it hits, and judges the replot and render of the plot's own
// curves against kGoalMs. Exit status: 1 when a check fails, 2 when the goal
// is missed, 0 otherwise.
//
// Usage: plot_replot [repetitions]

#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "benchsupport.h"
#include "drawingcheck.h"
#include "verdict.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <qwt_date.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>

namespace {
constexpr int curveCount = 10;
constexpr int samplesPerCurve = 525600;
const QSize plotSize(1200, 800);
// A full replot and render of the plot's own curves.
constexpr double kGoalMs = 30.0;

struct Series
{
    QVector<double> x;
    QVector<QVector<double>> y;
};

Series makeYearOfMinutes()
{
    Series series;
    const double start = QwtDate::toDouble(QDateTime(QDate(2021, 1, 1), QTime(0, 0)));
    series.x.resize(samplesPerCurve);
    for (int i = 0; i < samplesPerCurve; ++i)
        series.x[i] = start + 60000.0 * i;
    QRandomGenerator random(7);
    for (int c = 0; c < curveCount; ++c) {
        QVector<double> y(samplesPerCurve);
        double walk = 10.0 * c;
        for (int i = 0; i < samplesPerCurve; ++i) {
            walk += random.generateDouble() - 0.5;
            y[i] = walk + 5.0 * std::sin(i * 2.0 * M_PI / 1440.0);
        }
        series.y.append(y);
    }
    return series;
}

double medianMilliseconds(int repetitions, const std::function<void()>& work)
{
    QVector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return benchsupport::median(times);
}

struct Figures
{
    double replot;
    double render;
    double both;
};

Figures measure(Plot& plot, int repetitions)
{
    QImage image(plotSize, QImage::Format_ARGB32_Premultiplied);
    auto replot = [&plot] {
        plot.replot();
        QCoreApplication::processEvents();
    };
    auto render = [&plot, &image] { QwtPlotRenderer().renderTo(&plot, image); };
    replot();
    return {medianMilliseconds(repetitions, replot), medianMilliseconds(repetitions, render),
            medianMilliseconds(repetitions, [&] {
                replot();
                render();
            })};
}

void showPlot(Plot& plot, const Series& series)
{
    plot.setXAxisScale(series.x.first(), series.x.last());
    plot.resize(plotSize);
    plot.show();
    QCoreApplication::processEvents();
    plot.replotAndSetZoomBase();
}

void print(const char* name, const Figures& figures)
{
    std::printf("%-34s replot %8.1f ms   render %8.1f ms   replot+render %8.1f ms\n", name, figures.replot,
                figures.render, figures.both);
}

// Each curve drawn alone both ways, with and without anti-aliasing: the
// limits hold for one curve's pixels, and ten dense curves drawn over each
// other add up their end pixels and shades.
benchsupport::DrawingCheck compareEachCurve(Plot& plot)
{
    benchsupport::DrawingCheck check;
    for (int c = 0; c < curveCount; ++c) {
        for (int other = 0; other < curveCount; ++other)
            plot.curve(other)->setVisible(other == c);
        benchsupport::compareDrawings(&plot, false, &check);
        benchsupport::compareDrawings(&plot, true, &check);
    }
    for (int c = 0; c < curveCount; ++c)
        plot.curve(c)->setVisible(true);
    plot.replot();
    return check;
}

// The pick at the click, both ways over every curve: the curves that
// either hits, and whether both found the same point on each. The click
// lies by the first curve, which both must hit.
void checkPicks(benchsupport::Verdict& verdict, const QVector<int>& ours, const QVector<int>& qwt)
{
    int hit = 0;
    int same = 0;
    for (int c = 0; c < curveCount; ++c) {
        if (ours.at(c) < 0 && qwt.at(c) < 0)
            continue;
        ++hit;
        same += ours.at(c) == qwt.at(c) ? 1 : 0;
    }
    std::printf("curves hit: %d, same point on %d of them\n", hit, same);
    verdict.check(ours.at(0) >= 0 && qwt.at(0) >= 0, "the pick hit no point of the curve beside the click");
    verdict.check(same == hit, QByteArray::number(hit - same) + " curve(s) hit picked different points");
}
} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 7);
    const Series series = makeYearOfMinutes();
    std::printf("%d curves x %d samples, plot %dx%d, median of %d; load average %.2f\n", curveCount,
                samplesPerCurve, plotSize.width(), plotSize.height(), repetitions, benchsupport::loadAverage());

    Plot ours(nullptr, true, true, true);
    for (int c = 0; c < curveCount; ++c) {
        plotCurve* item = ours.addCurve(QStringLiteral("Channel %1").arg(c + 1));
        item->setPen(QPen(QColor::fromHsv(36 * c, 255, 200), 0));
        item->setSamples(series.x, series.y.at(c));
    }
    showPlot(ours, series);

    Plot plain(nullptr, true, true, true);
    for (int c = 0; c < curveCount; ++c) {
        auto* item = new QwtPlotCurve(QStringLiteral("Channel %1").arg(c + 1));
        item->setPen(QPen(QColor::fromHsv(36 * c, 255, 200), 0));
        item->setSamples(series.x, series.y.at(c));
        // The same legend entry as the plot's own curves, so that only the
        // lines can differ.
        item->setLegendIconSize(QSize(20, 5));
        item->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
        item->attach(&plain);
    }
    showPlot(plain, series);

    Plot empty(nullptr, true, true, true);
    showPlot(empty, series);
    print("Plot without curves", measure(empty, repetitions));

    const Figures antialiased = measure(ours, repetitions);
    print("plotCurve (antialiased)", antialiased);
    // A new data set: the first replot also checks the order of the samples
    // and tables their extremes.
    const double firstReplot = medianMilliseconds(repetitions, [&] {
        for (int c = 0; c < curveCount; ++c)
            ours.curve(c)->setSamples(series.x, series.y.at(c));
        ours.replot();
        QCoreApplication::processEvents();
    });
    std::printf("%-34s replot %8.1f ms\n", "plotCurve (new data, first replot)", firstReplot);
    for (int c = 0; c < curveCount; ++c)
        ours.curve(c)->setRenderHint(QwtPlotItem::RenderAntialiased, false);
    print("plotCurve (not antialiased)", measure(ours, repetitions));
    print("QwtPlotCurve, baseline", measure(plain, repetitions));

    benchsupport::Verdict verdict;
    const benchsupport::DrawingCheck drawing = compareEachCurve(ours);
    std::printf("plotCurve's drawing against Qwt's through every sample (same pens), each curve alone, at most:\n");
    benchsupport::printDrawingCheck(drawing);
    benchsupport::printAlignment(drawing);
    verdict.check(benchsupport::withinLimits(drawing), "the plot's own curves draw another picture than Qwt's");
    verdict.check(benchsupport::linesUp(drawing), "a curve of the plot's own is drawn a pixel aside of Qwt's");

    // One query both ways, with the same repetitions: for every curve, the
    // nearest point within the pick radius of a click a few pixels from a
    // point of the first curve. plotCurve looks only at the samples under the
    // radius; Qwt's closestPoint searches every sample, and the radius is
    // checked after it.
    const int middle = samplesPerCurve / 2;
    const QPoint click = QPoint(int(ours.canvasMap(QwtPlot::xBottom).transform(series.x.at(middle))),
                                int(ours.canvasMap(QwtPlot::yLeft).transform(series.y.at(0).at(middle))))
                         + QPoint(3, 2);
    QVector<int> oursFound(curveCount, -1);
    QVector<int> qwtFound(curveCount, -1);
    const double pickOurs = medianMilliseconds(repetitions, [&] {
        for (int c = 0; c < curveCount; ++c) {
            double distance = 0;
            oursFound[c] = ours.curve(c)->closestPointWithin(click, Plot::pickRadius, &distance);
        }
    });
    const double pickQwt = medianMilliseconds(repetitions, [&] {
        for (int c = 0; c < curveCount; ++c) {
            double distance = 0;
            const int nearest = ours.curve(c)->QwtPlotCurve::closestPoint(click, &distance);
            qwtFound[c] = nearest >= 0 && distance <= Plot::pickRadius ? nearest : -1;
        }
    });
    std::printf("pick within %.0f px, every curve (median of %d): plotCurve::closestPointWithin %.3f ms,"
                " QwtPlotCurve::closestPoint and the radius %.1f ms\n",
                Plot::pickRadius, repetitions, pickOurs, pickQwt);
    checkPicks(verdict, oursFound, qwtFound);

    verdict.judge("plotCurve replot+render " + QByteArray::number(antialiased.both, 'f', 1) + " ms, goal at most " +
            QByteArray::number(kGoalMs, 'f', 0) + " ms; load average " +
            QByteArray::number(benchsupport::loadAverage(), 'f', 2),
        antialiased.both <= kGoalMs);
    return verdict.finish();
}

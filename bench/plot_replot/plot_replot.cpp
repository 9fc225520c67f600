// Replot and render times of a data plot holding a year of one-minute
// samples in each of ten curves, against the same plot drawn with Qwt's own
// curve class. Prints median times in milliseconds.
//
// Usage: plot_replot [repetitions]

#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "benchsupport.h"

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

QImage rendered(Plot& plot)
{
    QImage image(plotSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QwtPlotRenderer().renderTo(&plot, image);
    return image;
}

double differingShare(const QImage& a, const QImage& b)
{
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    }
    return double(differing) / (qint64(a.width()) * a.height());
}

void print(const char* name, const Figures& figures)
{
    std::printf("%-34s replot %8.1f ms   render %8.1f ms   replot+render %8.1f ms\n", name, figures.replot,
                figures.render, figures.both);
}
} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 7);
    const Series series = makeYearOfMinutes();
    std::printf("%d curves x %d samples, plot %dx%d, median of %d\n", curveCount, samplesPerCurve, plotSize.width(),
                plotSize.height(), repetitions);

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

    print("plotCurve (antialiased)", measure(ours, repetitions));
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
    // The baseline is slow; half the repetitions, said in its row.
    const int baselineRepetitions = std::max(1, repetitions / 2);
    const QByteArray baseline = "QwtPlotCurve, baseline (median of " + QByteArray::number(baselineRepetitions) + ")";
    print(baseline.constData(), measure(plain, baselineRepetitions));

    std::printf("pixels differing from the baseline (same pens, no antialiasing): %.3f%%\n",
                100.0 * differingShare(rendered(ours), rendered(plain)));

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
    const int hits = int(std::count_if(oursFound.cbegin(), oursFound.cend(), [](int found) { return found >= 0; }));
    std::printf("pick within %.0f px, every curve (median of %d): plotCurve::closestPointWithin %.3f ms,"
                " QwtPlotCurve::closestPoint and the radius %.1f ms; %d curve(s) hit, same points: %s\n",
                Plot::pickRadius, repetitions, pickOurs, pickQwt, hits, oursFound == qwtFound ? "yes" : "NO");
    return 0;
}

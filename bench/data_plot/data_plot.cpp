// Times the plot view of the data viewer on the data-set benchmark's file
// (two years of one-minute rows, 24 channels): 10 channels in 4 stacked
// plots, a running average of 360 points on 3 of them. Prints, beside the
// time the import of the file takes in the same run, the time from the start
// of building the plot series of the chosen channels to the first frame in
// which all 4 plots are drawn (with its stages: the series, the averaging
// workers and the rebuild of the plots, the painting), and the time of a
// zoom shared across the 4 plots and of a pan, each until all 4 plots are
// drawn again. It checks that every plot shows the first one's range after
// each zoom and pan, that the series built on every core equal those one
// thread builds (and times that build) and that every plot drawn from
// its curves' reduced lines looks like the same plot drawn through every
// sample: without anti-aliasing every differing pixel is an end pixel of a
// column's run (at most 0.02% of the pixels), with it a shade of the same
// stroke (at most 2% of the pixels differ by more than a quarter of a colour
// channel's range). A failed check ends the run with status 1 and no
// verdict, a missed goal with status 2.
//
// Usage: data_plot [repetitions]
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "benchsupport.h"
#include "drawingcheck.h"
#include "plotcanvases.h"
#include "syntheticcsv.h"
#include "verdict.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <qwt_date.h>
#include <qwt_plot_zoomer.h>

namespace {

constexpr int plottedChannels = 10;
constexpr int plotCount = 4;
constexpr int averageWindow = 360;
const int plotOfChannel[plottedChannels] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4};
const QStringList averaged{"Ch1", "Ch4", "Ch7"};
const QSize viewSize(1400, 1000);
constexpr int waitLimitMs = 600000;

using benchsupport::DrawingCheck;
using benchsupport::PaintCounter;

bool waitUntil(const std::function<bool()>& done)
{
    return benchsupport::waitSleeping(done, waitLimitMs);
}

double importFile(TevCsv* data)
{
    QSignalSpy finished(data, &TevData::importFinished);
    QElapsedTimer clock;
    clock.start();
    QString message;
    if (!data->startImport(&message, QDateTime(), QDateTime(), nullptr) || !finished.wait(waitLimitMs))
        benchsupport::endForDifferentWork("the import did not end: " + message.toLocal8Bit());
    return clock.nsecsElapsed() / 1e9;
}

void makeSeries(TevCsv* data, const QStringList& channels)
{
    QSignalSpy filtered(data, &TevData::filterFinished);
    QList<int> plots(plotOfChannel, plotOfChannel + plottedChannels);
    if (!data->filterByColumnAndDate(channels, channels, plots, data->getFirstDate(), data->getLastDate())
        || !filtered.wait(waitLimitMs))
        benchsupport::endForDifferentWork("the plot series were not built");
}

void arrangePlots(TevSingleViewSettings* settings)
{
    for (PlottableSettings* channel : settings->channels()) {
        channel->plotIndex = 0;
        const int number = channel->channelName.mid(2).toInt();
        if (number >= 1 && number <= plottedChannels)
            channel->plotIndex = plotOfChannel[number - 1];
        if (averaged.contains(channel->channelName)) {
            channel->filter.setAverageWindow(averageWindow);
            channel->filter.setAverageEnabled(true);
        }
    }
    while (settings->plots().size() < plotCount)
        settings->plots().append(PlotSettings());
    while (settings->plots().size() > plotCount)
        settings->plots().removeLast();
}

QList<Plot*> plotsOf(const w_DataPlot& view)
{
    QList<Plot*> plots;
    for (int i = 0; i < view.plotCount(); ++i)
        plots.append(view.plotAt(i));
    return plots;
}

// Every vector of a series: raw and plotted times and values.
struct SeriesPoints
{
    QVector<double> rawX;
    QVector<double> rawY;
    QVector<double> x;
    QVector<double> y;
};

QHash<QString, SeriesPoints> seriesPoints(TevCsv* data, const QStringList& channels)
{
    QHash<QString, SeriesPoints> points;
    QMutexLocker locker(data->dataMutex());
    for (const QString& channel : channels) {
        if (const cTevPlotData* series = data->findPlotData(channel))
            points.insert(channel, {series->getRawXData(), series->getRawYData(), series->getPlotXData(),
                                    series->getPlotYData()});
    }
    return points;
}

// Bit for bit, so that NaN and the sign of zero count too.
bool sameBits(const QVector<double>& a, const QVector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(double)) == 0;
}

// The series built again on one thread, with the averages the view asked
// for, must equal those built on every core; returns the one-thread build's
// milliseconds.
double checkOneThreadBuild(TevCsv* data, const QStringList& channels)
{
    const QHash<QString, SeriesPoints> parallel = seriesPoints(data, channels);
    data->setSeriesThreads(1);
    QElapsedTimer clock;
    clock.start();
    makeSeries(data, channels);
    const double ms = clock.nsecsElapsed() / 1e6;
    data->setSeriesThreads(0);
    const QHash<QString, SeriesPoints> oneThread = seriesPoints(data, channels);
    for (const QString& channel : channels) {
        const SeriesPoints a = parallel.value(channel);
        const SeriesPoints b = oneThread.value(channel);
        if (a.rawX.size() != data->rowCount() || !sameBits(a.rawX, b.rawX) || !sameBits(a.rawY, b.rawY)
            || !sameBits(a.x, b.x) || !sameBits(a.y, b.y))
            benchsupport::endForDifferentWork(channel.toLatin1() + ": the series built on every core differ from the"
                                              " one-thread build");
        if (averaged.contains(channel) && sameBits(a.y, a.rawY))
            benchsupport::endForDifferentWork(channel.toLatin1() + " was not averaged");
    }
    return ms;
}

DrawingCheck checkDrawings(const w_DataPlot& view)
{
    DrawingCheck check;
    for (Plot* plot : plotsOf(view)) {
        benchsupport::compareDrawings(plot, false, &check);
        benchsupport::compareDrawings(plot, true, &check);
    }
    return check;
}

// Runs the change and waits until every plot has drawn; milliseconds.
double timeToFrame(PaintCounter& counter, const std::function<void()>& change)
{
    counter.reset();
    QElapsedTimer clock;
    clock.start();
    change();
    if (!waitUntil([&] { return counter.allPainted(); }))
        benchsupport::endForDifferentWork("the plots were not drawn within " + QByteArray::number(waitLimitMs / 1000)
                                          + " s of a zoom or pan");
    return clock.nsecsElapsed() / 1e6;
}

// One run: a fresh data set imported, then its series built and drawn in a
// fresh view, as in the viewer when the user picks the channels; the clock
// runs from there to the first frame in which all 4 plots are drawn.
struct FirstFrame
{
    std::unique_ptr<TevCsv> data;
    std::unique_ptr<w_DataPlot> view;
    double importMs = 0;
    double seriesMs = 0;
    double rebuiltMs = 0;
    double frameMs = 0;
};

FirstFrame firstFrame(const QString& path, const QStringList& channels, PaintCounter& counter)
{
    FirstFrame run;
    run.data = std::make_unique<TevCsv>(path, false);
    run.importMs = importFile(run.data.get()) * 1000;
    auto* settings = new TevSingleViewSettings(run.data->getKey(), static_cast<TevSettingsManager*>(nullptr),
                                               run.data.get());
    settings->setDefault();
    run.data->setViewSettings(settings);
    arrangePlots(settings);
    run.view = std::make_unique<w_DataPlot>(nullptr);
    w_DataPlot& view = *run.view;
    view.setDateRange(run.data->getFirstDate(), run.data->getLastDate(), false, QDateTime(), QDateTime());
    view.resize(viewSize);
    view.show();
    QCoreApplication::processEvents();
    // The new plots are watched as soon as they are built, before the event
    // loop can paint them.
    QElapsedTimer clock;
    const QMetaObject::Connection watch =
        QObject::connect(&view, &w_DataPlot::closeFilterProgressWindow, &view, [&] {
            run.rebuiltMs = clock.nsecsElapsed() / 1e6;
            counter.watch(benchsupport::plotCanvases(view));
        });
    clock.start();
    makeSeries(run.data.get(), channels);
    run.seriesMs = clock.nsecsElapsed() / 1e6;
    view.refreshDisplayedData(run.data.get());
    if (!waitUntil([&] { return view.rebuildCount() == 1 && counter.allPainted(); }))
        benchsupport::endForDifferentWork("the plots were not drawn within " + QByteArray::number(waitLimitMs / 1000)
                                          + " s of the series");
    run.frameMs = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(watch);
    return run;
}

// A zoom or pan of the first plot is shared: every plot shows its range.
void checkSameRange(const w_DataPlot& view, const QByteArray& step)
{
    const Plot* first = view.plotAt(0);
    for (const Plot* plot : plotsOf(view)) {
        if (plot->xAxisLowerBound() != first->xAxisLowerBound() || plot->xAxisUpperBound() != first->xAxisUpperBound())
            benchsupport::endForDifferentWork("after " + step + " the plots show different ranges");
    }
}

// Every curve of the view holds a point per row.
void checkEveryRowDrawn(const w_DataPlot& view, int rows)
{
    int curves = 0;
    for (Plot* plot : plotsOf(view)) {
        for (const QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            if (int(static_cast<const QwtPlotCurve*>(item)->dataSize()) != rows)
                benchsupport::endForDifferentWork("a curve does not hold a point per row");
            ++curves;
        }
    }
    if (curves != plottedChannels || rows != syntheticcsv::benchRows)
        benchsupport::endForDifferentWork(QByteArray::number(curves) + " curves of " + QByteArray::number(rows)
                                          + " rows drawn");
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 5);
    const QString path = syntheticcsv::benchFile();
    QStringList channels;
    for (int c = 1; c <= plottedChannels; ++c)
        channels.append(QStringLiteral("Ch%1").arg(c));
    std::printf("file: %d rows, %d channels; %d channels in %d plots, running average of %d on %d, view %dx%d;"
                " load average %.2f at the start\n",
                syntheticcsv::benchRows, syntheticcsv::benchChannels, plottedChannels, plotCount, averageWindow,
                int(averaged.size()), viewSize.width(), viewSize.height(), benchsupport::loadAverage());

    // Imports and first frames alternate, each in a fresh data set and view.
    PaintCounter counter;
    QVector<double> imports, series, rebuilds, paints, frames, ratios;
    FirstFrame last;
    for (int i = 0; i < repetitions; ++i) {
        // The view goes before the data set it shows.
        last.view.reset();
        last.data.reset();
        last = firstFrame(path, channels, counter);
        checkEveryRowDrawn(*last.view, last.data->rowCount());
        imports.append(last.importMs);
        series.append(last.seriesMs);
        rebuilds.append(last.rebuiltMs - last.seriesMs);
        paints.append(last.frameMs - last.rebuiltMs);
        frames.append(last.frameMs);
        ratios.append(last.frameMs / last.importMs);
    }
    benchsupport::Verdict verdict;
    std::printf("\nimport of the file:                 %s\n", benchsupport::spread(imports, "ms").constData());
    std::printf("plot series built:                  %s\n", benchsupport::spread(series, "ms").constData());
    std::printf("averaging workers and plot rebuild: %s\n", benchsupport::spread(rebuilds, "ms").constData());
    std::printf("painting of the first frame:        %s\n", benchsupport::spread(paints, "ms").constData());
    std::printf("series to the first complete frame: %s\n", benchsupport::spread(frames, "ms").constData());
    std::printf("first frame / import, per run:      %s   goal: at most 1 (within the import) -> %s\n",
                benchsupport::spread(ratios, "x", 2).constData(),
                verdict.judge("series to first frame within the import", benchsupport::median(ratios) <= 1.0));

    w_DataPlot& view = *last.view;
    Plot* first = view.plotAt(0);
    auto* zoomer = first->canvas()->findChild<QwtPlotZoomer*>();
    const double start = first->xAxisLowerBound();
    QVector<double> zooms;
    QVector<double> pans;
    for (int i = 0; i < repetitions; ++i) {
        const double from = start + (30 + 7 * i) * 86400000.0;
        const QRectF week(QPointF(from, first->yAxisLowerBound()),
                          QPointF(from + 7 * 86400000.0, first->yAxisUpperBound()));
        zooms.append(timeToFrame(counter, [&] { zoomer->zoom(week.normalized()); }));
        checkSameRange(view, "zoom " + QByteArray::number(i + 1));
        pans.append(timeToFrame(counter, [&] {
            const double shift = (first->xAxisUpperBound() - first->xAxisLowerBound()) / 2;
            first->setAxisScale(QwtPlot::xBottom, first->xAxisLowerBound() + shift, first->xAxisUpperBound() + shift);
            first->replot();
        }));
        checkSameRange(view, "pan " + QByteArray::number(i + 1));
        zoomer->zoom(0);
        QCoreApplication::processEvents();
    }
    constexpr double stepGoalMs = 50;
    std::printf("zoom to a week, shared across the %d plots:            %s   goal: %.0f ms -> %s\n", plotCount,
                benchsupport::spread(zooms, "ms").constData(), stepGoalMs,
                verdict.judge("zoom within 50 ms", benchsupport::median(zooms) <= stepGoalMs));
    std::printf("pan by half the shown range, shared across the plots: %s   goal: %.0f ms -> %s\n",
                benchsupport::spread(pans, "ms").constData(), stepGoalMs,
                verdict.judge("pan within 50 ms", benchsupport::median(pans) <= stepGoalMs));
    std::printf("all plots show the same range after every zoom and pan: yes\n");

    const double oneThreadMs = checkOneThreadBuild(last.data.get(), channels);
    std::printf("\nseries built on one thread: %.1f ms, the same points as on %d threads\n", oneThreadMs,
                QThread::idealThreadCount());
    const DrawingCheck drawing = checkDrawings(view);
    std::printf("the 4 plots drawn from reduced lines (%.1f ms) and through every sample (%.1f ms), per plot at"
                " most:\n",
                drawing.reducedMs, drawing.fullMs);
    benchsupport::printDrawingCheck(drawing);
    if (!benchsupport::withinLimits(drawing))
        benchsupport::endForDifferentWork("the reduced drawing differs from the full one");
    std::printf("load average %.2f at the end\n", benchsupport::loadAverage());
    return verdict.finish();
}

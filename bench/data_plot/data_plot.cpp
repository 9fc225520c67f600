// Times the plot view of the data viewer on the data-set benchmark's file
// (two years of one-minute rows, 24 channels): 10 channels in 4 stacked
// plots, a running average of 360 points on 3 of them. Prints, beside the
// time the import of the file takes in the same run, the time from the start
// of building the plot series of the chosen channels to the first frame in
// which all 4 plots are drawn (with its stages: the series, the averaging
// workers and the rebuild of the plots, the painting), and the time of a
// zoom shared across the 4 plots and of a pan, each until all 4 plots are
// drawn again.
//
// Usage: data_plot [repetitions]
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Widgets/plot.h"
#include "benchsupport.h"
#include "plotcanvases.h"
#include "syntheticcsv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>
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

using benchsupport::PaintCounter;

bool waitUntil(const std::function<bool()>& done)
{
    return benchsupport::waitUntil(done, waitLimitMs);
}

double importFile(TevCsv* data)
{
    QSignalSpy finished(data, &TevData::importFinished);
    QElapsedTimer clock;
    clock.start();
    QString message;
    if (!data->startImport(&message, QDateTime(), QDateTime(), nullptr) || !finished.wait(waitLimitMs))
        qFatal("import failed: %s", qPrintable(message));
    return clock.nsecsElapsed() / 1e9;
}

void makeSeries(TevCsv* data, const QStringList& channels)
{
    QSignalSpy filtered(data, &TevData::filterFinished);
    QList<int> plots(plotOfChannel, plotOfChannel + plottedChannels);
    if (!data->filterByColumnAndDate(channels, channels, plots, data->getFirstDate(), data->getLastDate())
        || !filtered.wait(waitLimitMs))
        qFatal("filter failed");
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

// Runs the change and waits until every plot has drawn; milliseconds.
double timeToFrame(PaintCounter& counter, const std::function<void()>& change)
{
    counter.reset();
    QElapsedTimer clock;
    clock.start();
    change();
    if (!waitUntil([&] { return counter.allPainted(); }))
        qFatal("the plots were not drawn");
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 7);
    const QString path = syntheticcsv::benchFile();

    TevCsv data(path, false);
    const double importSeconds = importFile(&data);
    std::printf("file: %d rows, %d channels; import %.3f s\n", data.rowCount(), syntheticcsv::benchChannels,
                importSeconds);
    QStringList channels;
    for (int c = 1; c <= plottedChannels; ++c)
        channels.append(QStringLiteral("Ch%1").arg(c));

    // The view and its settings stand ready, as in the viewer when the user
    // picks the channels; the clock runs from there.
    auto* settings = new TevSingleViewSettings(data.getKey(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings->setDefault();
    data.setViewSettings(settings);
    arrangePlots(settings);
    w_DataPlot view(nullptr);
    view.setDateRange(data.getFirstDate(), data.getLastDate(), false, QDateTime(), QDateTime());
    view.resize(viewSize);
    view.show();
    QCoreApplication::processEvents();

    // The new plots are watched as soon as they are built, before the event
    // loop can paint them.
    PaintCounter counter;
    QElapsedTimer clock;
    double rebuiltMs = 0;
    QObject::connect(&view, &w_DataPlot::closeFilterProgressWindow, [&] {
        rebuiltMs = clock.nsecsElapsed() / 1e6;
        counter.watch(benchsupport::plotCanvases(view));
    });
    clock.start();
    makeSeries(&data, channels);
    const double seriesMs = clock.nsecsElapsed() / 1e6;
    view.refreshDisplayedData(&data);
    if (!waitUntil([&] { return view.rebuildCount() == 1 && counter.allPainted(); }))
        qFatal("the plots were not drawn");
    const double firstFrameMs = clock.nsecsElapsed() / 1e6;
    std::printf("\n%d channels in %d plots, running average of %d on %d, %d points each, view %dx%d\n",
                plottedChannels, plotCount, averageWindow, int(averaged.size()),
                data.findPlotData("Ch1")->getPlotXData().size(), viewSize.width(), viewSize.height());
    std::printf("plot series built:                  %8.1f ms\n", seriesMs);
    std::printf("averaging workers and plot rebuild: %8.1f ms\n", rebuiltMs - seriesMs);
    std::printf("painting of the first frame:        %8.1f ms\n", firstFrameMs - rebuiltMs);
    std::printf("series to the first complete frame: %8.1f ms   goal: within the import, %.0f ms (%s)\n",
                firstFrameMs, importSeconds * 1000, firstFrameMs <= importSeconds * 1000 ? "met" : "MISSED");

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
        pans.append(timeToFrame(counter, [&] {
            const double shift = (first->xAxisUpperBound() - first->xAxisLowerBound()) / 2;
            first->setAxisScale(QwtPlot::xBottom, first->xAxisLowerBound() + shift, first->xAxisUpperBound() + shift);
            first->replot();
        }));
        zoomer->zoom(0);
        QCoreApplication::processEvents();
    }
    std::printf("zoom to a week, shared across the %d plots:            %8.1f ms (median of %d)   goal: 50 ms\n",
                plotCount, benchsupport::median(zooms), repetitions);
    std::printf("pan by half the shown range, shared across the plots: %8.1f ms (median of %d)   goal: 50 ms\n",
                benchsupport::median(pans), repetitions);
    bool aligned = true;
    for (Plot* plot : plotsOf(view))
        aligned = aligned && plot->xAxisLowerBound() == first->xAxisLowerBound();
    std::printf("all plots show the same range after the last step: %s\n", aligned ? "yes" : "NO");
    return 0;
}

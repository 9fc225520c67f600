// The second half of a redraw: every plot built again from the view
// settings once the filter workers have reported.
#include "averagewindow.h"
#include "w_dataplot.h"

#include "DataView/TevData/parallelwork.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_legend.h"
#include "DataView/Widgets/w_legendcontainer.h"
#include "Widgets/cdateplotscaledraw.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "ui_w_dataplot.h"
#include "w_filterprogress.h"

#include <QDebug>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <qwt_date.h>
#include <qwt_text.h>

namespace {
constexpr int minimumPlotHeight = 180;
constexpr int minimumPlotWidth = 240;
constexpr qint64 oneSecond = 1000;
constexpr int maximumTimeLabels = 8;
constexpr int timeLabelGap = 24;
constexpr double millisecondsPerDay = 86400000.0;

// The width of the widest label the time axis shows for its span.
int timeLabelWidth(const Plot* plot)
{
    const QwtScaleDiv& division = plot->axisScaleDiv(QwtPlot::xBottom);
    const double spanDays = (division.upperBound() - division.lowerBound()) / millisecondsPerDay;
    const QString sample = QDateTime(QDate(2026, 12, 30), QTime(23, 59, 59))
                               .toString(cDatePlotScaleDraw::formatForSpan(spanDays));
    const QFontMetrics metrics(plot->axisFont(QwtPlot::xBottom));
    int widest = 0;
    for (const QString& line : sample.split(QStringLiteral("<br>")))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest + timeLabelGap;
}

// The axis ends one second after the last time shown.
void setTimeAxis(Plot* plot, int axis, const QDateTime& first, const QDateTime& last)
{
    if (!first.isValid() || !last.isValid()) {
        plot->setAxisAutoScale(axis);
        return;
    }
    plot->setAxisScale(axis, QwtDate::toDouble(first), QwtDate::toDouble(last.addMSecs(oneSecond)), 0);
}
} // namespace

bool w_DataPlot::rebuild(TevSingleViewSettings* settings)
{
    QList<PlotSettings>& plotSettings = settings->plots();
    for (PlotSettings& plot : plotSettings)
        plot.resetPlotted();
    takeDownPlots();
    doubleClickMapper->disconnect();
    legendClickMapper->disconnect();
    canvasDoubleClickMapper->disconnect();
    if (plotSettings.isEmpty()) {
        ui->lbl_TellUserToSelect->show();
        if (progress)
            progress->close();
        return false;
    }
    for (PlotSettings& plot : plotSettings)
        buildPlot(&plot);
    for (PlottableSettings* channel : settings->channels()) {
        if (isDrawn(channel))
            addCurve(channel);
    }
    // The axes first: a curve is prepared for the axes it will be drawn on.
    for (const PlotRecord* record : qAsConst(plots))
        record->settings->apply(record->plot);
    prepareCurves();
    for (int i = 0; i < plots.size(); ++i) {
        finishPlot(i);
        wirePlot(i);
    }
    savedZoomStack.clear();
    savedZoomIndex = -1;
    connect(doubleClickMapper, &QSignalMapper::mappedInt, this, &w_DataPlot::handle_plotMouseDoubleClicked);
    connect(legendClickMapper, &QSignalMapper::mappedInt, this, &w_DataPlot::handle_legendClicked);
    connect(canvasDoubleClickMapper, &QSignalMapper::mappedInt, this, &w_DataPlot::handle_canvasDoubleClicked);
    ++rebuilds;
    emit closeFilterProgressWindow();
    return true;
}

// A plot or legend strip may be the one whose double-click led here, still
// inside its event handler, so they are deleted once control is back in the
// event loop.
void w_DataPlot::takeDownPlots()
{
    for (PlotRecord* record : qAsConst(plots)) {
        record->plot->disconnect();
        doubleClickMapper->removeMappings(record->plot);
        canvasDoubleClickMapper->removeMappings(record->plot);
        ui->vLay_Plot->removeWidget(record->plot);
        record->plot->hide();
        record->plot->deleteLater();
        record->legends->disconnect();
        doubleClickMapper->removeMappings(record->legends);
        legendClickMapper->removeMappings(record->legends);
        ui->vLay_Plot->removeWidget(record->legends);
        record->legends->hide();
        record->legends->deleteLater();
    }
    qDeleteAll(plots);
    plots.clear();
}

void w_DataPlot::buildPlot(PlotSettings* settings)
{
    auto* record = new PlotRecord;
    record->settings = settings;
    record->legends = new w_LegendContainer(ui->frame_3);
    record->plot = new Plot(this, true, false, true);
    Plot* plot = record->plot;
    plot->setTimeSelectionMode(markTimeMode);
    for (const MarkerSettings& marker : settings->markerList())
        marker.apply(plot->addMarker());
    plot->setGridEnabled(settings->gridLines());
    // Titles come with the view, from a file or the cloud: drawn as written.
    plot->setTitle(QwtText(settings->title(), QwtText::PlainText));
    plot->setXAxisTitle(settings->xAxisLabel());
    plot->setPlainAxisTitle(QwtPlot::xTop, settings->xTopAxisLabel());
    plot->enableAxis(QwtPlot::xTop, overlay);
    if (overlay)
        setTimeAxis(plot, QwtPlot::xTop, overlayFrom, overlayTo);
    setTimeAxis(plot, QwtPlot::xBottom, from, to);
    qDebug() << "min date " << from;
    qDebug() << "max date " << to;
    plots.append(record);
    ui->lbl_TellUserToSelect->hide();
    plot->setMinimumHeight(minimumPlotHeight);
    plot->removeAllCurves();
    // No wider than the window: the time axes take fewer labels instead.
    plot->setMinimumWidth(minimumPlotWidth);
    plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    fitTimeLabels(plot, width());
    ui->vLay_Plot->addWidget(record->legends);
    ui->vLay_Plot->addWidget(plot);
}

// Channels of a plot that exists, on the period's axis, or on the secondary
// period's while the overlay is shown.
bool w_DataPlot::isDrawn(const PlottableSettings* channel) const
{
    if (channel->plotIndex <= 0 || channel->plotIndex > plots.size())
        return false;
    return channel->xAxis == PlottableSettings::BottomAxis || (channel->xAxis == PlottableSettings::TopAxis && overlay);
}

// The curve shares the series' vectors instead of copying them: a worker of
// a later redraw puts new vectors into the series and leaves these alone.
void w_DataPlot::addCurve(PlottableSettings* channel)
{
    PlotRecord* record = plots.at(channel->plotIndex - 1);
    cTevPlotData* series = data->findPlotData(channel->channelName);
    if (!series) {
        qDebug() << "no plot data returned";
        return;
    }
    series->setPlotted(true);
    CurveRecord curveRecord;
    curveRecord.channel = channel;
    curveRecord.series = series;
    curveRecord.legend = record->legends->addLegend(channel->displayName, true, true, channel->style.lineColour);
    curveRecord.curve = record->plot->addCurve(channel->displayName);
    channel->apply(curveRecord.curve);
    record->settings->updateAutoBounds(series);
    curveRecord.times = series->getPlotXData();
    curveRecord.curve->setSamples(curveRecord.times, series->getPlotYData());
    record->settings->addChannel(channel);
    connect(curveRecord.curve, &plotCurve::selectionChanged, curveRecord.legend, &w_Legend::setSelected);
    connect(curveRecord.legend, &w_Legend::selectionChanged, curveRecord.curve, &plotCurve::setSelected);
    record->curves.append(curveRecord);
}

// What the first frame needs of every curve is worked out on every core, one
// task per curve, beside one task per vector of times for the largest
// average window the customise dialog offers (channels read from the same
// rows share their times).
void w_DataPlot::prepareCurves()
{
    QVector<const plotCurve*> curves;
    QVector<QVector<double>> times;
    QList<QPair<PlottableSettings*, int>> channelTimes;
    for (const PlotRecord* record : qAsConst(plots)) {
        for (const CurveRecord& curve : record->curves) {
            curves.append(curve.curve);
            if (curve.times.isEmpty())
                continue;
            int k = 0;
            while (k < times.size() && times.at(k).constData() != curve.times.constData())
                ++k;
            if (k == times.size())
                times.append(curve.times);
            channelTimes.append({curve.channel, k});
        }
    }
    QVector<int> windows(times.size());
    int* window = windows.data();
    parallelwork::runOnThreads(curves.size() + times.size(), 0, [&](int task) {
        if (task < curves.size())
            curves.at(task)->prepareForDrawing();
        else
            window[task - curves.size()] = largestAverageWindow(times.at(task - curves.size()));
    });
    for (const auto& channel : qAsConst(channelTimes))
        channel.first->largestAverageWindow = windows.at(channel.second);
}

void w_DataPlot::finishPlot(int index)
{
    PlotRecord* record = plots.at(index);
    record->plot->replot();
    record->plot->alignScales();
    record->plot->replotAndSetZoomBase();
    record->legends->refreshLayout();
}

void w_DataPlot::wirePlot(int index)
{
    PlotRecord* record = plots.at(index);
    Plot* plot = record->plot;
    connect(plot, &Plot::zoomed, this, &w_DataPlot::handle_zoomed);
    connect(plot, SIGNAL(lineDoubleClicked()), doubleClickMapper, SLOT(map()), Qt::QueuedConnection);
    doubleClickMapper->setMapping(plot, index);
    connect(plot, SIGNAL(canvasDoubleClicked()), canvasDoubleClickMapper, SLOT(map()), Qt::QueuedConnection);
    canvasDoubleClickMapper->setMapping(plot, index);
    connect(record->legends, SIGNAL(legendDoubleClicked()), doubleClickMapper, SLOT(map()));
    doubleClickMapper->setMapping(record->legends, index);
    connect(record->legends, SIGNAL(legendClicked()), legendClickMapper, SLOT(map()));
    legendClickMapper->setMapping(record->legends, index);
    connect(plot, &Plot::timeSelectionChanged, this, &w_DataPlot::handle_timeSelectionChanged, Qt::QueuedConnection);
    for (int k = index + 1; k < plots.size(); ++k) {
        Plot* other = plots.at(k)->plot;
        for (auto pair : {std::make_pair(plot, other), std::make_pair(other, plot)}) {
            connect(pair.first, &Plot::timeSelectionStartChanged, pair.second, &Plot::setTimeSelectionStart,
                    Qt::QueuedConnection);
            connect(pair.first, &Plot::timeSelectionMovedChanged, pair.second, &Plot::setTimeSelectionMoved,
                    Qt::QueuedConnection);
            connect(pair.first, &Plot::timeSelectionFinishChanged, pair.second, &Plot::setTimeSelectionFinish,
                    Qt::QueuedConnection);
        }
    }
    connect(plot, &Plot::timeSelectionClick, this, &w_DataPlot::handle_timeSelectionClick);
    // The edited plot gets its zoom back; the others keep their whole range
    // (and zoom base), so the kept zoom is not passed on as a shared zoom.
    if (index == savedZoomIndex) {
        const QSignalBlocker blocker(plot);
        plot->setZoomStack(savedZoomStack);
    }
}

void w_DataPlot::fitTimeLabels(Plot* plot, int width)
{
    const int labels = qBound(2, width / timeLabelWidth(plot), maximumTimeLabels);
    if (plot->axisMaxMajor(QwtPlot::xBottom) == labels)
        return;
    for (int axis : {QwtPlot::xBottom, QwtPlot::xTop})
        plot->setAxisMaxMajor(axis, labels);
    plot->replot();
}

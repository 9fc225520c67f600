// The four charts of a water-use tab, drawn from the group's tables and the
// display settings.
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwuoverlay.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "klvwuaxes.h"
#include "klvwuclass.h"
#include "klvwuplotswidget.h"
#include "ui_klvwuplotswidget.h"

#include <algorithm>
#include <limits>
#include <qwt_column_symbol.h>
#include <qwt_date.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_multi_barchart.h>
#include <qwt_point_data.h>

namespace {
// One day in the milliseconds of Qwt date values, used to put empty days either side of a single
// day's bar.
constexpr double DayMs = 86400000.0;
// Below this a chart's title, axes and legend leave no room to read it:
// the charts then scroll instead.
constexpr int MinimumChartHeight = 170;
// A group's legend type is four fifths of the chart's, so 10 pt becomes 8 pt.
constexpr double GroupLegendTypeScale = 0.8;
// The fill is the line grey at alpha 80 of 255.
const QColor overlayLine(54, 54, 54);
const QColor overlayFill(54, 54, 54, 80);

// Local midnight of x's day as a plot value. With dayEnd (23:59:59 of the same day), it widens an
// x range to whole days.
double dayStart(double x)
{
    return QwtDate::toDouble(QDateTime(QwtDate::toDateTime(x, Qt::LocalTime).date(), QTime(0, 0), Qt::LocalTime));
}

double dayEnd(double x)
{
    return QwtDate::toDouble(
        QDateTime(QwtDate::toDateTime(x, Qt::LocalTime).date(), QTime(23, 59, 59), Qt::LocalTime));
}

// A ring's sap velocities drawn from its corrected heat-pulse velocities,
// each multiplied as it is read: the same values as a series of their own,
// without holding one.
class SapVelocityData : public QwtSeriesData<QPointF>
{
public:
    // Keeps the factor read at construction, so the curve follows a later change of velocityFactor
    // only once it is drawn again. The QVector members share the series' data through Qt's
    // implicit sharing.
    explicit SapVelocityData(const KlvWuSensorSeries& series)
        : times(series.times)
        , corrected(series.corrected)
        , factor(series.velocityFactor)
    {
    }
    // Uses the shorter of the two vectors, so sample never reads past the end of either.
    size_t size() const override { return size_t(qMin(times.size(), corrected.size())); }
    QPointF sample(size_t i) const override { return QPointF(times[int(i)], corrected[int(i)] * factor); }
    QRectF boundingRect() const override
    {
        // The bounding rectangle is computed over all samples the first time it is asked for and
        // kept. Qwt marks it as not yet computed with a negative width.
        if (d_boundingRect.width() < 0)
            d_boundingRect = qwtBoundingRect(*this);
        return d_boundingRect;
    }

private:
    QVector<double> times;
    QVector<double> corrected;
    double factor;
};

QwtColumnSymbol* columnSymbol(const QColor& colour)
{
    // A filled box without a frame, given to a bar chart's setSymbol.
    auto* symbol = new QwtColumnSymbol(QwtColumnSymbol::Box);
    symbol->setLineWidth(2);
    symbol->setFrameStyle(QwtColumnSymbol::NoFrame);
    symbol->setPalette(QPalette(colour));
    return symbol;
}
} // namespace

void KlvWuPlotsWidget::setChartWidth(Plot* chart)
{
    // Each chart takes at least 40 % of the horizontal splitter's current width, so a width of
    // 1000 gives 400.
    chart->setMinimumWidth(ui->splitter_horizontal->width() * 40 / 100);
}

Plot* KlvWuPlotsWidget::newChart(bool interactive, bool legend, bool dateAxes)
{
    auto* chart = new Plot(this, interactive, legend, dateAxes);
    // With Ignored policies the layout does not size itself to the charts' hints. Only the minimum
    // height holds, past which the area scrolls.
    chart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    chart->setMinimumHeight(MinimumChartHeight);
    return chart;
}

// In a group the curves of each tree carry its name, so the legend tells
// the trees apart: the instrument name, or the serial number where the
// name is empty or another tree of the group has it too.
QString KlvWuPlotsWidget::curveTitle(const KlvWuTable* table, const QString& kind) const
{
    // A tab with a single tree uses the kind alone.
    if (group->tables.size() < 2)
        return kind;
    const QString name = table->instrumentName().trimmed();
    const auto sameName = [&name](const KlvWuTable* other) { return other->instrumentName().trimmed() == name; };
    // For example, two trees both named "North" are titled by their serial numbers. With "North"
    // and an empty name, the first tree gets "North: Inner" and the second its serial number.
    const bool unique = std::count_if(group->tables.cbegin(), group->tables.cend(), sameName) == 1;
    return QStringLiteral("%1: %2").arg(!name.isEmpty() && unique ? name : table->serialNumber(), kind);
}

QwtPlotCurve* KlvWuPlotsWidget::addCurve(Plot* chart, const QString& title, const QVector<double>& x,
                                         const QVector<double>& y, const QColor& colour, int width)
{
    return addCurve(chart, title, new QwtPointArrayData(x, y), colour, width);
}

QwtPlotCurve* KlvWuPlotsWidget::addCurve(Plot* chart, const QString& title, QwtSeriesData<QPointF>* samples,
                                         const QColor& colour, int width)
{
    // The curve gets the samples, a solid pen, and the bottom and left axes. Callers move it to
    // yRight where needed.
    plotCurve* curve = chart->addCurve(title);
    curve->setData(samples);
    curve->setPen(QPen(colour, width, Qt::SolidLine));
    curve->setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
    return curve;
}

// A curve of one tree: in a group named by the tree, and drawn in a line
// of the tree's own (solid, dashed, dotted...) in the colour of its kind,
// so that the legend leads to the tree's curves.
QwtPlotCurve* KlvWuPlotsWidget::addTreeCurve(Plot* chart, const KlvWuTable* table, const QString& kind,
                                             const QVector<double>& x, const QVector<double>& y, const QColor& colour,
                                             int width)
{
    return addTreeCurve(chart, table, kind, new QwtPointArrayData(x, y), colour, width);
}

QwtPlotCurve* KlvWuPlotsWidget::addTreeCurve(Plot* chart, const KlvWuTable* table, const QString& kind,
                                             QwtSeriesData<QPointF>* samples, const QColor& colour, int width)
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    QwtPlotCurve* curve = addCurve(chart, curveTitle(table, kind), samples, colour, width);
    // The style follows the table's place in the group and cycles through the five styles, so the
    // sixth tree (index 5) is solid again. A table not in the group keeps the solid line.
    const int tree = int(group->tables.indexOf(const_cast<KlvWuTable*>(table)));
    if (group->tables.size() > 1 && tree >= 0) {
        QPen pen = curve->pen();
        pen.setStyle(styles[size_t(tree) % (sizeof(styles) / sizeof(styles[0]))]);
        curve->setPen(pen);
    }
    return curve;
}

// The legend of a group's chart has a row per tree, with as many columns
// as the legend lists curves of the first tree, in a smaller type so that
// the trees' names leave the small charts some room.
void KlvWuPlotsWidget::setLegendRows(Plot* chart)
{
    uint columns = 1;
    QFont font = chart->font();
    if (group->tables.size() > 1) {
        // curveTitle with an empty kind gives the first tree's prefix, such as "North: ". Only
        // legend-flagged curves count, so curves that applyVelocityMode hid add no column. For
        // example, a first tree showing Inner, Outer and Average gives 3 columns. When none match,
        // 1 column is used.
        const QString firstTree = curveTitle(group->tables.first(), QString());
        columns = 0;
        for (const QwtPlotItem* item : chart->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            if (item->testItemAttribute(QwtPlotItem::Legend) && item->title().text().startsWith(firstTree))
                ++columns;
        }
        font.setPointSizeF(font.pointSizeF() * GroupLegendTypeScale);
    }
    chart->setLegendMaxColumns(qMax(1u, columns));
    chart->legendItem()->setFont(font);
}

void KlvWuPlotsWidget::drawDailyChart()
{
    // The daily chart is rebuilt on every draw, unlike the other three. daily.time.first() needs a
    // non-empty table, which refresh checks before calling.
    delete dailyPlot;
    dailyPlot = newChart(true, true, true);
    dailyPlot->setGridEnabled(display().showAllPlotGrid);
    dailyPlot->setYAxisTitle(QStringLiteral("Water Usage (L)"));
    dailyPlot->setTitle(QStringLiteral("Daily Water Usage (L)"));
    new myTimeAxisFitter(dailyPlot);
    dailyPlot->setLegendAlignment(Qt::AlignTop | Qt::AlignHCenter);
    dailyPlot->setLegendMaxColumns(0);
    const KlvWuDailyTable& daily = group->dailyPerTree;
    double first = daily.time.first();
    double last = daily.time.last();
    // A single real day is flanked by zero bars one day before and one day after, and the x range
    // is widened by those days. A first time of 0 gets no padding.
    const bool oneDay = daily.size() == 1 && first != 0.0;
    if (display().showDailyStacked) {
        QVector<QwtSetSample> sets;
        if (oneDay)
            sets.append(QwtSetSample(first - DayMs, {0.0}));
        for (int i = 0; i < daily.size(); ++i)
            sets.append(QwtSetSample(daily.time[i], {daily.outer[i], daily.inner[i], daily.remainder[i]}));
        if (oneDay) {
            sets.append(QwtSetSample(first + DayMs, {0.0}));
            first -= DayMs;
            last += DayMs;
        }
        QwtPlotMultiBarChart* chart
            = dailyPlot->addMultiBarChart(QStringLiteral("Daily Water Usage"), QwtPlotMultiBarChart::Stacked);
        chart->setSamples(sets);
        chart->setBarTitles({QwtText(QStringLiteral("Outer")), QwtText(QStringLiteral("Inner")),
                             QwtText(QStringLiteral("Remainder"))});
        const QColor colours[3] = {display().cDailyOuter, display().cDailyInner, display().cDailyRemainder};
        for (int i = 0; i < 3; ++i)
            chart->setSymbol(i, columnSymbol(colours[i]));
        chart->setLegendIconSize(QSize(10, 14));
        chart->setLayoutPolicy(QwtPlotAbstractBarChart::AutoAdjustSamples);
    } else {
        QVector<QPointF> points;
        if (oneDay)
            points.append(QPointF(first - DayMs, 0.0));
        for (int i = 0; i < daily.size(); ++i)
            points.append(QPointF(daily.time[i], daily.total[i]));
        if (oneDay)
            points.append(QPointF(first + DayMs, 0.0));
        QwtPlotBarChart* chart = dailyPlot->addBarChart(QStringLiteral("Daily Water Usage"));
        chart->setSamples(points);
        chart->setSymbol(columnSymbol(display().cDaily));
        chart->setLayoutPolicy(QwtPlotAbstractBarChart::AutoAdjustSamples);
    }
    ui->layoutDailyWaterUsagePlot->addWidget(dailyPlot);
    // A mouse release on the canvas selects the day under it.
    connect(dailyPlot, &Plot::canvasMouseReleased, this, &KlvWuPlotsWidget::dailyWaterUsageBarPlotClicked);
    // The x range runs from midnight of the first day to 23:59:59 of the last.
    dailyPlot->setXAxisScale(dayStart(first), dayEnd(last));
    dailyPlot->alignScales();
    connect(dailyPlot, &Plot::zoomed, this, &KlvWuPlotsWidget::handleZoomed);
    dailyPlot->setTrackerEnabled(group->showPoints);
    setChartWidth(dailyPlot);
    dailyPlot->replotAndSetZoomBase();
}

void KlvWuPlotsWidget::drawHourlyChart(QDateTime from, QDateTime to)
{
    // The y range is taken from every quarter hour, not only the selected day, so the axis stays
    // the same whichever day is picked. Each volume times 4 is a rate in L/hr, so 0.5 L in a
    // quarter hour is 2 L/hr.
    const KlvWuBaseData& quarterHours = group->totalPerTree;
    const double start = QwtDate::toDouble(from);
    const double end = QwtDate::toDouble(to);
    double largest = std::numeric_limits<double>::lowest();
    double smallest = std::numeric_limits<double>::max();
    QVector<double> times;
    QVector<double> rates;
    QVector<double> cumulative;
    for (int i = 0; i < quarterHours.size(); ++i) {
        const double volume = quarterHours.values[i];
        largest = qMax(largest, volume);
        smallest = qMin(smallest, volume);
        const double t = quarterHours.times[i];
        if (t < start || t > end)
            continue;
        // Each point carries the total of the points before it: the previous total plus the
        // previous rate times 0.25, which is the previous volume. For example, volumes 0.5, 1.0
        // and 0.25 give 0, 0.5 and 1.5.
        cumulative.append(rates.isEmpty() ? 0.0 : cumulative.last() + rates.last() * 0.25);
        times.append(t);
        rates.append(volume * 4.0);
    }
    if (!hourlyPlot) {
        hourlyPlot = newChart(false, false, false);
        hourlyPlot->setYAxisTitle(QStringLiteral("Water Usage (L/hr)"));
        hourlyPlot->setTitle(QStringLiteral("Hourly Water Usage (L)"));
        new myTimeAxisFitter(hourlyPlot);
    }
    hourlyPlot->setGridEnabled(display().showAllPlotGrid);
    hourlyPlot->removeAllBarCharts();
    hourlyPlot->removeAllCurves();
    hourlyScaleDraw = new myPlotScaleDraw(hourlyPlot);
    hourlyPlot->setXBottomScaleDraw(hourlyScaleDraw);
    hourlyPlot->setAxisScaleEngine(QwtPlot::xBottom, new myDateScaleEngine);
    QwtPlotCurve* usage = addCurve(hourlyPlot, QStringLiteral("Water Usage"), times, rates, display().cHourlyLine,
                                   display().tHourlyLine);
    usage->setBrush(QBrush(display().cHourly));
    hourlyPlot->setXAxisScale(start, end);
    hourlyPlot->setAxisAutoScale(QwtPlot::xBottom, false);
    // Without quarter hours the y axis is left to scale itself, since smallest and largest are
    // still at their starting extremes.
    if (!quarterHours.isEmpty()) {
        hourlyPlot->setYAxisScale(smallest * 4.0, largest * 4.0);
        hourlyPlot->setAxisAutoScale(QwtPlot::yLeft, false);
    }
    hourlyPlot->enableAxis(QwtPlot::yRight, display().showAcc);
    if (display().showAcc) {
        QwtPlotCurve* line = addCurve(hourlyPlot, QStringLiteral("Cumulative Line"), times, cumulative,
                                      display().cAccumulated, display().rAcc);
        line->setAxes(QwtPlot::xBottom, QwtPlot::yRight);
        hourlyPlot->setPlainAxisTitle(QwtPlot::yRight, QStringLiteral("Cumulative Water Usage (L)"));
    }
    // drawRawChart runs before the hourly chart is moved. Removing and adding again puts a chart
    // at the end of the layout, so the hourly chart ends up after the raw chart.
    if (display().showRaw)
        drawRawChart(from, to);
    ui->layoutPlotDailyVertical->removeWidget(hourlyPlot);
    ui->layoutPlotDailyVertical->addWidget(hourlyPlot);
    hourlyPlot->setTrackerEnabled(group->showPoints);
    setChartWidth(hourlyPlot);
    hourlyPlot->updateAxes();
    // The labels are cleared after updateAxes and before the replot.
    hourlyScaleDraw->clearLabels();
    hourlyPlot->replotAndSetZoomBase();
}

void KlvWuPlotsWidget::drawRawChart(QDateTime from, QDateTime to)
{
    // The raw chart is created once and reused; its curves are removed and added again on each
    // draw. The x range is the hourly chart's window, while the y axis scales itself.
    if (!rawPlot) {
        rawPlot = newChart(true, true, true);
        rawPlot->setXBottomScaleDraw(new myPlotScaleDraw(rawPlot));
        rawPlot->setAxisScaleEngine(QwtPlot::xBottom, new myDateScaleEngine);
        new myTimeAxisFitter(rawPlot);
        rawPlot->setYAxisTitle(QStringLiteral("Heat pulse velocity (cm/hr)"));
        rawPlot->setTitle(QStringLiteral("Raw Heat Pulse Velocity"));
        rawPlot->setLegendAlignment(Qt::AlignTop | Qt::AlignRight);
    }
    rawPlot->setGridEnabled(display().showAllPlotGrid);
    rawPlot->removeAllCurves();
    const KlvWuDisplaySettings& settings = display();
    for (KlvWuTable* table : qAsConst(group->tables)) {
        if (settings.showRawInner && table->getInnerSeries())
            addTreeCurve(rawPlot, table, QStringLiteral("Inner"), table->getInnerSeries()->times,
                         table->getInnerSeries()->corrected, settings.cRawInner, settings.tRaw);
        if (settings.showRawOuter && table->getOuterSeries())
            addTreeCurve(rawPlot, table, QStringLiteral("Outer"), table->getOuterSeries()->times,
                         table->getOuterSeries()->corrected, settings.cRawOuter, settings.tRaw);
        if (settings.showRawMean) {
            const KlvWuBaseData mean = table->averageHeatPulseVelocity();
            addTreeCurve(rawPlot, table, QStringLiteral("Average"), mean.times, mean.values, settings.cRawAverage,
                         settings.tRaw);
        }
    }
    setLegendRows(rawPlot);
    rawPlot->setXAxisScale(QwtDate::toDouble(from), QwtDate::toDouble(to));
    rawPlot->setAxisAutoScale(QwtPlot::xBottom, false);
    rawPlot->setAxisAutoScale(QwtPlot::yLeft, true);
    ui->layoutPlotDailyVertical->removeWidget(rawPlot);
    ui->layoutPlotDailyVertical->addWidget(rawPlot);
    rawPlot->setTrackerEnabled(group->showPoints);
    setChartWidth(rawPlot);
    rawPlot->replotAndSetZoomBase();
}

void KlvWuPlotsWidget::drawPeriodChart()
{
    // The chart persists across draws. UniqueConnection keeps the repeated connect from adding a
    // second zoomed handler.
    if (!periodPlot) {
        periodPlot = newChart(true, true, true);
        periodPlot->setLegendAlignment(Qt::AlignTop | Qt::AlignRight);
    }
    periodPlot->setGridEnabled(display().showAllPlotGrid);
    periodPlot->removeAllCurves();
    // The lists are cleared along with the curves, so they hold only this draw's curves for
    // applyVelocityMode.
    innerCurves.clear();
    outerCurves.clear();
    averageCurves.clear();
    flowCurves.clear();
    for (KlvWuTable* table : qAsConst(group->tables))
        addPeriodCurvesOf(table);
    // The group's mean outer-ring rate is a flow in L/hr: it is drawn with
    // the sap flow, on the axis of that unit, not among the velocities.
    const KlvWuBaseData& outerAverage = group->outerAverageRate;
    // Being in flowCurves, the group's outer average is hidden in velocity mode.
    if (!outerAverage.isEmpty())
        flowCurves.append(addCurve(periodPlot, QStringLiteral("Outer average"), outerAverage.times,
                                   outerAverage.values, display().cRawOuter, display().tRaw));
    ui->layout_PeriodRawPlot->addWidget(periodPlot);
    connect(periodPlot, &Plot::zoomed, this, &KlvWuPlotsWidget::handleZoomed, Qt::UniqueConnection);
    periodPlot->setTrackerEnabled(group->showPoints);
    applyVelocityMode();
}

// Inner and outer ring curves show sap velocities through SapVelocityData. The mean comes from
// averageSapVelocity only when showRawMean is set. The total flow is quarter-hour volumes times 4,
// in L/hr. The overlay curve is added last.
void KlvWuPlotsWidget::addPeriodCurvesOf(KlvWuTable* table)
{
    const KlvWuDisplaySettings& settings = display();
    const KlvWuSensorSeries* inner = table->getInnerSeries();
    const KlvWuSensorSeries* outer = table->getOuterSeries();
    if (settings.showRawInner && inner && !inner->times.isEmpty())
        innerCurves.append(addTreeCurve(periodPlot, table, QStringLiteral("Inner"), new SapVelocityData(*inner),
                                        settings.cRawInner, settings.tRaw));
    if (settings.showRawOuter && outer && !outer->times.isEmpty())
        outerCurves.append(addTreeCurve(periodPlot, table, QStringLiteral("Outer"), new SapVelocityData(*outer),
                                        settings.cRawOuter, settings.tRaw));
    const KlvWuBaseData mean = settings.showRawMean ? table->averageSapVelocity() : KlvWuBaseData();
    if (!mean.isEmpty())
        averageCurves.append(addTreeCurve(periodPlot, table, QStringLiteral("Average"), mean.times, mean.values,
                                          settings.cRawAverage, settings.tRaw));
    if (!table->totalQuarterHours.isEmpty()) {
        QVector<double> rates = table->totalQuarterHours.values;
        for (double& value : rates)
            value *= 4.0;
        QwtPlotCurve* flow = addTreeCurve(periodPlot, table, QStringLiteral("Sap Flow"),
                                          table->totalQuarterHours.times, rates, settings.cHourlyLine,
                                          settings.tHourlyLine);
        flow->setBrush(QBrush(settings.cHourly));
        flowCurves.append(flow);
    }
    addOverlayCurve(table);
}

// The water potential of the psychrometer linked to the instrument; it
// belongs to neither mode and stays visible in both.
void KlvWuPlotsWidget::addOverlayCurve(KlvWuTable* table)
{
    KlvWuTzpOverlay* overlay = table->linkedOverlay;
    // Needs the table's showLinkedInstrumet flag, a linked overlay, and a non-blank linked name.
    if (!table->factors.showLinkedInstrumet || !overlay || table->factors.linkedInstrument.trimmed().isEmpty())
        return;
    overlay->loadSeries(display().filtEnableTZPDataSmoothing, display().filtTZPDataSmoothingAmount);
    // The right axis is enabled and titled even when the overlay has no series. Only the first
    // series is drawn, and it is kept in none of the four curve lists.
    periodPlot->enableAxis(QwtPlot::yRight, true);
    periodPlot->setPlainAxisTitle(QwtPlot::yRight, QStringLiteral("Water Potential (MPa)"));
    if (overlay->series.isEmpty())
        return;
    const KlvWuBaseData& points = overlay->series.first()->points;
    QwtPlotCurve* curve = addTreeCurve(periodPlot, table, QStringLiteral("Water Potential (MPa)"),
                                       points.times, points.values, overlayLine, 1);
    curve->setAxes(QwtPlot::xBottom, QwtPlot::yRight);
    curve->setBrush(QBrush(overlayFill));
}

void KlvWuPlotsWidget::applyVelocityMode()
{
    // The mode is stored on the group from the button before the period chart is checked, so it is
    // kept even without a chart.
    group->velocityMode = ui->btn_VsFlow->isChecked();
    if (!periodPlot)
        return;
    const bool velocity = group->velocityMode;
    periodPlot->setYAxisTitle(velocity ? QStringLiteral("Sap Velocity (cm/hr)") : QStringLiteral("Water Usage (L/hr)"));
    periodPlot->setTitle(velocity ? QStringLiteral("Sap Velocity") : QStringLiteral("Water Usage"));
    for (const QList<QwtPlotCurve*>* list : {&innerCurves, &outerCurves, &averageCurves, &flowCurves}) {
        // The flow list is shown only outside velocity mode, and the three velocity lists only in
        // it. The Legend attribute follows visibility, so hidden curves leave the legend and
        // setLegendRows' count.
        const bool shown = (list == &flowCurves) != velocity;
        for (QwtPlotCurve* curve : *list) {
            curve->setVisible(shown);
            curve->setItemAttribute(QwtPlotItem::Legend, shown);
        }
    }
    const KlvWuDailyTable& daily = group->dailyPerTree;
    if (!daily.isEmpty()) {
        // The x range covers the whole days of the daily table, as on the daily chart.
        periodPlot->setXAxisScale(dayStart(daily.time.first()), dayEnd(daily.time.last()));
        periodPlot->setAxisAutoScale(QwtPlot::xBottom, false);
    }
    updatePeriodYRange();
    setLegendRows(periodPlot);
    periodPlot->updateLegend();
    periodPlot->replotAndSetZoomBase();
}

void KlvWuPlotsWidget::updatePeriodYRange()
{
    if (!periodPlot)
        return;
    // In velocity mode the range uses each ring's stored minimum and maximum sap velocity when
    // that ring or the mean is shown. In flow mode it uses the quarter-hour volumes times 4 (so
    // 0.1 to 0.8 gives 0.4 to 3.2 L/hr) and the outer average rate as it is. The overlay's right
    // axis does not take part.
    double maximum = std::numeric_limits<double>::lowest();
    double minimum = std::numeric_limits<double>::max();
    const KlvWuDisplaySettings& settings = display();
    const auto widen = [&](double low, double high) {
        minimum = qMin(minimum, low);
        maximum = qMax(maximum, high);
    };
    const auto widenByValues = [&](const QVector<double>& values, double scale) {
        if (values.isEmpty())
            return;
        const auto range = std::minmax_element(values.begin(), values.end());
        widen(*range.first * scale, *range.second * scale);
    };
    for (const KlvWuTable* table : qAsConst(group->tables)) {
        if (group->velocityMode) {
            const KlvWuSensorSeries* inner = table->getInnerSeries();
            const KlvWuSensorSeries* outer = table->getOuterSeries();
            if ((settings.showRawInner || settings.showRawMean) && inner && !inner->times.isEmpty())
                widen(inner->minSapVelocity, inner->maxSapVelocity);
            if ((settings.showRawOuter || settings.showRawMean) && outer && !outer->times.isEmpty())
                widen(outer->minSapVelocity, outer->maxSapVelocity);
        } else {
            widenByValues(table->totalQuarterHours.values, 4.0);
        }
    }
    if (!group->velocityMode)
        widenByValues(group->outerAverageRate.values, 1.0);
    // Nothing shown: the axis keeps scaling itself.
    if (maximum < minimum)
        return;
    periodPlot->setYAxisScale(minimum, maximum);
}

/*
 * Wraps a Qwt plot with optional date axes, a grid, an in-canvas legend, a mouse tracker and, on
 * interactive plots, a zoomer, panner and wheel magnifier. It keeps its own lists of the curves,
 * bar charts and markers it adds; list order gives the curve indices used in its signals. Mouse
 * events from the canvas and the left and bottom axis widgets pass through eventFilter, which acts
 * only when a zoomer exists. Curve picks and the time-selection start, move and finish travel as
 * queued signals connected back to the plot's own slots, so their state changes land after the
 * mouse event has returned. Removing items, drawing the selection band and picking a curve replot
 * by themselves; other changes wait for the caller's replot.
 */
#include "plot.h"

#include "cdateplotscaledraw.h"
#include "plotcurve.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainterPath>
#include <qwt_date.h>
#include <qwt_date_scale_engine.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_shapeitem.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

// ---------------------------------------------------------------------------
// Tracker

picker::picker(QWidget* canvas)
    : QwtPlotPicker(canvas)
{
    // trackerTextF takes its box colours from this pen; setUpTracker later gives the tracker its
    // own colour.
    setRubberBandPen(QPen(Qt::darkGreen));
    setTrackerMode(QwtPicker::AlwaysOff);
}

QwtText picker::trackerTextF(const QPointF& pos) const
{
    // The x value is a Qwt date number, read in local time. The text puts the date and time over
    // the value, in the user's locale with six significant digits.
    const QDateTime when = QwtDate::toDateTime(pos.x(), Qt::LocalTime);
    const QString text = QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral("\r\n")
                         + QLocale().toString(pos.y(), 'g', 6);
    QwtText tracker(text);
    tracker.setColor(Qt::white);
    QColor background = rubberBandPen().color();
    tracker.setBorderPen(QPen(background));
    tracker.setBorderRadius(3);
    // The border keeps full opacity; the background gets alpha 170 so the curve stays visible
    // under the box.
    background.setAlpha(170);
    tracker.setBackgroundBrush(QBrush(background, Qt::SolidPattern));
    return tracker;
}

// ---------------------------------------------------------------------------
// Construction

Plot::Plot(QWidget* parent, bool interactive, bool withLegend, bool dateAxes)
    : QwtPlot(parent)
{
    // With auto replot off, each item or scale change would otherwise go unseen until a replot is
    // called.
    setMouseTracking(false);
    setAutoReplot(false);
    setStyleSheet(QStringLiteral("Plot{background-color:white};"));

    // The canvas must exist before setUpInteraction and setUpTracker, which put their filters and
    // pickers on it.
    plotCanvas = new QwtPlotCanvas();
    plotCanvas->setFrameStyle(QFrame::NoFrame);
    plotCanvas->setMouseTracking(false);

    if (dateAxes)
        setUpDateAxes();
    setUpCanvas();

    // These self-connections are queued, so the time-selection slots run after the event filter
    // returns, in the order the signals were emitted.
    connect(this, SIGNAL(timeSelectionStartChanged(double)), this, SLOT(setTimeSelectionStart(double)),
            Qt::QueuedConnection);
    connect(this, SIGNAL(timeSelectionMovedChanged(double)), this, SLOT(setTimeSelectionMoved(double)),
            Qt::QueuedConnection);
    connect(this, SIGNAL(timeSelectionFinishChanged(double)), this, SLOT(setTimeSelectionFinish(double)),
            Qt::QueuedConnection);

    setUpGrid();
    // Only setUpInteraction creates the zoomer, and its presence is what eventFilter, zoomStack
    // and setTimeSelectionMode test to tell an interactive plot.
    if (interactive)
        setUpInteraction();
    if (withLegend)
        setUpLegend();
    // Every plot gets a tracker; it stays off until setTrackerEnabled turns it on.
    setUpTracker();
}

// The items are the plot's (Qwt deletes attached items with the plot); the
// lists only point at them.
Plot::~Plot() = default;

void Plot::setUpDateAxes()
{
    // The date drawers are kept so setDayCountAxis can clear their label caches; both engines
    // place ticks in local time.
    xBottomDateDraw = new cDatePlotScaleDraw(this);
    setAxisScaleDraw(xBottom, xBottomDateDraw);
    xTopDateDraw = new cDatePlotScaleDraw(this);
    setAxisScaleDraw(xTop, xTopDateDraw);
    setAxisScaleEngine(xBottom, new QwtDateScaleEngine(Qt::LocalTime));
    setAxisScaleEngine(xTop, new QwtDateScaleEngine(Qt::LocalTime));
}

void Plot::setUpCanvas()
{
    setCanvas(plotCanvas);
    setCanvasBackground(QBrush(Qt::white));
    plotLayout()->setCanvasMargin(0);
    updateCanvasMargins();
}

void Plot::setUpGrid()
{
    // Dotted grey lines at major and minor ticks; the grid follows the bottom axis' ticks.
    grid = new QwtPlotGrid();
    grid->setMajorPen(Qt::gray, 1.0, Qt::DotLine);
    grid->setMinorPen(Qt::gray, 1.0, Qt::DotLine);
    grid->setXAxis(xBottom);
    grid->attach(this);
}

void Plot::setUpInteraction()
{
    // Installed before the interaction objects install theirs on the canvas.
    axisWidget(yLeft)->installEventFilter(this);
    axisWidget(xBottom)->installEventFilter(this);
    plotCanvas->installEventFilter(this);
    // Each change of the bottom axis' scale division, from zooming, panning or the wheel, is
    // reported as zoomed too.
    connect(axisWidget(xBottom), SIGNAL(scaleDivChanged()), this, SLOT(xScaleChanged()));

    // Both magnifier axes start off, so the wheel zooms nothing until an axis is clicked or
    // double-clicked.
    magnifier = new QwtPlotMagnifier(plotCanvas);
    magnifier->setAxisEnabled(yLeft, false);
    magnifier->setAxisEnabled(xBottom, false);

    // Queued, so the selections pickCurveAt emits are applied after the press is handled, ahead of
    // the replot it queues.
    connect(this, SIGNAL(lineSelected(int, bool)), this, SLOT(selectLine(int, bool)), Qt::QueuedConnection);

    setUpZoomer();

    // The middle button pans; the left button belongs to the zoomer's rectangle and the right
    // button to its steps back.
    auto* panner = new QwtPlotPanner(plotCanvas);
    panner->setMouseButton(Qt::MiddleButton, Qt::NoModifier);

    // Only the zoomer's rectangle zooms reach zoomComplete, which keeps the rectangle for
    // lastZoomRect.
    connect(zoomer, SIGNAL(zoomed(QRectF)), this, SLOT(zoomComplete(QRectF)));
}

void Plot::setUpZoomer()
{
    // The second argument makes the zoomer replot on each zoom. Ctrl with the right button returns
    // to the zoom base; the right button alone steps back one level.
    zoomer = new QwtPlotZoomer(plotCanvas, true);
    zoomer->setRubberBandPen(QPen(Qt::black));
    zoomer->setTrackerPen(QPen(Qt::black));
    zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
    zoomer->setTrackerMode(QwtPicker::AlwaysOff);
}

void Plot::setUpLegend()
{
    // Drawn inside the canvas at the top left, one entry per row, framed in black.
    inCanvasLegend = new QwtPlotLegendItem();
    inCanvasLegend->attach(this);
    inCanvasLegend->setMaxColumns(1);
    inCanvasLegend->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    inCanvasLegend->setBackgroundMode(QwtPlotLegendItem::LegendBackground);
    inCanvasLegend->setBorderRadius(0);
    inCanvasLegend->setMargin(2);
    inCanvasLegend->setSpacing(1);
    inCanvasLegend->setItemMargin(3);
    inCanvasLegend->setBorderPen(QPen(QColor("black")));
}

void Plot::setUpTracker()
{
    // The tracker state machine follows the mouse without a press; with no rubber band only the
    // trackerTextF box shows.
    trackerPicker = new picker(plotCanvas);
    trackerPicker->setStateMachine(new QwtPickerTrackerMachine());
    trackerPicker->setRubberBandPen(QPen(QColor(5, 0, 148, 255)));
    trackerPicker->setRubberBand(QwtPicker::NoRubberBand);
    trackerPicker->setTrackerPen(QPen(Qt::black));
    QFont trackerFont;
    // The size is cut to whole points: a default of 8.5 points becomes 9.
    trackerFont.setPointSize(static_cast<int>(trackerFont.pointSizeF() + 1));
    trackerPicker->setTrackerFont(trackerFont);
}

// ---------------------------------------------------------------------------
// Scales, titles and look

void Plot::replotAndSetZoomBase()
{
    // Replotting first settles the scales; setZoomBase then clears the zoom stack and takes the
    // shown area as the base, so zoom steps never return past it.
    replot();
    if (zoomer)
        zoomer->setZoomBase(true);
}

void Plot::setXAxisScale(double min, double max)
{
    // A step of 0 leaves the tick step to Qwt.
    setAxisScale(xBottom, min, max, 0);
}

void Plot::setYAxisScale(double min, double max)
{
    setAxisScale(yLeft, min, max, 0);
}

void Plot::setXTopAxisScale(double min, double max)
{
    setAxisScale(xTop, min, max, 0);
}

void Plot::setXAxisTitle(const QString& title)
{
    setPlainAxisTitle(xBottom, title);
}

void Plot::setYAxisTitle(const QString& title)
{
    setPlainAxisTitle(yLeft, title);
}

// Axis and curve titles name channels as a file or an instrument gives them;
// Qwt would guess their format and draw markup, so they are plain text. Qwt
// cuts a title longer than its axis at both ends; broken onto more lines it
// shows whole.
void Plot::setPlainAxisTitle(int axis, const QString& title)
{
    QwtText text(title, QwtText::PlainText);
    text.setRenderFlags(Qt::AlignCenter | Qt::TextWordWrap);
    setAxisTitle(axis, text);
}

double Plot::xAxisLowerBound() const
{
    return axisScaleDiv(xBottom).lowerBound();
}

double Plot::xAxisUpperBound() const
{
    return axisScaleDiv(xBottom).upperBound();
}

double Plot::yAxisLowerBound() const
{
    return axisScaleDiv(yLeft).lowerBound();
}

double Plot::yAxisUpperBound() const
{
    return axisScaleDiv(yLeft).upperBound();
}

void Plot::setCanvasPaintAttribute(QwtPlotCanvas::PaintAttribute attribute, bool on)
{
    plotCanvas->setPaintAttribute(attribute, on);
}

cDatePlotScaleDraw* Plot::xBottomScaleDraw() const
{
    return xBottomDateDraw;
}

void Plot::setXBottomScaleDraw(QwtScaleDraw* draw)
{
    // The pointer is cleared because the scale widget deletes the old drawer, and setDayCountAxis
    // must not touch it afterwards.
    xBottomDateDraw = nullptr;
    setAxisScaleDraw(xBottom, draw);
}

QwtPlotLegendItem* Plot::legendItem() const
{
    return inCanvasLegend;
}

void Plot::setLegendAlignment(Qt::Alignment alignment)
{
    // The legend setters do nothing on plots built without a legend.
    if (inCanvasLegend)
        inCanvasLegend->setAlignment(alignment);
}

void Plot::setLegendMaxColumns(unsigned int columns)
{
    if (inCanvasLegend)
        inCanvasLegend->setMaxColumns(columns);
}

void Plot::setTrackerEnabled(bool on)
{
    trackerPicker->setTrackerMode(on ? QwtPicker::AlwaysOn : QwtPicker::AlwaysOff);
}

void Plot::setGridEnabled(bool on)
{
    grid->enableX(on);
    grid->enableY(on);
}

void Plot::setDayCountAxis(bool on, const QDateTime& reference)
{
    // The label caches are cleared so the next replot draws the labels anew instead of reusing
    // ones made in the old mode.
    referenceDate = reference;
    dayCountMode = on;
    if (xBottomDateDraw)
        xBottomDateDraw->clearLabelCache();
    if (xTopDateDraw)
        xTopDateDraw->clearLabelCache();
}

void Plot::alignScales()
{
    // Every axis gets a 2-pixel margin, a backbone and ticks; aligning the canvas to the scales
    // lines up the axis ends with the canvas edges.
    for (int axis = 0; axis < axisCnt; ++axis) {
        if (QwtScaleWidget* scale = axisWidget(axis))
            scale->setMargin(2);
        if (QwtScaleDraw* draw = axisScaleDraw(axis)) {
            draw->enableComponent(QwtAbstractScaleDraw::Backbone, true);
            draw->enableComponent(QwtAbstractScaleDraw::Ticks, true);
        }
    }
    plotLayout()->setAlignCanvasToScales(true);
}

// ---------------------------------------------------------------------------
// Wheel axis, zoom and time-selection mode

bool Plot::xAxisMagnifierSelected() const
{
    return xAxisSelected;
}

bool Plot::yAxisMagnifierSelected() const
{
    return yAxisSelected;
}

void Plot::setAxisLabelColour(int axis, bool selected)
{
    // Blue marks the axis the wheel zooms.
    axisWidget(axis)->setStyleSheet(selected ? QStringLiteral("color:blue;") : QStringLiteral("color:black"));
}

void Plot::selectXAxisForMagnifier(bool on)
{
    selectAxisForMagnifier(xBottom, xAxisSelected, yLeft, yAxisSelected, on);
}

void Plot::selectYAxisForMagnifier(bool on)
{
    selectAxisForMagnifier(yLeft, yAxisSelected, xBottom, xAxisSelected, on);
}

// The wheel zooms one axis at most: selecting one lets go of the other.
void Plot::selectAxisForMagnifier(int axis, bool& selected, int otherAxis, bool& otherSelected, bool on)
{
    // Without a magnifier, on non-interactive plots, both flags stay false.
    if (!magnifier)
        return;
    // Example: with y selected, selectXAxisForMagnifier(true) turns x on and blue, disables the
    // magnifier's y axis, then clears y's flag and colour.
    selected = on;
    setAxisLabelColour(axis, on);
    magnifier->setAxisEnabled(axis, on);
    magnifier->setAxisEnabled(otherAxis, false);
    if (on && otherSelected) {
        otherSelected = false;
        setAxisLabelColour(otherAxis, false);
    }
}

QStack<QRectF> Plot::zoomStack() const
{
    // Returns a copy; a non-interactive plot gives an empty stack.
    return zoomer ? zoomer->zoomStack() : QStack<QRectF>();
}

void Plot::setZoomStack(const QStack<QRectF>& stack)
{
    // Index -1 makes the zoomer show the last rectangle of the given stack.
    if (zoomer)
        zoomer->setZoomStack(stack, -1);
}

void Plot::setTimeSelectionMode(bool on)
{
    if (!zoomer)
        return;
    // The zoomer is disabled while selecting, so a left drag marks a time span instead of zooming.
    timeSelectionMode = on;
    zoomer->setEnabled(!on);
}

void Plot::zoomComplete(QRectF rect)
{
    // zoomed is emitted both here and from xScaleChanged, so one rectangle zoom can report more
    // than once.
    zoomRect = rect;
    emit zoomed(this);
}

void Plot::xScaleChanged()
{
    emit zoomed(this);
}

QDateTime Plot::clickedDateTime() const
{
    return pressDateTime;
}

// ---------------------------------------------------------------------------
// Items

plotCurve* Plot::curve(int index) const
{
    // Out-of-range indices give null, so selectLine ignores a queued index whose curve has since
    // been removed.
    return index >= 0 && index < curves.size() ? curves.at(index) : nullptr;
}

bool Plot::isAnyCurveSelected() const
{
    for (const plotCurve* item : curves) {
        if (item->selected())
            return true;
    }
    return false;
}

plotCurve* Plot::addCurve(const QString& title)
{
    // The title is plain text so channel names are not read as markup; the pen has width 0, and
    // polygons are clipped to the canvas.
    auto* item = new plotCurve();
    item->setTitle(QwtText(title, QwtText::PlainText));
    item->setPen(QPen(Qt::blue, 0, Qt::SolidLine));
    item->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    item->setPaintAttribute(QwtPlotCurve::ClipPolygons, true);
    item->setLegendIconSize(QSize(20, 5));
    item->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    // Attaching hands the curve to the plot; its position in curves is the index used by curve()
    // and lineSelected.
    item->attach(this);
    curves.append(item);
    return item;
}

QwtPlotBarChart* Plot::addBarChart(const QString& title)
{
    auto* item = new QwtPlotBarChart(title);
    item->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    item->setLegendIconSize(QSize(20, 5));
    item->attach(this);
    barCharts.append(item);
    return item;
}

QwtPlotMultiBarChart* Plot::addMultiBarChart(const QString& title, QwtPlotMultiBarChart::ChartStyle style)
{
    auto* item = new QwtPlotMultiBarChart(title);
    item->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    item->setLegendIconSize(QSize(20, 5));
    item->setStyle(style);
    item->attach(this);
    multiBarCharts.append(item);
    return item;
}

QwtPlotMarker* Plot::addMarker()
{
    auto* item = new QwtPlotMarker(QString());
    // Markers are never removed by the removeAll methods; they stay until the plot deletes them.
    markers.append(item);
    item->attach(this);
    return item;
}

namespace {
template <class Item>
void detachAndDeleteAll(QList<Item*>& items)
{
    // Items are taken from the end and detached before they are deleted, so the plot's item list
    // no longer holds them.
    while (!items.isEmpty()) {
        Item* item = items.takeLast();
        item->detach();
        delete item;
    }
}
} // namespace

void Plot::removeAllCurves()
{
    detachAndDeleteAll(curves);
    // The zoom base is reset so zoom steps do not return to views of the removed data.
    replotAndSetZoomBase();
}

void Plot::removeAllBarCharts()
{
    detachAndDeleteAll(barCharts);
    replotAndSetZoomBase();
}

void Plot::selectLine(int index, bool selected)
{
    if (plotCurve* item = curve(index))
        item->setSelected(selected);
}

// ---------------------------------------------------------------------------
// Mouse

bool Plot::eventFilter(QObject* object, QEvent* event)
{
    // Qwt watches the canvas itself; only interactive plots act on the mouse.
    if (zoomer) {
        // A left double-click is consumed; releases, moves and presses that pick nothing still go
        // on to QwtPlot.
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            return handleDoubleClick(object, static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            handleRelease(object, static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            handleMove(object, static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonPress:
            if (object == plotCanvas && handleCanvasPress(static_cast<QMouseEvent*>(event)))
                return true;
            // A click on an axis toggles it as the wheel axis.
            if (object == axisWidget(yLeft))
                selectYAxisForMagnifier(!yAxisSelected);
            else if (object == axisWidget(xBottom))
                selectXAxisForMagnifier(!xAxisSelected);
            break;
        default:
            break;
        }
    }
    return QwtPlot::eventFilter(object, event);
}

bool Plot::handleDoubleClick(QObject* object, QMouseEvent* event)
{
    // Only a left double-click acts; any other button falls through to the normal handling.
    if (event->button() != Qt::LeftButton)
        return false;
    if (object == axisWidget(yLeft)) {
        selectYAxisForMagnifier(true);
        emit lineDoubleClicked();
    } else if (object == axisWidget(xBottom)) {
        selectXAxisForMagnifier(true);
        emit lineDoubleClicked();
    } else if (object == plotCanvas) {
        // A canvas double-click clears the wheel axis, then reports a line or the canvas depending
        // on whether the preceding press left a curve selected.
        selectXAxisForMagnifier(false);
        selectYAxisForMagnifier(false);
        if (isAnyCurveSelected())
            emit lineDoubleClicked();
        else
            emit canvasDoubleClicked();
    }
    return true;
}

void Plot::handleRelease(QObject* object, QMouseEvent* event)
{
    // Outside time selection, every release on the canvas or an axis reports canvasMouseReleased.
    if (!timeSelectionMode)
        emit canvasMouseReleased();
    else if (object == plotCanvas)
        emit timeSelectionFinishChanged(invTransform(xBottom, event->pos().x()));
}

void Plot::handleMove(QObject* object, QMouseEvent* event)
{
    // Only drags with the left button held move the selection band.
    if (timeSelectionMode && object == plotCanvas && (event->buttons() & Qt::LeftButton))
        emit timeSelectionMovedChanged(invTransform(xBottom, event->pos().x()));
}

bool Plot::handleCanvasPress(QMouseEvent* event)
{
    // The position is recorded for every button, so clickedX and clickedY follow right presses
    // too; pressDateTime is UTC, while the tracker and selection use local time.
    const double x = invTransform(xBottom, event->pos().x());
    pressDateTime = QwtDate::toDateTime(x, Qt::UTC);
    pressY = invTransform(yLeft, event->pos().y());
    pressX = x;
    if (event->button() != Qt::LeftButton)
        return false;
    // Marks a left press, so a release that never had one emits no time span.
    selectionDragActive = true;
    if (timeSelectionMode) {
        emit timeSelectionStartChanged(x);
        // The press goes on, so Qwt still sees the start of the drag.
        return false;
    }
    emit canvasClicked();
    return pickCurveAt(event->pos());
}

int Plot::firstCurveWithinPickRadius(const QPoint& pos) const
{
    for (int i = 0; i < curves.size(); ++i) {
        // A curve counts only when it reports a sample with a distance below pickRadius; the first
        // such curve in list order wins.
        double distance = pickRadius;
        if (curves.at(i)->closestPointWithin(pos, pickRadius, &distance) >= 0 && distance < pickRadius)
            return i;
    }
    return -1;
}

bool Plot::pickCurveAt(const QPoint& pos)
{
    // Example: with three curves and a click near curve 1, this emits (1, true), then (2, false)
    // and (0, false), and the press is consumed.
    const int picked = firstCurveWithinPickRadius(pos);
    if (picked >= 0)
        emit lineSelected(picked, true);
    bool deselectedOne = false;
    for (int i = curves.size() - 1; i >= 0; --i) {
        if (i == picked)
            continue;
        // Records whether any other curve was selected before; with nothing picked and nothing to
        // clear, the press passes on and no replot is queued.
        deselectedOne = deselectedOne || curves.at(i)->selected();
        emit lineSelected(i, false);
    }
    if (picked < 0 && !deselectedOne)
        return false;
    // The selections arrive queued; the replot is queued behind them so that
    // it shows the new pens.
    QMetaObject::invokeMethod(this, "replot", Qt::QueuedConnection);
    return true;
}

// ---------------------------------------------------------------------------
// Time selection

void Plot::setTimeSelectionStart(double x)
{
    // A new start also resets the moved point, so the band begins with zero width.
    if (x == selectionStartX)
        return;
    selectionStartX = x;
    selectionMovedX = x;
}

void Plot::setTimeSelectionMoved(double x)
{
    if (x == selectionMovedX)
        return;
    selectionMovedX = x;
    drawSelectionBand();
}

void Plot::drawSelectionBand()
{
    // Each move replaces the band with a rectangle spanning the full current y range between the
    // start and moved x values.
    removeSelectionBand();
    const QwtScaleDiv& yScale = axisScaleDiv(yLeft);
    QPainterPath path;
    path.addRect(QRectF(QPointF(selectionStartX, yScale.upperBound()),
                        QPointF(selectionMovedX, yScale.lowerBound())));
    path.closeSubpath();

    selectionBand = new QwtPlotShapeItem(QString());
    selectionBand->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    selectionBand->setShape(path);
    selectionBand->setPen(QPen(QColor(20, 190, 20, 190), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    selectionBand->setBrush(QBrush(QColor(20, 200, 20, 100), Qt::SolidPattern));
    selectionBand->attach(this);
    replot();
}

void Plot::removeSelectionBand()
{
    if (!selectionBand)
        return;
    selectionBand->detach();
    delete selectionBand;
    selectionBand = nullptr;
}

void Plot::setTimeSelectionFinish(double x)
{
    if (x == selectionFinishX)
        return;
    selectionFinishX = x;
    selectionMovedX = x;
    // The band goes away at release, and the plot is redrawn without it.
    if (selectionBand) {
        removeSelectionBand();
        replot();
    }
    // A press and release at the same x gives no span. Example: a drag from x = 100 to x = 40
    // emits the dates of 40 and 100, so right-to-left drags give the same span.
    if (selectionDragActive && !qFuzzyCompare(selectionStartX, selectionFinishX)) {
        const QDateTime start = QwtDate::toDateTime(selectionStartX, Qt::LocalTime);
        const QDateTime finish = QwtDate::toDateTime(selectionFinishX, Qt::LocalTime);
        emit timeSelectionChanged(qMin(start, finish), qMax(start, finish));
    }
    // Cleared so the next finish needs a new left press.
    selectionDragActive = false;
}

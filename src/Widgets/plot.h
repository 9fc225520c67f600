#ifndef TEV_WIDGETS_PLOT_H
#define TEV_WIDGETS_PLOT_H

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QStack>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_multi_barchart.h>
#include <qwt_plot_picker.h>

class QMouseEvent;
class QwtPlotBarChart;
class QwtPlotGrid;
class QwtPlotLegendItem;
class QwtPlotMagnifier;
class QwtPlotMarker;
class QwtPlotShapeItem;
class QwtPlotZoomer;
class cDatePlotScaleDraw;
class plotCurve;

// The tracker of a plot: shows the date-time and value under the mouse.
class picker : public QwtPlotPicker
{
public:
    explicit picker(QWidget* canvas);

protected:
    QwtText trackerTextF(const QPointF& pos) const override;
};

// The one plot widget of the program. Built interactive it zooms by rectangle
// (left drag), steps out with the right button (Ctrl: back to the base),
// pans with the middle button, zooms one chosen axis with the wheel, picks the
// curve clicked near, and in time-selection mode reports a dragged time span.
// It never replots by itself: callers change items, then replot once.
class Plot : public QwtPlot
{
    Q_OBJECT
public:
    // Picks happen strictly closer than this to a curve's nearest sample.
    static constexpr double pickRadius = 10.0;

    Plot(QWidget* parent, bool interactive, bool withLegend, bool dateAxes);
    ~Plot() override;

    void replotAndSetZoomBase();
    void setXAxisScale(double min, double max);
    void setYAxisScale(double min, double max);
    void setXTopAxisScale(double min, double max);
    void setXAxisTitle(const QString& title);
    void setYAxisTitle(const QString& title);
    // The title as written; an axis shorter than it shows it on more lines,
    // broken between words.
    void setPlainAxisTitle(int axis, const QString& title);
    double xAxisLowerBound() const;
    double xAxisUpperBound() const;
    double yAxisLowerBound() const;
    double yAxisUpperBound() const;
    void setCanvasPaintAttribute(QwtPlotCanvas::PaintAttribute attribute, bool on);

    cDatePlotScaleDraw* xBottomScaleDraw() const;
    // Replaces the bottom axis' label drawer (the plot owns it); the date
    // drawer of a plot with date axes is then gone.
    void setXBottomScaleDraw(QwtScaleDraw* draw);
    QwtPlotLegendItem* legendItem() const;
    void setLegendAlignment(Qt::Alignment alignment);
    void setLegendMaxColumns(unsigned int columns);

    bool xAxisMagnifierSelected() const;
    bool yAxisMagnifierSelected() const;
    void selectXAxisForMagnifier(bool on);
    void selectYAxisForMagnifier(bool on);

    // Interactive plots only.
    QStack<QRectF> zoomStack() const;
    void setZoomStack(const QStack<QRectF>& stack);
    void setTimeSelectionMode(bool on);

    void setTrackerEnabled(bool on);
    void setGridEnabled(bool on);
    // Plots with date axes only.
    void setDayCountAxis(bool on, const QDateTime& reference);
    bool isDayCountMode() const { return dayCountMode; }
    QDateTime dayCountReference() const { return referenceDate; }

    plotCurve* curve(int index) const;
    int curveCount() const { return curves.size(); }
    bool isAnyCurveSelected() const;

    plotCurve* addCurve(const QString& title);
    QwtPlotBarChart* addBarChart(const QString& title);
    QwtPlotMultiBarChart* addMultiBarChart(const QString& title, QwtPlotMultiBarChart::ChartStyle style);
    QwtPlotMarker* addMarker();
    void removeAllCurves();
    void removeAllBarCharts();

    // Where the last press on the canvas was, in axis coordinates.
    QDateTime clickedDateTime() const;
    double clickedY() const { return pressY; }
    double clickedX() const { return pressX; }
    QRectF lastZoomRect() const { return zoomRect; }

    bool eventFilter(QObject* object, QEvent* event) override;

public slots:
    void zoomComplete(QRectF rect);
    void xScaleChanged();
    void selectLine(int index, bool selected);
    void alignScales();
    void setTimeSelectionStart(double x);
    void setTimeSelectionMoved(double x);
    void setTimeSelectionFinish(double x);

signals:
    void zoomed(Plot* sender);
    void lineSelected(int index, bool selected);
    void lineDoubleClicked();
    void markerDoubleClicked();
    void canvasDoubleClicked();
    void canvasClicked();
    void canvasMouseReleased();
    void timeSelectionStartChanged(double x);
    void timeSelectionMovedChanged(double x);
    void timeSelectionFinishChanged(double x);
    void timeSelectionChanged(QDateTime start, QDateTime end);
    void timeSelectionClick();

private:
    QwtPlotCanvas* plotCanvas = nullptr;
    QwtPlotGrid* grid = nullptr;
    QwtPlotZoomer* zoomer = nullptr;
    QList<plotCurve*> curves;
    QList<QwtPlotMarker*> markers;
    QList<QwtPlotBarChart*> barCharts;
    QList<QwtPlotMultiBarChart*> multiBarCharts;
    cDatePlotScaleDraw* xBottomDateDraw = nullptr;
    cDatePlotScaleDraw* xTopDateDraw = nullptr;
    QRectF zoomRect;
    picker* trackerPicker = nullptr;
    bool xAxisSelected = false;
    bool yAxisSelected = false;
    QwtPlotMagnifier* magnifier = nullptr;
    QwtPlotLegendItem* inCanvasLegend = nullptr;
    QDateTime pressDateTime;
    double pressY = 0.0;
    double pressX = 0.0;
    QDateTime referenceDate;
    bool dayCountMode = false;
    bool timeSelectionMode = false;
    double selectionStartX = 0.0;
    double selectionMovedX = 0.0;
    double selectionFinishX = 0.0;
    QwtPlotShapeItem* selectionBand = nullptr;
    bool selectionDragActive = false;

    void setUpDateAxes();
    void setUpCanvas();
    void setUpGrid();
    void setUpInteraction();
    void setUpZoomer();
    void setUpLegend();
    void setUpTracker();

    bool handleDoubleClick(QObject* object, QMouseEvent* event);
    void handleRelease(QObject* object, QMouseEvent* event);
    void handleMove(QObject* object, QMouseEvent* event);
    bool handleCanvasPress(QMouseEvent* event);
    bool pickCurveAt(const QPoint& pos);
    int firstCurveWithinPickRadius(const QPoint& pos) const;
    void setAxisLabelColour(int axis, bool selected);
    void selectAxisForMagnifier(int axis, bool& selected, int otherAxis, bool& otherSelected, bool on);
    void removeSelectionBand();
    void drawSelectionBand();
};

#endif

#ifndef TEV_WIDGETS_PLOTCURVE_H
#define TEV_WIDGETS_PLOTCURVE_H

#include <QObject>
#include <QPen>
#include <QTransform>
#include <qwt_plot_curve.h>
#include <vector>

// The selectable curve of every line plot. While selected it is drawn with a
// blue dash-dot-dot pen; deselecting brings back the pen it had before.
//
// Data plots put years of one-minute samples into a curve, far more than the
// canvas has pixel columns. Lines are therefore drawn from the visible samples
// reduced per pixel column to the first, lowest, highest and last one, which
// looks the same as drawing every sample. On samples sorted by x the columns
// are found by searching, and the lowest and highest sample of a column come
// from a table of the extremes of fixed blocks of samples, so a draw costs
// about the same for a thousand samples as for a million. Picking looks only
// at the samples near the clicked x.
//
// What is learnt about the samples is kept until the data is set again, as
// Qwt keeps its bounding rectangle: callers that change raw samples in place
// set them again.
class plotCurve : public QObject, public QwtPlotCurve
{
    Q_OBJECT
public:
    plotCurve();

    // Index of the sample nearest to pos (canvas pixels) among the samples
    // less than radius pixels away in x, with its distance in pixels in
    // *distance; -1 (and no distance) when there is none. Only samples that
    // can be nearer than radius are guaranteed to be considered.
    int closestPointWithin(const QPoint& pos, double radius, double* distance) const;

    // True when the x values never decrease (none is NaN).
    bool isSortedByX() const;

    // Works out now what the first draw after new samples would: the
    // bounding rectangle when an axis of the curve scales itself, whether
    // the samples are sorted and the table of extremes. Any thread may run
    // it while no other uses the curve or its plot, so that the curves of a
    // view are prepared side by side.
    void prepareForDrawing() const;

    // The line that drawLines() draws for these maps: canvas coordinates,
    // before clipping; columns are the pixel columns of the device that
    // toDevice maps to (scaling and translation only). It covers the x
    // range of the map and, when given, every column of the shown
    // rectangle (a canvas can show more than its axis' range).
    QPolygonF reducedLine(const QwtScaleMap& xMap, const QwtScaleMap& yMap, bool roundToPixels, int from, int to,
                          const QTransform& toDevice = QTransform(), const QRectF& shown = QRectF()) const;

    // The lowest and highest sample (first of equal ones) of each block of
    // this many samples, with their values so that a draw reads the table
    // only; -1 when a block holds only NaN.
    static constexpr int extremesBlockSize = 64;
    struct BlockExtremes
    {
        double lowValue;
        double highValue;
        int low;
        int high;
    };

signals:
    void selectionChanged(bool selected);

public slots:
    void setSelected(bool selected);
    bool selected() const;

protected:
    void drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                   const QRectF& canvasRect, int from, int to) const override;
    void dataChanged() override;

private:
    bool isSelected = false;
    QPen savedPen;

    // Facts about the samples, worked out at the first use after a change
    // of the data.
    mutable int sortedState = -1;
    mutable const void* factsData = nullptr;
    mutable size_t factsSize = 0;
    mutable bool extremesReady = false;
    mutable std::vector<BlockExtremes> blockExtremes;

    void forgetSampleFactsIfStale() const;
    const std::vector<BlockExtremes>& extremesTable() const;
};

#endif

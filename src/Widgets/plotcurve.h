#ifndef TEV_WIDGETS_PLOTCURVE_H
#define TEV_WIDGETS_PLOTCURVE_H

#include <QObject>
#include <QPen>
#include <qwt_plot_curve.h>

// The selectable curve of every line plot. While selected it is drawn with a
// blue dash-dot-dot pen; deselecting brings back the pen it had before.
//
// Data plots put years of one-minute samples into a curve, far more than the
// canvas has pixel columns. Lines are therefore drawn from the visible samples
// reduced per pixel column to the first, lowest, highest and last one, which
// looks the same as drawing every sample; on samples sorted by x only the
// visible range is visited, and picking looks only at the samples near the
// clicked x.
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

    // Whether the x values are sorted, worked out at the first use after a
    // change of the data.
    mutable int sortedState = -1;
    mutable const void* sortedStateData = nullptr;
    mutable size_t sortedStateSize = 0;
};

#endif

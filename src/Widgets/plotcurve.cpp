#include "plotcurve.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_plot.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>

namespace {

// Uniform, cheap access to the samples of the series classes that callers
// use; anything else goes through the virtual sample().
struct PointAccess
{
    const QPointF* points;
    QPointF at(size_t i) const { return points[i]; }
    double x(size_t i) const { return points[i].x(); }
};

struct ArrayAccess
{
    const double* xs;
    const double* ys;
    QPointF at(size_t i) const { return QPointF(xs[i], ys[i]); }
    double x(size_t i) const { return xs[i]; }
};

struct SeriesAccess
{
    const QwtSeriesData<QPointF>* series;
    QPointF at(size_t i) const { return series->sample(i); }
    double x(size_t i) const { return series->sample(i).x(); }
};

template <class Function>
auto withSamples(const QwtSeriesData<QPointF>* data, Function&& function)
{
    if (auto* arrays = dynamic_cast<const QwtPointArrayData*>(data))
        return function(ArrayAccess{arrays->xData().constData(), arrays->yData().constData()});
    if (auto* pointers = dynamic_cast<const QwtCPointerData*>(data))
        return function(ArrayAccess{pointers->xData(), pointers->yData()});
    if (auto* points = dynamic_cast<const QwtPointSeriesData*>(data)) {
        const QVector<QPointF> samples = points->samples();
        return function(PointAccess{samples.constData()});
    }
    return function(SeriesAccess{data});
}

template <class Access>
bool xNeverDecreases(const Access& samples, size_t count)
{
    for (size_t i = 1; i < count; ++i) {
        if (!(samples.x(i) >= samples.x(i - 1)))
            return false;
    }
    return count == 0 || !std::isnan(samples.x(0));
}

// First index in [begin, end) whose x is not below value (sorted samples).
template <class Access>
size_t firstNotBelow(const Access& samples, size_t begin, size_t end, double value)
{
    while (begin < end) {
        const size_t middle = begin + (end - begin) / 2;
        if (samples.x(middle) < value)
            begin = middle + 1;
        else
            end = middle;
    }
    return begin;
}

// First index in [begin, end) whose x is above value (sorted samples).
template <class Access>
size_t firstAbove(const Access& samples, size_t begin, size_t end, double value)
{
    while (begin < end) {
        const size_t middle = begin + (end - begin) / 2;
        if (samples.x(middle) <= value)
            begin = middle + 1;
        else
            end = middle;
    }
    return begin;
}

struct IndexRange
{
    size_t first;
    size_t last;
};

// The samples within [low, high] in x plus one neighbour on each side, so that
// the segments entering and leaving the range are kept.
template <class Access>
IndexRange rangeAround(const Access& samples, IndexRange all, double low, double high)
{
    const size_t begin = firstNotBelow(samples, all.first, all.last + 1, low);
    const size_t end = firstAbove(samples, all.first, all.last + 1, high);
    IndexRange range;
    range.first = begin > all.first ? begin - 1 : all.first;
    range.last = end <= all.last ? end : all.last;
    if (range.last < range.first)
        range.last = range.first;
    return range;
}

// The samples of one pixel column, reduced to the four that shape what a
// polyline draws there: the first, the lowest, the highest and the last.
class ColumnBucket
{
public:
    double column = 0.0;

    void start(double columnIndex, size_t index, const QPointF& point)
    {
        column = columnIndex;
        first = low = high = last = point;
        firstIndex = lowIndex = highIndex = lastIndex = index;
    }

    void add(size_t index, const QPointF& point)
    {
        if (point.y() < low.y() || std::isnan(low.y())) {
            low = point;
            lowIndex = index;
        }
        if (point.y() > high.y() || std::isnan(high.y())) {
            high = point;
            highIndex = index;
        }
        last = point;
        lastIndex = index;
    }

    void appendTo(QPolygonF& line) const
    {
        line.append(first);
        const bool lowComesFirst = lowIndex <= highIndex;
        const size_t earlier = lowComesFirst ? lowIndex : highIndex;
        const size_t later = lowComesFirst ? highIndex : lowIndex;
        if (isInner(earlier))
            line.append(lowComesFirst ? low : high);
        if (later != earlier && isInner(later))
            line.append(lowComesFirst ? high : low);
        if (lastIndex != firstIndex)
            line.append(last);
    }

private:
    QPointF first, low, high, last;
    size_t firstIndex = 0, lowIndex = 0, highIndex = 0, lastIndex = 0;

    bool isInner(size_t index) const { return index != firstIndex && index != lastIndex; }
};

template <class Access>
QPolygonF reducedPolyline(const Access& samples, IndexRange range, const QwtScaleMap& xMap,
                          const QwtScaleMap& yMap, bool roundToPixels)
{
    QPolygonF line;
    ColumnBucket bucket;
    bool bucketOpen = false;
    for (size_t i = range.first; i <= range.last; ++i) {
        const QPointF sample = samples.at(i);
        QPointF point(xMap.transform(sample.x()), yMap.transform(sample.y()));
        if (roundToPixels)
            point = QPointF(std::floor(point.x() + 0.5), std::floor(point.y() + 0.5));
        const double column = std::floor(point.x() + 0.5);
        if (bucketOpen && column == bucket.column) {
            bucket.add(i, point);
            continue;
        }
        if (bucketOpen)
            bucket.appendTo(line);
        bucket.start(column, i, point);
        bucketOpen = true;
    }
    if (bucketOpen)
        bucket.appendTo(line);
    return line;
}

template <class Access>
int nearestWithin(const Access& samples, IndexRange range, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                  const QPoint& pos, double radius, double* squaredDistance)
{
    int nearest = -1;
    double best = radius * radius;
    for (size_t i = range.first; i <= range.last; ++i) {
        const QPointF sample = samples.at(i);
        const double dx = xMap.transform(sample.x()) - pos.x();
        const double dy = yMap.transform(sample.y()) - pos.y();
        const double squared = dx * dx + dy * dy;
        if (squared <= best && (nearest < 0 || squared < best)) {
            nearest = static_cast<int>(i);
            best = squared;
        }
    }
    *squaredDistance = best;
    return nearest;
}

} // namespace

plotCurve::plotCurve()
    : QObject(nullptr)
    , QwtPlotCurve(QString())
{
}

void plotCurve::setSelected(bool selected)
{
    if (selected == isSelected)
        return;
    isSelected = selected;
    if (selected) {
        savedPen = pen();
        setPen(QPen(Qt::blue, 2.0, Qt::DashDotDotLine));
    } else {
        setPen(savedPen);
    }
    emit selectionChanged(selected);
}

bool plotCurve::selected() const
{
    return isSelected;
}

void plotCurve::dataChanged()
{
    sortedState = -1;
    QwtPlotCurve::dataChanged();
}

bool plotCurve::isSortedByX() const
{
    const QwtSeriesData<QPointF>* series = data();
    if (sortedState < 0 || sortedStateData != series || sortedStateSize != dataSize()) {
        sortedStateData = series;
        sortedStateSize = dataSize();
        const size_t count = sortedStateSize;
        sortedState = series ? withSamples(series, [count](const auto& samples) {
            return xNeverDecreases(samples, count);
        }) : 1;
    }
    return sortedState == 1;
}

void plotCurve::drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                          const QRectF& canvasRect, int from, int to) const
{
    if (from < 0 || from > to || static_cast<size_t>(to) >= dataSize())
        return;
    // Fitted and filled curves need every sample.
    if (testCurveAttribute(Fitted) || brush().style() != Qt::NoBrush) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    const bool roundToPixels = QwtPainter::roundingAlignment(painter);
    const bool sorted = isSortedByX();
    const IndexRange all{static_cast<size_t>(from), static_cast<size_t>(to)};
    QPolygonF line = withSamples(data(), [&](const auto& samples) {
        const double low = qMin(xMap.s1(), xMap.s2());
        const double high = qMax(xMap.s1(), xMap.s2());
        const IndexRange range = sorted ? rangeAround(samples, all, low, high) : all;
        return reducedPolyline(samples, range, xMap, yMap, roundToPixels);
    });
    if (testPaintAttribute(ClipPolygons)) {
        const qreal penWidth = qMax(qreal(1.0), painter->pen().widthF());
        const QRectF clipRect = canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth);
        line = QwtClipper::clipPolygonF(clipRect, line, false);
    }
    QwtPainter::drawPolyline(painter, line);
}

int plotCurve::closestPointWithin(const QPoint& pos, double radius, double* distance) const
{
    const QwtPlot* owner = plot();
    const size_t count = dataSize();
    if (!owner || count == 0 || !(radius > 0.0))
        return -1;
    const QwtScaleMap xMap = owner->canvasMap(xAxis());
    const QwtScaleMap yMap = owner->canvasMap(yAxis());
    const bool sorted = isSortedByX();
    const IndexRange all{0, count - 1};
    double squared = 0.0;
    const int nearest = withSamples(data(), [&](const auto& samples) {
        IndexRange range = all;
        if (sorted) {
            const double a = xMap.invTransform(pos.x() - radius);
            const double b = xMap.invTransform(pos.x() + radius);
            range = rangeAround(samples, all, qMin(a, b), qMax(a, b));
        }
        return nearestWithin(samples, range, xMap, yMap, pos, radius, &squared);
    });
    if (nearest >= 0 && distance)
        *distance = std::sqrt(squared);
    return nearest;
}

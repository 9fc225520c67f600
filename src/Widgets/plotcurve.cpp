/*
 * Reduces a curve's samples to at most four points per device pixel column before drawing, and
 * finds the sample nearest a click. Every reader of samples goes through withSamples, which hands
 * a direct-access view of the series to a generic lambda. Facts about the samples are computed
 * lazily and cached in mutable members: whether x never decreases, and a table of the lowest and
 * highest sample of each block. forgetSampleFactsIfStale must run before either fact is read.
 * Sorted data is drawn through rangeAround, SortedColumnWalk and findExtremes, other data through
 * reduceInOrder, and both feed LineBuilder.
 */
#include "plotcurve.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_plot.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>

namespace {

using BlockExtremes = plotCurve::BlockExtremes;
constexpr size_t blockSize = plotCurve::extremesBlockSize;
// Marks a tracker slot that has not yet seen a non-NaN value.
constexpr size_t noIndex = size_t(-1);

// Uniform, cheap access to the samples of the series classes that callers
// use; anything else goes through the virtual sample().
struct PointAccess
{
    const QPointF* points;
    QPointF at(size_t i) const { return points[i]; }
    double x(size_t i) const { return points[i].x(); }
    double y(size_t i) const { return points[i].y(); }
};

// Serves both array-backed Qwt series; the pointers must stay valid while the access is in use.
struct ArrayAccess
{
    const double* xs;
    const double* ys;
    QPointF at(size_t i) const { return QPointF(xs[i], ys[i]); }
    double x(size_t i) const { return xs[i]; }
    double y(size_t i) const { return ys[i]; }
};

// Fallback that costs one virtual sample() call per read.
struct SeriesAccess
{
    const QwtSeriesData<QPointF>* series;
    QPointF at(size_t i) const { return series->sample(i); }
    double x(size_t i) const { return series->sample(i).x(); }
    double y(size_t i) const { return series->sample(i).y(); }
};

// Picks the fastest access for the concrete series type and calls function with it, returning its
// result. Because function is a generic lambda, it is instantiated once per access type. The
// PointAccess pointer refers to the local samples vector, so function must not keep the access
// beyond the call.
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

struct IndexRange
{
    size_t first;
    size_t last;
};

template <class Access>
bool xNeverDecreases(const Access& samples, size_t count)
{
    for (size_t i = 1; i < count; ++i) {
        // Written as !(>=) so that a NaN x at any index after the first makes the test fail.
        if (!(samples.x(i) >= samples.x(i - 1)))
            return false;
    }
    // This catches a NaN at index 0, which the loop never compares when count is 1; an empty
    // series counts as sorted.
    return count == 0 || !std::isnan(samples.x(0));
}

// ---------------------------------------------------------------------------
// Lowest and highest samples

// Keeps the first lowest and first highest of the samples offered in index
// order; NaN values are passed over.
template <class Access>
class ExtremesTracker
{
public:
    // Keeps a pointer to samples, which must outlive the tracker.
    explicit ExtremesTracker(const Access& samples) : samples(&samples) {}

    size_t low = noIndex;
    size_t high = noIndex;

    void offer(size_t index)
    {
        const double value = samples->y(index);
        offerLow(index, value);
        offerHigh(index, value);
    }

    // Takes a block's precomputed extremes as if its samples had been offered one by one. Callers
    // offer blocks in index order, so the strict comparisons still keep the first of equal values.
    void offer(const BlockExtremes& block)
    {
        offerLow(size_t(block.low), block.lowValue);
        offerHigh(size_t(block.high), block.highValue);
    }

    // Strict < keeps the earlier index on ties, giving the first lowest; offerHigh does the same
    // with >.
    void offerLow(size_t index, double value)
    {
        if (!std::isnan(value) && (low == noIndex || value < lowY)) {
            low = index;
            lowY = value;
        }
    }

    void offerHigh(size_t index, double value)
    {
        if (!std::isnan(value) && (high == noIndex || value > highY)) {
            high = index;
            highY = value;
        }
    }

    // These are meaningful only once low or high is not noIndex; before that they return 0.
    double lowValue() const { return lowY; }
    double highValue() const { return highY; }

private:
    const Access* samples;
    double lowY = 0.0;
    double highY = 0.0;
};

// Splits the samples into blocks of blockSize. For 130 samples that is blocks 0–63, 64–127 and
// 128–129, the last one short. A block holding only NaN y values gets indices -1, which
// findExtremes skips.
template <class Access>
std::vector<BlockExtremes> makeExtremesTable(const Access& samples, size_t count)
{
    std::vector<BlockExtremes> table;
    table.reserve(count / blockSize + 1);
    for (size_t begin = 0; begin < count; begin += blockSize) {
        ExtremesTracker<Access> block(samples);
        const size_t end = qMin(count, begin + blockSize);
        for (size_t i = begin; i < end; ++i)
            block.offer(i);
        if (block.low == noIndex)
            table.push_back({0.0, 0.0, -1, -1});
        else
            table.push_back({block.lowValue(), block.highValue(), int(block.low), int(block.high)});
    }
    return table;
}

// The first lowest and highest sample in [first, last]: whole blocks from
// the table, the ragged ends sample by sample.
template <class Access>
void findExtremes(const Access& samples, const std::vector<BlockExtremes>& table, IndexRange range, size_t* low,
                  size_t* high)
{
    ExtremesTracker<Access> tracker(samples);
    // Example with blockSize 64 and range [10, 200]: samples 10–63 are offered one by one, blocks
    // 64–127 and 128–191 come from table entries 1 and 2, and samples 192–200 are offered one by
    // one again.
    size_t i = range.first;
    while (i <= range.last && i % blockSize != 0)
        tracker.offer(i++);
    // A block starting at i is used only if it lies wholly inside the range.
    while (i + blockSize - 1 <= range.last) {
        const BlockExtremes& block = table[i / blockSize];
        if (block.low >= 0)
            tracker.offer(block);
        i += blockSize;
    }
    // When every y in the range is NaN, both results fall back to range.first.
    while (i <= range.last)
        tracker.offer(i++);
    *low = tracker.low == noIndex ? range.first : tracker.low;
    *high = tracker.high == noIndex ? range.first : tracker.high;
}

// ---------------------------------------------------------------------------
// Reduction to pixel columns

class LineBuilder
{
public:
    // deviceScale and deviceOffset are the x scale and translation of the painter's device
    // transform, so columns are device pixels even when the canvas is scaled.
    LineBuilder(const QwtScaleMap& xMap, const QwtScaleMap& yMap, bool roundToPixels, double deviceScale,
                double deviceOffset)
        : xMap(xMap), yMap(yMap), roundToPixels(roundToPixels), deviceScale(deviceScale), deviceOffset(deviceOffset)
    {
    }

    // Rounds half up to whole pixels when roundToPixels is set.
    QPointF map(const QPointF& sample) const
    {
        const QPointF point(xMap.transform(sample.x()), yMap.transform(sample.y()));
        if (!roundToPixels)
            return point;
        return QPointF(std::floor(point.x() + 0.5), std::floor(point.y() + 0.5));
    }

    // The pixel column of the device painted on; rounding the points first
    // puts them into the same columns.
    double columnOf(double x) const { return std::floor(xMap.transform(x) * deviceScale + deviceOffset + 0.5); }

    // One column: its first sample, its lowest and highest in the order they
    // came, and its last.
    template <class Access>
    void appendColumn(const Access& samples, size_t first, size_t low, size_t high, size_t last)
    {
        // Example: first 5, low 8, high 6 and last 9 append samples 5, 6, 8 and 9. A middle index
        // equal to first, last or the other middle index is not repeated, so a one-sample column
        // appends a single point.
        line.append(map(samples.at(first)));
        const size_t earlier = qMin(low, high);
        const size_t later = qMax(low, high);
        if (earlier != first && earlier != last)
            line.append(map(samples.at(earlier)));
        if (later != earlier && later != first && later != last)
            line.append(map(samples.at(later)));
        if (last != first)
            line.append(map(samples.at(last)));
    }

    // The result, appended column after column in index order.
    QPolygonF line;

private:
    // References: the maps passed to the constructor must outlive the builder.
    const QwtScaleMap& xMap;
    const QwtScaleMap& yMap;
    bool roundToPixels;
    double deviceScale;
    double deviceOffset;
};

// Any order of samples: runs of consecutive samples in one column are
// reduced as they come.
template <class Access>
void reduceInOrder(const Access& samples, IndexRange range, LineBuilder& builder)
{
    // Each run ends at the first sample in another column. With unsorted x a column can be
    // revisited later and then gets another run, so the line still follows the samples in order.
    size_t runFirst = range.first;
    while (runFirst <= range.last) {
        const double column = builder.columnOf(samples.x(runFirst));
        ExtremesTracker<Access> run(samples);
        size_t i = runFirst;
        for (; i <= range.last && builder.columnOf(samples.x(i)) == column; ++i)
            run.offer(i);
        // A run whose y values are all NaN falls back to its first sample.
        builder.appendColumn(samples, runFirst, run.low == noIndex ? runFirst : run.low,
                             run.high == noIndex ? runFirst : run.high, i - 1);
        runFirst = i;
    }
}

// Samples sorted by x: the columns are monotonic in the index, so the end of
// each column is found by a galloping search and its extremes come from the
// block table.
template <class Access>
class SortedColumnWalk
{
public:
    // Holds references; all three must outlive the walk.
    SortedColumnWalk(const Access& samples, const std::vector<BlockExtremes>& table, LineBuilder& builder)
        : samples(samples), table(table), builder(builder)
    {
    }

    void run(IndexRange range)
    {
        size_t first = range.first;
        while (first <= range.last) {
            // Because x never decreases, each column is a contiguous index span, so [first, last]
            // holds every sample of that column within the range.
            const size_t last = lastInColumn(first, range.last);
            size_t low = first;
            size_t high = first;
            findExtremes(samples, table, {first, last}, &low, &high);
            builder.appendColumn(samples, first, low, high, last);
            first = last + 1;
        }
    }

private:
    const Access& samples;
    const std::vector<BlockExtremes>& table;
    LineBuilder& builder;

    double columnOf(size_t i) const { return builder.columnOf(samples.x(i)); }

    // Gallops in doubling steps from first until it reaches a sample in another column or the end
    // of the range, then bisects between the last index known inside and the first known outside.
    // Example: if samples 100–106 share a column, steps 1, 2 and 4 reach 101, 103 and then 107,
    // which is outside; bisection tries 105, then 106, and returns 106.
    size_t lastInColumn(size_t first, size_t rangeLast) const
    {
        const double column = columnOf(first);
        size_t inside = first;
        // If the gallop never leaves the column, rangeLast + 1 stands as the outside bound.
        size_t outside = rangeLast + 1;
        for (size_t step = 1; inside + step <= rangeLast; step *= 2) {
            if (columnOf(inside + step) != column) {
                outside = inside + step;
                break;
            }
            inside += step;
        }
        while (outside - inside > 1) {
            const size_t middle = inside + (outside - inside) / 2;
            if (columnOf(middle) == column)
                inside = middle;
            else
                outside = middle;
        }
        return inside;
    }
};

// ---------------------------------------------------------------------------
// Visible range and picking

// First index in [begin, end) whose x does not pass the test; on sorted
// samples the x values that pass come first.
template <class Access, class Test>
size_t firstFailing(const Access& samples, size_t begin, size_t end, Test passes)
{
    // Lower-bound bisection that returns end when every x passes.
    while (begin < end) {
        const size_t middle = begin + (end - begin) / 2;
        if (passes(samples.x(middle)))
            begin = middle + 1;
        else
            end = middle;
    }
    return begin;
}

// The samples within [low, high] in x plus one neighbour on each side, so that
// the segments entering and leaving the range are kept.
template <class Access>
IndexRange rangeAround(const Access& samples, IndexRange all, double low, double high)
{
    // begin is the first x not below low, and end is the first x above high. Example: x values 0,
    // 1, 2, 3, 4 with low 1.5 and high 2.5 give begin 2 and end 3, so the range becomes 1 to 3.
    const size_t begin = firstFailing(samples, all.first, all.last + 1, [low](double x) { return x < low; });
    const size_t end = firstFailing(samples, all.first, all.last + 1, [high](double x) { return x <= high; });
    IndexRange range;
    // Stepping back one, and taking end itself, adds the neighbours; both are clamped to the
    // bounds of all.
    range.first = begin > all.first ? begin - 1 : all.first;
    range.last = end <= all.last ? end : all.last;
    // Keeps last from falling below first, so callers always get at least one index.
    if (range.last < range.first)
        range.last = range.first;
    return range;
}

// Compares squared pixel distances, so no square root is taken per sample. The first sample within
// the radius (inclusive) is taken, and after that only strictly nearer ones replace it, so among
// equal distances the lowest index wins. *squaredDistance is set even when nothing is found, to
// radius squared.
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

// ---------------------------------------------------------------------------

plotCurve::plotCurve()
    : QObject(nullptr)
    , QwtPlotCurve(QString())
{
}

void plotCurve::setSelected(bool selected)
{
    // Returning on an unchanged state stops a second select from saving the selection pen over the
    // pen to restore.
    if (selected == isSelected)
        return;
    isSelected = selected;
    if (selected) {
        savedPen = pen();
        setPen(QPen(Qt::blue, 2.0, Qt::DashDotDotLine));
    } else {
        setPen(savedPen);
    }
    // Emitted only on a real change of state.
    emit selectionChanged(selected);
}

bool plotCurve::selected() const
{
    return isSelected;
}

void plotCurve::dataChanged()
{
    // Clearing factsData makes the next forgetSampleFactsIfStale recompute the facts, unless
    // data() is itself null.
    factsData = nullptr;
    QwtPlotCurve::dataChanged();
}

void plotCurve::forgetSampleFactsIfStale() const
{
    // The facts stay valid while the same series object with the same size is attached; samples
    // changed in place with an equal count are not detected here.
    if (factsData == data() && factsSize == dataSize())
        return;
    factsData = data();
    factsSize = dataSize();
    // -1 means unknown; 0 and 1 are the stored results of xNeverDecreases.
    sortedState = -1;
    extremesReady = false;
    blockExtremes.clear();
}

bool plotCurve::isSortedByX() const
{
    forgetSampleFactsIfStale();
    if (sortedState < 0) {
        const size_t count = dataSize();
        sortedState = withSamples(data(), [count](const auto& samples) { return xNeverDecreases(samples, count); });
    }
    return sortedState == 1;
}

void plotCurve::prepareForDrawing() const
{
    // A plot asks for the rectangle only to scale an axis to it.
    const QwtPlot* owner = plot();
    // Without a plot the rectangle is computed anyway.
    if (!owner || owner->axisAutoScale(xAxis()) || owner->axisAutoScale(yAxis()))
        boundingRect();
    // The table is read only for sorted samples, so it is built only for them.
    if (isSortedByX())
        extremesTable();
}

const std::vector<plotCurve::BlockExtremes>& plotCurve::extremesTable() const
{
    forgetSampleFactsIfStale();
    // Built on first use after a change and reused by every draw until the facts go stale.
    if (!extremesReady) {
        const size_t count = dataSize();
        blockExtremes = withSamples(data(), [count](const auto& samples) { return makeExtremesTable(samples, count); });
        extremesReady = true;
    }
    return blockExtremes;
}

QPolygonF plotCurve::reducedLine(const QwtScaleMap& xMap, const QwtScaleMap& yMap, bool roundToPixels, int from,
                                 int to, const QTransform& toDevice, const QRectF& shown) const
{
    // A negative to means through the last sample; an inverted or out-of-range request yields an
    // empty line.
    if (to < 0)
        to = int(dataSize()) - 1;
    if (from < 0 || from > to || size_t(to) >= dataSize())
        return QPolygonF();
    const IndexRange all{size_t(from), size_t(to)};
    LineBuilder builder(xMap, yMap, roundToPixels, toDevice.m11(), toDevice.dx());
    // Unsorted samples cannot be searched, so every sample from from to to is reduced.
    if (!isSortedByX()) {
        withSamples(data(), [&](const auto& samples) { reduceInOrder(samples, all, builder); });
        return builder.line;
    }
    const std::vector<BlockExtremes>& table = extremesTable();
    // The map's x range, ordered so that an inverted axis works, then widened to the x values of
    // the shown rectangle's edges.
    double low = qMin(xMap.s1(), xMap.s2());
    double high = qMax(xMap.s1(), xMap.s2());
    if (shown.isValid()) {
        for (const double edge : {shown.left(), shown.right()}) {
            low = qMin(low, xMap.invTransform(edge));
            high = qMax(high, xMap.invTransform(edge));
        }
    }
    withSamples(data(), [&](const auto& samples) {
        const IndexRange visible = rangeAround(samples, all, low, high);
        // decay_t turns the generic lambda's const-reference parameter type back into the access
        // type the walk is instantiated with.
        SortedColumnWalk<std::decay_t<decltype(samples)>>(samples, table, builder).run(visible);
    });
    return builder.line;
}

void plotCurve::drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                          const QRectF& canvasRect, int from, int to) const
{
    // Fitted and filled curves need every sample, and so do vector documents,
    // which can be enlarged after the fact; pixel columns are only columns
    // when the painter neither rotates nor shears. A fully transparent brush
    // fills nothing (Qwt skips it too), so it needs no samples either.
    const QTransform toDevice = painter->deviceTransform();
    const bool pixels = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    const bool filled = brush().style() != Qt::NoBrush && brush().color().alpha() > 0;
    if (!pixels || testCurveAttribute(Fitted) || filled || toDevice.type() > QTransform::TxScale) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    // roundingAlignment decides whether the points are rounded to whole pixels.
    QPolygonF line = reducedLine(xMap, yMap, QwtPainter::roundingAlignment(painter), from, to, toDevice, canvasRect);
    // The clip rectangle is widened by the pen width, at least one pixel, so a thick line crossing
    // the canvas edge is not cut short where it is still visible.
    if (testPaintAttribute(ClipPolygons)) {
        const qreal penWidth = qMax(qreal(1.0), painter->pen().widthF());
        const QRectF clipRect = canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth);
        // false keeps the result an open polyline rather than a closed polygon.
        line = QwtClipper::clipPolygonF(clipRect, line, false);
    }
    QwtPainter::drawPolyline(painter, line);
}

int plotCurve::closestPointWithin(const QPoint& pos, double radius, double* distance) const
{
    const QwtPlot* owner = plot();
    const size_t count = dataSize();
    // !(radius > 0.0) also rejects a NaN radius.
    if (!owner || count == 0 || !(radius > 0.0))
        return -1;
    const QwtScaleMap xMap = owner->canvasMap(xAxis());
    const QwtScaleMap yMap = owner->canvasMap(yAxis());
    const bool sorted = isSortedByX();
    const IndexRange all{0, count - 1};
    double squared = 0.0;
    const int nearest = withSamples(data(), [&](const auto& samples) {
        IndexRange range = all;
        // For sorted samples, only those whose x lies within radius pixels horizontally, plus one
        // neighbour on each side, are scanned; qMin and qMax handle an inverted x axis.
        if (sorted) {
            const double a = xMap.invTransform(pos.x() - radius);
            const double b = xMap.invTransform(pos.x() + radius);
            range = rangeAround(samples, all, qMin(a, b), qMax(a, b));
        }
        return nearestWithin(samples, range, xMap, yMap, pos, radius, &squared);
    });
    // The distance is reported only on a hit, and only when the caller asked for it.
    if (nearest >= 0 && distance)
        *distance = std::sqrt(squared);
    return nearest;
}

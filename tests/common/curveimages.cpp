/*
 * Renders Qwt plots to images and compares two drawings of the same curves pixel by pixel against
 * a drawing with no curves. compare() counts the pixels that differ, those the curves cover and
 * those whose difference is large. It also counts differing pixels with no curve pixel of both
 * drawings nearby. It then measures how well the curves' ink matches unmoved and under one-pixel
 * shifts, and linesUp() reads the verdict from those two sums.
 */
#include "curveimages.h"

#include <qwt_plot.h>
#include <qwt_plot_renderer.h>

#include <cstdlib>
#include <vector>

namespace curveimages {

QImage render(QwtPlot& plot)
{
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    // logicalDpiX is in dots per inch and a metre has 1/0.0254 inches, so 96 dpi gives
    // qRound(3779.5) = 3780 dots per metre.
    const int dotsPerMetre = qRound(plot.logicalDpiX() / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // The renderer only paints over the image, so it is first filled white to give every drawing
    // the same background.
    image.fill(Qt::white);
    QwtPlotRenderer().renderTo(&plot, image);
    return image;
}

namespace {

int channelDifference(QRgb a, QRgb b)
{
    // The largest difference over red, green, blue and alpha, from 0 to 255.
    return qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
}

// True when some pixel in the 3x3 block around (x, y) differs from the drawing without curves in
// both a and b. Points outside the image are skipped, and all three images must have the same
// size.
bool curveInBothAround(const QImage& a, const QImage& b, const QImage& empty, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (a.rect().contains(p) && a.pixel(p) != empty.pixel(p) && b.pixel(p) != empty.pixel(p))
                return true;
        }
    }
    return false;
}

// Each pixel's largest channel difference from the plot without curves.
std::vector<int> ink(const QImage& image, const QImage& withoutCurves)
{
    std::vector<int> values(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            values[size_t(y) * size_t(image.width()) + size_t(x)] =
                channelDifference(image.pixel(x, y), withoutCurves.pixel(x, y));
    }
    return values;
}

// The summed difference of the reduced drawing's ink from the full
// drawing's moved by (dx, dy), over the pixels inside a one-pixel border.
double mismatch(const std::vector<int>& reduced, const std::vector<int>& full, int width, int height, int dx, int dy)
{
    double sum = 0;
    // Rows and columns of the outermost one-pixel border are skipped, so a shift by one pixel
    // never reads outside the buffer.
    for (int y = 1; y + 1 < height; ++y) {
        const int* ours = reduced.data() + size_t(y) * size_t(width);
        // theirs[x] is the full drawing's pixel (x - dx, y - dy), that is, the full drawing moved
        // by (dx, dy).
        const int* theirs = full.data() + size_t(y - dy) * size_t(width) - dx;
        for (int x = 1; x + 1 < width; ++x)
            sum += std::abs(ours[x] - theirs[x]);
    }
    return sum;
}

} // namespace

bool linesUp(const Comparison& comparison)
{
    // A perfect unmoved match counts even when a shift matches equally well, for example two
    // identical drawings.
    return comparison.alignedMismatch == 0 || comparison.alignedMismatch < comparison.shiftedMismatch;
}

Comparison compare(const QImage& reduced, const QImage& full, const QImage& withoutCurves)
{
    Comparison comparison;
    // Images of differing sizes, or null ones, cannot be compared pixel for pixel and are reported
    // as fully differing, with every other measure left at 0.
    if (reduced.size() != full.size() || full.size() != withoutCurves.size() || full.isNull()) {
        comparison.differingShare = 1;
        return comparison;
    }
    qint64 differing = 0;
    qint64 line = 0;
    qint64 marked = 0;
    double difference = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const bool differs = reduced.pixel(x, y) != full.pixel(x, y);
            const int channel = channelDifference(reduced.pixel(x, y), full.pixel(x, y));
            difference += channel / 255.0;
            // More than 64 of a channel's 255 is a little over a quarter of its range.
            marked += channel > 64;
            differing += differs;
            line += full.pixel(x, y) != withoutCurves.pixel(x, y);
            // A differing pixel with curve pixels of both drawings around it is taken as the edge
            // or shading of a shared stroke; without them it counts as stray.
            comparison.strayPixels += differs && !curveInBothAround(reduced, full, withoutCurves, x, y);
        }
    }
    const std::vector<int> reducedInk = ink(reduced, withoutCurves);
    const std::vector<int> fullInk = ink(full, withoutCurves);
    const int width = full.width();
    const int height = full.height();
    comparison.alignedMismatch = mismatch(reducedInk, fullInk, width, height, 0, 0);
    // -1 marks that no shift has been tried yet, so the first shift's sum is always taken.
    comparison.shiftedMismatch = -1;
    for (const QPoint shift : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        const double moved = mismatch(reducedInk, fullInk, width, height, shift.x(), shift.y());
        if (comparison.shiftedMismatch < 0 || moved < comparison.shiftedMismatch)
            comparison.shiftedMismatch = moved;
    }
    // Counts and sums become shares of the whole image; for example, 500 differing pixels of a 100
    // by 50 plot give a differingShare of 0.1.
    const double total = double(full.width()) * full.height();
    comparison.differingShare = differing / total;
    comparison.lineShare = line / total;
    comparison.meanDifference = difference / total;
    comparison.markedShare = marked / total;
    return comparison;
}

} // namespace curveimages

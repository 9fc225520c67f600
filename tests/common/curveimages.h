#ifndef TEV_TESTS_COMMON_CURVEIMAGES_H
#define TEV_TESTS_COMMON_CURVEIMAGES_H

#include <QImage>

class QwtPlot;

// Drawings of a plot compared pixel for pixel: a curve drawn from its
// reduced line against the same curve drawn through every sample.
namespace curveimages {

// The plot rendered at its own size and resolution, so the renderer does not
// scale.
QImage render(QwtPlot& plot);

struct Comparison
{
    // Shares of all pixels: those that differ, and those the full drawing's
    // curves cover (that differ from the plot drawn without them).
    double differingShare = 0;
    double lineShare = 0;
    // The mean over all pixels of a pixel's largest difference in a colour
    // channel, and the share of pixels that differ by more than a quarter
    // of a channel's range: how far apart the shading of the two is.
    double meanDifference = 0;
    double markedShare = 0;
    // Differing pixels with no curve pixel of both drawings beside them: a
    // stroke one drawing has and the other has not, where anything else can
    // only be an end pixel or the shading of the same stroke.
    int strayPixels = 0;
    // How far the curves' ink (a pixel's largest difference in a colour
    // channel from the plot drawn without them) of the reduced drawing is
    // from the full drawing's, summed over the pixels: as the two lie, and
    // the least with the full drawing moved by one pixel left, right, up or
    // down. A reduced drawing that lies where the full one does matches it
    // best unmoved; one drawn a pixel aside matches it better moved.
    double alignedMismatch = 0;
    double shiftedMismatch = 0;
};

// The reduced drawing lies where the full one does: no one-pixel shift of
// the full drawing matches it better.
bool linesUp(const Comparison& comparison);

// The reduced and the full drawing, beside the plot drawn without curves.
Comparison compare(const QImage& reduced, const QImage& full, const QImage& withoutCurves);

} // namespace curveimages

#endif

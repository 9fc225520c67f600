#ifndef TEV_BENCH_DRAWINGCHECK_H
#define TEV_BENCH_DRAWINGCHECK_H

class Plot;

namespace benchsupport {

// A plot drawn from its curves' reduced lines against the same plot drawn
// through every sample (each curve replaced by a plain Qwt curve with the
// same pen, legend entry, points and visibility), with and without
// anti-aliasing. The largest shares of differing pixels over every drawing
// compared.
struct DrawingCheck
{
    double aliasedShare = 0;
    double antialiasedShare = 0;
    double antialiasedMarked = 0;
    double antialiasedMean = 0;
    int strayPixels = 0;
    // The largest ratio of the curves' ink mismatch as drawn to the least
    // with Qwt's drawing moved by a pixel, and the drawings that matched it
    // better moved (see curveimages::Comparison). Only curves that wander
    // show a shift: a flat band of noise, as the plot view's benchmark
    // draws, looks much the same a pixel aside, so that benchmark does not
    // hold its drawings to it.
    double alignment = 0;
    int misalignedDrawings = 0;
    double reducedMs = 0;
    double fullMs = 0;
};

// Without anti-aliasing every differing pixel is an end pixel of a
// column's run; with it a shade of the same stroke, few by much; never a
// stroke one drawing has and the other has not.
constexpr double aliasedLimit = 0.0002;
constexpr double markedLimit = 0.02;

// Draws the plot both ways (its curves' anti-aliasing set as asked, then
// restored), and adds the comparison to the check. A plot that drew no
// curve ends the run as different work.
void compareDrawings(Plot* plot, bool antialiased, DrawingCheck* check);
bool withinLimits(const DrawingCheck& check);
// Every drawing compared lies where Qwt's does, not a pixel aside.
bool linesUp(const DrawingCheck& check);
// The shares beside their limits, one line each.
void printDrawingCheck(const DrawingCheck& check);
void printAlignment(const DrawingCheck& check);

} // namespace benchsupport

#endif

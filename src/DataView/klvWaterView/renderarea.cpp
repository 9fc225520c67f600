/*
 * Paints a to-scale stem cross-section with a probe in it. Every setter stores its value and calls
 * rebuildShapes, which fixes ring colours and the number of rings and thermistors and then
 * schedules a repaint. Geometry in pixels is filled in later by layOut, which paintEvent calls
 * with the widget's current size so that the drawing follows resizes. Painting runs from the
 * outside in (bark, rings, heartwood), so each inner disc covers part of the one before it. The
 * probe body, head and visible thermistors are drawn on top.
 */
#include "renderarea.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
const QColor outerRingColour(244, 183, 103);
const QColor innerRingColour(206, 125, 20);
const QColor thermistorColour(71, 71, 71);
const QColor barkColour(94, 44, 2);
const QColor heartwoodColour(94, 75, 60);
const QColor probeBodyColour(219, 219, 219);
const QColor probeHeadColour(23, 55, 198);
const QColor textureColour(20, 20, 20, 50);
// Added on both sides of the stem diameter when fitting the drawing to the widget.
constexpr double MarginCm = 3.0;
// Upper bound for the bark radius in pixels.
constexpr float LargestRadius = 65535.0f;

float nonNegative(double radius)
{
    // Clamps radii at zero so that boundsOf never yields a rectangle of negative width or height.
    return radius < 0.0 ? 0.0f : float(radius);
}

RenderEllipse disc(double radius, int cx, int cy, const QColor& colour)
{
    RenderEllipse shape;
    shape.radiusX = shape.radiusY = nonNegative(radius);
    shape.centreX = cx;
    shape.centreY = cy;
    shape.pen = QPen(colour);
    shape.brush = QBrush(colour);
    return shape;
}

QRectF boundsOf(const RenderEllipse& shape)
{
    return QRectF(shape.centreX - shape.radiusX, shape.centreY - shape.radiusY, 2.0 * shape.radiusX,
                  2.0 * shape.radiusY);
}
} // namespace

RenderArea::RenderArea(QWidget* parent, int points, double firstSpacing, double spacing, double bodyLength)
    : QWidget(parent)
    , numberOfPoints(points)
    , probeBodyLength(bodyLength)
    , firstThermistorSpacing(firstSpacing)
    , thermistorSpacing(spacing)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    rebuildShapes();
}

QSize RenderArea::minimumSizeHint() const
{
    return QSize(200, 200);
}

QSize RenderArea::sizeHint() const
{
    // Asks layouts for as much room as they can give.
    return QSize(65535, 65535);
}

void RenderArea::setStemDiameter(double val)
{
    stemDiameter = val;
    rebuildShapes();
}

void RenderArea::setBarkThickness(double val)
{
    barkThickness = val;
    rebuildShapes();
}

void RenderArea::setSapwoodDepth(double val)
{
    sapwoodDepth = val;
    rebuildShapes();
}

void RenderArea::setSpacer(double val)
{
    spacer = val;
    rebuildShapes();
}

void RenderArea::setNumberOfPoints(double val)
{
    numberOfPoints = val;
    rebuildShapes();
}

void RenderArea::setProbeBodyLength(double val)
{
    probeBodyLength = val;
    rebuildShapes();
}

void RenderArea::setFirstThermistorSpacing(double val)
{
    firstThermistorSpacing = val;
    rebuildShapes();
}

void RenderArea::setThermistorSpacing(double val)
{
    thermistorSpacing = val;
    rebuildShapes();
}

void RenderArea::setProbeParameters(double numPoints, double probeLength, double firstThermSpacing,
                                    double thermSpacing)
{
    numberOfPoints = numPoints;
    probeBodyLength = probeLength;
    firstThermistorSpacing = firstThermSpacing;
    thermistorSpacing = thermSpacing;
    rebuildShapes();
}

void RenderArea::setThermistorOption(bool hideInvisible)
{
    hideObscured = hideInvisible;
    rebuildShapes();
}

// The ring colours run from the outer to the inner colour in equal whole
// steps; the geometry is laid out at paint time, when the size is known.
void RenderArea::rebuildShapes()
{
    // Worked case with five points: red (206-244)/5 = -7.6 truncates to -7, so ring 5 has red
    // 244-35 = 209, not 206. Integer steps can stop short of the inner colour.
    const int starts[3] = {outerRingColour.red(), outerRingColour.green(), outerRingColour.blue()};
    const int ends[3] = {innerRingColour.red(), innerRingColour.green(), innerRingColour.blue()};
    for (int c = 0; c < 3; ++c)
        colourSteps[c] = numberOfPoints != 0.0 ? int((ends[c] - starts[c]) / numberOfPoints) : 0;
    ringShapes.clear();
    // Gives one more ring than the count of points; ring 0, the outer sapwood edge, gets a solid
    // pen in its own colour, and the rest get dashed outlines.
    for (int i = 0; i < numberOfPoints + 1; ++i) {
        RenderEllipse ring;
        const QColor colour(starts[0] + i * colourSteps[0], starts[1] + i * colourSteps[1],
                            starts[2] + i * colourSteps[2]);
        ring.brush = QBrush(colour);
        ring.pen = i == 0 ? QPen(colour) : QPen(Qt::DashLine);
        ringShapes.append(ring);
    }
    thermistorShapes.clear();
    // A fractional count rounds up, e.g. 2.5 gives 3 thermistors and 4 rings.
    const int thermistorCount = int(std::ceil(numberOfPoints));
    for (int i = 0; i < thermistorCount; ++i)
        thermistorShapes.append(disc(0.0, 0, 0, thermistorColour));
    update();
}

void RenderArea::layOut(int width, int height)
{
    // Scale example: a 400x300 widget with a 30 cm stem gives 300/36 ≈ 8.33 px/cm and a bark
    // radius of 125 px.
    pixelsPerCm = std::min(width, height) / (stemDiameter + MarginCm + MarginCm);
    const int cx = width / 2;
    const int cy = height / 2;
    float barkRadius = float(pixelsPerCm * (stemDiameter * 0.5));
    barkRadius = std::min(barkRadius, LargestRadius);
    barkRadius = std::max(barkRadius, 0.0f);
    barkDisc = disc(barkRadius, cx, cy, barkColour);
    layOutRings(barkRadius, cx, cy);
    // Ring 0 is the inner edge of the bark; the bare bark radius is used only when there are no
    // rings.
    const double sapwoodOuter = ringShapes.isEmpty() ? barkRadius : ringShapes.first().radiusX;
    const double heartwoodRadius = pixelsPerCm * (stemDiameter * 0.5 - barkThickness - sapwoodDepth);
    // Capping at the sapwood edge keeps the heartwood from covering the rings, and disc turns a
    // negative radius into zero when bark and sapwood exceed the stem radius.
    heartwoodDisc = disc(std::min(heartwoodRadius, sapwoodOuter), cx, cy, heartwoodColour);
    // The probe enters at the bark's right edge plus the spacer gap. The body extends
    // probeBodyLength cm to the left of it plus 0.2 cm to the right, and is 1% of the widget's
    // height tall.
    const double entryX = cx + barkRadius + pixelsPerCm * spacer;
    probeRect = QRectF(entryX - pixelsPerCm * probeBodyLength, cy - height * 0.01 * 0.5,
                       pixelsPerCm * (probeBodyLength + 0.2), height * 0.01);
    // The head starts at the entry point. It is a 2 cm tall neck for 0.5 cm, flares over 1 cm to 3
    // cm tall, and has a 0.1 cm flat back. Each x is truncated to whole pixels from the one before
    // it, so rounding adds up.
    const double s = pixelsPerCm;
    const int x1 = int(entryX);
    const int x2 = int(x1 + 0.5 * s);
    const int x3 = int(x2 + s);
    const int x4 = int(x3 + 0.1 * s);
    const int x5 = int(x4 - 0.1 * s);
    const int x6 = int(x5 - s);
    headPolygon = QPolygon({QPoint(x1, int(cy - s)), QPoint(x2, int(cy - s)), QPoint(x3, int(cy - 1.5 * s)),
                            QPoint(x4, int(cy - 1.5 * s)), QPoint(x4, int(cy + 1.5 * s)),
                            QPoint(x5, int(cy + 1.5 * s)), QPoint(x6, int(cy + s)), QPoint(x1, int(cy + s))});
    layOutThermistors(entryX, cy, height);
}

// The ring boundaries lie half-way between neighbouring thermistors; no ring
// is larger than the one outside it.
void RenderArea::layOutRings(double barkRadius, int cx, int cy)
{
    // Starts at the inner bark edge so that the clamp below keeps every ring inside it.
    double previous = pixelsPerCm * (stemDiameter * 0.5 - barkThickness);
    for (int i = 0; i < ringShapes.size(); ++i) {
        double radius = 0.0;
        if (i == 0)
            radius = barkRadius - pixelsPerCm * barkThickness;
        else if (i == 1)
            radius = barkRadius + pixelsPerCm * (spacer - (thermistorSpacing * 0.5 + firstThermistorSpacing));
        else
            radius = previous - pixelsPerCm * thermistorSpacing;
        // Forcing each ring into [0, previous] keeps the radii non-increasing, so an inner ring
        // never hides an outer one.
        radius = std::max(std::min(radius, previous), 0.0);
        RenderEllipse& ring = ringShapes[i];
        ring.radiusX = ring.radiusY = float(radius);
        ring.centreX = cx;
        ring.centreY = cy;
        previous = radius;
    }
}

void RenderArea::layOutThermistors(double entryX, int cy, int height)
{
    // Diameter is one pixel less than the probe body's height so the thermistor sits inside it; a
    // 300 px tall widget gives a radius of 1.
    const float radius = float((height * 0.01 - 1.0) * 0.5);
    double x = entryX - pixelsPerCm * firstThermistorSpacing;
    for (int i = 0; i < thermistorShapes.size(); ++i) {
        RenderEllipse& thermistor = thermistorShapes[i];
        if (i > 0)
            x -= pixelsPerCm * thermistorSpacing;
        thermistor.centreX = x;
        thermistor.centreY = cy;
        thermistor.radiusX = thermistor.radiusY = radius;
        // When hiding is off, every thermistor is drawn.
        thermistor.visible = !hideObscured || thermistorVisible(i);
    }
}

// Inside the sapwood on either side of the heartwood, counted along the
// diameter from the stem's left edge.
bool RenderArea::thermistorVisible(int index) const
{
    // Position in cm from the stem's left edge: e.g. stem 30, spacer 0, first spacing 1, spacing
    // 2, index 3 gives 23, which is visible with the default bark and sapwood. Index 4 gives 21,
    // which lies inside the heartwood span of 8.08 to 21.92 and is hidden.
    const double position = stemDiameter + spacer - firstThermistorSpacing - index * thermistorSpacing;
    const bool inStem = position >= barkThickness && position <= stemDiameter - barkThickness;
    const bool inHeartwood
        = position > barkThickness + sapwoodDepth && position < stemDiameter - barkThickness - sapwoodDepth;
    return inStem && !inHeartwood;
}

void RenderArea::paintTextured(QPainter& painter, const RenderEllipse& shape) const
{
    painter.setPen(shape.pen);
    painter.setBrush(shape.brush);
    painter.drawEllipse(boundsOf(shape));
    // A second pass with no pen lays a translucent dot pattern over the solid fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(textureColour, Qt::Dense4Pattern));
    painter.drawEllipse(boundsOf(shape));
}

void RenderArea::paintEvent(QPaintEvent*)
{
    // Laying out at every paint keeps the geometry in step with the current size without handling
    // resize events.
    layOut(width(), height());
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintTextured(painter, barkDisc);
    for (const RenderEllipse& ring : qAsConst(ringShapes))
        paintTextured(painter, ring);
    paintTextured(painter, heartwoodDisc);
    painter.setPen(QPen(probeBodyColour));
    painter.setBrush(QBrush(probeBodyColour));
    painter.drawRoundedRect(probeRect.toRect(), 2, 2);
    painter.setPen(QPen(probeHeadColour));
    painter.setBrush(QBrush(probeHeadColour));
    painter.drawPolygon(headPolygon);
    painter.setPen(QPen(thermistorColour));
    painter.setBrush(QBrush(thermistorColour));
    for (const RenderEllipse& thermistor : qAsConst(thermistorShapes)) {
        if (thermistor.visible)
            painter.drawEllipse(boundsOf(thermistor));
    }
}

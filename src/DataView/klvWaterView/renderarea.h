#ifndef TEV_DATAVIEW_KLVWATERVIEW_RENDERAREA_H
#define TEV_DATAVIEW_KLVWATERVIEW_RENDERAREA_H

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPen>
#include <QPolygon>
#include <QRectF>
#include <QWidget>

// A painted disc: both radii, its centre, whether it is drawn, and how.
struct RenderEllipse
{
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    double centreX = 0.0;
    double centreY = 0.0;
    bool visible = true;
    QPen pen;
    QBrush brush;
};

// A schematic cross-section of a stem with a sap flow probe in it, to
// scale: bark, the sapwood rings that the thermistors measure, heartwood,
// the probe body with its thermistors and the probe head outside the bark.
// Lengths in cm.
class RenderArea : public QWidget
{
    Q_OBJECT
public:
    RenderArea(QWidget* parent, int numberOfPoints, double firstThermistorSpacing, double thermistorSpacing,
               double probeBodyLength);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // The shapes for a widget of that size in pixels (paintEvent uses the
    // widget's own).
    void layOut(int width, int height);
    double scale() const { return pixelsPerCm; }
    const QList<RenderEllipse>& rings() const { return ringShapes; }
    const QList<RenderEllipse>& thermistors() const { return thermistorShapes; }
    const RenderEllipse& heartwood() const { return heartwoodDisc; }
    const RenderEllipse& bark() const { return barkDisc; }
    QRectF probeBody() const { return probeRect; }
    QPolygon probeHead() const { return headPolygon; }
    // Per-channel colour steps from the outer to the inner ring.
    int redStep() const { return colourSteps[0]; }
    int greenStep() const { return colourSteps[1]; }
    int blueStep() const { return colourSteps[2]; }
    bool hidesObscured() const { return hideObscured; }

public slots:
    void setStemDiameter(double val);
    void setBarkThickness(double val);
    void setSapwoodDepth(double val);
    void setSpacer(double val);
    void setNumberOfPoints(double val);
    void setProbeBodyLength(double val);
    void setFirstThermistorSpacing(double val);
    void setThermistorSpacing(double val);
    void setProbeParameters(double numPoints, double probeLength, double firstThermSpacing, double thermSpacing);
    void setThermistorOption(bool hideInvisible);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildShapes();
    void layOutRings(double barkRadius, int cx, int cy);
    void layOutThermistors(double entryX, int cy, int height);
    bool thermistorVisible(int index) const;
    void paintTextured(class QPainter& painter, const RenderEllipse& shape) const;

    double numberOfPoints;
    bool hideObscured = true;
    double stemDiameter = 30.0;
    double barkThickness = 0.08;
    double sapwoodDepth = 8.0;
    double spacer = 0.0;
    double probeBodyLength;
    double firstThermistorSpacing;
    double thermistorSpacing;
    double pixelsPerCm = 0.0;
    int colourSteps[3] = {0, 0, 0};
    RenderEllipse barkDisc;
    RenderEllipse heartwoodDisc;
    QRectF probeRect;
    QList<RenderEllipse> ringShapes;
    QList<RenderEllipse> thermistorShapes;
    QPolygon headPolygon;
};

#endif

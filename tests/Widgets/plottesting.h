#ifndef TEV_TESTS_WIDGETS_PLOTTESTING_H
#define TEV_TESTS_WIDGETS_PLOTTESTING_H

#include "Widgets/plot.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

// A plot that counts its replots and notes whether its first curve was
// selected when the last one ran.
class CountingPlot : public Plot
{
public:
    using Plot::Plot;
    int replots = 0;
    bool firstCurveSelectedAtReplot = false;
    void replot() override;
};

namespace plottesting {
// Sends a mouse event through the target's event filters, as the window
// system would; returns whether it ended accepted.
bool sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool press(QWidget* target, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void moveHeld(QWidget* target, const QPoint& pos, Qt::MouseButtons held = Qt::LeftButton);
void release(QWidget* target, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClick(QWidget* target, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton);
void wheel(QWidget* target, const QPoint& pos, int angleDelta);
// A left drag through the middle point to the end, with the event loop run
// after each step so that queued slots follow.
void drag(QWidget* target, const QPoint& from, const QPoint& to);
// Shows the plot at the size and lets it lay out.
bool showPlot(Plot* plot, const QSize& size);
// What of the axis's title does not show as Qwt draws it: the title runs
// along the axis between the axis's border distances, broken into lines as
// its flags allow, and its lines lie beside the scale. Empty when the whole
// title shows.
QString axisTitleCut(const Plot* plot, int axis);
} // namespace plottesting

#endif

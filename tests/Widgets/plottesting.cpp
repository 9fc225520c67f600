/*
 * Drives plots from tests. Mouse and wheel events go straight to a widget through
 * QApplication::sendEvent, so handlers and filters run before the call returns. drag and showPlot
 * also run the event loop so that queued work settles. CountingPlot records each replot before
 * passing it on to Plot. axisTitleCut compares an axis title's laid-out size with the room its
 * scale widget gives it.
 */
#include "plottesting.h"

#include "Widgets/plotcurve.h"

#include <QtTest>
#include <qwt_scale_widget.h>

void CountingPlot::replot()
{
    ++replots;
    // Read before Plot::replot runs, so the flag shows the selection this replot started from. The
    // null check keeps a plot with no curves at false.
    firstCurveSelectedAtReplot = curve(0) && curve(0)->selected();
    Plot::replot();
}

namespace plottesting {

bool sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    // The global position comes from the widget's own mapping, so handlers that read global
    // coordinates see the same point.
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(target, &event);
    // Acceptance after dispatch tells the caller whether some handler or filter took the event.
    return event.isAccepted();
}

bool press(QWidget* target, const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // A press reports its own button as held, matching the button state the window system gives
    // with a press.
    return sendMouse(target, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

void moveHeld(QWidget* target, const QPoint& pos, Qt::MouseButtons held)
{
    sendMouse(target, QEvent::MouseMove, pos, Qt::NoButton, held);
}

void release(QWidget* target, const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // After a release no buttons remain held.
    sendMouse(target, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

void doubleClick(QWidget* target, const QPoint& pos, Qt::MouseButton button)
{
    press(target, pos, button);
    release(target, pos, button);
    // Follows Qt's sequence for a double click: press, release, double-click event, release. The
    // double-click event carries its button as held.
    sendMouse(target, QEvent::MouseButtonDblClick, pos, button, button);
    release(target, pos, button);
}

void wheel(QWidget* target, const QPoint& pos, int angleDelta)
{
    // Only a vertical angle delta is set and the pixel delta stays empty. By Qt convention 120 is
    // one wheel notch.
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, angleDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void drag(QWidget* target, const QPoint& from, const QPoint& to)
{
    press(target, from);
    QCoreApplication::processEvents();
    // The midpoint gives the drag one intermediate move. For example, from (0,0) to (10,4) the
    // pointer passes through (5,2).
    moveHeld(target, (from + to) / 2);
    QCoreApplication::processEvents();
    moveHeld(target, to);
    QCoreApplication::processEvents();
    release(target, to);
    QCoreApplication::processEvents();
}

bool showPlot(Plot* plot, const QSize& size)
{
    plot->resize(size);
    plot->show();
    // Returns false when the window is never exposed, so callers do not measure a plot that never
    // laid out.
    if (!QTest::qWaitForWindowExposed(plot))
        return false;
    // The explicit replot after exposure draws at the final size.
    plot->replot();
    QCoreApplication::processEvents();
    return true;
}

QString axisTitleCut(const Plot* plot, int axis)
{
    const QwtScaleWidget* scale = plot->axisWidget(axis);
    const QwtText title = scale->title();
    const bool vertical = axis == QwtPlot::yLeft || axis == QwtPlot::yRight;
    const QRect contents = scale->contentsRect();
    // The usable length along the axis is the contents minus the border distance at each end. For
    // example, a contents rect 300 px tall with borders of 10 and 12 leaves 278 px.
    const int length = (vertical ? contents.height() : contents.width()) - scale->startBorderDist()
        - scale->endBorderDist();
    // Thickness runs across the axis: the width for a vertical scale, the height for a horizontal
    // one.
    const int thickness = vertical ? scale->width() : scale->height();
    const QFontMetrics metrics(title.usedFont(scale->font()));
    // Lays the title out in a box as long as the axis and unbounded across it, so the wrapping its
    // renderFlags allow breaks it into lines.
    const QRect drawn = metrics.boundingRect(QRect(0, 0, length, QWIDGETSIZE_MAX), title.renderFlags(), title.text());
    // First case: even broken into lines, the text is wider than the axis is long.
    if (drawn.width() > length)
        return QStringLiteral("\"%1\" needs %2 px along an axis of %3 px").arg(title.text()).arg(drawn.width()).arg(length);
    // Second case: dimForLength gives the thickness the scale needs with this title at this
    // length. Needing more than the widget has means the title's lines are cut.
    if (scale->dimForLength(length, scale->font()) > thickness)
        return QStringLiteral("\"%1\" in %2 px of lines beside a scale of %3 px")
            .arg(title.text())
            .arg(drawn.height())
            .arg(thickness);
    return QString();
}

} // namespace plottesting

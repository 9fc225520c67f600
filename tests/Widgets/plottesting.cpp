#include "plottesting.h"

#include "Widgets/plotcurve.h"

#include <QtTest>

void CountingPlot::replot()
{
    ++replots;
    firstCurveSelectedAtReplot = curve(0) && curve(0)->selected();
    Plot::replot();
}

namespace plottesting {

bool sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

bool press(QWidget* target, const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    return sendMouse(target, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

void moveHeld(QWidget* target, const QPoint& pos, Qt::MouseButtons held)
{
    sendMouse(target, QEvent::MouseMove, pos, Qt::NoButton, held);
}

void release(QWidget* target, const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    sendMouse(target, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

void doubleClick(QWidget* target, const QPoint& pos, Qt::MouseButton button)
{
    press(target, pos, button);
    release(target, pos, button);
    sendMouse(target, QEvent::MouseButtonDblClick, pos, button, button);
    release(target, pos, button);
}

void wheel(QWidget* target, const QPoint& pos, int angleDelta)
{
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, angleDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void drag(QWidget* target, const QPoint& from, const QPoint& to)
{
    press(target, from);
    QCoreApplication::processEvents();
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
    if (!QTest::qWaitForWindowExposed(plot))
        return false;
    plot->replot();
    QCoreApplication::processEvents();
    return true;
}

} // namespace plottesting

/*
 * Keeps a main window's geometry between runs in a group of the user's settings, and fits a
 * window, frame included, into the free area of its screen. restore() reads each value with the
 * window's current one as its default, then calls fitToScreen(), which takes the room from
 * screenRoom() and hands it to fitToRoom(). fitToRoom() grows the contents size by frameMargins(),
 * clamps the result with fitted(), and shrinks it back. The scroll-area helpers wrap pages so that
 * windows can be smaller than their contents.
 */
#include "windowgeometry.h"

#include "utility.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QWindow>

namespace windowgeometry {

namespace {
// A frame's border where the window system has not told it yet: most draw
// a few pixels.
constexpr int guessedBorder = 8;

// The window's frame around its contents: known once it is shown; before,
// the window system's margins when it has them, else a guess: a title bar
// and a border.
QMargins frameMargins(const QWidget* window)
{
    // Margins are the offsets between the contents and the frame: for contents at (10,40) and a
    // frame at (2,8), the left margin is 8 and the top is 32.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins shown(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!shown.isNull())
        return shown;
    if (window->windowHandle() && !window->windowHandle()->frameMargins().isNull())
        return window->windowHandle()->frameMargins();
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(guessedBorder, titleBar + guessedBorder, guessedBorder, guessedBorder);
}
} // namespace

QRect fitted(const QRect& frame, const QRect& room)
{
    // The size is bounded first, so a frame never exceeds the room. Moving right or down first,
    // then left or up, keeps its top-left inside: a frame at x=1800 that is 400 wide, in a room
    // 1920 wide, ends at x=1520.
    QRect placed(frame.topLeft(), frame.size().boundedTo(room.size()));
    if (placed.right() > room.right())
        placed.moveRight(room.right());
    if (placed.bottom() > room.bottom())
        placed.moveBottom(room.bottom());
    if (placed.left() < room.left())
        placed.moveLeft(room.left());
    if (placed.top() < room.top())
        placed.moveTop(room.top());
    return placed;
}

void fitToScreen(QWidget* window)
{
    const QRect room = screenRoom(window);
    if (!room.isEmpty())
        fitToRoom(window, room);
}

QRect screenRoom(const QWidget* window)
{
    // screenAt() gives no screen when the centre lies off every screen, for example on a screen
    // that is gone.
    const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fitToRoom(QWidget* window, const QRect& room)
{
    // The place of a window is its frame's, its size that of its contents.
    const QMargins margins = frameMargins(window);
    // pos() is where the frame starts. With contents of 1000x700 and margins of 8,32,8,8, the
    // frame to fit is 1016x740.
    const QRect frame = fitted(QRect(window->pos(), window->size().grownBy(margins)), room);
    window->resize(frame.size().shrunkBy(margins));
    window->move(frame.topLeft());
}

QScrollArea* scrollingContents(QWidget* contents)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(contents);
    return area;
}

QWidget* scrollingPage(QWidget* page)
{
    // The page's horizontal policy is Ignored, so it takes the area's width instead of its own
    // size hint.
    page->setSizePolicy(QSizePolicy::Ignored, page->sizePolicy().verticalPolicy());
    QScrollArea* area = scrollingContents(page);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

void restore(QMainWindow* window, const QString& group)
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(group);
    window->restoreGeometry(settings.value("geometry", window->saveGeometry()).toByteArray());
    window->restoreState(settings.value("savestate", window->saveState(0)).toByteArray(), 0);
    // The saved place and size override the ones from restoreGeometry(). A missing key leaves the
    // window as it is.
    window->move(settings.value("pos", window->pos()).toPoint());
    window->resize(settings.value("size", window->size()).toSize());
    // The window is fitted before it is maximised, so its normal size still fits once it is
    // restored.
    fitToScreen(window);
    if (settings.value("maximized", window->isMaximized()).toBool())
        window->showMaximized();
    settings.endGroup();
}

void save(const QMainWindow* window, const QString& group)
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(group);
    settings.setValue("geometry", window->saveGeometry());
    settings.setValue("savestate", window->saveState(0));
    settings.setValue("maximized", window->isMaximized());
    // A maximised window writes no place or size, so the last normal ones are kept for restore().
    if (!window->isMaximized()) {
        settings.setValue("pos", window->pos());
        settings.setValue("size", window->size());
    }
    settings.endGroup();
}

} // namespace windowgeometry

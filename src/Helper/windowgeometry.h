#ifndef TEV_HELPER_WINDOWGEOMETRY_H
#define TEV_HELPER_WINDOWGEOMETRY_H

#include <QMargins>
#include <QRect>
#include <QString>

class QMainWindow;
class QScrollArea;
class QWidget;

// A main window's size and place between runs, in a group of the user's
// settings: its geometry, its tool bar and dock state, whether it was
// maximised, and its last size and place when it was not. A restored
// window is fitted to the screen it opens on, so that a size saved on a
// larger screen (or a place on a screen since gone) leaves no control out
// of reach.
namespace windowgeometry {

void restore(QMainWindow* window, const QString& group);
void save(const QMainWindow* window, const QString& group);

// Shrinks and moves the window, frame included, into the free area of the
// screen its centre is on (the primary screen when none is).
void fitToScreen(QWidget* window);
// That free area; empty without a screen.
QRect screenRoom(const QWidget* window);
// Shrinks and moves the window, frame included, into the room.
void fitToRoom(QWidget* window, const QRect& room);

// The frame moved, and shrunk by as much as it must, to lie within room.
QRect fitted(const QRect& frame, const QRect& room);

// A new area that holds the contents and scrolls them either way when their
// window is smaller than they need, so that the window fits a small screen.
QScrollArea* scrollingContents(QWidget* contents);

// A new area that holds the page and scrolls it up and down when its window
// is lower than the page needs: on a small screen the window still fits and
// every control of the page can be reached. The page takes the area's width
// (a page whose fonts follow its width must not widen its window).
QWidget* scrollingPage(QWidget* page);

} // namespace windowgeometry

#endif

#ifndef TEV_TESTS_TESTSUPPORT_H
#define TEV_TESTS_TESTSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QFont>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QwtText;
class QMessageBox;
class QTimer;
class QWidget;
class c_Instrument;

namespace testsupport {
// The test process's own home, made fresh when it started (testisolation.cpp):
// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and
// TMPDIR are its folders "home", "data", "config", "cache", "runtime" and
// "tmp".
QString testHome();
// The build tree, for tests that start the program or a tool.
QString binaryDir();
// How many times longer than usual a test's time-outs should be: the value
// of TEV_TEST_TIME_SCALE (1 to 20), for runs under a sanitizer that slows
// every thread down; 1 when unset.
int timeScale();
// Bytes from a text of hexadecimal pairs, blanks allowed: "7E 10 02".
QByteArray hex(const char* text);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Replaces the whole file, making its folder first; false when any of it
// could not be written, so callers wrap it in QVERIFY.
bool writeFile(const QString& path, const QByteArray& bytes);
// Every entry below the folder (hidden ones too) with its kind, size, time
// of change and, for files, content: two snapshots differ when anything in
// the folder was added, removed or written.
using FolderSnapshot = QMap<QString, QByteArray>;
FolderSnapshot folderSnapshot(const QString& folder);

// The child of a form with that object name; a missing one ends the test run
// at once, since every check after it would be about nothing.
template <class T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Runs one test function of this test program in a child process whose
// environment has the given variables added (a system locale or time zone
// comes from there). The child's whole output; passed is true when it ended
// normally with every test passed.
struct ChildRun
{
    bool passed = false;
    QByteArray output;
};
ChildRun runTestFunctionInChild(const QString& function, const QList<QPair<QString, QString>>& environment,
                                int timeoutMs);

// Clicks the button of a form with that object name.
void click(QObject* parent, const char* name);

// A text that Qt would draw as markup in a label left in its automatic text
// format, as a device, a file or a service could send it.
inline const char* const MARKUP_NAME = "<h1 style=color:red>CALL US";
// Whether the label draws its text as it is: plain text, or automatic text
// that holds no markup.
bool drawsTextAsIs(const QLabel* label);
// What a tool tip shows of its text as Qt draws it (as rich text when Qt takes
// it for rich text), and the resources drawing it asked for: each one a file
// or address that hovering would have read.
struct ShownToolTip
{
    QString text;
    QStringList resources;
};
ShownToolTip shownToolTip(const QString& tip);
// Whether Qwt draws the text as it is written: the same pixels as the text
// drawn as plain text. Qwt guesses the format of a text it is not told.
bool qwtDrawsTextAsIs(const QwtText& text);
// Keys as a user presses them: through the window system to the window the
// widget is in (shown first when it is not), where shortcuts see them first
// and then the window's focus widget and its parents. False when the
// window did not show.
bool pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool typeText(QWidget* widget, const QString& text);
// A 1024 x 600 screen, the smallest the program is made for, leaves a window
// this room below its title bar once a panel has taken its share. The test
// platform's screen cannot take that size: a test gives a window this room
// as a window manager maximising it would.
inline const QRect SMALL_SCREEN_ROOM(0, 0, 1024, 530);
// While it lives, the application font is the desktop's usual one (9
// points) rather than the test platform's larger one, as a window is sized
// for a real screen.
class UsualDesktopFont
{
public:
    UsualDesktopFont();
    ~UsualDesktopFont();
    UsualDesktopFont(const UsualDesktopFont&) = delete;
    UsualDesktopFont& operator=(const UsualDesktopFont&) = delete;

private:
    QFont m_platformFont;
};
// Whether the control can be reached within the room (screen coordinates):
// every scroll area it is in is scrolled to it, and then it shows whole
// within the room.
bool reachableWithin(QWidget* control, const QRect& room);

// Runs act on the real message box once one is open and shown (a test
// answers it with keys, say). The box runs an event loop of its own until it
// is answered, so act runs from within that loop; the returned timer
// watches until then.
std::unique_ptr<QTimer> whenMessageBoxOpens(const std::function<void(QMessageBox*)>& act);
// Answers the real dialogs as they open, in turn: each step acts on the next
// modal dialog shown (a message box, a file dialog), from within that
// dialog's own event loop, as a user would. The returned timer watches until
// every step has run.
std::unique_ptr<QTimer> answerDialogsInTurn(const QList<std::function<void(QDialog*)>>& steps);
// Types the name into a real file dialog's name field and presses Return;
// false when the dialog has no such field.
bool enterFileName(QDialog* fileDialog, const QString& name);

// A request a page queued, as c_Instrument::addRequest took it.
struct QueuedRequest
{
    int type = -1;
    int request = -1;
    int signal = -1;
    bool flag = false;
};
// Takes every queued request out of the instrument's queue, oldest first.
QList<QueuedRequest> takeQueuedRequests(c_Instrument& instrument);
} // namespace testsupport

#endif

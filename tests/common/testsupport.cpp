/*
 * Helpers shared by the tests. They read the test environment, read and write files, rerun one
 * test function in a child process, and snapshot folders. They also check whether labels, tool
 * tips and Qwt texts would draw markup, and send keys through the window system. Real modal
 * dialogs are answered from timers that poll for the active modal widget, so the answer runs
 * inside the dialog's own event loop. The caller owns each returned timer, and must keep it alive
 * until the dialog has been answered.
 */
#include "testsupport.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <qwt_text.h>

namespace testsupport {

QString testHome()
{
    return qEnvironmentVariable("TEV_TEST_HOME");
}

QString binaryDir()
{
    const QByteArray dir = qgetenv("TEV_BINARY_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir);
    // Without TEV_BINARY_DIR, the folder two levels above the running executable is taken.
    return QCoreApplication::applicationDirPath() + "/../..";
}

int timeScale()
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("TEV_TEST_TIME_SCALE", &ok);
    // An unset or non-numeric value gives 1; others are clamped, so 50 gives 20 and 0 gives 1.
    return ok ? qBound(1, scale, 20) : 1;
}

QByteArray hex(const char* text)
{
    // "7E 10 02" becomes "7E1002" before decoding, giving three bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Flushing makes a write that the buffer hid still count as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

ChildRun runTestFunctionInChild(const QString& function, const QList<QPair<QString, QString>>& environment,
                                int timeoutMs)
{
    QProcess child;
    // Starts from this process's environment, so the given pairs add to it or override it.
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : environment)
        childEnvironment.insert(variable.first, variable.second);
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same executable with one argument, the test function's name.
    child.start(QCoreApplication::applicationFilePath(), {function});
    ChildRun run;
    const bool ended = child.waitForFinished(timeoutMs);
    run.output = child.readAll();
    // Passing needs all four: the child ended within the time-out, it exited normally, its exit
    // code was 0, and its output holds the " 0 failed" summary. A child still running is killed
    // when the QProcess goes out of scope.
    run.passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && run.output.contains(" 0 failed");
    return run;
}

FolderSnapshot folderSnapshot(const QString& folder)
{
    FolderSnapshot entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A five-byte file reads "file 5 <ms since epoch> " followed by its content. A folder gets
        // only its kind, size and time.
        QByteArray description = info.isDir() ? "folder " : "file ";
        description += QByteArray::number(info.size()) + ' '
            + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ';
        if (info.isFile())
            description += readFile(info.filePath());
        // Keys are relative to the folder, so snapshots of one folder taken at different times
        // compare entry by entry.
        entries.insert(QDir(folder).relativeFilePath(info.filePath()), description);
    }
    return entries;
}

void click(QObject* parent, const char* name)
{
    child<QAbstractButton>(parent, name)->click();
}

bool drawsTextAsIs(const QLabel* label)
{
    return label->textFormat() == Qt::PlainText
           || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

namespace {
// A document that records the resources its layout asks for and loads none.
class ResourceRecorder : public QTextDocument
{
public:
    QStringList requested;

protected:
    // Returning an empty QVariant loads nothing, yet every name the layout asks for is kept.
    QVariant loadResource(int, const QUrl& name) override
    {
        requested.append(name.toString());
        return QVariant();
    }
};
} // namespace

ShownToolTip shownToolTip(const QString& tip)
{
    ResourceRecorder document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    document.size(); // lays the text out, which is when images are asked for
    // toPlainText gives what is shown, so markup has been turned into text by this point.
    return {document.toPlainText(), document.requested};
}

namespace {
QImage drawn(const QwtText& text)
{
    // Both texts are drawn on the same white 400 by 80 canvas, so any difference drawn beyond it
    // goes unseen.
    QImage image(400, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.draw(&painter, QRectF(image.rect()));
    return image;
}
} // namespace

bool qwtDrawsTextAsIs(const QwtText& text)
{
    QwtText plain(text);
    // The copy keeps every other property of the text and only forces the plain format. Equal
    // images mean the guessed format drew the same pixels.
    plain.setText(text.text(), QwtText::PlainText);
    return drawn(text) == drawn(plain);
}

namespace {
QWindow* shownWindowOf(QWidget* widget)
{
    QWidget* window = widget->window();
    // A hidden window is shown and awaited. nullptr is returned when it never gets exposed, so no
    // key is sent to it.
    if (!window->isVisible()) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
    }
    return window->windowHandle();
}
} // namespace

bool pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWindow* window = shownWindowOf(widget);
    if (!window)
        return false;
    QTest::keyClick(window, key, modifiers);
    return true;
}

bool typeText(QWidget* widget, const QString& text)
{
    QWindow* window = shownWindowOf(widget);
    if (!window)
        return false;
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    return true;
}

UsualDesktopFont::UsualDesktopFont() : m_platformFont(QApplication::font())
{
    // Keeps the platform family and changes only the size. The saved font is restored by the
    // destructor.
    QApplication::setFont(QFont(m_platformFont.family(), 9));
}

UsualDesktopFont::~UsualDesktopFont()
{
    QApplication::setFont(m_platformFont);
}

bool reachableWithin(QWidget* control, const QRect& room)
{
    // Every enclosing scroll area, nested ones included, scrolls the control into view before its
    // place is checked.
    for (QWidget* holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(holder))
            area->ensureWidgetVisible(control);
    }
    // Example: a 100 by 20 control at global (1000, 520) is not inside a room of 1024 by 530,
    // because it reaches x 1099 and y 539.
    return control->isVisible() && room.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
}

std::unique_ptr<QTimer> whenMessageBoxOpens(const std::function<void(QMessageBox*)>& act)
{
    auto timer = std::make_unique<QTimer>();
    QTimer* watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, [watch, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopping before act runs keeps a second timeout, fired inside a loop that act starts,
        // from acting again.
        watch->stop();
        act(box);
    });
    timer->start(10);
    return timer;
}

std::unique_ptr<QTimer> answerDialogsInTurn(const QList<std::function<void(QDialog*)>>& steps)
{
    auto timer = std::make_unique<QTimer>();
    QTimer* watch = timer.get();
    // The steps and the last answered dialog sit in shared state, so the lambda copies all see the
    // same list.
    auto remaining = std::make_shared<QList<std::function<void(QDialog*)>>>(steps);
    // A dialog answered stays the active one until its loop has ended.
    auto answered = std::make_shared<QPointer<QDialog>>();
    QObject::connect(watch, &QTimer::timeout, [watch, remaining, answered] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == answered->data())
            return;
        *answered = dialog;
        const auto step = remaining->takeFirst();
        // The timer stops as soon as the last step is taken. That step still runs.
        if (remaining->isEmpty())
            watch->stop();
        // The step may delete the dialog; the QPointer shows whether it is still there to reject.
        const QPointer<QDialog> asked(dialog);
        step(dialog);
        // A step that failed leaves its dialog open: the test fails, it
        // does not hang in the dialog's loop.
        if (QTest::currentTestFailed() && asked && asked->isVisible())
            asked->reject();
    });
    // An empty list leaves the timer unstarted, so takeFirst is never called on nothing.
    if (!steps.isEmpty())
        timer->start(10);
    return timer;
}

bool enterFileName(QDialog* fileDialog, const QString& name)
{
    auto* field = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return false;
    // Focus comes first because pressKey delivers Return to the window's focus widget. The result
    // is false when that window did not show.
    field->setFocus();
    field->setText(name);
    return pressKey(field, Qt::Key_Return);
}

QList<QueuedRequest> takeQueuedRequests(c_Instrument& instrument)
{
    QList<QueuedRequest> list;
    // Copies four fields of each request, in the order takeAllRequests gives them: requestType,
    // request, signalNumber and continuousWhileServed.
    for (const auto& r : instrument.takeAllRequests())
        list << QueuedRequest{r->requestType, r->request, r->signalNumber, r->continuousWhileServed};
    return list;
}

} // namespace testsupport

// The program that tst_processexit runs as a child. It opens an instrument
// window on a serial port (as tools/instrument-window does) or the data
// viewer on a repository folder (as "tevdevice dataview" does), and once its
// workers are busy ends the process with exit() from the GUI thread, the
// way Qt's display plugin ends it when the X server goes away:
//   exit-helper window --port PATH --model CODE [--baud RATE] [--exit-after MS]
//   exit-helper dataview --folder PATH [--exit-after MS]
// The window waits until the instrument's configuration is loading, the data
// viewer until it has begun to import, then MS more (20 by default).
//
// It also ends the way a user does, closing the instrument window MS after
// its configuration has loaded; the process then returns from main:
//   exit-helper close --port PATH --model CODE [--baud RATE] [--exit-after MS]
//                     [--abandon-worker]
// With --abandon-worker the window waits for its worker neither to report
// its end nor for its thread to end, so the worker is still running, in the
// reaper's hands, when main returns.
//
// The data viewer is closed the same way, MS after it has begun to import;
// the window then goes after the event loop, as the program's window does,
// and the helper says how long that took ("closed in N ms"):
//   exit-helper closeviewer --folder PATH [--exit-after MS]
//
// It also runs the program itself (tevdevice's entry, in the mode the
// program arguments choose), with lookups of the name held by the tests'
// name server as on a network whose name server does not answer, and drives
// it as a user does: the drive's steps, each once its window is there, then
// every window closed once the name is being looked up ("closing"):
//   exit-helper program NAME DRIVE [PROGRAM ARGUMENTS...]
// The drives: signin (the data viewer's cloud login), accounts (the device
// chooser's account window and its login), update (the device chooser's own
// update check, no step).
//
// The end of the process takes a while here: after every static object has
// been destroyed, the program's last step lingers. A worker still running at
// the exit then meets the destroyed objects every time, not only when it
// happens to read one in the few microseconds between their destruction and
// the end of the process. The last step then counts the program's threads
// that are still running (Qt names a thread after its class): with any left,
// the process ends with status 4 instead of the status exit() was given.
#include "Communications/deviceconnection.h"
#include "DataView/Widgets/w_loginframe.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataviewcontainer.h"
#include "dataviewlocal.h"
#include "dataviewregistration.h"
#include "fakeresolver.h"
#include "Helper/globals.h"
#include "Helper/workerthread.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentfamilies.h"
#include "instrumentwindow.h"
#include "startmodes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLingerMs = 300;
constexpr int kPollMs = 10;
constexpr int kExitStatus = 3;
constexpr int kThreadsLeftStatus = 4;

// Plain system calls only: nothing of Qt or of the C++ library is left.
bool isWorkerThread(const char* task)
{
    char path[sizeof "/proc/self/task//comm" + sizeof(dirent::d_name)];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", task);
    const int file = ::open(path, O_RDONLY);
    if (file < 0)
        return false;
    char name[32] = {};
    const ssize_t length = ::read(file, name, sizeof name - 1);
    ::close(file);
    return length > 0 && (std::strncmp(name, "QThread", 7) == 0 || std::strncmp(name, "WorkerThread", 12) == 0);
}

int workerThreadsRunning()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* task = ::readdir(tasks))
        count += task->d_name[0] != '.' && isWorkerThread(task->d_name);
    ::closedir(tasks);
    return count;
}

// Run by the loader as it finalises the program, after the exit has
// destroyed every static object.
__attribute__((destructor)) void lingerAtTheEnd()
{
    ::usleep(kLingerMs * 1000);
    const int left = workerThreadsRunning();
    if (left == 0)
        return;
    std::fprintf(stderr, "%d worker threads outlived the static objects\n", left);
    ::_exit(kThreadsLeftStatus);
}

// Once reached() holds, says so (the word) and does the step afterMs later.
void afterReaching(QObject* context, std::function<bool()> reached, const char* word, std::function<void()> step,
                   int afterMs)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, context, reached, word, step, afterMs] {
        if (!reached())
            return;
        poll->stop();
        std::printf("%s\n", word);
        std::fflush(stdout);
        QTimer::singleShot(afterMs, context, step);
    });
    poll->start(kPollMs);
}

void exitWhen(QObject* context, std::function<bool()> busy, int afterMs)
{
    afterReaching(context, busy, "busy", [] { std::exit(kExitStatus); }, afterMs);
}

instrumentWindow* newWindow(const QCommandLineParser& parser, const InstrumentWindowTiming& timing)
{
    registerFileHandlers();
    registerSdCardPage();
    registerDataViewContainer();
    registerInstrumentFamilies();
    auto* connection = new DeviceConnection;
    connection->connectionKind = CONNECTION_DIRECT_USB;
    connection->deviceClass = DEVICE_CLASS_INSTRUMENT;
    connection->baudRate = parser.value("baud").toInt();
    connection->portName = parser.value("port");
    connection->modelCode = parser.value("model");
    QDir().mkpath(gRepositoryFolder);
    return new instrumentWindow(nullptr, connection, gRepositoryFolder, nullptr, timing);
}

int openWindow(const QCommandLineParser& parser, int afterMs)
{
    instrumentWindow* window = newWindow(parser, InstrumentWindowTiming());
    auto* progress = window->findChild<QProgressBar*>(QStringLiteral("progressBar_ConnectProgress"));
    exitWhen(window, [progress] { return progress && progress->value() > 0; }, afterMs);
    return QApplication::exec();
}

InstrumentWindowTiming closingTiming(const QCommandLineParser& parser)
{
    InstrumentWindowTiming timing;
    if (parser.isSet("abandon-worker")) {
        timing.workerStopLimitMs = 0;
        timing.threadWaitMs = 0;
    }
    return timing;
}

int closeWindow(const QCommandLineParser& parser, int afterMs)
{
    instrumentWindow* window = newWindow(parser, closingTiming(parser));
    QObject::connect(window, &instrumentWindow::sig_dialogClosed, qApp, [](QMainWindow* closed, DeviceConnection*) {
        delete closed;
        std::printf("closed\n");
        std::fflush(stdout);
        qApp->quit();
    });
    auto* pages = window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    afterReaching(window, [pages] { return pages->currentIndex() != 0; }, "loaded", [window] { window->close(); },
                  afterMs);
    return QApplication::exec();
}

DataViewLocal* showDataViewer(const QCommandLineParser& parser)
{
    registerInstrumentFamilies();
    auto* window = new DataViewLocal(nullptr, parser.value("folder"));
    window->show();
    return window;
}

bool importing(DataViewLocal* window)
{
    return window->container()->importer()->isImporting();
}

int openDataViewer(const QCommandLineParser& parser, int afterMs)
{
    DataViewLocal* window = showDataViewer(parser);
    exitWhen(window, [window] { return importing(window); }, afterMs);
    return QApplication::exec();
}

// As the program ends a window's run: the workers of a window that goes once
// the event loop has returned get the end's limit, and the process ends by
// itself when one does not stop.
int closeDataViewer(const QCommandLineParser& parser, int afterMs)
{
    DataViewLocal* window = showDataViewer(parser);
    afterReaching(window, [window] { return importing(window); }, "busy", [window] { window->close(); }, afterMs);
    const int result = QApplication::exec();
    WorkerThread::processEnding(result);
    QElapsedTimer clock;
    clock.start();
    delete window;
    std::printf("closed in %lld ms\n", static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
    WorkerThread::stopAllOrEnd(result);
    return result;
}

// The first visible and enabled widget (or action) of that class and name in
// a visible window of the class.
template <class Widget>
Widget* shownIn(const char* windowClass, const QString& name = QString())
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->inherits(windowClass))
            continue;
        for (Widget* widget : window->findChildren<Widget*>(name)) {
            if (widget->isVisible() && widget->isEnabled())
                return widget;
        }
    }
    return nullptr;
}

// One step of a drive: the word it says, when it is reached and what it does.
struct DriveStep
{
    const char* word;
    std::function<bool()> reached;
    std::function<void()> step;
};

DriveStep clickStep(const char* windowClass, const char* button)
{
    return {"clicked", [=] { return shownIn<QAbstractButton>(windowClass, button) != nullptr; },
            [=] { shownIn<QAbstractButton>(windowClass, button)->click(); }};
}

DriveStep triggerStep(const char* windowClass, const char* action)
{
    return {"triggered", [=] { return shownIn<QAction>(windowClass, action) != nullptr; },
            [=] { shownIn<QAction>(windowClass, action)->trigger(); }};
}

DriveStep loginStep(const char* windowClass)
{
    return {"signing in", [=] { return shownIn<w_loginFrame>(windowClass) != nullptr; }, [=] {
                w_loginFrame* frame = shownIn<w_loginFrame>(windowClass);
                frame->setUsername(QStringLiteral("anna"));
                frame->setPassword(QStringLiteral("orchard 4"));
                frame->findChild<QAbstractButton*>(QStringLiteral("btn_Ok"))->click();
            }};
}

QList<DriveStep> driveSteps(const QByteArray& drive)
{
    if (drive == "signin")
        return {clickStep("DataViewLocal", "sql_btn_Connect"), loginStep("w_tevweblogin")};
    if (drive == "accounts")
        return {triggerStep("DeviceChooser", "actionCustomer_Account_Management"), loginStep("VoraMainWindow")};
    return {};
}

void driveInTurn(QList<DriveStep> steps)
{
    if (steps.isEmpty())
        return;
    const DriveStep first = steps.takeFirst();
    afterReaching(qApp, first.reached, first.word, [first, steps] {
        // The next step is awaited first: a step that opens a modal dialog
        // returns only once the dialog has closed.
        driveInTurn(steps);
        first.step();
    }, 0);
}

QByteArray heldName;
QByteArray driveName;

void startDrive()
{
    if (heldName.isEmpty())
        return;
    QList<DriveStep> steps = driveSteps(driveName);
    steps.append({"closing", [] { return fakeresolver::lookups(heldName) > 0; },
                  [] { QApplication::closeAllWindows(); }});
    // Once the program's event loop runs.
    QMetaObject::invokeMethod(qApp, [steps] { driveInTurn(steps); }, Qt::QueuedConnection);
}

// The program's entry with the rest of the arguments, the name held and the
// program driven from the moment its application object exists.
int runProgram(int argc, char* argv[])
{
    heldName = argv[2];
    driveName = argv[3];
    fakeresolver::holdFailing(heldName);
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 4, argv + argc);
    arguments.push_back(nullptr);
    return runProcess(int(arguments.size()) - 1, arguments.data());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDrive)

int main(int argc, char* argv[])
{
    if (argc >= 4 && std::strcmp(argv[1], "program") == 0)
        return runProgram(argc, argv);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("mode", "window, close, dataview or closeviewer");
    parser.addOptions({
        {"port", "Serial port of the instrument.", "path"},
        {"model", "Model code of the instrument.", "code", "0005"},
        {"baud", "Rate of the line.", "rate", "57600"},
        {"folder", "The data viewer's repository.", "path"},
        {"exit-after", "Milliseconds from busy to exit(), or from loaded to the close.", "ms", "20"},
        {"abandon-worker", "The closing window waits for its worker not at all."},
    });
    parser.process(app);
    initialiseDataFolders();
    const int afterMs = parser.value("exit-after").toInt();
    const QString mode = parser.positionalArguments().value(0);
    if (mode == "window")
        return openWindow(parser, afterMs);
    if (mode == "close")
        return closeWindow(parser, afterMs);
    if (mode == "dataview")
        return openDataViewer(parser, afterMs);
    if (mode == "closeviewer")
        return closeDataViewer(parser, afterMs);
    std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
    return 2;
}

#include "startmodes.h"

#include "Helper/globals.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Helper/utility.h"
#include "commandline.h"
#include "placeholderwindow.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QSharedMemory>
#include <cstdio>

namespace {
void writeOut(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

template <typename Window>
int runWindow(QApplication& app, Window* window)
{
    window->show();
    const int result = app.exec();
    delete window;
    return result;
}

int runGuiMode(int argc, char** argv, int mode)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    QApplication::setApplicationVersion(APPLICATION_VERSION);
    QApplication::setOrganizationName("Tevrand");
    QApplication::setWindowIcon(QIcon(":/new/icon/Resources/TEV.ico"));
    switch (mode) {
    case MODE_DATA_VIEW: return startApplicationDataView(app);
    case MODE_DEVICE_CONFIGURATION: return startApplicationDeviceConfiguration(app);
    default: return startApplication(app);
    }
}
} // namespace

int startApplication(QApplication& app)
{
    QSharedMemory segment;
    if (!claimPresenceSegment(segment, INSTRUMENT_APPLICATION_SEGMENT_KEY))
        return 0;
    const int result = runWindow(app, new PlaceholderWindow(QApplication::applicationName()));
    segment.detach();
    return result;
}

int startApplicationDataView(QApplication& app)
{
    QSharedMemory segment;
    const int claim = claimHandshakeSegment(segment, DATA_VIEW_SEGMENT_KEY);
    if (claim != 0)
        return claim;
    qDebug() << "Repository:" << gRepositoryFolder;
    auto* window = new PlaceholderWindow(QApplication::applicationName() + " - Data Viewer");
    auto* watcher = new SingleInstanceWatcher(&segment, window);
    QObject::connect(watcher, &SingleInstanceWatcher::raiseRequested, window, &PlaceholderWindow::bringToFront);
    QObject::connect(window, &PlaceholderWindow::closing, watcher, &SingleInstanceWatcher::markClosed);
    const int result = runWindow(app, window);
    segment.detach();
    return result;
}

int startApplicationDeviceConfiguration(QApplication& app)
{
    if (!IsAdministratorModeSet(gDataFolder + "TEVInstrumentConfiguration.txt"))
        return 0;
    QSharedMemory segment;
    const int claim = claimHandshakeSegment(segment, DEVICE_CONFIGURATION_SEGMENT_KEY);
    if (claim != 0)
        return claim;
    const int result = runWindow(app, new PlaceholderWindow(QApplication::applicationName() + " - Device Setup"));
    segment.detach();
    return result;
}

int startConsole(QCoreApplication&, const CommandLine&)
{
    writeOut("Error: console actions are not available in this build\r\n");
    return 1;
}

int runProcess(int argc, char** argv)
{
    initialiseDataFolders();
    // The workers of the GUI modes and of the console serve SD-card file
    // requests through the handlers this enters.
    registerFileHandlers();
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.finished) {
        writeOut(line.output);
        return 0;
    }
    if (line.mode == MODE_USAGE)
        return printUsage();
    if (line.mode == MODE_CONSOLE) {
        CommandLine console = line;
        if (console.action == ACTION_AUTO_DOWNLOAD && console.destination.isEmpty())
            console.destination = gRepositoryFolder;
        QCoreApplication app(argc, argv);
        return startConsole(app, console);
    }
    return runGuiMode(argc, argv, line.mode);
}

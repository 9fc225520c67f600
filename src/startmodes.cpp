#include "startmodes.h"

#include "autoactionhandler.h"
#include "dataviewlocal.h"
#include "dataviewregistration.h"
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Helper/globals.h"
#include "Helper/secretstore.h"
#include "Helper/terminationsignal.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentfamilies.h"
#include "commandline.h"
#include "devicechooser.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QSharedMemory>

namespace {
template <typename Window>
int runWindow(QApplication& app, Window* window)
{
    window->show();
    const int result = app.exec();
    // The window's workers are asked to stop as it goes; one that does not
    // stop within the end's limit ends the process there.
    WorkerThread::processEnding(result);
    delete window;
    return result;
}

int startGuiMode(QApplication& app, int mode)
{
    switch (mode) {
    case MODE_DATA_VIEW: return startApplicationDataView(app);
    case MODE_DEVICE_CONFIGURATION: return startApplicationDeviceConfiguration(app);
    default: return startApplication(app);
    }
}

int runGuiMode(int argc, char** argv, int mode)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    QApplication::setApplicationVersion(APPLICATION_VERSION);
    QApplication::setOrganizationName("Tevrand");
    QApplication::setWindowIcon(QIcon(":/new/icon/Resources/TEV.ico"));
    quitOnTerminationSignal(&app);
    // A secret typed into the settings file leaves it before anything else
    // reads the file.
    secretstore::moveSecretsOutOfSettings();
    const int result = startGuiMode(app, mode);
    // Windows still open when the event loop ended (the chooser's "Exit")
    // still have their workers running: they end while the application they
    // report to exists. One that does not stop would meet it destroyed.
    WorkerThread::stopAllOrEnd(result);
    return result;
}
} // namespace

int startApplication(QApplication& app)
{
    QSharedMemory segment;
    if (!claimPresenceSegment(segment, INSTRUMENT_APPLICATION_SEGMENT_KEY))
        return 0;
    auto* chooser = new DeviceChooser(nullptr);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, chooser, &DeviceChooser::applicationClosing);
    const int result = runWindow(app, chooser);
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
    // The window answers second starts through the segment itself.
    const int result = runWindow(app, new DataViewLocal(nullptr, gRepositoryFolder));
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
    const int result = runWindow(app, new instrumentConfigWindow(nullptr, QString()));
    segment.detach();
    return result;
}

int startConsole(QCoreApplication& app, const CommandLine& line)
{
    quitOnTerminationSignal(&app);
    autoActionHandler handler;
    QObject::connect(&handler, &autoActionHandler::complete, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    switch (line.action) {
    case ACTION_LIST_PORTS: handler.printPortList(); break;
    case ACTION_FIND_HUBS: handler.searchForKWD(line.portName); break;
    case ACTION_FIND_RADIO_INSTRUMENTS: handler.searchForRF(line.portName); break;
    case ACTION_AUTO_DOWNLOAD: handler.autoDownload(line.portName, line.destination, line.timeLimit); break;
    default: return 0;
    }
    const int result = app.exec();
    // Only the termination signal ends the loop before the action has ended.
    if (!handler.hasFinished()) {
        handler.stopUnfinished();
        return EXIT_STATUS_STOPPED;
    }
    // An action that could not do its work must not look like success to a
    // script.
    if (result == EXIT_STATUS_OK && !handler.succeeded())
        return EXIT_STATUS_NOT_DONE;
    return result;
}

int runProcess(int argc, char** argv)
{
    initialiseDataFolders();
    // The workers of the GUI modes and of the console serve SD-card file
    // requests through the handlers this enters.
    registerFileHandlers();
    // The instrument windows show the SD-card file page that this enters.
    registerSdCardPage();
    // The SD-card page shows the connected instrument's data file in this.
    registerDataViewContainer();
    // The instrument families: their command handlers and window pages.
    registerInstrumentFamilies();
    // The factory device setup's handler for the boards on the bench.
    registerDeviceSetupHandler();
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.refused) {
        writeToStandardOutput(line.output);
        return EXIT_STATUS_REFUSED;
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

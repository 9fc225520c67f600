// Opens one instrument window for a serial port, without the device chooser,
// so that the window can be tried and looked at against a simulated
// instrument (tools/instrument-sim):
//   instrument-window --port /dev/pts/3 [--model 0005] [--download]
// With --download the window shows its "Data" tab and downloads the
// instrument's main data file as soon as the page offers it, so that the
// data view shows the downloaded file.
// The program ends when the window has closed, or on SIGTERM as the program
// itself does: the window and its worker end before the process.
#include "Communications/deviceconnection.h"
#include "dataviewregistration.h"
#include "Helper/globals.h"
#include "Helper/terminationsignal.h"
#include "Helper/workerthread.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentfamilies.h"
#include "instrumentwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTextStream>

namespace {
constexpr qint32 DIRECT_BAUD = 57600;
constexpr int offerCheckMs = 200;

// Shows the Data tab and presses its "Download" once the page offers it.
void downloadWhenOffered(QMainWindow* window)
{
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer] {
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        auto* data = window->findChild<QWidget*>(QStringLiteral("tabData"));
        auto* download = window->findChild<QPushButton*>(QStringLiteral("conn_btn_Download"));
        if (!tabs || !data || !download || download->isHidden() || !download->isEnabled())
            return;
        tabs->setCurrentWidget(data);
        download->click();
        timer->stop();
    });
    timer->start(offerCheckMs);
}

// An instrument on a direct USB line, as discovery describes one.
void describeConnection(const QCommandLineParser& parser, DeviceConnection* connection)
{
    connection->connectionKind = CONNECTION_DIRECT_USB;
    connection->deviceClass = DEVICE_CLASS_INSTRUMENT;
    connection->baudRate = DIRECT_BAUD;
    connection->portName = parser.value("port");
    connection->modelCode = parser.value("model");
    connection->administrator = parser.isSet("administrator");
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    QApplication::setApplicationVersion(APPLICATION_VERSION);
    quitOnTerminationSignal(&app);
    QCommandLineParser parser;
    parser.setApplicationDescription("Opens the instrument window for one serial port.");
    parser.addHelpOption();
    parser.addOptions({
        {"port", "Serial port of the instrument (direct USB line).", "path"},
        {"model", "Model code of the instrument's application processor.", "code", "0005"},
        {"download", "Show the Data tab and download the instrument's data file."},
        {"administrator", "Offer the administrator controls, as the device chooser's check box does."},
    });
    parser.process(app);
    if (!parser.isSet("port")) {
        QTextStream(stderr) << parser.helpText();
        return 2;
    }

    initialiseDataFolders();
    // Downloads from the SD-card page land here.
    QDir().mkpath(gRepositoryFolder);
    registerFileHandlers();
    registerSdCardPage();
    registerDataViewContainer();
    registerInstrumentFamilies();
    DeviceConnection connection;
    describeConnection(parser, &connection);
    QPointer<instrumentWindow> window = new instrumentWindow(nullptr, &connection, gRepositoryFolder, nullptr);
    // The window asks to be maximised; without a window manager (a virtual
    // display) nobody does it, so it takes the screen itself.
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QObject::connect(window, &instrumentWindow::sig_dialogClosed, &app, [&app](QMainWindow* closed, DeviceConnection*) {
        delete closed;
        app.quit();
    });
    if (parser.isSet("download"))
        downloadWhenOffered(window);
    app.setQuitOnLastWindowClosed(false);
    const int result = app.exec();
    // After SIGTERM the window is still open: it ends its worker as it goes,
    // and a worker that does not stop within the end's limit ends the process
    // there, as in the program.
    WorkerThread::processEnding(result);
    delete window;
    WorkerThread::stopAllOrEnd(result);
    return result;
}

/*
 * Constructs the device chooser: the TCP/IP link and its close handshake, the remote-device panel,
 * the version labels and website link, the data folder with its "Data Files/" repository, the
 * options, the spinner, the tray icon and the update check. Options move between the controls and
 * the options store only through DeviceChooserOptions. They are read piece by piece at
 * construction and written whole from optionsFromControls when the window exits or closes.
 * Quitting always goes through the replaceable m_quitApplication. A close waits until the TCP/IP
 * manager has reported finished().
 */
#include "devicechooser.h"

#include "ui_devicechooser.h"

#include "DDComms/tcpiplinksettings.h"
#include "DDComms/tcpippacketmanager.h"
#include "Discovery/discovery_rf.h"
#include "Discovery/discovery_usb.h"
#include "Helper/globals.h"
#include "Helper/prompt.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/utility.h"
#include "Instruments/KLV/Widgets/w_klvbinfilemetadata.h"
#include "RemoteDevice/remotedevicechooser.h"
#include "SoftwareUpdate/softwareupdatecheck.h"
#include "devicechooseroptions.h"
#include "vora/voramainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMovie>
#include <QProcess>
#include <QStandardPaths>

namespace {
// The address behind the "Tevrand" label, a setting of the "general" group;
// without it the label is plain text.
const char* const WEBSITE_SETTING = "websiteurl";
const int TRAY_MESSAGE_MS = 10000;
} // namespace

// The order of steps matters. m_dataFolder is set before the options store reads the administrator
// file and the settings. readConfigXMLFile starts from optionsFromControls, so it sees what
// readSettings put into the controls. setUpUpdateCheck comes last because it reads the
// update-check action that readConfigXMLFile sets.
DeviceChooser::DeviceChooser(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::DeviceChooser)
    , m_windowFactories(defaultDeviceWindowFactories())
    , m_dataViewerProgram(QCoreApplication::applicationFilePath())
    , m_quitApplication([](int exitCode) { QCoreApplication::exit(exitCode); })
{
    // These registrations let signals that carry discovery object pointers be delivered through
    // queued connections.
    qRegisterMetaType<Discovery_USB*>("Discovery_USB*");
    qRegisterMetaType<Discovery_RF*>("Discovery_RF*");
    ui->setupUi(this);

    m_tcpIpManager = new TcpIpPacketManager(cTcpIpLinkSettings::host(), cTcpIpLinkSettings::port(), this);
    connect(m_tcpIpManager, &TcpIpPacketManager::finished, this, &DeviceChooser::handle_tcpIpManagerClosed);
    setUpRemoteDevices();
    setUpApplicationLabels();

    m_dataFolder = dataFolderPath();
    m_repositoryFolder = m_dataFolder + "Data Files/";
    qDebug() << "Repository:" << m_repositoryFolder;
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    QDir().mkpath(m_repositoryFolder);

    readAdministratorModeFile();
    readSettings();
    setUpDeviceTable();
    m_timerThread = new TimerControlThread(this);
    m_rfSearchNumber = newRfSearchNumber();
    setUpSpinner();
    setUpTrayIcon();
    readConfigXMLFile();
    setUpUpdateCheck();
}

DeviceChooser::~DeviceChooser()
{
    // No thread may outlive its owner: running discoveries end here, and so
    // do the device windows still open when the application ends.
    for (DiscoveryWorker* discovery : qAsConst(m_runningDiscoveries)) {
        // The worker is shut down before it is deleted, so its thread has ended before its object
        // is freed.
        discovery->shutDown();
        delete discovery;
    }
    m_runningDiscoveries.clear();
    for (const OpenDeviceWindow& open : qAsConst(m_deviceWindows))
        delete open.window.data();
    delete ui;
}

void DeviceChooser::setWindowFactory(DeviceWindowKind_t kind, DeviceWindowFactory factory)
{
    // insert replaces any earlier factory of the same kind, so a factory set here overrides the
    // default one for that kind.
    m_windowFactories.insert(kind, std::move(factory));
}

void DeviceChooser::setDiscoveryTimings(const DiscoveryTimings& timings)
{
    m_discoveryTimings = timings;
}

void DeviceChooser::setDataViewerProgram(const QString& program)
{
    m_dataViewerProgram = program;
}

void DeviceChooser::setApplicationQuit(std::function<void(int)> quit)
{
    m_quitApplication = std::move(quit);
}

void DeviceChooser::applicationClosing()
{
    qDebug() << "closing";
}

// --- construction -----------------------------------------------------------

void DeviceChooser::setUpRemoteDevices()
{
    m_remoteDevices = new RemoteDeviceChooser(this);
    ui->vLay_RemoteDeviceChooser->addWidget(m_remoteDevices);
}

void DeviceChooser::setUpApplicationLabels()
{
    ui->lblApplicationVersion->setText(APPLICATION_VERSION);
    ui->lblApplicationDate->setText(APPLICATION_RELEASE_DATE);
    const QString website = getGeneralSetting(WEBSITE_SETTING, QString()).trimmed();
    const QUrl url(website, QUrl::StrictMode);
    // Only a non-empty http or https address that parses in strict mode becomes a link. Anything
    // else leaves the label as plain text, so no markup from the setting is interpreted.
    if (!website.isEmpty() && url.isValid() && (url.scheme() == "https" || url.scheme() == "http")) {
        ui->label_4->setTextFormat(Qt::RichText);
        // The URL is HTML-escaped before it goes into the href, so quotes and angle brackets in it
        // cannot end the attribute.
        ui->label_4->setText(QString("<a href=\"%1\">Tevrand</a>").arg(url.toString().toHtmlEscaped()));
    } else {
        ui->label_4->setTextFormat(Qt::PlainText);
    }
}

void DeviceChooser::setUpSpinner()
{
    auto* movie = new QMovie(":/new/Images/Resources/rotatingIcon.gif", QByteArray(), this);
    ui->labelScanInProgress->setMovie(movie);
    movie->start();
    // The animation is started once and the label is then hidden; showing the label later shows an
    // animation that is already running.
    ui->labelScanInProgress->hide();
}

void DeviceChooser::setUpTrayIcon()
{
    // Platforms without a tray (the offscreen one, many Linux desktops) get
    // none; the window works the same.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    auto* trayMenu = new QMenu(this);
    // Both tray actions go through the same slots as the window, so the tray's "Quit" uses
    // m_quitApplication too.
    trayMenu->addAction(tr("Show Device Chooser"), this, &DeviceChooser::sl_ActionShow);
    trayMenu->addAction(tr("Quit"), this, &DeviceChooser::sl_ActionQuit);
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setContextMenu(trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &DeviceChooser::sl_trayIconActivated);
    m_trayIcon->setVisible(true);
}

void DeviceChooser::setUpUpdateCheck()
{
    m_updateCheck = new cSoftwareUpdateCheck(this);
    connect(m_updateCheck, &cSoftwareUpdateCheck::installerStarted, this, &DeviceChooser::handle_installerStarted);
    // An automatic check runs only when the option that readConfigXMLFile loaded is on; "Check for
    // update now" calls checkForUpdateNow separately.
    if (ui->actionAutomatically_check_for_updates->isChecked())
        m_updateCheck->checkForUpdate();
}

// --- options -----------------------------------------------------------------

void DeviceChooser::readAdministratorModeFile()
{
    DeviceChooserOptions options;
    // Only the box's visibility comes from the administrator file. The box always starts unchecked
    // here, and readSettings may check it afterwards.
    cDeviceChooserOptionsStore(m_dataFolder).readAdministratorModeFile(options);
    ui->chkAdministratorMode->setVisible(options.administratorModeAvailable);
    ui->chkAdministratorMode->setChecked(false);
    ui->pButton_RfTest->setVisible(true);
    ui->pButton_RfTest->setChecked(false);
}

void DeviceChooser::readSettings()
{
    DeviceChooserOptions options;
    cDeviceChooserOptionsStore(m_dataFolder).readSettings(options, this);
    ui->chkAdministratorMode->setChecked(options.administratorModeChecked);
    ui->chkRFAutoDiscover->setChecked(options.rfAutoDiscover);
    ui->chkRFDiscoveryMerge->setChecked(options.rfDiscoveryMerge);
}

void DeviceChooser::readConfigXMLFile()
{
    DeviceChooserOptions options = optionsFromControls();
    // The store is given the controls' current options as its starting point. Only the two menu
    // options are copied back afterwards.
    cDeviceChooserOptionsStore(m_dataFolder).readConfigXMLFile(options);
    ui->actionAutomatically_check_for_updates->setChecked(options.automaticUpdateCheck);
    ui->actionEnable_Debug_Messages->setChecked(options.debugMessages);
}

void DeviceChooser::writeConfigXMLFile()
{
    cDeviceChooserOptionsStore(m_dataFolder).writeConfigXMLFile(optionsFromControls());
}

void DeviceChooser::writeSettings()
{
    cDeviceChooserOptionsStore(m_dataFolder).writeSettings(optionsFromControls(), this);
}

DeviceChooserOptions DeviceChooser::optionsFromControls() const
{
    DeviceChooserOptions options;
    // isHidden is used rather than isVisible, so the answer does not depend on whether the window
    // has been shown yet; it is true only for an explicit hide.
    options.administratorModeAvailable = !ui->chkAdministratorMode->isHidden();
    options.administratorModeChecked = ui->chkAdministratorMode->isChecked();
    options.rfAutoDiscover = ui->chkRFAutoDiscover->isChecked();
    options.rfDiscoveryMerge = ui->chkRFDiscoveryMerge->isChecked();
    options.automaticUpdateCheck = ui->actionAutomatically_check_for_updates->isChecked();
    options.debugMessages = ui->actionEnable_Debug_Messages->isChecked();
    return options;
}

// --- menus -----------------------------------------------------------------

void DeviceChooser::on_actionExit_triggered()
{
    // Only the config file is written before quitting; the settings are written by closeEvent.
    writeConfigXMLFile();
    m_quitApplication(0);
}

void DeviceChooser::on_actionView_Data_Files_triggered()
{
    // The viewer is a process of its own and keeps running when the chooser
    // closes.
    QProcess process;
    process.setProgram(m_dataViewerProgram);
    process.setArguments({QStringLiteral("dataview")});
    // The process is started detached and is not waited for. On success, nothing more happens
    // here.
    if (process.startDetached())
        return;
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << process.errorString();
    // A failed start is logged with its error string, and the user is asked to try again.
    prompt::information(this, tr("Error"), tr("There was an error while starting data view. Please try again"));
}

void DeviceChooser::on_actionCustomer_Account_Management_triggered()
{
    // A new window each time; it deletes itself when closed.
    auto* window = new VoraMainWindow(this);
    window->show();
}

void DeviceChooser::on_actionRead_KLV_bin_File_triggered()
{
    const QString path =
        prompt::openFileName(this, tr("Open File"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                             tr("BIN Files (*.bin)"));
    // A cancelled dialog gives an empty name, and a name made only of whitespace is treated the
    // same way, so neither opens the metadata dialog.
    if (path.trimmed().isEmpty())
        return;
    auto* dialog = new w_klvBinFileMetadata(this, path);
    prompt::exec(dialog);
    // The dialog has run modally by this point; deleteLater frees it once control returns to the
    // event loop.
    dialog->deleteLater();
}

void DeviceChooser::on_actionCheck_for_update_now_triggered()
{
    m_updateCheck->checkForUpdateNow();
}

void DeviceChooser::handle_installerStarted()
{
    // The options are saved before the application quits, so the installer's start does not lose
    // them.
    writeConfigXMLFile();
    m_quitApplication(0);
}

// --- tray --------------------------------------------------------------------

void DeviceChooser::sl_ActionShow()
{
    // A minimised window is restored and raised, and a hidden one is shown. A window that is
    // visible and not minimised is left as it is.
    if (windowState() == Qt::WindowMinimized) {
        setWindowState(Qt::WindowActive);
        raise();
    } else if (isHidden()) {
        show();
    }
}

void DeviceChooser::sl_ActionQuit()
{
    m_quitApplication(0);
}

void DeviceChooser::sl_trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick) {
        sl_ActionShow();
    } else if (reason == QSystemTrayIcon::MiddleClick && m_trayIcon) {
        m_trayIcon->showMessage(tr("TEV Instrument"), tr("TEV Instrument Software, version: ") + APPLICATION_VERSION,
                                QSystemTrayIcon::Information, TRAY_MESSAGE_MS);
    }
}

// --- window events -------------------------------------------------------------

void DeviceChooser::keyPressEvent(QKeyEvent* event)
{
    // F5 rescans and F6 starts a manual radio search, but only while the scan button is enabled.
    if (ui->pButton_ScanDevices->isEnabled()) {
        if (event->key() == Qt::Key_F5)
            on_pButton_ScanDevices_clicked();
        else if (event->key() == Qt::Key_F6)
            rfDiscover(true);
    }
    // The event is ignored whether or not a key was handled, so it still propagates to the parent.
    event->ignore();
}

void DeviceChooser::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Column widths are recomputed only after the base class has applied the new size.
    setColumnWidths();
}

void DeviceChooser::closeEvent(QCloseEvent* event)
{
    // The link's thread must have ended before the window goes; until then
    // the close waits for the link's finished().
    if (!m_tcpIpManager->close()) {
        // A close that close() refuses is remembered, and handle_tcpIpManagerClosed calls close()
        // again once the link reports finished().
        m_closingRequested = true;
        event->ignore();
        return;
    }
    // The flag is cleared once the close goes ahead, so a later finished() does not start a second
    // close.
    m_closingRequested = false;
    // Both the config file and the preferences are written only when the close is accepted.
    writeConfigXMLFile();
    writeSettings();
    event->accept();
}

void DeviceChooser::handle_tcpIpManagerClosed()
{
    // Only a close that was refused earlier is retried. A finished() with no close pending is
    // ignored.
    if (m_closingRequested)
        close();
}

#ifndef TEV_DEVICECHOOSER_H
#define TEV_DEVICECHOOSER_H

#include "Discovery/discovereddevices.h"
#include "Discovery/discoveryworker.h"
#include "Helper/serialportlist.h"
#include "devicewindowfactories.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class DeviceConnection;
class Discovery_RF;
class Discovery_USB;
class QTableWidgetItem;
class RemoteDeviceChooser;
class TcpIpPacketManager;
class TimerControlThread;
class cSoftwareUpdateCheck;
struct DeviceChooserOptions;

namespace Ui {
class DeviceChooser;
}

// A radio device that an RF discovery reported, kept across searches so that
// the chooser can tell which of them the last search did not find again.
struct RfSearchRecord
{
    QString addressText;
    QString instrumentName;
    QString unitSerial;
    bool seen = false;
};

// The first window of the instrument application: it searches the serial
// ports and the radio modems behind them, lists what it finds in the device
// table and opens one device window per connected device (an instrument
// window, or the radio signal test in "RF Test Mode"). A row stands for one
// entry of the discovered-device list and is found by its "COM Port" and
// "Address" texts; rows of devices reached by radio carry their modem's
// port, so marking a port busy covers the modem and everything behind it.
//
// The window also keeps the chooser's options, checks for software updates,
// owns the countdown service of the radio discovery and the TLS link to the
// maker's server, which it closes before the window may close.
class DeviceChooser : public QMainWindow
{
    Q_OBJECT

public:
    explicit DeviceChooser(QWidget* parent = nullptr);
    ~DeviceChooser() override;

    // The window built for a device row of the given kind; an empty factory
    // makes that kind unavailable.
    void setWindowFactory(DeviceWindowKind_t kind, DeviceWindowFactory factory);
    // How long the discovery workers of the next searches wait and ask.
    void setDiscoveryTimings(const DiscoveryTimings& timings);
    // The program started with "dataview" for "View Data Files"; this
    // program by default.
    void setDataViewerProgram(const QString& program);
    // Ends the application with an exit code ("Exit", the tray's "Quit", a
    // started installer); QCoreApplication::exit by default.
    void setApplicationQuit(std::function<void(int)> quit);

    TcpIpPacketManager* tcpIpManager() const { return m_tcpIpManager; }
    RemoteDeviceChooser* remoteDevices() const { return m_remoteDevices; }
    bool isRfTestCapable() const { return m_rfTestCapable; }
    int rfSearchNumber() const { return m_rfSearchNumber; }
    // One line per radio device of the history that the last RF discovery
    // did not find, in history order; empty when none is missing.
    QString missingDevicesText() const;

public slots:
    // Connected to the application's aboutToQuit().
    void applicationClosing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_actionExit_triggered();
    void on_actionView_Data_Files_triggered();
    void on_actionRead_KLV_bin_File_triggered();
    void on_actionCustomer_Account_Management_triggered();
    void on_actionCheck_for_update_now_triggered();
    void on_pButton_ScanDevices_clicked();
    void on_pButton_RFDiscover_clicked();
    void on_pButton_Connect_clicked();
    void TableCellDoubleClicked(int row, int column);

    void rfDiscover(bool manual);
    void StartRFDiscovery(QString Port);
    void NewDiscoveryObject(int NumOfObjects);
    void DiscoveryFinished_USB(Discovery_USB* object);
    void DiscoveryFinished_RF(Discovery_RF* object);

    void UpdateDeviceTableColumn(DeviceConnection* connection, QString Column, QString Value);
    void SetRowIcon(DeviceConnection* connection);
    void MainWindowClosed(QMainWindow* sender, DeviceConnection* Connection);

    void sl_ActionShow();
    void sl_ActionQuit();
    void sl_trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void handle_tcpIpManagerClosed();
    void handle_installerStarted();

private:
    // The columns of the device table.
    enum TableColumn_t {
        COLUMN_ICON = 0,
        COLUMN_PORT,
        COLUMN_ADDRESS,
        COLUMN_DEVICE_TYPE,
        COLUMN_UNIT_SERIAL,
        COLUMN_INSTRUMENT_NAME,
        COLUMN_LAST_CONNECTED,
        COLUMN_LAST_DISCONNECTED,
        COLUMN_COUNT
    };
    static const QStringList& columnHeaders();

    // Construction.
    void setUpApplicationLabels();
    void setUpDeviceTable();
    void setUpSpinner();
    void setUpTrayIcon();
    void setUpUpdateCheck();
    void setUpRemoteDevices();

    // Options (the files and preferences of the options store).
    void readAdministratorModeFile();
    void readSettings();
    void readConfigXMLFile();
    void writeConfigXMLFile();
    void writeSettings();
    DeviceChooserOptions optionsFromControls() const;

    // The device table. Callers of findConnection, markPortBusy and
    // setPortInUse hold the discovered-device list's lock; the other
    // operations take it themselves when they need it.
    int findConnection(const QString& address, const QString& port);
    int findConnectionByPort(const QString& port);
    int findRowByPort(const QString& port) const;
    int findRowOfConnection(const DeviceConnection* connection) const;
    void removeConnectionRows(const DeviceConnection* connection);
    void markPortBusy(const QString& port);
    void markPortFree(const QString& port);
    void setPortInUse(const QString& port, bool inUse);
    void setRowBackground(int row, const QColor& colour);
    void setColumnWidths();
    void enableDiscoveryControls();
    // Rows of devices reached through a port (by radio) follow the port's
    // own row; the new row takes its place in the rows' order.
    int addRow(const QString& port, const QString& address, bool throughPort);
    int placeOfNewRow(const QString& port, const QString& address, bool throughPort) const;
    bool isThroughPortRow(int row) const;
    QString cellText(int row, int column) const;
    QTableWidgetItem* cell(int row, int column);

    // Connecting.
    void connectRow(int row);
    void connectToDevice(int row);
    void startRfTest(int row);
    void testTypedAddress(const QString& port);
    DeviceConnection* connectionAtRow(int row);
    void reportMissingWindow(DeviceWindowKind_t kind);
    void openDeviceWindow(DeviceWindowKind_t kind, DeviceConnection* connection);
    void releaseConnection(DeviceConnection* connection);
    bool hasOpenWindow(const DeviceConnection* connection) const;

    // Discovery.
    static int newRfSearchNumber();
    QList<SerialPortDescription> getSupportedPorts();
    void removeIdleConnections();
    void removeConnectionsWhere(const std::function<bool(const DeviceConnection*)>& goes);
    void StartDiscovery(const SerialPortDescription& port);
    void launchDiscovery(DiscoveryWorker* discovery);
    void endDiscovery(DiscoveryWorker* discovery);
    bool takeOverDuplicateRadioEntry(int* index);
    void showNewConnection(DeviceConnection* connection);
    void showIdentifiedConnection(DeviceConnection* connection);
    void showUnidentifiedConnection(DeviceConnection* connection);
    void removeRfDevices();
    void recordRfSighting(const QString& address, const QString& name, const QString& unitSerial);
    void reportMissingDevices();
    void updateDeviceCounter();
    void setControlsBusy(const QString& heading);
    void setControlsIdle();

    Ui::DeviceChooser* ui;
    QString m_repositoryFolder;
    QString m_dataFolder;
    discoveredDevices m_devices;
    TimerControlThread* m_timerThread = nullptr;
    int m_rfSearchNumber = 0;
    QSystemTrayIcon* m_trayIcon = nullptr;
    bool m_rfTestCapable = false;
    cSoftwareUpdateCheck* m_updateCheck = nullptr;
    QList<RfSearchRecord> m_rfSearchHistory;
    int m_runningUsbDiscoveries = 0;
    TcpIpPacketManager* m_tcpIpManager = nullptr;
    RemoteDeviceChooser* m_remoteDevices = nullptr; // child, in the "Ruvor Odo Link" tab
    bool m_closingRequested = false;

    QList<DiscoveryWorker*> m_runningDiscoveries;
    DiscoveryTimings m_discoveryTimings;
    QMap<int, DeviceWindowFactory> m_windowFactories;
    // The device windows open now, with the record each one was opened for.
    struct OpenDeviceWindow
    {
        QPointer<QMainWindow> window;
        const DeviceConnection* connection;
    };
    QList<OpenDeviceWindow> m_deviceWindows;
    QString m_dataViewerProgram;
    std::function<void(int)> m_quitApplication;
};

#endif

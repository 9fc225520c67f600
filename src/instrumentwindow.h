#ifndef TEV_INSTRUMENTWINDOW_H
#define TEV_INSTRUMENTWINDOW_H

#include "Communications/communicationshandler.h"
#include "Communications/deviceconnection.h"
#include "instrumentwindowfamilies.h"
#include "instrumentwindowstatus.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class QLabel;
class CustomStatusBarControl;
class QCloseEvent;
class QThread;
class PromptWithdrawal;
class QTimer;
class StatusBarItem;
class ThreadReaper;
class WorkerThread;
class TimerControlThread;
class c_Instrument;

namespace Ui {
class instrumentWindow;
}

// The waits of one window. The defaults are the program's; tests shorten them.
struct InstrumentWindowTiming
{
    int timerTickMs = 1000; // the countdown service's tick
    CommsTiming comms;      // the communications worker's waits
    // How long a stopped worker may take to report that it has finished
    // before the window lets it go anyway.
    int workerStopLimitMs = 15000;
    // How long the window waits for the worker's thread to end.
    int threadWaitMs = 5000;
};

// The main window of one connected instrument. It owns the instrument record
// and runs the instrument's communications worker on a thread of its own
// (none for a remote instrument, whose configuration arrives through the web
// service), shows the instrument's status in the status bar, hosts the
// family's pages, the SD-card file page and the information page, and passes
// the worker's request completions on to the pages by the request's signal
// number: 1 the file page, 2 the data tab, 3 the configuration pages, 4 the
// window itself.
//
// Closing runs in stages: in the middle of a configuration write the user is
// asked first; the pages finish their work, the worker is stopped (it first
// closes what a write in hand opened on the device, within its wind-up
// limit) and its thread ended, and only then the window closes and emits
// sig_dialogClosed; its receiver deletes the window. That may happen inside
// the nested event loop of a question the window or a page is asking: every
// prompt therefore goes with the window (Helper/prompt.h), and code that goes
// on after a prompt first checks that its object still exists.
class instrumentWindow : public QMainWindow
{
    Q_OBJECT
public:
    // remote: the web service of a remote instrument (connection kind 3),
    // not owned; null for local connections. It has the signals
    // instrumentReady(QJsonObject), downloadProgress(qlonglong,qlonglong) and
    // configurationUpdated(bool,int), and the slot addInstrumentRequest(),
    // which takes over every request the pages queue.
    instrumentWindow(QWidget* parent, DeviceConnection* connection, QString repository, QObject* remote,
                     const InstrumentWindowTiming& timing = InstrumentWindowTiming());
    ~instrumentWindow() override;

    c_Instrument* instrument() const { return m_instrument; }
    DeviceConnection* connection() const { return m_connection; }
    CustomStatusBarControl* statusBarControl() const { return m_statusBarControl; }
    // The SD-card file page wired to this window, for a family that places
    // it itself (the hub's configuration tab); nullptr when this build has
    // none. progressSource has sig_ch_fileDownloadProgressChanged(double).
    QWidget* makeSdCardPage(bool embedDataView, QObject* progressSource);
    // For the hub's page building: whether a loaded hub gets the
    // attached-sensors tab, and its page; the window inserts and wires it
    // after a load.
    void setAttachedSensorsSupport(const std::function<bool(const HubPageContext&)>& hasAttachedSensors,
                                   const std::function<QWidget*(const HubPageContext&)>& createAttachedSensors);

signals:
    void sig_dialogClosed(QMainWindow* sender, DeviceConnection* connection);
    void sig_configurationLoaded();
    void sig_datarequestCompleted(bool OK, int Request);
    void sig_configurationUpdated(bool OK, int Request);
    void sig_filerequestCompleted(bool OK, int Request);
    void sig_connectionClosing();
    // The window stops its worker to close; what runs on it ends now.
    void sig_workerStopping();

public slots:
    void connectionStatusChanged(bool status);
    void commsThreadFinished();
    void hubCommsThreadFinished();
    void closeEvent(QCloseEvent* event) override;
    void sl_commsRequestHandled(int RequestType, int Request, bool OK, int RequestSignal, QString Message);
    void sl_closeConnection(bool OK, QString Message);
    void sl_connectionClosingPlaceHolder();
    void sl_measurementProgressUpdated(QString mProgress, QString mProgressColor, QString nMeasurement,
                                       QString nMeasurementColor);
    void sl_UpdateActionButton(QString text, bool enabled);
    void sl_loadConfigurationProgressChanged(QString message, double progress);
    void sl_downloadInProgress(bool started);
    void sl_ChangeActiveTab(int newTab);
    void sl_generalValuesLoaded();
    void sl_updateStatusBar();
    void handle_instrumentReady(QJsonObject instrumentAsJson);
    void handle_downloadProgress(qlonglong received, qlonglong total);
    void sl_HubLoaded();

private slots:
    void on_actionDisconnect_triggered();
    void on_btnCancelConnect_clicked();
    void on_actionDownload_Data_File_triggered();
    void on_actionGet_List_Of_Files_triggered();
    void on_pushButton_clicked();
    void onTimeAndDateMouseClick();
    void onInformationLabelMouseClick();
    void on_btn_InstrumentPowerDown_clicked();
    void sl_workerStopOverdue();
    void withdrawWriteQuestionOnceWriteEnded();

private:
    // Construction.
    void setUpForm();
    void createInstrument(const QString& repository);
    void startCountdownService();
    void createCommsWorker();
    void createHubWorker();
    void setUpRemoteWindow();
    void showMainScreen();
    void showStatusText(QLabel* label, const QString& text, const QString& colour);
    void connectRemote();
    bool isThisInstrument(const QJsonObject& instrumentAsJson) const;
    // The firmware a load or an extract told is kept by unit serial; a remote
    // instrument's extract that tells none takes the one kept.
    void rememberLoadedFirmware();
    void carryKnownFirmware();
    bool isRemote() const;
    int deviceType();
    // At a connection to a device whose last configuration write did not
    // finish, the user is told.
    void tellOfUnfinishedWrite();

    // Pages (instrumentwindow_pages.cpp).
    void createSdCardPage(bool embedDataView, QObject* progressSource);
    void createInformationPage();
    void buildPages();
    void buildFamilyPages(const InstrumentWindowFamily& family);
    void createFamilyRecordsAndChannels(const InstrumentWindowFamily& family);
    void connectFamilyPages(const InstrumentWindowFamily& family, const FamilyPageContext& context);
    void buildHubPages();
    void buildPlainPages();
    void showUnavailable(QWidget* tab, const QString& text);
    void connectClosingToPlaceholder();
    QWidget* tabPage(int tab) const;
    HubPageContext hubContext();

    // Status bar (instrumentwindow_status.cpp).
    void createStatusBarItems();
    void refreshPowerItems(const PowerReadings& readings);
    void refreshRadioSignalItem(int reading);
    void updateDeviceInformationItem();

    // Connection and own requests.
    void updateTitleAndIcon();
    void runRegionalSettingsCheck();
    void handleOwnRequest(int request, bool ok);

    // Closing.
    bool hasWorker() const;
    bool writeRunning() const;
    void askAboutClosingDuringWrite();
    void requestWorkerStop();
    void stopWorker();
    void workerEnded();
    void releaseWorker();
    void askAboutDisconnection();

    Ui::instrumentWindow* ui;
    DeviceConnection* m_connection; // not owned
    c_Instrument* m_instrument;     // owned
    CommunicationsHandler* m_commsWorker = nullptr;
    QObject* m_hubWorker = nullptr;
    QObject* m_hubStateMachine = nullptr;
    HubWindowSupport m_hubSupport;
    // No parent: a thread that outlives the bounded wait is handed to a
    // reaper instead of being destroyed while it runs.
    WorkerThread* m_commsThread;
    QPointer<ThreadReaper> m_reaper;
    CustomStatusBarControl* m_statusBarControl = nullptr;
    StatusBarItem* m_deviceInformationItem = nullptr;
    StatusBarItem* m_internalBatteryItem = nullptr;
    StatusBarItem* m_externalSupplyItem = nullptr;
    StatusBarItem* m_sdCardItem = nullptr;
    StatusBarItem* m_timeAndDateItem = nullptr;
    StatusBarItem* m_radioSignalItem = nullptr;
    RadioSignalHistory m_radioSignalHistory;
    TimerControlThread* m_timers = nullptr; // owned
    QTimer* m_stopGuard;
    bool m_userClosing = false;
    bool m_closeAllowed = false;
    bool m_askingAboutWrite = false;       // the question is queued or open
    PromptWithdrawal* m_writeQuestion = nullptr; // while the question is open
    bool m_closeDuringWriteAgreed = false; // for the next close
    QObject* m_remote; // not owned
    InstrumentWindowTiming m_timing;
};

#endif

#ifndef TEV_DEVICESETUP_INSTRUMENTCONFIGWINDOW_H
#define TEV_DEVICESETUP_INSTRUMENTCONFIGWINDOW_H

#include "Communications/communicationshandler.h"

#include <QMainWindow>
#include <QString>

#include <functional>

class DeviceConnection;
class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QRect;
class QScrollArea;
class QThread;
class QTimer;
class TimerControlThread;
class c_Instrument;
class deviceConfiguration;

namespace Ui {
class instrumentConfigWindow;
}

// The window of the factory device setup. It lists the serial ports of the
// supported USB bridges, opens one at a time as a factory connection (device
// type 1) whose worker runs on a thread of its own, and shows the unit's
// communication board (GCB) and application board (APP) on five pages:
// serial numbering and the battery, switch-mode, radio and GWN channel
// calibrations. The board record (deviceConfiguration) is the instrument
// record's edited configuration; the window reads and writes it only under
// the instrument record's data lock, and hands work to the worker only as
// queued requests. The factory handler's progress lines go to a colour-coded
// log.
class instrumentConfigWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit instrumentConfigWindow(QWidget* parent = nullptr, QString unused = QString());
    ~instrumentConfigWindow() override;

    // For tests: the waits of the workers this window starts.
    void setCommsTiming(const CommsTiming& timing) { m_commsTiming = timing; }
    c_Instrument* instrument() const { return m_instrument; }
    bool isConnectionOpen() const { return m_commsWorker != nullptr; }
    // Grows the window to show its controls whole, without scrolling, as far
    // as the room (a screen's free area) allows, and keeps it within the
    // room. The window opens so on its screen.
    void showControlsWithin(const QRect& room);

    // The log keeps this many lines.
    static constexpr int LOG_LINE_LIMIT = 1000;

public slots:
    void addToOutputLog(QString text);
    void connectionStatusChanged(bool status);
    void sl_commsThreadFinished();
    void sl_commsRequestHandled(int RequestType, int Request, bool OK, int RequestSignal, QString Message);
    void sl_generalValuesRefreshed();
    void sl_requestProgressChanged(int request, QString message, double progress);
    void sl_loadConfigurationProgressChanged(QString message, double progress);
    void sl_RequestProgressChanged(int Request, QString message, double progress);
    void portScanningTimerHandler();
    void autoCloseWindowTimerHandler();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    // Frame
    void on_listOfPorts_currentRowChanged(int currentRow);
    void on_btn_SerialPortDisconnect_clicked();
    void on_btn_PageSerialNumbering_clicked();
    void on_btn_PageGCBBatteryMeasurementCalibration_clicked();
    void on_btn_PageGCBSwitchmodeCalibration_clicked();
    void on_btn_PageGCBRFCalibration_clicked();
    void on_btn_PageGWNCalibration_clicked();

    // Serial numbering page
    void on_cmb_SN_UnitSerialPrefix_currentTextChanged(const QString& text);
    void on_spin_SN_UnitSerialYear_valueChanged(int value);
    void on_spin_SN_UnitSerialMonth_valueChanged(int value);
    void on_spin_SN_UnitSerialNumber_valueChanged(int value);
    void on_btn_SN_UnitSerialSetCurrentYear_clicked();
    void on_btn_SN_UnitSerialSetCurrentMonth_clicked();
    void on_txt_SN_UnitSerialGenerated_textChanged(const QString& text);
    void on_btn_SN_UnitSerialToggleManualEntry_clicked();
    void on_btn_SN_UnitSerialUpdate_clicked();
    void on_txt_SN_NewGCBSerial_textChanged(const QString& text);
    void on_txt_SN_NewAPPSerial_textChanged(const QString& text);
    void on_btn_SN_GCBSerialUpdate_clicked();
    void on_btn_SN_APPSerialUpdate_clicked();
    void on_btn_SN_GCBRefresh_clicked();
    void on_btn_SN_APPRefresh_clicked();
    void on_btn_SN_UpdateDateTime_clicked();
    void on_btn_SN_APPConfiguration_clicked();
    void on_btn_SN_UpdateBoardConfiguration_clicked();
    void on_btn_SN_RefreshAll_clicked();
    void on_btn_SN_ClearLog_clicked();

    // GWN calibration page
    void on_btn_GWNCAL_SingeEndedMode_clicked();
    void on_btn_GWNCAL_DifferentialMode_clicked();
    void on_btn_GWNCAL_StopCalibration_clicked();
    void on_btn_GWNCAL_SaveCalibration_clicked();
    void on_btn_GWNCAL_EraseCalibration_clicked();
    void on_btn_GWNCAL_point1Capture_clicked();
    void on_btn_GWNCAL_clearCalibrationPoint_clicked();
    void on_btn_GWNCAL_clearAllCalibrationPoints_clicked();
    void on_btn_GWNCAL_Calculate_clicked();

    // Switch-mode page
    void on_btn_SWCAL_SetVOut_clicked();
    void on_btn_SWCAL_SetMaxOutput_clicked();
    void on_btn_SWCAL_SetuAVal_clicked();
    void on_btn_SWCAL_uAPlusPlus_clicked();
    void on_btn_SWCAL_uAPlus_clicked();
    void on_btn_SWCAL_uAMinus_clicked();
    void on_btn_SWCAL_uAMinusMinus_clicked();
    void on_btn_SWCAL_SaveCalibration_clicked();
    void on_btn_SWCAL_RefreshCalibrationValues_clicked();

    // Radio frequency page
    void on_btn_RFCAL_ToggleBroadcastMode_clicked();
    void on_btn_RFCAL_RefreshFrequencySettings_clicked();
    void on_btn_RFCAL_OfsetPlusPlus_clicked();
    void on_btn_RFCAL_OfsetPlus_clicked();
    void on_btn_RFCAL_OfsetMinus_clicked();
    void on_btn_RFCAL_OfsetMinsMinus_clicked();
    void on_btn_RFCAL_ChangeFrequencySetting_clicked();
    void on_btn_RFCAL_SaveFrequencySettings_clicked();
    void on_btn_RFCAL_CalculateFrequencyAdjustment_clicked();

    // Battery page
    void on_btn_BATTCAL_ClearCalibration_clicked();
    void on_btn_BATTCAL_CalculateCalibrationValue_clicked();
    void on_btn_BATTCAL_SendCalibrationValue_clicked();
    void on_btn_BATTCAL_SaveCalibrationValue_clicked();
    void on_btn_BATTTempCAL_ClearCalibration_clicked();
    void on_btn_BATTTempCAL_CalculateCalibrationValue_clicked();
    void on_btn_BATTTempCAL_SendCalibrationValue_clicked();
    void on_btn_BATTTempCAL_SaveCalibrationValue_clicked();

private:
    // Frame
    void readPreferences();
    void writePreferences();
    void addHeadingShadows();
    void keepLogEndInView();
    QList<QWidget*> unitControls() const;
    void showPage(QWidget* page);
    void openDevicePort(const QString& portName);
    void connectWorker();
    void endWorker();
    void enablePageOfRequest(int request, bool ok);
    void reportEndedConnection(const QString& portName, bool hadConnected);
    bool handleFocusShortcut(int key);
    bool handleClipboardShortcut(int key);
    bool handleSerialShortcut(int key);
    bool handleBatteryAndRadioShortcut(int key);
    void copyRecordValue(const std::function<QString(const c_Instrument&, const deviceConfiguration&)>& text);
    void focusField(QLineEdit* field);

    // Records, under the data lock. edit() and read() do nothing without a
    // connection; read() then gives the default value.
    void edit(const std::function<void(c_Instrument&, deviceConfiguration&)>& change) { visit(change); }
    template <typename T>
    T read(const std::function<T(const c_Instrument&, const deviceConfiguration&)>& get, T fallback = T()) const
    {
        T value = fallback;
        visit([&value, &get](c_Instrument& instrument, deviceConfiguration& record) { value = get(instrument, record); });
        return value;
    }
    void visit(const std::function<void(c_Instrument&, deviceConfiguration&)>& use) const;
    // Queues a factory request (or another type) and disables the given page
    // or frame until it has finished.
    void queueRequest(int request, QWidget* busy, int signal = 0, int type = -1);

    // Page display
    void resetDisplay(bool clearLog);
    void resetCalibrationPages();
    void refreshGcbDetails();
    void refreshAppDetails();
    void refreshUnitSerialMatch();
    void refreshPowerAndClock();
    void refreshGwnCalibrationStatus();
    void refreshGwnCalibrationCoefficients();
    void refreshGwnCalibrationPoints();
    void refreshRfCalibration();
    void refreshSwitchmodeCalibration();
    void refreshBatteryCalibration();

    // Serial numbering page
    void updateUnitSerialPrefix();
    void updateUnitSerialYear();
    void updateUnitSerialMonth();
    void updateGeneratedUnitSerial();
    void toggleUnitSerialManualEntry();
    void refreshUnitSerialPrefixList();
    void normaliseBoardSerialField(QLineEdit* field);
    void sendBoardSerial(QLineEdit* field, bool toApp);

    // Calibration pages
    void startGwnCalibration(int request);
    bool readTypedValue(QLineEdit* field, float* value, const QString& title, const QString& text);
    void stepMicroamps(double step);
    void stepRfOffset(int step);
    void sendRfOffset(double offset);
    void calculateBatteryFactor();
    void calculateTemperatureOffset();

    Ui::instrumentConfigWindow* ui;
    c_Instrument* m_instrument = nullptr;
    CommunicationsHandler* m_commsWorker = nullptr;
    QThread* m_commsThread = nullptr;
    DeviceConnection* m_connection = nullptr;
    deviceConfiguration* m_record = nullptr;
    TimerControlThread* m_countdown = nullptr;
    QTimer* m_portScanTimer = nullptr;
    QScrollArea* m_scrolling = nullptr;
    CommsTiming m_commsTiming;
    bool closeRequested = false;
    // Of the open connection: whether the window asked its worker to stop,
    // and whether the unit answered the load.
    bool m_stopAsked = false;
    bool m_unitConnected = false;
    // Whether the log is shown to its end.
    bool m_logAtEnd = true;
};

#endif

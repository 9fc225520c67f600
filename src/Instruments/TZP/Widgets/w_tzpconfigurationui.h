#ifndef TEV_INSTRUMENTS_TZP_WIDGETS_W_TZPCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_TZP_WIDGETS_W_TZPCONFIGURATIONUI_H

#include <QFrame>
#include <QStringList>

class QComboBox;
class TZPConfiguration;
class c_Instrument;

namespace Ui {
class w_TZPConfigurationUI;
}

// The psychrometer's configuration page: five tool-box pages (measurement,
// calibration, diagnostics, SD-card logging, view options) showing the
// read-back record; Update checks the open page, copies it into the edited
// record and asks the instrument to write it (a remote instrument gets every
// page in one request). sig_Action: 0 view options stored, 1 start a
// calibration, 9 open the head test.
class w_TZPConfigurationUI : public QFrame
{
    Q_OBJECT
public:
    enum Page_t {
        PAGE_MEASUREMENT = 0,
        PAGE_CALIBRATION = 1,
        PAGE_DIAGNOSTICS = 2,
        PAGE_LOGGING = 3,
        PAGE_VIEW_OPTIONS = 4
    };

    w_TZPConfigurationUI(QWidget* parent, c_Instrument* instrument);
    ~w_TZPConfigurationUI() override;

signals:
    void sig_Action(int Action, QString Message);
    void sig_ChangeMainWindowTab(int Tab);
    void sig_ConfigurationUpdateBox(QString Title, QString Message);

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
    void sl_ChangePage(int page);
    void sl_ConfigurationUpdateBox(QString Title, QString Message);
    void sl_Action(int Action, QString Message);

private slots:
    void on_cmb_ChamberHeatingDuration_currentTextChanged(QString text);
    void on_chk_ChamberHeating_AlwaysAllowed_clicked();
    void on_btnUpdate_clicked();
    void on_btnUndoChanges_clicked();
    void on_btnLoadDefaults_clicked();
    void on_btn_TemperatureCorectionDefaults_clicked();
    void on_chk_LiveLoggingDisabled_toggled(bool checked);
    void on_nud_LiveLoggingInterval_valueChanged(int value);
    void on_cmb_MeasurementMode_currentTextChanged(QString text);
    void on_btn_SuspendAndTimeDelay_clicked();
    void on_btn_LaunchCalibration_clicked();
    void on_toolBox_currentChanged(int index);
    void on_btn_LaunchAutoTest_clicked();

private:
    bool isRemote() const;
    // The callers hold the data lock.
    void showPage(int page, bool announce);
    void showMeasurement(bool announce);
    void showCalibration(bool announce);
    void showDiagnostics(bool announce);
    void showLogging(bool announce);
    void updateChamberHeatingControls();
    // Checks a page and copies it into the edited record; the failed
    // fields' lines are added to errors.
    void copyPage(int page, QStringList* errors);
    void copyMeasurement(QStringList* errors);
    void copyDiagnostics(QStringList* errors);
    // The edited record takes the instrument's reported settings.
    void startFromReadBack();
    QString loggingOptions() const;
    void queueRequest(int request);
    static void showCombo(QComboBox* box, const QStringList& options, int value);
    int comboValue(QComboBox* box, const QStringList& options) const;

    Ui::w_TZPConfigurationUI* ui;
    c_Instrument* m_instrument;
    TZPConfiguration* m_readBack;
    TZPConfiguration* m_edited;
    QStringList m_measurementModes;
    QStringList m_coolingTimes;
    QStringList m_waitingTimes;
    QStringList m_chamberHeatingDurations;
    QStringList m_warmingDurations;
    QStringList m_warmingWaits;
};

#endif

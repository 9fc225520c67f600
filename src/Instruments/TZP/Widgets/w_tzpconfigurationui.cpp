/*
 * Edits the instrument's settings on toolbox pages for measurement, calibration, diagnostics, SD
 * logging and view options. Each combo is filled from "value;;label" lists. The show methods copy
 * the read-back configuration into the controls, and the copy methods check the controls and write
 * the edited configuration. Update then queues that page's write request, and configurationUpdated
 * re-enables the toolbox and reports the outcome. Over a remote connection every page is merged
 * into a single write-all request, the Live mode is not offered, and the calibration and view
 * pages are disabled. The show and copy methods expect the caller to hold the instrument's data
 * mutex. Message boxes are raised through a queued signal.
 */
#include "Instruments/TZP/Widgets/w_tzpconfigurationui.h"

#include "ui_w_tzpconfigurationui.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpcommands.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Widgets/instrumentpagehelpers.h"
#include "Widgets/w_instrumenttimedelayandsuspenddialog.h"

#include <QMutexLocker>

namespace {
const QString CR_LF = QStringLiteral("\r\n");

// These are the three button captions for one toolbox page.
struct PageTexts
{
    const char* loadDefaults;
    const char* undo;
    const char* update;
};

// The rows follow the page numbers from measurement to view options, because
// on_toolBox_currentChanged indexes this array by page.
const PageTexts PAGE_TEXTS[] = {
    {"Load Measurement Option Defaults", "Undo Measurement Option Changes", "Update Measurement Option Changes"},
    {"Load Calibration Defaults", "Undo Calibration Changes", "Update Calibration Changes"},
    {"Load Diagnostics Defaults", "Undo Diagnostics Changes", "Update Diagnostics Changes"},
    {"Load SD Logging Defaults", "Undo SD Logging Changes", "Update SD Logging Changes"},
    {"Load View Options Defaults", "Undo View Options Changes", "Update View Options Changes"}};

QString headSerialStatusText(int status)
{
    switch (status) {
    case TZP_HEAD_OK: return "Calibration file was loaded OK";
    case TZP_HEAD_NO_CARD: return "Calibration file was not loaded - SD card not present";
    case TZP_HEAD_NO_FILE: return "Calibration file was not loaded - calibration file not found on SD card";
    default: return "Calibration file load status unknown";
    }
}
} // namespace

w_TZPConfigurationUI::w_TZPConfigurationUI(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_TZPConfigurationUI)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<TZPConfiguration>())
    , m_edited(instrument->editedConfigurationAs<TZPConfiguration>())
{
    ui->setupUi(this);
    // Each entry is "value;;label": the value goes to the instrument and the label is shown, so
    // "10;;10 minutes" stores 10. The cooling and waiting values below are in milliseconds, as
    // their labels show.
    m_measurementModes = QStringList{"0;;Manual",          "10;;10 minutes",     "15;;15 minutes",
                                     "20;;20 minutes",     "30;;30 minutes",     "60;;1 hour"};
    // Live mode, stored as 250, is offered only on non-remote connections.
    if (!isRemote())
        m_measurementModes << "250;;Live";
    m_coolingTimes = QStringList{"5000;;5 seconds",   "8000;;8 seconds",   "10000;;10 seconds",
                                 "20000;;20 seconds", "30000;;30 seconds", "40000;;40 seconds",
                                 "50000;;50 seconds", "60000;;60 seconds", "65000;;65 seconds"};
    m_waitingTimes = QStringList{"1000;;1 second",  "2000;;2 seconds",   "3000;;3 seconds",  "4000;;4 seconds",
                                 "5000;;5 seconds", "6000;;6 seconds",   "10000;;10 seconds", "15000;;15 seconds"};
    m_chamberHeatingDurations = QStringList{"0;;Disabled",       "15;;15 seconds", "30;;30 seconds", "45;;45 seconds",
                                            "60;;60 seconds",    "90;;90 seconds", "120;;120 seconds"};
    m_warmingDurations = QStringList{"0;;Disabled", "1;;1 second", "5;;5 seconds", "10;;10 seconds"};
    m_warmingWaits = QStringList{"15;;15 seconds", "30;;30 seconds", "60;;60 seconds"};
    fillComboBox(ui->cmb_MeasurementMode, &m_measurementModes);
    fillComboBox(ui->cmb_CoolingTime, &m_coolingTimes);
    fillComboBox(ui->cmb_WaitingTimeAfterCooling, &m_waitingTimes);
    fillComboBox(ui->cmb_ChamberHeatingDuration, &m_chamberHeatingDurations);
    fillComboBox(ui->cmb_PeltierWarmingDuration, &m_warmingDurations);
    fillComboBox(ui->cmb_PeltierWarmingWait, &m_warmingWaits);
    ui->toolBox->setCurrentIndex(PAGE_MEASUREMENT);
    // The handler is called directly, because setCurrentIndex emits nothing when the index does
    // not change and the captions would stay unset.
    on_toolBox_currentChanged(PAGE_MEASUREMENT);
    // The show methods emit this while the data mutex is held. Queued delivery opens the modal box
    // only after the current slot has returned.
    connect(this, &w_TZPConfigurationUI::sig_ConfigurationUpdateBox, this,
            &w_TZPConfigurationUI::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    if (isRemote()) {
        // Remote connections cannot calibrate, change view options or load defaults.
        ui->btn_LaunchCalibration->setEnabled(false);
        ui->toolBox->setItemEnabled(PAGE_CALIBRATION, false);
        ui->toolBox->setItemEnabled(PAGE_VIEW_OPTIONS, false);
        ui->btnLoadDefaults->hide();
    }
}

w_TZPConfigurationUI::~w_TZPConfigurationUI()
{
    delete ui;
}

bool w_TZPConfigurationUI::isRemote() const
{
    // The connection is read under the lock.
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

// --- showing values ---

void w_TZPConfigurationUI::showCombo(QComboBox* box, const QStringList& options, int value)
{
    // The value is turned into its label and the label is looked up in the box. A value that is
    // not in the list, or not in the box, leaves the current selection unchanged.
    const QString label = getComboBoxEntryText(&options, value, QString());
    const int index = box->findText(label);
    if (!label.isEmpty() && index >= 0)
        box->setCurrentIndex(index);
}

int w_TZPConfigurationUI::comboValue(QComboBox* box, const QStringList& options) const
{
    // Text that matches no entry gives -1, which the copy methods treat as invalid.
    return getComboBoxEntryValue(&options, box->currentText(), -1);
}

// The view options page has no show method here. configurationLoaded sets its checkbox directly.
void w_TZPConfigurationUI::showPage(int page, bool announce)
{
    switch (page) {
    case PAGE_MEASUREMENT: showMeasurement(announce); break;
    case PAGE_CALIBRATION: showCalibration(announce); break;
    case PAGE_DIAGNOSTICS: showDiagnostics(announce); break;
    case PAGE_LOGGING: showLogging(announce); break;
    default: break;
    }
}

void w_TZPConfigurationUI::showMeasurement(bool announce)
{
    // The caller must hold the data mutex and ensure that m_readBack is not null.
    const TZPConfiguration& r = *m_readBack;
    showCombo(ui->cmb_MeasurementMode, m_measurementModes, r.measurementInterval);
    ui->nud_LiveLoggingInterval->setValue(r.liveLoggingInterval);
    ui->frame_LiveLoggingInterval->setVisible(r.measurementInterval == TZP_LIVE_MODE);
    showCombo(ui->cmb_CoolingTime, m_coolingTimes, r.coolingTime);
    showCombo(ui->cmb_WaitingTimeAfterCooling, m_waitingTimes, r.waitingTime);
    showCombo(ui->cmb_ChamberHeatingDuration, m_chamberHeatingDurations, r.chamberHeatingDuration);
    // Heating is treated as always allowed when the from and to times are equal, for example both
    // 00:00.
    ui->chk_ChamberHeating_AlwaysAllowed->setChecked(r.chamberHeatingFrom == r.chamberHeatingTo);
    // Invalid times are shown as midnight.
    ui->tEdit_ChamberHeatingFrom->setTime(r.chamberHeatingFrom.isValid() ? r.chamberHeatingFrom : QTime(0, 0));
    ui->tEdit_ChamberHeatingTo->setTime(r.chamberHeatingTo.isValid() ? r.chamberHeatingTo : QTime(0, 0));
    // After the times, so that "Always Allowed" shows them as 00:00:00.
    updateChamberHeatingControls();
    if (announce)
        emit sig_ConfigurationUpdateBox("Update Successful", "Measurement options update applied OK");
}

void w_TZPConfigurationUI::showCalibration(bool announce)
{
    const TZPConfiguration& r = *m_readBack;
    ui->txt_HeadSerialNumber->setText(r.headSerialNumber);
    ui->lbl_CurrentCalibrationSerialNumber->setText(r.calibrationSerialNumber);
    ui->lbl_CurrentCalibrationComment->setText(r.calibrationComment);
    ui->lbl_CurrentIntercept->setText(GetLocaleStringFromDouble(double(r.intercept), 3));
    ui->lbl_CurrentSlope->setText(GetLocaleStringFromDouble(double(r.slope), 3));
    if (announce) {
        emit sig_ConfigurationUpdateBox("Update Successful", "Calibration options update applied OK" + CR_LF + CR_LF
                                                                 + headSerialStatusText(r.headSerialStatus));
    }
}

void w_TZPConfigurationUI::showDiagnostics(bool announce)
{
    const TZPConfiguration& r = *m_readBack;
    // The auto-test launcher is shown only over an administrator connection.
    const bool administrator = m_instrument->connection && m_instrument->connection->administrator;
    ui->label_AutoTZPTest->setVisible(administrator);
    ui->btn_LaunchAutoTest->setVisible(administrator);
    // The temperature correction constants appear only when the firmware number reaches
    // TZP_TEMPERATURE_CORRECTION_FIRMWARE.
    const bool correction = m_instrument->information.comFirmwareNumber >= TZP_TEMPERATURE_CORRECTION_FIRMWARE;
    ui->frame_TemperatureCorrectionConstants->setVisible(correction);
    if (correction) {
        ui->txt_TempCorrC1->setText(GetLocaleStringFromDouble(double(r.temperatureCorrectionC1), 4));
        ui->txt_TempCorrC2->setText(GetLocaleStringFromDouble(double(r.temperatureCorrectionC2), 4));
    }
    showCombo(ui->cmb_PeltierWarmingDuration, m_warmingDurations, r.warmingDuration);
    showCombo(ui->cmb_PeltierWarmingWait, m_warmingWaits, r.warmingWait);
    if (announce)
        emit sig_ConfigurationUpdateBox("Update Successful", "Diagnostic options update applied OK");
}

void w_TZPConfigurationUI::showLogging(bool announce)
{
    const QString& options = m_readBack->sdLoggingOptions;
    // Character positions 1 to 7 of the options string map to the seven checkboxes, and position 0
    // is not read. For example, "10110000" checks only wet bulb and chamber temperature. A
    // position past the end gives an empty string and an unchecked box.
    const auto bit = [&options](int position) { return options.mid(position, 1) == QLatin1String("1"); };
    ui->chk_Log_DT->setChecked(bit(1));
    ui->chk_Log_WetBulb->setChecked(bit(2));
    ui->chk_Log_ChamberTemperature->setChecked(bit(3));
    ui->chk_log_DiagnosticMeasurements->setChecked(bit(4));
    ui->chk_Log_BatteryVoltage->setChecked(bit(5));
    ui->chk_Log_RawData->setChecked(bit(6));
    ui->chk_Log_ExternalSupplyPresence->setChecked(bit(7));
    if (announce)
        emit sig_ConfigurationUpdateBox("Update Successful", "Logging options update applied OK");
}

void w_TZPConfigurationUI::configurationLoaded()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Without a read-back configuration the controls keep whatever they show.
    if (!m_readBack)
        return;
    for (int page = PAGE_MEASUREMENT; page <= PAGE_LOGGING; ++page)
        showPage(page, false);
    ui->chk_ViewOptions_ShowDiagnosticMeasurements->setChecked(m_readBack->showDiagnostics);
}

// --- controls ---

void w_TZPConfigurationUI::on_cmb_MeasurementMode_currentTextChanged(QString text)
{
    // The live logging interval is shown only when the chosen entry's value is TZP_LIVE_MODE.
    ui->frame_LiveLoggingInterval->setVisible(getComboBoxEntryValue(&m_measurementModes, text, -1) == TZP_LIVE_MODE);
}

void w_TZPConfigurationUI::on_chk_LiveLoggingDisabled_toggled(bool checked)
{
    // Checking the box sets the interval to 0, and an interval of 0 checks the box. Unchecking
    // does not change the interval.
    if (checked)
        ui->nud_LiveLoggingInterval->setValue(0);
}

void w_TZPConfigurationUI::on_nud_LiveLoggingInterval_valueChanged(int value)
{
    if (value == 0)
        ui->chk_LiveLoggingDisabled->setChecked(true);
}

void w_TZPConfigurationUI::on_cmb_ChamberHeatingDuration_currentTextChanged(QString)
{
    updateChamberHeatingControls();
}

void w_TZPConfigurationUI::on_chk_ChamberHeating_AlwaysAllowed_clicked()
{
    updateChamberHeatingControls();
}

void w_TZPConfigurationUI::updateChamberHeatingControls()
{
    // A duration value of 0, the "Disabled" entry, disables the time range and the checkbox.
    const bool disabled = comboValue(ui->cmb_ChamberHeatingDuration, m_chamberHeatingDurations) == 0;
    if (disabled) {
        ui->tEdit_ChamberHeatingFrom->setEnabled(false);
        ui->tEdit_ChamberHeatingTo->setEnabled(false);
        ui->chk_ChamberHeating_AlwaysAllowed->setEnabled(false);
        return;
    }
    ui->chk_ChamberHeating_AlwaysAllowed->setEnabled(true);
    const bool always = ui->chk_ChamberHeating_AlwaysAllowed->isChecked();
    ui->tEdit_ChamberHeatingFrom->setEnabled(!always);
    ui->tEdit_ChamberHeatingTo->setEnabled(!always);
    // Forcing both times to 00:00 makes them equal, which showMeasurement reads back as always
    // allowed.
    if (always) {
        ui->tEdit_ChamberHeatingFrom->setTime(QTime(0, 0));
        ui->tEdit_ChamberHeatingTo->setTime(QTime(0, 0));
    }
}

void w_TZPConfigurationUI::on_toolBox_currentChanged(int index)
{
    // Any index outside the page range, including -1, leaves the captions unchanged.
    if (index < 0 || index > PAGE_VIEW_OPTIONS)
        return;
    ui->btnLoadDefaults->setText(PAGE_TEXTS[index].loadDefaults);
    ui->btnUndoChanges->setText(PAGE_TEXTS[index].undo);
    // Over a remote connection the Update button keeps its own caption.
    if (!isRemote())
        ui->btnUpdate->setText(PAGE_TEXTS[index].update);
}

void w_TZPConfigurationUI::sl_ChangePage(int page)
{
    if (page >= PAGE_MEASUREMENT && page <= PAGE_VIEW_OPTIONS)
        ui->toolBox->setCurrentIndex(page);
}

void w_TZPConfigurationUI::sl_Action(int Action, QString)
{
    // Only actions 5 to 8 are handled. Action minus five is the page number, so 5 shows page 0.
    if (Action < 5 || Action > 8)
        return;
    QMutexLocker locker(m_instrument->dataMutex());
    if (m_readBack)
        showPage(Action - 5, false);
}

void w_TZPConfigurationUI::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

// --- checking and sending ---

void w_TZPConfigurationUI::copyPage(int page, QStringList* errors)
{
    switch (page) {
    case PAGE_MEASUREMENT: copyMeasurement(errors); break;
    // The calibration page sends only the head serial number.
    case PAGE_CALIBRATION: m_edited->headSerialNumber = ui->txt_HeadSerialNumber->text().trimmed(); break;
    case PAGE_DIAGNOSTICS: copyDiagnostics(errors); break;
    case PAGE_LOGGING: m_edited->sdLoggingOptions = loggingOptions(); break;
    case PAGE_VIEW_OPTIONS:
        // The view option is written into the read-back configuration itself, and no instrument
        // request follows.
        m_readBack->showDiagnostics = ui->chk_ViewOptions_ShowDiagnosticMeasurements->isChecked();
        break;
    default: break;
    }
}

void w_TZPConfigurationUI::copyMeasurement(QStringList* errors)
{
    TZPConfiguration& e = *m_edited;
    // Each invalid combo adds its error line, and each valid one is written. A page can therefore
    // leave some fields updated even when it reports errors.
    const struct
    {
        QComboBox* box;
        const QStringList* options;
        qint32* field;
        const char* error;
    } fields[] = {{ui->cmb_MeasurementMode, &m_measurementModes, &e.measurementInterval,
                   "* Measurement interval value is invalid "},
                  {ui->cmb_CoolingTime, &m_coolingTimes, &e.coolingTime, "* Cooling time value is invalid "},
                  {ui->cmb_WaitingTimeAfterCooling, &m_waitingTimes, &e.waitingTime, "* Waiting value is invalid "},
                  {ui->cmb_ChamberHeatingDuration, &m_chamberHeatingDurations, &e.chamberHeatingDuration,
                   "* Chamber warming duration value is invalid "}};
    for (const auto& f : fields) {
        const int value = comboValue(f.box, *f.options);
        if (value < 0)
            errors->append(QString(f.error) + CR_LF);
        else
            *f.field = value;
    }
    // The live logging interval is kept only in live mode and is 0 otherwise.
    e.liveLoggingInterval = e.measurementInterval == TZP_LIVE_MODE ? ui->nud_LiveLoggingInterval->value() : 0;
    e.chamberHeatingAlwaysAllowed = ui->chk_ChamberHeating_AlwaysAllowed->isChecked();
    // When heating is always allowed, the from and to times already in the edited configuration
    // are left as they are.
    if (!e.chamberHeatingAlwaysAllowed) {
        e.chamberHeatingFrom = ui->tEdit_ChamberHeatingFrom->time();
        e.chamberHeatingTo = ui->tEdit_ChamberHeatingTo->time();
    }
}

void w_TZPConfigurationUI::copyDiagnostics(QStringList* errors)
{
    TZPConfiguration& e = *m_edited;
    // The constants go out only to firmware that knows them, which is when
    // their frame is offered.
    if (!ui->frame_TemperatureCorrectionConstants->isHidden()) {
        bool ok = false;
        const double c1 = GetDoubleFromLocaleString(ui->txt_TempCorrC1->text().trimmed(), &ok);
        if (ok)
            e.temperatureCorrectionC1 = float(c1);
        else
            errors->append("* C1 value is invalid " + CR_LF);
        const double c2 = GetDoubleFromLocaleString(ui->txt_TempCorrC2->text().trimmed(), &ok);
        if (ok)
            e.temperatureCorrectionC2 = float(c2);
        else
            errors->append("* C2 value is invalid " + CR_LF);
    }
    const int duration = comboValue(ui->cmb_PeltierWarmingDuration, m_warmingDurations);
    if (duration < 0)
        errors->append("* Warming Duration value is invalid " + CR_LF);
    else
        e.warmingDuration = duration;
    const int wait = comboValue(ui->cmb_PeltierWarmingWait, m_warmingWaits);
    if (wait < 0)
        errors->append("* Warming Wait value is invalid " + CR_LF);
    else
        e.warmingWait = wait;
}

// This copies every field that the pages write, so a write-all starts from what the instrument
// reported.
void w_TZPConfigurationUI::startFromReadBack()
{
    const TZPConfiguration& r = *m_readBack;
    TZPConfiguration& e = *m_edited;
    e.measurementInterval = r.measurementInterval;
    e.liveLoggingInterval = r.liveLoggingInterval;
    e.coolingTime = r.coolingTime;
    e.waitingTime = r.waitingTime;
    e.chamberHeatingDuration = r.chamberHeatingDuration;
    e.chamberHeatingFrom = r.chamberHeatingFrom;
    e.chamberHeatingTo = r.chamberHeatingTo;
    e.headSerialNumber = r.headSerialNumber;
    e.temperatureCorrectionC1 = r.temperatureCorrectionC1;
    e.temperatureCorrectionC2 = r.temperatureCorrectionC2;
    e.warmingDuration = r.warmingDuration;
    e.warmingWait = r.warmingWait;
    e.sdLoggingOptions = r.sdLoggingOptions;
}

QString w_TZPConfigurationUI::loggingOptions() const
{
    // The string starts with a fixed "1" and then holds one character per checkbox, in
    // showLogging's order. With only DT and raw data checked it is "11000010".
    QString text = "1";
    for (const QCheckBox* box : {ui->chk_Log_DT, ui->chk_Log_WetBulb, ui->chk_Log_ChamberTemperature,
                                 ui->chk_log_DiagnosticMeasurements, ui->chk_Log_BatteryVoltage, ui->chk_Log_RawData,
                                 ui->chk_Log_ExternalSupplyPresence})
        text += box->isChecked() ? "1" : "0";
    return text;
}

void w_TZPConfigurationUI::queueRequest(int request)
{
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    // The toolbox stays disabled until configurationUpdated runs for the request.
    ui->toolBox->setEnabled(false);
}

void w_TZPConfigurationUI::on_btnUpdate_clicked()
{
    QStringList errors;
    if (isRemote()) {
        // Every page goes in one request, sent even when an entry failed its
        // check; such a field then carries what the instrument reported, so
        // nothing that failed is ever sent.
        {
            QMutexLocker locker(m_instrument->dataMutex());
            startFromReadBack();
            for (int page = PAGE_MEASUREMENT; page <= PAGE_LOGGING; ++page)
                copyPage(page, &errors);
        }
        if (!errors.isEmpty())
            configurationupdate::showErrors(this, errors);
        queueRequest(TZP_REQUEST_WRITE_ALL);
        return;
    }
    const int page = ui->toolBox->currentIndex();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        copyPage(page, &errors);
    }
    // On a local connection any error stops the send, and the edited configuration keeps only the
    // fields that passed.
    if (!errors.isEmpty()) {
        configurationupdate::showErrors(this, errors);
        return;
    }
    switch (page) {
    case PAGE_MEASUREMENT: queueRequest(TZP_REQUEST_WRITE_MEASUREMENT); break;
    case PAGE_CALIBRATION: queueRequest(TZP_REQUEST_WRITE_HEAD_SERIAL); break;
    case PAGE_DIAGNOSTICS: queueRequest(TZP_REQUEST_WRITE_DIAGNOSTICS); break;
    case PAGE_LOGGING: queueRequest(TZP_REQUEST_WRITE_SD_LOGGING); break;
    case PAGE_VIEW_OPTIONS:
        // View options send nothing. Update returns to the first main window tab instead.
        emit sig_Action(0, QString());
        emit sig_ChangeMainWindowTab(0);
        break;
    default: break;
    }
}

void w_TZPConfigurationUI::configurationUpdated(bool OK, int Request)
{
    ui->toolBox->setEnabled(true);
    // A remote write-all reports through the remote texts and, on failure, resets every page to
    // the read-back values.
    if (isRemote() && Request == TZP_REQUEST_WRITE_ALL) {
        if (OK) {
            emit sig_ConfigurationUpdateBox("Update Successful", configurationupdate::remoteSuccessText());
            return;
        }
        emit sig_ConfigurationUpdateBox("Update Failed", configurationupdate::remoteFailureText());
        QMutexLocker locker(m_instrument->dataMutex());
        for (int page = PAGE_MEASUREMENT; page <= PAGE_LOGGING; ++page)
            showPage(page, false);
        return;
    }
    if (OK) {
        QMutexLocker locker(m_instrument->dataMutex());
        // A local success shows the new read-back values of the current page, and the true flag
        // brings up that page's success box.
        showPage(ui->toolBox->currentIndex(), true);
        return;
    }
    configurationupdate::showFailure(this);
}

void w_TZPConfigurationUI::on_btnUndoChanges_clicked()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Undo only redisplays the read-back values, and nothing is sent.
    showPage(ui->toolBox->currentIndex(), false);
}

void w_TZPConfigurationUI::on_btnLoadDefaults_clicked()
{
    // Defaults load only on the calibration page. On the other pages the button does nothing.
    if (ui->toolBox->currentIndex() != PAGE_CALIBRATION)
        return;
    const QMessageBox::StandardButton answer = prompt::information(
        this, "Calibration Defaults",
        "Loading defaults will overwrite your current calibration. Do you wish to continue?",
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // This fixed default line is written without history rows because writeHistory is false.
        m_edited->slope = -3.8f;
        m_edited->intercept = 1.0f;
        m_edited->calibrationComment = "Default Loaded By User";
        m_edited->writeHistory = false;
    }
    queueRequest(TZP_REQUEST_WRITE_CALIBRATION);
}

void w_TZPConfigurationUI::on_btn_TemperatureCorectionDefaults_clicked()
{
    // The defaults only fill the fields. They are sent when the diagnostics page is updated.
    ui->txt_TempCorrC1->setText("0.0270");
    ui->txt_TempCorrC2->setText("0.3250");
    prompt::information(this, "Temperature Correction Defaults",
                        "Default temperature correction factors have been entered. To apply them to the instrument, "
                        "press the Update Diagnostics Options button");
}

void w_TZPConfigurationUI::on_btn_SuspendAndTimeDelay_clicked()
{
    w_InstrumentTimeDelayAndSuspendDialog dialog(this, m_instrument, 0);
    prompt::exec(&dialog);
}

void w_TZPConfigurationUI::on_btn_LaunchCalibration_clicked()
{
    // The first main window tab is shown before action 1 starts the calibration there.
    emit sig_ChangeMainWindowTab(0);
    emit sig_Action(1, QString());
}

void w_TZPConfigurationUI::on_btn_LaunchAutoTest_clicked()
{
    emit sig_ChangeMainWindowTab(0);
    // Action 9 opens the head test on the first main window tab.
    emit sig_Action(9, QString());
}

/*
 * Fills the gauge's three configuration pages from the read-back record, and copies the open page
 * into the edited record when Update is pressed. Both records belong to the instrument and are
 * read or written under its data lock. The display routines run from configurationLoaded and,
 * after a successful write, from configurationUpdated. Each calibration field remembers the text
 * it showed together with the float behind it, so a field left untouched writes back the exact
 * value rather than its rounded text. Behind a hub, Update saves the measurement and logging
 * options through keepRemoteLoggerSettings; otherwise only the open page is saved and one write
 * request is queued.
 */
#include "Instruments/ZOLT/Widgets/w_zoltconfigurationui.h"

#include "ui_w_zoltconfigurationui.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/GWN/Widgets/loggerpages.h"
#include "Instruments/ZOLT/Comms/chzolt.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <QMutexLocker>

namespace {
// Digits passed to the float formatter for each calibration field. The shown text can hold fewer
// digits than the float, which is why m_shownCalibration keeps the float itself.
constexpr int SHOWN_DIGITS = 4;

// The 22 calibration values in the order of their fields; Record is the
// record, constant or not.
template <typename Record>
auto calibrationValues(Record& record) -> QVector<decltype(&record.d1Slope)>
{
    // The order must match calibrationFields() index for index, because the two vectors are walked
    // together by position.
    QVector<decltype(&record.d1Slope)> values{&record.d1Slope, &record.d1Offset, &record.d2Slope, &record.d2Offset};
    for (auto& value : record.d1Coefficients)
        values << &value;
    for (auto& value : record.d2Coefficients)
        values << &value;
    return values << &record.startingStemDiameter << &record.startingBarkDepth;
}

// A typed value is read as the page writes numbers (a point, no groups),
// then in the user's own number format; text that is neither is 0.
float typedValue(const QString& text)
{
    // The C locale reads a point as the decimal separator. Rejecting group separators makes "1,5"
    // fail here rather than being misread as 15, so it falls through to the user's locale, where
    // the comma may be the decimal point.
    QLocale shown = QLocale::c();
    shown.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const float value = shown.toFloat(text.trimmed(), &ok);
    return ok ? value : GetFloatFromLocaleStringOrDefault(text.trimmed(), 0);
}
} // namespace

// m_readBack and m_edited are taken once and may be null. The slots and Update check them before
// any use.
w_ZOLTConfigurationUI::w_ZOLTConfigurationUI(QWidget* parent, c_Instrument* instrument)
    : QWidget(parent)
    , ui(new Ui::w_ZOLTConfigurationUI)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<ZOLTConfiguration>())
    , m_edited(instrument->editedConfigurationAs<ZOLTConfiguration>())
{
    ui->setupUi(this);
    {
        // The connection kind is read once under the lock and stays fixed for the page's life,
        // which also fixes the mode list and the Update path.
        QMutexLocker locker(m_instrument->dataMutex());
        m_remote = m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
    }
    // Queued, so the message box opens after configurationUpdated has returned and re-enabled the
    // page, not from inside the signal that delivered the result.
    connect(this, &w_ZOLTConfigurationUI::sig_ConfigurationUpdateBox, this,
            &w_ZOLTConfigurationUI::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    ui->toolBox->setCurrentWidget(ui->page_MeasurementOptions);
}

w_ZOLTConfigurationUI::~w_ZOLTConfigurationUI()
{
    delete ui;
}

QVector<QLineEdit*> w_ZOLTConfigurationUI::calibrationFields() const
{
    return {ui->txt_d1_slope, ui->txt_d1_offset, ui->txt_d2_slope, ui->txt_d2_offset, ui->txt_d1_a0, ui->txt_d1_a1,
            ui->txt_d1_a2,    ui->txt_d1_a3,     ui->txt_d1_a4,    ui->txt_d1_a5,     ui->txt_d1_a6, ui->txt_d1_a7,
            ui->txt_d2_a0,    ui->txt_d2_a1,     ui->txt_d2_a2,    ui->txt_d2_a3,     ui->txt_d2_a4, ui->txt_d2_a5,
            ui->txt_d2_a6,    ui->txt_d2_a7,     ui->txt_StartingStemDiameter, ui->txt_StartingBarkDepth};
}

// --- read-back record to the pages ---

void w_ZOLTConfigurationUI::UpdateMeasurementOptionsDisplay()
{
    // The mode list depends on m_remote, so it is rebuilt before the read-back interval is
    // selected in it.
    fillLoggerMeasurementModes(ui->cmb_MeasurementMode, m_remote);
    setComboBoxSelectionData(ui->cmb_MeasurementMode, m_readBack->measurementInterval, QStringLiteral("Unknown"));
    // Outside live mode the frame is hidden, and its spin box may hold a stale value.
    // SaveMeasurementOptions ignores that value and writes 0.
    const bool live = m_readBack->measurementInterval == LOGGER_LIVE_MODE;
    ui->frame_LiveLoggingInterval->setVisible(live);
    if (live) {
        ui->nud_LiveLoggingInterval->setValue(m_readBack->liveLoggingInterval);
        // A live interval of 0 is shown as the disabled check.
        ui->chk_LiveLoggingDisabled->setChecked(m_readBack->liveLoggingInterval == 0);
    }
    showLoggerSampling(*m_readBack, {ui->nud_SettlingTime, ui->nud_AveragePoints, ui->nud_AveragePointTiming});
}

void w_ZOLTConfigurationUI::UpdateCalibrationDisplay()
{
    if (m_readBack->fitModel == ZOLT_LINEAR_FIT)
        ui->rdb_LinearFit->setChecked(true);
    else if (m_readBack->fitModel == ZOLT_POLYNOMIAL_FIT)
        ui->rdb_PolynomialFit->setChecked(true);
    const QVector<QLineEdit*> fields = calibrationFields();
    // The const cast selects the const instantiation, so displaying gets read-only pointers into
    // the read-back record.
    const QVector<const float*> values = calibrationValues(*static_cast<const ZOLTConfiguration*>(m_readBack));
    // Rebuilt on every display, so the remembered texts always match what the fields now show.
    m_shownCalibration.clear();
    for (int i = 0; i < fields.size(); ++i) {
        const QString text = GetStringFromFloatFormat(*values.at(i), SHOWN_DIGITS, 'G');
        fields.at(i)->setText(text);
        m_shownCalibration << qMakePair(text, *values.at(i));
    }
}

void w_ZOLTConfigurationUI::UpdateLoggingOptionsDisplay()
{
    showLoggerLogging(*m_readBack, {ui->chk_LogRawMilivoltData, ui->chk_LogInternalBatteryInformation,
                                    ui->chk_LogExternalSupplyInformation});
}

// --- the pages to the edited record ---

void w_ZOLTConfigurationUI::SaveMeasurementOptions()
{
    // 0 is the fallback when the combo has no selected data.
    m_edited->measurementInterval = getComboBoxSelectionData(ui->cmb_MeasurementMode, 0);
    m_edited->liveLoggingInterval =
        m_edited->measurementInterval == LOGGER_LIVE_MODE ? ui->nud_LiveLoggingInterval->value() : 0;
    saveLoggerSampling({ui->nud_SettlingTime, ui->nud_AveragePoints, ui->nud_AveragePointTiming}, m_edited);
}

void w_ZOLTConfigurationUI::SaveCalibrationValues()
{
    // Any state other than polynomial is saved as linear, including neither button checked, which
    // the display leaves when the fit model is unknown.
    m_edited->fitModel = ui->rdb_PolynomialFit->isChecked() ? ZOLT_POLYNOMIAL_FIT : ZOLT_LINEAR_FIT;
    const QVector<QLineEdit*> fields = calibrationFields();
    const QVector<float*> values = calibrationValues(*m_edited);
    for (int i = 0; i < fields.size(); ++i) {
        const QString text = fields.at(i)->text();
        // A field whose text still equals what was shown saves the exact float behind it; only
        // edited text is parsed with typedValue. The size check covers a save before any display,
        // when nothing has been remembered.
        const bool asShown = i < m_shownCalibration.size() && text == m_shownCalibration.at(i).first;
        *values.at(i) = asShown ? m_shownCalibration.at(i).second : typedValue(text);
    }
}

void w_ZOLTConfigurationUI::SaveLoggingOptions()
{
    saveLoggerLogging({ui->chk_LogRawMilivoltData, ui->chk_LogInternalBatteryInformation,
                       ui->chk_LogExternalSupplyInformation},
                      m_edited);
}

// --- the window's signals ---

void w_ZOLTConfigurationUI::configurationLoaded()
{
    // There is nothing to show until the instrument has a read-back record.
    if (!m_readBack)
        return;
    QMutexLocker locker(m_instrument->dataMutex());
    UpdateMeasurementOptionsDisplay();
    UpdateCalibrationDisplay();
    UpdateLoggingOptionsDisplay();
}

void w_ZOLTConfigurationUI::configurationUpdated(bool OK, int Request)
{
    // Re-enabled before any other check, so the page never stays locked: not for a null record,
    // and not for a request code it does not know.
    ui->toolBox->setEnabled(true);
    ui->btnUpdate->setEnabled(true);
    if (!m_readBack)
        return;
    QString failure;
    switch (Request) {
    case LOGGER_REQUEST_WRITE_MEASUREMENT:
        failure = tr("Measurement options have not been updated OK. Please check settings and try again.");
        break;
    case ZOLT_REQUEST_WRITE_MODEL:
        failure = tr("Dendrometer calibration values not been updated OK. Please check settings and try again.");
        break;
    case ZOLT_REQUEST_WRITE_SD_LOGGING:
        failure = tr("Logging options not been updated OK. Please check settings and try again.");
        break;
    // Requests other than this page's three writes leave the display alone.
    default: return;
    }
    if (!OK) {
        emit sig_ConfigurationUpdateBox(tr("Error"), failure);
        return;
    }
    QMutexLocker locker(m_instrument->dataMutex());
    // After a successful write only the page of that request is refreshed. The final branch can
    // only be the SD-logging write, since the switch returned on every other code.
    if (Request == LOGGER_REQUEST_WRITE_MEASUREMENT)
        UpdateMeasurementOptionsDisplay();
    else if (Request == ZOLT_REQUEST_WRITE_MODEL)
        UpdateCalibrationDisplay();
    else
        UpdateLoggingOptionsDisplay();
}

// --- Update ---

void w_ZOLTConfigurationUI::on_btnUpdate_clicked()
{
    if (!m_readBack || !m_edited)
        return;
    // Behind a hub, only measurement and logging options are saved, whichever page is open.
    // Calibration values are not sent on this path.
    if (m_remote) {
        keepRemoteLoggerSettings(this, m_instrument, [this] {
            SaveMeasurementOptions();
            SaveLoggingOptions();
        });
        return;
    }
    // Only the open page is saved and written. Edits on the other pages stay in their fields until
    // Update is pressed on them.
    QWidget* page = ui->toolBox->currentWidget();
    int request = -1;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (page == ui->page_MeasurementOptions) {
            SaveMeasurementOptions();
            request = LOGGER_REQUEST_WRITE_MEASUREMENT;
        } else if (page == ui->page_DendrometerCalibration) {
            SaveCalibrationValues();
            request = ZOLT_REQUEST_WRITE_MODEL;
        } else if (page == ui->page_SDLoggingConfiguration) {
            SaveLoggingOptions();
            request = ZOLT_REQUEST_WRITE_SD_LOGGING;
        }
    }
    // request stays -1 when the open page is none of the three, and then nothing is queued.
    if (request >= 0)
        queueLoggerWrite(m_instrument, request, ui->toolBox, ui->btnUpdate);
}

void w_ZOLTConfigurationUI::on_btn_SuspendAndTimeDelay_clicked()
{
    editLoggerDelayedStart(this, m_instrument);
}

void w_ZOLTConfigurationUI::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

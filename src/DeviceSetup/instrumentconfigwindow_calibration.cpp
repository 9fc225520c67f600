// The calibration pages of the device setup window: the GWN channel
// calibration, the switch-mode output, the radio frequency and the battery
// voltage and temperature. The pages change the board record and queue the
// factory requests that write it to the boards; a number the operator typed
// that is not a number is refused, never sent as 0.
#include "Communications/instrument.h"
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/factorysetupvalues.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "ui_instrumentconfigwindow.h"

#include <cmath>

namespace {
// Each handler follows one pattern: return when no instrument is attached, parse any typed value
// with readTypedValue, change the record inside an edit lambda, and then pass a request code and
// its page to queueRequest. The captured GWN points live only in the record's calibrationPoints
// list, so every change to them is followed by refreshGwnCalibrationPoints, which redraws the list
// widget from the record. The switch-mode and RF step buttons each share one helper that adds a
// signed step to the typed value. The battery and temperature figures compare the board's reported
// value with the operator's measured one.
const QString CALIBRATION_TITLE = QStringLiteral("Calibration");
const QString RF_TITLE = QStringLiteral("RF Calibration");
const QString ERROR_TITLE = QStringLiteral("Error");
const QString CHECK_VALUE = QStringLiteral("Please check value and try again");
const QString CHECK_MEASURED = QStringLiteral("Please check measured value and try again");
const QString CHECK_CALIBRATION = QStringLiteral("Please check calibration values and try again");
// Calculate refuses to fit the channels while fewer points than this have been captured.
constexpr int MINIMUM_CALIBRATION_POINTS = 3;
// Extra argument passed to queueRequest for the RF refresh only; no other request in this file
// passes a third argument.
constexpr int RF_REFRESH_SIGNAL = 4;
// Line separator used in the text of the report dialogs.
const QString CRLF = QStringLiteral("\r\n");
} // namespace

// GetFloatFromTypedString gives NaN for text that is not a number. In that case the operator sees
// the given title and text, and the caller must stop on false. *value is written in both cases, so
// a caller must not use it after a false return.
bool instrumentConfigWindow::readTypedValue(QLineEdit* field, float* value, const QString& title, const QString& text)
{
    *value = GetFloatFromTypedString(field->text());
    if (std::isnan(*value)) {
        prompt::information(this, title, text);
        return false;
    }
    return true;
}

// --- GWN channel calibration ------------------------------------------------------

void instrumentConfigWindow::startGwnCalibration(int request)
{
    if (!m_instrument)
        return;
    // Unlike the other requests, the mode request goes straight to addRequest with no page
    // argument.
    m_instrument->addRequest(FACTORY_REQUEST_TYPE, request, 0, false);
    // Starting either mode drops every point captured so far, and the list is then redrawn empty.
    edit([](c_Instrument&, deviceConfiguration& r) { r.clearCalibrationPoints(); });
    refreshGwnCalibrationPoints();
    ui->pageGWNCalibration->setEnabled(false);
}

void instrumentConfigWindow::on_btn_GWNCAL_SingeEndedMode_clicked()
{
    startGwnCalibration(FACTORY_GWN_SINGLE_ENDED_MODE);
}

void instrumentConfigWindow::on_btn_GWNCAL_DifferentialMode_clicked()
{
    startGwnCalibration(FACTORY_GWN_DIFFERENTIAL_MODE);
}

void instrumentConfigWindow::on_btn_GWNCAL_StopCalibration_clicked()
{
    queueRequest(FACTORY_GWN_CALIBRATION_STOP, ui->pageGWNCalibration);
}

void instrumentConfigWindow::on_btn_GWNCAL_SaveCalibration_clicked()
{
    queueRequest(FACTORY_GWN_CALIBRATION_SAVE, ui->pageGWNCalibration);
}

void instrumentConfigWindow::on_btn_GWNCAL_EraseCalibration_clicked()
{
    queueRequest(FACTORY_GWN_CALIBRATION_ERASE, ui->pageGWNCalibration);
}

void instrumentConfigWindow::on_btn_GWNCAL_point1Capture_clicked()
{
    if (!m_instrument)
        return;
    // A reference that does not parse and a point that addCalibrationPoint refuses both give the
    // same warning, and the list is redrawn either way.
    const float reference = GetFloatFromTypedString(ui->txt_GWNCAL_ReferenceVoltage->text());
    bool added = false;
    if (!std::isnan(reference)) {
        // The record reads the reference with a decimal point.
        const QString wireText = QString::number(double(reference), 'g', 9);
        edit([&](c_Instrument&, deviceConfiguration& r) { added = r.addCalibrationPoint(wireText); });
    }
    if (!added)
        prompt::warning(this, CALIBRATION_TITLE, "Invalid reference value. Please check your value and try again.");
    refreshGwnCalibrationPoints();
}

void instrumentConfigWindow::on_btn_GWNCAL_clearCalibrationPoint_clicked()
{
    const int row = ui->list_GWNCalibrationPoints->currentRow();
    if (row < 0)
        return;
    // The row index is checked again against the record: a row past the end of calibrationPoints
    // removes nothing.
    edit([row](c_Instrument&, deviceConfiguration& r) {
        if (row < r.calibrationPoints.size())
            r.calibrationPoints.removeAt(row);
    });
    refreshGwnCalibrationPoints();
}

void instrumentConfigWindow::on_btn_GWNCAL_clearAllCalibrationPoints_clicked()
{
    edit([](c_Instrument&, deviceConfiguration& r) { r.clearCalibrationPoints(); });
    refreshGwnCalibrationPoints();
}

void instrumentConfigWindow::on_btn_GWNCAL_Calculate_clicked()
{
    if (!m_instrument)
        return;
    bool enough = false;
    // The report is built inside the edit, so the coefficients it prints are the ones
    // calculateCalibration has just stored.
    QString report = "New Calibration Data: " + CRLF + CRLF;
    edit([&](c_Instrument&, deviceConfiguration& r) {
        enough = r.calibrationPoints.size() >= MINIMUM_CALIBRATION_POINTS;
        if (!enough)
            return;
        r.calculateCalibration();
        // The loop covers channelLoopCount channels and numbers them from 1. Offset prints as the
        // intercept and gain as the slope, so two channels give the lines "Channel 1, …" and
        // "Channel 2, …".
        for (int i = 0; i < r.channelLoopCount(); ++i) {
            const ChannelCalibration& line = r.gwnComputedCalibration[size_t(i)];
            report += "Channel " + QString::number(i + 1) + ", intercept: " + GetStringFromFloat(line.offset, 3)
                      + ", slope: " + GetStringFromFloat(line.gain, 3)
                      + ", R^2: " + GetStringFromFloat(line.rSquared, 3) + CRLF;
        }
    });
    // With fewer than three points nothing is calculated and the record keeps its previous
    // coefficients.
    if (!enough) {
        prompt::warning(this, CALIBRATION_TITLE, "Not enough points to perform calibration");
        return;
    }
    prompt::information(this, CALIBRATION_TITLE, report);
}

// --- switch-mode output -------------------------------------------------------------

void instrumentConfigWindow::on_btn_SWCAL_SetVOut_clicked()
{
    float volts = 0;
    // When the typed voltage is not a number, nothing is stored and no request is queued.
    if (!m_instrument || !readTypedValue(ui->txt_SWCAL_vOut, &volts, ERROR_TITLE, CHECK_VALUE))
        return;
    edit([volts](c_Instrument&, deviceConfiguration& r) { r.switchmodeOutputVoltage = volts; });
    queueRequest(FACTORY_SWITCHMODE_OUTPUT_VOLTAGE, ui->pageSwitchmodeCalibration);
}

void instrumentConfigWindow::on_btn_SWCAL_SetMaxOutput_clicked()
{
    if (!m_instrument)
        return;
    // A setting of 0 is used for the maximum output. The field shows 0.00 so that later step
    // buttons start from there.
    edit([](c_Instrument&, deviceConfiguration& r) { r.switchmodeMicroampSetting = 0.0; });
    ui->txt_SWCAL_uAMeasurement->setText(GetStringFromFloat(0.0f, 2));
    queueRequest(FACTORY_SWITCHMODE_MICROAMPS, ui->pageSwitchmodeCalibration);
}

void instrumentConfigWindow::on_btn_SWCAL_SetuAVal_clicked()
{
    // A step of 0 sends the typed value unchanged and leaves the field as the operator typed it.
    stepMicroamps(0.0);
}

// The plus buttons lower the control value: less current, more voltage.
void instrumentConfigWindow::on_btn_SWCAL_uAPlusPlus_clicked()
{
    stepMicroamps(-0.1);
}

void instrumentConfigWindow::on_btn_SWCAL_uAPlus_clicked()
{
    stepMicroamps(-0.05);
}

void instrumentConfigWindow::on_btn_SWCAL_uAMinus_clicked()
{
    stepMicroamps(0.05);
}

void instrumentConfigWindow::on_btn_SWCAL_uAMinusMinus_clicked()
{
    stepMicroamps(0.1);
}

// Adds the step to the typed value. For example, 1.20 typed and the ++ button (step -0.1) give
// 1.1, which is stored in the record and shown as 1.10 before FACTORY_SWITCHMODE_MICROAMPS is
// queued.
void instrumentConfigWindow::stepMicroamps(double step)
{
    float typed = 0;
    if (!m_instrument || !readTypedValue(ui->txt_SWCAL_uAMeasurement, &typed, ERROR_TITLE, CHECK_VALUE))
        return;
    const double setting = double(typed) + step;
    edit([setting](c_Instrument&, deviceConfiguration& r) { r.switchmodeMicroampSetting = setting; });
    if (step != 0.0)
        ui->txt_SWCAL_uAMeasurement->setText(GetStringFromFloat(float(setting), 2));
    queueRequest(FACTORY_SWITCHMODE_MICROAMPS, ui->pageSwitchmodeCalibration);
}

void instrumentConfigWindow::on_btn_SWCAL_SaveCalibration_clicked()
{
    if (!m_instrument)
        return;
    const float microamps = GetFloatFromTypedString(ui->txt_SWCAL_uAMeasurement->text());
    const float volts = GetFloatFromTypedString(ui->txt_SWCAL_MeasuredVoltage->text());
    // Both fields must hold finite, non-zero numbers. A blank or non-numeric field gives NaN and
    // is refused here rather than being saved as 0.
    const bool valid = std::isfinite(microamps) && std::isfinite(volts) && microamps != 0.0f && volts != 0.0f;
    if (!valid) {
        prompt::information(this, ERROR_TITLE, CHECK_CALIBRATION);
        return;
    }
    edit([microamps, volts](c_Instrument&, deviceConfiguration& r) {
        r.switchmodeMicroampSetting = double(microamps);
        r.switchmodeMeasuredVoltage = double(volts);
    });
    queueRequest(FACTORY_SWITCHMODE_SAVE, ui->pageSwitchmodeCalibration);
}

void instrumentConfigWindow::on_btn_SWCAL_RefreshCalibrationValues_clicked()
{
    queueRequest(FACTORY_SWITCHMODE_REFRESH, ui->pageSwitchmodeCalibration);
}

// --- radio frequency --------------------------------------------------------------------

void instrumentConfigWindow::on_btn_RFCAL_ToggleBroadcastMode_clicked()
{
    if (!m_instrument)
        return;
    // The frequency panel's enabled state serves as the current mode, and each press flips it. A
    // disabled panel gives on = true, which is stored in rfBroadcastMode and enables the panel. No
    // request is queued here.
    const bool on = !ui->frm_RFCAL_FrequencyPanel->isEnabled();
    edit([on](c_Instrument&, deviceConfiguration& r) { r.rfBroadcastMode = on; });
    ui->frm_RFCAL_FrequencyPanel->setEnabled(on);
}

void instrumentConfigWindow::on_btn_RFCAL_RefreshFrequencySettings_clicked()
{
    queueRequest(FACTORY_RF_REFRESH, ui->pageRFCalibration, RF_REFRESH_SIGNAL);
}

void instrumentConfigWindow::on_btn_RFCAL_OfsetPlusPlus_clicked()
{
    stepRfOffset(5);
}

void instrumentConfigWindow::on_btn_RFCAL_OfsetPlus_clicked()
{
    stepRfOffset(1);
}

void instrumentConfigWindow::on_btn_RFCAL_OfsetMinus_clicked()
{
    stepRfOffset(-1);
}

void instrumentConfigWindow::on_btn_RFCAL_OfsetMinsMinus_clicked()
{
    stepRfOffset(-5);
}

// The steps stop at the ends of the board's range.
void instrumentConfigWindow::stepRfOffset(int step)
{
    float offset = 0;
    if (!m_instrument || !readTypedValue(ui->txt_RFCAL_FrequencyOffset, &offset, ERROR_TITLE, CHECK_VALUE))
        return;
    // The result is held within ±RF_OFFSET_LIMIT. For example, a typed RF_OFFSET_LIMIT - 2 with
    // the ++ button (+5) sends RF_OFFSET_LIMIT.
    sendRfOffset(qBound(double(-RF_OFFSET_LIMIT), double(offset) + step, double(RF_OFFSET_LIMIT)));
}

void instrumentConfigWindow::on_btn_RFCAL_ChangeFrequencySetting_clicked()
{
    float offset = 0;
    if (!m_instrument || !readTypedValue(ui->txt_RFCAL_FrequencyOffset, &offset, ERROR_TITLE, CHECK_VALUE))
        return;
    // A typed offset beyond the limit is refused rather than clamped, unlike the step buttons. A
    // fractional offset inside the limit passes.
    if (std::fabs(offset) > RF_OFFSET_LIMIT) {
        prompt::information(this, RF_TITLE, "The frequency offset must lie between -127 and 127. No changes were made.");
        return;
    }
    sendRfOffset(double(offset));
}

// The record keeps the double as given, while the field shows it with no decimals. FACTORY_RF_SEND
// is then queued on the RF page.
void instrumentConfigWindow::sendRfOffset(double offset)
{
    edit([offset](c_Instrument&, deviceConfiguration& r) { r.rfOffset = offset; });
    ui->txt_RFCAL_FrequencyOffset->setText(GetStringFromFloat(float(offset), 0));
    queueRequest(FACTORY_RF_SEND, ui->pageRFCalibration);
}

void instrumentConfigWindow::on_btn_RFCAL_SaveFrequencySettings_clicked()
{
    queueRequest(FACTORY_RF_SAVE, ui->pageRFCalibration);
}

void instrumentConfigWindow::on_btn_RFCAL_CalculateFrequencyAdjustment_clicked()
{
    float measured = 0;
    float offset = 0;
    // Only the two fields are read and the record is not touched. The new offset reaches the board
    // only when Change Frequency Setting is pressed.
    if (!readTypedValue(ui->txt_RFCAL_MeasuredFrequency, &measured, ERROR_TITLE, CHECK_VALUE)
        || !readTypedValue(ui->txt_RFCAL_FrequencyOffset, &offset, ERROR_TITLE, CHECK_VALUE))
        return;
    // The desired frequency is the program's own text, with a decimal point.
    const float desired = GetFloatFromString(ui->txt_RFCAL_DesiredFrequency->text(), 0.0f);
    const RfAdjustment adjustment = calculateRfAdjustment(measured, desired, offset);
    // Every outcome except ADJUSTED leaves the offset field as typed. UNCHANGED returns without
    // any message.
    switch (adjustment.outcome) {
    case RfAdjustment::UNCHANGED: return;
    case RfAdjustment::TOO_FAR:
        prompt::information(this, RF_TITLE, "Difference between desired frequency and measured frequency is too great "
                                            "to adjust using the frequency offset.");
        return;
    case RfAdjustment::OUT_OF_RANGE:
        prompt::information(this, RF_TITLE, "Detected frequency change offset is outside the range -127 <> 127. No "
                                            "changes were made. Please check values you entered.");
        return;
    case RfAdjustment::ADJUSTED: break;
    }
    ui->txt_RFCAL_FrequencyOffset->setText(QString::number(adjustment.offset));
    // differenceHz is shown in kHz with two decimals; for example, 12500 Hz shows as "12.50 kHz".
    prompt::information(this, RF_TITLE,
                        "Detected difference: " + GetStringFromFloat(adjustment.differenceHz / 1000.0f, 2) + " kHz "
                            + CRLF + "Frequency offset has been updated. Press Change Frequency Setting button to apply changes");
}

// --- battery voltage and temperature ----------------------------------------------------

void instrumentConfigWindow::on_btn_BATTCAL_ClearCalibration_clicked()
{
    queueRequest(FACTORY_BATTERY_CLEAR, ui->pageBatteryCalibration);
}

void instrumentConfigWindow::on_btn_BATTCAL_CalculateCalibrationValue_clicked()
{
    calculateBatteryFactor();
}

void instrumentConfigWindow::on_btn_BATTCAL_SendCalibrationValue_clicked()
{
    queueRequest(FACTORY_BATTERY_SEND, ui->pageBatteryCalibration);
}

void instrumentConfigWindow::on_btn_BATTCAL_SaveCalibrationValue_clicked()
{
    queueRequest(FACTORY_BATTERY_SAVE, ui->pageBatteryCalibration);
}

void instrumentConfigWindow::on_btn_BATTTempCAL_ClearCalibration_clicked()
{
    queueRequest(FACTORY_TEMPERATURE_CLEAR, ui->pageBatteryCalibration);
}

void instrumentConfigWindow::on_btn_BATTTempCAL_CalculateCalibrationValue_clicked()
{
    calculateTemperatureOffset();
}

void instrumentConfigWindow::on_btn_BATTTempCAL_SendCalibrationValue_clicked()
{
    queueRequest(FACTORY_TEMPERATURE_SEND, ui->pageBatteryCalibration);
}

void instrumentConfigWindow::on_btn_BATTTempCAL_SaveCalibrationValue_clicked()
{
    queueRequest(FACTORY_TEMPERATURE_SAVE, ui->pageBatteryCalibration);
}

void instrumentConfigWindow::calculateBatteryFactor()
{
    if (!m_instrument)
        return;
    const float reported =
        read<float>([](const c_Instrument& i, const deviceConfiguration&) { return i.information.batteryVoltage; });
    float measured = 0;
    if (!readTypedValue(ui->txt_BATTCAL_MeasuredBatteryVoltage, &measured, ERROR_TITLE, CHECK_MEASURED))
        return;
    // For example, a measured 3.90 V against a reported 3.80 V gives a factor of 1.026. A reported
    // 0 gives an infinite factor, or NaN when both values are 0, and is refused, as is a negative
    // factor.
    const float factor = measured / reported;
    if (!std::isfinite(factor) || factor <= 0.0f) {
        // A board that reported no voltage yet gives no factor to send.
        prompt::information(this, ERROR_TITLE, "The board has reported no battery voltage yet. Please wait for it and "
                                               "try again");
        return;
    }
    // The factor is only stored and shown here. The Send button queues FACTORY_BATTERY_SEND
    // separately.
    edit([factor](c_Instrument&, deviceConfiguration& r) { r.batteryCalibrationToSend = factor; });
    ui->txt_BATTCAL_CalibrationValue->setText(GetStringFromFloat(factor, 3));
}

void instrumentConfigWindow::calculateTemperatureOffset()
{
    if (!m_instrument)
        return;
    const float reported =
        read<float>([](const c_Instrument& i, const deviceConfiguration&) { return i.information.batteryTemperature; });
    float measured = 0;
    if (!readTypedValue(ui->txt_BATTTempCAL_MeasuredBatteryTemperature, &measured, ERROR_TITLE, CHECK_MEASURED))
        return;
    // For example, a measured 25.0 against a reported 23.5 gives an offset of 1.5. The offset is
    // stored and shown but not sent.
    const float offset = measured - reported;
    edit([offset](c_Instrument&, deviceConfiguration& r) { r.batteryTemperatureOffset = offset; });
    ui->txt_BATTTempCAL_CalibrationValue->setText(GetStringFromFloat(offset, 3));
}

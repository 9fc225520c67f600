// The device setup window's keyboard shortcuts: page switching with the
// usual bench values filled in, copying readings to the clipboard, and the
// buttons of the serial, switch-mode, battery and radio pages.
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Communications/instrument.h"
#include "Helper/utility.h"
#include "ui_instrumentconfigwindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {
// keyPressEvent compares these with ==, so a combination carrying any further modifier, such as
// Ctrl+Shift+Alt, matches none of them.
const Qt::KeyboardModifiers CTRL = Qt::ControlModifier;
const Qt::KeyboardModifiers CTRL_ALT = Qt::ControlModifier | Qt::AltModifier;
const Qt::KeyboardModifiers CTRL_SHIFT = Qt::ControlModifier | Qt::ShiftModifier;
const Qt::KeyboardModifiers SHIFT_ALT = Qt::ShiftModifier | Qt::AltModifier;
} // namespace

// Dispatches on the exact set of modifiers held, and the handlers' return values are not used.
// Nothing happens while frmGCBOverall is disabled, F5 included.
void instrumentConfigWindow::keyPressEvent(QKeyEvent* event)
{
    if (!ui->frmGCBOverall->isEnabled())
        return;
    // The keypad flag is removed so that Ctrl with a keypad digit, which carries
    // ControlModifier|KeypadModifier, still equals CTRL.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers == CTRL) {
        handleFocusShortcut(key);
        return;
    }
    if (modifiers == CTRL_ALT) {
        handleClipboardShortcut(key);
        return;
    }
    if (modifiers == CTRL_SHIFT) {
        handleSerialShortcut(key);
        return;
    }
    if (modifiers == SHIFT_ALT) {
        handleBatteryAndRadioShortcut(key);
        return;
    }
    // Reached with no modifier or with any combination not matched above, such as Shift or Alt
    // alone. The serial page is shown even when the refresh returns early for want of an
    // instrument.
    if (key == Qt::Key_F5) {
        showPage(ui->pageSerialNumbering);
        on_btn_SN_RefreshAll_clicked();
    }
}

void instrumentConfigWindow::focusField(QLineEdit* field)
{
    field->setFocus(Qt::OtherFocusReason);
}

// F1 to F5 only switch pages. The digits 1 to 3 show a calibration page, put fixed bench texts
// into its measurement fields and focus the first of them. The backquote key fills the fields of
// all three pages. Other keys change nothing and return false.
bool instrumentConfigWindow::handleFocusShortcut(int key)
{
    // Each lambda replaces whatever the fields held, including anything the user typed.
    auto battery = [this] { ui->txt_BATTCAL_MeasuredBatteryVoltage->setText("4.2"); };
    auto switchmode = [this] {
        ui->txt_SWCAL_MeasuredVoltage->setText("15.");
        ui->txt_SWCAL_uAMeasurement->setText("28.8");
    };
    auto radio = [this] { ui->txt_RFCAL_MeasuredFrequency->setText("2.432"); };
    switch (key) {
    case Qt::Key_F1: showPage(ui->pageSerialNumbering); return true;
    case Qt::Key_F2: showPage(ui->pageBatteryCalibration); return true;
    case Qt::Key_F3: showPage(ui->pageSwitchmodeCalibration); return true;
    case Qt::Key_F4: showPage(ui->pageRFCalibration); return true;
    case Qt::Key_F5: showPage(ui->pageGWNCalibration); return true;
    case Qt::Key_1:
        showPage(ui->pageBatteryCalibration);
        battery();
        focusField(ui->txt_BATTCAL_MeasuredBatteryVoltage);
        return true;
    case Qt::Key_2:
        showPage(ui->pageSwitchmodeCalibration);
        switchmode();
        focusField(ui->txt_SWCAL_MeasuredVoltage);
        return true;
    case Qt::Key_3:
        showPage(ui->pageRFCalibration);
        radio();
        focusField(ui->txt_RFCAL_MeasuredFrequency);
        return true;
    // All three pages receive their texts, but only the battery page is shown and focused.
    case Qt::Key_QuoteLeft:
        showPage(ui->pageBatteryCalibration);
        battery();
        switchmode();
        radio();
        focusField(ui->txt_BATTCAL_MeasuredBatteryVoltage);
        return true;
    default: return false;
    }
}

// Without an instrument, nothing is copied and the clipboard keeps its previous text. Otherwise
// the function is handed to read<QString>, and its result becomes the clipboard text.
void instrumentConfigWindow::copyRecordValue(
    const std::function<QString(const c_Instrument&, const deviceConfiguration&)>& text)
{
    if (!m_instrument)
        return;
    QGuiApplication::clipboard()->setText(read<QString>(text));
}

// F1, F3, F5, F6 and F7 copy values from the instrument or its record through copyRecordValue. F2
// and F4 copy status label texts, which works with no instrument. GetStringFromFloat's second
// argument is 3 for F1, 2 for F3, F5 and F6, and 0 for F7.
bool instrumentConfigWindow::handleClipboardShortcut(int key)
{
    switch (key) {
    case Qt::Key_F1:
        copyRecordValue([](const c_Instrument&, const deviceConfiguration& r) {
            return GetStringFromFloat(r.batteryCalibrationValue, 3);
        });
        return true;
    case Qt::Key_F2: QGuiApplication::clipboard()->setText(ui->label_SN_ExternalSupplyStatus->text()); return true;
    case Qt::Key_F3:
        copyRecordValue([](const c_Instrument& i, const deviceConfiguration&) {
            return GetStringFromFloat(i.information.batteryVoltage, 2);
        });
        return true;
    case Qt::Key_F4: QGuiApplication::clipboard()->setText(ui->label_SN_InternalBatteryStatus->text()); return true;
    case Qt::Key_F5:
        copyRecordValue([](const c_Instrument&, const deviceConfiguration& r) {
            // The record field is converted to float before formatting, as in F6 and F7.
            return GetStringFromFloat(float(r.switchmodeMaxVoltage), 2);
        });
        return true;
    case Qt::Key_F6:
        copyRecordValue([](const c_Instrument&, const deviceConfiguration& r) {
            return GetStringFromFloat(float(r.switchmodeMicroamps), 2);
        });
        return true;
    case Qt::Key_F7:
        copyRecordValue([](const c_Instrument&, const deviceConfiguration& r) {
            return GetStringFromFloat(float(r.rfCalibrationValue), 0);
        });
        return true;
    default: return false;
    }
}

// The page is switched before the switch statement, so the field to be focused or the button's
// page is visible first. F1 to F4 belong to the serial page, and F5 to F11 to the switch-mode
// page.
bool instrumentConfigWindow::handleSerialShortcut(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4)
        showPage(ui->pageSerialNumbering);
    else if (key >= Qt::Key_F5 && key <= Qt::Key_F11)
        showPage(ui->pageSwitchmodeCalibration);
    switch (key) {
    case Qt::Key_F1: focusField(ui->txt_SN_NewGCBSerial); return true;
    // Calls the button's slot, so the same validation and prompts apply as for a click.
    case Qt::Key_F2: on_btn_SN_GCBSerialUpdate_clicked(); return true;
    case Qt::Key_F3: focusField(ui->txt_SN_NewAPPSerial); return true;
    case Qt::Key_F4: on_btn_SN_APPSerialUpdate_clicked(); return true;
    case Qt::Key_F5: focusField(ui->txt_SWCAL_vOut); return true;
    case Qt::Key_F6: on_btn_SWCAL_SetVOut_clicked(); return true;
    case Qt::Key_F7: on_btn_SWCAL_SetMaxOutput_clicked(); return true;
    case Qt::Key_F8: focusField(ui->txt_SWCAL_MeasuredVoltage); return true;
    case Qt::Key_F9: focusField(ui->txt_SWCAL_uAMeasurement); return true;
    case Qt::Key_F10: on_btn_SWCAL_SetuAVal_clicked(); return true;
    case Qt::Key_F11: on_btn_SWCAL_SaveCalibration_clicked(); return true;
    default: return false;
    }
}

// The page is chosen first, as in handleSerialShortcut: F1 to F5 show the battery page, and F6 to
// F9 the radio page.
bool instrumentConfigWindow::handleBatteryAndRadioShortcut(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5)
        showPage(ui->pageBatteryCalibration);
    else if (key >= Qt::Key_F6 && key <= Qt::Key_F9)
        showPage(ui->pageRFCalibration);
    switch (key) {
    case Qt::Key_F1: on_btn_BATTCAL_ClearCalibration_clicked(); return true;
    case Qt::Key_F2: focusField(ui->txt_BATTCAL_MeasuredBatteryVoltage); return true;
    case Qt::Key_F3: on_btn_BATTCAL_CalculateCalibrationValue_clicked(); return true;
    case Qt::Key_F4: on_btn_BATTCAL_SendCalibrationValue_clicked(); return true;
    case Qt::Key_F5: on_btn_BATTCAL_SaveCalibrationValue_clicked(); return true;
    case Qt::Key_F6: focusField(ui->txt_RFCAL_FrequencyOffset); return true;
    case Qt::Key_F7: on_btn_RFCAL_ChangeFrequencySetting_clicked(); return true;
    case Qt::Key_F8: on_btn_RFCAL_SaveFrequencySettings_clicked(); return true;
    case Qt::Key_F9: on_btn_RFCAL_ToggleBroadcastMode_clicked(); return true;
    default: return false;
    }
}

// The serial numbering page of the device setup window: board serial
// numbers, the overall unit serial number, the clock, the voltage-divider
// configuration, the reconnect and the log.
#include "Communications/instrument.h"
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/Widgets/w_gwnresistorconfiguration.h"
#include "DeviceSetup/factorysetupvalues.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Widgets/w_instrumentdateandtimeupdate.h"
#include "ui_instrumentconfigwindow.h"

#include <QDate>
#include <QPointer>

namespace {
// Used as the title of both warnings in on_btn_SN_UnitSerialUpdate_clicked.
const QString UNIT_SERIAL_TITLE = QStringLiteral("Overall Unit Serial Number");
// A board serial number is four bytes in hexadecimal, unlike the serial texts
// the window shows beside it ("GCB00001"): the refusal says what form it takes.
const char* const BOARD_SERIAL_INVALID_TEXT =
    "%1 serial number is not valid: it must be 8 hexadecimal characters (0-9 and A-F), for example 1A2B3C4D. "
    "Please check your entry and try again.";
// The reconnect pair is passed to queueRequest by on_btn_SN_RefreshAll_clicked.
// SERIAL_REQUEST_SIGNAL is the third argument of the serial and refresh requests.
constexpr int RECONNECT_REQUEST_TYPE = 0;
constexpr int RECONNECT_REQUEST = 1;
constexpr int SERIAL_REQUEST_SIGNAL = 4;

// Empty text is tested first and gets pale yellow, so checkBoardSerial is only given non-empty
// text here. A short serial gets light orange, a valid one green, and any other result red.
QString boardSerialStyle(const QString& text)
{
    if (text.isEmpty())
        return "background-color: #FFFFC0";
    switch (checkBoardSerial(text)) {
    case BOARD_SERIAL_SHORT: return "background-color: #FFCC99";
    case BOARD_SERIAL_VALID: return "background-color: #99FF99";
    default: return "background-color: #FF3300";
    }
}
} // namespace

// --- unit serial number -------------------------------------------------------------

void instrumentConfigWindow::updateUnitSerialPrefix()
{
    // The label must be set before updateGeneratedUnitSerial, which builds the serial from the
    // labels, not from the controls.
    ui->label_SN_UnitSerialPrefix->setText(unitSerialPrefixText(ui->cmb_SN_UnitSerialPrefix->currentText()));
    updateGeneratedUnitSerial();
}

void instrumentConfigWindow::updateUnitSerialYear()
{
    ui->label_SN_UnitSerialYear->setText(base36Digit(ui->spin_SN_UnitSerialYear->value()));
    updateGeneratedUnitSerial();
}

void instrumentConfigWindow::updateUnitSerialMonth()
{
    ui->label_SN_UnitSerialMonth->setText(base36Digit(ui->spin_SN_UnitSerialMonth->value()));
    updateGeneratedUnitSerial();
}

// Builds the serial from the four labels, so each label must be current before this is called.
// Setting the text fires on_txt_SN_UnitSerialGenerated_textChanged, which recolours the field.
void instrumentConfigWindow::updateGeneratedUnitSerial()
{
    ui->txt_SN_UnitSerialGenerated->setText(composeUnitSerial(ui->label_SN_UnitSerialPrefix->text(),
                                                              ui->label_SN_UnitSerialYear->text(),
                                                              ui->label_SN_UnitSerialMonth->text(),
                                                              ui->label_SN_UnitSerialNumber->text()));
}

void instrumentConfigWindow::on_cmb_SN_UnitSerialPrefix_currentTextChanged(const QString&)
{
    updateUnitSerialPrefix();
}

void instrumentConfigWindow::on_spin_SN_UnitSerialYear_valueChanged(int)
{
    updateUnitSerialYear();
}

void instrumentConfigWindow::on_spin_SN_UnitSerialMonth_valueChanged(int)
{
    updateUnitSerialMonth();
}

void instrumentConfigWindow::on_spin_SN_UnitSerialNumber_valueChanged(int value)
{
    // Unlike the year and month, which each become one digit through base36Digit, the number is
    // turned into a base-36 string through GetBase36String.
    ui->label_SN_UnitSerialNumber->setText(GetBase36String(value));
    updateGeneratedUnitSerial();
}

void instrumentConfigWindow::on_btn_SN_UnitSerialSetCurrentYear_clicked()
{
    // The spin box holds the year minus 2000. The change reaches the label and the generated
    // serial through on_spin_SN_UnitSerialYear_valueChanged.
    ui->spin_SN_UnitSerialYear->setValue(QDate::currentDate().year() - 2000);
}

void instrumentConfigWindow::on_btn_SN_UnitSerialSetCurrentMonth_clicked()
{
    ui->spin_SN_UnitSerialMonth->setValue(QDate::currentDate().month());
}

void instrumentConfigWindow::on_txt_SN_UnitSerialGenerated_textChanged(const QString& text)
{
    // Uses the trimmed length. Empty clears the style, fewer than 8 characters is orange, and 8 or
    // more is green, so "AB12" (4) shows orange.
    const int length = text.trimmed().size();
    ui->txt_SN_UnitSerialGenerated->setStyleSheet(
        length == 0 ? QString() : length < 8 ? "background-color: #FFCC99" : "background-color: #99FF99");
}

void instrumentConfigWindow::on_btn_SN_UnitSerialToggleManualEntry_clicked()
{
    toggleUnitSerialManualEntry();
}

// The generated-serial field and the four parts are always left in opposite states. When the field
// was enabled (manual entry), the parts are re-enabled and the field disabled, and the reverse
// happens otherwise.
void instrumentConfigWindow::toggleUnitSerialManualEntry()
{
    const bool generated = ui->txt_SN_UnitSerialGenerated->isEnabled();
    for (QWidget* part : {static_cast<QWidget*>(ui->cmb_SN_UnitSerialPrefix),
                          static_cast<QWidget*>(ui->spin_SN_UnitSerialNumber),
                          static_cast<QWidget*>(ui->spin_SN_UnitSerialMonth),
                          static_cast<QWidget*>(ui->spin_SN_UnitSerialYear)})
        part->setEnabled(generated);
    ui->txt_SN_UnitSerialGenerated->setEnabled(!generated);
}

void instrumentConfigWindow::on_btn_SN_UnitSerialUpdate_clicked()
{
    const QString serial = ui->txt_SN_UnitSerialGenerated->text();
    // The character check comes before the emptiness check, and each refusal leaves the record
    // untouched.
    if (hasIllegalUnitSerialCharacters(serial)) {
        prompt::warning(this, UNIT_SERIAL_TITLE,
                        "Illegal characters detected. Please check overall unit serial number and try again");
        return;
    }
    if (serial.trimmed().isEmpty()) {
        prompt::warning(this, UNIT_SERIAL_TITLE,
                        "The overall unit serial number is empty. Please enter one and try again");
        return;
    }
    // "Both" sets both flags, and a single radio button sets one.
    const bool toApp = ui->rdb_SN_UnitSerialUpdateAPP->isChecked() || ui->rdb_SN_UnitSerialUpdateBoth->isChecked();
    const bool toGcb = ui->rdb_SN_UnitSerialUpdateGCB->isChecked() || ui->rdb_SN_UnitSerialUpdateBoth->isChecked();
    // The target flags and the serial go into the record before the write request is queued.
    edit([&](c_Instrument&, deviceConfiguration& r) {
        r.unitSerialToApp = toApp;
        r.unitSerialToGcb = toGcb;
        r.newUnitSerial = serial;
    });
    queueRequest(FACTORY_UNIT_SERIAL_WRITE, ui->frmOverallUnitSerialNumber, SERIAL_REQUEST_SIGNAL);
}

void instrumentConfigWindow::refreshUnitSerialPrefixList()
{
    // An empty list keeps the combo box's existing items. In either case the prefix label and the
    // generated serial are refreshed.
    const QStringList prefixes = unitSerialPrefixesFor(ui->label_SN_APPUnitType->text());
    if (!prefixes.isEmpty()) {
        ui->cmb_SN_UnitSerialPrefix->clear();
        ui->cmb_SN_UnitSerialPrefix->addItems(prefixes);
        ui->cmb_SN_UnitSerialPrefix->setCurrentIndex(0);
    }
    updateUnitSerialPrefix();
}

// --- board serial numbers -----------------------------------------------------------

void instrumentConfigWindow::normaliseBoardSerialField(QLineEdit* field)
{
    // Upper-cases and trims, so " 1a2b " becomes "1A2B". The blocker stops setText from
    // re-entering the textChanged slot that called this, and text already in that form is not set
    // again.
    const QString text = field->text().toUpper().trimmed();
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
    field->setStyleSheet(boardSerialStyle(text));
}

void instrumentConfigWindow::on_txt_SN_NewGCBSerial_textChanged(const QString&)
{
    normaliseBoardSerialField(ui->txt_SN_NewGCBSerial);
}

void instrumentConfigWindow::on_txt_SN_NewAPPSerial_textChanged(const QString&)
{
    normaliseBoardSerialField(ui->txt_SN_NewAPPSerial);
}

// An empty serial and a serial that is otherwise not valid get different messages. The invalid
// message names the board from toApp. A valid serial is stored trimmed in the matching record
// field, and then that board's write is queued.
void instrumentConfigWindow::sendBoardSerial(QLineEdit* field, bool toApp)
{
    const QString text = field->text();
    const int check = checkBoardSerial(text);
    if (check == BOARD_SERIAL_EMPTY) {
        prompt::information(this, "Error", "Serial number is empty...");
        return;
    }
    if (check != BOARD_SERIAL_VALID) {
        prompt::information(this, "Error", QString(BOARD_SERIAL_INVALID_TEXT).arg(toApp ? "APP" : "GCB"));
        return;
    }
    const QString serial = text.trimmed();
    // The conditional picks which record member receives the serial.
    edit([&](c_Instrument&, deviceConfiguration& r) { (toApp ? r.newAppSerial : r.newGcbSerial) = serial; });
    if (toApp)
        queueRequest(FACTORY_APP_SERIAL_WRITE, ui->frmAPPOverall, SERIAL_REQUEST_SIGNAL);
    else
        queueRequest(FACTORY_GCB_SERIAL_WRITE, nullptr, SERIAL_REQUEST_SIGNAL);
}

void instrumentConfigWindow::on_btn_SN_GCBSerialUpdate_clicked()
{
    sendBoardSerial(ui->txt_SN_NewGCBSerial, false);
}

void instrumentConfigWindow::on_btn_SN_APPSerialUpdate_clicked()
{
    sendBoardSerial(ui->txt_SN_NewAPPSerial, true);
}

void instrumentConfigWindow::on_btn_SN_GCBRefresh_clicked()
{
    queueRequest(FACTORY_GCB_DETAILS_REFRESH, ui->frmGCBOverall, SERIAL_REQUEST_SIGNAL);
}

void instrumentConfigWindow::on_btn_SN_APPRefresh_clicked()
{
    queueRequest(FACTORY_APP_DETAILS_REFRESH, ui->frmAPPOverall, SERIAL_REQUEST_SIGNAL);
}

// --- clock, board configuration, reconnect, log ---------------------------------------------

void instrumentConfigWindow::on_btn_SN_UpdateDateTime_clicked()
{
    if (!m_instrument)
        return;
    // The QPointer detects the window being deleted while the modal dialog runs, and only a result
    // of 1 queues the write.
    QPointer<instrumentConfigWindow> self(this);
    const int result = prompt::execAndDelete(new w_InstrumentDateAndTimeUpdate(this, m_instrument));
    if (self && result == 1)
        queueRequest(FACTORY_DATE_TIME_WRITE, ui->frmBattDateTime);
}

void instrumentConfigWindow::on_btn_SN_APPConfiguration_clicked()
{
    if (!m_instrument)
        return;
    // The current configuration is given to the dialog, which writes its choice into chosen.
    const quint16 current =
        read<quint16>([](const c_Instrument&, const deviceConfiguration& r) { return r.boardConfiguration; });
    unsigned chosen = 0;
    QPointer<instrumentConfigWindow> self(this);
    const int result = prompt::execAndDelete(new w_GWNResistorConfiguration(this, current, &chosen));
    // m_instrument is checked again because it may have changed while the dialog was open.
    if (!self || result == 0 || !m_instrument)
        return;
    // The orange button marks a change held in the record. It is sent only by
    // on_btn_SN_UpdateBoardConfiguration_clicked.
    ui->btn_SN_APPConfiguration->setStyleSheet("background-color:orange");
    edit([chosen](c_Instrument&, deviceConfiguration& r) {
        // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
        r.newBoardConfiguration = quint16(chosen & 0xFFFF);
        r.boardConfigurationPending = true;
    });
}

void instrumentConfigWindow::on_btn_SN_UpdateBoardConfiguration_clicked()
{
    if (!m_instrument)
        return;
    // Sends only when a configuration was chosen; otherwise the user is told there is nothing to
    // send.
    if (read<bool>([](const c_Instrument&, const deviceConfiguration& r) { return r.boardConfigurationPending; }))
        queueRequest(FACTORY_BOARD_CONFIGURATION_WRITE, nullptr);
    else
        prompt::information(this, "Board Configuration", "There are no board configuration changes to send.");
}

void instrumentConfigWindow::on_btn_SN_RefreshAll_clicked()
{
    if (!m_instrument)
        return;
    // The checkbox state is copied into the record before the reconnect request is queued, and the
    // display is reset after it.
    const bool attached = ui->chkAppBoardAttached->isChecked();
    edit([attached](c_Instrument&, deviceConfiguration& r) { r.appBoardAttached = attached; });
    queueRequest(RECONNECT_REQUEST, nullptr, 0, RECONNECT_REQUEST_TYPE);
    resetDisplay(false);
}

void instrumentConfigWindow::on_btn_SN_ClearLog_clicked()
{
    ui->txt_LogOutput->clear();
}

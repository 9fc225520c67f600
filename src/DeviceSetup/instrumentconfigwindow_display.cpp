// What the device setup window shows of the records: the pages' empty state
// and the refreshes after a connection, a finished request or new live
// values. None of them sends anything to the boards.
#include "Communications/instrument.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Helper/utility.h"
#include "ui_instrumentconfigwindow.h"

#include <QDate>
#include <QLabel>

namespace {
// Every refresh copies the fields it needs out of the records with read<T> into a small local
// struct or value, and sets the widgets from that copy afterwards. refreshPowerAndClock is the
// exception and goes through edit, because working out the supply text can write the charging
// flag. resetDisplay puts every page back into its empty state and disables the unit controls, and
// each refresh method fills one group of widgets. Per-channel labels are looked up by object name
// through channelLabels, so the form's label names decide which widgets are filled.
const QString NO_VALUE = QStringLiteral("-");
const QString NO_CLOCK = QStringLiteral("--/--/-- --:--");
const QString STATUS_FRAME = QStringLiteral("border-width:2px;border-style:outset;border-color:black;");
// Board firmware number from which the battery temperature calibration frame is shown.
constexpr int TEMPERATURE_CALIBRATION_FIRMWARE = 260;
// boardConfiguration value for which the board configuration button is painted red instead of
// light green.
constexpr quint16 NO_BOARD_CONFIGURATION = 0xFFF;

// A value not set or not read shows as an empty field.
QString shown(double value, int decimals)
{
    return GetStringFromFloatOrText(float(value), decimals, QString());
}

// Builds names such as label_GWNCAL_ch1Val up to ch{GWN_CHANNEL_LIMIT}. Each lookup result is
// appended in channel order, including a null from findChild when no child has that name, so index
// i always stands for channel i+1.
QList<QLabel*> channelLabels(QWidget* window, const char* kind)
{
    QList<QLabel*> labels;
    for (int n = 1; n <= GWN_CHANNEL_LIMIT; ++n)
        labels << window->findChild<QLabel*>(QString("label_GWNCAL_ch%1%2").arg(n).arg(QLatin1String(kind)));
    return labels;
}

// The four label texts are worked out under the lock, so the widgets can be set after it is
// released.
struct PowerTexts
{
    QString supply;
    QString battery;
    QString status;
    QString clock;
};

// With the external-supply feature, supplyKind 1 above 3 V reads, for example, "External Supply,
// 12.05 V, 150 mA"; kind 1 at 3 V or below reads as low, kind 2 as USB, and any other kind as no
// supply. Without the feature only the voltage decides. Above 4 V a supply is present, and
// charging is set below 7 V: 5.0 V sets it, while 9.0 V clears it. Only this second branch writes
// charging.
QString supplyText(c_Instrument& instrument)
{
    DeviceInformation& info = instrument.information;
    const float volts = info.supplyVoltage;
    if (instrument.featureFlag(FEATURE_EXTERNAL_SUPPLY)) {
        if (info.supplyKind == 1 && volts > 3.0f)
            return "External Supply, " + GetStringFromFloat(volts, 2) + " V, " + GetStringFromFloat(info.supplyCurrent, 0)
                   + " mA";
        if (info.supplyKind == 1)
            return "Solar/Power Supply Low";
        return info.supplyKind == 2 ? "USB Power" : "No External Supply";
    }
    if (volts > 4.0f) {
        info.charging = volts < 7.0f;
        return "External Supply Present";
    }
    info.charging = false;
    return "No External Supply";
}

// Reads the power values and may change the charging flag: under the lock.
PowerTexts powerTexts(c_Instrument& instrument, const deviceConfiguration& record)
{
    PowerTexts texts;
    // supplyText must run before the status text below, because the status reads the charging flag
    // that it may have just written.
    texts.supply = supplyText(instrument);
    const DeviceInformation& info = instrument.information;
    if (instrument.featureFlag(FEATURE_BATTERY_VOLTAGE))
        texts.battery += GetLocaleStringFromDouble(double(info.batteryVoltage), 2) + " V";
    if (instrument.featureFlag(FEATURE_BATTERY_TEMPERATURE))
        texts.battery += ", " + GetLocaleStringFromDouble(double(info.batteryTemperature), 2) + " deg.C";
    // A negative charge current is shown as 0 mA.
    texts.status = info.charging ? "charge set: " + GetZeroPaddedString(quint32(qMax(0.0f, info.chargeCurrent)), 0) + "mA"
                                 : QStringLiteral("idle");
    // The clock shows only while the app board is both attached and connected, and the dashes show
    // otherwise.
    texts.clock = record.appBoardAttached && record.appConnected ? info.instrumentClock.toString("dd/MM/yyyy, hh:mm")
                                                                  : NO_CLOCK;
    return texts;
}
} // namespace

void instrumentConfigWindow::resetDisplay(bool clearLog)
{
    showPage(ui->pageSerialNumbering);
    ui->btn_PageGWNCalibration->hide();
    ui->btn_SN_APPConfiguration->hide();
    for (QLabel* label : {ui->label_SN_GCBSerial, ui->label_SN_GCBUnitType, ui->label_SN_GCBFWRev, ui->label_SN_APPSerial,
                          ui->label_SN_APPUnitType, ui->label_SN_APPFWRev, ui->label_SN_GCBUnitSerial,
                          ui->label_SN_APPUnitSerial, ui->label_SN_UnitSerialMatch})
        label->setText(NO_VALUE);
    // Each spin box is zeroed and its label dashed first, and then today's prefix, year and month
    // are applied, each followed by its update call.
    ui->txt_SN_NewGCBSerial->setText(" ");
    ui->txt_SN_NewAPPSerial->setText(" ");
    ui->cmb_SN_UnitSerialPrefix->setCurrentText(QString());
    ui->spin_SN_UnitSerialMonth->setValue(0);
    ui->spin_SN_UnitSerialNumber->setValue(0);
    ui->spin_SN_UnitSerialYear->setValue(0);
    for (QLabel* label : {ui->label_SN_UnitSerialMonth, ui->label_SN_UnitSerialYear, ui->label_SN_UnitSerialNumber,
                          ui->label_SN_UnitSerialPrefix})
        label->setText(NO_VALUE);
    ui->rdb_SN_UnitSerialUpdateBoth->setChecked(true);
    updateUnitSerialPrefix();
    // The year is held as the current year minus 2000, so a four-digit year becomes its last two
    // digits.
    ui->spin_SN_UnitSerialYear->setValue(QDate::currentDate().year() - 2000);
    updateUnitSerialYear();
    ui->spin_SN_UnitSerialMonth->setValue(QDate::currentDate().month());
    updateUnitSerialMonth();
    // The number label shows the spin value, reset to 0 above, in base 36.
    ui->label_SN_UnitSerialNumber->setText(GetBase36String(ui->spin_SN_UnitSerialNumber->value()));
    updateGeneratedUnitSerial();
    for (QLabel* label : {ui->label_SN_ExternalSupplyStatus, ui->label_SN_InternalBatteryVoltage,
                          ui->label_SN_InternalBatteryStatus})
        label->setText(NO_VALUE);
    ui->label_DeviceDateTime->setText(NO_CLOCK);
    if (clearLog)
        ui->txt_LogOutput->clear();
    resetCalibrationPages();
    // The board frames are disabled along with the unit controls.
    for (QWidget* control : unitControls() + QList<QWidget*>{ui->frmGCBOverall, ui->frmAPPOverall})
        control->setEnabled(false);
}

// What works on a unit, enabled once one has connected. The board panels
// follow their boards. The serial numbering page itself stays enabled for
// its log, which is to be read, scrolled and copied from while no unit is
// connected: it tells what became of the last one.
QList<QWidget*> instrumentConfigWindow::unitControls() const
{
    return {ui->frmOverallUnitSerialNumber, ui->btn_SN_ClearLog,           ui->btn_SN_RefreshAll,
            ui->frmBattDateTime,            ui->pageRFCalibration,         ui->pageSwitchmodeCalibration,
            ui->pageBatteryCalibration,     ui->pageGWNCalibration};
}

void instrumentConfigWindow::resetCalibrationPages()
{
    for (const char* kind : {"Val", "Int", "Slope"}) {
        for (QLabel* label : channelLabels(this, kind))
            label->clear();
    }
    ui->txt_GWNCAL_ReferenceVoltage->clear();
    ui->frame_GWNCalibration->setEnabled(false);
    ui->txt_SWCAL_MeasuredVoltage->clear();
    ui->txt_SWCAL_uAMeasurement->clear();
    ui->txt_SWCAL_vOut->clear();
    ui->frm_RFCAL_FrequencyPanel->setEnabled(false);
    // The default desired frequency is written with a decimal point, which is the form the RF
    // adjustment reads back with GetFloatFromString.
    ui->txt_RFCAL_DesiredFrequency->setText("2.433137750");
    ui->txt_RFCAL_FrequencyOffset->clear();
    ui->txt_RFCAL_MeasuredFrequency->clear();
    ui->txt_BATTCAL_MeasuredBatteryVoltage->clear();
    ui->txt_BATTCAL_CalibrationValue->clear();
}

void instrumentConfigWindow::refreshGcbDetails()
{
    struct Details
    {
        QString serial, type, firmware;
        quint8 power = 0;
    };
    const Details details = read<Details>([](const c_Instrument& i, const deviceConfiguration& r) {
        return Details{i.information.comSerial, i.information.comSensorType, i.information.comFirmware, r.rfPowerLevel};
    });
    ui->label_SN_GCBSerial->setText(details.serial.toUpper().trimmed());
    ui->label_SN_GCBUnitType->setText(details.type.trimmed());
    ui->label_SN_GCBFWRev->setText(details.firmware.trimmed());
    // A power level of 255 leaves the limit box unchecked, and any other value checks it. Any
    // value other than 255 or 198 also paints the box red.
    ui->chk_SN_GCBPowerLevelLimit->setChecked(details.power != 255);
    if (details.power != 255 && details.power != 198)
        ui->chk_SN_GCBPowerLevelLimit->setStyleSheet("background-color:red");
}

void instrumentConfigWindow::refreshAppDetails()
{
    struct Details
    {
        bool connected = false, family = false, gwn = false;
        QString serial, type, firmware;
        quint16 configuration = 0;
    };
    const Details details = read<Details>([](const c_Instrument& i, const deviceConfiguration& r) {
        return Details{r.appBoardAttached && r.appConnected, i.isGwnFamilySensor(), i.isGwnSensor(),
                       i.information.appSerial, i.information.appSensorType, i.information.appFirmware,
                       r.boardConfiguration};
    });
    // Only an attached and connected app board fills these labels. Otherwise its buttons are
    // hidden and its labels are reset to dashes.
    if (details.connected) {
        ui->frmAPPOverall->setEnabled(true);
        ui->label_SN_APPSerial->setText(details.serial.toUpper().trimmed());
        ui->label_SN_APPUnitType->setText(details.type.trimmed());
        ui->label_SN_APPFWRev->setText(details.firmware.trimmed());
        ui->btn_SN_APPConfiguration->setVisible(details.family);
        ui->btn_SN_UpdateBoardConfiguration->setVisible(details.family);
        if (details.family) {
            ui->btn_SN_APPConfiguration->setStyleSheet(details.configuration == NO_BOARD_CONFIGURATION
                                                           ? "background-color:red"
                                                           : "background-color:lightgreen");
            ui->btn_PageGWNCalibration->setVisible(details.gwn);
        }
    } else {
        ui->frmAPPOverall->setEnabled(false);
        ui->btn_PageGWNCalibration->hide();
        ui->btn_SN_APPConfiguration->hide();
        ui->btn_SN_UpdateBoardConfiguration->hide();
        for (QLabel* label : {ui->label_SN_APPSerial, ui->label_SN_APPUnitType, ui->label_SN_APPFWRev})
            label->setText(NO_VALUE);
    }
    // The prefix list is refreshed whether or not an app board is connected.
    refreshUnitSerialPrefixList();
}

void instrumentConfigWindow::refreshUnitSerialMatch()
{
    // The default of two empty strings makes at(0) and at(1) valid even when read returns it. Two
    // empty serials then compare equal and show MATCHED.
    const QStringList serials = read<QStringList>([](const c_Instrument& i, const deviceConfiguration&) {
        return QStringList{i.information.adText, i.information.unitSerial};
    }, {QString(), QString()});
    ui->label_SN_GCBUnitSerial->setText(serials.at(0));
    ui->label_SN_APPUnitSerial->setText(serials.at(1));
    const bool matched = ui->label_SN_GCBUnitSerial->text() == ui->label_SN_APPUnitSerial->text();
    ui->label_SN_UnitSerialMatch->setText(matched ? "MATCHED" : "DIFFERENT");
    ui->label_SN_UnitSerialMatch->setStyleSheet(matched ? "color: green" : "color: darkred");
}

void instrumentConfigWindow::refreshPowerAndClock()
{
    if (!m_instrument)
        return;
    PowerTexts texts;
    // edit is used rather than read because powerTexts may write the charging flag.
    edit([&texts](c_Instrument& i, deviceConfiguration& r) { texts = powerTexts(i, r); });
    ui->label_SN_ExternalSupplyStatus->setText(texts.supply);
    ui->label_SN_InternalBatteryVoltage->setText(texts.battery);
    ui->label_SN_InternalBatteryStatus->setText(texts.status);
    ui->label_DeviceDateTime->setText(texts.clock);
}

void instrumentConfigWindow::refreshGwnCalibrationStatus()
{
    struct Status
    {
        bool on = false;
        int state = GWN_IDLE;
        std::array<float, GWN_CHANNEL_LIMIT> values{};
    };
    const Status status = read<Status>([](const c_Instrument&, const deviceConfiguration& r) {
        return Status{r.gwnCalibrationMode, r.gwnMeasurementState(), r.gwnChannelValues};
    });
    QString text = "Calibration Off";
    QString colour = "lightgrey";
    // The measurement state is shown only while calibration mode is on; with the mode off the
    // label reads Calibration Off whatever the state.
    if (status.on && status.state == GWN_RUNNING) {
        text = "Running";
        colour = "lightgreen";
    } else if (status.on && status.state == GWN_INITIALISING) {
        text = "Initialising";
        colour = "yellow";
    } else if (status.on) {
        text = "Idle";
    }
    ui->label_GWNCAL_MeasurementStatus->setText(text);
    ui->label_GWNCAL_MeasurementStatus->setStyleSheet("background-color:" + colour + ";" + STATUS_FRAME);
    const QList<QLabel*> labels = channelLabels(this, "Val");
    const bool running = status.on && status.state == GWN_RUNNING;
    // Channel values are shown only while running, otherwise "--". A value that cannot be shown
    // while running reads "- -".
    for (int i = 0; i < labels.size(); ++i)
        labels.at(i)->setText(running ? GetStringFromFloatOrText(status.values[size_t(i)], 3, "- -") : "--");
}

void instrumentConfigWindow::refreshGwnCalibrationCoefficients()
{
    struct Coefficients
    {
        int count = 0;
        std::array<ChannelCalibration, GWN_CHANNEL_LIMIT> lines;
    };
    const Coefficients read_ = read<Coefficients>([](const c_Instrument&, const deviceConfiguration& r) {
        return Coefficients{r.gwnChannelCount, r.gwnBoardCalibration};
    });
    ui->frame_GWNCal_panel1->show();
    // The second panel is hidden when exactly five channels are reported. All GWN_CHANNEL_LIMIT
    // rows of labels are still filled below.
    ui->frame_GWNCal_panel2->setVisible(read_.count != 5);
    const QList<QLabel*> slopes = channelLabels(this, "Slope");
    const QList<QLabel*> intercepts = channelLabels(this, "Int");
    for (int i = 0; i < GWN_CHANNEL_LIMIT; ++i) {
        slopes.at(i)->setText(shown(double(read_.lines[size_t(i)].gain), 3));
        intercepts.at(i)->setText(shown(double(read_.lines[size_t(i)].offset), 3));
    }
    // The status labels are redrawn after the coefficients, so the page is fully refreshed after a
    // coefficient update.
    refreshGwnCalibrationStatus();
}

void instrumentConfigWindow::refreshGwnCalibrationPoints()
{
    const QList<CalibrationPoint> points = read<QList<CalibrationPoint>>(
        [](const c_Instrument&, const deviceConfiguration& r) { return r.calibrationPoints; });
    // The list is cleared and rebuilt in record order, so row i always matches
    // calibrationPoints[i]; the single-point delete depends on this.
    ui->list_GWNCalibrationPoints->clear();
    for (const CalibrationPoint& point : points)
        ui->list_GWNCalibrationPoints->addItem("Reference Val: " + GetStringFromFloat(point.reference, 3));
}

void instrumentConfigWindow::refreshRfCalibration()
{
    // UNSET_DOUBLE is the fallback, and shown() turns an unset value into an empty field.
    const double value = read<double>([](const c_Instrument&, const deviceConfiguration& r) { return r.rfCalibrationValue; },
                                      UNSET_DOUBLE);
    ui->txt_RFCAL_FrequencyOffset->setText(shown(value, 0));
}

void instrumentConfigWindow::refreshSwitchmodeCalibration()
{
    const QPair<double, double> values = read<QPair<double, double>>(
        [](const c_Instrument&, const deviceConfiguration& r) {
            return qMakePair(r.switchmodeMaxVoltage, r.switchmodeMicroamps);
        },
        qMakePair(UNSET_DOUBLE, UNSET_DOUBLE));
    // The maximum voltage goes into the measured-voltage field and the microamps into the microamp
    // field, which are the fields Save Calibration reads back.
    ui->txt_SWCAL_MeasuredVoltage->setText(shown(values.first, 2));
    ui->txt_SWCAL_uAMeasurement->setText(shown(values.second, 2));
}

void instrumentConfigWindow::refreshBatteryCalibration()
{
    struct Battery
    {
        int firmware = 0;
        float factor = UNSET_FLOAT;
        float temperature = UNSET_FLOAT;
    };
    const Battery battery = read<Battery>([](const c_Instrument& i, const deviceConfiguration& r) {
        return Battery{i.information.comFirmwareNumber, r.batteryCalibrationValue, r.batteryTemperatureCalibrationValue};
    });
    // Below firmware 260 the temperature frame is hidden and its value field is not written.
    const bool temperature = battery.firmware >= TEMPERATURE_CALIBRATION_FIRMWARE;
    ui->frame_BatteryTemperatureCalibration->setVisible(temperature);
    if (temperature)
        ui->txt_BATTTempCAL_CalibrationValue->setText(shown(double(battery.temperature), 3));
    ui->txt_BATTCAL_CalibrationValue->setText(shown(double(battery.factor), 3));
}

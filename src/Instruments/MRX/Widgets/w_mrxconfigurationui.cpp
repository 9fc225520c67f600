/*
 * Binds the heat-field sensor's configuration page to two records the instrument holds: the
 * read-back record, which also carries the option lists, and the edited record that a write sends.
 * On a load, takeReadBack copies the read-back values into m_shown under the data lock.
 * loadFromConfiguration then sets the widgets from that copy alone, so the widget signals it
 * triggers run without the lock. Choosing a heating mode refills the interval list and decides
 * whether the measurement mode can be chosen. Update copies the widgets into the edited record
 * under the lock, queues the write and disables the page until configurationUpdated reports the
 * outcome and reloads.
 */
#include "Instruments/MRX/Widgets/w_mrxconfigurationui.h"

#include "ui_w_mrxconfigurationui.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/MRX/Comms/chmrx.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"
#include "Widgets/instrumentpagehelpers.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSignalBlocker>

#include <cmath>

namespace {
// Slider positions are tenths of a volt, so 150 is 15.0 V and the header's SLIDER_MINIMUM of 45 is
// 4.5 V.
constexpr int SLIDER_MAXIMUM = 150;
// A prior-heating time read back outside 5 to 10 whole minutes is shown as 10 minutes.
constexpr int DEFAULT_HEATING_MINUTES = 10;
constexpr int SHORTEST_HEATING_MINUTES = 5;
// An averaged sample count outside 1..20 shows as 5, and a spacing outside 1..120 seconds shows as
// 60.
constexpr int DEFAULT_SAMPLES = 5;
constexpr int MOST_SAMPLES = 20;
constexpr int DEFAULT_SECONDS_APART = 60;
constexpr int MOST_SECONDS_APART = 120;

// Pairs a logging checkbox, as a pointer to member of the generated form, with its bit in
// sdLoggingFlags, so that loading, writing and defaults all walk one table.
struct LogBox
{
    QCheckBox* Ui::w_MRXConfigurationUI::*box;
    quint8 bit;
};

// Writing starts the flags at zero and sets only the bits of checked boxes, so a bit not listed
// here is always written as zero.
const LogBox LOG_BOXES[] = {{&Ui::w_MRXConfigurationUI::chk_LogRawTemperatures, MRX_LOG_RAW_TEMPERATURES},
                            {&Ui::w_MRXConfigurationUI::chk_LogheaterSupply, MRX_LOG_HEATER_SUPPLY},
                            {&Ui::w_MRXConfigurationUI::chk_LogHeaterPower, MRX_LOG_HEATER_POWER},
                            {&Ui::w_MRXConfigurationUI::chk_LogBatteryStatus, MRX_LOG_BATTERY_STATUS},
                            {&Ui::w_MRXConfigurationUI::chk_LogExternalSupplyStatus, MRX_LOG_EXTERNAL_SUPPLY_STATUS}};
} // namespace

// Both records come from the instrument and may be null; load, defaults and Update return early
// when they are.
w_MRXConfigurationUI::w_MRXConfigurationUI(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_MRXConfigurationUI)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<mrxconfiguration>())
    , m_edited(instrument->editedConfigurationAs<mrxconfiguration>())
{
    ui->setupUi(this);
    // The lists are filled before any load, because loading selects combo entries by their labels.
    fillCombos();
}

w_MRXConfigurationUI::~w_MRXConfigurationUI()
{
    delete ui;
}

// The option lists are filled once, before the page is built, and never
// change: the page reads them without the data lock.
void w_MRXConfigurationUI::fillCombos()
{
    if (!m_readBack)
        return;
    // Only the second part of each entry is shown; writing looks the value up again from the shown
    // label.
    for (const QString& entry : m_readBack->heatingModeList)
        ui->cmb_HeatingMode->addItem(mrxconfiguration::entryPart(entry, 1));
    ui->cmb_MeasurementInterval->clear();
    for (const QString& entry : m_readBack->measurementModeList)
        ui->cmb_MeasurementMode->addItem(mrxconfiguration::entryPart(entry, 1));
}

void w_MRXConfigurationUI::selectLabel(QComboBox* box, const QString& label)
{
    // A label not in the box leaves the current selection untouched.
    const int index = box->findText(label);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// --- heating mode and measurement mode ---

void w_MRXConfigurationUI::on_cmb_HeatingMode_currentIndexChanged(int)
{
    applyHeatingMode();
}

void w_MRXConfigurationUI::applyHeatingMode()
{
    if (!m_readBack)
        return;
    // fillIntervalCombo leaves the interval box empty when intervalListFor has no list for this
    // mode, and the return below then skips the measurement-mode handling.
    const int mode = m_readBack->heatingModeValue(ui->cmb_HeatingMode->currentText());
    fillIntervalCombo(mode);
    const QStringList* intervals = m_readBack->intervalListFor(mode);
    if (!intervals)
        return;
    // A reported interval this mode does not offer is kept, shown as no
    // selection, rather than replaced by the first entry.
    const QString label = mrxconfiguration::labelForValue(*intervals, m_shown.loggingInterval & MRX_SECONDS_MASK);
    // findText gives -1 for a label the box lacks, and index -1 clears the selection.
    ui->cmb_MeasurementInterval->setCurrentIndex(ui->cmb_MeasurementInterval->findText(label));
    // Prior heating forces instantaneous measurement and locks the choice; other modes show the
    // read-back measurement mode again.
    if (mode == MRX_HEATING_PRIOR) {
        ui->frame_MeasurementMode->setEnabled(false);
        selectLabel(ui->cmb_MeasurementMode, m_readBack->measurementModeLabel(MRX_MEASUREMENT_INSTANTANEOUS));
    } else {
        ui->frame_MeasurementMode->setEnabled(true);
        selectLabel(ui->cmb_MeasurementMode, m_readBack->measurementModeLabel(m_shown.measurementMode));
    }
}

void w_MRXConfigurationUI::fillIntervalCombo(int mode)
{
    ui->cmb_MeasurementInterval->clear();
    if (const QStringList* intervals = m_readBack->intervalListFor(mode)) {
        for (const QString& entry : *intervals)
            ui->cmb_MeasurementInterval->addItem(mrxconfiguration::entryPart(entry, 1));
    }
}

void w_MRXConfigurationUI::selectHeatingMode(int mode)
{
    {
        // The blocker keeps the index-changed slot from running applyHeatingMode twice; the
        // explicit call below runs it once, even when the label was already selected and no signal
        // would fire.
        const QSignalBlocker blocker(ui->cmb_HeatingMode);
        selectLabel(ui->cmb_HeatingMode, m_readBack->heatingModeLabel(mode));
    }
    applyHeatingMode();
}

void w_MRXConfigurationUI::on_cmb_MeasurementMode_currentTextChanged(QString)
{
    updateAveragedFrame();
}

void w_MRXConfigurationUI::updateAveragedFrame()
{
    const int mode = m_readBack ? m_readBack->measurementModeValue(ui->cmb_MeasurementMode->currentText()) : 0;
    // The averaged sample count and spacing can be edited only while the chosen measurement mode
    // is the averaged one.
    ui->frame_AveragedMeasurementMode->setEnabled(mode == MRX_MEASUREMENT_AVERAGED);
}

void w_MRXConfigurationUI::setMeasurementModeEnabled(bool chosen)
{
    ui->frame_MeasurementMode->setEnabled(chosen);
    const int mode = chosen ? m_shown.measurementMode : MRX_MEASUREMENT_INSTANTANEOUS;
    selectLabel(ui->cmb_MeasurementMode, m_readBack->measurementModeLabel(mode));
}

// --- heater ---

void w_MRXConfigurationUI::on_chk_HeaterEnabled_toggled(bool checked)
{
    // Toggling also refreshes the label, which reads Disabled while the box is unchecked.
    ui->hs_HeaterPower->setEnabled(checked);
    UpdateHeaterPowerDisplay();
}

void w_MRXConfigurationUI::on_hs_HeaterPower_sliderMoved(int)
{
}

void w_MRXConfigurationUI::on_hs_HeaterPower_valueChanged(int value)
{
    qDebug() << "MRX heater slider:" << value;
    UpdateHeaterPowerDisplay();
}

void w_MRXConfigurationUI::UpdateHeaterPowerDisplay()
{
    if (!ui->chk_HeaterEnabled->isChecked()) {
        ui->lbl_HeaterPower->setText("Disabled");
        return;
    }
    // Example: slider 90 gives 9.0 V; with 36 ohm that is 9.0 * 9.0 / 36 = 2.25 W, and a 15 cm
    // heater passes 0.15 to mrxHeaterPowerText.
    m_heaterVoltage = float(ui->hs_HeaterPower->value()) / 10;
    m_heaterPower = m_heaterVoltage * m_heaterVoltage / m_heaterResistance;
    // Before the first load neither the length nor the resistance is known.
    ui->lbl_HeaterPower->setText(mrxHeaterPowerText(double(m_heaterPower) / double(m_heaterLength)) + " "
                                 + GetLocaleStringFromDouble(double(m_heaterVoltage), 1) + " V");
}

// --- loading ---

void w_MRXConfigurationUI::takeReadBack()
{
    // Only these copies run under the lock; the widgets are set from m_shown after it is released.
    QMutexLocker locker(m_instrument->dataMutex());
    const mrxconfiguration& r = *m_readBack;
    m_shown.measurementMode = r.measurementMode;
    m_shown.averagedSampleCount = r.averagedSampleCount;
    m_shown.averagedSecondsApart = r.averagedSecondsApart;
    m_shown.sdLoggingFlags = r.sdLoggingFlags;
    m_shown.loggingInterval = r.loggingInterval;
    m_shown.heatingDuration = r.heatingDuration;
    m_shown.heaterVoltage = r.heaterVoltage;
    m_shown.heaterLength = r.heaterLength;
    m_shown.heaterResistance = r.heaterResistance;
}

void w_MRXConfigurationUI::configurationLoaded()
{
    if (!m_readBack)
        return;
    takeReadBack();
    loadFromConfiguration();
}

void w_MRXConfigurationUI::on_btnUndoChanges_clicked()
{
    // Undo is a full reload from the read-back record, dropping every unwritten edit on the page.
    configurationLoaded();
}

void w_MRXConfigurationUI::loadFromConfiguration()
{
    bool measurementModeChosen = false;
    // heatingDuration holds the mode: the continuous marker, the no-heating marker, or a prior
    // heating time whose seconds are its MRX_SECONDS_MASK bits. No heating selects no mode,
    // leaving the heating combo and duration as they were.
    if (m_shown.heatingDuration == MRX_CONTINUOUS_HEATING_DURATION) {
        selectHeatingMode(MRX_HEATING_CONTINUOUS);
        ui->nud_HeatingDuration->setValue(DEFAULT_HEATING_MINUTES);
        measurementModeChosen = true;
    } else if (m_shown.heatingDuration != MRX_NO_HEATING_MODE) {
        selectHeatingMode(MRX_HEATING_PRIOR);
        // Example: 480 seconds gives 8 minutes and shows 8; 180 seconds gives 3, outside the
        // range, and shows 10.
        const int minutes = (m_shown.heatingDuration & MRX_SECONDS_MASK) / 60;
        const bool offered = minutes >= SHORTEST_HEATING_MINUTES && minutes <= DEFAULT_HEATING_MINUTES;
        ui->nud_HeatingDuration->setValue(offered ? minutes : DEFAULT_HEATING_MINUTES);
    }
    // Set before loadHeater so that the power label uses this heater's length and resistance.
    m_heaterLength = m_shown.heaterLength;
    m_heaterResistance = m_shown.heaterResistance;
    loadHeater();
    const int samples = m_shown.averagedSampleCount;
    ui->nud_AveragedModeNumberOfSamples->setValue(samples >= 1 && samples <= MOST_SAMPLES ? samples : DEFAULT_SAMPLES);
    const int apart = m_shown.averagedSecondsApart;
    ui->nud_AveragedModeSecondsApart->setValue(apart >= 1 && apart <= MOST_SECONDS_APART ? apart
                                                                                          : DEFAULT_SECONDS_APART);
    // Runs after selectHeatingMode so it decides last: only continuous heating leaves the
    // measurement mode choosable, while prior or no heating shows instantaneous and locks it.
    setMeasurementModeEnabled(measurementModeChosen);
    updateAveragedFrame();
    // A box is checked when its bit is set in the read-back flags.
    for (const LogBox& log : LOG_BOXES)
        (ui->*log.box)->setChecked(m_shown.sdLoggingFlags & log.bit);
}

void w_MRXConfigurationUI::loadHeater()
{
    // Rounds the voltage to the nearest tenth: 8.96 V gives floor(89.6 + 0.5) = 90, and anything
    // below 0.05 V gives 0 and counts as no heater.
    const int value = int(std::floor(double(m_shown.heaterVoltage) * 10 + 0.5));
    if (value < 1) {
        ui->chk_HeaterEnabled->setChecked(false);
        ui->hs_HeaterPower->setEnabled(false);
        UpdateHeaterPowerDisplay();
        return;
    }
    ui->chk_HeaterEnabled->setChecked(true);
    ui->hs_HeaterPower->setEnabled(true);
    UpdateHeaterPowerDisplay();
    // An out-of-range voltage, such as 20.0 V (200), puts the slider at 4.5 V. The refresh after
    // it covers a value equal to the slider's current one, for which no valueChanged arrives.
    ui->hs_HeaterPower->setValue(value >= SLIDER_MINIMUM && value <= SLIDER_MAXIMUM ? value : SLIDER_MINIMUM);
    UpdateHeaterPowerDisplay();
}

// --- writing ---

int w_MRXConfigurationUI::valueOrShown(const QStringList& list, const QComboBox* box, int shown)
{
    // MRX_LIST_ERROR marks a label found in no entry, as with the blank interval box; the shown
    // value is then written back unchanged.
    const QString value = mrxconfiguration::valueForLabel(list, box->currentText());
    return value == MRX_LIST_ERROR ? shown : value.toInt();
}

void w_MRXConfigurationUI::readPageIntoConfiguration()
{
    mrxconfiguration& e = *m_edited;
    const mrxconfiguration& r = *m_readBack;
    const int mode = r.heatingModeValue(ui->cmb_HeatingMode->currentText());
    // Any mode other than prior takes its interval from the continuous list.
    const QStringList& intervals = mode == MRX_HEATING_PRIOR ? r.priorIntervalList : r.continuousIntervalList;
    if (mode == MRX_HEATING_CONTINUOUS)
        e.heatingDuration = MRX_CONTINUOUS_HEATING_DURATION;
    else if (mode == MRX_HEATING_PRIOR)
        e.heatingDuration = ui->nud_HeatingDuration->value() * 60;
    else
        e.heatingDuration = MRX_NO_HEATING_MODE;
    e.loggingInterval = valueOrShown(intervals, ui->cmb_MeasurementInterval, m_shown.loggingInterval);
    // An unchecked heater is written as 0 V, which a later load reads back as disabled.
    e.heaterVoltage = ui->chk_HeaterEnabled->isChecked() ? float(ui->hs_HeaterPower->value()) / 10 : 0.0f;
    e.measurementMode =
        quint8(valueOrShown(r.measurementModeList, ui->cmb_MeasurementMode, m_shown.measurementMode));
    e.averagedSampleCount = quint8(ui->nud_AveragedModeNumberOfSamples->value());
    e.averagedSecondsApart = quint8(ui->nud_AveragedModeSecondsApart->value());
    quint8 flags = 0;
    for (const LogBox& log : LOG_BOXES) {
        if ((ui->*log.box)->isChecked())
            flags |= log.bit;
    }
    e.sdLoggingFlags = flags;
}

void w_MRXConfigurationUI::on_btnUpdate_clicked()
{
    if (!m_readBack || !m_edited)
        return;
    // With requests still queued the page reports busy and writes nothing.
    if (!m_instrument->isRequestQueueEmpty()) {
        configurationupdate::showBusy(this);
        return;
    }
    {
        // The edited record is filled under the lock, which is released before the request is
        // queued.
        QMutexLocker locker(m_instrument->dataMutex());
        readPageIntoConfiguration();
    }
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, MRX_REQUEST_WRITE_CONFIGURATION, REQUEST_SIGNAL_CONFIGURATION_PAGES,
                             false);
    // The page stays disabled until configurationUpdated, which re-enables it on success and on
    // failure alike.
    setEnabled(false);
}

void w_MRXConfigurationUI::configurationUpdated(bool OK, int)
{
    setEnabled(true);
    if (!OK) {
        prompt::information(this, "Update Failed",
                            "There was an error applying measurement options. Please check your settings and try "
                            "again.");
        return;
    }
    // On success the page reloads from the freshly read-back record before confirming.
    configurationLoaded();
    prompt::information(this, "Update Successful", "Measurement options update applied OK");
}

void w_MRXConfigurationUI::on_btnLoadDefaults_clicked()
{
    if (!m_readBack)
        return;
    // Defaults change only the page; nothing is written until Update. The interval and measurement
    // mode keep the shown values that applyHeatingMode selects for continuous heating.
    selectHeatingMode(MRX_HEATING_CONTINUOUS);
    ui->chk_HeaterEnabled->setChecked(true);
    ui->hs_HeaterPower->setValue(SLIDER_DEFAULT);
    UpdateHeaterPowerDisplay();
    ui->nud_AveragedModeNumberOfSamples->setValue(DEFAULT_SAMPLES);
    ui->nud_AveragedModeSecondsApart->setValue(DEFAULT_SECONDS_APART);
    for (const LogBox& log : LOG_BOXES)
        (ui->*log.box)->setChecked(true);
}

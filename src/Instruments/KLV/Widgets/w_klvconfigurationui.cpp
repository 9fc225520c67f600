/*
 * Shows and edits the sap flow meter's configuration across three tool-box pages. Each combo box
 * is filled from a member list of "value;;label" entries, and selectValue and selectedValue
 * translate between an entry and the record's numbers. Loads copy the read-back record into the
 * widgets; Update copies the open page, or every page on a remote connection, into the edited
 * record under the instrument's data lock and then queues one family write request. The tool box
 * stays disabled from queueRequest until configurationUpdated, which reloads from the read-back
 * record and reports through a queued signal back to this frame.
 */
#include "Instruments/KLV/Widgets/w_klvconfigurationui.h"

#include "ui_w_klvconfigurationui.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/KLV/Comms/chklv.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"
#include "Widgets/instrumentpagehelpers.h"
#include "Widgets/w_instrumenttimedelayandsuspenddialog.h"

#include <QMutexLocker>

namespace {
// Each error line ends with CR_LF, so every invalid factor that storeCorrectionFactors collects
// stays on a line of its own.
const QString CR_LF = QStringLiteral("\r\n");
// Correction factors are shown with four decimals in the locale's format, e.g. the wounding
// coefficient default as 1.7283.
constexpr int FACTOR_DECIMALS = 4;
// The after-pulse count is bounded by the rate times these two numbers; at 10 measurements per
// second the spin box accepts 1050 to 3000.
constexpr int AFTER_PULSE_MINIMUM = 105;
constexpr int AFTER_PULSE_MAXIMUM = 300;
// Matches the "5;;5mm" entry, the one Load Defaults selects.
constexpr int DEFAULT_PROBE_SPACING = 5;

// The three button captions of one tool-box page.
struct PageTexts
{
    const char* loadDefaults;
    const char* undo;
    const char* update;
};

// Indexed by the tool-box index, so the rows must follow the Page_t values 0, 1 and 2 in order.
const PageTexts PAGE_TEXTS[] = {
    {"Load Measurement Option Defaults", "Undo Measurement Option Changes", "Update Measurement Option Changes"},
    {"Load Correction Factor Defaults", "Undo Correction Factor Changes", "Update Correction Factor Changes"},
    {"Load SD Logging Defaults", "Undo SD Logging Changes", "Update SD Logging Changes"}};

const QString DEFAULTS_NOTE = QStringLiteral(
    "Default values have been loaded. Values will become effective in the KLV after pressing the 'Update Correction "
    "Factor Changes' button. \r\n\r\nNote: Default values MUST NOT be used for data analysis of Sap Velocity & Sap "
    "Flow until the user inputs correction factors specific to their installation. Using the default values will "
    "result in erroneous data produced by the KLV.\r\n\r\nSee the KLV user manual for information on how to obtain "
    "and/or calculate the necessary correction factors.");

// The entry of the value, or none.
void selectValue(QComboBox* box, const QStringList& options, int value)
{
    // Stays -1 when no entry matches, and setCurrentIndex(-1) then leaves the box without a
    // selection; with duplicate values the last match wins.
    int index = -1;
    for (int i = 0; i < options.size(); ++i) {
        // Compares the entry's leading number with the value, e.g. "4;;6 min" matches a
        // measurement mode of 4.
        if (getComboBoxEntryPart(options.at(i), 0).toInt() == value)
            index = i;
    }
    box->setCurrentIndex(index);
}

// The value of the selected entry; without a selection the setting the page
// showed as none of its entries, so that it goes back unchanged.
int selectedValue(const QComboBox* box, const QStringList& options, int shownValue)
{
    const int index = box->currentIndex();
    // An index of -1, or one past the list, yields shownValue, so a setting the list lacks goes
    // back as it was read.
    return index >= 0 && index < options.size() ? getComboBoxEntryPart(options.at(index), 0).toInt() : shownValue;
}
} // namespace

// Either record pointer may be null; loadPage checks the read-back one, and Update checks both
// before it touches them.
w_KLVConfigurationUI::w_KLVConfigurationUI(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_KLVConfigurationUI)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<KLVConfiguration>())
    , m_edited(instrument->editedConfigurationAs<KLVConfiguration>())
{
    ui->setupUi(this);
    // Each entry ties a line edit to a member pointer of the record, the name used in error
    // messages and the value Load Defaults puts back.
    m_factors = {{ui->txtBLAMO, &KLVConfiguration::blaMultiplierOuter, "Base-line asymmetry multiplier (Outer)", 1.0},
                 {ui->txtBLAOO, &KLVConfiguration::blaOffsetOuter, "Base-line asymmetry offset (Outer)", -1.0},
                 {ui->txtBLAMI, &KLVConfiguration::blaMultiplierInner, "Base-line asymmetry multiplier (Inner)", 1.0},
                 {ui->txtBLAOI, &KLVConfiguration::blaOffsetInner, "Base-line asymmetry offset (Inner)", -1.0},
                 {ui->txtThermalDiffusivity, &KLVConfiguration::thermalDiffusivity, "Thermal Diffusivity", 0.0025},
                 {ui->txtWoundingCoefficient, &KLVConfiguration::woundingCoefficient, "Wounding Coefficient", 1.7283},
                 {ui->txtVsFactor, &KLVConfiguration::vsFactor, "Vs Factor", 1.0},
                 {ui->txtSapwoodAreaOuter, &KLVConfiguration::sapwoodAreaOuter, "Corrected Sapwood area (Outer)", 10.0},
                 {ui->txtSapwoodAreaInner, &KLVConfiguration::sapwoodAreaInner, "Corrected Sapwood Area (Inner)", 10.0}};
    // QToolBox emits currentChanged only when the index changes, so the captions for the first
    // page are set by calling the slot directly.
    ui->toolBox->setCurrentIndex(PAGE_MEASUREMENT_OPTIONS);
    on_toolBox_currentChanged(PAGE_MEASUREMENT_OPTIONS);
    // Queued, so the message box opens only after the emitting load has returned and its caller
    // has released the data lock.
    connect(this, &w_KLVConfigurationUI::sig_ConfigurationUpdateBox, this,
            &w_KLVConfigurationUI::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    // The lists and combo boxes are empty until here, so a load before this point would select
    // nothing.
    fillComboBoxes();
}

w_KLVConfigurationUI::~w_KLVConfigurationUI()
{
    delete ui;
}

void w_KLVConfigurationUI::fillComboBoxes()
{
    // The leading number is the code stored in the record, not a number of minutes: "4;;6 min"
    // stores 4.
    m_measurementModes = QStringList{"0;;Manual",  "1;;3 min",  "2;;4 min",  "3;;5 min",  "4;;6 min",
                                     "5;;10 min", "6;;15 min", "7;;20 min", "8;;30 min", "9;;60 min"};
    // storeMeasurementOptions maps index 0 to sap flow and every other index to needle
    // temperature, so this order has to stay.
    m_reportingOptions = QStringList{"2;;Sap Flow Mode", "1;;Needle Temperature Mode"};
    // Nine entries, 10 to 50 Joules in steps of 5, each stored as its number of Joules.
    for (int joules = 10; joules <= 50; joules += 5)
        m_pulseEnergies << QString("%1;;%1 Joule pulse").arg(joules);
    m_probeSpacings = QStringList{"5;;5mm", "6;;6mm"};
    fillComboBox(ui->cmbMeasurementMode, &m_measurementModes);
    fillComboBox(ui->cmbReportingOption, &m_reportingOptions);
    fillComboBox(ui->cmbPulseEnergy, &m_pulseEnergies);
    fillComboBox(ui->cmbProbeSpacing, &m_probeSpacings);
}

// Reads the connection under the data lock; an instrument without a connection counts as local.
bool w_KLVConfigurationUI::isRemote() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

// --- loading the pages ---

void w_KLVConfigurationUI::loadPage(int page, bool report)
{
    // Without a read-back record every page keeps whatever the widgets already show.
    if (!m_readBack)
        return;
    switch (page) {
    case PAGE_MEASUREMENT_OPTIONS: loadMeasurementOptions(report); break;
    case PAGE_CORRECTION_FACTORS: loadCorrectionFactors(report); break;
    case PAGE_SD_LOGGING: loadSdLoggingOptions(report); break;
    default: break;
    }
}

void w_KLVConfigurationUI::loadMeasurementOptions(bool report)
{
    const KLVConfiguration& r = *m_readBack;
    selectValue(ui->cmbMeasurementMode, m_measurementModes, r.measurementMode);
    selectValue(ui->cmbPulseEnergy, m_pulseEnergies, r.pulseEnergy);
    // Any reporting option other than needle temperature is shown as sap flow.
    selectValue(ui->cmbReportingOption, m_reportingOptions,
                r.reportingOption == KLV_REPORTING_NEEDLE_TEMPERATURE ? KLV_REPORTING_NEEDLE_TEMPERATURE
                                                                       : KLV_REPORTING_SAP_FLOW);
    // Only configurationUpdated passes true, after a successful write, so Undo and the first load
    // stay silent.
    if (report)
        emit sig_ConfigurationUpdateBox("Update Successful", "Measurement options update applied OK");
}

void w_KLVConfigurationUI::loadCorrectionFactors(bool report)
{
    const KLVConfiguration& r = *m_readBack;
    selectValue(ui->cmbProbeSpacing, m_probeSpacings, r.probeSpacing);
    for (const FactorField& factor : qAsConst(m_factors))
        factor.edit->setText(GetLocaleStringFromDouble(r.*factor.field, FACTOR_DECIMALS));
    if (report)
        emit sig_ConfigurationUpdateBox("Update Successful", "Configuration factors update applied OK");
}

void w_KLVConfigurationUI::loadSdLoggingOptions(bool report)
{
    const KLVConfiguration& r = *m_readBack;
    // Cast to unsigned so the flag bits can be tested and combined.
    const quint32 options = quint32(r.sdLoggingOptions);
    const bool inner = options & KLV_LOG_INNER;
    const bool outer = options & KLV_LOG_OUTER;
    // With neither bit set no radio button changes, and the previous choice stays checked.
    if (inner && outer)
        ui->rdbInnerAndOuter->setChecked(true);
    else if (outer)
        ui->rdbOuter->setChecked(true);
    else if (inner)
        ui->rdbInner->setChecked(true);
    const QList<QPair<QCheckBox*, quint32>> boxes = {
        {ui->chkRawHeatPulse, KLV_LOG_RAW_HEAT_PULSE_VELOCITY}, {ui->chkSapVelocity, KLV_LOG_SAP_VELOCITY},
        {ui->chkSapFlow, KLV_LOG_SAP_FLOW},                     {ui->chkMaxAvRatio, KLV_LOG_MAX_AVERAGE_RATIO},
        {ui->chkInternalBattery, KLV_LOG_INTERNAL_BATTERY},     {ui->chkExternalSupply, KLV_LOG_EXTERNAL_SUPPLY}};
    for (const auto& box : boxes)
        box.first->setChecked(options & box.second);
    // The spin box may clamp the record's rate to its own range, so the after-pulse bounds use the
    // value it actually took.
    ui->spinMeasurementsPerSecond->setValue(r.rawMeasurementsPerSecond);
    const int rate = ui->spinMeasurementsPerSecond->value();
    // For a rate of 2 this gives 210 to 600; setRange also clamps the value already shown.
    ui->spinMeasurementsAfterPulse->setRange(rate * AFTER_PULSE_MINIMUM, rate * AFTER_PULSE_MAXIMUM);
    // An out-of-range count from the record is not applied; the clamped previous value stays.
    if (r.rawMeasurementsAfterPulse >= rate * AFTER_PULSE_MINIMUM
        && r.rawMeasurementsAfterPulse <= rate * AFTER_PULSE_MAXIMUM)
        ui->spinMeasurementsAfterPulse->setValue(r.rawMeasurementsAfterPulse);
    if (report)
        emit sig_ConfigurationUpdateBox("Update Successful", "Logging options update applied OK");
}

// Called without the lock held; it takes the lock and loads every page without messages.
void w_KLVConfigurationUI::configurationLoaded()
{
    QMutexLocker locker(m_instrument->dataMutex());
    for (int page = PAGE_MEASUREMENT_OPTIONS; page <= PAGE_SD_LOGGING; ++page)
        loadPage(page, false);
}

// --- storing the pages into the edited record ---

void w_KLVConfigurationUI::storeMeasurementOptions()
{
    KLVConfiguration& e = *m_edited;
    const KLVConfiguration& r = *m_readBack;
    // An unmatched selection writes the read-back value, so the device setting is not changed.
    e.measurementMode = quint8(selectedValue(ui->cmbMeasurementMode, m_measurementModes, r.measurementMode));
    e.pulseEnergy = quint8(selectedValue(ui->cmbPulseEnergy, m_pulseEnergies, r.pulseEnergy));
    e.reportingOption = ui->cmbReportingOption->currentIndex() == 0 ? KLV_REPORTING_SAP_FLOW
                                                                    : KLV_REPORTING_NEEDLE_TEMPERATURE;
}

// A factor that is not a number is refused rather than sent as 0; the
// record keeps every factor until all of them convert.
bool w_KLVConfigurationUI::storeCorrectionFactors(QStringList* errors)
{
    // All values are converted first, so one bad entry leaves the edited record entirely as it
    // was.
    QList<double> values;
    for (const FactorField& factor : qAsConst(m_factors)) {
        bool ok = false;
        const double value = GetDoubleFromLocaleString(factor.edit->text().trimmed(), &ok);
        // Every failing field is added, not just the first, so the user sees all of them at once.
        if (!ok)
            errors->append("* " + factor.name + " value is invalid " + CR_LF);
        // Rounded through float, so the stored double carries only single-precision digits.
        values << double(float(value));
    }
    if (!errors->isEmpty())
        return false;
    KLVConfiguration& e = *m_edited;
    // Probe spacing is written only after all factors have converted, together with them.
    e.probeSpacing = quint8(selectedValue(ui->cmbProbeSpacing, m_probeSpacings, m_readBack->probeSpacing));
    for (int i = 0; i < m_factors.size(); ++i)
        e.*(m_factors.at(i).field) = values.at(i);
    return true;
}

void w_KLVConfigurationUI::storeSdLoggingOptions()
{
    // With no radio button checked, both the inner and the outer bit stay clear.
    quint32 options = 0;
    if (ui->rdbInnerAndOuter->isChecked())
        options = KLV_LOG_INNER | KLV_LOG_OUTER;
    else if (ui->rdbInner->isChecked())
        options = KLV_LOG_INNER;
    else if (ui->rdbOuter->isChecked())
        options = KLV_LOG_OUTER;
    const QList<QPair<QCheckBox*, quint32>> boxes = {
        {ui->chkRawHeatPulse, KLV_LOG_RAW_HEAT_PULSE_VELOCITY}, {ui->chkSapVelocity, KLV_LOG_SAP_VELOCITY},
        {ui->chkSapFlow, KLV_LOG_SAP_FLOW},                     {ui->chkMaxAvRatio, KLV_LOG_MAX_AVERAGE_RATIO},
        {ui->chkInternalBattery, KLV_LOG_INTERNAL_BATTERY},     {ui->chkExternalSupply, KLV_LOG_EXTERNAL_SUPPLY}};
    for (const auto& box : boxes) {
        if (box.first->isChecked())
            options |= box.second;
    }
    KLVConfiguration& e = *m_edited;
    // Stored as signed; the bit pattern is kept unchanged.
    e.sdLoggingOptions = qint32(options);
    e.rawMeasurementsPerSecond = ui->spinMeasurementsPerSecond->value();
    e.rawMeasurementsAfterPulse = ui->spinMeasurementsAfterPulse->value();
}

// --- buttons ---

void w_KLVConfigurationUI::on_toolBox_currentChanged(int index)
{
    // Guards the PAGE_TEXTS lookup; QToolBox reports -1 when it has no current page.
    if (index < PAGE_MEASUREMENT_OPTIONS || index > PAGE_SD_LOGGING)
        return;
    ui->btnLoadDefaults->setText(PAGE_TEXTS[index].loadDefaults);
    ui->btnUndoChanges->setText(PAGE_TEXTS[index].undo);
    // A remote instrument always gets every page.
    if (!isRemote())
        ui->btnUpdate->setText(PAGE_TEXTS[index].update);
}

void w_KLVConfigurationUI::on_btnUpdate_clicked()
{
    if (!m_readBack || !m_edited)
        return;
    // A write is refused while earlier requests are still queued, so two writes never overlap.
    if (!m_instrument->isRequestQueueEmpty()) {
        configurationupdate::showBusy(this);
        return;
    }
    QStringList errors;
    // A remote instrument gets all three pages in one WRITE_ALL request; if a factor fails, the
    // other two pages are already in the edited record but nothing is sent.
    if (isRemote()) {
        bool stored = false;
        {
            // One lock spans all three stores, so no other holder of the lock sees a half-copied
            // record.
            QMutexLocker locker(m_instrument->dataMutex());
            storeMeasurementOptions();
            stored = storeCorrectionFactors(&errors);
            storeSdLoggingOptions();
        }
        if (stored)
            queueRequest(KLV_REQUEST_WRITE_ALL);
        else
            configurationupdate::showErrors(this, errors);
        return;
    }
    // A local instrument gets only the page that is open.
    switch (ui->toolBox->currentIndex()) {
    case PAGE_MEASUREMENT_OPTIONS: {
        {
            QMutexLocker locker(m_instrument->dataMutex());
            storeMeasurementOptions();
        }
        queueRequest(KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS);
        break;
    }
    case PAGE_CORRECTION_FACTORS: {
        bool stored = false;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            stored = storeCorrectionFactors(&errors);
        }
        if (stored)
            queueRequest(KLV_REQUEST_WRITE_CORRECTION_FACTORS);
        else
            configurationupdate::showErrors(this, errors);
        break;
    }
    case PAGE_SD_LOGGING:
        // The flag is read from the edited record; the SD logging page is refused while it is set.
        if (isMeasurementInProgress()) {
            prompt::information(this, "Cannot update SD Logging Options",
                                "SD card logging options cannot be changed while a measurement is in progress. "
                                "Please wait until the measurement is complete before trying again.");
            return;
        }
        {
            QMutexLocker locker(m_instrument->dataMutex());
            storeSdLoggingOptions();
        }
        queueRequest(KLV_REQUEST_WRITE_SD_LOGGING);
        break;
    default: break;
    }
}

bool w_KLVConfigurationUI::isMeasurementInProgress() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_edited->measurementInProgress;
}

void w_KLVConfigurationUI::queueRequest(int request)
{
    // The tool box stays disabled until configurationUpdated, so the open page cannot change while
    // a write is pending.
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    ui->toolBox->setEnabled(false);
}

void w_KLVConfigurationUI::configurationUpdated(bool OK, int Request)
{
    ui->toolBox->setEnabled(true);
    // A remote success only reports; a remote failure reloads every page so the widgets show what
    // the instrument holds.
    if (isRemote() && Request == KLV_REQUEST_WRITE_ALL) {
        if (OK) {
            emit sig_ConfigurationUpdateBox("Update Successful", configurationupdate::remoteSuccessText());
            return;
        }
        emit sig_ConfigurationUpdateBox("Update Failed", configurationupdate::remoteFailureText());
        QMutexLocker locker(m_instrument->dataMutex());
        for (int page = PAGE_MEASUREMENT_OPTIONS; page <= PAGE_SD_LOGGING; ++page)
            loadPage(page, false);
        return;
    }
    // Because the tool box was disabled, the current index is still the page that was written;
    // reloading it with report set queues the success message.
    if (OK) {
        QMutexLocker locker(m_instrument->dataMutex());
        loadPage(ui->toolBox->currentIndex(), true);
        return;
    }
    configurationupdate::showFailure(this);
}

void w_KLVConfigurationUI::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

void w_KLVConfigurationUI::on_btnUndoChanges_clicked()
{
    // Discards edits by reloading the open page from the read-back record, without any message.
    QMutexLocker locker(m_instrument->dataMutex());
    loadPage(ui->toolBox->currentIndex(), false);
}

void w_KLVConfigurationUI::on_btnLoadDefaults_clicked()
{
    // Only the correction factor page has defaults; on the other pages the button does nothing.
    if (ui->toolBox->currentIndex() != PAGE_CORRECTION_FACTORS)
        return;
    // Fills only the widgets; the edited record changes when Update stores the page.
    loadCorrectionFactorDefaults();
    prompt::information(this, "Correction Factors", DEFAULTS_NOTE);
}

void w_KLVConfigurationUI::loadCorrectionFactorDefaults()
{
    selectValue(ui->cmbProbeSpacing, m_probeSpacings, DEFAULT_PROBE_SPACING);
    for (const FactorField& factor : qAsConst(m_factors))
        factor.edit->setText(GetLocaleStringFromDouble(factor.defaultValue, FACTOR_DECIMALS));
}

void w_KLVConfigurationUI::on_btn_SuspendAndTimeDelay_clicked()
{
    w_InstrumentTimeDelayAndSuspendDialog dialog(this, m_instrument, 2);
    prompt::exec(&dialog);
}

void w_KLVConfigurationUI::on_spinMeasurementsPerSecond_valueChanged(int)
{
    // Any rate change realigns the after-pulse count to the new rate.
    adjustMeasurementsAfterPulse();
}

// The count after the pulse stays a whole multiple of the rate, within 105
// to 300 seconds' worth.
void w_KLVConfigurationUI::adjustMeasurementsAfterPulse()
{
    const int rate = ui->spinMeasurementsPerSecond->value();
    const int after = ui->spinMeasurementsAfterPulse->value();
    ui->spinMeasurementsAfterPulse->setRange(rate * AFTER_PULSE_MINIMUM, rate * AFTER_PULSE_MAXIMUM);
    // Rounds down to a multiple of the rate, then clamps to the range; e.g. rate 3 with 434 gives
    // 3 × 144 = 432, which lies within 315 to 900.
    ui->spinMeasurementsAfterPulse->setValue(
        qBound(rate * AFTER_PULSE_MINIMUM, rate * (after / rate), rate * AFTER_PULSE_MAXIMUM));
}

/*
 * Shared helpers for the logger-family configuration pages. They fill the measurement-interval
 * box, copy the sampling spin boxes and the three SD-logging check boxes between a
 * LoggerFamilyConfiguration and the page, open the delayed-start dialog and queue a configuration
 * write. The show functions read the read-back record and the save functions write the edited one,
 * and the callers hold the instrument's data lock around both. loggerDataMutex hands that lock to
 * the header's keepRemoteLoggerSettings template. queueLoggerWrite disables the tool box and
 * Update button, and the page turns them back on when the write is answered.
 */
#include "Instruments/GWN/Widgets/loggerpages.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"
#include "Widgets/w_instrumenttimedelayandsuspenddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

void fillLoggerMeasurementModes(QComboBox* box, bool remote)
{
    // Each entry pairs the interval in minutes, stored as item data, with its label, and 0 is
    // Manual. Pages select an entry by this data, so a read-back interval of 15 picks "15
    // minutes".
    const QList<QPair<int, const char*>> modes = {{0, "Manual"},       {1, "1 minute"},    {2, "2 minutes"},
                                                 {3, "3 minutes"},    {4, "4 minutes"},   {5, "5 minutes"},
                                                 {10, "10 minutes"},  {15, "15 minutes"}, {20, "20 minutes"},
                                                 {30, "30 minutes"},  {60, "60 minutes"}};
    // Cleared first because pages refill the box on every configuration load. Without the clear,
    // the entries would repeat.
    box->clear();
    for (const auto& mode : modes)
        box->addItem(QString::fromLatin1(mode.second), mode.first);
    // Live is appended last, with LOGGER_LIVE_MODE as its data, so a remote instrument's read-back
    // live mode finds no entry to select.
    if (!remote)
        box->addItem(QStringLiteral("Live"), int(LOGGER_LIVE_MODE));
}

void showLoggerSampling(const LoggerFamilyConfiguration& readBack, const LoggerSamplingControls& controls)
{
    controls.settlingTime->setValue(readBack.settlingTime);
    controls.averagePoints->setValue(readBack.averagePoints);
    controls.pointSpacing->setValue(readBack.pointSpacing);
}

void saveLoggerSampling(const LoggerSamplingControls& controls, LoggerFamilyConfiguration* edited)
{
    edited->settlingTime = controls.settlingTime->value();
    edited->averagePoints = controls.averagePoints->value();
    edited->pointSpacing = controls.pointSpacing->value();
}

void showLoggerLogging(const LoggerFamilyConfiguration& readBack, const LoggerLoggingControls& controls)
{
    // Each box is checked when its bit is set in sdLoggingOptions. Any other bits in the word are
    // ignored.
    controls.rawMillivolts->setChecked(readBack.sdLoggingOptions & LOGGER_LOG_RAW_MILLIVOLTS);
    controls.internalBattery->setChecked(readBack.sdLoggingOptions & LOGGER_LOG_INTERNAL_BATTERY);
    controls.externalSupply->setChecked(readBack.sdLoggingOptions & LOGGER_LOG_EXTERNAL_SUPPLY);
}

void saveLoggerLogging(const LoggerLoggingControls& controls, LoggerFamilyConfiguration* edited)
{
    quint32 options = 0;
    if (controls.rawMillivolts->isChecked())
        options |= LOGGER_LOG_RAW_MILLIVOLTS;
    if (controls.internalBattery->isChecked())
        options |= LOGGER_LOG_INTERNAL_BATTERY;
    if (controls.externalSupply->isChecked())
        options |= LOGGER_LOG_EXTERNAL_SUPPLY;
    edited->sdLoggingOptions = options;
}

// On the heap, as a child of the page: the window may close while the dialog
// is open and take the page, and the dialog, with it.
void editLoggerDelayedStart(QWidget* page, c_Instrument* instrument)
{
    prompt::execAndDelete(new w_InstrumentTimeDelayAndSuspendDialog(
        page, instrument, w_InstrumentTimeDelayAndSuspendDialog::DelayedStartOnly));
}

void queueLoggerWrite(c_Instrument* instrument, int request, QWidget* toolBox, QWidget* updateButton)
{
    // The write is queued under the family request type, and its answer is reported through the
    // configuration-pages signal.
    instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    toolBox->setEnabled(false);
    updateButton->setEnabled(false);
}

QMutex* loggerDataMutex(c_Instrument* instrument)
{
    return instrument->dataMutex();
}

QString loggerRemoteUpdateTitle()
{
    return QObject::tr("Update");
}

QString loggerRemoteUpdateText()
{
    return QObject::tr("The measurement and logging options have been kept, but they cannot be sent to an "
                       "instrument behind a hub yet. Nothing has been changed on the instrument.");
}

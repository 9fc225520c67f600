/*
 * Builds the SDI-12 logger configuration page from two child widgets, the bus tools and the
 * channel setup, plus the logger-options controls, and routes their messages and request outcomes.
 * User actions first store values into the edited record, and the schedule into the read-back
 * record, under the instrument's data lock. They then queue a request of the family request type,
 * and the window reports each outcome to sl_RequestHandled, which dispatches by request number.
 * Each finishing method re-enables what its action disabled and reports to the admin output window
 * during a file load, or through sig_ConfigurationUpdateBox otherwise. configurationLoaded
 * refreshes every part from the read-back record and starts a cache read whose comparison may
 * raise the mismatch box.
 */
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggerconfigurationui.h"

#include "ui_w_sdi12loggerconfigurationui.h"

#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Widgets/sdi12adminparts.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12discovery.h"
#include "Widgets/w_scheduleinterval.h"

#include <QMutexLocker>
#include <QPointer>

namespace {

// Below this firmware the logger takes the measurements of a sensor address
// one at a time.
constexpr int SDI12_CONCURRENT_MEASUREMENTS_FIRMWARE = 115;
// Sent with sig_ChangeMainWindowTab to bring the main window's configuration tab forward.
constexpr int CONFIGURATION_TAB = 2;
// The only action sl_Action carries out; restoreCachedConfiguration uses it to send the channels.
constexpr int ACTION_SEND_CHANNELS = 1;
const QString ERROR_TITLE = QStringLiteral("Error");

} // namespace

w_SDI12LoggerConfigurationUi::w_SDI12LoggerConfigurationUi(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent), ui(new Ui::w_SDI12LoggerConfigurationUi), m_instrument(instrument)
{
    ui->setupUi(this);
    {
        // Both record pointers are taken in one locked section, so they belong to the same state
        // of the instrument.
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack = m_instrument->configurationAs<SDI12LoggerConfiguration>();
        m_edited = m_instrument->editedConfigurationAs<SDI12LoggerConfiguration>();
    }
    ui->tabCtrl_Configuration->setCurrentWidget(ui->tab_ChannelSetup);
    ui->tBox_AdminOptions->setCurrentWidget(ui->page_admin_conversionObjects);

    // The bus tools share both records and the family request type; outcomes of their
    // configuration-mode and bus-operation requests come back through sl_RequestHandled.
    m_busTools = new w_SDI12Discovery(m_instrument, m_readBack, m_edited, REQUEST_TYPE_FAMILY, this);
    ui->vlay_DeviceConfig->addWidget(m_busTools);
    // A false value disables the whole tab widget through updateTabsEnabled until the bus tools
    // report true again.
    connect(m_busTools, &w_SDI12Discovery::parentEnabledChanged, this,
            &w_SDI12LoggerConfigurationUi::sl_BusToolsEnabledChanged);
    connect(m_busTools, &w_SDI12Discovery::sig_ConfigurationUpdateBox, this,
            &w_SDI12LoggerConfigurationUi::sig_ConfigurationUpdateBox);

    m_channelSetup = new w_SDI12ChannelSetup(m_instrument, m_readBack, m_edited, REQUEST_TYPE_FAMILY, this);
    ui->vlay_ChannelSetup->addWidget(m_channelSetup);
    // The channel setup calls this before each channel write, so old-firmware measurement types
    // and the cache are settled first.
    m_channelSetup->setUpdatePreparation([this] { prepareChannelUpdate(); });
    // A channel added from the bus tools' channel selector then shows in the channel setup.
    connect(m_busTools, &w_SDI12Discovery::channelAdded, m_channelSetup, &w_SDI12ChannelSetup::channelAdded);
    connect(m_channelSetup, &w_SDI12ChannelSetup::parentEnabledChanged, this,
            &w_SDI12LoggerConfigurationUi::sl_ChannelSetupEnabledChanged);
    connect(m_channelSetup, &w_SDI12ChannelSetup::sig_ConfigurationUpdateBox, this,
            &w_SDI12LoggerConfigurationUi::sig_ConfigurationUpdateBox);

    // Only an administrator on a connection that is not remote keeps the Administrator tab; the
    // conversion editors below are created in either case.
    if (!isAdministratorTabWanted())
        removeTabWidget(ui->tabCtrl_Configuration, ui->tab_AdministratorConfiguration);
    m_scheduleInterval = new w_scheduleInterval(this);
    // One schedule only; showLoggerOptions and storeLoggerOptions use index 0.
    m_scheduleInterval->setCustomScheduleCount(1);
    ui->layoutMeasurementInterval->addWidget(m_scheduleInterval);
    createConversionEditors();

    // Queued, so the box opens later from the event loop, after the emitting code has returned,
    // rather than inside it.
    connect(this, &w_SDI12LoggerConfigurationUi::sig_ConfigurationUpdateBox, this,
            &w_SDI12LoggerConfigurationUi::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    connect(this, &w_SDI12LoggerConfigurationUi::sig_ConfigurationMismatchBox, this,
            &w_SDI12LoggerConfigurationUi::sl_ConfigurationMismatchBox, Qt::QueuedConnection);
    // Both records report a comparison; a false result from either one opens the mismatch box.
    for (SDI12LoggerConfiguration* record : {m_readBack, m_edited}) {
        connect(record, &SDI12LoggerConfiguration::configurationMatchComplete, this,
                &w_SDI12LoggerConfigurationUi::sl_CheckConfiguredChannelConfigurationComplete);
    }
}

w_SDI12LoggerConfigurationUi::~w_SDI12LoggerConfigurationUi()
{
    delete ui;
}

bool w_SDI12LoggerConfigurationUi::isAdministratorTabWanted() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceConnection* connection = m_instrument->connection;
    // No connection gives false, so the Administrator tab is removed.
    return connection && connection->administrator && connection->connectionKind != CONNECTION_REMOTE;
}

QString w_SDI12LoggerConfigurationUi::channelIntervalText(const InstrumentChannel& channel) const
{
    return m_channelSetup->channelIntervalText(channel);
}

void w_SDI12LoggerConfigurationUi::queueRequest(int request, WritePart part)
{
    // Every request of the page goes to the family handler; a file load passes First for the
    // options and Last for the channels so both count as one write.
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false, part);
}

void w_SDI12LoggerConfigurationUi::sl_BusToolsEnabledChanged(bool enabled)
{
    // Each child keeps its own busy flag, so one finishing cannot re-enable the tabs while the
    // other still runs.
    m_busToolsBusy = !enabled;
    updateTabsEnabled();
}

void w_SDI12LoggerConfigurationUi::sl_ChannelSetupEnabledChanged(bool enabled)
{
    m_channelWriteBusy = !enabled;
    updateTabsEnabled();
}

void w_SDI12LoggerConfigurationUi::updateTabsEnabled()
{
    // For example, with the bus tools busy and the channel write done, the result is !true &&
    // !false, which is false, so the tab widget stays disabled.
    ui->tabCtrl_Configuration->setEnabled(!m_busToolsBusy && !m_channelWriteBusy);
}

// --- boxes ---

void w_SDI12LoggerConfigurationUi::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

// Yes restores the cached configuration to the logger, No makes the
// logger's configuration the cache's.
void w_SDI12LoggerConfigurationUi::sl_ConfigurationMismatchBox(QString Title, QString Message)
{
    // The first callback runs on Yes and sends the cache; the second, on No, overwrites the cache
    // from the read-back record.
    answerCacheMismatch(
        this, Title, Message, [this] { restoreCachedConfiguration(); },
        [this] { m_readBack->writeConfigurationFile(true); });
}

// The logger options go into the controls, not to the logger; the channels
// and the conversion objects are sent. A cache that cannot be read or is
// not whole sends nothing.
void w_SDI12LoggerConfigurationUi::restoreCachedConfiguration()
{
    const auto tell = [this](const QString& refusal) { emit sig_ConfigurationUpdateBox(ERROR_TITLE, refusal); };
    // Returns false when the cache cannot be read or is not whole; tell then shows the refusal and
    // nothing is sent.
    if (!takeCachedConfigurationToSend(this, m_readBack, SDI12_DEVICE_NAME, tell))
        return;
    // Controls and working lists are refreshed from the read-back record before anything is sent.
    showLoggerOptions();
    m_channelSetup->reloadWorkingChannels();
    m_channelSetup->refreshConfiguredChannels();
    // Marks every conversion object modified, so all of them are written.
    reloadLoadedConversionObjects();
    refreshConversionObjectList();
    emit sig_ChangeMainWindowTab(CONFIGURATION_TAB);
    // Switches to the channel tab and sends the channels.
    sl_Action(ACTION_SEND_CHANNELS, QString());
}

void w_SDI12LoggerConfigurationUi::sl_CheckConfiguredChannelConfigurationComplete(bool compareResult, QString message)
{
    // A matching comparison does nothing.
    if (!compareResult)
        emit sig_ConfigurationMismatchBox(ERROR_TITLE, message);
}

void w_SDI12LoggerConfigurationUi::sl_Action(int Action, QString Message)
{
    Q_UNUSED(Message)
    if (Action != ACTION_SEND_CHANNELS)
        return;
    ui->tabCtrl_Configuration->setCurrentWidget(ui->tab_ChannelSetup);
    m_channelSetup->sendChannelConfiguration();
}

// --- load ---

void w_SDI12LoggerConfigurationUi::configurationLoaded()
{
    m_busTools->configurationLoaded();
    showLoggerOptions();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The edited record takes the logger's power values with its own always-on mode, so a
        // later write sends them back unchanged.
        takeLoggerPowerSettings(m_readBack->alwaysOn);
    }
    m_channelSetup->reloadWorkingChannels();
    m_channelSetup->refreshConfiguredChannels();
    reloadWorkingConversionObjects();
    refreshConversionObjectList();
    // Asynchronous; its comparison result arrives through configurationMatchComplete.
    m_edited->readConfigurationFileAsync();
    m_channelSetup->ResizeTimerExpired();
    // The main window is turned to this page only when duplicate channel names were warned of.
    if (m_channelSetup->warnOfDuplicateNamesAfterLoad())
        emit sig_ChangeMainWindowTab(CONFIGURATION_TAB);
}

// --- logger options ---

// The edited record takes the options shown, so that a configuration file
// or the cache written before "Update Logger Options" holds the logger's
// options, not unset ones.
void w_SDI12LoggerConfigurationUi::showLoggerOptions()
{
    // Values are copied out under the lock and applied to the widgets after it is released, so
    // widget updates never run under the lock.
    bool alwaysOn = false;
    bool dataWithCrc = false;
    quint32 interval = 0;
    std::unique_ptr<CustomSchedule> schedule;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        alwaysOn = m_readBack->alwaysOn != 0;
        dataWithCrc = m_readBack->dataWithCrc != 0;
        interval = m_readBack->measurementInterval;
        // A clone gives the schedule widget its own copy outside the lock; unique_ptr frees it at
        // return.
        schedule.reset(m_readBack->customSchedule.clone());
        m_edited->alwaysOn = m_readBack->alwaysOn;
        m_edited->dataWithCrc = m_readBack->dataWithCrc;
        m_edited->measurementInterval = m_readBack->measurementInterval;
    }
    ui->chk_AlwaysOn->setChecked(alwaysOn);
    ui->chk_sdi12UseCrc->setChecked(dataWithCrc);
    m_scheduleInterval->setMeasurementInterval(interval);
    m_scheduleInterval->setCustomSchedule(0, schedule.get());
}

// The interval, always-on and CRC settings go into the edited record, the
// schedule into the read-back one: request 6 writes them from there.
void w_SDI12LoggerConfigurationUi::storeLoggerOptions()
{
    // Widget values are read before the lock is taken.
    const quint32 interval = m_scheduleInterval->measurementInterval();
    const CustomSchedule* schedule = m_scheduleInterval->customSchedule(0);
    bool crcOffered = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        takeLoggerPowerSettings(ui->chk_AlwaysOn->isChecked() ? 1 : 0);
        // The CRC frame is shown only from SDI12_OPTIONS_FIRMWARE on, and this is checked each
        // time the options are stored.
        crcOffered = m_instrument->information.appFirmwareNumber >= SDI12_OPTIONS_FIRMWARE;
        m_edited->dataWithCrc = ui->chk_sdi12UseCrc->isChecked() ? 1 : 0;
        m_edited->measurementInterval = interval;
        // A null schedule leaves the read-back schedule as it was.
        if (schedule)
            m_readBack->customSchedule.copyValuesFrom(*schedule);
    }
    ui->frame_dataWithCrc->setVisible(crcOffered);
}

// The page edits none of the logger's power values: a write sends them back
// as the logger reported them ("ds"), with the always-on mode given. The
// caller holds the data lock.
void w_SDI12LoggerConfigurationUi::takeLoggerPowerSettings(quint8 alwaysOn)
{
    m_edited->powerValues = m_readBack->powerValues;
    // The read flag is copied with the values, so the write knows whether they were ever reported.
    m_edited->powerValuesRead = m_readBack->powerValuesRead;
    m_edited->alwaysOn = alwaysOn;
}

void w_SDI12LoggerConfigurationUi::on_btn_SaveLoggerOptions_clicked()
{
    storeLoggerOptions();
    // Stays disabled until optionsWriteFinished enables it again, whichever the outcome.
    ui->tab_LoggerOptions->setEnabled(false);
    queueRequest(SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE);
}

// --- channel writes ---

// The cache then holds the measurement types the logger is sent.
void w_SDI12LoggerConfigurationUi::prepareChannelUpdate()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Firmware 114 has its measurement types adjusted; firmware 115 and above is left as it
        // is.
        if (m_instrument->information.appFirmwareNumber < SDI12_CONCURRENT_MEASUREMENTS_FIRMWARE)
            m_channelSetup->adjustSdi12MeasurementTypes();
    }
    // Written after the adjustment, so the cache holds exactly what is sent.
    m_edited->writeConfigurationFile(true);
}

void w_SDI12LoggerConfigurationUi::sl_RequestProgressChanged(int request, QString message, double progress)
{
    m_channelSetup->sl_RequestProgressChanged(request, message, progress);
}

void w_SDI12LoggerConfigurationUi::sl_RequestHandled(bool OK, int Request)
{
    // Requests not listed here are ignored.
    switch (Request) {
    case SDI12_REQUEST_WRITE_CHANNELS: channelWriteFinished(OK); break;
    case SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS: adminWriteFinished(OK); break;
    case SDI12_REQUEST_CONFIGURATION_MODE:
    case SDI12_REQUEST_BUS_OPERATION: m_busTools->sl_RequestHandled(OK, Request); break;
    case SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE: optionsWriteFinished(OK); break;
    default: break;
    }
}

// A failed write leaves the working channels as they are, to be corrected
// and sent again.
void w_SDI12LoggerConfigurationUi::channelWriteFinished(bool OK)
{
    // The channel setup is told first, whichever the outcome.
    m_channelSetup->channelUpdateFinished(OK);
    if (OK) {
        reloadWorkingConversionObjects();
        refreshConversionObjectList();
        // The cache becomes what the logger read back, so that what it
        // stores otherwise than it was sent (a model name, say) is no
        // difference at the next connection.
        m_edited->writeConfigurationFile(true);
        if (m_fileLoad) {
            appendOutput(QStringLiteral("Channel configuration has been updated OK.\r\n"));
            appendOutput(QStringLiteral("\r\nOperation COMPLETED\r\n"));
        }
    } else if (m_fileLoad) {
        appendOutput(QStringLiteral(
            "ERROR: Channel configuration has not been updated OK. Please check settings and try again.\r\n"));
    } else {
        emit sig_ConfigurationUpdateBox(
            ERROR_TITLE, QStringLiteral("Channel configuration has not been updated OK. Please check settings and try "
                                        "again."));
    }
    // Cleared on both outcomes, so the next write reports through the box again.
    m_fileLoad = false;
    // Enabled again even after a failure, since the save or load action disabled it.
    ui->tBox_AdminOptions->setEnabled(true);
}

void w_SDI12LoggerConfigurationUi::adminWriteFinished(bool OK)
{
    if (OK) {
        // A successful admin write reloads every list from the read-back record, so the page shows
        // what the logger now holds.
        m_channelSetup->reloadWorkingChannels();
        m_channelSetup->refreshConfiguredChannels();
        m_channelSetup->showChannelsUpToDate();
        reloadWorkingConversionObjects();
        refreshConversionObjectList();
        m_channelSetup->ResizeTimerExpired();
        const QString done = QStringLiteral("Admin options have been updated OK.");
        if (m_fileLoad) {
            appendOutput(done + QStringLiteral("\r\n"));
            appendOutput(QStringLiteral("\r\nConfiguration file uploaded to HUX\r\n"));
        } else {
            emit sig_ConfigurationUpdateBox(QStringLiteral("Admin Options"), done);
        }
        // Appended to the output window whether or not a file load ran.
        appendOutput(QStringLiteral("\r\nOperation COMPLETED\r\n"));
        m_fileLoad = false;
    } else {
        emit sig_ConfigurationUpdateBox(ERROR_TITLE, QStringLiteral("There was an error while updating admin options. "
                                                                    "Please check settings and try again."));
    }
    // Whichever tab shows, so that the tool box is never left disabled.
    ui->tBox_AdminOptions->setEnabled(true);
}

void w_SDI12LoggerConfigurationUi::optionsWriteFinished(bool OK)
{
    // Enabled again before either outcome is reported.
    ui->tab_LoggerOptions->setEnabled(true);
    if (OK) {
        if (m_fileLoad)
            appendOutput(QStringLiteral("Logger options updated OK.\r\n"));
        else
            emit sig_ConfigurationUpdateBox(QStringLiteral("Logger Options"),
                                            QStringLiteral("Logger options have been updated OK."));
        // m_fileLoad stays set here: in a file load the channel write, sent as the Last part,
        // still follows and clears it.
        return;
    }
    const QString failed =
        QStringLiteral("Logger options have not been updated OK. Please check settings and try again.");
    // During a file load the failure goes to the output window, prefixed with ERROR.
    if (m_fileLoad)
        appendOutput(QStringLiteral("ERROR: ") + failed + QStringLiteral("\r\n"));
    else
        emit sig_ConfigurationUpdateBox(ERROR_TITLE, failed);
}

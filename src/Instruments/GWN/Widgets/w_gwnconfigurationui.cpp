/*
 * Logger configuration page built on a tool box. The constructor sets up the pages by connection:
 * an instrument behind a hub keeps only the measurement and logging pages, and a non-administrator
 * loses the advanced page. configurationLoaded fills every page from the read-back record.
 * on_btnUpdate_clicked copies the open page into the edited record and queues the matching write.
 * configurationUpdated re-enables the controls, then redisplays what that write touched or reports
 * the failure. Both records belong to the instrument and are used under its data lock, and message
 * boxes go through a queued signal.
 */
#include "Instruments/GWN/Widgets/w_gwnconfigurationui.h"

#include "ui_w_gwnconfigurationui.h"

#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/GWN/Comms/chgwn.h"
#include "Instruments/GWN/Widgets/loggerpages.h"
#include "Instruments/GWN/Widgets/w_gwnchannelconfiguration.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "Widgets/instrumentpagehelpers.h"

#include <QMutexLocker>

namespace {
// Item data is the stored value, not the time. The 250 ms and 500 ms entries carry 200 and 201,
// and Disabled carries 0.
const QList<QPair<int, const char*>> LIVE_TIMINGS = {{0, "Disabled"}, {200, "250 ms"}, {201, "500 ms"}, {1, "1 s"},
                                                     {2, "2 s"},      {3, "3 s"},      {4, "4 s"},      {5, "5 s"},
                                                     {10, "10 s"},    {15, "15 s"},    {20, "20 s"},    {30, "30 s"},
                                                     {60, "60 s"}};
} // namespace

w_GWNConfigurationUI::w_GWNConfigurationUI(QWidget* parent, c_Instrument* instrument)
    : QWidget(parent)
    , ui(new Ui::w_GWNConfigurationUI)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<GWNConfiguration>())
    , m_edited(instrument->editedConfigurationAs<GWNConfiguration>())
{
    ui->setupUi(this);
    // Read only once, so a later change of connection kind does not reshape the page.
    m_remote = isRemote();
    m_inputPanel = new w_gwnChannelConfiguration(this);
    ui->layout_GWNADCConfiguration->addWidget(m_inputPanel);
    if (!isAdministrator())
        removePage(ui->page_AdvancedConfiguration);
    CreateConversionObjectEditors();
    // Signals are blocked while clearing so the selection handler does not run and clone a working
    // copy during construction.
    ui->list_ConversionObjects->blockSignals(true);
    ui->list_ConversionObjects->clearSelection();
    ui->list_ConversionObjects->blockSignals(false);
    closeConversionEditors();
    // Queued, so each box opens from the event loop after the emitting slot has returned rather
    // than inside it.
    connect(this, &w_GWNConfigurationUI::sig_ConfigurationUpdateBox, this,
            &w_GWNConfigurationUI::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    ui->toolBox->setCurrentWidget(ui->page_MeasurementOptions);
    // Behind a hub only measurement and logging options are sent, so the other pages are removed
    // and Update becomes a plain OK button.
    if (m_remote) {
        for (QWidget* page : {ui->page_ChannelConfiguration, ui->page_ConversionConfiguration,
                              ui->page_AdvancedConfiguration})
            removePage(page);
        ui->btnLoadDefaults->hide();
        ui->btnUndoChanges->hide();
        ui->btnUpdate->setIcon(QIcon());
        ui->btnUpdate->setText(tr("OK"));
    }
}

w_GWNConfigurationUI::~w_GWNConfigurationUI()
{
    delete ui;
}

bool w_GWNConfigurationUI::isRemote() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    // A missing connection counts as not remote, and the check below treats it as not
    // administrator.
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

bool w_GWNConfigurationUI::isAdministrator() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->administrator;
}

int w_GWNConfigurationUI::firmwareNumber() const
{
    return m_instrument->information.comFirmwareNumber;
}

// The index is looked up each time because removing a page shifts the others. A page no longer in
// the tool box is only hidden.
void w_GWNConfigurationUI::removePage(QWidget* page)
{
    page->hide();
    const int index = ui->toolBox->indexOf(page);
    if (index >= 0)
        ui->toolBox->removeItem(index);
}

// --- showing and storing the option pages ---

void w_GWNConfigurationUI::UpdateMeasurementOptionsDisplay()
{
    fillLoggerMeasurementModes(ui->cmb_MeasurementMode, m_remote);
    // The read-back interval selects the entry whose item data equals it.
    setComboBoxSelectionData(ui->cmb_MeasurementMode, m_readBack->measurementInterval, QString());
    ui->cmb_LiveMeasurementTiming->clear();
    for (const auto& timing : LIVE_TIMINGS)
        ui->cmb_LiveMeasurementTiming->addItem(QString::fromLatin1(timing.second), timing.first);
    setComboBoxSelectionData(ui->cmb_LiveMeasurementTiming, m_readBack->liveMeasurementTiming, QString());
    ui->nud_LiveLoggingInterval->hide();
    ui->chk_LiveLoggingDisabled->hide();
    showLoggerSampling(*m_readBack, {ui->nud_SettlingTime, ui->nud_AveragePoints, ui->nud_AveragePointTiming});
}

void w_GWNConfigurationUI::SaveMeasurementOptions()
{
    m_edited->measurementInterval = getComboBoxSelectionData(ui->cmb_MeasurementMode, 0);
    m_edited->liveMeasurementTiming = getComboBoxSelectionData(ui->cmb_LiveMeasurementTiming, 0);
    saveLoggerSampling({ui->nud_SettlingTime, ui->nud_AveragePoints, ui->nud_AveragePointTiming}, m_edited);
}

void w_GWNConfigurationUI::UpdateAdvancedOptionsDisplay()
{
    // Firmware at or above GWN_INPUT_PAIRS_FIRMWARE sets inputs pair by pair through the panel.
    // Older firmware has one single-ended or differential choice for all inputs, read from
    // channelCount.
    const bool byPairs = firmwareNumber() >= GWN_INPUT_PAIRS_FIRMWARE;
    ui->frame_GWNADCConfigurationSimple->setVisible(!byPairs);
    m_inputPanel->setVisible(byPairs);
    if (byPairs) {
        m_inputPanel->setInputConfiguration(m_readBack->inputConfiguration, quint16(m_readBack->boardCapabilities));
    } else {
        const bool singleEnded = m_readBack->channelCount == GWN_SINGLE_ENDED_CHANNELS;
        ui->rdb_SingleEnded->setChecked(singleEnded);
        ui->rdb_Differential->setChecked(!singleEnded);
    }
    ui->chk_NegativeBufferingEnabled->setChecked(m_readBack->negativeBuffering);
}

void w_GWNConfigurationUI::SaveAdvancedOptions()
{
    if (firmwareNumber() < GWN_INPUT_PAIRS_FIRMWARE) {
        // Old firmware keeps the choice only as a channel count. Newer firmware keeps the pair
        // word and sets channelCount to 0.
        m_edited->channelCount = ui->rdb_SingleEnded->isChecked() ? GWN_SINGLE_ENDED_CHANNELS : GWN_DIFFERENTIAL_CHANNELS;
    } else {
        m_edited->inputConfiguration = m_inputPanel->inputConfiguration();
        m_edited->channelCount = 0;
    }
    m_edited->negativeBuffering = ui->chk_NegativeBufferingEnabled->isChecked();
}

void w_GWNConfigurationUI::UpdateLoggingOptionsDisplay()
{
    showLoggerLogging(*m_readBack, {ui->chk_LogRawMilivoltData, ui->chk_LogInternalBatteryInformation,
                                    ui->chk_LogExternalSupplyInformation});
}

void w_GWNConfigurationUI::SaveLoggingOptions()
{
    saveLoggerLogging({ui->chk_LogRawMilivoltData, ui->chk_LogInternalBatteryInformation,
                       ui->chk_LogExternalSupplyInformation},
                      m_edited);
}

// --- the window's signals ---

void w_GWNConfigurationUI::configurationLoaded()
{
    // Nothing is shown until both records exist.
    if (!m_readBack || !m_edited)
        return;
    // One lock covers all the display steps, so the records and channel lists cannot change
    // between them.
    QMutexLocker locker(m_instrument->dataMutex());
    UpdateMeasurementOptionsDisplay();
    ReloadWorkingChannels();
    UpdateChannelDisplay();
    ReloadWorkingConversionObjects();
    UpdateConversionObjectsDisplay();
    UpdateAdvancedOptionsDisplay();
    UpdateLoggingOptionsDisplay();
}

void w_GWNConfigurationUI::configurationUpdated(bool OK, int Request)
{
    // Re-enabled on every answer, including those of other requests, which undoes what
    // queueLoggerWrite disabled.
    ui->toolBox->setEnabled(true);
    ui->btnUpdate->setEnabled(true);
    // Only the five write requests from LOGGER_REQUEST_WRITE_MEASUREMENT to
    // GWN_REQUEST_WRITE_SD_LOGGING go further.
    if (Request < LOGGER_REQUEST_WRITE_MEASUREMENT || Request > GWN_REQUEST_WRITE_SD_LOGGING || !m_readBack)
        return;
    if (m_remote) {
        if (OK)
            emit sig_ConfigurationUpdateBox(tr("Update Successful"), configurationupdate::remoteSuccessText());
        else
            emit sig_ConfigurationUpdateBox(tr("Update Failed"), configurationupdate::remoteFailureText());
        return;
    }
    if (!OK) {
        // A text is picked by the request's offset from LOGGER_REQUEST_WRITE_MEASUREMENT. The
        // texts therefore follow the order of the request values: measurement, channels,
        // conversions, advanced, logging.
        const char* texts[] = {
            "Measurement options have not been updated OK. Please check settings and try again.",
            "Channel configuration has not been updated OK. Please check settings and try again.",
            "Conversion scripts / tables have not been updated OK. Please check settings and try again.",
            "Advanced configuration has not been updated OK. Please check settings and try again.",
            "Logging options not been updated OK. Please check settings and try again."};
        emit sig_ConfigurationUpdateBox(tr("Error"), tr(texts[Request - LOGGER_REQUEST_WRITE_MEASUREMENT]));
        return;
    }
    QMutexLocker locker(m_instrument->dataMutex());
    switch (Request) {
    case LOGGER_REQUEST_WRITE_MEASUREMENT: UpdateMeasurementOptionsDisplay(); break;
    case GWN_REQUEST_WRITE_SD_LOGGING: UpdateLoggingOptionsDisplay(); break;
    // Channel, conversion and advanced writes all reload the working channels. Conversion and
    // advanced writes also reload the conversion objects, and only the advanced write redisplays
    // the advanced options.
    default:
        ReloadWorkingChannels();
        UpdateChannelDisplay();
        if (Request == LOGGER_REQUEST_WRITE_CHANNELS)
            break;
        ReloadWorkingConversionObjects();
        UpdateConversionObjectsDisplay();
        if (Request == LOGGER_REQUEST_WRITE_ADVANCED)
            UpdateAdvancedOptionsDisplay();
        break;
    }
}

// --- Update ---

// Conversion objects are replaced only while the logger is idle in manual mode.
bool w_GWNConfigurationUI::conversionUploadAllowed() const
{
    return m_readBack->manualMode && !m_readBack->measurementInProgress && !m_readBack->continuousConversion;
}

void w_GWNConfigurationUI::on_btnUpdate_clicked()
{
    if (!m_readBack || !m_edited)
        return;
    if (m_remote) {
        sendRemoteOptions();
        return;
    }
    // The open page decides what is saved and which request is queued.
    QWidget* page = ui->toolBox->currentWidget();
    int request = -1;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (page == ui->page_MeasurementOptions) {
            SaveMeasurementOptions();
            request = LOGGER_REQUEST_WRITE_MEASUREMENT;
        } else if (page == ui->page_ChannelConfiguration) {
            // Apply has already stored the channel conversions in the working list and the edited
            // record, so nothing is saved here.
            request = LOGGER_REQUEST_WRITE_CHANNELS;
        } else if (page == ui->page_ConversionConfiguration) {
            if (conversionUploadAllowed()) {
                SaveConversionConfiguration();
                request = LOGGER_REQUEST_UPLOAD_CONVERSIONS;
            }
        } else if (page == ui->page_AdvancedConfiguration) {
            SaveAdvancedOptions();
            request = LOGGER_REQUEST_WRITE_ADVANCED;
        } else if (page == ui->page_SDLoggingConfiguration) {
            SaveLoggingOptions();
            request = GWN_REQUEST_WRITE_SD_LOGGING;
        }
    }
    // request stays -1 when the upload is refused on the conversion page, or when the open page
    // matches no branch. Only the first case shows an error box.
    if (page == ui->page_ConversionConfiguration && request < 0) {
        emit sig_ConfigurationUpdateBox(tr("Error"),
                                        tr("Conversion Tables / Scripts cannot be updated while a measurement is in "
                                           "progress and the unit is not in manual mode. Place unit in manual mode "
                                           "and try again."));
        return;
    }
    if (request >= 0)
        queueLoggerWrite(m_instrument, request, ui->toolBox, ui->btnUpdate);
}

// Behind a hub the open page's options go to the hub as one upload, the
// commands the page sends over a serial link; the hub passes them on.
void w_GWNConfigurationUI::sendRemoteOptions()
{
    // Both option sets are saved whatever page is open. The page only picks which of the two write
    // requests is queued.
    const bool logging = ui->toolBox->currentWidget() == ui->page_SDLoggingConfiguration;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        SaveMeasurementOptions();
        SaveLoggingOptions();
    }
    emit sig_netMapUpdate();
    const int request = logging ? int(GWN_REQUEST_WRITE_SD_LOGGING) : int(LOGGER_REQUEST_WRITE_MEASUREMENT);
    queueLoggerWrite(m_instrument, request, ui->toolBox, ui->btnUpdate);
}

void w_GWNConfigurationUI::on_btn_SuspendAndTimeDelay_clicked()
{
    // The dialog is a child of this page.
    editLoggerDelayedStart(this, m_instrument);
}

void w_GWNConfigurationUI::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

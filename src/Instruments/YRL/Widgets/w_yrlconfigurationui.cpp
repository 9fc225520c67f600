/*
 * Configuration page for the weather station. It keeps the read-back and edited configuration
 * records, taken under the data lock, and fills its tables and lists from them when a
 * configuration is loaded. Edits go out as family requests through queueRequest, which first
 * records which edits a remote station of unknown firmware will not receive. Results come back to
 * sl_RequestHandled, which dispatches by request and then lets any file upload continue. Messages
 * go through a queued signal back to this page, or to the output window while a file upload runs.
 * The layout is refitted on a single-shot timer until the scroll area is visible.
 */
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Widgets/channelstatusstrip.h"
#include "Instruments/SDI12Logger/Widgets/sdi12channellist.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimer>

namespace {

// Delay before the layout is fitted again while the scroll area is still hidden.
constexpr int LAYOUT_RETRY_MS = 100;
// Tab index sent with sig_ChangeMainWindowTab after the duplicate-name warning.
constexpr int CONFIGURATION_TAB = 2;
const QString ERROR_TITLE = QStringLiteral("Error");
const QString DUPLICATE_NAMES_TITLE = QStringLiteral("Duplicate Channel Names");
const QString DUPLICATE_NAMES_AFTER_LOAD = QStringLiteral(
    "Duplicate channel names have been detected. CSV files with duplicate channel names will not be readable by "
    "software. Please correct duplicate channel names and update configuration.");
const QString CHANNELS_FAILED = QStringLiteral(
    "Channel configuration has not been updated OK. Please check settings and try again.");
const QString USER_VARIABLES_TITLE = QStringLiteral("User Variables");
const QString USER_VARIABLES_OK = QStringLiteral("User variables have been updated OK.");
const QString USER_VARIABLES_FAILED = QStringLiteral(
    "There was an error while updating user variables. Please check settings and try again.");
const QString ADMIN_TITLE = QStringLiteral("Admin Options");
const QString ADMIN_OK = QStringLiteral("Admin options have been updated OK.");
const QString ADMIN_FAILED = QStringLiteral(
    "There was an error while updating admin options. Please check settings and try again.");
const QString MODE_FAILED = QStringLiteral(
    "There was an error while configuring SDI configuration mode. Please try again.");
const QString LINE_END = QStringLiteral("\r\n");
} // namespace

w_YRLConfigurationUi::w_YRLConfigurationUi(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_YRLConfigurationUi)
    , m_instrument(instrument)
    , m_database(new sdi12DeviceDatabase(nullptr))
{
    ui->setupUi(this);
    // Filling the combo boxes below already asks for a layout.
    m_resizeTimer = new QTimer(this);
    // Single-shot: start() restarts a running timer, so several requests inside 100 ms lead to one
    // refit.
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(LAYOUT_RETRY_MS);
    connect(m_resizeTimer, &QTimer::timeout, this, &w_YRLConfigurationUi::ResizeTimerExpired);
    {
        // Both records are fetched together under the lock.
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack = m_instrument->configurationAs<YRLConfiguration>();
        m_edited = m_instrument->editedConfigurationAs<YRLConfiguration>();
    }
    ui->tabCtrl_Configuration->setCurrentWidget(ui->tab_ChannelSetup);
    ui->tBox_UserVariables->setCurrentWidget(ui->page_userValues);
    ui->tBox_AdminOptions->setCurrentWidget(ui->page_admin_conversionObjects);
    // The administrator tab stays only for an administrator connection that is not remote; a
    // missing connection also removes it.
    if (!isAdministratorTabWanted())
        removeTabForWidget(ui->tab_AdministratorConfiguration);

    setupAvailableChannelTable();
    setupConfiguredChannelTable();
    buildIntervalLists();
    fillComboBox(ui->cmb_MeasurementIntervalType, &m_intervalModes);

    // Created without a parent; the label takes ownership once the effect is set on it.
    m_shadow = new QGraphicsDropShadowEffect();
    m_shadow->setOffset(2, 2);
    m_shadow->setBlurRadius(3);
    ui->lbl_SelectedChannelInformation->setGraphicsEffect(m_shadow);
    // Channel names and models come from the station, a file or a service:
    // shown as text, never as markup.
    ui->lbl_SelectedChannelInformation->setTextFormat(Qt::PlainText);
    hideChannelPanes();

    setupConversionEditors();
    resetConversionEditing();

    // Transparent marks channels as up to date and orange marks them as edited, in the status
    // strip.
    m_idleColour = QColor(Qt::transparent);
    m_modifiedColour = QColor(QStringLiteral("orange"));
    showChannelsUpToDate();
    installValidators();

    ui->tabSDI12ConfigurationActions->setCurrentWidget(ui->tab_SDI_DeviceQuery);
    clearDeviceQueryDisplay();
    buildPollingIntervalList();
    setupBusScanTable();
    resetBusScan();

    // Starts at zero; fitChannelPanel only ever makes it larger.
    panelWidth = 0;
    // Signals are connected last, so selection changes made while the tables are being set up do
    // not reach the slots.
    connectSignals();
}

w_YRLConfigurationUi::~w_YRLConfigurationUi()
{
    delete ui;
    delete m_database;
}

void w_YRLConfigurationUi::installValidators()
{
    // The validator matches the whole input, so an address is one letter or digit: "a" is
    // accepted, "a1" is not.
    const QRegularExpression address(QStringLiteral("[A-Za-z0-9]"));
    for (QLineEdit* entry : {ui->txt_ChannelSDIAddress, ui->txt_SDI_DeviceQueryNewAddres,
                             ui->txt_SDI12_AddressChange_OldAddress, ui->txt_SDI12_AddressChange_NewAddress})
        entry->setValidator(new QRegularExpressionValidator(address, entry));
    // One or more digits. An empty field counts as intermediate, so it can be typed into but is
    // not acceptable.
    const QRegularExpression number(QStringLiteral("[0-9]+"));
    for (QLineEdit* entry : {ui->txt_ChannelSDI_Measurement, ui->txt_ChannelSDI_Result})
        entry->setValidator(new QRegularExpressionValidator(number, entry));
}

void w_YRLConfigurationUi::connectSignals()
{
    connect(ui->tbl_AvailableChannels, &QTableWidget::itemSelectionChanged, this,
            &w_YRLConfigurationUi::sl_AvailableChannelsSelectionChanged);
    connect(ui->tbl_ConfiguredChannels, &QTableWidget::itemSelectionChanged, this,
            &w_YRLConfigurationUi::sl_ConfiguredChannelsSelectionChanged);
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &w_YRLConfigurationUi::sl_VerticalSliderActionTriggered);
    // Queued, so a box opens only after the current handler has finished, for example after
    // sl_RequestHandled has also run continueFileLoad.
    connect(this, &w_YRLConfigurationUi::sig_ConfigurationUpdateBox, this,
            &w_YRLConfigurationUi::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    connect(this, &w_YRLConfigurationUi::sig_ConfigurationMismatchBox, this,
            &w_YRLConfigurationUi::sl_ConfigurationMismatchBox, Qt::QueuedConnection);
    // Either record may be null. Both report completion to the same slot.
    for (YRLConfiguration* record : {m_edited, m_readBack}) {
        if (record)
            connect(record, &YRLConfiguration::configurationMatchComplete, this,
                    &w_YRLConfigurationUi::sl_CheckConfiguredChannelConfigurationComplete);
    }
}

bool w_YRLConfigurationUi::isAdministratorTabWanted() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceConnection* connection = m_instrument->connection;
    // A missing connection gives false.
    return connection && connection->administrator && connection->connectionKind != CONNECTION_REMOTE;
}

bool w_YRLConfigurationUi::isRemote() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

int w_YRLConfigurationUi::firmwareNumber() const
{
    return m_instrument->information.appFirmwareNumber;
}

void w_YRLConfigurationUi::removeTabForWidget(QWidget* page)
{
    removeTabWidget(ui->tabCtrl_Configuration, page);
}

void w_YRLConfigurationUi::queueRequest(int request, WritePart part)
{
    // The left-out edits are taken before the request is queued, keyed by request. Queuing the
    // same request again before its result replaces the earlier list.
    m_editsLeftOut[request] = editsLeftOut(request);
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false, part);
}

// --- edits a remote station of unknown firmware is not sent ---

// Neither the station's extract nor a direct connection told its firmware:
// what depends on the firmware is left out of the upload rather than sent to
// a station that may not take it, and the user is told which edits.
QStringList w_YRLConfigurationUi::editsLeftOut(int request) const
{
    // Local stations, and stations whose firmware number is above zero, lose nothing. isRemote
    // takes the lock itself, so this check comes before the locker.
    if (!isRemote() || firmwareNumber() > 0)
        return {};
    QMutexLocker locker(m_instrument->dataMutex());
    bool edited = false;
    QString what;
    // Each write request compares one group of fields; any other request gives an empty list. For
    // example, a remote station with firmware 0 and an edited refresh time gives ["the alarm
    // receiver and refresh time"].
    switch (request) {
    case YRL_REQUEST_WRITE_CHANNELS:
        edited = channelAlarmsEdited();
        what = QStringLiteral("the channel alarms");
        break;
    case YRL_REQUEST_WRITE_USER_OPTIONS:
        edited = m_edited->alarmReceiver != m_readBack->alarmReceiver || m_edited->refreshTime != m_readBack->refreshTime;
        what = QStringLiteral("the alarm receiver and refresh time");
        break;
    case YRL_REQUEST_WRITE_SDI12_OPTIONS:
        edited = m_edited->sdi12Option2 != m_readBack->sdi12Option2;
        what = QStringLiteral("the SDI-12 options");
        break;
    default: break;
    }
    return edited ? QStringList{what} : QStringList();
}

bool w_YRLConfigurationUi::reportedEditsLeftOut(int request)
{
    // take() removes the entry, so one result reports it once. A request with no entry gives an
    // empty list and false.
    const QStringList leftOut = m_editsLeftOut.take(request);
    if (leftOut.isEmpty())
        return false;
    emit sig_ConfigurationUpdateBox(
        QStringLiteral("Update Incomplete"),
        QStringLiteral("Not sent: %1. This weather station's firmware is not known, so the settings that depend on it "
                       "were left out; everything else was sent. Connect to the station directly once, or wait for "
                       "its hub to extract its configuration again, then send them again.")
            .arg(leftOut.join(QStringLiteral(", "))));
    return true;
}

// --- status strip ---

void w_YRLConfigurationUi::showChannelsUpToDate()
{
    showChannelStatus(statusStrip(), ChannelStatus::UpToDate);
}

// A remote instrument's channels are not written from here: the strip only
// shows the colour.
void w_YRLConfigurationUi::showChannelsModified()
{
    showChannelStatus(statusStrip(), isRemote() ? ChannelStatus::ModifiedRemote : ChannelStatus::Modified);
}

void w_YRLConfigurationUi::showChannelsUpdating()
{
    showChannelStatus(statusStrip(), ChannelStatus::Updating);
}

ChannelStatusStrip w_YRLConfigurationUi::statusStrip() const
{
    return channelStatusStripOf(ui, m_idleColour, m_modifiedColour);
}

// --- load and refreshes ---

void w_YRLConfigurationUi::sl_configurationLoaded()
{
    // Working copies are reloaded before the tables that show them are filled, and the SDI-12 mode
    // is refreshed first.
    refreshSdi12Mode();
    reloadWorkingChannels();
    fillConfiguredChannels();
    fillAvailableChannels();
    refreshUserVariables();
    refreshSdi12Options();
    reloadConversionObjects();
    fillConversionObjectList();
    reloadWhitelist();
    fillAvailableWhitelist();
    fillConfiguredWhitelist();
    refreshPowerSettings();
    m_edited->readConfigurationFileAsync();
    // A null event skips the base handler and only refits the layout.
    resizeEvent(nullptr);
    warnOfDuplicateNames();
}

void w_YRLConfigurationUi::warnOfDuplicateNames()
{
    bool duplicates = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        duplicates = hasDuplicateChannelNames(m_instrument->deviceChannels);
    }
    if (!duplicates)
        return;
    // The prompt is modal and runs an event loop, so the page may be deleted while it is open; the
    // tab switch is sent only if the page still exists.
    QPointer<w_YRLConfigurationUi> self(this);
    prompt::information(this, DUPLICATE_NAMES_TITLE, DUPLICATE_NAMES_AFTER_LOAD);
    if (self)
        emit sig_ChangeMainWindowTab(CONFIGURATION_TAB);
}

// Unlike a load, this also marks the channels up to date, and it does not refresh the SDI-12 mode
// or options, the power settings or the duplicate-name warning.
void w_YRLConfigurationUi::standardRefresh()
{
    reloadWorkingChannels();
    fillConfiguredChannels();
    fillAvailableChannels();
    showChannelsUpToDate();
    refreshUserVariables();
    reloadConversionObjects();
    fillConversionObjectList();
    reloadWhitelist();
    fillAvailableWhitelist();
    fillConfiguredWhitelist();
}

// --- request results ---

void w_YRLConfigurationUi::sl_RequestHandled(bool OK, int Request)
{
    switch (Request) {
    case YRL_REQUEST_WRITE_CHANNELS:
        channelWriteFinished(OK);
        break;
    case YRL_REQUEST_WRITE_USER_OPTIONS:
    case YRL_REQUEST_WRITE_SDI12_OPTIONS:
        userOptionsWriteFinished(OK, Request);
        break;
    case YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS:
        adminWriteFinished(OK);
        break;
    case YRL_REQUEST_CONFIGURATION_MODE:
        // The tab control is enabled again whatever the result.
        ui->tabCtrl_Configuration->setEnabled(true);
        refreshSdi12Mode();
        if (!OK)
            emit sig_ConfigurationUpdateBox(ERROR_TITLE, MODE_FAILED);
        break;
    case YRL_REQUEST_BUS_OPERATION:
        processSdi12Result();
        break;
    default:
        break;
    }
    // Runs for every request and every result, so a file upload learns of failures too.
    continueFileLoad(OK, Request);
}

// After a write that succeeded the page shows what the station read back;
// the cache takes the same, so that what the station stores otherwise than
// it was sent (a model name, say) is no difference the next time, and the
// comparison that follows finds none.
void w_YRLConfigurationUi::cacheWhatTheStationHas()
{
    // The file is written first, then read back, so the cache matches what the station reported.
    m_edited->writeConfigurationFile(true);
    m_edited->readConfigurationFileAsync();
}

// After a failure the channels stay as edited and can be saved again or
// undone: the channel frame is usable and the strip shows the edits.
void w_YRLConfigurationUi::channelWriteFinished(bool OK)
{
    if (OK) {
        // Called only for its box; on success, no other box is shown outside an upload.
        reportedEditsLeftOut(YRL_REQUEST_WRITE_CHANNELS);
        standardRefresh();
        cacheWhatTheStationHas();
        if (fileUploadInProgress)
            appendOutput(QStringLiteral("Channel Configuration Sent OK") + LINE_END);
    } else if (fileUploadInProgress) {
        appendOutput(QStringLiteral("ERROR: ") + CHANNELS_FAILED + LINE_END);
    } else {
        emit sig_ConfigurationUpdateBox(ERROR_TITLE, CHANNELS_FAILED);
    }
    // The strip shows the edits after any failure, upload or not.
    if (!OK)
        showChannelsModified();
    ui->frame_ChannelConfiguration_Channels->setEnabled(true);
    resizeEvent(nullptr);
}

void w_YRLConfigurationUi::userOptionsWriteFinished(bool OK, int Request)
{
    if (OK) {
        if (Request == YRL_REQUEST_WRITE_USER_OPTIONS)
            refreshUserVariables();
        else
            refreshSdi12Options();
        // If edits were left out, that box takes the place of the OK report.
        if (!reportedEditsLeftOut(Request))
            report(USER_VARIABLES_TITLE, USER_VARIABLES_OK, USER_VARIABLES_OK + LINE_END);
    } else {
        // The SDI-12 options write reports with the same user-variable texts.
        report(ERROR_TITLE, USER_VARIABLES_FAILED, QStringLiteral("ERROR: ") + USER_VARIABLES_FAILED + LINE_END);
    }
    ui->tBox_UserVariables->setEnabled(true);
}

// The tool box is usable again whether or not its tab is shown now.
void w_YRLConfigurationUi::adminWriteFinished(bool OK)
{
    if (OK) {
        standardRefresh();
        refreshPowerSettings();
        cacheWhatTheStationHas();
        resizeEvent(nullptr);
        // During an upload, the admin write ends it: the upload lines go to the output window and
        // the flag is cleared below.
        if (fileUploadInProgress) {
            appendOutput(ADMIN_OK + LINE_END);
            appendOutput(LINE_END + QStringLiteral("Configuration file uploaded to HUX") + LINE_END);
        } else {
            emit sig_ConfigurationUpdateBox(ADMIN_TITLE, ADMIN_OK);
        }
        // The completion line is written to the output window whether or not an upload was
        // running.
        appendOutput(LINE_END + QStringLiteral("Operation COMPLETED") + LINE_END);
        fileUploadInProgress = false;
    } else {
        // A failure always opens a box, even during an upload.
        emit sig_ConfigurationUpdateBox(ERROR_TITLE, ADMIN_FAILED);
    }
    ui->tBox_AdminOptions->setEnabled(true);
}

void w_YRLConfigurationUi::report(const QString& title, const QString& message, const QString& output)
{
    if (fileUploadInProgress)
        appendOutput(output);
    else
        emit sig_ConfigurationUpdateBox(title, message);
}

void w_YRLConfigurationUi::appendOutput(const QString& text)
{
    // The cursor is moved to the end first, so text is appended even if the user clicked elsewhere
    // in the window.
    ui->txt_admin_OutputWindow->moveCursor(QTextCursor::End);
    ui->txt_admin_OutputWindow->insertPlainText(text);
}

void w_YRLConfigurationUi::sl_RequestProgressChanged(int request, QString message, double progress)
{
    Q_UNUSED(message)
    if (request == YRL_REQUEST_WRITE_CHANNELS)
        ui->pBar_ChannelConfigurationUpdate->setValue(int(progress));
}

void w_YRLConfigurationUi::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

// --- sizing and keys ---

// The option panel is as wide as the widest group it has shown, so nothing
// of it scrolls sideways; each table's one column fills the table.
void w_YRLConfigurationUi::resizeEvent(QResizeEvent* event)
{
    if (event)
        QFrame::resizeEvent(event);
    // While the scroll area is hidden, sizes are not reliable. Each timer expiry calls this again,
    // so it retries every 100 ms until the area is shown.
    if (!ui->scrollArea->isVisible()) {
        scheduleResize();
        return;
    }
    fitChannelPanel();
    for (QTableWidget* table : {ui->tbl_AvailableChannels, ui->tbl_ConfiguredChannels}) {
        const QScrollBar* bar = table->verticalScrollBar();
        // For example, a table 300 pixels wide with a visible 17-pixel scroll bar gets a 283-pixel
        // column.
        table->setColumnWidth(0, table->width() - (bar->isVisible() ? bar->width() : 0));
    }
}

void w_YRLConfigurationUi::fitChannelPanel()
{
    const QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    const int allowance = bar->isVisible() ? bar->width() : 0;
    // Only direct children of the frame count, and the width never shrinks.
    for (const QWidget* child : ui->frame_ScrollArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        panelWidth = qMax(panelWidth, child->sizeHint().width());
    // For example, a widest group of 420 pixels plus a visible 16-pixel bar gives a minimum of
    // 436.
    ui->scrollArea->setMinimumWidth(panelWidth + allowance);
}

void w_YRLConfigurationUi::scheduleResize()
{
    m_resizeTimer->start();
}

void w_YRLConfigurationUi::ResizeTimerExpired()
{
    resizeEvent(nullptr);
}

void w_YRLConfigurationUi::sl_VerticalSliderActionTriggered(int minimum, int maximum)
{
    // A maximum above zero means the content is taller than the view and the bar has appeared, so
    // the widths are refitted.
    Q_UNUSED(minimum)
    if (maximum > 0)
        scheduleResize();
}

// Delete in the conversion-object list clears the selected object.
void w_YRLConfigurationUi::keyPressEvent(QKeyEvent* event)
{
    // Keys are handled only while the conversion-object list has focus.
    if (!ui->list_ConversionObjects->hasFocus())
        return;
    qDebug() << "key pres" << event->key();
    if (event->key() == Qt::Key_Delete && !ui->list_ConversionObjects->selectedItems().isEmpty())
        on_btn_ClearConversionObject_clicked();
}

/*
 * Shows a hub's configuration pages and sends their edits to the hub. Each loader copies the hub's
 * record (m_current) into the widgets and the schedule drafts while the caller holds the
 * instrument's data lock. Update copies the page into the edited record (m_edited) and then queues
 * a hub request through the instrument, or push requests on the record's push queue. Hub requests
 * end in configurationUpdated. A push write is tracked in m_pushWrite until a map read ends it or
 * sl_PushFailed reports one of its pushes. Message boxes always go through the queued
 * sig_ConfigurationUpdateBox.
 */
#include "HUB/Widgets/w_hubconfiguration.h"

#include "ui_w_hubconfiguration.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/netmaprequestobject.h"
#include "HUB/Widgets/hubnetworkmapmodels.h"
#include "Helper/prompt.h"
#include "Widgets/instrumentpagehelpers.h"
#include "Widgets/w_customschedulewidget.h"

#include <QHeaderView>
#include <QMutexLocker>

#include <cmath>

namespace {
constexpr double kLongitudeLimit = 180.0;
constexpr double kLatitudeLimit = 90.0;

// The three bottom-button captions for one page.
struct PageButtonTexts
{
    const char* loadDefaults;
    const char* undo;
    const char* update;
};

// One row per Page_t, in index order (network map, file sync, location, SMS, cellular), so
// on_toolBox_currentChanged can index it directly once it has checked 0..PageCellular.
const PageButtonTexts PAGE_BUTTON_TEXTS[] = {
    {"Load Device Synchronisation Defaults", "Undo Device Synchronisation Changes", "Update Network Map Changes"},
    {"Load File Synchronisation Defaults", "Undo File Synchronisation Changes", "Update File Synchronisation Changes"},
    {"Load Location Defaults", "Undo Location Changes", "Update Location Changes"},
    {"Load SMS Defaults", "Undo SMS Changes", "Update SMS Changes"},
    {"Load GSM Modem Defaults", "Undo GSM Modem Changes", "Update GSM Modem Changes"}};

// Six decimal places, as the location fields show them: 51.5f gives "51.500000".
QString fixed6(float value)
{
    return QString::number(double(value), 'f', 6);
}

// The coordinate in the text when it is a number within -limit..limit.
bool coordinateFrom(const QString& text, double limit, float* value)
{
    // Limits are inclusive and compared as doubles: "180" against 180 passes, "-90.5" against 90
    // fails, and non-numeric text fails on ok.
    bool ok = false;
    const float parsed = text.toFloat(&ok);
    // The range test is negated as a whole, so a parsed value for which both comparisons are false
    // is rejected as well.
    if (!ok || !(double(parsed) >= -limit && double(parsed) <= limit))
        return false;
    *value = parsed;
    return true;
}

// A link counts as logged for the toggle if it is already logged or is a node link. With links
// {node link, not logging} and {logging}, every link passes and the button offers "Log none".
bool linkNeedsNoLogging(const HubNetworkLink& link)
{
    return link.nodeLink || link.logging;
}

// Matches the -1 that m_pushWrite starts with.
constexpr int NO_PUSH_WRITE = -1;

// What the page says when a write ends: its box title, and what was
// written or not.
struct WriteReport
{
    const char* title;
    const char* written;
    const char* notWritten;
};

// Only PUSH_SET_LOGGING gets the network-map texts; every other type, in practice
// PUSH_SET_HUB_DETAILS, gets the location texts.
WriteReport pushWriteReport(int pushType)
{
    if (pushType == PUSH_SET_LOGGING)
        return {"Network Map", "Network map changes have been written to the hub.",
                "Network map changes have not been written"};
    return {"Location", "The location has been written to the hub.", "The location has not been written"};
}
} // namespace

// Either record pointer may be null; every method that reads them checks first, except the
// file-sync loader, whose callers check.
w_HubConfiguration::w_HubConfiguration(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_HubConfiguration)
    , m_instrument(instrument)
    , m_current(instrument->configurationAs<HubConfiguration>())
    , m_edited(instrument->editedConfigurationAs<HubConfiguration>())
    , m_loggingModel(new HubLoggingTableModel(this))
    , m_networkMapModel(new NetworkMapTableModel(this))
{
    ui->setupUi(this);
    // Load Defaults and Undo stay hidden; only Update is shown on the bar.
    ui->btnLoadDefaults->hide();
    ui->btnUndoChanges->hide();
    ui->toolBox->setCurrentIndex(PageNetworkMap);
    ui->tableView_LoggedInstruments->setModel(m_loggingModel);
    ui->tableView_NetworkMap->setModel(m_networkMapModel);
    setUpTable(ui->tableView_LoggedInstruments);
    setUpTable(ui->tableView_NetworkMap);
    // The SMS controls, the modem checkbox and the country box are never shown. validateCellular
    // enables the modem whatever the checkbox says.
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui->chk_SmsEnabled, ui->groupBox_SmsSettings,
                                                          ui->groupBox_SmsTesting, ui->lbl_SmsInfo,
                                                          ui->chbox_GsmModemEnabled, ui->cbox_Country})
        hidden->hide();
    {
        // The drafts are copied under the lock so the worker cannot change the record halfway
        // through the copy. The editors keep pointers to the drafts, not to the record.
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_current) {
            m_fileSyncDraft = m_current->fileSyncSchedule;
            m_cellularDraft = m_current->cellularSchedule;
        }
        m_fileSyncScheduleEditor = new w_CustomScheduleWidget(this, &m_fileSyncDraft, false);
        m_cellularScheduleEditor = new w_CustomScheduleWidget(this, &m_cellularDraft, false);
    }
    m_fileSyncScheduleEditor->setObjectName("fileSyncScheduleEditor");
    m_cellularScheduleEditor->setObjectName("cellularScheduleEditor");
    ui->vLay_FileSyncSchedContainer->addWidget(m_fileSyncScheduleEditor);
    ui->vLay_CellularSchedContainer->addWidget(m_cellularScheduleEditor);
    // Queued, so the box opens from the event loop after the emitting method has returned and
    // dropped any lock it held.
    connect(this, &w_HubConfiguration::sig_ConfigurationUpdateBox, this,
            &w_HubConfiguration::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
    // Called by hand so the bottom buttons carry the current page's captions whether or not
    // setting the index above signalled.
    on_toolBox_currentChanged(ui->toolBox->currentIndex());
}

// The models, editors and child widgets are owned by this frame through Qt parenting; only ui
// needs deleting.
w_HubConfiguration::~w_HubConfiguration()
{
    delete ui;
}

// Single-row selection without sorting, so rows keep the record's order; columns fit their
// contents and the last one stretches.
void w_HubConfiguration::setUpTable(QTableView* table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSortingEnabled(false);
    table->verticalHeader()->show();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// Deletes the widget shown before, if it still exists, since the QPointer goes null when it is
// destroyed elsewhere. A null argument just clears the slot.
void w_HubConfiguration::setSdCardManagementWidget(QWidget* widget)
{
    delete m_sdCardWidget.data();
    m_sdCardWidget = widget;
    if (widget)
        ui->vLay_SdCardMgmtContainer->addWidget(widget);
}

// ---------------------------------------------------------------------------
// Loading

void w_HubConfiguration::configurationLoaded()
{
    // Takes the lock once for all three loaders, which expect the caller to hold it.
    QMutexLocker locker(m_instrument->dataMutex());
    loadNetworkMapPage();
    loadCellularPage();
    loadLocationPage();
}

void w_HubConfiguration::loadNetworkMapPage()
{
    if (!m_current)
        return;
    const QList<HubNetworkLink>& links = m_current->ownNode.links;
    m_loggingModel->setLinks(links);
    m_networkMapModel->setNetworkMap(m_current->networkMap);
    ui->tableView_NetworkMap->resizeColumnsToContents();
    ui->tableView_NetworkMap->horizontalHeader()->setStretchLastSection(true);
    // all_of is true for an empty list, so a hub with no links offers "Log none".
    const bool allLogged = std::all_of(links.begin(), links.end(), linkNeedsNoLogging);
    // m_logAll is the value the toggle will apply next: if every link is already logged, the next
    // click turns logging off.
    m_logAll = !allLogged;
    ui->btn_ToggleLogAll->setText(allLogged ? QStringLiteral("Log none") : QStringLiteral("Log all"));
    // The file-sync page is reloaded with the map, so Undo on the map page also resets the
    // file-sync draft.
    loadFileSyncPage();
}

void w_HubConfiguration::loadFileSyncPage()
{
    // Needs m_current non-null; it overwrites the draft and repoints the editor so the editor
    // shows the fresh copy.
    m_fileSyncDraft = m_current->fileSyncSchedule;
    m_fileSyncScheduleEditor->setSchedule(&m_fileSyncDraft);
}

void w_HubConfiguration::loadLocationPage()
{
    if (!m_current)
        return;
    ui->txt_Latitude->setText(fixed6(m_current->ownNode.latitude));
    ui->txt_Longitude->setText(fixed6(m_current->ownNode.longitude));
}

bool w_HubConfiguration::cellularPagesShown() const
{
    // True while a page still sits at the SMS index. With both cellular pages present, the count
    // is 5.
    return ui->toolBox->count() > PageSms;
}

void w_HubConfiguration::loadCellularPage()
{
    if (!m_current)
        return;
    if (m_current->hubModel != HubConfiguration::MODEL_CELLULAR) {
        ui->pageSms->hide();
        ui->pageCellular->hide();
        // Removing the SMS page shifts the cellular page into its index, so the loop removes both:
        // count 5 goes to 4, then to 3. setPage then ignores PageSms and PageCellular.
        while (cellularPagesShown())
            ui->toolBox->removeItem(PageSms);
        return;
    }
    const HubCellularSettings& settings = m_current->cellularSettings;
    ui->chbox_GsmModemEnabled->setChecked(settings.modemEnabled);
    // Both groups are enabled whether or not the modem is.
    ui->groupBox_CellularTelcoSettings->setEnabled(true);
    ui->groupBox_CellularCloudSettings->setEnabled(true);
    ui->cbox_CarrierAccessPoint->setCurrentText(settings.accessPointName);
    ui->txt_ServerAddress->setText(settings.serverAddress);
    ui->txt_ServerPort->setText(QString::number(settings.serverPort));
    ui->txt_SimPin->setText(settings.simPin);
    ui->txt_ApnUsername->setText(settings.accessPointUser);
    ui->txt_ApnPassword->setText(settings.accessPointPassword);
    ui->txt_IMEI->setText(settings.imei);
    // Same as the file-sync loader: a fresh draft, then the editor is pointed at it again.
    m_cellularDraft = m_current->cellularSchedule;
    m_cellularScheduleEditor->setSchedule(&m_cellularDraft);
}

// ---------------------------------------------------------------------------
// Outcomes

void w_HubConfiguration::configurationUpdated(bool OK, int Request)
{
    // Any outcome re-enables the pages that an Update or Refresh disabled.
    ui->toolBox->setEnabled(true);
    // A map read refreshes every page, because it is how push writes and Refresh end.
    if (Request == HUB_REQUEST_READ_MAP) {
        QMutexLocker locker(m_instrument->dataMutex());
        loadNetworkMapPage();
        loadLocationPage();
        loadCellularPage();
    } else if (Request == HUB_REQUEST_WRITE_CELLULAR) {
        QMutexLocker locker(m_instrument->dataMutex());
        loadCellularPage();
    } else if (Request == HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE && OK && m_current) {
        // The write read the schedule back. A write that waited for a load
        // found the page showing what that load read before it: the page
        // shows, and the next write starts from, what the hub now holds.
        QMutexLocker locker(m_instrument->dataMutex());
        // Only a successful write is read back; a failed one leaves the draft as the user edited
        // it.
        loadFileSyncPage();
    }
    if (OK) {
        reportWritten(Request);
        return;
    }
    // A failed map read also ends the pending push write, so a later read does not report it as
    // written.
    if (Request == HUB_REQUEST_READ_MAP)
        m_pushWrite = NO_PUSH_WRITE;
    // Failures of every request share this report; no write box follows.
    configurationupdate::showFailure(this);
}

// Every write says that it was written: the requests when they end, the
// pushes of a write when the map read they bring ends.
void w_HubConfiguration::reportWritten(int request)
{
    // File sync and cellular report on their own request. A map read reports only when a push
    // write was waiting, and clears it, so a plain Refresh shows no box.
    switch (request) {
    case HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE:
        emit sig_ConfigurationUpdateBox(QStringLiteral("File Synchronisation"),
                                        QStringLiteral("The file synchronisation schedule has been updated OK."));
        break;
    case HUB_REQUEST_WRITE_CELLULAR:
        emit sig_ConfigurationUpdateBox(QStringLiteral("GSM Modem"),
                                        QStringLiteral("The GSM modem options have been updated OK."));
        break;
    case HUB_REQUEST_READ_MAP:
        if (m_pushWrite != NO_PUSH_WRITE) {
            const WriteReport report = pushWriteReport(m_pushWrite);
            m_pushWrite = NO_PUSH_WRITE;
            emit sig_ConfigurationUpdateBox(QString::fromLatin1(report.title), QString::fromLatin1(report.written));
        }
        break;
    default:
        break;
    }
}

// A push of the write in flight that the hub refused, or that went
// unanswered: the write ends here, with the hub's reason.
void w_HubConfiguration::sl_PushFailed(int request, QString reason)
{
    // Compares push types, not request ids: a failed discover or clear-map push leaves a pending
    // location or logging write waiting.
    if (request != m_pushWrite)
        return;
    // For example, a refused logging push gives "Network map changes have not been written
    // (reason). Please check your settings and try again."
    const WriteReport report = pushWriteReport(m_pushWrite);
    m_pushWrite = NO_PUSH_WRITE;
    ui->toolBox->setEnabled(true);
    emit sig_ConfigurationUpdateBox(
        QStringLiteral("Update Failed"),
        QString::fromLatin1(report.notWritten)
            + QStringLiteral(" (%1). Please check your settings and try again.").arg(reason));
}

void w_HubConfiguration::sl_ContinuousUpdated()
{
    QMutexLocker locker(m_instrument->dataMutex());
}

void w_HubConfiguration::sl_PushReturned(int request)
{
    // Skipped during a download, so the discovery page stays disabled while
    // handle_downloadInProgress has it off.
    if (m_downloadInProgress || request != PUSH_PING)
        return;
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_current || !m_current->ownNode.hubInfo.valid)
        return;
    // Re-enables the discovery page, which queueNetworkMapPush and Refresh disabled, once a valid
    // ping shows discovery is not running.
    ui->pageInstrumentDiscovery->setEnabled(!m_current->ownNode.hubInfo.flags[HubInfoRecord::kDiscoveryRunningFlag]);
}

void w_HubConfiguration::handle_downloadInProgress(bool download)
{
    m_downloadInProgress = download;
    // The network-map page and the SD-card widget stay usable; the bottom bar, the other pages and
    // the file-sync editor follow the download.
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->frame_BottomButtons, ui->pageInstrumentDiscovery,
                                                          ui->pageLocation, ui->pageSms, ui->pageCellular,
                                                          m_fileSyncScheduleEditor})
        widget->setEnabled(!download);
}

void w_HubConfiguration::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

// ---------------------------------------------------------------------------
// Pages and the bottom bar

void w_HubConfiguration::setPage(w_HubConfiguration::Page_t page)
{
    // Pages outside the enum, or removed for a non-cellular hub, are ignored.
    if (page >= PageNetworkMap && page <= PageCellular && page < ui->toolBox->count())
        ui->toolBox->setCurrentIndex(page);
}

void w_HubConfiguration::on_toolBox_currentChanged(int index)
{
    // The tool box reports -1 when it has no pages.
    if (index < 0 || index > PageCellular)
        return;
    const PageButtonTexts& texts = PAGE_BUTTON_TEXTS[index];
    ui->btnLoadDefaults->setText(QString::fromLatin1(texts.loadDefaults));
    ui->btnUndoChanges->setText(QString::fromLatin1(texts.undo));
    ui->btnUpdate->setText(QString::fromLatin1(texts.update));
    ui->btnUpdate->show();
    // The SMS page's captions are set, but its buttons stay disabled.
    const bool usable = index != PageSms;
    ui->btnLoadDefaults->setEnabled(usable);
    ui->btnUndoChanges->setEnabled(usable);
    ui->btnUpdate->setEnabled(usable);
}

void w_HubConfiguration::on_btnUndoChanges_clicked()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Only the map page (with file sync) and the cellular page have an undo; on the other pages
    // the button does nothing.
    if (ui->toolBox->currentIndex() == PageNetworkMap)
        loadNetworkMapPage();
    else if (ui->toolBox->currentIndex() == PageCellular)
        loadCellularPage();
}

void w_HubConfiguration::on_chbox_GsmModemEnabled_toggled(bool)
{
    // Both groups stay enabled whatever the checkbox state.
    ui->groupBox_CellularTelcoSettings->setEnabled(true);
    ui->groupBox_CellularCloudSettings->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Network-map buttons

void w_HubConfiguration::queueNetworkMapPush(int type)
{
    // The page stays disabled until a ping shows discovery is not running. These pushes carry no
    // payload and set no m_pushWrite, so their failures show no box here.
    ui->pageInstrumentDiscovery->setEnabled(false);
    if (m_current)
        m_current->enqueuePushRequest(type, QByteArray());
}

void w_HubConfiguration::on_btn_Discover_clicked()
{
    queueNetworkMapPush(PUSH_DISCOVER);
}

void w_HubConfiguration::on_btn_ClearMap_clicked()
{
    queueNetworkMapPush(PUSH_CLEAR_MAP);
}

void w_HubConfiguration::on_btn_HubSync_clicked()
{
    queueNetworkMapPush(PUSH_HUB_SYNC);
}

void w_HubConfiguration::on_btn_Refresh_clicked()
{
    ui->pageInstrumentDiscovery->setEnabled(false);
    // The read's end comes back through configurationUpdated, which reloads the pages.
    m_instrument->addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_READ_MAP, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
}

void w_HubConfiguration::on_btn_ToggleLogAll_clicked()
{
    // Applies the pending value, then the caption offers the opposite. Starting from m_logAll
    // true: every row is logged, the caption reads "Log none", and the next click turns logging
    // off.
    m_loggingModel->setAllLogging(m_logAll);
    ui->btn_ToggleLogAll->setText(m_logAll ? QStringLiteral("Log none") : QStringLiteral("Log all"));
    m_logAll = !m_logAll;
}

// ---------------------------------------------------------------------------
// Update

void w_HubConfiguration::on_btnUpdate_clicked()
{
    switch (ui->toolBox->currentIndex()) {
    case PageNetworkMap: updateNetworkMap(); break;
    case PageFileSync: updateFileSync(); break;
    case PageLocation: updateLocation(); break;
    case PageCellular: updateCellular(); break;
    default: break;
    }
}

void w_HubConfiguration::applyLoggingEdits()
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_current || !m_edited)
        return;
    // Starts from the hub's current node, so the edited record holds only this page's logging
    // choices.
    m_edited->ownNode = m_current->ownNode;
    for (const HubNetworkLink& row : m_loggingModel->rows()) {
        // Rows are matched by destination id; a row whose link is no longer on the node is
        // dropped.
        if (HubNetworkLink* link = m_edited->ownNode.linkTo(row.destinationId))
            link->logging = row.logging;
    }
}

void w_HubConfiguration::updateNetworkMap()
{
    applyLoggingEdits();
    ui->toolBox->setEnabled(false);
    int queued = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_current && m_edited) {
            // One PUSH_SET_LOGGING per link whose logging changed: with three links and one
            // toggled, one push is queued.
            for (const HubNetworkLink& link : m_current->ownNode.links) {
                const HubNetworkLink* edited = m_edited->ownNode.linkTo(link.destinationId);
                if (!edited || edited->logging == link.logging)
                    continue;
                m_current->enqueuePushRequest(
                    PUSH_SET_LOGGING, hubSetLoggingPayload(link.sourceId, link.destinationId, edited->logging));
                ++queued;
            }
        }
    }
    if (queued > 0) {
        // The pages stay disabled until a map read ends the write or one of its pushes fails.
        m_pushWrite = PUSH_SET_LOGGING;
        return;
    }
    ui->toolBox->setEnabled(true);
    emit sig_ConfigurationUpdateBox(QStringLiteral("Network Map"),
                                    QStringLiteral("There are no network map changes to write."));
}

void w_HubConfiguration::updateFileSync()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (!m_current || !m_edited)
            return;
        // The draft goes into the edited record under the lock, before the request that writes it
        // is queued.
        m_edited->fileSyncSchedule.copyValuesFrom(m_fileSyncDraft);
    }
    m_instrument->addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE,
                             REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    ui->toolBox->setEnabled(false);
}

void w_HubConfiguration::updateLocation()
{
    // The validator writes the checked coordinates into m_edited, so the push below reads them
    // from there.
    if (!validateLocation())
        return;
    ui->toolBox->setEnabled(false);
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_current || !m_edited)
        return;
    // The hub keeps its own name; only the coordinates are the user's edit.
    m_pushWrite = PUSH_SET_HUB_DETAILS;
    m_current->enqueuePushRequest(PUSH_SET_HUB_DETAILS,
                                  hubSetDetailsPayload(m_current->ownNode.name, m_edited->ownNode.longitude,
                                                       m_edited->ownNode.latitude));
}

void w_HubConfiguration::updateCellular()
{
    // The validator has already shown its own warning, and this box follows it.
    if (!validateCellular()) {
        emit sig_ConfigurationUpdateBox(QStringLiteral("Update Failed"),
                                        QStringLiteral("Could not update GSM Options, please check data is valid."));
        return;
    }
    m_instrument->addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_WRITE_CELLULAR, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    ui->toolBox->setEnabled(false);
}

// The boxes are shown with the data lock released, so the hub worker is
// never held up while the user reads them.
bool w_HubConfiguration::validateLocation()
{
    float longitude = 0.0f;
    float latitude = 0.0f;
    // Longitude is checked first, and the first bad field stops the check; nothing is stored
    // unless both coordinates pass.
    if (!coordinateFrom(ui->txt_Longitude->text(), kLongitudeLimit, &longitude)) {
        prompt::warning(this, QStringLiteral("Invalid Longitude"),
                        QStringLiteral("Longitude must be a number between -180 and +180. Please check your input "
                                       "and try again."));
        return false;
    }
    if (!coordinateFrom(ui->txt_Latitude->text(), kLatitudeLimit, &latitude)) {
        prompt::warning(this, QStringLiteral("Invalid Latitude"),
                        QStringLiteral("Latitude must be a number between -90 and 90. Please check your input and "
                                       "try again."));
        return false;
    }
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_edited)
        return false;
    m_edited->ownNode.longitude = longitude;
    m_edited->ownNode.latitude = latitude;
    return true;
}

bool w_HubConfiguration::validateCellular()
{
    const QString serverAddress = ui->txt_ServerAddress->text().trimmed();
    if (serverAddress.isEmpty()) {
        prompt::warning(this, QStringLiteral("Invalid server address"),
                        QStringLiteral("Server address must not be empty."));
        return false;
    }
    // An empty port field falls back to the placeholder text. "8080" passes, while "0", "70000"
    // and "abc" fail.
    const QString portText =
        ui->txt_ServerPort->text().isEmpty() ? ui->txt_ServerPort->placeholderText() : ui->txt_ServerPort->text();
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < kFirstPort || port > kLastPort) {
        prompt::warning(this, QStringLiteral("Invalid port"),
                        QStringLiteral("Port must be a whole number between 1 and 65535."));
        return false;
    }
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_current || !m_edited)
        return false;
    HubCellularSettings& settings = m_edited->cellularSettings;
    // The modem is always enabled here; the IMEI is shown but never copied back.
    settings.modemEnabled = true;
    settings.accessPointName = ui->cbox_CarrierAccessPoint->currentText();
    settings.serverAddress = serverAddress;
    settings.accessPointUser = ui->txt_ApnUsername->text();
    settings.accessPointPassword = ui->txt_ApnPassword->text();
    settings.serverPort = quint16(port);
    settings.simPin = ui->txt_SimPin->text();
    // The cellular schedule goes out with the settings, from this page's draft.
    m_edited->cellularSchedule.copyValuesFrom(m_cellularDraft);
    return true;
}

/*
 * Drives the hub dashboard from the hub configuration and turns dashboard clicks into hub
 * requests. The slots that read the configuration take the instrument's data mutex, and the show
 * helpers run inside those locked slots. Local flags record the discovery, file sync and cellular
 * actions the user asked for, so the dashboard shows a requested state until the hub's own reports
 * take over. A set of pending cellular request numbers lets requestHandled pick out failures of
 * requests this tab queued.
 */
#include "HUB/Widgets/w_datatabui_hub.h"

#include "ui_w_datatabui_hub.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/netmaprequestobject.h"
#include "HUB/Widgets/hubdashboard.h"
#include "Helper/prompt.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
// Bits of the cellular status word: bit 2 is a requested dial-out and bit 3 an active one. A word
// of 0x0C has both set, and the active branch in showCellularStatus wins.
constexpr quint32 kDialoutRequestedBit = 1u << 2;
constexpr quint32 kDialoutActiveBit = 1u << 3;

enum DiscoveryState_t { DISCOVERY_NONE = 0, DISCOVERY_STARTING = 1, DISCOVERY_RUNNING = 2 };
enum CellularState_t { CELLULAR_OK = 0, CELLULAR_REQUESTED = 1, CELLULAR_ACTIVE = 2, CELLULAR_FINISHED = 3,
                       CELLULAR_ERROR = 5 };
enum FileSyncState_t { FILE_SYNC_OK = 0, FILE_SYNC_REQUESTED = 1, FILE_SYNC_RUNNING = 2, FILE_SYNC_FINISHED = 4,
                       FILE_SYNC_DISABLED = 6 };
constexpr int kPushFileSync = 11;

QString fixed6(float value)
{
    return QString::number(double(value), 'f', 6);
}
} // namespace

w_DataTabUi_Hub::w_DataTabUi_Hub(c_Instrument* instrument, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataTabUi_Hub)
    , m_instrument(instrument)
    , m_current(instrument->configurationAs<HubConfiguration>())
{
    ui->setupUi(this);
    m_dashboard = new HubDashboard(this);
    ui->hlayGeneral->addWidget(m_dashboard);
    connect(m_dashboard, &HubDashboard::btnClicked, this, &w_DataTabUi_Hub::handle_dashboardClicked);
}

w_DataTabUi_Hub::~w_DataTabUi_Hub()
{
    delete ui;
}

void w_DataTabUi_Hub::configurationLoaded()
{
    // The lock covers loadDashboard's reads of both the configuration and the device information.
    QMutexLocker locker(m_instrument->dataMutex());
    loadDashboard();
}

void w_DataTabUi_Hub::loadDashboard()
{
    if (!m_current)
        return;
    // A fresh load resets discovery to none. The next ping sets it to running if the hub reports
    // that.
    m_dashboard->setDiscoveryState(DISCOVERY_NONE);
    m_dashboard->setDiscoveredCount(m_current->discoveredCount);
    m_dashboard->setLoggingCount(m_current->loggingCount);
    m_dashboard->setLocationText(
        QStringLiteral("%1, %2").arg(fixed6(m_current->ownNode.latitude), fixed6(m_current->ownNode.longitude)));
    m_dashboard->setCellularEnabled(m_current->hubModel == HubConfiguration::MODEL_CELLULAR);
    // At or above kExtraInfoFirmware, temperature and external supply are shown and filled by the
    // extra-info push. Below it, showPing supplies the battery voltage instead.
    const bool extraInformation = m_instrument->information.appFirmwareNumber >= kExtraInfoFirmware;
    m_dashboard->setTemperatureVisible(extraInformation);
    m_dashboard->setExternalVisible(extraInformation);
}

void w_DataTabUi_Hub::sl_PushReturned(int request)
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_current)
        return;
    // A finished file sync clears the local request flag before the state is shown as finished.
    if (request == PUSH_PING) {
        showPing();
    } else if (request == kPushFileSync) {
        m_fileSyncRequested = false;
        m_dashboard->setFileSyncState(FILE_SYNC_FINISHED);
    } else if (request == PUSH_EXTRA_INFO) {
        showExtraInformation();
    }
}

void w_DataTabUi_Hub::showPing()
{
    const HubInfoRecord& info = m_current->ownNode.hubInfo;
    if (!info.valid)
        return;
    if (m_instrument->information.appFirmwareNumber < kExtraInfoFirmware)
        m_dashboard->setBatteryVoltage(info.batteryVoltage);
    m_dashboard->setSdState(info.sdCode);
    m_dashboard->setHubTime(info.hubClock);
    // A running discovery reported by the hub clears the local request. Otherwise a click not yet
    // confirmed by the hub still shows as starting.
    if (info.flags[HubInfoRecord::kDiscoveryRunningFlag]) {
        m_discoveryRequested = false;
        m_dashboard->setDiscoveryState(DISCOVERY_RUNNING);
    } else {
        m_dashboard->setDiscoveryState(m_discoveryRequested ? DISCOVERY_STARTING : DISCOVERY_NONE);
    }
    // Precedence: the hub reports a running sync, then a local request, then a known next sync
    // time, and otherwise disabled with "N/A".
    if (info.flags[HubInfoRecord::kFileSyncRunningFlag]) {
        m_fileSyncRequested = false;
        m_dashboard->setFileSyncState(FILE_SYNC_RUNNING);
    } else if (m_fileSyncRequested) {
        m_dashboard->setFileSyncState(FILE_SYNC_REQUESTED);
    } else if (info.nextFileSyncKnown) {
        m_dashboard->setFileSyncState(FILE_SYNC_OK);
        m_dashboard->setNextFileSync(info.nextFileSync.toString(Qt::TextDate));
    } else {
        m_dashboard->setFileSyncState(FILE_SYNC_DISABLED);
        m_dashboard->setNextFileSync(QStringLiteral("N/A"));
    }
}

void w_DataTabUi_Hub::showExtraInformation()
{
    const HubNodeExtraInfo& extra = m_current->ownNode.extraInfo;
    m_dashboard->setBatteryVoltage(extra.batteryVoltage);
    m_dashboard->setExternalSupply(extra.externalSupply, extra.fourthValue);
    m_dashboard->setTemperature(extra.temperature);
}

void w_DataTabUi_Hub::sl_PushStarted(int request)
{
    // Only the file-sync push changes the dashboard when it starts.
    if (request == kPushFileSync)
        m_dashboard->setFileSyncState(FILE_SYNC_RUNNING);
}

void w_DataTabUi_Hub::sl_ContinuousUpdated()
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (m_current && m_current->hubModel == HubConfiguration::MODEL_CELLULAR)
        showCellularStatus();
}

void w_DataTabUi_Hub::showCellularStatus()
{
    const HubCellularSettings& settings = m_current->cellularSettings;
    const HubCellularStatus& status = m_current->cellularStatus;
    // The "Next:" detail is written first. The active and error branches overwrite it, so only the
    // requested and OK states keep it.
    m_dashboard->setCellularDetail(
        QStringLiteral("Next: %1").arg(m_current->ownNode.hubInfo.nextCellularUpload.toString(Qt::TextDate)));
    if (status.statusWord & kDialoutActiveBit) {
        m_dashboard->setCellularState(CELLULAR_ACTIVE);
        m_dashboard->setCellularDetail(QStringLiteral("RSSI: -%1dB").arg(status.signalStrength));
        m_cellularConnectRequested = false;
        m_cellularTestRequested = false;
    } else if ((status.statusWord & kDialoutRequestedBit) || m_cellularTestRequested || m_cellularConnectRequested) {
        m_dashboard->setCellularState(CELLULAR_REQUESTED);
    } else if (settings.accessPointName.isEmpty() || settings.serverAddress.isEmpty() || settings.serverPort == 0) {
        m_dashboard->setCellularState(CELLULAR_ERROR);
        m_dashboard->setCellularDetail(QStringLiteral("Check settings"));
    } else {
        m_dashboard->setCellularState(CELLULAR_OK);
    }
}

void w_DataTabUi_Hub::configurationUpdated(bool, int request)
{
    // Only a map read reloads the dashboard, whether or not it succeeded.
    if (request == HUB_REQUEST_READ_MAP)
        configurationLoaded();
}

void w_DataTabUi_Hub::requestHandled(bool OK, int request)
{
    // remove() returns false for requests this tab did not queue, and a successful request only
    // leaves the set. A failed one of its own resets both flags, shows an error and tells the
    // user.
    if (!m_pendingCellularRequests.remove(request) || OK)
        return;
    m_cellularConnectRequested = false;
    m_cellularTestRequested = false;
    m_dashboard->setCellularState(CELLULAR_ERROR);
    m_dashboard->setCellularDetail(QStringLiteral("Request failed"));
    prompt::information(this, QStringLiteral("Cellular Request Failed"),
                        QStringLiteral("The hub did not carry out the cellular request. Please check the cellular "
                                       "settings and try again."));
}

void w_DataTabUi_Hub::sl_InstrumentConnectionStatusChanged(bool) {}

void w_DataTabUi_Hub::handle_dashboardClicked(int btnId)
{
    qDebug() << "dashboard button" << btnId;
    switch (btnId) {
    case HubDashboard::BTN_LOCATION_SETTINGS: openPage(w_HubConfiguration::PageLocation); break;
    case HubDashboard::BTN_DISCOVER:
        // The flag and the starting state are set whether or not a push is queued.
        m_discoveryRequested = true;
        if (m_current)
            m_current->enqueuePushRequest(PUSH_DISCOVER, QByteArray());
        m_dashboard->setDiscoveryState(DISCOVERY_STARTING);
        break;
    case HubDashboard::BTN_DISCOVER_SETTINGS: openPage(w_HubConfiguration::PageNetworkMap); break;
    case HubDashboard::BTN_SMS_SETTINGS: openPage(w_HubConfiguration::PageSms); break;
    case HubDashboard::BTN_CELLULAR_CONNECT:
        m_cellularConnectRequested = true;
        requestCellular(HUB_REQUEST_CELLULAR_CONNECT, QStringLiteral("Initialising..."));
        break;
    case HubDashboard::BTN_CELLULAR_TEST:
        m_cellularTestRequested = true;
        requestCellular(HUB_REQUEST_CELLULAR_TEST, QStringLiteral("Initialising..."));
        break;
    case HubDashboard::BTN_CELLULAR_SETTINGS: openPage(w_HubConfiguration::PageCellular); break;
    case HubDashboard::BTN_CELLULAR_DISCONNECT:
        // Both request flags are cleared so the next status pass does not show requested. The
        // disconnect still enters the pending set, so its failure is reported.
        m_cellularConnectRequested = false;
        m_cellularTestRequested = false;
        m_dashboard->setCellularState(CELLULAR_FINISHED);
        m_dashboard->setCellularDetail(QStringLiteral("Disconnecting..."));
        queueCellularRequest(HUB_REQUEST_CELLULAR_DISCONNECT);
        break;
    case HubDashboard::BTN_FILE_SYNC:
        m_fileSyncRequested = true;
        if (m_current)
            m_current->enqueuePushRequest(kPushFileSync, QByteArray());
        break;
    case HubDashboard::BTN_FILE_SYNC_SETTINGS: openPage(w_HubConfiguration::PageFileSync); break;
    default: break; // SMS test, details and the file-sync test do nothing
    }
}

void w_DataTabUi_Hub::requestCellular(int request, const QString& detail)
{
    // The requested state and its detail are shown before the request is queued.
    m_dashboard->setCellularState(CELLULAR_REQUESTED);
    m_dashboard->setCellularDetail(detail);
    queueCellularRequest(request);
}

void w_DataTabUi_Hub::queueCellularRequest(int request)
{
    // Recording the number lets requestHandled recognise the result as one of this tab's requests.
    m_pendingCellularRequests.insert(request);
    m_instrument->addRequest(HUB_REQUEST_TYPE, request, REQUEST_SIGNAL_DATA_TAB, false);
}

void w_DataTabUi_Hub::openPage(w_HubConfiguration::Page_t page)
{
    // The tab change is emitted before the page request, so receivers get the two in that order.
    emit activeTabChanged(kConfigurationTab);
    emit configPageRequested(page);
}

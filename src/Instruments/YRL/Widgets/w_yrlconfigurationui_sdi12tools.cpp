// The weather station page's SDI-12 bus tools: the station's SDI-12
// configuration mode, the query of the single sensor on its bus, the scan of
// the 62 addresses, address changes and the channels of a sensor found. Each
// bus operation is a request of the station's handler through the read-back
// record's bus inquiry; the next one is queued from the result of the last.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/instrument.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/sdi12bustoolsview.h"
#include "Instruments/SDI12Logger/Widgets/w_sdidevicechannelselector.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"

#include <QHeaderView>
#include <QMutexLocker>

namespace {

const QString ADDRESS_CHANGE_TITLE = QStringLiteral("Address Change");
// Used both as the title when the addresses entered cannot be used and as the message when the
// station reports that the change did not happen.
const QString ADDRESS_CHANGE_FAIL = QStringLiteral("Address Change Fail");
const QString CHECK_ADDRESSES = QStringLiteral("Please check addresses and try again.");

} // namespace

// Queues one bus request. What it does on the bus is whatever task the busInquiry was given
// beforehand.
void w_YRLConfigurationUi::queueBusOperation()
{
    queueRequest(YRL_REQUEST_BUS_OPERATION);
}

// --- configuration mode ---

void w_YRLConfigurationUi::refreshSdi12Mode()
{
    bool on = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // On older firmware the configuration-mode tab is removed altogether. The lock is released
        // first, so the widget work runs outside it.
        if (firmwareNumber() < YRL_CONFIGURATION_MODE_FIRMWARE) {
            locker.unlock();
            removeTabForWidget(ui->tab_SDIDeviceConfiguration);
            return;
        }
        // Only a state of 1 shows as on. The toggle below treats any nonzero state as on.
        on = m_readBack->sdi12ModeState == 1;
    }
    ui->tabSDI12ConfigurationActions->setEnabled(on);
    ui->btn_SDI12_ToggleConfigurationMode->setText(on ? QStringLiteral("SDI Configuration Mode: Disable")
                                                      : QStringLiteral("SDI Configuration Mode: Enable"));
}

// Leaving configuration mode ends a running scan first.
void w_YRLConfigurationUi::on_btn_SDI12_ToggleConfigurationMode_clicked()
{
    bool leaving = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        leaving = m_readBack->sdi12ModeState != 0;
        // The request is the opposite of the current state. The request is sent after the lock is
        // released.
        m_readBack->sdi12ModeRequest = leaving ? 0 : 1;
    }
    // resetBusScan takes the data lock itself, so it runs after the block above has released it.
    if (leaving)
        resetBusScan();
    queueRequest(YRL_REQUEST_CONFIGURATION_MODE);
    // The whole configuration tab control is disabled while the request runs; it is not enabled
    // again here.
    ui->tabCtrl_Configuration->setEnabled(false);
}

// --- results ---

void w_YRLConfigurationUi::processSdi12Result()
{
    int task = 0;
    bool unreadable = false;
    Sdi12BusStep step = Sdi12BusStep::Stop;
    {
        // The task and its result are read under one lock, so both belong to the same reply.
        QMutexLocker locker(m_instrument->dataMutex());
        task = m_readBack->busInquiry->operation;
        step = readSdi12BusTaskResult(m_readBack->busInquiry, &unreadable);
    }
    // The error box does not stop the step below from being acted on.
    if (unreadable) {
        emit sig_ConfigurationUpdateBox(
            QStringLiteral("Error"),
            QStringLiteral("An error has occured while trying to process the SDI-12 device inquiry. Please check "
                           "that the device is connected to the distribution board and the distribution board is "
                           "connected to the HUX"));
    }
    switch (step) {
    case Sdi12BusStep::Show: showSdi12Outcome(task); break;
    // Requery clears the displayed details before the next query is queued.
    case Sdi12BusStep::Requery: clearDeviceQueryDisplay(); queueBusOperation(); break;
    case Sdi12BusStep::Continue: queueBusOperation(); break;
    case Sdi12BusStep::Stop: break;
    }
}

// A change started from the device query that failed says so too.
void w_YRLConfigurationUi::showSdi12Outcome(int task)
{
    switch (task) {
    case SDI12_TASK_DEVICE_QUERY: showDeviceQuery(); break;
    case SDI12_TASK_BUS_SCAN: showScanStep(); break;
    case SDI12_TASK_ADDRESS_CHANGE:
    case SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY: {
        bool changed = false;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // A nonzero addressChanged is taken as success, for both ways of starting a change.
            changed = m_readBack->busInquiry->currentDevice.addressChanged != 0;
        }
        emit sig_ConfigurationUpdateBox(ADDRESS_CHANGE_TITLE,
                                        changed ? QStringLiteral("Address Change Successful") : ADDRESS_CHANGE_FAIL);
        break;
    }
    default: break;
    }
}

// --- device query and address change ---

void w_YRLConfigurationUi::clearDeviceQueryDisplay()
{
    sdi12BusToolsView(ui).clearDeviceQuery();
}

void w_YRLConfigurationUi::on_btn_SDI12_DeviceQuery_clicked()
{
    clearDeviceQueryDisplay();
    ui->btn_SDI12_DeviceQuery->setEnabled(false);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The query task is set under the lock before queueBusOperation sends it.
        startSdi12BusTask(m_readBack->busInquiry, SDI12_TASK_DEVICE_QUERY, sdi12BusRequest(SDI12_BUS_ADDRESS_QUERY));
    }
    queueBusOperation();
}

void w_YRLConfigurationUi::showDeviceQuery()
{
    busDevice device;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        device = m_readBack->busInquiry->currentDevice;
    }
    // A false return means not every detail came back.
    if (!sdi12BusToolsView(ui).showDeviceQuery(device)) {
        emit sig_ConfigurationUpdateBox(QStringLiteral("Device Query"),
                                        QStringLiteral("Not all details were obtained from the device. Please check "
                                                       "that only one SDI-12 sensor is connected to the distribution "
                                                       "board."));
    }
}

void w_YRLConfigurationUi::on_btn_SDI_DeviceQueryChangeAddressActivate_clicked()
{
    sdi12BusToolsView(ui).showChangeAddressEntry();
}

void w_YRLConfigurationUi::on_btn_SDI_DeviceQueryChangeAddress_clicked()
{
    // The old address is the one the last device query showed.
    startAddressChange(SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY, ui->lbl_SDI_DeviceQuery_Address->text(),
                       ui->txt_SDI_DeviceQueryNewAddres->text());
}

void w_YRLConfigurationUi::on_btn_SDI_ChangeAddress_clicked()
{
    startAddressChange(SDI12_TASK_ADDRESS_CHANGE, ui->txt_SDI12_AddressChange_OldAddress->text(),
                       ui->txt_SDI12_AddressChange_NewAddress->text());
}

// Both addresses are checked on either path, so the request's length byte
// always matches the bytes that follow it.
void w_YRLConfigurationUi::startAddressChange(int task, const QString& oldAddress, const QString& newAddress)
{
    QByteArray request;
    // A request that cannot be built leaves the busInquiry as it was and queues nothing.
    if (!sdi12AddressChangeRequest(oldAddress, newAddress, &request)) {
        emit sig_ConfigurationUpdateBox(ADDRESS_CHANGE_FAIL, CHECK_ADDRESSES);
        return;
    }
    {
        QMutexLocker locker(m_instrument->dataMutex());
        startSdi12BusTask(m_readBack->busInquiry, task, request);
    }
    queueBusOperation();
}

// --- bus scan ---

void w_YRLConfigurationUi::setupBusScanTable()
{
    QTableView* table = ui->table_SDI_BusScan;
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // No model is set until a scan begins.
    table->setModel(nullptr);
    connect(m_readBack->busInquiry->model(), &QAbstractItemModel::layoutChanged, this,
            &w_YRLConfigurationUi::sl_BusScanDataChanged);
    connect(table, &QAbstractItemView::doubleClicked, this, &w_YRLConfigurationUi::on_Table_BusScan_DoubleClicked);
}

void w_YRLConfigurationUi::stopBusScanDisplay()
{
    sdi12BusToolsView(ui).showScanStopped();
}

// The step in flight still completes; then the scan is over.
void w_YRLConfigurationUi::resetBusScan()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack->busInquiry->scanning = 0;
    }
    stopBusScanDisplay();
}

void w_YRLConfigurationUi::on_btn_SDI12_BeginScan_clicked()
{
    // The table is detached while the scan is set up, then given the busInquiry's model once the
    // first step is queued.
    ui->table_SDI_BusScan->setModel(nullptr);
    sdi12BusToolsView(ui).showScanStarted();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        startSdi12BusScan(m_readBack->busInquiry);
    }
    queueBusOperation();
    ui->table_SDI_BusScan->setModel(m_readBack->busInquiry->model());
}

void w_YRLConfigurationUi::on_btn_SDI12_StopScan_clicked()
{
    resetBusScan();
}

// One address done: a sensor that answered joins the list; then the next
// address, while the scan runs.
void w_YRLConfigurationUi::showScanStep()
{
    Sdi12ScanProgress progress;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        progress = advanceSdi12BusScan(m_readBack->busInquiry);
    }
    // The device is added outside the data lock, from the progress copied out under it.
    if (progress.answered)
        m_readBack->busInquiry->addDevice(progress.found);
    sdi12BusToolsView(ui).showScanProgress(progress);
    // Another step is queued only while the progress says the scan goes on.
    if (progress.goesOn)
        queueBusOperation();
}

void w_YRLConfigurationUi::sl_BusScanDataChanged()
{
}

// --- channels of a sensor ---

void w_YRLConfigurationUi::on_btn_SDI_DeviceQuery_ViewAvailableChannels_clicked()
{
    busDevice device;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        device = m_readBack->busInquiry->currentDevice;
    }
    openChannelSelector(device);
}

void w_YRLConfigurationUi::on_Table_BusScan_DoubleClicked(QModelIndex index)
{
    openChannelSelector(m_readBack->busInquiry->getSdiDeviceAtIndex(index));
}

void w_YRLConfigurationUi::openChannelSelector(const busDevice& device)
{
    // The selector is given a local copy, so anything it changes in the device does not reach the
    // busInquiry's entries.
    busDevice copy = device;
    auto* selector = new w_sdiDeviceChannelSelector(this, m_instrument, m_database, &copy);
    // Channels the user picks in the selector go to addSDI12Channel.
    connect(selector, &w_sdiDeviceChannelSelector::sig_AddChannel, this, &w_YRLConfigurationUi::addSDI12Channel);
    prompt::execAndDelete(selector);
}

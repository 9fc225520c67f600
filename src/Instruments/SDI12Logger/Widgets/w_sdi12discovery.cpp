/*
 * Provides the SDI-12 bus tools: switching the logger's configuration mode, querying one device,
 * changing an address, scanning the bus, and adding channels that a found device offers. Every
 * action follows the same path. A button first sets up the shared bus inquiry of the read-back
 * configuration under the instrument's data lock. It then queues a request to the handler of the
 * given request type, and sl_RequestHandled reads the result under the lock. That result decides
 * whether to show it, ask again, queue the next step or stop. A scan runs one address per request,
 * each finished step queuing the next while the scan flag stays set.
 */
#include "Instruments/SDI12Logger/Widgets/w_sdi12discovery.h"

#include "ui_w_sdi12discovery.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/sdi12bustoolsview.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "Instruments/SDI12Logger/Widgets/w_sdidevicechannelselector.h"

#include <QHeaderView>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// The validator matches the whole input against this pattern, so each address field accepts
// exactly one letter or digit.
const QString ADDRESS_PATTERN = QStringLiteral("[A-Za-z0-9]");
const QString ERROR_TITLE = QStringLiteral("Error");
const QString ADDRESS_CHANGE_FAIL_TITLE = QStringLiteral("Address Change Fail");
const QString CHECK_ADDRESSES = QStringLiteral("Please check addresses and try again.");

} // namespace

w_SDI12Discovery::w_SDI12Discovery(c_Instrument* instrument, SDI12LoggerConfiguration* readBack,
                                   SDI12LoggerConfiguration* edited, int requestType, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_SDI12Discovery)
    , m_instrument(instrument)
    , m_readBack(readBack)
    , m_database(new sdi12DeviceDatabase(this))
    , m_requestType(requestType)
{
    Q_UNUSED(edited)
    ui->setupUi(this);
    const QRegularExpression pattern(ADDRESS_PATTERN);
    for (QLineEdit* field : {ui->txt_SDI_DeviceQueryNewAddres, ui->txt_SDI12_AddressChange_OldAddress,
                             ui->txt_SDI12_AddressChange_NewAddress})
        field->setValidator(new QRegularExpressionValidator(pattern, field));
    // The page opens on the device-query tab with an empty device display.
    ui->tabSDI12ConfigurationActions->setCurrentWidget(ui->tab_SDI_DeviceQuery);
    clearDeviceQueryDisplay();

    QTableView* table = ui->table_SDI_BusScan;
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_readBack->busInquiry()->model(), &QAbstractItemModel::layoutChanged, this,
            &w_SDI12Discovery::sl_BusScanDataChanged);
    connect(table, &QAbstractItemView::doubleClicked, this, &w_SDI12Discovery::table_BusScan_DoubleClicked);
    {
        // The scan flag lives in the shared inquiry, so it is cleared under the lock; the stopped
        // state shown next then matches it.
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack->busInquiry()->scanning = 0;
    }
    showStoppedScan();
}

w_SDI12Discovery::~w_SDI12Discovery()
{
    delete ui;
}

bool w_SDI12Discovery::isChannelConfigured(quint8 address, quint8 measurementNumber, quint8 resultNumber) const
{
    // Delegates to the shared check against the instrument's channels, so this page and the
    // channel page agree on what counts as configured.
    return isSdi12ChannelConfigured(m_instrument, address, measurementNumber, resultNumber);
}

void w_SDI12Discovery::queueRequest(int request)
{
    // Every configuration-mode and bus request of this frame goes through here to the handler of
    // the request type the frame was given.
    m_instrument->addRequest(m_requestType, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
}

// --- configuration mode ---

void w_SDI12Discovery::configurationLoaded()
{
    showConfigurationMode();
}

void w_SDI12Discovery::showConfigurationMode()
{
    bool on = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Only state 1 enables the action tabs; any other value leaves them disabled and the
        // button offering "Enable".
        on = m_readBack->configurationModeState == 1;
    }
    ui->tabSDI12ConfigurationActions->setEnabled(on);
    ui->btn_SDI12_ToggleConfigurationMode->setText(on ? QStringLiteral("SDI Configuration Mode: Disable")
                                                      : QStringLiteral("SDI Configuration Mode: Enable"));
}

void w_SDI12Discovery::on_btn_SDI12_ToggleConfigurationMode_clicked()
{
    bool stopScan = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Any nonzero state asks for mode 0 and only state 0 asks for mode 1. For example, state 1
        // requests 0 and stops the scan, while state 0 requests 1.
        stopScan = m_readBack->configurationModeState != 0;
        m_readBack->requestedConfigurationModeState = stopScan ? 0 : 1;
        // Leaving configuration mode clears the scan flag, so a running scan queues no further
        // address.
        if (stopScan)
            m_readBack->busInquiry()->scanning = 0;
    }
    if (stopScan)
        showStoppedScan();
    queueRequest(SDI12_REQUEST_CONFIGURATION_MODE);
    // The parent stays disabled until sl_RequestHandled gets this request's result.
    emit parentEnabledChanged(false);
}

// --- finished requests ---

void w_SDI12Discovery::sl_RequestHandled(bool OK, int Request)
{
    if (Request == SDI12_REQUEST_CONFIGURATION_MODE) {
        // The parent is re-enabled and the mode redrawn from the read-back state whether the
        // request succeeded or not.
        emit parentEnabledChanged(true);
        showConfigurationMode();
        if (!OK) {
            emit sig_ConfigurationUpdateBox(
                ERROR_TITLE, QStringLiteral("There was an error while configuring SDI configuration mode. Please try again."));
        }
        return;
    }
    // Results of any other request type are not for this frame.
    if (Request != SDI12_REQUEST_BUS_OPERATION)
        return;
    int operation = 0;
    bool failed = false;
    Sdi12BusStep step = Sdi12BusStep::Stop;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        operation = m_readBack->busInquiry()->operation;
        // The inquiry's result decides the next step and sets failed; both are read together under
        // the lock with the operation they belong to.
        step = readSdi12BusTaskResult(m_readBack->busInquiry(), &failed);
    }
    if (failed) {
        // The error box does not stop the chain: the step read above still runs.
        emit sig_ConfigurationUpdateBox(
            ERROR_TITLE, QStringLiteral("An error has occured while trying to process the SDI-12 device inquiry."));
    }
    switch (step) {
    case Sdi12BusStep::Show: showBusResult(operation); break;
    // Requery clears the device display before asking again, while Continue queues the next
    // request and leaves the display as it is.
    case Sdi12BusStep::Requery: clearDeviceQueryDisplay(); queueRequest(SDI12_REQUEST_BUS_OPERATION); break;
    case Sdi12BusStep::Continue: queueRequest(SDI12_REQUEST_BUS_OPERATION); break;
    case Sdi12BusStep::Stop: break;
    }
}

void w_SDI12Discovery::showBusResult(int operation)
{
    switch (operation) {
    case SDI12_TASK_DEVICE_QUERY: showDeviceQuery(); break;
    case SDI12_TASK_BUS_SCAN: showScanStep(); break;
    case SDI12_TASK_ADDRESS_CHANGE: {
        bool changed = false;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // A nonzero addressChanged flag in the current device is taken as success.
            changed = m_readBack->busInquiry()->currentDevice.addressChanged != 0;
        }
        emit sig_ConfigurationUpdateBox(QStringLiteral("Address Change"),
                                        changed ? QStringLiteral("Address Change Successful")
                                                : QStringLiteral("Address Change Fail"));
        break;
    }
    default: break; // a change from the device query that failed says nothing
    }
}

// --- bus operations ---

void w_SDI12Discovery::prepareBusOperation(int operation, const QByteArray& request)
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The task is set in the inquiry before the request is queued, so the handler finds it
        // when it runs.
        startSdi12BusTask(m_readBack->busInquiry(), operation, request);
    }
    queueRequest(SDI12_REQUEST_BUS_OPERATION);
}

// --- device query and address change ---

void w_SDI12Discovery::clearDeviceQueryDisplay()
{
    sdi12BusToolsView(ui).clearDeviceQuery();
}

void w_SDI12Discovery::on_btn_SDI12_DeviceQuery_clicked()
{
    clearDeviceQueryDisplay();
    // While disabled, the button cannot queue a second query.
    ui->btn_SDI12_DeviceQuery->setEnabled(false);
    prepareBusOperation(SDI12_TASK_DEVICE_QUERY, sdi12BusRequest(SDI12_BUS_ADDRESS_QUERY));
}

void w_SDI12Discovery::showDeviceQuery()
{
    busDevice device;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        device = m_readBack->busInquiry()->currentDevice;
    }
    // A false return means the view could not fill every detail, which is why the message asks for
    // a single sensor on the board.
    if (!sdi12BusToolsView(ui).showDeviceQuery(device)) {
        emit sig_ConfigurationUpdateBox(QStringLiteral("Device Query"),
                                        QStringLiteral("Not all details were obtained from the device. Please check "
                                                       "that only one SDI-12 sensor is connected to the distribution "
                                                       "board."));
    }
}

void w_SDI12Discovery::on_btn_SDI_DeviceQueryChangeAddressActivate_clicked()
{
    sdi12BusToolsView(ui).showChangeAddressEntry();
}

void w_SDI12Discovery::on_btn_SDI_DeviceQueryChangeAddress_clicked()
{
    // The old address is the one the last device query displayed.
    startAddressChange(SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY, ui->lbl_SDI_DeviceQuery_Address->text(),
                       ui->txt_SDI_DeviceQueryNewAddres->text());
}

void w_SDI12Discovery::on_btn_SDI_ChangeAddress_clicked()
{
    startAddressChange(SDI12_TASK_ADDRESS_CHANGE, ui->txt_SDI12_AddressChange_OldAddress->text(),
                       ui->txt_SDI12_AddressChange_NewAddress->text());
}

// An address is one SDI-12 address character; anything else is not sent, so
// the request's length byte always matches the bytes that follow it.
void w_SDI12Discovery::startAddressChange(int operation, const QString& oldAddress, const QString& newAddress)
{
    QByteArray request;
    // When the pair is rejected, only the box is shown and nothing is queued.
    if (!sdi12AddressChangeRequest(oldAddress, newAddress, &request)) {
        emit sig_ConfigurationUpdateBox(ADDRESS_CHANGE_FAIL_TITLE, CHECK_ADDRESSES);
        return;
    }
    prepareBusOperation(operation, request);
}

// --- bus scan ---

void w_SDI12Discovery::showStoppedScan()
{
    sdi12BusToolsView(ui).showScanStopped();
}

void w_SDI12Discovery::on_btn_SDI12_BeginScan_clicked()
{
    // The table is detached while the inquiry is reset for a new scan and reattached after the
    // first step is queued.
    ui->table_SDI_BusScan->setModel(nullptr);
    sdi12BusToolsView(ui).showScanStarted();
    sdi12Sensor* inquiry = m_readBack->busInquiry();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The scan state is started under the lock; the inquiry pointer itself is taken outside
        // it, since only its contents are shared.
        startSdi12BusScan(inquiry);
    }
    queueRequest(SDI12_REQUEST_BUS_OPERATION);
    ui->table_SDI_BusScan->setModel(inquiry->model());
}

// The step in flight still completes and is shown.
void w_SDI12Discovery::on_btn_SDI12_StopScan_clicked()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack->busInquiry()->scanning = 0;
    }
    showStoppedScan();
}

// One address done: a device that answered joins the list; then the next
// address, while the scan runs.
void w_SDI12Discovery::showScanStep()
{
    sdi12Sensor* inquiry = m_readBack->busInquiry();
    Sdi12ScanProgress progress;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The step's result is copied out under the lock; the found device is then added to the
        // list model outside it.
        progress = advanceSdi12BusScan(inquiry);
    }
    if (progress.answered)
        inquiry->addDevice(progress.found);
    sdi12BusToolsView(ui).showScanProgress(progress);
    // When goesOn is false, no request is queued and the chain of scan steps ends.
    if (progress.goesOn)
        queueRequest(SDI12_REQUEST_BUS_OPERATION);
}

void w_SDI12Discovery::sl_BusScanDataChanged()
{
}

// --- channels from a device ---

void w_SDI12Discovery::on_btn_SDI_DeviceQuery_ViewAvailableChannels_clicked()
{
    busDevice device;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The selector works on a copy of the current device taken under the lock.
        device = m_readBack->busInquiry()->currentDevice;
    }
    openChannelSelector(device);
}

void w_SDI12Discovery::table_BusScan_DoubleClicked(QModelIndex index)
{
    // The device comes from the double-clicked row of the scan model.
    openChannelSelector(m_readBack->busInquiry()->getSdiDeviceAtIndex(index));
}

// The selector goes with the frame when the window closes while it is open.
void w_SDI12Discovery::openChannelSelector(busDevice device)
{
    auto* selector = new w_sdiDeviceChannelSelector(this, m_instrument, m_database, &device);
    // Each measurement the user picks in the selector comes back here through sig_AddChannel.
    connect(selector, &w_sdiDeviceChannelSelector::sig_AddChannel, this, &w_SDI12Discovery::addSDI12Channel);
    prompt::execAndDelete(selector);
}

void w_SDI12Discovery::addSDI12Channel(QString Name, QString Unit, uchar address, uchar type,
                                       uchar measurementNumber, uchar resultNumber, uint DeviceID)
{
    // A measurement whose address, measurement number and result number are already configured is
    // dropped without a message.
    if (isChannelConfigured(address, measurementNumber, resultNumber))
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The selector's DeviceID is used as an index into the device-id table, and the id found
        // there is stored in 16 bits.
        const quint16 deviceId = quint16(m_readBack->deviceIdTable()->deviceIdForIndex(int(DeviceID)));
        // The channel takes the first unused record. When every record is used nothing is added,
        // yet channelAdded is still emitted.
        addSdi12BusChannel(m_instrument->deviceChannels,
                           {Name, Unit, address, type, measurementNumber, resultNumber, deviceId});
    }
    // The signal is emitted after the lock is released, so a receiver can take the data lock
    // itself.
    emit channelAdded();
}

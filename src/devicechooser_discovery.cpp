// The device chooser's discovery road: the search of the USB serial ports,
// the radio discovery behind a modem or hub, the transfer of the workers'
// results into the device table and the report of radio devices that went
// missing.
#include "devicechooser.h"

#include "ui_devicechooser.h"

#include "Communications/deviceconnection.h"
#include "Discovery/discovery_rf.h"
#include "Discovery/discovery_usb.h"
#include "Discovery/serialporthandler.h"
#include "Helper/prompt.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"

#include <QRandomGenerator>
#include <QTableWidget>

namespace {
const int MINIMUM_RF_TEST_MODEM_FIRMWARE = 226;
const int MINIMUM_RF_HUB_FIRMWARE = 121;

int firmwareNumber(const DeviceConnection* connection)
{
    return GetVersionNumber(connection->appFirmware);
}

bool canRunRadioTest(const DeviceConnection* connection)
{
    return (connection->deviceClass == DEVICE_CLASS_RADIO_MODEM
            && firmwareNumber(connection) >= MINIMUM_RF_TEST_MODEM_FIRMWARE)
           || (connection->deviceClass == DEVICE_CLASS_HUB && firmwareNumber(connection) >= MINIMUM_RF_HUB_FIRMWARE);
}

bool isSameRadioDevice(const DeviceConnection* first, const DeviceConnection* second)
{
    return first->connectionKind == CONNECTION_RADIO_MODEM && second->connectionKind == CONNECTION_RADIO_MODEM
           && first->addressText.trimmed() == second->addressText.trimmed()
           && IsSameSerialPort(first->portName, second->portName);
}

// A serial-port worker on a thread of its own, as every discovery needs one.
SerialPortHandler* newPortWorker()
{
    auto* portThread = new WorkerThread;
    return new SerialPortHandler(QString(), portThread);
}
} // namespace

int DeviceChooser::newRfSearchNumber()
{
    // The modem tells apart the searches by this number, 0 to 9998.
    return int(QRandomGenerator::global()->bounded(9999));
}

// --- search --------------------------------------------------------------------

void DeviceChooser::on_pButton_ScanDevices_clicked()
{
    // Controls stay disabled until the last USB discovery has finished (DiscoveryFinished_USB), or
    // until the check below finds that none was started.
    setControlsBusy(tr("Please wait, discovering devices..."));
    // Cleared for each scan. showIdentifiedConnection sets it again for each modem or hub found
    // whose firmware allows the radio test.
    m_rfTestCapable = false;
    // This must run before the ports are searched. Dropping the idle records lets their ports be
    // searched again. A device with an open window keeps its record, so findConnectionByPort skips
    // its port.
    removeIdleConnections();
    int started = 0;
    // getSupportedPorts also adds an empty row for each supported port that has no row yet.
    for (const SerialPortDescription& port : getSupportedPorts()) {
        if (findConnectionByPort(port.portName) >= 0)
            continue;
        StartDiscovery(port);
        ++started;
    }
    // When every port is already held, or no port is supported, no finished signal will arrive, so
    // the controls are restored here. The message appears only when the table has no rows at all.
    if (started == 0) {
        setControlsIdle();
        if (ui->tableWidget->rowCount() == 0)
            prompt::information(this, tr("Discovery"), tr("No devices have been found"));
    }
    setColumnWidths();
}

void DeviceChooser::on_pButton_RFDiscover_clicked()
{
    rfDiscover(true);
}

// Devices of open windows stay, with their rows; everything else is found
// again.
void DeviceChooser::removeIdleConnections()
{
    m_devices.lock();
    removeConnectionsWhere([](const DeviceConnection* connection) { return !connection->inUse; });
    m_devices.resetCount();
    m_devices.unlock();
}

// The caller holds the list's lock.
void DeviceChooser::removeConnectionsWhere(const std::function<bool(const DeviceConnection*)>& goes)
{
    QList<DeviceConnection*>& devices = m_devices.devices();
    // The loop walks backwards so that takeAt does not shift entries still to be checked. The rows
    // go before the record is deleted, because removeConnectionRows reads its port and address.
    for (int index = devices.size() - 1; index >= 0; --index) {
        if (!goes(devices.at(index)))
            continue;
        DeviceConnection* connection = devices.takeAt(index);
        removeConnectionRows(connection);
        delete connection;
    }
}

QList<SerialPortDescription> DeviceChooser::getSupportedPorts()
{
    QList<SerialPortDescription> supported;
    for (const SerialPortDescription& port : GetSerialPortList()) {
        // Only ports whose vendor and product IDs pass IsSupportedUsbDevice are searched. Each one
        // gets a placeholder row with an empty address, added once.
        if (!IsSupportedUsbDevice(port.vendorId, port.productId))
            continue;
        supported.append(port);
        if (findRowByPort(port.portName) < 0)
            addRow(port.portName, QString(), false);
    }
    return supported;
}

void DeviceChooser::StartDiscovery(const SerialPortDescription& port)
{
    // Each USB discovery gets its own port worker and thread. It is handed the shared device list,
    // where its results appear. The counter goes back down in DiscoveryFinished_USB.
    SerialPortHandler* portWorker = newPortWorker();
    auto* discovery = new Discovery_USB(portWorker, port, new WorkerThread, &m_devices);
    connect(discovery, &Discovery_USB::finished, this, &DeviceChooser::DiscoveryFinished_USB);
    launchDiscovery(discovery);
    ++m_runningUsbDiscoveries;
}

void DeviceChooser::launchDiscovery(DiscoveryWorker* discovery)
{
    // Timings and the result connection are set before launch. The discovery is listed in
    // m_runningDiscoveries so the finish handlers can tell it is still live.
    discovery->setTimings(m_discoveryTimings);
    connect(discovery, &DiscoveryWorker::DiscoveryComplete, this, &DeviceChooser::NewDiscoveryObject);
    m_runningDiscoveries.append(discovery);
    discovery->launch();
}

// Ends both threads of a discovery that has reported its end, then the
// discovery itself.
void DeviceChooser::endDiscovery(DiscoveryWorker* discovery)
{
    // The discovery is unlisted first, so that a second finished signal from the same object
    // returns early in the finish handlers.
    m_runningDiscoveries.removeAll(discovery);
    discovery->shutDown();
    delete discovery;
}

void DeviceChooser::DiscoveryFinished_USB(Discovery_USB* object)
{
    // This guard ignores a repeated or stale finished signal. Without it, the USB counter could be
    // decremented twice.
    if (!m_runningDiscoveries.contains(object))
        return;
    endDiscovery(object);
    --m_runningUsbDiscoveries;
    updateDeviceCounter();
    // Only the last USB discovery to finish moves on. With automatic radio discovery checked,
    // controls stay busy. rfDiscover(false) stays silent and just restores the controls when no
    // modem is free.
    if (m_runningUsbDiscoveries > 0)
        return;
    if (ui->chkRFAutoDiscover->isChecked())
        rfDiscover(false);
    else
        setControlsIdle();
}

// --- radio discovery ----------------------------------------------------------

void DeviceChooser::rfDiscover(bool manual)
{
    // Every history entry starts unseen. recordRfSighting marks those found again, and
    // reportMissingDevices lists the rest.
    for (RfSearchRecord& record : m_rfSearchHistory)
        record.seen = false;
    // The first free one in the list's order, the same the console takes.
    QString modemPort;
    m_devices.lock();
    // The modem's records and rows are marked busy while the lock is still held, as setPortInUse
    // requires.
    if (const DeviceConnection* connection = m_devices.radioSearchDevice()) {
        modemPort = connection->portName;
        markPortBusy(modemPort);
    }
    m_devices.unlock();
    // An empty port means no modem is available. A manual press gets an error message, while an
    // automatic run after the USB scan just restores the controls.
    if (!modemPort.isEmpty()) {
        setControlsBusy(tr("Please wait, RF discovery in progress..."));
        StartRFDiscovery(modemPort);
    } else if (manual) {
        Prompt::current()->message(this, QMessageBox::NoIcon, QString(),
                                   tr("RF Discovery Error") + "\n\n"
                                       + tr("RF Discovery cannot be completed because there are no available RF "
                                            "modems."),
                                   QMessageBox::Ok, QMessageBox::Ok);
    } else {
        setControlsIdle();
    }
}

void DeviceChooser::StartRFDiscovery(QString Port)
{
    SerialPortHandler* portWorker = newPortWorker();
    auto* discoveryThread = new WorkerThread;
    // When checked, a fresh search number is drawn and earlier radio records are removed. When
    // unchecked, the previous number and records stay, and takeOverDuplicateRadioEntry sorts out
    // repeats.
    if (ui->chkRFDiscoveryMerge->isChecked()) {
        m_rfSearchNumber = newRfSearchNumber();
        removeRfDevices();
    }
    // The discovery shares the chooser's timer handler and writes its results into m_devices.
    auto* discovery = new Discovery_RF(portWorker, Port, discoveryThread, m_timerThread->handler(), m_rfSearchNumber,
                                       &m_devices);
    connect(discovery, &Discovery_RF::finished, this, &DeviceChooser::DiscoveryFinished_RF);
    launchDiscovery(discovery);
}

// Radio devices of open windows stay: their windows still use the records.
// (Every record on the modem's port is busy by now, for the discovery itself.)
void DeviceChooser::removeRfDevices()
{
    m_devices.lock();
    removeConnectionsWhere([this](const DeviceConnection* connection) {
        return connection->connectionKind == CONNECTION_RADIO_MODEM && !hasOpenWindow(connection);
    });
    m_devices.unlock();
}

void DeviceChooser::DiscoveryFinished_RF(Discovery_RF* object)
{
    if (!m_runningDiscoveries.contains(object))
        return;
    // The port name is read before endDiscovery deletes the object.
    const QString port = object->portName();
    endDiscovery(object);
    // This frees every record on the modem's port, including those marked busy by rfDiscover and
    // showNewConnection.
    markPortFree(port);
    // While a USB discovery still runs, controls stay busy, and the counter update and
    // missing-device report are skipped for this radio run.
    if (m_runningUsbDiscoveries > 0)
        return;
    setControlsIdle();
    updateDeviceCounter();
    reportMissingDevices();
}

// --- results -----------------------------------------------------------------------

void DeviceChooser::NewDiscoveryObject(int NumOfObjects)
{
    // The count is ignored. The whole list is scanned for records flagged discoveryDone, so one
    // call shows every record finished since the previous call.
    Q_UNUSED(NumOfObjects)
    m_devices.lock();
    QList<DeviceConnection*>& devices = m_devices.devices();
    for (int index = 0; index < devices.size(); ++index) {
        DeviceConnection* connection = devices.at(index);
        if (!connection->discoveryDone)
            continue;
        // Clearing the flag keeps a later call from showing the record twice. A zero connection
        // count makes freeRowColour choose the free colour.
        connection->discoveryDone = false;
        connection->temporary = false;
        connection->connectionCount = 0;
        // This call may delete entries and move the index. False means the new record is gone and
        // must not be touched.
        if (takeOverDuplicateRadioEntry(&index))
            showNewConnection(connection);
    }
    const int listed = devices.size();
    m_devices.unlock();
    m_devices.setCount(listed);
    updateDeviceCounter();
}

// A radio discovery that keeps the earlier results ("RF: New Search" off)
// can report a device that is listed already. The new record replaces the
// earlier one, unless a window is open on that one: then the new record is
// dropped. False when the new record was dropped; the index then points
// at the entry before it. The caller holds the list's lock.
bool DeviceChooser::takeOverDuplicateRadioEntry(int* index)
{
    QList<DeviceConnection*>& devices = m_devices.devices();
    DeviceConnection* connection = devices.at(*index);
    // Only entries before the new one are compared. Example: a match at 2 and a new record at 5
    // with no window on 2. Entry 2 goes, the new record moves to 4, and the index becomes 4. With
    // a window open, entry 5 is dropped, the index becomes 4, and the loop resumes at the entry
    // that followed it.
    for (int earlier = 0; earlier < *index; ++earlier) {
        DeviceConnection* listed = devices.at(earlier);
        if (!isSameRadioDevice(listed, connection))
            continue;
        if (hasOpenWindow(listed)) {
            // A dropped duplicate still marks the device as seen in the history.
            recordRfSighting(connection->addressText, connection->instrumentName, connection->unitSerial);
            delete devices.takeAt(*index);
            --*index;
            return false;
        }
        // The earlier record is deleted without touching its table row.
        delete devices.takeAt(earlier);
        --*index;
        return true;
    }
    return true;
}

// The caller holds the list's lock.
void DeviceChooser::showNewConnection(DeviceConnection* connection)
{
    // found chooses between the reported values and "--" placeholders.
    if (connection->found)
        showIdentifiedConnection(connection);
    else
        showUnidentifiedConnection(connection);
    // The icon comes after the columns. UpdateDeviceTableColumn creates the row when it is
    // missing, and SetRowIcon does nothing without a row.
    SetRowIcon(connection);
    if (connection->connectionKind != CONNECTION_RADIO_MODEM)
        return;
    // The modem is still in use by the radio discovery that found this.
    markPortBusy(connection->portName);
    recordRfSighting(connection->addressText, connection->instrumentName, connection->unitSerial);
}

void DeviceChooser::showIdentifiedConnection(DeviceConnection* connection)
{
    // Each call finds or creates the row, then writes the cell under the matching header. Both
    // connection times are blanked for a newly discovered record.
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_DEVICE_TYPE), connection->deviceTypeText);
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_INSTRUMENT_NAME), connection->instrumentName);
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_ADDRESS), connection->addressText);
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_UNIT_SERIAL), connection->unitSerial);
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_LAST_CONNECTED), QString());
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_LAST_DISCONNECTED), QString());
    // One capable modem or hub is enough to set the flag. Only the next USB scan clears it.
    if (canRunRadioTest(connection))
        m_rfTestCapable = true;
}

void DeviceChooser::showUnidentifiedConnection(DeviceConnection* connection)
{
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_DEVICE_TYPE), QStringLiteral("--"));
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_INSTRUMENT_NAME), QStringLiteral("--"));
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_ADDRESS), QString());
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_LAST_CONNECTED), QString());
    UpdateDeviceTableColumn(connection, columnHeaders().at(COLUMN_LAST_DISCONNECTED), QString());
    // The class is set to none, so the row shows the unknown icon, updateDeviceCounter skips it
    // and isConnectable rejects it.
    connection->deviceClass = DEVICE_CLASS_NONE;
}

// --- history of radio sightings ------------------------------------------------------

void DeviceChooser::recordRfSighting(const QString& address, const QString& name, const QString& unitSerial)
{
    for (RfSearchRecord& record : m_rfSearchHistory) {
        // Entries are matched by exact address text alone. An existing entry keeps its first name
        // and serial.
        if (record.addressText == address) {
            record.seen = true;
            return;
        }
    }
    m_rfSearchHistory.append(RfSearchRecord{address, name, unitSerial, true});
}

QString DeviceChooser::missingDevicesText() const
{
    QString text;
    for (const RfSearchRecord& record : m_rfSearchHistory) {
        // Example: address 12, serial 345, name Pump gives "Address: 12, Serial:345, Name:
        // Pump\r\n", with no space after "Serial:".
        if (!record.seen)
            text += "Address: " + record.addressText + ", Serial:" + record.unitSerial
                    + ", Name: " + record.instrumentName + "\r\n";
    }
    return text;
}

void DeviceChooser::reportMissingDevices()
{
    // With the option off, or with every entry seen, nothing is shown and the history stays.
    if (!ui->actionShow_missing_devices_after_discovery->isChecked())
        return;
    const QString missing = missingDevicesText();
    if (missing.isEmpty())
        return;
    const QString text = tr("Devices missing from last RF search:\r\n\r\n") + missing
                         + tr("\r\nDo you wish to reset this list?");
    // Yes clears the whole history. The default, No, keeps it, so absent devices are listed again
    // after the next search.
    if (prompt::information(this, tr("RF Search"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        m_rfSearchHistory.clear();
}

// --- counter and controls --------------------------------------------------------------

void DeviceChooser::updateDeviceCounter()
{
    int usbDevices = 0;
    int rfDevices = 0;
    int modems = 0;
    m_devices.lock();
    // Instruments are counted by connection kind and modems are counted separately. Hubs and
    // unidentified devices count nowhere. Example: two USB instruments, three radio instruments
    // and one modem give "(2 USB, 3 RF, 1 KWD)".
    for (const DeviceConnection* connection : qAsConst(m_devices.devices())) {
        if (connection->deviceClass == DEVICE_CLASS_INSTRUMENT) {
            usbDevices += connection->connectionKind == CONNECTION_DIRECT_USB ? 1 : 0;
            rfDevices += connection->connectionKind == CONNECTION_RADIO_MODEM ? 1 : 0;
        } else if (connection->deviceClass == DEVICE_CLASS_RADIO_MODEM) {
            ++modems;
        }
    }
    m_devices.unlock();
    ui->lblDiscoveredDeviceCounter->setText(
        QStringLiteral("(%1 USB, %2 RF, %3 KWD)").arg(usbDevices).arg(rfDevices).arg(modems));
}

void DeviceChooser::setControlsBusy(const QString& heading)
{
    ui->pButton_ScanDevices->setEnabled(false);
    ui->pButton_RFDiscover->setEnabled(false);
    ui->pButton_RfTest->setEnabled(false);
    ui->pButton_Connect->setEnabled(false);
    // The table is disabled too, so no double click can open a device while discovery changes the
    // list.
    ui->tableWidget->setEnabled(false);
    ui->labelScanInProgress->show();
    ui->lblTableHeading->setText(heading);
}

void DeviceChooser::setControlsIdle()
{
    // All four buttons come back, including the radio test. startRfTest checks m_rfTestCapable
    // itself.
    enableDiscoveryControls();
    ui->tableWidget->setEnabled(true);
    ui->labelScanInProgress->hide();
    ui->lblTableHeading->setText(tr("Available devices:"));
    setColumnWidths();
}

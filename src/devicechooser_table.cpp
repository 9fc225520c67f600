// The device table of the device chooser and the device windows opened from
// its rows.
#include "devicechooser.h"

#include "ui_devicechooser.h"

#include "Communications/deviceconnection.h"
#include "Discovery/discovereddevices.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Widgets/w_deviceaddressinput.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {
const QColor BUSY_COLOUR(194, 252, 255);
const QColor CONNECTED_COLOUR(153, 240, 175);
const QColor FREE_COLOUR(Qt::white);
const QString UNKNOWN_DEVICE_ICON = QStringLiteral(":/new/devices/Resources/device_unknown_orange.png");
const QString TIME_FORMAT = QStringLiteral("hh:mm:ss ap");
const int ICON_SIZE = 30;
const int ROW_HEIGHT = 34;
const int ICON_COLUMN_WIDTH = 33;
const int MINIMUM_HUB_FIRMWARE = 125;

// While rows are looked up by their texts and changed, the table must not
// re-sort itself under the caller; sorting resumes (and the table re-sorts
// once) when the change is done.
class SortingPause
{
public:
    explicit SortingPause(QTableWidget* table)
        : m_table(table)
        , m_wasSorting(table->isSortingEnabled())
    {
        m_table->setSortingEnabled(false);
    }
    ~SortingPause() { m_table->setSortingEnabled(m_wasSorting); }
    SortingPause(const SortingPause&) = delete;
    SortingPause& operator=(const SortingPause&) = delete;

private:
    QTableWidget* m_table;
    bool m_wasSorting;
};

// Draws the row icon in the middle of its cell.
class CentredIconDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationAlignment = Qt::AlignCenter;
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationSize = QSize(ICON_SIZE, ICON_SIZE);
    }
};

QString rowIconPath(const DeviceConnection* connection)
{
    switch (connection->deviceClass) {
    case DEVICE_CLASS_INSTRUMENT:
        if (connection->connectionKind == CONNECTION_DIRECT_USB)
            return QStringLiteral(":/new/devices/Resources/device_Instrument_USB_green.png");
        if (connection->connectionKind == CONNECTION_RADIO_MODEM)
            return QStringLiteral(":/new/devices/Resources/device_Instrument_RF_green.png");
        return QString();
    case DEVICE_CLASS_RADIO_MODEM: return QStringLiteral(":/new/devices/Resources/device_RFModem_blue.png");
    case DEVICE_CLASS_HUB: return QStringLiteral(":/new/devices/Resources/device_KWDHub_green.png");
    default: return UNKNOWN_DEVICE_ICON;
    }
}

QIcon iconFromPath(const QString& path)
{
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QColor freeRowColour(const DeviceConnection* connection)
{
    return connection->connectionCount != 0 ? CONNECTED_COLOUR : FREE_COLOUR;
}

// Marks, on a row's port cell, a device reached through the port (by radio)
// rather than the port's own device.
constexpr int THROUGH_PORT_ROLE = Qt::UserRole;

// Where a row stands. The rows keep one order whatever order the devices
// answer in, so that a device found again keeps its row across searches and
// a double click opens what the user aimed at: ports in the discovered-device
// list's order; on a port its own device first, then the devices reached
// through it by address.
struct RowPlace
{
    QString port;
    bool throughPort;
    QString address;
};

bool comesBefore(const RowPlace& first, const RowPlace& second)
{
    const int ports = comparePortNames(first.port, second.port);
    if (ports != 0)
        return ports < 0;
    if (first.throughPort != second.throughPort)
        return !first.throughPort;
    return first.address < second.address;
}

// Exact comparison: the rows and the records take their texts from the same
// source.
int firstRowWithText(const QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, column);
        if ((item ? item->text() : QString()) == text)
            return row;
    }
    return -1;
}

// Instruments and hubs open a window; modems and unidentified devices do
// not, and neither does a device whose window is open already.
bool isConnectable(const DeviceConnection* connection)
{
    return connection && !connection->inUse
           && (connection->deviceClass == DEVICE_CLASS_INSTRUMENT || connection->deviceClass == DEVICE_CLASS_HUB);
}

// The warning for a hub whose firmware is older than v1-2-5; empty for any
// other device.
QString oldHubFirmwareText(const DeviceConnection* connection)
{
    if (connection->deviceClass != DEVICE_CLASS_HUB
        || GetVersionNumber(connection->appFirmware) >= MINIMUM_HUB_FIRMWARE)
        return QString();
    return QCoreApplication::translate("DeviceChooser",
                                       "Hub %1 has firmware v%2 installed. Please update to v1-2-5 or greater.")
        .arg(connection->addressText, connection->appFirmware.trimmed());
}

bool isRfTestable(const DeviceConnection* connection)
{
    return connection->deviceClass == DEVICE_CLASS_RADIO_MODEM || connection->deviceClass == DEVICE_CLASS_HUB;
}
} // namespace

const QStringList& DeviceChooser::columnHeaders()
{
    static const QStringList headers{QString(),        QStringLiteral("COM Port"),
                                     QStringLiteral("Address"),       QStringLiteral("Device Type"),
                                     QStringLiteral("Unit Serial"),   QStringLiteral("Instrument Name"),
                                     QStringLiteral("Last Connected"), QStringLiteral("Last Disconnected")};
    return headers;
}

void DeviceChooser::setUpDeviceTable()
{
    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setColumnCount(COLUMN_COUNT);
    table->setHorizontalHeaderLabels(columnHeaders());
    table->setRowCount(0);
    table->setShowGrid(false);
    table->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    table->setItemDelegateForColumn(COLUMN_ICON, new CentredIconDelegate(table));
    setColumnWidths();
    connect(table, &QTableWidget::cellDoubleClicked, this, &DeviceChooser::TableCellDoubleClicked);
}

void DeviceChooser::setColumnWidths()
{
    QTableWidget* table = ui->tableWidget;
    const QFontMetrics metrics(table->font());
    // Port names here are device paths, often longer than a "COM" name.
    int portWidth = metrics.horizontalAdvance(QStringLiteral("COM12345  "));
    for (int row = 0; row < table->rowCount(); ++row)
        portWidth = qMax(portWidth, metrics.horizontalAdvance(cellText(row, COLUMN_PORT) + QStringLiteral("  ")));
    const int typeWidth = metrics.horizontalAdvance(QStringLiteral("TEV Instrument   "));
    QVector<int> widths(COLUMN_COUNT);
    widths[COLUMN_ICON] = ICON_COLUMN_WIDTH;
    widths[COLUMN_PORT] = portWidth;
    widths[COLUMN_ADDRESS] = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW  "));
    widths[COLUMN_DEVICE_TYPE] = typeWidth;
    widths[COLUMN_UNIT_SERIAL] = typeWidth;
    widths[COLUMN_LAST_CONNECTED] = metrics.horizontalAdvance(QStringLiteral("Last Connected   "));
    widths[COLUMN_LAST_DISCONNECTED] = metrics.horizontalAdvance(QStringLiteral("Last Disconnected   "));
    int others = 0;
    for (int column = 0; column < COLUMN_COUNT; ++column)
        others += column == COLUMN_INSTRUMENT_NAME ? 0 : widths.at(column);
    // The name column takes what the viewport leaves (beside a vertical
    // scroll bar, when there is one); a narrow window still leaves it its
    // header's width.
    widths[COLUMN_INSTRUMENT_NAME] = qMax(table->viewport()->width() - others - 2,
                                          metrics.horizontalAdvance(QStringLiteral("Instrument Name   ")));
    for (int column = 0; column < COLUMN_COUNT; ++column)
        table->setColumnWidth(column, widths.at(column));
}

void DeviceChooser::enableDiscoveryControls()
{
    ui->pButton_ScanDevices->setEnabled(true);
    ui->pButton_RFDiscover->setEnabled(true);
    ui->pButton_RfTest->setEnabled(true);
    ui->pButton_Connect->setEnabled(true);
}

// --- cells and rows ----------------------------------------------------------

QString DeviceChooser::cellText(int row, int column) const
{
    const QTableWidgetItem* item = ui->tableWidget->item(row, column);
    return item ? item->text() : QString();
}

QTableWidgetItem* DeviceChooser::cell(int row, int column)
{
    QTableWidgetItem* item = ui->tableWidget->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        ui->tableWidget->setItem(row, column, item);
    }
    return item;
}

bool DeviceChooser::isThroughPortRow(int row) const
{
    const QTableWidgetItem* item = ui->tableWidget->item(row, COLUMN_PORT);
    return item && item->data(THROUGH_PORT_ROLE).toBool();
}

// The first row that comes after the new one; sorting by a column that the
// user chose orders the rows again afterwards.
int DeviceChooser::placeOfNewRow(const QString& port, const QString& address, bool throughPort) const
{
    const RowPlace place{port, throughPort, address};
    int row = 0;
    while (row < ui->tableWidget->rowCount()
           && !comesBefore(place, RowPlace{cellText(row, COLUMN_PORT), isThroughPortRow(row),
                                           cellText(row, COLUMN_ADDRESS)}))
        ++row;
    return row;
}

int DeviceChooser::addRow(const QString& port, const QString& address, bool throughPort)
{
    QTableWidget* table = ui->tableWidget;
    SortingPause pause(table);
    const int row = placeOfNewRow(port, address, throughPort);
    table->insertRow(row);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        table->setItem(row, column, new QTableWidgetItem);
    table->item(row, COLUMN_PORT)->setText(port);
    table->item(row, COLUMN_PORT)->setData(THROUGH_PORT_ROLE, throughPort);
    table->item(row, COLUMN_ADDRESS)->setText(address);
    table->item(row, COLUMN_ICON)->setIcon(QIcon(UNKNOWN_DEVICE_ICON));
    return row;
}

int DeviceChooser::findRowByPort(const QString& port) const
{
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (IsSameSerialPort(cellText(row, COLUMN_PORT), port))
            return row;
    }
    return -1;
}

int DeviceChooser::findRowOfConnection(const DeviceConnection* connection) const
{
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (cellText(row, COLUMN_PORT) == connection->portName
            && cellText(row, COLUMN_ADDRESS) == connection->addressText)
            return row;
    }
    return -1;
}

void DeviceChooser::removeConnectionRows(const DeviceConnection* connection)
{
    QTableWidget* table = ui->tableWidget;
    SortingPause pause(table);
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        if (IsSameSerialPort(cellText(row, COLUMN_PORT), connection->portName)
            && cellText(row, COLUMN_ADDRESS).trimmed() == connection->addressText.trimmed())
            table->removeRow(row);
    }
}

void DeviceChooser::setRowBackground(int row, const QColor& colour)
{
    SortingPause pause(ui->tableWidget);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        cell(row, column)->setBackground(colour);
}

void DeviceChooser::UpdateDeviceTableColumn(DeviceConnection* connection, QString Column, QString Value)
{
    SortingPause pause(ui->tableWidget);
    // A radio device shares its modem's port; any other device has a port
    // of its own.
    const bool throughPort = connection->connectionKind == CONNECTION_RADIO_MODEM;
    int row = throughPort ? findRowOfConnection(connection)
                          : firstRowWithText(ui->tableWidget, COLUMN_PORT, connection->portName);
    if (row < 0)
        row = addRow(connection->portName, connection->addressText, throughPort);
    const int column = columnHeaders().indexOf(Column);
    if (column > COLUMN_ICON)
        cell(row, column)->setText(Value);
}

void DeviceChooser::SetRowIcon(DeviceConnection* connection)
{
    SortingPause pause(ui->tableWidget);
    const int row = findRowOfConnection(connection);
    if (row < 0)
        return;
    cell(row, COLUMN_ICON)->setIcon(iconFromPath(rowIconPath(connection)));
}

// --- the discovered-device list and the rows ------------------------------------

int DeviceChooser::findConnection(const QString& address, const QString& port)
{
    const QList<DeviceConnection*>& devices = m_devices.devices();
    for (int index = 0; index < devices.size(); ++index) {
        const DeviceConnection* connection = devices.at(index);
        if (connection->addressText.trimmed() == address.trimmed() && IsSameSerialPort(connection->portName, port))
            return index;
    }
    return -1;
}

int DeviceChooser::findConnectionByPort(const QString& port)
{
    m_devices.lock();
    int found = -1;
    const QList<DeviceConnection*>& devices = m_devices.devices();
    for (int index = 0; index < devices.size() && found < 0; ++index) {
        if (IsSameSerialPort(devices.at(index)->portName, port))
            found = index;
    }
    m_devices.unlock();
    return found;
}

void DeviceChooser::markPortBusy(const QString& port)
{
    setPortInUse(port, true);
}

void DeviceChooser::markPortFree(const QString& port)
{
    m_devices.lock();
    setPortInUse(port, false);
    m_devices.unlock();
}

// Every listed device on the port, with its row. The caller holds the
// list's lock.
void DeviceChooser::setPortInUse(const QString& port, bool inUse)
{
    SortingPause pause(ui->tableWidget);
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (!IsSameSerialPort(cellText(row, COLUMN_PORT), port))
            continue;
        const int index = findConnection(cellText(row, COLUMN_ADDRESS), port);
        if (index < 0)
            continue;
        DeviceConnection* connection = m_devices.devices().at(index);
        connection->inUse = inUse;
        setRowBackground(row, inUse ? BUSY_COLOUR : freeRowColour(connection));
    }
}

// The caller holds the list's lock.
DeviceConnection* DeviceChooser::connectionAtRow(int row)
{
    if (row < 0 || row >= ui->tableWidget->rowCount())
        return nullptr;
    const int index = findConnection(cellText(row, COLUMN_ADDRESS), cellText(row, COLUMN_PORT));
    return index < 0 ? nullptr : m_devices.devices().at(index);
}

// --- connecting ----------------------------------------------------------------

void DeviceChooser::on_pButton_Connect_clicked()
{
    const int row = ui->tableWidget->currentRow();
    if (row >= 0)
        connectRow(row);
}

void DeviceChooser::TableCellDoubleClicked(int row, int column)
{
    Q_UNUSED(column)
    connectRow(row);
}

void DeviceChooser::connectRow(int row)
{
    if (ui->pButton_RfTest->isChecked())
        startRfTest(row);
    else
        connectToDevice(row);
}

void DeviceChooser::connectToDevice(int row)
{
    m_devices.lock();
    DeviceConnection* connection = connectionAtRow(row);
    if (!isConnectable(connection)) {
        m_devices.unlock();
        return;
    }
    const QString firmwareWarning = oldHubFirmwareText(connection);
    if (!firmwareWarning.isEmpty() || !m_windowFactories.value(DEVICE_WINDOW_INSTRUMENT)) {
        m_devices.unlock();
        if (!firmwareWarning.isEmpty())
            prompt::warning(this, tr("Incompatible firmware"), firmwareWarning);
        else
            reportMissingWindow(DEVICE_WINDOW_INSTRUMENT);
        return;
    }
    if (connection->deviceClass == DEVICE_CLASS_INSTRUMENT) {
        connection->inUse = true;
        connection->administrator = ui->chkAdministratorMode->isChecked();
    }
    markPortBusy(connection->portName);
    m_devices.unlock();
    openDeviceWindow(DEVICE_WINDOW_INSTRUMENT, connection);
    ui->tableWidget->clearSelection();
}

void DeviceChooser::startRfTest(int row)
{
    if (!m_rfTestCapable) {
        prompt::information(this, tr("RF Signal Strength Testing"), tr("Signal strength testing is not available"));
        return;
    }
    ui->tableWidget->clearSelection();
    m_devices.lock();
    DeviceConnection* connection = connectionAtRow(row);
    if (!connection || connection->inUse) {
        m_devices.unlock();
        return;
    }
    const bool radioInstrument = connection->deviceClass == DEVICE_CLASS_INSTRUMENT
                                 && connection->connectionKind == CONNECTION_RADIO_MODEM;
    const bool testable = radioInstrument || isRfTestable(connection);
    if (!testable || !m_windowFactories.value(DEVICE_WINDOW_RF_TEST)) {
        m_devices.unlock();
        if (testable)
            reportMissingWindow(DEVICE_WINDOW_RF_TEST);
        return;
    }
    if (!radioInstrument) {
        const QString port = connection->portName;
        m_devices.unlock();
        testTypedAddress(port);
        return;
    }
    connection->inUse = true;
    connection->administrator = ui->chkAdministratorMode->isChecked();
    markPortBusy(connection->portName);
    m_devices.unlock();
    openDeviceWindow(DEVICE_WINDOW_RF_TEST, connection);
}

void DeviceChooser::testTypedAddress(const QString& port)
{
    // A device behind the modem that discovery did not list: the user types
    // its address, and a record of its own stands for it during the test.
    // The chooser parents it only so that it goes with the chooser when the
    // application ends during the test.
    auto* connection = new DeviceConnection(this);
    connection->portName = port;
    const int result = prompt::execAndDelete(new w_DeviceAddressInput(this, connection));
    if (result != QDialog::Accepted) {
        delete connection;
        return;
    }
    connection->temporary = true;
    m_devices.lock();
    markPortBusy(port);
    m_devices.unlock();
    openDeviceWindow(DEVICE_WINDOW_RF_TEST, connection);
}

void DeviceChooser::reportMissingWindow(DeviceWindowKind_t kind)
{
    const QString text = kind == DEVICE_WINDOW_RF_TEST
                             ? tr("The radio signal test is not available in this version of the program.")
                             : tr("The instrument window is not available in this version of the program.");
    prompt::information(this, tr("Connect"), text);
}

void DeviceChooser::openDeviceWindow(DeviceWindowKind_t kind, DeviceConnection* connection)
{
    QMainWindow* window = m_windowFactories.value(kind)(connection, m_repositoryFolder);
    const bool wired = window
                       && connect(window, SIGNAL(sig_dialogClosed(QMainWindow*,DeviceConnection*)), this,
                                  SLOT(MainWindowClosed(QMainWindow*,DeviceConnection*)));
    if (!wired) {
        // A window that cannot report its end would keep the row busy for
        // good.
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "no usable device window for" << connection->portName;
        delete window;
        releaseConnection(connection);
        return;
    }
    m_deviceWindows.append(OpenDeviceWindow{window, connection});
    window->show();
}

void DeviceChooser::releaseConnection(DeviceConnection* connection)
{
    m_devices.lock();
    connection->inUse = false;
    m_devices.unlock();
    markPortFree(connection->portName);
    if (connection->temporary)
        connection->deleteLater();
}

bool DeviceChooser::hasOpenWindow(const DeviceConnection* connection) const
{
    for (const OpenDeviceWindow& open : m_deviceWindows) {
        if (open.connection == connection && !open.window.isNull())
            return true;
    }
    return false;
}

void DeviceChooser::MainWindowClosed(QMainWindow* sender, DeviceConnection* Connection)
{
    m_devices.lock();
    Connection->inUse = false;
    const QString connected = Connection->lastConnectionTime.toString(TIME_FORMAT);
    const QString disconnected = Connection->lastDisconnectionTime.toString(TIME_FORMAT);
    // The window may have renamed the instrument.
    const QString name = Connection->instrumentName;
    m_devices.unlock();
    markPortFree(Connection->portName);
    if (Connection->deviceClass == DEVICE_CLASS_INSTRUMENT)
        UpdateDeviceTableColumn(Connection, columnHeaders().at(COLUMN_INSTRUMENT_NAME), name);
    UpdateDeviceTableColumn(Connection, columnHeaders().at(COLUMN_LAST_CONNECTED), connected);
    UpdateDeviceTableColumn(Connection, columnHeaders().at(COLUMN_LAST_DISCONNECTED), disconnected);
    // The window emitted this from its own close; it goes once that close
    // has returned.
    for (int index = m_deviceWindows.size() - 1; index >= 0; --index) {
        if (m_deviceWindows.at(index).window == sender)
            m_deviceWindows.removeAt(index);
    }
    sender->deleteLater();
    if (isHidden())
        show();
    if (Connection->temporary)
        Connection->deleteLater();
}

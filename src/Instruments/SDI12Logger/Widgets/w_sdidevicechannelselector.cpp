/*
 * Shows the measurements that the sensor database lists for one SDI-12 device's make and model,
 * and emits one add-channel signal per measurement the user selects. The sensor is looked up once
 * in the constructor; without a match, the dialog only shows a message and leaves the table and
 * add button disabled. tableModel exposes the sensor's measurements as rows, with the row number
 * doubling as the measurement index. It colours a row when isSdi12ChannelConfigured finds a
 * channel already reading it. After each add, the model's layoutChanged is emitted so the
 * highlighting is asked for again and the columns are resized.
 */
#include "Instruments/SDI12Logger/Widgets/w_sdidevicechannelselector.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int NAME_KEPT = 26;
constexpr int COLUMN_COUNT = 3;
const char* const HEADERS[COLUMN_COUNT] = {"Channel Name", "Unit", "Channel Type"};
const QColor CONFIGURED_COLOUR("#69FF7D");

} // namespace

bool isSdi12ChannelConfigured(c_Instrument* instrument, quint8 address, quint8 measurementNumber,
                              quint8 resultNumber)
{
    // The model calls this once per painted cell, so each call takes the lock and scans the whole
    // channel list.
    QMutexLocker locker(instrument->dataMutex());
    for (const InstrumentChannel* channel : qAsConst(instrument->deviceChannels)) {
        // The device address is compared as its character code, e.g. address '3' matches a phyChan
        // of 51.
        if (channel->phyChan == address && channel->deviceChan == measurementNumber
            && channel->resultNumber == resultNumber)
            return true;
    }
    return false;
}

w_sdiDeviceChannelSelector::w_sdiDeviceChannelSelector(QWidget* parent, c_Instrument* instrument,
                                                       sdi12DeviceDatabase* database, busDevice* device)
    : QDialog(parent)
    , m_instrument(instrument)
    , m_database(database)
    , m_device(device)
    , m_sensor(database->findSensor(device->manufacturer, device->model))
{
    buildForm();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setEnabled(false);
    m_addButton->setEnabled(false);
    // Without a sensor no model is made, so m_model stays null and the table and add button stay
    // disabled.
    if (!m_sensor) {
        m_label->setText(QStringLiteral("We are unable to detect any channels for %1 %2. Channels can be manually "
                                        "added using the channel configuration screen by adding a SDI-12 device "
                                        "and configuring the device options.")
                             .arg(device->manufacturer.trimmed(), device->model.trimmed()));
        return;
    }
    m_model = new tableModel(this, instrument, m_sensor, device->address);
    m_table->setModel(m_model);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &w_sdiDeviceChannelSelector::sl_TableRefreshed);
    m_label->setText(QStringLiteral("The following channels are available for %1 %2\r\n\r\nChannels that are "
                                    "highlighted already exist in the configured channel list.")
                         .arg(m_sensor->manufacturer.trimmed(), m_sensor->model.trimmed()));
    m_table->setEnabled(true);
    m_addButton->setEnabled(true);
}

void w_sdiDeviceChannelSelector::buildForm()
{
    setObjectName(QStringLiteral("w_sdiDeviceChannelSelector"));
    resize(759, 420);
    setWindowTitle(QStringLiteral("Device Channel Selector"));
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(QStringLiteral("Available Channels"), this);
    m_label->setObjectName(QStringLiteral("label_AvailableChannels"));
    m_label->setWordWrap(true);
    // It names the sensor as the bus reported it: as text, never as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_verticalLayout->addWidget(m_label);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setStyleSheet(QStringLiteral("alternate-background-color: rgba(237, 239, 255, 169);"));
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_verticalLayout->addWidget(m_table);
    m_buttonLayout = new QHBoxLayout();
    m_buttonLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_addButton = new QPushButton(QStringLiteral("Add Selected Channels"), this);
    m_addButton->setObjectName(QStringLiteral("btn_AddChannels"));
    m_buttonLayout->addWidget(m_addButton);
    m_doneButton = new QPushButton(QStringLiteral("Done"), this);
    m_doneButton->setObjectName(QStringLiteral("btn_Done"));
    m_buttonLayout->addWidget(m_doneButton);
    m_verticalLayout->addLayout(m_buttonLayout);
    // This must run after the buttons are named: it connects each on_<object name>_<signal> slot,
    // so the names btn_AddChannels and btn_Done are what wire the two buttons, and renaming either
    // unhooks it.
    QMetaObject::connectSlotsByName(this);
}

void w_sdiDeviceChannelSelector::sl_TableRefreshed()
{
    m_table->resizeColumnsToContents();
}

void w_sdiDeviceChannelSelector::on_btn_AddChannels_clicked()
{
    if (!m_sensor)
        return;
    // Selected rows map one to one onto the sensor's measurements because the model keeps their
    // order.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        const sdi12Measurement& m = m_sensor->measurements.at(row.row());
        // E.g. a measurement named "Temperature" on address '3' gives "Temperature_3"; a
        // 30-character name is first cut to 26.
        const QString name = m.name.left(NAME_KEPT) + QLatin1Char('_') + QChar::fromLatin1(m_device->address);
        // The sensor's polling index and the measurement type are packed into one byte, e.g.
        // polling index 2 and type 3 give 2 × 8 + 3 = 19; the cast keeps only the low 8 bits.
        const uchar type = uchar(m_sensor->pollingIndex * 8 + m.type);
        emit sig_AddChannel(name, m.unit, uchar(m_device->address), type, uchar(m.measurementNumber),
                            uchar(m.resultNumber), m_sensor->sensorId);
    }
    m_table->clearSelection();
    // Emitting the model's layoutChanged makes the view ask for data again, so rows for channels
    // the receiver has just added take the highlight, and sl_TableRefreshed resizes the columns.
    emit m_model->layoutChanged();
}

void w_sdiDeviceChannelSelector::on_btn_Done_clicked()
{
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------
// tableModel

w_sdiDeviceChannelSelector::tableModel::tableModel(w_sdiDeviceChannelSelector* dialog, c_Instrument* instrument,
                                                   const sdi12SensorRecord* sensor, char address)
    : QAbstractTableModel(dialog), m_instrument(instrument), m_sensor(sensor), m_address(address)
{
}

int w_sdiDeviceChannelSelector::tableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invalid root index has rows, one per measurement.
    return parent.isValid() ? 0 : m_sensor->measurements.size();
}

int w_sdiDeviceChannelSelector::tableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant w_sdiDeviceChannelSelector::tableModel::data(const QModelIndex& index, int role) const
{
    // Rows outside the measurement list give an empty value instead of reading past it.
    if (index.row() < 0 || index.row() >= m_sensor->measurements.size())
        return QVariant();
    const sdi12Measurement& m = m_sensor->measurements.at(index.row());
    // The background role is answered before the display check, so the highlight covers every
    // column of a configured row.
    if (role == Qt::BackgroundRole) {
        const bool configured = isSdi12ChannelConfigured(m_instrument, quint8(m_address),
                                                         quint8(m.measurementNumber), quint8(m.resultNumber));
        return configured ? QVariant(CONFIGURED_COLOUR) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return m.name;
    case 1: return m.unit;
    case 2: {
        const QString type = sdi12MeasurementTypeText(m.type);
        // An empty type text is returned as an invalid value, which leaves the cell blank.
        return type.isEmpty() ? QVariant() : QVariant(type);
    }
    default: return QVariant();
    }
}

QVariant w_sdiDeviceChannelSelector::tableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < COLUMN_COUNT ? QString::fromLatin1(HEADERS[section]) : QVariant();
}

Qt::ItemFlags w_sdiDeviceChannelSelector::tableModel::flags(const QModelIndex&) const
{
    // Rows can be selected but never edited.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

/*
 * Channel configuration page of an SDI-12 logger. It lists the working channel list (the
 * instrument's deviceChannels) in a one-column table and edits, adds, removes, renames and
 * reorders its entries, then writes them to the logger. Each row stores its channel's list index
 * under Qt::UserRole, so every action maps the selected rows back to list positions and changes
 * the list under the instrument's data lock. After an edit, finishListEdit hides the editors,
 * rebuilds the table and marks the channels modified. Undo and a successful write reload the
 * working list from the read-back list. m_tableRefreshed stays false during a rebuild so the
 * selection handler ignores the selection changes that causes.
 */
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"

#include "ui_w_sdi12channelsetup.h"

#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Widgets/channelstatusstrip.h"
#include "Instruments/SDI12Logger/Widgets/sdi12adminparts.h"
#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"
#include "Instruments/SDI12Logger/Widgets/sdi12channellist.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggervirtualchanneleditor.h"

#include <QHeaderView>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

namespace {

const QString TABLE_HEADING = QStringLiteral("Configured Channels");
const QString DUPLICATE_NAMES_TITLE = QStringLiteral("Duplicate Channel Names");
const QString DUPLICATE_NAMES_AFTER_LOAD = QStringLiteral(
    "Duplicate channel names have been detected. CSV files with duplicate channel names will not be readable by "
    "software. Please correct duplicate channel names and update configuration.");
const QString DUPLICATE_NAMES_BEFORE_UPDATE = QStringLiteral(
    "Duplicate channel names have been detected. CSV files with duplicate channel names will not be readable by "
    "software. Please correct duplicate channel names before updating configuration.");
// A generated name keeps at most 26 characters of the quantity; with '_' and the address character
// it is at most 28 characters long.
constexpr int NAME_KEPT = 26;
constexpr int LAYOUT_RETRY_MS = 100;
// subType holds the measurement type in its low 3 bits and the polling combo value above them. For
// example, type 2 with polling value 4 gives 2 + (4 << 3) = 34.
constexpr quint8 MEASUREMENT_TYPE_BITS = 0x07;
constexpr int POLLING_SHIFT = 3;

// Row text such as "3. SDI12 - Temperature_a (C)": the running row number, then model, name and
// unit.
QString channelRowText(int number, const InstrumentChannel& channel)
{
    return QStringLiteral("%1. %2 - %3 (%4)").arg(number).arg(channel.model, channel.name, channel.unit);
}

} // namespace

// Type, name, address and ids are left alone. Callers that remove a channel set its type to none
// themselves.
void clearSdi12ChannelSettings(InstrumentChannel& channel)
{
    channel.measurementIntervalType = 0;
    channel.measurementInterval = 0;
    channel.factor1 = channel.factor2 = channel.factor3 = channel.factor4 = GetNaN();
    channel.alarmHiThresholdHi = channel.alarmHiThresholdLo = GetNaN();
    channel.alarmEnabled = 0;
}

void addSdi12BusChannel(const QList<InstrumentChannel*>& channels, const Sdi12BusMeasurement& measurement)
{
    // Fills the first unused slot in place. When no valid index comes back, value() yields null
    // and the measurement is not added. Settings are cleared last so nothing from the slot's
    // earlier use carries over.
    InstrumentChannel* channel = channels.value(getFirstUnusedChannelIndex(&channels), nullptr);
    if (!channel)
        return;
    channel->model = QStringLiteral("SDI12");
    channel->deviceID = measurement.deviceId;
    channel->phyChan = measurement.address;
    channel->deviceChan = measurement.measurementNumber;
    channel->subType = measurement.type;
    channel->resultNumber = measurement.resultNumber;
    channel->name = measurement.name;
    channel->unit = measurement.unit;
    channel->type = SDI12_CATEGORY_SDI12;
    clearSdi12ChannelSettings(*channel);
}

void reloadSdi12WorkingConversionObjects(const SDI12LoggerConfiguration& readBack, SDI12LoggerConfiguration& edited)
{
    reloadConversionObjectCopies(readBack.conversionObjects, edited.conversionObjects);
}

w_SDI12ChannelSetup::w_SDI12ChannelSetup(c_Instrument* instrument, SDI12LoggerConfiguration* readBack,
                                         SDI12LoggerConfiguration* edited, int requestType, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_SDI12ChannelSetup)
    , m_instrument(instrument)
    , m_readBack(readBack)
    , m_edited(edited)
    , m_requestType(requestType)
    , m_normalColour(Qt::transparent)
    , m_modifiedColour(QStringLiteral("orange"))
    , m_database(new sdi12DeviceDatabase(this))
    , m_pollingEntries({"0;;Continuous", "1;;1 second", "2;;2 seconds", "3;;3 seconds", "4;;5 seconds",
                        "5;;10 seconds", "6;;15 seconds", "7;;20 seconds", "8;;30 seconds"})
{
    // The table is set up and the editors hidden before the selection signal is connected. The
    // scroll-bar connection drives the delayed layout retries.
    ui->setupUi(this);
    setUpTable();
    hideChannelEditors();
    connect(ui->tbl_ConfiguredChannels, &QTableWidget::itemSelectionChanged, this,
            &w_SDI12ChannelSetup::sl_ConfiguredChannelsSelectionChanged);
    showChannelsUpToDate();
    setUpEditors();
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &w_SDI12ChannelSetup::sl_VerticalSliderActionTriggered);
}

w_SDI12ChannelSetup::~w_SDI12ChannelSetup()
{
    delete ui;
}

void w_SDI12ChannelSetup::setUpTable()
{
    QTableWidget* table = ui->tbl_ConfiguredChannels;
    table->setColumnCount(1);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(TABLE_HEADING));
    table->horizontalHeader()->setStretchLastSection(true);
    table->setRowCount(0);
}

void w_SDI12ChannelSetup::setUpEditors()
{
    // The address takes exactly one letter or digit. Measurement and result numbers take decimal
    // digits only, and digitCharacter later turns them into characters.
    ui->txt_ChannelSDIAddress->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]")), this));
    const QRegularExpression digits(QStringLiteral("[0-9]+"));
    ui->txt_ChannelSDI_Measurement->setValidator(new QRegularExpressionValidator(digits, this));
    ui->txt_ChannelSDI_Result->setValidator(new QRegularExpressionValidator(digits, this));
    fillComboBox(ui->cmb_ChannelSDI_MaximumPollingInterval, &m_pollingEntries);
}

void w_SDI12ChannelSetup::setUpdatePreparation(const std::function<void()>& prepare)
{
    // Runs during a save, after the duplicate-name check and before the configuration-mode
    // question.
    m_prepareUpdate = prepare;
}

void w_SDI12ChannelSetup::setUnlistedChannelTypes(const QList<quint8>& types)
{
    // Channels of these types are left out of the table but stay in the list and keep their slots.
    m_unlistedTypes = types;
}

void w_SDI12ChannelSetup::queueRequest(int request, WritePart part)
{
    // Every request goes out with this page's request type and the configuration-pages signal;
    // part is passed through to the write.
    m_instrument->addRequest(m_requestType, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false, part);
}

bool w_SDI12ChannelSetup::isRemote() const
{
    // The connection is read under the data lock; a missing connection counts as not remote.
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

// --- the table ---

void w_SDI12ChannelSetup::refreshConfiguredChannels()
{
    // Rows are numbered from 1 over the listed channels only, while UserRole keeps the real index.
    // For example, the list [A, none, B] gives "1. A" with index 0 and "2. B" with index 2.
    m_tableRefreshed = false;
    QTableWidget* table = ui->tbl_ConfiguredChannels;
    int count = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        table->setRowCount(0);
        const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        for (int index = 0; index < working.size(); ++index) {
            const InstrumentChannel* channel = working.at(index);
            if (channel->type == CHANNEL_TYPE_NONE || m_unlistedTypes.contains(channel->type))
                continue;
            auto* item = new QTableWidgetItem(channelRowText(++count, *channel));
            item->setData(Qt::UserRole, index);
            item->setBackground(m_readBack->deviceIdTable()->categoryColour(channel->type));
            table->insertRow(count - 1);
            table->setItem(count - 1, 0, item);
        }
    }
    table->horizontalHeaderItem(0)->setText(QStringLiteral("%1 (%2)").arg(TABLE_HEADING).arg(count));
    m_tableRefreshed = true;
}

QList<int> w_SDI12ChannelSetup::selectedChannelIndexes() const
{
    QList<int> indexes;
    const QModelIndexList rows = ui->tbl_ConfiguredChannels->selectionModel()->selectedRows();
    QList<int> rowNumbers;
    for (const QModelIndex& row : rows)
        rowNumbers << row.row();
    // The selection model follows click order. Sorting the rows gives the indexes in table order,
    // which is ascending list order because rows are built in order.
    std::sort(rowNumbers.begin(), rowNumbers.end());
    for (int row : rowNumbers) {
        if (const QTableWidgetItem* item = ui->tbl_ConfiguredChannels->item(row, 0))
            indexes << item->data(Qt::UserRole).toInt();
    }
    return indexes;
}

void w_SDI12ChannelSetup::selectRowQuietly(int row)
{
    QTableWidget* table = ui->tbl_ConfiguredChannels;
    // The previous blocking state is restored instead of simply unblocking, so a caller that had
    // signals blocked keeps them blocked.
    const bool blocked = table->blockSignals(true);
    table->selectRow(row);
    table->blockSignals(blocked);
}

void w_SDI12ChannelSetup::hideChannelEditors()
{
    ui->frame_ChanelSDI_Configuration->hide();
    ui->frame_ChannelConfiguration_EditChannel->hide();
    ui->frame_ChannelConfiguration_EditVirtualChannel->hide();
    ui->frame_ChannelConfiguration_RemoveChannel->hide();
    ui->frame_ChannelOutputConversion->hide();
}

void w_SDI12ChannelSetup::finishListEdit()
{
    // The selection is cleared while m_tableRefreshed is false, so the handler does not reopen
    // editors for the old selection. refreshConfiguredChannels sets the flag true again.
    hideChannelEditors();
    m_tableRefreshed = false;
    ui->tbl_ConfiguredChannels->clearSelection();
    refreshConfiguredChannels();
    showChannelsModified();
}

void w_SDI12ChannelSetup::reloadWorkingChannels()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // m_currentChannel pointed into the working list, so it is cleared under the same lock as the
    // reload.
    reloadWorkingChannelList(m_instrument->channels, m_instrument->deviceChannels);
    // The channel the editors showed is gone.
    m_currentChannel = nullptr;
    hideChannelEditors();
}

bool w_SDI12ChannelSetup::hasDuplicateChannelNames() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return ::hasDuplicateChannelNames(m_instrument->deviceChannels);
}

bool w_SDI12ChannelSetup::warnOfDuplicateNamesAfterLoad()
{
    if (!hasDuplicateChannelNames())
        return false;
    // The QPointer tells whether the page survived the modal message. True means the warning was
    // shown and the page still exists.
    QPointer<w_SDI12ChannelSetup> self(this);
    prompt::information(this, DUPLICATE_NAMES_TITLE, DUPLICATE_NAMES_AFTER_LOAD);
    return !self.isNull();
}

void w_SDI12ChannelSetup::adjustSdi12MeasurementTypes()
{
    ::adjustSdi12MeasurementTypes(m_instrument->deviceChannels);
}

QString w_SDI12ChannelSetup::channelIntervalText(const InstrumentChannel& channel) const
{
    return ::channelIntervalText(m_intervalModeEntries, channel);
}

// --- selection and editors ---

void w_SDI12ChannelSetup::sl_ConfiguredChannelsSelectionChanged()
{
    // Selection changes made during a rebuild are ignored. Edit and remove are shown first. One
    // selected row then opens the detail frame for its type; no selection hides everything again;
    // several rows keep only edit and remove for the bulk actions.
    if (!m_tableRefreshed)
        return;
    hideChannelEditors();
    m_tableRefreshed = false;
    ui->frame_ChannelConfiguration_EditChannel->show();
    ui->frame_ChannelConfiguration_RemoveChannel->show();
    ui->frame_ChannelConfiguration_EditVirtualChannel->hide();
    const QList<int> indexes = selectedChannelIndexes();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_currentChannel = nullptr;
        if (indexes.isEmpty())
            hideChannelEditors();
        else if (indexes.size() == 1)
            showChannelEditors(indexes.first());
    }
    m_tableRefreshed = true;
    adjustLayout();
}

void w_SDI12ChannelSetup::showChannelEditors(int index)
{
    // The options pointer is cleared first, so a channel without output options leaves no stale
    // list for the combo handler. Channels of other categories get no detail frame.
    m_outputOptions = nullptr;
    m_currentChannel = m_instrument->deviceChannels.value(index, nullptr);
    if (!m_currentChannel)
        return;
    if (m_currentChannel->type == SDI12_CATEGORY_SDI12) {
        ui->frame_ChanelSDI_Configuration->show();
        showSdi12Details(*m_currentChannel);
        showOutputConversions(*m_currentChannel);
    } else if (m_currentChannel->type == SDI12_CATEGORY_VIRTUAL) {
        ui->frame_ChannelConfiguration_EditVirtualChannel->show();
    }
}

void w_SDI12ChannelSetup::showSdi12Details(const InstrumentChannel& channel)
{
    // An address that fails the SDI-12 check is shown as "0". Measurement and result are stored as
    // characters, so '3' shows as 3.
    ui->txt_ChannelSDIAddress->setText(isSdi12Address(channel.phyChan) ? QString(QChar::fromLatin1(char(channel.phyChan)))
                                                                       : QStringLiteral("0"));
    switch (channel.subType & MEASUREMENT_TYPE_BITS) {
    case SDI12_MEASUREMENT_RESULT: ui->rdb_SDI_optRes->setChecked(true); break;
    case SDI12_MEASUREMENT_CONCURRENT: ui->rdb_SDI_optConcurrent->setChecked(true); break;
    default: ui->rdb_SDI_optStandard->setChecked(true); break;
    }
    // The polling value is the subType bits above the type. A value the list lacks gives
    // "UNKNOWN", which findText misses, so the combo keeps its previous choice.
    const QString polling = getComboBoxEntryText(&m_pollingEntries, channel.subType >> POLLING_SHIFT,
                                                 QStringLiteral("UNKNOWN"));
    const int pollingIndex = ui->cmb_ChannelSDI_MaximumPollingInterval->findText(polling);
    if (pollingIndex >= 0)
        ui->cmb_ChannelSDI_MaximumPollingInterval->setCurrentIndex(pollingIndex);
    ui->txt_ChannelSDI_Measurement->setText(QString::number(int(channel.deviceChan) - '0'));
    ui->txt_ChannelSDI_Result->setText(QString::number(int(channel.resultNumber) - '0'));
}

// The options the sensor database has for the channel's measurement; the
// one whose function the channel's conversion object performs is chosen.
void w_SDI12ChannelSetup::showOutputConversions(const InstrumentChannel& channel)
{
    const deviceIDModel* table = m_readBack->deviceIdTable();
    // The options are looked up by the device's table index, the measurement character and the
    // result character.
    m_outputOptions = m_database->findConversionOptions(quint16(table->indexForDeviceId(channel.deviceID)),
                                                        char(channel.deviceChan), char(channel.resultNumber));
    if (!m_outputOptions || m_outputOptions->isEmpty())
        return;
    ui->frame_ChannelOutputConversion->show();
    QComboBox* box = ui->cmb_ChannelOutputConversion;
    box->clear();
    for (const sdi12OutputConversion& option : *m_outputOptions)
        box->addItem(option.displayName);
    // addItem on the cleared combo already selected index 0. Setting -1 first makes the final
    // setCurrentIndex emit a change even when 0 is chosen. When no option's function matches the
    // lookup table, the first option is chosen.
    box->setCurrentIndex(-1);
    const int function = table->functionForDeviceId(channel.lookupTable);
    int chosen = 0;
    for (int i = 0; i < m_outputOptions->size(); ++i) {
        if (m_outputOptions->at(i).functionIndex == function) {
            chosen = i;
            break;
        }
    }
    box->setCurrentIndex(chosen);
}

void w_SDI12ChannelSetup::on_cmb_ChannelOutputConversion_currentIndexChanged(int index)
{
    // The edit button appears only for an option whose userEditable flag is 1.
    const bool editable = m_outputOptions && index >= 0 && index < m_outputOptions->size()
                          && m_outputOptions->at(index).userEditable == 1;
    ui->btn_EditChannelConversion->setVisible(editable);
}

// --- storing edits ---

void w_SDI12ChannelSetup::on_btn_EditChannel_clicked()
{
    const QList<int> indexes = selectedChannelIndexes();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        // A single selection takes the editors' values. With several channels selected, only the
        // digital subtype rule is applied to each, since the editors show none of them.
        if (indexes.size() == 1) {
            if (InstrumentChannel* channel = working.value(indexes.first(), nullptr))
                storeChannelEdits(*channel);
        } else {
            for (int index : indexes) {
                if (InstrumentChannel* channel = working.value(index, nullptr))
                    fixDigitalSubType(*channel);
            }
        }
    }
    finishListEdit();
}

void w_SDI12ChannelSetup::storeChannelEdits(InstrumentChannel& channel)
{
    if (channel.type == SDI12_CATEGORY_SDI12) {
        storeSdi12Details(channel);
        storeOutputConversion(channel);
    }
    // Storing from the editor always switches the channel's alarm off.
    channel.alarmEnabled = 0;
    fixDigitalSubType(channel);
}

void w_SDI12ChannelSetup::storeSdi12Details(InstrumentChannel& channel)
{
    const QString address = ui->txt_ChannelSDIAddress->text();
    // An empty address is stored as '0'.
    channel.phyChan = address.isEmpty() ? quint8('0') : quint8(address.at(0).toLatin1());
    int type = SDI12_MEASUREMENT_STANDARD;
    if (ui->rdb_SDI_optRes->isChecked())
        type = SDI12_MEASUREMENT_RESULT;
    else if (ui->rdb_SDI_optConcurrent->isChecked())
        type = SDI12_MEASUREMENT_CONCURRENT;
    const int polling = getComboBoxEntryValue(&m_pollingEntries,
                                              ui->cmb_ChannelSDI_MaximumPollingInterval->currentText(), 0);
    // The polling value comes from the combo entry's value part, and is 0 when the text is not in
    // the list.
    channel.subType = quint8(type + (polling << POLLING_SHIFT));
    channel.deviceChan = digitCharacter(ui->txt_ChannelSDI_Measurement->text());
    channel.resultNumber = digitCharacter(ui->txt_ChannelSDI_Result->text());
}

// The chosen option names the channel after its quantity and the sensor's
// address; an option whose conversion object holds nothing yet names it
// after the unconverted value (the list's first option).
void w_SDI12ChannelSetup::storeOutputConversion(InstrumentChannel& channel)
{
    QComboBox* box = ui->cmb_ChannelOutputConversion;
    // With the frame hidden or no valid choice, the channel loses its lookup table but keeps its
    // name and unit.
    if (ui->frame_ChannelOutputConversion->isHidden() || !m_outputOptions || box->currentIndex() < 0
        || box->currentIndex() >= m_outputOptions->size()) {
        channel.lookupTable = 0;
        return;
    }
    const sdi12OutputConversion* named = &m_outputOptions->at(box->currentIndex());
    const quint16 id = quint16(m_readBack->deviceIdTable()->deviceIdForFunction(named->functionIndex));
    // The option's function maps to a conversion id, which is kept only if the edited
    // configuration holds an object with that id. For example, quantity "Temperature" at address
    // 'a' gives the name "Temperature_a".
    const ConversionObject* object = m_edited->conversionObjectAt(m_edited->findConversionObject(id));
    channel.lookupTable = object ? id : 0;
    if (object && object->itemCount() < 1)
        named = &m_outputOptions->first();
    channel.name = named->quantity.left(NAME_KEPT) + QLatin1Char('_') + QChar::fromLatin1(char(channel.phyChan));
    channel.unit = named->unit;
}

void w_SDI12ChannelSetup::on_btn_RemoveChannel_clicked()
{
    const QList<int> indexes = selectedChannelIndexes();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // All selected channels are marked and cleared first, and the list is compacted once
        // afterwards, so the selected indexes stay valid throughout the loop.
        for (int index : indexes) {
            InstrumentChannel* channel = m_instrument->deviceChannels.value(index, nullptr);
            if (!channel)
                continue;
            channel->type = CHANNEL_TYPE_NONE;
            clearSdi12ChannelSettings(*channel);
        }
        removeUnconfiguredChannels();
    }
    finishListEdit();
}

// The caller holds the data lock: configured channels close up at the
// front, unconfigured ones fill the list to the read-back list's length.
void w_SDI12ChannelSetup::removeUnconfiguredChannels()
{
    // If the channel the editors showed has just been removed, the pointer to it is dropped.
    if (m_currentChannel && m_currentChannel->type == CHANNEL_TYPE_NONE)
        m_currentChannel = nullptr;
    removeUnconfiguredChannelSlots(m_instrument->deviceChannels, m_instrument->channels.size());
}

// --- name and order ---

void w_SDI12ChannelSetup::on_btn_EditConfiguredChannelName_clicked()
{
    const QList<int> indexes = selectedChannelIndexes();
    // A rename needs exactly one selected row. renameWorkingChannel takes the lock itself, so none
    // is held here.
    if (indexes.size() != 1
        || !renameWorkingChannel(this, m_instrument, indexes.first(), m_readBack->deviceIdTable()))
        return;
    refreshConfiguredChannels();
    showChannelsModified();
}

// Rows, not list positions: unlisted channels between two listed ones keep
// their places.
void w_SDI12ChannelSetup::moveChannel(int offset)
{
    QTableWidget* table = ui->tbl_ConfiguredChannels;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return;
    // A neighbour row past either end of the table gives a null item, so nothing is swapped. For
    // example, rows 1 and 2 holding indexes 0 and 2 swap list positions 0 and 2, and index 1 stays
    // in place.
    const int neighbourRow = rows.first().row() + offset;
    const QTableWidgetItem* selected = table->item(rows.first().row(), 0);
    const QTableWidgetItem* neighbour = table->item(neighbourRow, 0);
    if (selected && neighbour) {
        const int index = selected->data(Qt::UserRole).toInt();
        const int other = neighbour->data(Qt::UserRole).toInt();
        QMutexLocker locker(m_instrument->dataMutex());
        QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        if (index < working.size() && other < working.size())
            working.swapItemsAt(index, other);
    }
    refreshConfiguredChannels();
    showChannelsModified();
    selectRowQuietly(neighbourRow);
}

void w_SDI12ChannelSetup::on_btn_MoveConfiguredChannelDown_clicked()
{
    moveChannel(1);
}

void w_SDI12ChannelSetup::on_btn_MoveConfiguredChannelUp_clicked()
{
    moveChannel(-1);
}

// --- channels added ---

void w_SDI12ChannelSetup::on_btn_AddManualChannel_clicked()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        // The new channel replaces the unused slot's object, which is deleted. The name uses index
        // + 1, so index 4 gives "SDI-12 Channel 5". A full list adds nothing but still refreshes.
        const int index = getFirstUnusedChannelIndex(&working);
        if (index >= 0) {
            auto* channel = new InstrumentChannel(nullptr);
            channel->type = SDI12_CATEGORY_SDI12;
            channel->deviceID = SDI12_GENERIC_DEVICE_ID;
            channel->phyChan = '0';
            channel->deviceChan = '0';
            channel->resultNumber = '0';
            channel->name = QStringLiteral("SDI-12 Channel %1").arg(index + 1);
            channel->lookupTable = 0;
            delete working.at(index);
            working[index] = channel;
        }
    }
    finishListEdit();
}

int w_SDI12ChannelSetup::freeVirtualDeviceId() const
{
    // The caller holds the data lock. Device ids of every slot count, unconfigured ones included.
    // The result is the first id of the virtual range not in use, or -1 when all are taken.
    QSet<quint16> used;
    for (const InstrumentChannel* channel : qAsConst(m_instrument->deviceChannels))
        used.insert(channel->deviceID);
    for (int i = 0; i < SDI12_VIRTUAL_CHANNEL_COUNT; ++i) {
        const quint16 id = quint16(SDI12_FIRST_VIRTUAL_DEVICE_ID + i);
        if (!used.contains(id))
            return id;
    }
    return -1;
}

// A virtual channel takes the first free virtual device and, as its
// lookup table, the conversion id of that device's script object.
void w_SDI12ChannelSetup::on_btn_AddVirtualChannel_clicked()
{
    bool noneLeft = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        const int index = getFirstUnusedChannelIndex(&working);
        // noneLeft is set only when a slot is free but no virtual device is. A full list simply
        // refreshes.
        const int deviceId = index >= 0 ? freeVirtualDeviceId() : -1;
        noneLeft = index >= 0 && deviceId < 0;
        if (index >= 0 && deviceId >= 0) {
            const deviceIDModel* table = m_readBack->deviceIdTable();
            const deviceIDDefinition* entry = table->deviceAt(table->indexOfDevice(quint16(deviceId)));
            auto* channel = new InstrumentChannel(nullptr);
            channel->type = SDI12_CATEGORY_VIRTUAL;
            channel->deviceID = quint16(deviceId);
            channel->deviceChan = 0;
            channel->name = table->channelName(quint16(deviceId), 0);
            const deviceIDChannel* script = entry ? entry->channelAt(0) : nullptr;
            // Without a device entry or a script channel, the lookup table is 0.
            channel->lookupTable = script ? quint16(script->inputCode) : 0;
            delete working.at(index);
            working[index] = channel;
        }
    }
    if (noneLeft) {
        prompt::information(this, QStringLiteral("Error"), QStringLiteral("No virtual channels left"));
        return;
    }
    finishListEdit();
}

void w_SDI12ChannelSetup::channelAdded()
{
    finishListEdit();
}

// --- conversion scripts ---

void w_SDI12ChannelSetup::on_btn_EditVirtualChannel_clicked()
{
    if (!m_currentChannel)
        return;
    // The editor is deleted after it runs. The QPointer stops the list from being refreshed on a
    // page that closed meanwhile.
    QPointer<w_SDI12ChannelSetup> self(this);
    const int result = prompt::execAndDelete(new w_SDI12LoggerVirtualChannelEditor(
        m_instrument, m_currentChannel, 0, 1, m_readBack, m_edited, this));
    if (self && result == QDialog::Accepted)
        finishListEdit();
}

// Only an option the user supplies has a script to edit; without its
// conversion object nothing opens.
void w_SDI12ChannelSetup::on_btn_EditChannelConversion_clicked()
{
    // Option 0 is the unconverted value and never gets an id, so -1 goes to the editor. The editor
    // is discarded unless it found a conversion object.
    const int option = ui->cmb_ChannelOutputConversion->currentIndex();
    int id = -1;
    if (option != 0 && m_outputOptions && option >= 0 && option < m_outputOptions->size())
        id = m_readBack->deviceIdTable()->deviceIdForFunction(m_outputOptions->at(option).functionIndex);
    auto* editor = new w_SDI12LoggerVirtualChannelEditor(m_instrument, nullptr, id, 1, m_readBack, m_edited, this);
    if (!editor->hasConversionObject()) {
        delete editor;
        return;
    }
    prompt::execAndDelete(editor);
}

// --- status and update ---

void w_SDI12ChannelSetup::showChannelsModified()
{
    // Over a remote connection, the status label is cleared before the remote-modified state is
    // shown.
    if (!isRemote()) {
        showChannelStatus(statusStrip(), ChannelStatus::Modified);
        return;
    }
    ui->lbl_ChannelConfiguration_Status->clear();
    showChannelStatus(statusStrip(), ChannelStatus::ModifiedRemote);
}

void w_SDI12ChannelSetup::showUpdateInProgress()
{
    showChannelStatus(statusStrip(), ChannelStatus::Updating);
}

void w_SDI12ChannelSetup::showChannelsUpToDate()
{
    showChannelStatus(statusStrip(), ChannelStatus::UpToDate);
}

ChannelStatusStrip w_SDI12ChannelSetup::statusStrip() const
{
    return channelStatusStripOf(ui, m_normalColour, m_modifiedColour);
}

void w_SDI12ChannelSetup::on_btn_UndoChannelConfigurationChanges_clicked()
{
    hideChannelEditors();
    // The selection is cleared while the handler is muted; the working list is then reloaded from
    // the read-back list and the table rebuilt.
    m_tableRefreshed = false;
    ui->tbl_ConfiguredChannels->clearSelection();
    m_tableRefreshed = true;
    reloadWorkingChannels();
    refreshConfiguredChannels();
    showChannelsUpToDate();
}

// With configuration mode on, the user may have it turned off first; the
// channels go either way.
void w_SDI12ChannelSetup::on_btn_SaveChannelConfiguration_clicked()
{
    // Duplicate names stop the save before the preparation callback runs.
    if (hasDuplicateChannelNames()) {
        prompt::information(this, DUPLICATE_NAMES_TITLE, DUPLICATE_NAMES_BEFORE_UPDATE);
        return;
    }
    if (m_prepareUpdate)
        m_prepareUpdate();
    bool modeOn = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        modeOn = m_readBack->configurationModeState != 0;
    }
    // Sets the requested mode to 0 under the lock, then queues the mode change ahead of the
    // channel write. When offerConfigurationModeOff returns false, nothing is written.
    const auto turnOff = [this] {
        {
            QMutexLocker locker(m_instrument->dataMutex());
            m_readBack->requestedConfigurationModeState = 0;
        }
        queueRequest(SDI12_REQUEST_CONFIGURATION_MODE);
    };
    if (modeOn && !offerConfigurationModeOff(this, turnOff))
        return;
    sendChannelConfiguration();
}

void w_SDI12ChannelSetup::sendChannelConfiguration(WritePart part)
{
    {
        // The record's channel lists are reset before the write is queued. The parent stays
        // disabled until channelUpdateFinished enables it again.
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack->resetChannelList();
        m_readBack->resetInstrumentChannels(true);
    }
    emit parentEnabledChanged(false);
    queueRequest(SDI12_REQUEST_WRITE_CHANNELS, part);
    showUpdateInProgress();
}

void w_SDI12ChannelSetup::channelUpdateFinished(bool OK)
{
    // A failed write keeps the working list and its modified state; the parent is re-enabled
    // either way.
    if (OK) {
        reloadWorkingChannels();
        refreshConfiguredChannels();
        showChannelsUpToDate();
    }
    emit parentEnabledChanged(true);
    adjustLayout();
}

void w_SDI12ChannelSetup::sl_RequestProgressChanged(int request, QString message, double progress)
{
    Q_UNUSED(message)
    if (request == SDI12_REQUEST_WRITE_CHANNELS)
        ui->pBar_ChannelConfigurationUpdate->setValue(int(progress));
}

// --- layout ---

void w_SDI12ChannelSetup::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    adjustLayout();
}

void w_SDI12ChannelSetup::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    adjustLayout();
}

void w_SDI12ChannelSetup::ResizeTimerExpired()
{
    adjustLayout();
}

void w_SDI12ChannelSetup::sl_VerticalSliderActionTriggered(int minimum, int maximum)
{
    // Only when the options area can scroll is the layout retried 100 ms later, since adjustLayout
    // allows for the scroll bar's width.
    Q_UNUSED(minimum)
    if (maximum > 0)
        QTimer::singleShot(LAYOUT_RETRY_MS, this, &w_SDI12ChannelSetup::ResizeTimerExpired);
}

// The options column is as wide as its widest editor, so that nothing of
// them scrolls sideways; the table's one column fills the table. Shown
// again, the frame lays itself out then.
void w_SDI12ChannelSetup::adjustLayout()
{
    // A hidden area is skipped, and showEvent lays it out again. m_widestChildWidth only grows, so
    // the column never narrows once a wide editor has been measured.
    if (!ui->scrollArea->isVisible())
        return;
    for (const QWidget* child : ui->frame_ScrollArea->findChildren<QWidget*>())
        m_widestChildWidth = qMax(m_widestChildWidth, child->sizeHint().width());
    const QScrollBar* optionsBar = ui->scrollArea->verticalScrollBar();
    ui->scrollArea->setMinimumWidth(m_widestChildWidth + (optionsBar->isVisible() ? optionsBar->width() : 0));
    QTableWidget* table = ui->tbl_ConfiguredChannels;
    const QScrollBar* tableBar = table->verticalScrollBar();
    // The single column takes the table's width minus the vertical scroll bar when it is visible.
    table->setColumnWidth(0, table->width() - (tableBar->isVisible() ? tableBar->width() : 0));
}

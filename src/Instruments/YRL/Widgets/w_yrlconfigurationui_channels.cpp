// The channel panel: the two channel tables, the option panel between them,
// the interval lists, the SDI-12 field coding, output conversions and the
// custom schedules.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"
#include "Instruments/SDI12Logger/Widgets/sdi12channellist.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"
#include "Instruments/YRL/Widgets/w_yrlvirtualchanneleditor.h"
#include "Widgets/w_customscheduleeditor.h"

#include <QHeaderView>
#include <QMutexLocker>
#include <QPointer>

#include <memory>

namespace {

// Which table a selection came from, as passed to showSelectedChannel.
constexpr int SOURCE_AVAILABLE = 0;
constexpr int SOURCE_CONFIGURED = 1;
// Interval modes as numbered in m_intervalModes. Mode 1 is the sub-minute list.
constexpr int MODE_DISABLED = 0;
constexpr int MODE_NORMAL = 2;
constexpr int MODE_CUSTOM = 3;
// A row's item holds the channel's position in its record list, not the row number, because
// filtered records leave no row.
constexpr int RECORD_ROLE = Qt::UserRole;
constexpr int ICON_SIZE = 30;
// subType keeps the measurement type in its low three bits and the polling code above them. For
// example, polling code 4 adds 4 << 3 = 32 to the type.
constexpr quint8 MEASUREMENT_TYPE_BITS = 0x07;
constexpr int POLLING_SHIFT = 3;
// Bits of a channel's alarmEnabled.
constexpr quint8 ALARM_HIGH = 0x01;
constexpr quint8 ALARM_LOW = 0x02;
// From this firmware the station has a low alarm too.
constexpr int LOW_ALARM_FIRMWARE = 223;
// Shown when a combo value has no entry in its list.
const QString UNKNOWN_TEXT = QStringLiteral("UNKNOWN");
const QString NEW_CHANNEL_INTERVAL = QStringLiteral("10 minutes");
const QString OUTPUT_CONVERSION_TITLE = QStringLiteral("Channel Output Conversion");
const QString NO_SCRIPT_TEXT = QStringLiteral("This output conversion has no conversion script that can be edited.");
const QString INFORMATION_FORMAT = QStringLiteral("Selected channel is %1, model number %2, type %3. This channel is %4");

// Shown so that reading the entry back gives the same value.
QString factorText(float value)
{
    return GetLocaleStringFromFloatExact(value, QString());
}

} // namespace

// --- tables ---

void w_YRLConfigurationUi::setupAvailableChannelTable()
{
    setupChannelTable(ui->tbl_AvailableChannels, QStringLiteral("Available Channels"));
}

void w_YRLConfigurationUi::setupConfiguredChannelTable()
{
    setupChannelTable(ui->tbl_ConfiguredChannels, QStringLiteral("Configured Channels"));
}

// clear() also removes the header labels, so the single column's heading is set after it. Whole
// rows are selected and items cannot be edited in place.
void w_YRLConfigurationUi::setupChannelTable(QTableWidget* table, const QString& heading)
{
    table->setShowGrid(false);
    table->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->clear();
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({heading});
    table->horizontalHeader()->setHighlightSections(false);
    table->setRowCount(0);
    table->verticalHeader()->hide();
}

void w_YRLConfigurationUi::fillAvailableChannels()
{
    // While tablesReady is false, the selection slots ignore the signals that clearing and
    // inserting rows fire.
    tablesReady = false;
    QTableWidget* table = ui->tbl_AvailableChannels;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        table->clearContents();
        table->setRowCount(0);
        const QList<InstrumentChannel*>& available = m_readBack->availableChannels;
        for (int p = 0; p < available.size(); ++p) {
            const InstrumentChannel& channel = *available.at(p);
            // Records of no type are skipped. So is a non-SDI-12 channel whose device channel is
            // already in the working list; SDI-12 channels stay listed even when in use. Any
            // channel whose device is not on the read-back whitelist is skipped too.
            if (channel.type == CHANNEL_TYPE_NONE
                || (channel.type != SDI12_CATEGORY_SDI12
                    && isDeviceChannelInUse(channel.deviceID, channel.deviceChan, &m_instrument->deviceChannels))
                || m_readBack->whitelistIndexOf(channel.deviceID) < 0)
                continue;
            auto* item = new QTableWidgetItem(channel.model + QStringLiteral(" - ") + channel.name);
            // Example: if records 0 and 2 are shown, row 1 holds position 2, and
            // selectedRecordPositions gives 2.
            item->setData(RECORD_ROLE, p);
            item->setBackground(m_readBack->deviceDefinitions->categoryColour(channel.type));
            table->insertRow(table->rowCount());
            table->setItem(table->rowCount() - 1, 0, item);
        }
        // The count is of rows shown, not of records.
        table->setHorizontalHeaderLabels({QStringLiteral("Available Channels (%1)").arg(table->rowCount())});
    }
    tablesReady = true;
}

void w_YRLConfigurationUi::fillConfiguredChannels()
{
    tablesReady = false;
    QTableWidget* table = ui->tbl_ConfiguredChannels;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        table->clearContents();
        table->setRowCount(0);
        // The configured table lists the instrument's working list, while the colours still come
        // from the read-back definitions.
        const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        for (int p = 0; p < working.size(); ++p) {
            const InstrumentChannel& channel = *working.at(p);
            if (channel.type == CHANNEL_TYPE_NONE)
                continue;
            // The number is the row plus one, so it skips records of no type. For example, records
            // [A, none, B] show "1. A" and "2. B", and B's item holds position 2.
            QString text = QStringLiteral("%1. %2 - %3 (%4)")
                               .arg(table->rowCount() + 1)
                               .arg(channel.model, channel.name, channelIntervalText(channel));
            // A powerSupply of 1 is also what selects the permanent-power radio button in
            // showSingleChannel.
            if (channel.powerSupply == 1)
                text += QStringLiteral(" (High Power)");
            auto* item = new QTableWidgetItem(text);
            item->setData(RECORD_ROLE, p);
            item->setBackground(m_readBack->deviceDefinitions->categoryColour(channel.type));
            table->insertRow(table->rowCount());
            table->setItem(table->rowCount() - 1, 0, item);
        }
        table->setHorizontalHeaderLabels({QStringLiteral("Configured Channels (%1)").arg(table->rowCount())});
    }
    tablesReady = true;
}

QString w_YRLConfigurationUi::channelIntervalText(const InstrumentChannel& channel) const
{
    // The scope operator reaches the free function that this member's name hides.
    return ::channelIntervalText(m_intervalValues, channel);
}

QList<int> w_YRLConfigurationUi::selectedRecordPositions(const QTableWidget* table) const
{
    QList<int> positions;
    // One index per selected row, in the selection model's order, which is not sorted by row.
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        positions << table->item(index.row(), 0)->data(RECORD_ROLE).toInt();
    return positions;
}

void w_YRLConfigurationUi::clearTableSelections()
{
    // Guards the selection slots so that clearing a selection does not start showSelectedChannel
    // again.
    tablesReady = false;
    ui->tbl_AvailableChannels->clearSelection();
    ui->tbl_ConfiguredChannels->clearSelection();
    tablesReady = true;
}

// --- the panel ---

void w_YRLConfigurationUi::hideChannelPanes()
{
    // Everything is hidden first; showSelectedChannel then shows only the panes the selection
    // needs.
    for (QWidget* pane : {static_cast<QWidget*>(ui->lbl_MultipleChannelsSelected),
                          static_cast<QWidget*>(ui->frame_SelectedChannelInformationPane),
                          static_cast<QWidget*>(ui->frame_SelectedChannelMeasurementInterval),
                          static_cast<QWidget*>(ui->frame_ChanelSDI_Configuration),
                          static_cast<QWidget*>(ui->frame_ChannelOutputConversion),
                          static_cast<QWidget*>(ui->frame_ChanelConfiguration_Factor1),
                          static_cast<QWidget*>(ui->frame_ChanelConfiguration_Factor2),
                          static_cast<QWidget*>(ui->frame_ChanelConfiguration_Factor3),
                          static_cast<QWidget*>(ui->frame_ChanelConfiguration_Factor4),
                          static_cast<QWidget*>(ui->frame_ChanelConfiguration_AlarmHi),
                          static_cast<QWidget*>(ui->frame_ChanelConfiguration_AlarmLo),
                          static_cast<QWidget*>(ui->frame_DevicePowerConfiguration),
                          static_cast<QWidget*>(ui->frame_ChannelConfiguration_EditChannel),
                          static_cast<QWidget*>(ui->frame_ChannelConfiguration_AddChannel),
                          static_cast<QWidget*>(ui->frame_ChannelConfiguration_EditVirtualChannel),
                          static_cast<QWidget*>(ui->frame_ChannelConfiguration_RemoveChannel)})
        pane->hide();
}

void w_YRLConfigurationUi::sl_AvailableChannelsSelectionChanged()
{
    if (!tablesReady)
        return;
    showSelectedChannel(SOURCE_AVAILABLE);
    // Called directly so the panel is laid out again now that other panes are visible.
    resizeEvent(nullptr);
}

void w_YRLConfigurationUi::sl_ConfiguredChannelsSelectionChanged()
{
    if (!tablesReady)
        return;
    showSelectedChannel(SOURCE_CONFIGURED);
    resizeEvent(nullptr);
}

void w_YRLConfigurationUi::showSelectedChannel(int source)
{
    // Any other source leaves the panel as it was.
    if (source != SOURCE_AVAILABLE && source != SOURCE_CONFIGURED)
        return;
    hideChannelPanes();
    // Set before the other table's selection is cleared, so that table's slot returns at once.
    tablesReady = false;
    const bool available = source == SOURCE_AVAILABLE;
    ui->frame_ChannelConfiguration_AddChannel->setVisible(available);
    ui->frame_ChannelConfiguration_EditChannel->setVisible(!available);
    ui->frame_ChannelConfiguration_RemoveChannel->setVisible(!available);
    (available ? ui->tbl_ConfiguredChannels : ui->tbl_AvailableChannels)->clearSelection();
    const QList<int> positions = selectedRecordPositions(available ? ui->tbl_AvailableChannels
                                                                   : ui->tbl_ConfiguredChannels);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const QList<InstrumentChannel*>& records = available ? m_readBack->availableChannels
                                                             : m_instrument->deviceChannels;
        // Both are reset on each selection and set again only for a single channel. For an
        // available channel, currentChannel points into the read-back list.
        currentChannel = nullptr;
        conversionOptions = nullptr;
        // With nothing selected, the add, edit and remove frames just shown are hidden again.
        if (positions.isEmpty())
            hideChannelPanes();
        else if (positions.size() > 1)
            showMultipleChannels(source);
        else if (InstrumentChannel* channel = records.value(positions.first(), nullptr)) {
            currentChannel = channel;
            showSingleChannel(*channel, source);
        }
    }
    tablesReady = true;
}

void w_YRLConfigurationUi::showSingleChannel(const InstrumentChannel& channel, int source)
{
    // Cleared first because an available channel gets only its labels, so values from the previous
    // channel would otherwise remain.
    for (QLineEdit* entry : {ui->txt_ChannelFactor1, ui->txt_ChannelFactor2, ui->txt_ChannelFactor3,
                             ui->txt_ChannelFactor4})
        entry->clear();
    // SDI-12 channels show their bus fields and output conversions in place of the factor groups.
    if (channel.type == SDI12_CATEGORY_SDI12) {
        ui->frame_ChanelSDI_Configuration->show();
        showSdi12ChannelFields(channel);
        showOutputConversions(channel);
    } else {
        showFactorGroups(channel, source);
    }
    ui->frame_SelectedChannelMeasurementInterval->show();
    showAlarmGroups(channel, source);
    ui->frame_DevicePowerConfiguration->show();
    (channel.powerSupply == 1 ? ui->rdb_DevicePower_Permanent : ui->rdb_DevicePower_Measurement)->setChecked(true);
    ui->frame_SelectedChannelInformationPane->show();
    ui->lbl_SelectedChannelInformation->setText(
        INFORMATION_FORMAT.arg(channel.name, channel.model, channel.GetTypeString(), channel.auxText));
    // A configured channel shows its stored interval, and the virtual editor button only for a
    // virtual channel. An available channel gets the ten-minute default.
    if (source == SOURCE_CONFIGURED) {
        selectIntervalType(channel.measurementIntervalType);
        selectIntervalValue(channel.measurementIntervalType, int(channel.measurementInterval));
        ui->frame_ChannelConfiguration_EditVirtualChannel->setVisible(channel.type == CHANNEL_TYPE_VIRTUAL);
    } else {
        showDefaultInterval();
    }
}

void w_YRLConfigurationUi::showFactorGroups(const InstrumentChannel& channel, int source)
{
    const std::array<QFrame*, 4> groups{ui->frame_ChanelConfiguration_Factor1, ui->frame_ChanelConfiguration_Factor2,
                                        ui->frame_ChanelConfiguration_Factor3, ui->frame_ChanelConfiguration_Factor4};
    const std::array<QLabel*, 4> labels{ui->lbl_Factor1_Description, ui->lbl_Factor2_Description,
                                        ui->lbl_Factor3_Description, ui->lbl_Factor4_Description};
    const std::array<QLineEdit*, 4> entries{ui->txt_ChannelFactor1, ui->txt_ChannelFactor2, ui->txt_ChannelFactor3,
                                            ui->txt_ChannelFactor4};
    const std::array<float, 4> factors{channel.factor1, channel.factor2, channel.factor3, channel.factor4};
    for (size_t i = 0; i < groups.size(); ++i) {
        // Only the first numFactors groups are shown; for example, 2 shows groups 1 and 2. The
        // entries get values only for a configured channel.
        if (channel.numFactors < int(i) + 1)
            continue;
        groups[i]->show();
        labels[i]->setText(channel.pageTexts[i]);
        if (source == SOURCE_CONFIGURED)
            entries[i]->setText(factorText(factors[i]));
    }
}

void w_YRLConfigurationUi::showAlarmGroups(const InstrumentChannel& channel, int source)
{
    const bool configured = source == SOURCE_CONFIGURED;
    ui->frame_ChanelConfiguration_AlarmHi->show();
    // For an available channel the alarms are shown unchecked and empty.
    const bool high = configured && (channel.alarmEnabled & ALARM_HIGH);
    ui->chk_AlarmHiEnabled->setChecked(high);
    ui->txt_AlarmHiThreshold_High->setText(high ? factorText(channel.alarmHiThresholdHi) : QString());
    ui->txt_AlarmHiThreshold_Low->setText(high ? factorText(channel.alarmHiThresholdLo) : QString());
    // Below this firmware the low alarm frame stays hidden, as hideChannelPanes left it.
    if (firmwareNumber() < LOW_ALARM_FIRMWARE)
        return;
    ui->frame_ChanelConfiguration_AlarmLo->show();
    const bool low = configured && (channel.alarmEnabled & ALARM_LOW);
    ui->chk_AlarmLoEnabled->setChecked(low);
    ui->txt_AlarmLoThreshold_High->setText(low ? factorText(channel.alarmLoThresholdHi) : QString());
    ui->txt_AlarmLoThreshold_Low->setText(low ? factorText(channel.alarmLoThresholdLo) : QString());
}

// Several channels share only the interval frame and the add, edit and remove buttons; the
// per-channel panes are hidden.
void w_YRLConfigurationUi::showMultipleChannels(int source)
{
    const bool available = source == SOURCE_AVAILABLE;
    ui->lbl_MultipleChannelsSelected->show();
    ui->frame_SelectedChannelMeasurementInterval->show();
    ui->frame_SelectedChannelInformationPane->hide();
    ui->frame_ChanelConfiguration_AlarmHi->hide();
    ui->frame_ChanelConfiguration_AlarmLo->hide();
    ui->frame_DevicePowerConfiguration->hide();
    ui->frame_ChannelConfiguration_EditVirtualChannel->hide();
    ui->frame_ChannelConfiguration_AddChannel->setVisible(available);
    ui->frame_ChannelConfiguration_EditChannel->setVisible(!available);
    ui->frame_ChannelConfiguration_RemoveChannel->setVisible(!available);
    showDefaultInterval();
}

// A new channel, or several, start measuring every ten minutes.
void w_YRLConfigurationUi::showDefaultInterval()
{
    // Changing the type text fills the value list through
    // on_cmb_MeasurementIntervalType_currentIndexChanged, which picks the mode's default (30
    // minutes). The line after this then replaces it with ten minutes, so the order matters.
    selectIntervalType(MODE_NORMAL);
    ui->btn_ViewEditCustomSchedule->hide();
    ui->cmb_MeasurementIntervalValue->setCurrentText(NEW_CHANNEL_INTERVAL);
}

// --- interval lists ---

void w_YRLConfigurationUi::buildIntervalLists()
{
    // Entries have the form "value;;text", as used by fillComboBox and the getComboBoxEntry
    // helpers. Slot 0 holds mode 1, slot 1 mode 2 and slot 2 mode 3.
    m_intervalModes = QStringList{"0;;Disabled", "1;;Sub 1 Minute", "2;;Normal", "3;;Custom"};
    m_intervalValues[0] = QStringList{"1;;1 second",   "2;;2 seconds",  "3;;3 seconds",  "4;;4 seconds",
                           "5;;5 seconds",  "10;;10 seconds", "15;;15 seconds", "20;;20 seconds",
                           "25;;25 seconds", "30;;30 seconds", "35;;35 seconds", "40;;40 seconds",
                           "45;;45 seconds", "50;;50 seconds", "55;;55 seconds", "60;;60 seconds"};
    // Values are in seconds, for example "600;;10 minutes".
    m_intervalValues[1] = QStringList{"60;;1 minute",    "120;;2 minutes",  "180;;3 minutes",  "240;;4 minutes",
                           "300;;5 minutes",  "600;;10 minutes", "900;;15 minutes", "1200;;20 minutes",
                           "1500;;25 minutes", "1800;;30 minutes", "2100;;35 minutes", "2400;;40 minutes",
                           "2700;;45 minutes", "3000;;50 minutes", "3300;;55 minutes", "3600;;60 minutes"};
    m_intervalValues[2] = QStringList{"0;;Custom Schedule 1", "1;;Custom Schedule 2", "2;;Custom Schedule 3"};
    // The text each mode selects when the user switches to it, for modes 1 to 3 in turn.
    m_intervalDefaults = {QStringLiteral("30 seconds"), QStringLiteral("30 minutes"),
                          QStringLiteral("Custom Schedule 1")};
}

void w_YRLConfigurationUi::buildPollingIntervalList()
{
    // The values are codes, not seconds: code 4 is 5 seconds and code 8 is 30 seconds. The code is
    // what goes above POLLING_SHIFT in subType.
    m_pollingIntervals = QStringList{"0;;Continuous", "1;;1 second",   "2;;2 seconds",  "3;;3 seconds", "4;;5 seconds",
                          "5;;10 seconds", "6;;15 seconds", "7;;20 seconds", "8;;30 seconds"};
    fillComboBox(ui->cmb_ChannelSDI_MaximumPollingInterval, &m_pollingIntervals);
}

const QStringList* w_YRLConfigurationUi::intervalValueList(int mode) const
{
    // For example, mode 2 gives m_intervalValues[1].
    if (mode < 1 || mode > int(m_intervalValues.size()))
        return nullptr;
    return &m_intervalValues.at(size_t(mode - 1));
}

void w_YRLConfigurationUi::on_cmb_MeasurementIntervalType_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    const int mode = intervalModeFromCombo();
    if (mode >= 0)
        fillIntervalValues(mode);
    resizeEvent(nullptr);
}

void w_YRLConfigurationUi::fillIntervalValues(int mode)
{
    ui->btn_ViewEditCustomSchedule->setVisible(mode == MODE_CUSTOM);
    const QStringList* values = intervalValueList(mode);
    fillComboBox(ui->cmb_MeasurementIntervalValue, values);
    // Mode 0 has no list, so nothing is selected.
    if (!values)
        return;
    const QString& defaultText = m_intervalDefaults.at(size_t(mode - 1));
    // For example, mode 2's default "30 minutes" looks up 1800, which selectIntervalValue turns
    // back into text.
    const int value = getComboBoxEntryValue(values, defaultText, -1);
    if (value >= 0)
        selectIntervalValue(mode, value);
}

void w_YRLConfigurationUi::selectIntervalType(int mode)
{
    ui->cmb_MeasurementIntervalType->setCurrentText(getComboBoxEntryText(&m_intervalModes, mode, UNKNOWN_TEXT));
}

void w_YRLConfigurationUi::selectIntervalValue(int mode, int value)
{
    ui->btn_ViewEditCustomSchedule->setVisible(mode == MODE_CUSTOM);
    ui->cmb_MeasurementIntervalValue->setCurrentText(getComboBoxEntryText(intervalValueList(mode), value,
                                                                          UNKNOWN_TEXT));
}

int w_YRLConfigurationUi::intervalModeFromCombo() const
{
    return getComboBoxEntryValue(&m_intervalModes, ui->cmb_MeasurementIntervalType->currentText(), -1);
}

int w_YRLConfigurationUi::intervalValueFromCombo(int mode) const
{
    // Disabled reads as 0. Unmatched text in any other mode also falls back to 0.
    if (mode == MODE_DISABLED)
        return 0;
    return getComboBoxEntryValue(intervalValueList(mode), ui->cmb_MeasurementIntervalValue->currentText(), 0);
}

// --- SDI-12 fields ---

void w_YRLConfigurationUi::showSdi12ChannelFields(const InstrumentChannel& channel)
{
    // A character that is not an SDI-12 address is shown as "0".
    ui->txt_ChannelSDIAddress->setText(isSdi12Address(channel.phyChan) ? QString(QChar(channel.phyChan))
                                                                       : QStringLiteral("0"));
    switch (channel.subType & MEASUREMENT_TYPE_BITS) {
    case SDI12_MEASUREMENT_RESULT:
        ui->rdb_SDI_optRes->setChecked(true);
        break;
    case SDI12_MEASUREMENT_CONCURRENT:
        ui->rdb_SDI_optConcurrent->setChecked(true);
        break;
    default:
        ui->rdb_SDI_optStandard->setChecked(true);
        break;
    }
    ui->cmb_ChannelSDI_MaximumPollingInterval->setCurrentText(
        getComboBoxEntryText(&m_pollingIntervals, channel.subType >> POLLING_SHIFT, UNKNOWN_TEXT));
    // Stored as ASCII digits: '3' (51) minus '0' (48) shows 3.
    ui->txt_ChannelSDI_Measurement->setText(QString::number(int(channel.deviceChan) - '0'));
    ui->txt_ChannelSDI_Result->setText(QString::number(int(channel.resultNumber) - '0'));
}

YrlSdi12ChannelFields w_YRLConfigurationUi::readSdi12ChannelFields() const
{
    YrlSdi12ChannelFields fields;
    const QString address = ui->txt_ChannelSDIAddress->text();
    if (!address.isEmpty())
        fields.phyChan = address.at(0).unicode() < 256 ? quint8(address.at(0).unicode()) : 0;
    int type = SDI12_MEASUREMENT_STANDARD;
    if (ui->rdb_SDI_optRes->isChecked())
        type = SDI12_MEASUREMENT_RESULT;
    else if (ui->rdb_SDI_optConcurrent->isChecked())
        type = SDI12_MEASUREMENT_CONCURRENT;
    const int polling = getComboBoxEntryValue(&m_pollingIntervals,
                                              ui->cmb_ChannelSDI_MaximumPollingInterval->currentText(), -1);
    // For example, polling "5 seconds" gives code 4, so 32 is OR'd onto the type bits.
    fields.subType = quint8((type & MEASUREMENT_TYPE_BITS) | (polling << POLLING_SHIFT));
    fields.deviceChan = digitCharacter(ui->txt_ChannelSDI_Measurement->text());
    fields.resultNumber = digitCharacter(ui->txt_ChannelSDI_Result->text());
    return fields;
}

// --- output conversions ---

void w_YRLConfigurationUi::showOutputConversions(const InstrumentChannel& channel)
{
    // The device's index in the definitions, together with the measurement and result characters,
    // keys the database lookup.
    const int sensor = m_readBack->deviceDefinitions->indexForDeviceId(channel.deviceID);
    conversionOptions = m_database->findConversionOptions(quint16(sensor), char(channel.deviceChan),
                                                          char(channel.resultNumber));
    // With no options the frame stays hidden, and conversionOptions keeps what the lookup
    // returned.
    if (!conversionOptions || conversionOptions->isEmpty())
        return;
    ui->frame_ChannelOutputConversion->show();
    QComboBox* combo = ui->cmb_ChannelOutputConversion;
    combo->clear();
    for (const sdi12OutputConversion& option : *conversionOptions)
        combo->addItem(option.displayName);
    // Set to -1 first, so nothing is shown selected unless an option number equals the channel's
    // factor4.
    combo->setCurrentIndex(-1);
    for (int i = 0; i < conversionOptions->size(); ++i) {
        if (float(conversionOptions->at(i).optionNumber) == channel.factor4) {
            combo->setCurrentIndex(i);
            break;
        }
    }
}

void w_YRLConfigurationUi::on_cmb_ChannelOutputConversion_currentIndexChanged(int index)
{
    if (!conversionOptions)
        return;
    // The edit button is shown only for an option marked userEditable == 1.
    const bool editable = index >= 0 && index < conversionOptions->size()
                          && conversionOptions->at(index).userEditable == 1;
    ui->btn_EditChannelConversion->setVisible(editable);
}

void w_YRLConfigurationUi::on_btn_EditChannelConversion_clicked()
{
    int conversionIndex = -1;
    bool found = false;
    const int index = ui->cmb_ChannelOutputConversion->currentIndex();
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (conversionOptions && index > 0 && index < conversionOptions->size())
            conversionIndex = m_readBack->deviceDefinitions->deviceIdForFunction(
                conversionOptions->at(index).functionIndex);
        // Found only when the option's function maps to a device id and the edited record has a
        // conversion object with that id.
        found = conversionIndex >= 0 && m_edited->findConversionObject(quint16(conversionIndex)) >= 0;
    }
    // An option that maps to no conversion object has no script to edit.
    if (!found) {
        prompt::information(this, OUTPUT_CONVERSION_TITLE, NO_SCRIPT_TEXT);
        return;
    }
    prompt::execAndDelete(new w_YRLVirtualChannelEditor(this, m_instrument, nullptr, conversionIndex, true));
}

// --- custom schedules ---

// The schedules are edited in the read-back record, from which the channel
// write sends them.
void w_YRLConfigurationUi::on_btn_ViewEditCustomSchedule_clicked()
{
    // The schedule is edited in a clone outside the lock, since the dialog is modal, and copied
    // back only when it is accepted.
    std::unique_ptr<CustomSchedule> copy;
    const int schedule = getComboBoxEntryValue(intervalValueList(MODE_CUSTOM),
                                               ui->cmb_MeasurementIntervalValue->currentText(), -1);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (schedule >= 0 && schedule < int(m_readBack->customSchedules.size()))
            copy.reset(m_readBack->customSchedules.at(size_t(schedule)).clone());
    }
    if (!copy)
        return;
    // Checks that this page still exists after the modal dialog returns.
    QPointer<w_YRLConfigurationUi> self(this);
    const int result = prompt::execAndDelete(new w_CustomScheduleEditor(this, copy.get(), false));
    if (!self || result != QDialog::Accepted)
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Written into the read-back record, which the channel write sends.
        m_readBack->customSchedules.at(size_t(schedule)).copyValuesFrom(*copy);
    }
    showChannelsModified();
}

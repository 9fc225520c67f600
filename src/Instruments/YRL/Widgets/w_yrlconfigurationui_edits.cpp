// Channel edits and the channel save: every edit changes the working list
// only, and leaves the status strip in its modified state until the save
// sends the list (request 0) or the undo reloads it.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Widgets/sdi12channellist.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "Instruments/SDI12Logger/Widgets/w_sdidevicechannelselector.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"
#include "Instruments/YRL/Comms/yrlentrychecks.h"
#include "Instruments/YRL/Widgets/w_yrlvirtualchanneleditor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPointer>

#include <cmath>

namespace {

// Edits a working copy of the station's channel list (deviceChannels) while the station's own list
// (channels) stays as read, under the instrument's data mutex. The add, edit and remove handlers
// take the selected table rows and change the working channels under that lock, then refill the
// tables and mark the strip modified. Before a single channel takes the panel's values, the alarm
// threshold entries are checked. The save rejects duplicate names, writes the configuration file,
// may offer to turn configuration mode off, then resets the read-back lists and queues the
// write-channels request. Undo rebuilds the working list from the station's list.
constexpr quint8 ALARM_HIGH = 0x01;
constexpr quint8 ALARM_LOW = 0x02;
constexpr int LOW_ALARM_FIRMWARE = 223;
// From this firmware the station takes concurrent measurements beside
// others of the same sensor.
constexpr int CONCURRENT_MEASUREMENTS_FIRMWARE = 243;
// Characters of an output option's display name that are kept before the underscore and the
// channel character are appended.
constexpr int NAME_KEPT = 26;
// The one action number that sl_Action answers; any other number is ignored.
constexpr int ACTION_SEND_CHANNELS = 1;
const QString DUPLICATE_NAMES_TITLE = QStringLiteral("Duplicate Channel Names");
const QString DUPLICATE_NAMES_BEFORE_SAVE = QStringLiteral(
    "Duplicate channel names have been detected. CSV files with duplicate channel names will not be readable by "
    "software. Please correct duplicate channel names before updating configuration.");

float entryValue(const QLineEdit* entry)
{
    // Text that does not parse as a locale number yields NaN rather than zero, so a blank factor
    // entry is stored as NaN.
    return GetFloatFromLocaleStringOrDefault(entry->text(), GetNaN());
}

// A threshold entry of an enabled alarm; the entries were checked before.
float thresholdValue(const QLineEdit* entry)
{
    float value = GetNaN();
    // If the text does not parse, value keeps NaN; alarmEntriesUsable rejects such text before a
    // single-channel add or edit applies the panel.
    readAlarmThresholdText(entry->text(), &value);
    return value;
}

bool sameThreshold(float a, float b)
{
    // NaN never compares equal to itself, so two unset thresholds are matched separately: NaN
    // against NaN counts as the same here, and NaN against 5.0 does not.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The thresholds of an alarm that is off mean nothing.
bool sameChannelAlarms(const InstrumentChannel& a, const InstrumentChannel& b)
{
    if (a.alarmEnabled != b.alarmEnabled)
        return false;
    // The enabled bits already match at this point, so an alarm that is off counts as equal
    // whatever its thresholds hold; only an enabled alarm has its two thresholds compared.
    const bool high = (a.alarmEnabled & ALARM_HIGH) == 0
                      || (sameThreshold(a.alarmHiThresholdHi, b.alarmHiThresholdHi)
                          && sameThreshold(a.alarmHiThresholdLo, b.alarmHiThresholdLo));
    const bool low = (a.alarmEnabled & ALARM_LOW) == 0
                     || (sameThreshold(a.alarmLoThresholdHi, b.alarmLoThresholdHi)
                         && sameThreshold(a.alarmLoThresholdLo, b.alarmLoThresholdLo));
    return high && low;
}

const QString ALARMS_TITLE = QStringLiteral("Channel Alarms");
const QString THRESHOLD_PROBLEM = QStringLiteral(
    "The %1 alarm's %2 threshold \"%3\" is not a number. Please correct it and try again.");

} // namespace

// --- working list ---

void w_YRLConfigurationUi::reloadWorkingChannels()
{
    {
        // The rebuild and the reset of currentChannel happen under one lock, so no other user of
        // the mutex sees the list halfway through.
        QMutexLocker locker(m_instrument->dataMutex());
        reloadWorkingChannelList(m_instrument->channels, m_instrument->deviceChannels);
        // The channel the panel showed is gone.
        currentChannel = nullptr;
    }
    hideChannelPanes();
}

void w_YRLConfigurationUi::removeUnconfiguredChannels()
{
    QMutexLocker locker(m_instrument->dataMutex());
    // The panel's channel is dropped when it is an unconfigured working channel, so that it does
    // not point at a slot that is about to be removed.
    if (currentChannel && m_instrument->deviceChannels.contains(currentChannel)
        && currentChannel->type == CHANNEL_TYPE_NONE)
        currentChannel = nullptr;
    removeUnconfiguredChannelSlots(m_instrument->deviceChannels, m_instrument->channels.size());
}

void w_YRLConfigurationUi::adjustSdi12MeasurementTypes()
{
    ::adjustSdi12MeasurementTypes(m_instrument->deviceChannels);
}

void w_YRLConfigurationUi::redisplay(bool refillAvailable)
{
    hideChannelPanes();
    clearTableSelections();
    // The configured table is always refilled, but the available table only when the caller asks,
    // as after an add; an edit passes false.
    fillConfiguredChannels();
    if (refillAvailable)
        fillAvailableChannels();
    showChannelsModified();
}

// --- the panel into a channel; the caller holds the data lock ---

void w_YRLConfigurationUi::applyIntervalFromCombos(InstrumentChannel& channel) const
{
    // The mode is read once and handed to intervalValueFromCombo, so the value is read for that
    // same mode.
    const int mode = intervalModeFromCombo();
    channel.measurementIntervalType = quint8(mode);
    channel.measurementInterval = quint32(intervalValueFromCombo(mode));
}

void w_YRLConfigurationUi::applyFactorsFromPanel(InstrumentChannel& channel) const
{
    channel.factor1 = entryValue(ui->txt_ChannelFactor1);
    channel.factor2 = entryValue(ui->txt_ChannelFactor2);
    channel.factor3 = entryValue(ui->txt_ChannelFactor3);
    channel.factor4 = entryValue(ui->txt_ChannelFactor4);
}

void w_YRLConfigurationUi::applyAlarmsFromPanel(InstrumentChannel& channel) const
{
    // The bits are cleared first so that an unchecked box drops its bit, and the thresholds of a
    // disabled alarm are stored as NaN.
    channel.alarmEnabled = 0;
    const bool high = ui->chk_AlarmHiEnabled->isChecked();
    if (high)
        channel.alarmEnabled |= ALARM_HIGH;
    channel.alarmHiThresholdHi = high ? thresholdValue(ui->txt_AlarmHiThreshold_High) : GetNaN();
    channel.alarmHiThresholdLo = high ? thresholdValue(ui->txt_AlarmHiThreshold_Low) : GetNaN();
    // On firmware before 223 the low-alarm bit and thresholds are left as the channel already had
    // them.
    if (firmwareNumber() < LOW_ALARM_FIRMWARE)
        return;
    const bool low = ui->chk_AlarmLoEnabled->isChecked();
    if (low)
        channel.alarmEnabled |= ALARM_LOW;
    channel.alarmLoThresholdHi = low ? thresholdValue(ui->txt_AlarmLoThreshold_High) : GetNaN();
    channel.alarmLoThresholdLo = low ? thresholdValue(ui->txt_AlarmLoThreshold_Low) : GetNaN();
}

QString w_YRLConfigurationUi::alarmEntryProblem() const
{
    struct ThresholdEntry
    {
        const QCheckBox* enabled;
        const QLineEdit* entry;
        const char* alarm;
        const char* threshold;
    };
    // The order decides which problem is reported when several entries are bad. Note that the low
    // alarm's Activate threshold is its _Low entry.
    const ThresholdEntry entries[] = {
        {ui->chk_AlarmHiEnabled, ui->txt_AlarmHiThreshold_High, "high", "Activate"},
        {ui->chk_AlarmHiEnabled, ui->txt_AlarmHiThreshold_Low, "high", "Deactivate"},
        {ui->chk_AlarmLoEnabled, ui->txt_AlarmLoThreshold_Low, "low", "Activate"},
        {ui->chk_AlarmLoEnabled, ui->txt_AlarmLoThreshold_High, "low", "Deactivate"}};
    const bool lowAlarm = firmwareNumber() >= LOW_ALARM_FIRMWARE;
    for (const ThresholdEntry& e : entries) {
        float value = 0;
        // An entry is passed over when its alarm is off, when it belongs to the low alarm on
        // firmware without low alarms, or when its text parses. The first entry that is left is
        // reported; for example, "abc" in an enabled high alarm's high entry gives the
        // high/Activate message.
        if (!e.enabled->isChecked() || (e.enabled == ui->chk_AlarmLoEnabled && !lowAlarm)
            || readAlarmThresholdText(e.entry->text(), &value))
            continue;
        return THRESHOLD_PROBLEM.arg(QLatin1String(e.alarm), QLatin1String(e.threshold), e.entry->text());
    }
    return QString();
}

// Whether a configured working channel's alarms differ from the station's
// channel at its place. The caller holds the data lock.
bool w_YRLConfigurationUi::channelAlarmsEdited() const
{
    const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
    for (int i = 0; i < working.size(); ++i) {
        const InstrumentChannel* channel = working.at(i);
        // Working and station channels are paired by index, and value() gives null past the end of
        // the station list.
        const InstrumentChannel* station = m_instrument->channels.value(i, nullptr);
        if (channel->type == CHANNEL_TYPE_NONE)
            continue;
        // Where no configured station channel sits at that place, any enabled alarm counts as an
        // edit.
        if (!station || station->type == CHANNEL_TYPE_NONE) {
            if (channel->alarmEnabled != 0)
                return true;
            continue;
        }
        if (!sameChannelAlarms(*channel, *station))
            return true;
    }
    return false;
}

// An alarm whose threshold is not a number is never stored: the user is
// told which entry to correct, and the channel stays as it was.
bool w_YRLConfigurationUi::alarmEntriesUsable()
{
    const QString problem = alarmEntryProblem();
    if (problem.isEmpty())
        return true;
    // The message goes out through the signal, and the caller returns without touching any
    // channel.
    emit sig_ConfigurationUpdateBox(ALARMS_TITLE, problem);
    return false;
}

void w_YRLConfigurationUi::applyPanelToSingleChannel(InstrumentChannel& channel, bool adding)
{
    applyIntervalFromCombos(channel);
    // SDI-12 channels take their bus fields from the panel, and every other type takes the four
    // factors.
    if (channel.type == SDI12_CATEGORY_SDI12) {
        const YrlSdi12ChannelFields fields = readSdi12ChannelFields();
        channel.subType = fields.subType;
        channel.phyChan = fields.phyChan;
        channel.deviceChan = fields.deviceChan;
        channel.resultNumber = fields.resultNumber;
        // A channel being added skips the output conversion, so factor4 keeps the value from the
        // cloned record.
        if (!adding)
            applyOutputConversion(channel);
    } else {
        applyFactorsFromPanel(channel);
    }
    applyAlarmsFromPanel(channel);
    fixDigitalSubType(channel);
    // The permanent-power radio button maps to 1, and anything else maps to 0.
    channel.powerSupply = ui->rdb_DevicePower_Permanent->isChecked() ? 1 : 0;
}

// The chosen option is kept in factor 4; an option whose conversion object
// is still empty falls back to the first option.
void w_YRLConfigurationUi::applyOutputConversion(InstrumentChannel& channel)
{
    const int index = ui->cmb_ChannelOutputConversion->currentIndex();
    // A hidden conversion frame, a missing option list or an out-of-range index clears the
    // conversion by storing NaN in factor4.
    if (ui->frame_ChannelOutputConversion->isHidden() || !conversionOptions || index < 0
        || index >= conversionOptions->size()) {
        channel.factor4 = GetNaN();
        return;
    }
    // The option's function index is mapped to a device id, and that id is used to find the
    // conversion object in the edited configuration.
    const int conversionIndex = m_readBack->deviceDefinitions->deviceIdForFunction(
        conversionOptions->at(index).functionIndex);
    const ConversionObject* object = m_edited->conversionObjectAt(m_edited->findConversionObject(
        quint16(conversionIndex)));
    // When no such object exists, the channel is left as it was, including factor4.
    if (!object)
        return;
    // If the object holds no items, option 0 is used instead of the selected one; for example, a
    // selection of 3 then stores option 0's number, name and unit.
    const sdi12OutputConversion& option = conversionOptions->at(object->itemCount() >= 1 ? index : 0);
    channel.factor4 = float(option.optionNumber);
    // The name is the first 26 characters of the display name, then an underscore, then the
    // character whose code is phyChan.
    channel.name = option.displayName.left(NAME_KEPT) + QStringLiteral("_") + QChar(channel.phyChan);
    channel.unit = option.unit;
}

// --- add, edit, remove ---

// The caller holds the data lock. False when no free slot is left.
bool w_YRLConfigurationUi::addAvailableChannel(int availablePosition, bool single)
{
    QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
    const int slot = getFirstUnusedChannelIndex(&working);
    const InstrumentChannel* record = m_readBack->availableChannels.value(availablePosition, nullptr);
    // A full list returns false, which ends the caller's loop even when this position has no
    // record.
    if (slot < 0)
        return false;
    // A position with no record is skipped, and the caller goes on to the next one.
    if (!record)
        return true;
    InstrumentChannel* channel = record->clone();
    // The slot's old channel is deleted and the clone takes its place in the working list.
    delete working.at(slot);
    working[slot] = channel;
    if (single) {
        applyPanelToSingleChannel(*channel, true);
        return true;
    }
    // When several records are added together, they share only the panel's interval; the factors
    // and the high alarm are cleared instead of copied from the record.
    applyIntervalFromCombos(*channel);
    channel->factor1 = channel->factor2 = channel->factor3 = channel->factor4 = GetNaN();
    channel->alarmEnabled = 0;
    channel->alarmHiThresholdHi = channel->alarmHiThresholdLo = GetNaN();
    fixDigitalSubType(*channel);
    return true;
}

void w_YRLConfigurationUi::on_btn_AddChannel_clicked()
{
    const QList<int> positions = selectedRecordPositions(ui->tbl_AvailableChannels);
    // The thresholds are checked only for a single add, because only that path applies the alarm
    // entries.
    if (positions.size() == 1 && !alarmEntriesUsable())
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        for (int position : positions) {
            if (!addAvailableChannel(position, positions.size() == 1))
                break;
        }
        // The panel's channel is cleared because slots may have been replaced.
        currentChannel = nullptr;
    }
    redisplay(true);
}

void w_YRLConfigurationUi::forSelectedWorkingChannels(const std::function<void(InstrumentChannel&, int)>& change)
{
    const QList<int> positions = selectedRecordPositions(ui->tbl_ConfiguredChannels);
    QMutexLocker locker(m_instrument->dataMutex());
    // The positions index the working list, and any position past its end is skipped. The
    // selection count is passed on so that the change can tell one edit from a batch.
    for (int position : positions) {
        if (InstrumentChannel* channel = m_instrument->deviceChannels.value(position, nullptr))
            change(*channel, positions.size());
    }
}

void w_YRLConfigurationUi::on_btn_EditChannel_clicked()
{
    if (selectedRecordPositions(ui->tbl_ConfiguredChannels).size() == 1 && !alarmEntriesUsable())
        return;
    // A single selection takes the whole panel. A batch takes only the interval, and each channel
    // keeps its other settings.
    forSelectedWorkingChannels([this](InstrumentChannel& channel, int selected) {
        if (selected == 1) {
            applyPanelToSingleChannel(channel, false);
        } else {
            applyIntervalFromCombos(channel);
            fixDigitalSubType(channel);
        }
    });
    redisplay(false);
}

void w_YRLConfigurationUi::on_btn_RemoveChannel_clicked()
{
    forSelectedWorkingChannels([](InstrumentChannel& channel, int) {
        // Marking the channel unconfigured lets removeUnconfiguredChannels drop the slot
        // afterwards, under a lock of its own.
        channel.type = CHANNEL_TYPE_NONE;
        clearSdi12ChannelSettings(channel);
    });
    removeUnconfiguredChannels();
    hideChannelPanes();
    clearTableSelections();
    // Both tables are refilled because the removed channels' records can be offered again.
    fillAvailableChannels();
    fillConfiguredChannels();
    showChannelsModified();
}

// --- order and names ---

void w_YRLConfigurationUi::moveConfiguredChannel(int offset)
{
    const QList<int> positions = selectedRecordPositions(ui->tbl_ConfiguredChannels);
    if (positions.size() != 1)
        return;
    const int position = positions.first();
    const int neighbour = position + offset;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
        // The swap happens only within range and only with a configured neighbour, so a channel
        // never moves into an unconfigured slot.
        if (neighbour >= 0 && neighbour < working.size() && position < working.size()
            && working.at(neighbour)->type != CHANNEL_TYPE_NONE)
            working.swapItemsAt(position, neighbour);
    }
    fillConfiguredChannels();
    showChannelsModified();
    // Configured rows are numbered in list order, so the row is the position.
    QSignalBlocker blocker(ui->tbl_ConfiguredChannels);
    // The blocker keeps this selection from firing the table's signals. The neighbour row is
    // selected even when the swap was refused.
    ui->tbl_ConfiguredChannels->selectRow(neighbour);
}

void w_YRLConfigurationUi::on_btn_MoveConfiguredChannelDown_clicked()
{
    moveConfiguredChannel(1);
}

void w_YRLConfigurationUi::on_btn_MoveConfiguredChannelUp_clicked()
{
    moveConfiguredChannel(-1);
}

void w_YRLConfigurationUi::on_btn_EditConfiguredChannelName_clicked()
{
    const QList<int> positions = selectedRecordPositions(ui->tbl_ConfiguredChannels);
    // The tables are refreshed only when the rename went through.
    if (positions.size() != 1
        || !renameWorkingChannel(this, m_instrument, positions.first(), m_readBack->deviceDefinitions))
        return;
    fillConfiguredChannels();
    showChannelsModified();
}

// --- SDI-12 and virtual channels ---

void w_YRLConfigurationUi::addSDI12Channel(QString Name, QString Unit, uchar address, uchar type,
                                           uchar measurementNumber, uchar resultNumber, uint DeviceID)
{
    // A channel with the same address, measurement number and result number as one already
    // configured is not added a second time.
    if (isSdi12ChannelConfigured(m_instrument, address, measurementNumber, resultNumber))
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // DeviceID arrives as a definition index and is turned into the device id that is stored
        // in the channel.
        const quint16 deviceId = quint16(m_readBack->deviceDefinitions->deviceIdForIndex(int(DeviceID)));
        addSdi12BusChannel(m_instrument->deviceChannels,
                           {Name, Unit, address, type, measurementNumber, resultNumber, deviceId});
    }
    redisplay(true);
}

void w_YRLConfigurationUi::on_btn_EditVirtualChannel_clicked()
{
    InstrumentChannel* channel = currentChannel;
    if (!channel)
        return;
    // The dialog runs modally, and the QPointer detects this widget being destroyed while it ran.
    QPointer<w_YRLConfigurationUi> self(this);
    const int result = prompt::execAndDelete(new w_YRLVirtualChannelEditor(this, m_instrument, channel, 0, true));
    if (!self || result != QDialog::Accepted)
        return;
    QMutexLocker locker(m_instrument->dataMutex());
    // The channel may have left the working list while the dialog was open, for example through a
    // reload, so it is checked before use.
    if (!m_instrument->deviceChannels.contains(channel))
        return;
    const QString text = channel->model + QStringLiteral(" - ") + channel->name + QStringLiteral(" (")
                         + channelIntervalText(*channel) + QStringLiteral(")");
    // Every row showing a channel with the same device id and device channel gets the new text,
    // not only the current row.
    for (int row = 0; row < ui->tbl_ConfiguredChannels->rowCount(); ++row) {
        QTableWidgetItem* item = ui->tbl_ConfiguredChannels->item(row, 0);
        const InstrumentChannel* shown = m_instrument->deviceChannels.value(item->data(Qt::UserRole).toInt(), nullptr);
        if (shown && shown->deviceID == channel->deviceID && shown->deviceChan == channel->deviceChan)
            item->setText(text);
    }
}

// --- undo and save ---

void w_YRLConfigurationUi::on_btn_UndoChannelConfigurationChanges_clicked()
{
    hideChannelPanes();
    clearTableSelections();
    // The working list is rebuilt before both tables are refilled, so the tables show the
    // station's channels.
    reloadWorkingChannels();
    fillConfiguredChannels();
    fillAvailableChannels();
    showChannelsUpToDate();
}

// The cache is written before anything is sent, so that the next load's
// comparison sees what was meant. With configuration mode on, the user may
// have it turned off first; the channels go either way.
void w_YRLConfigurationUi::on_btn_SaveChannelConfiguration_clicked()
{
    quint8 modeState = 0;
    bool duplicates = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The duplicate check, the SDI-12 adjustment and the mode-state read share one lock, so
        // they all see the same list.
        duplicates = hasDuplicateChannelNames(m_instrument->deviceChannels);
        if (!duplicates) {
            // On firmware before 243 the SDI-12 measurement types are adjusted before the list is
            // sent.
            if (firmwareNumber() < CONCURRENT_MEASUREMENTS_FIRMWARE)
                adjustSdi12MeasurementTypes();
            modeState = m_readBack->sdi12ModeState;
        }
    }
    if (duplicates) {
        prompt::information(this, DUPLICATE_NAMES_TITLE, DUPLICATE_NAMES_BEFORE_SAVE);
        return;
    }
    m_edited->writeConfigurationFile(true);
    const auto turnOff = [this] {
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // The request is set under the lock before the mode request is queued, and then the
            // configuration tabs are disabled.
            m_readBack->sdi12ModeRequest = 0;
        }
        queueRequest(YRL_REQUEST_CONFIGURATION_MODE);
        ui->tabCtrl_Configuration->setEnabled(false);
    };
    // The offer is made only when the station reports configuration mode on; a false answer ends
    // the save without sending.
    if (modeState != 0 && !offerConfigurationModeOff(this, turnOff))
        return;
    sendChannels();
}

void w_YRLConfigurationUi::sendChannels()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Both read-back lists are reset under the lock before the write request is queued.
        m_readBack->resetChannelList();
        m_readBack->resetInstrumentChannels(true);
    }
    // The channel frame is disabled while the write is pending, which stops further edits.
    ui->frame_ChannelConfiguration_Channels->setEnabled(false);
    queueRequest(YRL_REQUEST_WRITE_CHANNELS);
    showChannelsUpdating();
}

void w_YRLConfigurationUi::sl_Action(int Action, QString Message)
{
    Q_UNUSED(Message)
    if (Action != ACTION_SEND_CHANNELS)
        return;
    // The channel tab is brought to the front before the send, so its updating status is on
    // screen.
    ui->tabCtrl_Configuration->setCurrentWidget(ui->tab_ChannelSetup);
    sendChannels();
}

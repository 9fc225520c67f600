/*
 * Helpers over the instrument's channel lists: the text of a channel's measurement interval,
 * checks and adjustments of the channels, copying read-back channels into the working list, and
 * renaming one channel through a dialog. The working list owns its InstrumentChannel objects, so
 * replacing or removing an entry deletes the old one.
 */
#include "Instruments/SDI12Logger/Widgets/sdi12channellist.h"

#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"

#include "Widgets/w_channelnameeditor.h"

#include <QMutexLocker>
#include <QPointer>
#include <QSet>

namespace {

const QString DISABLED_TEXT = QStringLiteral("Disabled");
constexpr quint8 MEASUREMENT_TYPE_BITS = 0x07;
constexpr quint8 DIGITAL_LOW_CHANNELS = 10;

} // namespace

QString channelIntervalText(const Sdi12IntervalModeEntries& modeEntries, const InstrumentChannel& channel)
{
    // The mode is one-based: mode 2 looks the interval up in modeEntries[1], and mode 0 or any
    // mode past the end reads "Disabled".
    const int mode = channel.measurementIntervalType;
    if (mode < 1 || mode > int(modeEntries.size()))
        return DISABLED_TEXT;
    return getComboBoxEntryText(&modeEntries.at(size_t(mode - 1)), int(channel.measurementInterval), DISABLED_TEXT);
}

bool hasDuplicateChannelNames(const QList<InstrumentChannel*>& channels)
{
    // Only channels whose type is not CHANNEL_TYPE_NONE are checked, but each one is compared with
    // every other slot by trimmed name; for example, "Temp " and "Temp" count as the same name.
    for (int i = 0; i < channels.size(); ++i) {
        if (channels.at(i)->type == CHANNEL_TYPE_NONE)
            continue;
        const QString name = channels.at(i)->name.trimmed();
        for (int j = 0; j < channels.size(); ++j) {
            if (j != i && channels.at(j)->name.trimmed() == name)
                return true;
        }
    }
    return false;
}

void adjustSdi12MeasurementTypes(const QList<InstrumentChannel*>& channels)
{
    QSet<quint8> addresses;
    // Collects each phyChan that has a concurrent SDI-12 channel and another SDI-12 channel on the
    // same phyChan with a different deviceChan. For example, a concurrent deviceChan 1 and
    // deviceChan 2, both on phyChan 3, collect 3.
    for (const InstrumentChannel* concurrent : channels) {
        if (concurrent->type != SDI12_CATEGORY_SDI12
            || (concurrent->subType & MEASUREMENT_TYPE_BITS) != SDI12_MEASUREMENT_CONCURRENT)
            continue;
        for (const InstrumentChannel* other : channels) {
            if (other != concurrent && other->type == SDI12_CATEGORY_SDI12 && other->phyChan == concurrent->phyChan
                && other->deviceChan != concurrent->deviceChan)
                addresses.insert(concurrent->phyChan);
        }
    }
    // Every SDI-12 channel on a collected phyChan gets the standard measurement type; the other
    // bits of subType are kept.
    for (InstrumentChannel* channel : channels) {
        if (channel->type == SDI12_CATEGORY_SDI12 && addresses.contains(channel->phyChan))
            channel->subType = quint8((channel->subType & ~MEASUREMENT_TYPE_BITS) | SDI12_MEASUREMENT_STANDARD);
    }
}

void reloadWorkingChannelList(const QList<InstrumentChannel*>& readBack, QList<InstrumentChannel*>& working)
{
    // Old working entries are deleted as their clones replace them; working entries beyond the
    // size of readBack are left as they are.
    for (int i = 0; i < readBack.size(); ++i) {
        InstrumentChannel* copy = readBack.at(i)->clone();
        if (i < working.size()) {
            delete working.at(i);
            working[i] = copy;
        } else {
            working.append(copy);
        }
    }
}

void removeUnconfiguredChannelSlots(QList<InstrumentChannel*>& working, int length)
{
    // Walking from the end keeps the remaining indices valid while entries are taken out.
    for (int i = working.size() - 1; i >= 0; --i) {
        if (working.at(i)->type == CHANNEL_TYPE_NONE)
            delete working.takeAt(i);
    }
    // Pads with new blank channels up to length; a list already longer than length is not
    // shortened.
    while (working.size() < length)
        working.append(new InstrumentChannel(nullptr));
}

bool renameWorkingChannel(QWidget* page, c_Instrument* instrument, int position, const deviceIDModel* table)
{
    InstrumentChannel* channel = nullptr;
    QString name, unit, defaultName, defaultUnit;
    {
        // The current values and defaults are copied under the lock, which is released before the
        // modal dialog so that it is not held while the user types.
        QMutexLocker locker(instrument->dataMutex());
        channel = instrument->deviceChannels.value(position, nullptr);
        if (!channel)
            return false;
        name = channel->name;
        unit = channel->unit;
        defaultName = table->channelName(channel->deviceID, channel->deviceChan);
        defaultUnit = table->channelUnit(channel->deviceID, channel->deviceChan);
    }
    QString newName;
    QString newUnit;
    QPointer<QWidget> shown(page);
    const int result = prompt::execAndDelete(
        new w_ChannelNameEditor(page, name, defaultName, &newName, unit, defaultUnit, &newUnit));
    if (!shown || result != QDialog::Accepted)
        return false;
    QMutexLocker locker(instrument->dataMutex());
    // After the dialog, the rename is applied only if the same channel object is still at that
    // position; otherwise the answer is dropped.
    if (instrument->deviceChannels.value(position, nullptr) != channel)
        return false;
    channel->name = newName;
    channel->unit = newUnit;
    return true;
}

quint8 digitCharacter(const QString& number)
{
    // Turns a one-digit number into its character, "7" to '7'; an empty or non-numeric text gives
    // '0'.
    return quint8('0' + (number.isEmpty() ? 0 : number.toInt()));
}

void fixDigitalSubType(InstrumentChannel& channel)
{
    // Only digital channels change: phyChan 9 gets subType 1, and phyChan 10 or above gets 0.
    if (channel.type == CHANNEL_TYPE_DIGITAL)
        channel.subType = channel.phyChan < DIGITAL_LOW_CHANNELS ? 1 : 0;
}

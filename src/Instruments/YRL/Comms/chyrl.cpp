/*
 * Drives the logger family's exchanges with the instrument as ordered lists of steps: the load,
 * the live pass and the write requests. Each step is a progress mark, a command whose builder
 * fills the code, payload and expected reply, or a work item. Work items read the records under
 * the instrument's data mutex and may splice further steps in with insertNext; this is how the
 * per-channel reads and writes chain themselves until a stop condition. Builders that need
 * configuration take it from readBack() or edited(), which fall back to blank records.
 */
#include "Instruments/YRL/Comms/chyrl.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrlcommands.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"

#include <QMutexLocker>

namespace {

// Passed as the CX command's timeout in both write sequences that upload conversions.
constexpr int CONVERSIONS_DONE_TIMEOUT_MS = 2000;
// The load's share of the progress as the common load counts it.
constexpr int LOAD_CHANNELS_STEP = 5;
// These are points in the common load count: the two whitelist reads and the end of this family's
// load.
constexpr int LOAD_FIRST_WHITELIST_STEP = 11;
constexpr int LOAD_SECOND_WHITELIST_STEP = 12;
constexpr int LOAD_LAST_STEP = 29;
// The number of DU/DV blocks per schedule; integer division leaves out any remainder items.
constexpr int SCHEDULE_BLOCKS = YRL_SCHEDULE_ITEMS / YRL_SCHEDULE_BLOCK_ITEMS;

// Converts a step of the common load count into a percentage through
// InstrumentHandler::loadProgress; every call passes 1 and LOAD_LAST_STEP as the other bounds.
double loadShare(int step)
{
    return InstrumentHandler::loadProgress(step, 1, LOAD_LAST_STEP);
}

} // namespace

// The base class gets a callback that reads the bus inquiry from the read-back record on each
// call, so it sees the values of later loads; the blank records have neither instrument nor
// parent.
chYRL::chYRL(c_Instrument* instrument)
    : Sdi12FamilyHandler(instrument, [this] { return readBack()->busInquiry; })
    , m_blankReadBack(new YRLConfiguration(nullptr, nullptr))
    , m_blankEdited(new YRLConfiguration(nullptr, nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    sendLoadOfRemoteToInstrument();
}

chYRL::~chYRL() = default;

// Only these four requests count as configuration writes; start measurement, configuration mode
// and bus operation do not.
bool chYRL::writesConfiguration(int request) const
{
    return request == YRL_REQUEST_WRITE_CHANNELS
           || request == YRL_REQUEST_WRITE_USER_OPTIONS
           || request == YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS
           || request == YRL_REQUEST_WRITE_SDI12_OPTIONS;
}

// Request progress is always scaled against the channel write request, the only request that emits
// request marks; load progress goes with its message to the common load value.
chYRL::Step chYRL::progressStep(Progress_t progress, double percent, const QString& message)
{
    if (progress == REQUEST_PROGRESS)
        return requestProgressStep(YRL_REQUEST_WRITE_CHANNELS, percent);
    return loadProgressValue(percent, message);
}

// --- the load ---

chYRL::Steps chYRL::loadSteps()
{
    // The firmware is read once, when the list is built; it picks the channel count, whether
    // alarms are read and which setting commands follow.
    const int firmware = applicationFirmware();
    Steps steps;
    steps << progressStep(LOAD_PROGRESS, 20, QStringLiteral("Loading Configuration"));
    steps << progressStep(LOAD_PROGRESS, 25) << command(mSDI12_BuildDSCommand);
    steps << progressStep(LOAD_PROGRESS, 30);
    steps += scheduleReads(LOAD_PROGRESS);
    // Several stages give both a local percentage and a mark on the common load count.
    steps << progressStep(LOAD_PROGRESS, 40) << progressStep(LOAD_PROGRESS, loadShare(LOAD_CHANNELS_STEP));
    // The count must be set before channelReads runs, because that chain bounds itself by the
    // record's channel count when it runs.
    steps << channelCountForFirmware(firmware);
    steps << channelReads(0, firmware >= YRL_ALARMS_FIRMWARE, LOAD_PROGRESS);
    steps << progressStep(LOAD_PROGRESS, 60) << progressStep(LOAD_PROGRESS, loadShare(LOAD_FIRST_WHITELIST_STEP));
    steps << command([](const StepOutputs& o) { mYRL_BuildDYCommand(o.code, o.payload, o.expectedReply, 0); });
    steps << progressStep(LOAD_PROGRESS, 65) << progressStep(LOAD_PROGRESS, loadShare(LOAD_SECOND_WHITELIST_STEP));
    steps << command([](const StepOutputs& o) { mYRL_BuildDYCommand(o.code, o.payload, o.expectedReply, 1); });
    // availableChannelReads takes its count when it runs, which is after the DE reply has come
    // back.
    steps << progressStep(LOAD_PROGRESS, 70) << command(mYRL_BuildDECommand) << availableChannelReads(LOAD_PROGRESS, 70);
    steps << progressStep(LOAD_PROGRESS, 80);
    // Conversion tables are read only when the instrument is not remote.
    if (!isRemote())
        steps << conversionHeaderReads(true) << conversionRowReads(true);
    // The setting reads come last and end on the final step of the common count.
    return steps + settingReads(firmware);
}

// Schedules 0 to 2, blocks 0 to 2 each.
chYRL::Steps chYRL::scheduleReads(Progress_t progress)
{
    Steps steps;
    for (int schedule = 0; schedule < YRL_SCHEDULE_COUNT; ++schedule) {
        // A request marks each schedule, at 80, 83 and 86 for schedules 0 to 2. A load marks each
        // block at 30 + (10 * block) / 24 instead, which stays 30 for blocks 0 to 2.
        if (progress == REQUEST_PROGRESS)
            steps << progressStep(progress, 10 * schedule / 3 + 80);
        for (int block = 0; block < SCHEDULE_BLOCKS; ++block) {
            if (progress == LOAD_PROGRESS)
                steps << progressStep(progress, 30 + (10 * block) / 24);
            steps << command([schedule, block](const StepOutputs& o) {
                mSDI12_BuildDUCommand(o.code, o.payload, o.expectedReply, quint8(schedule), quint8(block));
            });
        }
    }
    return steps;
}

// 64 channels from firmware 220, else 40, in both copies and both lists.
chYRL::Step chYRL::channelCountForFirmware(int firmware)
{
    // This runs as a work step, so the records change only when it is reached. Both copies get the
    // same count, and the read-back record resets its instrument channels before the reads start.
    return work([this, firmware] {
        QMutexLocker locker(m_instrument->dataMutex());
        const int count = firmware >= YRL_LARGE_CHANNELS_FIRMWARE ? YRL_LARGE_CHANNEL_COUNT : YRL_CHANNEL_COUNT;
        readBack()->channelCount = count;
        edited()->channelCount = count;
        readBack()->resetInstrumentChannels(false);
        return true;
    });
}

// One channel's reads, then the next channel's; the first unconfigured
// channel read back ends them.
chYRL::Step chYRL::channelReads(int channel, bool withAlarms, Progress_t progress)
{
    // Each call checks one channel, then queues that channel's reads followed by a work step for
    // the next channel, so the chain grows one channel at a time.
    return work([this, channel, withAlarms, progress] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // The bound is the smaller of the record's count and the instrument's channel list, so
            // a shorter list stops the chain early.
            count = qMin(readBack()->channelCount, m_instrument->channels.size());
            // value() gives null for channel 0 (index -1); a null previous channel does not stop
            // the chain.
            const InstrumentChannel* previous = m_instrument->channels.value(channel - 1, nullptr);
            // For example, if channel 3 reads back as unconfigured, the step for channel 4 returns
            // without queuing anything.
            if (channel >= count || (channel > 0 && previous && previous->type == CHANNEL_TYPE_NONE))
                return true;
        }
        Steps steps;
        // With a count of 40, channel 10 is marked at 40 + 200 / 40 = 45, so the marks span 40 to
        // just under 60.
        steps << progressStep(progress, 40 + (20 * channel) / count);
        steps += sdi12ChannelReadSteps(quint8(channel), withAlarms);
        steps << channelReads(channel + 1, withAlarms, progress);
        insertNext(steps);
        return true;
    });
}

// "DF" for each channel "de" announced; the list is emptied first, so that
// a new load does not add the same channels again.
chYRL::Step chYRL::availableChannelReads(Progress_t progress, double base)
{
    return work([this, progress, base] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            readBack()->resetChannelList();
            // The announced count is capped by the record's capacity, so no more DF commands go
            // out than the record can hold.
            count = qMin(readBack()->availableChannelCount, readBack()->availableChannelCapacity);
        }
        Steps steps;
        // With no channels only the base mark is emitted.
        if (count == 0)
            steps << progressStep(progress, base);
        for (int i = 0; i < count; ++i) {
            // For example, 5 channels at base 70 give marks of 70, 72, 74, 76 and 78.
            steps << progressStep(progress, (10 * i) / count + base);
            steps << command([i](const StepOutputs& o) { mYRL_BuildDFCommand(o.code, o.payload, o.expectedReply, quint8(i)); });
        }
        insertNext(steps);
        return true;
    });
}

chYRL::Steps chYRL::settingReads(int firmware)
{
    Steps steps;
    steps << progressStep(LOAD_PROGRESS, 96) << command(mYRL_BuildEBCommand);
    steps << progressStep(LOAD_PROGRESS, 97) << command(mYRL_BuildEECommand);
    steps << progressStep(LOAD_PROGRESS, 98) << command(mYRL_BuildEHCommand);
    steps << progressStep(LOAD_PROGRESS, 99) << command(mYRL_BuildEJCommand);
    // UA 0 and EL are read only from the firmware levels named here.
    if (firmware >= YRL_CONFIGURATION_MODE_FIRMWARE)
        steps << command([](const StepOutputs& o) { mYRL_BuildUACommand(o.code, o.payload, o.expectedReply, 0); });
    if (firmware >= YRL_SDI12_OPTIONS_FIRMWARE)
        steps << command(mYRL_BuildELCommand);
    return steps << progressStep(LOAD_PROGRESS, loadShare(LOAD_LAST_STEP));
}

// --- the live pass: one "ZF" and one "RB" per block of four tiles ---

chYRL::Steps chYRL::continuousSteps()
{
    // The block count is read once under the lock, when the pass is built.
    int blocks = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        blocks = readBack()->liveBlockCount;
    }
    Steps steps;
    // ZC opens the pass and SZ closes it; every ZF goes out before any RB.
    steps << command(mInstrument_BuildZCCommand);
    for (int block = 0; block < blocks; ++block) {
        const quint8 first = quint8(block * YRL_LIVE_BLOCK_CHANNELS);
        steps << command([first](const StepOutputs& o) { mYRL_BuildZFCommand(o.code, o.payload, o.expectedReply, first); });
    }
    for (int block = 0; block < blocks; ++block) {
        const quint8 first = quint8(block * YRL_LIVE_BLOCK_CHANNELS);
        steps << command([first](const StepOutputs& o) { mYRL_BuildRBCommand(o.code, o.payload, o.expectedReply, first); });
    }
    return steps << command(mInstrument_BuildSZCommand);
}

// --- requests ---

chYRL::Steps chYRL::requestSteps(int request)
{
    // Unknown requests give an empty list.
    switch (request) {
    case YRL_REQUEST_WRITE_CHANNELS: return channelWriteSteps();
    case YRL_REQUEST_WRITE_USER_OPTIONS: return userOptionSteps();
    case YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS: return administratorSteps();
    case YRL_REQUEST_START_MEASUREMENT: return {command(mInstrument_BuildZACommand)};
    case YRL_REQUEST_CONFIGURATION_MODE:
        // The mode is taken from the read-back record when UA is built, not when the list is made.
        return {command([this](const StepOutputs& o) {
            mYRL_BuildUACommand(o.code, o.payload, o.expectedReply, readBack()->sdi12ModeRequest);
        })};
    case YRL_REQUEST_BUS_OPERATION: return m_busOperation.steps();
    case YRL_REQUEST_WRITE_SDI12_OPTIONS: return sdi12OptionSteps();
    default: return {};
    }
}

chYRL::Steps chYRL::channelWriteSteps()
{
    const bool remote = isRemote();
    const auto bracket = [this](quint8 flag) { return configurationWriteBracket(flag); };
    Steps steps;
    // The start and end brackets wrap the whole write, with progress marks from 0 to 90.
    steps << progressStep(REQUEST_PROGRESS, 0) << progressStep(REQUEST_PROGRESS, 2) << bracket(SDI12_WRITE_START);
    steps << progressStep(REQUEST_PROGRESS, 5) << command(mSDI12_BuildDOCommand);
    steps << channelWrites(0, applicationFirmware() >= YRL_ALARMS_FIRMWARE) << command(mYRL_BuildDPCommand);
    steps << conversionUpload() << command(mSDI12_BuildCXCommand, CONVERSIONS_DONE_TIMEOUT_MS);
    // When the instrument is not remote, the channels and available channels are read back
    // straight away, between 40 and 70 percent.
    if (!remote) {
        steps << channelReads(0, true, REQUEST_PROGRESS);
        steps << progressStep(REQUEST_PROGRESS, 60) << command(mYRL_BuildDECommand)
              << availableChannelReads(REQUEST_PROGRESS, 60);
    }
    // Schedules are marked at 70, 73 and 76. Each DV block takes its schedule from the read-back
    // record when built, not from the edited record.
    for (int schedule = 0; schedule < YRL_SCHEDULE_COUNT; ++schedule) {
        steps << progressStep(REQUEST_PROGRESS, 10 * schedule / 3 + 70);
        // Never beyond the schedule's entries, whatever its count says.
        for (int block = 0; block < SCHEDULE_BLOCKS; ++block) {
            steps << command([this, schedule, block](const StepOutputs& o) {
                mYRL_BuildDVCommand(o.code, o.payload, o.expectedReply, quint8(schedule), quint8(block),
                                    readBack()->customSchedules[size_t(schedule)]);
            });
        }
    }
    steps << command(mSDI12_BuildDWCommand);
    // Remote instruments skip the schedule read back as well.
    if (!remote)
        steps += scheduleReads(REQUEST_PROGRESS);
    return steps << progressStep(REQUEST_PROGRESS, 90) << bracket(SDI12_WRITE_END);
}

// The working list's channels up to its first unconfigured one.
chYRL::Step chYRL::channelWrites(int channel, bool withAlarms)
{
    return work([this, channel, withAlarms] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // Writes walk deviceChannels, not the channels list that the reads fill.
            const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
            if (channel >= working.size() || working.at(channel)->type == CHANNEL_TYPE_NONE)
                return true;
            count = working.size();
        }
        const quint8 c = quint8(channel);
        // The instrument pointer and the channel index are captured, so each builder reads that
        // channel's settings when its command is built.
        c_Instrument* instrument = m_instrument;
        Steps steps;
        // With 40 channels, channel 20 is marked at 600 / 40 + 10 = 25, so the marks span 10 to
        // just under 40.
        steps << progressStep(REQUEST_PROGRESS, (30 * channel) / count + 10);
        // DH goes out only for the alarm firmware; DJ, DK and DM follow for every written channel.
        if (withAlarms) {
            steps << command([instrument, c](const StepOutputs& o) {
                mYRL_BuildDHCommand(o.code, o.payload, o.expectedReply, instrument, c);
            });
        }
        steps << command([instrument, c](const StepOutputs& o) {
            mYRL_BuildDJCommand(o.code, o.payload, o.expectedReply, instrument, c);
        });
        steps << command([instrument, c](const StepOutputs& o) {
            mSDI12_BuildDKCommand(o.code, o.payload, o.expectedReply, instrument, c);
        });
        steps << command([instrument, c](const StepOutputs& o) {
            mYRL_BuildDMCommand(o.code, o.payload, o.expectedReply, instrument, c);
        });
        steps << channelWrites(channel + 1, withAlarms);
        insertNext(steps);
        return true;
    });
}

chYRL::Steps chYRL::userOptionSteps()
{
    const bool remote = isRemote();
    // fromEdited wraps a builder that reads the edited record when its command is built.
    const auto fromEdited = [this](void (*build)(QByteArray*, QByteArray*, QByteArray*, const YRLConfiguration&)) {
        return command([this, build](const StepOutputs& o) { build(o.code, o.payload, o.expectedReply, *edited()); });
    };
    Steps steps;
    steps << fromEdited(mYRL_BuildEACommand);
    // When not remote, each write is followed by a read: EB after EA, EH and EJ after EG and EI,
    // and EE after ED.
    if (!remote)
        steps << command(mYRL_BuildEBCommand);
    if (applicationFirmware() >= YRL_ALARMS_FIRMWARE) {
        steps << fromEdited(mYRL_BuildEGCommand) << fromEdited(mYRL_BuildEICommand);
        if (!remote)
            steps << command(mYRL_BuildEHCommand) << command(mYRL_BuildEJCommand);
    }
    steps << command(mInstrument_BuildECCommand) << fromEdited(mYRL_BuildEDCommand);
    if (!remote)
        steps << command(mYRL_BuildEECommand);
    return steps << command(mYRL_BuildEFCommand);
}

// "ZE 0" marks the write open before it goes out, so that any failure from
// there on closes it.
chYRL::Steps chYRL::administratorSteps()
{
    Steps steps;
    steps << configurationWriteBracket(SDI12_WRITE_START);
    steps << command([this](const StepOutputs& o) { mYRL_BuildDTCommand(o.code, o.payload, o.expectedReply, *edited()); });
    steps << command(mSDI12_BuildDSCommand) << command(mTevCommon_BuildAXCommand);
    steps << conversionUpload() << conversionHeaderReads(false) << conversionRowReads(false);
    steps << command(mSDI12_BuildCXCommand, CONVERSIONS_DONE_TIMEOUT_MS);
    // DX goes out in two blocks, 0 and 1, both built from the edited record.
    for (quint8 block = 0; block < 2; ++block) {
        steps << command([this, block](const StepOutputs& o) {
            mYRL_BuildDXCommand(o.code, o.payload, o.expectedReply, *edited(), block);
        });
    }
    // The whitelist is emptied before the two DY reads, so they refill it from empty.
    steps << work([this] {
        QMutexLocker locker(m_instrument->dataMutex());
        readBack()->whitelist.clear();
        return true;
    });
    for (quint8 block = 0; block < 2; ++block)
        steps << command([block](const StepOutputs& o) { mYRL_BuildDYCommand(o.code, o.payload, o.expectedReply, block); });
    // A write that opened the configuration always closes it.
    return steps << command(mYRL_BuildDZCommand) << configurationWriteBracket(SDI12_WRITE_END);
}

chYRL::Steps chYRL::sdi12OptionSteps()
{
    Steps steps;
    // Below the SDI-12 options firmware only AX is sent.
    if (applicationFirmware() >= YRL_SDI12_OPTIONS_FIRMWARE) {
        steps << command([this](const StepOutputs& o) { mYRL_BuildEKCommand(o.code, o.payload, o.expectedReply, *edited()); });
        steps << command(mYRL_BuildELCommand);
    }
    return steps << command(mTevCommon_BuildAXCommand);
}

// --- records ---

// The window makes both records before the worker starts; a handler that
// finds none works on blank records of its own, which no parser fills.
YRLConfiguration* chYRL::readBack() const
{
    return recordOrBlank(m_instrument->configurationAs<YRLConfiguration>(), m_blankReadBack);
}

YRLConfiguration* chYRL::edited() const
{
    return recordOrBlank(m_instrument->editedConfigurationAs<YRLConfiguration>(), m_blankEdited);
}

// Conversion access for the shared family code: the list comes from the read-back record, single
// objects from the edited one.
const QList<ConversionObject*>& chYRL::readBackConversionObjects() const
{
    return readBack()->conversionObjects;
}

ConversionObject* chYRL::editedConversionObjectAt(int index) const
{
    return edited()->conversionObjectAt(index);
}

// The reply parsers are registered before the handler for the YRL device type.
void registerYrlHandlers()
{
    registerYrlReplyParsers();
    registerSdi12FamilyHandler<chYRL>(DEVICE_TYPE_YRL);
}

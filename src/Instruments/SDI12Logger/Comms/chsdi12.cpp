/*
 * Builds the step lists that the SDI-12 logger's handler runs through its sequenced base: a full
 * configuration load, a live pass, and requests that write channels, power and conversion
 * settings, options and schedule, or run an operation on the SDI-12 bus. A step either sends one
 * command, whose builder fills in the frame when it goes out, or runs a closure. A closure may
 * read the record under the data lock and splice more steps in with insertNext(); this is how
 * channel lists and conversion objects of unknown length are walked and bus operations are polled.
 * Bus-polling failures and unread power settings are kept as flags, which handleRequest() turns
 * into a failed result, and the configuration write bracket has the last word on every result.
 */
#include "Instruments/SDI12Logger/Comms/chsdi12.h"

#include "Communications/conversionobject.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrlcommands.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <utility>

namespace {

// Longer timeouts for three commands: DO, which opens the channel write, DM for each channel's
// unit, and CX after the conversions.
constexpr int OPEN_CHANNEL_WRITE_TIMEOUT_MS = 500;
constexpr int CHANNEL_UNIT_TIMEOUT_MS = 1000;
constexpr int CONVERSIONS_DONE_TIMEOUT_MS = 2000;
// The load's share of the progress as the common load counts it: the
// channel reads start at step 6 of 22.
constexpr int LOAD_CHANNELS_STEP = 6;
constexpr int LOAD_LAST_STEP = 22;

// Never destroyed: the worker may hold it while the process exits.
QMutex& pollingMutex()
{
    static QMutex* const mutex = new QMutex;
    return *mutex;
}

Sdi12BusPolling& pollingSettings()
{
    // Shared by every SDI-12 handler in the process, and read or written only through
    // chSDI12::busPolling() and setBusPolling(), which hold pollingMutex().
    static Sdi12BusPolling polling;
    return polling;
}

HandlerSequence::Step sendStep(const std::function<void(const StepOutputs&)>& build,
                               int timeoutMs = DEFAULT_TIMEOUT_MS)
{
    // The builder runs only when the step goes out, so anything it reads through a pointer or
    // through this is taken then, not when the list is built.
    HandlerSequence::Step step;
    step.send = build;
    step.timeoutMs = timeoutMs;
    return step;
}

SDI12LoggerConfiguration* blankRecord()
{
    // A record with no parent objects and fresh device ID definitions.
    return new SDI12LoggerConfiguration(nullptr, nullptr, new SDI12LoggerDeviceIDDefinitions());
}

} // namespace

HandlerSequence::Steps sdi12LivePassSteps(c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    // The block count is read once, when the pass is built; a change takes effect on the next
    // pass.
    int blocks = 0;
    {
        QMutexLocker locker(instrument->dataMutex());
        blocks = record->liveBlockCount;
    }
    HandlerSequence::Steps steps;
    steps << sendStep([](const StepOutputs& out) {
        mInstrument_BuildZCCommand(out.code, out.payload, out.expectedReply);
    });
    // Example: 3 blocks give ZC, then RB starting at 0, at SDI12_LIVE_BLOCK_CHANNELS and at twice
    // that, then SZ, which makes five sends.
    for (int block = 0; block < blocks; ++block) {
        const quint8 first = quint8(block * SDI12_LIVE_BLOCK_CHANNELS);
        steps << sendStep([first](const StepOutputs& out) {
            mYRL_BuildRBCommand(out.code, out.payload, out.expectedReply, first);
        });
    }
    return steps << sendStep([](const StepOutputs& out) {
               mInstrument_BuildSZCommand(out.code, out.payload, out.expectedReply);
           });
}

HandlerSequence::Steps sdi12ChannelReadSteps(quint8 c, bool withAlarms)
{
    HandlerSequence::Steps steps;
    // Each channel gets DI, then DG only with alarms, then DL and DN: three or four sends.
    steps << sendStep([c](const StepOutputs& o) { mSDI12_BuildDICommand(o.code, o.payload, o.expectedReply, c); });
    if (withAlarms)
        steps << sendStep([c](const StepOutputs& o) { mYRL_BuildDGCommand(o.code, o.payload, o.expectedReply, c); });
    steps << sendStep([c](const StepOutputs& o) { mYRL_BuildDLCommand(o.code, o.payload, o.expectedReply, c); });
    steps << sendStep([c](const StepOutputs& o) { mSDI12_BuildDNCommand(o.code, o.payload, o.expectedReply, c); });
    return steps;
}

HandlerSequence::Steps sdi12ConversionHeaderReadSteps(const QList<quint16>& conversionIndexes,
                                                      const Sdi12ProgressStep& progress)
{
    HandlerSequence::Steps steps;
    for (int i = 0; i < conversionIndexes.size(); ++i) {
        const quint16 id = conversionIndexes.at(i);
        // With a progress builder, each CA is preceded by the step that the builder returns for
        // its index and the count.
        if (progress)
            steps << progress(i, conversionIndexes.size());
        steps << sendStep([id](const StepOutputs& o) { mSDI12_BuildCACommand(o.code, o.payload, o.expectedReply, id); });
    }
    return steps;
}

HandlerSequence::Steps sdi12ConversionRowReadSteps(const QList<ConversionObject*>& objects,
                                                   const Sdi12ProgressStep& progress)
{
    HandlerSequence::Steps steps;
    for (int i = 0; i < objects.size(); ++i) {
        const ConversionObject* object = objects.at(i);
        if (progress)
            steps << progress(i, objects.size());
        const quint16 id = object->conversionIndex;
        const bool script = object->isScript();
        // An object that is not defined adds no rows. Script objects read their rows with CC and
        // the others with CB, and the row index is cut to 8 bits.
        for (int row = 0; object->isDefined() && row < object->itemCount(); ++row) {
            const quint8 r = quint8(row);
            steps << sendStep([id, r, script](const StepOutputs& o) {
                if (script)
                    mSDI12_BuildCCCommand(o.code, o.payload, o.expectedReply, id, r);
                else
                    mSDI12_BuildCBCommand(o.code, o.payload, o.expectedReply, id, r);
            });
        }
    }
    return steps;
}

HandlerSequence::Steps sdi12ConversionUploadSteps(int count,
                                                  const std::function<ConversionObject*(int)>& editedObjectAt)
{
    HandlerSequence::Steps steps;
    for (int index = 0; index < count; ++index) {
        const ConversionObject* object = editedObjectAt(index);
        // Null or unmodified objects add nothing, and an object that is no longer defined gets a
        // single CD.
        if (!object || !object->modified)
            continue;
        const quint16 id = object->conversionIndex;
        if (!object->isDefined()) {
            steps << sendStep([id](const StepOutputs& o) { mYRL_BuildCDCommand(o.code, o.payload, o.expectedReply, id); });
            continue;
        }
        // objectAt fetches the edited object again as each step goes out, so every row is built
        // from the object as it stands then; the script choice and the row count are fixed here.
        // Example: a defined non-script object with 3 rows gives CS, three CT and CU, which makes
        // five sends.
        const auto objectAt = [editedObjectAt, index] { return editedObjectAt(index); };
        const bool script = object->isScript();
        steps << sendStep([id, script](const StepOutputs& o) {
            if (script)
                mSDI12_BuildCLCommand(o.code, o.payload, o.expectedReply, id);
            else
                mSDI12_BuildCSCommand(o.code, o.payload, o.expectedReply, id);
        });
        for (int row = 0; row < object->itemCount(); ++row) {
            const quint8 r = quint8(row);
            steps << sendStep([objectAt, script, r](const StepOutputs& o) {
                if (script)
                    mYRL_BuildCMCommand(o.code, o.payload, o.expectedReply, *objectAt(), r);
                else
                    mYRL_BuildCTCommand(o.code, o.payload, o.expectedReply, *objectAt(), r);
            });
        }
        steps << sendStep([objectAt, script](const StepOutputs& o) {
            if (script)
                mYRL_BuildCNCommand(o.code, o.payload, o.expectedReply, *objectAt());
            else
                mSDI12_BuildCUCommand(o.code, o.payload, o.expectedReply, objectAt());
        });
    }
    return steps;
}

Sdi12BusOperationSteps::Sdi12BusOperationSteps(c_Instrument* instrument, Inquiry inquiry, InsertNext insertNext)
    : m_instrument(instrument), m_inquiry(std::move(inquiry)), m_insertNext(std::move(insertNext))
{
}

bool Sdi12BusOperationSteps::takeFailure()
{
    // Reads the flag and clears it, so each failure is reported once.
    const bool failed = m_failed;
    m_failed = false;
    return failed;
}

HandlerSequence::Steps Sdi12BusOperationSteps::steps()
{
    HandlerSequence::Step start;
    // Reset as the operation starts, so a completion flag, poll count or clock left from an
    // earlier operation does not count for this one.
    start.run = [this] {
        QMutexLocker locker(m_instrument->dataMutex());
        m_inquiry()->complete = 0;
        m_polls = 0;
        m_clock.start();
        return true;
    };
    const HandlerSequence::Step request = sendStep([this](const StepOutputs& o) {
        mYRL_BuildUBCommand(o.code, o.payload, o.expectedReply, m_inquiry()->requestBytes);
    });
    const HandlerSequence::Step poll = sendStep([](const StepOutputs& o) {
        mYRL_BuildUCCommand(o.code, o.payload, o.expectedReply);
    });
    // The fixed part: the reset, UB with the inquiry's request bytes, a first UC and the first
    // check. Each check then splices in any further UC and checks.
    return {start, request, poll, completionCheck()};
}

// "UD" once the logger says the operation finished; otherwise another "UC"
// after a pause, within the polling limits.
HandlerSequence::Step Sdi12BusOperationSteps::completionCheck()
{
    HandlerSequence::Step check;
    check.run = [this] {
        {
            QMutexLocker locker(m_instrument->dataMutex());
            if (m_inquiry()->complete == 1) {
                m_insertNext({sendStep([](const StepOutputs& o) {
                    mSDI12_BuildUDCommand(o.code, o.payload, o.expectedReply);
                })});
                return true;
            }
        }
        // The limits are read again at every check. Example with maxPolls 3: the checks count 1, 2
        // and 3, and the third one fails, so UC has gone out three times.
        const Sdi12BusPolling polling = chSDI12::busPolling();
        if (++m_polls >= polling.maxPolls || m_clock.elapsed() >= polling.maxMs) {
            // The flag reaches handleRequest() through takeRequestFailure(), which turns the
            // finished request into a failed one.
            m_failed = true;
            m_instrument->communicationsLog()->addMessage(
                QStringLiteral("SDI-12 bus operation did not finish after %1 polls").arg(m_polls));
            return false;
        }
        QThread::msleep(ulong(qMax(0, polling.pauseMs)));
        m_insertNext({sendStep([](const StepOutputs& o) { mYRL_BuildUCCommand(o.code, o.payload, o.expectedReply); }),
                      completionCheck()});
        return true;
    };
    return check;
}

Sdi12FamilyHandler::Sdi12FamilyHandler(c_Instrument* instrument, Sdi12BusOperationSteps::Inquiry inquiry)
    : SequencedHandler(instrument)
    , m_busOperation(instrument, std::move(inquiry), [this](const Steps& steps) { insertNext(steps); })
{
}

void Sdi12FamilyHandler::reset()
{
    // The base sequence is reset first, then the failure flags and the write bracket are cleared.
    SequencedHandler::reset();
    clearRequestFailures();
}

void Sdi12FamilyHandler::clearRequestFailures()
{
    m_writeBracket.reset();
    m_busOperation.clearFailure();
}

bool Sdi12FamilyHandler::takeRequestFailure()
{
    return m_busOperation.takeFailure();
}

int Sdi12FamilyHandler::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                      QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                      int* timeoutMs, int* acceptWrongReply, int* retries)
{
    int failure = 0;
    // A restarted request starts with no failures. Otherwise a failure that the write bracket
    // deferred is returned before the sequence goes on.
    if (replyStatus == REPLY_RESTART) {
        clearRequestFailures();
    } else if (m_writeBracket.takeDeferredFailure(&failure)) {
        // The closing "ZE 1" went out, answered or not: the failure is reported now.
        return failure;
    }
    int result = SequencedHandler::handleRequest(replyStatus, request, code, payload, address, expectedReply,
                                                 packetType, timeoutMs, acceptWrongReply, retries);
    // A sequence that finished but left a bus or power failure behind counts as failed.
    if (result == STEP_FINISHED && takeRequestFailure())
        result = STEP_FAILED;
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    // The write bracket gets every result together with the output slots, and its return is the
    // handler's return.
    return m_writeBracket.closeOnFailure(result, m_instrument, out);
}

// The connection closes in the middle of a request: an open write is
// closed ("ZE 1") before the link goes.
int Sdi12FamilyHandler::windUpRequest(const StepOutputs& out)
{
    return m_writeBracket.windUp(m_instrument, out);
}

Sdi12FamilyHandler::Step Sdi12FamilyHandler::loadProgressValue(double percent, const QString& message)
{
    return work([this, percent, message] {
        // Emitted from the handler's thread when the step runs, not when the list is built.
        emit sig_LoadConfigurationProgressChanged(message, percent);
        return true;
    });
}

Sdi12FamilyHandler::Step Sdi12FamilyHandler::conversionHeaderReads(bool withProgress)
{
    return work([this, withProgress] {
        // The indexes are copied under the lock when the step runs, so headers are read for the
        // objects the record holds then; the CA sends themselves run without the lock.
        QList<quint16> ids;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            for (const ConversionObject* object : readBackConversionObjects())
                ids << object->conversionIndex;
        }
        // Integer progress from 80 toward 85: 4 objects give 80, 81, 82 and 83.
        const Sdi12ProgressStep progress = [this](int i, int count) { return loadProgressValue(80 + i * 5 / count); };
        insertNext(sdi12ConversionHeaderReadSteps(ids, withProgress ? progress : nullptr));
        return true;
    });
}

// After the headers: every row of each object they defined.
Sdi12FamilyHandler::Step Sdi12FamilyHandler::conversionRowReads(bool withProgress)
{
    return work([this, withProgress] {
        QMutexLocker locker(m_instrument->dataMutex());
        const QList<ConversionObject*>& objects = readBackConversionObjects();
        // Integer progress from 85 toward 95: 4 objects give 85, 87, 90 and 92. The leading 85 is
        // added only when objects exist.
        const Sdi12ProgressStep progress = [this](int i, int count) { return loadProgressValue(85 + i * 10 / count); };
        Steps steps;
        if (withProgress && !objects.isEmpty())
            steps << loadProgressValue(85);
        steps += sdi12ConversionRowReadSteps(objects, withProgress ? progress : nullptr);
        insertNext(steps);
        return true;
    });
}

Sdi12FamilyHandler::Step Sdi12FamilyHandler::conversionUpload()
{
    return work([this] {
        QMutexLocker locker(m_instrument->dataMutex());
        // The indexes run up to the size of the read-back list, and each object is taken from the
        // edited record at that index.
        insertNext(sdi12ConversionUploadSteps(readBackConversionObjects().size(),
                                              [this](int index) { return editedConversionObjectAt(index); }));
        return true;
    });
}

Sdi12FamilyHandler::Step Sdi12FamilyHandler::configurationWriteBracket(quint8 flag)
{
    // The write bracket builds the ZE command for the flag, opening with SDI12_WRITE_START and
    // closing with SDI12_WRITE_END.
    return command(m_writeBracket.commandBuilder(flag));
}

int Sdi12FamilyHandler::applicationFirmware() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.appFirmwareNumber;
}

chSDI12::chSDI12(c_Instrument* instrument)
    : Sdi12FamilyHandler(instrument, [this] { return readBack()->busInquiry(); })
    , m_blankReadBack(blankRecord())
    , m_blankEdited(blankRecord())
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    sendLoadOfRemoteToInstrument();
}

chSDI12::~chSDI12() = default;

void chSDI12::setBusPolling(const Sdi12BusPolling& polling)
{
    // The settings are copied under the mutex; a change reaches an operation already under way at
    // its next completion check.
    QMutexLocker locker(&pollingMutex());
    pollingSettings() = polling;
}

Sdi12BusPolling chSDI12::busPolling()
{
    QMutexLocker locker(&pollingMutex());
    return pollingSettings();
}

void chSDI12::clearRequestFailures()
{
    Sdi12FamilyHandler::clearRequestFailures();
    // The power flag is cleared along with the failures the base class keeps.
    m_powerSettingsUnknown = false;
}

// Both are taken: neither failure is left for the next request.
bool chSDI12::takeRequestFailure()
{
    const bool busFailed = Sdi12FamilyHandler::takeRequestFailure();
    const bool powerUnknown = std::exchange(m_powerSettingsUnknown, false);
    return busFailed || powerUnknown;
}

bool chSDI12::writesConfiguration(int request) const
{
    // These three requests write to the logger's configuration.
    return request == SDI12_REQUEST_WRITE_CHANNELS
           || request == SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS
           || request == SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE;
}

// --- the load ---

chSDI12::Steps chSDI12::loadSteps()
{
    // Read once, when the load is built. It decides whether the channel reads include DG and
    // whether the EL option is read.
    const int firmware = applicationFirmware();
    Steps steps;
    steps << loadProgressValue(20, QStringLiteral("Loading Configuration"));
    // Progress runs 20, 25, 30, up to 40 over the schedule, 40 to 60 over the channels and 80 to
    // 95 over the conversions.
    steps << loadProgressValue(25) << command(mSDI12_BuildDSCommand) << command(mInstrument_BuildCECommand);
    steps << loadProgressValue(30);
    steps += scheduleReads(true);
    steps << loadProgressValue(40)
          << loadProgressValue(InstrumentHandler::loadProgress(LOAD_CHANNELS_STEP, 1, LOAD_LAST_STEP));
    // The lists are reset before the channel reads, so their stop at the first unconfigured
    // channel only sees what this load read back.
    steps << channelListsReset();
    steps << channelReads(0, firmware >= SDI12_ALARMS_IN_LOAD_FIRMWARE, LOAD_PROGRESS);
    steps << loadProgressValue(80) << conversionHeaderReads(true) << conversionRowReads(true);
    // UA with a mode state of 0: the same command the configuration-mode request sends with the
    // requested state.
    steps << command([](const StepOutputs& out) { mYRL_BuildUACommand(out.code, out.payload, out.expectedReply, 0); });
    if (firmware >= SDI12_OPTIONS_FIRMWARE) {
        steps << command([](const StepOutputs& out) {
            mSDI12_BuildELCommand(out.code, out.payload, out.expectedReply, SDI12_OPTION_DATA_WITH_CRC);
        });
    }
    return steps << loadProgressValue(InstrumentHandler::loadProgress(LOAD_LAST_STEP, 1, LOAD_LAST_STEP));
}

// The channel lists of the instrument become 255 unconfigured channels
// before the load reads them.
chSDI12::Step chSDI12::channelListsReset(bool keepWorking)
{
    return work([this, keepWorking] {
        QMutexLocker locker(m_instrument->dataMutex());
        // Both records get the full channel count, and keepWorking is passed on to the read-back
        // record's channel reset.
        readBack()->channelCount = SDI12_CHANNEL_COUNT;
        edited()->channelCount = SDI12_CHANNEL_COUNT;
        readBack()->resetInstrumentChannels(keepWorking);
        return true;
    });
}

chSDI12::Steps chSDI12::scheduleReads(bool withProgress)
{
    int blocks = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Blocks are the schedule's capacity divided by the items per block, read once when the
        // steps are built.
        blocks = readBack()->customSchedule.capacity() / SDI12_SCHEDULE_BLOCK_ITEMS;
    }
    Steps steps;
    for (int block = 0; block < blocks; ++block) {
        // Block 0 gives 30, block 12 gives 35 and block 23 gives 39.
        if (withProgress)
            steps << loadProgressValue(30 + block * 10 / 24);
        steps << command([block](const StepOutputs& out) {
            mSDI12_BuildDUCommand(out.code, out.payload, out.expectedReply, 0, quint8(block));
        });
    }
    return steps;
}

// One channel's reads, then the next channel's; the first unconfigured
// channel read back ends them.
chSDI12::Step chSDI12::channelReads(int channel, bool withAlarms, Progress_t progress)
{
    return work([this, channel, withAlarms, progress] {
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // QList::value() returns the default null for index -1, so channel 0 is always read.
            // Later channels stop at SDI12_CHANNEL_COUNT or when the channel before them was read
            // back as CHANNEL_TYPE_NONE.
            const InstrumentChannel* previous = m_instrument->channels.value(channel - 1, nullptr);
            if (channel >= SDI12_CHANNEL_COUNT || (channel > 0 && previous && previous->type == CHANNEL_TYPE_NONE))
                return true;
        }
        const quint8 c = quint8(channel);
        Steps steps;
        if (progress != NO_PROGRESS)
            steps << progressStep(progress, 40 + channel * 20 / SDI12_CHANNEL_COUNT);
        steps += sdi12ChannelReadSteps(c, withAlarms);
        // The next channel's check is placed after this channel's reads, so it runs only once
        // their replies have been processed.
        steps << channelReads(channel + 1, withAlarms, progress);
        insertNext(steps);
        return true;
    });
}

chSDI12::Step chSDI12::requestProgress(double percent)
{
    return requestProgressStep(0, percent);
}

chSDI12::Step chSDI12::progressStep(Progress_t progress, double percent)
{
    // REQUEST_PROGRESS goes to the request's progress and any other value to the load's;
    // channelReads() adds no step at all for NO_PROGRESS.
    return progress == REQUEST_PROGRESS ? requestProgress(percent) : loadProgressValue(percent);
}

// --- the live pass ---

chSDI12::Steps chSDI12::continuousSteps()
{
    return sdi12LivePassSteps(m_instrument, readBack());
}

// --- requests ---

chSDI12::Steps chSDI12::requestSteps(int request)
{
    switch (request) {
    case SDI12_REQUEST_WRITE_CHANNELS: return channelWriteSteps();
    // Whether the power settings have been read is checked when the list is built, not when the
    // steps run.
    case SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS: return withKnownPowerSettings(powerAndConversionWriteSteps());
    case SDI12_REQUEST_START_MEASUREMENT: return {command(mInstrument_BuildZACommand)};
    case SDI12_REQUEST_CONFIGURATION_MODE:
        return {command([this](const StepOutputs& o) {
            mYRL_BuildUACommand(o.code, o.payload, o.expectedReply, readBack()->requestedConfigurationModeState);
        })};
    case SDI12_REQUEST_BUS_OPERATION: return m_busOperation.steps();
    case SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE: return withKnownPowerSettings(optionAndScheduleWriteSteps());
    // An unknown request gives an empty list.
    default: return {};
    }
}

// "ZE 0" marks the write open before it goes out, so that any failure from
// there on closes it; "ZE 1" answered closes it.
chSDI12::Steps chSDI12::channelWriteSteps()
{
    Steps steps;
    steps << requestProgress(0) << requestProgress(2) << configurationWriteBracket(SDI12_WRITE_START);
    // The order is progress, DO with its longer timeout, the channel writes, DP, the conversion
    // upload, CX, then a read-back of every channel with alarms before the closing ZE.
    steps << requestProgress(5) << command(mSDI12_BuildDOCommand, OPEN_CHANNEL_WRITE_TIMEOUT_MS);
    steps << channelWrites(0) << command(mYRL_BuildDPCommand) << conversionUpload();
    steps << command(mSDI12_BuildCXCommand, CONVERSIONS_DONE_TIMEOUT_MS);
    steps << channelReads(0, true, REQUEST_PROGRESS);
    return steps << requestProgress(90) << configurationWriteBracket(SDI12_WRITE_END);
}

// The working list's channels up to its first unconfigured one.
chSDI12::Step chSDI12::channelWrites(int channel)
{
    return work([this, channel] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
            // The writes stop at the end of the working list, at SDI12_CHANNEL_COUNT, or at the
            // first unconfigured channel.
            if (channel >= working.size() || channel >= SDI12_CHANNEL_COUNT
                || working.at(channel)->type == CHANNEL_TYPE_NONE)
                return true;
            count = working.size();
        }
        const quint8 c = quint8(channel);
        c_Instrument* instrument = m_instrument;
        Steps steps;
        // Example: with 20 channels in the working list, channel 10 gives 10 + 300/20 = 25.
        steps << requestProgress(10 + channel * 30 / count);
        // The builders get the instrument and the channel index and read that channel's data as
        // they go out.
        steps << command([instrument, c](const StepOutputs& o) {
            mSDI12_BuildDJCommand(o.code, o.payload, o.expectedReply, instrument, c);
        });
        steps << command([instrument, c](const StepOutputs& o) {
            mSDI12_BuildDKCommand(o.code, o.payload, o.expectedReply, instrument, c);
        });
        steps << command([instrument, c](const StepOutputs& o) {
            mSDI12_BuildDMCommand(o.code, o.payload, o.expectedReply, instrument, c);
        }, CHANNEL_UNIT_TIMEOUT_MS);
        steps << channelWrites(channel + 1);
        insertNext(steps);
        return true;
    });
}

chSDI12::Steps chSDI12::powerAndConversionWriteSteps()
{
    Steps steps;
    steps << configurationWriteBracket(SDI12_WRITE_START);
    steps << command([this](const StepOutputs& o) {
        // The edited record is read when DT goes out.
        mSDI12_BuildDTCommand(o.code, o.payload, o.expectedReply, *edited());
    });
    steps << command(mSDI12_BuildDSCommand) << command(mTevCommon_BuildAXCommand);
    steps << conversionUpload() << conversionHeaderReads(false) << conversionRowReads(false);
    steps << command(mSDI12_BuildCXCommand, CONVERSIONS_DONE_TIMEOUT_MS);
    // A write that opened the configuration always closes it.
    return steps << configurationWriteBracket(SDI12_WRITE_END);
}

chSDI12::Steps chSDI12::withKnownPowerSettings(const Steps& write)
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Checked under the lock. If the values are unread, the request sends nothing, and the
        // flag makes handleRequest() report it as failed.
        if (edited()->powerValuesRead)
            return write;
    }
    m_powerSettingsUnknown = true;
    m_instrument->communicationsLog()->addMessage(
        QStringLiteral("The logger's power settings have not been read: nothing is written"));
    return {};
}

chSDI12::Steps chSDI12::optionAndScheduleWriteSteps()
{
    int blocks = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        blocks = readBack()->customSchedule.capacity() / SDI12_SCHEDULE_BLOCK_ITEMS;
    }
    Steps steps;
    // One DV for each schedule block, taken from the read-back record's schedule. Then come DW, a
    // read-back of the schedule, CO, DT, EK and EM if the firmware has options, and AX.
    for (int block = 0; block < blocks; ++block) {
        steps << command([this, block](const StepOutputs& o) {
            mYRL_BuildDVCommand(o.code, o.payload, o.expectedReply, 0, quint8(block), readBack()->customSchedule);
        });
    }
    steps << command(mSDI12_BuildDWCommand);
    steps += scheduleReads(false);
    steps << command([this](const StepOutputs& o) {
        mSDI12_BuildCOCommand(o.code, o.payload, o.expectedReply, edited()->measurementInterval);
    });
    steps << command([this](const StepOutputs& o) {
        mSDI12_BuildDTCommand(o.code, o.payload, o.expectedReply, *edited());
    });
    if (applicationFirmware() >= SDI12_OPTIONS_FIRMWARE) {
        steps << command([this](const StepOutputs& o) {
            mSDI12_BuildEKCommand(o.code, o.payload, o.expectedReply, SDI12_OPTION_DATA_WITH_CRC, edited()->dataWithCrc);
        });
        steps << command(mSDI12_BuildEMCommand);
    }
    return steps << command(mTevCommon_BuildAXCommand);
}

// --- records ---

// The window makes both records before the worker starts; a handler that
// finds none works on blank records of its own, which no parser fills.
SDI12LoggerConfiguration* chSDI12::readBack() const
{
    return recordOrBlank(m_instrument->configurationAs<SDI12LoggerConfiguration>(), m_blankReadBack);
}

SDI12LoggerConfiguration* chSDI12::edited() const
{
    return recordOrBlank(m_instrument->editedConfigurationAs<SDI12LoggerConfiguration>(), m_blankEdited);
}

const QList<ConversionObject*>& chSDI12::readBackConversionObjects() const
{
    return readBack()->conversionObjects;
}

ConversionObject* chSDI12::editedConversionObjectAt(int index) const
{
    return edited()->conversionObjectAt(index);
}

void registerSdi12FamilyHandler(int deviceType, const std::function<InstrumentHandler*(c_Instrument*)>& create)
{
    // Only the create function is set on the entry.
    FamilyHandlerEntry entry;
    entry.create = create;
    registerFamilyHandler(deviceType, entry);
}

void registerSdi12LoggerHandlers()
{
    // The reply parsers are registered before the handler for the device type.
    registerSdi12LoggerReplyParsers();
    registerSdi12FamilyHandler<chSDI12>(DEVICE_TYPE_SDI12_LOGGER);
}

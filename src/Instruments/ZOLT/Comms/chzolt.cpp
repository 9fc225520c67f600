/*
 * Drives the ZOLT gauge's command sequences as ordered lists of steps that LoggerFamilyHandler
 * runs one after another. The steps are progress marks, reads, command builders and work lambdas.
 * The handler owns two ZOLTConfiguration records. Reply parsers fill the read-back one, and most
 * writes are built from the edited one. Calibration writes are the exception: they take their
 * channel and values from the read-back record, where the data tab left them. Load, continuous
 * polling and each family request are separate step lists. Every lambda reads its record when its
 * step runs, not when the list is built.
 */
#include "Instruments/ZOLT/Comms/chzolt.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Instruments/ZOLT/Comms/zoltcommands.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <QMutexLocker>

chZOLT::chZOLT(c_Instrument* instrument)
    : LoggerFamilyHandler(instrument, "Instruments/ZOLT/Comms/chZOLT", std::make_unique<ZOLTConfiguration>(nullptr),
                          std::make_unique<ZOLTConfiguration>(nullptr))
{
    // Registration goes through std::call_once, so calling it here as well as from
    // registerZoltHandlers registers the parsers only once.
    registerZoltReplyParsers();
}

ZOLTConfiguration* chZOLT::gaugeReadBack() const
{
    // The static_cast depends on the base returning the ZOLTConfiguration records passed in the
    // constructor; gaugeEdited relies on the same.
    return static_cast<ZOLTConfiguration*>(readBack());
}

ZOLTConfiguration* chZOLT::gaugeEdited() const
{
    return static_cast<ZOLTConfiguration*>(edited());
}

SequencedHandler::Step chZOLT::progress(int state, const QString& message)
{
    // The message comes first in loadProgressStep's arguments. Each state is reported against
    // LOAD_LAST_STATE, so progress(14) stands at 14 of 22.
    return loadProgressStep(message, state, LOAD_LAST_STATE);
}

// The gauge's channels carry fixed measurements: they are named here, and
// its "cg" replies are dropped.
SequencedHandler::Step chZOLT::nameChannels()
{
    return work([this] {
        // The channel list is shared with the reply parsers and the data tab, so it is changed
        // only under the instrument's data mutex.
        QMutexLocker locker(m_instrument->dataMutex());
        for (InstrumentChannel* channel : qAsConst(m_instrument->channels))
            channel->type = CHANNEL_TYPE_NONE;
        // Every channel is first reset to NONE, then at most ten are named. With 12 channels, 0 to
        // 9 get their measurements and 10 and 11 stay NONE rather than disabled.
        const int named = qMin(int(LOGGER_MEASUREMENT_CHANNELS), m_instrument->channels.size());
        for (int index = 0; index < named; ++index)
            gaugeReadBack()->setChannelMeasurementType(m_instrument->channels.at(index), index);
        return true;
    });
}

SequencedHandler::Steps chZOLT::modelReads() const
{
    Steps steps;
    // One TR read for each of the four model blocks; the "tr" parser puts each reply into the
    // read-back record.
    for (int block = 0; block < ZOLT_MODEL_BLOCK_COUNT; ++block)
        steps << indexRead(mZOLT_BuildTRCommand, block);
    return steps;
}

// A remote gauge is asked only for its mode, logging options and sampling
// settings.
SequencedHandler::Steps chZOLT::loadSteps()
{
    // These five steps come first for both local and remote gauges.
    Steps steps{progress(0, "Loading Configuration"), prepareConversionSets(), nameChannels(), progress(1),
                read(mInstrument_BuildCCCommand)};
    // A remote gauge skips the model, CA, CG, TL, OB and C1 reads, so its progress runs 1, 17, 21
    // with no 22.
    if (isRemote())
        return steps << progress(17) << read(mInstrument_BuildSICommand) << progress(21)
                     << read(mInstrument_BuildCZCommand);
    steps << modelReads() << progress(14) << read(mInstrument_BuildCACommand) << progress(15)
          << forEachReadBackChannel(mInstrument_BuildCGCommand) << progress(17) << read(mInstrument_BuildSICommand)
          << progress(18) << forEachReadBackChannel(mInstrument_BuildTLCommand) << progress(20)
          << read(mInstrument_BuildOBCommand) << progress(21) << read(mInstrument_BuildCZCommand) << progress(22)
          << read(mInstrument_BuildC1Command);
    return steps;
}

SequencedHandler::Steps chZOLT::continuousSteps()
{
    // The decision is made when the step runs, after the SZ and ZC reads, so it sees the flags as
    // they stand at that moment.
    const Step whileMeasuring = work([this] {
        bool measuring = false;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            measuring = readBack()->measurementInProgress || readBack()->continuousConversion;
        }
        if (measuring) {
            Steps steps;
            for (int channel = 0; channel < LOGGER_MEASUREMENT_CHANNELS; ++channel)
                steps << indexRead(mZOLT_BuildRBCommand, channel);
            // The ten RB reads are placed directly after this step, so they run before anything
            // else that is queued.
            insertNext(steps);
        }
        return true;
    });
    return {read(mInstrument_BuildSZCommand), read(mInstrument_BuildZCCommand), whileMeasuring};
}

bool chZOLT::changesSettings(int request) const
{
    // The four write and calibration requests count as setting changes; ZOLT_REQUEST_ZERO does
    // not.
    return LoggerFamilyHandler::changesSettings(request) || request == ZOLT_REQUEST_WRITE_MODEL
           || request == ZOLT_REQUEST_WRITE_SD_LOGGING || request == ZOLT_REQUEST_CLEAR_CALIBRATION
           || request == ZOLT_REQUEST_WRITE_CALIBRATION;
}

SequencedHandler::Steps chZOLT::familyRequestSteps(int request)
{
    switch (request) {
    case ZOLT_REQUEST_WRITE_MODEL: return modelWriteSteps();
    case ZOLT_REQUEST_WRITE_SD_LOGGING: return loggingWriteSteps();
    case ZOLT_REQUEST_CLEAR_CALIBRATION: return calibrationSteps(true);
    case ZOLT_REQUEST_WRITE_CALIBRATION: return calibrationSteps(false);
    // Zeroing is a single ZD command that expects the "aa" acknowledgement.
    case ZOLT_REQUEST_ZERO: return {read(mZOLT_BuildZDCommand)};
    // An unknown request gives an empty list, so nothing is sent.
    default: return {};
    }
}

SequencedHandler::Steps chZOLT::modelWriteSteps()
{
    Steps steps;
    for (int block = 0; block < ZOLT_MODEL_BLOCK_COUNT; ++block) {
        // block is captured by value, so each step writes its own block from the edited record as
        // it stands when the step runs.
        steps << command([this, block](const StepOutputs& out) {
            mZOLT_BuildTQCommand(out.code, out.payload, out.expectedReply, *gaugeEdited(), block);
        });
    }
    // TS commits the four TQ writes, and the model is then read back so the read-back record shows
    // what the gauge has stored.
    return steps << read(mZOLT_BuildTSCommand) << modelReads();
}

// The data tab puts the channel and the values into the read-back record
// before it asks.
SequencedHandler::Steps chZOLT::calibrationSteps(bool clear)
{
    const Step write = command([this, clear](const StepOutputs& out) {
        (clear ? mZOLT_BuildTMCommand : mZOLT_BuildTKCommand)(out.code, out.payload, out.expectedReply,
                                                              *gaugeReadBack());
    });
    const Step readCalibration = command([this](const StepOutputs& out) {
        // After the write, the TL read for the same channel brings the calibration back into the
        // read-back record, and TO closes the sequence.
        mInstrument_BuildTLCommand(out.code, out.payload, out.expectedReply, gaugeReadBack()->calibrationChannel);
    });
    return {write, readCalibration, read(mZOLT_BuildTOCommand)};
}

SequencedHandler::Step chZOLT::modeWrite()
{
    return command([this](const StepOutputs& out) {
        // The CP mode command takes its two intervals from the edited record and the rest of its
        // fields from the instrument.
        mZOLT_BuildCPCommand(out.code, out.payload, out.expectedReply, *gaugeEdited(), *m_instrument);
    });
}

SequencedHandler::Step chZOLT::channelCountWrite()
{
    return command([this](const StepOutputs& out) {
        mZOLT_BuildCXCommand(out.code, out.payload, out.expectedReply, *gaugeEdited());
    });
}

void registerZoltHandlers()
{
    // The parsers are entered before the handler, so a handler created from this entry always
    // finds its replies' parsers in place.
    registerZoltReplyParsers();
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chZOLT(instrument); };
    registerFamilyHandler(DEVICE_TYPE_ZOLT, entry);
}

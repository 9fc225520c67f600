/*
 * Drives the GWN logger through ordered step lists that its sequencing base runs: the
 * configuration load, a continuous poll and the logger's own write requests. The base receives two
 * separate GWNConfiguration records, read back through readBack() and edited through edited(). The
 * write steps pass the edited record to the command builders. The poll checks the measurement
 * flags under the instrument's data lock and only then adds the per-channel live reads.
 * registerGwnHandlers enters the reply parsers and a factory for DEVICE_TYPE_GWN.
 */
#include "Instruments/GWN/Comms/chgwn.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Instruments/GWN/Comms/gwncommands.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"

#include <QMutexLocker>

chGWN::chGWN(c_Instrument* instrument)
    : LoggerFamilyHandler(instrument, "Instruments/GWN/Comms/chGWN", std::make_unique<GWNConfiguration>(nullptr),
                          std::make_unique<GWNConfiguration>(nullptr))
{
    // Registering here means the replies have parsers even when a handler is built without
    // registerGwnHandlers; the call_once inside makes the repeat harmless.
    registerGwnReplyParsers();
}

SequencedHandler::Step chGWN::progress(int state, const QString& message)
{
    // Each progress step measures its state against LOAD_LAST_STATE (18), the state whose share is
    // 100.
    return loadProgressStep(message, state, LOAD_LAST_STATE);
}

// A remote logger is asked only for its mode, logging options and sampling
// settings; its conversion objects stay as they are.
SequencedHandler::Steps chGWN::loadSteps()
{
    Steps steps{progress(0, "Loading Configuration"), prepareConversionSets(), progress(1),
                read(mInstrument_BuildCCCommand)};
    // A remote logger jumps from state 1 to 13 and ends at 17, so its progress skips the table,
    // script and channel stages.
    if (isRemote())
        return steps << progress(13) << read(mInstrument_BuildSICommand) << progress(17)
                     << read(mInstrument_BuildCZCommand);
    // The CA read must come before the per-channel CG reads: the CA reply clears every channel's
    // type, and each CG reply then names its channel.
    steps << progress(2)
          << conversionReads(TABLES, false, [this](int) { return Steps{progress(3)}; })
          << progress(6)
          << conversionReads(SCRIPTS, false, [this](int) { return Steps{progress(7)}; })
          << progress(10) << read(mInstrument_BuildCACommand) << progress(11)
          << forEachReadBackChannel(mInstrument_BuildCGCommand) << progress(13) << read(mInstrument_BuildSICommand)
          << progress(14) << forEachReadBackChannel(mInstrument_BuildTLCommand) << progress(16)
          << read(mInstrument_BuildOBCommand) << progress(17) << read(mInstrument_BuildCZCommand) << progress(18)
          << read(mInstrument_BuildC1Command);
    return steps;
}

// Channel values are asked for only while the logger measures.
SequencedHandler::Steps chGWN::continuousSteps()
{
    // The flags are copied under the lock and the lock is released before insertNext. The step
    // always returns true, so an idle logger only skips the channel reads.
    const Step whileMeasuring = work([this] {
        bool measuring = false;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            measuring = readBack()->measurementInProgress || readBack()->continuousConversion;
        }
        if (measuring)
            insertNext(liveChannelReads());
        return true;
    });
    // The SZ and ZC reads come first in each cycle; the measuring check runs last.
    return {read(mInstrument_BuildSZCommand), read(mInstrument_BuildZCCommand), whileMeasuring};
}

SequencedHandler::Steps chGWN::liveChannelReads() const
{
    Steps steps;
    // Two reads per measurement channel; with channels 0 to 9 that is 20 reads per cycle.
    for (int channel = 0; channel < LOGGER_MEASUREMENT_CHANNELS; ++channel)
        steps << indexRead(mGWN_BuildRawValueCommand, channel) << indexRead(mGWN_BuildValueAndUnitCommand, channel);
    return steps;
}

bool chGWN::changesSettings(int request) const
{
    // Requests 6 and 7 count as settings changes in addition to the shared ones.
    return LoggerFamilyHandler::changesSettings(request) || request == GWN_REQUEST_WRITE_SD_LOGGING
           || request == GWN_REQUEST_WRITE_MEASUREMENT_AGAIN;
}

SequencedHandler::Steps chGWN::familyRequestSteps(int request)
{
    switch (request) {
    case GWN_REQUEST_WRITE_SD_LOGGING: return loggingWriteSteps();
    case GWN_REQUEST_WRITE_MEASUREMENT_AGAIN: return measurementWriteSteps();
    // An unknown request yields no steps.
    default: return {};
    }
}

SequencedHandler::Step chGWN::modeWrite()
{
    return command([this](const StepOutputs& out) {
        // The static_cast relies on edited() being one of the GWNConfiguration records given to
        // the constructor.
        mGWN_BuildCPCommand(out.code, out.payload, out.expectedReply, *static_cast<GWNConfiguration*>(edited()),
                            *m_instrument);
    });
}

SequencedHandler::Step chGWN::channelCountWrite()
{
    return command([this](const StepOutputs& out) {
        mGWN_BuildCXCommand(out.code, out.payload, out.expectedReply, *static_cast<GWNConfiguration*>(edited()));
    });
}

void registerGwnHandlers()
{
    registerGwnReplyParsers();
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chGWN(instrument); };
    registerFamilyHandler(DEVICE_TYPE_GWN, entry);
}

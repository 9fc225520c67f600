/*
 * Assembles the sap flow meter handler's command lists as steps that SequencedHandler runs. The
 * load reads every setting, with a progress step before each read. The continuous list polls four
 * live channels, the status and the countdown. Each request maps to its own list. Write steps take
 * their settings from the instrument's edited KLVConfiguration, or from a blank record the handler
 * owns. Off a hub, each write group is followed by reads of the same settings, and every write
 * request ends in an AX step.
 */
#include "Instruments/KLV/Comms/chklv.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/KLV/Comms/klvcommands.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"

#include <QMutexLocker>

namespace {
// The load's final progress state: the 19 reads below get states 1 to 19, so the closing step is
// 20, and adding a read means raising this too.
constexpr int LOAD_LAST_STATE = 20;

// Gives the common AX builder the three-output form of the other builders, so command() takes it
// like any read.
void buildAX(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildAXCommand(code, payload, expectedReply);
}
} // namespace

chKLV::chKLV(c_Instrument* instrument)
    : SequencedHandler(instrument), m_blankEdited(std::make_unique<KLVConfiguration>(nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    // Parsers are entered only once, so each handler may ask; this makes sure replies can be
    // parsed even when registerKlvHandlers was not the way in.
    registerKlvReplyParsers();
}

chKLV::~chKLV() = default;

// --- the sequences ---

chKLV::Steps chKLV::loadSteps()
{
    const Builder reads[] = {mKLV_BuildC2Command,        mInstrument_BuildCCCommand, mKLV_BuildCBCommand,
                             mInstrument_BuildCACommand, mInstrument_BuildCDCommand, mInstrument_BuildCECommand,
                             mKLV_BuildCFCommand,        mInstrument_BuildCGCommand, mInstrument_BuildCHCommand,
                             mInstrument_BuildCICommand, mKLV_BuildCJCommand,        mKLV_BuildCKCommand,
                             mKLV_BuildCLCommand,        mKLV_BuildCMCommand,        mInstrument_BuildSICommand,
                             mKLV_BuildC4Command,        mKLV_BuildRTCommand,        mKLV_BuildRUCommand,
                             mKLV_BuildRVCommand};
    Steps steps{loadProgress("Loading Configuration", 0)};
    int state = 1;
    // Each read is preceded by a progress step with no message, so C2 follows state 1 and RV
    // follows state 19.
    for (Builder read : reads)
        steps << loadProgress(QString(), state++) << command(read);
    return steps << loadProgress(QString(), LOAD_LAST_STATE);
}

chKLV::Steps chKLV::continuousSteps()
{
    Steps steps;
    for (Builder read : {mKLV_BuildBACommand, mKLV_BuildBBCommand, mKLV_BuildBCCommand, mKLV_BuildBDCommand,
                         mInstrument_BuildSZCommand, mInstrument_BuildZCCommand})
        steps << command(read);
    return steps;
}

bool chKLV::changesSettings(int request) const
{
    // Only the four write requests count; reads, the start and the tests do not.
    return request == KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS || request == KLV_REQUEST_WRITE_CORRECTION_FACTORS
           || request == KLV_REQUEST_WRITE_SD_LOGGING || request == KLV_REQUEST_WRITE_ALL;
}

chKLV::Steps chKLV::requestSteps(int request)
{
    const bool remote = isRemote();
    switch (request) {
    case KLV_REQUEST_START_MEASUREMENT: return {command(mInstrument_BuildZACommand)};
    case KLV_REQUEST_READ_RESULTS: {
        Steps steps;
        for (Builder read : {mKLV_BuildROCommand, mKLV_BuildRNCommand, mKLV_BuildRQCommand, mKLV_BuildRPCommand,
                             mKLV_BuildRSCommand, mKLV_BuildRRCommand, mKLV_BuildRTCommand, mKLV_BuildRUCommand,
                             mKLV_BuildRVCommand})
            steps << command(read);
        return steps;
    }
    case KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS: return measurementOptionSteps(remote) << command(buildAX);
    case KLV_REQUEST_WRITE_CORRECTION_FACTORS: return correctionFactorSteps(remote) << command(buildAX);
    case KLV_REQUEST_WRITE_SD_LOGGING:
        // C3 goes to a remote instrument whatever its firmware; otherwise only when the firmware
        // number reaches KLV_RAW_TEMPERATURE_FIRMWARE.
        return sdLoggingSteps(remote, remote || knowsRawTemperatureMode()) << command(buildAX);
    case KLV_REQUEST_WRITE_ALL:
        // Remote: all writes and one AX; otherwise each page with its own.
        if (remote)
            return measurementOptionSteps(true) + correctionFactorSteps(true) + sdLoggingSteps(true, true)
                   << command(buildAX);
        // The parentheses matter: + binds tighter than <<, so without them all three AX steps
        // would pile up after the last page instead of closing each.
        return (measurementOptionSteps(false) << command(buildAX)) + (correctionFactorSteps(false) << command(buildAX))
               + (sdLoggingSteps(false, knowsRawTemperatureMode()) << command(buildAX));
    case KLV_REQUEST_THERMISTOR_TEST: return {command(mKLV_BuildTBCommand)};
    case KLV_REQUEST_PULSE_TEST: return {command(mKLV_BuildTACommand)};
    case KLV_REQUEST_SD_CARD_TEST: return {command(mKLV_BuildTCCommand)};
    default: return {};
    }
}

chKLV::Steps chKLV::measurementOptionSteps(bool remote) const
{
    // CP (mode, delayed start and suspend period) goes first, then CN and CO; the reads CC, CA and
    // CB bring back exactly those settings into the read-back record.
    Steps steps{suspendAndDelayCommand(), editedCommand(mKLV_BuildCNCommand), editedCommand(mKLV_BuildCOCommand)};
    if (!remote)
        steps << command(mInstrument_BuildCCCommand) << command(mInstrument_BuildCACommand) << command(mKLV_BuildCBCommand);
    return steps;
}

chKLV::Steps chKLV::correctionFactorSteps(bool remote) const
{
    Steps steps;
    for (RecordBuilder write : {mKLV_BuildCQCommand, mKLV_BuildCRCommand, mKLV_BuildCSCommand, mKLV_BuildCTCommand,
                                mKLV_BuildCUCommand, mKLV_BuildCVCommand, mKLV_BuildCWCommand, mKLV_BuildCXCommand,
                                mKLV_BuildCYCommand, mKLV_BuildCZCommand})
        steps << editedCommand(write);
    if (remote)
        return steps;
    // Reads back CD for the probe spacing, then CE to CM for the nine factors, in the order they
    // were written.
    for (Builder read : {mInstrument_BuildCDCommand, mInstrument_BuildCECommand, mKLV_BuildCFCommand,
                         mInstrument_BuildCGCommand, mInstrument_BuildCHCommand, mInstrument_BuildCICommand,
                         mKLV_BuildCJCommand, mKLV_BuildCKCommand, mKLV_BuildCLCommand, mKLV_BuildCMCommand})
        steps << command(read);
    return steps;
}

// The raw temperature settings go only to firmware that knows them; a
// remote instrument is not asked, its hub forwards them all the same.
chKLV::Steps chKLV::sdLoggingSteps(bool remote, bool rawTemperature) const
{
    // SJ's logging options are read back by SI, and C3's raw settings by C4.
    Steps steps{editedCommand(mKLV_BuildSJCommand)};
    if (!remote)
        steps << command(mInstrument_BuildSICommand);
    if (rawTemperature) {
        steps << editedCommand(mKLV_BuildC3Command);
        if (!remote)
            steps << command(mKLV_BuildC4Command);
    }
    return steps;
}

// --- steps ---

chKLV::Step chKLV::editedCommand(RecordBuilder build) const
{
    // edited() is called inside the lambda, so the settings sent are those of the record when the
    // step builds its command, not when the list was made.
    return command([this, build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply, edited()); });
}

chKLV::Step chKLV::suspendAndDelayCommand() const
{
    // The edited mode and the instrument's delayed start and suspend times are likewise taken when
    // the command is built.
    return command([this](const StepOutputs& out) {
        mKLV_BuildCPCommand(out.code, out.payload, out.expectedReply, m_instrument);
    });
}

chKLV::Step chKLV::loadProgress(const QString& message, int state)
{
    return loadProgressStep(message, state, LOAD_LAST_STATE);
}

bool chKLV::knowsRawTemperatureMode() const
{
    return firmwareNumber() >= KLV_RAW_TEMPERATURE_FIRMWARE;
}

// The family's window makes both records before the worker starts; a
// handler that finds none sends the settings of a blank record of its own.
KLVConfiguration* chKLV::edited() const
{
    // The blank record sends the settings a freshly made KLVConfiguration holds.
    auto* record = m_instrument->editedConfigurationAs<KLVConfiguration>();
    return record ? record : m_blankEdited.get();
}

void registerKlvHandlers()
{
    registerKlvReplyParsers();
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chKLV(instrument); };
    registerFamilyHandler(DEVICE_TYPE_KLV, entry);
}

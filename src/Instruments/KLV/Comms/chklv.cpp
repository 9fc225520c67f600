#include "Instruments/KLV/Comms/chklv.h"

#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/KLV/Comms/klvcommands.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"

#include <QMutexLocker>

namespace {
constexpr int LOAD_LAST_STATE = 20;

void buildAX(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildAXCommand(code, payload, expectedReply);
}
} // namespace

chKLV::chKLV(c_Instrument* instrument)
    : InstrumentHandler(instrument), m_blankEdited(std::make_unique<KLVConfiguration>(nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    registerKlvReplyParsers();
}

chKLV::~chKLV() = default;

void chKLV::reset()
{
    resetSteps();
    m_load.reset();
    m_continuous.reset();
    m_request.reset();
}

int chKLV::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                             QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                             int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    switch (m_load.advance(replyStatus, out, m_instrument, [this] { return loadSteps(); })) {
    case HandlerSequence::PREPARED: return STEP_SEND;
    case HandlerSequence::RESTARTED: return STEP_CALL_AGAIN;
    case HandlerSequence::FINISHED: return STEP_FINISHED;
    case HandlerSequence::WRONG_REPLY:
        // A configuration read only in part must not count as loaded.
        logUnexpectedReply();
        return STEP_START_OVER;
    case HandlerSequence::NO_REPLY: break;
    }
    return STEP_START_OVER;
}

int chKLV::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    switch (m_continuous.advance(replyStatus, out, m_instrument, [this] { return continuousSteps(); })) {
    case HandlerSequence::PREPARED: return STEP_SEND;
    case HandlerSequence::RESTARTED: return STEP_CALL_AGAIN;
    case HandlerSequence::WRONG_REPLY: logUnexpectedReply(); [[fallthrough]];
    case HandlerSequence::FINISHED: emit sig_RunContinuousComplete(); return STEP_FINISHED;
    case HandlerSequence::NO_REPLY: break;
    }
    return STEP_START_OVER;
}

int chKLV::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    switch (m_request.advance(replyStatus, out, m_instrument, [this, request] { return requestSteps(request); })) {
    case HandlerSequence::PREPARED: return STEP_SEND;
    case HandlerSequence::RESTARTED: return STEP_CALL_AGAIN;
    case HandlerSequence::FINISHED: return STEP_FINISHED;
    case HandlerSequence::WRONG_REPLY:
        // What the command asked did not happen: the request failed.
        logUnexpectedReply();
        return STEP_FAILED;
    case HandlerSequence::NO_REPLY: break;
    }
    return STEP_START_OVER;
}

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
    for (Builder read : reads)
        steps << loadProgress(QString(), state++) << command(read);
    return steps << loadProgress(QString(), LOAD_LAST_STATE);
}

chKLV::Steps chKLV::continuousSteps() const
{
    Steps steps;
    for (Builder read : {mKLV_BuildBACommand, mKLV_BuildBBCommand, mKLV_BuildBCCommand, mKLV_BuildBDCommand,
                         mInstrument_BuildSZCommand, mInstrument_BuildZCCommand})
        steps << command(read);
    return steps;
}

chKLV::Steps chKLV::requestSteps(int request) const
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
        return sdLoggingSteps(remote, remote || knowsRawTemperatureMode()) << command(buildAX);
    case KLV_REQUEST_WRITE_ALL:
        // Remote: all writes and one AX; otherwise each page with its own.
        if (remote)
            return measurementOptionSteps(true) + correctionFactorSteps(true) + sdLoggingSteps(true, true)
                   << command(buildAX);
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

chKLV::Step chKLV::command(Builder build) const
{
    Step step;
    step.send = [build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply); };
    return step;
}

chKLV::Step chKLV::editedCommand(RecordBuilder build) const
{
    Step step;
    step.send = [this, build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply, edited()); };
    return step;
}

chKLV::Step chKLV::suspendAndDelayCommand() const
{
    Step step;
    step.send = [this](const StepOutputs& out) {
        mKLV_BuildCPCommand(out.code, out.payload, out.expectedReply, m_instrument);
    };
    return step;
}

chKLV::Step chKLV::loadProgress(const QString& message, int state)
{
    Step step;
    step.run = [this, message, state] {
        emit sig_LoadConfigurationProgressChanged(message, InstrumentHandler::loadProgress(state, 0, LOAD_LAST_STATE));
        return true;
    };
    return step;
}

void chKLV::logUnexpectedReply()
{
    m_instrument->communicationsLog()->addMessage("Unexpected reply from instrument");
}

bool chKLV::isRemote() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

bool chKLV::knowsRawTemperatureMode() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.comFirmwareNumber >= KLV_RAW_TEMPERATURE_FIRMWARE;
}

// The family's window makes both records before the worker starts; a
// handler that finds none sends the settings of a blank record of its own.
KLVConfiguration* chKLV::edited() const
{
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

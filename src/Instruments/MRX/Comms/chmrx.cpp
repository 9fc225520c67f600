#include "Instruments/MRX/Comms/chmrx.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/MRX/Comms/mrxcommands.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"

#include <QMutexLocker>

namespace {
// The one state in which a machine waits for the outcome of its command.
constexpr int WAITING = 1000;
// The states after a request's last reply.
constexpr int REQUEST_DONE = 90;
constexpr int REQUEST_START_MEASUREMENT = 10;
constexpr int REQUEST_WRITE = 20;
} // namespace

chMRX::chMRX(c_Instrument* instrument)
    : InstrumentHandler(instrument)
    , m_blankReadBack(std::make_unique<mrxconfiguration>(nullptr))
    , m_blankEdited(std::make_unique<mrxconfiguration>(nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    registerMrxReplyParsers();
}

chMRX::~chMRX() = default;

void chMRX::reset()
{
    resetSteps();
    m_pairIndex = 0;
}

int chMRX::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                             QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                             int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runMachine(m_loadStep, LOAD, replyStatus, out, [this, &out] { return loadStep(out); });
}

int chMRX::loadStep(const StepOutputs& out)
{
    HandlerStep& step = m_loadStep;
    switch (step.current) {
    case 0: step.current = 1; return STEP_CALL_AGAIN;
    case 1:
        emit sig_LoadConfigurationProgressChanged("Loading Configuration", 20.0);
        return send(step, out, mInstrument_BuildCACommand, 2);
    case 2:
        emit sig_LoadConfigurationProgressChanged(QString(), 25.0);
        return send(step, out, mInstrument_BuildCDCommand, 3);
    case 3:
        emit sig_LoadConfigurationProgressChanged(QString(), 30.0);
        return send(step, out, mInstrument_BuildSZCommand, 4);
    case 4:
        emit sig_LoadConfigurationProgressChanged(QString(), 100.0);
        step.current = 5;
        return STEP_CALL_AGAIN;
    default:
        step = HandlerStep();
        return STEP_FINISHED;
    }
}

int chMRX::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runMachine(m_continuousStep, CONTINUOUS, replyStatus, out, [this, &out] { return continuousStep(out); });
}

int chMRX::continuousStep(const StepOutputs& out)
{
    HandlerStep& step = m_continuousStep;
    switch (step.current) {
    case 0: step.current = 1; return STEP_CALL_AGAIN;
    case 1:
        m_pairIndex = 0;
        step.current = 2;
        return STEP_CALL_AGAIN;
    case 2: {
        const int pair = m_pairIndex;
        const auto build = [&out, pair] { mMRX_BuildRBCommand(out.code, out.payload, out.expectedReply, pair); };
        return sendBuilt(step, out, build, 3);
    }
    case 3:
        // The first pair is read even when the probe reports fewer points.
        ++m_pairIndex;
        step.current = m_pairIndex < pairCount() ? 2 : 4;
        return STEP_CALL_AGAIN;
    case 4: return send(step, out, mMRX_BuildRECommand, 5);
    case 5: return send(step, out, mInstrument_BuildSZCommand, 6);
    case 6: return send(step, out, mInstrument_BuildZCCommand, takeStartMeasurementFlag() ? 7 : 8);
    case 7: return send(step, out, mInstrument_BuildZACommand, 8);
    default:
        step = HandlerStep();
        emit sig_RunContinuousComplete();
        return STEP_FINISHED;
    }
}

int chMRX::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runMachine(m_requestStep, REQUEST, replyStatus, out,
                      [this, request, &out] { return requestStep(request, out); });
}

int chMRX::firstRequestState(int request) const
{
    switch (request) {
    case MRX_REQUEST_START_MEASUREMENT: return REQUEST_START_MEASUREMENT;
    case MRX_REQUEST_WRITE_CONFIGURATION: return REQUEST_WRITE;
    default: return REQUEST_DONE;
    }
}

int chMRX::requestStep(int request, const StepOutputs& out)
{
    HandlerStep& step = m_requestStep;
    switch (step.current) {
    case 0: step.current = firstRequestState(request); return STEP_CALL_AGAIN;
    case REQUEST_START_MEASUREMENT: return send(step, out, mInstrument_BuildZACommand, REQUEST_DONE);
    case REQUEST_WRITE: {
        const auto build = [this, &out] { mMRX_BuildCBCommand(out.code, out.payload, out.expectedReply, *edited()); };
        return sendBuilt(step, out, build, REQUEST_WRITE + 1);
    }
    case REQUEST_WRITE + 1: return send(step, out, mInstrument_BuildCACommand, REQUEST_WRITE + 2);
    case REQUEST_WRITE + 2: return send(step, out, mTevCommon_BuildAXCommand, REQUEST_DONE);
    default:
        step = HandlerStep();
        return STEP_FINISHED;
    }
}

// Every call: the worker's time-out and attempts; a restart puts the machine
// back at its start; a machine waiting for its reply takes the outcome;
// otherwise it takes its next step.
int chMRX::runMachine(HandlerStep& step, Machine_t machine, int replyStatus, const StepOutputs& out,
                      const std::function<int()>& advance)
{
    out.useWorkerDefaults();
    if (replyStatus == REPLY_RESTART) {
        step = HandlerStep();
        return STEP_CALL_AGAIN;
    }
    if (step.current == WAITING)
        return afterReply(step, machine, replyStatus);
    return advance();
}

int chMRX::afterReply(HandlerStep& step, Machine_t machine, int replyStatus)
{
    switch (replyStatus) {
    case REPLY_RECEIVED:
        step.current = step.afterReply;
        return STEP_CALL_AGAIN;
    case REPLY_NONE:
        step = HandlerStep();
        return STEP_START_OVER;
    case REPLY_WRONG_ACCEPTED:
    case REPLY_FAILED_ELSEWHERE:
        step = HandlerStep();
        // What the command asked did not happen: a write is not done, and a
        // load that missed a reply is not a loaded configuration.
        switch (machine) {
        case LOAD: return STEP_START_OVER;
        case CONTINUOUS: emit sig_RunContinuousComplete(); return STEP_FINISHED;
        default: return STEP_FAILED;
        }
    default: return STEP_CALL_AGAIN;
    }
}

int chMRX::send(HandlerStep& step, const StepOutputs& out, Builder build, int next)
{
    return sendBuilt(step, out, [&out, build] { build(out.code, out.payload, out.expectedReply); }, next);
}

int chMRX::sendBuilt(HandlerStep& step, const StepOutputs& out, const std::function<void()>& build, int next)
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        build();
        addressApplicationProcessor(out);
    }
    step.current = WAITING;
    step.afterReply = next;
    return STEP_SEND;
}

bool chMRX::takeStartMeasurementFlag()
{
    QMutexLocker locker(m_instrument->dataMutex());
    mrxconfiguration* record = readBack();
    if (record->startMeasurementFlag != 1)
        return false;
    record->startMeasurementFlag = 0;
    return true;
}

int chMRX::pairCount() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return readBack()->measurementPointCount / 2;
}

// The family's window makes both records before the worker starts; a
// handler that finds none works on blank records of its own, which the
// reply parsers never fill.
mrxconfiguration* chMRX::readBack() const
{
    auto* record = m_instrument->configurationAs<mrxconfiguration>();
    return record ? record : m_blankReadBack.get();
}

mrxconfiguration* chMRX::edited() const
{
    auto* record = m_instrument->editedConfigurationAs<mrxconfiguration>();
    return record ? record : m_blankEdited.get();
}

void registerMrxHandlers()
{
    registerMrxReplyParsers();
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chMRX(instrument); };
    registerFamilyHandler(DEVICE_TYPE_MRX, entry);
}

#include "Instruments/TZP/Comms/chtzp.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/TZP/Comms/tzpcommands.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"

#include <QMutexLocker>

namespace {
constexpr int LOAD_LAST_STATE = 16;

void buildAX(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildAXCommand(code, payload, expectedReply);
}

QString fileStatusMessage(int status, bool history)
{
    const QString file = history ? QStringLiteral("Calibration history file") : QStringLiteral("Calibration file");
    switch (status) {
    case TZP_FILE_OK: return file + " written OK";
    case TZP_FILE_BAD: return file + " could not be written. Please check TZP Serial No";
    case TZP_FILE_IN_USE: return file + " could not be writte. SD Card in use. Try again.";
    case TZP_FILE_NO_CARD: return file + " could not be written. SD Card is not present";
    default: return file + " status unknown. Unknown error. Please try again";
    }
}
} // namespace

chTZP::chTZP(c_Instrument* instrument)
    : InstrumentHandler(instrument)
    , m_blankReadBack(std::make_unique<TZPConfiguration>(nullptr))
    , m_blankEdited(std::make_unique<TZPConfiguration>(nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    registerTzpReplyParsers();
}

chTZP::~chTZP() = default;

void chTZP::reset()
{
    resetSteps();
    m_load = Sequence();
    m_continuous = Sequence();
    m_request = Sequence();
}

int chTZP::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                             QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                             int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(m_load, LOAD, replyStatus, out, [this] { return loadSteps(); });
}

int chTZP::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(m_continuous, CONTINUOUS, replyStatus, out, [this] { return continuousSteps(); });
}

int chTZP::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(m_request, REQUEST, replyStatus, out, [this, request] { return requestSteps(request); });
}

int chTZP::runSequence(Sequence& sequence, SequenceKind_t kind, int replyStatus, const StepOutputs& out,
                       const std::function<QVector<Step>()>& makeSteps)
{
    if (replyStatus == REPLY_RESTART) {
        sequence = Sequence();
        return STEP_CALL_AGAIN;
    }
    if (sequence.awaitingReply) {
        sequence.awaitingReply = false;
        if (replyStatus != REPLY_RECEIVED)
            return endOnReply(sequence, kind, replyStatus);
        ++sequence.next;
    }
    if (!sequence.started) {
        sequence.steps = makeSteps();
        sequence.next = 0;
        sequence.started = true;
    }
    while (sequence.next < sequence.steps.size()) {
        // A copy: the work of a step may add steps to the sequence.
        const Step step = sequence.steps.at(sequence.next);
        if (step.run) {
            if (!step.run())
                break;
            ++sequence.next;
            continue;
        }
        {
            QMutexLocker locker(m_instrument->dataMutex());
            step.send(out);
            setTransport(out, step.timeoutMs);
        }
        sequence.awaitingReply = true;
        return STEP_SEND;
    }
    sequence = Sequence();
    if (kind == CONTINUOUS)
        emit sig_RunContinuousComplete();
    return STEP_FINISHED;
}

int chTZP::endOnReply(Sequence& sequence, SequenceKind_t kind, int replyStatus)
{
    sequence = Sequence();
    if (replyStatus == REPLY_NONE)
        return STEP_START_OVER;
    // Another reply answered the command: what it asked did not happen, so
    // neither a write nor the load may count as done.
    m_instrument->psychrometerLog()->addMessage("Unexpected reply from instrument", 0);
    switch (kind) {
    case LOAD: return STEP_START_OVER;
    case CONTINUOUS: emit sig_RunContinuousComplete(); return STEP_FINISHED;
    default: return STEP_FAILED;
    }
}

void chTZP::setTransport(const StepOutputs& out, int timeoutMs)
{
    out.useWorkerDefaults();
    *out.timeoutMs = timeoutMs;
    *out.packetType = PACKET_TYPE_APP;
    const DeviceConnection* connection = m_instrument->connection;
    const bool direct = !connection || connection->connectionKind == CONNECTION_DIRECT_USB;
    const QByteArray& address = direct ? m_instrument->information.appAddress : connection->address;
    GetByteArrayFromCharArray(address.constData(), *out.address, 4);
    if (address.size() < 4)
        *out.address = address.leftJustified(4, '\0', true);
}

// --- the sequences ---

QVector<chTZP::Step> chTZP::loadSteps()
{
    const QList<QPair<int, Builder>> reads = {
        {1, mTZP_BuildCPCommand},  {2, mTZP_BuildCQCommand},        {3, mInstrument_BuildCGCommand},
        {4, mInstrument_BuildCHCommand}, {5, mTZP_BuildCRCommand},  {6, mTZP_BuildCUCommand},
        {7, mTZP_BuildCVCommand},  {8, mTZP_BuildSBCommand},        {10, mInstrument_BuildCCCommand},
        {11, mInstrument_BuildSICommand}, {12, mTZP_BuildSKCommand}, {13, mTZP_BuildSMCommand},
        {14, mInstrument_BuildCICommand}, {15, mInstrument_BuildSZCommand}};
    const bool correction = knowsTemperatureCorrection();
    QVector<Step> steps{loadProgress("Loading Configuration", 0)};
    for (const auto& read : reads) {
        if (read.first == 14 && !correction)
            continue;
        steps << loadProgress(QString(), read.first) << command(read.second);
    }
    steps << loadProgress(QString(), LOAD_LAST_STATE);
    return steps;
}

QVector<chTZP::Step> chTZP::continuousSteps()
{
    QVector<Step> steps;
    for (Builder read : {mTZP_BuildBFCommand, mTZP_BuildBHCommand, mTZP_BuildBKCommand, mTZP_BuildBLCommand,
                         mTZP_BuildCRCommand, mInstrument_BuildSZCommand, mInstrument_BuildZCCommand})
        steps << command(read);
    return steps;
}

QVector<chTZP::Step> chTZP::requestSteps(int request)
{
    const bool remote = isRemote();
    const bool correction = knowsTemperatureCorrection();
    switch (request) {
    case TZP_REQUEST_START_MEASUREMENT: return {command(mTZP_BuildAMCommand)};
    case TZP_REQUEST_READ_RESULTS: {
        QVector<Step> steps;
        for (Builder read : {mTZP_BuildBNCommand, mTZP_BuildBOCommand, mTZP_BuildBPCommand, mTZP_BuildBTCommand,
                             mTZP_BuildBQCommand, mTZP_BuildBRCommand, mTZP_BuildBSCommand})
            steps << command(read);
        return steps;
    }
    case TZP_REQUEST_WRITE_MEASUREMENT: return measurementWriteSteps(remote) << command(buildAX);
    case TZP_REQUEST_WRITE_HEAD_SERIAL:
        return {editedCommand(mTZP_BuildSACommand, HEAD_SERIAL_TIMEOUT_MS), command(mTZP_BuildSBCommand), command(mTZP_BuildCPCommand),
                command(mTZP_BuildCQCommand), command(mInstrument_BuildCGCommand),
                command(mInstrument_BuildCHCommand), command(buildAX)};
    case TZP_REQUEST_WRITE_DIAGNOSTICS: return diagnosticsWriteSteps(remote, correction) << command(buildAX);
    case TZP_REQUEST_WRITE_SD_LOGGING: return sdLoggingWriteSteps(remote) << command(buildAX);
    case TZP_REQUEST_WRITE_ALL:
        return measurementWriteSteps(remote) + sdLoggingWriteSteps(remote)
               + diagnosticsWriteSteps(remote, correction) << command(buildAX);
    case TZP_REQUEST_READ_COOLING_CURVE: return coolingCurveSteps();
    case TZP_REQUEST_PELTIER_TEST: return {command(mTZP_BuildEECommand)};
    case TZP_REQUEST_REVERSE_PELTIER_TEST: return {command(mInstrument_BuildECCommand)};
    case TZP_REQUEST_CHAMBER_HEAT_TEST: return {command(mTZP_BuildEDCommand)};
    case TZP_REQUEST_WRITE_CALIBRATION: return calibrationSteps();
    case TZP_REQUEST_LIVE_MODE: return {command(mTZP_BuildCZLiveCommand)};
    case TZP_REQUEST_MANUAL_MODE: return {command(mTZP_BuildCZManualCommand)};
    case TZP_REQUEST_RUN_DIAGNOSTIC: {
        Step step;
        step.send = [this](const StepOutputs& out) {
            mTZP_BuildZDCommand(out.code, out.payload, out.expectedReply, *readBack());
        };
        return {step};
    }
    default: return {};
    }
}

QVector<chTZP::Step> chTZP::measurementWriteSteps(bool remote)
{
    QVector<Step> steps{delayedStartCommand(), editedCommand(mTZP_BuildCTCommand),
                        editedCommand(mTZP_BuildCSCommand), editedCommand(mTZP_BuildSNCommand)};
    if (!remote) {
        steps << command(mInstrument_BuildCCCommand) << command(mTZP_BuildCVCommand) << command(mTZP_BuildCUCommand)
              << command(mTZP_BuildSMCommand);
    }
    return steps;
}

QVector<chTZP::Step> chTZP::sdLoggingWriteSteps(bool remote)
{
    QVector<Step> steps{editedCommand(mTZP_BuildSJCommand)};
    if (!remote)
        steps << command(mInstrument_BuildSICommand);
    return steps;
}

QVector<chTZP::Step> chTZP::diagnosticsWriteSteps(bool remote, bool correction)
{
    QVector<Step> steps;
    if (correction)
        steps << editedCommand(mTZP_BuildCJCommand);
    steps << editedCommand(mTZP_BuildSLCommand);
    if (!remote) {
        if (correction)
            steps << command(mInstrument_BuildCICommand);
        steps << command(mTZP_BuildSKCommand);
    }
    return steps;
}

QVector<chTZP::Step> chTZP::coolingCurveSteps()
{
    Step start;
    start.run = [this] {
        emit sig_HandleRequestProgressChanged(TZP_REQUEST_READ_COOLING_CURVE, QString(), 0);
        QMutexLocker locker(m_instrument->dataMutex());
        readBack()->storedPoints.clear();
        return true;
    };
    Step askEachPoint;
    askEachPoint.run = [this] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            count = readBack()->storedPointCount;
        }
        for (int index = 0; index < count; ++index) {
            m_request.steps << progress(TZP_REQUEST_READ_COOLING_CURVE, double(index) / count * 100);
            Step point;
            point.send = [index](const StepOutputs& out) {
                mTZP_BuildSPCommand(out.code, out.payload, out.expectedReply, index);
            };
            m_request.steps << point;
        }
        return true;
    };
    return {start, command(mTZP_BuildSOCommand), askEachPoint};
}

QVector<chTZP::Step> chTZP::calibrationSteps()
{
    // The write status is cleared before each file write, so a write whose
    // reply never came cannot leave an earlier write's "OK" behind.
    Step clearStatus;
    clearStatus.run = [this] {
        QMutexLocker locker(m_instrument->dataMutex());
        readBack()->fileWriteStatus = TZP_FILE_UNKNOWN;
        return true;
    };
    Step historyWanted;
    historyWanted.run = [this] {
        QMutexLocker locker(m_instrument->dataMutex());
        readBack()->fileWriteStatus = TZP_FILE_UNKNOWN;
        return edited()->writeHistory;
    };
    QVector<Step> steps{editedCommand(mTZP_BuildCMCommand),  editedCommand(mTZP_BuildCNCommand),
                        editedCommand(mTZP_BuildCFCommand),  command(mTZP_BuildCPCommand),
                        command(mTZP_BuildCQCommand),        command(mInstrument_BuildCGCommand),
                        command(mInstrument_BuildCHCommand), command(buildAX),
                        clearStatus,                         command(mTZP_BuildCWCommand, FILE_WRITE_TIMEOUT_MS),
                        logFileStatus(false),                historyWanted};
    return steps + historySteps();
}

QVector<chTZP::Step> chTZP::historySteps()
{
    QVector<Step> steps;
    for (int index = 0; index < TZP_HISTORY_COMMAND_COUNT; ++index) {
        Step row;
        row.send = [this, index](const StepOutputs& out) {
            mTZP_BuildCDCommand(out.code, out.payload, out.expectedReply, *edited(), index);
        };
        steps << row;
    }
    return steps << command(mTZP_BuildCECommand, FILE_WRITE_TIMEOUT_MS) << logFileStatus(true);
}

// --- steps ---

chTZP::Step chTZP::command(Builder build, int timeoutMs) const
{
    Step step;
    step.send = [build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply); };
    step.timeoutMs = timeoutMs;
    return step;
}

chTZP::Step chTZP::editedCommand(RecordBuilder build, int timeoutMs) const
{
    Step step;
    step.timeoutMs = timeoutMs;
    step.send = [this, build](const StepOutputs& out) {
        build(out.code, out.payload, out.expectedReply, *edited());
    };
    return step;
}

chTZP::Step chTZP::delayedStartCommand() const
{
    Step step;
    step.send = [this](const StepOutputs& out) {
        mTZP_BuildCZCommand(out.code, out.payload, out.expectedReply, *edited(), m_instrument->delayedStartTime);
    };
    return step;
}

chTZP::Step chTZP::progress(int request, double percent)
{
    Step step;
    step.run = [this, request, percent] {
        emit sig_HandleRequestProgressChanged(request, QString(), percent);
        return true;
    };
    return step;
}

chTZP::Step chTZP::loadProgress(const QString& message, int stateNumber)
{
    Step step;
    step.run = [this, message, stateNumber] {
        emit sig_LoadConfigurationProgressChanged(message,
                                                  InstrumentHandler::loadProgress(stateNumber, 0, LOAD_LAST_STATE));
        return true;
    };
    return step;
}

chTZP::Step chTZP::logFileStatus(bool history)
{
    Step step;
    step.run = [this, history] {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->psychrometerLog()->addMessage(fileStatusMessage(readBack()->fileWriteStatus, history), 0);
        return true;
    };
    return step;
}

bool chTZP::isRemote() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->connection && m_instrument->connection->connectionKind == CONNECTION_REMOTE;
}

bool chTZP::knowsTemperatureCorrection() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.comFirmwareNumber >= TZP_TEMPERATURE_CORRECTION_FIRMWARE;
}

// The family's window makes both records before the worker starts; a
// handler that finds none works on blank records of its own, which the
// reply parsers never fill.
TZPConfiguration* chTZP::readBack() const
{
    auto* record = m_instrument->configurationAs<TZPConfiguration>();
    return record ? record : m_blankReadBack.get();
}

TZPConfiguration* chTZP::edited() const
{
    auto* record = m_instrument->editedConfigurationAs<TZPConfiguration>();
    return record ? record : m_blankEdited.get();
}

void registerTzpHandlers()
{
    registerTzpReplyParsers();
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chTZP(instrument); };
    registerFamilyHandler(DEVICE_TYPE_TZP, entry);
}

/*
 * Drives the TZP instrument as lists of steps that the SequencedHandler base runs in order.
 * Command steps fill in the code, payload and expected reply of one request, and work steps run
 * code under the instrument's data lock. loadSteps reads the configuration with progress states,
 * continuousSteps polls, and requestSteps maps each user request to its sequence. Write commands
 * are built from the edited record, while the reply parsers fill the read-back record, which the
 * status and cooling-curve steps then read.
 */
#include "Instruments/TZP/Comms/chtzp.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/TZP/Comms/tzpcommands.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"

#include <QMutexLocker>

namespace {
// The last load progress state, also passed as the total to loadProgressStep.
constexpr int LOAD_LAST_STATE = 16;

void buildAX(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildAXCommand(code, payload, expectedReply);
}

QString fileStatusMessage(int status, bool history)
{
    const QString file = history ? QStringLiteral("Calibration history file") : QStringLiteral("Calibration file");
    // Any status other than these four, including the unknown value set before each file write,
    // gives the "status unknown" text.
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
    : SequencedHandler(instrument, instrument->psychrometerLog())
    , m_blankReadBack(std::make_unique<TZPConfiguration>(nullptr))
    , m_blankEdited(std::make_unique<TZPConfiguration>(nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    registerTzpReplyParsers();
}

chTZP::~chTZP() = default;

// --- the sequences ---

chTZP::Steps chTZP::loadSteps()
{
    const QList<QPair<int, Builder>> reads = {
        {1, mTZP_BuildCPCommand},  {2, mTZP_BuildCQCommand},        {3, mInstrument_BuildCGCommand},
        {4, mInstrument_BuildCHCommand}, {5, mTZP_BuildCRCommand},  {6, mTZP_BuildCUCommand},
        {7, mTZP_BuildCVCommand},  {8, mTZP_BuildSBCommand},        {10, mInstrument_BuildCCCommand},
        {11, mInstrument_BuildSICommand}, {12, mTZP_BuildSKCommand}, {13, mTZP_BuildSMCommand},
        {14, mInstrument_BuildCICommand}, {15, mInstrument_BuildSZCommand}};
    const bool correction = knowsTemperatureCorrection();
    Steps steps{loadProgress("Loading Configuration", 0)};
    // Each read is preceded by a progress step carrying its state number, and state 14 is skipped
    // on firmware without temperature correction. E.g. with correction this gives 1 + 14 × 2 + 1 =
    // 30 steps, and 28 without.
    for (const auto& read : reads) {
        if (read.first == 14 && !correction)
            continue;
        steps << loadProgress(QString(), read.first) << command(read.second);
    }
    steps << loadProgress(QString(), LOAD_LAST_STATE);
    return steps;
}

chTZP::Steps chTZP::continuousSteps()
{
    Steps steps;
    // The same seven reads are queued for each continuous cycle.
    for (Builder read : {mTZP_BuildBFCommand, mTZP_BuildBHCommand, mTZP_BuildBKCommand, mTZP_BuildBLCommand,
                         mTZP_BuildCRCommand, mInstrument_BuildSZCommand, mInstrument_BuildZCCommand})
        steps << command(read);
    return steps;
}

bool chTZP::changesSettings(int request) const
{
    // True only for the six write requests; read, test and mode requests report no settings
    // change.
    switch (request) {
    case TZP_REQUEST_WRITE_MEASUREMENT:
    case TZP_REQUEST_WRITE_HEAD_SERIAL:
    case TZP_REQUEST_WRITE_DIAGNOSTICS:
    case TZP_REQUEST_WRITE_SD_LOGGING:
    case TZP_REQUEST_WRITE_ALL:
    case TZP_REQUEST_WRITE_CALIBRATION: return true;
    default: return false;
    }
}

chTZP::Steps chTZP::requestSteps(int request)
{
    // Remote and firmware state are sampled once, when the sequence is built, and decide which
    // steps it contains.
    const bool remote = isRemote();
    const bool correction = knowsTemperatureCorrection();
    switch (request) {
    case TZP_REQUEST_START_MEASUREMENT: return {command(mTZP_BuildAMCommand)};
    case TZP_REQUEST_READ_RESULTS: {
        Steps steps;
        for (Builder read : {mTZP_BuildBNCommand, mTZP_BuildBOCommand, mTZP_BuildBPCommand, mTZP_BuildBTCommand,
                             mTZP_BuildBQCommand, mTZP_BuildBRCommand, mTZP_BuildBSCommand})
            steps << command(read);
        return steps;
    }
    case TZP_REQUEST_WRITE_MEASUREMENT: return measurementWriteSteps(remote) << command(buildAX);
    case TZP_REQUEST_WRITE_HEAD_SERIAL:
        // The serial write gets its own timeout and is followed by the same SB, CP, CQ, CG and CH
        // reads the load performs, then AX.
        return {editedCommand(mTZP_BuildSACommand, HEAD_SERIAL_TIMEOUT_MS), command(mTZP_BuildSBCommand), command(mTZP_BuildCPCommand),
                command(mTZP_BuildCQCommand), command(mInstrument_BuildCGCommand),
                command(mInstrument_BuildCHCommand), command(buildAX)};
    case TZP_REQUEST_WRITE_DIAGNOSTICS: return diagnosticsWriteSteps(remote, correction) << command(buildAX);
    case TZP_REQUEST_WRITE_SD_LOGGING: return sdLoggingWriteSteps(remote) << command(buildAX);
    case TZP_REQUEST_WRITE_ALL:
        // Since + binds tighter than <<, the three write lists are joined first and AX is appended
        // only once, at the very end.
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
        return {command([this](const StepOutputs& out) {
            // ZD is built from the read-back record each time this lambda is called.
            mTZP_BuildZDCommand(out.code, out.payload, out.expectedReply, *readBack());
        })};
    }
    default: return {};
    }
}

chTZP::Steps chTZP::measurementWriteSteps(bool remote)
{
    Steps steps{delayedStartCommand(), editedCommand(mTZP_BuildCTCommand),
                        editedCommand(mTZP_BuildCSCommand), editedCommand(mTZP_BuildSNCommand)};
    // A remote instrument is not read back after the writes; locally, CC, CV, CU and SM are read
    // again as in the load.
    if (!remote) {
        steps << command(mInstrument_BuildCCCommand) << command(mTZP_BuildCVCommand) << command(mTZP_BuildCUCommand)
              << command(mTZP_BuildSMCommand);
    }
    return steps;
}

chTZP::Steps chTZP::sdLoggingWriteSteps(bool remote)
{
    Steps steps{editedCommand(mTZP_BuildSJCommand)};
    if (!remote)
        steps << command(mInstrument_BuildSICommand);
    return steps;
}

chTZP::Steps chTZP::diagnosticsWriteSteps(bool remote, bool correction)
{
    Steps steps;
    // CJ and the CI read exist only on firmware with temperature correction, matching the load's
    // skipping of state 14.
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

chTZP::Steps chTZP::coolingCurveSteps()
{
    const Step start = work([this] {
        emit sig_HandleRequestProgressChanged(TZP_REQUEST_READ_COOLING_CURVE, QString(), 0);
        QMutexLocker locker(m_instrument->dataMutex());
        // Old points are cleared first so that a shorter curve cannot leave points of an earlier
        // one behind.
        readBack()->storedPoints.clear();
        return true;
    });
    const Step askEachPoint = work([this] {
        int count = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // The count is read when this step runs, after the SO command's step, which is why the
            // per-point steps are appended to the running sequence here rather than built up
            // front.
            count = readBack()->storedPointCount;
        }
        Steps points;
        for (int index = 0; index < count; ++index) {
            // E.g. a count of 4 adds progress 0, 25, 50 and 75 with SP requests for points 0 to 3;
            // a count of 0 adds nothing and never divides.
            points << requestProgressStep(TZP_REQUEST_READ_COOLING_CURVE, double(index) / count * 100)
                   << command([index](const StepOutputs& out) {
                          mTZP_BuildSPCommand(out.code, out.payload, out.expectedReply, index);
                      });
        }
        appendToRunning(points);
        return true;
    });
    return {start, command(mTZP_BuildSOCommand), askEachPoint};
}

chTZP::Steps chTZP::calibrationSteps()
{
    // The write status is cleared before each file write, so a write whose
    // reply never came cannot leave an earlier write's "OK" behind.
    const Step clearStatus = work([this] {
        QMutexLocker locker(m_instrument->dataMutex());
        readBack()->fileWriteStatus = TZP_FILE_UNKNOWN;
        return true;
    });
    // Like clearStatus, it resets the status, here before the history writes, but its result is
    // the edited record's writeHistory flag rather than a constant true.
    const Step historyWanted = work([this] {
        QMutexLocker locker(m_instrument->dataMutex());
        readBack()->fileWriteStatus = TZP_FILE_UNKNOWN;
        return edited()->writeHistory;
    });
    Steps steps{editedCommand(mTZP_BuildCMCommand),  editedCommand(mTZP_BuildCNCommand),
                        editedCommand(mTZP_BuildCFCommand),  command(mTZP_BuildCPCommand),
                        command(mTZP_BuildCQCommand),        command(mInstrument_BuildCGCommand),
                        command(mInstrument_BuildCHCommand), command(buildAX),
                        clearStatus,                         command(mTZP_BuildCWCommand, FILE_WRITE_TIMEOUT_MS),
                        logFileStatus(false),                historyWanted};
    return steps + historySteps();
}

chTZP::Steps chTZP::historySteps()
{
    Steps steps;
    // One CD command per history index, each built from the edited record with that index.
    for (int index = 0; index < TZP_HISTORY_COMMAND_COUNT; ++index) {
        steps << command([this, index](const StepOutputs& out) {
            mTZP_BuildCDCommand(out.code, out.payload, out.expectedReply, *edited(), index);
        });
    }
    // CE, like CW, gets the file-write timeout, and its status is logged under the history file's
    // name.
    return steps << command(mTZP_BuildCECommand, FILE_WRITE_TIMEOUT_MS) << logFileStatus(true);
}

// --- steps ---

chTZP::Step chTZP::editedCommand(RecordBuilder build, int timeoutMs) const
{
    // The record is fetched inside the lambda, on each call, rather than captured when the step is
    // made.
    return command(
        [this, build](const StepOutputs& out) { build(out.code, out.payload, out.expectedReply, *edited()); },
        timeoutMs);
}

chTZP::Step chTZP::delayedStartCommand() const
{
    return command([this](const StepOutputs& out) {
        // delayedStartTime is likewise read when the command is built, not when the sequence is.
        mTZP_BuildCZCommand(out.code, out.payload, out.expectedReply, *edited(), m_instrument->delayedStartTime);
    });
}

chTZP::Step chTZP::loadProgress(const QString& message, int stateNumber)
{
    return loadProgressStep(message, stateNumber, LOAD_LAST_STATE);
}

chTZP::Step chTZP::logFileStatus(bool history)
{
    return work([this, history] {
        QMutexLocker locker(m_instrument->dataMutex());
        // The status is read and logged under one lock, so it cannot change between the two.
        m_instrument->psychrometerLog()->addMessage(fileStatusMessage(readBack()->fileWriteStatus, history), 0);
        return true;
    });
}

bool chTZP::knowsTemperatureCorrection() const
{
    // This decides the CJ write and the CI read in both the load and the diagnostics sequences.
    return firmwareNumber() >= TZP_TEMPERATURE_CORRECTION_FIRMWARE;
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
    // Each created handler is handed back to the registry's caller as a raw pointer.
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chTZP(instrument); };
    registerFamilyHandler(DEVICE_TYPE_TZP, entry);
}

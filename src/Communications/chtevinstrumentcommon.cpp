/*
 * Runs three independent command sequences (load, continuous and request) through one shared step
 * machine. At step 0, runSequence builds a sequence's command list from a snapshot of the
 * instrument. sendCommand then hands out command current−1 and parks the step at
 * STEP_WAIT_FOR_REPLY, and waitForReply either moves to the next command or ends the sequence.
 * Each sequence has its own HandlerStep and command vector, chosen by stepOf and commandsOf, so
 * one sequence can advance without disturbing another. finishSequence returns every ending to step
 * 0, so the next call rebuilds the list.
 */
#include "Communications/chtevinstrumentcommon.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"

#include <QMutexLocker>

#include <type_traits>

namespace {
// The value current holds while a reply is awaited; it lies far above any command count built
// here, so it never collides with a command index.
constexpr int STEP_WAIT_FOR_REPLY = 1000;

using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);

// Builds a command from a builder that takes no value; the default progress of -1 means
// sendCommand emits no progress report for it.
chTevInstrumentCommon::SequenceCommand command(Builder build, unsigned packetType,
                                               const QString& message = QString(), double progress = -1)
{
    chTevInstrumentCommon::SequenceCommand cmd;
    build(&cmd.code, &cmd.payload, &cmd.expectedReply);
    cmd.packetType = packetType;
    cmd.progressMessage = message;
    cmd.progress = progress;
    return cmd;
}

// For builders that take one extra argument. Value may be a const reference, so the parameter
// strips both const and reference and takes the value by const reference. Commands built here
// never report progress.
template <typename Value>
chTevInstrumentCommon::SequenceCommand command(void (*build)(QByteArray*, QByteArray*, QByteArray*, Value),
                                               const std::remove_const_t<std::remove_reference_t<Value>>& value,
                                               unsigned packetType)
{
    chTevInstrumentCommon::SequenceCommand cmd;
    build(&cmd.code, &cmd.payload, &cmd.expectedReply, value);
    cmd.packetType = packetType;
    return cmd;
}
} // namespace

chTevInstrumentCommon::chTevInstrumentCommon(c_Instrument* instrument) : InstrumentHandler(instrument)
{
    m_servedRequestType = REQUEST_TYPE_COMMON;
    m_runsDuringRequests = true;
}

void chTevInstrumentCommon::reset()
{
    resetSteps();
}

int chTevInstrumentCommon::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload,
                                             QByteArray* address, QByteArray* expectedReply,
                                             unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                                             int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(SEQUENCE_LOAD, replyStatus, out);
}

int chTevInstrumentCommon::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload,
                                         QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                         int* timeoutMs, int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    return runSequence(SEQUENCE_CONTINUOUS, replyStatus, out);
}

int chTevInstrumentCommon::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                         QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                         int* timeoutMs, int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    // The request is captured only when no request sequence is running, so a value passed
    // mid-sequence does not change the commands already built.
    if (m_requestStep.current == 0)
        m_request = request;
    return runSequence(SEQUENCE_REQUEST, replyStatus, out);
}

int chTevInstrumentCommon::runSequence(Sequence sequence, int replyStatus, const StepOutputs& out)
{
    // Called first on every call, so the fields that sendCommand does not fill hold the worker
    // defaults.
    out.useWorkerDefaults();
    HandlerStep& step = stepOf(sequence);
    // A restart goes back to step 0 but keeps step.value, so the next call rebuilds the list from
    // the current instrument state.
    if (replyStatus == REPLY_RESTART) {
        step = HandlerStep{0, 0, step.value};
        return STEP_CALL_AGAIN;
    }
    if (step.current == STEP_WAIT_FOR_REPLY)
        return waitForReply(sequence, replyStatus);
    // Step 0 rebuilds the list so that each run reflects the instrument at its start; an empty
    // list ends at once, as it does for an unknown request.
    if (step.current == 0) {
        switch (sequence) {
        case SEQUENCE_LOAD: m_loadCommands = loadCommands(); break;
        case SEQUENCE_CONTINUOUS: m_continuousCommands = continuousCommands(); break;
        case SEQUENCE_REQUEST: m_requestCommands = requestCommands(m_request); break;
        }
        if (commandsOf(sequence).isEmpty())
            return finishSequence(sequence, STEP_FINISHED);
        step.current = 1;
        return STEP_CALL_AGAIN;
    }
    // Steps run from 1 to the list size. For example, with five load commands the sends happen at
    // steps 1 to 5, and the reply to the fifth sets current to 6, which ends here.
    if (step.current > commandsOf(sequence).size())
        return finishSequence(sequence, STEP_FINISHED);
    return sendCommand(sequence, out);
}

int chTevInstrumentCommon::waitForReply(Sequence sequence, int replyStatus)
{
    HandlerStep& step = stepOf(sequence);
    switch (replyStatus) {
    case REPLY_RECEIVED:
        step.current = step.afterReply;
        return STEP_CALL_AGAIN;
    case REPLY_NONE:
        // No reply ends the sequence and asks the worker to start over.
        return finishSequence(sequence, STEP_START_OVER);
    case REPLY_WRONG_ACCEPTED:
    case REPLY_FAILED_ELSEWHERE:
        // The remaining commands are skipped; a request ended so did not do
        // what was asked and must not be reported as done.
        return finishSequence(sequence, sequence == SEQUENCE_REQUEST ? STEP_FAILED : STEP_FINISHED);
    default:
        // Any other status leaves the step parked, so the next call waits again.
        return STEP_CALL_AGAIN;
    }
}

int chTevInstrumentCommon::sendCommand(Sequence sequence, const StepOutputs& out)
{
    HandlerStep& step = stepOf(sequence);
    // current is at least 1 here, since step 0 returned above and an empty list never advances.
    const SequenceCommand& cmd = commandsOf(sequence).at(step.current - 1);
    // Load commands 11 to 15 carry an empty message but a non-negative progress, so they still
    // emit a report.
    if (cmd.progress >= 0)
        emit sig_LoadConfigurationProgressChanged(cmd.progressMessage, cmd.progress);
    *out.code = cmd.code;
    *out.payload = cmd.payload;
    *out.expectedReply = cmd.expectedReply;
    *out.packetType = cmd.packetType;
    *out.address = destinationAddress(sequence);
    step.afterReply = step.current + 1;
    step.current = STEP_WAIT_FOR_REPLY;
    return STEP_SEND;
}

int chTevInstrumentCommon::finishSequence(Sequence sequence, int result)
{
    HandlerStep& step = stepOf(sequence);
    step.current = 0;
    step.afterReply = 0;
    // A continuous pass reports completion only when it ends as finished, which includes a wrongly
    // accepted reply; a pass that starts over does not report it.
    if (sequence == SEQUENCE_CONTINUOUS && result == STEP_FINISHED)
        emit sig_RunContinuousComplete();
    return result;
}

HandlerStep& chTevInstrumentCommon::stepOf(Sequence sequence)
{
    switch (sequence) {
    case SEQUENCE_LOAD: return m_loadStep;
    case SEQUENCE_CONTINUOUS: return m_continuousStep;
    // Any value other than load or continuous maps to the request sequence.
    default: return m_requestStep;
    }
}

QVector<chTevInstrumentCommon::SequenceCommand>& chTevInstrumentCommon::commandsOf(Sequence sequence)
{
    switch (sequence) {
    case SEQUENCE_LOAD: return m_loadCommands;
    case SEQUENCE_CONTINUOUS: return m_continuousCommands;
    default: return m_requestCommands;
    }
}

QVector<chTevInstrumentCommon::SequenceCommand> chTevInstrumentCommon::loadCommands() const
{
    bool askCom;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        askCom = m_instrument->featureFlag(FEATURE_COM_INFORMATION);
    }
    QVector<SequenceCommand> commands;
    // COM information is asked for only when the feature flag is set; otherwise the list starts
    // with the APP commands.
    if (askCom)
        commands << command(mTevCommon_BuildAHCommand, PACKET_TYPE_COM, "Getting Instrument Information", 10.0);
    // These five APP commands are always sent, with progress 11 to 15.
    commands << command(mTevCommon_BuildAHCommand, PACKET_TYPE_APP, "", 11.0)
             << command(mTevCommon_BuildALCommand, PACKET_TYPE_APP, "", 12.0)
             << command(mTevCommon_BuildSFCommand, PACKET_TYPE_APP, "", 13.0)
             << command(mTevCommon_BuildSDCommand, PACKET_TYPE_APP, "", 14.0)
             << command(mTevCommon_BuildAOCommand, PACKET_TYPE_APP, "", 15.0);
    return commands;
}

QVector<chTevInstrumentCommon::SequenceCommand> chTevInstrumentCommon::continuousCommands() const
{
    bool fileTransfer;
    bool overRadio;
    QString comSerial;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        fileTransfer = m_instrument->fileTransfer.busy;
        overRadio = m_instrument->connection
            && m_instrument->connection->connectionKind == CONNECTION_RADIO_MODEM;
        comSerial = m_instrument->information.comSerial;
    }
    QVector<SequenceCommand> commands;
    // AS is left out while a file transfer is busy.
    if (!fileTransfer)
        commands << command(mTevCommon_BuildASCommand, PACKET_TYPE_APP);
    commands << command(mTevCommon_BuildAQCommand, PACKET_TYPE_APP)
             << command(mTevCommon_BuildAWCommand, PACKET_TYPE_COM)
             << command(mTevCommon_BuildAYCommand, PACKET_TYPE_COM);
    // FF88 with the COM serial is added only over a radio modem.
    if (overRadio)
        commands << command(mTevCommon_BuildFF88Command, comSerial, PACKET_TYPE_MODEM);
    return commands;
}

QVector<chTevInstrumentCommon::SequenceCommand> chTevInstrumentCommon::requestCommands(int request) const
{
    // The lock spans the whole build, because the builders take their values straight from
    // information.
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceInformation& info = m_instrument->information;
    QVector<SequenceCommand> commands;
    switch (request) {
    case COMMON_REQUEST_NAME_AND_COMMENT:
        commands << command(mTevCommon_BuildSECommand, info.nameToWrite, PACKET_TYPE_APP)
                 << command(mTevCommon_BuildSCCommand, info.commentToWrite, PACKET_TYPE_APP)
                 << command(mTevCommon_BuildAXCommand, PACKET_TYPE_APP)
                 << command(mTevCommon_BuildSFCommand, PACKET_TYPE_APP)
                 << command(mTevCommon_BuildSDCommand, PACKET_TYPE_APP);
        break;
    case COMMON_REQUEST_CLOCK:
        commands << command(mTevCommon_BuildAPCommand, info.dateTimeToSet, PACKET_TYPE_APP)
                 << command(mTevCommon_BuildAQCommand, PACKET_TYPE_APP);
        break;
    case COMMON_REQUEST_REGIONAL_SETTINGS:
        commands << command(mTevCommon_BuildANCommand, PACKET_TYPE_APP)
                 << command(mTevCommon_BuildAFCommand, PACKET_TYPE_APP);
        break;
    case COMMON_REQUEST_RADIO_QUERY:
        commands << command(mTevCommon_BuildFF88Command, info.comSerial, PACKET_TYPE_MODEM);
        break;
    // An unknown request gives an empty list, which runSequence ends at once as finished.
    default:
        break;
    }
    return commands;
}

QByteArray chTevInstrumentCommon::destinationAddress(Sequence sequence) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceConnection* connection = m_instrument->connection;
    const int kind = connection ? connection->connectionKind : CONNECTION_NONE;
    // Direct USB always uses the APP address. A remote connection uses it only during the load and
    // its own address otherwise. Any other kind uses the connection address, and having no
    // connection falls back to the APP address.
    const bool appAddress =
        kind == CONNECTION_DIRECT_USB || (sequence == SEQUENCE_LOAD && kind == CONNECTION_REMOTE);
    if (appAddress || !connection)
        return m_instrument->information.appAddress;
    return connection->address;
}

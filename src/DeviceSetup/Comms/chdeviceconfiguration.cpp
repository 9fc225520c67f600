/*
 * Drives a factory-type instrument through two step machines that share one deviceConfiguration
 * record. loadConfiguration reads the GCB board's identity and calibration, then the APP board if
 * one is attached, then, for a GWN family sensor, its board configuration and per-channel
 * calibration. runContinuous reads live status and, in GWN calibration mode, each channel's value.
 * On each call a machine writes one command into the caller's out-parameters and returns
 * STEP_SEND, or it moves its state and returns another STEP_ result. The caller then calls again
 * with the reply status, and every read or write of the record or the instrument's information
 * happens under the instrument's data mutex.
 */
#include "DeviceSetup/Comms/chdeviceconfiguration.h"

#include "Communications/commsmessage.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/tevcommon.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/Comms/factoryreplies.h"
#include "Helper/utility.h"

#include <QMutexLocker>
#include <QThread>

#include <cmath>

namespace {

// The GCB reads the battery temperature calibration from this firmware on.
constexpr int TEMPERATURE_CALIBRATION_FIRMWARE = 260;
// An external supply above this voltage counts as present.
constexpr float EXTERNAL_SUPPLY_THRESHOLD = 3.0f;
// Values of information.supplyKind that logConnectionSummary tells apart; any other value is
// logged as "No External Supply".
constexpr int SUPPLY_EXTERNAL = 1;
constexpr int SUPPLY_USB = 2;

// The explicit values start each group of states at a round number: gcb identity below 10, gcb
// calibration from 10, APP from 20, GWN board from 30, and end states from 40. connectionStep
// picks the step method by comparing the state with the first state of each group.
enum ConnectionState_t {
    CONNECT_START = 0,
    CONNECT_GCB_AB = 2,
    CONNECT_XA,
    CONNECT_PAUSE,
    CONNECT_GCB_AB_AWAKE,
    CONNECT_GCB_AH,
    CONNECT_GCB_AG,
    CONNECT_GCB_AD,
    CONNECT_XG,
    CONNECT_X0 = 10,
    CONNECT_XK,
    CONNECT_XN,
    CONNECT_AW,
    CONNECT_AY,
    CONNECT_SUMMARY,
    CONNECT_APP_AB = 20,
    CONNECT_APP_AG,
    CONNECT_APP_AT,
    CONNECT_APP_AH,
    CONNECT_APP_AL,
    CONNECT_APP_DONE,
    CONNECT_OB = 30,
    CONNECT_OB_FAILED,
    CONNECT_OB_DONE,
    CONNECT_CA,
    CONNECT_CA_DONE,
    CONNECT_TB,
    CONNECT_TB_DONE,
    CONNECT_GWN_FAILED,
    CONNECT_END = 40,
    CONNECT_GCB_FAILED,
    CONNECT_APP_FAILED
};

// The live pass in order. States after LIVE_SZ are run by liveChannelStep, which also handles
// LIVE_FAILED and LIVE_END.
enum LiveState_t {
    LIVE_START = 0,
    LIVE_XE,
    LIVE_AS,
    LIVE_AQ,
    LIVE_AW,
    LIVE_AY,
    LIVE_SZ,
    LIVE_SZ_DONE,
    LIVE_CHANNEL,
    LIVE_CHANNEL_DONE,
    LIVE_END,
    LIVE_FAILED
};

// The read-back channel commands "RB" to "RK" of channels 0 to 9.
QByteArray channelValueCode(int channel)
{
    // Example: channel 3 gives 'B' + 3 = 'E', so "RE"; the live pass expects the lowercase "re"
    // back.
    return QByteArray("R") + char('B' + channel);
}

} // namespace

// Dashed rule logged when a connection attempt starts; the closing form, with a trailing CR LF, is
// logged when the attempt ends or the GCB fails.
QString chDeviceConfiguration::separator(bool closing)
{
    const QString line = QStringLiteral("-----------------------------------");
    return closing ? line + QStringLiteral("\r\n") : line;
}

// Captures its arguments by value, so the Build outlives them; the command is built only when send
// calls it under the data lock.
chDeviceConfiguration::Build chDeviceConfiguration::inlineCommand(const QByteArray& code,
                                                                const QByteArray& expectedReply,
                                                                const QByteArray& payload)
{
    return [code, expectedReply, payload](QByteArray* c, QByteArray* p, QByteArray* e) {
        mTevCommon_BuildCommand(c, p, e, code, payload, expectedReply);
    };
}

// With no instrument, m_record is null and commonStep ends every call of either machine with its
// give-up result.
chDeviceConfiguration::chDeviceConfiguration(c_Instrument* instrument, const FactoryTiming& timing)
    : InstrumentHandler(instrument)
    , m_record(instrument ? instrument->editedConfigurationAs<deviceConfiguration>() : nullptr)
    , m_timing(timing)
{
    m_servedRequestType = FACTORY_REQUEST_TYPE;
    m_runsDuringRequests = true;
}

// Drops any sequence in progress, so the next call of each machine starts from its first state.
void chDeviceConfiguration::reset()
{
    resetSteps();
    m_connection = Sequence();
    m_live = Sequence();
    m_request = Sequence();
}

// ---------------------------------------------------------------------------
// Step conventions

bool chDeviceConfiguration::commonStep(Sequence& sequence, int replyStatus, const StepOutputs& out,
                                       int giveUpResult, int* result)
{
    // send writes the command through the pointers kept here, so it is called only from a step run
    // in the same call. The defaults set here stand unless send overrides the timeout.
    m_out = &out;
    *out.timeoutMs = m_timing.replyTimeoutMs;
    *out.acceptWrongReply = 0;
    *out.retries = m_timing.retries;
    *result = STEP_CALL_AGAIN;
    // A restart wipes the sequence whatever its state and asks to be called again.
    if (replyStatus == REPLY_RESTART) {
        sequence = Sequence();
        return true;
    }
    // loadConfiguration passes STEP_GIVE_UP as the result for this case; runContinuous passes
    // STEP_FINISHED.
    if (!m_record) {
        *result = giveUpResult;
        return true;
    }
    // No command is pending, so the caller runs the current state's step.
    if (sequence.state != WAITING_STATE)
        return false;
    // A received reply moves to the state send stored as next, and no reply moves to its failure
    // state. A wrong reply that was accepted, or a failure elsewhere, drops the sequence and gives
    // up.
    if (replyStatus == REPLY_RECEIVED) {
        sequence.state = sequence.next;
    } else if (replyStatus == REPLY_NONE) {
        sequence.state = sequence.failure;
    } else if (replyStatus == REPLY_WRONG_ACCEPTED || replyStatus == REPLY_FAILED_ELSEWHERE) {
        sequence = Sequence();
        *result = giveUpResult;
    }
    // Any other status leaves the sequence waiting and returns STEP_CALL_AGAIN.
    return true;
}

// The command is built under the data lock because builders read the record and the instrument's
// information. The board address is cut or zero-padded to 4 bytes, so an address "12" is sent as
// "12" followed by two zero bytes.
int chDeviceConfiguration::send(Sequence& sequence, unsigned int board, const Build& build, int next, int failure,
                                int timeoutMs)
{
    const StepOutputs& out = *m_out;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        build(out.code, out.payload, out.expectedReply);
        const DeviceInformation& info = m_instrument->information;
        const QByteArray& boardAddress = board == PACKET_TYPE_COM ? info.comAddress : info.appAddress;
        // "AB" finds a board whatever its address.
        *out.address = *out.code == "AB" ? QByteArray(4, '\0') : boardAddress.leftJustified(4, '\0', true);
    }
    *out.packetType = board;
    // Only a positive timeout overrides the default that commonStep set.
    if (timeoutMs > 0)
        *out.timeoutMs = timeoutMs;
    sequence.next = next;
    sequence.failure = failure;
    // WAITING_STATE makes the next commonStep read the reply status and move to next or failure.
    sequence.state = WAITING_STATE;
    return STEP_SEND;
}

// Changes state without sending; STEP_CALL_AGAIN lets the new state run on the following call.
int chDeviceConfiguration::goTo(Sequence& sequence, int state)
{
    sequence.state = state;
    return STEP_CALL_AGAIN;
}

// Blocks the calling thread; a negative configured pause is clamped to zero.
void chDeviceConfiguration::pause() const
{
    QThread::msleep(ulong(qMax(0, m_timing.wakePauseMs)));
}

// The test runs under the data lock and sees the record only for the length of the call.
bool chDeviceConfiguration::readFlags(const std::function<bool(const deviceConfiguration&)>& test) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return test(*m_record);
}

// The returned text is built under the lock, so callers can log it after the lock is released.
QString chDeviceConfiguration::lockedText(const std::function<QString()>& read) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return read();
}

// Parses the last kept reply's payload into the record; called only after a reply was received.
void chDeviceConfiguration::parseKept(void (deviceConfiguration::*parse)(const QByteArray&))
{
    QMutexLocker locker(m_instrument->dataMutex());
    (m_record->*parse)(m_instrument->lastReply.payload);
}

// ---------------------------------------------------------------------------
// Connection sequence

int chDeviceConfiguration::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload,
                                             QByteArray* address, QByteArray* expectedReply,
                                             unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                                             int* retries)
{
    // While a record exists, an accepted wrong reply or a failure elsewhere ends the load as
    // finished rather than given up.
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    int result = STEP_CALL_AGAIN;
    if (commonStep(m_connection, replyStatus, out, m_record ? STEP_FINISHED : STEP_GIVE_UP, &result))
        return result;
    return connectionStep();
}

// Sends each state to the step method of its group; states from CONNECT_END on are handled in the
// switch below.
int chDeviceConfiguration::connectionStep()
{
    const int state = m_connection.state;
    if (state < CONNECT_X0)
        return gcbIdentityStep();
    if (state < CONNECT_APP_AB)
        return gcbCalibrationStep();
    if (state < CONNECT_OB)
        return appStep();
    if (state < CONNECT_END)
        return gwnBoardStep();
    switch (state) {
    // A GCB failure abandons the whole load and asks for a start over. An APP failure keeps the
    // GCB results and ends normally through CONNECT_END.
    case CONNECT_GCB_FAILED:
        logLoad("ERROR: Could not get all information from GCB");
        logLoad("Disconnecting");
        logLoad(separator(true));
        m_connection = Sequence();
        return STEP_START_OVER;
    case CONNECT_APP_FAILED:
        logLoad("ERROR: Could not get all information from APP");
        return goTo(m_connection, CONNECT_END);
    default:
        logLoad(separator(true));
        m_connection = Sequence();
        return STEP_FINISHED;
    }
}

// The order is: clear the connected flags, AB, XA, pause, AB again, AH, AG, AD, then XG. Each
// state logs the values filled in by the previous reply before it sends its own command, and any
// failure leads to CONNECT_GCB_FAILED.
int chDeviceConfiguration::gcbIdentityStep()
{
    Sequence& s = m_connection;
    const DeviceInformation& info = m_instrument->information;
    switch (s.state) {
    case CONNECT_START: {
        QMutexLocker locker(m_instrument->dataMutex());
        m_record->appConnected = false;
        m_record->gcbConnected = false;
        return goTo(s, CONNECT_GCB_AB);
    }
    case CONNECT_GCB_AB:
        logLoad(separator());
        logLoad("Connecting to GCB...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, CONNECT_XA, CONNECT_GCB_FAILED);
    case CONNECT_XA: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXACommand, CONNECT_PAUSE, CONNECT_GCB_FAILED);
    // After the pause the board is addressed again with AB before its identity is read.
    case CONNECT_PAUSE: pause(); return goTo(s, CONNECT_GCB_AB_AWAKE);
    case CONNECT_GCB_AB_AWAKE:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, CONNECT_GCB_AH, CONNECT_GCB_FAILED);
    case CONNECT_GCB_AH:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAHCommand, CONNECT_GCB_AG, CONNECT_GCB_FAILED);
    case CONNECT_GCB_AG:
        logLoad("GCB Address: \t" + lockedText([&info] { return info.comSerial; }));
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAGCommand, CONNECT_GCB_AD, CONNECT_GCB_FAILED);
    // The feature flags are updated and the firmware text is copied under the lock; the lock is
    // released before logging.
    case CONNECT_GCB_AD: {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->updateFeatureFlags();
        const QString firmware = info.comFirmware.trimmed();
        locker.unlock();
        logLoad("GCB Firmware: \t" + firmware);
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildADCommand, CONNECT_XG, CONNECT_GCB_FAILED);
    }
    // Reached in CONNECT_XG.
    default:
        logLoad("GCB Unit Serial: \t" + lockedText([&info] { return info.adText; }));
        logLoad("GCB Product ID: \t" + lockedText([&info] { return info.comModelCode; }));
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXGCommand, CONNECT_X0, CONNECT_GCB_FAILED);
    }
}

int chDeviceConfiguration::gcbCalibrationStep()
{
    Sequence& s = m_connection;
    switch (s.state) {
    case CONNECT_X0: return send(s, PACKET_TYPE_COM, mTevCommon_BuildX0Command, CONNECT_XK, CONNECT_GCB_FAILED);
    case CONNECT_XK: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXKCommand, CONNECT_XN, CONNECT_GCB_FAILED);
    case CONNECT_XN: {
        QMutexLocker locker(m_instrument->dataMutex());
        // Firmware below 260 skips XN: 259 goes straight to AW, while 260 sends XN first.
        if (m_instrument->information.comFirmwareNumber < TEMPERATURE_CALIBRATION_FIRMWARE)
            return goTo(s, CONNECT_AW);
        locker.unlock();
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXNCommand, CONNECT_AW, CONNECT_GCB_FAILED);
    }
    case CONNECT_AW: return send(s, PACKET_TYPE_COM, mTevCommon_BuildAWCommand, CONNECT_AY, CONNECT_GCB_FAILED);
    case CONNECT_AY:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAYCommand, CONNECT_SUMMARY, CONNECT_GCB_FAILED);
    // CONNECT_SUMMARY marks the GCB connected. The APP board is read only when the record says one
    // is attached; otherwise the load ends.
    default: {
        logConnectionSummary();
        QMutexLocker locker(m_instrument->dataMutex());
        m_record->gcbConnected = true;
        return goTo(s, m_record->appBoardAttached ? CONNECT_APP_AB : CONNECT_END);
    }
    }
}

// The lines are gathered under the lock and logged after it is released. For example, supply kind
// 1 at 3.2 V logs voltage and current, kind 1 at 2.5 V logs "Solar/Power Supply Low", and kind 2
// logs "USB Power".
void chDeviceConfiguration::logConnectionSummary()
{
    QStringList lines;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const DeviceInformation& info = m_instrument->information;
        lines << "Battery: \t\t" + GetStringFromFloat(info.batteryVoltage, 2) + " V";
        lines << (info.charging ? "Battery Status:\tcharging" : "Battery Status:\tidle");
        if (info.supplyKind == SUPPLY_EXTERNAL && info.supplyVoltage > EXTERNAL_SUPPLY_THRESHOLD)
            lines << "External Supply, \t" + GetStringFromFloat(info.supplyVoltage, 2) + " V, "
                         + GetStringFromFloat(info.supplyCurrent, 0) + " mA";
        else if (info.supplyKind == SUPPLY_EXTERNAL)
            lines << "Solar/Power Supply Low";
        else
            lines << (info.supplyKind == SUPPLY_USB ? "USB Power" : "No External Supply");
        lines << "Calibration Values (MaxUV, uA, RF Cal):";
        lines << GetStringFromFloat(float(m_record->switchmodeMaxVoltage), 2) + "\t"
                     + GetStringFromFloat(float(m_record->switchmodeMicroamps), 2) + "\t"
                     + GetStringFromFloat(float(m_record->rfCalibrationValue), 0);
        lines << "Battery Cal. Value: \t" + GetStringFromFloat(m_record->batteryCalibrationValue, 3);
    }
    lines << "COMPLETE: Connection to GCB OK";
    for (const QString& line : qAsConst(lines))
        logLoad(line);
}

// APP board reads in order AB, AG, AT, AH, AL; any failure leads to CONNECT_APP_FAILED.
int chDeviceConfiguration::appStep()
{
    Sequence& s = m_connection;
    const DeviceInformation& info = m_instrument->information;
    switch (s.state) {
    case CONNECT_APP_AB:
        logLoad("Connecting To APP Board...");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, CONNECT_APP_AG, CONNECT_APP_FAILED);
    case CONNECT_APP_AG:
        logLoad("APP Address: \t" + lockedText([&info] { return info.appSerial; }));
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAGCommand, CONNECT_APP_AT, CONNECT_APP_FAILED);
    case CONNECT_APP_AT:
        logLoad("APP FW Revision: \t" + lockedText([&info] { return info.appFirmware.trimmed(); }));
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildATCommand, CONNECT_APP_AH, CONNECT_APP_FAILED);
    case CONNECT_APP_AH:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAHCommand, CONNECT_APP_AL, CONNECT_APP_FAILED);
    case CONNECT_APP_AL: {
        // The board's "ah" has just named its family; the replies of the
        // factory set must reach no family parser, only the kept reply.
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->deviceType = DEVICE_TYPE_UNKNOWN;
        const QString unitType = info.appSensorType;
        locker.unlock();
        logLoad("APP Unit Type:\t" + unitType);
        logLoad("APP Product ID: \t" + lockedText([&info] { return info.appModelCode; }));
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildALCommand, CONNECT_APP_DONE, CONNECT_APP_FAILED);
    }
    // Reached in CONNECT_APP_DONE; only a GWN family sensor goes on to the board configuration.
    default: {
        logLoad("APP Overall Unit Serial:\t" + lockedText([&info] { return info.unitSerial; }));
        logLoad("COMPLETE: Connection to APP OK");
        QMutexLocker locker(m_instrument->dataMutex());
        m_record->appConnected = true;
        return goTo(s, m_instrument->isGwnFamilySensor() ? CONNECT_OB : CONNECT_END);
    }
    }
}

// A failed OB skips all GWN reads but still ends the load normally. A failed CA, a channel count
// that does not parse, or a failed TB is logged once in the default case before the load ends.
int chDeviceConfiguration::gwnBoardStep()
{
    Sequence& s = m_connection;
    switch (s.state) {
    case CONNECT_OB:
        logLoad("Getting GWN Board Configuration");
        return send(s, PACKET_TYPE_APP, inlineCommand("OB", "ob"), CONNECT_OB_DONE, CONNECT_OB_FAILED);
    case CONNECT_OB_FAILED:
        logLoad("ERROR: Couldn't get GWN Board Configuration");
        return goTo(s, CONNECT_END);
    case CONNECT_OB_DONE:
        logLoad("COMPLETE: Getting GWN Board Configuration");
        parseKept(&deviceConfiguration::parseBoardConfigurationReply);
        return goTo(s, CONNECT_CA);
    case CONNECT_CA:
        logLoad("Getting GWN Channel Calibration...");
        return send(s, PACKET_TYPE_APP, inlineCommand("CA", "ca"), CONNECT_CA_DONE, CONNECT_GWN_FAILED);
    // keptChannelCount also sets the channel index back to 0 before the TB loop.
    case CONNECT_CA_DONE: return goTo(s, keptChannelCount() ? CONNECT_TB : CONNECT_GWN_FAILED);
    case CONNECT_TB:
        // The TB loop sends one read for each channel below the count; TB_DONE parses the reply,
        // steps the index and comes back here until the done line is logged.
        return channelCommand(s, calibrationReadCommand(), CONNECT_TB_DONE, CONNECT_GWN_FAILED, CONNECT_END,
                              "COMPLETE: Getting GWN Board Calibration Data");
    case CONNECT_TB_DONE: return nextChannel(s, CONNECT_TB, &deviceConfiguration::parseChannelCalibrationReply);
    // Reached in CONNECT_GWN_FAILED.
    default:
        logLoad("ERROR: Could not get GWN calibration data");
        return goTo(s, CONNECT_END);
    }
}

// Every connection log line goes out as a progress signal with 0 as its second value.
void chDeviceConfiguration::logLoad(const QString& line)
{
    emit sig_LoadConfigurationProgressChanged(line, 0);
}

// ---------------------------------------------------------------------------
// GWN channel loops

bool chDeviceConfiguration::keptChannelCount()
{
    // The result comes from parsing the CA reply held as the last reply.
    QMutexLocker locker(m_instrument->dataMutex());
    m_record->gwnChannelIndex = 0;
    return m_record->parseChannelCountReply(m_instrument->lastReply.payload);
}

// Restarts the channel index without parsing a count.
void chDeviceConfiguration::startChannelLoop()
{
    QMutexLocker locker(m_instrument->dataMutex());
    m_record->gwnChannelIndex = 0;
}

int chDeviceConfiguration::channelCommand(Sequence& sequence, const ChannelBuild& build, int replyState,
                                          int failure, int done, const QString& doneLine)
{
    // Index and count are copied under the lock, which is released before send takes it again.
    // With a count of 3, channels 0, 1 and 2 are sent, and at index 3 the done line is logged.
    int index = 0;
    int count = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        index = m_record->gwnChannelIndex;
        count = m_record->channelLoopCount();
    }
    if (index < count)
        return send(sequence, PACKET_TYPE_APP, [&build, index](QByteArray* c, QByteArray* p, QByteArray* e) {
            build(index, c, p, e);
        }, replyState, failure);
    if (doneLine.isEmpty())
        return goTo(sequence, done);
    // The done line goes to the log of the sequence that runs the loop.
    if (&sequence == &m_connection)
        logLoad(doneLine);
    else
        logRequest(0, doneLine);
    return goTo(sequence, done);
}

// Parses the reply for the current index, then advances, so each channel's reply is stored against
// the index it was sent for.
int chDeviceConfiguration::nextChannel(Sequence& sequence, int loopState,
                                       void (deviceConfiguration::*parse)(const QByteArray&))
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (parse)
        (m_record->*parse)(m_instrument->lastReply.payload);
    ++m_record->gwnChannelIndex;
    return goTo(sequence, loopState);
}

// "TB" and the channel's name; called under the data lock.
chDeviceConfiguration::ChannelBuild chDeviceConfiguration::calibrationReadCommand() const
{
    // Captures this, so the builder reads the record's channel name when send runs it.
    return [this](int channel, QByteArray* c, QByteArray* p, QByteArray* e) {
        inlineCommand("TB", "tb", m_record->channelName(channel))(c, p, e);
    };
}

// ---------------------------------------------------------------------------
// Live pass

int chDeviceConfiguration::runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                         int* acceptWrongReply, int* retries)
{
    // Giving up ends the live pass as finished and still emits the completion signal.
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    int result = STEP_CALL_AGAIN;
    if (commonStep(m_live, replyStatus, out, STEP_FINISHED, &result)) {
        if (result == STEP_FINISHED)
            emit sig_RunContinuousComplete();
        return result;
    }
    return liveStep();
}

// XE is sent only in RF broadcast mode. AS and AQ are sent only with an attached and connected APP
// board, and SZ with the channel reads only in GWN calibration mode; AW and AY are always sent.
int chDeviceConfiguration::liveStep()
{
    Sequence& s = m_live;
    switch (s.state) {
    case LIVE_START: return goTo(s, LIVE_XE);
    case LIVE_XE:
        if (!readFlags([](const deviceConfiguration& r) { return r.rfBroadcastMode; }))
            return goTo(s, LIVE_AS);
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXECommand, LIVE_AS, LIVE_FAILED);
    case LIVE_AS:
        if (!readFlags([](const deviceConfiguration& r) { return r.appBoardAttached && r.appConnected; }))
            return goTo(s, LIVE_AW);
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildASCommand, LIVE_AQ, LIVE_FAILED);
    case LIVE_AQ: return send(s, PACKET_TYPE_APP, mTevCommon_BuildAQCommand, LIVE_AW, LIVE_FAILED);
    case LIVE_AW: return send(s, PACKET_TYPE_COM, mTevCommon_BuildAWCommand, LIVE_AY, LIVE_FAILED);
    case LIVE_AY: return send(s, PACKET_TYPE_COM, mTevCommon_BuildAYCommand, LIVE_SZ, LIVE_FAILED);
    case LIVE_SZ:
        if (!readFlags([](const deviceConfiguration& r) { return r.gwnCalibrationMode; }))
            return goTo(s, LIVE_END);
        return send(s, PACKET_TYPE_APP, inlineCommand("SZ", "sz"), LIVE_SZ_DONE, LIVE_FAILED);
    default: return liveChannelStep();
    }
}

int chDeviceConfiguration::liveChannelStep()
{
    Sequence& s = m_live;
    switch (s.state) {
    case LIVE_SZ_DONE:
        parseKept(&deviceConfiguration::parseStatusReply);
        // The channel counter restarts for each live pass.
        m_liveChannel = 0;
        return goTo(s, LIVE_CHANNEL);
    case LIVE_CHANNEL: {
        // Reading stops at GWN_CHANNEL_LIMIT whatever count the record holds.
        if (m_liveChannel >= GWN_CHANNEL_LIMIT)
            return goTo(s, LIVE_END);
        const QByteArray code = channelValueCode(m_liveChannel);
        return send(s, PACKET_TYPE_APP, inlineCommand(code, code.toLower()), LIVE_CHANNEL_DONE, LIVE_FAILED);
    }
    case LIVE_CHANNEL_DONE: {
        QMutexLocker locker(m_instrument->dataMutex());
        // The record's index is set to the channel just read before parsing, and only then does
        // the live counter advance.
        m_record->gwnChannelIndex = m_liveChannel++;
        m_record->parseChannelValueReply(m_instrument->lastReply.payload);
        return goTo(s, LIVE_CHANNEL);
    }
    // A failed live read drops the pass and asks for a start over without emitting the completion
    // signal.
    case LIVE_FAILED: m_live = Sequence(); return STEP_START_OVER;
    // Reached at LIVE_END.
    default:
        m_live = Sequence();
        emit sig_RunContinuousComplete();
        return STEP_FINISHED;
    }
}

void registerDeviceSetupHandler(const FactoryTiming& timing)
{
    FamilyHandlerEntry entry;
    // Each instrument of the family gets its own handler with a copy of the timing.
    entry.create = [timing](c_Instrument* instrument) -> InstrumentHandler* {
        return new chDeviceConfiguration(instrument, timing);
    };
    // The bare boards know neither the connection handshake nor the
    // instrument's common requests.
    entry.replacesCommonHandlers = true;
    registerFamilyHandler(DEVICE_TYPE_FACTORY, entry);
    // The factory reply parsers are registered with the handler; they fill in what the commands
    // return.
    registerFactoryReplyParsers();
}

#include "DeviceSetup/Comms/chdeviceconfiguration.h"

#include "Communications/commsmessage.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/tevcommon.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "Helper/utility.h"

#include <QMutexLocker>
#include <QThread>

#include <cmath>

namespace {

const QString SEPARATOR = QStringLiteral("-----------------------------------");
const QString CLOSING_SEPARATOR = SEPARATOR + QStringLiteral("\r\n");

// The GCB reads the battery temperature calibration from this firmware on.
constexpr int TEMPERATURE_CALIBRATION_FIRMWARE = 260;
// An external supply above this voltage counts as present.
constexpr float EXTERNAL_SUPPLY_THRESHOLD = 3.0f;
constexpr int SUPPLY_EXTERNAL = 1;
constexpr int SUPPLY_USB = 2;
constexpr int RF_OFFSET_LIMIT = 999; // a sign and three digits

// Every sequence waits in this state for the outcome of the command it
// prepared.
constexpr int WAITING = 1000;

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

enum RequestState_t {
    REQUEST_START = 0,
    REQUEST_UNKNOWN,
    REQUEST_LOST, // a command went unanswered: the request ends as failed
    REQUEST_END,
    GCB_SERIAL_AC = 10,
    GCB_SERIAL_AB,
    GCB_SERIAL_CHECK,
    GCB_SERIAL_FAILED,
    GCB_DETAILS_AB = 20,
    GCB_DETAILS_AG,
    GCB_DETAILS_DONE,
    GCB_DETAILS_FAILED,
    APP_SERIAL_AB = 30,
    APP_SERIAL_AC,
    APP_SERIAL_AB_AGAIN,
    APP_SERIAL_GCB_AB,
    APP_SERIAL_XA,
    APP_SERIAL_PAUSE,
    APP_SERIAL_AB_AWAKE,
    APP_SERIAL_SAVE,
    APP_SERIAL_CHECK,
    APP_SERIAL_FAILED,
    APP_DETAILS_XA = 50,
    APP_DETAILS_PAUSE,
    APP_DETAILS_AB,
    APP_DETAILS_AT,
    APP_DETAILS_AG,
    APP_DETAILS_DONE,
    APP_DETAILS_FAILED,
    CONFIGURATION_OM = 60,
    CONFIGURATION_AF,
    CONFIGURATION_OB,
    CONFIGURATION_DONE,
    CONFIGURATION_FAILED,
    UNIT_START = 70,
    UNIT_APP_AB,
    UNIT_APP_AK,
    UNIT_APP_AF,
    UNIT_APP_DONE,
    UNIT_APP_FAILED,
    UNIT_GCB_START,
    UNIT_GCB_AB,
    UNIT_GCB_AE,
    UNIT_GCB_AF,
    UNIT_GCB_DONE,
    UNIT_GCB_FAILED,
    REFRESH_START = 90,
    REFRESH_APP_AB,
    REFRESH_APP_AL,
    REFRESH_APP_DONE,
    REFRESH_APP_FAILED,
    REFRESH_GCB_AB,
    REFRESH_GCB_AD,
    REFRESH_GCB_DONE,
    REFRESH_GCB_FAILED,
    CLOCK_AP = 100,
    CLOCK_AQ,
    CLOCK_DONE,
    CLOCK_FAILED,
    GWN_START = 110,
    GWN_CA_DONE,
    GWN_CV,
    GWN_CV_DONE,
    GWN_CP,
    GWN_STARTED,
    GWN_START_FAILED,
    BOARD_REFRESH = 120,
    BOARD_REFRESH_TB,
    BOARD_REFRESH_TB_DONE,
    BOARD_REFRESH_FAILED,
    GWN_STOP = 130,
    GWN_STOPPED,
    GWN_STOP_FAILED,
    GWN_MODE_CP = 140,
    GWN_MODE_CX,
    GWN_MODE_AX,
    GWN_MODE_DONE,
    GWN_MODE_FAILED,
    GWN_SAVE = 150,
    GWN_SAVE_TA,
    GWN_SAVE_TA_DONE,
    GWN_SAVE_TE,
    GWN_SAVE_DONE,
    GWN_SAVE_FAILED,
    GWN_ERASE = 160,
    GWN_ERASE_TC,
    GWN_ERASE_TC_DONE,
    GWN_ERASE_DONE,
    GWN_ERASE_FAILED,
    SWITCHMODE_XB = 170,
    SWITCHMODE_XD,
    SWITCHMODE_X0,
    SWITCHMODE_XC,
    BATTERY_XL = 180,
    BATTERY_XM,
    BATTERY_LOST,
    BATTERY_XK,
    BATTERY_AF,
    RF_XG = 190,
    RF_XF,
    RF_AF,
    TEMPERATURE_XO = 200,
    TEMPERATURE_XO_CLEAR,
    TEMPERATURE_LOST,
    TEMPERATURE_XN,
    TEMPERATURE_AF
};

// The request state each kind starts in; REQUEST_UNKNOWN for a code that
// names no request.
int startStateOf(int request)
{
    static const int starts[] = {
        GCB_SERIAL_AC, GCB_DETAILS_AB, APP_SERIAL_AB, APP_DETAILS_XA, CONFIGURATION_OM, UNIT_START,
        REFRESH_START, CLOCK_AP, GWN_START, GWN_STOP, GWN_MODE_CP, GWN_MODE_CP, GWN_SAVE, GWN_ERASE,
        REQUEST_UNKNOWN, SWITCHMODE_XB, SWITCHMODE_XD, SWITCHMODE_X0, SWITCHMODE_XC, BATTERY_XL, BATTERY_XM,
        BATTERY_AF, RF_XG, RF_XF, RF_AF, TEMPERATURE_XO, TEMPERATURE_XO_CLEAR, TEMPERATURE_AF};
    const int count = int(sizeof starts / sizeof starts[0]);
    return request >= 0 && request < count ? starts[request] : REQUEST_UNKNOWN;
}

// A command of the factory set that has no builder of its own.
std::function<void(QByteArray*, QByteArray*, QByteArray*)> inlineCommand(const QByteArray& code,
                                                                       const QByteArray& expectedReply,
                                                                       const QByteArray& payload = QByteArray())
{
    return [code, expectedReply, payload](QByteArray* c, QByteArray* p, QByteArray* e) {
        mTevCommon_BuildCommand(c, p, e, code, payload, expectedReply);
    };
}

// The text a fixed-width number field carries, with a decimal point; empty
// when the value is not finite or does not fit the field.
QByteArray fixedField(double value, int width, int decimals)
{
    if (!std::isfinite(value))
        return QByteArray();
    const QByteArray text = GetZeroPaddedFloatStringWithPoint(float(value), width, decimals).toLatin1();
    return text.size() == width ? text : QByteArray();
}

bool fitsField(double value, int width, int decimals)
{
    return !fixedField(value, width, decimals).isEmpty();
}

// The read-back channel commands "RB" to "RK" of channels 0 to 9.
QByteArray channelValueCode(int channel)
{
    return QByteArray("R") + char('B' + channel);
}

QByteArray lowerCase(const QByteArray& code)
{
    return code.toLower();
}

} // namespace

chDeviceConfiguration::chDeviceConfiguration(c_Instrument* instrument, const FactoryTiming& timing)
    : InstrumentHandler(instrument)
    , m_record(instrument ? instrument->editedConfigurationAs<deviceConfiguration>() : nullptr)
    , m_timing(timing)
{
    m_servedRequestType = FACTORY_REQUEST_TYPE;
    m_runsDuringRequests = true;
}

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
    m_out = &out;
    *out.timeoutMs = m_timing.replyTimeoutMs;
    *out.acceptWrongReply = 0;
    *out.retries = m_timing.retries;
    *result = STEP_CALL_AGAIN;
    if (replyStatus == REPLY_RESTART) {
        sequence = Sequence();
        return true;
    }
    if (!m_record) {
        *result = giveUpResult;
        return true;
    }
    if (sequence.state != WAITING)
        return false;
    if (replyStatus == REPLY_RECEIVED) {
        sequence.state = sequence.next;
    } else if (replyStatus == REPLY_NONE) {
        sequence.state = sequence.failure;
    } else if (replyStatus == REPLY_WRONG_ACCEPTED || replyStatus == REPLY_FAILED_ELSEWHERE) {
        sequence = Sequence();
        *result = giveUpResult;
    }
    return true;
}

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
    if (timeoutMs > 0)
        *out.timeoutMs = timeoutMs;
    sequence.next = next;
    sequence.failure = failure;
    sequence.state = WAITING;
    return STEP_SEND;
}

int chDeviceConfiguration::goTo(Sequence& sequence, int state)
{
    sequence.state = state;
    return STEP_CALL_AGAIN;
}

void chDeviceConfiguration::pause() const
{
    QThread::msleep(ulong(qMax(0, m_timing.wakePauseMs)));
}

bool chDeviceConfiguration::readFlags(const std::function<bool(const deviceConfiguration&)>& test) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return test(*m_record);
}

QString chDeviceConfiguration::comText(const std::function<QString()>& read) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    return read();
}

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
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    int result = STEP_CALL_AGAIN;
    if (commonStep(m_connection, replyStatus, out, m_record ? STEP_FINISHED : STEP_GIVE_UP, &result))
        return result;
    return connectionStep();
}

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
    case CONNECT_GCB_FAILED:
        logLoad("ERROR: Could not get all information from GCB");
        logLoad("Disconnecting");
        logLoad(CLOSING_SEPARATOR);
        m_connection = Sequence();
        return STEP_START_OVER;
    case CONNECT_APP_FAILED:
        logLoad("ERROR: Could not get all information from APP");
        return goTo(m_connection, CONNECT_END);
    default:
        logLoad(CLOSING_SEPARATOR);
        m_connection = Sequence();
        return STEP_FINISHED;
    }
}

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
        logLoad(SEPARATOR);
        logLoad("Connecting to GCB...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, CONNECT_XA, CONNECT_GCB_FAILED);
    case CONNECT_XA: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXACommand, CONNECT_PAUSE, CONNECT_GCB_FAILED);
    case CONNECT_PAUSE: pause(); return goTo(s, CONNECT_GCB_AB_AWAKE);
    case CONNECT_GCB_AB_AWAKE:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, CONNECT_GCB_AH, CONNECT_GCB_FAILED);
    case CONNECT_GCB_AH:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAHCommand, CONNECT_GCB_AG, CONNECT_GCB_FAILED);
    case CONNECT_GCB_AG:
        logLoad("GCB Address: \t" + comText([&info] { return info.comSerial; }));
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAGCommand, CONNECT_GCB_AD, CONNECT_GCB_FAILED);
    case CONNECT_GCB_AD: {
        const QString firmware = comText([this, &info] {
            m_instrument->updateFeatureFlags();
            return info.comFirmware.trimmed();
        });
        logLoad("GCB Firmware: \t" + firmware);
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildADCommand, CONNECT_XG, CONNECT_GCB_FAILED);
    }
    default:
        logLoad("GCB Unit Serial: \t" + comText([&info] { return info.adText; }));
        logLoad("GCB Product ID: \t" + comText([&info] { return info.comModelCode; }));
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
        if (m_instrument->information.comFirmwareNumber < TEMPERATURE_CALIBRATION_FIRMWARE)
            return goTo(s, CONNECT_AW);
        locker.unlock();
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXNCommand, CONNECT_AW, CONNECT_GCB_FAILED);
    }
    case CONNECT_AW: return send(s, PACKET_TYPE_COM, mTevCommon_BuildAWCommand, CONNECT_AY, CONNECT_GCB_FAILED);
    case CONNECT_AY:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAYCommand, CONNECT_SUMMARY, CONNECT_GCB_FAILED);
    default: {
        logConnectionSummary();
        QMutexLocker locker(m_instrument->dataMutex());
        m_record->gcbConnected = true;
        return goTo(s, m_record->appBoardAttached ? CONNECT_APP_AB : CONNECT_END);
    }
    }
}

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

int chDeviceConfiguration::appStep()
{
    Sequence& s = m_connection;
    const DeviceInformation& info = m_instrument->information;
    switch (s.state) {
    case CONNECT_APP_AB:
        logLoad("Connecting To APP Board...");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, CONNECT_APP_AG, CONNECT_APP_FAILED);
    case CONNECT_APP_AG:
        logLoad("APP Address: \t" + comText([&info] { return info.appSerial; }));
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAGCommand, CONNECT_APP_AT, CONNECT_APP_FAILED);
    case CONNECT_APP_AT:
        logLoad("APP FW Revision: \t" + comText([&info] { return info.appFirmware.trimmed(); }));
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildATCommand, CONNECT_APP_AH, CONNECT_APP_FAILED);
    case CONNECT_APP_AH:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAHCommand, CONNECT_APP_AL, CONNECT_APP_FAILED);
    case CONNECT_APP_AL: {
        // The board's "ah" has just named its family; the replies of the
        // factory set must reach no family parser, only the kept reply.
        const QString unitType = comText([this, &info] {
            m_instrument->deviceType = DEVICE_TYPE_UNKNOWN;
            return info.appSensorType;
        });
        logLoad("APP Unit Type:\t" + unitType);
        logLoad("APP Product ID: \t" + comText([&info] { return info.appModelCode; }));
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildALCommand, CONNECT_APP_DONE, CONNECT_APP_FAILED);
    }
    default: {
        logLoad("APP Overall Unit Serial:\t" + comText([&info] { return info.unitSerial; }));
        logLoad("COMPLETE: Connection to APP OK");
        QMutexLocker locker(m_instrument->dataMutex());
        m_record->appConnected = true;
        return goTo(s, m_instrument->isGwnFamilySensor() ? CONNECT_OB : CONNECT_END);
    }
    }
}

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
    case CONNECT_CA_DONE: return goTo(s, keptChannelCount() ? CONNECT_TB : CONNECT_GWN_FAILED);
    case CONNECT_TB:
        return channelCommand(s, calibrationReadCommand(), CONNECT_TB_DONE, CONNECT_GWN_FAILED, CONNECT_END,
                              "COMPLETE: Getting GWN Board Calibration Data");
    case CONNECT_TB_DONE: return nextChannel(s, CONNECT_TB, &deviceConfiguration::parseChannelCalibrationReply);
    default:
        logLoad("ERROR: Could not get GWN calibration data");
        return goTo(s, CONNECT_END);
    }
}

void chDeviceConfiguration::logLoad(const QString& line)
{
    emit sig_LoadConfigurationProgressChanged(line, 0);
}

// ---------------------------------------------------------------------------
// GWN channel loops

bool chDeviceConfiguration::keptChannelCount()
{
    QMutexLocker locker(m_instrument->dataMutex());
    m_record->gwnChannelIndex = 0;
    return m_record->parseChannelCountReply(m_instrument->lastReply.payload);
}

void chDeviceConfiguration::startChannelLoop()
{
    QMutexLocker locker(m_instrument->dataMutex());
    m_record->gwnChannelIndex = 0;
}

int chDeviceConfiguration::channelCommand(Sequence& sequence, const ChannelBuild& build, int replyState,
                                          int failure, int done, const QString& doneLine)
{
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
    if (&sequence == &m_connection)
        logLoad(doneLine);
    else
        logRequest(0, doneLine);
    return goTo(sequence, done);
}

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
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    int result = STEP_CALL_AGAIN;
    if (commonStep(m_live, replyStatus, out, STEP_FINISHED, &result)) {
        if (result == STEP_FINISHED)
            emit sig_RunContinuousComplete();
        return result;
    }
    return liveStep();
}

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
        m_liveChannel = 0;
        return goTo(s, LIVE_CHANNEL);
    case LIVE_CHANNEL: {
        if (m_liveChannel >= GWN_CHANNEL_LIMIT)
            return goTo(s, LIVE_END);
        const QByteArray code = channelValueCode(m_liveChannel);
        return send(s, PACKET_TYPE_APP, inlineCommand(code, lowerCase(code)), LIVE_CHANNEL_DONE, LIVE_FAILED);
    }
    case LIVE_CHANNEL_DONE: {
        QMutexLocker locker(m_instrument->dataMutex());
        m_record->gwnChannelIndex = m_liveChannel++;
        m_record->parseChannelValueReply(m_instrument->lastReply.payload);
        return goTo(s, LIVE_CHANNEL);
    }
    case LIVE_FAILED: m_live = Sequence(); return STEP_START_OVER;
    default:
        m_live = Sequence();
        emit sig_RunContinuousComplete();
        return STEP_FINISHED;
    }
}

// ---------------------------------------------------------------------------
// Requests

int chDeviceConfiguration::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                         QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                         int* timeoutMs, int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    m_requestCode = request;
    int result = STEP_CALL_AGAIN;
    if (commonStep(m_request, replyStatus, out, STEP_FAILED, &result))
        return result;
    if (m_request.state == REQUEST_START) {
        m_requestFailed = false;
        m_verifyAppSerialAfterConfiguration = false;
        logRequest(0, SEPARATOR);
        return goTo(m_request, startStateOf(request));
    }
    return requestStep();
}

int chDeviceConfiguration::requestStep()
{
    const int state = m_request.state;
    if (state < GCB_SERIAL_AC)
        return endingStep();
    if (state < APP_SERIAL_AB)
        return gcbSerialStep();
    if (state < UNIT_START)
        return appSerialStep();
    if (state < CLOCK_AP)
        return unitSerialStep();
    if (state < GWN_START)
        return dateTimeStep();
    if (state < GWN_MODE_CP)
        return gwnStep();
    if (state < SWITCHMODE_XB)
        return gwnWriteStep();
    return gcbCalibrationRequestStep();
}

int chDeviceConfiguration::endingStep()
{
    switch (m_request.state) {
    case REQUEST_UNKNOWN:
    case REQUEST_LOST: m_requestFailed = true; break;
    default: break;
    }
    logRequest(0, CLOSING_SEPARATOR);
    m_request = Sequence();
    return m_requestFailed ? STEP_FAILED : STEP_FINISHED;
}

void chDeviceConfiguration::logRequest(int number, const QString& line)
{
    emit sig_HandleRequestProgressChanged(number, line, 0);
}

int chDeviceConfiguration::failRequest(int number, const QString& line, int nextState)
{
    logRequest(number, line);
    m_requestFailed = true;
    return goTo(m_request, nextState);
}

int chDeviceConfiguration::refuseRequest(int number, const QString& line)
{
    return failRequest(number, line, REQUEST_END);
}

int chDeviceConfiguration::gcbSerialStep()
{
    Sequence& s = m_request;
    const DeviceInformation& info = m_instrument->information;
    switch (s.state) {
    case GCB_SERIAL_AC:
        if (!readFlags([](const deviceConfiguration& r) { return !r.newGcbSerial.isEmpty(); }))
            return refuseRequest(0, "ERROR: Sending GCB Serial Number Failed: no serial number given");
        logRequest(0, "Sending GCB Serial Number");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildACCommand(c, p, e, m_record->newGcbSerial);
        }, GCB_SERIAL_AB, GCB_SERIAL_FAILED);
    case GCB_SERIAL_AB:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, GCB_SERIAL_CHECK, GCB_SERIAL_FAILED);
    case GCB_SERIAL_CHECK:
        if (!readFlags([&info](const deviceConfiguration& r) { return info.comSerial == r.newGcbSerial; }))
            return goTo(s, GCB_SERIAL_FAILED);
        logRequest(0, "COMPLETE: Sending GCB Serial Number OK");
        return goTo(s, REQUEST_END);
    case GCB_SERIAL_FAILED: return failRequest(0, "ERROR: Sending GCB Serial Number Failed", REQUEST_END);
    case GCB_DETAILS_AB:
        logRequest(1, "Refreshing GCB Details...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, GCB_DETAILS_AG, GCB_DETAILS_FAILED);
    case GCB_DETAILS_AG:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAGCommand, GCB_DETAILS_DONE, GCB_DETAILS_FAILED);
    case GCB_DETAILS_DONE: {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->updateFeatureFlags();
        locker.unlock();
        logRequest(1, "COMPLETE: GCB Details Refreshed OK");
        return goTo(s, REQUEST_END);
    }
    default: return failRequest(1, "ERROR: GCB Details Refresh Failed", REQUEST_END);
    }
}

int chDeviceConfiguration::appSerialStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case APP_SERIAL_AB:
        if (!readFlags([](const deviceConfiguration& r) { return !r.newAppSerial.isEmpty(); }))
            return refuseRequest(2, "ERROR: Sending APP Serial Number Failed: no serial number given");
        logRequest(2, "Sending APP Serial Number...");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, APP_SERIAL_AC, APP_SERIAL_FAILED);
    case APP_SERIAL_AC:
        return send(s, PACKET_TYPE_APP, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildACCommand(c, p, e, m_record->newAppSerial);
        }, APP_SERIAL_AB_AGAIN, APP_SERIAL_FAILED);
    case APP_SERIAL_AB_AGAIN:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, APP_SERIAL_GCB_AB, APP_SERIAL_FAILED);
    case APP_SERIAL_GCB_AB:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, APP_SERIAL_XA, APP_SERIAL_FAILED);
    case APP_SERIAL_XA:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXACommand, APP_SERIAL_PAUSE, APP_SERIAL_FAILED);
    case APP_SERIAL_PAUSE: pause(); return goTo(s, APP_SERIAL_AB_AWAKE);
    case APP_SERIAL_AB_AWAKE:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, APP_SERIAL_SAVE, APP_SERIAL_FAILED);
    case APP_SERIAL_SAVE:
        if (readFlags([](const deviceConfiguration& r) { return r.boardConfigurationPending; })) {
            // The configuration write saves to flash; the serial is checked after it.
            m_verifyAppSerialAfterConfiguration = true;
            return goTo(s, CONFIGURATION_OM);
        }
        logRequest(2, "Saving APP Board Flash..");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAFCommand, APP_SERIAL_CHECK, APP_SERIAL_FAILED);
    case APP_SERIAL_CHECK: {
        const DeviceInformation& info = m_instrument->information;
        if (!readFlags([&info](const deviceConfiguration& r) { return info.appSerial == r.newAppSerial; }))
            return goTo(s, APP_SERIAL_FAILED);
        logRequest(2, "COMPLETE: Sending APP Serial Number Ok");
        return goTo(s, REQUEST_END);
    }
    case APP_SERIAL_FAILED: return failRequest(2, "ERROR: Sending APP Serial Number Failed", REQUEST_END);
    default: return s.state < CONFIGURATION_OM ? appDetailsStep() : boardConfigurationStep();
    }
}

int chDeviceConfiguration::appDetailsStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case APP_DETAILS_XA:
        logRequest(3, "Refreshing APP Details...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXACommand, APP_DETAILS_PAUSE, APP_DETAILS_FAILED);
    case APP_DETAILS_PAUSE: pause(); return goTo(s, APP_DETAILS_AB);
    case APP_DETAILS_AB:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, APP_DETAILS_AT, APP_DETAILS_FAILED);
    case APP_DETAILS_AT:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildATCommand, APP_DETAILS_AG, APP_DETAILS_FAILED);
    case APP_DETAILS_AG:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAGCommand, APP_DETAILS_DONE, APP_DETAILS_FAILED);
    case APP_DETAILS_DONE:
        logRequest(3, "COMPLETE: Refreshing APP Details Ok");
        return goTo(s, REQUEST_END);
    default: return failRequest(3, "ERROR: Refreshing APP Details Failed", REQUEST_END);
    }
}

int chDeviceConfiguration::boardConfigurationStep()
{
    Sequence& s = m_request;
    const int afterwards = m_verifyAppSerialAfterConfiguration ? APP_SERIAL_CHECK : REQUEST_END;
    switch (s.state) {
    case CONFIGURATION_OM:
        logRequest(4, "Sending Board Configuration");
        return send(s, PACKET_TYPE_APP, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            inlineCommand("OM", "aa", GetHexStringFromShort(m_record->newBoardConfiguration).toLatin1())(c, p, e);
        }, CONFIGURATION_AF, CONFIGURATION_FAILED);
    case CONFIGURATION_AF:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAFCommand, CONFIGURATION_OB, CONFIGURATION_FAILED);
    case CONFIGURATION_OB:
        return send(s, PACKET_TYPE_APP, inlineCommand("OB", "ob"), CONFIGURATION_DONE, CONFIGURATION_FAILED);
    case CONFIGURATION_DONE:
        logRequest(4, "COMPLETE: Sending Board Configuration Ok");
        parseKept(&deviceConfiguration::parseBoardConfigurationReply);
        return goTo(s, afterwards);
    default: return failRequest(4, "ERROR: Sending Board Configuration Failed", afterwards);
    }
}

int chDeviceConfiguration::unitSerialStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case UNIT_START: {
        if (!readFlags([](const deviceConfiguration& r) { return !r.newUnitSerial.isEmpty(); }))
            return refuseRequest(5, "ERROR: Sending Unit Serial Number Failed: no serial number given");
        logRequest(5, "Sending Unit Serial Number...");
        const bool toApp = readFlags([](const deviceConfiguration& r) { return r.unitSerialToApp; });
        const bool appReady = readFlags([](const deviceConfiguration& r) {
            return r.appBoardAttached && r.appConnected;
        });
        // Asked for but not reachable: the APP board keeps its old serial, and the request says so.
        return goTo(s, !toApp ? UNIT_GCB_START : (appReady ? UNIT_APP_AB : UNIT_APP_FAILED));
    }
    case UNIT_APP_AB:
        logRequest(5, "Connecting to APP board");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, UNIT_APP_AK, UNIT_APP_FAILED);
    case UNIT_APP_AK:
        return send(s, PACKET_TYPE_APP, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildAKCommand(c, p, e, m_record->newUnitSerial);
        }, UNIT_APP_AF, UNIT_APP_FAILED);
    case UNIT_APP_AF:
        logRequest(5, "Saving APP Board Flash..");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAFCommand, UNIT_APP_DONE, UNIT_APP_FAILED);
    case UNIT_APP_DONE:
        logRequest(5, "COMPLETE: Sending APP Unit Serial Number Ok");
        return goTo(s, UNIT_GCB_START);
    case UNIT_APP_FAILED: return failRequest(5, "ERROR: Sending APP Unit Serial Number Failed", UNIT_GCB_START);
    case UNIT_GCB_START:
        return goTo(s, readFlags([](const deviceConfiguration& r) { return r.unitSerialToGcb; }) ? UNIT_GCB_AB
                                                                                                 : REFRESH_START);
    default: return s.state < REFRESH_START ? unitSerialGcbStep() : unitSerialRefreshStep();
    }
}

int chDeviceConfiguration::unitSerialGcbStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case UNIT_GCB_AB:
        logRequest(5, "Connecting to GCB board");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, UNIT_GCB_AE, UNIT_GCB_FAILED);
    case UNIT_GCB_AE:
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildAECommand(c, p, e, m_record->newUnitSerial);
        }, UNIT_GCB_AF, UNIT_GCB_FAILED);
    case UNIT_GCB_AF:
        logRequest(5, "Saving GCB Board Flash..");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAFCommand, UNIT_GCB_DONE, UNIT_GCB_FAILED);
    case UNIT_GCB_DONE:
        logRequest(5, "COMPLETE: Sending GCB Unit Serial Number Ok");
        return goTo(s, REFRESH_START);
    default: return failRequest(5, "ERROR: Sending GCB Unit Serial Number Failed", REQUEST_END);
    }
}

int chDeviceConfiguration::unitSerialRefreshStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case REFRESH_START:
        logRequest(6, "Refreshing Unit Serial Number...");
        return goTo(s, readFlags([](const deviceConfiguration& r) { return r.unitSerialToApp && r.appBoardAttached; })
                           ? REFRESH_APP_AB
                           : REFRESH_GCB_AB);
    case REFRESH_APP_AB:
        logRequest(6, "Connecting To APP Board");
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, REFRESH_APP_AL, REFRESH_APP_FAILED);
    case REFRESH_APP_AL:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildALCommand, REFRESH_APP_DONE, REFRESH_APP_FAILED);
    case REFRESH_APP_DONE:
        logRequest(6, "COMPLETE: Refreshing APP Unit Serial Number Ok");
        return goTo(s, REFRESH_GCB_AB);
    case REFRESH_APP_FAILED:
        return failRequest(6, "ERROR: Refreshing APP Unit Serial Number Failed", REFRESH_GCB_AB);
    case REFRESH_GCB_AB:
        logRequest(6, "Connecting To GCB Board");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, REFRESH_GCB_AD, REFRESH_GCB_FAILED);
    case REFRESH_GCB_AD:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildADCommand, REFRESH_GCB_DONE, REFRESH_GCB_FAILED);
    case REFRESH_GCB_DONE:
        logRequest(6, "COMPLETE: Refreshing GCB Unit Serial Number Ok");
        return goTo(s, REQUEST_END);
    default: return failRequest(6, "ERROR: Refreshing GCB Unit Serial Number Failed", REQUEST_END);
    }
}

int chDeviceConfiguration::dateTimeStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case CLOCK_AP:
        if (!readFlags([](const deviceConfiguration& r) { return r.appBoardAttached && r.appConnected; }))
            return refuseRequest(7, "ABORT: Application board is not attached");
        if (!readFlags([this](const deviceConfiguration&) { return m_instrument->information.dateTimeToSet.isValid(); }))
            return refuseRequest(7, "ERROR: Sending New Date and Time Failed: no date and time given");
        logRequest(7, "Sending New Date and Time...");
        return send(s, PACKET_TYPE_APP, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildAPCommand(c, p, e, m_instrument->information.dateTimeToSet);
        }, CLOCK_AQ, CLOCK_FAILED);
    case CLOCK_AQ: return send(s, PACKET_TYPE_APP, mTevCommon_BuildAQCommand, CLOCK_DONE, CLOCK_FAILED);
    case CLOCK_DONE:
        logRequest(7, "COMPLETE: Sending New Date and Time Ok");
        return goTo(s, REQUEST_END);
    default: return failRequest(7, "ERROR: Sending New Date and Time Failed", REQUEST_END);
    }
}

// ---------------------------------------------------------------------------
// GWN board calibration

int chDeviceConfiguration::gwnStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case GWN_START:
        startChannelLoop();
        logLoad("Getting GWN Channel Calibration...");
        return send(s, PACKET_TYPE_APP, inlineCommand("CA", "ca"), GWN_CA_DONE, GWN_START_FAILED);
    case GWN_CA_DONE: return goTo(s, keptChannelCount() ? GWN_CV : GWN_START_FAILED);
    case GWN_CV:
        return channelCommand(s, [](int channel, QByteArray* c, QByteArray* p, QByteArray* e) {
            inlineCommand("CV", "aa", GetZeroPaddedString(quint32(channel), 4).toLatin1() + "0000")(c, p, e);
        }, GWN_CV_DONE, GWN_START_FAILED, GWN_CP);
    case GWN_CV_DONE: return nextChannel(s, GWN_CV);
    case GWN_CP: return send(s, PACKET_TYPE_APP, inlineCommand("CP", "aa", "0255"), GWN_STARTED, GWN_START_FAILED);
    case GWN_STARTED:
        logRequest(0, "COMPLETE: GWN Calibration Start Ok");
        return goTo(s, BOARD_REFRESH);
    case GWN_START_FAILED: return failRequest(0, "ERROR: GWN Calibration Could Not Be Started", REQUEST_END);
    default: return s.state < GWN_STOP ? boardCalibrationRefreshStep() : gwnStopStep();
    }
}

int chDeviceConfiguration::boardCalibrationRefreshStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case BOARD_REFRESH: startChannelLoop(); return goTo(s, BOARD_REFRESH_TB);
    case BOARD_REFRESH_TB:
        return channelCommand(s, calibrationReadCommand(), BOARD_REFRESH_TB_DONE, BOARD_REFRESH_FAILED, REQUEST_END,
                              "COMPLETE: Calibration Values Refreshed OK");
    case BOARD_REFRESH_TB_DONE:
        return nextChannel(s, BOARD_REFRESH_TB, &deviceConfiguration::parseChannelCalibrationReply);
    default: return failRequest(0, "ERROR: Calibration Values Could Not Be Refreshed", REQUEST_END);
    }
}

int chDeviceConfiguration::gwnStopStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case GWN_STOP: return send(s, PACKET_TYPE_APP, inlineCommand("CP", "aa", "0000"), GWN_STOPPED, GWN_STOP_FAILED);
    case GWN_STOPPED:
        logRequest(0, "COMPLETE: GWN Calibration Stop Ok");
        return goTo(s, REQUEST_END);
    default: return failRequest(0, "ERROR: GWN Calibration Could Not Be Stopped", REQUEST_END);
    }
}

int chDeviceConfiguration::gwnWriteStep()
{
    const int state = m_request.state;
    if (state < GWN_SAVE)
        return gwnModeStep();
    if (state < GWN_ERASE)
        return gwnSaveStep();
    return gwnEraseStep();
}

int chDeviceConfiguration::gwnModeStep()
{
    Sequence& s = m_request;
    const bool differential = m_requestCode == FACTORY_GWN_DIFFERENTIAL_MODE;
    switch (s.state) {
    case GWN_MODE_CP:
        return send(s, PACKET_TYPE_APP, inlineCommand("CP", "aa", "0000"), GWN_MODE_CX, GWN_MODE_FAILED);
    case GWN_MODE_CX:
        return send(s, PACKET_TYPE_APP, inlineCommand("CX", "aa", differential ? "0005" : "0010"), GWN_MODE_AX,
                    GWN_MODE_FAILED);
    case GWN_MODE_AX: return send(s, PACKET_TYPE_APP, mTevCommon_BuildAXCommand, GWN_MODE_DONE, GWN_MODE_FAILED);
    case GWN_MODE_DONE:
        logRequest(0, differential ? "COMPLETE: Setting DE Mode OK" : "COMPLETE: Setting SE Mode OK");
        return goTo(s, GWN_START);
    default:
        return failRequest(0, differential ? "ERROR: Setting DE Mode Failed" : "ERROR: Setting SE Mode Failed",
                           REQUEST_END);
    }
}

int chDeviceConfiguration::gwnSaveStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case GWN_SAVE: {
        QString problem;
        if (!isComputedCalibrationReady(&problem))
            return refuseRequest(0, "ERROR: Sending Calibration Values Failed: " + problem);
        startChannelLoop();
        return goTo(s, GWN_SAVE_TA);
    }
    case GWN_SAVE_TA:
        return channelCommand(s, [this](int channel, QByteArray* c, QByteArray* p, QByteArray* e) {
            const ChannelCalibration& line = m_record->gwnComputedCalibration[size_t(channel)];
            const QByteArray payload = m_record->channelName(channel) + fixedField(line.offset, 12, 3)
                                       + fixedField(line.gain, 12, 3);
            inlineCommand("TA", "aa", payload)(c, p, e);
        }, GWN_SAVE_TA_DONE, GWN_SAVE_FAILED, GWN_SAVE_TE);
    case GWN_SAVE_TA_DONE: return nextChannel(s, GWN_SAVE_TA);
    case GWN_SAVE_TE:
        return send(s, PACKET_TYPE_APP, inlineCommand("TE", "aa"), GWN_SAVE_DONE, GWN_SAVE_FAILED,
                    m_timing.calibrationStoreTimeoutMs);
    case GWN_SAVE_DONE:
        logRequest(0, "COMPLETE: Sending Calibration Values OK");
        return goTo(s, BOARD_REFRESH);
    default: return failRequest(0, "ERROR: Sending Calibration Values Failed", REQUEST_END);
    }
}

int chDeviceConfiguration::gwnEraseStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case GWN_ERASE: startChannelLoop(); return goTo(s, GWN_ERASE_TC);
    case GWN_ERASE_TC:
        return channelCommand(s, [this](int channel, QByteArray* c, QByteArray* p, QByteArray* e) {
            inlineCommand("TC", "aa", m_record->channelName(channel))(c, p, e);
        }, GWN_ERASE_TC_DONE, GWN_ERASE_FAILED, GWN_ERASE_DONE);
    case GWN_ERASE_TC_DONE: return nextChannel(s, GWN_ERASE_TC, &deviceConfiguration::parseChannelCalibrationReply);
    case GWN_ERASE_DONE:
        logRequest(0, "COMPLETE: Calibration Values Cleared OK");
        return goTo(s, GWN_SAVE_TE);
    default: return failRequest(0, "ERROR: Calibration Values Could Not Be Cleared", REQUEST_END);
    }
}

// Every channel's computed line must be there and fit the "TA" fields before
// any of them is written: a board with half its channels calibrated from a
// fit that failed measures wrong without a sign.
bool chDeviceConfiguration::isComputedCalibrationReady(QString* problem) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const int count = m_record->channelLoopCount();
    if (count == 0) {
        *problem = "the board reported no channels";
        return false;
    }
    for (int channel = 0; channel < count; ++channel) {
        const ChannelCalibration& line = m_record->gwnComputedCalibration[size_t(channel)];
        if (!fitsField(line.offset, 12, 3) || !fitsField(line.gain, 12, 3)) {
            *problem = QString("channel %1 has no valid calculated calibration").arg(channel);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// GCB calibrations

int chDeviceConfiguration::gcbCalibrationRequestStep()
{
    const int state = m_request.state;
    if (state < BATTERY_XL)
        return switchmodeStep();
    if (state < RF_XG)
        return batteryStep();
    if (state < TEMPERATURE_XO)
        return radioStep();
    return temperatureStep();
}

int chDeviceConfiguration::switchmodeStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case SWITCHMODE_XB:
        logRequest(15, "Sending new uA value...");
        if (!readFlags([](const deviceConfiguration& r) { return fitsField(r.switchmodeMicroampSetting, 12, 2); }))
            return refuseRequest(15, "ERROR: uA value not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXBCommand(c, p, e, m_record->switchmodeMicroampSetting);
        }, REQUEST_END, REQUEST_LOST);
    case SWITCHMODE_XD:
        logRequest(15, "Sending new calibration value...");
        if (!readFlags([](const deviceConfiguration& r) {
                return fitsField(r.switchmodeMeasuredVoltage, 12, 2) && fitsField(r.switchmodeMicroampSetting, 12, 2);
            }))
            return refuseRequest(15, "ERROR: Calibration value not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXDCommand(c, p, e, m_record->switchmodeMeasuredVoltage, m_record->switchmodeMicroampSetting);
        }, SWITCHMODE_X0, REQUEST_LOST);
    case SWITCHMODE_X0: return send(s, PACKET_TYPE_COM, mTevCommon_BuildX0Command, REQUEST_END, REQUEST_LOST);
    default:
        logRequest(0, "Sending switchmode output voltage");
        if (!readFlags([](const deviceConfiguration& r) { return fitsField(r.switchmodeOutputVoltage, 12, 2); }))
            return refuseRequest(0, "ERROR: Switchmode output voltage not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXCCommand(c, p, e, m_record->switchmodeOutputVoltage);
        }, REQUEST_END, REQUEST_LOST);
    }
}

// The battery kinds read the value back even when the write went unanswered,
// so the record shows what the board holds; the request still ends as failed.
int chDeviceConfiguration::batteryStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case BATTERY_XL:
        logRequest(0, "Sending battery calibration value...");
        if (!readFlags([](const deviceConfiguration& r) { return fitsField(r.batteryCalibrationToSend * 1000, 4, 0); }))
            return refuseRequest(0, "ERROR: Battery calibration value not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXLCommand(c, p, e, m_record->batteryCalibrationToSend);
        }, BATTERY_XK, BATTERY_LOST);
    case BATTERY_XM:
        logRequest(0, "Clearing battery calibration value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXMCommand, BATTERY_XK, BATTERY_LOST);
    case BATTERY_LOST: m_requestFailed = true; return goTo(s, BATTERY_XK);
    case BATTERY_XK: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXKCommand, REQUEST_END, REQUEST_LOST);
    default:
        logRequest(0, "Saving battery calibration value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAFCommand, REQUEST_END, REQUEST_LOST);
    }
}

int chDeviceConfiguration::radioStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case RF_XG:
        logRequest(0, "Getting RF offset value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXGCommand, REQUEST_END, REQUEST_LOST);
    case RF_XF:
        logRequest(0, "Sending RF offset value...");
        if (!readFlags([](const deviceConfiguration& r) {
                return std::isfinite(r.rfOffset) && std::fabs(std::trunc(r.rfOffset)) <= RF_OFFSET_LIMIT;
            }))
            return refuseRequest(0, "ERROR: RF offset value not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXFCommand(c, p, e, m_record->rfOffset);
        }, RF_XG, REQUEST_LOST);
    default:
        logRequest(0, "Saving RF offset value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAFCommand, REQUEST_END, REQUEST_LOST);
    }
}

int chDeviceConfiguration::temperatureStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case TEMPERATURE_XO:
        logRequest(0, "Sending battery temperature calibration value...");
        if (!readFlags([](const deviceConfiguration& r) {
                return std::isfinite(r.batteryTemperatureOffset) && std::isfinite(r.batteryTemperatureGain);
            }))
            return refuseRequest(0, "ERROR: Battery temperature calibration value not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXOCommand(c, p, e, m_record->batteryTemperatureOffset, m_record->batteryTemperatureGain);
        }, TEMPERATURE_XN, TEMPERATURE_LOST);
    case TEMPERATURE_XO_CLEAR:
        logRequest(0, "Clearing battery temperature calibration value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXODefaultCommand, TEMPERATURE_XN, TEMPERATURE_LOST);
    case TEMPERATURE_LOST: m_requestFailed = true; return goTo(s, TEMPERATURE_XN);
    case TEMPERATURE_XN: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXNCommand, REQUEST_END, REQUEST_LOST);
    default:
        logRequest(0, "Saving battery temperature calibration value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAFCommand, REQUEST_END, REQUEST_LOST);
    }
}

void registerDeviceSetupHandler(const FactoryTiming& timing)
{
    FamilyHandlerEntry entry;
    entry.create = [timing](c_Instrument* instrument) -> InstrumentHandler* {
        return new chDeviceConfiguration(instrument, timing);
    };
    // The bare boards know neither the connection handshake nor the
    // instrument's common requests.
    entry.replacesCommonHandlers = true;
    registerFamilyHandler(DEVICE_TYPE_FACTORY, entry);
}

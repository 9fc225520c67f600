// The requests of the factory handler: serial numbers, clock, board
// configuration and the calibrations of both boards.
#include "DeviceSetup/Comms/chdeviceconfiguration.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/tevcommon.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "Helper/utility.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// Compared against the truncated offset in radioStep: 999.9 truncates to 999 and is sent, while
// -1000.2 truncates to -1000 and the request is refused before anything goes out.
constexpr int RF_OFFSET_LIMIT = 999; // a sign and three digits

// Each request kind owns a block of ten values. requestStep and the smaller dispatchers pick a
// handler only by comparing the state with the first value of the next block, so a new state must
// stay inside its block and the blocks must keep their ascending order. Values below GCB_SERIAL_AC
// are the shared ending states handled by endingStep, and REQUEST_START is zero, so a default
// Sequence begins there.
enum RequestState_t {
    REQUEST_START = 0,
    REQUEST_UNKNOWN,
    REQUEST_LOST, // a command went unanswered: the request ends as failed
    // Every kind comes here when it is over. endingStep keeps whatever m_requestFailed says, so a
    // request that logged a failure and moved on still ends as failed.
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
    // Indexed by request code, so its order must match the FactoryRequest_t numbers. Entry 14 is
    // REQUEST_UNKNOWN because no request has that code. Entries 10 and 11 both start at
    // GWN_MODE_CP; the choice between single-ended and differential is made later from
    // m_requestCode.
    static const int starts[] = {
        GCB_SERIAL_AC, GCB_DETAILS_AB, APP_SERIAL_AB, APP_DETAILS_XA, CONFIGURATION_OM, UNIT_START,
        REFRESH_START, CLOCK_AP, GWN_START, GWN_STOP, GWN_MODE_CP, GWN_MODE_CP, GWN_SAVE, GWN_ERASE,
        REQUEST_UNKNOWN, SWITCHMODE_XB, SWITCHMODE_XD, SWITCHMODE_X0, SWITCHMODE_XC, BATTERY_XL, BATTERY_XM,
        BATTERY_AF, RF_XG, RF_XF, RF_AF, TEMPERATURE_XO, TEMPERATURE_XO_CLEAR, TEMPERATURE_AF};
    // With 28 entries, codes 0 to 27 map to a start state. A negative code, or 28 and above, gives
    // REQUEST_UNKNOWN, which endingStep turns into STEP_FAILED on the next call.
    const int count = int(sizeof starts / sizeof starts[0]);
    return request >= 0 && request < count ? starts[request] : REQUEST_UNKNOWN;
}


// The text a fixed-width number field carries, with a decimal point; empty
// when the value is not finite or does not fit the field.
QByteArray fixedField(double value, int width, int decimals)
{
    // NaN and infinities give an empty result without reaching the formatter.
    if (!std::isfinite(value))
        return QByteArray();
    // The double is narrowed to float before the zero-padded text is built, so the field carries
    // float precision.
    const QByteArray text = GetZeroPaddedFloatStringWithPoint(float(value), width, decimals).toLatin1();
    // Any text whose length differs from width is discarded; callers treat the empty result as a
    // value that does not fit the field.
    return text.size() == width ? text : QByteArray();
}

// Used as the range check before a value is sent: true exactly when fixedField would return text
// for the same width and decimals.
bool fitsField(double value, int width, int decimals)
{
    return !fixedField(value, width, decimals).isEmpty();
}


} // namespace

// commonStep first handles the waiting state left by the previous send. Only when it does not
// answer the call does the request's own step run. STEP_FAILED is passed as its give-up result.
int chDeviceConfiguration::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                         QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                         int* timeoutMs, int* acceptWrongReply, int* retries)
{
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    // Stored on every call because gwnModeStep reads it to tell the differential request from the
    // single-ended one, which share their states.
    m_requestCode = request;
    int result = STEP_CALL_AGAIN;
    if (commonStep(m_request, replyStatus, out, STEP_FAILED, &result))
        return result;
    // The first call of a request clears the flags left by the previous request and logs the
    // opening separator. It only moves to the kind's start state; the first command is built on a
    // later call.
    if (m_request.state == REQUEST_START) {
        m_requestFailed = false;
        m_verifyAppSerialAfterConfiguration = false;
        logRequest(0, separator());
        return goTo(m_request, startStateOf(request));
    }
    return requestStep();
}

// Each test sends every state below the next block's first value to one handler, which may
// dispatch again. For example, UNIT_APP_AF (73) is below CLOCK_AP (100) and goes to
// unitSerialStep, and the GCB details states (20 to 23) are below APP_SERIAL_AB and go to
// gcbSerialStep.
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

// Handles the shared states below 10. REQUEST_UNKNOWN and REQUEST_LOST fail the request on their
// own, while REQUEST_END keeps the flag the steps set; in every case the closing separator is
// logged.
int chDeviceConfiguration::endingStep()
{
    switch (m_request.state) {
    case REQUEST_UNKNOWN:
    case REQUEST_LOST: m_requestFailed = true; break;
    default: break;
    }
    logRequest(0, separator(true));
    // Resetting the sequence puts it back at REQUEST_START, so the next call of handleRequest
    // begins a new request with cleared flags.
    m_request = Sequence();
    return m_requestFailed ? STEP_FAILED : STEP_FINISHED;
}

// The number is the request code for most kinds; the GWN steps and most GCB calibration steps log
// under 0.
void chDeviceConfiguration::logRequest(int number, const QString& line)
{
    emit sig_HandleRequestProgressChanged(number, line, 0);
}

// Marks the request failed but does not end it. nextState may be a later step, as when a failed
// APP unit serial write still goes on to the GCB write. The result becomes STEP_FAILED once
// REQUEST_END is reached.
int chDeviceConfiguration::failRequest(int number, const QString& line, int nextState)
{
    logRequest(number, line);
    m_requestFailed = true;
    return goTo(m_request, nextState);
}

// Used for checks on the record before any command is prepared, so nothing reaches a board and the
// request ends on the next call.
int chDeviceConfiguration::refuseRequest(int number, const QString& line)
{
    return failRequest(number, line, REQUEST_END);
}

// Covers two kinds. The GCB serial write sends AC with the new serial, reads back with AB, and
// succeeds only when the instrument's comSerial then equals the serial asked for. The details
// refresh sends AB then AG and recomputes the instrument's feature flags.
int chDeviceConfiguration::gcbSerialStep()
{
    Sequence& s = m_request;
    const DeviceInformation& info = m_instrument->information;
    switch (s.state) {
    case GCB_SERIAL_AC:
        // An empty serial is refused before any command is prepared.
        if (!readFlags([](const deviceConfiguration& r) { return !r.newGcbSerial.isEmpty(); }))
            return refuseRequest(0, "ERROR: Sending GCB Serial Number Failed: no serial number given");
        logRequest(0, "Sending GCB Serial Number");
        // The lambda reads m_record->newGcbSerial when it is invoked to build the command, not
        // when this case runs.
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildACCommand(c, p, e, m_record->newGcbSerial);
        }, GCB_SERIAL_AB, GCB_SERIAL_FAILED);
    case GCB_SERIAL_AB:
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildABCommand, GCB_SERIAL_CHECK, GCB_SERIAL_FAILED);
    case GCB_SERIAL_CHECK:
        // The comparison runs under the data lock through readFlags. A read-back that differs goes
        // to the same failure state as a command with no reply.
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
        // The feature flags are recomputed under the data lock, which is released before the
        // progress line is emitted.
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->updateFeatureFlags();
        locker.unlock();
        logRequest(1, "COMPLETE: GCB Details Refreshed OK");
        return goTo(s, REQUEST_END);
    }
    // GCB_DETAILS_FAILED lands here, as would any other state of the 20 block that names no case.
    default: return failRequest(1, "ERROR: GCB Details Refresh Failed", REQUEST_END);
    }
}

// Writes the APP serial. AB identifies the APP board, AC writes the serial and AB reads it back.
// Then the GCB is addressed and XA is sent, and after the wake pause the APP board is identified
// again. Finally its flash is saved and the serial read back is compared with the one asked for.
// Every failure goes to APP_SERIAL_FAILED.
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
    // pause() runs before the state moves on, so APP_SERIAL_AB_AWAKE is sent only after the wake
    // pause that follows XA.
    case APP_SERIAL_PAUSE: pause(); return goTo(s, APP_SERIAL_AB_AWAKE);
    case APP_SERIAL_AB_AWAKE:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildABCommand, APP_SERIAL_SAVE, APP_SERIAL_FAILED);
    case APP_SERIAL_SAVE:
        // A pending board configuration is written instead of the plain AF save, since its own AF
        // saves the flash too. The flag makes boardConfigurationStep go on to APP_SERIAL_CHECK
        // instead of REQUEST_END.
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
    // requestStep sends states 40 to 69 here; the APP details block (50s) and the board
    // configuration block (60s) get their own handlers.
    default: return s.state < CONFIGURATION_OM ? appDetailsStep() : boardConfigurationStep();
    }
}

// The APP board is reached through the GCB: XA goes to the GCB, then after the pause AB, AT and AG
// go to the APP board. Any lost reply fails the refresh.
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

// Sends OM with the new configuration as a hex payload, saves with AF and reads it back with OB,
// whose kept reply is parsed into the record. When entered from the APP serial write, success and
// failure both continue to APP_SERIAL_CHECK, so the serial is still checked after a failed
// configuration write.
int chDeviceConfiguration::boardConfigurationStep()
{
    Sequence& s = m_request;
    const int afterwards = m_verifyAppSerialAfterConfiguration ? APP_SERIAL_CHECK : REQUEST_END;
    switch (s.state) {
    case CONFIGURATION_OM:
        logRequest(4, "Sending Board Configuration");
        return send(s, PACKET_TYPE_APP, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            // inlineCommand returns a builder that is called at once with the step's outputs. The
            // payload is taken from the record at build time.
            inlineCommand("OM", "aa", GetHexStringFromShort(m_record->newBoardConfiguration).toLatin1())(c, p, e);
        }, CONFIGURATION_AF, CONFIGURATION_FAILED);
    case CONFIGURATION_AF:
        return send(s, PACKET_TYPE_APP, mTevCommon_BuildAFCommand, CONFIGURATION_OB, CONFIGURATION_FAILED);
    case CONFIGURATION_OB:
        return send(s, PACKET_TYPE_APP, inlineCommand("OB", "ob"), CONFIGURATION_DONE, CONFIGURATION_FAILED);
    case CONFIGURATION_DONE:
        logRequest(4, "COMPLETE: Sending Board Configuration Ok");
        // The kept reply is the one to OB, the last command sent. It is parsed only after the
        // success line has been logged.
        parseKept(&deviceConfiguration::parseBoardConfigurationReply);
        return goTo(s, afterwards);
    default: return failRequest(4, "ERROR: Sending Board Configuration Failed", afterwards);
    }
}

// Writes the unit serial to the APP board (AK), the GCB (AE) or both, as the record's flags say,
// and saves each write with AF. It then runs the refresh that reads the serials back, unless the
// GCB write fails. An empty serial is refused first.
int chDeviceConfiguration::unitSerialStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case UNIT_START: {
        if (!readFlags([](const deviceConfiguration& r) { return !r.newUnitSerial.isEmpty(); }))
            return refuseRequest(5, "ERROR: Sending Unit Serial Number Failed: no serial number given");
        logRequest(5, "Sending Unit Serial Number...");
        // If toApp is false, the request goes straight to the GCB part. If toApp is set and the
        // board is attached and connected, the serial is written to it. If toApp is set but either
        // test fails, the request goes to UNIT_APP_FAILED, which logs, marks the request failed
        // and still moves on to the GCB part.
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
        // With unitSerialToGcb false the GCB write is skipped. A request with neither flag set
        // writes nothing and goes straight to the refresh.
        return goTo(s, readFlags([](const deviceConfiguration& r) { return r.unitSerialToGcb; }) ? UNIT_GCB_AB
                                                                                                 : REFRESH_START);
    // States 77 to 89 go to the GCB write, and the 90 block goes to the refresh.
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
    // Unlike the APP part, a failed GCB write ends the request without the refresh.
    default: return failRequest(5, "ERROR: Sending GCB Unit Serial Number Failed", REQUEST_END);
    }
}

// Also the start of the unit serial refresh request on its own. The APP serial is read with AL
// only when the record sends the serial to the APP board and the board is attached; appConnected
// is not tested here. The GCB serial is then read with AD. A failed APP read is logged, and the
// GCB read still runs.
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

// Refused unless the APP board is attached and connected and the instrument's information holds a
// valid date and time. AP writes it and AQ reads the clock back.
int chDeviceConfiguration::dateTimeStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case CLOCK_AP:
        if (!readFlags([](const deviceConfiguration& r) { return r.appBoardAttached && r.appConnected; }))
            return refuseRequest(7, "ABORT: Application board is not attached");
        // The lambda ignores the record and is used only to read the instrument's information
        // under the data lock.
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
    // Starts GWN calibration. CA gets the channel count the loop uses, CV is sent once per
    // channel, and then CP is sent with "0255". On success it continues into the board calibration
    // refresh, so a start request also reads every channel's calibration back before it ends.
    Sequence& s = m_request;
    switch (s.state) {
    case GWN_START:
        startChannelLoop();
        logLoad("Getting GWN Channel Calibration...");
        return send(s, PACKET_TYPE_APP, inlineCommand("CA", "ca"), GWN_CA_DONE, GWN_START_FAILED);
    // Without a usable channel count after CA, the start fails before any CV is sent.
    case GWN_CA_DONE: return goTo(s, keptChannelCount() ? GWN_CV : GWN_START_FAILED);
    case GWN_CV:
        return channelCommand(s, [](int channel, QByteArray* c, QByteArray* p, QByteArray* e) {
            // The CV payload is the channel number padded to four characters, followed by "0000".
            // The builder is invoked afresh for each channel.
            inlineCommand("CV", "aa", GetZeroPaddedString(quint32(channel), 4).toLatin1() + "0000")(c, p, e);
        }, GWN_CV_DONE, GWN_START_FAILED, GWN_CP);
    // nextChannel goes back to GWN_CV for the next channel. GWN_CP is the done state given to
    // channelCommand, taken when the loop is through.
    case GWN_CV_DONE: return nextChannel(s, GWN_CV);
    case GWN_CP: return send(s, PACKET_TYPE_APP, inlineCommand("CP", "aa", "0255"), GWN_STARTED, GWN_START_FAILED);
    case GWN_STARTED:
        logRequest(0, "COMPLETE: GWN Calibration Start Ok");
        return goTo(s, BOARD_REFRESH);
    case GWN_START_FAILED: return failRequest(0, "ERROR: GWN Calibration Could Not Be Started", REQUEST_END);
    // The 120 block goes to the calibration refresh and the 130 block to the stop.
    default: return s.state < GWN_STOP ? boardCalibrationRefreshStep() : gwnStopStep();
    }
}

// Reads every channel's calibration with the command calibrationReadCommand builds, hands each
// reply to parseChannelCalibrationReply, and ends the request with its done line. No request code
// starts here; start, save and erase all finish through it.
int chDeviceConfiguration::boardCalibrationRefreshStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    // The loop is started again because the CV, TA or TC loop that leads here used the same
    // channel loop.
    case BOARD_REFRESH: startChannelLoop(); return goTo(s, BOARD_REFRESH_TB);
    case BOARD_REFRESH_TB:
        return channelCommand(s, calibrationReadCommand(), BOARD_REFRESH_TB_DONE, BOARD_REFRESH_FAILED, REQUEST_END,
                              "COMPLETE: Calibration Values Refreshed OK");
    case BOARD_REFRESH_TB_DONE:
        return nextChannel(s, BOARD_REFRESH_TB, &deviceConfiguration::parseChannelCalibrationReply);
    default: return failRequest(0, "ERROR: Calibration Values Could Not Be Refreshed", REQUEST_END);
    }
}

// Stopping sends CP with "0000", the same command the mode change sends first.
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

// Both mode codes share these states. CP "0000" stops calibration, CX sets the mode ("0005" for
// differential, "0010" otherwise) and AX follows. On success the request goes to GWN_START, so a
// mode change ends with the full calibration start and refresh.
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

// Checks every computed channel line before writing any of them and writes each one with TA. It
// then stores them with TE and reads every channel back through the board calibration refresh.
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
            // Each TA payload is the channel's name followed by offset and gain, each formatted to
            // twelve characters with three decimals. The ready check has already required both to
            // fit.
            const QByteArray payload = m_record->channelName(channel) + fixedField(line.offset, 12, 3)
                                       + fixedField(line.gain, 12, 3);
            inlineCommand("TA", "aa", payload)(c, p, e);
        }, GWN_SAVE_TA_DONE, GWN_SAVE_FAILED, GWN_SAVE_TE);
    case GWN_SAVE_TA_DONE: return nextChannel(s, GWN_SAVE_TA);
    case GWN_SAVE_TE:
        // TE is the only command here that passes its own timeout: 300 ms by default, against the
        // 100 ms reply timeout.
        return send(s, PACKET_TYPE_APP, inlineCommand("TE", "aa"), GWN_SAVE_DONE, GWN_SAVE_FAILED,
                    m_timing.calibrationStoreTimeoutMs);
    case GWN_SAVE_DONE:
        logRequest(0, "COMPLETE: Sending Calibration Values OK");
        return goTo(s, BOARD_REFRESH);
    default: return failRequest(0, "ERROR: Sending Calibration Values Failed", REQUEST_END);
    }
}

// Sends TC with each channel's name and parses each reply as a channel calibration. It then reuses
// the save's TE and refresh tail, so the cleared values are stored and read back. Its success line
// is logged before TE is sent, and a failed TE logs the save's error line.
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
    // The record's channel count and computed lines are read under the data lock for the whole
    // check.
    QMutexLocker locker(m_instrument->dataMutex());
    const int count = m_record->channelLoopCount();
    if (count == 0) {
        *problem = "the board reported no channels";
        return false;
    }
    for (int channel = 0; channel < count; ++channel) {
        const ChannelCalibration& line = m_record->gwnComputedCalibration[size_t(channel)];
        // The first channel whose offset or gain does not fit stops the check, and its index goes
        // into the message; a NaN gain on channel 2 gives "channel 2 has no valid calculated
        // calibration".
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
    // The 170 block goes to the switchmode steps, 180 to battery, 190 to RF and the rest to
    // temperature.
    const int state = m_request.state;
    if (state < BATTERY_XL)
        return switchmodeStep();
    if (state < RF_XG)
        return batteryStep();
    if (state < TEMPERATURE_XO)
        return radioStep();
    return temperatureStep();
}

// The microamp write (XB) and the output voltage write (XC) each end after a single command. The
// save sends XD with the measured voltage and the microamp setting, then X0; X0 alone is the whole
// refresh request. Every lost reply goes to REQUEST_LOST.
int chDeviceConfiguration::switchmodeStep()
{
    Sequence& s = m_request;
    switch (s.state) {
    case SWITCHMODE_XB:
        logRequest(15, "Sending new uA value...");
        // The progress line is logged before the range check, so a refused request shows it
        // followed by the error line.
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
    // SWITCHMODE_X0 is both the start state of the switchmode refresh and the step that follows
    // XD.
    case SWITCHMODE_X0: return send(s, PACKET_TYPE_COM, mTevCommon_BuildX0Command, REQUEST_END, REQUEST_LOST);
    // Only SWITCHMODE_XC reaches the default, as the output voltage request's start state.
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
        // The value is checked after multiplying by 1000, against a four-character field with no
        // decimals.
        if (!readFlags([](const deviceConfiguration& r) { return fitsField(r.batteryCalibrationToSend * 1000, 4, 0); }))
            return refuseRequest(0, "ERROR: Battery calibration value not sent: not set or out of range");
        return send(s, PACKET_TYPE_COM, [this](QByteArray* c, QByteArray* p, QByteArray* e) {
            mTevCommon_BuildXLCommand(c, p, e, m_record->batteryCalibrationToSend);
        }, BATTERY_XK, BATTERY_LOST);
    case BATTERY_XM:
        logRequest(0, "Clearing battery calibration value...");
        // The clear sends XM and, like the write, follows with the XK read-back.
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildXMCommand, BATTERY_XK, BATTERY_LOST);
    case BATTERY_LOST: m_requestFailed = true; return goTo(s, BATTERY_XK);
    // When XK itself gets no reply, REQUEST_LOST fails the request; a read-back reached through
    // BATTERY_LOST has already marked it failed.
    case BATTERY_XK: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXKCommand, REQUEST_END, REQUEST_LOST);
    default:
        logRequest(0, "Saving battery calibration value...");
        // Only BATTERY_AF reaches the default, as the save request's start state, and it sends AF
        // alone.
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAFCommand, REQUEST_END, REQUEST_LOST);
    }
}

// XG reads the RF offset. The write sends XF and then goes to RF_XG, which logs and reads the
// value back before ending. The save sends AF alone.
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
                // Only the whole part is limited, so the value goes to the builder with its
                // fraction as given.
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

// Sends offset and gain with XO, or the default values with the clear command, then reads them
// back with XN. A lost write or clear marks the request failed and still reads back, as the
// battery steps do. Only finiteness is checked here, not field width.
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
    // Reached only when XO got no reply; the read-back still runs so the record reflects the
    // board.
    case TEMPERATURE_LOST: m_requestFailed = true; return goTo(s, TEMPERATURE_XN);
    case TEMPERATURE_XN: return send(s, PACKET_TYPE_COM, mTevCommon_BuildXNCommand, REQUEST_END, REQUEST_LOST);
    default:
        logRequest(0, "Saving battery temperature calibration value...");
        return send(s, PACKET_TYPE_COM, mTevCommon_BuildAFCommand, REQUEST_END, REQUEST_LOST);
    }
}


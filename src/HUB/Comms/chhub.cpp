/*
 * Builds the step lists that the hub's command handler runs. The load clears the hub model and
 * reads identity and hub id. It then picks the cellular and schedule reads from the model it has
 * just set, walks the network map and queries the module slots. The status poll adds the cellular
 * status read only for a cellular hub, and each request gets its own writes or actions. Work steps
 * run code between commands and can insert further steps right after themselves with insertNext;
 * the model choice and the map walk use this to extend the sequence while it runs. Records are
 * read and changed under the instrument's data mutex, and a failed map read is carried in
 * m_mapFailed until handleRequest sees the sequence end.
 */
#include "HUB/Comms/chhub.h"

#include "Communications/instrument.h"
#include "Communications/tevcommon.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"

#include <QMutexLocker>

#include <array>
#include <memory>

namespace {

// Progress positions handed to loadProgressStep, each out of LOAD_LAST_STATE. CELLULAR_STATE is
// reported only when decideModelReads finds a cellular hub.
constexpr int LOAD_LAST_STATE = 17;
constexpr int CELLULAR_STATE = 5;
constexpr int MAP_STATE = 15;
constexpr int MODULES_STATE = 16;

} // namespace

chHub::chHub(c_Instrument* instrument)
    : SequencedHandler(instrument)
{
    // Queued requests of type HUB_REQUEST_TYPE (3) are the ones this handler answers.
    m_servedRequestType = HUB_REQUEST_TYPE;
    sendEveryCommandToTheHub();
}

HubConfiguration* chHub::readBack() const
{
    return m_instrument->configurationAs<HubConfiguration>();
}

HubConfiguration* chHub::edited() const
{
    return m_instrument->editedConfigurationAs<HubConfiguration>();
}

int chHub::hubModel() const
{
    // Takes the data lock itself. An instrument without a hub record counts as MODEL_UNKNOWN, so
    // continuousSteps then leaves out the cellular status read.
    QMutexLocker locker(m_instrument->dataMutex());
    const HubConfiguration* record = readBack();
    return record ? record->hubModel : HubConfiguration::MODEL_UNKNOWN;
}

// ---------------------------------------------------------------------------
// Load

int chHub::loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                             QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                             int* acceptWrongReply, int* retries)
{
    // m_inLoad lets runMapStep keep the load going after a failed map read. It is true only while
    // the base class runs this call.
    m_inLoad = true;
    const int result = SequencedHandler::loadConfiguration(replyStatus, code, payload, address, expectedReply,
                                                           packetType, timeoutMs, acceptWrongReply, retries);
    m_inLoad = false;
    return result;
}

SequencedHandler::Steps chHub::loadSteps()
{
    Steps steps;
    // The model is cleared in both records so that a model left from an earlier session can't
    // choose this load's reads. Only the read-back model is set again later, in decideModelReads.
    steps << work([this] {
        QMutexLocker locker(m_instrument->dataMutex());
        for (HubConfiguration* record : {readBack(), edited()}) {
            if (record)
                record->hubModel = HubConfiguration::MODEL_UNKNOWN;
        }
        return true;
    });
    steps << loadProgressStep(QStringLiteral("Loading Configuration"), 0, LOAD_LAST_STATE);
    // decideModelReads must come after the identity commands. It runs when the sequence reaches it
    // and inserts the model's reads right after itself, so those reads run before the network map
    // progress step.
    steps << command(mTevCommon_BuildF180Command) << command(mTevCommon_BuildF183Command)
          << command(mGSMKWD_BuildFEB0Command) << decideModelReads();
    steps << loadProgressStep(QStringLiteral("Getting network map"), MAP_STATE, LOAD_LAST_STATE);
    steps << mapRead();
    // The progress text is empty at MODULES_STATE. The reply to F193 is parsed by
    // mGSMKWD_ProcessF193's counterpart F109, which fills the module slots.
    steps << loadProgressStep(QString(), MODULES_STATE, LOAD_LAST_STATE) << command(mGSMKWD_BuildF193Command);
    return steps;
}

// A cellular hub reads its cellular settings and both schedules; any other
// only its file-sync schedule.
SequencedHandler::Step chHub::decideModelReads()
{
    // The model is copied out under the lock, and the lock is let go before any step is built.
    // Without a read-back record no model reads are inserted and the load goes on with the map.
    return work([this] {
        int model;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            HubConfiguration* record = readBack();
            if (!record)
                return true;
            record->hubModel = HubConfiguration::hubModelForCode(m_instrument->information.appModelCode);
            model = record->hubModel;
        }
        Steps reads;
        // Example: an appModelCode that hubModelForCode maps to MODEL_CELLULAR inserts a progress
        // step, the eight cellular reads, the cellular schedule rows and then the file-sync rows.
        // Any other model inserts only the file-sync rows.
        if (model == HubConfiguration::MODEL_CELLULAR) {
            reads << loadProgressStep(QStringLiteral("Getting GSM Settings"), CELLULAR_STATE, LOAD_LAST_STATE)
                  << cellularReads() << scheduleReads(true);
        }
        reads << scheduleReads(false);
        insertNext(reads);
        return true;
    });
}

SequencedHandler::Steps chHub::cellularReads() const
{
    // Same order as cellularReadBack, plus FEB7, whose reply is parsed into the IMEI.
    return {command(mGSMKWD_BuildFE97Command), command(mGSMKWD_BuildFE99Command),
            command(mGSMKWD_BuildFEB9Command), command(mGSMKWD_BuildFEBBCommand),
            command(mGSMKWD_BuildFEB7Command), command(mGSMKWD_BuildFE9BCommand),
            command(mGSMKWD_BuildFE9DCommand), command(mGSMKWD_BuildFE9FCommand)};
}

SequencedHandler::Steps chHub::scheduleReads(bool cellularTable) const
{
    Steps steps;
    // One FEA2 read per row, from 0 to HUB_SCHEDULE_ROWS - 1. Row and table are captured by value,
    // so each step builds its own command when it is sent.
    for (int row = 0; row < HUB_SCHEDULE_ROWS; ++row) {
        steps << command([row, cellularTable](const StepOutputs& out) {
            mGSMKWD_BuildFEA2Command(out.code, out.payload, out.expectedReply, row, cellularTable);
        });
    }
    return steps;
}

// ---------------------------------------------------------------------------
// Network map

SequencedHandler::Steps chHub::mapRead()
{
    Steps steps;
    // The cursor and the failure flag are reset when the walk starts to run, not when its steps
    // are built, so a walk queued behind another starts clean.
    steps << work([this] {
        m_mapRead.reset();
        m_mapFailed = false;
        return true;
    });
    steps << mapStep();
    return steps;
}

SequencedHandler::Step chHub::mapStep()
{
    return work([this] { return runMapStep(); });
}

// Prepares the next map command and puts it, with this step after it, next
// in the sequence. A failed read ends a request as failed; in the load it is
// logged and the load goes on with what was read.
bool chHub::runMapStep()
{
    // The three command parts are worked out under the lock but sent later by a command step. They
    // are kept in a shared array that the step's lambda holds alive.
    auto command = std::make_shared<std::array<QByteArray, 3>>();
    HubMapRead::Outcome_t outcome;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        HubConfiguration* record = readBack();
        // Without a read-back record the walk counts as failed.
        outcome = record ? m_mapRead.next(record, &(*command)[0], &(*command)[1], &(*command)[2]) : HubMapRead::FAILED;
    }
    switch (outcome) {
    case HubMapRead::SEND:
        // SEND puts the command, then a new map step, right after the current position. The walk
        // therefore advances one command at a time until next() reports DONE or FAILED.
        insertNext({SequencedHandler::command([command](const StepOutputs& out) {
                        *out.code = (*command)[0];
                        *out.payload = (*command)[1];
                        *out.expectedReply = (*command)[2];
                    }),
                    mapStep()});
        return true;
    case HubMapRead::DONE:
        finishMapRead();
        return true;
    case HubMapRead::FAILED: break;
    }
    // FAILED leaves the switch and ends up here. The log line carries HubMapRead's own failure
    // text, and m_mapFailed is what handleRequest checks once the sequence reports that it has
    // finished.
    m_instrument->communicationsLog()->addMessage("Network map read failed: " + m_mapRead.failure());
    m_mapFailed = true;
    return m_inLoad;
}

void chHub::finishMapRead()
{
    QMutexLocker locker(m_instrument->dataMutex());
    HubConfiguration* record = readBack();
    if (!record)
        return;
    // The map is merged before ownNode is copied, so the instrument's name and comment come from
    // the map just read.
    record->mergeNetworkMap();
    m_instrument->information.instrumentName = record->ownNode.name;
    // mid(6, 2) takes the seventh and eighth characters of the id text. For an id text of 1234ABCD
    // the comment reads "Hub CD"; a shorter id gives fewer characters.
    m_instrument->information.instrumentComment = QString("Hub %1").arg(record->ownNode.id.mid(6, 2));
}

// ---------------------------------------------------------------------------
// Status poll

SequencedHandler::Steps chHub::continuousSteps()
{
    // The model is looked up each time the poll is built, so FEA7 joins the poll only once a load
    // has set MODEL_CELLULAR.
    Steps steps{command(mGSMKWD_BuildFE8CCommand)};
    if (hubModel() == HubConfiguration::MODEL_CELLULAR)
        steps << command(mGSMKWD_BuildFEA7Command);
    return steps;
}

// ---------------------------------------------------------------------------
// Requests

int chHub::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                         QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                         int* retries)
{
    const int result = SequencedHandler::handleRequest(replyStatus, request, code, payload, address, expectedReply,
                                                       packetType, timeoutMs, acceptWrongReply, retries);
    // A request whose sequence ends as finished, but during which a map read failed, is reported
    // as failed instead. Clearing the flag keeps it from carrying into the next request.
    if (result == STEP_FINISHED && m_mapFailed) {
        m_mapFailed = false;
        return STEP_FAILED;
    }
    return result;
}

// The hub's own settings: the cellular settings and the two schedules.
bool chHub::writesConfiguration(int request) const
{
    return request == HUB_REQUEST_WRITE_CELLULAR || request == HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE
           || request == HUB_REQUEST_WRITE_CELLULAR_SCHEDULE;
}

SequencedHandler::Steps chHub::requestSteps(int request)
{
    switch (request) {
    // The three cellular actions differ only in the action byte that their builder puts before the
    // edited record's action text.
    case HUB_REQUEST_CELLULAR_TEST: return {actionStep(mGSMKWD_BuildFEA8TestCommand)};
    case HUB_REQUEST_CELLULAR_CONNECT: return {actionStep(mGSMKWD_BuildFEA8ConnectCommand)};
    case HUB_REQUEST_CELLULAR_DISCONNECT: return {actionStep(mGSMKWD_BuildFEA8DisconnectCommand)};
    // Writing the cellular settings also uploads the cellular schedule and reads both back.
    case HUB_REQUEST_WRITE_CELLULAR: return cellularWrites() + scheduleWrite(true);
    case HUB_REQUEST_SET_CLOCK:
        // The time is chosen when the step is sent, not when the request is queued.
        return {command([this](const StepOutputs& out) {
            mGSMKWD_BuildFE8DCommand(out.code, out.payload, out.expectedReply, clockToSet());
        })};
    case HUB_REQUEST_READ_MAP: return mapRead();
    case HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE: return scheduleWrite(false);
    case HUB_REQUEST_WRITE_CELLULAR_SCHEDULE: return scheduleWrite(true);
    // An unknown request gives no steps.
    default: return {};
    }
}

// The time the date-and-time dialog chose; without one, the hub's own clock
// as last read, or the computer's. Called from a command step, which holds
// the data lock.
QDateTime chHub::clockToSet() const
{
    const DeviceInformation& info = m_instrument->information;
    // Example: with no dialog time and no clock read from the hub, the computer's current local
    // time is sent.
    if (info.dateTimeToSet.isValid())
        return info.dateTimeToSet;
    return info.instrumentClock.isValid() ? info.instrumentClock : QDateTime::currentDateTime();
}

SequencedHandler::Step chHub::actionStep(void (*build)(QByteArray*, QByteArray*, QByteArray*, const QString&)) const
{
    // The lambda captures this, so the handler has to outlive the queued step. With no edited
    // record the action is sent with empty text.
    return command([this, build](const StepOutputs& out) {
        const HubConfiguration* record = edited();
        build(out.code, out.payload, out.expectedReply, record ? record->cellularSettings.actionText : QString());
    });
}

// Each write takes its value from the edited record when it is sent.
SequencedHandler::Steps chHub::cellularWrites() const
{
    // write wraps a builder so that each command looks up the edited record when it is sent. A
    // missing record sends default-constructed settings.
    auto write = [this](const std::function<void(const StepOutputs&, const HubCellularSettings&)>& build) {
        return command([this, build](const StepOutputs& out) {
            const HubConfiguration* record = edited();
            build(out, record ? record->cellularSettings : HubCellularSettings());
        });
    };
    return {write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFE96Command(o.code, o.payload, o.expectedReply, s.modemEnabled);
            }),
            write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFE98Command(o.code, o.payload, o.expectedReply, s.accessPointName);
            }),
            write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFEB8Command(o.code, o.payload, o.expectedReply, s.accessPointUser);
            }),
            write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFEBACommand(o.code, o.payload, o.expectedReply, s.accessPointPassword);
            }),
            write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFE9ACommand(o.code, o.payload, o.expectedReply, s.simPin);
            }),
            write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFE9CCommand(o.code, o.payload, o.expectedReply, s.serverAddress);
            }),
            write([](const StepOutputs& o, const HubCellularSettings& s) {
                mGSMKWD_BuildFE9ECommand(o.code, o.payload, o.expectedReply, s.serverPort);
            }),
            command(mGSMKWD_BuildFEA0Command)};
}

// The rows of the edited schedule, the closing FE A3, the rows read back,
// and after the cellular upload schedule its settings read back.
SequencedHandler::Steps chHub::scheduleWrite(bool cellularTable) const
{
    Steps steps;
    for (int row = 0; row < HUB_SCHEDULE_ROWS; ++row) {
        steps << command([this, row, cellularTable](const StepOutputs& out) {
            const HubConfiguration* record = edited();
            // With no edited record the rows are built from an empty schedule of kScheduleEntries
            // entries.
            const CustomSchedule empty(HubConfiguration::kScheduleEntries);
            const CustomSchedule& schedule =
                !record ? empty : (cellularTable ? record->cellularSchedule : record->fileSyncSchedule);
            mGSMKWD_BuildFEA1Command(out.code, out.payload, out.expectedReply, schedule, row, cellularTable);
        });
    }
    // FEA3 follows the last row. The rows are then read back into the read-back record.
    steps << command([cellularTable](const StepOutputs& out) {
        mGSMKWD_BuildFEA3Command(out.code, out.payload, out.expectedReply, cellularTable);
    });
    steps << scheduleReads(cellularTable);
    if (cellularTable)
        steps << cellularReadBack();
    return steps;
}

// Every setting the write sent is read back, the APN user name and password
// too: the page shows the read-back record after the write, and the next
// write sends what it shows.
SequencedHandler::Steps chHub::cellularReadBack() const
{
    return {command(mGSMKWD_BuildFE97Command), command(mGSMKWD_BuildFE99Command),
            command(mGSMKWD_BuildFEB9Command), command(mGSMKWD_BuildFEBBCommand),
            command(mGSMKWD_BuildFE9BCommand), command(mGSMKWD_BuildFE9DCommand),
            command(mGSMKWD_BuildFE9FCommand)};
}

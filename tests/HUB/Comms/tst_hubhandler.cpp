// The hub handler's sequences against the simulated hub's message set, the
// paged network-map read and its bounds, and the hub worker's main and push
// machines step by step on a clock the test moves.
#include "hubsimloop.h"

#include "Communications/requestobject.h"
#include "Communications/tevbuspacket.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/netmaprequestobject.h"

#include <QtTest>

using hubtest::HubRecord;
using hubtest::SequenceRun;
using hubtest::hex;
using hubtest::hexCodes;
using hubtest::runSequence;

namespace {

// Runs a full configuration load against the simulated hub. Each step's status and StepOutputs
// fields go to chHub::loadConfiguration, and its return value goes back to runSequence. The drop
// predicate is handed on unchanged: unansweredLoadCommandStartsOver passes one matching FEB0 and
// expects STEP_START_OVER, with FEB0 the last code sent.
SequenceRun load(chHub& handler, HubRecord& r, tevsim::SimHubMessages& hub,
                 const std::function<bool(const QByteArray&)>& drop = nullptr)
{
    return runSequence(r.instrument, hub, [&](int status, const StepOutputs& o) {
        return handler.loadConfiguration(status, o.code, o.payload, o.address, o.expectedReply, o.packetType,
                                         o.timeoutMs, o.acceptWrongReply, o.retries);
    }, drop);
}

// Same shape as load, but drives chHub::handleRequest for one request kind (a HUB_REQUEST_* value
// or a raw number such as 99). It passes no drop predicate.
SequenceRun request(chHub& handler, HubRecord& r, tevsim::SimHubMessages& hub, int kind)
{
    return runSequence(r.instrument, hub, [&](int status, const StepOutputs& o) {
        return handler.handleRequest(status, kind, o.code, o.payload, o.address, o.expectedReply, o.packetType,
                                     o.timeoutMs, o.acceptWrongReply, o.retries);
    });
}

// Counts how many times one command code was sent in a run, for totals such as the six FEA2 reads
// of an ordinary load.
int countOf(const QStringList& codes, const QString& code)
{
    return codes.count(code);
}

// A clock the test moves.
struct FakeClock
{
    // Machines read time only through the callable from clock(), so time moves only when a test
    // adds to now. The tests step it by 299, 300, 301 or 1000 ms.
    qint64 now = 100000;
    // The lambda captures this, so the FakeClock must outlive every machine given the callable.
    DDAbstractStateMachine::Clock clock()
    {
        return [this] { return now; };
    }
};

// Builds a received packet from a code and payload, with a four-byte zero address and zero for the
// last two constructor arguments, the same for every frame a test feeds in.
std::unique_ptr<TevBusPacket> frame(const QByteArray& code, const QByteArray& payload)
{
    return std::make_unique<TevBusPacket>(code, payload, QByteArray(4, '\0'), 0, 0);
}

// The main machine with the simulated hub's message set behind it: each
// step's outgoing frame is answered at once, or not at all and the clock
// moves past the time-out.
struct MachineRig
{
    // The members are declared in the order r, clock, hub, machine. So the clock exists before the
    // machine takes its callable and is destroyed after it. The clock is set before any step, so
    // every time-out runs on test time.
    explicit MachineRig(HubRecord& record) : r(record), machine(&record.instrument, &record.writes)
    {
        machine.setClock(clock.clock());
    }

    // As the worker does, a command whose time-out passed is sent again.
    void serve(int count, bool answer)
    {
        // steps counts across calls, so mainMachineReloadsAndStops can cap its loop at 2000 steps
        // in total.
        for (int i = 0; i < count; ++i, ++steps) {
            machine.step();
            bool sent = false;
            // One step can queue several frames, and all are taken in this step. last keeps the
            // final one, so a time-out can answer it again.
            while (machine.hasOutgoingPacket()) {
                last = asBusPacket(machine.takeOutgoingPacket());
                sent = true;
                if (answer)
                    answerFrame(*last);
            }
            // Time moves only when this step sent nothing and the machine is in WAIT_REPLY.
            // Otherwise the next step runs at the same instant.
            if (sent || machine.state() != int(HubMainStateMachine::WAIT_REPLY))
                continue;
            // 301 ms is just past the time-out. mainMachineResendsAndGivesUp shows 299 ms does not
            // fire it and 300 ms does.
            clock.now += 301;
            // When the time-out fires and answering is on, the last frame is answered again at
            // once. With answer false, the clock only moves, so the machine's resend and give-up
            // path runs unanswered.
            if (machine.checkTimeout() && answer && last)
                answerFrame(*last);
        }
    }

    // Collects the simulated hub's replies to one outgoing frame, using a zero four-byte address.
    // For F180 and F183 it appends one extra fixed reply, F101 and F104, after the simulated ones.
    void answerFrame(const TevBusPacket& p)
    {
        tevsim::SimFrame f;
        f.code = p.code();
        f.payload = p.payload();
        QList<tevsim::SimFrame> replies = hubtest::answer(hub, f, QByteArray(4, '\0'));
        if (p.code() == hex("F180"))
            replies << tevsim::SimFrame::reply(hex("F101"), "HUB00321");
        if (p.code() == hex("F183"))
            replies << tevsim::SimFrame::reply(hex("F104"), QByteArray("R1-2-1\0\0" "03032023D005", 20));
        // Replies are queued in order, and the machine processes them on later steps.
        for (const auto& reply : replies)
            machine.addReceivedPacket(frame(reply.code, reply.payload));
    }

    HubRecord& r;
    FakeClock clock;
    tevsim::SimHubMessages hub;
    HubMainStateMachine machine;
    std::unique_ptr<TevBusPacket> last;
    int steps = 0;
};

} // namespace

// Each slot builds its own HubRecord, simulated hub and machine. The only process-wide setting is
// c_NetmapRequestObject::setNextPid, which a test calls just before the send whose id it checks.
class tst_hubhandler : public QObject
{
    Q_OBJECT

private slots:
    void loadOfAnOrdinaryHub();
    void loadOfACellularHub();
    void pagedMapRead();
    void mapReadOfAnEmptyHub();
    void wrongLengthPagesEndTheReadAsFailed();
    void unansweredLoadCommandStartsOver();
    void continuousPoll();
    void requests_data();
    void requests();
    void scheduleWritesSendTheEditedRows();
    void mapReadRequestFailsOnBadPages();

    void mainMachineResendsAndGivesUp();
    void mainMachineReportsEveryRequest();
    void mainMachineReloadsAndStops();
    void pushMachinePingsEverySecond();
    void pushMachineAddsExtraInfoOnNewFirmware();
    void pushMachineAcknowledgesAndSettles();
    void pushMachineIgnoresAStaleReply();
    void pushMachineDropsRequestsAfterAMinute();
    void pushMachineTakesQueuedRequests();
    void setLoggingFinishesOnlyWithTheLastOfItsType();
    void refusedSetLoggingIsReportedAndBlocksNoLaterOne();
    void sdStatesOfTheHub();
};

// ---------------------------------------------------------------------------
// Handler

void tst_hubhandler::loadOfAnOrdinaryHub()
{
    // The lower-case model text still reads back as MODEL_D005 below.
    HubRecord r("d005");
    tevsim::SimHubMessages hub;
    chHub handler(&r.instrument);
    QSignalSpy progress(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    const SequenceRun run = load(handler, r, hub);
    QCOMPARE(run.result, int(STEP_FINISHED));
    const QStringList codes = hexCodes(run.codes);
    // The first three commands of a load are F180, F183 and FEB0, in that order.
    QCOMPARE(codes.mid(0, 3), (QStringList{"F180", "F183", "FEB0"}));
    // FE97 appears only in the cellular load, at index 3.
    QCOMPARE(countOf(codes, "FE97"), 0);
    // Six FEA2 reads, one per schedule row. Each payload's first byte is 1, the table byte that
    // requests() also finds on file-sync writes (kind 13).
    QCOMPARE(countOf(codes, "FEA2"), 6);
    for (int i = 0; i < run.codes.size(); ++i) {
        if (run.codes[i] == hex("FEA2"))
            QCOMPARE(int(run.payloads[i].at(0)), 1);
        // Every command in the load is packet type 0, sent to 0B0A0B0E, the same id that reads
        // back as hubId.
        QCOMPARE(run.packetTypes[i], 0u);
        QCOMPARE(run.addresses[i], hex("0B0A0B0E"));
    }
    QCOMPARE(codes.last(), QString("F193"));
    QCOMPARE(r.readBack().hubModel, int(HubConfiguration::MODEL_D005));
    QCOMPARE(r.readBack().hubId, QString("0B0A0B0E"));
    QCOMPARE(r.readBack().fileSyncSchedule.entry(1), 43200);
    QVERIFY(r.readBack().hasModule(HubConfiguration::kSdi12Module));
    // The first progress text is the load's own text. The map phase's text comes somewhere later
    // in the same spy.
    QCOMPARE(progress.first().at(0).toString(), QString("Loading Configuration"));
    bool mapText = false;
    for (const auto& call : progress)
        mapText = mapText || call.at(0).toString() == "Getting network map";
    QVERIFY(mapText);
    QCOMPARE(r.instrument.information.instrumentName, QString("Simulated hub"));
    QCOMPARE(r.instrument.information.instrumentComment, QString("Hub 0E"));
}

void tst_hubhandler::loadOfACellularHub()
{
    HubRecord r("D006");
    tevsim::SimHubMessages hub;
    chHub handler(&r.instrument);
    const SequenceRun run = load(handler, r, hub);
    QCOMPARE(run.result, int(STEP_FINISHED));
    const QStringList codes = hexCodes(run.codes);
    // Indices 0-2 hold F180, F183 and FEB0. Indices 3-10 hold these eight cellular reads, so the
    // first FEA2 sits at index 11.
    QCOMPARE(codes.mid(3, 8), (QStringList{"FE97", "FE99", "FEB9", "FEBB", "FEB7", "FE9B", "FE9D", "FE9F"}));
    // Twelve FEA2 reads: six rows for each of two schedule tables, with the cellular one (table
    // byte 0) read first.
    QCOMPARE(countOf(codes, "FEA2"), 12);
    QCOMPARE(int(run.payloads[11].at(0)), 0); // the first row read is the cellular upload schedule's
    QCOMPARE(r.readBack().hubModel, int(HubConfiguration::MODEL_CELLULAR));
    const HubCellularSettings& s = r.readBack().cellularSettings;
    QVERIFY(s.modemEnabled);
    QCOMPARE(s.accessPointName, QString("internet"));
    QCOMPARE(s.accessPointPassword, QString("hubpass"));
    QCOMPARE(s.imei, QString("356938035643809"));
    QCOMPARE(int(s.serverPort), 8010);
    QCOMPARE(r.readBack().cellularSchedule.entry(0), 3600);
    // The load fills only the read-back copy. The edited copy keeps MODEL_UNKNOWN.
    QCOMPARE(r.edited().hubModel, int(HubConfiguration::MODEL_UNKNOWN));
}

// Five nodes (two hub-list pages), three links each (two link pages), the
// hub's first link pointing at another node.
void tst_hubhandler::pagedMapRead()
{
    HubRecord r;
    tevsim::SimHubMessages hub;
    chHub handler(&r.instrument);
    const SequenceRun run = load(handler, r, hub);
    QCOMPARE(run.result, int(STEP_FINISHED));
    const QStringList codes = hexCodes(run.codes);
    // Five nodes span two hub-list pages, so FEAB goes out twice. The second request's payload is
    // checked byte for byte.
    QCOMPARE(countOf(codes, "FEAB"), 2);
    const int secondPage = codes.lastIndexOf("FEAB");
    QCOMPARE(run.payloads[secondPage], hex("00 00000000 10000002"));
    // FEAC and FEAF go out once per node: 5 each.
    QCOMPARE(countOf(codes, "FEAC"), 5);
    QCOMPARE(countOf(codes, "FEAF"), 5);
    // Each node's three links span two link pages: 5 × 2 = 10 FEAA requests.
    QCOMPARE(countOf(codes, "FEAA"), 10);
    // 5 nodes × 3 links = 15. The hub's first link points at node 1 and gets no per-instrument
    // reads, which leaves 14 FEAD and 14 FEAE.
    QCOMPARE(countOf(codes, "FEAD"), 14); // 15 links, one to a node
    QCOMPARE(countOf(codes, "FEAE"), 14);
    const HubConfiguration& c = r.readBack();
    QCOMPARE(c.networkMap.size(), 5);
    QCOMPARE(c.ownNode.id, QString("0B0A0B0E"));
    QCOMPARE(c.ownNode.name, QString("Simulated hub"));
    QCOMPARE(c.discoveredCount, 3);
    QCOMPARE(c.loggingCount, 2);
    QVERIFY(c.ownNode.links[0].nodeLink);
    // A node link stores the target node's addressWord1 as its serial number.
    QCOMPARE(c.ownNode.links[0].serialNumber, c.networkMap[1].addressWord1);
    QCOMPARE(c.networkMap[2].links[2].name, QString("Instrument 2.2"));
    QCOMPARE(c.networkMap[2].links[2].serialNumber, QString("KLV10202"));
    QCOMPARE(c.networkMap[4].addressWord2, QString("C0DE0009"));
}

void tst_hubhandler::mapReadOfAnEmptyHub()
{
    HubRecord r;
    tevsim::SimHubRecord empty;
    tevsim::SimHubMessages hub(empty);
    chHub handler(&r.instrument);
    r.readBack().ownNode.id = "12345678";
    const SequenceRun run = request(handler, r, hub, HUB_REQUEST_READ_MAP);
    QCOMPARE(run.result, int(STEP_FINISHED));
    // An empty first page ends the read after one FEAB.
    QCOMPARE(hexCodes(run.codes), QStringList{"FEAB"});
    QVERIFY(r.readBack().networkMap.isEmpty());
    QVERIFY(r.readBack().ownNode.id.isEmpty());
    QCOMPARE(r.readBack().discoveredCount, 0);
}

// A hub that keeps sending a page of the wrong length gets the same request
// a few times; the load then goes on with what it has and says so.
void tst_hubhandler::wrongLengthPagesEndTheReadAsFailed()
{
    HubRecord r;
    tevsim::SimHubRecord record = tevsim::SimHubRecord::sampleNetwork();
    // 1000 short pages is more than the repeat limit, so every hub-list answer has the wrong
    // length.
    record.shortHubListPages = 1000;
    tevsim::SimHubMessages hub(record);
    chHub handler(&r.instrument);
    const SequenceRun run = load(handler, r, hub);
    QCOMPARE(run.result, int(STEP_FINISHED));
    // FEAB is repeated exactly kMostRepeats times before the map read gives up.
    QCOMPARE(countOf(hexCodes(run.codes), "FEAB"), HubMapRead::kMostRepeats);
    // The load still goes on to its last command and reports STEP_FINISHED.
    QCOMPARE(hexCodes(run.codes).last(), QString("F193"));
    ApplicationMessageHandler* log = r.instrument.communicationsLog();
    // The log is read between lock and unlock, and every message is scanned for the failure text.
    log->lock();
    bool said = false;
    for (int i = 0; i < log->messageCount(); ++i)
        said = said || log->messageAt(i)->text.contains("Network map read failed");
    log->unlock();
    QVERIFY(said);
}

void tst_hubhandler::unansweredLoadCommandStartsOver()
{
    HubRecord r;
    tevsim::SimHubMessages hub;
    chHub handler(&r.instrument);
    const SequenceRun run = load(handler, r, hub, [](const QByteArray& code) { return code == hex("FEB0"); });
    QCOMPARE(run.result, int(STEP_START_OVER));
    QCOMPARE(hexCodes(run.codes).last(), QString("FEB0"));
}

void tst_hubhandler::continuousPoll()
{
    // Each model gets a fresh record, hub and handler, and the poll runs after a full load.
    for (const char* model : {"D005", "D006"}) {
        HubRecord r(model);
        tevsim::SimHubMessages hub;
        chHub handler(&r.instrument);
        load(handler, r, hub);
        QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
        const SequenceRun run = runSequence(r.instrument, hub, [&](int status, const StepOutputs& o) {
            return handler.runContinuous(status, o.code, o.payload, o.address, o.expectedReply, o.packetType,
                                         o.timeoutMs, o.acceptWrongReply, o.retries);
        });
        QCOMPARE(run.result, int(STEP_FINISHED));
        // sig_RunContinuousComplete is emitted exactly once per poll.
        QCOMPARE(complete.count(), 1);
        if (QByteArray(model) == "D006") {
            // The cellular hub adds FEA7 after FE8C. The ordinary hub sends FE8C alone.
            QCOMPARE(hexCodes(run.codes), (QStringList{"FE8C", "FEA7"}));
            QCOMPARE(r.readBack().cellularStatus.statusText, QString("Registered"));
            QCOMPARE(r.readBack().cellularStatus.values[3], 2000u);
        } else {
            QCOMPARE(hexCodes(run.codes), QStringList{"FE8C"});
        }
    }
}

void tst_hubhandler::requests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("codes");
    // The file-sync write sequence: six FEA1 writes, one FEA3, then six FEA2 reads of the table
    // back.
    const QStringList fileSync = QStringList{"FEA1"} + QStringList{"FEA1"} + QStringList{"FEA1", "FEA1", "FEA1", "FEA1"}
                                 + QStringList{"FEA3", "FEA2", "FEA2", "FEA2", "FEA2", "FEA2", "FEA2"};
    // The cellular read-back after a write, which is the load's cellular list without FEB7.
    const QStringList readBack{"FE97", "FE99", "FEB9", "FEBB", "FE9B", "FE9D", "FE9F"};
    QTest::newRow("7 test") << 7 << QStringList{"FEA8"};
    QTest::newRow("8 connect") << 8 << QStringList{"FEA8"};
    QTest::newRow("9 disconnect") << 9 << QStringList{"FEA8"};
    // A cellular write sends eight settings, then the schedule sequence, then the read-back.
    QTest::newRow("10 cellular") << 10
                                 << QStringList{"FE96", "FE98", "FEB8", "FEBA", "FE9A", "FE9C", "FE9E", "FEA0"}
                                        + fileSync + readBack;
    QTest::newRow("11 clock") << 11 << QStringList{"FE8D"};
    QTest::newRow("13 file sync") << 13 << fileSync;
    QTest::newRow("14 cellular schedule") << 14 << fileSync + readBack;
    // An unknown kind sends nothing and still ends in STEP_FINISHED.
    QTest::newRow("unknown") << 99 << QStringList();
}

void tst_hubhandler::requests()
{
    QFETCH(int, kind);
    HubRecord r("D006");
    tevsim::SimHubMessages hub;
    chHub handler(&r.instrument);
    // The edited action text shows up in kind 8's payload, after one leading byte 0x03.
    r.edited().cellularSettings.actionText = "now";
    const SequenceRun run = request(handler, r, hub, kind);
    QCOMPARE(run.result, int(STEP_FINISHED));
    QTEST(hexCodes(run.codes), "codes");
    // Every payload sent, reads included, starts with the table byte: 1 for file sync (13), 0 for
    // the cellular schedule (14). at(0) would fail on an empty payload, so each one also has at
    // least one byte.
    if (kind == 13 || kind == 14) {
        const char table = kind == 13 ? 1 : 0;
        for (const QByteArray& payload : run.payloads)
            QCOMPARE(payload.at(0), table);
    }
    if (kind == 8)
        QCOMPARE(run.payloads[0], QByteArray("\x03now"));
}

void tst_hubhandler::scheduleWritesSendTheEditedRows()
{
    HubRecord r("D006");
    tevsim::SimHubMessages hub;
    chHub handler(&r.instrument);
    // Row 9 is edited, then written. Both the simulated hub and the read-back copy then hold 1800,
    // so the write is followed by a read.
    r.edited().fileSyncSchedule.setEntry(9, 1800);
    r.edited().cellularSettings.serverAddress = "relay.example.org";
    request(handler, r, hub, HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE);
    QCOMPARE(hub.record().fileSyncSchedule[9], 1800);
    QCOMPARE(r.readBack().fileSyncSchedule.entry(9), 1800);
    request(handler, r, hub, HUB_REQUEST_WRITE_CELLULAR);
    QCOMPARE(hub.record().server, QByteArray("relay.example.org"));
    QCOMPARE(r.readBack().cellularSettings.serverAddress, QString("relay.example.org"));
}

void tst_hubhandler::mapReadRequestFailsOnBadPages()
{
    HubRecord r;
    tevsim::SimHubRecord record = tevsim::SimHubRecord::sampleNetwork();
    record.shortHubListPages = 1000;
    tevsim::SimHubMessages hub(record);
    chHub handler(&r.instrument);
    // As a stand-alone request, the same bad pages give STEP_FAILED instead of the load's
    // STEP_FINISHED.
    const SequenceRun run = request(handler, r, hub, HUB_REQUEST_READ_MAP);
    QCOMPARE(run.result, int(STEP_FAILED));
    // Only FEAB is sent, kMostRepeats times.
    QCOMPARE(run.codes.size(), HubMapRead::kMostRepeats);
}

// ---------------------------------------------------------------------------
// Main machine

void tst_hubhandler::mainMachineResendsAndGivesUp()
{
    HubRecord r;
    FakeClock clock;
    HubMainStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    QSignalSpy status(&machine, &HubMainStateMachine::sig_ch_connectionStatus);
    // The first step sends F180 and moves to WAIT_REPLY.
    machine.step();
    QCOMPARE(machine.state(), int(HubMainStateMachine::WAIT_REPLY));
    std::unique_ptr<TevBusPacket> sent = asBusPacket(machine.takeOutgoingPacket());
    QCOMPARE(sent->code(), hex("F180"));
    QCOMPARE(sent->wordFlag(), quint8(0));
    int resends = 0;
    // Capped at 20 rounds so a machine that never gives up cannot loop forever.
    for (int i = 0; i < 20 && machine.state() == int(HubMainStateMachine::WAIT_REPLY); ++i) {
        // At 299 ms the time-out has not fired. One more millisecond, 300 ms in all, fires it.
        clock.now += 299;
        QVERIFY(!machine.checkTimeout());
        clock.now += 1;
        if (machine.checkTimeout())
            ++resends;
        machine.step();
    }
    // Ten resends, then the eleventh time-out gives up (and is sent once more).
    QCOMPARE(resends, 11);
    // After giving up, the machine returns to LOAD.
    QCOMPARE(machine.state(), int(HubMainStateMachine::LOAD));
    machine.step();
    // The next step emits exactly one connection status, false, and counts one failure. The step
    // after that queues the load's first command again.
    QCOMPARE(status.count(), 1);
    machine.step();
    QCOMPARE(status.first().at(0).toBool(), false);
    QCOMPARE(machine.connectionFailures(), 1);
    QVERIFY(machine.hasOutgoingPacket()); // the load starts again
}

void tst_hubhandler::mainMachineReportsEveryRequest()
{
    HubRecord r;
    MachineRig rig(r);
    QSignalSpy handled(&rig.machine, &HubMainStateMachine::requestHandled);
    QSignalSpy loaded(&rig.machine, &HubMainStateMachine::sig_LoadConfigurationComplete);
    QSignalSpy status(&rig.machine, &HubMainStateMachine::sig_ch_connectionStatus);
    // 400 answered steps are enough for a full load, ending in one sig_LoadConfigurationComplete
    // and a true status.
    rig.serve(400, true);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toBool(), true);
    QVERIFY(r.connection.connected);
    r.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_SET_CLOCK, 3, false);
    rig.serve(20, true);
    QCOMPARE(handled.count(), 1);
    QCOMPARE(handled.first().at(1).toInt(), int(HUB_REQUEST_SET_CLOCK));
    QCOMPARE(handled.first().at(2).toBool(), true);
    // Unanswered: the request still ends in requestHandled, as failed.
    r.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_CELLULAR_TEST, 3, false);
    // With answers off, each wait costs 301 ms of test time until the machine gives up. The
    // request is reported failed, and the connection status turns false.
    rig.serve(40, false);
    QCOMPARE(handled.count(), 2);
    QCOMPARE(handled.last().at(1).toInt(), int(HUB_REQUEST_CELLULAR_TEST));
    QCOMPARE(handled.last().at(2).toBool(), false);
    QCOMPARE(handled.last().at(3).toInt(), 3);
    QCOMPARE(status.last().at(0).toBool(), false);
    // A request no handler serves is dropped.
    r.instrument.addRequest(42, 1, 3, false);
    rig.serve(400, true);
    QCOMPARE(handled.count(), 2);
    QVERIFY(r.instrument.isRequestQueueEmpty());
}

// A reload and a disconnect empty the queue: every request they take out
// of it is reported not done, with its signal, so no page waits for it; a
// reload or disconnect queued behind is dropped unreported.
void tst_hubhandler::mainMachineReloadsAndStops()
{
    HubRecord r;
    MachineRig rig(r);
    QSignalSpy loaded(&rig.machine, &HubMainStateMachine::sig_LoadConfigurationComplete);
    QSignalSpy status(&rig.machine, &HubMainStateMachine::sig_ch_connectionStatus);
    QSignalSpy handled(&rig.machine, &HubMainStateMachine::requestHandled);
    rig.serve(400, true);
    QCOMPARE(loaded.count(), 1);
    // The queue holds a reload, a set-clock request, a second reload, then a schedule write.
    r.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_RELOAD, 0, false);
    r.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_SET_CLOCK, 3, false);
    r.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_RELOAD, 0, false);
    r.instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE, 5, false);
    // One step takes the first reload. The loop then runs until the machine is back in LOAD,
    // capped at 2000 total steps.
    rig.serve(1, true);
    while (rig.machine.state() != int(HubMainStateMachine::LOAD) && rig.steps < 2000)
        rig.serve(1, true);
    QCOMPARE(status.last().at(0).toBool(), false);
    QVERIFY(r.instrument.isRequestQueueEmpty());
    // Only the two non-reload requests are reported, each with success false, its own third
    // argument and an empty string. The second reload goes without a signal.
    QCOMPARE(handled.count(), 2);
    const QList<QVariant> firstDropped{int(HUB_REQUEST_TYPE), int(HUB_REQUEST_SET_CLOCK), false, 3, QString()};
    const QList<QVariant> secondDropped{int(HUB_REQUEST_TYPE), int(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE), false, 5,
                                        QString()};
    QCOMPARE(handled.at(0), firstDropped);
    QCOMPARE(handled.at(1), secondDropped);
    // The reload completes as a second load, and the status returns to true.
    rig.serve(400, true);
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(status.last().at(0).toBool(), true);
    QCOMPARE(handled.count(), 2); // the dropped requests never run
    handled.clear();
    // A disconnect, a power-down, then a second disconnect. The first disconnect stops the
    // machine, the power-down is reported not done, and the second disconnect leaves silently.
    r.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_DISCONNECT, 0, false);
    r.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_POWER_DOWN, 2, false);
    r.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_DISCONNECT, 0, false);
    rig.serve(20, true);
    QCOMPARE(rig.machine.state(), int(HubMainStateMachine::STOPPED));
    QVERIFY(rig.machine.isDone());
    QVERIFY(r.instrument.isRequestQueueEmpty());
    QCOMPARE(handled.count(), 1);
    QCOMPARE(handled.first(), (QList<QVariant>{int(REQUEST_TYPE_COMMON), int(COMMON_REQUEST_POWER_DOWN), false, 2,
                                               QString()}));
}

// ---------------------------------------------------------------------------
// Push machine

void tst_hubhandler::pushMachinePingsEverySecond()
{
    HubRecord r;
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    machine.step();
    QVERIFY(!machine.hasOutgoingPacket()); // the ping clock started at construction
    // The first ping goes out once a full second has passed since construction.
    clock.now += 1000;
    // The ping payload ends with the id set here: 07.
    c_NetmapRequestObject::setNextPid(7);
    machine.step();
    std::unique_ptr<TevBusPacket> ping = asBusPacket(machine.takeOutgoingPacket());
    QVERIFY(ping);
    QCOMPARE(ping->code(), hex("FA02"));
    QCOMPARE(ping->payload(), hex("FE0E07"));
    // The ping goes to the zero address.
    QCOMPARE(ping->destinationAddress(), hex("00000000"));
    QVERIFY(!machine.hasOutgoingPacket());
    QCOMPARE(machine.liveCount(), 1);
    // 999 ms after the ping, a second has not passed, so no new ping is added.
    clock.now += 999;
    machine.step();
    QCOMPARE(machine.liveCount(), 1);
    // Four live requests: no ping is added until one goes.
    for (int i = 0; i < 3; ++i) {
        clock.now += 1000;
        machine.step();
    }
    QCOMPARE(machine.liveCount(), 4);
    clock.now += 1000;
    machine.step();
    QCOMPARE(machine.liveCount(), 4);
}

void tst_hubhandler::pushMachineAddsExtraInfoOnNewFirmware()
{
    // Built with 211 as the second argument, the record makes each ping second queue FA25 after
    // FA02, so two requests are live.
    HubRecord r("D005", 211);
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    machine.step();
    clock.now += 1000;
    machine.step();
    QCOMPARE(machine.liveCount(), 2);
    QCOMPARE(asBusPacket(machine.takeOutgoingPacket())->code(), hex("FA02"));
    QCOMPARE(asBusPacket(machine.takeOutgoingPacket())->code(), hex("FA25"));
}

void tst_hubhandler::pushMachineAcknowledgesAndSettles()
{
    HubRecord r("D005", 211);
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    tevsim::SimHubMessages hub;
    QSignalSpy finished(&machine, &HubPushStateMachine::pushRequestFinished);
    machine.step();
    clock.now += 1000;
    machine.step();
    QList<tevsim::SimFrame> replies;
    while (machine.hasOutgoingPacket()) {
        std::unique_ptr<TevBusPacket> p = asBusPacket(machine.takeOutgoingPacket());
        tevsim::SimFrame f;
        f.code = p->code();
        f.payload = p->payload();
        replies << hub.respond(f, QByteArray(4, '\0'));
    }
    QCOMPARE(replies.size(), 4); // an acknowledgement and a reply each
    // Replies are fed one at a time with a step each, so each is handled before the next arrives.
    for (const auto& reply : replies) {
        machine.addReceivedPacket(frame(reply.code, reply.payload));
        machine.step();
    }
    QCOMPARE(machine.liveCount(), 0);
    QCOMPARE(finished.count(), 2);
    // Two requests finish, reported with 0 first and then 29, and no request stays live.
    QCOMPARE(finished[0].at(0).toInt(), 0);
    QCOMPARE(finished[1].at(0).toInt(), 29);
    // The hub's own push frames are acknowledged: first 3 bytes and 01.
    std::unique_ptr<TevBusPacket> ack = asBusPacket(machine.takeOutgoingPacket());
    QCOMPARE(ack->code(), hex("FB82"));
    QCOMPARE(ack->payload(), replies[1].payload.left(3) + char(1));
    const HubNetworkNode& own = r.readBack().ownNode;
    QVERIFY(own.hubInfo.valid);
    QCOMPARE(own.hubInfo.batteryVoltage, 12.6f);
    QCOMPARE(own.extraInfo.temperature, 24.5f);
    QCOMPARE(r.instrument.information.sdCardState, int(SD_OK));
}

void tst_hubhandler::pushMachineIgnoresAStaleReply()
{
    HubRecord r;
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    c_NetmapRequestObject::setNextPid(40);
    machine.step();
    clock.now += 1000;
    machine.step();
    machine.takeOutgoingPacket();
    // A ping reply carrying the id of an earlier ping.
    QByteArray info = QByteArray(21, '\0');
    machine.addReceivedPacket(frame(hex("FA82"), hex("0EFE27") + info));
    machine.step();
    QCOMPARE(machine.liveCount(), 1);
    QVERIFY(!r.readBack().ownNode.hubInfo.valid);
    // 0x28 matches the live ping, which then finishes and marks the hub info valid.
    machine.addReceivedPacket(frame(hex("FA82"), hex("0EFE28") + info));
    machine.step();
    QCOMPARE(machine.liveCount(), 0);
    QVERIFY(r.readBack().ownNode.hubInfo.valid);
}

void tst_hubhandler::pushMachineDropsRequestsAfterAMinute()
{
    HubRecord r;
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    QSignalSpy finished(&machine, &HubPushStateMachine::pushRequestFinished);
    QSignalSpy failed(&machine, &HubPushStateMachine::pushRequestFailed);
    // A discover request is queued. It is taken on one step and sent on the next.
    r.readBack().enqueuePushRequest(PUSH_DISCOVER, QByteArray());
    machine.step(); // taken from the queue
    machine.step(); // sent
    QCOMPARE(asBusPacket(machine.takeOutgoingPacket())->code(), hex("FA03"));
    const qint64 sentAt = clock.now;
    // Pings keep the count up; move on in whole seconds.
    while (clock.now - sentAt <= HubPushStateMachine::kExpiryMs) {
        clock.now += 1000;
        machine.step();
        while (machine.hasOutgoingPacket())
            machine.takeOutgoingPacket();
        bool discoverLive = false;
        for (c_NetmapRequestObject* request : machine.liveRequests())
            discoverLive = discoverLive || request->type() == PUSH_DISCOVER;
        // Discover is live exactly while the time since sending is at most kExpiryMs. It is gone
        // on the first step past that limit.
        QCOMPARE(discoverLive, clock.now - sentAt <= HubPushStateMachine::kExpiryMs);
    }
    QVERIFY(finished.isEmpty());
    // The dropped request is reported once, as unanswered.
    QList<QString> discoverFailures;
    // Pings may fail too, so only failures for PUSH_DISCOVER are gathered. There is exactly one,
    // with the no-answer text.
    for (const QList<QVariant>& call : failed) {
        if (call.at(0).toInt() == PUSH_DISCOVER)
            discoverFailures << call.at(1).toString();
    }
    QCOMPARE(discoverFailures, QList<QString>{"no answer from the hub"});
}

void tst_hubhandler::pushMachineTakesQueuedRequests()
{
    HubRecord r;
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    // No hub id is set yet, so the queued request is not taken.
    r.readBack().enqueuePushRequest(PUSH_SET_HUB_DETAILS, hubSetDetailsPayload("North", 1.0f, 2.0f));
    machine.step();
    QCOMPARE(machine.liveCount(), 0); // no hub id yet: the queue waits
    // The lower-case id is enough to release the queue.
    r.readBack().hubId = "0b0a0b0e";
    machine.step();
    machine.step();
    std::unique_ptr<TevBusPacket> sent = asBusPacket(machine.takeOutgoingPacket());
    QCOMPARE(sent->code(), hex("FA1D"));
    // 28 bytes follow a three-byte prefix whose first two bytes, FE0E, match the start of the ping
    // payload.
    QCOMPARE(sent->payload().size(), 3 + 28);
    QCOMPARE(sent->payload().left(2), hex("FE0E"));
}

namespace {

// Sends what the machine has queued to the simulated hub and hands its
// answers back, one step each. Returns how many answers there were.
int exchangeWithHub(HubPushStateMachine& machine, tevsim::SimHubMessages& hub)
{
    QList<tevsim::SimFrame> replies;
    // All queued frames are answered before any reply is fed back, so the machine sees its replies
    // only after everything is out.
    while (machine.hasOutgoingPacket()) {
        std::unique_ptr<TevBusPacket> p = asBusPacket(machine.takeOutgoingPacket());
        tevsim::SimFrame f;
        f.code = p->code();
        f.payload = p->payload();
        replies << hub.respond(f, QByteArray(4, '\0'));
    }
    for (const auto& reply : replies) {
        machine.addReceivedPacket(frame(reply.code, reply.payload));
        machine.step();
    }
    return replies.size();
}

} // namespace

void tst_hubhandler::setLoggingFinishesOnlyWithTheLastOfItsType()
{
    HubRecord r;
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    tevsim::SimHubMessages hub;
    QSignalSpy finished(&machine, &HubPushStateMachine::pushRequestFinished);
    // Two set-logging requests for different targets. Three steps move both out, and
    // exchangeWithHub gets two answers for each.
    r.readBack().enqueuePushRequest(PUSH_SET_LOGGING, hubSetLoggingPayload("0B0A0B0E", "20000001", true));
    r.readBack().enqueuePushRequest(PUSH_SET_LOGGING, hubSetLoggingPayload("0B0A0B0E", "20000002", false));
    for (int i = 0; i < 3; ++i)
        machine.step();
    QCOMPARE(exchangeWithHub(machine, hub), 4);
    // Only one PUSH_SET_LOGGING finish is reported for the pair.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), int(PUSH_SET_LOGGING));
}

// A set-logging request the hub refuses is reported with the hub's reason
// at once; it stays until it expires, but a later one of its type finishes.
void tst_hubhandler::refusedSetLoggingIsReportedAndBlocksNoLaterOne()
{
    HubRecord r;
    r.readBack().hubId = "0B0A0B0E";
    FakeClock clock;
    HubPushStateMachine machine(&r.instrument, &r.writes);
    machine.setClock(clock.clock());
    tevsim::SimHubMessages hub;
    // The simulated hub refuses set-logging until this flag is cleared.
    hub.record().setLoggingFails = true;
    QSignalSpy finished(&machine, &HubPushStateMachine::pushRequestFinished);
    QSignalSpy failed(&machine, &HubPushStateMachine::pushRequestFailed);
    r.readBack().enqueuePushRequest(PUSH_SET_LOGGING, hubSetLoggingPayload("0B0A0B0E", "20000001", true));
    machine.step();
    machine.step();
    exchangeWithHub(machine, hub);
    // The refusal is reported once, right away, with the hub's reason text compared exactly as
    // given.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), int(PUSH_SET_LOGGING));
    QCOMPARE(failed.first().at(1).toString(), QString("uknown failure"));
    QVERIFY(finished.isEmpty());
    // The refused request stays live until it expires.
    QCOMPARE(machine.liveCount(), 1);

    hub.record().setLoggingFails = false;
    r.readBack().enqueuePushRequest(PUSH_SET_LOGGING, hubSetLoggingPayload("0B0A0B0E", "20000002", true));
    machine.step();
    machine.step();
    exchangeWithHub(machine, hub);
    // The later request finishes even though the refused one is still live, and the refused one is
    // not reported a second time.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), int(PUSH_SET_LOGGING));
    QCOMPARE(failed.count(), 1);
}

void tst_hubhandler::sdStatesOfTheHub()
{
    // One expected value per hub code; 11 entries, so code indexes it from 0 to 10 inclusive.
    const int expected[] = {6, 7, 5, 0, 0, 1, 2, 3, 4, 8, 8};
    for (int code = 0; code <= 10; ++code)
        QCOMPARE(HubPushStateMachine::instrumentSdState(code), expected[code]);
}

// The Q_OBJECT class is declared in this source file, so its moc output must be included here for
// the slots to link.
QTEST_MAIN(tst_hubhandler)
#include "tst_hubhandler.moc"

// The communications worker end to end: its own thread, the real serial
// transport on a pseudo-terminal, and the simulated instrument on the far end.
#include "Communications/familyhandlerregistry.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Communications/unfinishedwrite.h"
#include "Helper/utility.h"
#include "Instruments/File/Comms/chfiletransfer.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "simsdcard.h"
#include "testsupport.h"
#include "workerrig.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace tevsim;
using namespace workertest;

namespace {

// A device type without a family of its own, for the test's family handlers.
constexpr int kTestDeviceType = 7;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QList<ScriptedCommand> commands(const QByteArray& code, const QByteArray& reply, int count)
{
    QList<ScriptedCommand> script;
    for (int i = 0; i < count; ++i)
        script << ScriptedCommand{code, reply};
    return script;
}

// The codes the instrument received, from the first of the given code on.
QList<QByteArray> codesFrom(const QList<QByteArray>& codes, const QByteArray& first)
{
    const int at = codes.indexOf(first);
    return at < 0 ? QList<QByteArray>() : codes.mid(at);
}

} // namespace

class tst_CommsWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsIdentifiesAndPolls();
    void connectsThroughARadioModem();
    void commonRequestsAreServed_data();
    void commonRequestsAreServed();
    void reloadRestartsTheLoadOnTheOpenPort();
    void disconnectEndsTheLoopAndReportsTheRest();
    void powerDownSendsFiveTimes();
    void faultyRepliesAreRetried_data();
    void faultyRepliesAreRetried();
    void stepRetriesAreCountedAndReported_data();
    void stepRetriesAreCountedAndReported();
    void wrongReplyDoesNotEndTheWait();
    void outOfRangeTimeoutFallsBackToTheDefault();
    void acceptedWrongReplyEndsTheExchange();
    void silenceEndsInTooManyTimeoutsAndABoundedReload();
    void requestWithoutReplyIsReportedNotDone();
    void requestWithoutHandlerIsReportedNotDone();
    void closedLineReportsTheConnectionLost();
    void portThatCannotOpenIsReported();
    void stopBeforeTheLoopStartsHolds();
    void stopInTheMiddleOfAWriteWindsItUp_data();
    void stopInTheMiddleOfAWriteWindsItUp();
    void unfinishedWriteIsKeptUntilAWriteCompletes_data();
    void unfinishedWriteIsKeptUntilAWriteCompletes();
    void writeInPartsIsWritingUntilItsLastPart();
    void waitingDoesNotSpin();
    void flaggedRequestKeepsStatusFresh_data();
    void flaggedRequestKeepsStatusFresh();
    void registeredRequestTypeHandlerServesItsRequests();
    void fileDownloadRunsThroughTheWorker();
    void factoryHandlerReplacesTheCommonOnes();
    void attemptWaits_data();
    void attemptWaits();

private:
    void registerScriptedFamily(const QList<ScriptedCommand>& script, bool replacesCommon = false);

    std::unique_ptr<WorkerRig> m_rig;
    std::shared_ptr<std::atomic<ScriptedHandler*>> m_family;
};

void tst_CommsWorker::init()
{
    m_rig = std::make_unique<WorkerRig>();
    QVERIFY(!m_rig->sim.portPath().isEmpty());
    m_family = std::make_shared<std::atomic<ScriptedHandler*>>(nullptr);
}

void tst_CommsWorker::cleanup()
{
    m_rig.reset();
    unregisterFamilyHandler(kTestDeviceType);
    unregisterRequestHandler(REQUEST_TYPE_FILE);
}

void tst_CommsWorker::registerScriptedFamily(const QList<ScriptedCommand>& script, bool replacesCommon)
{
    FamilyHandlerEntry entry;
    const auto made = m_family;
    entry.create = [made, script](c_Instrument* instrument) {
        auto* handler = new ScriptedHandler(instrument, REQUEST_TYPE_FAMILY, script);
        made->store(handler);
        return handler;
    };
    entry.replacesCommonHandlers = replacesCommon;
    registerFamilyHandler(kTestDeviceType, entry);
}

void tst_CommsWorker::connectsIdentifiesAndPolls()
{
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    QTRY_VERIFY(rig.watcher.generalUpdates >= 1);

    const SimIdentity identity = rig.sim.identity();
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        const DeviceInformation& information = rig.instrument.information;
        QCOMPARE(information.comSerial, QString::fromLatin1(identity.com.serial));
        QCOMPARE(information.appSerial, QString::fromLatin1(identity.app.serial));
        QCOMPARE(information.comAddress, identity.com.address);
        QCOMPARE(information.appAddress, identity.app.address);
        // "ah" brings the firmware again, in its 8-character field.
        QCOMPARE(information.comFirmware.trimmed(), QString::fromLatin1(identity.com.firmware));
        QCOMPARE(information.appFirmwareNumber, GetVersionNumber(QString::fromLatin1(identity.app.firmware)));
        QCOMPARE(information.comModelCode, QString::fromLatin1(identity.com.modelCode));
        QCOMPARE(information.appModelCode, QString::fromLatin1(identity.app.modelCode));
        QCOMPARE(information.unitSerial, QString::fromLatin1(identity.unitSerial));
        QCOMPARE(information.instrumentName, QString::fromLatin1(identity.name));
        QCOMPARE(information.instrumentComment, QString::fromLatin1(identity.comment));
        QCOMPARE(information.aoText, QString::fromLatin1(identity.aoText));
        QCOMPARE(information.batteryVoltage, 3.95f);
        QCOMPARE(information.sdCardState, int(SD_OK));
        QCOMPARE(rig.instrument.deviceType, int(DEVICE_TYPE_TZP));
        // COM firmware R1-4-6 is number 146: every feature flag is on.
        for (int flag = 0; flag < FEATURE_FLAG_COUNT; ++flag)
            QVERIFY(rig.instrument.featureFlag(flag));
        QVERIFY(rig.connection.connected);
        QCOMPARE(rig.connection.connectionCount, 1);
        QVERIFY(rig.connection.lastConnectionTime.isValid());
    }

    // Handshake, load, then the continuous pass, each to its processor.
    const QList<SimReceived> received = rig.sim.received();
    QStringList sent;
    for (int i = 0; i < 15 && i < received.size(); ++i)
        sent << QString::fromLatin1(received.at(i).frame.code) + QString::number(received.at(i).frame.type);
    QCOMPARE(sent, QStringList({"AB1", "AG1", "AB2", "AG2", "AH2", "AH1", "AH2", "AL2", "SF2", "SD2", "AO2", "AS2",
                                "AQ2", "AW1", "AY1"}));
    QCOMPARE(received.at(0).frame.destination, QByteArray(4, '\0'));
    QCOMPARE(received.at(1).frame.destination, identity.com.address);
    QCOMPARE(received.at(4).frame.destination, identity.app.address);

    QCOMPARE(rig.watcher.loadProgress.first(), qMakePair(QString("Connecting to instrument"), 2.0));
    QVERIFY(rig.watcher.loadProgress.contains(qMakePair(QString("Getting Instrument Information"), 10.0)));
    QCOMPARE(rig.watcher.loadProgress.last().second, 15.0);
    QCOMPARE(rig.watcher.connectionStatus, QList<bool>({true}));
    QCOMPARE(rig.logCount(rig.port() + ": Opening Port, direct USB connection, Baud 57600"), 1);
    QCOMPARE(rig.logCount(rig.port() + ": Port Opened"), 1);
    QVERIFY(rig.watcher.handled.isEmpty());
}

void tst_CommsWorker::connectsThroughARadioModem()
{
    m_rig = std::make_unique<WorkerRig>(std::make_unique<SimRadioLinkedInstrument>());
    WorkerRig& rig = *m_rig;
    const QByteArray radioAddress("\x00\x12\x34\x56", 4);
    rig.connection.connectionKind = CONNECTION_RADIO_MODEM;
    rig.connection.baudRate = SimRadioLinkedInstrument::kModemBaud;
    rig.connection.address = radioAddress;
    rig.start();
    QVERIFY(rig.waitConnected());
    QTRY_VERIFY(rig.watcher.generalUpdates >= 1);

    QCOMPARE(rig.logCount(rig.port() + ": Opening Port, RF connection, Baud 115200"), 1);
    const QList<SimReceived> received = rig.sim.received();
    QCOMPARE(received.at(0).frame.code, QByteArray("\xFF\x87", 2));
    QCOMPARE(received.at(1).frame.code, QByteArray("\xFF\x86", 2));
    QCOMPARE(received.at(1).frame.destination, radioAddress);
    QCOMPARE(received.at(2).frame.code, QByteArray("AB"));
    QCOMPARE(received.at(2).frame.destination, radioAddress);
    // Over the radio the continuous pass also asks the modem for the signal.
    QVERIFY(rig.sim.receivedCodes().contains(QByteArray("\xFF\x88", 2)));
    QMutexLocker locker(rig.instrument.dataMutex());
    QVERIFY(rig.instrument.rfLinkUp);
    QCOMPARE(rig.instrument.radioSignalNumber, rig.sim.status().radioLevel);
}

void tst_CommsWorker::commonRequestsAreServed_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::newRow("name and comment") << int(COMMON_REQUEST_NAME_AND_COMMENT)
                                      << QByteArrayList({"SE", "SC", "AX", "SF", "SD"});
    QTest::newRow("clock") << int(COMMON_REQUEST_CLOCK) << QByteArrayList({"AP", "AQ"});
    QTest::newRow("regional settings") << int(COMMON_REQUEST_REGIONAL_SETTINGS) << QByteArrayList({"AN", "AF"});
    QTest::newRow("radio-modem query") << int(COMMON_REQUEST_RADIO_QUERY)
                                       << QByteArrayList({QByteArray("\xFF\x88", 2)});
}

void tst_CommsWorker::commonRequestsAreServed()
{
    QFETCH(int, request);
    QFETCH(QByteArrayList, commands);
    WorkerRig& rig = *m_rig;
    const QDateTime wanted(QDate(2021, 3, 5), QTime(14, 7, 9));
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.information.nameToWrite = "Orchard 7";
        rig.instrument.information.commentToWrite = "Row 3, north";
        rig.instrument.information.dateTimeToSet = wanted;
    }
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, request, 42, false);
    QVERIFY(rig.waitHandled(1));

    const HandledRequest handled = rig.watcher.handled.first();
    QCOMPARE(handled.type, int(REQUEST_TYPE_COMMON));
    QCOMPARE(handled.request, request);
    QVERIFY(handled.completed);
    QCOMPARE(handled.signal, 42);
    QCOMPARE(handled.message, QString());

    const QList<QByteArray> codes = codesFrom(rig.sim.receivedCodes(), commands.first());
    QCOMPARE(codes.mid(0, commands.size()), QList<QByteArray>(commands));
    if (request == COMMON_REQUEST_NAME_AND_COMMENT) {
        QCOMPARE(rig.sim.writtenName().trimmed(), QByteArray("Orchard 7"));
        QMutexLocker locker(rig.instrument.dataMutex());
        QCOMPARE(rig.instrument.information.instrumentComment.trimmed(), QString("Row 3, north"));
    } else if (request == COMMON_REQUEST_CLOCK) {
        QVERIFY(qAbs(rig.sim.clock().secsTo(wanted)) <= 2);
    } else if (request == COMMON_REQUEST_REGIONAL_SETTINGS) {
        QByteArray code, payload, reply;
        mTevCommon_BuildANCommand(&code, &payload, &reply);
        QCOMPARE(rig.sim.regionalSettings(), payload);
    } else {
        SimFrame query;
        for (const SimReceived& entry : rig.sim.received()) {
            if (entry.frame.code == commands.first())
                query = entry.frame;
        }
        QCOMPARE(query.type, quint8(0));
        QCOMPARE(query.payload.left(8), rig.sim.identity().com.serial);
        QMutexLocker locker(rig.instrument.dataMutex());
        QCOMPARE(rig.instrument.radioSignalNumber, rig.sim.status().radioLevel);
    }
}

void tst_CommsWorker::reloadRestartsTheLoadOnTheOpenPort()
{
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.sim.clearReceived();
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_RELOAD, 1, false);
    QTRY_COMPARE(rig.watcher.connectionStatus, QList<bool>({true, false, true}));
    QCOMPARE(codesFrom(rig.sim.receivedCodes(), "AB").mid(0, 2), QList<QByteArray>({"AB", "AG"}));
    QCOMPARE(rig.logCount(rig.port() + ": Port Opened"), 1);
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        QCOMPARE(rig.connection.connectionCount, 2);
    }
    QTest::qWait(50);
    QVERIFY(rig.watcher.handled.isEmpty());
}

void tst_CommsWorker::disconnectEndsTheLoopAndReportsTheRest()
{
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_DISCONNECT, 1, false);
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_CLOCK, 7, false);
    QVERIFY(rig.waitFinished());
    QVERIFY(rig.instrument.isRequestQueueEmpty());
    // The disconnect itself is not reported; the clock request it dropped is.
    QCOMPARE(rig.watcher.handled.size(), 1);
    QCOMPARE(rig.watcher.handled.first().request, int(COMMON_REQUEST_CLOCK));
    QVERIFY(!rig.watcher.handled.first().completed);
    QCOMPARE(rig.watcher.handled.first().signal, 7);
    QMutexLocker locker(rig.instrument.dataMutex());
    QVERIFY(!rig.connection.connected);
    QVERIFY(rig.connection.lastDisconnectionTime.isValid());
}

void tst_CommsWorker::powerDownSendsFiveTimes()
{
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_POWER_DOWN, 1, false);
    QVERIFY(rig.waitFinished());

    QList<SimReceived> powerDowns;
    for (const SimReceived& entry : rig.sim.received()) {
        if (entry.frame.code == "XZ")
            powerDowns << entry;
    }
    QCOMPARE(powerDowns.size(), CommunicationsHandler::kPowerDownAttempts);
    for (const SimReceived& powerDown : powerDowns) {
        QCOMPARE(powerDown.frame.type, quint8(1));
        QCOMPARE(powerDown.frame.destination, rig.sim.identity().com.address);
    }
    // 100 ms apart; the simulator's clock reads each on arrival, with a
    // little jitter.
    const qint64 span = powerDowns.last().atMs - powerDowns.first().atMs;
    QVERIFY2(span >= (CommunicationsHandler::kPowerDownAttempts - 1) * 100 - 40, qPrintable(QString::number(span)));
    QVERIFY(rig.sim.isPoweredDown());
    QVERIFY(rig.watcher.handled.isEmpty());
}

void tst_CommsWorker::faultyRepliesAreRetried_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("apSends");
    const QString timeout = ": Response Timeout. Expecting (6161). Sent (4150)";
    QTest::newRow("dropped") << int(SimFault::Drop) << timeout << 2;
    QTest::newRow("bad sum") << int(SimFault::Corrupt) << timeout << 2;
    QTest::newRow("illegal bit run") << int(SimFault::IllegalBits) << timeout << 2;
    QTest::newRow("wrong code") << int(SimFault::WrongCode)
                                << ": Incorrect Message Received. Expecting (6161) Received (7a7a), Port: 02" << 2;
    QTest::newRow("in single bytes") << int(SimFault::Split) << QString() << 1;
    QTest::newRow("duplicated") << int(SimFault::Duplicate) << QString() << 1;
}

void tst_CommsWorker::faultyRepliesAreRetried()
{
    QFETCH(int, fault);
    QFETCH(QString, logLine);
    QFETCH(int, apSends);
    WorkerRig& rig = *m_rig;
    SimFault rule;
    rule.kind = SimFault::Kind(fault);
    rule.forRequestCode = "AP";
    rule.replyCode = "zz";
    rule.chunkSize = 1;
    rule.delayMs = 1;
    rig.sim.addFault(rule);
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_CLOCK, 3, false);
    QVERIFY(rig.waitHandled(1));
    QVERIFY(rig.watcher.handled.first().completed);
    QCOMPARE(rig.sim.receivedCodes().count("AP"), apSends);
    if (!logLine.isEmpty())
        QTRY_COMPARE(rig.logCount(rig.port() + logLine), 1);
    QCOMPARE(rig.watcher.connectionStatus, QList<bool>({true}));
}

void tst_CommsWorker::stepRetriesAreCountedAndReported_data()
{
    QTest::addColumn<int>("retries");
    QTest::newRow("three attempts") << 3;
    // Nothing is sent; the step hears at once that no reply came.
    QTest::newRow("no attempt") << 0;
}

void tst_CommsWorker::stepRetriesAreCountedAndReported()
{
    QFETCH(int, retries);
    WorkerRig& rig = *m_rig;
    ScriptedCommand unknown{"ZZ", "zz"};
    unknown.timeoutMs = scaled(30);
    unknown.retries = retries;
    registerScriptedFamily({unknown});
    rig.start(kTestDeviceType);
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 11, 5, false);
    QVERIFY(rig.waitHandled(1));

    QCOMPARE(rig.sim.receivedCodes().count("ZZ"), retries);
    QCOMPARE(rig.logCount(rig.port() + ": Response Timeout. Expecting (7a7a). Sent (5a5a)"), retries);
    QCOMPARE(rig.logCount(rig.port() + ": Too many timeouts. Disconnecting from instrument. Expecting (7a7a)"), 1);
    QCOMPARE(m_family->load()->statuses(), QList<int>({REPLY_NONE}));
    const HandledRequest handled = rig.watcher.handled.first();
    QCOMPARE(handled.type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(handled.request, 11);
    QVERIFY(!handled.completed);
    // The family relays its request progress.
    QVERIFY(rig.watcher.requestProgress.contains(11));
    // The link was reopened and the worker goes on polling.
    const int updates = rig.watcher.generalUpdates;
    QTRY_VERIFY(rig.watcher.generalUpdates > updates);
}

// Another reply ahead of the expected one is logged and costs an attempt,
// but the expected one that follows still ends the exchange: no resend.
void tst_CommsWorker::wrongReplyDoesNotEndTheWait()
{
    WorkerRig& rig = *m_rig;
    registerScriptedFamily({ScriptedCommand{"AL", "al"}});
    SimFrame stray = SimFrame::reply("zz", "stray");
    stray.type = 2;
    const QByteArray strayBytes = simcodec::encode(stray);
    SimInstrument* sim = &rig.sim;
    connect(sim, &SimDevice::frameReceived, sim, [sim, strayBytes](const QByteArray& code) {
        if (code == "AL")
            sim->sendRaw(strayBytes); // queued ahead of the reply
    }, Qt::DirectConnection);
    rig.start(kTestDeviceType);
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 1, 1, false);
    QVERIFY(rig.waitHandled(1));
    QVERIFY(rig.watcher.handled.first().completed);
    QCOMPARE(m_family->load()->statuses(), QList<int>({REPLY_RECEIVED}));
    QCOMPARE(rig.sim.receivedCodes().count("AL"), 2); // the load's and the request's
    QCOMPARE(rig.logCount(rig.port() + ": Incorrect Message Received. Expecting (616c) Received (7a7a), Port: 02"), 2);
}

void tst_CommsWorker::outOfRangeTimeoutFallsBackToTheDefault()
{
    WorkerRig& rig = *m_rig;
    ScriptedCommand unknown{"ZZ", "zz"};
    unknown.timeoutMs = 40000;
    unknown.retries = 2;
    registerScriptedFamily({unknown});
    rig.start(kTestDeviceType, fastTiming(200));
    QVERIFY(rig.waitConnected());
    QElapsedTimer clock;
    clock.start();
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 1, 1, false);
    QVERIFY(rig.waitHandled(1));
    QVERIFY2(clock.elapsed() < scaled(3000), qPrintable(QString::number(clock.elapsed())));
    const QList<SimReceived> received = rig.sim.received();
    QList<qint64> sends;
    for (const SimReceived& entry : received) {
        if (entry.frame.code == "ZZ")
            sends << entry.atMs;
    }
    QCOMPARE(sends.size(), 2);
    // The resend follows the default wait, not the refused 40 s one; the
    // margin absorbs when the simulator's thread got to each frame.
    QVERIFY(sends.at(1) - sends.at(0) >= scaled(150));
}

void tst_CommsWorker::acceptedWrongReplyEndsTheExchange()
{
    WorkerRig& rig = *m_rig;
    ScriptedCommand tolerant{"AL", "al"};
    tolerant.acceptWrongReply = 1;
    registerScriptedFamily({tolerant, ScriptedCommand{"AL", "al"}});
    rig.sim.answerWithCode("zz", 1, "AL");
    // Every command is answered: a reply late on a busy machine must not
    // bring a resend.
    rig.start(kTestDeviceType, answeredTiming());
    QVERIFY(rig.waitConnected());
    rig.sim.clearReceived();
    rig.sim.answerWithCode("zz", 1, "AL");
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 2, 1, false);
    QVERIFY(rig.waitHandled(1));
    QCOMPARE(m_family->load()->statuses(), QList<int>({REPLY_WRONG_ACCEPTED, REPLY_RECEIVED}));
    QCOMPARE(rig.sim.receivedCodes().count("AL"), 2);
    QVERIFY(!rig.watcher.handled.first().completed);
}

void tst_CommsWorker::silenceEndsInTooManyTimeoutsAndABoundedReload()
{
    WorkerRig& rig = *m_rig;
    // Until the instrument falls silent every exchange must be answered in
    // time: a loaded machine can hold a reply back past a very short wait, and
    // a pass lost that way adds a reload the count of openings below does not
    // allow for.
    rig.start(DEVICE_TYPE_UNKNOWN, fastTiming(150, 2));
    QVERIFY(rig.waitConnected());
    // Silent from the next live pass's first command on.
    SimInstrument& sim = rig.sim;
    sim.onFrame("AS", [&sim] { sim.setSilent(true); });
    QVERIFY(rig.waitFinished(15000));
    QVERIFY(sim.isSilent());
    QVERIFY(rig.logCountStartingWith(rig.port() + ": Too many timeouts. Disconnecting from instrument. Expecting (")
            >= CommunicationsHandler::kLoadFailureLimit);
    QCOMPARE(rig.logCount(rig.port() + ": Load configuration failed."), 1);
    // The first opening, the one after the lost pass, and one after each of
    // the first nine failed loads.
    QCOMPARE(rig.logCount(rig.port() + ": Port Opened"), 2 + CommunicationsHandler::kLoadFailureLimit - 1);
    QTRY_COMPARE(rig.watcher.connectionStatus.last(), false);
    QVERIFY(rig.watcher.connectionStatus.count(false) >= CommunicationsHandler::kLoadFailureLimit);
}

void tst_CommsWorker::requestWithoutReplyIsReportedNotDone()
{
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.sim.dropReplies(-1, "AP");
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_CLOCK, 9, false);
    QVERIFY(rig.waitHandled(1));
    QVERIFY(!rig.watcher.handled.first().completed);
    QCOMPARE(rig.watcher.handled.first().signal, 9);
    QTRY_COMPARE(rig.watcher.connectionStatus, QList<bool>({true, false}));
}

void tst_CommsWorker::requestWithoutHandlerIsReportedNotDone()
{
    WorkerRig& rig = *m_rig;
    rig.start(kTestDeviceType); // no family handler registered
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 4, 8, false);
    rig.instrument.addRequest(REQUEST_TYPE_FILE, 1, 9, false);
    QVERIFY(rig.waitHandled(2));
    QCOMPARE(rig.watcher.handled.at(0).type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(rig.watcher.handled.at(1).type, int(REQUEST_TYPE_FILE));
    QVERIFY(!rig.watcher.handled.at(0).completed && !rig.watcher.handled.at(1).completed);
    QCOMPARE(rig.watcher.connectionStatus, QList<bool>({true}));
}

void tst_CommsWorker::closedLineReportsTheConnectionLost()
{
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    // The line goes as the next live pass's first command reaches the device.
    SimInstrument& sim = rig.sim;
    sim.onFrame("AS", [&sim] { sim.closeLine(); });
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.logCount(rig.port() + ": Error writing to serial port"), 1);
    QCOMPARE(rig.watcher.connectionStatus, QList<bool>({true, false}));
    QMutexLocker locker(rig.instrument.dataMutex());
    QVERIFY(!rig.connection.connected);
}

// A window closed at once may stop its worker before the worker's thread has
// entered the loop; the loop must not start anyway.
void tst_CommsWorker::stopBeforeTheLoopStartsHolds()
{
    WorkerRig& rig = *m_rig;
    rig.start(DEVICE_TYPE_UNKNOWN, fastTiming(), QString(), true);
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.logCount(rig.port() + ": Port Opened"), 0);
    QCOMPARE(rig.sim.receivedCount(), 0);
}

namespace {

// A family write that a stop in its middle closes with "ZZ" (its one
// closing command), then ends.
class WritingHandler : public ScriptedHandler
{
public:
    using ScriptedHandler::ScriptedHandler;

    bool writesConfiguration(int) const override { return true; }

    int windUpRequest(const StepOutputs& out) override
    {
        if (m_closed)
            return STEP_FAILED;
        m_closed = true;
        *out.code = "ZZ";
        *out.payload = QByteArray();
        *out.address = QByteArray(4, '\0');
        *out.expectedReply = "zz";
        *out.packetType = 2;
        *out.timeoutMs = scaled(30);
        *out.retries = 1;
        *out.acceptWrongReply = 0;
        return STEP_SEND;
    }

private:
    std::atomic<bool> m_closed{false};
};

} // namespace

void tst_CommsWorker::stopInTheMiddleOfAWriteWindsItUp_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("answering") << false;
    QTest::newRow("device falls silent") << true;
}

// The window stops the worker in the middle of a write: the worker said it
// was writing, and before the link goes the write's closing command is
// sent, within the wind-up limit even when the device no longer answers;
// the write is reported not done. A single try of the command in hand
// outlasts the limit, so the closing command is sent only when the command
// in hand is cut short at half the limit: with no deadline for it, or with
// the whole limit, the limit is over before the closing command's turn. A
// wind-up with no limit at all sends the closing command only after every
// try of the command in hand, later than the try in progress and the limit.
void tst_CommsWorker::stopInTheMiddleOfAWriteWindsItUp()
{
    QFETCH(bool, silent);
    constexpr int attemptMs = 800;
    constexpr int windUpMs = 600;
    WorkerRig& rig = *m_rig;
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* {
        return new WritingHandler(instrument, REQUEST_TYPE_FAMILY, commands("AL", "al", 20));
    };
    registerFamilyHandler(kTestDeviceType, entry);
    CommsTiming timing = fastTiming(attemptMs);
    timing.windUpLimitMs = scaled(windUpMs);
    rig.start(kTestDeviceType, timing);
    QVERIFY(rig.waitConnected());
    QVERIFY(!rig.worker->isWriting());
    rig.sim.delayReplies(scaled(50), -1, "AL");
    // Falling silent, the device answers neither the write's second command
    // nor any after it: that one is the command in hand at the stop.
    if (silent) {
        SimInstrument& sim = rig.sim;
        sim.onFrame("AL", [&sim] { sim.setSilent(true); }, 2);
    }
    const int before = rig.sim.receivedCount();
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 1, 1, false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.worker->isWriting() && rig.receivedCodesSince(before).count("AL") >= 2,
                             scaled(5000));
    QCOMPARE(rig.sim.isSilent(), silent);
    const int stoppedAt = rig.sim.receivedCount();
    QElapsedTimer clock;
    clock.start();
    rig.worker->stopComms();
    // The try in progress, the wind-up limit and the link's end.
    QVERIFY(rig.waitFinished(attemptMs + windUpMs + 1500));
    QVERIFY(clock.elapsed() < scaled(attemptMs + windUpMs + 1500));
    QCOMPARE(rig.receivedCodesSince(stoppedAt).count("ZZ"), 1);
    QVERIFY(rig.receivedCodesSince(stoppedAt).count("AL") < 20);
    // Timed by the device: from the command in hand's try to the closing
    // command.
    const QList<SimReceived> received = rig.sim.received();
    qint64 inHandAt = -1;
    qint64 closingAt = -1;
    for (int i = 0; i < received.size(); ++i) {
        if (i < stoppedAt && received.at(i).frame.code == "AL")
            inHandAt = received.at(i).atMs;
        if (i >= stoppedAt && received.at(i).frame.code == "ZZ")
            closingAt = received.at(i).atMs;
    }
    QVERIFY(inHandAt >= 0 && closingAt >= 0);
    QVERIFY2(closingAt - inHandAt <= scaled(attemptMs + windUpMs),
             qPrintable(QString("the closing command came %1 ms after the command in hand").arg(closingAt - inHandAt)));
    QVERIFY(!rig.worker->isWriting());
    QTRY_COMPARE(rig.watcher.handled.size(), 1);
    QVERIFY(!rig.watcher.handled.first().completed);
    // The device may hold part of the write: that is kept for its next
    // connection.
    QVERIFY(lastWriteUnfinished(QString::fromLatin1(rig.sim.identity().unitSerial)));
}

namespace {

// A family whose requests change the device's settings, all but
// kReadRequest; each request sends one "AL" in one attempt, and completes
// when it was answered.
constexpr int kReadRequest = 9;

class SettingsHandler : public ScriptedHandler
{
public:
    explicit SettingsHandler(c_Instrument* instrument)
        : ScriptedHandler(instrument, REQUEST_TYPE_FAMILY, {ScriptedCommand{"AL", "al", 2, -1, 1}})
    {
    }

    bool changesSettings(int request) const override { return request != kReadRequest; }

    // The script's end: only this request's one reply counts.
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override
    {
        const int result = ScriptedHandler::handleRequest(replyStatus, request, code, payload, address,
                                                          expectedReply, packetType, timeoutMs, acceptWrongReply,
                                                          retries);
        if (result == STEP_SEND)
            return result;
        return replyStatus == REPLY_RECEIVED ? STEP_FINISHED : STEP_FAILED;
    }
};

// One request of a row: where it stands in a write (a WritePart, or -1 for
// a request that changes no settings), whether the device refuses its
// command, and whether the device's last write is unfinished after it.
struct WriteStep
{
    int part;
    bool refused;
    bool unfinishedAfter;
};

} // namespace

Q_DECLARE_METATYPE(QList<WriteStep>)

void tst_CommsWorker::unfinishedWriteIsKeptUntilAWriteCompletes_data()
{
    QTest::addColumn<QList<WriteStep>>("steps");
    const int whole = int(WritePart::Whole);
    const int first = int(WritePart::First);
    const int middle = int(WritePart::Middle);
    const int last = int(WritePart::Last);
    QTest::newRow("a write that completes") << QList<WriteStep>{{whole, false, false}};
    QTest::newRow("a write the device refuses") << QList<WriteStep>{{whole, true, true}};
    QTest::newRow("refused, then a write that completes")
        << QList<WriteStep>{{whole, true, true}, {whole, false, false}};
    QTest::newRow("refused, then a request that changes nothing")
        << QList<WriteStep>{{whole, true, true}, {-1, false, true}};
    QTest::newRow("a write in parts, each completed")
        << QList<WriteStep>{{first, false, true}, {middle, false, true}, {last, false, false}};
    QTest::newRow("a write in parts, its first part refused")
        << QList<WriteStep>{{first, true, true}, {last, false, true}};
    QTest::newRow("a write in parts, a middle part refused")
        << QList<WriteStep>{{first, false, true}, {middle, true, true}, {last, false, true}};
    QTest::newRow("a write in parts cut short, then a write that completes")
        << QList<WriteStep>{{first, false, true}, {whole, false, false}};
}

// From the moment a write begins until a write to the device completes,
// the device's serial is kept as one whose last write did not finish: a
// request the device refuses, a write in parts with a part refused or one
// not sent all leave it kept.
void tst_CommsWorker::unfinishedWriteIsKeptUntilAWriteCompletes()
{
    QFETCH(QList<WriteStep>, steps);
    WorkerRig& rig = *m_rig;
    const QString serial = QString::fromLatin1(rig.sim.identity().unitSerial);
    QFile::remove(deviceFilePath(serial, ".unfinished"));
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new SettingsHandler(instrument); };
    registerFamilyHandler(kTestDeviceType, entry);
    rig.start(kTestDeviceType, answeredTiming());
    QVERIFY(rig.waitConnected());
    for (int i = 0; i < steps.size(); ++i) {
        const WriteStep& step = steps.at(i);
        if (step.refused)
            rig.sim.answerWithCode("zz", 1, "AL");
        const int request = step.part < 0 ? kReadRequest : 1;
        const WritePart part = step.part < 0 ? WritePart::Whole : WritePart(step.part);
        rig.instrument.addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false, part);
        QVERIFY(rig.waitHandled(i + 1));
        QCOMPARE(rig.watcher.handled.at(i).completed, !step.refused);
        QVERIFY2(lastWriteUnfinished(serial) == step.unfinishedAfter, qPrintable(QString("after request %1").arg(i)));
    }
}

// Between the parts of a write the worker is still writing, whatever else
// it serves meanwhile: a window closed then asks first. Once the last part
// has ended it is not.
void tst_CommsWorker::writeInPartsIsWritingUntilItsLastPart()
{
    WorkerRig& rig = *m_rig;
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* {
        return new WritingHandler(instrument, REQUEST_TYPE_FAMILY, commands("AL", "al", 1));
    };
    registerFamilyHandler(kTestDeviceType, entry);
    rig.start(kTestDeviceType, answeredTiming());
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 1, REQUEST_SIGNAL_CONFIGURATION_PAGES, false, WritePart::First);
    QVERIFY(rig.waitHandled(1));
    QVERIFY(rig.worker->isWriting());
    // A request that is no part of the write.
    QVERIFY(rig.runRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_CLOCK, REQUEST_SIGNAL_NOBODY));
    QVERIFY(rig.worker->isWriting());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 1, REQUEST_SIGNAL_CONFIGURATION_PAGES, false, WritePart::Last);
    QVERIFY(rig.waitHandled(3));
    QVERIFY(rig.watcher.handled.at(2).completed);
    QVERIFY(!rig.worker->isWriting());
}

void tst_CommsWorker::portThatCannotOpenIsReported()
{
    WorkerRig& rig = *m_rig;
    QElapsedTimer clock;
    clock.start();
    rig.start(DEVICE_TYPE_UNKNOWN, fastTiming(), "/dev/tev-no-such-port");
    QVERIFY(rig.waitFinished());
    QVERIFY(clock.elapsed() < scaled(2000));
    QCOMPARE(rig.logCount("/dev/tev-no-such-port: Port Opening Failed"), 1);
    QCOMPARE(rig.logCount("/dev/tev-no-such-port: Port Opened"), 0);
    QCOMPARE(rig.watcher.connectionStatus, QList<bool>({false}));
}

// A worker waiting for replies that do not come, or with nothing to do,
// sleeps.
void tst_CommsWorker::waitingDoesNotSpin()
{
    WorkerRig& rig = *m_rig;
    registerScriptedFamily({}, true);
    rig.start(kTestDeviceType, fastTiming(400, 5));
    QVERIFY(rig.waitConnected());
    // Only the test family runs, and it sends nothing between requests.
    QTest::qWait(50);
    double before = processCpuSeconds();
    QTest::qWait(600);
    QVERIFY2(processCpuSeconds() - before < 0.3, "an idle worker keeps the processor busy");

    rig.stop();
    WorkerRig silent;
    silent.sim.setSilent(true);
    before = processCpuSeconds();
    silent.start(DEVICE_TYPE_UNKNOWN, fastTiming(400, 5));
    QTest::qWait(800);
    QVERIFY2(processCpuSeconds() - before < 0.4, "a worker waiting for a reply keeps the processor busy");
    QCOMPARE(silent.sim.receivedCodes().first(), QByteArray("AB"));
}

void tst_CommsWorker::flaggedRequestKeepsStatusFresh_data()
{
    QTest::addColumn<bool>("flag");
    QTest::newRow("flag set") << true;
    QTest::newRow("flag clear") << false;
}

void tst_CommsWorker::flaggedRequestKeepsStatusFresh()
{
    QFETCH(bool, flag);
    WorkerRig& rig = *m_rig;
    // A long request, as a file download is: many short exchanges.
    registerScriptedFamily(commands("AL", "al", 60));
    rig.start(kTestDeviceType);
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 3, 1, flag);
    QVERIFY(rig.waitHandled(1));
    QVERIFY(rig.watcher.handled.first().completed);

    const QList<QByteArray> codes = rig.sim.receivedCodes();
    const int first = codes.indexOf("AL", codes.indexOf("AO"));
    const int last = codes.lastIndexOf("AL");
    const int statusReads = codes.mid(first, last - first).count("AS");
    if (flag)
        QVERIFY2(statusReads >= 1, qPrintable(QString::number(statusReads)));
    else
        QCOMPARE(statusReads, 0);
}

namespace {

// A handler that serves SD-card file requests the way the file handler will:
// registered by request type, reporting its download progress.
class FileRequestHandler : public InstrumentHandler
{
    Q_OBJECT
public:
    explicit FileRequestHandler(c_Instrument* instrument) : InstrumentHandler(instrument)
    {
        m_servedRequestType = REQUEST_TYPE_FILE;
    }

    int handleRequest(int replyStatus, int, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override
    {
        if (m_requestStep.current == 1) {
            m_requestStep.current = 0;
            emit sig_FileDownloadProgressChanged(100.0);
            return replyStatus == REPLY_RECEIVED ? STEP_FINISHED : STEP_FAILED;
        }
        emit sig_FileDownloadProgressChanged(50.0);
        *code = "AS";
        *payload = QByteArray();
        *address = QByteArray(4, '\0');
        *expectedReply = "as";
        *packetType = 2;
        *timeoutMs = -1;
        *acceptWrongReply = 0;
        *retries = -1;
        m_requestStep.current = 1;
        return STEP_SEND;
    }

signals:
    void sig_FileDownloadProgressChanged(double progress);
};

} // namespace

void tst_CommsWorker::registeredRequestTypeHandlerServesItsRequests()
{
    RequestHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) { return new FileRequestHandler(instrument); };
    entry.fileProgressSignal = SIGNAL(sig_FileDownloadProgressChanged(double));
    registerRequestHandler(REQUEST_TYPE_FILE, entry);
    WorkerRig& rig = *m_rig;
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FILE, 4, 2, false);
    QVERIFY(rig.waitHandled(1));
    QCOMPARE(rig.watcher.handled.first().type, int(REQUEST_TYPE_FILE));
    QCOMPARE(rig.watcher.handled.first().request, 4);
    QVERIFY(rig.watcher.handled.first().completed);
    QTRY_COMPARE(rig.watcher.fileProgress, QList<double>({50.0, 100.0}));
}

void tst_CommsWorker::fileDownloadRunsThroughTheWorker()
{
    registerFileHandlers();
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    SimSdCard card(folders.filePath("card"));
    QByteArray data(500, '\0');
    for (char& byte : data)
        byte = char(QRandomGenerator::global()->bounded(256));
    card.addFile("LOG.CSV", data);
    WorkerRig& rig = *m_rig;
    rig.sim.setSdCard(&card);
    // The simulator answers from the card until it stops.
    const auto stopFirst = qScopeGuard([&rig] {
        rig.stop();
        rig.sim.stop();
    });
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        rig.instrument.folder = QDir(folders.path());
        rig.instrument.fileTransfer.fileName = "LOG.CSV";
        rig.instrument.fileTransfer.toRepository = true;
    }
    rig.start();
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_DOWNLOAD, 6, true);
    QVERIFY(rig.waitHandled(1, 20000));

    const HandledRequest handled = rig.watcher.handled.first();
    QCOMPARE(handled.type, int(REQUEST_TYPE_FILE));
    QCOMPARE(handled.request, int(FILE_REQUEST_DOWNLOAD));
    QVERIFY(handled.completed);
    QCOMPARE(testsupport::readFile(folders.filePath("LOG.CSV")), data);
    QTRY_VERIFY(!rig.watcher.fileProgress.isEmpty());
    QCOMPARE(card.lock(), SimSdCard::Lock::Unlocked);
}

void tst_CommsWorker::factoryHandlerReplacesTheCommonOnes()
{
    registerScriptedFamily({ScriptedCommand{"AL", "al"}}, true);
    WorkerRig& rig = *m_rig;
    rig.start(kTestDeviceType);
    QVERIFY(rig.waitConnected());
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, 1, 1, false);
    // Common requests find no handler of theirs.
    rig.instrument.addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_CLOCK, 2, false);
    QVERIFY(rig.waitHandled(2));
    QVERIFY(rig.watcher.handled.at(0).completed);
    QVERIFY(!rig.watcher.handled.at(1).completed);
    QCOMPARE(rig.sim.receivedCodes(), QList<QByteArray>({"AL"}));
    QCOMPARE(rig.watcher.generalUpdates, 0);
}

void tst_CommsWorker::attemptWaits_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QList<int>>("waits");
    QTest::newRow("300 ms, 20 attempts") << 300 << 20 << QList<int>({250, 1000, 1000, 1000, 1000, 1000});
    QTest::newRow("worker defaults") << -1 << -1 << QList<int>({300, 300, 300});
    QTest::newRow("too long") << 40000 << 3 << QList<int>({300, 300, 300});
    QTest::newRow("short, 20 attempts") << 100 << 20 << QList<int>({100, 850, 850});
    QTest::newRow("400 ms, 20 attempts") << 400 << 20 << QList<int>({350, 1100, 1100});
}

void tst_CommsWorker::attemptWaits()
{
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(QList<int>, waits);
    int attemptsLeft = retries < 0 ? 20 : retries;
    QList<int> seen;
    for (int attempt = 0; attempt < waits.size(); ++attempt) {
        timeoutMs = CommunicationsHandler::attemptWaitMs(timeoutMs, retries, attemptsLeft--);
        seen << timeoutMs;
    }
    QCOMPARE(seen, waits);
}

QTEST_GUILESS_MAIN(tst_CommsWorker)
#include "tst_commsworker.moc"

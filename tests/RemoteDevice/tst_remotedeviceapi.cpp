// The login and request state of the hub-configuration service against the
// service of the tests on 127.0.0.1: login states, the request kinds, the
// keep-alive refresh, the reply envelope, answers tied to their requests in
// any order, uploads and extracts, and the extracts the hub kept.
#include "Helper/utility.h"
#include "RemoteDevice/remotedeviceapi.h"
#include "RemoteDevice/twowaycommsapi.h"
#include "hubconfigserver.h"
#include "httpsserver.h"
#include "remoteextract.h"
#include "testsupport.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Drives RemoteDeviceAPI against HubConfigServer, a scripted service on a local TestHttpsServer
// whose per-operation faults, delays, request log and stored uploads each test sets or reads.
// initTestCase creates the certificates and starts the server once, stores the CA path in the
// general settings and builds the service with the same key the API is given. init resets the
// service, accepts connections again, seeds one account with two hubs and builds a fresh API, so
// no state carries between tests. Results are read from QSignalSpy recordings of the API's signals
// as ints and from the service log; loginAndWait brings the API to LoggedIn and Idle and empties
// the log before the step under test.
const char* const kKey = "TestKey0123456789abc";
const QString kUser = "anna";
const QString kPassword = "orchard 4";

using Fault = HubConfigServer::Fault;
using Operation = HubConfigServer::Operation;

// Takes the first argument of each recorded emission as an int, in emission order, so a whole
// sequence of states or request kinds can be compared at once. For example, {1, 0} from
// requestChanged means the login's kind was set, then Idle.
QList<int> intsOf(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.first().toInt());
    return values;
}

} // namespace

// Needed so Fault can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(HubConfigServer::Fault)

class tst_RemoteDeviceApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loginListsTheAccount();
    void wrongPasswordRefusesTheLogin();
    void loginFailingOnTheNetworkIsAServerError();
    void loginErrorWithRefusalBodyIsRefused();
    void loginAnswers_data();
    void loginAnswers();
    void refreshWhileLoggedInChangesNoLoginState();
    void keepAliveTicksOnlyWhenLoggedInAndIdle();
    void keepAliveWaitsForARequestOnItsWay();
    void refusedRefreshRefusesTheLogin();
    void extractAnswerIsNeverTakenForTheInstrument_data();
    void extractAnswerIsNeverTakenForTheInstrument();
    void extractNeedsALogin();
    void refusedExtractOnlyEndsTheRequest();
    void requestIsTheNewestStillOnItsWay();
    void droppedLinkEndsTheRequestAsAServerError();
    void instrumentExtractsKeepTheirBytes_data();
    void instrumentExtractsKeepTheirBytes();
    void uploadAnswers_data();
    void uploadAnswers();
    void uploadsInFlightKeepTheirRequestCodes();
    void logoutForgetsCredentialsAndRequests();
    void uploadAfterLogoutSendsNothing();
    void untiedBodyOnlyTakesAnExtract();
    void downloadActiveSignalsOnlyChanges();

private:
    void loginAndWait();
    // Five seconds times the suite's time scale; every QTRY wait uses it.
    int timeout() const { return 5000 * testsupport::timeScale(); }

    TestCertificates certificates;
    TestHttpsServer server;
    // Created once in initTestCase, after the server has started, because it is built on that
    // server; only its state is cleared between tests.
    std::unique_ptr<HubConfigServer> service;
    // Replaced in every init, so signals, login state and requests on their way never reach the
    // next test.
    std::unique_ptr<RemoteDeviceAPI> api;
};

void tst_RemoteDeviceApi::initTestCase()
{
    // Registered so spies can record signals that carry a QDateTime.
    qRegisterMetaType<QDateTime>();
    QString error;
    QVERIFY2(certificates.create(testsupport::testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(server.start(certificates));
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    service = std::make_unique<HubConfigServer>(&server, kKey);
}

void tst_RemoteDeviceApi::init()
{
    service->reset();
    server.setRefuseConnections(false);
    service->addAccount(kUser, kPassword,
                        {HubConfigServer::makeHub("HUB00001", "TZP1", 3, 1),
                         HubConfigServer::makeHub("HUB00002", "KLV1", 2, 1)});
    // The API is given the same key as the service and the server's host and port.
    api = std::make_unique<RemoteDeviceAPI>(kKey, server.hostAndPort());
}

void tst_RemoteDeviceApi::loginAndWait()
{
    api->login(kUser, kPassword);
    // Both waits are needed: the login state turns LoggedIn before the request kind falls back to
    // Idle, and a test that starts a request earlier could see the login still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(api->loginState(), int(RemoteDeviceAPI::LoggedIn), timeout());
    QTRY_COMPARE_WITH_TIMEOUT(api->request(), int(RemoteDeviceAPI::Idle), timeout());
    // Clearing the log here means later counts of logged requests include only the test's own
    // requests.
    service->log.clear();
}

void tst_RemoteDeviceApi::loginListsTheAccount()
{
    QCOMPARE(api->loginState(), int(RemoteDeviceAPI::NeverLoggedIn));
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
    QVERIFY(api->lastRefreshed().isNull());
    // Defaults before any login: no refresh time and a keep-alive interval of 60000 ms.
    QCOMPARE(api->keepAliveInterval(), 60000);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    QSignalSpy lists(api.get(), &RemoteDeviceAPI::listReady);
    QSignalSpy refreshed(api.get(), &RemoteDeviceAPI::lastRefreshedChanged);
    api->login(kUser, kPassword);
    // The login sets its state 1 and request kind 1 at once, before any answer arrives.
    QCOMPARE(intsOf(states), QList<int>{1});
    QCOMPARE(intsOf(requests), QList<int>{1});
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, timeout());
    // The list answer then moves the state to 3 (LoggedIn) and the request back to 0 (Idle).
    QCOMPARE(intsOf(states), (QList<int>{1, 3}));
    QCOMPARE(intsOf(requests), (QList<int>{1, 0}));
    QCOMPARE(lists.size(), 1);
    const QJsonObject list = lists.first().first().toJsonObject();
    QCOMPARE(list.value("hubs").toArray().size(), 2);
    QCOMPARE(refreshed.size(), 1);
    QVERIFY(api->lastRefreshed().isValid());
    QCOMPARE(api->username(), kUser);
    QCOMPARE(service->log.size(), 1);
    QVERIFY(service->log.first().authorized);
}

void tst_RemoteDeviceApi::wrongPasswordRefusesTheLogin()
{
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    QSignalSpy lists(api.get(), &RemoteDeviceAPI::listReady);
    api->login(kUser, "wrong");
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, timeout());
    // A refused login ends in state 2 with no list and no refresh time, and the request still
    // returns to Idle.
    QCOMPARE(intsOf(states), (QList<int>{1, 2}));
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
    QCOMPARE(lists.size(), 0);
    QVERIFY(api->lastRefreshed().isNull());
}

void tst_RemoteDeviceApi::loginFailingOnTheNetworkIsAServerError()
{
    server.setRefuseConnections(true);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    api->login(kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 2, timeout());
    // When the connection is refused, the login goes straight from 1 to the server-error state 6,
    // with no refusal state between.
    QCOMPARE(intsOf(states), (QList<int>{1, 6}));
    QCOMPARE(intsOf(requests), (QList<int>{1, 0}));
}

void tst_RemoteDeviceApi::loginErrorWithRefusalBodyIsRefused()
{
    // An HTTP error whose body is an envelope without success: first the
    // network error, then the refusal.
    service->faults.insert(Operation::List, Fault::HttpError);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    api->login(kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 3, timeout());
    // Three state changes: the login's own 1, the error 6 for the HTTP status, then 2 for the
    // refusal read from the body.
    QCOMPARE(intsOf(states), (QList<int>{1, 6, 2}));
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
}

void tst_RemoteDeviceApi::loginAnswers_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("finalState");
    QTest::addColumn<int>("lists");
    // An answer that cannot be read at all tells the user of a server
    // problem rather than leaving the login waiting.
    QTest::newRow("not JSON") << Fault::NotJson << 6 << 0;
    QTest::newRow("{}") << Fault::EmptyObject << 6 << 0;
    // A body with success false refuses the login (state 2) whether or not it carries a message,
    // while success with empty data still logs in (3) and emits one list.
    QTest::newRow("success false without message") << Fault::RefuseSilently << 2 << 0;
    QTest::newRow("success false with message") << Fault::Refuse << 2 << 0;
    QTest::newRow("success with empty data") << Fault::EmptyData << 3 << 1;
}

void tst_RemoteDeviceApi::loginAnswers()
{
    QFETCH(Fault, fault);
    QFETCH(int, finalState);
    QFETCH(int, lists);
    service->faults.insert(Operation::List, fault);
    QSignalSpy listed(api.get(), &RemoteDeviceAPI::listReady);
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    api->login(kUser, kPassword);
    // The wait is on the request kind going out and coming back rather than on the state count,
    // because the rows change state a different number of times.
    QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 2, timeout());
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
    QCOMPARE(api->loginState(), finalState);
    QCOMPARE(listed.size(), lists);
}

void tst_RemoteDeviceApi::refreshWhileLoggedInChangesNoLoginState()
{
    loginAndWait();
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    QSignalSpy lists(api.get(), &RemoteDeviceAPI::listReady);
    QSignalSpy refreshed(api.get(), &RemoteDeviceAPI::lastRefreshedChanged);
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    QTest::qWait(5);
    // A keep-alive while logged in sets request kind 2 at once and sends exactly one List request;
    // its answer refreshes the list and the time but never touches the login state.
    api->keepAlive();
    QCOMPARE(intsOf(requests), QList<int>{2});
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, timeout());
    QCOMPARE(intsOf(requests), (QList<int>{2, 0}));
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(states.size(), 0);
    QCOMPARE(service->requestsOf(Operation::List).size(), 1);
}

void tst_RemoteDeviceApi::keepAliveTicksOnlyWhenLoggedInAndIdle()
{
    // The 40 ms interval is set before any login; the 200 ms wait shows that no tick sends
    // anything while logged out.
    api->setKeepAliveInterval(40);
    QTest::qWait(200);
    QVERIFY(service->log.isEmpty());
    loginAndWait();
    QSignalSpy lists(api.get(), &RemoteDeviceAPI::listReady);
    // At least two lists means at least one tick after the login's own list, and every logged
    // request must be a List.
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() >= 2, timeout());
    for (const HubConfigServer::Logged& logged : service->log)
        QCOMPARE(logged.operation, Operation::List);
    api->logout();
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
    // Every request starts by setting its kind: none after the logout.
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    QTest::qWait(200);
    QCOMPARE(requests.size(), 0);
}

void tst_RemoteDeviceApi::keepAliveWaitsForARequestOnItsWay()
{
    loginAndWait();
    // The instrument answer is held back 800 ms (scaled), and the interval below is an eighth of
    // that, 100 ms at scale 1. About seven ticks therefore fall while the instrument is still on
    // its way.
    const int late = 800 * testsupport::timeScale();
    service->delaysMs.insert(Operation::Instrument, late);
    QSignalSpy instruments(api.get(), &RemoteDeviceAPI::instrumentReady);
    api->getInstrument("TZP10001");
    QCOMPARE(api->request(), int(RemoteDeviceAPI::InstrumentConfiguration));
    api->keepAlive();
    // A keep-alive while another request is on its way neither replaces the request kind nor sends
    // a refresh.
    QCOMPARE(api->request(), int(RemoteDeviceAPI::InstrumentConfiguration));
    // Ticks while the instrument is on its way refresh nothing.
    int listsBeforeTheAnswer = -1;
    connect(api.get(), &RemoteDeviceAPI::instrumentReady, this,
            [&] { listsBeforeTheAnswer = service->requestsOf(Operation::List).size(); });
    api->setKeepAliveInterval(late / 8);
    QTRY_COMPARE_WITH_TIMEOUT(instruments.size(), 1, timeout());
    QCOMPARE(listsBeforeTheAnswer, 0);
    // The next tick after the answer does.
    QTRY_VERIFY_WITH_TIMEOUT(service->requestsOf(Operation::List).size() >= 1, timeout());
}

void tst_RemoteDeviceApi::refusedRefreshRefusesTheLogin()
{
    loginAndWait();
    // A refused refresh moves an already logged-in API to state 2 with no other state change.
    service->faults.insert(Operation::List, Fault::Refuse);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    api->keepAlive();
    QTRY_COMPARE_WITH_TIMEOUT(intsOf(states), QList<int>{2}, timeout());
}

void tst_RemoteDeviceApi::extractAnswerIsNeverTakenForTheInstrument_data()
{
    QTest::addColumn<bool>("extractFirst");
    QTest::newRow("extract answered first") << true;
    QTest::newRow("instrument answered first") << false;
}

void tst_RemoteDeviceApi::extractAnswerIsNeverTakenForTheInstrument()
{
    QFETCH(bool, extractFirst);
    loginAndWait();
    service->findInstrument(kUser, "TZP10002")->extract = testsupport::hex("08 72 6F 31 01 02 03 04");
    // In the "extract answered first" row the extract gets no delay and the instrument 500 ms; the
    // other row swaps the two.
    service->delayFor = [extractFirst](const HubConfigServer::Logged& logged) {
        return (logged.operation == Operation::Extract) == extractFirst ? 0 : 500;
    };
    QSignalSpy instruments(api.get(), &RemoteDeviceAPI::instrumentReady);
    QSignalSpy extracts(api.get(), &RemoteDeviceAPI::forceExtractSuccessChanged);
    QSignalSpy refreshed(api.get(), &RemoteDeviceAPI::lastRefreshedChanged);
    // The extract is sent after the instrument request, so the kind held
    // last is the extract's whichever answer comes first.
    api->getInstrument("tzp10002");
    api->forceExtract("HUB00002", "KLV10001", true);
    QCOMPARE(api->request(), int(RemoteDeviceAPI::ExtractRequest));
    QTRY_COMPARE_WITH_TIMEOUT(api->request(), int(RemoteDeviceAPI::Idle), timeout());
    QCOMPARE(instruments.size(), 1);
    const QJsonObject instrument = instruments.first().first().toJsonObject();
    QCOMPARE(instrument.value("instrument_serial").toString(), QString("TZP10002"));
    QCOMPARE(instrument.value("parenthub_serial").toString(), QString("HUB00001"));
    QCOMPARE(TwoWayCommsApi::bytesFromByteString(instrument.value("extract_data").toString()),
             testsupport::hex("08 72 6F 31 01 02 03 04"));
    QCOMPARE(extracts.size(), 1);
    QCOMPARE(extracts.first(), (QList<QVariant>{"HUB00002", "KLV10001", true}));
    QCOMPARE(refreshed.size(), 1);
    // The service marks the extracted instrument as pending once the extract is accepted.
    QVERIFY(service->findInstrument(kUser, "KLV10001")->pending);
}

void tst_RemoteDeviceApi::extractNeedsALogin()
{
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    // Without a login the extract sends nothing and does not even set a request kind.
    api->forceExtract("HUB00001", "TZP10001", true);
    QTest::qWait(100);
    QVERIFY(service->log.isEmpty());
    QCOMPARE(requests.size(), 0);
}

void tst_RemoteDeviceApi::refusedExtractOnlyEndsTheRequest()
{
    loginAndWait();
    QSignalSpy extracts(api.get(), &RemoteDeviceAPI::forceExtractSuccessChanged);
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    api->forceExtract("HUB00002", "TZP10001", true);
    QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 2, timeout());
    // A refused extract shows only as request kind 5 going back to 0: no success signal and no
    // change to the login state.
    QCOMPARE(intsOf(requests), (QList<int>{5, 0}));
    QCOMPARE(extracts.size(), 0);
    QCOMPARE(states.size(), 0);
}

void tst_RemoteDeviceApi::requestIsTheNewestStillOnItsWay()
{
    loginAndWait();
    // The instrument (asked second) is answered last.
    service->delaysMs.insert(Operation::Instrument, 1000 * testsupport::timeScale());
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    api->forceExtract("HUB00001", "TZP10001", true);
    api->getInstrument("TZP10001");
    QTRY_COMPARE_WITH_TIMEOUT(api->request(), int(RemoteDeviceAPI::Idle), timeout());
    // The extract's answer leaves the instrument request on its way.
    QCOMPARE(intsOf(requests), (QList<int>{5, 3, 0}));
}

void tst_RemoteDeviceApi::droppedLinkEndsTheRequestAsAServerError()
{
    loginAndWait();
    // The server cuts the connection in the middle of the instrument reply; it counts one dropped
    // response, and the API reports state 6 without emitting the instrument.
    service->faults.insert(Operation::Instrument, Fault::DropMidReply);
    QSignalSpy instruments(api.get(), &RemoteDeviceAPI::instrumentReady);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    api->getInstrument("TZP10001");
    QTRY_COMPARE_WITH_TIMEOUT(api->request(), int(RemoteDeviceAPI::Idle), timeout());
    QCOMPARE(server.droppedResponses, 1);
    QCOMPARE(intsOf(states), QList<int>{6});
    QCOMPARE(instruments.size(), 0);
}

void tst_RemoteDeviceApi::instrumentExtractsKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("extract");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("replies");
    // Each row gives the bytes the service stores as the extract, whether splitRemoteExtract
    // accepts them, and how many replies it splits out. An empty extract is readable with zero
    // replies.
    QTest::newRow("two records") << testsupport::hex("08 72 6F 31 00 7F 80 FF 04 72 73 30") << true << 2;
    QTest::newRow("empty") << QByteArray() << true << 0;
    QTest::newRow("length byte 0") << testsupport::hex("00 72 6F 30") << false << 0;
    QTest::newRow("length byte 1") << testsupport::hex("04 72 73 30 01") << false << 0;
    QTest::newRow("length byte 2") << testsupport::hex("02 72 6F") << false << 0;
    QTest::newRow("length byte 3") << testsupport::hex("03 72 6F 30") << false << 0;
    QTest::newRow("record past the end") << testsupport::hex("04 72 73 30 0C 72 6F 32 01 02") << false << 0;
}

void tst_RemoteDeviceApi::instrumentExtractsKeepTheirBytes()
{
    QFETCH(QByteArray, extract);
    QFETCH(bool, readable);
    QFETCH(int, replies);
    loginAndWait();
    service->findInstrument(kUser, "TZP10001")->extract = extract;
    QSignalSpy instruments(api.get(), &RemoteDeviceAPI::instrumentReady);
    api->getInstrument("TZP10001");
    QTRY_COMPARE_WITH_TIMEOUT(instruments.size(), 1, timeout());
    bool bytes = false;
    // The bytes come back unchanged through bytesFromByteString even when they cannot be split, so
    // the transfer does not depend on the extract being readable.
    const QByteArray received = TwoWayCommsApi::bytesFromByteString(
        instruments.first().first().toJsonObject().value("extract_data").toString(), &bytes);
    QVERIFY(bytes);
    QCOMPARE(received, extract);
    const RemoteExtract split = splitRemoteExtract(received);
    QCOMPARE(split.ok, readable);
    QCOMPARE(split.replies.size(), replies);
}

void tst_RemoteDeviceApi::uploadAnswers_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("states");
    // Only transport failures (a dropped link or an HTTP error) move the login state to 6. A
    // refusal or an unreadable body just reports the upload as failed, unlike the login, where an
    // unreadable answer gives state 6.
    QTest::newRow("accepted") << Fault::None << true << QList<int>{};
    QTest::newRow("refused") << Fault::Refuse << false << QList<int>{};
    QTest::newRow("refused without message") << Fault::RefuseSilently << false << QList<int>{};
    QTest::newRow("not JSON") << Fault::NotJson << false << QList<int>{};
    QTest::newRow("{}") << Fault::EmptyObject << false << QList<int>{};
    QTest::newRow("link dropped") << Fault::DropMidReply << false << QList<int>{6};
    QTest::newRow("HTTP error") << Fault::HttpError << false << QList<int>{6};
}

void tst_RemoteDeviceApi::uploadAnswers()
{
    QFETCH(Fault, fault);
    QFETCH(bool, ok);
    QFETCH(QList<int>, states);
    loginAndWait();
    service->faults.insert(Operation::Upload, fault);
    QSignalSpy updated(api.get(), &RemoteDeviceAPI::configurationUpdated);
    QSignalSpy stateChanges(api.get(), &RemoteDeviceAPI::loginStateChanged);
    QSignalSpy requests(api.get(), &RemoteDeviceAPI::requestChanged);
    // The request code 17 is handed back in configurationUpdated whatever the outcome, and the
    // upload sets request kind 4 at once.
    api->uploadConfiguration("HUB00001", "TZP10001", testsupport::hex("00 7F 80 FF"), 17);
    QCOMPARE(intsOf(requests), QList<int>{4});
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(updated.first(), (QList<QVariant>{ok, 17}));
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
    QCOMPARE(intsOf(stateChanges), states);
    QCOMPARE(service->uploads.size(), 1);
    QCOMPARE(service->uploads.first().data, testsupport::hex("00 7F 80 FF"));
    // After another 50 ms there is still one report, so no upload is reported twice.
    QTest::qWait(50);
    QCOMPARE(updated.size(), 1);
}

void tst_RemoteDeviceApi::uploadsInFlightKeepTheirRequestCodes()
{
    loginAndWait();
    const int late = 1000 * testsupport::timeScale();
    // Only the upload whose body names TZP10001 is held back.
    service->delayFor = [late](const HubConfigServer::Logged& logged) {
        return logged.body.contains("TZP10001") ? late : 0;
    };
    // The queued faults are used in the order the uploads reach the service: the first is
    // accepted, the second refused.
    service->nextFaults[Operation::Upload] = {Fault::None, Fault::Refuse};
    QSignalSpy updated(api.get(), &RemoteDeviceAPI::configurationUpdated);
    api->uploadConfiguration("HUB00001", "TZP10001", "A", 11);
    // Waiting until the first upload is logged makes sure it takes the first queued fault before
    // the second is sent.
    QTRY_COMPARE_WITH_TIMEOUT(service->log.size(), 1, timeout());
    api->uploadConfiguration("HUB00002", "KLV10001", "B", 22);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 2, timeout());
    // The second upload, refused, is answered first.
    QCOMPARE(updated.at(0), (QList<QVariant>{false, 22}));
    QCOMPARE(updated.at(1), (QList<QVariant>{true, 11}));
}

void tst_RemoteDeviceApi::logoutForgetsCredentialsAndRequests()
{
    loginAndWait();
    // Both the refresh and the upload are held back 300 ms, so both are still on their way when
    // the logout comes.
    service->delaysMs.insert(Operation::List, 300);
    service->delaysMs.insert(Operation::Upload, 300);
    // Baseline for the server's count of held-back answers that have fallen due, since the count
    // is not reset between tests.
    const int dueBefore = server.lateResponsesDue;
    QSignalSpy lists(api.get(), &RemoteDeviceAPI::listReady);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    QSignalSpy updated(api.get(), &RemoteDeviceAPI::configurationUpdated);
    api->keepAlive();
    api->uploadConfiguration("HUB00001", "TZP10001", "A", 5);
    api->logout();
    QCOMPARE(api->loginState(), int(RemoteDeviceAPI::LoggedOut));
    QCOMPARE(api->request(), int(RemoteDeviceAPI::Idle));
    QVERIFY(api->username().isEmpty());
    // The upload on its way is reported failed at once; its answer and the
    // refresh's are not read.
    QCOMPARE(updated.size(), 1);
    // The upload's own request code 5 is reported with false at the moment of the logout.
    QCOMPARE(updated.first(), (QList<QVariant>{false, 5}));
    QTRY_COMPARE_WITH_TIMEOUT(service->log.size(), 2, timeout());
    // Both answers fall due (sent, or not when the client has closed its
    // links). A request after the logout travels the whole way to the server
    // and back after that, so whatever of the two reached the client was
    // read (or not) before its answer is.
    QTRY_COMPARE_WITH_TIMEOUT(server.lateResponsesDue, dueBefore + 2, timeout());
    QSignalSpy instruments(api.get(), &RemoteDeviceAPI::instrumentReady);
    api->getInstrument("TZP10001");
    // A request after the logout still reaches the server, but as the checks below show, it
    // carries no user and is not authorized, and no instrument is emitted.
    QTRY_COMPARE_WITH_TIMEOUT(service->log.size(), 3, timeout());
    QTRY_COMPARE_WITH_TIMEOUT(api->request(), int(RemoteDeviceAPI::Idle), timeout());
    QCOMPARE(lists.size(), 0);
    QCOMPARE(updated.size(), 1);
    // The only state change is the logout's 5 (LoggedOut); the late answers change nothing.
    QCOMPARE(intsOf(states), QList<int>{5});
    // It names no account.
    QVERIFY(service->log.last().user.isEmpty());
    QVERIFY(!service->log.last().authorized);
    QCOMPARE(instruments.size(), 0);
}

void tst_RemoteDeviceApi::uploadAfterLogoutSendsNothing()
{
    loginAndWait();
    api->logout();
    QSignalSpy updated(api.get(), &RemoteDeviceAPI::configurationUpdated);
    api->uploadConfiguration("HUB00001", "TZP10001", "A", 9);
    // An upload while logged out is reported failed, though not inside the call itself; the report
    // comes later from the event loop.
    QCOMPARE(updated.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(updated.first(), (QList<QVariant>{false, 9}));
    QTest::qWait(100);
    QVERIFY(service->log.isEmpty());
    QVERIFY(service->uploads.isEmpty());
}

void tst_RemoteDeviceApi::untiedBodyOnlyTakesAnExtract()
{
    QSignalSpy lists(api.get(), &RemoteDeviceAPI::listReady);
    QSignalSpy instruments(api.get(), &RemoteDeviceAPI::instrumentReady);
    QSignalSpy extracts(api.get(), &RemoteDeviceAPI::forceExtractSuccessChanged);
    QSignalSpy states(api.get(), &RemoteDeviceAPI::loginStateChanged);
    // Bodies that arrive with no request waiting: a list, a refusal, unreadable text and an empty
    // object are all ignored without any signal.
    api->handle_packetAvailable(R"({"success":true,"message":"INSTRUMENTS","data":{"hubs":[]}})");
    api->handle_packetAvailable(R"({"success":false})");
    api->handle_packetAvailable("not json");
    api->handle_packetAvailable("{}");
    QCOMPARE(lists.size() + instruments.size() + extracts.size() + states.size(), 0);
    // Only an EXTRACT body is taken; the serials come from its data, and as shown next they read
    // empty when data is missing.
    api->handle_packetAvailable(R"({"success":true,"message":"EXTRACT","data":{"parentHubSerialNumber":"H",)"
                                R"("instrumentSerialNumber":"I"}})");
    QCOMPARE(extracts.size(), 1);
    QCOMPARE(extracts.first(), (QList<QVariant>{"H", "I", true}));
    api->handle_packetAvailable(R"({"success":true,"message":"EXTRACT"})");
    QCOMPARE(extracts.size(), 2);
    QCOMPARE(extracts.last(), (QList<QVariant>{"", "", true}));
    api->handle_apiError();
    QCOMPARE(intsOf(states), QList<int>{6});
    // A second API error while already in state 6 emits nothing more.
    api->handle_apiError();
    QCOMPARE(states.size(), 1);
}

void tst_RemoteDeviceApi::downloadActiveSignalsOnlyChanges()
{
    QSignalSpy active(api.get(), &RemoteDeviceAPI::downloadActiveChanged);
    // The first call changes nothing, because downloads start inactive; only the two real changes
    // emit, first true and then false.
    api->setDownloadActive(false);
    api->setDownloadActive(true);
    api->setDownloadActive(true);
    api->setDownloadActive(false);
    QCOMPARE(active.size(), 2);
    QVERIFY(active.at(0).first().toBool());
    QVERIFY(!active.at(1).first().toBool());
    QVERIFY(!api->downloadActive());
}

QTEST_GUILESS_MAIN(tst_RemoteDeviceApi)
#include "tst_remotedeviceapi.moc"

// The settings store in step with the views web API, against a small HTTPS
// server on 127.0.0.1 with a certificate authority made for the run.
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevviewblob.h"
#include "DataView/TevSettings/viewsapirequest.h"
#include "Helper/globals.h"
#include "Helper/stringcipher.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "testsupport.h"
#include "viewsserver.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <memory>

// Qt test class whose private slots QtTest runs in turn. The certificates and the HTTPS server
// last the whole run. The fake views server is also made once but emptied before each test, and
// init builds a new ViewsApiRequest for every test. A test that needs the settings store creates
// it with startStore, and cleanup destroys it.
class tst_ViewsApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestsCarryTheAccountAndTheirQuery();
    void uploadPayloadLayout();
    void damagedPayloads_data();
    void damagedPayloads();
    void viewNewerOnTheServerIsFetched();
    void viewNewerLocallyIsUploaded();
    void equalDatesChangeNothing();
    void uploadsOnlyForAdminLevel3();
    void unknownServerViewGetsTheNextFreeKey();
    void oneFetchInFlightAtATime();
    void newLocalViewGetsItsServerIdFromTheUpload();
    void removedViewIsDeletedOnTheServer();
    void viewsListIsAskedOncePerLogin();

    void replyThatIsNotJsonIsIgnored();
    void unansweredFetchDoesNotStopLaterFetches();
    void refusedConnectionAndWrongPassword();
    void lateAnswerAfterGivingUpIsStillTaken();
    void answerTwiceStoresOnce();
    void damagedViewFromTheServerKeepsTheLocalCopy();
    void serverTextNeverNamesAFile();
    void withoutAHostTheStoreWorksOnFiles();
    void oversizedRepliesAreCutOff_data();
    void oversizedRepliesAreCutOff();

private:
    // Tests that wait for the store to give up pass a short wait; the others
    // keep a long one, so that a slow machine cannot make it give up early.
    void startStore(int requestTimeoutMs = 20000);
    // Level 3 is the default because, as uploadsOnlyForAdminLevel3 and
    // removedViewIsDeletedOnTheServer show, only that level sends uploads and deletes to the
    // server.
    void login(int adminLevel = 3);
    // A local entry as the settings object of a server view puts it.
    void putLocal(const QString& key, const QString& serverId, const QDateTime& date, const QByteArray& blob);
    // Writes straight into the fake server's map, so no request appears in its log. The payload is
    // built with the same buildViewPayload the store uses for uploads.
    void putOnServer(const QString& id, const QDateTime& date, const QByteArray& blob, const QString& key = "srv");
    QByteArray storedBlob(const QString& key);
    // Works only because getSettings writes the stored server id back into the identity it is
    // given; the blob it reads is thrown away.
    QString storedServerId(const QString& key);
    // Positive signs, instead of a wait, that nothing more happens. A request
    // sent now through the web client is answered: what the store had handed
    // to the client before has reached the server.
    bool laterRequestAnswered();
    // The store logs in again and has its views list answered: its worker has
    // gone round since, and has sent and written what it would.
    bool storeWentRound(int adminLevel);
    static QString folder() { return dataSubFolder("DataView"); }
    // Base unit for waits, scaled for slow machines: at scale 1 it is 400 ms, the api's transfer
    // timeout is 800 ms and the helper waits are 4000 ms.
    int timeout() const { return 400 * testsupport::timeScale(); }

    TestCertificates certificates;
    TestHttpsServer server;
    // Held by pointer so that init can reset its maps and counters without restarting the HTTPS
    // server it is attached to.
    std::unique_ptr<ViewsServer> views;
    std::unique_ptr<ViewsApiRequest> api;
    // Holds the raw pointer from api.get(), so it must be destroyed before api; cleanup keeps that
    // order.
    std::unique_ptr<TevSettingsManager> store;
};

namespace {

// One key serves both to encrypt the password in the expected header and to build each
// ViewsApiRequest, so the two agree.
const char* const kKey = "TestKey0123456789abc";
const char* const kUser = "anna";
const char* const kPassword = "s3cret pw";
// Passed at login and set as the name of local entries, so those entries belong to the logged-in
// account.
const QString kUserId = "7";
// Only their order matters: the store compares a local and a server date to choose between
// fetching, uploading or doing nothing.
const QDateTime older(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
const QDateTime newer(QDate(2024, 2, 1), QTime(10, 0), Qt::UTC);

// The exact Authorization header the fake server accepts. A request with any other password is
// logged as "refused".
QByteArray authorization()
{
    return "Basic " + (QString(kUser) + ":" + EncryptString(kPassword, kKey)).toUtf8().toBase64();
}

// The appended checksum is what lets the store accept the bytes as a view.
// damagedViewFromTheServerKeepsTheLocalCopy changes one byte to break it.
QByteArray viewBlob(const QByteArray& text)
{
    QByteArray blob = text;
    viewblob::appendChecksum(&blob);
    return blob;
}

// Prefixes a 4-byte big-endian length, the framing used for each text field in a view payload.
// Example: part("0003") gives 00 00 00 04 followed by "0003", 8 bytes in all.
QByteArray part(const QByteArray& bytes)
{
    char length[4];
    qToBigEndian<quint32>(quint32(bytes.size()), length);
    return QByteArray(length, 4) + bytes;
}

} // namespace

// Runs once before all tests. The CA file setting makes requests trust the certificate the test
// server presents.
void tst_ViewsApi::initTestCase()
{
    QString error;
    QVERIFY2(certificates.create(testsupport::testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(server.start(certificates));
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    views = std::make_unique<ViewsServer>(&server, authorization());
}

void tst_ViewsApi::init()
{
    // Each test starts with an empty data folder. Tests that check which keys exist, or how many
    // files there are, depend on this.
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    views->views.clear();
    views->log.clear();
    views->faults.clear();
    // The fake server numbers new views from here, which is why the first upload with server id
    // "-1" is expected to come back as "100".
    views->nextId = 100;
    server.setRefuseConnections(false);
    api = std::make_unique<ViewsApiRequest>(kKey, server.hostAndPort());
    api->setCredentials(kUser, kPassword);
    // Kept longer than the base wait, so that the store's own request timeout, not the transfer,
    // is what gives up in the short-wait tests.
    api->setTransferTimeout(2 * timeout());
}

void tst_ViewsApi::cleanup()
{
    // Store first, because it still points at the api.
    store.reset();
    api.reset();
}

// The store is not logged in yet, so nothing is sent until login is called.
void tst_ViewsApi::startStore(int requestTimeoutMs)
{
    store = std::make_unique<TevSettingsManager>();
    store->setRequestTimeout(requestTimeoutMs);
    store->setApi(api.get());
}

void tst_ViewsApi::login(int adminLevel)
{
    // Both calls are made, in this order, on each login. Each completed login makes the store ask
    // for the views list again.
    store->setLoggingIn();
    store->setLoggedIn(adminLevel, kUserId);
}

void tst_ViewsApi::putLocal(const QString& key, const QString& serverId, const QDateTime& date,
                            const QByteArray& blob)
{
    // The key together with the ".cview" suffix also names the file: key "0001" is stored as
    // folder() + "0001.cview".
    TevSettingsIdentity identity(key, ".cview");
    identity.setServerId(serverId);
    identity.setName(kUserId);
    identity.setDateModified(date);
    QVERIFY(store->putSettings(identity, blob));
}

void tst_ViewsApi::putOnServer(const QString& id, const QDateTime& date, const QByteArray& blob, const QString& key)
{
    TevSettingsIdentity identity(key, ".cview");
    identity.setServerId(id);
    identity.setDateModified(date);
    // The stored entry keeps the date and key apart from the payload. Tests read the key back as
    // views->views.value(id).key.
    views->views.insert(id, {date, buildViewPayload(identity, blob), key});
}

QByteArray tst_ViewsApi::storedBlob(const QString& key)
{
    TevSettingsIdentity identity(key, ".cview");
    QByteArray blob;
    // The return value is ignored, so a missing entry shows up as an empty blob.
    store->getSettings(identity, &blob);
    return blob;
}

QString tst_ViewsApi::storedServerId(const QString& key)
{
    TevSettingsIdentity identity(key, ".cview");
    QByteArray blob;
    store->getSettings(identity, &blob);
    return identity.getServerId();
}

bool tst_ViewsApi::laterRequestAnswered()
{
    QSignalSpy replies(api.get(), &ViewsApiRequest::readyRead);
    // Counting entries, rather than checking whether one is present, still works when an earlier
    // instruments request was already logged.
    const int before = views->log.count("instruments");
    api->getInstruments();
    // Both conditions are required. The log shows that the server got the request, and readyRead
    // shows that the answer came back through the same client after anything queued before it.
    return QTest::qWaitFor([&] { return views->log.count("instruments") > before && !replies.isEmpty(); },
                           10 * timeout());
}

bool tst_ViewsApi::storeWentRound(int adminLevel)
{
    // Same approach as laterRequestAnswered, but the proof is a new views-list request followed by
    // the store reporting its data as available again.
    const int lists = views->log.count("views");
    login(adminLevel);
    return QTest::qWaitFor([&] { return views->log.count("views") > lists && store->isDataAvailable(); },
                           10 * timeout());
}

void tst_ViewsApi::requestsCarryTheAccountAndTheirQuery()
{
    QSignalSpy replies(api.get(), &ViewsApiRequest::readyRead);
    // Five requests of different kinds. Each one leaves a single log entry, so the log size checks
    // that none was lost or repeated.
    api->getViews();
    api->getView("5");
    api->removeView("6");
    // Server id "-1" asks for a new view, so the fake server stores it under nextId, 100.
    api->updateView("payload", "-1", newer, "0003");
    api->getInstruments();
    QTRY_COMPARE(replies.size(), 5);
    QCOMPARE(views->log.size(), 5);
    QVERIFY(views->log.contains("instruments"));
    QVERIFY(views->log.contains("views"));
    QVERIFY(views->log.contains("view 5"));
    QVERIFY(views->log.contains("delete 6"));
    QVERIFY(views->log.contains("update 0003 -1"));
    QVERIFY(!views->log.contains("refused"));
    QVERIFY(server.requestedPaths.contains("/dv/v0-4/index.php/?object=instruments"));
    QVERIFY(server.requestedPaths.contains("/dv/v0-4/index.php/?object=view&id=5"));
    const ViewsServer::View stored = views->views.value("100");
    QCOMPARE(stored.payload, QByteArray("payload"));
    QCOMPARE(stored.dateModified, newer);
}

void tst_ViewsApi::uploadPayloadLayout()
{
    // No server id is set. The layout check below shows that such an identity is written as "-1".
    TevSettingsIdentity identity("0003", ".cview");
    identity.setDateModified(newer);
    const QByteArray blob = viewBlob("settings");
    const QByteArray payload = buildViewPayload(identity, blob);
    const QByteArray date = newer.toString(Qt::ISODate).toLatin1();
    // The layout is three length-prefixed fields (ISO date, key, server id) followed by the blob
    // compressed with qCompress at level 2.
    const QByteArray parts = part(date) + part("0003") + part("-1");
    QCOMPARE(payload.left(parts.size()), parts);
    QCOMPARE(payload.mid(parts.size()), qCompress(blob, 2));
    QByteArray read;
    QVERIFY(readViewPayload(payload, &read));
    QCOMPARE(read, blob);
}

void tst_ViewsApi::damagedPayloads_data()
{
    const QByteArray good = part("2024") + part("0001") + part("-1") + qCompress(viewBlob("x"), 2);
    QTest::addColumn<QByteArray>("payload");
    // Keeps only the 4-byte length header of part("2024") and follows it with a length of
    // 0xFFFFFFF0, far beyond the bytes that follow.
    QTest::newRow("length past the end") << part("2024").left(4) + QByteArray("\xFF\xFF\xFF\xF0", 4) + good;
    // The header announces 1 byte, but no byte follows it.
    QTest::newRow("too short for its lengths") << QByteArray("\x00\x00\x00\x01", 4);
    QTest::newRow("compressed part cut") << good.left(good.size() - 4);
    // qCompress starts its data with the expected uncompressed size, so these bytes claim
    // 0x7FFFFFFF bytes after three valid fields.
    QTest::newRow("claims 2 GB") << part("a") + part("b") + part("c") + QByteArray("\x7F\xFF\xFF\xFF\x78\x9C", 6);
    QTest::newRow("nothing") << QByteArray();
}

void tst_ViewsApi::damagedPayloads()
{
    QFETCH(QByteArray, payload);
    // Starts non-empty so the test can show that a failed read also clears the output.
    QByteArray blob("left");
    QVERIFY(!readViewPayload(payload, &blob));
    QVERIFY(blob.isEmpty());
}

void tst_ViewsApi::viewNewerOnTheServerIsFetched()
{
    startStore();
    // Local copy older than the server's: the store must fetch view 5 and overwrite key 0001. The
    // log shows this takes exactly one list request and one view request.
    putLocal("0001", "5", older, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    QSignalSpy changed(store.get(), &TevSettingsManager::settingsChanged);
    login();
    QTRY_COMPARE(storedBlob("0001"), viewBlob("server"));
    QTRY_COMPARE(testsupport::readFile(folder() + "0001.cview"), viewBlob("server"));
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), QString("0001"));
    QCOMPARE(views->log, (QStringList{"views", "view 5"}));
    QTRY_VERIFY(store->isDataAvailable());
    QVERIFY(store->isOnline("0001"));
}

void tst_ViewsApi::viewNewerLocallyIsUploaded()
{
    startStore();
    // Here the local copy is newer, so the store uploads under the known server id ("update 0001
    // 5") and fetches nothing.
    putLocal("0001", "5", newer, viewBlob("local"));
    putOnServer("5", older, viewBlob("server"));
    QSignalSpy changed(store.get(), &TevSettingsManager::settingsChanged);
    QSignalSpy replies(api.get(), &ViewsApiRequest::readyRead);
    login();
    QTRY_COMPARE(views->log, (QStringList{"views", "update 0001 5"}));
    QByteArray uploaded;
    QVERIFY(readViewPayload(views->views.value("5").payload, &uploaded));
    QCOMPARE(uploaded, viewBlob("local"));
    QCOMPARE(views->views.value("5").dateModified, newer);
    QTRY_VERIFY(store->isDataAvailable());
    // The server kept the id: once its answer to the upload is taken, nothing
    // has changed for the view.
    QTRY_VERIFY(std::any_of(replies.cbegin(), replies.cend(), [](const QList<QVariant>& reply) {
        // Matches the message text exactly as the server sends it in its reply to an update.
        return reply.first().toByteArray().contains("UDPATEVIEW");
    }));
    QCOMPARE(changed.size(), 0);
}

void tst_ViewsApi::equalDatesChangeNothing()
{
    startStore();
    putLocal("0001", "5", newer, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    login();
    QTRY_VERIFY(store->isDataAvailable());
    // With equal dates only the list is asked for. laterRequestAnswered then gives positive proof
    // that nothing else was queued.
    QTRY_COMPARE(views->log, QStringList{"views"});
    QVERIFY(laterRequestAnswered());
    QCOMPARE(views->log, (QStringList{"views", "instruments"}));
    QCOMPARE(storedBlob("0001"), viewBlob("local"));
}

void tst_ViewsApi::uploadsOnlyForAdminLevel3()
{
    startStore();
    putLocal("0001", "5", newer, viewBlob("local"));
    putOnServer("5", older, viewBlob("server"));
    login(2);
    QTRY_COMPARE(views->log, QStringList{"views"});
    QTRY_VERIFY(store->isDataAvailable());
    QVERIFY(laterRequestAnswered());
    QCOMPARE(views->log, (QStringList{"views", "instruments"}));
    // Server views stay as they are for this account, locally too.
    TevSettingsIdentity identity("0001", ".cview");
    // putSettings reports success at this level, yet the stored blob stays as it was.
    QVERIFY(store->putSettings(identity, viewBlob("edited")));
    QCOMPARE(storedBlob("0001"), viewBlob("local"));
}

void tst_ViewsApi::unknownServerViewGetsTheNextFreeKey()
{
    // Written before the store starts. Key 0002 is taken, 0001 is free, and the unknown server
    // view still gets 0003, the key after the highest one in use.
    QVERIFY(testsupport::writeFile(folder() + "0002.cview", viewBlob("mine")));
    startStore();
    putOnServer("9", newer, viewBlob("shared"));
    login();
    QTRY_COMPARE(testsupport::readFile(folder() + "0003.cview"), viewBlob("shared"));
    QCOMPARE(storedServerId("0003"), QString("9"));
    QCOMPARE(testsupport::readFile(folder() + "0002.cview"), viewBlob("mine"));
}

void tst_ViewsApi::oneFetchInFlightAtATime()
{
    startStore();
    putOnServer("21", newer, viewBlob("first"));
    putOnServer("22", newer, viewBlob("second"));
    views->faults.insert("view", ViewsServer::Fault::Late);
    // Each view answer is delayed by 200 ms at scale 1, long enough for a second fetch to overlap
    // if the store sent one.
    views->lateMs = timeout() / 2;
    QStringList seen;
    connect(api.get(), &ViewsApiRequest::readyRead, this, [&](const QByteArray& body) {
        // Records the log as it stands each time an answer arrives. Entry 0 is for the list; entry
        // 1 is for the first view.
        seen.append(views->log.join(","));
        Q_UNUSED(body);
    });
    login();
    QTRY_COMPARE(views->log.size(), 3);
    QTRY_COMPARE(seen.size(), 3);
    // When the first view's answer came, the second had not been asked for.
    QCOMPARE(seen.at(1).count("view "), 1);
    QTRY_VERIFY(store->isDataAvailable());
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 2);
}

void tst_ViewsApi::newLocalViewGetsItsServerIdFromTheUpload()
{
    startStore();
    login();
    QTRY_VERIFY(store->isDataAvailable());
    TevSettingsIdentity identity("0003", ".cview");
    identity.setName(kUserId);
    QVERIFY(store->putSettings(identity, viewBlob("v1")));
    // The first put happens before the view is online and sends nothing. After setOnline, the
    // second put uploads with "-1". The new id "100" from the reply is then stored, and the store
    // emits settingsChanged once.
    store->setOnline("0003", true);
    QSignalSpy changed(store.get(), &TevSettingsManager::settingsChanged);
    QVERIFY(store->putSettings(identity, viewBlob("v2")));
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), QString("0003"));
    QCOMPARE(views->log.last(), QString("update 0003 -1"));
    QCOMPARE(storedServerId("0003"), QString("100"));
    QCOMPARE(views->views.value("100").key, QString("0003"));
}

void tst_ViewsApi::removedViewIsDeletedOnTheServer()
{
    startStore();
    putLocal("0001", "5", newer, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    login(2);
    QTRY_VERIFY(store->isDataAvailable());
    TevSettingsIdentity identity("0001", ".cview");
    QVERIFY(store->removeSettings(identity));
    // At level 2 the removal stays local. The two checks below prove that the store went round and
    // its client was drained, and that still no delete was sent.
    QVERIFY(storeWentRound(2));
    QVERIFY(laterRequestAnswered());
    QVERIFY(!views->log.contains("delete 5"));
    QVERIFY(views->views.contains("5"));
    login(3);
    QTRY_VERIFY(store->isDataAvailable());
    // After logging in again at level 3, the same removal is sent to the server as "delete 5".
    QVERIFY(store->removeSettings(identity));
    QTRY_VERIFY(!views->views.contains("5"));
    QVERIFY(views->log.contains("delete 5"));
}

void tst_ViewsApi::viewsListIsAskedOncePerLogin()
{
    startStore();
    views->faults.insert("views", ViewsServer::Fault::Late);
    views->lateMs = timeout() / 2;
    login();
    // The second login comes while the delayed list answer is still pending, and it does not send
    // another list request.
    login();
    QTRY_VERIFY(store->isDataAvailable());
    QCOMPARE(views->log, QStringList{"views"});
    login();
    QTRY_COMPARE(views->log, (QStringList{"views", "views"}));
}

void tst_ViewsApi::replyThatIsNotJsonIsIgnored()
{
    // Short request timeout, since this test waits for the store to give up.
    startStore(timeout());
    putLocal("0001", "5", older, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    views->faults.insert("view", ViewsServer::Fault::NotJson);
    QSignalSpy available(store.get(), &TevSettingsManager::dataAvailableChanged);
    login();
    QTRY_COMPARE(views->log, (QStringList{"views", "view 5"}));
    // No answer the store can take: it gives up after its wait and goes on.
    QTRY_VERIFY(store->isDataAvailable());
    QCOMPARE(storedBlob("0001"), viewBlob("local"));
    // Replies fed straight into the client after the store has given up: JSON null, text that is
    // not JSON, a success field that is not boolean with empty data, and an update answer with no
    // success field. None of them may change the stored server id.
    api->readyRead("null");
    api->readyRead("NULL");
    api->readyRead(R"({"success":"yes","message":"GETVIEW","data":{}})");
    api->readyRead(R"({"message":"UDPATEVIEW","data":{"view_id":"8","local_key":"0001"}})");
    QCOMPARE(storedServerId("0001"), QString("5"));
}

void tst_ViewsApi::unansweredFetchDoesNotStopLaterFetches()
{
    startStore(timeout());
    putLocal("0001", "5", older, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    // The fetch is never answered, so the store gives up. The next login must still send a new
    // fetch for view 5 and take its answer.
    views->faults.insert("view", ViewsServer::Fault::NeverAnswer);
    login();
    QTRY_COMPARE(views->log, (QStringList{"views", "view 5"}));
    QTRY_VERIFY(store->isDataAvailable());
    QCOMPARE(storedBlob("0001"), viewBlob("local"));
    views->faults.clear();
    login();
    QTRY_COMPARE(storedBlob("0001"), viewBlob("server"));
    QCOMPARE(views->log, (QStringList{"views", "view 5", "views", "view 5"}));
}

void tst_ViewsApi::refusedConnectionAndWrongPassword()
{
    startStore(timeout());
    putOnServer("5", newer, viewBlob("server"));
    server.setRefuseConnections(true);
    QSignalSpy errors(api.get(), &ViewsApiRequest::apiNetworkError);
    login();
    // A refused connection raises at least one network error, and the store still becomes
    // available.
    QTRY_VERIFY(errors.size() >= 1);
    QTRY_VERIFY(store->isDataAvailable());
    server.setRefuseConnections(false);

    api->setCredentials(kUser, "wrong");
    login();
    // With the wrong password, the server logs "refused" in place of each of the store's requests,
    // and no file is written.
    QTRY_COMPARE(views->log, QStringList{"refused"});
    QTRY_VERIFY(store->isDataAvailable());
    QVERIFY(!QFile::exists(folder() + "0001.cview"));

    api->setCredentials(kUser, kPassword);
    login();
    // The folder is empty, so the first free key, 0001, receives the server view.
    QTRY_COMPARE(testsupport::readFile(folder() + "0001.cview"), viewBlob("server"));
}

void tst_ViewsApi::lateAnswerAfterGivingUpIsStillTaken()
{
    startStore(timeout());
    putLocal("0001", "5", older, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    views->faults.insert("view", ViewsServer::Fault::Late);
    // The answer comes after 1200 ms and the store waits only 400 ms, so the store gives up first.
    // The transfer timeout is raised to 2400 ms so that the client itself still waits for the
    // answer.
    views->lateMs = timeout() * 3;
    api->setTransferTimeout(6 * timeout());
    QByteArray whenGivenUp;
    connect(store.get(), &TevSettingsManager::dataAvailableChanged, this, [&](bool available) {
        // Takes one snapshot, the first time the store becomes available after view 5 was asked
        // for, which is when it has given up.
        if (available && whenGivenUp.isEmpty() && views->log.contains("view 5"))
            whenGivenUp = storedBlob("0001");
    });
    login();
    QTRY_VERIFY(!whenGivenUp.isEmpty());
    QCOMPARE(whenGivenUp, viewBlob("local"));
    QTRY_COMPARE(storedBlob("0001"), viewBlob("server"));
}

void tst_ViewsApi::answerTwiceStoresOnce()
{
    startStore();
    putLocal("0001", "9", older, viewBlob("local"));
    putOnServer("9", newer, viewBlob("shared"));
    QList<QByteArray> bodies;
    connect(api.get(), &ViewsApiRequest::readyRead, this, [&](const QByteArray& body) { bodies.append(body); });
    QSignalSpy changed(store.get(), &TevSettingsManager::settingsChanged);
    login();
    QTRY_COMPARE(bodies.size(), 2);
    QTRY_VERIFY(store->isDataAvailable());
    // Replays the list answer and then the view answer. The store must neither make a second file
    // nor emit a second change.
    api->readyRead(bodies.at(0));
    api->readyRead(bodies.at(1));
    QVERIFY(storeWentRound(3));
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"0001.cview"});
    QCOMPARE(changed.size(), 1);
}

void tst_ViewsApi::damagedViewFromTheServerKeepsTheLocalCopy()
{
    startStore(timeout());
    putLocal("0001", "5", older, viewBlob("local"));
    // Waits for the local file to exist so that the later check compares against bytes that were
    // really written.
    QTRY_COMPARE(testsupport::readFile(folder() + "0001.cview"), viewBlob("local"));
    QByteArray damaged = viewBlob("server");
    // One changed byte makes the checksum fail, so the server copy must be rejected even though it
    // is newer.
    damaged[1] = 'X';
    putOnServer("5", newer, damaged);
    login();
    QTRY_COMPARE(views->log, (QStringList{"views", "view 5"}));
    // Available again only after the answer was taken and the worker went
    // round: a file it would write is written by then.
    QTRY_VERIFY(store->isDataAvailable());
    QVERIFY(laterRequestAnswered());
    QCOMPARE(views->log, (QStringList{"views", "view 5", "instruments"}));
    QCOMPARE(storedBlob("0001"), viewBlob("local"));
    QCOMPARE(testsupport::readFile(folder() + "0001.cview"), viewBlob("local"));
}

void tst_ViewsApi::serverTextNeverNamesAFile()
{
    startStore();
    // The server id and the key both contain path parts. The view must still land under a key the
    // store chooses itself.
    putOnServer("../../escaped", newer, viewBlob("shared"), "../../escaped");
    login();
    QTRY_COMPARE(testsupport::readFile(folder() + "0001.cview"), viewBlob("shared"));
    // A forged update answer whose local key points outside the folder. No file may appear, either
    // in the folder or next to it.
    api->readyRead(R"({"success":true,"message":"UDPATEVIEW","data":{"view_id":"1","local_key":"../x"}})");
    QVERIFY(storeWentRound(3));
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"0001.cview"});
    QCOMPARE(QDir(folder() + "..").entryList({"*escaped*", "x*"}, QDir::Files), QStringList());
}

void tst_ViewsApi::withoutAHostTheStoreWorksOnFiles()
{
    // Without a host the request is not available. It becomes available once a host and a key are
    // set, and stops being available when the key is cleared.
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, QString());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, kKey);
    ViewsApiRequest unconfigured;
    QVERIFY(!unconfigured.isAvailable());
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, server.hostAndPort());
    QVERIFY(ViewsApiRequest().isAvailable());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, QString());
    QVERIFY(!ViewsApiRequest().isAvailable());

    store = std::make_unique<TevSettingsManager>();
    // With an api that is not available, the store still reads and writes local files. The only
    // request in the log is the one sent by laterRequestAnswered.
    store->setApi(&unconfigured);
    putLocal("0001", "5", older, viewBlob("local"));
    putOnServer("5", newer, viewBlob("server"));
    login();
    QTRY_VERIFY(store->isDataAvailable());
    QTRY_COMPARE(testsupport::readFile(folder() + "0001.cview"), viewBlob("local"));
    QVERIFY(laterRequestAnswered());
    QCOMPARE(views->log, QStringList{"instruments"});
    // Reset here because the store points at a request object that lives only until the end of
    // this function.
    store.reset();
}

void tst_ViewsApi::oversizedRepliesAreCutOff_data()
{
    QTest::addColumn<bool>("sendLength");
    // The data rows cover a reply that announces its length and one that is streamed without a
    // length.
    QTest::newRow("announced") << true;
    QTest::newRow("streamed without a length") << false;
}

// A reply is read only up to its limit: it is cut off as it passes it, long
// before the server stops sending or the transfer times out, and nothing
// of it is handed on.
void tst_ViewsApi::oversizedRepliesAreCutOff()
{
    QFETCH(bool, sendLength);
    TestHttpsServer::Response huge;
    // The body is 4 MiB over the reply limit.
    huge.body = QByteArray(int(DDAbstractApiRequest::MaximumReplyBytes) + (4 << 20), '[');
    huge.sendLength = sendLength;
    // The server stalls 1 MiB after the limit is passed. Only cutting the reply off at the limit
    // can then end the request before the 60 s transfer timeout, well within the 30 s wait below.
    huge.stallAfter = int(DDAbstractApiRequest::MaximumReplyBytes) + (1 << 20);
    TestHttpsServer hugeServer;
    QVERIFY(hugeServer.start(certificates));
    hugeServer.setHandler([&huge](const TestHttpsServer::Request&) { return huge; });
    ViewsApiRequest request(kKey, hugeServer.hostAndPort());
    request.setCredentials(kUser, kPassword);
    request.setTransferTimeout(60000 * testsupport::timeScale());
    QSignalSpy replies(&request, &ViewsApiRequest::readyRead);
    QSignalSpy errors(&request, &ViewsApiRequest::apiNetworkError);
    request.getInstruments();
    QVERIFY(replies.wait(30000 * testsupport::timeScale()));
    // The cut-off reply is handed on empty, together with exactly one network error.
    QCOMPARE(replies.first().first().toByteArray(), QByteArray());
    QCOMPARE(errors.size(), 1);
}

QTEST_MAIN(tst_ViewsApi)
#include "tst_viewsapi.moc"

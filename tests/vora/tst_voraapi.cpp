// The customer-account client against the account service of the tests on
// 127.0.0.1 (a certificate authority made for the run), the account records,
// the input rules and the time-zone list.
#include "Helper/stringcipher.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "testsupport.h"
#include "vora/voraapirequest.h"
#include "vora/voraobject.h"
#include "vora/voratimezones.h"
#include "voraserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The same key is given to EncryptString and to VoraServer, so the server can check the enciphered
// passwords the client sends.
const char* const kKey = "TestKey0123456789abc";
const QString kUser = "anna";
const QString kPassword = "orchard 4";

// Filled only while captureMessage is installed as the message handler in
// noAddressWithSecretsIsLogged.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    capturedMessages.append(text);
}

// A password whose enciphered form holds a "+", which a form-decoding
// server reads as a space unless it is percent-encoded.
QString passwordWithPlusInCipher()
{
    // Tries suffixes 0 to 999 and returns the first candidate whose cipher contains '+'. If none
    // does, it returns an empty string, which operationQueries_data rejects with QVERIFY.
    for (int i = 0; i < 1000; ++i) {
        const QString candidate = QStringLiteral("p+ss w&rd=%1").arg(i);
        if (EncryptString(candidate, kKey).contains('+'))
            return candidate;
    }
    return QString();
}

// Wraps data in the success/message/data envelope. The defaults, true and "ACCOUNT", are the only
// combination refusedRepliesKeepTheAccount shows being accepted.
QByteArray accountJson(const QJsonObject& data, bool success = true, const QString& message = "ACCOUNT")
{
    return QJsonDocument(QJsonObject{{"success", success}, {"message", message}, {"data", data}}).toJson();
}

// The admin level defaults to the string "3". Passing a number instead is how
// adminLevelAsNumberIsNoAdministrator shows that only the string form counts.
QJsonObject user(const QString& name, const QJsonValue& adminLevel = "3", const QString& lastLogin = "")
{
    return QJsonObject{{"username", name},   {"admin_level", adminLevel}, {"start", "2023-03-01 09:30:00"},
                       {"lastLogin", lastLogin}, {"email", name + "@example.org"}, {"acc_id", "KEY-" + name},
                       {"sqlid", "9"},        {"dataApiAccess", "1"}};
}

// The start time "2023-05-01 10:00:00" is expected back as 12:00 local Berlin summer time in
// accountParsesEveryRecord.
QJsonObject hub(const QString& serial, const QJsonArray& tables = QJsonArray())
{
    return QJsonObject{{"serial", serial},
                       {"key", "K" + serial},
                       {"start", "2023-05-01 10:00:00"},
                       {"timezone", "Europe/Berlin"},
                       {"tables", tables}};
}

} // namespace

// Registers the operation type so it can be a QTest data column.
Q_DECLARE_METATYPE(std::function<int(VoraApiRequest&)>)

class tst_VoraApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void operationQueries_data();
    void operationQueries();
    void resetPasswordSendsNoAuthorization();
    void storedCredentialsAuthorizeTheService();
    void oneOffCredentialsLeaveTheStoredOnes();
    void clearedCredentialsNameNoAccount();
    void noAddressWithSecretsIsLogged();
    void repliesAreTiedToTheirRequests();
    void droppedConnectionFailsThenRepliesEmpty();
    void withoutHostOrKeyNothingIsSent_data();
    void withoutHostOrKeyNothingIsSent();
    void hostComesFromTheSettings();

    void emailRule_data();
    void emailRule();
    void passwordRule_data();
    void passwordRule();

    void timezoneListOrderAndContent();

    void accountParsesEveryRecord();
    void adminLevelAsNumberIsNoAdministrator();
    void emptyHubListIsAValidAccount();
    void ownUserIsNotASubuser();
    void columnWithoutDisplayNameShowsItsName();
    void emptyLastLoginIsTheYear2000();
    void refusedRepliesKeepTheAccount_data();
    void refusedRepliesKeepTheAccount();
    void replyWithoutUserEmptiesTheAccount();
    void noUserAnswersDefaults();

private:
    int send(const std::function<int(VoraApiRequest&)>& operation, QByteArray* reply = nullptr);
    // Scaled like every wait in these tests, so slow machines can stretch all limits at once.
    int timeout() const { return 5000 * testsupport::timeScale(); }

    // The certificates, server and service are set up once in initTestCase. api is rebuilt by init
    // before each test.
    TestCertificates certificates;
    TestHttpsServer server;
    std::unique_ptr<VoraServer> service;
    std::unique_ptr<VoraApiRequest> api;
};

void tst_VoraApi::initTestCase()
{
    QString error;
    QVERIFY2(certificates.create(testsupport::testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(server.start(certificates));
    // Points the client at the certificate authority made for the run, so it accepts the test
    // server's certificate.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    service = std::make_unique<VoraServer>(&server, kKey);
}

// Runs before every test. It clears the service's accounts and log, accepts connections again
// after tests that refuse them, and builds a fresh client holding kUser's correct credentials.
void tst_VoraApi::init()
{
    service->reset();
    server.setRefuseConnections(false);
    service->addAccount("7", kUser, kPassword, "anna@example.org",
                        {VoraServer::Hub{"HUB00001", "KEY00001", "Europe/Berlin", QDateTime::currentDateTimeUtc()}});
    api = std::make_unique<VoraApiRequest>(kKey, server.hostAndPort());
    api->setCredentials(kUser, kPassword);
}

// Runs one operation and waits for its answer.
int tst_VoraApi::send(const std::function<int(VoraApiRequest&)>& operation, QByteArray* reply)
{
    // The spy exists before the operation starts. Replies carry the request number, the operation
    // and the body as arguments 0, 1 and 2.
    QSignalSpy replied(api.get(), &VoraApiRequest::replied);
    const int number = operation(*api);
    // wait() returns false when the reply came before it was called, so an empty spy is what
    // really means no reply. The result is -1 for no reply, -2 for a reply to another number, and
    // otherwise the request number.
    if (!replied.wait(timeout()) && replied.isEmpty())
        return -1;
    if (reply)
        *reply = replied.first().at(2).toByteArray();
    return replied.first().at(0).toInt() == number ? number : -2;
}

// Each row gives an operation, the HTTP method and object the service must log, and the decoded
// query items in order. The values hold '+', '&', '=' and spaces, so anything that is not
// percent-encoded arrives changed.
void tst_VoraApi::operationQueries_data()
{
    using Items = QList<QPair<QString, QString>>;
    QTest::addColumn<std::function<int(VoraApiRequest&)>>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("object");
    QTest::addColumn<Items>("items");

    // The password is chosen so its cipher contains '+'. A server that form-decodes an unencoded
    // query would turn that into a space and fail the comparison.
    const QString password = passwordWithPlusInCipher();
    QVERIFY(!password.isEmpty());
    const QString cipher = EncryptString(password, kKey);
    const QString email = "a+b&c=d@example.org";
    QTest::newRow("createAccount") << std::function<int(VoraApiRequest&)>([=](VoraApiRequest& a) {
        return a.createAccount("HUB+0002", "KEY 0002", email, "America/Port-au-Prince");
    }) << QByteArray("PUT") << "account"
                                   << Items{{"hub_serial", "HUB+0002"},
                                            {"hub_key", "KEY 0002"},
                                            {"email", email},
                                            {"timezone", "America/Port-au-Prince"}};
    QTest::newRow("updatePassword") << std::function<int(VoraApiRequest&)>(
        [=](VoraApiRequest& a) { return a.updatePassword(password); })
                                    << QByteArray("POST") << "password"
                                    << Items{{"username", kUser}, {"password", cipher}};
    QTest::newRow("updateEmail") << std::function<int(VoraApiRequest&)>(
        [=](VoraApiRequest& a) { return a.updateEmail(email); })
                                 << QByteArray("POST") << "email" << Items{{"username", kUser}, {"email", email}};
    QTest::newRow("getAccount") << std::function<int(VoraApiRequest&)>([](VoraApiRequest& a) { return a.getAccount(); })
                                << QByteArray("GET") << "account" << Items{};
    QTest::newRow("addHub") << std::function<int(VoraApiRequest&)>(
        [](VoraApiRequest& a) { return a.addHub("HUB00003", "K+Y=0&03", ""); })
                            << QByteArray("PUT") << "hub"
                            << Items{{"hub_serial", "HUB00003"}, {"hub_key", "K+Y=0&03"}, {"timezone", ""}};
    QTest::newRow("updateHub") << std::function<int(VoraApiRequest&)>(
        [](VoraApiRequest& a) { return a.updateHub("HUB00001", "KEY00001", "Atlantic/St_Helena"); })
                               << QByteArray("POST") << "hub"
                               << Items{{"hub_serial", "HUB00001"},
                                        {"hub_key", "KEY00001"},
                                        {"timezone", "Atlantic/St_Helena"}};
    QTest::newRow("removeHub") << std::function<int(VoraApiRequest&)>(
        [](VoraApiRequest& a) { return a.removeHub("HUB00001"); })
                               << QByteArray("DELETE") << "hub" << Items{{"hub_serial", "HUB00001"}};
    QTest::newRow("addUser") << std::function<int(VoraApiRequest&)>(
        [=](VoraApiRequest& a) { return a.addUser("bo b+1", password, email); })
                             << QByteArray("PUT") << "user"
                             << Items{{"username", "bo b+1"}, {"password", cipher}, {"email", email}};
    QTest::newRow("removeUser") << std::function<int(VoraApiRequest&)>(
        [](VoraApiRequest& a) { return a.removeUser("bo b+1"); })
                                << QByteArray("DELETE") << "user" << Items{{"username", "bo b+1"}};
    QTest::newRow("generateApiKey") << std::function<int(VoraApiRequest&)>(
        [](VoraApiRequest& a) { return a.generateApiKey(); }) << QByteArray("POST") << "apikey" << Items{};
    QTest::newRow("resetPassword") << std::function<int(VoraApiRequest&)>(
        [=](VoraApiRequest& a) { return a.resetPassword("anna+x", email); })
                                   << QByteArray("POST") << "reset_password"
                                   << Items{{"username", "anna+x"}, {"email", email}};
}

// Exactly one request must reach the service, with the method, object and items in the order the
// row lists them.
void tst_VoraApi::operationQueries()
{
    using Items = QList<QPair<QString, QString>>;
    QFETCH(std::function<int(VoraApiRequest&)>, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, object);
    QFETCH(Items, items);
    QVERIFY(send(operation) > 0);
    QCOMPARE(service->log.size(), 1);
    const VoraServer::Logged& request = service->log.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.object, object);
    QCOMPARE(request.items, items);
    // "object" always comes first.
    QVERIFY(request.rawQuery.startsWith("object=" + object));
}

// The password reset goes out without an Authorization header and with no user name. The next
// request carries the header again, so the reset leaves the stored credentials in place.
void tst_VoraApi::resetPasswordSendsNoAuthorization()
{
    QVERIFY(send([](VoraApiRequest& a) { return a.resetPassword(kUser, "anna@example.org"); }) > 0);
    QVERIFY(!server.requestHeads.last().contains("Authorization"));
    QVERIFY(service->log.last().user.isEmpty());
    QVERIFY(send([](VoraApiRequest& a) { return a.getAccount(); }) > 0);
    QVERIFY(server.requestHeads.last().contains("Authorization"));
}

// The first request uses the correct stored password and is authorized. After the stored password
// is changed, the service still answers, but with success false.
void tst_VoraApi::storedCredentialsAuthorizeTheService()
{
    QByteArray reply;
    QVERIFY(send([](VoraApiRequest& a) { return a.getAccount(); }, &reply) > 0);
    QVERIFY(service->log.last().authorized);
    QVERIFY(reply.contains("\"ACCOUNT\""));
    api->setCredentials(kUser, "wrong");
    QVERIFY(send([](VoraApiRequest& a) { return a.getAccount(); }, &reply) > 0);
    QVERIFY(!service->log.last().authorized);
    QVERIFY(reply.contains("\"success\":false"));
}

// Credentials passed to a single call override wrong stored ones for that call only.
void tst_VoraApi::oneOffCredentialsLeaveTheStoredOnes()
{
    service->addSubuser("7", "bob", "bobspass", "bob@example.org");
    api->setCredentials(kUser, "typed wrongly");
    QVERIFY(send([](VoraApiRequest& a) { return a.removeUser("bob", kUser, kPassword); }) > 0);
    QCOMPARE(service->log.last().user, kUser);
    QVERIFY(service->log.last().authorized);
    QVERIFY(!service->users.contains("bob"));
    // The stored (wrong) credentials are still the ones of later requests.
    QVERIFY(send([](VoraApiRequest& a) { return a.getAccount(); }) > 0);
    QVERIFY(!service->log.last().authorized);

    // Here the stored credentials are right but the old password given to updatePassword is not.
    // The request is unauthorized, the stored cipher stays the old one, and later requests still
    // succeed.
    api->setCredentials(kUser, kPassword);
    QVERIFY(send([](VoraApiRequest& a) { return a.updatePassword("new secret", "not the password"); }) > 0);
    QVERIFY(!service->log.last().authorized);
    QCOMPARE(service->users.value(kUser).cipher, EncryptString(kPassword, kKey));
    QVERIFY(send([](VoraApiRequest& a) { return a.getAccount(); }) > 0);
    QVERIFY(service->log.last().authorized);
}

// After clearing, requests are still sent and answered, but they name no user and are not
// authorized.
void tst_VoraApi::clearedCredentialsNameNoAccount()
{
    api->clearCredentials();
    QVERIFY(api->getUsername().isEmpty());
    QVERIFY(send([](VoraApiRequest& a) { return a.getAccount(); }) > 0);
    QVERIFY(!service->log.last().authorized);
    QVERIFY(service->log.last().user.isEmpty());
}

// Each operation here carries a password, an email or a hub key. The last one meets a refused
// connection so the error path logs too.
void tst_VoraApi::noAddressWithSecretsIsLogged()
{
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const QString password = "Sesame-77";
    const QString email = "secret.mail@example.org";
    send([=](VoraApiRequest& a) { return a.addUser("carl", password, email); });
    send([](VoraApiRequest& a) { return a.addHub("HUB00009", "PRIVKEY9", ""); });
    send([=](VoraApiRequest& a) { return a.resetPassword(kUser, email); });
    send([=](VoraApiRequest& a) { return a.updatePassword(password); });
    server.setRefuseConnections(true);
    send([](VoraApiRequest& a) { return a.updateHub("HUB00009", "PRIVKEY9", ""); });
    // The previous handler is restored before the checks, so a failing QVERIFY cannot leave the
    // capture installed.
    qInstallMessageHandler(previous);
    const QString all = capturedMessages.join('\n');
    QVERIFY2(!capturedMessages.isEmpty(), "the reset logs its address");
    // The list also covers the enciphered and percent-encoded forms, and "object=", which appears
    // in any logged query string.
    for (const QString& secret : {password, email, QString("PRIVKEY9"), EncryptString(password, kKey),
                                  QString::fromLatin1(QUrl::toPercentEncoding(email)), QString("object=")})
        QVERIFY2(!all.contains(secret), qPrintable(secret + " in\n" + all));
}

// The account reply is delayed 600 ms so the later generateApiKey answers first. Each reply must
// still carry the number and operation of its own request.
void tst_VoraApi::repliesAreTiedToTheirRequests()
{
    service->delaysMs.insert("account", 600);
    QSignalSpy replied(api.get(), &VoraApiRequest::replied);
    const int slow = api->getAccount();
    const int fast = api->generateApiKey();
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 2, timeout());
    QCOMPARE(replied.at(0).at(0).toInt(), fast);
    QCOMPARE(replied.at(0).at(1).value<VoraApiRequest::Operation>(), VoraApiRequest::GenerateApiKey);
    QVERIFY(replied.at(0).at(2).toByteArray().contains("APIKEY"));
    QCOMPARE(replied.at(1).at(0).toInt(), slow);
    QCOMPARE(replied.at(1).at(1).value<VoraApiRequest::Operation>(), VoraApiRequest::GetAccount);
    QVERIFY(replied.at(1).at(2).toByteArray().contains("ACCOUNT"));
}

// A refused connection emits failed and apiNetworkError once each, and still emits replied with an
// empty body, so callers waiting on replied are not left hanging.
void tst_VoraApi::droppedConnectionFailsThenRepliesEmpty()
{
    server.setRefuseConnections(true);
    QSignalSpy failed(api.get(), &VoraApiRequest::failed);
    QSignalSpy replied(api.get(), &VoraApiRequest::replied);
    QSignalSpy networkError(api.get(), &DDAbstractApiRequest::apiNetworkError);
    const int number = api->getAccount();
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 1, timeout());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), number);
    QCOMPARE(networkError.size(), 1);
    QVERIFY(replied.first().at(2).toByteArray().isEmpty());
}

void tst_VoraApi::withoutHostOrKeyNothingIsSent_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("withHost");
    QTest::newRow("no key") << QString() << true;
    QTest::newRow("no host") << QString(kKey) << false;
}

// Without a key or a host the client reports itself unavailable and sends nothing. It still emits
// failed and an empty reply for the number it returned.
void tst_VoraApi::withoutHostOrKeyNothingIsSent()
{
    QFETCH(QString, key);
    QFETCH(bool, withHost);
    VoraApiRequest unconfigured(key, withHost ? server.hostAndPort() : QString());
    QVERIFY(!unconfigured.isAvailable());
    QSignalSpy failed(&unconfigured, &VoraApiRequest::failed);
    QSignalSpy replied(&unconfigured, &VoraApiRequest::replied);
    const int number = unconfigured.getAccount();
    // The answer comes later, so the caller knows its number first.
    QVERIFY(replied.isEmpty());
    QTRY_COMPARE(replied.size(), 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(replied.first().at(0).toInt(), number);
    QVERIFY(replied.first().at(2).toByteArray().isEmpty());
    QVERIFY(service->log.isEmpty());
    QVERIFY(VoraApiRequest::notConfiguredText().contains(VoraApiRequest::HOST_SETTING));
}

// The default constructor takes its host and key from the general settings. Both are cleared at
// the end so later clients do not pick them up.
void tst_VoraApi::hostComesFromTheSettings()
{
    setGeneralSetting(VoraApiRequest::HOST_SETTING, QString());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, kKey);
    QVERIFY(!VoraApiRequest().isAvailable());
    setGeneralSetting(VoraApiRequest::HOST_SETTING, server.hostAndPort());
    VoraApiRequest configured;
    QVERIFY(configured.isAvailable());
    configured.setCredentials(kUser, kPassword);
    QSignalSpy replied(&configured, &VoraApiRequest::replied);
    configured.getAccount();
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 1, timeout());
    QVERIFY(service->log.last().authorized);
    setGeneralSetting(VoraApiRequest::HOST_SETTING, QString());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, QString());
}

// The top-level label must be 2 to 4 letters, and the whole text must match, with nothing before
// or after the address.
void tst_VoraApi::emailRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "anna@example.org" << true;
    QTest::newRow("upper case") << "ANNA@EXAMPLE.ORG" << true;
    QTest::newRow("dots underscores percent plus minus") << "a.b_c%d+e-f@mail.example.co" << true;
    QTest::newRow("two-letter label") << "a@b.de" << true;
    QTest::newRow("four-letter label") << "a@b.info" << true;
    QTest::newRow("one-letter label") << "a@b.c" << false;
    QTest::newRow("five-letter label") << "a@b.email" << false;
    QTest::newRow("space") << "an na@example.org" << false;
    QTest::newRow("no at") << "anna.example.org" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("text before") << "mail anna@example.org" << false;
    QTest::newRow("text after") << "anna@example.org now" << false;
    QTest::newRow("domain without dot") << "anna@example" << false;
}

void tst_VoraApi::emailRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(IsValidEmailAddress(text), valid);
}

// A mismatch is reported before length, so "abc"/"abd" gets the match message. A valid pair leaves
// the message string untouched.
void tst_VoraApi::passwordRule_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    QTest::newRow("differ, both short") << "abc" << "abd" << false << "Passwords must match.";
    QTest::newRow("differ, both long") << "abcdefg" << "abcdefh" << false << "Passwords must match.";
    QTest::newRow("five equal") << "abcde" << "abcde" << false << "Password must be at least 6 characters long.";
    QTest::newRow("six equal") << "abcdef" << "abcdef" << true << "unchanged";
    QTest::newRow("both empty") << "" << "" << false << "Password must be at least 6 characters long.";
}

void tst_VoraApi::passwordRule()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QString told = "unchanged";
    QCOMPARE(IsValidPassword(password, confirmation, told), valid);
    QCOMPARE(told, message);
}

// The list has 422 entries: an empty first entry and 421 distinct names.
void tst_VoraApi::timezoneListOrderAndContent()
{
    const QStringList zones = voraTimezoneList();
    QCOMPARE(zones.size(), 422);
    QVERIFY(zones.first().isEmpty());
    const QStringList names = zones.mid(1);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 421);
    // Starts at 2 so the empty first entry is never compared.
    for (int i = 2; i < zones.size(); ++i) {
        // Copies, because replace() changes the string it is called on.
        QString before = zones.at(i - 1);
        QString after = zones.at(i);
        // Underscores compare as spaces. "Port_of_Spain" becomes "Port of Spain", and space (0x20)
        // sorts before '-' (0x2D), so it comes just before "Port-au-Prince". The same rule puts
        // "Fort_Nelson" before "Fortaleza".
        QVERIFY2(before.replace('_', ' ') < after.replace('_', ' '), qPrintable(zones.at(i - 1) + " " + zones.at(i)));
    }
    QCOMPARE(zones.indexOf("America/Port-au-Prince"), zones.indexOf("America/Port_of_Spain") + 1);
    QVERIFY(zones.indexOf("America/Fort_Nelson") < zones.indexOf("America/Fortaleza"));
    QVERIFY(zones.indexOf("Atlantic/St_Helena") < zones.indexOf("Atlantic/Stanley"));
    for (const char* kept : {"America/Godthab", "Australia/Currie", "Pacific/Johnston", "Africa/Abidjan",
                             "America/Argentina/Buenos_Aires", "Pacific/Wallis"})
        QVERIFY2(zones.contains(kept), kept);
    QCOMPARE(zones.last(), QString("Pacific/Wallis"));
}

// Non-object entries in hubs, subusers and tables are skipped, while a non-object column is kept
// as an empty column. Times are read as UTC and compared in Berlin local time, for example
// 2024-01-01 00:00 becomes 01:00 in winter. An empty maxDate becomes 2000-01-01.
void tst_VoraApi::accountParsesEveryRecord()
{
    const QJsonArray columns{QJsonObject{{"tableName", "t1"}, {"columnName", "v1"}, {"displayName", "Temperature"}},
                             QJsonObject{{"tableName", "t1"}, {"columnName", "v2"}}, QJsonValue("not an object")};
    const QJsonObject table{{"tableName", "t1"}, {"serial", "SFM1"}, {"name", "Block 4"}, {"comment", "North"},
                            {"columns", columns}, {"minDate", "2024-01-01 00:00:00"}, {"maxDate", ""}};
    const QJsonObject data{{"set_id", "7"},
                           {"user", user("anna")},
                           {"subusers", QJsonArray{user("bob", "1", "2024-02-03 04:05:06"), QJsonObject()}},
                           {"hubs", QJsonArray{hub("HUB00001", QJsonArray{QJsonObject(), table}), QJsonObject(),
                                               hub("HUB00002")}}};
    VoraObject account;
    QVERIFY(account.parseAccount(accountJson(data)));
    QVERIFY(account.lastUpdated.isValid());
    QCOMPARE(account.set_id, QString("7"));
    QVERIFY(account.isAdmin());
    QCOMPARE(account.getUsername(), QString("anna"));
    QCOMPARE(account.getEmail(), QString("anna@example.org"));
    QCOMPARE(account.getAccId(), QString("KEY-anna"));
    QVERIFY(account.hasDataApiAccess());
    QCOMPARE(account.hubs.size(), 2);
    QCOMPARE(account.hubs.at(1).serial, QString("HUB00002"));
    QCOMPARE(account.hubs.at(0).key, QString("KHUB00001"));
    QCOMPARE(account.hubs.at(0).timezone, QString("Europe/Berlin"));
    QCOMPARE(account.hubs.at(0).start, QDateTime(QDate(2023, 5, 1), QTime(12, 0)));
    QCOMPARE(account.hubs.at(0).tables.size(), 1);
    const VoraTable& parsed = account.hubs.at(0).tables.first();
    QCOMPARE(parsed.name, QString("Block 4"));
    QCOMPARE(parsed.columns.size(), 3);
    QCOMPARE(parsed.columns.at(2).columnName, QString());
    QCOMPARE(parsed.columns.at(2).displayName, QString());
    QCOMPARE(parsed.minDate, QDateTime(QDate(2024, 1, 1), QTime(1, 0)));
    QCOMPARE(parsed.maxDate, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QCOMPARE(account.subusers.size(), 1);
    QCOMPARE(account.subusers.first().admin_level, 1);
    QCOMPARE(account.subusers.first().lastLogin, QDateTime(QDate(2024, 2, 3), QTime(5, 5, 6)));
    QCOMPARE(account.getHubs().size(), 2);
    QCOMPARE(account.getSubusers().size(), 1);
}

// A numeric admin_level reads as 0 and a numeric dataApiAccess as no access. Only the string forms
// count.
void tst_VoraApi::adminLevelAsNumberIsNoAdministrator()
{
    VoraObject account;
    QJsonObject own = user("anna", 3);
    own.insert("dataApiAccess", 1);
    QVERIFY(account.parseAccount(accountJson({{"user", own}, {"hubs", QJsonArray{hub("HUB00001")}}})));
    QCOMPARE(account.user->admin_level, 0);
    QVERIFY(!account.isAdmin());
    QVERIFY(!account.hasDataApiAccess());
}

// A reply with an empty hub list still parses and keeps the user. getHubs() returned a separate
// list, so the earlier result keeps its one hub.
void tst_VoraApi::emptyHubListIsAValidAccount()
{
    VoraObject account;
    QVERIFY(account.parseAccount(
        accountJson({{"user", user("anna")}, {"hubs", QJsonArray{hub("HUB00001")}}, {"subusers", QJsonArray()}})));
    QList<VoraHub> handedOut = account.getHubs();
    QVERIFY(account.parseAccount(accountJson({{"user", user("anna")}, {"hubs", QJsonArray()}})));
    QVERIFY(account.hubs.isEmpty());
    QCOMPARE(account.getUsername(), QString("anna"));
    QVERIFY(account.isAdmin());
    // Lists handed out before are copies, untouched by the new reply.
    QCOMPARE(handedOut.size(), 1);
    QCOMPARE(handedOut.first().serial, QString("HUB00001"));
}

// Only an exact match of the own user name is dropped, so "Anna", which differs in case, stays a
// subuser.
void tst_VoraApi::ownUserIsNotASubuser()
{
    VoraObject account;
    QVERIFY(account.parseAccount(accountJson(
        {{"user", user("anna")},
         {"hubs", QJsonArray()},
         {"subusers", QJsonArray{user("anna", "3"), user("Anna", "1"), user("bob", "1")}}})));
    QCOMPARE(account.subusers.size(), 2);
    QCOMPARE(account.subusers.at(0).username, QString("Anna"));
    QCOMPARE(account.subusers.at(1).username, QString("bob"));
}

// A display name that is missing or not a string falls back to the column name.
void tst_VoraApi::columnWithoutDisplayNameShowsItsName()
{
    VoraObject account;
    const QJsonArray columns{QJsonObject{{"tableName", "t"}, {"columnName", "v7"}},
                             QJsonObject{{"tableName", "t"}, {"columnName", "v8"}, {"displayName", 8}}};
    const QJsonObject table{{"tableName", "t"}, {"columns", columns}};
    QVERIFY(account.parseAccount(accountJson({{"user", user("anna")}, {"hubs", QJsonArray{hub("H", {table})}}})));
    const VoraTable& parsed = account.hubs.first().tables.first();
    QCOMPARE(parsed.columns.at(0).displayName, QString("v7"));
    QCOMPARE(parsed.columns.at(1).displayName, QString("v8"));
}

void tst_VoraApi::emptyLastLoginIsTheYear2000()
{
    // Every local-time expectation in this file assumes Berlin time, so the test stops here if TZ
    // is anything else.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    VoraObject account;
    QVERIFY(account.parseAccount(accountJson({{"user", user("anna", "3", "")}, {"hubs", QJsonArray()}})));
    QCOMPARE(account.getLastLogin(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
    // 09:30 UTC in March is 10:30 Berlin winter time.
    QCOMPARE(account.user->start, QDateTime(QDate(2023, 3, 1), QTime(10, 30)));
    // Summer time: the UTC instant two hours ahead of it.
    QVERIFY(account.parseAccount(
        accountJson({{"user", user("anna", "3", "2020-06-01 12:00:00")}, {"hubs", QJsonArray()}})));
    QCOMPARE(account.getLastLogin(), QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC));
    QCOMPARE(account.getLastLogin().time(), QTime(14, 0));
}

// Rows cover text that is not JSON, nothing, an empty object, success false, a message other than
// "ACCOUNT", and success sent as a string.
void tst_VoraApi::refusedRepliesKeepTheAccount_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("not JSON") << QByteArray("<html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("refused") << accountJson({{"user", user("eve")}, {"hubs", QJsonArray()}}, false);
    QTest::newRow("other message") << accountJson({{"user", user("eve")}, {"hubs", QJsonArray()}}, true, "TABLES");
    QTest::newRow("success not a boolean")
        << QJsonDocument(QJsonObject{{"success", "true"}, {"message", "ACCOUNT"}, {"data", QJsonObject{{"user", user("eve")}}}})
               .toJson();
}

// Each refused reply makes parseAccount return false and keeps the earlier user, hubs and
// lastUpdated unchanged.
void tst_VoraApi::refusedRepliesKeepTheAccount()
{
    QFETCH(QByteArray, reply);
    VoraObject account;
    QVERIFY(account.parseAccount(accountJson({{"user", user("anna")}, {"hubs", QJsonArray{hub("HUB00001")}}})));
    const QDateTime updated = account.lastUpdated;
    QVERIFY(!account.parseAccount(reply));
    QCOMPARE(account.getUsername(), QString("anna"));
    QCOMPARE(account.hubs.size(), 1);
    QCOMPARE(account.lastUpdated, updated);
}

// Unlike the refused replies, a valid envelope without a user returns false and empties the whole
// account.
void tst_VoraApi::replyWithoutUserEmptiesTheAccount()
{
    VoraObject account;
    QVERIFY(account.parseAccount(accountJson({{"user", user("anna")}, {"hubs", QJsonArray{hub("HUB00001")}}})));
    QVERIFY(!account.parseAccount(accountJson({{"hubs", QJsonArray{hub("HUB00002")}}})));
    QVERIFY(!account.user);
    QVERIFY(account.hubs.isEmpty());
    QVERIFY(account.subusers.isEmpty());
}

// With no user parsed, the getters return defaults, the last login is 2000-01-01, and setEmail has
// no effect.
void tst_VoraApi::noUserAnswersDefaults()
{
    VoraObject account;
    QVERIFY(!account.isAdmin());
    QVERIFY(account.getUsername().isEmpty());
    QVERIFY(!account.hasDataApiAccess());
    QCOMPARE(account.getLastLogin(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    account.setEmail("x@example.org");
    QVERIFY(account.getEmail().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VoraApi)
#include "tst_voraapi.moc"

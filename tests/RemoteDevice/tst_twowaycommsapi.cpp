// The hub-configuration client against the service of the tests on
// 127.0.0.1 (a certificate authority made for the run): the four requests,
// their queries and authorization, the byte strings of uploads, answers tied
// to their requests in any order, failures on the link and on TLS.
#include "Helper/stringcipher.h"
#include "Helper/utility.h"
#include "RemoteDevice/twowaycommsapi.h"
#include "hubconfigserver.h"
#include "httpsserver.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The same key builds the client and the service, and EncryptString(kPassword, kKey) gives the
// enciphered password that the Basic token must carry; a client built with an empty key is
// expected not to be available.
const char* const kKey = "TestKey0123456789abc";
// A user name of the e-mail form with a "+", which a form-decoding server
// would turn into a space if it travelled in a query.
const QString kUser = "anna+hubs@example.org";
// The blank makes the password's percent form ("%20") and its form-encoded form ("+") differ, so
// formsOf yields two distinct escaped forms for it.
const QString kPassword = "orchard 4";

using Items = QList<QPair<QString, QString>>;
using Operation = std::function<int(TwoWayCommsApi&)>;

// A plain global, because a Qt message handler is a bare function with no object to keep state in;
// noCredentialsInTheLog clears it before installing captureMessage.
QStringList capturedMessages;

// Keeps only the text and does not pass the line on, so lines logged while it is installed are
// checked but not printed; type and context are ignored.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    capturedMessages.append(text);
}

// A form a secret can take in a log line, and whether its letters must
// match in case (Base64) or not (percent escapes and hexadecimal digits).
struct SecretForm
{
    QString text;
    // Case-insensitive forms match whether escapes or hex digits were written in upper or lower
    // case; plain text and Base64 must match exactly, since changing case changes what they say.
    Qt::CaseSensitivity caseSensitivity;
};

// Every form of the secret: as it is, percent- and form-encoded, in
// hexadecimal, and in Base64 of either alphabet, with or without padding.
QList<SecretForm> formsOf(const QByteArray& secret)
{
    // Computed once because the form-encoded entry is made from it: "orchard 4" gives
    // "orchard%204" and, with "%20" replaced, "orchard+4".
    const QByteArray percent = QUrl::toPercentEncoding(QString::fromUtf8(secret));
    QList<SecretForm> forms{{QString::fromUtf8(secret), Qt::CaseSensitive},
                            {QString::fromLatin1(percent), Qt::CaseInsensitive},
                            {QString::fromLatin1(QByteArray(percent).replace("%20", "+")), Qt::CaseInsensitive},
                            {QString::fromLatin1(secret.toHex()), Qt::CaseInsensitive}};
    // Both alphabets are taken without trailing "=", so a log line holding the padded form still
    // contains the searched text and one entry covers both.
    for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
        forms.append({QString::fromLatin1(secret.toBase64(options | QByteArray::OmitTrailingEquals)), Qt::CaseSensitive});
    return forms;
}

// Each secret of the client in every form: the password, the enciphered
// password that is sent, the key that enciphers it, and the user name with
// either password as the authorization token carries them.
QList<SecretForm> secretForms(const QString& cipher)
{
    QList<SecretForm> forms;
    // Five secrets of six forms each (plain, percent, form, hex, two Base64) give 30 entries, and
    // the two header words below make 32.
    for (const QString& secret : {kPassword, cipher, QString::fromLatin1(kKey), kUser + ':' + kPassword, kUser + ':' + cipher})
        forms += formsOf(secret.toUtf8());
    // These catch a logged header even when its token is in a form not listed above.
    forms.append({QStringLiteral("Basic "), Qt::CaseInsensitive});
    forms.append({QStringLiteral("Authorization"), Qt::CaseInsensitive});
    return forms;
}

// Returns the 256 byte values 0x00 to 0xFF in order; char(value) keeps the bit pattern even where
// char is signed.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace

// Lets QTest data columns and QFETCH carry the std::function each row uses to make its request.
Q_DECLARE_METATYPE(Operation)

class tst_TwoWayCommsApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestQueries_data();
    void requestQueries();
    void everyRequestCarriesTheCredentials();
    void uploadBytesRoundTrip_data();
    void uploadBytesRoundTrip();
    void uploadBodyIsJsonWithTheThreeMembers();
    void byteStringAboveLatin1IsNoBytes();
    void answersArriveOutOfOrderTiedToTheirRequests();
    void droppedLinkFailsTheRequest();
    void httpErrorFailsWithItsBody();
    void untrustedCertificateFails();
    void withoutHostOrKeyNothingIsSent_data();
    void withoutHostOrKeyNothingIsSent();
    void hostComesFromTheSettings();
    void noCredentialsInTheLog();

private:
    // Runs one request and waits for its answer; the answer's number must be
    // the request's.
    bool send(const Operation& operation, QByteArray* body = nullptr);
    int timeout() const { return 5000 * testsupport::timeScale(); }

    // Made once in initTestCase and shared by every test: certificates, server and service live
    // across tests, while api is replaced in init before each one.
    TestCertificates certificates;
    TestHttpsServer server;
    std::unique_ptr<HubConfigServer> service;
    std::unique_ptr<TwoWayCommsApi> api;
};

void tst_TwoWayCommsApi::initTestCase()
{
    QString error;
    // The authority's files go under the test home; caPath is the file the client is later told to
    // check the server's certificate against.
    QVERIFY2(certificates.create(testsupport::testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(server.start(certificates));
    // Set before any client is built: untrustedCertificateFails relies on a client taking its
    // authority file from this setting when it is constructed.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    // The service answers on the server's paths and checks credentials with the same key the
    // client enciphers with.
    service = std::make_unique<HubConfigServer>(&server, kKey);
}

void tst_TwoWayCommsApi::init()
{
    // Each test compares the sizes of service->log and service->uploads with its own requests, so
    // they must start empty here.
    service->reset();
    server.setRefuseConnections(false);
    // The instrument whose serial holds "+", "&" and "=" is what the query rows fetch and extract;
    // those characters must reach the service unaltered.
    HubConfigServer::Hub hub = HubConfigServer::makeHub("HUB00001", "TZP1", 2, 1);
    hub.instruments.append({"KLV1+&=1", "Odd serial", QDateTime(), false, false, QByteArray()});
    service->addAccount(kUser, kPassword, {hub});
    // A fresh client for each test, pointed at the server's host and port directly rather than
    // through the settings.
    api = std::make_unique<TwoWayCommsApi>(kKey, server.hostAndPort());
    api->setCredentials(kUser, kPassword);
}

bool tst_TwoWayCommsApi::send(const Operation& operation, QByteArray* body)
{
    // The spy exists before the call, so an answer emitted during the call itself is still
    // counted.
    QSignalSpy replied(api.get(), &TwoWayCommsApi::replied);
    const int number = operation(*api);
    // wait() returns false when the signal came before it started waiting, hence the extra check
    // that nothing arrived at all before giving up.
    if (!replied.wait(timeout()) && replied.isEmpty())
        return false;
    // Argument 1 of replied is the answer's body, argument 0 the request number.
    if (body)
        *body = replied.first().at(1).toByteArray();
    // Exactly one answer, and its number must be the one the request call returned.
    return replied.size() == 1 && replied.first().at(0).toInt() == number;
}

void tst_TwoWayCommsApi::requestQueries_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<Items>("items");

    // Each row pairs a call with the HTTP method and the query items the service must log, in the
    // order it logs them.
    QTest::newRow("list") << Operation([](TwoWayCommsApi& api) { return api.getInstruments(); }) << QByteArray("GET")
                          << Items{{"object", "instruments"}};
    QTest::newRow("instrument") << Operation([](TwoWayCommsApi& api) { return api.getInstrument("TZP10001"); })
                                << QByteArray("GET") << Items{{"object", "instrument"}, {"serial", "TZP10001"}};
    // An empty serial still sends the serial item, with an empty value.
    QTest::newRow("instrument, empty serial")
        << Operation([](TwoWayCommsApi& api) { return api.getInstrument(QString()); }) << QByteArray("GET")
        << Items{{"object", "instrument"}, {"serial", ""}};
    QTest::newRow("instrument, serial with + & =")
        << Operation([](TwoWayCommsApi& api) { return api.getInstrument("KLV1+&=1"); }) << QByteArray("GET")
        << Items{{"object", "instrument"}, {"serial", "KLV1+&=1"}};
    // The upload's query carries only the object; hub, serial and data travel in the JSON body.
    QTest::newRow("upload") << Operation([](TwoWayCommsApi& api) {
        return api.updateInstrument("HUB00001", "TZP10001", "RO");
    }) << QByteArray("POST") << Items{{"object", "instrument"}};
    // A hub serial with a blank and a "+", and an instrument serial with "+&=": both must arrive
    // as written, and the instrument item is logged before the hub.
    QTest::newRow("extract") << Operation([](TwoWayCommsApi& api) {
        return api.forceExtract("HUB 0+1", "KLV1+&=1");
    }) << QByteArray("POST")
                             << Items{{"object", "extract"}, {"instrument_serial", "KLV1+&=1"},
                                      {"parenthub_serial", "HUB 0+1"}};
}

void tst_TwoWayCommsApi::requestQueries()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(Items, items);
    QVERIFY(send(operation));
    // One call makes exactly one request to the service.
    QCOMPARE(service->log.size(), 1);
    const HubConfigServer::Logged& logged = service->log.first();
    QCOMPARE(logged.method, method);
    QCOMPARE(logged.items, items);
    // The object item comes first in the query, right after the service's path.
    QVERIFY(server.requestedPaths.last().startsWith(QString(HubConfigServer::Path) + "?object="));
}

void tst_TwoWayCommsApi::everyRequestCarriesTheCredentials()
{
    // One call of each of the four kinds, each expected to succeed.
    const QList<Operation> operations{
        [](TwoWayCommsApi& api) { return api.getInstruments(); },
        [](TwoWayCommsApi& api) { return api.getInstrument("TZP10001"); },
        [](TwoWayCommsApi& api) { return api.updateInstrument("HUB00001", "TZP10001", QByteArray()); },
        [](TwoWayCommsApi& api) { return api.forceExtract("HUB00001", "TZP10001"); },
    };
    for (const Operation& operation : operations) {
        QByteArray body;
        QVERIFY(send(operation, &body));
        QVERIFY2(QJsonDocument::fromJson(body).object().value("success").toBool(), body.constData());
    }
    // Four requests, each logged with the user name and marked authorized.
    QCOMPARE(service->log.size(), operations.size());
    for (const HubConfigServer::Logged& logged : service->log) {
        QCOMPARE(logged.user, kUser);
        QVERIFY(logged.authorized);
    }
    // The token is Base64 of "user:cipher", the cipher being the password enciphered with the key;
    // the plain password is not what it carries.
    const QByteArray expected = "Basic " + (kUser + ":" + EncryptString(kPassword, kKey)).toUtf8().toBase64();
    // Every request head the server saw must hold this header line exactly.
    for (const QByteArray& head : server.requestHeads)
        QVERIFY(head.contains("Authorization: " + expected));
}

void tst_TwoWayCommsApi::uploadBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    // Bytes at both edges of the 7-bit range, all 256 values, no bytes at all, and one more byte
    // string.
    QTest::newRow("00 7F 80 FF") << testsupport::hex("00 7F 80 FF");
    QTest::newRow("every byte") << allBytes();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrapped read command") << testsupport::hex("07 52 4F 30 72 72 6F");
}

void tst_TwoWayCommsApi::uploadBytesRoundTrip()
{
    QFETCH(QByteArray, data);
    QByteArray reply;
    QVERIFY(send([&](TwoWayCommsApi& api) { return api.updateInstrument("HUB00001", "TZP10001", data); }, &reply));
    QCOMPARE(service->uploads.size(), 1);
    const HubConfigServer::Upload& upload = service->uploads.first();
    // The service could parse the body and find its members; the data must come back byte for
    // byte.
    QVERIFY(upload.wellFormed);
    QCOMPARE(upload.data, data);
    QCOMPARE(upload.parentHub, QString("HUB00001"));
    QCOMPARE(upload.instrumentSerial, QString("TZP10001"));
    QVERIFY(QJsonDocument::fromJson(reply).object().value("success").toBool());
}

void tst_TwoWayCommsApi::uploadBodyIsJsonWithTheThreeMembers()
{
    // uploadBody is static, so the body's JSON can be checked without any request.
    const QByteArray body = TwoWayCommsApi::uploadBody("HUB00001", "TZP10001", testsupport::hex("00 80 FF"));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject keeps its keys sorted, so this compares the member names whatever order they
    // were written in.
    QCOMPARE(object.keys(), (QStringList{"instrument_data", "instrument_serial", "parenthub_serial"}));
    // Each byte becomes the character with the same value; fromLatin1 gets the length 3 because
    // the leading zero byte would end a C string.
    QCOMPARE(object.value("instrument_data").toString(), QString::fromLatin1("\x00\x80\xFF", 3));
    // Bytes above 0x7F travel as the UTF-8 form of U+0080 to U+00FF.
    QVERIFY(body.contains("\xC2\x80\xC3\xBF"));
    QVERIFY(body.contains("\\u0000"));
}

void tst_TwoWayCommsApi::byteStringAboveLatin1IsNoBytes()
{
    bool ok = true;
    // U+0100 has no single byte, so the result is empty and ok is set false; ok starts true to
    // show the call writes it.
    QCOMPARE(TwoWayCommsApi::bytesFromByteString(QString::fromUtf8("ab\u0100"), &ok), QByteArray());
    QVERIFY(!ok);
    // ok was left false by the call before, so seeing it true shows success writes it too; 0xFF
    // maps back to one byte.
    QCOMPARE(TwoWayCommsApi::bytesFromByteString(QString::fromLatin1("a\xFF"), &ok), QByteArray("a\xFF"));
    QVERIFY(ok);
}

void tst_TwoWayCommsApi::answersArriveOutOfOrderTiedToTheirRequests()
{
    // The first request is answered last, late enough for the second's link
    // to be made and answered on a busy machine.
    const int late = 1000 * testsupport::timeScale();
    // delayFor gives each logged request its answer delay in milliseconds: late for TZP10001, none
    // for the other.
    service->delayFor = [late](const HubConfigServer::Logged& logged) {
        return logged.value("serial") == "TZP10001" ? late : 0;
    };
    QSignalSpy replied(api.get(), &TwoWayCommsApi::replied);
    const int first = api->getInstrument("TZP10001");
    const int second = api->getInstrument("TZP10002");
    // Both answers must arrive within the timeout, whatever their order.
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 2, timeout());
    // The second request's number comes first, so the spy's order follows the answers, not the
    // calls.
    QCOMPARE(replied.at(0).at(0).toInt(), second);
    QCOMPARE(replied.at(1).at(0).toInt(), first);
    // Reads data.instrument_serial from answer index, tying each body to the request that asked
    // for that serial.
    const auto serialOf = [&](int index) {
        return QJsonDocument::fromJson(replied.at(index).at(1).toByteArray())
            .object()
            .value("data")
            .toObject()
            .value("instrument_serial")
            .toString();
    };
    QCOMPARE(serialOf(0), QString("TZP10002"));
    QCOMPARE(serialOf(1), QString("TZP10001"));
    // Once both answers have come, no request is counted as pending.
    QCOMPARE(api->requestsInFlight(), 0);
}

void tst_TwoWayCommsApi::droppedLinkFailsTheRequest()
{
    // Only the list request is cut off while its answer is being sent.
    service->faults.insert(HubConfigServer::Operation::List, HubConfigServer::Fault::DropMidReply);
    QSignalSpy failed(api.get(), &TwoWayCommsApi::failed);
    QSignalSpy replied(api.get(), &TwoWayCommsApi::replied);
    QSignalSpy networkError(api.get(), &DDAbstractApiRequest::apiNetworkError);
    const int number = api->getInstruments();
    // A failed request still emits replied, with the same number as failed.
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 1, timeout());
    QCOMPARE(server.droppedResponses, 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), number);
    // The base class's network error signal fires once for the dropped link.
    QCOMPARE(networkError.size(), 1);
    QCOMPARE(replied.first().at(0).toInt(), number);
    // Whatever part of the body came is no JSON document.
    QJsonParseError error;
    // The truncated body fails to parse, so a caller cannot take it for a complete answer.
    QJsonDocument::fromJson(replied.first().at(1).toByteArray(), &error);
    QVERIFY(error.error != QJsonParseError::NoError);
}

void tst_TwoWayCommsApi::httpErrorFailsWithItsBody()
{
    // The service answers the instrument request with an HTTP error status and a JSON body.
    service->faults.insert(HubConfigServer::Operation::Instrument, HubConfigServer::Fault::HttpError);
    QSignalSpy failed(api.get(), &TwoWayCommsApi::failed);
    QByteArray body;
    QVERIFY(send([](TwoWayCommsApi& api) { return api.getInstrument("TZP10001"); }, &body));
    QCOMPARE(failed.size(), 1);
    // The error's body is still handed over, with success false.
    QCOMPARE(QJsonDocument::fromJson(body).object().value("success"), QJsonValue(false));
}

void tst_TwoWayCommsApi::untrustedCertificateFails()
{
    // A client that trusts only the system's authorities.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, QString());
    // Built while the setting is empty; the setting is restored at once so later clients use the
    // authority again, while this one keeps what it read at construction.
    TwoWayCommsApi untrusting(kKey, server.hostAndPort());
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    untrusting.setCredentials(kUser, kPassword);
    QSignalSpy failed(&untrusting, &TwoWayCommsApi::failed);
    QSignalSpy replied(&untrusting, &TwoWayCommsApi::replied);
    const int number = untrusting.getInstruments();
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 1, timeout());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), number);
    // TLS fails before any answer, so the body is empty.
    QVERIFY(replied.first().at(1).toByteArray().isEmpty());
    // Nothing reached the service: no credentials went to the unknown peer.
    QVERIFY(service->log.isEmpty());
}

void tst_TwoWayCommsApi::withoutHostOrKeyNothingIsSent_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("withHost");
    // An empty key with a valid host, and a key with no host: either makes the client unavailable.
    QTest::newRow("no key") << QString() << true;
    QTest::newRow("no host") << QString(kKey) << false;
}

void tst_TwoWayCommsApi::withoutHostOrKeyNothingIsSent()
{
    QFETCH(QString, key);
    QFETCH(bool, withHost);
    TwoWayCommsApi unconfigured(key, withHost ? server.hostAndPort() : QString());
    QVERIFY(!unconfigured.isAvailable());
    QSignalSpy failed(&unconfigured, &TwoWayCommsApi::failed);
    QSignalSpy replied(&unconfigured, &TwoWayCommsApi::replied);
    const int number = unconfigured.forceExtract("HUB00001", "TZP10001");
    // Nothing is emitted during the call: the failure arrives later through the event loop, so a
    // caller that connects after calling still gets it.
    QCOMPARE(replied.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(replied.size(), 1, timeout());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(replied.first().at(0).toInt(), number);
    QVERIFY(replied.first().at(1).toByteArray().isEmpty());
    // The service logged nothing, so no request went out.
    QVERIFY(service->log.isEmpty());
}

void tst_TwoWayCommsApi::hostComesFromTheSettings()
{
    // The host setting is empty at the start, and a client built from the settings alone is then
    // not available.
    QVERIFY(TwoWayCommsApi::configuredHost().isEmpty());
    QVERIFY(!TwoWayCommsApi().isAvailable());
    setGeneralSetting(TwoWayCommsApi::HOST_SETTING, server.hostAndPort());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, QString(kKey));
    // Built while host and key are in the settings; they are cleared right after, yet the client
    // stays available, so it took them at construction.
    api = std::make_unique<TwoWayCommsApi>();
    setGeneralSetting(TwoWayCommsApi::HOST_SETTING, QString());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, QString());
    QVERIFY(api->isAvailable());
    api->setCredentials(kUser, kPassword);
    QByteArray body;
    QVERIFY(send([](TwoWayCommsApi& api) { return api.getInstruments(); }, &body));
    QVERIFY(QJsonDocument::fromJson(body).object().value("success").toBool());
}

void tst_TwoWayCommsApi::noCredentialsInTheLog()
{
    capturedMessages.clear();
    // The previous handler is kept and restored once the two requests are done, so later output is
    // printed again.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QVERIFY(send([](TwoWayCommsApi& api) { return api.getInstrument("TZP10001"); }));
    QVERIFY(send([](TwoWayCommsApi& api) { return api.forceExtract("HUB00001", "TZP10001"); }));
    qInstallMessageHandler(previous);
    // Without at least one line the search below would pass without testing anything.
    QVERIFY(!capturedMessages.isEmpty());
    // The cipher is computed here the way the client sends it, so its forms are searched too.
    const QList<SecretForm> forms = secretForms(EncryptString(kPassword, kKey));
    for (const QString& message : qAsConst(capturedMessages)) {
        for (const SecretForm& form : forms)
            QVERIFY2(!message.contains(form.text, form.caseSensitivity), qPrintable(form.text + " in: " + message));
    }
}

QTEST_GUILESS_MAIN(tst_TwoWayCommsApi)
#include "tst_twowaycommsapi.moc"

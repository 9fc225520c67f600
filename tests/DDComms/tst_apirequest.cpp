// The web-API request base against a small HTTPS server on 127.0.0.1 with a
// certificate authority made for the run.
#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "testsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A pass phrase of the kind the servers share, made up for the test.
const char* const kKey = "TestKey0123456789abc";
const char* const kPassword = "s3cret pw";
// "anna" and the password enciphered with the key, computed with openssl.
const char* const kStoredPassword = "GtpvZHc0aBNsS9f8A2640g==";
const char* const kAuthorization = "Basic YW5uYTpHdHB2WkhjMGFCTnNTOWY4QTI2NDBnPT0=";

class TestRequest : public DDAbstractApiRequest
{
public:
    using DDAbstractApiRequest::DDAbstractApiRequest;

    QNetworkRequest prepared(const QString& object, bool withAuthorization)
    {
        QUrl url;
        setUrl(&url, QUrlQuery{{"object", object}});
        QNetworkRequest request(url);
        setHeaders(&request, withAuthorization);
        return request;
    }
    QPointer<QNetworkReply> get(const QString& object, bool withAuthorization = true)
    {
        if (!requireConfigured())
            return nullptr;
        QNetworkReply* reply = networkAccessManager()->get(prepared(object, withAuthorization));
        connectReply(reply);
        return reply;
    }
};

// The order in which a request reported.
class Events : public QObject
{
public:
    explicit Events(DDAbstractApiRequest* request)
    {
        connect(request, &DDAbstractApiRequest::apiNetworkError, this, [this] { names.append("error"); });
        connect(request, &DDAbstractApiRequest::readyRead, this, [this](const QByteArray& data) {
            names.append("ready");
            bodies.append(data);
        });
    }
    QStringList names;
    QList<QByteArray> bodies;
};

QStringList g_messages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

} // namespace

class tst_ApiRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void keyComesFromTheSettings();
    void headersWithoutAuthorizationCarryOnlyTheContentType();
    void authorizationBeforeCredentials();
    void serverReceivesTheExactHeaders();
    void untrustedServerFailsWithAnEmptyReply();
    void httpErrorReportsErrorThenBody();
    void twoRequestsInFlightEachReport();
    void withoutKeyNothingIsSent();
    void credentialsOnlyOverHttps();
    void nothingSecretIsLogged();

private:
    QString apiUrl() const { return m_server.url("/api").toString(); }

    TestCertificates m_certificates;
    TestHttpsServer m_server;
};

void tst_ApiRequest::initTestCase()
{
    QString error;
    QVERIFY2(m_certificates.create(testsupport::testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(m_server.start(m_certificates));
}

void tst_ApiRequest::init()
{
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, m_certificates.caPath);
    m_server.clearResponses();
}

void tst_ApiRequest::keyComesFromTheSettings()
{
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, QString());
    QVERIFY(DDAbstractApiRequest::configuredKey().isEmpty());
    QVERIFY(!TestRequest(DDAbstractApiRequest::configuredKey(), apiUrl()).isConfigured());
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, kKey);
    QCOMPARE(DDAbstractApiRequest::configuredKey(), QString(kKey));
    QVERIFY(TestRequest(DDAbstractApiRequest::configuredKey(), apiUrl()).isConfigured());
}

void tst_ApiRequest::headersWithoutAuthorizationCarryOnlyTheContentType()
{
    TestRequest request(kKey, apiUrl());
    request.setCredentials("anna", kPassword);
    const QNetworkRequest prepared = request.prepared("views", false);
    QCOMPARE(prepared.rawHeaderList(), QList<QByteArray>{"Content-Type"});
    QCOMPARE(prepared.header(QNetworkRequest::ContentTypeHeader).toString(), QString("application/json"));
    QCOMPARE(prepared.url(), m_server.url("/api?object=views"));
}

void tst_ApiRequest::authorizationBeforeCredentials()
{
    TestRequest request(kKey, apiUrl());
    QCOMPARE(request.prepared("views", true).rawHeader("Authorization"), QByteArray("Basic Og=="));
}

void tst_ApiRequest::serverReceivesTheExactHeaders()
{
    m_server.setResponse("/api?object=views", {200, "[]", true, -1});
    TestRequest request(kKey, apiUrl());
    request.setCredentials("anna", kPassword);
    Events events(&request);
    const QPointer<QNetworkReply> reply = request.get("views");
    QTRY_COMPARE(events.names, QStringList{"ready"});
    QCOMPARE(events.bodies, QList<QByteArray>{"[]"});
    QCOMPARE(m_server.requestHeads.size(), 1);
    const QList<QByteArray> lines = m_server.requestHeads.first().split('\n');
    QVERIFY(lines.contains(QByteArray("Authorization: ") + kAuthorization + "\r"));
    QVERIFY(lines.contains("Content-Type: application/json\r"));
    QVERIFY(lines.first().startsWith("GET /api?object=views HTTP/1.1"));
    // The reply is released once it has reported.
    QTRY_VERIFY(reply.isNull());
}

void tst_ApiRequest::untrustedServerFailsWithAnEmptyReply()
{
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, QString());
    m_server.setResponse("/api?object=views", {200, "[]", true, -1});
    TestRequest request(kKey, apiUrl());
    request.setCredentials("anna", kPassword);
    Events events(&request);
    const QPointer<QNetworkReply> reply = request.get("views");
    QTRY_COMPARE(events.names, (QStringList{"error", "ready"}));
    QCOMPARE(events.bodies, QList<QByteArray>{QByteArray()});
    QVERIFY(m_server.requestHeads.isEmpty());
    QTRY_VERIFY(reply.isNull());
}

void tst_ApiRequest::httpErrorReportsErrorThenBody()
{
    TestRequest request(kKey, apiUrl());
    Events events(&request);
    request.get("missing");
    QTRY_COMPARE(events.names, (QStringList{"error", "ready"}));
    QCOMPARE(events.bodies, QList<QByteArray>{"Not Found"});
}

void tst_ApiRequest::twoRequestsInFlightEachReport()
{
    m_server.setResponse("/api?object=one", {200, "first", true, -1});
    m_server.setResponse("/api?object=two", {200, "second", true, -1});
    TestRequest request(kKey, apiUrl());
    Events events(&request);
    request.get("one");
    request.get("two");
    QTRY_COMPARE(events.names.size(), 2);
    QCOMPARE(events.names, (QStringList{"ready", "ready"}));
    QCOMPARE(QSet<QByteArray>(events.bodies.begin(), events.bodies.end()), (QSet<QByteArray>{"first", "second"}));
}

void tst_ApiRequest::withoutKeyNothingIsSent()
{
    TestRequest request(QString(), apiUrl());
    request.setCredentials("anna", kPassword);
    QVERIFY(request.prepared("views", true).rawHeader("Authorization").isEmpty());
    Events events(&request);
    QVERIFY(request.get("views").isNull());
    QCOMPARE(events.names, (QStringList{"error", "ready"}));
    QCOMPARE(events.bodies, QList<QByteArray>{QByteArray()});
    QTest::qWait(50);
    QVERIFY(m_server.requestHeads.isEmpty());
}

void tst_ApiRequest::credentialsOnlyOverHttps()
{
    TestRequest request(kKey, "http://127.0.0.1:1/api");
    request.setCredentials("anna", kPassword);
    const QNetworkRequest prepared = request.prepared("views", true);
    QVERIFY(prepared.rawHeader("Authorization").isEmpty());
    QCOMPARE(prepared.header(QNetworkRequest::ContentTypeHeader).toString(), QString("application/json"));
}

void tst_ApiRequest::nothingSecretIsLogged()
{
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        TestRequest request(kKey, apiUrl());
        request.setCredentials("anna", kPassword);
        Events events(&request);
        request.get("missing");
        QTRY_COMPARE(events.names.size(), 2);
    }
    qInstallMessageHandler(previous);
    QVERIFY(!g_messages.isEmpty());
    const QString all = g_messages.join('\n');
    for (const char* secret : {kPassword, kKey, kStoredPassword, kAuthorization + 6})
        QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    QVERIFY(!all.contains("object=missing"));
}

QTEST_GUILESS_MAIN(tst_ApiRequest)
#include "tst_apirequest.moc"

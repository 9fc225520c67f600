// A remote instrument in the instrument window: the extract of the web
// service split into replies and fed to the reply dispatcher, and the window
// with a stand-in for the web service.
#include "instrumentwindow.h"
#include "remoteextract.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {
// One extract record with its length byte.
QByteArray record(const QByteArray& body)
{
    // Builds one extract record: the length byte is the body size plus one, so it also counts
    // itself. For example, "al2TZP00099" has 11 bytes, so its length byte is 12. The body is a
    // two-letter code, one length character and the payload. The rows below expect four payload
    // bytes for each unit of the length character, so '2' carries 8 bytes.
    return char(body.size() + 1) + body;
}

// Returns an empty object when the file cannot be opened or does not hold a JSON object.
// appliesTheRecordedExtract checks for that, so a missing fixture fails the test instead of
// testing nothing.
QJsonObject fixture()
{
    QFile file(QStringLiteral(TEV_FIXTURE_DIR) + "/remote-instrument.json");
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject withExtract(const QByteArray& extract)
{
    QJsonObject object;
    // Latin-1 maps each byte to one character, and the explicit size keeps embedded zero bytes, so
    // the window receives the extract byte for byte, including length bytes of any value.
    object.insert("extract_data", QString::fromLatin1(extract.constData(), extract.size()));
    // These values differ from the fixture's, so a test can tell whether the serial, name and hub
    // came from these JSON fields or from the extract.
    object.insert("instrument_serial", "TZP00077");
    object.insert("instrument_name", "Plain remote");
    object.insert("parenthub_serial", "HUB00999");
    return object;
}
} // namespace

// Stands in for the hub-configuration web service.
class FakeRemoteApi : public QObject
{
    Q_OBJECT
public:
    // Counts the calls to addInstrumentRequest; requestsGoToTheWebService expects exactly one for
    // one added request.
    int requestsTaken = 0;

signals:
    // The tests emit these three signals to play the web service's answers to the window.
    void instrumentReady(QJsonObject instrumentAsJson);
    void downloadProgress(qlonglong received, qlonglong total);
    void configurationUpdated(bool ok, int request);

public slots:
    void addInstrumentRequest() { ++requestsTaken; }
};

class tst_RemoteInstrument : public QObject
{
    Q_OBJECT
private slots:
    void splitsExtracts_data();
    void splitsExtracts();
    void init();
    void cleanup();
    void remoteWindowLayout();
    void appliesTheRecordedExtract();
    void refusedExtractAppliesNothingButTheHub();
    void emptyExtractAppliesSerialAndName();
    void emptyObjectIsIgnored();
    void requestsGoToTheWebService();
    void downloadProgressOnTheConnectScreen();
    void closesWithoutAWorker();

private:
    template <typename T>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(name);
    }
    // Page 0 is the connect screen and page 1 the main screen, which the window shows once a
    // configuration is loaded.
    int currentPage() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    // Looks the tab up by its page widget rather than by position, so the check does not depend on
    // tab order.
    bool tabEnabled(const char* page) const
    {
        auto* tabs = child<QTabWidget>("tabWidget");
        return tabs->isTabEnabled(tabs->indexOf(child<QWidget>(page)));
    }

    // Every member is created in init and released in cleanup, so each test function starts with a
    // fresh window.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<DeviceConnection> m_connection;
    std::unique_ptr<FakeRemoteApi> m_api;
    // Kept raw so that cleanup can delete the window before m_api and m_connection, whose pointers
    // it was given.
    instrumentWindow* m_window = nullptr;
    // Counts sig_configurationLoaded; it is created with the window so that no load is missed.
    std::unique_ptr<QSignalSpy> m_loaded;
};

// Each row gives an extract, whether splitting should succeed, the payloads expected in order, and
// how many records had a length character that disagreed with their payload size.
void tst_RemoteInstrument::splitsExtracts_data()
{
    QTest::addColumn<QByteArray>("extract");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<int>("mismatched");

    // A length byte of 12 followed by "al2TZP00099"; several rows reuse it as a valid first
    // record.
    const QByteArray al = record("al2TZP00099");
    QTest::newRow("empty") << QByteArray() << true << QList<QByteArray>() << 0;
    QTest::newRow("length character 2 and 12 bytes carry 8")
        << al << true << QList<QByteArray>({"TZP00099"}) << 0;
    QTest::newRow("two records") << al + record("aw339500001-015") << true
                                 << QList<QByteArray>({"TZP00099", "39500001-015"}) << 0;
    // A length character of '0' with no bytes after it still yields one reply, with an empty
    // payload.
    QTest::newRow("no payload") << record("aa0") << true << QList<QByteArray>({""}) << 0;
    // A refused extract yields no replies at all, not even the valid record in front of the bad
    // one.
    QTest::newRow("zero length byte in the second record")
        << al + QByteArray(1, '\0') + "aw3" << false << QList<QByteArray>() << 0;
    // A length byte of 1 covers only itself, leaving no room for the code.
    QTest::newRow("length byte 1") << QByteArray("\x01") + al << false << QList<QByteArray>() << 0;
    // A length byte of 3 covers the code but not the length character.
    QTest::newRow("length byte 3") << QByteArray("\x03" "al") << false << QList<QByteArray>() << 0;
    // The record claims more bytes than the extract holds.
    QTest::newRow("length byte past the end") << QByteArray("\x20" "al7short") << false << QList<QByteArray>() << 0;
    // The second length byte says 12, but only one byte follows it.
    QTest::newRow("trailing bytes after the last record")
        << al + QByteArray("\x0c" "a") << false << QList<QByteArray>() << 0;
    // A length character below '0' is refused, unlike the mismatched sizes below, which are only
    // counted.
    QTest::newRow("length character below 0")
        << record(QByteArray("al") + char('0' - 1) + "abcd") << false << QList<QByteArray>() << 0;
    // Length '1' allows 4 bytes, so "TZP0" is kept and the rest of the record is dropped.
    // Splitting still succeeds, and the record counts as mismatched.
    QTest::newRow("more bytes than the length character says: kept, extra dropped")
        << record("al1TZP00099") << true << QList<QByteArray>({"TZP0"}) << 1;
    // Length '3' allows 12 bytes, but only 8 are present. All 8 are kept and the record counts as
    // mismatched.
    QTest::newRow("fewer bytes than the length character says: kept, what is there")
        << record("al3TZP00099") << true << QList<QByteArray>({"TZP00099"}) << 1;
    // Length character '0'+62 allows 62 × 4 = 248 payload bytes. The body is then 251 bytes and
    // the length byte 252, which still fits in one byte.
    QTest::newRow("largest record") << record("xx" + QByteArray(1, char('0' + 62)) + QByteArray(248, 'x')) << true
                                    << QList<QByteArray>({QByteArray(248, 'x')}) << 0;
}

void tst_RemoteInstrument::splitsExtracts()
{
    QFETCH(QByteArray, extract);
    QFETCH(bool, ok);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(int, mismatched);
    const RemoteExtract result = splitRemoteExtract(extract);
    QCOMPARE(result.ok, ok);
    // Every refused extract must carry error text; a successful one may have none.
    QVERIFY(result.ok || !result.error.isEmpty());
    QList<QByteArray> got;
    for (const RemoteExtractReply& reply : result.replies)
        got << reply.payload;
    QCOMPARE(got, payloads);
    QCOMPARE(result.mismatchedRecords, mismatched);
    // The first reply turned into a message keeps the code from bytes 1–2 and the length character
    // minus '0', and has no addresses. For "al2TZP00099" that gives code "al" and length 2.
    if (result.ok && !result.replies.isEmpty()) {
        const commsMessage message = result.replies.first().toMessage();
        QCOMPARE(message.code, extract.mid(1, 2));
        QCOMPARE(int(message.length), int(quint8(extract.at(3))) - '0');
        QVERIFY(message.sourceAddress.isEmpty() && message.destinationAddress.isEmpty());
    }
}

void tst_RemoteInstrument::init()
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_connection = std::make_unique<DeviceConnection>();
    // A remote connection combined with the fake web service as the window's fourth argument puts
    // the window in remote mode.
    m_connection->connectionKind = CONNECTION_REMOTE;
    m_connection->modelCode = "0005";
    m_api = std::make_unique<FakeRemoteApi>();
    m_window = new instrumentWindow(nullptr, m_connection.get(), testsupport::testHome() + "/repository",
                                    m_api.get());
    m_loaded = std::make_unique<QSignalSpy>(m_window, &instrumentWindow::sig_configurationLoaded);
}

void tst_RemoteInstrument::cleanup()
{
    // The spy goes first because it watches the window. The window goes before the api and
    // connection objects it points to.
    m_loaded.reset();
    delete m_window;
    m_window = nullptr;
    m_api.reset();
    m_connection.reset();
    m_prompt.reset();
}

void tst_RemoteInstrument::remoteWindowLayout()
{
    QCOMPARE(currentPage(), 0);
    // In remote mode the window has no status-bar control, and only the configuration tab can be
    // reached.
    QVERIFY(!m_window->statusBarControl());
    QVERIFY(!tabEnabled("tabData"));
    QVERIFY(!tabEnabled("tabInformation"));
    QCOMPARE(child<QTabWidget>("tabWidget")->currentWidget(), child<QWidget>("tabConfiguration"));
    QVERIFY(!child<QPushButton>("pushButton")->isEnabled());
    QVERIFY(!child<QPushButton>("btn_InstrumentPowerDown")->isEnabled());
    QCOMPARE(child<QLabel>("labelRemoteConfiguration")->text(),
             QString("Instrument configuration via Ruvor Odo Link"));
    QVERIFY(m_window->statusBar()->isAncestorOf(child<QLabel>("labelRemoteConfiguration")));
}

void tst_RemoteInstrument::appliesTheRecordedExtract()
{
    const QJsonObject object = fixture();
    QVERIFY(!object.isEmpty());
    emit m_api->instrumentReady(object);
    // QTRY waits because the extract is applied through the event loop, not within the emit.
    QTRY_COMPARE(m_loaded->count(), 1);

    c_Instrument* instrument = m_window->instrument();
    {
        // The instrument's data is read under its mutex. The inner block releases the lock before
        // the widget checks below.
        QMutexLocker locker(instrument->dataMutex());
        const DeviceInformation& info = instrument->information;
        QCOMPARE(instrument->parentHubSerial, QString("HUB00123"));
        QCOMPARE(info.unitSerial, QString("TZP00099"));
        QCOMPARE(info.instrumentName, QString("Remote psychrometer"));
        QCOMPARE(info.instrumentComment.trimmed(), QString("Behind hub 123"));
        // The firmware text keeps its trailing spaces as they were recorded.
        QCOMPARE(info.appFirmware, QString("R2-0-3  "));
        QCOMPARE(info.appModelCode, QString("0005"));
        QCOMPARE(info.batteryVoltage, 3.95f);
    }
    QCOMPARE(currentPage(), 1);
    QCOMPARE(testsupport::shownToolTip(child<QLabel>("labelConnectedInstrumentName")->toolTip()).text,
             QString("TZP00099 - Remote psychrometer [Behind hub 123]"));
    QCOMPARE(m_window->windowTitle(), QString("TEV Instrument: Remote psychrometer,Behind hub 123"));
    // The fixture marks a configuration as pending, so the window shows exactly one prompt about
    // it.
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Pending configuration"));
    QVERIFY(m_prompt->messages.first().text.startsWith("This instrument currently has a configuration pending."));
}

void tst_RemoteInstrument::refusedExtractAppliesNothingButTheHub()
{
    // The zero byte between the two records makes splitting fail, as the "zero length byte in the
    // second record" row above shows.
    const QByteArray extract = record("al2TZP00099") + QByteArray(1, '\0') + record("sf1ABCD");
    emit m_api->instrumentReady(withExtract(extract));
    // The hub serial comes from the JSON field, so it is set even when the extract is refused.
    QTRY_COMPARE(m_window->instrument()->parentHubSerial, QString("HUB00999"));
    // Waits a little longer so that a late load would still be counted before asserting that none
    // happened.
    QTest::qWait(50);
    QCOMPARE(m_loaded->count(), 0);
    QCOMPARE(currentPage(), 0);
    QMutexLocker locker(m_window->instrument()->dataMutex());
    QVERIFY(m_window->instrument()->information.unitSerial.isEmpty());
    QVERIFY(m_window->instrument()->information.instrumentName.isEmpty());
}

void tst_RemoteInstrument::emptyExtractAppliesSerialAndName()
{
    // An empty extract splits successfully into no replies, so only the serial and name JSON
    // fields fill the instrument.
    emit m_api->instrumentReady(withExtract(QByteArray()));
    QTRY_COMPARE(m_loaded->count(), 1);
    QCOMPARE(currentPage(), 1);
    QCOMPARE(m_window->instrument()->information.unitSerial, QString("TZP00077"));
    QCOMPARE(m_window->instrument()->information.instrumentName, QString("Plain remote"));
    // Without a comment the heading has no brackets to fill.
    QCOMPARE(testsupport::shownToolTip(child<QLabel>("labelConnectedInstrumentName")->toolTip()).text,
             QString("TZP00077 - Plain remote"));
    QVERIFY(m_prompt->messages.isEmpty()); // "posted_pending" absent
}

void tst_RemoteInstrument::emptyObjectIsIgnored()
{
    // An empty object changes nothing, not even the hub serial that a refused extract still sets.
    emit m_api->instrumentReady(QJsonObject());
    QTest::qWait(50);
    QCOMPARE(m_loaded->count(), 0);
    QVERIFY(m_window->instrument()->parentHubSerial.isEmpty());
}

void tst_RemoteInstrument::requestsGoToTheWebService()
{
    QSignalSpy updated(m_window, &instrumentWindow::sig_configurationUpdated);
    m_window->instrument()->addRequest(REQUEST_TYPE_FAMILY, 5, 3, false);
    // Checked without waiting: the request reaches the web service within addRequest.
    QCOMPARE(m_api->requestsTaken, 1);
    // The service's answer is passed on as sig_configurationUpdated with the same result and
    // request number, also without waiting.
    emit m_api->configurationUpdated(false, 5);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.first(), QVariantList({false, 5}));
}

void tst_RemoteInstrument::downloadProgressOnTheConnectScreen()
{
    auto* bar = child<QProgressBar>("progressBar_ConnectProgress");
    // A total of -1 turns the bar into a busy indicator with both range ends at 0. A later real
    // total restores the range.
    emit m_api->downloadProgress(10, -1);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    emit m_api->downloadProgress(50, 200);
    QCOMPARE(bar->maximum(), 200);
    QCOMPARE(bar->value(), 50);
}

void tst_RemoteInstrument::closesWithoutAWorker()
{
    QSignalSpy closing(m_window, &instrumentWindow::sig_connectionClosing);
    QSignalSpy closed(m_window, &instrumentWindow::sig_dialogClosed);
    QVERIFY(!m_window->close()); // the first close only asks the pages
    // sig_connectionClosing is sent during the first close. sig_dialogClosed comes later from the
    // event loop, which is why the next check polls.
    QCOMPARE(closing.count(), 1);
    QTRY_COMPARE(closed.count(), 1);
    // The closed report carries the connection the window was opened with as its second argument.
    QCOMPARE(closed.first().at(1).value<DeviceConnection*>(), m_connection.get());
}

QTEST_MAIN(tst_RemoteInstrument)
#include "tst_remoteinstrument.moc"

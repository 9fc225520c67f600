// The software update against an HTTPS server on 127.0.0.1 whose certificate
// is signed by a CA made for this run; the client trusts that CA only through
// the setting.

#include "SoftwareUpdate/installerlauncher.h"
#include "SoftwareUpdate/softwareupdatecheck.h"
#include "SoftwareUpdate/softwareupdateinformation.h"
#include "SoftwareUpdate/softwareupdatesettings.h"
#include "SoftwareUpdate/w_softwareupdateinformation.h"
#include "SoftwareUpdate/webfiledownload.h"

#include "Helper/globals.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>

namespace {

using testsupport::child;
// Path of the update information the check asks for; the same name ends the URL
// updateInformationUrl builds from the server setting.
const QString InfoPath = "/qelSwW32.uinfo";
const QString InstallerPath = "/releases/setup.exe";
// 33 bytes of text repeated 2000 times: 66000 bytes, so a third is 22000 and a half 33000 in the
// stall tests.
const QByteArray InstallerBytes = QByteArray("MZ installer of the next release ").repeated(2000);
// Ten seconds for each wait on the event loop.
const int WaitMs = 10000;
// The check's message texts, compared character for character, \r\n included.
const QString NoUpdateText =
    "There are no software updates available at this time. You are running the latest version.";
const QString FailedPrefix =
    "An error occured while checking for update. Please wait a bit then try again. \r\n\r\nError Message:\r\n";
const QString ReadyText = "Software update has been downloaded and is ready to be installed. Press OK to shut "
                          "down the application and start the installer";

// Lower-case hex of the SHA-256 digest, as written into the information file.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// 1048576 bytes; 16 * MiB is 16777216, the number a 16 MiB limit puts in its message.
constexpr qint64 MiB = 1024 * 1024;
// What a download of tens of megabytes may add to the process: its buffers
// and those of the server, never the download itself.
constexpr qint64 DownloadGrowthBound = 16 * MiB;

// The resident size of this process, in bytes; -1 when the system does not
// tell.
qint64 residentBytes()
{
    // Linux only: the second field of /proc/self/statm is the resident size in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // value(1) yields an empty array when the field is missing, so ok stays false and -1 comes
    // back.
    const qint64 pages = statm.readAll().split(' ').value(1).toLongLong(&ok);
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}

// The resident size once memory freed earlier has gone back to the system,
// so that a download cannot reuse it unseen.
qint64 trimmedResidentBytes()
{
    // malloc_trim(0) asks the C library to give free heap back to the system before the size is
    // read.
    malloc_trim(0);
    return residentBytes();
}

// The largest resident size seen while it lives, looked at every few
// milliseconds of the event loop, against the size when it began.
class ResidentWatch : public QObject
{
public:
    // The start is read after trimming and the peak begins there, so growth is never negative.
    ResidentWatch()
        : m_start(trimmedResidentBytes())
        , m_peak(m_start)
    {
        // Every 2 ms while the event loop runs, as it does inside done.wait, the peak takes the
        // larger of itself and the current size; a -1 reading never lowers it.
        connect(&m_timer, &QTimer::timeout, this, [this] { m_peak = std::max(m_peak, residentBytes()); });
        m_timer.start(2);
    }
    // The size at the moment of asking also counts, so growth after the last tick is not missed.
    qint64 peakGrowth() const { return std::max(m_peak, residentBytes()) - m_start; }

private:
    qint64 m_start;
    qint64 m_peak;
    QTimer m_timer;
};

// The test server on a thread of its own: it sends as fast as the link takes
// the bytes, whatever the test's thread is doing, as a server elsewhere does.
class ServerOnItsOwnThread
{
public:
    // The thread runs before any work is sent to it; the blocking call returns only once the
    // server is built and started, so started() is valid as soon as the constructor ends and the
    // lambda may capture by reference.
    ServerOnItsOwnThread(const TestCertificates& certificates, const QString& path,
                         const TestHttpsServer::Response& response)
    {
        m_thread.start();
        onServerThread([&] {
            m_server = new TestHttpsServer;
            m_server->setResponse(path, response);
            m_started = m_server->start(certificates);
        });
    }
    ~ServerOnItsOwnThread()
    {
        // The server is deleted on its own thread, where its sockets live, before that thread is
        // stopped and joined.
        onServerThread([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    bool started() const { return m_started; }
    QUrl url(const QString& path) const { return m_server->url(path); }
    // Read on the server's thread, which is the one writing the count, and the call waits for the
    // result.
    qint64 streamedBytes()
    {
        qint64 streamed = 0;
        onServerThread([&] { streamed = m_server->streamedBytes; });
        return streamed;
    }

private:
    template <class Work>
    void onServerThread(Work work)
    {
        // A QObject living on m_thread gives invokeMethod a place to run the functor;
        // BlockingQueuedConnection waits for it, and calling this from m_thread itself would
        // deadlock.
        QObject context;
        context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    // Owned here, created and deleted only on m_thread.
    TestHttpsServer* m_server = nullptr;
    bool m_started = false;
};

// Counts the log lines that start with a text while it lives; every line
// still goes where it went.
class LogLineCount
{
public:
    // The state is static because a message handler is a bare function; only one count may live at
    // a time, and the destructor puts the earlier handler back.
    explicit LogLineCount(const QString& start)
    {
        s_start = start;
        s_count = 0;
        s_previous = qInstallMessageHandler(&LogLineCount::handle);
    }
    ~LogLineCount() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    // Counts a matching line, then passes every line, matching or not, to the handler that was
    // there before.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.startsWith(s_start))
            ++s_count;
        if (s_previous)
            s_previous(type, context, message);
    }
    static QString s_start;
    static int s_count;
    static QtMessageHandler s_previous;
};
QString LogLineCount::s_start;
int LogLineCount::s_count = 0;
QtMessageHandler LogLineCount::s_previous = nullptr;

// Records the paths it is asked to open instead of starting anything, and reports success so the
// check treats the installer as started.
class RecordingLauncher : public InstallerLauncher
{
public:
    QStringList opened;
    bool open(const QString& path) override
    {
        opened.append(path);
        return true;
    }
};
} // namespace

class tst_SoftwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Update information
    void parse_data();
    void parse();
    void parseReleaseSize_data();
    void parseReleaseSize();
    void parseKeepsEarlierValuesButNotTheHashOrSize();
    void releaseNotesHtml_data();
    void releaseNotesHtml();
    void dialogShowsEscapedHeading();
    void installerFileName_data();
    void installerFileName();
    void updateServerSetting_data();
    void updateServerSetting();

    // Downloader
    void downloadIntoMemory();
    void progressPercentage_data();
    void progressPercentage();
    void fileThatCannotBeOpened();
    void failedDownloadKeepsTheOldFile();
    void memoryDownloadIsBounded();
    void onlyHttpsIsDownloaded_data();
    void onlyHttpsIsDownloaded();
    void fileDownloadStopsBeyondItsLimit_data();
    void fileDownloadStopsBeyondItsLimit();
    void slowWindowThreadHoldsLittle();
    void progressCountsTheBytesWritten_data();
    void progressCountsTheBytesWritten();

    // Update check
    void notConfigured();
    void sameReleaseIsNotOffered();
    void informationNotFound();
    void untrustedServerFails();
    void secondCheckWhileRunningIsIgnored();
    void newerReleaseWithMatchingHashStartsInstaller();
    void hashMismatchIsNotStarted();
    void missingHashIsNotStarted();
    void cancelledDownloadLeavesNothing();
    void closingDialogDuringDownload();
    void failedInstallerDownload();
    void installerNotTakenIsRefused_data();
    void installerNotTakenIsRefused();
    void progressBarShowsTheBytesWrittenOfTheReleaseSize();

private:
    // Builds an information file of key;value lines ended by \r\n, with hash and size lines only
    // when given, and the notes last because the release information line takes all the lines
    // after it.
    QByteArray informationFile(const QString& version, const QString& url, const QString& hash,
                               qint64 size = 0) const;
    // Serves information for a version whose URL points at the installer on the test server, and
    // serves the installer bytes themselves.
    void serveRelease(const QString& version, const QString& hash);
    bool trustTestAuthority(WebFileDownload* download);
    int runDownloadDialog(QDialog* dialog);
    // Cancels once the stalled download shows progress (this much of it,
    // when given).
    int cancelDownloadDialog(QDialog* dialog, int awaitedProgress = -1);
    QString tempFolder() const { return dataSubFolder("Temp"); }

    TestCertificates m_certificates;
    TestHttpsServer m_server;
};

void tst_SoftwareUpdate::initTestCase()
{
    QString error;
    QVERIFY2(m_certificates.create(testsupport::testHome() + "/tmp/pki", &error), qPrintable(error));
    QVERIFY(m_server.start(m_certificates));
}

void tst_SoftwareUpdate::init()
{
    m_server.clearResponses();
    setGeneralSetting(cSoftwareUpdateSettings::SERVER_KEY, m_server.hostAndPort());
    setGeneralSetting(cSoftwareUpdateSettings::CA_FILE_KEY, m_certificates.caPath);
    QDir(tempFolder()).removeRecursively();
}

QByteArray tst_SoftwareUpdate::informationFile(const QString& version, const QString& url,
                                               const QString& hash, qint64 size) const
{
    QByteArray file = "release version;" + version.toLatin1() + "\r\nrelease date;01/02/2024\r\n"
                      "release type;full\r\nrelease url;" + url.toLatin1() + "\r\n";
    if (!hash.isEmpty())
        file += "release sha256;" + hash.toLatin1() + "\r\n";
    if (size > 0)
        file += "release size;" + QByteArray::number(size) + "\r\n";
    file += "release information;\r\n- Fixes\r\n* one\r\n";
    return file;
}

void tst_SoftwareUpdate::serveRelease(const QString& version, const QString& hash)
{
    TestHttpsServer::Response info;
    info.body = informationFile(version, m_server.url(InstallerPath).toString(), hash);
    m_server.setResponse(InfoPath, info);
    TestHttpsServer::Response installer;
    installer.body = InstallerBytes;
    m_server.setResponse(InstallerPath, installer);
}

// Builds the TLS configuration from the settings, whose CA file init points at the run's
// authority, for downloads the tests start themselves; false when the settings give no
// configuration.
bool tst_SoftwareUpdate::trustTestAuthority(WebFileDownload* download)
{
    QSslConfiguration configuration;
    QString error;
    if (!cSoftwareUpdateSettings::sslConfiguration(&configuration, &error))
        return false;
    download->setSslConfiguration(configuration);
    return true;
}

// Shows the dialog the check opened, starts its download and waits until it closes, returning its
// result; QVERIFY returns nothing and cannot be used in a function returning int, so a warning is
// logged instead.
int tst_SoftwareUpdate::runDownloadDialog(QDialog* dialog)
{
    dialog->show();
    QTest::mouseClick(child<QPushButton>(dialog, "btnStartDownload"), Qt::LeftButton);
    if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, WaitMs))
        qWarning("the update dialog did not finish");
    return dialog->result();
}

int tst_SoftwareUpdate::cancelDownloadDialog(QDialog* dialog, int awaitedProgress)
{
    dialog->show();
    QTest::mouseClick(child<QPushButton>(dialog, "btnStartDownload"), Qt::LeftButton);
    auto* progress = child<QProgressBar>(dialog, "progressBarDownload");
    // True once the server holds a stalled answer and the bar shows progress: any above 0, or
    // exactly awaitedProgress when one was given.
    const auto downloading = [this, progress, awaitedProgress] {
        const int shown = progress->value();
        return m_server.stalledResponses > 0 && (awaitedProgress < 0 ? shown > 0 : shown == awaitedProgress);
    };
    if (!QTest::qWaitFor(downloading, WaitMs))
        qWarning("the stalled download did not start");
    // Cancel is pressed only after the download is under way, so there is a running download to
    // stop.
    QTest::mouseClick(child<QPushButton>(dialog, "btnCancelDownload"), Qt::LeftButton);
    if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, WaitMs))
        qWarning("the update dialog did not finish");
    return dialog->result();
}

// ---------------------------------------------------------------------------
// Update information

void tst_SoftwareUpdate::parse_data()
{
    // Each row: the file parsed, then the version, URL and notes expected, and whether it counts
    // as newer.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("newer");

    QTest::newRow("capital key, own version") << QByteArray("RELEASE VERSION ; 1.0.6.8 \r\n") << "1.0.6.8" << ""
                                              << "" << false;
    QTest::newRow("one step newer") << QByteArray("release version;1.0.6.9\nrelease url;https://h/a.exe\n")
                                    << "1.0.6.9" << "https://h/a.exe" << "" << true;
    // A dashed version with a leading letter also counts as newer.
    QTest::newRow("dash version") << QByteArray("release version;R1-0-7-0\r\n") << "R1-0-7-0" << "" << "" << true;
    QTest::newRow("no version line") << QByteArray("release date;1/1/2030\r\nrelease type;x\r\n") << "" << ""
                                     << "" << false;
    // A key without a semicolon is skipped and the lines after it are still read.
    QTest::newRow("key without value") << QByteArray("release url\r\nrelease version;2.0.0.0\r\n") << "2.0.0.0"
                                       << "" << "" << true;
    // Everything after the release information line becomes the notes, that line's own value
    // dropped and each line ended by \r\n, even the last; the version inside the notes is not
    // read, so the version stays empty.
    QTest::newRow("notes end the entries")
        << QByteArray("release information;ignored\r\nrelease version;9.9.9.9\r\n* item\r\n\r\nlast")
        << "" << "" << "release version;9.9.9.9\r\n* item\r\n\r\nlast\r\n" << false;
}

void tst_SoftwareUpdate::parse()
{
    QFETCH(QByteArray, file);
    SoftwareUpdateInformation information;
    information.parse(file);
    QTEST(information.releaseVersion, "version");
    QTEST(information.releaseUrl, "url");
    QTEST(information.releaseInformation, "notes");
    QTEST(information.isNewerRelease(), "newer");
}

void tst_SoftwareUpdate::parseReleaseSize_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("size");

    // The size is whole bytes and may exceed 32 bits; text with a unit, a negative, zero, no size
    // line, or a size inside the notes all leave 0.
    QTest::newRow("bytes") << QByteArray("release size;73400320\r\n") << qint64(73400320);
    QTest::newRow("capital key, blanks") << QByteArray(" Release Size ; 42 \r\n") << qint64(42);
    QTest::newRow("beyond 32 bits") << QByteArray("release size;5000000000\r\n") << qint64(5000000000);
    QTest::newRow("with a unit") << QByteArray("release size;70 MB\r\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("release size;-5\r\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("release size;0\r\n") << qint64(0);
    QTest::newRow("none") << QByteArray("release version;1.0.7.0\r\n") << qint64(0);
    QTest::newRow("after the notes") << QByteArray("release information;\r\nrelease size;42\r\n") << qint64(0);
}

void tst_SoftwareUpdate::parseReleaseSize()
{
    QFETCH(QByteArray, file);
    SoftwareUpdateInformation information;
    information.parse(file);
    QTEST(information.releaseSize, "size");
}

void tst_SoftwareUpdate::parseKeepsEarlierValuesButNotTheHashOrSize()
{
    SoftwareUpdateInformation information;
    // A second parse keeps the version from the first and takes the new date, but the hash and
    // size go back to empty and 0, so they always come from the latest file.
    information.parse("release version;1.0.7.0\r\nrelease sha256;" + sha256("x").toLatin1()
                      + "\r\nrelease size;1000\r\n");
    QCOMPARE(information.releaseSha256, sha256("x"));
    QCOMPARE(information.releaseSize, qint64(1000));
    information.parse("release date;02/03/2024\r\n");
    QCOMPARE(information.releaseVersion, QString("1.0.7.0"));
    QCOMPARE(information.releaseDate, QString("02/03/2024"));
    QVERIFY(information.releaseSha256.isEmpty());
    QCOMPARE(information.releaseSize, qint64(0));
}

void tst_SoftwareUpdate::releaseNotesHtml_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("html");

    // A "-" line becomes a bold italic heading, a "*" line a list item after <ul>, an empty line
    // <br>, and other text is followed by <br>; the final \r\n leaves one more empty line, hence
    // the last <br>.
    QTest::newRow("the four kinds") << "- Fixes\r\n* faster download\r\n\r\nThanks\r\n"
                                    << "<b><i>- Fixes</b></i><ul><li> faster download</li><br>Thanks<br><br>";
    // A second heading writes </ul> before itself; "*b" at the end, with no newline after it, adds
    // no <br>.
    QTest::newRow("second heading closes the list") << "-A\n*a\n-B\n*b"
                                                    << "<b><i>-A</b></i><ul><li>a</li></ul><b><i>-B</b></i><ul>"
                                                       "<li>b</li>";
    // <, > and & in any kind of line become entities, so notes cannot add markup.
    QTest::newRow("markup is escaped") << "- <b>x</b>\n* <script>alert(1)</script>\na & b"
                                       << "<b><i>- &lt;b&gt;x&lt;/b&gt;</b></i><ul>"
                                          "<li> &lt;script&gt;alert(1)&lt;/script&gt;</li>a &amp; b<br>";
}

void tst_SoftwareUpdate::releaseNotesHtml()
{
    QFETCH(QString, notes);
    QTEST(w_SoftwareUpdateInformation::releaseNotesHtml(notes), "html");
}

void tst_SoftwareUpdate::dialogShowsEscapedHeading()
{
    SoftwareUpdateInformation information;
    // Markup in the version; the plain text still holding "<img src=x>" shows it was escaped
    // rather than taken as HTML.
    information.releaseVersion = "1.0.7.0<img src=x>";
    information.releaseDate = "01/02/2024";
    information.releaseInformation = "Plain\r\n";
    QString installer;
    w_SoftwareUpdateInformation dialog(nullptr, &information, &installer);
    QCOMPARE(dialog.windowTitle(), QString("Software Update"));
    // The progress frame stays hidden until a download starts, while the main buttons show.
    QVERIFY(child<QFrame>(&dialog, "frame_DownloadProgress")->isHidden());
    QVERIFY(!child<QFrame>(&dialog, "frame_MainButtons")->isHidden());
    const QString text = child<QTextEdit>(&dialog, "textEdit")->toPlainText();
    QVERIFY2(text.startsWith("TEV Instrument software update version 1.0.7.0<img src=x>, released 01/02/2024"),
             qPrintable(text));
    QVERIFY(text.contains("Plain"));
}

void tst_SoftwareUpdate::installerFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    // The name is the last part of an HTTPS path with a host, the query left out.
    QTest::newRow("plain") << "https://h/releases/setup.exe" << "setup.exe";
    QTest::newRow("query is not part of the name") << "https://h/get/setup.exe?dl=1" << "setup.exe";
    // "%20" is decoded to a blank that is kept, while "(", ")" and "$" are dropped.
    QTest::newRow("odd characters dropped") << "https://h/x/set%20up(1)$.exe" << "set up1.exe";
    QTest::newRow("leading dots dropped") << "https://h/x/..bashrc" << "bashrc";
    QTest::newRow("plain http") << "http://h/releases/setup.exe" << "";
    // Encoded slashes are decoded first, so only the part after the last one is taken.
    QTest::newRow("encoded separators") << "https://h/x/..%2F..%2Fevil.sh" << "evil.sh";
    // An empty, "..", encoded ".." or fully dropped last part, or an address that is not HTTPS
    // with a host, gives no name.
    QTest::newRow("empty last part") << "https://h/releases/" << "";
    QTest::newRow("dot dot") << "https://h/releases/.." << "";
    QTest::newRow("encoded dot dot") << "https://h/releases/%2E%2E" << "";
    QTest::newRow("nothing safe left") << "https://h/releases/%24%25" << "";
    QTest::newRow("local file") << "file:///etc/passwd" << "";
    QTest::newRow("no host") << "https:///setup.exe" << "";
    QTest::newRow("not an address") << "setup.exe" << "";
}

void tst_SoftwareUpdate::installerFileName()
{
    QFETCH(QString, url);
    QTEST(w_SoftwareUpdateInformation::installerFileName(url), "name");
}

void tst_SoftwareUpdate::updateServerSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("url");

    // A host, or host and port with surrounding blanks trimmed, gives the HTTPS URL of the
    // information file; a path, a user or a scheme in the setting gives an empty URL.
    QTest::newRow("host") << "updates.example.org" << "https://updates.example.org/qelSwW32.uinfo";
    QTest::newRow("host and port") << " 127.0.0.1:8443 " << "https://127.0.0.1:8443/qelSwW32.uinfo";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("path") << "h/other" << "";
    QTest::newRow("user") << "me@h" << "";
    QTest::newRow("scheme") << "http://h" << "";
}

void tst_SoftwareUpdate::updateServerSetting()
{
    QFETCH(QString, setting);
    setGeneralSetting(cSoftwareUpdateSettings::SERVER_KEY, setting);
    QTEST(cSoftwareUpdateSettings::updateInformationUrl().toString(), "url");
}

// ---------------------------------------------------------------------------
// Downloader

void tst_SoftwareUpdate::downloadIntoMemory()
{
    // A short answer with status 200 at /small.
    m_server.setResponse("/small", {200, "release version;1.0.6.8\r\n", true, -1});
    QSslConfiguration configuration;
    QString error;
    QVERIFY(cSoftwareUpdateSettings::sslConfiguration(&configuration, &error));
    WebFileDownload download;
    download.setSslConfiguration(configuration);
    // downloadComplete carries success at index 1 and the error text at index 2.
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    QSignalSpy progress(&download, &WebFileDownload::downloadProgressChanged);
    // No file path, so the body is kept in memory and read back with downloadedData.
    download.startDownlad(m_server.url("/small"));
    QVERIFY(done.wait(WaitMs));
    QCOMPARE(done.at(0).at(1).toBool(), true);
    QCOMPARE(done.at(0).at(2).toString(), QString());
    QCOMPARE(download.downloadedData(), QByteArray("release version;1.0.6.8\r\n"));
    QCOMPARE(progress.last().at(0).toInt(), 100);
}

void tst_SoftwareUpdate::progressPercentage_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percentage");

    // An unknown or zero total gives 0 rather than dividing; 2 of 3 gives 66 by truncation;
    // 3000000000 of 6000000000 gives 50 without overflow; more than the total stays at 100.
    QTest::newRow("unknown total") << qint64(5000) << qint64(-1) << 0;
    QTest::newRow("zero total") << qint64(0) << qint64(0) << 0;
    QTest::newRow("truncated") << qint64(2) << qint64(3) << 66;
    QTest::newRow("complete") << qint64(700) << qint64(700) << 100;
    QTest::newRow("beyond 32 bits") << qint64(3000000000) << qint64(6000000000) << 50;
    QTest::newRow("beyond the total") << qint64(1500) << qint64(1000) << 100;
}

void tst_SoftwareUpdate::progressPercentage()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QTEST(WebFileDownload::percentage(received, total), "percentage");
}

void tst_SoftwareUpdate::fileThatCannotBeOpened()
{
    WebFileDownload download;
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    // The folder does not exist, so the file cannot be opened: completion is emitted before
    // startDownlad returns and no request is made.
    download.startDownlad(m_server.url("/small"), testsupport::testHome() + "/no/such/folder/file.bin");
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).toBool(), false);
    QCOMPARE(done.at(0).at(2).toString(), QString("File could not be opened"));
    QVERIFY(m_server.requestedPaths.isEmpty());
}

void tst_SoftwareUpdate::failedDownloadKeepsTheOldFile()
{
    const QString path = tempFolder() + "old.bin";
    QVERIFY(testsupport::writeFile(path, "previous"));
    QSslConfiguration configuration;
    QString error;
    QVERIFY(cSoftwareUpdateSettings::sslConfiguration(&configuration, &error));
    WebFileDownload download;
    download.setSslConfiguration(configuration);
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    // The server has no /missing, so it answers Not Found.
    download.startDownlad(m_server.url("/missing"), path);
    QVERIFY(done.wait(WaitMs));
    QCOMPARE(done.at(0).at(1).toBool(), false);
    QVERIFY(done.at(0).at(2).toString().contains("Not Found"));
    // The old content stays and no partial or temporary file is left beside it.
    QCOMPARE(testsupport::readFile(path), QByteArray("previous"));
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files), QStringList{"old.bin"});
}

void tst_SoftwareUpdate::memoryDownloadIsBounded()
{
    // 200000 bytes against a memory limit of 1000 must fail with the limit in the message.
    m_server.setResponse("/large", {200, QByteArray(200000, 'b'), true, -1});
    QSslConfiguration configuration;
    QString error;
    QVERIFY(cSoftwareUpdateSettings::sslConfiguration(&configuration, &error));
    WebFileDownload download;
    download.setSslConfiguration(configuration);
    download.setMemoryLimit(1000);
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    download.startDownlad(m_server.url("/large"));
    QVERIFY(done.wait(WaitMs));
    QCOMPARE(done.at(0).at(1).toBool(), false);
    QVERIFY(done.at(0).at(2).toString().contains("larger than"));
}

void tst_SoftwareUpdate::onlyHttpsIsDownloaded_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("toFile");

    // Any scheme but HTTPS, and HTTPS without a host, is refused whether the target is a file or
    // memory.
    QTest::newRow("http into a file") << "http://" + m_server.hostAndPort() + "/small" << true;
    QTest::newRow("http into memory") << "http://" + m_server.hostAndPort() + "/small" << false;
    QTest::newRow("ftp") << "ftp://" + m_server.hostAndPort() + "/small" << true;
    QTest::newRow("local file") << "file:///etc/hostname" << true;
    QTest::newRow("https without a host") << "https:///small" << false;
}

void tst_SoftwareUpdate::onlyHttpsIsDownloaded()
{
    QFETCH(QString, url);
    QFETCH(bool, toFile);
    WebFileDownload download;
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    download.startDownlad(QUrl(url), toFile ? tempFolder() + "setup.exe" : QString());
    // Refused before any request goes out.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).toBool(), false);
    QVERIFY2(done.at(0).at(2).toString().startsWith("Only HTTPS addresses are downloaded"),
             qPrintable(done.at(0).at(2).toString()));
    // The folder stays empty, hidden files included, so nothing was created for the refused
    // download.
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_SoftwareUpdate::fileDownloadStopsBeyondItsLimit_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("namesLength");
    QTest::addColumn<qint64>("fileLimit");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("limit");

    // The limit in the message is the smaller of the set file limit and the expected size, 0
    // meaning not set: 16 MiB (16777216 bytes) in the first four rows, and 1024 MiB (1073741824
    // bytes) when neither is set; in the first row the server may stream at most 16 + 32 MiB of
    // its 96.
    QTest::newRow("no length named, beyond the set limit") << 96 * MiB << false << 16 * MiB << qint64(0)
                                                           << 16 * MiB;
    QTest::newRow("no length named, beyond the expected size") << 96 * MiB << false << qint64(0) << 16 * MiB
                                                               << 16 * MiB;
    QTest::newRow("expected size below the set limit") << 96 * MiB << false << 32 * MiB << 16 * MiB
                                                       << 16 * MiB;
    // Here the server names 96 MiB, above the 16 MiB expected.
    QTest::newRow("length named beyond the expected size") << 96 * MiB << true << qint64(0) << 16 * MiB
                                                           << 16 * MiB;
    // A named 4 GiB with no limit set meets the limit every download has.
    QTest::newRow("4 GiB named, limit of every download") << 4096 * MiB << true << qint64(0) << qint64(0)
                                                          << 1024 * MiB;
}

// A server that sends more than the download may take: what arrives is
// written and let go (the process grows by far less than the download), the
// download stops at its limit with the reason and leaves no file, and the
// reply is gone once it has ended.
void tst_SoftwareUpdate::fileDownloadStopsBeyondItsLimit()
{
    QFETCH(qint64, sent);
    QFETCH(bool, namesLength);
    QFETCH(qint64, fileLimit);
    QFETCH(qint64, expected);
    QFETCH(qint64, limit);
    // Without /proc/self/statm the growth cannot be measured.
    if (residentBytes() < 0)
        QSKIP("The system does not tell the resident size");
    TestHttpsServer::Response huge;
    huge.streamBytes = sent;
    huge.sendLength = namesLength;
    // On its own thread the server keeps sending while the test's thread is busy, so only the
    // download's own limits keep memory down.
    ServerOnItsOwnThread server(m_certificates, InstallerPath, huge);
    QVERIFY(server.started());
    WebFileDownload download;
    QVERIFY(trustTestAuthority(&download));
    // A file limit of 0 in a row leaves it unset, so the expected size or the default decides.
    if (fileLimit > 0)
        download.setFileSizeLimit(fileLimit);
    download.setExpectedSize(expected);
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);

    // The watch starts just before the download, so only the download's growth is measured.
    ResidentWatch resident;
    download.startDownlad(server.url(InstallerPath), tempFolder() + "setup.exe");
    // What the network thread may hand over before the download takes it,
    // however slow the window's thread is.
    const auto* reply = download.findChild<QNetworkReply*>();
    // A read buffer of 0 would let the reply take in the whole answer; between 1 byte and 1 MiB
    // bounds what waits for the window's thread.
    QVERIFY(reply && reply->readBufferSize() > 0 && reply->readBufferSize() <= MiB);
    QVERIFY(done.wait(WaitMs * testsupport::timeScale()));
    // Up to 96 MiB or 4 GiB offered, yet the process grows by less than 16 MiB.
    QVERIFY2(resident.peakGrowth() < DownloadGrowthBound, qPrintable(QString::number(resident.peakGrowth())));

    QCOMPARE(done.at(0).at(1).toBool(), false);
    // For the first row this reads "The download is larger than 16777216 bytes".
    QCOMPARE(done.at(0).at(2).toString(), "The download is larger than " + QString::number(limit) + " bytes");
    QVERIFY(download.stoppedAsTooLarge());
    // What the server sent beyond what was taken sits in the system's
    // buffers of the link, a few megabytes.
    QVERIFY2(server.streamedBytes() < (namesLength ? 0 : limit) + 32 * MiB,
             qPrintable(QString::number(server.streamedBytes())));
    // The partial file is removed; hidden files are listed too.
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Polled, since the reply may go away only after downloadComplete has been emitted.
    QTRY_VERIFY(download.findChildren<QNetworkReply*>().isEmpty());
}

// The window's thread, held up by work of its own when the first bytes
// arrive, takes them late: the network thread must not gather the answer
// meanwhile, so the process grows by a few buffers, not by the download.
void tst_SoftwareUpdate::slowWindowThreadHoldsLittle()
{
    if (residentBytes() < 0)
        QSKIP("The system does not tell the resident size");
    // 64 MiB, four times the growth allowed, so gathering the answer in memory would fail the
    // check.
    const qint64 size = 64 * MiB;
    TestHttpsServer::Response file;
    file.streamBytes = size;
    ServerOnItsOwnThread server(m_certificates, InstallerPath, file);
    QVERIFY(server.started());
    WebFileDownload download;
    QVERIFY(trustTestAuthority(&download));
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    // Hashing 4 MiB 24 times, 96 MiB in all, holds the test's thread up once, at the first
    // readyRead.
    const QByteArray work(4 * MiB, 'w');
    bool heldUp = false;
    const auto holdUpOnce = [&work, &heldUp] {
        if (heldUp)
            return;
        heldUp = true;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int i = 0; i < 24; ++i)
            hash.addData(work);
    };

    ResidentWatch resident;
    download.startDownlad(server.url(InstallerPath), tempFolder() + "setup.exe");
    auto* reply = download.findChild<QNetworkReply*>();
    QVERIFY(reply);
    // Connected after startDownlad but before the event loop runs, so the first readyRead is
    // caught; the lambda runs on the test's thread.
    connect(reply, &QNetworkReply::readyRead, this, holdUpOnce);
    QVERIFY(done.wait(WaitMs * testsupport::timeScale()));
    QVERIFY2(resident.peakGrowth() < DownloadGrowthBound, qPrintable(QString::number(resident.peakGrowth())));
    // The download completes and the file has all 64 MiB.
    QCOMPARE(done.at(0).at(1).toBool(), true);
    QCOMPARE(QFileInfo(tempFolder() + "setup.exe").size(), size);
}

void tst_SoftwareUpdate::progressCountsTheBytesWritten_data()
{
    QTest::addColumn<bool>("namesLength");
    QTest::addColumn<qint64>("expected");

    // The expected size alone, the length named by the server alone, and both; each gives a 16 MiB
    // total for the percentage.
    QTest::newRow("size expected, none named") << false << 16 * MiB;
    QTest::newRow("size named") << true << qint64(0);
    QTest::newRow("both") << true << 16 * MiB;
}

// The progress follows the bytes written against the size expected, step
// by step up to 100, and the log gets one line for the whole file.
void tst_SoftwareUpdate::progressCountsTheBytesWritten()
{
    QFETCH(bool, namesLength);
    QFETCH(qint64, expected);
    TestHttpsServer::Response file;
    file.streamBytes = 16 * MiB;
    file.sendLength = namesLength;
    m_server.setResponse(InstallerPath, file);
    WebFileDownload download;
    QVERIFY(trustTestAuthority(&download));
    download.setExpectedSize(expected);
    QSignalSpy done(&download, &WebFileDownload::downloadComplete);
    QList<int> shown;
    connect(&download, &WebFileDownload::downloadProgressChanged, this,
            [&shown](int percent) { shown.append(percent); });

    // Counts the log lines starting with "Written" for this test only.
    const LogLineCount written("Written");
    download.startDownlad(m_server.url(InstallerPath), tempFolder() + "setup.exe");
    QVERIFY(done.wait(WaitMs * testsupport::timeScale()));
    QCOMPARE(done.at(0).at(1).toBool(), true);
    QCOMPARE(QFileInfo(tempFolder() + "setup.exe").size(), 16 * MiB);
    // 16 MiB gives at least ten updates, each higher than the last by at most 10, ending at 100.
    QVERIFY(shown.size() >= 10);
    QCOMPARE(shown.last(), 100);
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY2(shown.at(i) > shown.at(i - 1) && shown.at(i) - shown.at(i - 1) <= 10,
                 qPrintable(QString("%1 after %2").arg(shown.at(i)).arg(shown.at(i - 1))));
    // One line for the whole file, not one per chunk.
    QCOMPARE(written.count(), 1);
}

// ---------------------------------------------------------------------------
// Update check

void tst_SoftwareUpdate::notConfigured()
{
    // An empty server setting leaves the check unconfigured.
    setGeneralSetting(cSoftwareUpdateSettings::SERVER_KEY, QString());
    ScriptedPrompt prompt;
    cSoftwareUpdateCheck check(nullptr);
    // The automatic check says nothing; the check asked for now tells the user.
    check.checkForUpdate();
    QVERIFY(prompt.messages.isEmpty());
    check.checkForUpdateNow();
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, QString("Software Update"));
    QVERIFY(prompt.lastMessageText().contains("not configured"));
    QVERIFY(!check.isRunning());
    // The short wait gives any stray request time to reach the server before the paths are
    // checked.
    QTest::qWait(50);
    QVERIFY(m_server.requestedPaths.isEmpty());
}

void tst_SoftwareUpdate::sameReleaseIsNotOffered()
{
    serveRelease("1.0.6.8", sha256(InstallerBytes));
    ScriptedPrompt prompt;
    cSoftwareUpdateCheck check(nullptr);
    check.checkForUpdate();
    // QTRY_VERIFY polls the event loop until the check ends, letting its request run.
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QVERIFY(prompt.messages.isEmpty());

    // Quiet when checking on its own; the check asked for now shows that no update exists, without
    // a dialog.
    check.checkForUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, QString("Software Update"));
    QCOMPARE(prompt.lastMessageText(), NoUpdateText);
    QCOMPARE(prompt.dialogCount, 0);
    // Two information requests and no installer request.
    QCOMPARE(m_server.requestedPaths, QStringList({InfoPath, InfoPath}));
}

void tst_SoftwareUpdate::informationNotFound()
{
    // No response is set for the information path, so the server answers Not Found.
    ScriptedPrompt prompt;
    cSoftwareUpdateCheck check(nullptr);
    check.checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QVERIFY(prompt.messages.isEmpty());

    check.checkForUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, QString("Update Failed"));
    QVERIFY(prompt.lastMessageText().startsWith(FailedPrefix));
    QVERIFY(prompt.lastMessageText().contains("Not Found"));
    QCOMPARE(prompt.dialogCount, 0);
}

void tst_SoftwareUpdate::untrustedServerFails()
{
    serveRelease("1.0.7.0", sha256(InstallerBytes));
    // No CA file: the client has no test authority to check the server's certificate against, so
    // TLS fails before a request reaches the server.
    setGeneralSetting(cSoftwareUpdateSettings::CA_FILE_KEY, QString());
    ScriptedPrompt prompt;
    cSoftwareUpdateCheck check(nullptr);
    check.checkForUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, QString("Update Failed"));
    QCOMPARE(prompt.dialogCount, 0);
    QVERIFY(m_server.requestedPaths.isEmpty());

    // A file holding no certificate: the check fails at once, isRunning false right after the
    // call, and says so.
    setGeneralSetting(cSoftwareUpdateSettings::CA_FILE_KEY, testsupport::testHome() + "/tmp/pki/server.ext");
    check.checkForUpdateNow();
    QVERIFY(!check.isRunning());
    QVERIFY(prompt.lastMessageText().contains("holds no readable certificate"));
}

void tst_SoftwareUpdate::secondCheckWhileRunningIsIgnored()
{
    serveRelease("1.0.6.8", QString());
    ScriptedPrompt prompt;
    cSoftwareUpdateCheck check(nullptr);
    // The second call while the first runs is ignored, leaving one information request.
    check.checkForUpdate();
    check.checkForUpdate();
    QVERIFY(check.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    // The short wait gives a second request time to show up before the paths are compared.
    QTest::qWait(50);
    QCOMPARE(m_server.requestedPaths, QStringList{InfoPath});
}

void tst_SoftwareUpdate::newerReleaseWithMatchingHashStartsInstaller()
{
    // The hash in upper case still matches the lower-case digest of the download.
    serveRelease("1.0.6.9", sha256(InstallerBytes).toUpper());
    ScriptedPrompt prompt;
    // ScriptedPrompt runs the queued function on the dialog the check opens.
    prompt.dialogs.enqueue([this](QDialog* dialog) { return runDownloadDialog(dialog); });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    QSignalSpy started(&check, &cSoftwareUpdateCheck::installerStarted);
    check.checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);

    const QString expectedPath = tempFolder() + "setup.exe";
    QCOMPARE(prompt.dialogCount, 1);
    QCOMPARE(prompt.messages.size(), 1);
    // One message, titled Update, says the installer is ready.
    QCOMPARE(prompt.messages.at(0).title, QString("Update"));
    QCOMPARE(prompt.lastMessageText(), ReadyText);
    // The installer is saved under the temp folder with the name from its URL and handed to the
    // launcher.
    QCOMPARE(launcher.opened, QStringList{expectedPath});
    QCOMPARE(started.count(), 1);
    QCOMPARE(check.installerPath(), expectedPath);
    QCOMPARE(testsupport::readFile(expectedPath), InstallerBytes);
    QCOMPARE(m_server.requestedPaths, QStringList({InfoPath, InstallerPath}));
}

void tst_SoftwareUpdate::hashMismatchIsNotStarted()
{
    // The hash is of other bytes, so the downloaded installer cannot be verified.
    serveRelease("1.0.7.0", sha256("another installer"));
    ScriptedPrompt prompt;
    int result = -1;
    prompt.dialogs.enqueue([this, &result](QDialog* dialog) { return result = runDownloadDialog(dialog); });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    QSignalSpy started(&check, &cSoftwareUpdateCheck::installerStarted);
    check.checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);

    const QString path = tempFolder() + "setup.exe";
    // The dialog ends rejected when the hash does not match.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, QString("Software Update"));
    QVERIFY(prompt.lastMessageText().contains("could not be verified"));
    QVERIFY(prompt.lastMessageText().endsWith(QDir::toNativeSeparators(path)));
    // The unverified file stays at the path named in the message, but it is not opened and
    // installerPath stays empty.
    QVERIFY(QFile::exists(path));
    QVERIFY(launcher.opened.isEmpty());
    QCOMPARE(started.count(), 0);
    QVERIFY(check.installerPath().isEmpty());
}

void tst_SoftwareUpdate::missingHashIsNotStarted()
{
    // A file with no hash line is treated as unverifiable too.
    serveRelease("1.0.7.0", QString());
    ScriptedPrompt prompt;
    prompt.dialogs.enqueue([this](QDialog* dialog) { return runDownloadDialog(dialog); });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    check.checkForUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QVERIFY(prompt.lastMessageText().contains("could not be verified"));
    QVERIFY(launcher.opened.isEmpty());
}

void tst_SoftwareUpdate::cancelledDownloadLeavesNothing()
{
    serveRelease("1.0.7.0", sha256(InstallerBytes));
    TestHttpsServer::Response stalled;
    stalled.body = InstallerBytes;
    // The server stops after 22000 of 66000 bytes, so the download is still running when
    // cancelled.
    stalled.stallAfter = InstallerBytes.size() / 3;
    m_server.setResponse(InstallerPath, stalled);
    ScriptedPrompt prompt;
    int result = -1;
    prompt.dialogs.enqueue([this, &result](QDialog* dialog) { return result = cancelDownloadDialog(dialog); });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    check.checkForUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);

    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(launcher.opened.isEmpty());
    QVERIFY(check.installerPath().isEmpty());
    // Cancelling shows no message and leaves no file, hidden or not.
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_SoftwareUpdate::closingDialogDuringDownload()
{
    serveRelease("1.0.7.0", sha256(InstallerBytes));
    TestHttpsServer::Response stalled;
    stalled.body = InstallerBytes;
    // Stalls after 100 bytes.
    stalled.stallAfter = 100;
    m_server.setResponse(InstallerPath, stalled);
    ScriptedPrompt prompt;
    prompt.dialogs.enqueue([this](QDialog* dialog) {
        dialog->show();
        QTest::mouseClick(child<QPushButton>(dialog, "btnStartDownload"), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return m_server.stalledResponses > 0; }, WaitMs))
            qWarning("the stalled download did not start");
        // Closes the dialog directly instead of pressing cancel.
        dialog->reject();
        return dialog->result();
    });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    check.checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    // The dialog and its download go away with the running request.
    QTest::qWait(50);
    // Nothing opened, no installer path, and no file left behind.
    QVERIFY(launcher.opened.isEmpty());
    QVERIFY(check.installerPath().isEmpty());
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_SoftwareUpdate::failedInstallerDownload()
{
    serveRelease("1.0.7.0", sha256(InstallerBytes));
    // The installer path answers 404.
    m_server.setResponse(InstallerPath, {404, "gone", true, -1});
    ScriptedPrompt prompt;
    int result = -1;
    prompt.dialogs.enqueue([this, &result](QDialog* dialog) { return result = runDownloadDialog(dialog); });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    check.checkForUpdateNow();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    // The dialog ends rejected, with no separate message box and no file left.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(launcher.opened.isEmpty());
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_SoftwareUpdate::installerNotTakenIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("releaseSize");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("namesLength");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("message");

    const QString noFile = "The address of the installer does not name a file";
    const QString stopped = "The download of the installer was stopped.";
    // SERVER is replaced with the test server's host and port; an address naming no file, or not
    // HTTPS, is refused before any request for the installer.
    QTest::newRow("empty last part") << "https://SERVER/releases/" << qint64(0) << MiB << true << false << noFile;
    QTest::newRow("dot dot") << "https://SERVER/releases/.." << qint64(0) << MiB << true << false << noFile;
    QTest::newRow("http address") << "http://SERVER" + InstallerPath << qint64(0) << MiB << true << false
                                  << "The address of the installer is not an HTTPS address";
    // A release size of 1 MiB against 128 MiB sent without a length, and 4 GiB named with no
    // release size: both are requested and then stopped.
    QTest::newRow("beyond the release size, no length named")
        << "https://SERVER" + InstallerPath << MiB << 128 * MiB << false << true << stopped;
    QTest::newRow("4 GiB named, no release size")
        << "https://SERVER" + InstallerPath << qint64(0) << 4096 * MiB << true << true << stopped;
}

// An installer address that may not be taken, or an installer larger than
// it may be, is refused with a message, and nothing that was not verified is
// opened or left behind.
void tst_SoftwareUpdate::installerNotTakenIsRefused()
{
    QFETCH(QString, address);
    QFETCH(qint64, releaseSize);
    QFETCH(qint64, sent);
    QFETCH(bool, namesLength);
    QFETCH(bool, requested);
    QFETCH(QString, message);
    TestHttpsServer::Response info;
    info.body = informationFile("1.0.7.0", address.replace("SERVER", m_server.hostAndPort()),
                                sha256(InstallerBytes), releaseSize);
    m_server.setResponse(InfoPath, info);
    TestHttpsServer::Response installer;
    installer.streamBytes = sent;
    installer.sendLength = namesLength;
    m_server.setResponse(InstallerPath, installer);
    ScriptedPrompt prompt;
    int result = -1;
    prompt.dialogs.enqueue([this, &result](QDialog* dialog) { return result = runDownloadDialog(dialog); });
    RecordingLauncher launcher;
    cSoftwareUpdateCheck check(nullptr);
    check.setInstallerLauncher(&launcher);
    check.checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.at(0).title, QString("Software Update"));
    QVERIFY2(prompt.lastMessageText().startsWith(message), qPrintable(prompt.lastMessageText()));
    QVERIFY(launcher.opened.isEmpty());
    QVERIFY(check.installerPath().isEmpty());
    QCOMPARE(m_server.requestedPaths.contains(InstallerPath), requested);
    // In every row under 32 MiB is sent, so the stop comes long before the answer is through.
    QVERIFY2(m_server.streamedBytes < 32 * MiB, qPrintable(QString::number(m_server.streamedBytes)));
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_SoftwareUpdate::progressBarShowsTheBytesWrittenOfTheReleaseSize()
{
    TestHttpsServer::Response info;
    // The release size is 66000 and the installer is sent without a length, so the bar can only
    // follow the release size.
    info.body = informationFile("1.0.7.0", m_server.url(InstallerPath).toString(), sha256(InstallerBytes),
                                InstallerBytes.size());
    m_server.setResponse(InfoPath, info);
    TestHttpsServer::Response stalled;
    stalled.body = InstallerBytes;
    stalled.sendLength = false;
    // Stalls at 33000 bytes, half of 66000, so the bar must show exactly 50.
    stalled.stallAfter = InstallerBytes.size() / 2;
    m_server.setResponse(InstallerPath, stalled);
    ScriptedPrompt prompt;
    int shown = -1;
    prompt.dialogs.enqueue([this, &shown](QDialog* dialog) {
        const int result = cancelDownloadDialog(dialog, 50);
        // Read after cancelling; the bar still shows 50.
        shown = child<QProgressBar>(dialog, "progressBarDownload")->value();
        return result;
    });
    cSoftwareUpdateCheck check(nullptr);
    check.checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isRunning(), WaitMs);
    QCOMPARE(shown, 50);
}

QTEST_MAIN(tst_SoftwareUpdate)
#include "tst_softwareupdate.moc"

// How the program ends when it does not close its windows: with exit() from
// the GUI thread, as when the display goes away, while its workers talk to
// a device or read a file; and on SIGTERM. Either way it ends with its own
// status, never by a signal. So it does when the instrument window is closed
// and main returns, even with a worker the window gave up waiting for. The
// programs run as children: the exit helper (exithelper.cpp) against a
// simulated device of tools/instrument-sim, the program itself, and the
// instrument window on its own (tools/instrument-window). Nor does a name
// lookup that hangs hold the program's end beyond the end's limit.
#include "DDComms/ddabstractapirequest.h"
#include "DataView/TevSettings/viewsapirequest.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"
#include "SoftwareUpdate/softwareupdatesettings.h"
#include "singleinstance.h"
#include "testsupport.h"
#include "vora/voraapirequest.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSharedMemory>
#include <QtTest>

class tst_ProcessExit : public QObject
{
    Q_OBJECT

private slots:
    void exitWhileWorkerTalksToDevice_data();
    void exitWhileWorkerTalksToDevice();
    void exitWhileDataViewerImports();
    void viewerClosedDuringAnImport();
    void closedWindowLeavesNoWorker_data();
    void closedWindowLeavesNoWorker();
    void terminationSignalQuits_data();
    void terminationSignalQuits();
    void terminationSignalEndsInstrumentWindow_data();
    void terminationSignalEndsInstrumentWindow();
    void aHangingLookupHoldsNoEnd_data();
    void aHangingLookupHoldsNoEnd();
};

namespace {

// The status the exit helper gives exit().
constexpr int kHelperExitStatus = 3;
constexpr int kImportRows = 400000;

int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

QString tool(const QString& path)
{
    return testsupport::binaryDir() + path;
}

QString helper()
{
    return tool("/tests/Application/exit-helper");
}

// A simulated device of the family in a process of its own; its port path.
// Unless quiet, it then prints a line for each frame it receives.
QString startSimulator(QProcess& simulator, const QString& family, bool quiet = true)
{
    QStringList arguments{"--family", family, "--live"};
    if (quiet)
        arguments << "--quiet";
    simulator.start(tool("/tools/instrument-sim/instrument-sim"), arguments);
    if (!simulator.waitForStarted(scaled(10000)))
        return QString();
    while (!simulator.canReadLine()) {
        if (!simulator.waitForReadyRead(scaled(10000)))
            return QString();
    }
    return QString::fromLocal8Bit(simulator.readLine()).section('\t', 0, 0).trimmed();
}

// Why the child did not end as a program should: empty when it ended by
// itself with the status expected. *written takes what it wrote.
QString endProblem(QProcess& child, int status, QString* written = nullptr)
{
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(scaled(60000)))
        return QStringLiteral("did not end");
    const QString output = QString::fromLocal8Bit(child.readAll()).right(2000);
    if (written)
        *written = output;
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ended by a signal:\n") + output;
    if (child.exitCode() != status)
        return QStringLiteral("ended with status %1:\n").arg(child.exitCode()) + output;
    return QString();
}

// The helper's window on a simulated device of the family, given the
// device's port; why it did not end as it should, empty when it did.
QString windowEndProblem(const QString& family, QStringList arguments, int status)
{
    QProcess simulator;
    const QString port = startSimulator(simulator, family);
    if (port.isEmpty())
        return QStringLiteral("the simulated device did not start");
    QProcess window;
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(helper(), arguments << "--port" << port);
    const QString problem = endProblem(window, status);
    simulator.kill();
    simulator.waitForFinished();
    return problem;
}

// An instrument file of one-minute rows, large enough that its import is
// still running when the helper ends.
bool writeDataFile(const QString& path)
{
    QByteArray text = "Instrument Name:,Orchard SFM\r\nSerial Number:,SFM1F001\r\nComment:,Block 4\r\n"
                      "App Ver:,4.2\r\nCom Ver:,1.9\r\nApp Serial:,A1234\r\nDate,Time,Ch1,Ch2,Ch3,Ch4\r\n";
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    for (int row = 0; row < kImportRows; ++row) {
        const QDateTime time = start.addSecs(qint64(row) * 60);
        text += time.toString("dd/MM/yyyy,HH:mm:ss").toLatin1() + ',' + QByteArray::number(20 + row % 7) + ".125,"
            + QByteArray::number(row % 1000) + ",3.31,-1.5\r\n";
    }
    return testsupport::writeFile(path, text);
}

// Whether the process printed a line that holds the text within the time.
bool waitForLine(QProcess& process, const QByteArray& text, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        while (process.canReadLine()) {
            if (process.readLine().contains(text))
                return true;
        }
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}

// Whether the simulated device, started not quiet, received a frame within
// the time.
bool waitForFrame(QProcess& simulator, int ms)
{
    return waitForLine(simulator, " received ", ms);
}

// The helper's data viewer in that mode on a repository of its own that
// holds a file large enough to be still importing afterMs after the import
// began; false when the file could not be written.
bool startDataViewer(QProcess* viewer, const QString& mode, const QString& afterMs)
{
    const QString folder = testsupport::testHome() + "/" + mode;
    if (!writeDataFile(folder + "/SFM1F001.CSV"))
        return false;
    viewer->setProcessChannelMode(QProcess::MergedChannels);
    viewer->start(helper(), {mode, "--folder", folder, "--exit-after", afterMs});
    return true;
}

bool waitForSegment(const char* key, int ms)
{
    QSharedMemory segment(QString::fromLatin1(key));
    if (!QTest::qWaitFor([&segment] { return segment.attach(QSharedMemory::ReadOnly); }, ms))
        return false;
    segment.detach();
    return true;
}

} // namespace

void tst_ProcessExit::exitWhileWorkerTalksToDevice_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("baud");
    QTest::newRow("SDI-12 logger") << "SDI12" << "0020" << "57600";
    QTest::newRow("hub") << "HUB" << "D005" << "115200";
    QTest::newRow("psychrometer") << "TZP" << "0005" << "57600";
    QTest::newRow("logger") << "GWN" << "0009" << "57600";
}

void tst_ProcessExit::exitWhileWorkerTalksToDevice()
{
    QFETCH(QString, family);
    QFETCH(QString, model);
    QFETCH(QString, baud);
    const QString problem =
        windowEndProblem(family, {"window", "--model", model, "--baud", baud}, kHelperExitStatus);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_ProcessExit::exitWhileDataViewerImports()
{
    QProcess viewer;
    QVERIFY(startDataViewer(&viewer, "dataview", "50"));
    const QString problem = endProblem(viewer, kHelperExitStatus);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Closed while it imports, the viewer goes at once (its imports are asked to
// stop and see it), and the process ends in order: by itself, with status 0
// and no worker left running as the static objects go.
void tst_ProcessExit::viewerClosedDuringAnImport()
{
    QProcess viewer;
    QVERIFY(startDataViewer(&viewer, "closeviewer", "20"));
    QString output;
    const QString problem = endProblem(viewer, 0, &output);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QRegularExpressionMatch closed = QRegularExpression("closed in (\\d+) ms").match(output);
    QVERIFY2(closed.hasMatch(), qPrintable(output));
    QVERIFY2(closed.captured(1).toInt() < 1000 * testsupport::timeScale(), qPrintable(closed.captured(0)));
}

void tst_ProcessExit::closedWindowLeavesNoWorker_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<bool>("abandon");
    QTest::newRow("SDI-12 logger") << "SDI12" << "0020" << "57600" << false;
    QTest::newRow("SDI-12 logger, worker abandoned") << "SDI12" << "0020" << "57600" << true;
    QTest::newRow("hub, worker abandoned") << "HUB" << "D005" << "115200" << true;
}

// Closed right after its configuration has loaded, while the worker goes on
// with its status requests; with the worker abandoned, that worker is still
// winding up its request when main returns.
void tst_ProcessExit::closedWindowLeavesNoWorker()
{
    QFETCH(QString, family);
    QFETCH(QString, model);
    QFETCH(QString, baud);
    QFETCH(bool, abandon);
    QStringList arguments{"close", "--model", model, "--baud", baud};
    if (abandon)
        arguments << "--abandon-worker";
    const QString problem = windowEndProblem(family, arguments, 0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_ProcessExit::terminationSignalQuits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("segmentKey");
    QTest::newRow("instrument application") << QStringList() << QByteArray(INSTRUMENT_APPLICATION_SEGMENT_KEY);
    QTest::newRow("data viewer") << QStringList{"dataview"} << QByteArray(DATA_VIEW_SEGMENT_KEY);
}

void tst_ProcessExit::terminationSignalQuits()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, segmentKey);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(tool("/src/tevdevice"), arguments);
    // The segment is claimed once the program can take the signal.
    QVERIFY(waitForSegment(segmentKey.constData(), scaled(20000)));

    program.terminate();
    const QString problem = endProblem(program, 0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_ProcessExit::terminationSignalEndsInstrumentWindow_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("model");
    QTest::newRow("psychrometer") << "TZP" << "0005";
    QTest::newRow("logger") << "GWN" << "0009";
}

// Signalled while its worker talks to the device, the window closes and the
// tool returns from main as the program does.
void tst_ProcessExit::terminationSignalEndsInstrumentWindow()
{
    QFETCH(QString, family);
    QFETCH(QString, model);
    QProcess simulator;
    const QString port = startSimulator(simulator, family, false);
    QVERIFY(!port.isEmpty());
    QProcess window;
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(tool("/tools/instrument-window/instrument-window"), {"--port", port, "--model", model});
    // The signal's handler is entered before the window opens its line.
    QVERIFY(waitForFrame(simulator, scaled(20000)));

    window.terminate();
    // The event loop drains what the device prints meanwhile: a full pipe
    // would stop the device and the worker's last request with it.
    QTRY_VERIFY_WITH_TIMEOUT(window.state() == QProcess::NotRunning, scaled(60000));
    const QString problem = endProblem(window, 0);
    simulator.kill();
    simulator.waitForFinished();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_ProcessExit::aHangingLookupHoldsNoEnd_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("hostSetting");
    QTest::addColumn<QString>("windowGroup");
    QTest::newRow("views service, data viewer's login")
        << "signin" << QStringList{"dataview"} << ViewsApiRequest::HOST_SETTING << "dataViewLocal";
    QTest::newRow("accounts service, account window's login")
        << "accounts" << QStringList() << VoraApiRequest::HOST_SETTING << "deviceChooser";
    QTest::newRow("update check") << "update" << QStringList() << cSoftwareUpdateSettings::SERVER_KEY
                                  << "deviceChooser";
}

// A field laptop on a network whose name server does not answer: the
// lookup of the service's host hangs (for half a minute here). Closed while
// it hangs, the program ends within the end's limit, by itself with status
// 0, and what its window writes as it closes is written.
void tst_ProcessExit::aHangingLookupHoldsNoEnd()
{
    QFETCH(QString, drive);
    QFETCH(QStringList, arguments);
    QFETCH(QString, hostSetting);
    QFETCH(QString, windowGroup);
    const QString held = drive + ".offline.test";
    setGeneralSetting(hostSetting, held);
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, "TestKey0123456789abc");
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).remove(windowGroup);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(helper(), QStringList{"program", held, drive} + arguments);
    QVERIFY2(waitForLine(program, "closing", scaled(30000)), program.readAll().right(2000).constData());

    QElapsedTimer clock;
    clock.start();
    const QString problem = endProblem(program, 0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const int limitMs = scaled(WorkerThread::kExitWaitMs + 2000);
    QVERIFY2(clock.elapsed() < limitMs, qPrintable(QStringLiteral("ended %1 ms after the close").arg(clock.elapsed())));
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.sync();
    QVERIFY(settings.contains(windowGroup + "/geometry"));
}

QTEST_GUILESS_MAIN(tst_ProcessExit)
#include "tst_processexit.moc"

/*
 * Checks the program's command line and its single-instance start in three ways. Some tests run
 * the built tevdevice binary as a child process, comparing its exact standard output and exit
 * status. Others call parseCommandLine in-process to check the parsed fields. Handshake tests
 * drive claimHandshakeSegment with QSharedMemory objects in this process, where 0 means the
 * segment was claimed, -2 that a running instance was asked to act, and -1 that the start is
 * refused. Handshake tests use keys of their own. The child-process tests start the program with
 * its normal arguments, and each kills any instance it leaves running before it ends, so the next
 * test meets no running instance.
 */
#include "commandline.h"
#include "singleinstance.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

// Each private slot is one test, run in declaration order. Rows come from the matching _data slot.
class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    void commandLineTexts_data();
    void commandLineTexts();
    void consoleOptionsAreTaken();
    void lastModeAndActionWin();
    void longCommandLineIsWalkedToTheEnd();

    void handshakeRaisesRunningInstance();
    void handshakeTakesOverClosedInstance();
    void factorySetupSecondAndLaterStarts();
    void leftoverSegmentIsRemoved_data();
    void leftoverSegmentIsRemoved();

    void secondInstrumentApplicationExits();
    void crashedInstanceDoesNotBlockNextStart();
    void secondDataViewerHandsOver();
    void deviceSetupNeedsAdministratorMode();

private:
    // The binary is found under the build tree that testsupport reports, not on the search path.
    static QString program() { return testsupport::binaryDir() + "/src/tevdevice"; }
    // Tells a start that stays up apart from one that quits soon after starting.
    static bool waitUntilRunning(QProcess& process, int ms);
};

namespace {
// Builds an argv as main would get it, with "tevdevice" as argv[0], and parses it without starting
// a process.
CommandLine parse(const QStringList& arguments)
{
    // The byte arrays own the argument texts and must outlive the call, since argv holds only
    // pointers into them.
    QList<QByteArray> storage;
    storage.append("tevdevice");
    for (const QString& argument : arguments)
        storage.append(argument.toLocal8Bit());
    // Pointers are taken only after every append to storage is done, so no later append can move
    // the data they point at.
    QVector<const char*> argv;
    for (const QByteArray& argument : storage)
        argv.append(argument.constData());
    return parseCommandLine(argv.size(), argv.constData());
}
} // namespace

// Each row gives the arguments, the complete standard output expected byte for byte, and the exit
// status.
void tst_Application::commandLineTexts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");

    const QByteArray usage = usageText();
    // A refused command line ends with a status of its own, so that a script
    // can tell it from a run.
    const int refused = EXIT_STATUS_REFUSED;
    // "-?" shows usage and exits 0 even beside an action, as the next row shows.
    QTest::newRow("usage") << QStringList{"-?"} << usage << 0;
    QTest::newRow("usage ignores actions") << QStringList{"-?", "-l"} << usage << 0;
    QTest::newRow("slash question mark") << QStringList{"/?"} << usage << 0;
    // Empty and one-character arguments are skipped, so "-?" is still reached.
    QTest::newRow("short arguments skipped") << QStringList{"", "x", "-?"} << usage << 0;
    // A mode word together with "-c" counts as two modes.
    QTest::newRow("two modes") << QStringList{"dataview", "-c"}
                               << QByteArray("I can't be everything at once!. See /? for help\r\n") << refused;
    QTest::newRow("console twice") << QStringList{"-c", "-c"}
                                   << QByteArray("I can't be everything at once!. See /? for help\r\n") << refused;
    QTest::newRow("two actions") << QStringList{"-c", "-l", "-r"}
                                 << QByteArray("Error: I can't do all of those actions at once! See /? for help\r\n")
                                 << refused;
    QTest::newRow("no action") << QStringList{"-c"} << QByteArray("No action specified. See -? for help\r\n")
                               << refused;
    // The unknown-parameter text has no line end, and the byte-exact comparison holds the code to
    // that.
    QTest::newRow("unknown letter") << QStringList{"-x"} << QByteArray("Unknown parameter [-x]") << refused;
    // Letters are not split apart: "-abc" is reported whole.
    QTest::newRow("several letters") << QStringList{"-abc"} << QByteArray("Unknown parameter [-abc]") << refused;
    QTest::newRow("unknown letter with a windowed mode")
        << QStringList{"dataview", "-x"} << QByteArray("Unknown parameter [-x]") << refused;
    QTest::newRow("port missing") << QStringList{"-c", "-l", "-p"}
                                  << QByteArray("Error: Port name not specified\r\n") << refused;
    QTest::newRow("destination missing") << QStringList{"-d"} << QByteArray("Error: Repository not specified\r\n")
                                         << refused;
    QTest::newRow("limit missing") << QStringList{"-t"} << QByteArray("Error: Time limit not specified\r\n")
                                   << refused;
    // "-p" takes the next argument as its value even though it starts with a dash. So "-l" becomes
    // the port name and no action is left.
    QTest::newRow("option value may start with a dash")
        << QStringList{"-c", "-p", "-l"} << QByteArray("No action specified. See -? for help\r\n") << refused;
    // No simulated ports are named here, and the machine has no supported
    // USB serial bridge: an empty list is still a list.
    QTest::newRow("console lists ports") << QStringList{"-c", "-l"} << QByteArray("Available ports:\r\n") << 0;
}

// Runs the binary once per row and checks only its standard output and exit status.
void tst_Application::commandLineTexts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the extra-ports variable removed, the "console lists ports" row can expect only the
    // header line.
    environment.remove("TEV_EXTRA_SERIAL_PORTS");
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
    // The 20-second limit makes a hang fail the row instead of stalling the suite.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.readAllStandardOutput(), output);
    QCOMPARE(process.exitCode(), exitCode);
}

// Checks the parsed fields in-process, including those left empty when not given.
void tst_Application::consoleOptionsAreTaken()
{
    const CommandLine line = parse({"-c", "-a", "-p", "/dev/ttyUSB0"});
    QVERIFY(!line.refused);
    QCOMPARE(line.mode, int(MODE_CONSOLE));
    QCOMPARE(line.action, int(ACTION_AUTO_DOWNLOAD));
    QCOMPARE(line.portName, QString("/dev/ttyUSB0"));
    QVERIFY(line.destination.isEmpty());
    QVERIFY(line.timeLimit.isEmpty());

    const CommandLine full = parse({"-c", "-a", "-p", "COM3", "-d", "/tmp/out", "-t", "60"});
    QCOMPARE(full.destination, QString("/tmp/out"));
    QCOMPARE(full.timeLimit, QString("60"));

    // With no arguments the mode is the instrument application.
    QCOMPARE(parse({}).mode, int(MODE_INSTRUMENT_APPLICATION));
    QCOMPARE(parse({"dataview"}).mode, int(MODE_DATA_VIEW));
    QCOMPARE(parse({"deviceconfiguration"}).mode, int(MODE_DEVICE_CONFIGURATION));
    // Mode words are matched case-sensitively, so "DataView" falls back to the default mode
    // instead of selecting the data viewer.
    QCOMPARE(parse({"DataView"}).mode, int(MODE_INSTRUMENT_APPLICATION));
    // A port option beside a windowed mode word does not change the mode.
    QCOMPARE(parse({"dataview", "-p", "x"}).mode, int(MODE_DATA_VIEW));
}

// "-l -c" gives a console mode with the list-ports action, so an action may come before its mode.
void tst_Application::lastModeAndActionWin()
{
    // One mode word with options in any order: actions counted, last one kept.
    const CommandLine line = parse({"-l", "-c"});
    QCOMPARE(line.action, int(ACTION_LIST_PORTS));
    QCOMPARE(line.mode, int(MODE_CONSOLE));
    // The same mode word twice is still two modes and refused.
    QVERIFY(parse({"dataview", "dataview"}).refused);
}

void tst_Application::longCommandLineIsWalkedToTheEnd()
{
    // More arguments than a 16-bit index can count: the walk still ends and
    // sees the last one.
    QStringList arguments;
    // 70000 is above 65535, the largest index 16 bits hold.
    for (int i = 0; i < 70000; ++i)
        arguments << "x";
    const CommandLine usage = parse(arguments + QStringList{"-?"});
    QVERIFY(!usage.refused);
    QCOMPARE(usage.mode, int(MODE_USAGE));

    // 256 mode words are still more than one.
    QStringList consoles;
    // 256 is chosen because a count held in 8 bits would wrap it to 0.
    for (int i = 0; i < 256; ++i)
        consoles << "-c";
    const CommandLine refused = parse(consoles + QStringList{"-l"});
    QVERIFY(refused.refused);
    QCOMPARE(refused.output, QByteArray("I can't be everything at once!. See /? for help\r\n"));
}

// A running instance with a watcher turns a second start's request into a raise signal.
void tst_Application::handshakeRaisesRunningInstance()
{
    const QString key = "tst-handshake-raise";
    QSharedMemory running;
    QCOMPARE(claimHandshakeSegment(running, key), 0);
    // The watcher is tied to the first segment, and raiseRequested must fire within 2 s of the
    // second claim.
    SingleInstanceWatcher watcher(&running, nullptr, 50);
    QSignalSpy raised(&watcher, &SingleInstanceWatcher::raiseRequested);

    QSharedMemory second;
    // The second claim returns -2 and leaves its QSharedMemory detached, so it holds no reference
    // to the segment.
    QCOMPARE(claimHandshakeSegment(second, key), -2);
    QVERIFY(!second.isAttached());
    QVERIFY(raised.wait(2000));
    // Once it has raised, the watcher sets the state byte back to SEGMENT_IDLE, so a later start
    // can ask again.
    QCOMPARE(static_cast<const char*>(running.constData())[0], char(SEGMENT_IDLE));

    // An unexpected state refuses the start.
    running.lock();
    // The state byte is changed under the segment's lock, as the watcher reads it, to a value that
    // is no known state.
    static_cast<char*>(running.data())[0] = 7;
    running.unlock();
    QSharedMemory third;
    QCOMPARE(claimHandshakeSegment(third, key), -1);
}

// An instance marked closed lets the next start take the segment over instead of asking it to
// raise.
void tst_Application::handshakeTakesOverClosedInstance()
{
    const QString key = "tst-handshake-closed";
    QSharedMemory first;
    QCOMPARE(claimHandshakeSegment(first, key), 0);
    SingleInstanceWatcher watcher(&first);
    watcher.markClosed();

    QSharedMemory next;
    QCOMPARE(claimHandshakeSegment(next, key), 0);
    QVERIFY(next.isAttached());
    // The new owner is attached and finds the state idle, ready for its own watcher.
    QCOMPARE(static_cast<const char*>(next.constData())[0], char(SEGMENT_IDLE));
}

void tst_Application::factorySetupSecondAndLaterStarts()
{
    // The device setup does not watch its segment: the second start asks and
    // leaves, every later one finds the request still pending.
    const QString key = "tst-handshake-factory";
    QSharedMemory running;
    QCOMPARE(claimHandshakeSegment(running, key), 0);
    QSharedMemory second;
    QCOMPARE(claimHandshakeSegment(second, key), -2);
    QSharedMemory third;
    // With no watcher nothing resets the state, so the third claim sees the request still pending
    // and gets -1.
    QCOMPARE(claimHandshakeSegment(third, key), -1);
}

void tst_Application::leftoverSegmentIsRemoved_data()
{
    QTest::addColumn<bool>("keyFileKept");
    QTest::newRow("key file still there") << true;
    QTest::newRow("key file gone") << false;
}

// A segment that nobody is attached to, left by a process that died, must
// not stop the next start: neither when its key file is still there nor when
// the file went and a new one leads to the same segment.
void tst_Application::leftoverSegmentIsRemoved()
{
    QFETCH(bool, keyFileKept);
    // A key file's system key comes from its inode, so a segment that another
    // process left behind can already sit on it: the test then takes another
    // key file, since it needs a leftover of its own to watch.
    QString key;
    QString keyFile;
    int leftover = -1;
    // Up to 20 key names are tried, each one's key file recreated, until one gives a system key
    // with no segment on it.
    for (int attempt = 0; attempt < 20 && leftover == -1; ++attempt) {
        if (!keyFile.isEmpty())
            QFile::remove(keyFile);
        key = QStringLiteral("tst-leftover-%1-%2").arg(keyFileKept).arg(attempt);
        // nativeKey is the key file's path, which the test creates before deriving a system key
        // from it.
        keyFile = QSharedMemory(key).nativeKey();
        {
            QFile file(keyFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // ftok with project id 'Q' derives the system key from the key file's inode.
        const key_t systemKey = ftok(QFile::encodeName(keyFile).constData(), 'Q');
        QVERIFY(systemKey != -1);
        // IPC_EXCL makes this fail with EEXIST when a segment already sits on the key, and the
        // loop then tries the next name. The 4-byte size marks the leftover as the test's own.
        leftover = shmget(systemKey, 4, IPC_CREAT | IPC_EXCL | 0600);
        // Any error other than EEXIST fails the test at once.
        QVERIFY2(leftover != -1 || errno == EEXIST, strerror(errno));
    }
    QVERIFY2(leftover != -1, "every key file met a segment already there");
    // Removing the file means the claim must create a new key file that leads to the same segment.
    if (!keyFileKept)
        QVERIFY(QFile::remove(keyFile));

    QSharedMemory segment;
    QCOMPARE(claimHandshakeSegment(segment, key), 0);
    // Size 10 rather than the leftover's 4 shows the claim removed the leftover and made a new
    // segment.
    QCOMPARE(segment.size(), 10);
    QCOMPARE(static_cast<const char*>(segment.constData())[0], char(SEGMENT_IDLE));
    // Detaching before removal leaves no attachment by this process on the segment.
    segment.detach();
    shmctl(leftover, IPC_RMID, nullptr); // in case the file came back elsewhere
}

bool tst_Application::waitUntilRunning(QProcess& process, int ms)
{
    // waitForStarted fails only if the binary could not be launched within 10 s.
    if (!process.waitForStarted(10000))
        return false;
    // Still running after the single-instance check had time to happen.
    return !process.waitForFinished(ms);
}

// A second instrument application finds the first one running and exits with status 0.
void tst_Application::secondInstrumentApplicationExits()
{
    QProcess first;
    first.start(program(), QStringList());
    QVERIFY(waitUntilRunning(first, 1500));

    QProcess second;
    second.start(program(), QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);

    // The first instance is killed so the next test does not meet a running instance.
    first.kill();
    first.waitForFinished();
}

void tst_Application::crashedInstanceDoesNotBlockNextStart()
{
    QProcess crashed;
    crashed.start(program(), QStringList());
    QVERIFY(waitUntilRunning(crashed, 1500));
    ::kill(pid_t(crashed.processId()), SIGKILL);
    QVERIFY(crashed.waitForFinished(5000));

    QProcess next;
    next.start(program(), QStringList());
    // The next start must still stay up, so the attachment the dead process left does not count as
    // a running instance.
    QVERIFY2(waitUntilRunning(next, 1500), "a crashed instance kept the program from starting");
    next.kill();
    next.waitForFinished();
}

// A second data viewer hands over to the first and exits with the -2 claim result as its status.
void tst_Application::secondDataViewerHandsOver()
{
    QProcess first;
    first.start(program(), {"dataview"});
    QVERIFY(waitUntilRunning(first, 1500));

    QProcess second;
    second.start(program(), {"dataview"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 254); // -2 as a process exit status

    first.kill();
    first.waitForFinished();
}

void tst_Application::deviceSetupNeedsAdministratorMode()
{
    // The configuration file lives under XDG_DATA_HOME in a "TEV" folder. Removing it first means
    // no file from an earlier run grants the mode.
    const QString folder = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/TEV/";
    QFile::remove(folder + "TEVInstrumentConfiguration.txt");

    QProcess refused;
    refused.start(program(), {"deviceconfiguration"});
    QVERIFY(refused.waitForFinished(10000));
    // Without administrator mode the device setup ends at once with status 0 instead of staying
    // up.
    QCOMPARE(refused.exitCode(), 0);

    // The spaces around the key and value mean the setting is read with surrounding spaces
    // trimmed.
    QVERIFY(testsupport::writeFile(folder + "TEVInstrumentConfiguration.txt", " TevAdministratorMode = TRUE \n"));

    QProcess allowed;
    allowed.start(program(), {"deviceconfiguration"});
    QVERIFY(waitUntilRunning(allowed, 1500));
    allowed.kill();
    allowed.waitForFinished();
    // The file is removed afterwards so later runs start without administrator mode.
    QFile::remove(folder + "TEVInstrumentConfiguration.txt");
}

// QTEST_MAIN creates the application object the tests' signal waits and processes need, then runs
// every private slot.
QTEST_MAIN(tst_Application)
#include "tst_application.moc"

// A test program started by hand, with any environment, keeps to a home of
// its own: the user's settings, data and caches stay as they were.

#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The slots check three sides of isolation: this test process's own environment, that a probe
// started with a user-like home leaves that home unchanged, and that the probe leaves nothing
// under its TMPDIR once it ends.
class tst_TestIsolation : public QObject
{
    Q_OBJECT

private slots:
    void thisProcessHasAHomeOfItsOwn();
    void startedByHandLeavesTheHomeUntouched_data();
    void startedByHandLeavesTheHomeUntouched();
    void removesItsHomeWhenItEnds();
};

namespace {

using testsupport::folderSnapshot;
using testsupport::FolderSnapshot;

// A home as a user of the program has it.
bool fillHome(const QString& home)
{
    // Writes one file into each place where a user's settings, saved views, config files and cache
    // are kept, and creates an empty run folder, so that a write or removal by the probe shows up
    // in the folder snapshot. The && chain returns false at the first write or mkpath that fails,
    // and the remaining steps are skipped.
    return testsupport::writeFile(home + "/.config/TEV/TEVInstrument.conf", "[general]\nwebapikey=the user's own\n")
        && testsupport::writeFile(home + "/.local/share/TEV/DataView/saved.view", "the user's view")
        && testsupport::writeFile(home + "/.local/share/TEV/Config Files/WebConfig.xml", "<the-users/>")
        && testsupport::writeFile(home + "/.local/share/TEV/Config Files/CachedLogins.json", "{}")
        && testsupport::writeFile(home + "/.cache/TEV/kept", "kept") && QDir().mkpath(home + "/run");
}

// Starts from this process's environment, which is itself isolated (see
// thisProcessHasAHomeOfItsOwn). It strips every XDG_ variable, HOME, TMPDIR, TEV_TEST_HOME and the
// bus address, so the probe sees only the settings a row gives it.
QProcessEnvironment probeEnvironment(const QStringList& settings)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith("XDG_") || name == "HOME" || name == "TMPDIR" || name == "TEV_TEST_HOME"
            || name == "DBUS_SESSION_BUS_ADDRESS")
            environment.remove(name);
    }
    for (const QString& setting : settings)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    return environment;
}

// Runs the probe program; its output when it did not pass.
QString runProbe(const QProcessEnvironment& environment)
{
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(TEV_ISOLATION_PROBE), QStringList());
    // The wait is 60 s times timeScale(). On timeout the probe is killed and waited for again
    // before returning, so no child process outlives the test.
    if (!probe.waitForFinished(60000 * testsupport::timeScale())) {
        probe.kill();
        probe.waitForFinished();
        return QStringLiteral("the probe did not end");
    }
    // A crash or any nonzero exit counts as a failure, and the merged stdout and stderr become the
    // message. Callers take an empty string as a pass.
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QString::fromLocal8Bit(probe.readAll());
    return QString();
}

} // namespace

void tst_TestIsolation::thisProcessHasAHomeOfItsOwn()
{
    const QString home = testsupport::testHome();
    QVERIFY(!home.isEmpty());
    // Every per-user location must be a fixed subfolder of testHome(), and the bus address must
    // name a path under its runtime folder.
    QCOMPARE(qEnvironmentVariable("HOME"), home + "/home");
    QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"), home + "/config");
    QCOMPARE(qEnvironmentVariable("XDG_DATA_HOME"), home + "/data");
    QCOMPARE(qEnvironmentVariable("XDG_CACHE_HOME"), home + "/cache");
    QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), home + "/runtime");
    QCOMPARE(QDir::tempPath(), home + "/tmp");
    QCOMPARE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + home + "/runtime/no-session-bus");
    // The mask 0x0077 covers the group and other bits of Qt's permission flags. None may be set,
    // since the XDG rules require a runtime folder that only its owner can reach.
    QCOMPARE(QFileInfo(home + "/runtime").permissions() & 0x0077, QFileDevice::Permissions());
}

void tst_TestIsolation::startedByHandLeavesTheHomeUntouched_data()
{
    // The first row sets HOME alone, so the XDG locations fall back to their defaults under it.
    // The second row sets each of them explicitly inside the same home.
    QTest::addColumn<QStringList>("settings");
    // %1 stands for the made-up home.
    QTest::newRow("only HOME") << QStringList{"HOME=%1"};
    QTest::newRow("XDG folders in the home")
        << QStringList{"HOME=%1", "XDG_CONFIG_HOME=%1/.config", "XDG_DATA_HOME=%1/.local/share",
                       "XDG_CACHE_HOME=%1/.cache", "XDG_STATE_HOME=%1/.local/state", "XDG_RUNTIME_DIR=%1/run",
                       "TEV_TEST_HOME=%1"};
}

void tst_TestIsolation::startedByHandLeavesTheHomeUntouched()
{
    QFETCH(QStringList, settings);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(fillHome(home.path()));
    settings.replaceInStrings("%1", home.path());
    // Every %1 becomes the temporary folder's path, and both rows also pass that path as
    // TEV_PROBE_STARTING_HOME.
    settings << "TEV_PROBE_STARTING_HOME=" + home.path();
    // The snapshot is taken after filling and compared after the run, so any change the probe made
    // in the home makes them differ.
    const FolderSnapshot before = folderSnapshot(home.path());

    const QString failure = runProbe(probeEnvironment(settings));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(folderSnapshot(home.path()), before);
}

void tst_TestIsolation::removesItsHomeWhenItEnds()
{
    QTemporaryDir home;
    QTemporaryDir temporary;
    QVERIFY(home.isValid() && temporary.isValid());
    // TMPDIR points at a fresh, empty folder. An empty snapshot after the run means the probe left
    // nothing of its own there.
    const QString failure = runProbe(probeEnvironment(
        {"HOME=" + home.path(), "TMPDIR=" + temporary.path(), "TEV_PROBE_STARTING_HOME=" + home.path()}));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(folderSnapshot(temporary.path()), FolderSnapshot());
}

QTEST_GUILESS_MAIN(tst_TestIsolation)
#include "tst_testisolation.moc"

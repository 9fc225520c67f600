// The stand-in cloud writes the viewer's settings only into folders it made
// itself or that were empty: never over a user's settings, whatever its
// environment names.
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_CloudStandIn : public QObject
{
    Q_OBJECT

private slots:
    void refusesFoldersThatHoldFiles_data();
    void refusesFoldersThatHoldFiles();
    void servesFromFoldersItMakes();
};

namespace {

// Folders for one run. A null config or data leaves that variable unset, while an empty string
// would still be inserted as an empty value.
struct Run
{
    QString config;
    QString data;
    QString folder;
};

// Both XDG variables are removed first so the runner's own values never reach the process. Only
// the non-null folders are set back, so a null config runs with no XDG_CONFIG_HOME at all.
QProcessEnvironment environmentFor(const Run& run)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("XDG_DATA_HOME");
    if (!run.config.isNull())
        environment.insert("XDG_CONFIG_HOME", run.config);
    if (!run.data.isNull())
        environment.insert("XDG_DATA_HOME", run.data);
    return environment;
}

void start(QProcess* standIn, const Run& run)
{
    standIn->setProcessEnvironment(environmentFor(run));
    // A relative settings folder such as "new-config" resolves against this directory, which is
    // why refusesFoldersThatHoldFiles looks for it under testHome afterwards.
    standIn->setWorkingDirectory(testsupport::testHome());
    standIn->start(QStringLiteral(TEV_CLOUD_STAND_IN), {"--folder", run.folder});
}

// Does nothing if the process has already exited. Otherwise it asks the process to end, waits up
// to 30 s, then kills it and waits, so no process outlives the test.
void stop(QProcess* standIn)
{
    if (standIn->state() == QProcess::NotRunning)
        return;
    standIn->terminate();
    if (!standIn->waitForFinished(30000)) {
        standIn->kill();
        standIn->waitForFinished();
    }
}

} // namespace

// Each row names the settings, data and server folders and one file written before the run. Rows
// with a null held file cover folders that are relative or missing rather than occupied.
void tst_CloudStandIn::refusesFoldersThatHoldFiles_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("held");
    // %1 is a home that holds a user's files below it.
    QTest::newRow("the user's settings") << "%1/.config" << "%1/new-data" << "%1/new-cloud"
                                         << "%1/.config/TEV/TEVInstrument.conf";
    QTest::newRow("other settings") << "%1/.config" << "%1/new-data" << "%1/new-cloud" << "%1/.config/other.conf";
    QTest::newRow("the user's data") << "%1/new-config" << "%1/.local/share" << "%1/new-cloud"
                                     << "%1/.local/share/TEV/DataView/saved.view";
    QTest::newRow("a server folder in use") << "%1/new-config" << "%1/new-data" << "%1/cloud" << "%1/cloud/kept";
    QTest::newRow("a relative settings folder") << "new-config" << "%1/new-data" << "%1/new-cloud" << QString();
    QTest::newRow("no settings folder") << QString() << "%1/new-data" << "%1/new-cloud" << QString();
    QTest::newRow("no server folder") << "%1/new-config" << "%1/new-data" << QString() << QString();
}

void tst_CloudStandIn::refusesFoldersThatHoldFiles()
{
    QFETCH(QString, config);
    QFETCH(QString, data);
    QFETCH(QString, folder);
    QFETCH(QString, held);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    if (!held.isEmpty())
        QVERIFY(testsupport::writeFile(held.arg(home.path()), "the user's own"));
    // The whole temporary home is snapshotted, so any file the process adds, changes or removes
    // anywhere below it fails the last comparison.
    const testsupport::FolderSnapshot before = testsupport::folderSnapshot(home.path());

    QProcess standIn;
    // Null strings stay null instead of going through arg(), so the variable or the folder
    // argument is really absent.
    start(&standIn, {config.isNull() ? config : config.arg(home.path()), data.arg(home.path()),
                     folder.isNull() ? folder : folder.arg(home.path())});
    // The result is taken before stop(), which would otherwise end a hung process and hide that it
    // never exited on its own.
    const bool ended = standIn.waitForFinished(30000 * testsupport::timeScale());
    stop(&standIn);
    QVERIFY2(ended, "the stand-in ran on folders that hold files");
    QCOMPARE(standIn.exitCode(), 1);
    QVERIFY(!standIn.readAllStandardError().isEmpty());
    QVERIFY(!standIn.readAllStandardOutput().contains("ready"));
    QCOMPARE(testsupport::folderSnapshot(home.path()), before);
    QVERIFY(!QFileInfo::exists(testsupport::testHome() + "/new-config"));
}

void tst_CloudStandIn::servesFromFoldersItMakes()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The settings folder exists but is empty, and the data and server folders do not exist yet:
    // these are the two kinds the process may write into.
    QVERIFY(QDir().mkpath(scratch.path() + "/config"));
    QProcess standIn;
    start(&standIn, {scratch.path() + "/config", scratch.path() + "/data", scratch.path() + "/cloud"});
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // Polls in one-second slices until "ready" appears, the process exits, or the scaled
    // three-minute limit passes. Output is accumulated because "ready" may arrive split across
    // reads.
    while (!output.contains("ready") && standIn.state() != QProcess::NotRunning
           && clock.elapsed() < 180000 * testsupport::timeScale()) {
        standIn.waitForReadyRead(1000);
        output += standIn.readAllStandardOutput();
    }
    // Standard error is read before stop() so it can be shown as the failure message if "ready"
    // never came.
    const QByteArray errors = standIn.readAllStandardError();
    stop(&standIn);
    QVERIFY2(output.contains("ready"), errors.constData());
    const QString settings = scratch.path() + "/config/TEV/TEVInstrument.conf";
    QVERIFY(testsupport::readFile(settings).contains("viewsapihost"));
    // The secrets are kept apart, for the user only.
    const QString secrets = scratch.path() + "/config/TEV/TEVSecrets.json";
    QVERIFY(!testsupport::readFile(settings).contains("clouddbpassword"));
    QVERIFY(testsupport::readFile(secrets).contains("clouddbpassword"));
    // The 0x0077 mask covers the group and other bits of QFileDevice::Permissions, so the result
    // is empty only if the file grants nothing beyond its owner.
    QCOMPARE(QFileInfo(secrets).permissions() & 0x0077, QFileDevice::Permissions());
}

QTEST_GUILESS_MAIN(tst_CloudStandIn)
#include "tst_cloudstandin.moc"

// The hub-configuration stand-in of tools/: it writes the program's settings
// only into folders it made itself or that were empty, and with those
// settings the remote-device API logs in to it, lists its instruments and
// uploads, each upload printed as it arrives.
#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"
#include "RemoteDevice/remotedeviceapi.h"
#include "RemoteDevice/twowaycommsapi.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_HubConfigStandIn : public QObject
{
    Q_OBJECT

private slots:
    void refusesAFolderThatHoldsFiles();
    void servesTheApiWithTheSettingsItWrote();

private:
    int timeout() const { return 10000 * testsupport::timeScale(); }
};

namespace {

// Copies the caller's environment and overrides only the two XDG folders: settings go under the
// config argument, data under scratch/data. The service folder is passed as --folder
// scratch/service, and the executable path comes from a build-supplied macro.
void start(QProcess* standIn, const QString& scratch, const QString& config)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("XDG_DATA_HOME", scratch + "/data");
    standIn->setProcessEnvironment(environment);
    standIn->setWorkingDirectory(testsupport::testHome());
    standIn->start(QStringLiteral(TEV_HUBCONFIG_STAND_IN), {"--folder", scratch + "/service"});
}

// Does nothing once the process has ended. Otherwise it asks the process to terminate, and only if
// it has not ended within 30 s kills it and waits again.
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

// Reads the stand-in's output until a line holds the text.
bool waitForOutput(QProcess* standIn, QByteArray* output, const QByteArray& text, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // Stops when the accumulated buffer holds the text, the process has ended or the limit is
    // reached. Each pass waits at most 200 ms and appends all new stdout, so text split across two
    // reads is still found. The buffer belongs to the caller, so a later call also sees what
    // earlier calls read.
    while (!output->contains(text) && standIn->state() != QProcess::NotRunning && clock.elapsed() < limitMs) {
        standIn->waitForReadyRead(200);
        *output += standIn->readAllStandardOutput();
    }
    return output->contains(text);
}

} // namespace

void tst_HubConfigStandIn::refusesAFolderThatHoldsFiles()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString settings = scratch.path() + "/config/TEV/TEVInstrument.conf";
    QVERIFY(testsupport::writeFile(settings, "[%General]\nkept=1\n"));
    // Snapshot of the whole scratch tree, compared at the end to show the refused run created,
    // changed or removed nothing.
    const testsupport::FolderSnapshot before = testsupport::folderSnapshot(scratch.path());
    QProcess standIn;
    start(&standIn, scratch.path(), scratch.path() + "/config");
    // True only if the process ended on its own within the timeout; stop then handles the case
    // where it did not.
    const bool ended = standIn.waitForFinished(timeout());
    stop(&standIn);
    QVERIFY(ended);
    QCOMPARE(standIn.exitCode(), 1);
    QVERIFY(!standIn.readAllStandardOutput().contains("ready"));
    QCOMPARE(testsupport::folderSnapshot(scratch.path()), before);
}

void tst_HubConfigStandIn::servesTheApiWithTheSettingsItWrote()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcess standIn;
    start(&standIn, scratch.path(), scratch.path() + "/config");
    QByteArray output;
    const bool ready = waitForOutput(&standIn, &output, "ready", 6 * timeout());
    if (!ready)
        stop(&standIn);
    QVERIFY2(ready, standIn.readAllStandardError().constData());

    // The settings it wrote, taken over into this test's own.
    const QSettings written(scratch.path() + "/config/TEV/TEVInstrument.conf", QSettings::IniFormat);
    // The group "general" reads back as "General".
    const QString host = written.value(QStringLiteral("General/") + TwoWayCommsApi::HOST_SETTING).toString();
    const QString caFile =
        written.value(QStringLiteral("General/") + DDAbstractApiRequest::CA_FILE_SETTING).toString();
    // The key lives in a separate JSON secrets file next to the INI settings, stored under the
    // same KEY_SETTING name the API uses.
    const QString key = QJsonDocument::fromJson(testsupport::readFile(scratch.path() + "/config/TEV/TEVSecrets.json"))
                            .object()
                            .value(DDAbstractApiRequest::KEY_SETTING)
                            .toString();
    QVERIFY(!host.isEmpty() && !caFile.isEmpty() && key.size() == 20);
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, caFile);
    RemoteDeviceAPI api(key, host);
    QSignalSpy lists(&api, &RemoteDeviceAPI::listReady);
    api.login("anna", "orchard 4");
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, timeout());
    QCOMPARE(api.loginState(), int(RemoteDeviceAPI::LoggedIn));
    QStringList serials;
    // The list answer holds a "hubs" array, each hub with an "instruments" array. The serials are
    // gathered hub by hub in order, so the comparison below also checks their order.
    for (const QJsonValue& hub : lists.first().first().toJsonObject().value("hubs").toArray()) {
        for (const QJsonValue& instrument : hub.toObject().value("instruments").toArray())
            serials << instrument.toObject().value("serialNumber").toString();
    }
    QCOMPARE(serials, (QStringList{"TZP10001", "KLV10001", "GWN10001", "YRL10001"}));

    QSignalSpy updated(&api, &RemoteDeviceAPI::configurationUpdated);
    // The last argument is a request code that configurationUpdated hands back next to the success
    // flag; here it is (true, 3).
    api.uploadConfiguration("HUB00001", "TZP10001", testsupport::hex("07 52 4F 30 72 72 6F 00 FF"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(updated.first(), (QList<QVariant>{true, 3}));
    const bool printed = waitForOutput(&standIn, &output, "upload HUB00001", timeout());
    stop(&standIn);
    QVERIFY(printed);
    QVERIFY2(output.contains("upload HUB00001 TZP10001 07 52 4f 30 72 72 6f 00 ff\n"), output.constData());
}

QTEST_GUILESS_MAIN(tst_HubConfigStandIn)
#include "tst_hubconfigstandin.moc"

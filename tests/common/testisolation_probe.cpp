// Does to its folders what the tests do to theirs: writes secrets and
// folders into the settings, fills and then deletes the data viewer's folder
// and saved logins, and writes into the cache and the home folder. Started
// by tst_testisolation with a made-up home that none of this may reach.

#include "Helper/globals.h"
#include "Helper/utility.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class tst_IsolationProbe : public QObject
{
    Q_OBJECT

private slots:
    void writesAndDeletesLikeATest();
    void leavesTheStartingHomeAlone();
};

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

void tst_IsolationProbe::writesAndDeletesLikeATest()
{
    setGeneralSetting(QStringLiteral("webapikey"), QStringLiteral("probe key"));
    setGeneralSetting(QStringLiteral("clouddbpassword"), QStringLiteral("probe password"));
    QCOMPARE(getGeneralSetting(QStringLiteral("webapikey"), QString()), QStringLiteral("probe key"));

    const QString dataView = dataSubFolder(QStringLiteral("DataView"));
    QVERIFY(writeText(dataView + QStringLiteral("probe.view"), "probe"));
    QVERIFY(QDir(dataView).removeRecursively());
    const QString config = dataSubFolder(QStringLiteral("Config Files"));
    QVERIFY(writeText(config + QStringLiteral("WebConfig.xml"), "<probe/>"));
    QVERIFY(QFile::remove(config + QStringLiteral("WebConfig.xml")));
    QFile::remove(config + QStringLiteral("CachedLogins.json"));

    QVERIFY(writeText(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/TEV/probe.cache"),
                      "probe"));
    QVERIFY(writeText(QDir::homePath() + QStringLiteral("/probe.txt"), "probe"));
    QVERIFY(writeText(QDir::tempPath() + QStringLiteral("/probe.tmp"), "probe"));
}

// The home the probe was started with is named in TEV_PROBE_STARTING_HOME:
// none of the folders the program and the tests write into may lie in it.
void tst_IsolationProbe::leavesTheStartingHomeAlone()
{
    const QString startingHome = qEnvironmentVariable("TEV_PROBE_STARTING_HOME");
    QVERIFY(!startingHome.isEmpty());
    const QStringList written{
        QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).fileName(),
        dataFolderPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
        QDir::homePath(),
        QDir::tempPath(),
    };
    for (const QString& path : written)
        QVERIFY2(!QDir::cleanPath(path).startsWith(QDir::cleanPath(startingHome)), qPrintable(path));
}

QTEST_MAIN(tst_IsolationProbe)
#include "testisolation_probe.moc"

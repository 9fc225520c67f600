// The data viewer's list of data sets: the repository, cached cloud tables,
// combined views and the move of older ones to numbered files, the metadata
// collection on its own thread, the sources of combined views, removals, and
// the cloud login against a MariaDB server of the test's own.
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/tevimport.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "cloudtesting.h"
#include "datasettesting.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

using namespace datasettesting;

namespace {

// Set in a child run of one test function as another user than root.
const char* const ChildVariable = "TEV_IMPORT_CHILD";

// The subfolder where cloud cache files and combined view files are kept. The tests write their
// .cache and .cview files here directly.
QString dataView()
{
    return dataSubFolder(QStringLiteral("DataView"));
}

QString freshFolder(const QString& name)
{
    // The path is made absolute, so the file names the import reports can be compared with folder
    // + "/a.csv".
    const QString folder = QFileInfo(tempPath(name)).absoluteFilePath();
    QDir().mkpath(folder);
    return folder;
}

QStringList keysOf(const QList<TevData*>& list)
{
    QStringList keys;
    for (TevData* data : list)
        keys.append(data->getKey());
    return keys;
}

// Runs the test function again in a child process as the user "nobody",
// with a data folder of that user's, where a folder without write rights
// stops a rename (root would pass it).
bool runAsNobody(const char* function)
{
    // Returns false if there is no "nobody" user, no temporary home, or if chown fails. The child
    // needs a home it owns so that it can write there and be refused only by the permissions the
    // test sets.
    const passwd* nobody = getpwnam("nobody");
    QTemporaryDir home(testsupport::testHome() + QStringLiteral("/tmp/nobody-XXXXXX"));
    if (!nobody || !home.isValid() || chown(QFile::encodeName(home.path()).constData(), nobody->pw_uid, nobody->pw_gid))
        return false;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passes "uid:gid" to the child, where becomeChildUser reads the value back in initTestCase.
    environment.insert(ChildVariable, QString::number(nobody->pw_uid) + ':' + QString::number(nobody->pw_gid));
    // Pointing both XDG folders at the new home moves the child's data and settings folders into a
    // folder that nobody owns.
    environment.insert("XDG_DATA_HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Passes the function name as the only argument, so the child runs just that test function.
    child.start(QCoreApplication::applicationFilePath(), {function});
    if (!child.waitForFinished(60000 * testsupport::timeScale()))
        return false;
    const QByteArray output = child.readAll();
    // Besides a clean exit, the summary must say " 0 failed" and must not say " 0 passed". A run
    // in which the function was not found or never ran therefore counts as a failure.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains(" 0 failed") && !output.contains(" 0 passed");
    if (!passed)
        qWarning("%s", output.constData());
    return passed;
}

bool becomeChildUser()
{
    const QStringList ids = qEnvironmentVariable(ChildVariable).split(':');
    // setgid comes before setuid because once the process has left root, it may no longer change
    // its group.
    return ids.size() == 2 && setgid(gid_t(ids.at(1).toUInt())) == 0 && setuid(uid_t(ids.at(0).toUInt())) == 0;
}

TevCombinedChannelRef reference(const QString& fileName, DV::DataLocation location, const QString& channel)
{
    TevCombinedChannelRef saved;
    saved.fileName = fileName;
    saved.dataLocation = int(location);
    saved.columnName = channel;
    // The saved identifier is the name a combined channel reports as missing when no data set
    // matches its source.
    saved.identifier = QStringLiteral("saved name");
    return saved;
}

} // namespace

class tst_TevImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void repositoryFiles();
    void cachedCloudTables();
    void combinedViewsAndTheirMigration();
    void migrationGivesUpOnAFileItCannotMove();
    void sourceSearch_data();
    void sourceSearch();
    void sourceSearchWithoutDataSets();
    void metadataCollection();
    void collectionStoppedByARemoval();
    void removals();
    void importCsvFindsTheFileAgain();
    void withoutConnection();
    void login();
    void loginWithoutSettings();
    void logout();

private:
    // The server is started once in initTestCase and shared by every login test.
    testsupport::MariaDbServer server;
};

void tst_TevImport::initTestCase()
{
    // The child process only switches user and starts no server, since the function it runs needs
    // none.
    if (qEnvironmentVariableIsSet(ChildVariable))
        QVERIFY(becomeChildUser());
    else
        cloudtesting::startOrDie(&server);
}

void tst_TevImport::init()
{
    // The DataView folder is emptied before each test, so cache and view files from one test never
    // show up in another.
    QDir(dataView()).removeRecursively();
}

void tst_TevImport::cleanupTestCase()
{
    server.stop();
}

void tst_TevImport::repositoryFiles()
{
    const QString folder = freshFolder("repository");
    for (const char* name : {"B.CSV", "a.csv", "notes.txt"})
        QVERIFY(testsupport::writeFile(folder + '/' + name, "Date,Time,T\r\n"));
    TevImport import(QDir(folder), nullptr);
    QList<TevData*> added;
    import.importRepository(&added);
    QCOMPARE(added.size(), 2);
    // The results are ordered without regard to case, so a.csv comes before B.CSV.
    QCOMPARE(added.at(0)->getFilename(), folder + "/a.csv");
    QCOMPARE(added.at(1)->getFilename(), folder + "/B.CSV");
    QCOMPARE(added.at(0)->location(), DV::LocalRepository);
    QCOMPARE(import.getDataSets(), added);
}

void tst_TevImport::cachedCloudTables()
{
    // Two of these names differ only in case and count as one table, which gives two data sets
    // from three files.
    for (const char* name : {"HUB_12_table.cache", "hub_12_table.cache", "SFM1_HUB_3.cache"})
        QVERIFY(testsupport::writeFile(dataView() + name, "not a cache"));
    TevImport import(QDir(), nullptr);
    QList<TevData*> first;
    import.importCachedData(&first);
    QCOMPARE(first.size(), 2);
    QVERIFY(keysOf(first).contains("HUB_12_table"));
    QVERIFY(keysOf(first).contains("SFM1_HUB_3"));
    QCOMPARE(first.first()->location(), DV::OnlineSql);

    QVERIFY(testsupport::writeFile(dataView() + "LATER_HUB_4.cache", "not a cache"));
    QList<TevData*> again;
    import.importCachedData(&again);
    QCOMPARE(again, first);

    import.removeByLocation(DV::OnlineSql);
    QVERIFY(import.getDataSets().isEmpty());
    QList<TevData*> rescanned;
    import.importCachedData(&rescanned);
    QCOMPARE(rescanned.size(), 3);
}

void tst_TevImport::combinedViewsAndTheirMigration()
{
    // An existing numbered view keeps 0001, so the two old-style views become 0002 and 0003, in
    // name order.
    QVERIFY(testsupport::writeFile(dataView() + "0001.cview", "blob"));
    QVERIFY(testsupport::writeFile(dataView() + "a_combined.view", "old a"));
    QVERIFY(testsupport::writeFile(dataView() + "b_combined.view", "old b"));
    TevImport import(QDir(), nullptr);
    QList<TevData*> added;
    import.importCombinedViews(&added);
    QCOMPARE(keysOf(added), QStringList({"0001", "0002", "0003"}));
    QCOMPARE(static_cast<TevCombined*>(added.at(0))->legacyName(), QString());
    QCOMPARE(static_cast<TevCombined*>(added.at(1))->legacyName(), QStringLiteral("a_combined"));
    QCOMPARE(static_cast<TevCombined*>(added.at(2))->legacyName(), QStringLiteral("b_combined"));
    // The content moves to the numbered file and the old file is removed. legacyName keeps the old
    // base name.
    QCOMPARE(testsupport::readFile(dataView() + "0002.cview"), QByteArray("old a"));
    QCOMPARE(testsupport::readFile(dataView() + "0003.cview"), QByteArray("old b"));
    QVERIFY(!QFile::exists(dataView() + "a_combined.view"));
    QCOMPARE(added.at(2)->location(), DV::CombinedView);
}

void tst_TevImport::migrationGivesUpOnAFileItCannotMove()
{
    // Root ignores folder permissions and the rename would succeed, so as root the function reruns
    // itself as nobody.
    if (geteuid() == 0) {
        QVERIFY(runAsNobody("migrationGivesUpOnAFileItCannotMove"));
        return;
    }
    QVERIFY(testsupport::writeFile(dataView() + "stuck_combined.view", "old"));
    // Removing write permission from the folder stops the rename of the old view.
    QFile::setPermissions(dataView(), QFile::ReadOwner | QFile::ExeOwner);
    TevImport import(QDir(), nullptr);
    QList<TevData*> added;
    import.importCombinedViews(&added);
    // Write permission is restored before the checks, so a failing check cannot leave a folder
    // that init() is unable to remove.
    QFile::setPermissions(dataView(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // When the file cannot be moved, no view is added and the old file is left where it was.
    QVERIFY(added.isEmpty());
    QVERIFY(QFile::exists(dataView() + "stuck_combined.view"));
}

void tst_TevImport::sourceSearch_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("location");
    QTest::addColumn<QString>("found");
    // The data sets present are /old/12345678_new.csv, /old/1234567x.csv, /home/user/other.csv and
    // the cloud table SFM1F001_HUB_1. A stored file of the same instrument matches on the first
    // eight characters of its base name.
    QTest::newRow("the same file") << "/old/12345678_new.csv" << int(DV::LocalManual) << "/old/12345678_new.csv";
    QTest::newRow("another file of the instrument")
        << "/elsewhere/12345678_old.csv" << int(DV::LocalManual) << "/old/12345678_new.csv";
    // A cloud key stored with a file location finds nothing, so the stored location limits which
    // kinds of data set can match.
    QTest::newRow("a cloud key asked for as a file") << "SFM1F001_HUB_1" << int(DV::LocalRepository) << "";
    QTest::newRow("a cloud key") << "SFM1F001_HUB_1" << int(DV::OnlineSql) << "SFM1F001_HUB_1";
    QTest::newRow("a file name differing in its eighth character")
        << "/old/1234567.csv" << int(DV::LocalManual) << "";
    QTest::newRow("seven characters never match by their start") << "SFM1F00" << int(DV::OnlineSql) << "";
    // The path shares its start with /home/user/other.csv, but the base names differ, so the
    // comparison uses base names only.
    QTest::newRow("another folder's file of the same start") << "/home/user/x.csv" << int(DV::LocalManual) << "";
}

void tst_TevImport::sourceSearch()
{
    QFETCH(QString, fileName);
    QFETCH(int, location);
    QFETCH(QString, found);
    TevImport import(QDir(), nullptr);
    import.importCsv("/old/12345678_new.csv", true);
    import.importCsv("/old/1234567x.csv", true);
    import.importCsv("/home/user/other.csv", true);
    import.addSqlTable("sfm1f001", "sfm1f001", "hub_1");
    TevCombined view(QString(), "0001");
    // A direct connection answers the search inside addStoredSources, so the result is there on
    // the next line.
    connect(&view, &TevCombined::searchDevices, &import, &TevImport::handle_searchDevices, Qt::DirectConnection);
    view.addStoredSources(channelRefsToVariant({reference(fileName, DV::DataLocation(location), "Temp")}));
    const QList<TevCombinedObj> channels = view.combinedChannels();
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first().source() ? channels.first().source()->getFilename() : QString(), found);
    // The saved name is reported as missing only when no source was found; otherwise it is empty.
    QCOMPARE(channels.first().missingSourceName(), found.isEmpty() ? QStringLiteral("saved name") : QString());
    QCOMPARE(channels.first().channelName(), QStringLiteral("Temp"));
}

void tst_TevImport::sourceSearchWithoutDataSets()
{
    TevImport import(QDir(), nullptr);
    TevCombined view(QString(), "0001");
    connect(&view, &TevCombined::searchDevices, &import, &TevImport::handle_searchDevices, Qt::DirectConnection);
    view.addStoredSources(channelRefsToVariant({reference("", DV::LocalRepository, "Temp")}));
    // With no data sets at all, the channel is kept and marked with a "NOTFOUND:" prefix.
    QCOMPARE(view.channelNames(), QStringList({"NOTFOUND:Temp"}));
    import.importCsv("/old/x.csv", true);
    TevCombined asked(QString(), "0002");
    connect(&asked, &TevCombined::searchDevices, &import, &TevImport::handle_searchDevices, Qt::DirectConnection);
    asked.addStoredSources(channelRefsToVariant({reference("", DV::LocalRepository, "Temp")}));
    // Once a data set exists but none matches, the channel is left out instead.
    QVERIFY(asked.combinedChannels().isEmpty());
}

void tst_TevImport::metadataCollection()
{
    const QString folder = freshFolder("collected");
    QVERIFY(testsupport::writeFile(folder + "/SFM1F001.csv",
                                   "Instrument Name:,Orchard\r\nDate,Time,Temp,Flow\r\n01/06/2022,10:00:00,1,2\r\n"));
    TevImport import(QDir(folder), nullptr);
    QList<TevData*> list;
    import.importRepository(&list);
    import.importCachedData(&list);
    import.importCombinedViews(&list);
    // The spies are set up before the collection starts, so no signal emitted by the worker thread
    // is missed.
    QSignalSpy importing(&import, &TevImport::importingChanged);
    QSignalSpy finished(&import, &TevImport::finished);
    QSignalSpy stages(&import, QOverload<QString, int, int, int>::of(&TevImport::stage));
    import.collectInitialMeta(&list);
    QVERIFY(import.isImporting());
    QVERIFY(finished.wait(30000 * testsupport::timeScale()));
    // isImporting changes twice, on at the start and off at the end.
    QCOMPARE(importing.size(), 2);
    QCOMPARE(importing.at(1).at(0).toBool(), false);
    QVERIFY(!import.isImporting());
    // The channel names come from the file header, read by the collection.
    QCOMPARE(list.first()->channelNames(), QStringList({"Temp", "Flow"}));
    QCOMPARE(stages.first().at(0).toString(), QStringLiteral("Loading settings..."));
    QCOMPARE(stages.last().at(0).toString(), QStringLiteral("Applying settings..."));
}

void tst_TevImport::collectionStoppedByARemoval()
{
    const QString folder = freshFolder("stopped");
    for (int i = 0; i < 20; ++i)
        QVERIFY(testsupport::writeFile(QStringLiteral("%1/SFM1F%2.csv").arg(folder).arg(i, 3, 10, QLatin1Char('0')),
                                       "Date,Time,Temp\r\n01/06/2022,10:00:00,1\r\n"));
    TevImport import(QDir(folder), nullptr);
    QList<TevData*> list;
    import.importRepository(&list);
    QSignalSpy finished(&import, &TevImport::finished);
    import.collectInitialMeta(&list);
    import.removeByLocation(DV::LocalRepository);
    // Removal stops the collection at once, and finished is never emitted, even after a short
    // wait.
    QVERIFY(!import.isImporting());
    QVERIFY(import.getDataSets().isEmpty());
    QTest::qWait(50);
    QCOMPARE(finished.size(), 0);
}

void tst_TevImport::removals()
{
    TevImport import(QDir(), nullptr);
    import.importCsv("/x/a.csv", true);
    // The list is now a, the cloud table, then b. The cache file is written so that its removal
    // can be checked.
    TevSql* cloud = import.addSqlTable("table", "serial", "hub_9");
    cloud->writeCache();
    QVERIFY(QFile::exists(cloud->cachePath()));
    const QString cachePath = cloud->cachePath();
    import.importCsv("/x/b.csv", true);

    import.removeAndClearCache(0);
    import.removeAndDeleteFiles(2);
    // index 0 is a local file and index 2 is also one. Both calls leave the count at three.
    QCOMPARE(import.getDataSets().size(), 3);
    import.removeAt(3);
    import.removeAt(-1);
    // Indexes outside the list are ignored.
    QCOMPARE(import.getDataSets().size(), 3);
    import.removeAndClearCache(1);
    // Removing the cloud table at index 1 also deletes its cache file.
    QVERIFY(!QFile::exists(cachePath));
    QCOMPARE(keysOf(import.getDataSets()), QStringList({"a", "b"}));
    QCOMPARE(import.indexOf(import.getDataSets().last()), 1);
    import.removeAt(0);
    QCOMPARE(keysOf(import.getDataSets()), QStringList({"b"}));
    import.clearDataSets();
    QVERIFY(import.getDataSets().isEmpty());
}

void tst_TevImport::importCsvFindsTheFileAgain()
{
    TevImport import(QDir("/repository"), nullptr);
    TevData* first = import.importCsv("/repository/SFM1F001.csv", true);
    // A path that differs only in the case of its folder, name and suffix returns the same object.
    QCOMPARE(import.importCsv("/REPOSITORY/sfm1f001.CSV", true), first);
    TevData* relative = import.importCsv("SFM1F002.csv", false);
    // A relative name is resolved against the repository folder and is given the repository
    // location.
    QCOMPARE(relative->getFilename(), QStringLiteral("/repository/SFM1F002.csv"));
    QCOMPARE(relative->location(), DV::LocalRepository);
}

void tst_TevImport::withoutConnection()
{
    TevImport import(QDir(), nullptr);
    QVERIFY(!import.isSqlConnected());
    // Without a connection the user id is "-1" and the admin level is -1. A cached user name can
    // still be set.
    QCOMPARE(import.getUserId(), QStringLiteral("-1"));
    QCOMPARE(import.getAdminLevel(), -1);
    QCOMPARE(import.getOnlineUserKey(), QString());
    import.setCachedUserName("grower");
    QCOMPARE(import.getCachedUserName(), QStringLiteral("grower"));
}

void tst_TevImport::login()
{
    TevImport import(QDir(), nullptr);
    QString error = "old text";
    QVERIFY(import.sqlConnect(server.host(), server.port(), server.readerUser(), server.readerPassword(), "42", "7", 3,
                              &error));
    // A successful login clears the error text passed in.
    QCOMPARE(error, QString());
    QCOMPARE(import.getUserId(), QStringLiteral("42"));
    QCOMPARE(import.getAdminLevel(), 3);
    TevSql* cloud = import.addSqlTable("sfm1f001", "sfm1f001", "hub_1");
    // The display name shows the serial in capitals, followed by ", online".
    QCOMPARE(cloud->getDisplayName(), QStringLiteral("SFM1F001, online"));

    // Other parameters that do not open: the connection stays as it was.
    QVERIFY(!import.sqlConnect(server.host(), server.port(), server.readerUser(), "wrong", "43", "7", 1, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(import.getUserId(), QStringLiteral("42"));
    // The failed attempt leaves both the user id and the table's connection as they were.
    QVERIFY(cloud->connection());

    // Other parameters that open: a new connection, and the data sets of the
    // old one wait for the login to list them again.
    QVERIFY(server.execute({"CREATE USER IF NOT EXISTS 'second'@'127.0.0.1' IDENTIFIED BY 'second'",
                            "GRANT SELECT ON *.* TO 'second'@'127.0.0.1'"}));
    QVERIFY(import.sqlConnect(server.host(), server.port(), "second", "second", "43", "8", 1, &error));
    QCOMPARE(import.getUserId(), QStringLiteral("43"));
    // The new connection detaches the old tables. Adding the same table key and hub again, in
    // another case and with another serial, reattaches the existing object rather than creating a
    // new one.
    QVERIFY(!cloud->connection());
    QCOMPARE(import.addSqlTable("SFM1F001", "x", "hub_1"), cloud);
    QVERIFY(cloud->connection());
    QCOMPARE(import.getDataSets().size(), 1);
}

void tst_TevImport::loginWithoutSettings()
{
    TevImport import(QDir(), nullptr);
    QString error;
    // This overload reads the server from the general settings. With none set, it fails with the
    // text for a missing setup.
    QVERIFY(!import.sqlConnect("42", "7", 1, &error));
    QCOMPARE(error, TevSqlAccount::notConfiguredText());
    setGeneralSetting(TevSqlAccount::HostSetting, server.host());
    setGeneralSetting(TevSqlAccount::PortSetting, QString::number(server.port()));
    setGeneralSetting(TevSqlAccount::UserSetting, server.readerUser());
    setGeneralSetting(TevSqlAccount::PasswordSetting, server.readerPassword());
    QVERIFY2(import.sqlConnect("42", "7", 1, &error), qPrintable(error));
    QVERIFY(import.isSqlConnected());
    // The settings are cleared afterwards, so later tests start without a configured server.
    for (const char* key : {TevSqlAccount::HostSetting, TevSqlAccount::PortSetting, TevSqlAccount::UserSetting,
                            TevSqlAccount::PasswordSetting})
        setGeneralSetting(key, QString());
}

void tst_TevImport::logout()
{
    QVERIFY(testsupport::writeFile(dataView() + "0001.cview", "blob"));
    TevImport import(QDir(), nullptr);
    QVERIFY(import.sqlConnect(server.host(), server.port(), server.readerUser(), server.readerPassword(), "42", "7", 1,
                              nullptr));
    import.importCsv("/x/a.csv", true);
    import.addSqlTable("t", "s", "hub_1");
    QList<TevData*> views;
    import.importCombinedViews(&views);
    // The list holds the local file, the cloud table and the combined view.
    QCOMPARE(import.getDataSets().size(), 3);
    import.closeSqlConnection();
    // Logging out removes the cloud table and the combined view, and keeps only the local file.
    QCOMPARE(keysOf(import.getDataSets()), QStringList({"a"}));
    QVERIFY(!import.isSqlConnected());
}

QTEST_MAIN(tst_TevImport)
#include "tst_tevimport.moc"

// The settings store on its files alone: reading the DataView folder,
// putting and getting blobs, keys that differ only in case, failed writes,
// unsafe names, the next free view key, and settings saved and loaded
// through the store.
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/TevSettings/tevviewblob.h"
#include "Helper/globals.h"
#include "settingstesting.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each test works on the real DataView folder, which init empties before each slot; startStore
// makes a store that reads it.
class tst_TevSettingsManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test.
    void init();

    void folderFilesBecomeEntries();
    void keysDifferingInCaseAreOneEntry();
    void twoFilesDifferingInCase();
    void putWritesTheFileAndGetMerges();
    void serverViewsAreReadOnlyBelowAdminLevel3();
    void failedWriteIsTriedAgain();
    void keysThatAreNoFileNamesAreNotWritten();
    void oversizedFileIsNotRead();
    void removeOnlyForServerViews();
    void renameAndOnlineMarks();
    void offlineAnnouncesDataAvailableAgain();
    void nextViewKey_data();
    void nextViewKey();

    void settingsSavedAndLoadedThroughTheStore();
    void damagedFileReadsAsAbsent();
    void loadWaitsForTheFile();
    void removedSettingsNeverSaveAgain();
    void putJustBeforeClosingReachesTheFile();
    void settingsOfOtherKindsKeepTheirOwnBlobs();

private:
    // Each test owns its store; destroying it ends the store, which
    // putJustBeforeClosingReachesTheFile relies on.
    std::unique_ptr<TevSettingsManager> startStore();
    static QString folder() { return dataSubFolder("DataView"); }
    static QByteArray fileBytes(const QString& name) { return testsupport::readFile(folder() + name); }
    static bool waitForData(TevSettingsManager* store);
};

namespace {

// Settings of another kind, as the water-use view keeps them: a blob of its
// own under a key of its own.
class CounterSettings : public TevSettings
{
public:
    // Settings with a layout of their own, used to show the store keeps any blob as given.
    CounterSettings(const QString& key, TevSettingsManager* store)
        : TevSettings(key, store)
    {
    }
    // Writes "counter=" followed by the number; deserialise refuses anything else and reads the
    // number after those 8 characters.
    QByteArray serialise() override { return "counter=" + QByteArray::number(counter); }
    bool deserialise(const QByteArray& blob) override
    {
        if (!blob.startsWith("counter="))
            return false;
        counter = blob.mid(8).toInt();
        return true;
    }
    void setDefault() override
    {
        // The default is 1, and marking a write lets save write the defaults when nothing is
        // stored.
        counter = 1;
        markWriteRequired();
    }
    int counter = 0;
};

QByteArray blobNamed(const char* text)
{
    // Text blobs, not view layouts, so each file's content shows which put reached it and that the
    // store passes blobs through unread.
    return QByteArray("blob:") + text;
}

QStringList filesInFolder()
{
    // Hidden files are listed too, so leftover temporary files show up; sorting makes the list
    // comparable.
    QStringList files = QDir(dataSubFolder("DataView")).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

} // namespace

void tst_TevSettingsManager::init()
{
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
}

std::unique_ptr<TevSettingsManager> tst_TevSettingsManager::startStore()
{
    auto store = std::make_unique<TevSettingsManager>();
    // A short retry interval, so failedWriteIsTriedAgain sees a retry well within its wait.
    store->setWriteRetryInterval(20);
    return store;
}

bool tst_TevSettingsManager::waitForData(TevSettingsManager* store)
{
    // The store settles after each pass; a pass also starts writes, so wait
    // until nothing is pending.
    return QTest::qWaitFor([store] { return store->isDataAvailable(); }, 5000 * testsupport::timeScale());
}

// Files with .view or .cview in any case become entries; other.txt does not.
void tst_TevSettingsManager::folderFilesBecomeEntries()
{
    QVERIFY(testsupport::writeFile(folder() + "a.view", blobNamed("a")));
    QVERIFY(testsupport::writeFile(folder() + "B.VIEW", blobNamed("B")));
    QVERIFY(testsupport::writeFile(folder() + "0001.cview", blobNamed("1")));
    QVERIFY(testsupport::writeFile(folder() + "other.txt", "not settings"));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    for (const auto& expected : QList<QPair<QString, QString>>{{"a", ".view"}, {"B", ".VIEW"}, {"0001", ".cview"}}) {
        // The identity is given a wrong suffix, so the check shows the stored one replacing it.
        TevSettingsIdentity identity(expected.first, ".other");
        QByteArray blob;
        QVERIFY(store->getSettings(identity, &blob));
        QCOMPARE(blob, blobNamed(qPrintable(expected.first == "0001" ? "1" : expected.first)));
        // The entry's suffix wins when reading.
        QCOMPARE(identity.getSuffix(), expected.second);
    }
    TevSettingsIdentity other("other", ".view");
    QVERIFY(!store->hasSettings(other));
}

void tst_TevSettingsManager::keysDifferingInCaseAreOneEntry()
{
    QVERIFY(testsupport::writeFile(folder() + "abc.view", blobNamed("old")));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    // ABC finds the entry of abc.view, ignoring case.
    TevSettingsIdentity identity("ABC", ".view");
    QVERIFY(store->hasSettings(identity));
    QVERIFY(store->putSettings(identity, blobNamed("new")));
    QTRY_COMPARE(fileBytes("abc.view"), blobNamed("new"));
    QVERIFY(waitForData(store.get()));
    // The put rewrote abc.view in place; no ABC.view was made beside it.
    QCOMPARE(filesInFolder(), QStringList{"abc.view"});
}

void tst_TevSettingsManager::twoFilesDifferingInCase()
{
    QVERIFY(testsupport::writeFile(folder() + "dup.view", blobNamed("lower")));
    QVERIFY(testsupport::writeFile(folder() + "DUP.view", blobNamed("upper")));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    TevSettingsIdentity identity("Dup", ".view");
    QByteArray first;
    QVERIFY(store->getSettings(identity, &first));
    // Which of the two files the key finds is not fixed, only that it finds the same one each
    // time.
    QVERIFY(first == blobNamed("lower") || first == blobNamed("upper"));
    // The key finds the same entry every time; a put changes that one file.
    QVERIFY(store->putSettings(identity, blobNamed("changed")));
    QVERIFY(waitForData(store.get()));
    QTRY_VERIFY(fileBytes("dup.view") == blobNamed("changed") || fileBytes("DUP.view") == blobNamed("changed"));
    // Both files remain; the other keeps its old content.
    QCOMPARE(filesInFolder(), (QStringList{"DUP.view", "dup.view"}));
    QByteArray again;
    QVERIFY(store->getSettings(identity, &again));
    QCOMPARE(again, blobNamed("changed"));
}

void tst_TevSettingsManager::putWritesTheFileAndGetMerges()
{
    auto store = startStore();
    TevSettingsIdentity identity("station", ".view");
    identity.setName("7");
    const QDateTime changed(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    identity.setDateModified(changed);
    QVERIFY(store->putSettings(identity, blobNamed("s")));
    QTRY_COMPARE(fileBytes("station.view"), blobNamed("s"));

    // A key in other case reads the same entry, and getSettings merges the stored name and date
    // into this identity.
    TevSettingsIdentity reader("STATION", ".view");
    QByteArray blob;
    QVERIFY(store->getSettings(reader, &blob));
    QCOMPARE(blob, blobNamed("s"));
    QCOMPARE(reader.getName(), QString("7"));
    QCOMPARE(reader.getDateModified(), changed);
    // Dates only move forward when merged.
    TevSettingsIdentity older("station", ".view");
    older.setDateModified(changed.addDays(-3));
    store->syncIdentity(older);
    QCOMPARE(older.getDateModified(), changed);
    // No temporary files are left beside the written one.
    QVERIFY(waitForData(store.get()));
    QCOMPARE(filesInFolder(), QStringList{"station.view"});
}

void tst_TevSettingsManager::serverViewsAreReadOnlyBelowAdminLevel3()
{
    QVERIFY(testsupport::writeFile(folder() + "0002.cview", blobNamed("server")));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    // The view is marked online and the user logged in at level 2.
    store->setOnline("0002", true);
    store->setLoggedIn(2, "7");
    TevSettingsIdentity identity("0002", ".cview");
    // The put still returns true, but neither the stored blob nor the file changes.
    QVERIFY(store->putSettings(identity, blobNamed("local change")));
    QVERIFY(waitForData(store.get()));
    QByteArray blob;
    QVERIFY(store->getSettings(identity, &blob));
    QCOMPARE(blob, blobNamed("server"));
    QCOMPARE(fileBytes("0002.cview"), blobNamed("server"));

    // At level 3 the same put reaches the file.
    store->setLoggedIn(3, "7");
    QVERIFY(store->putSettings(identity, blobNamed("admin change")));
    QTRY_COMPARE(fileBytes("0002.cview"), blobNamed("admin change"));
}

void tst_TevSettingsManager::failedWriteIsTriedAgain()
{
    // A folder where the file should be: every write fails until it goes.
    QVERIFY(QDir().mkpath(folder() + "blocked.view"));
    auto store = startStore();
    TevSettingsIdentity identity("blocked", ".view");
    QVERIFY(store->putSettings(identity, blobNamed("kept")));
    // After waiting, the folder still stands where the file should be, so no write replaced it.
    QTest::qWait(100);
    QVERIFY(QFileInfo(folder() + "blocked.view").isDir());
    QVERIFY(QDir(folder() + "blocked.view").removeRecursively());
    // Once the folder is gone, a retry writes the kept blob.
    QTRY_COMPARE(fileBytes("blocked.view"), blobNamed("kept"));
    QVERIFY(waitForData(store.get()));
    QCOMPARE(filesInFolder(), QStringList{"blocked.view"});
}

void tst_TevSettingsManager::keysThatAreNoFileNamesAreNotWritten()
{
    // Resolved to an absolute path so the check looks where "../" would lead; removed first so an
    // older file cannot pass the test.
    const QString outside = QFileInfo(folder() + "../escaped.view").absoluteFilePath();
    QFile::remove(outside);
    auto store = startStore();
    // A key climbing out of the folder, one naming a subfolder and one starting with a dot: put
    // accepts each, but none is written.
    for (const QString& key : {QString("../escaped"), QString("sub/name"), QString(".hidden")}) {
        TevSettingsIdentity identity(key, ".view");
        QVERIFY(store->putSettings(identity, blobNamed("x")));
    }
    QVERIFY(waitForData(store.get()));
    // A further wait gives a late write time to appear.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(outside));
    QCOMPARE(filesInFolder(), QStringList());
}

void tst_TevSettingsManager::oversizedFileIsNotRead()
{
    // One byte over MaximumFileBytes; the small file beside it shows the rest of the folder is
    // still read.
    QVERIFY(testsupport::writeFile(folder() + "huge.view",
                                   QByteArray(TevSettingsManagerThread::MaximumFileBytes + 1, 'x')));
    QVERIFY(testsupport::writeFile(folder() + "small.view", blobNamed("small")));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    QVERIFY(!store->hasSettings(TevSettingsIdentity("huge", ".view")));
    QVERIFY(store->hasSettings(TevSettingsIdentity("small", ".view")));
}

void tst_TevSettingsManager::removeOnlyForServerViews()
{
    auto store = startStore();
    TevSettingsIdentity identity("local", ".view");
    // Removal is refused for a view not marked online, whether or not it has a blob; once online
    // it is allowed.
    QVERIFY(!store->removeSettings(identity));
    QVERIFY(store->putSettings(identity, blobNamed("l")));
    QVERIFY(!store->removeSettings(identity));
    store->setOnline("local", true);
    QVERIFY(store->removeSettings(identity));
}

void tst_TevSettingsManager::renameAndOnlineMarks()
{
    auto store = startStore();
    TevSettingsIdentity identity("before", ".view");
    QVERIFY(store->putSettings(identity, blobNamed("r")));
    QVERIFY(!store->isOnline("before"));
    // Online marks ignore case.
    store->setOnline("BEFORE", true);
    QVERIFY(store->isOnline("before"));
    // Renamed after the old name's file was written: the settings are written
    // again under the new name.
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes("before.view"), blobNamed("r"), 5000 * testsupport::timeScale());
    // The rename moves the online mark and writes the settings again under the new key and suffix.
    store->renameSettings("before", "after", ".cview");
    QVERIFY(!store->isOnline("before"));
    QVERIFY(store->isOnline("after"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes("after.cview"), blobNamed("r"), 5000 * testsupport::timeScale());
    store->setOnline("after", false);
    QVERIFY(!store->isOnline("after"));
}

void tst_TevSettingsManager::offlineAnnouncesDataAvailableAgain()
{
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    QSignalSpy available(store.get(), &TevSettingsManager::dataAvailableChanged);
    // setOffline makes the data unavailable and at once available again, announcing both changes.
    store->setOffline();
    QCOMPARE(available.size(), 2);
    QCOMPARE(available.at(0).first().toBool(), false);
    QCOMPARE(available.at(1).first().toBool(), true);

    QSignalSpy action(store.get(), &TevSettingsManager::currentActionChanged);
    // Logging in makes the data unavailable and sets the action text; a second call changes
    // nothing, so no second signal.
    store->setLoggingIn();
    QVERIFY(!store->isDataAvailable());
    QCOMPARE(action.size(), 1);
    QCOMPARE(action.first().first().toString(), QString("Fetching instruments..."));
    store->setLoggingIn();
    QCOMPARE(action.size(), 1);
    // Logged in without a views client: nothing is awaited.
    store->setLoggedIn(3, "7");
    QVERIFY(waitForData(store.get()));
}

void tst_TevSettingsManager::nextViewKey_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("key");
    // Keys are numbered upward and gaps are not filled: with only 0002 the next is 0003, not 0001.
    // A file named mine still moves the key from 0001 to 0002, and numbers past four digits go on
    // unpadded.
    QTest::newRow("none") << QStringList() << "0001";
    QTest::newRow("0001 and 0002") << QStringList{"0001.cview", "0002.cview"} << "0003";
    QTest::newRow("only 0002") << QStringList{"0002.cview"} << "0003";
    QTest::newRow("a name, not a number") << QStringList{"mine.cview"} << "0002";
    QTest::newRow("a taken number after a name") << QStringList{"mine.cview", "0002.cview"} << "0003";
    QTest::newRow("views of the other kind") << QStringList{"0005.view"} << "0006";
    QTest::newRow("long numbers") << QStringList{"12345.cview"} << "12346";
}

void tst_TevSettingsManager::nextViewKey()
{
    QFETCH(QStringList, files);
    QFETCH(QString, key);
    for (const QString& file : files)
        QVERIFY(testsupport::writeFile(folder() + file, "x"));
    // The data tag picks the suffix, so one row checks .view files.
    QCOMPARE(getNextViewKey(QTest::currentDataTag() == QByteArray("views of the other kind") ? ".view" : ".cview"),
             key);
}

void tst_TevSettingsManager::settingsSavedAndLoadedThroughTheStore()
{
    FixtureData data("logger", {"Temp", "Hum"});
    {
        // The store lives only in this block; the second store below must find the file it wrote.
        auto store = startStore();
        auto* settings = new TevSingleViewSettings(QString(), store.get(), &data);
        // No blob yet: the first save writes the defaults.
        settings->markWriteRequired();
        QVERIFY(settings->save());
        QVERIFY(!settings->isWriteRequired());
        // Nothing is pending, so a second save writes nothing and returns false.
        QVERIFY(!settings->save());
        settings->channels().first()->displayName = "Air";
        settings->markWriteRequired();
        QVERIFY(settings->save());
        QVERIFY(waitForData(store.get()));
        QTRY_VERIFY(!fileBytes("logger.view").isEmpty());
        // The data's link to the settings is cleared before they are deleted.
        data.setViewSettings(nullptr);
        delete settings;
    }
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    FixtureData again("logger", {"Temp", "Hum"});
    auto* settings = new TevSingleViewSettings(QString(), store.get(), &again);
    // The new settings have a stored blob and wait to load it.
    QVERIFY(settings->isLoadPending());
    QVERIFY(settings->load());
    QVERIFY(!settings->isLoadPending());
    QCOMPARE(settings->channels().first()->displayName, QString("Air"));
    // Loaded once.
    QVERIFY(!settings->load());
}

void tst_TevSettingsManager::damagedFileReadsAsAbsent()
{
    FixtureData data("damaged", {"Temp"});
    TevSingleViewSettings writer(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    writer.setParent(nullptr);
    QByteArray blob = writer.serialise();
    // One bit flipped in the middle byte, so the checksum no longer matches.
    blob[blob.size() / 2] = char(blob.at(blob.size() / 2) ^ 0x20);
    QVERIFY(testsupport::writeFile(folder() + "damaged.view", blob));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    auto* settings = new TevSingleViewSettings(QString(), store.get(), &data);
    // A stray channel added before loading shows the failed load replaces the channel list.
    settings->channels().append(new PlottableSettings);
    QVERIFY(!settings->load());
    // Default settings for the data set, as if nothing had been stored.
    QCOMPARE(settings->channels().size(), 1);
    QCOMPARE(settings->channels().first()->channelName, QString("Temp"));
    // The metadata names no plotted channels, so no plots are made.
    QCOMPARE(settings->plots().size(), 0);
}

void tst_TevSettingsManager::loadWaitsForTheFile()
{
    auto store = startStore();
    FixtureData data("later", {"Temp"});
    auto* settings = new TevSingleViewSettings(QString(), store.get(), &data);
    // Nothing stored yet: the load fails and stays pending.
    QVERIFY(!settings->load());
    QVERIFY(settings->isLoadPending());
    TevSingleViewSettings writer(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    writer.setParent(nullptr);
    writer.channels().append(new PlottableSettings);
    writer.channels().first()->channelName = "Temp";
    writer.channels().first()->displayName = "stored";
    TevSettingsIdentity identity("later", ".view");
    QVERIFY(store->putSettings(identity, writer.serialise()));
    // The put is seen by the next load at once, without waiting for the file.
    QVERIFY(settings->load());
    QCOMPARE(settings->channels().first()->displayName, QString("stored"));
}

void tst_TevSettingsManager::removedSettingsNeverSaveAgain()
{
    auto store = startStore();
    FixtureData data("gone", {"Temp"});
    auto* settings = new TevSingleViewSettings(QString(), store.get(), &data);
    settings->markWriteRequired();
    // remove returns false for a view not online, yet marks the settings removed; after that save
    // writes nothing.
    QVERIFY(!settings->remove());
    QVERIFY(settings->isRemoved());
    QVERIFY(!settings->save());
    QVERIFY(waitForData(store.get()));
    QTest::qWait(30);
    QCOMPARE(filesInFolder(), QStringList());
}

void tst_TevSettingsManager::putJustBeforeClosingReachesTheFile()
{
    for (int i = 0; i < 5; ++i) {
        auto store = startStore();
        TevSettingsIdentity identity("closing", ".view");
        QVERIFY(store->putSettings(identity, blobNamed(qPrintable(QString::number(i)))));
        // Destroying the store straight after the put must leave the blob in the file with no
        // wait; five rounds repeat the race.
        store.reset();
        QCOMPARE(fileBytes("closing.view"), blobNamed(qPrintable(QString::number(i))));
    }
}

void tst_TevSettingsManager::settingsOfOtherKindsKeepTheirOwnBlobs()
{
    {
        auto store = startStore();
        // The key is stored as waterusekey.view, as the check after this block shows.
        CounterSettings settings("waterusekey", store.get());
        // Nothing stored yet: the defaults are made and written.
        QVERIFY(settings.save());
        QCOMPARE(settings.counter, 1);
        settings.counter = 41;
        settings.markWriteRequired();
        QVERIFY(settings.save());
    }
    // The store closed at the end of the block, and the file holds the last save.
    QCOMPARE(fileBytes("waterusekey.view"), QByteArray("counter=41"));
    auto store = startStore();
    QVERIFY(waitForData(store.get()));
    CounterSettings settings("waterusekey", store.get());
    // A new store reads the file, and deserialise takes 41 from it.
    QVERIFY(settings.load());
    QCOMPARE(settings.counter, 41);
}

QTEST_MAIN(tst_TevSettingsManager)
#include "tst_tevsettingsmanager.moc"

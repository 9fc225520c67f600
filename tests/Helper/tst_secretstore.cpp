// The secrets among the settings: kept where only the user can read them,
// moved out of a settings file they were typed into, and never logged.
#include "DDComms/ddabstractapirequest.h"
#include "DataView/TevData/tevsqlconn.h"
#include "Helper/secretstore.h"
#include "Helper/utility.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Text of every message logged while a case runs, filled by captureMessage between init and
// cleanup and checked in cleanup for secret values.
QStringList g_messages;

// Installed as the Qt message handler in init; it keeps only the text, so messages are collected
// rather than printed while a case runs.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

// The file QSettings uses for the program's user settings, taken from a temporary QSettings built
// from the same organisation and application constants.
QString settingsPath()
{
    return QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).fileName();
}

// True when the group or the others read bit is set; write and execute bits are not looked at.
bool othersMayRead(const QString& path)
{
    return (QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != 0;
}

// A file as a text editor under a usual umask makes it.
bool writeReadableByAll(const QString& path, const QByteArray& text)
{
    // Permissions are set to 0644 after writing, whatever the umask; if writing fails, the &&
    // skips setPermissions and the result is false.
    return testsupport::writeFile(path, text)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther);
}

} // namespace

// Every case runs between init, which removes both files and starts collecting messages, and
// cleanup, which checks those messages.
class tst_SecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secretKeysAreTheApiKeyAndTheDatabasePassword();
    void noKeyringRunsInTests();
    void aSecretSetIsTheUsersOnly();
    void anEmptyValueRemovesTheSecret();
    void aSecretTypedIntoTheSettingsMovesOut();
    void aPrivateSettingsFileIsMovedFromWithoutWarning();
    void damagedSecretsFileReadsAsEmpty_data();
    void damagedSecretsFileReadsAsEmpty();
    void aWidenedSecretsFileIsNarrowed();
    void secretsReachTheirUsers();

private:
    mode_t previousMask = 0;
};

// With umask 022 new files get group and others read, so each check that a file is private shows
// that the secret store narrowed it itself.
void tst_SecretStore::initTestCase()
{
    // Files made here would be readable by every user but for the program.
    previousMask = umask(022);
}

// Removing the settings file and the secrets file gives each case a clean start; messages are
// cleared before the handler goes in, so none from the last case remain.
void tst_SecretStore::init()
{
    QFile::remove(settingsPath());
    QFile::remove(secretstore::secretsFilePath());
    g_messages.clear();
    qInstallMessageHandler(captureMessage);
}

// The handler is taken out first, so the failure messages of the checks below are printed, not
// captured.
void tst_SecretStore::cleanup()
{
    qInstallMessageHandler(nullptr);
    for (const QString& message : qAsConst(g_messages)) {
        // These four texts are the secret values the cases use; a new case with another secret
        // value needs it added here for this check to cover it.
        for (const char* secret : {"typed key", "typed password", "kept key", "pw, with comma"})
            QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
    }
}

// Pins the key list, and that the constants of the web API request and of the database account
// name the same keys; the database user is not a secret.
void tst_SecretStore::secretKeysAreTheApiKeyAndTheDatabasePassword()
{
    QCOMPARE(secretstore::secretKeys(), QStringList({"webapikey", "clouddbpassword"}));
    QCOMPARE(QString(DDAbstractApiRequest::KEY_SETTING), QString("webapikey"));
    QCOMPARE(QString(TevSqlAccount::PasswordSetting), QString("clouddbpassword"));
    QVERIFY(!secretstore::isSecretKey("clouddbuser"));
}

void tst_SecretStore::noKeyringRunsInTests()
{
    // The tests have no session bus, so the user's keyring is out of reach.
    QVERIFY(!secretstore::keyringInUse());
}

void tst_SecretStore::aSecretSetIsTheUsersOnly()
{
    setGeneralSetting("viewsapihost", "views.example.org");
    setGeneralSetting("webapikey", "kept key");
    QCOMPARE(getGeneralSetting("webapikey", "none"), QString("kept key"));
    // Other settings still go to the settings file, but the secret value never does.
    QVERIFY(!testsupport::readFile(settingsPath()).contains("kept key"));
    const QString path = secretstore::secretsFilePath();
    QVERIFY(testsupport::readFile(path).contains("kept key"));
    // 0x0077 covers all the group and others bits of QFileDevice::Permissions, so the secrets file
    // must have none of them.
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(getGeneralSetting("viewsapihost", QString()), QString("views.example.org"));
}

// Setting an empty value removes the secret rather than storing an empty one: the default comes
// back and the earlier value is gone from the file.
void tst_SecretStore::anEmptyValueRemovesTheSecret()
{
    setGeneralSetting("clouddbpassword", "kept key");
    setGeneralSetting("clouddbpassword", QString());
    QCOMPARE(getGeneralSetting("clouddbpassword", "none"), QString("none"));
    QVERIFY(!testsupport::readFile(secretstore::secretsFilePath()).contains("kept key"));
}

// A hand-written, world-readable settings file with both secrets among ordinary keys; the password
// is quoted so that QSettings does not read its comma as a list separator.
void tst_SecretStore::aSecretTypedIntoTheSettingsMovesOut()
{
    QVERIFY(writeReadableByAll(settingsPath(), "[general]\nwebapikey=typed key\nviewsapihost=views.example.org\n"
                                               "clouddbpassword=\"pw, with comma\"\nclouddbuser=reader\n"));
    // These reads are all the case does before checking the settings file, so reading alone moves
    // both secrets out, narrows the settings file and logs a warning.
    QCOMPARE(getGeneralSetting("webapikey", QString()), QString("typed key"));
    QCOMPARE(getGeneralSetting("clouddbpassword", QString()), QString("pw, with comma"));
    const QByteArray settings = testsupport::readFile(settingsPath());
    QVERIFY2(!settings.contains("typed key") && !settings.contains("with comma"), settings.constData());
    QVERIFY(!othersMayRead(settingsPath()));
    // Ordinary keys stay where they were.
    QCOMPARE(getGeneralSetting("viewsapihost", QString()), QString("views.example.org"));
    QCOMPARE(getGeneralSetting("clouddbuser", QString()), QString("reader"));

    // The warning names the settings file; value(0) is empty when there is none, so the next check
    // fails and prints every message.
    const QString warning = g_messages.filter(settingsPath()).value(0);
    QVERIFY2(warning.contains("could be read by other users"), qPrintable(g_messages.join('\n')));
    // The warning names the keys, and cleanup checks that it holds no value.
    QVERIFY(warning.contains("webapikey") && warning.contains("clouddbpassword"));
}

void tst_SecretStore::aPrivateSettingsFileIsMovedFromWithoutWarning()
{
    QVERIFY(testsupport::writeFile(settingsPath(), "[general]\nwebapikey=typed key\n"));
    QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The move is called directly here; because the file is private to its owner, no warning about
    // other users is logged.
    secretstore::moveSecretsOutOfSettings();
    QVERIFY(!testsupport::readFile(settingsPath()).contains("typed key"));
    QVERIFY(g_messages.filter("other users").isEmpty());
    QCOMPARE(getGeneralSetting("webapikey", QString()), QString("typed key"));
}

void tst_SecretStore::damagedSecretsFileReadsAsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("webapikey=typed key");
    QTest::newRow("an array") << QByteArray("[\"typed key\"]");
    QTest::newRow("a number for the key") << QByteArray("{\"webapikey\": 7}");
    // Valid JSON with the key in place, but over 70000 bytes; it must read as empty all the same.
    QTest::newRow("oversized") << "{\"webapikey\": \"typed key\", \"x\": \"" + QByteArray(70000, 'x') + "\"}";
}

// Each damaged file reads as if no secret were stored, and a new set replaces it so that the next
// read works.
void tst_SecretStore::damagedSecretsFileReadsAsEmpty()
{
    QFETCH(QByteArray, content);
    QVERIFY(testsupport::writeFile(secretstore::secretsFilePath(), content));
    QCOMPARE(getGeneralSetting("webapikey", "none"), QString("none"));
    setGeneralSetting("webapikey", "kept key");
    QCOMPARE(getGeneralSetting("webapikey", "none"), QString("kept key"));
}

void tst_SecretStore::aWidenedSecretsFileIsNarrowed()
{
    QVERIFY(writeReadableByAll(secretstore::secretsFilePath(), "{\"webapikey\": \"kept key\"}"));
    QCOMPARE(getGeneralSetting("webapikey", QString()), QString("kept key"));
    QVERIFY(!othersMayRead(secretstore::secretsFilePath()));
    // The narrowing is logged with the file's path.
    QVERIFY(!g_messages.filter(secretstore::secretsFilePath()).isEmpty());
}

// The API request and the database account take their secrets from settings through the store, so
// a secret written into the settings file by hand reaches both and leaves that file.
void tst_SecretStore::secretsReachTheirUsers()
{
    QVERIFY(writeReadableByAll(settingsPath(), "[general]\nwebapikey=typed key\nclouddbhost=db.example.org\n"
                                               "clouddbuser=reader\nclouddbpassword=typed password\n"));
    QCOMPARE(DDAbstractApiRequest::configuredKey(), QString("typed key"));
    const TevSqlAccount account = TevSqlAccount::fromSettings();
    QCOMPARE(account.password, QString("typed password"));
    QCOMPARE(account.user, QString("reader"));
    QVERIFY(!testsupport::readFile(settingsPath()).contains("typed"));
}

QTEST_MAIN(tst_SecretStore)
#include "tst_secretstore.moc"

// The online login frame driven through its form, and the saved-credentials
// file with its per-installation pass phrase.
#include "DataView/Widgets/cachedlogincheck.h"
#include "DataView/Widgets/configurelistview.h"
#include "DataView/Widgets/ctevtotheweb.h"
#include "DataView/Widgets/w_loginframe.h"
#include "Helper/installationpassphrase.h"
#include "Helper/stringcipher.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using testsupport::child;

class tst_LoginFrame : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with no credentials file, no pass phrase file and no cached logins. Cached
    // logins are hashed with 1000 iterations, the same count the damaged-record rows use to build
    // their hash.
    void init();
    void cleanup();

    void passPhraseIsMadeOnceForTheUserOnly();
    void passwordsAreEncipheredAndTheFileIsPrivate();
    void emptyAccountListGivesOneEmptyAccountPerPassword();
    void damagedFileReadsAsEmpty();
    void anotherPassPhraseReadsPasswordsAsEmpty();

    void resetAndShowLoadsTheLastUser();
    void okNeedsUserAndPassword();
    void okAndReturnSignalAfterTheDelay_data();
    void okAndReturnSignalAfterTheDelay();
    void busyAndIdle();
    void cancelSignals();
    void unsavedPasswordStaysUnticked();
    void knownUserWithEmptyAccountGetsTheStoredOne();
    void anUnverifiedPasswordIsNeverSaved();
    void cachedLoginVerifiesOnlyTheLastPassword();
    void damagedCachedLoginsVerifyNothing_data();
    void damagedCachedLoginsVerifyNothing();
    void clearAllCredentialsRemovesEveryPassword();
    void commaInAUserNameShiftsNothing();
    void settingsMenuOpensAboveItsButton();
    void logoAndCancelCanBeHidden();
    void listViewsConfigured();
    void passwordsAreNeverLogged();

private:
    // The path of the credentials file that cTevToTheWebXml reads and writes.
    static QString webConfig() { return cTevToTheWebXml::filePath(); }
    static QDomElement settingsElement();
    static void typeInto(QWidget* field, const QString& text);

    // Records the messages and dialogs that would have been shown; cleanup requires both to be
    // empty after every test.
    ScriptedPrompt prompts;
};

namespace {

// Collects every log message while captureMessage is installed as the message handler.
QStringList g_messages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

// Writes a credentials file as an earlier run left it.
bool saveCredentials(const QStringList& names, const QStringList& passwords, const QStringList& accounts,
                     const QString& lastUser, const QString& lastPassword)
{
    cTevToTheWebXml saved;
    saved.userNames = names;
    saved.passwords = passwords;
    saved.accounts = accounts;
    saved.userName = lastUser;
    saved.password = lastPassword;
    // Returns whether the write succeeded, so callers can check it with QVERIFY before reading the
    // file.
    return saved.write();
}

QFileDevice::Permissions ownerOnly()
{
    // The exact permission set expected on private files: read and write for the owner, which Qt
    // also reports under the User flags, and nothing for the group or others.
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
}

} // namespace

void tst_LoginFrame::init()
{
    QFile::remove(webConfig());
    QFile::remove(installationPassPhrasePath());
    CachedLoginCheck::clearAll();
    CachedLoginCheck::setIterations(1000);
    prompts.messages.clear();
}

void tst_LoginFrame::cleanup()
{
    // The frame shows no message of its own.
    QCOMPARE(prompts.messages.size(), 0);
    QCOMPARE(prompts.dialogCount, 0);
}

QDomElement tst_LoginFrame::settingsElement()
{
    QDomDocument document;
    // If the file does not parse, this returns a null element, whose attributes all read as empty
    // strings.
    document.setContent(testsupport::readFile(webConfig()));
    return document.documentElement().firstChildElement();
}

void tst_LoginFrame::typeInto(QWidget* field, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), text);
    } else {
        // Any field that is not a combo box is assumed to be a QLineEdit.
        static_cast<QLineEdit*>(field)->clear();
        QTest::keyClicks(field, text);
    }
}

void tst_LoginFrame::passPhraseIsMadeOnceForTheUserOnly()
{
    const QString first = installationPassPhrase();
    // The phrase is 55 letters and digits, and its file is readable only by its owner. A second
    // call returns the same phrase.
    QCOMPARE(first.size(), 55);
    QVERIFY(QRegularExpression("^[A-Za-z0-9]+$").match(first).hasMatch());
    QCOMPARE(QFile(installationPassPhrasePath()).permissions(), ownerOnly());
    QCOMPARE(installationPassPhrase(), first);
    // Widened rights are narrowed again; a damaged phrase is replaced.
    QFile::setPermissions(installationPassPhrasePath(), ownerOnly() | QFileDevice::ReadOther);
    QCOMPARE(installationPassPhrase(), first);
    QCOMPARE(QFile(installationPassPhrasePath()).permissions(), ownerOnly());
    // Content that is too short to be a phrase is replaced by a new 55-character phrase that
    // differs from the first one.
    QVERIFY(testsupport::writeFile(installationPassPhrasePath(), "short"));
    const QString second = installationPassPhrase();
    QCOMPARE(second.size(), 55);
    QVERIFY(second != first);
}

void tst_LoginFrame::passwordsAreEncipheredAndTheFileIsPrivate()
{
    QVERIFY(saveCredentials({"anna", "ben"}, {"pw of anna", ""}, {"acme", "beta"}, "anna", "pw of anna"));
    const QByteArray text = testsupport::readFile(webConfig());
    QVERIFY(!text.contains("pw of anna"));
    // The file has no XML declaration at the start, yet it still parses as XML with a TevToTheWeb
    // root and a Settings child.
    QVERIFY(!text.startsWith("<?xml"));
    QCOMPARE(QFile(webConfig()).permissions(), ownerOnly());
    QDomDocument document;
    QVERIFY(document.setContent(text));
    QCOMPARE(document.documentElement().tagName(), QString("TevToTheWeb"));
    const QDomElement element = document.documentElement().firstChildElement();
    QCOMPARE(element.tagName(), QString("Settings"));
    QCOMPARE(element.attribute("usernamelist"), QString("anna,ben"));
    QCOMPARE(element.attribute("accountlist"), QString("acme,beta"));
    QCOMPARE(element.attribute("username"), QString("anna"));
    const QStringList stored = element.attribute("passwordlist").split(',');
    // The empty password for ben still takes its own slot, so the split gives 2 entries that line
    // up with the 2 names.
    QCOMPARE(stored.size(), 2);
    QCOMPARE(DecryptString(stored.first(), installationPassPhrase()), QString("pw of anna"));
    QCOMPARE(DecryptString(element.attribute("password"), installationPassPhrase()), QString("pw of anna"));

    // A default-constructed cTevToTheWebXml already holds the file's contents, with the passwords
    // deciphered.
    cTevToTheWebXml read;
    QCOMPARE(read.userNames, (QStringList{"anna", "ben"}));
    QCOMPARE(read.passwords, (QStringList{"pw of anna", ""}));
    QCOMPARE(read.accounts, (QStringList{"acme", "beta"}));
    QCOMPARE(read.password, QString("pw of anna"));
}

void tst_LoginFrame::emptyAccountListGivesOneEmptyAccountPerPassword()
{
    const QString phrase = installationPassPhrase();
    const QString one = EncryptString("1", phrase);
    // The same cipher text is used three times, and each copy deciphers to "1".
    QVERIFY(testsupport::writeFile(webConfig(), QString("<TevToTheWeb>\n <Settings usernamelist=\"a,b,c\" "
                                                        "passwordlist=\"%1,%1,%1\" accountlist=\"\" "
                                                        "username=\"b\" password=\"\"/>\n</TevToTheWeb>\n")
                                                    .arg(one)
                                                    .toUtf8()));
    cTevToTheWebXml read;
    // An empty accountlist is read as one empty account per password: 3 passwords give 3 empty
    // strings.
    QCOMPARE(read.accounts, (QStringList{"", "", ""}));
    QCOMPARE(read.passwords, (QStringList{"1", "1", "1"}));
    QCOMPARE(read.userName, QString("b"));
}

void tst_LoginFrame::damagedFileReadsAsEmpty()
{
    // The file is cut off inside an attribute value. The constructor leaves the lists empty,
    // read() reports failure, and the login frame offers no users.
    QVERIFY(testsupport::writeFile(webConfig(), "<TevToTheWeb><Settings usernamelist=\"a"));
    cTevToTheWebXml read;
    QVERIFY(read.userNames.isEmpty());
    QVERIFY(!read.read());
    w_loginFrame frame;
    frame.resetAndShow();
    QCOMPARE(child<QComboBox>(&frame, "comboBox")->count(), 0);
}

void tst_LoginFrame::anotherPassPhraseReadsPasswordsAsEmpty()
{
    QVERIFY(saveCredentials({"anna"}, {"secret"}, {}, QString(), QString()));
    // The phrase written here has the required length and characters, so it is kept. The names
    // still read back, but a password enciphered under the old phrase reads as empty.
    QVERIFY(testsupport::writeFile(installationPassPhrasePath(), QByteArray(55, 'Q')));
    cTevToTheWebXml read;
    QCOMPARE(read.userNames, QStringList{"anna"});
    QCOMPARE(read.passwords, QStringList{""});
}

void tst_LoginFrame::resetAndShowLoadsTheLastUser()
{
    QVERIFY(saveCredentials({"anna", "ben"}, {"a-pw", "b-pw"}, {"", ""}, "ben", "b-pw"));
    w_loginFrame frame;
    frame.resetAndShow();
    auto* combo = child<QComboBox>(&frame, "comboBox");
    auto* password = child<QLineEdit>(&frame, "lineEdit");
    QCOMPARE(combo->count(), 2);
    // The last user stored, ben, is preselected with his password. The remember box is ticked, and
    // the busy label and toolButton_2 are hidden.
    QCOMPARE(frame.getUsername(), QString("ben"));
    QCOMPARE(frame.getPassword(), QString("b-pw"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(child<QCheckBox>(&frame, "checkBox")->isChecked());
    QVERIFY(!child<QLabel>(&frame, "labelScanInProgress")->isVisible());
    QVERIFY(!child<QToolButton>(&frame, "toolButton_2")->isVisible());
    // Choosing another saved user brings that user's password.
    combo->setCurrentIndex(0);
    QCOMPARE(frame.getPassword(), QString("a-pw"));
    // A name nobody saved empties the password field.
    typeInto(combo, "carl");
    QCOMPARE(frame.getPassword(), QString());
}

void tst_LoginFrame::okNeedsUserAndPassword()
{
    w_loginFrame frame;
    frame.resetAndShow();
    auto* ok = child<QPushButton>(&frame, "btn_Ok");
    // Shown idle, OK is enabled; typing decides from then on.
    QVERIFY(ok->isEnabled());
    typeInto(child<QComboBox>(&frame, "comboBox"), "anna");
    QVERIFY(!ok->isEnabled());
    typeInto(child<QLineEdit>(&frame, "lineEdit"), "pw");
    QVERIFY(ok->isEnabled());
    QVERIFY(ok->isDefault());
    child<QLineEdit>(&frame, "lineEdit")->clear();
    QVERIFY(!ok->isEnabled());
}

void tst_LoginFrame::okAndReturnSignalAfterTheDelay_data()
{
    // OK can be triggered three ways: the button, Return in the combo box's line edit, or Return
    // in the password field.
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("Return in the user name") << "user";
    QTest::newRow("Return in the password") << "password";
}

void tst_LoginFrame::okAndReturnSignalAfterTheDelay()
{
    QFETCH(QString, how);
    w_loginFrame frame;
    frame.resetAndShow();
    typeInto(child<QComboBox>(&frame, "comboBox"), "anna");
    typeInto(child<QLineEdit>(&frame, "lineEdit"), "pw");
    QSignalSpy ok(&frame, &w_loginFrame::okPressed);
    QElapsedTimer clock;
    clock.start();
    if (how == "ok")
        testsupport::click(&frame, "btn_Ok");
    else if (how == "user")
        QTest::keyClick(child<QComboBox>(&frame, "comboBox")->lineEdit(), Qt::Key_Return);
    else
        QTest::keyClick(child<QLineEdit>(&frame, "lineEdit"), Qt::Key_Return);
    // The signal does not come synchronously. Until it comes, OK is disabled and the busy label is
    // shown.
    QCOMPARE(ok.size(), 0);
    QVERIFY(!child<QPushButton>(&frame, "btn_Ok")->isEnabled());
    QVERIFY(child<QLabel>(&frame, "labelScanInProgress")->isVisible());
    // Waits up to 5000 ms for the delayed okPressed signal.
    QVERIFY(ok.wait(5000));
    // The clock started before the press, so it spans at least the whole
    // 200 ms delay.
    QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ok.size(), 1);
    QCOMPARE(frame.getUsername(), QString("anna"));
    QCOMPARE(frame.getPassword(), QString("pw"));
}

void tst_LoginFrame::busyAndIdle()
{
    w_loginFrame frame;
    frame.resetAndShow();
    frame.setUsername("anna");
    frame.setPassword("pw");
    frame.setBusy(true);
    QVERIFY(child<QLabel>(&frame, "labelScanInProgress")->isVisible());
    QVERIFY(!child<QPushButton>(&frame, "btn_Ok")->isEnabled());
    frame.setBusy(false);
    QVERIFY(!child<QLabel>(&frame, "labelScanInProgress")->isVisible());
    QVERIFY(child<QPushButton>(&frame, "btn_Ok")->isEnabled());
    frame.setPassword("");
    // Going idle enables OK only when both fields hold text; with the password cleared, OK stays
    // disabled.
    frame.setBusy(false);
    QVERIFY(!child<QPushButton>(&frame, "btn_Ok")->isEnabled());
}

void tst_LoginFrame::cancelSignals()
{
    w_loginFrame frame;
    frame.resetAndShow();
    QSignalSpy cancel(&frame, &w_loginFrame::cancelPressed);
    testsupport::click(&frame, "btn_Cancel");
    QCOMPARE(cancel.size(), 1);
}

void tst_LoginFrame::unsavedPasswordStaysUnticked()
{
    {
        w_loginFrame frame;
        frame.resetAndShow();
        typeInto(child<QComboBox>(&frame, "comboBox"), "anna");
        typeInto(child<QLineEdit>(&frame, "lineEdit"), "pw");
        child<QCheckBox>(&frame, "checkBox")->setChecked(false);
        QString account = "acme";
        frame.storeCredentials(account);
    }
    // With the box unticked, the user is saved with an empty password, and the next frame shows
    // that user with the box unticked.
    QCOMPARE(DecryptString(settingsElement().attribute("passwordlist"), installationPassPhrase()), QString());
    w_loginFrame frame;
    frame.resetAndShow();
    auto* combo = child<QComboBox>(&frame, "comboBox");
    combo->setCurrentIndex(0);
    QCOMPARE(frame.getUsername(), QString("anna"));
    QCOMPARE(frame.getPassword(), QString());
    QVERIFY(!child<QCheckBox>(&frame, "checkBox")->isChecked());
}

void tst_LoginFrame::knownUserWithEmptyAccountGetsTheStoredOne()
{
    w_loginFrame frame;
    frame.resetAndShow();
    frame.setUsername("anna");
    frame.setPassword("pw");
    child<QCheckBox>(&frame, "checkBox")->setChecked(true);
    QString account = "acme";
    // storeCredentials takes the account by reference. The first call saves anna with acme.
    frame.storeCredentials(account);
    frame.setUsername("anna");
    frame.setPassword("pw2");
    QString asked;
    // For a known user, an empty account is filled in with the stored one. A non-empty account
    // replaces the stored one, and the new password overwrites the old.
    frame.storeCredentials(asked);
    QCOMPARE(asked, QString("acme"));
    QString changed = "other";
    frame.storeCredentials(changed);
    cTevToTheWebXml read;
    // Storing the same user three times leaves a single entry in each list.
    QCOMPARE(read.userNames, QStringList{"anna"});
    QCOMPARE(read.accounts, QStringList{"other"});
    QCOMPARE(read.passwords, QStringList{"pw2"});
}

// A password typed while the cloud could not check it neither replaces the
// saved one nor is saved for a new user; the user name is still kept.
void tst_LoginFrame::anUnverifiedPasswordIsNeverSaved()
{
    QVERIFY(saveCredentials({"anna"}, {"a-pw"}, {"acme"}, "anna", "a-pw"));
    w_loginFrame frame;
    frame.resetAndShow();
    child<QCheckBox>(&frame, "checkBox")->setChecked(true);
    frame.setUsername("anna");
    frame.setPassword("guess");
    QString account;
    // With false as the second argument, the stored password a-pw is kept, and the empty account
    // is still filled with acme.
    frame.storeCredentials(account, false);
    QCOMPARE(account, QString("acme"));
    frame.setUsername("ben");
    frame.setPassword("guess");
    QString none;
    // For a new user, false stores the name with an empty password and an empty account, leaves
    // the passed account empty, and clears the last-password attribute.
    frame.storeCredentials(none, false);
    QCOMPARE(none, QString());
    cTevToTheWebXml read;
    QVERIFY(read.read());
    QCOMPARE(read.userNames, (QStringList{"anna", "ben"}));
    QCOMPARE(read.passwords, (QStringList{"a-pw", QString()}));
    QCOMPARE(read.accounts, (QStringList{"acme", QString()}));
    QCOMPARE(read.password, QString());
}

void tst_LoginFrame::cachedLoginVerifiesOnlyTheLastPassword()
{
    QCOMPARE(CachedLoginCheck::verifiedAccount("anna", "a-pw"), QString());
    // Records are kept per user, so two users can share a password.
    QVERIFY(CachedLoginCheck::remember("anna", "a-pw", "acme"));
    QVERIFY(CachedLoginCheck::remember("ben", "a-pw", "beta"));
    QCOMPARE(CachedLoginCheck::verifiedAccount("anna", "a-pw"), QString("acme"));
    QCOMPARE(CachedLoginCheck::verifiedAccount("ben", "a-pw"), QString("beta"));
    // Only the exact password verifies: a trailing space, a change of case or an empty string each
    // give an empty account, and so does an unknown user.
    for (const QString& wrong : {QString("a-pw "), QString("A-pw"), QString()})
        QCOMPARE(CachedLoginCheck::verifiedAccount("anna", wrong), QString());
    QCOMPARE(CachedLoginCheck::verifiedAccount("carl", "a-pw"), QString());

    // Salted: the same password gives two different records, neither of
    // which holds it; the file is the user's only.
    const QByteArray file = testsupport::readFile(CachedLoginCheck::filePath());
    QVERIFY(!file.contains("a-pw"));
    const QJsonObject logins = QJsonDocument::fromJson(file).object();
    QVERIFY(logins.value("anna").toObject().value("hash") != logins.value("ben").toObject().value("hash"));
    // Masking with 0x0077 keeps only the group and other permission bits in Qt's flags; all of
    // them must be clear.
    QCOMPARE(QFile(CachedLoginCheck::filePath()).permissions() & 0x0077, QFileDevice::Permissions());

    // A later login with a new password replaces the old one.
    QVERIFY(CachedLoginCheck::remember("anna", "new-pw", "acme"));
    // Remembering a user again replaces that user's record, so the old password no longer
    // verifies.
    QCOMPARE(CachedLoginCheck::verifiedAccount("anna", "a-pw"), QString());
    QCOMPARE(CachedLoginCheck::verifiedAccount("anna", "new-pw"), QString("acme"));

    // "Clear all credentials" forgets every record.
    w_loginFrame frame;
    frame.resetAndShow();
    // The first action of the settings menu clears the cached logins as well; the record for ben
    // is gone afterwards.
    child<QToolButton>(&frame, "toolButton")->menu()->actions().first()->trigger();
    QCOMPARE(CachedLoginCheck::verifiedAccount("ben", "a-pw"), QString());
}

void tst_LoginFrame::damagedCachedLoginsVerifyNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    // The sound record stores the base64 salt and the hash of "pw" computed with 1000 rounds. Each
    // other row changes one field, or breaks the whole file, so that it no longer verifies.
    const QByteArray salt = QByteArray("0123456789abcdef").toBase64();
    const QByteArray hash = CachedLoginCheck::hash("pw", "0123456789abcdef", 1000).toBase64();
    const auto record = [&](const QByteArray& account, const QByteArray& rounds, const QByteArray& s,
                            const QByteArray& h) {
        return "{\"anna\":{\"account\":\"" + account + "\",\"iterations\":" + rounds + ",\"salt\":\"" + s
            + "\",\"hash\":\"" + h + "\"}}";
    };
    QTest::newRow("sound") << record("acme", "1000", salt, hash);
    QTest::newRow("not JSON") << QByteArray("\x00\xff{{");
    QTest::newRow("no rounds") << record("acme", "0", salt, hash);
    QTest::newRow("endless rounds") << record("acme", "2000000000", salt, hash);
    QTest::newRow("no salt") << record("acme", "1000", "", hash);
    QTest::newRow("short hash") << record("acme", "1000", salt, hash.left(8));
    QTest::newRow("no account") << record("", "1000", salt, hash);
    // 2 << 20 is 2 MiB of leading spaces in front of an otherwise sound record.
    QTest::newRow("too large") << QByteArray(2 << 20, ' ') + record("acme", "1000", salt, hash);
}

void tst_LoginFrame::damagedCachedLoginsVerifyNothing()
{
    QFETCH(QByteArray, content);
    QVERIFY(testsupport::writeFile(CachedLoginCheck::filePath(), content));
    // Only the sound row is expected to give acme; every other row must verify nothing.
    const QString expected = QLatin1String(QTest::currentDataTag()) == QLatin1String("sound") ? "acme" : "";
    QCOMPARE(CachedLoginCheck::verifiedAccount("anna", "pw"), expected);
}

void tst_LoginFrame::clearAllCredentialsRemovesEveryPassword()
{
    QVERIFY(saveCredentials({"anna", "ben"}, {"a-pw", "b-pw"}, {"acme", "beta"}, "ben", "b-pw"));
    w_loginFrame frame;
    frame.resetAndShow();
    auto* menu = child<QToolButton>(&frame, "toolButton")->menu();
    QVERIFY(menu);
    QCOMPARE(menu->title(), QString("Settings"));
    QAction* clear = menu->actions().first();
    // The settings tool button carries a menu titled Settings, whose first action is Clear all
    // credentials.
    QCOMPARE(clear->text(), QString("Clear all credentials"));
    clear->trigger();
    QCOMPARE(child<QComboBox>(&frame, "comboBox")->count(), 0);
    QCOMPARE(frame.getUsername(), QString());
    QCOMPARE(frame.getPassword(), QString());
    QVERIFY(!child<QCheckBox>(&frame, "checkBox")->isChecked());
    const QDomElement element = settingsElement();
    // After clearing, the names, passwords, last user and accounts are all emptied, both in the
    // frame and in the file.
    QCOMPARE(element.attribute("usernamelist"), QString());
    QCOMPARE(element.attribute("passwordlist"), QString());
    QCOMPARE(element.attribute("password"), QString());
    // The last user and the account ids go with the passwords.
    QCOMPARE(element.attribute("username"), QString());
    QCOMPARE(element.attribute("accountlist"), QString());
    const QByteArray file = testsupport::readFile(webConfig());
    // None of the earlier names, accounts or cipher text for b-pw may remain anywhere in the file.
    QVERIFY(!file.contains(EncryptString("b-pw", installationPassPhrase()).toUtf8()));
    for (const char* kept : {"anna", "ben", "acme", "beta"})
        QVERIFY2(!file.contains(kept), kept);
    cTevToTheWebXml cleared;
    QCOMPARE(cleared.userName, QString());
    QCOMPARE(cleared.accounts, QStringList());

    // The next user stored is paired with its own account, not a cleared one.
    frame.setUsername("carl");
    frame.setPassword("c-pw");
    QString account = "gamma";
    // Storing a user after a clear starts fresh lists, so carl is paired with gamma and not with
    // an account left over from before.
    frame.storeCredentials(account);
    cTevToTheWebXml read;
    QCOMPARE(read.userNames, QStringList{"carl"});
    QCOMPARE(read.accounts, QStringList{"gamma"});
}

void tst_LoginFrame::commaInAUserNameShiftsNothing()
{
    w_loginFrame frame;
    frame.resetAndShow();
    child<QCheckBox>(&frame, "checkBox")->setChecked(true);
    const QList<QPair<QString, QString>> users{{"anna", "a-pw"}, {"smith, john", "j-pw"}, {"ben", "b-pw"}};
    for (const auto& user : users) {
        frame.setUsername(user.first);
        frame.setPassword(user.second);
        child<QCheckBox>(&frame, "checkBox")->setChecked(true);
        // The account is the first letter of the name plus "-account", for example anna gives
        // a-account.
        QString account = user.first.left(1) + "-account";
        frame.storeCredentials(account);
    }
    // Read as the file's format reads it: lists split at ",".
    const QDomElement element = settingsElement();
    const QStringList names = element.attribute("usernamelist").split(',');
    const QStringList passwords = element.attribute("passwordlist").split(',');
    const QStringList accounts = element.attribute("accountlist").split(',');
    // The name containing a comma is not stored, so the comma-split lists stay aligned: 2 names, 2
    // passwords and 2 accounts, with ben's password at index 1.
    QCOMPARE(names, (QStringList{"anna", "ben"}));
    QCOMPARE(passwords.size(), 2);
    QCOMPARE(DecryptString(passwords.at(1), installationPassPhrase()), QString("b-pw"));
    QCOMPARE(accounts, (QStringList{"a-account", "b-account"}));
    cTevToTheWebXml read;
    QCOMPARE(read.userNames, (QStringList{"anna", "ben"}));
    QCOMPARE(read.passwords, (QStringList{"a-pw", "b-pw"}));
}

void tst_LoginFrame::settingsMenuOpensAboveItsButton()
{
    w_loginFrame frame;
    frame.resize(420, 300);
    frame.resetAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* button = child<QToolButton>(&frame, "toolButton");
    QMenu* menu = button->menu();
    // The menu is asked to pop up at (0, 0), yet it opens right-aligned with its button and
    // directly above it: x is the button width minus the menu width, and y is minus the menu
    // height, in the button's coordinates.
    menu->popup(QPoint(0, 0));
    QTRY_VERIFY(menu->isVisible());
    const QPoint expected = button->mapToGlobal(QPoint(button->width() - menu->width(), -menu->height()));
    QCOMPARE(menu->pos(), expected);
    menu->hide();
    auto* extra = new QAction("Extra", &frame);
    // addSettingsAction appends after the clear action, giving 2 actions.
    frame.addSettingsAction(extra);
    QCOMPARE(menu->actions().last(), extra);
    QCOMPARE(menu->actions().size(), 2);
}

void tst_LoginFrame::logoAndCancelCanBeHidden()
{
    w_loginFrame frame;
    frame.resetAndShow();
    frame.setLogoVisible(false);
    QVERIFY(!child<QLabel>(&frame, "labelLogo")->isVisible());
    frame.setLogoVisible(true);
    QVERIFY(child<QLabel>(&frame, "labelLogo")->isVisible());
    frame.setCancelVisible(false);
    QVERIFY(!child<QPushButton>(&frame, "btn_Cancel")->isVisible());
}

void tst_LoginFrame::listViewsConfigured()
{
    QListView view;
    // Drag is turned on first to show that configureListView turns it back off.
    view.setDragEnabled(true);
    configureListView(&view);
    QCOMPARE(view.viewMode(), QListView::ListMode);
    QVERIFY(!view.isSelectionRectVisible());
    QCOMPARE(view.toolTipDuration(), 5000);
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!view.dragEnabled());
    QCOMPARE(view.dragDropMode(), QAbstractItemView::NoDragDrop);
}

void tst_LoginFrame::passwordsAreNeverLogged()
{
    g_messages.clear();
    // The previous handler is kept so that it can be restored after the frames are destroyed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        w_loginFrame frame;
        frame.resetAndShow();
        frame.setUsername("anna");
        frame.setPassword("very secret");
        child<QCheckBox>(&frame, "checkBox")->setChecked(true);
        QString account;
        frame.storeCredentials(account);
        w_loginFrame again;
        again.resetAndShow();
        // The second frame loads anna with the saved password. The spy can be set up after the
        // click because okPressed is emitted only after a delay.
        testsupport::click(&again, "btn_Ok");
        QSignalSpy ok(&again, &w_loginFrame::okPressed);
        QVERIFY(ok.wait(5000));
    }
    qInstallMessageHandler(previous);
    const QString all = g_messages.join('\n');
    // No log message may contain either the password or the installation pass phrase.
    QVERIFY(!all.contains("very secret"));
    QVERIFY(!all.contains(installationPassPhrase()));
}

QTEST_MAIN(tst_LoginFrame)
#include "tst_loginframe.moc"

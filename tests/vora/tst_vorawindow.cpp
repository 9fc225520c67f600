// The customer-account window end to end, offscreen, against the account
// service of the tests on 127.0.0.1; message boxes and modal dialogs are
// answered through the scripted prompt.
#include "DataView/Widgets/w_loginframe.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "vora/voraaccountsetup.h"
#include "vora/voraapirequest.h"
#include "vora/voraconfirmrequest.h"
#include "vora/voraedithub.h"
#include "vora/voraedituser.h"
#include "vora/vorahomepage.h"
#include "vora/voraloginpage.h"
#include "vora/voramainwindow.h"
#include "vora/voramenu.h"
#include "vora/voraresetpassword.h"
#include "vora/vorasidebarmenu.h"
#include "vora/vorasidebarmenuentry.h"
#include "voraserver.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

using testsupport::child;

namespace {

// Key written to the general settings in init and given to the VoraServer in initTestCase, so the
// window's requests and the local service use the same key.
const char* const kKey = "TestKey0123456789abc";
// Owner of account 7 as seeded by init; most cases log in with these credentials and later compare
// the stored cipher against this password.
const QString kUser = "anna";
const QString kPassword = "orchard 4";

// setText emits textChanged but not textEdited, so only the window's checks that are driven by
// textChanged react to these programmatic entries.
void setText(QObject* parent, const char* name, const QString& text)
{
    child<QLineEdit>(parent, name)->setText(text);
}

// The last dialog of a kind the window opened and still shows.
template <class T>
T* shownDialog(QWidget* window)
{
    // findChildren searches the window's descendants, so this finds only dialogs parented
    // somewhere under the window.
    const QList<T*> dialogs = window->findChildren<T*>();
    // Walks backwards so that, when several instances of the type are alive, the last visible one
    // in findChildren's order is returned and hidden ones left from earlier steps are skipped.
    for (int i = dialogs.size() - 1; i >= 0; --i) {
        if (dialogs.at(i)->isVisible())
            return dialogs.at(i);
    }
    // Null when no instance is visible, for example when the action opened nothing; callers
    // QVERIFY the result before using it.
    return nullptr;
}

// Pixels dark enough to be text in one row of a combo box's open list.
int darkPixelsInPopupRow(QComboBox* box, int row)
{
    QAbstractItemView* view = box->view();
    // visualRect is in viewport coordinates, which is also what grab on the viewport expects, so
    // only that row's pixels are captured.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    const QImage image = view->viewport()->grab(rect).toImage();
    int dark = 0;
    // Counts each pixel whose qGray value is below 128; a row of 100 by 20 pixels with 35 such
    // pixels returns 35, and the callers require more than 20.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
}

bool highlighted(VoraSidebarMenuEntry* entry)
{
    // Highlight state is read from a substring of the entry frame's style sheet, so any change to
    // that exact rgb text in the entry makes this return false.
    return child<QFrame>(entry, "frame")->styleSheet().contains("QFrame{background-color: rgb(80, 80, 80);}");
}

} // namespace

// Qt Test runs initTestCase once, then init, the case and cleanup around every private slot, so
// each case starts from a reseeded service and a fresh prompt and ends with its window deleted.
class tst_VoraWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheLoginScreen();
    void withoutSettingsTheWindowSaysSo();
    void registerLogInAndManageTheAccount();
    void resetPasswordFromTheLoginPage();
    void droppedLoginWarnsOnce();
    void successWithAnotherMessageEndsTheLogin();
    void refusedLoginLeavesTheLoginScreen();
    // Rows for registrationChecks; each row's column names must match the QFETCH names there.
    void registrationChecks_data();
    void registrationChecks();
    void registrationRefusalIsShownAsPlainText();
    void removalReportsItsOwnOutcome();
    void wrongOldPasswordKeepsTheSession();
    void hubDialogMasksTheKey();
    void hubDialogChecksLengths();
    void addUserRefusalKeepsTheDialog();
    void timezonePopupShowsTheChosenZone();
    void ordinaryAccountHasNoUsersPage();
    void homeTexts();
    void emailChangeShowsTheNewAddress();
    void apiKeyRegenerationAsksFirst();
    void sideMenuHighlights();
    void headerButtonsChooseThePages();
    void logoutAnsweredNoChangesNothing();
    void fitsASmallScreen();

private:
    // Keeps the new window in the QPointer member, so cleanup can delete it and cases can wait for
    // it to become null after a logout.
    VoraMainWindow* openWindow();
    // Only clicks the login button; the outcome arrives later, so callers wait with QTRY on the
    // screen index or the prompt.
    void logIn(VoraMainWindow* window, const QString& user, const QString& password);
    // Opens the add-user dialog from the Users page and fills it in.
    VoraEditUser* fillAddUserDialog(VoraHomePage* home, const QString& user, const QString& password,
                                    const QString& email);
    // First VoraHomePage under the window, found afresh on each call.
    VoraHomePage* homePage() const { return window->findChild<VoraHomePage*>(); }
    // Top-level screen stack: the cases expect index 0 for login, 1 for the home page and 2 for
    // registration.
    QStackedWidget* screens() const { return child<QStackedWidget>(window, "stackedWidget"); }
    // Eight seconds scaled by the suite's time factor; a factor of 3 gives 24000 ms for every
    // QTRY_..._WITH_TIMEOUT here.
    int timeout() const { return 8000 * testsupport::timeScale(); }

    // Created once in initTestCase; its CA path goes into the settings and the server uses it to
    // start.
    TestCertificates certificates;
    // Runs for the whole suite; cases may switch it to refusing connections, which init turns off
    // again.
    TestHttpsServer server;
    // Account service on top of the server: cases seed accounts, inject faults and delays, and
    // read its log of received requests.
    std::unique_ptr<VoraServer> service;
    // Recreated by init for every case, so queued answers and recorded messages never carry from
    // one case to the next.
    std::unique_ptr<ScriptedPrompt> prompt;
    // QPointer becomes null once the window is destroyed, which the logout cases wait for.
    QPointer<VoraMainWindow> window;
};

void tst_VoraWindow::initTestCase()
{
    QString error;
    // Fails the whole suite with the creation error text if the certificate authority cannot be
    // made under the test home.
    QVERIFY2(certificates.create(testsupport::testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(server.start(certificates));
    // Written once, before any window exists, because init rewrites only the key and host
    // settings.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    // The service's key is kKey, the same value init puts in the key setting.
    service = std::make_unique<VoraServer>(&server, kKey);
}

void tst_VoraWindow::init()
{
    // Rewritten before each case because withoutSettingsTheWindowSaysSo clears the host setting
    // and later cases need it back.
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, kKey);
    setGeneralSetting(VoraApiRequest::HOST_SETTING, server.hostAndPort());
    // Reset first, then reseeded, so accounts, users, faults and the log from earlier cases are
    // gone.
    service->reset();
    server.setRefuseConnections(false);
    // Account 7 gets the owner and one hub; the hub and registration cases expect its zone and
    // last access in the table.
    service->addAccount("7", kUser, kPassword, "anna@example.org",
                        {VoraServer::Hub{"HUB00001", "KEY00001", "Europe/Berlin",
                                         QDateTime(QDate(2023, 5, 1), QTime(10, 0), Qt::UTC)}});
    // The one sub-user that the Users page lists for the owner and that
    // ordinaryAccountHasNoUsersPage logs in as.
    service->addSubuser("7", "bob", "bobs pass", "bob@example.org");
    // Serial and key pairs the service accepts for a new hub: the first one for adding or editing
    // a hub, the second for registration.
    service->knownHubs.insert("HUB00002", "KEY00002");
    service->knownHubs.insert("NEWHUB01", "NEWKEY01");
    prompt = std::make_unique<ScriptedPrompt>();
}

void tst_VoraWindow::cleanup()
{
    // delete on a QPointer that is already null, as after a logout, does nothing; the window goes
    // before the prompt is reset.
    delete window;
    prompt.reset();
}

VoraMainWindow* tst_VoraWindow::openWindow()
{
    window = new VoraMainWindow;
    // Shown so that visibility checks, popups and modal dialogs behave as they do on screen.
    window->show();
    return window;
}

void tst_VoraWindow::logIn(VoraMainWindow* w, const QString& user, const QString& password)
{
    auto* frame = w->findChild<w_loginFrame*>();
    frame->setUsername(user);
    frame->setPassword(password);
    testsupport::click(frame, "btn_Ok");
}

VoraEditUser* tst_VoraWindow::fillAddUserDialog(VoraHomePage* home, const QString& user, const QString& password,
                                                const QString& email)
{
    // Menu index 2 selects the Users page; the add button lives there.
    window->setMenuClicked(2);
    testsupport::click(home, "btn_AddUser");
    auto* dialog = shownDialog<VoraEditUser>(window);
    // The fields are filled only when a dialog is visible; a null return is left for the caller to
    // QVERIFY.
    if (dialog) {
        setText(dialog, "txt_Username", user);
        setText(dialog, "txt_Password", password);
        setText(dialog, "txt_ConfirmPassword", password);
        setText(dialog, "txt_Email", email);
    }
    return dialog;
}

void tst_VoraWindow::opensOnTheLoginScreen()
{
    openWindow();
    QCOMPARE(window->windowTitle(), QString("VORA"));
    // The window starts on the login screen with the not-configured notice hidden, because init
    // set host and key.
    QCOMPARE(screens()->currentIndex(), 0);
    QVERIFY(child<QLabel>(window, "lbl_NotConfigured")->isHidden());
    QVERIFY(child<QWidget>(window, "stackedWidget")->findChild<VoraHomePage*>());
    // Opening the window alone must send nothing to the service.
    QVERIFY(service->log.isEmpty());
}

void tst_VoraWindow::withoutSettingsTheWindowSaysSo()
{
    // An empty host marks the window as not configured; the notice and the login failure then
    // share VoraApiRequest::notConfiguredText.
    setGeneralSetting(VoraApiRequest::HOST_SETTING, QString());
    openWindow();
    auto* notice = child<QLabel>(window, "lbl_NotConfigured");
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->text(), VoraApiRequest::notConfiguredText());
    logIn(window, kUser, kPassword);
    QTRY_COMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QString("Login failed"));
    QCOMPARE(prompt->messages.first().text, VoraApiRequest::notConfiguredText());
    // The login button must be usable again after the refusal, and no request may have reached the
    // service.
    QVERIFY(child<QPushButton>(window, "btn_Ok")->isEnabled());
    QCOMPARE(screens()->currentIndex(), 0);
    QVERIFY(service->log.isEmpty());
}

void tst_VoraWindow::registerLogInAndManageTheAccount()
{
    openWindow();
    VoraHomePage* home = homePage();
    // Register a new account with its first hub.
    window->findChild<QAction*>("actionRegisterHub")->trigger();
    QCOMPARE(screens()->currentIndex(), 2);
    auto* setup = window->findChild<VoraAccountSetup*>();
    setText(setup, "txt_Username", "carla");
    setText(setup, "txt_Password", "pa+ss word");
    setText(setup, "txt_PasswordConfirm", "pa+ss word");
    setText(setup, "txt_Email", "carla+hubs@example.org");
    setText(setup, "txt_EmailConfirm", "carla+hubs@example.org");
    // Serial and key are typed in lower case; the request at 244 must carry the serial in upper
    // case to match the service's known hub.
    setText(setup, "txt_HubSerial", "newhub01");
    setText(setup, "txt_HubKey", "newkey01");
    child<QComboBox>(setup, "cbox_Timezone")->setCurrentText("Pacific/Auckland");
    testsupport::click(setup, "btn_OK");
    // The registration form is disabled as soon as the request is sent.
    QVERIFY(!child<QWidget>(setup, "frame")->isEnabled());
    // Created, then logged in with the new account.
    QTRY_COMPARE_WITH_TIMEOUT(screens()->currentIndex(), 1, timeout());
    // Entry 0 is the creation request, a PUT on the account object that carries the chosen zone
    // and the registered user.
    const VoraServer::Logged created = service->log.at(0);
    QCOMPARE(created.object, QString("account"));
    QCOMPARE(created.method, QByteArray("PUT"));
    QCOMPARE(created.value("hub_serial"), QString("NEWHUB01"));
    QCOMPARE(created.value("email"), QString("carla+hubs@example.org"));
    QCOMPARE(created.value("timezone"), QString("Pacific/Auckland"));
    QCOMPARE(created.user, QString("carla"));
    QVERIFY(service->users.contains("carla"));
    // The home page's stack becomes enabled once the account reply has filled it.
    QTRY_VERIFY(child<QStackedWidget>(home, "stackedWidget")->isEnabled());
    QCOMPARE(child<QLineEdit>(home, "txt_AccountUsername")->text(), QString("carla"));
    // One hub gives the singular wording; two hubs at 269 give the plural one.
    QCOMPARE(child<QLabel>(home, "lbl_NumHubs")->text(), QString("There is one hub set to this account."));
    QCOMPARE(child<QLabel>(home, "lbl_AccessedTime")->text(),
             QString("This is the first time this account has been accessed."));
    auto* hubs = child<QTableView>(home, "tableView_hubs");
    QCOMPARE(hubs->model()->rowCount(), 1);
    // Column 2 of the hub table holds the zone chosen at registration.
    QCOMPARE(hubs->model()->index(0, 2).data().toString(), QString("Pacific/Auckland"));

    // Add a hub.
    window->setMenuClicked(1);
    // Menu index 1 selects the hub page.
    QCOMPARE(child<QStackedWidget>(home, "stackedWidget")->currentWidget()->objectName(), QString("page_Hub"));
    testsupport::click(home, "btn_AddHub");
    auto* hubDialog = shownDialog<VoraEditHub>(window);
    QVERIFY(hubDialog);
    setText(hubDialog, "txt_SerialNumber", "HUB00002");
    setText(hubDialog, "txt_HubKey", "key00002");
    testsupport::click(hubDialog, "btn_OK");
    QTRY_VERIFY_WITH_TIMEOUT(!hubDialog->isVisible(), timeout());
    // The hub table refills from the account request that follows the hub addition, so its row
    // count is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(hubs->model()->rowCount(), 2, timeout());
    QCOMPARE(child<QLabel>(home, "lbl_NumHubs")->text(), QString("There are 2 hubs set to this account."));

    // Add a user.
    auto* userDialog = fillAddUserDialog(home, "dave", "daves+pw", "dave@example.org");
    QVERIFY(userDialog);
    testsupport::click(userDialog, "btn_OK");
    QTRY_VERIFY_WITH_TIMEOUT(!userDialog->isVisible(), timeout());
    auto* users = child<QTableView>(home, "tableView_Users");
    // The Users table lists only sub-users, so the new owner's table starts empty and shows the
    // added user alone.
    QTRY_COMPARE_WITH_TIMEOUT(users->model()->rowCount(), 1, timeout());
    QCOMPARE(users->model()->index(0, 0).data().toString(), QString("dave"));
    // A user who never logged in shows N/A in column 2 with an explanatory tooltip.
    QCOMPARE(users->model()->index(0, 2).data().toString(), QString("N/A"));
    QCOMPARE(users->model()->index(0, 2).data(Qt::ToolTipRole).toString(), QString("User has not logged in yet."));
    // The service's stored cipher must equal its cipher of the typed password.
    QCOMPARE(service->users.value("dave").cipher, service->cipher("daves+pw"));

    // Change the password and go on working with the new one.
    window->setMenuClicked(3);
    // The current password must be entered with the new one; menu index 3 is the account page.
    setText(home, "txt_AccountOldPassword", "pa+ss word");
    setText(home, "txt_AccountPassword", "new+pass 1");
    setText(home, "txt_AccountConfirmPassword", "new+pass 1");
    testsupport::click(home, "btn_UpdatePassword");
    // Exactly one message so far: the registration, hub and user steps raised none.
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.last().title, QString("Password changed"));
    QCOMPARE(service->users.value("carla").cipher, service->cipher("new+pass 1"));
    // The old-password field is emptied after a successful change.
    QVERIFY(child<QLineEdit>(home, "txt_AccountOldPassword")->text().isEmpty());

    // Remove the user, confirmed with the credentials typed again.
    window->setMenuClicked(2);
    // Emitting the view's clicked signal selects the row as a mouse click would, which enables the
    // remove button.
    users->clicked(users->model()->index(0, 0));
    QVERIFY(child<QPushButton>(home, "btn_RemoveUser")->isEnabled());
    testsupport::click(home, "btn_RemoveUser");
    auto* confirm = shownDialog<VoraConfirmRequest>(window);
    QVERIFY(confirm);
    QVERIFY(child<QLabel>(confirm, "lblMessage")->text().startsWith("Removing user dave will revoke"));
    auto* ok = child<QDialogButtonBox>(confirm, "buttonBox")->button(QDialogButtonBox::Ok);
    // OK stays disabled until both credential fields in the confirmation hold text.
    QVERIFY(!ok->isEnabled());
    setText(confirm, "txtUsername", "carla");
    setText(confirm, "txtPassword", "new+pass 1");
    QVERIFY(ok->isEnabled());
    // Log size before the removal, so only the requests it caused are counted.
    const int before = service->log.size();
    ok->click();
    QTRY_VERIFY_WITH_TIMEOUT(!confirm->isVisible(), timeout());
    QTRY_COMPARE_WITH_TIMEOUT(users->model()->rowCount(), 0, timeout());
    QVERIFY(!service->users.contains("dave"));
    // The removal, then one account request, both with the new password.
    QCOMPARE(service->log.size(), before + 2);
    QCOMPARE(service->log.at(before).object, QString("user"));
    QCOMPARE(service->log.at(before + 1).object, QString("account"));
    // The refresh is authorized, so the session went on with the changed password.
    QVERIFY(service->log.at(before + 1).authorized);
    QCOMPARE(prompt->messages.size(), 1);

    // Log out: asked, credentials cleared, the window closes and goes.
    VoraApiRequest* api = window->apiRequest();
    // The queued Yes answers the logout question that menu index 4 raises.
    prompt->buttons.enqueue(QMessageBox::Yes);
    window->setMenuClicked(4);
    QCOMPARE(prompt->messages.last().title, QString("Logging out"));
    // Logging out empties the request's user name before the window goes.
    QVERIFY(api->getUsername().isEmpty());
    QTRY_VERIFY(window.isNull());
}

void tst_VoraWindow::resetPasswordFromTheLoginPage()
{
    openWindow();
    // Set inside the dialog handler, which runs while the action waits on the modal reset dialog.
    bool succeededOnce = false;
    // The prompt calls this handler for the next modal dialog; its return value becomes that
    // dialog's result.
    prompt->dialogs.enqueue([&](QDialog* dialog) {
        auto* reset = qobject_cast<VoraResetPassword*>(dialog);
        // Any other dialog is rejected, which leaves succeededOnce false and fails the case.
        if (!reset)
            return int(QDialog::Rejected);
        // A wrong e-mail first: the fixed failure text, and OK again.
        setText(reset, "txt_Username", kUser);
        setText(reset, "txt_Email", "other@example.org");
        testsupport::click(reset, "btn_OK");
        auto* ok = child<QPushButton>(reset, "btn_OK");
        // OK must be disabled right after the click, while the request runs, and enabled again
        // within the timeout after the refusal; otherwise the dialog is rejected.
        if (ok->isEnabled() || !QTest::qWaitFor([ok] { return ok->isEnabled(); }, timeout()))
            return int(QDialog::Rejected);
        setText(reset, "txt_Email", "anna@example.org");
        testsupport::click(reset, "btn_OK");
        // Success is the dialog accepting itself; the wait ends early when that happens.
        succeededOnce =
            QTest::qWaitFor([reset] { return reset->result() == QDialog::Accepted; }, timeout());
        return reset->result();
    });
    // trigger returns only after the handler has finished, so the checks below see the final
    // state.
    window->findChild<QAction*>("actionResetPassword")->trigger();
    QVERIFY(succeededOnce);
    // The failure message comes first, then the success message, and no others.
    QCOMPARE(prompt->messages.size(), 2);
    QCOMPARE(prompt->messages.at(0).title, QString("Password reset failed"));
    QCOMPARE(prompt->messages.at(1).title, QString("Password reset"));
    QCOMPARE(service->log.last().object, QString("reset_password"));
    // The reset request is sent without user credentials.
    QVERIFY(service->log.last().user.isEmpty());
    // The mailed password logs in.
    logIn(window, kUser, service->lastResetPassword);
    QTRY_COMPARE_WITH_TIMEOUT(screens()->currentIndex(), 1, timeout());
}

void tst_VoraWindow::droppedLoginWarnsOnce()
{
    openWindow();
    // Every connection is refused, so the login fails at the network level.
    server.setRefuseConnections(true);
    logIn(window, kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    // Waits 300 ms for a possible second warning from the same failed attempt.
    QTest::qWait(300);
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QString("Login failed"));
    QCOMPARE(screens()->currentIndex(), 0);
}

void tst_VoraWindow::successWithAnotherMessageEndsTheLogin()
{
    openWindow();
    // The account reply succeeds but carries another message; the login must still end with a
    // failure, the button enabled and the progress label hidden.
    service->faults.insert("account", VoraServer::Fault::WrongMessage);
    logIn(window, kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.first().title, QString("Login failed"));
    QVERIFY(child<QPushButton>(window, "btn_Ok")->isEnabled());
    QVERIFY(child<QLabel>(window, "labelScanInProgress")->isHidden());
    QCOMPARE(screens()->currentIndex(), 0);
}

void tst_VoraWindow::refusedLoginLeavesTheLoginScreen()
{
    openWindow();
    // After a refused password the same login frame must still work with the right one.
    logIn(window, kUser, "wrong password");
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.first().title, QString("Login failed"));
    QCOMPARE(screens()->currentIndex(), 0);
    logIn(window, kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(screens()->currentIndex(), 1, timeout());
}

void tst_VoraWindow::registrationChecks_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("message");
    // user, password, confirmation, e-mail, confirmation, serial, key
    QTest::newRow("emails differ in case") << QStringList{"erin", "secret1", "secret1", "e@example.org",
                                                          "E@example.org", "NEWHUB01", "NEWKEY01"}
                                           << "The given emails do not match.";
    // An address without a dot in its domain fails the format check.
    QTest::newRow("email form") << QStringList{"erin", "secret1", "secret1", "e@example", "e@example", "NEWHUB01",
                                               "NEWKEY01"}
                                << "Email must be in the valid format.";
    QTest::newRow("passwords differ") << QStringList{"erin", "abc", "abd", "e@example.org", "e@example.org",
                                                     "NEWHUB01", "NEWKEY01"}
                                      << "Passwords must match.";
    // Five characters fall one short of the six-character minimum.
    QTest::newRow("password short") << QStringList{"erin", "abcde", "abcde", "e@example.org", "e@example.org",
                                                   "NEWHUB01", "NEWKEY01"}
                                    << "Password must be at least 6 characters long.";
    // A seven-character serial and, in the next row, a seven-character key fail the exact length
    // of 8.
    QTest::newRow("serial short") << QStringList{"erin", "secret1", "secret1", "e@example.org", "e@example.org",
                                                 "NEWHUB0", "NEWKEY01"}
                                  << "Hub serial number must be 8 characters long.";
    // This message has no final period, and registrationChecks compares the text exactly.
    QTest::newRow("key short") << QStringList{"erin", "secret1", "secret1", "e@example.org", "e@example.org",
                                              "NEWHUB01", "NEWKEY0"}
                               << "Hub key must be 8 characters long";
}

void tst_VoraWindow::registrationChecks()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, message);
    openWindow();
    auto* setup = window->findChild<VoraAccountSetup*>();
    const char* names[] = {"txt_Username", "txt_Password", "txt_PasswordConfirm", "txt_Email",
                           "txt_EmailConfirm", "txt_HubSerial", "txt_HubKey"};
    // Checks before each entry, so OK must stay disabled through the sixth field and become
    // enabled only once the seventh is filled.
    for (int i = 0; i < 7; ++i) {
        QVERIFY(!child<QPushButton>(setup, "btn_OK")->isEnabled());
        setText(setup, names[i], entries.at(i));
    }
    QVERIFY(child<QPushButton>(setup, "btn_OK")->isEnabled());
    testsupport::click(setup, "btn_OK");
    // Each invalid row is stopped by the form itself: the form stays enabled and the service log
    // stays empty.
    QCOMPARE(child<QLabel>(setup, "lbl_ErrorMessage")->text(), message);
    QVERIFY(child<QWidget>(setup, "frame")->isEnabled());
    QVERIFY(service->log.isEmpty());
    // The credentials are kept once the e-mail and password checks passed.
    const bool passedAccountChecks = message.startsWith("Hub");
    QCOMPARE(window->apiRequest()->getUsername() == "erin", passedAccountChecks);
}

void tst_VoraWindow::registrationRefusalIsShownAsPlainText()
{
    openWindow();
    auto* setup = window->findChild<VoraAccountSetup*>();
    // Registration with the seeded owner's name, which the service refuses as a duplicate.
    for (const auto& entry : QList<QPair<const char*, QString>>{{"txt_Username", kUser},
                                                                 {"txt_Password", "secret1"},
                                                                 {"txt_PasswordConfirm", "secret1"},
                                                                 {"txt_Email", "a@example.org"},
                                                                 {"txt_EmailConfirm", "a@example.org"},
                                                                 {"txt_HubSerial", "hub00002"},
                                                                 {"txt_HubKey", "key00002"}})
        setText(setup, entry.first, entry.second);
    testsupport::click(setup, "btn_OK");
    // The serial and key fields are upper-cased when OK is pressed.
    QCOMPARE(child<QLineEdit>(setup, "txt_HubSerial")->text(), QString("HUB00002"));
    QCOMPARE(child<QLineEdit>(setup, "txt_HubKey")->text(), QString("KEY00002"));
    auto* error = child<QLabel>(setup, "lbl_ErrorMessage");
    QTRY_COMPARE_WITH_TIMEOUT(error->text(), QString("Username already exists."), timeout());
    // Plain text format keeps the service's words from being read as rich text.
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QVERIFY(child<QPushButton>(setup, "btn_OK")->isEnabled());
    // No zone was chosen, so the zone field of the request is empty.
    QCOMPARE(service->log.first().value("timezone"), QString());
    // A refusal without a message empties the label.
    service->faults.insert("account", VoraServer::Fault::RefuseSilently);
    testsupport::click(setup, "btn_OK");
    // A refusal with no message empties the label instead of keeping the previous refusal.
    QTRY_VERIFY_WITH_TIMEOUT(error->text().isEmpty(), timeout());
    // A reply that is not JSON is shown as Server error.
    service->faults.insert("account", VoraServer::Fault::NotJson);
    testsupport::click(setup, "btn_OK");
    QTRY_COMPARE_WITH_TIMEOUT(error->text(), QString("Server error"), timeout());
}

void tst_VoraWindow::removalReportsItsOwnOutcome()
{
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    auto* users = child<QTableView>(home, "tableView_Users");
    // The seeded sub-user is the only row.
    QCOMPARE(users->model()->rowCount(), 1);
    users->clicked(users->model()->index(0, 0));
    testsupport::click(home, "btn_RemoveUser");
    auto* confirm = shownDialog<VoraConfirmRequest>(window);
    // Wrong typed password; an account refresh answers first.
    setText(confirm, "txtUsername", kUser);
    setText(confirm, "txtPassword", "typed wrongly");
    // The removal reply is held back 400 ms, so the account refresh started at 489 is answered
    // first.
    service->delaysMs.insert("user", 400);
    child<QDialogButtonBox>(confirm, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    // The password field is disabled while the removal runs.
    QVERIFY(!child<QLineEdit>(confirm, "txtPassword")->isEnabled());
    // The refresh's reply must not be taken for the removal's outcome; the messages below come
    // from the removal alone.
    home->requestAccount();
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.first().title, QString("User was not removed"));
    QCOMPARE(prompt->messages.first().text, QString("Login failed."));
    // After the failure the confirmation stays open with its fields enabled, and the sub-user is
    // still there.
    QVERIFY(confirm->isVisible());
    QVERIFY(child<QLineEdit>(confirm, "txtPassword")->isEnabled());
    QVERIFY(service->users.contains("bob"));
    // The typed credentials were not adopted: the window still works.
    home->requestAccount();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    // The refresh is authorized with the session's own credentials, not with the wrongly typed
    // ones.
    QVERIFY(service->log.last().authorized);
    QCOMPARE(window->apiRequest()->getUsername(), kUser);
    // A refusal of the service is shown with its message.
    service->faults.insert("user", VoraServer::Fault::NotJson);
    setText(confirm, "txtPassword", kPassword);
    child<QDialogButtonBox>(confirm, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    // A second message appears, with the service-error text, and the dialog is still open for
    // another try.
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 2, timeout());
    QVERIFY(prompt->messages.last().text.startsWith("Server error, please ensure"));
    // Cancel sends nothing.
    const int sent = service->log.size();
    child<QDialogButtonBox>(confirm, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!confirm->isVisible());
    // Gives a late request 100 ms to reach the service before the log size is compared.
    QTest::qWait(100);
    QCOMPARE(service->log.size(), sent);
}

void tst_VoraWindow::wrongOldPasswordKeepsTheSession()
{
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    auto* update = child<QPushButton>(home, "btn_UpdatePassword");
    setText(home, "txt_AccountPassword", "newpass1");
    setText(home, "txt_AccountConfirmPassword", "newpass1");
    // Update stays disabled until the old password field has text as well.
    QVERIFY(!update->isEnabled());
    setText(home, "txt_AccountOldPassword", "not mine");
    QVERIFY(update->isEnabled());
    update->click();
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.first().title, QString("Password error"));
    // The refusal shows the service's text, and the stored cipher stays that of kPassword.
    QCOMPARE(prompt->messages.first().text, QString("Login failed."));
    QVERIFY(update->isEnabled());
    QCOMPARE(service->users.value(kUser).cipher, service->cipher(kPassword));
    home->requestAccount();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    // The session still works with its original password after the refused change.
    QVERIFY(service->log.last().authorized);
    // The rule is checked before anything is sent.
    setText(home, "txt_AccountConfirmPassword", "newpass2");
    const int sent = service->log.size();
    update->click();
    QCOMPARE(prompt->messages.last().title, QString("Invalid Password"));
    QCOMPARE(prompt->messages.last().text, QString("Passwords must match."));
    QCOMPARE(service->log.size(), sent);
}

void tst_VoraWindow::hubDialogMasksTheKey()
{
    // Second hub with a zone of its own and no last access, so the table has two rows.
    service->accounts["7"].hubs.append(VoraServer::Hub{"HUB00002", "KEY00002", "Mars/Olympus", QDateTime()});
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    auto* hubs = child<QTableView>(home, "tableView_hubs");
    QCOMPARE(hubs->model()->rowCount(), 2);
    // A double-click on row 1 opens the edit dialog for that hub.
    hubs->doubleClicked(hubs->model()->index(1, 0));
    auto* dialog = shownDialog<VoraEditHub>(window);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Edit Hub"));
    auto* key = child<QLineEdit>(dialog, "txt_HubKey");
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    // When editing, the key is masked and cannot be changed.
    QVERIFY(!key->isEnabled());
    auto* zones = child<QComboBox>(dialog, "cbox_Timezone");
    QCOMPARE(zones->count(), 422);
    QCOMPARE(zones->currentText(), QString());
    // The hub update is refused; the key stays disabled and OK is enabled again for a retry.
    service->faults.insert("hub", VoraServer::Fault::Refuse);
    testsupport::click(dialog, "btn_OK");
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.first().title, QString("Hub was not updated"));
    QVERIFY(!key->isEnabled());
    QVERIFY(child<QPushButton>(dialog, "btn_OK")->isEnabled());
    service->faults.clear();
    // With faults cleared, a new zone is chosen and the update goes through, closing the dialog.
    zones->setCurrentText("Europe/Zurich");
    testsupport::click(dialog, "btn_OK");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), timeout());
    // The account is fetched again after the update; its reply refills the table.
    QTRY_COMPARE_WITH_TIMEOUT(hubs->model()->index(1, 2).data().toString(), QString("Europe/Zurich"), timeout());
    QCOMPARE(service->log.last().object, QString("account"));
    // The update is the request just before the account refresh: a POST that still carries the
    // hub's key although its field is disabled.
    const VoraServer::Logged& update = service->log.at(service->log.size() - 2);
    QCOMPARE(update.method, QByteArray("POST"));
    QCOMPARE(update.value("hub_key"), QString("KEY00002"));
    // The add dialog masks the key too.
    testsupport::click(home, "btn_AddHub");
    // A fresh add dialog is the last visible VoraEditHub, and its key field is masked as well.
    QCOMPARE(child<QLineEdit>(shownDialog<VoraEditHub>(window), "txt_HubKey")->echoMode(), QLineEdit::Password);
}

void tst_VoraWindow::hubDialogChecksLengths()
{
    openWindow();
    // Built directly without a login; credentials are set at 597, just before the request is meant
    // to reach the service.
    VoraEditHub dialog(window->apiRequest(), window);
    // A seven-character serial is refused first; after the serial is fixed, the three-character
    // key is refused.
    setText(&dialog, "txt_SerialNumber", "HUB0001");
    setText(&dialog, "txt_HubKey", "KEY");
    testsupport::click(&dialog, "btn_OK");
    // The check message appears during the click, before anything is sent.
    QCOMPARE(prompt->messages.last().title, QString("Invalid Hub Serial Number"));
    setText(&dialog, "txt_SerialNumber", "hub00002");
    testsupport::click(&dialog, "btn_OK");
    QCOMPARE(prompt->messages.last().title, QString("Invalid Hub Key"));
    QVERIFY(service->log.isEmpty());
    window->apiRequest()->setCredentials(kUser, kPassword);
    setText(&dialog, "txt_HubKey", "key00002");
    testsupport::click(&dialog, "btn_OK");
    // The serial field is disabled while the request runs.
    QVERIFY(!child<QLineEdit>(&dialog, "txt_SerialNumber")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), timeout());
    // The request carries the serial upper-cased and an empty zone, yet the field keeps the
    // lower-case text that was typed.
    QCOMPARE(service->log.last().value("hub_serial"), QString("HUB00002"));
    QCOMPARE(service->log.last().value("timezone"), QString());
    QCOMPARE(child<QLineEdit>(&dialog, "txt_SerialNumber")->text(), QString("hub00002"));
}

void tst_VoraWindow::addUserRefusalKeepsTheDialog()
{
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    // The name of the existing sub-user is reused, so the service refuses it as a duplicate.
    auto* dialog = fillAddUserDialog(home, "bob", "erins+pw", "erin@example.org");
    QVERIFY(dialog);
    auto* name = child<QLineEdit>(dialog, "txt_Username");
    // The service's refusal is shown with its own words; the form can be corrected.
    testsupport::click(dialog, "btn_OK");
    // The form is disabled while the request runs and enabled again after the refusal.
    QVERIFY(!name->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 1, timeout());
    QCOMPARE(prompt->messages.last().title, QString("User was not added"));
    QCOMPARE(prompt->messages.last().text, QString("Username already exists."));
    QVERIFY(dialog->isVisible());
    QVERIFY(name->isEnabled());
    // A reply that is not the service's says so.
    service->faults.insert("user", VoraServer::Fault::NotJson);
    // A new name, with the not-JSON fault active, gives the service-error text and adds no user.
    setText(dialog, "txt_Username", "erin");
    testsupport::click(dialog, "btn_OK");
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.size(), 2, timeout());
    QCOMPARE(prompt->messages.last().title, QString("User was not added"));
    QVERIFY(prompt->messages.last().text.startsWith("Server error, please ensure"));
    QVERIFY(dialog->isVisible());
    QVERIFY(!service->users.contains("erin"));
    // Without faults the same filled form succeeds, the dialog is accepted and the table grows to
    // two rows.
    service->faults.clear();
    testsupport::click(dialog, "btn_OK");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), timeout());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(service->users.contains("erin"));
    auto* users = child<QTableView>(home, "tableView_Users");
    QTRY_COMPARE_WITH_TIMEOUT(users->model()->rowCount(), 2, timeout());
}

void tst_VoraWindow::timezonePopupShowsTheChosenZone()
{
    openWindow();
    // Parented to the home page, which is under the window, and shown together with the
    // registration screen, so both zone boxes can be tested.
    VoraEditHub hubDialog(window->apiRequest(), homePage());
    hubDialog.show();
    window->findChild<QAction*>("actionRegisterHub")->trigger();
    for (QComboBox* box : {child<QComboBox>(&hubDialog, "cbox_Timezone"),
                           child<QComboBox>(window->findChild<VoraAccountSetup*>(), "cbox_Timezone")}) {
        box->setCurrentText("Europe/Berlin");
        // Index of the chosen zone, which the popup must make its current row.
        const int chosen = box->currentIndex();
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        QCOMPARE(box->view()->currentIndex().row(), chosen);
        // The next row reads as text, and so must the chosen one on its highlight.
        QVERIFY(darkPixelsInPopupRow(box, chosen + 1) > 20);
        // On failure the message names the box's parent, so it shows which of the two boxes
        // failed.
        QVERIFY2(darkPixelsInPopupRow(box, chosen) > 20, qPrintable(box->parent()->objectName()));
        box->hidePopup();
    }
}

void tst_VoraWindow::ordinaryAccountHasNoUsersPage()
{
    openWindow();
    // Logs in as the sub-user, whose account view lacks the user management.
    logIn(window, "bob", "bobs pass");
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    auto* menu = window->findChild<VoraSidebarMenu*>();
    // Entry 2, the Users entry, is hidden and the users info is hidden as well.
    QVERIFY(child<VoraSidebarMenuEntry>(menu, "entry_2")->isHidden());
    QVERIFY(child<QLabel>(home, "lbl_AdminInfo")->isHidden());
    QVERIFY(child<QWidget>(home, "frame_UsersInfo")->isHidden());
    auto* stack = child<QStackedWidget>(home, "stackedWidget");
    // The Users page is removed from the stack, not merely hidden.
    QCOMPARE(stack->indexOf(child<QWidget>(home, "page_Users")), -1);
    // Asking for menu index 2 without the page leaves the home page showing.
    window->setMenuClicked(2);
    QCOMPARE(stack->currentWidget()->objectName(), QString("page_Home"));
    window->setMenuClicked(1);
    auto* hubs = child<QTableView>(home, "tableView_hubs");
    // A selected hub does not enable removal, and a double-click opens no edit dialog, while
    // adding a hub stays allowed.
    hubs->clicked(hubs->model()->index(0, 0));
    QVERIFY(!child<QPushButton>(home, "btn_RemoveHub")->isEnabled());
    hubs->doubleClicked(hubs->model()->index(0, 0));
    QVERIFY(!shownDialog<VoraEditHub>(window));
    QVERIFY(child<QPushButton>(home, "btn_AddHub")->isEnabled());
}

void tst_VoraWindow::homeTexts()
{
    // The owner gets a last login and no email; two more sub-users make three, and the account has
    // no hubs.
    service->users[kUser].lastLogin = QDateTime(QDate(2024, 1, 15), QTime(8, 0), Qt::UTC);
    service->users[kUser].email.clear();
    service->addSubuser("7", "cleo", "cleos pass", "cleo@example.org");
    service->addSubuser("7", "dora", "doras pass", "dora@example.org");
    service->accounts["7"].hubs.clear();
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    QCOMPARE(child<QLabel>(home, "lbl_NumUsers")->text(), QString("There are 3 additional users set to this account."));
    QCOMPARE(child<QLabel>(home, "lbl_NumHubs")->text(), QString("There are no hubs set to this account."));
    QCOMPARE(child<QLabel>(home, "lbl_Email")->text(),
             QString("There is no email registered to this account. Please register your email in the Account tab."));
    const QString accessed = child<QLabel>(home, "lbl_AccessedTime")->text();
    // Only the prefix and the CET suffix are checked, so the formatted time itself is not pinned.
    QVERIFY2(accessed.startsWith("Last access time was ") && accessed.endsWith("(CET)."), qPrintable(accessed));
    QVERIFY(!child<QLabel>(home, "lbl_AdminInfo")->isHidden());
    QVERIFY(!child<QWidget>(home, "btn_GenerateApi")->isHidden());
    // The service reports this key for the owner while data access is granted; the access notice
    // is hidden.
    QCOMPARE(child<QLineEdit>(home, "txt_ApiKey")->text(), QString("KEY-7-1"));
    QVERIFY(child<QWidget>(home, "lbl_apiAccess")->isHidden());
    // An account whose last hub went still loads; one user left.
    service->users.remove("cleo");
    service->users.remove("dora");
    // Without data access the generate button hides, the notice shows and the key field is empty.
    service->users[kUser].dataApiAccess = false;
    home->requestAccount();
    // One remaining sub-user gives the singular sentence; none gives the no-users sentence.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(home, "lbl_NumUsers")->text(),
                              QString("There is one additional user configured for this account."), timeout());
    QVERIFY(child<QWidget>(home, "btn_GenerateApi")->isHidden());
    QVERIFY(!child<QWidget>(home, "lbl_apiAccess")->isHidden());
    QVERIFY(child<QLineEdit>(home, "txt_ApiKey")->text().isEmpty());
    service->users.remove("bob");
    home->requestAccount();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(home, "lbl_NumUsers")->text(),
                              QString("There are no additional users configured for this account."), timeout());
}

void tst_VoraWindow::emailChangeShowsTheNewAddress()
{
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    setText(home, "txt_AccountEmail", "anna+new@example.org");
    // The confirmation differs only in case, and the mismatch is reported at once.
    setText(home, "txt_AccountConfirmEmail", "anna+NEW@example.org");
    testsupport::click(home, "btn_UpdateEmail");
    QCOMPARE(prompt->messages.last().title, QString("Email Error"));
    setText(home, "txt_AccountConfirmEmail", "anna+new@example.org");
    const int sent = service->log.size();
    testsupport::click(home, "btn_UpdateEmail");
    QTRY_COMPARE_WITH_TIMEOUT(prompt->messages.last().title, QString("Email changed"), timeout());
    // Exactly one request, the change itself; the new address is shown without another account
    // request.
    QCOMPARE(service->log.size(), sent + 1);
    QCOMPARE(service->users.value(kUser).email, QString("anna+new@example.org"));
    QCOMPARE(child<QLineEdit>(home, "txt_CurrentEmail")->text(), QString("anna+new@example.org"));
    QCOMPARE(child<QLabel>(home, "lbl_Email")->text(), QString("This account is registered with anna+new@example.org."));
    // Update is disabled again after the change succeeds.
    QVERIFY(!child<QPushButton>(home, "btn_UpdateEmail")->isEnabled());
}

void tst_VoraWindow::apiKeyRegenerationAsksFirst()
{
    openWindow();
    logIn(window, kUser, kPassword);
    VoraHomePage* home = homePage();
    QTRY_VERIFY_WITH_TIMEOUT(child<QStackedWidget>(home, "stackedWidget")->isEnabled(), timeout());
    const int sent = service->log.size();
    // The queued No answers the regeneration question, so no request is sent.
    prompt->buttons.enqueue(QMessageBox::No);
    testsupport::click(home, "btn_GenerateApi");
    QCOMPARE(prompt->messages.last().title, QString("Regenerate API Key"));
    QCOMPARE(service->log.size(), sent);
    prompt->buttons.enqueue(QMessageBox::Yes);
    testsupport::click(home, "btn_GenerateApi");
    // After Yes the key field changes from its seeded value to the service's new key for the
    // owner.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(home, "txt_ApiKey")->text() != "KEY-7-1", timeout());
    QCOMPARE(child<QLineEdit>(home, "txt_ApiKey")->text(), service->users.value(kUser).accId);
}

void tst_VoraWindow::sideMenuHighlights()
{
    // A standalone menu, with no window, to test its highlighting rules alone.
    VoraSidebarMenu menu;
    menu.show();
    QSignalSpy clicks(&menu, &VoraSidebarMenu::buttonClicked);
    auto entry = [&](int n) { return child<VoraSidebarMenuEntry>(&menu, qPrintable(QString("entry_%1").arg(n))); };
    // Entry 0 starts highlighted.
    QVERIFY(highlighted(entry(0)));
    // A left click on entry 4 emits its index once and moves the highlight there.
    QTest::mouseClick(entry(4), Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.last().first().toInt(), 4);
    QVERIFY(highlighted(entry(4)));
    QVERIFY(!highlighted(entry(0)));
    // A right click also selects the entry.
    QTest::mouseClick(entry(1), Qt::RightButton);
    QCOMPARE(clicks.last().first().toInt(), 1);
    QVERIFY(highlighted(entry(1)));
    // Making the Users entry visible clears every highlight, including the current one.
    menu.setButtonVisible(VORA_MENU_USERS, true);
    for (int i = 0; i < 5; ++i)
        QVERIFY(!highlighted(entry(i)));
    // Page 2 highlights nothing, while page 0 highlights entry 0.
    menu.setVoraPage(2);
    QVERIFY(!highlighted(entry(2)));
    menu.setVoraPage(0);
    QVERIFY(highlighted(entry(0)));
    menu.setVoraPage(4);
    // Page 7 has no entry; afterwards entry 0 is highlighted and entry 4 is not.
    menu.setVoraPage(7);
    QVERIFY(highlighted(entry(0)));
    QVERIFY(!highlighted(entry(4)));
    // Hiding the Users entry hides entry 2.
    menu.setButtonVisible(VORA_MENU_USERS, false);
    QVERIFY(entry(2)->isHidden());
}

void tst_VoraWindow::headerButtonsChooseThePages()
{
    openWindow();
    logIn(window, kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(screens()->currentIndex(), 1, timeout());
    auto* stack = child<QStackedWidget>(homePage(), "stackedWidget");
    auto* menu = window->findChild<VoraSidebarMenu*>();
    // The header's Account button shows the account page and highlights entry 3; the Home button
    // does the same for entry 0.
    testsupport::click(window, "btn_Account");
    QCOMPARE(stack->currentWidget()->objectName(), QString("page_Account"));
    QVERIFY(highlighted(child<VoraSidebarMenuEntry>(menu, "entry_3")));
    testsupport::click(window, "btn_Home");
    QCOMPARE(stack->currentWidget()->objectName(), QString("page_Home"));
    QVERIFY(highlighted(child<VoraSidebarMenuEntry>(menu, "entry_0")));
    // A click on menu entry 1 switches the home page to the hub page.
    QTest::mouseClick(child<VoraSidebarMenuEntry>(menu, "entry_1"), Qt::LeftButton);
    QCOMPARE(stack->currentWidget()->objectName(), QString("page_Hub"));
    // Menu index 5 and hiding page 4 both leave the hub page showing.
    window->setMenuClicked(5);
    window->setPageVisible(4, false);
    QCOMPARE(stack->currentWidget()->objectName(), QString("page_Hub"));
    // A logged-out state change does not take the window back to the login screen.
    window->handle_loginStateChanged(false);
    QCOMPARE(screens()->currentIndex(), 1);
    // The Account button's menu logs out too.
    prompt->buttons.enqueue(QMessageBox::Yes);
    window->findChild<QAction*>("actionLogout")->trigger();
    QTRY_VERIFY(window.isNull());
}

void tst_VoraWindow::logoutAnsweredNoChangesNothing()
{
    openWindow();
    logIn(window, kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(screens()->currentIndex(), 1, timeout());
    prompt->buttons.enqueue(QMessageBox::No);
    window->setMenuClicked(4);
    // The question names the product and warns that the window will close.
    QCOMPARE(prompt->messages.last().text, QString("Do you wish to log out of the TEV VORA?\n\nThis will close the window."));
    QCOMPARE(window->apiRequest()->getUsername(), kUser);
    // Gives a pending deletion 50 ms to run before the window is checked.
    QTest::qWait(50);
    QVERIFY(!window.isNull());
    QVERIFY(window->isVisible());
}

// On a small screen the window takes the room it is given, and the buttons of
// the registration and of the account's pages, taller than the room, can be
// reached.
void tst_VoraWindow::fitsASmallScreen()
{
    // Held for the whole case, so the layout is measured with the usual desktop font.
    const testsupport::UsualDesktopFont font;
    const QRect room = testsupport::SMALL_SCREEN_ROOM;
    openWindow();
    window->setGeometry(room);
    // QTRY because the window may not have its new geometry yet when setGeometry returns.
    QTRY_COMPARE(window->geometry(), room);
    window->findChild<QAction*>("actionRegisterHub")->trigger();
    auto* setup = window->findChild<VoraAccountSetup*>();
    // Both registration buttons must be reachable within the room.
    for (const char* button : {"btn_Back", "btn_OK"})
        QVERIFY2(testsupport::reachableWithin(child<QPushButton>(setup, button), room), button);
    // Back returns to the login screen, so the login below can start.
    testsupport::click(setup, "btn_Back");
    logIn(window, kUser, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(screens()->currentIndex(), 1, timeout());
    // Menu index of each page and the buttons on it that must be reachable.
    const QList<QPair<int, QList<const char*>>> pages{
        {VORA_MENU_HUBS, {"btn_RemoveHub", "btn_AddHub"}},
        {VORA_MENU_USERS, {"btn_RemoveUser", "btn_AddUser"}},
        {VORA_MENU_ACCOUNT, {"btn_UpdatePassword", "btn_UpdateEmail", "btn_GenerateApi"}}};
    for (const auto& page : pages) {
        window->setMenuClicked(page.first);
        for (const char* button : page.second)
            QVERIFY2(testsupport::reachableWithin(child<QPushButton>(homePage(), button), room), button);
    }
}

// Creates the application, runs every private slot of the class and returns the failure count.
QTEST_MAIN(tst_VoraWindow)
#include "tst_vorawindow.moc"

// The cloud login of the data viewer end to end: the views service on a
// local HTTPS server answers the instruments request, a throwaway MariaDB
// server holds the account's tables, and the container's window is driven
// through its buttons and the login dialog.
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/tevsqlconn.h"
#include "DataView/TevSettings/viewsapirequest.h"
#include "DataView/Widgets/cachedlogincheck.h"
#include "DataView/Widgets/ctevtotheweb.h"
#include "DataView/Widgets/w_loginframe.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/klvWaterView/w_klvwaterviewcontainer.h"
#include "DataView/TevSettings/tevsettings.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "DDComms/ddabstractapirequest.h"
#include "Helper/globals.h"
#include "Helper/stringcipher.h"
#include "Helper/utility.h"
#include "cloudtesting.h"
#include "fakedatabase.h"
#include "fakeresolver.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "viewertesting.h"
#include "viewsserver.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace testsupport;
using viewertesting::longWaitMs;

namespace {
// The same key goes to EncryptString for the expected Authorization and to KEY_SETTING for the
// client, so both sides encrypt the password alike.
const char* const kKey = "TestKey0123456789abc";
const QString kUser = QStringLiteral("anna");
const QString kPassword = QStringLiteral("right pw");
// The account id, sent as a string in the reply. User ids, cached ids and settings keys are
// compared against it.
const QString kUserId = QStringLiteral("42");
// Hub key "1" of the reply is expected to be read from this schema, as hub "3" is from HUB_3.
const QString kSchema = QStringLiteral("HUB_1");
const QString kTable = QStringLiteral("sf_101");
// The number of rows inserted into the table, and the row count expected in the table view.
const int kRows = 30;
// The user-facing texts are compared exactly against what the scripted prompt captured.
const QString couldNotLogIn = QStringLiteral("You could not be logged in at this time. Please check your internet "
                                             "and try again. If problem persists, please contact Tevrand.");
const QString offerCached = QStringLiteral("The cloud could not be reached at this time. Would you like to view "
                                           "cached data for this account?");
const QString incorrect = QStringLiteral("Username and/or password incorrect. Please try again.");
const QString nameMismatch = QStringLiteral("You could not be logged in: the name of the cloud database server "
                                            "(127.0.0.1) did not match the name on its certificate. If problem "
                                            "persists, please contact Tevrand.");
const QString nameMismatchOfferCached = QStringLiteral("You could not be logged in: the name of the cloud database "
                                                       "server (127.0.0.1) did not match the name on its "
                                                       "certificate. Would you like to view cached data for this "
                                                       "account?");

// A table of the reply whose columns lie in the SQL table kTable.
QJsonObject table(const QString& name, const QString& serial, const QString& title, const QDateTime& first,
                  const QDateTime& last)
{
    return ViewsServer::tableJson(name, serial, title, "Block 4", kTable, {"Temp", "Flow"}, first, last);
}

QJsonObject hub(const QString& key, const QJsonArray& tables)
{
    return ViewsServer::hubJson(key, tables, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
}

// The row of the instrument list that shows the data set; -1 when none does.
int rowOf(w_DataView* view, TevData* data)
{
    // Compares pointers, so it finds this exact data set object, not another one of the same name.
    const cTevInstrumentListModel* model = view->instrumentListModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->getData(row) == data)
            return row;
    }
    return -1;
}

// Shown in the tool bar, which hides itself while the view is busy.
bool offered(w_DataViewContainer* viewer, const char* button)
{
    // isHidden reflects only the button's own hidden flag, not its parents', so this works whether
    // or not the window is on screen.
    return !child<QPushButton>(viewer, button)->isHidden();
}

QStringList messageTexts(const ScriptedPrompt& prompt)
{
    // Keeps the order of the captured messages, so a comparison with a list checks both the texts
    // and their sequence.
    QStringList texts;
    for (const ScriptedPrompt::Message& message : prompt.messages)
        texts.append(message.text);
    return texts;
}
} // namespace

// initTestCase starts the certificates, the HTTPS server with its ViewsServer, and the database
// once, and all tests share them. init resets the prompt script, the temporary folder, the
// settings, the saved logins, and the server's log and faults before each test.
class tst_CloudLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginShowsTheAccountsTablesAndLogoutDropsThem();
    void cachedDataNeedsThePasswordOfTheLastLogin();
    void anotherAccountsCacheStaysItsOwn();
    void clearingACacheKeepsItUnlessOk_data();
    void clearingACacheKeepsItUnlessOk();
    void aRefusedDatabaseSaysWhyItWasRefused_data();
    void aRefusedDatabaseSaysWhyItWasRefused();
    void theWindowDoesNotWaitForTheDatabase();
    void aNameThatDoesNotResolveForNowHoldsNoWindowUp_data();
    void aNameThatDoesNotResolveForNowHoldsNoWindowUp();
    void aRefusedLoginSavesNothing_data();
    void aRefusedLoginSavesNothing();
    void aRefusedPasswordIsTypedAgainInTheOpenDialog();
    void idsSentAsNumbersReadAsEmpty();
    void aReplyNobodyAwaitsIsIgnored();
    void cancelLeavesEverythingAsItWas();
    void anUnconfiguredCloudSaysSo();
    void theWindowClosesWhileTheLoginRuns();
    void theWaterUseViewFollowsTheLogin();
    void theWaterUseViewAfterARefusedLogin();

private:
    std::unique_ptr<w_DataViewContainer> openViewer();
    std::unique_ptr<w_DataViewContainer> openWaterUseViewer();
    // Types the user name and password into the dialog that the Login
    // button opens and presses OK (or Cancel).
    void login(w_DataViewContainer* viewer, const QString& user, const QString& password, bool savePassword,
               bool cancel = false);
    void waitForLogin(w_DataViewContainer* viewer);
    // Logs in, shows the account's table until its cache is written, logs out.
    void showTheTableAndLogOut(w_DataViewContainer* viewer, bool savePassword);
    void waitUntilIdle(w_DataViewContainer* viewer);
    QByteArray accountReply() const;
    static TevSql* cloudDataSet(w_DataViewContainer* viewer, const QString& name);
    static bool listed(w_DataViewContainer* viewer, TevData* data);

    TestCertificates certificates;
    TestHttpsServer https;
    std::unique_ptr<ViewsServer> views;
    MariaDbServer database;
    QDateTime firstRow;
    std::unique_ptr<QTemporaryDir> folder;
    ScriptedPrompt prompt;
};

void tst_CloudLogin::initTestCase()
{
    initialiseDataFolders();
    QString error;
    QVERIFY2(certificates.create(testHome() + "/ca", &error), qPrintable(error));
    QVERIFY(https.start(certificates));
    // The expected Authorization is Basic over "user:encrypted password", so the fake service
    // accepts only kUser with kPassword encrypted under kKey.
    views = std::make_unique<ViewsServer>(
        &https, "Basic " + (kUser + ":" + EncryptString(kPassword, kKey)).toUtf8().toBase64());
    database.useCertificates(certificates);
    cloudtesting::startOrDie(&database);
    const QStringList columns = cloudtesting::valueColumns(2);
    // The first row is at local midnight yesterday, so the inserted rows lie in the recent past on
    // whatever day the tests run.
    firstRow = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    QVERIFY2(database.createHubTable(kSchema, kTable, columns, &error), qPrintable(error));
    QVERIFY2(database.insertRows(kSchema, kTable, columns, cloudtesting::minuteRows(firstRow, kRows, 2, 0, 10), &error),
             qPrintable(error));
    // Points the client at the test CA, the shared encryption key and the local views service for
    // every test.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
    setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, kKey);
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, https.hostAndPort());
    CachedLoginCheck::setIterations(1000);
}

void tst_CloudLogin::init()
{
    // Installs the scripted prompt and empties its queues, so answers left over from one test
    // never reach the next.
    Prompt::install(&prompt);
    prompt.messages.clear();
    prompt.dialogs.clear();
    prompt.buttons.clear();
    prompt.dialogCount = 0;
    prompt.whileShown.clear();
    // A fresh temporary folder for each test; reset destroys the previous QTemporaryDir, which
    // removes its folder.
    folder.reset(new QTemporaryDir);
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).remove("dataViewLocal");
    // The database account and views host are written again, because tests change them (a wrong
    // password, a silent port, an unresolvable host, an empty host).
    setGeneralSetting(TevSqlAccount::HostSetting, database.host());
    setGeneralSetting(TevSqlAccount::PortSetting, QString::number(database.port()));
    setGeneralSetting(TevSqlAccount::UserSetting, database.readerUser());
    setGeneralSetting(TevSqlAccount::PasswordSetting, database.readerPassword());
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, https.hostAndPort());
    // Saved passwords, cached logins and the DataView data folder are wiped, so each test starts
    // with no account on record and no cached tables.
    QFile::remove(cTevToTheWebXml::filePath());
    CachedLoginCheck::clearAll();
    const QString dataViewFolder = dataSubFolder(QStringLiteral("DataView"));
    QDir(dataViewFolder).removeRecursively();
    QDir().mkpath(dataViewFolder);
    views->log.clear();
    views->faults.clear();
    // Each test starts with the full account reply, no faults and connections accepted.
    views->instrumentsReply = accountReply();
    https.setRefuseConnections(false);
}

void tst_CloudLogin::cleanup()
{
    Prompt::install(nullptr);
}

// One hub with the table, one without tables, an empty hub object, and a
// hub whose table differs from the first only in case.
QByteArray tst_CloudLogin::accountReply() const
{
    // The last row's time is 29 steps of 600 s after firstRow, which matches the 30 rows inserted
    // ten minutes apart.
    const QDateTime last = firstRow.addSecs(qint64(kRows - 1) * 600);
    QJsonArray hubs;
    hubs.append(hub("1", QJsonArray{table(kTable, "SF101", "Orchard SF", firstRow, last)}));
    hubs.append(hub("2", QJsonArray()));
    // An empty hub object and a hub with no tables must both be taken without harm by the client.
    hubs.append(QJsonObject());
    // The same table name in upper case under hub "3". The login test expects it as a separate
    // data set read from HUB_3.
    hubs.append(hub("3", QJsonArray{table(kTable.toUpper(), "SF999", "Renamed", firstRow, last)}));
    // The ids are strings here; idsSentAsNumbersReadAsEmpty shows that numeric ids are read as
    // empty.
    return ViewsServer::tablesReply(QJsonObject{{"set_id", "7"}, {"user_id", kUserId}, {"admin_level", "1"}, {"hubs", hubs}});
}

std::unique_ptr<w_DataViewContainer> tst_CloudLogin::openViewer()
{
    return viewertesting::openViewer(folder->path() + "/Data Files/");
}

void tst_CloudLogin::waitUntilIdle(w_DataViewContainer* viewer)
{
    // qFail records the failure but does not leave the calling test. Callers that must stop check
    // QTest::currentTestFailed.
    if (!viewertesting::waitUntilIdle(viewer))
        QTest::qFail("the lists were not loaded", __FILE__, __LINE__);
}

void tst_CloudLogin::login(w_DataViewContainer* viewer, const QString& user, const QString& password,
                           bool savePassword, bool cancel)
{
    // The handler is queued before the Connect click and runs when the prompt shows the login
    // dialog. It fills in the frame and returns the dialog's result code.
    prompt.dialogs.enqueue([=](QDialog* dialog) {
        auto* frame = dialog->findChild<w_loginFrame*>();
        // A dialog without a login frame is rejected at once, so an unexpected dialog cannot hang
        // the test.
        if (!frame)
            return int(QDialog::Rejected);
        dialog->show();
        frame->setUsername(user);
        frame->setPassword(password);
        child<QCheckBox>(frame, "checkBox")->setChecked(savePassword);
        // Counting messages before OK lets the wait below notice a new one. That is how a refused
        // password shows while the dialog stays open.
        const int messages = prompt.messages.size();
        click(frame, cancel ? "btn_Cancel" : "btn_Ok");
        // The dialog closes when the login has an outcome (and goes when the
        // window closes meanwhile); after a refused password it stays open,
        // and this user gives up.
        const QPointer<QDialog> shown(dialog);
        // Waits until the dialog is destroyed, hidden, or a message appears. On timeout it only
        // warns and goes on to the checks below.
        if (!QTest::qWaitFor([&] { return !shown || shown->isHidden() || prompt.messages.size() > messages; },
                             longWaitMs))
            qWarning("the login had no outcome");
        if (!shown)
            return int(QDialog::Rejected);
        // A dialog still shown means the login was refused and the dialog kept open; Cancel ends
        // it so the prompt can return.
        if (!shown->isHidden())
            click(frame, "btn_Cancel");
        return shown->result();
    });
    // The handler was queued above; the prompt takes it when this click opens the dialog.
    click(viewer, "sql_btn_Connect");
}

void tst_CloudLogin::waitForLogin(w_DataViewContainer* viewer)
{
    // Log Out being offered marks a finished login; then the lists must also finish loading.
    QTRY_VERIFY_WITH_TIMEOUT(offered(viewer, "btn_LogOut"), longWaitMs);
    waitUntilIdle(viewer);
}

TevSql* tst_CloudLogin::cloudDataSet(w_DataViewContainer* viewer, const QString& name)
{
    for (TevData* data : viewer->importer()->getDataSets()) {
        // Matches online SQL data sets by name, ignoring case, so for kTable it returns whichever
        // of sf_101 and SF_101 comes first. The login test relies on the hub-1 set coming first.
        if (data->location() == DV::OnlineSql && data->name().compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<TevSql*>(data);
    }
    return nullptr;
}

bool tst_CloudLogin::listed(w_DataViewContainer* viewer, TevData* data)
{
    return rowOf(viewer->dataView(), data) >= 0;
}

void tst_CloudLogin::loginShowsTheAccountsTablesAndLogoutDropsThem()
{
    auto viewer = openViewer();
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));
    QVERIFY(!offered(viewer.get(), "btn_LogOut"));
    // Made before login: exactly one status-bar signal is expected from a successful login.
    QSignalSpy statusBar(viewer.get(), &w_DataViewContainer::setStatusBarVisible);

    login(viewer.get(), kUser, kPassword, true);
    waitForLogin(viewer.get());
    QVERIFY(!offered(viewer.get(), "sql_btn_Connect"));
    QCOMPARE(statusBar.count(), 1);
    QVERIFY(prompt.messages.isEmpty());
    // The first request the service saw must be the authorized instruments request, not a refusal.
    QCOMPARE(views->log.value(0), QString("instruments"));
    TevImport* import = viewer->importer();
    QVERIFY(import->isSqlConnected());
    QCOMPARE(import->getUserId(), kUserId);
    QCOMPARE(import->getAdminLevel(), 1);

    // A table of the same name in another hub is a data set of its own,
    // read from its own schema.
    QStringList cloudSchemas;
    for (TevData* data : import->getDataSets()) {
        if (auto* sql = qobject_cast<TevSql*>(data))
            cloudSchemas.append(sql->schema());
    }
    // Schemas in data-set order: hub 1's table from kSchema, then hub 3's upper-case table from
    // HUB_3. The two empty hubs add none.
    QCOMPARE(cloudSchemas, QStringList({kSchema, "HUB_3"}));
    TevSql* cloud = cloudDataSet(viewer.get(), kTable);
    QVERIFY(cloud);
    QCOMPARE(cloud->schema(), kSchema);
    QVERIFY(cloud->connection());
    QVERIFY(listed(viewer.get(), cloud));
    QVERIFY(cloud->viewSettings());

    // Shown: its rows come from the database.
    w_DataView* view = viewer->dataView();
    const int row = rowOf(view, cloud);
    QVERIFY(row >= 0);
    // Pressing the row loads the table; the QTRY polls until all kRows rows have arrived from the
    // database.
    viewertesting::pressRow(child<QListView>(view, "listView_Instruments"), row);
    QTRY_VERIFY_WITH_TIMEOUT(view->currentDataSet() == cloud && view->tableView()->model()
                                 && view->tableView()->model()->rowCount() == kRows,
                             longWaitMs);

    // The password was saved because "Save Password" was ticked, and the
    // login is recorded for the offline check; neither file holds it plain.
    cTevToTheWebXml saved;
    QVERIFY(saved.read());
    QCOMPARE(saved.userNames, QStringList{kUser});
    QCOMPARE(saved.passwords.value(0), kPassword);
    QCOMPARE(saved.accounts.value(0), kUserId);
    QCOMPARE(CachedLoginCheck::verifiedAccount(kUser, kPassword), kUserId);
    // Neither the saved-password file nor the cached-login file may contain the password's UTF-8
    // bytes.
    for (const QString& path : {cTevToTheWebXml::filePath(), CachedLoginCheck::filePath()})
        QVERIFY(!readFile(path).contains(kPassword.toUtf8()));

    click(viewer.get(), "btn_LogOut");
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));
    QVERIFY(!offered(viewer.get(), "btn_LogOut"));
    QVERIFY(!import->isSqlConnected());
    waitUntilIdle(viewer.get());
    // After logout, a data set that stays shown must not be a connected online one, and no SQL
    // data set keeps a connection.
    QVERIFY(!view->currentDataSet() || view->currentDataSet()->location() != DV::OnlineSql
            || !static_cast<TevSql*>(view->currentDataSet())->connection());
    for (TevData* data : import->getDataSets()) {
        if (auto* sql = qobject_cast<TevSql*>(data))
            QVERIFY(!sql->connection());
    }
}

void tst_CloudLogin::showTheTableAndLogOut(w_DataViewContainer* viewer, bool savePassword)
{
    login(viewer, kUser, kPassword, savePassword);
    waitForLogin(viewer);
    w_DataView* view = viewer->dataView();
    TevSql* cloud = cloudDataSet(viewer, kTable);
    viewertesting::pressRow(child<QListView>(view, "listView_Instruments"), rowOf(view, cloud));
    QTRY_VERIFY_WITH_TIMEOUT(view->tableView()->model() && view->tableView()->model()->rowCount() == kRows,
                             longWaitMs);
    // Waiting for the cache file means the offline tests that follow have cached rows to open.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cloud->cachePath()), longWaitMs);
    click(viewer, "btn_LogOut");
    waitUntilIdle(viewer);
}

void tst_CloudLogin::cachedDataNeedsThePasswordOfTheLastLogin()
{
    auto viewer = openViewer();
    showTheTableAndLogOut(viewer.get(), true);
    if (QTest::currentTestFailed())
        return;
    w_DataView* view = viewer->dataView();

    // The cloud cannot be reached: a wrong password gets no cached data and
    // is not saved, even with "Save Password" ticked.
    https.setRefuseConnections(true);
    login(viewer.get(), kUser, "wrong pw", true);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), QStringList{couldNotLogIn}, longWaitMs);
    TevImport* import = viewer->importer();
    // A wrong password gets one message and no cached user id. The password saved by the first
    // login stays, though Save Password was ticked.
    QCOMPARE(import->getCachedUserId(), QString());
    cTevToTheWebXml saved;
    QVERIFY(saved.read());
    QCOMPARE(saved.passwords.value(0), kPassword);
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));

    // The password of the last login opens the account's cached data.
    prompt.messages.clear();
    // Yes answers the question that offers cached data.
    prompt.buttons.enqueue(QMessageBox::Yes);
    QSignalSpy statusBar(viewer.get(), &w_DataViewContainer::setStatusBarVisible);
    login(viewer.get(), kUser, kPassword, false);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), QStringList{offerCached}, longWaitMs);
    QCOMPARE(prompt.messages.first().icon, QMessageBox::Warning);
    // The cached user id and name are set and one status-bar signal comes, yet there is no SQL
    // connection.
    QCOMPARE(import->getCachedUserId(), kUserId);
    QCOMPARE(import->getCachedUserName(), kUser);
    QCOMPARE(statusBar.count(), 1);
    QVERIFY(!import->isSqlConnected());
    waitUntilIdle(viewer.get());
    QTRY_VERIFY_WITH_TIMEOUT(cloudDataSet(viewer.get(), kTable) && listed(viewer.get(), cloudDataSet(viewer.get(), kTable)),
                             longWaitMs);
    TevSql* cached = cloudDataSet(viewer.get(), kTable);
    // The cached data set has no connection; its rows come from the cache file written before.
    QVERIFY(!cached->connection());
    viewertesting::pressRow(child<QListView>(view, "listView_Instruments"),
                            rowOf(view, cached));
    QTRY_VERIFY_WITH_TIMEOUT(view->tableView()->model() && view->tableView()->model()->rowCount() == kRows,
                             longWaitMs);
    // The login buttons stay as they were: the cloud was not reached.
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));
}

// The cached data sets of one account are not handed to the next account
// that logs in on this computer.
void tst_CloudLogin::anotherAccountsCacheStaysItsOwn()
{
    auto viewer = openViewer();
    showTheTableAndLogOut(viewer.get(), false);
    if (QTest::currentTestFailed())
        return;
    // A second account, id 43, with no hubs, logs in under the same name and password.
    views->instrumentsReply = ViewsServer::tablesReply(
        QJsonObject{{"set_id", "8"}, {"user_id", "43"}, {"admin_level", "1"}, {"hubs", QJsonArray()}});
    login(viewer.get(), kUser, kPassword, false);
    waitForLogin(viewer.get());
    QCOMPARE(viewer->importer()->getUserId(), QString("43"));
    // The lists are filled again while the other account is logged in.
    viewer->dataView()->reloadAllDataSets();
    waitUntilIdle(viewer.get());
    TevSql* cached = cloudDataSet(viewer.get(), kTable);
    QVERIFY(cached);
    QVERIFY(cached->viewSettings());
    // The cached data set is still known, but its settings belong to account 42, so it is left out
    // of the list shown to account 43.
    QCOMPARE(cached->viewSettings()->identity().getName(), kUserId);
    QVERIFY(!listed(viewer.get(), cached));
}

void tst_CloudLogin::clearingACacheKeepsItUnlessOk_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("one cache") << "Clear cache";
    QTest::newRow("all caches") << "Clear all caches";
}

// Clearing deletes the data cached for the account: Cancel and Return keep
// it, and the data set stays shown; OK clears it.
void tst_CloudLogin::clearingACacheKeepsItUnlessOk()
{
    QFETCH(QString, action);
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showTheTableAndLogOut(viewer.get(), true);
    if (QTest::currentTestFailed())
        return;
    https.setRefuseConnections(true);
    prompt.buttons.enqueue(QMessageBox::Yes);
    login(viewer.get(), kUser, kPassword, false);
    QTRY_VERIFY_WITH_TIMEOUT(cloudDataSet(viewer.get(), kTable) && listed(viewer.get(), cloudDataSet(viewer.get(), kTable)),
                             longWaitMs);
    waitUntilIdle(viewer.get());
    TevSql* cached = cloudDataSet(viewer.get(), kTable);
    const QString cache = cached->cachePath();
    QVERIFY(QFile::exists(cache));
    viewertesting::pressRow(child<QListView>(view, "listView_Instruments"), rowOf(view, cached));
    QTRY_VERIFY_WITH_TIMEOUT(view->tableView()->model() && view->tableView()->model()->rowCount() == kRows,
                             longWaitMs);
    // No button given: Return's answer.
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::NoButton}) {
        prompt.messages.clear();
        if (answer != QMessageBox::NoButton)
            prompt.buttons.enqueue(answer);
        view->runContextAction(cached, action);
        // Each attempt asks exactly once, under the title Clear cache.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages.first().title, QString("Clear cache"));
        QVERIFY(QFile::exists(cache));
        QCOMPARE(cloudDataSet(viewer.get(), kTable), cached);
        QCOMPARE(view->currentDataSet(), static_cast<TevData*>(cached));
        QVERIFY(view->tableView()->model());
        QCOMPARE(view->tableView()->model()->rowCount(), kRows);
        waitUntilIdle(viewer.get());
    }
    // Only OK deletes the cache, and the file is already gone when runContextAction returns.
    prompt.buttons.enqueue(QMessageBox::Ok);
    viewer->dataView()->runContextAction(cached, action);
    QVERIFY(!QFile::exists(cache));
    waitUntilIdle(viewer.get());
}

void tst_CloudLogin::aRefusedDatabaseSaysWhyItWasRefused_data()
{
    QTest::addColumn<bool>("otherName");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("said");
    // This reason is matched as the tail of the warning the client must log.
    const QString otherNameReason = "its certificate is not made out for the name 127.0.0.1";
    // Whether the account was remembered decides whether the message ends with the cached-data
    // offer or with the advice to try again.
    QTest::newRow("a wrong password, the account saved") << false << true << "Access denied" << offerCached;
    QTest::newRow("a wrong password, no account saved") << false << false << "Access denied" << couldNotLogIn;
    QTest::newRow("a certificate for another name, the account saved")
        << true << true << otherNameReason << nameMismatchOfferCached;
    QTest::newRow("a certificate for another name, no account saved")
        << true << false << otherNameReason << nameMismatch;
}

// The reason the database refused goes to the log; the user is told when
// the server's certificate is made out for another name, which may be
// another machine in its place, rather than asked to check the internet.
void tst_CloudLogin::aRefusedDatabaseSaysWhyItWasRefused()
{
    QFETCH(bool, otherName);
    QFETCH(bool, saved);
    QFETCH(QString, reason);
    QFETCH(QString, said);
    if (saved)
        CachedLoginCheck::remember(kUser, kPassword, kUserId);
    if (otherName) {
        QString certificate;
        QString key;
        QString error;
        // The database presents a certificate made out for another DNS name, so checking the host
        // name fails.
        QVERIFY2(certificates.addServer("elsewhere", "DNS:db.elsewhere.example", &certificate, &key, &error),
                 qPrintable(error));
        QVERIFY(database.presentCertificate(certificate, key));
    } else {
        // Otherwise the reader password is wrong, so the database denies access.
        setGeneralSetting(TevSqlAccount::PasswordSetting, "not the password");
    }
    // The guard puts the normal certificate back on every exit from the test, including a failed
    // QVERIFY.
    auto restore = qScopeGuard(
        [this] { QVERIFY(database.presentCertificate(certificates.certificatePath, certificates.keyPath)); });
    // ignoreMessage both silences the warning and fails the test if no matching warning is logged.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Cloud database not reached: .*") + reason));
    auto viewer = openViewer();
    if (saved)
        prompt.buttons.enqueue(QMessageBox::No);
    login(viewer.get(), kUser, kPassword, false);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), QStringList{said}, longWaitMs);
    QCOMPARE(prompt.messages.first().title, QString("Login error"));
    // The service saw only the instruments request: the failure happened at the database.
    QCOMPARE(views->log, QStringList{"instruments"});
    QVERIFY(!viewer->importer()->isSqlConnected());
    QCOMPARE(viewer->importer()->getCachedUserId(), QString());
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));
}

// The database is reached off the window's thread: while a server that
// took the connection says nothing, the window goes on, and closing it
// leaves the attempt at once.
void tst_CloudLogin::theWindowDoesNotWaitForTheDatabase()
{
    // A database that takes the connection and then never answers.
    cloudtesting::FakeDatabase silent;
    silent.silent = true;
    QVERIFY(silent.start());
    setGeneralSetting(TevSqlAccount::PortSetting, QString::number(silent.port()));
    auto viewer = openViewer();
    login(viewer.get(), kUser, kPassword, false);
    QTRY_COMPARE_WITH_TIMEOUT(silent.connections(), 1, longWaitMs);
    // The login has no outcome yet, and the window answers meanwhile.
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(!viewer->importer()->isSqlConnected());
    // Connect stays disabled while the attempt runs.
    QVERIFY(!child<QPushButton>(viewer.get(), "sql_btn_Connect")->isEnabled());
    QElapsedTimer clock;
    clock.start();
    // Destroying the viewer must return within 3 s, scaled by timeScale, and the fake server must
    // then see the client go.
    viewer.reset();
    QVERIFY2(clock.elapsed() < 3000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(silent.clientsLeft(), longWaitMs);
    QVERIFY(prompt.messages.isEmpty());
}

void tst_CloudLogin::aNameThatDoesNotResolveForNowHoldsNoWindowUp_data()
{
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("closing the viewer") << false;
    QTest::newRow("signing in again") << true;
}

// Offline in the field: the views service answers, but for the database's
// name the name server answers "try again later", and the lookup tries
// again for half a minute. The window waits for none of it: closing the
// viewer, and signing in again (the view's refresh, after an earlier
// login), each return within a second.
void tst_CloudLogin::aNameThatDoesNotResolveForNowHoldsNoWindowUp()
{
    QFETCH(bool, signInAgain);
    auto viewer = openViewer();
    if (signInAgain) {
        login(viewer.get(), kUser, kPassword, false);
        waitForLogin(viewer.get());
    }
    // A different host name for each data row keeps the lookup counts of the two rows apart.
    const QByteArray name = QByteArray(signInAgain ? "again" : "closing") + ".offline.test";
    fakeresolver::holdFailing(name);
    // release runs on every exit, so no later test meets a failing resolver.
    const auto release = qScopeGuard([] { fakeresolver::release(); });
    setGeneralSetting(TevSqlAccount::HostSetting, QString::fromLatin1(name));
    if (signInAgain)
        click(viewer->dataView(), "btn_RefreshInstrumentData");
    else
        login(viewer.get(), kUser, kPassword, false);
    // Measuring starts only once the first lookup has arrived, so it covers the time while the
    // resolver keeps failing.
    QTRY_VERIFY_WITH_TIMEOUT(fakeresolver::lookups(name) > 0, longWaitMs);
    const int firstLookups = fakeresolver::lookups(name);

    // The longest the window's thread was away from its events.
    QElapsedTimer sinceBeat;
    sinceBeat.start();
    qint64 longestGap = 0;
    QTimer heartbeat;
    // Each 20 ms tick records the time since the previous tick; a blocked event loop shows up as
    // one long gap.
    connect(&heartbeat, &QTimer::timeout, [&] { longestGap = qMax(longestGap, sinceBeat.restart()); });
    heartbeat.start(20);
    if (signInAgain) {
        // A lookup count above firstLookups shows that the second check has started, which needs
        // the first to be dropped.
        click(viewer->dataView(), "btn_RefreshInstrumentData");
        // The second check has begun once the first is gone.
        QTRY_VERIFY_WITH_TIMEOUT(fakeresolver::lookups(name) > firstLookups, longWaitMs);
    } else {
        viewer.reset();
    }
    // The gap still open when measuring stops is counted too, since a blocking call could end
    // without another tick.
    longestGap = qMax(longestGap, sinceBeat.elapsed());
    QVERIFY2(longestGap < 1000 * testsupport::timeScale(), qPrintable(QString::number(longestGap)));
}

void tst_CloudLogin::aRefusedLoginSavesNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Each reply must be refused: success false, a message other than TABLES, a body that is not
    // JSON, an empty object, or a JSON array.
    QTest::newRow("success false") << ViewsServer::tablesReply(QJsonObject{{"user_id", kUserId}}, false);
    QTest::newRow("message not TABLES") << ViewsServer::tablesReply(QJsonObject{{"user_id", kUserId}}, true, "VIEWS");
    QTest::newRow("not JSON") << QByteArray("<html><body>Service unavailable</body></html>");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("array") << QByteArray("[1,2]");
}

void tst_CloudLogin::aRefusedLoginSavesNothing()
{
    QFETCH(QByteArray, reply);
    views->instrumentsReply = reply;
    auto viewer = openViewer();
    login(viewer.get(), "new user", "some pw", true);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), QStringList{incorrect}, longWaitMs);
    QCOMPARE(prompt.messages.first().title, QString("Login error"));
    QVERIFY(!viewer->importer()->isSqlConnected());
    // A refused login writes neither the saved-password file nor the cached-login file, although
    // Save Password was ticked.
    QVERIFY(!QFile::exists(cTevToTheWebXml::filePath()));
    QVERIFY(!QFile::exists(CachedLoginCheck::filePath()));
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));
    QVERIFY(child<QPushButton>(viewer.get(), "sql_btn_Connect")->isEnabled());
}

// The dialog stays open with the user name after a refused password; the
// password typed again logs in and closes it.
void tst_CloudLogin::aRefusedPasswordIsTypedAgainInTheOpenDialog()
{
    auto viewer = openViewer();
    bool stayedOpen = false;
    QString userAfterRefusal;
    QString passwordAfterRefusal;
    prompt.dialogs.enqueue([&](QDialog* dialog) {
        dialog->show();
        auto* frame = dialog->findChild<w_loginFrame*>();
        frame->setUsername(kUser);
        frame->setPassword("wrong pw");
        click(frame, "btn_Ok");
        // The first message is the refusal; the short wait gives the dialog time to close, if it
        // were going to.
        if (!QTest::qWaitFor([&] { return !prompt.messages.isEmpty(); }, longWaitMs))
            return int(QDialog::Rejected);
        QTest::qWait(50);
        stayedOpen = dialog->isVisible();
        userAfterRefusal = frame->getUsername();
        passwordAfterRefusal = frame->getPassword();
        frame->setPassword(kPassword);
        click(frame, "btn_Ok");
        if (!QTest::qWaitFor([&] { return dialog->isHidden(); }, longWaitMs))
            return int(QDialog::Rejected);
        return dialog->result();
    });
    click(viewer.get(), "sql_btn_Connect");
    QCOMPARE(messageTexts(prompt), QStringList{incorrect});
    QVERIFY(stayedOpen);
    QCOMPARE(userAfterRefusal, kUser);
    // After the refusal the user name is kept and the password field is emptied.
    QCOMPARE(passwordAfterRefusal, QString());
    waitForLogin(viewer.get());
    QCOMPARE(viewer->importer()->getUserId(), kUserId);
    // The wrong password's request was logged as refused and the retry as instruments.
    QCOMPARE(views->log.mid(0, 2), (QStringList{"refused", "instruments"}));
}

void tst_CloudLogin::idsSentAsNumbersReadAsEmpty()
{
    // Numbers where strings are expected are not read: the user id comes out empty and the admin
    // level 0. With no hubs, no online data set appears.
    views->instrumentsReply =
        ViewsServer::tablesReply(QJsonObject{{"set_id", 7}, {"user_id", 42}, {"admin_level", 3}, {"hubs", QJsonArray()}});
    auto viewer = openViewer();
    login(viewer.get(), kUser, kPassword, false);
    waitForLogin(viewer.get());
    QCOMPARE(viewer->importer()->getUserId(), QString());
    QCOMPARE(viewer->importer()->getAdminLevel(), 0);
    for (TevData* data : viewer->importer()->getDataSets())
        QVERIFY(data->location() != DV::OnlineSql);
}

void tst_CloudLogin::aReplyNobodyAwaitsIsIgnored()
{
    auto viewer = openViewer();
    // The reply and the error arrive with no login running. Neither may connect, prompt, or send
    // anything to the service.
    viewer->handle_apiReadyRead(accountReply());
    viewer->handle_apiNetworkError();
    QTest::qWait(50);
    QVERIFY(!viewer->importer()->isSqlConnected());
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(views->log.isEmpty());
}

void tst_CloudLogin::cancelLeavesEverythingAsItWas()
{
    auto viewer = openViewer();
    // cancel is true, so Cancel is pressed; no request reaches the service and nothing is saved.
    login(viewer.get(), kUser, kPassword, true, true);
    QCOMPARE(prompt.dialogCount, 1);
    QTest::qWait(50);
    QVERIFY(views->log.isEmpty());
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(!QFile::exists(cTevToTheWebXml::filePath()));
    auto* frame = viewer->findChild<w_loginFrame*>();
    QVERIFY(frame);
    // After the dialog ends, the login frame is back in the viewer as a hidden child, so the next
    // login can show it again.
    QCOMPARE(frame->parentWidget(), viewer.get());
    QVERIFY(frame->isHidden());
    // The frame can be lent again.
    login(viewer.get(), kUser, kPassword, false);
    waitForLogin(viewer.get());
}

void tst_CloudLogin::anUnconfiguredCloudSaysSo()
{
    // With no views host the client must say that the cloud is not configured, before any request
    // is sent.
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, QString());
    auto viewer = openViewer();
    login(viewer.get(), kUser, kPassword, false);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), QStringList{ViewsApiRequest::notConfiguredText()}, longWaitMs);
    setGeneralSetting(ViewsApiRequest::HOST_SETTING, https.hostAndPort());

    // Without the database account: said, then the cached-data road.
    setGeneralSetting(TevSqlAccount::HostSetting, QString());
    prompt.messages.clear();
    auto second = openViewer();
    login(second.get(), kUser, kPassword, false);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), (QStringList{TevSqlAccount::notConfiguredText(), couldNotLogIn}),
                              longWaitMs);
}

// Closed with the login dialog open, while the reply is awaited, and with
// the cached-data question open: nothing is left to crash on.
void tst_CloudLogin::theWindowClosesWhileTheLoginRuns()
{
    auto viewer = openViewer();
    // This callback destroys the viewer while the login dialog is shown.
    prompt.whileShown.enqueue([&] { viewer.reset(); });
    click(viewer.get(), "sql_btn_Connect");
    QVERIFY(!viewer);
    QTest::qWait(50);

    // Late holds the instruments answer for lateMs, so the viewer goes while the reply is still
    // awaited. The wait afterwards lets that late reply arrive with no viewer.
    views->faults.insert("instruments", ViewsServer::Fault::Late);
    viewer = openViewer();
    prompt.dialogs.enqueue([&](QDialog* dialog) {
        auto* frame = dialog->findChild<w_loginFrame*>();
        frame->setUsername(kUser);
        frame->setPassword(kPassword);
        click(frame, "btn_Ok");
        if (!QTest::qWaitFor([&] { return !views->log.isEmpty(); }, longWaitMs))
            qWarning("the request did not arrive");
        viewer.reset();
        return int(QDialog::Rejected);
    });
    click(viewer.get(), "sql_btn_Connect");
    QVERIFY(!viewer);
    QTest::qWait(views->lateMs + 200);
    views->faults.clear();

    CachedLoginCheck::remember(kUser, kPassword, kUserId);
    https.setRefuseConnections(true);
    viewer = openViewer();
    // The first callback does nothing, for the login dialog. The second destroys the viewer while
    // the cached-data question is shown.
    prompt.whileShown.enqueue([] {});
    prompt.whileShown.enqueue([&] { viewer.reset(); });
    login(viewer.get(), kUser, kPassword, false);
    QTRY_VERIFY_WITH_TIMEOUT(!viewer, longWaitMs);
    QCOMPARE(messageTexts(prompt), QStringList{offerCached});
}

// A viewer that opens in the water-use mode, once that view has looked for
// data.
std::unique_ptr<w_DataViewContainer> tst_CloudLogin::openWaterUseViewer()
{
    // Storing klvWaterUsageMode as the last widget makes the new viewer open in the water-use
    // view.
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION)
        .setValue("dataViewLocal/lastWidget", "klvWaterUsageMode");
    std::unique_ptr<w_DataViewContainer> viewer(new w_DataViewContainer(DV::wt_General, folder->path(), nullptr));
    viewer->resize(1100, 700);
    viewer->show();
    w_klvWaterViewContainer* water = viewer->waterUseView();
    // The view counts as ready once it has left its first page or stopped refreshing.
    if (!water || !QTest::qWaitFor([water] { return water->currentPage() != 0 || !water->getController()->isRefreshing(); },
                                   longWaitMs))
        QTest::qFail("the water-use view did not open", __FILE__, __LINE__);
    return viewer;
}

// In the water-use mode the login is offered too; the view is busy while
// it runs and keeps its display settings per account.
void tst_CloudLogin::theWaterUseViewFollowsTheLogin()
{
    auto viewer = openWaterUseViewer();
    w_klvWaterViewContainer* water = viewer->waterUseView();
    QVERIFY(water);
    KlvWuClass* controller = water->getController();
    QTRY_VERIFY_WITH_TIMEOUT(offered(viewer.get(), "sql_btn_Connect"), longWaitMs);
    // Before login the settings key is the one for account "-1". It switches to kUserId on login
    // and back to "-1" on logout.
    QCOMPARE(controller->getSettings()->identity().getKey(), KlvWuClass::settingsKeyFor("-1"));
    QSignalSpy busy(water, &w_klvWaterViewContainer::busyStateChanged);
    login(viewer.get(), kUser, kPassword, false);
    QTRY_VERIFY_WITH_TIMEOUT(offered(viewer.get(), "btn_LogOut"), longWaitMs);
    QVERIFY(!busy.isEmpty());
    // The view reports busy when the login starts and idle when it ends.
    QCOMPARE(busy.first().first().toBool(), true);
    QCOMPARE(busy.last().first().toBool(), false);
    QCOMPARE(controller->getSettings()->identity().getKey(), KlvWuClass::settingsKeyFor(kUserId));
    QVERIFY(prompt.messages.isEmpty());
    // No sap flow meter among the account's tables: nothing to show.
    QTRY_COMPARE_WITH_TIMEOUT(water->statusText(),
                              QString("There is no available data. Login or import data for analysis."), longWaitMs);
    click(viewer.get(), "btn_LogOut");
    QTRY_VERIFY_WITH_TIMEOUT(offered(viewer.get(), "sql_btn_Connect"), longWaitMs);
    QVERIFY(!viewer->importer()->isSqlConnected());
    QCOMPARE(controller->getSettings()->identity().getKey(), KlvWuClass::settingsKeyFor("-1"));
}

// A refused login leaves the view idle and on the account it had.
void tst_CloudLogin::theWaterUseViewAfterARefusedLogin()
{
    // A success-false reply refuses the login.
    views->instrumentsReply = ViewsServer::tablesReply(QJsonObject{{"user_id", kUserId}}, false);
    auto viewer = openWaterUseViewer();
    w_klvWaterViewContainer* water = viewer->waterUseView();
    QVERIFY(water);
    QSignalSpy busy(water, &w_klvWaterViewContainer::busyStateChanged);
    login(viewer.get(), kUser, kPassword, false);
    QTRY_COMPARE_WITH_TIMEOUT(messageTexts(prompt), QStringList{incorrect}, longWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty() && !busy.last().first().toBool(), longWaitMs);
    QVERIFY(offered(viewer.get(), "sql_btn_Connect"));
    QCOMPARE(water->getController()->getSettings()->identity().getKey(), KlvWuClass::settingsKeyFor("-1"));
}

QTEST_MAIN(tst_CloudLogin)
#include "tst_cloudlogin.moc"

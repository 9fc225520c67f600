// The remote-device chooser against the hub-configuration service of the
// tests: its login and list pages, the warning on each change of the login,
// extract requests for one and for every instrument, the one remote window
// with its model code, and what a lost login does to that window.
#include "remoterig.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "instrumentfamilies.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

using remotetest::ChooserRig;
using remotetest::kPassword;
using remotetest::kUser;
using remotetest::timeout;
using Operation = HubConfigServer::Operation;

namespace {
// Builds one listed instrument with a fixed extraction time, so every entry the tests add carries
// the same timestamp and only the serial and name differ between rows.
HubConfigServer::Instrument instrument(const QString& serial, const QString& name)
{
    HubConfigServer::Instrument entry;
    entry.serial = serial;
    entry.name = name;
    entry.extracted = QDateTime(QDate(2026, 11, 2), QTime(9, 30), Qt::UTC);
    return entry;
}
} // namespace

// Each private slot is a test. QtTest calls initTestCase once, then init before each test function
// and before each row of a data-driven one, so every test starts from the two-hub account that
// init builds.
class tst_RemoteDeviceChooser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void startsAtTheLoginPage();
    void saysWhenTheServiceIsNotConfigured();
    void wrongCredentialsWarnAndStayAtTheLogin();
    void loginListsTheAccountsInstruments();
    void columnsAreSizedToTheTable();
    void rightClickRequestsOneConfiguration();
    void rightClickOnAnOddSerialShowsNoMenu_data();
    void rightClickOnAnOddSerialShowsNoMenu();
    void leftClickShowsNoMenu();
    void requestAllAsksFirstWithSeveralInstruments();
    void requestAllWithOneInstrumentAsksNothing();
    void requestAllMarksRowsWithoutRebuilding();
    void modelCodeFromTheSerialPrefix_data();
    void modelCodeFromTheSerialPrefix();
    void oneRemoteWindowAtATime();
    void closedWindowIsDeletedAndTheListRefreshed();
    void windowTakesOnlyItsOwnInstrument();
    void logoutClosesTheWindowAndForgetsTheLogin();
    void windowUploadsNothingAfterLogout();
    void eachRequestIsItsOwnUpload();
    void failedUploadReachesThePage_data();
    void failedUploadReachesThePage();
    void lostConnectionWarnsAndClosesTheWindow();
    void serverTextsShowAsPlainText();

private:
    // Started once in initTestCase and shared by every test; its hubs are reset in init so
    // accounts, faults, uploads and logged requests from one test never reach the next.
    remotetest::Service m_service;
};

void tst_RemoteDeviceChooser::initTestCase()
{
    // Registered so signals that carry a QDateTime can be queued or recorded by a QSignalSpy.
    qRegisterMetaType<QDateTime>();
    // The C locale keeps the texts and formatted times the tests compare the same on every
    // machine.
    QLocale::setDefault(QLocale::c());
    registerInstrumentFamilies();
    // A service that fails to start fails the whole run here, before any test tries to log in.
    QVERIFY(m_service.start());
}

void tst_RemoteDeviceChooser::init()
{
    m_service.hubs->reset();
    // Several tests make the server refuse connections; this undoes that for whichever test runs
    // next.
    m_service.server.setRefuseConnections(false);
    // The first hub holds two instruments with upper-case serials.
    HubConfigServer::Hub first{"HUB00001", "Orchard", QDateTime(QDate(2026, 11, 2), QTime(10, 0), Qt::UTC),
                               {instrument("TZP10001", "Block A"), instrument("KLV10002", "Block B")}};
    // The second hub repeats the first hub's serial in lower case, "tzp10001". The list shows it
    // once, giving 3 rows from 4 entries, while request all still asks for all 4.
    HubConfigServer::Hub second{"HUB00002", "Vineyard", QDateTime(QDate(2026, 11, 2), QTime(10, 0), Qt::UTC),
                                {instrument("GWN10003", "Logger"), instrument("tzp10001", "Block A again")}};
    // Both hubs belong to the one account that the rig's logIn uses.
    m_service.hubs->addAccount(kUser, kPassword, {first, second});
}

void tst_RemoteDeviceChooser::startsAtTheLoginPage()
{
    ChooserRig rig;
    // Page 1 is the login page and page 0 the instrument list, as the login and logout tests show.
    QCOMPARE(rig.page(), 1);
    QCOMPARE(rig.child<QLabel>("label")->text(),
             QString("To view your remote instruments, please log in to your account."));
    // Every control of the list page stays hidden until a login succeeds.
    QVERIFY(rig.child<QPushButton>("btn_SyncAll")->isHidden());
    QVERIFY(rig.child<QPushButton>("pushButton")->isHidden());
    QVERIFY(rig.child<QWidget>("txt_received")->isHidden());
    QVERIFY(rig.child<QWidget>("progressBar")->isHidden());
    QVERIFY(rig.child<QWidget>("lbl_LastRefreshed")->isHidden());
    // The table is read-only and selects whole rows, with no row header and no grid.
    QVERIFY(!rig.table()->verticalHeader()->isVisible());
    QVERIFY(!rig.table()->showGrid());
    QCOMPARE(rig.table()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(rig.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void tst_RemoteDeviceChooser::saysWhenTheServiceIsNotConfigured()
{
    // An empty host setting is what makes the chooser show the not-configured text instead of the
    // login prompt.
    setGeneralSetting(TwoWayCommsApi::HOST_SETTING, QString());
    {
        // The rig lives in its own scope, so it is destroyed before the host setting is restored
        // for later tests.
        ChooserRig rig;
        QCOMPARE(rig.child<QLabel>("label")->text(), TwoWayCommsApi::notConfiguredText());
        QCOMPARE(rig.page(), 1);
    }
    setGeneralSetting(TwoWayCommsApi::HOST_SETTING, m_service.server.hostAndPort());
}

void tst_RemoteDeviceChooser::wrongCredentialsWarnAndStayAtTheLogin()
{
    ChooserRig rig;
    // The right user with a wrong password; the service answers with a refusal, not a network
    // error.
    rig.typeCredentials(kUser, "wrong");
    testsupport::click(rig.chooser.findChild<w_loginFrame*>(), "btn_Ok");
    // QTRY polls, letting events run, until the state matches or the timeout passes, because the
    // reply arrives asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(rig.api()->loginState(), int(RemoteDeviceAPI::CredentialsRefused), timeout());
    QCOMPARE(rig.messagesTitled("Log in"), 1);
    QCOMPARE(rig.prompt.lastMessageText(), QString("Logging in failed - wrong credentials"));
    QCOMPARE(rig.page(), 1);

    // With connections refused the second attempt fails at the network, which must give a
    // different state and message from wrong credentials.
    m_service.server.setRefuseConnections(true);
    // Presses OK again through the slot directly, with the credentials already typed in.
    rig.chooser.handle_loginOkPressed();
    QTRY_COMPARE_WITH_TIMEOUT(rig.api()->loginState(), int(RemoteDeviceAPI::ServerError), timeout());
    QCOMPARE(rig.prompt.lastMessageText(), QString("Logging in failed - server issue"));
    QCOMPARE(rig.page(), 1);
}

void tst_RemoteDeviceChooser::loginListsTheAccountsInstruments()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    QCOMPARE(rig.page(), 0);
    // A successful login shows no message at all.
    QVERIFY(rig.prompt.messages.isEmpty());
    QAbstractItemModel* model = rig.table()->model();
    QVERIFY(model);
    // The serial listed under both hubs shows once, under the first.
    QCOMPARE(model->rowCount(), 3);
    // Column 1 holds the serial, column 2 the name and column 0 the status icon.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Unit Serial"));
    // rowOf takes an optional column; column 2 of the TZP row holds the name given in init.
    QCOMPARE(rig.rowOf("TZP10001", 2).data().toString(), QString("Block A"));
    // UserRole + 2 carries the parent hub's serial. The serial listed under both hubs keeps the
    // first hub, HUB00001.
    QCOMPARE(rig.rowOf("TZP10001").data(Qt::UserRole + 2).toString(), QString("HUB00001"));
    QCOMPARE(rig.rowOf("GWN10003").data(Qt::UserRole + 2).toString(), QString("HUB00002"));
    // isVisibleTo is relative to the chooser, so the check holds even when the chooser itself is
    // never shown on screen.
    QVERIFY(rig.child<QLabel>("lbl_LastRefreshed")->isVisibleTo(&rig.chooser));
    QVERIFY(rig.child<QLabel>("lbl_LastRefreshed")->text().startsWith("Refreshed: "));
    QVERIFY(rig.table()->isEnabled());
    QVERIFY(rig.child<QPushButton>("btn_Logout")->isEnabled());
}

void tst_RemoteDeviceChooser::columnsAreSizedToTheTable()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    QTableView* table = rig.table();
    // Calls the resize explicitly so the widths are taken from the table's current width.
    rig.chooser.ResizeDeviceChooserTable();
    // The serial and sync widths are measured from padded template texts in the table's own font,
    // so the expected values follow the font in use.
    const int serial = GetTextWidth(table->font(), "  88888888   ");
    const int sync = GetTextWidth(table->font(), " 88/88/8888 88:88:88 PM ");
    QCOMPARE(table->columnWidth(0), 33);
    QCOMPARE(table->columnWidth(1), serial);
    QCOMPARE(table->columnWidth(3), sync);
    // Column 2 takes whatever remains: a table 600 wide with a serial width of 80 and a sync width
    // of 160 leaves 600 - 35 - 80 - 160 = 325.
    QCOMPARE(table->columnWidth(2), table->width() - 35 - serial - sync);
}

void tst_RemoteDeviceChooser::rightClickRequestsOneConfiguration()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    // The rig picks this entry when a context menu appears, so the test needs no real menu
    // interaction.
    rig.menuChoice = "Request configuration";
    rig.pressRow(rig.rowOf("KLV10002"), Qt::RightButton);
    QCOMPARE(rig.menusShown, 1);
    // One extract request must reach the service; polled because it is posted asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.hubs->requestsOf(Operation::Extract).size(), 1, timeout());
    const HubConfigServer::Logged extract = m_service.hubs->requestsOf(Operation::Extract).first();
    // The extract names the row's own serial and the hub that row belongs to.
    QCOMPARE(extract.value("instrument_serial"), QString("KLV10002"));
    QCOMPARE(extract.value("parenthub_serial"), QString("HUB00001"));
    // Accepted: the row shows the pending arrows until the next list says otherwise.
    QTRY_COMPARE_WITH_TIMEOUT(rig.api()->request(), int(RemoteDeviceAPI::Idle), timeout());
    const QIcon pending(":/new/Images/Resources/icon_arrowLeftRight_orangeCircle.png");
    // QIcon has no equality operator, so the row's icon and the expected icon are compared as
    // rendered 16-pixel images.
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowOf("KLV10002", 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
                              pending.pixmap(16).toImage(), timeout());
}

void tst_RemoteDeviceChooser::rightClickOnAnOddSerialShowsNoMenu_data()
{
    // One serial one character short of eight and one one character long, each shown as a row of
    // its own.
    QTest::addColumn<QString>("serial");
    QTest::newRow("7 characters") << "TZP1000";
    QTest::newRow("9 characters") << "TZP100011";
}

void tst_RemoteDeviceChooser::rightClickOnAnOddSerialShowsNoMenu()
{
    QFETCH(QString, serial);
    // Replaces init's account with one hub holding only the odd serial, so rowOf finds exactly
    // that row.
    m_service.hubs->reset();
    HubConfigServer::Hub hub{"HUB00001", "Orchard", QDateTime(), {instrument(serial, "Odd")}};
    m_service.hubs->addAccount(kUser, kPassword, {hub});
    ChooserRig rig;
    QVERIFY(rig.logIn());
    rig.menuChoice = "Request configuration";
    rig.pressRow(rig.rowOf(serial), Qt::RightButton);
    QCOMPARE(rig.menusShown, 0);
    // A negative check cannot be polled, so a short wait gives any stray request time to arrive
    // before checking that none did.
    QTest::qWait(50);
    QVERIFY(m_service.hubs->requestsOf(Operation::Extract).isEmpty());
}

void tst_RemoteDeviceChooser::leftClickShowsNoMenu()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    rig.pressRow(rig.rowOf("KLV10002"), Qt::LeftButton);
    QCOMPARE(rig.menusShown, 0);
}

void tst_RemoteDeviceChooser::requestAllAsksFirstWithSeveralInstruments()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    rig.menuChoice = "Request all configurations";
    // The scripted prompt answers the next question with No; the press below asks that question.
    rig.prompt.buttons.enqueue(QMessageBox::No);
    rig.pressRow(rig.rowOf("TZP10001"), Qt::RightButton);
    // Exactly one confirmation is asked, titled "Request configuration".
    QCOMPARE(rig.messagesTitled("Request configuration"), 1);
    QVERIFY(rig.prompt.lastMessageText().startsWith("Requesting all configurations for current instruments may take"));
    QTest::qWait(50);
    // Declining sends nothing to the service.
    QVERIFY(m_service.hubs->requestsOf(Operation::Extract).isEmpty());

    // The second press is answered Yes.
    rig.prompt.buttons.enqueue(QMessageBox::Yes);
    rig.pressRow(rig.rowOf("TZP10001"), Qt::RightButton);
    // Every entry of every hub, the one listed twice twice.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.hubs->requestsOf(Operation::Extract).size(), 4, timeout());
    QStringList asked;
    for (const HubConfigServer::Logged& request : m_service.hubs->requestsOf(Operation::Extract))
        asked << request.value("parenthub_serial") + "/" + request.value("instrument_serial");
    // Sorted because the extracts may reach the service in any order.
    asked.sort();
    QCOMPARE(asked, QStringList({"HUB00001/KLV10002", "HUB00001/TZP10001", "HUB00002/GWN10003",
                                 "HUB00002/tzp10001"}));
}

void tst_RemoteDeviceChooser::requestAllWithOneInstrumentAsksNothing()
{
    m_service.hubs->reset();
    // A single instrument, the case where no confirmation is asked.
    m_service.hubs->addAccount(kUser, kPassword, {{"HUB00001", "Orchard", QDateTime(), {instrument("TZP10001", "A")}}});
    ChooserRig rig;
    QVERIFY(rig.logIn());
    rig.menuChoice = "Request all configurations";
    rig.pressRow(rig.rowOf("TZP10001"), Qt::RightButton);
    QVERIFY(rig.prompt.messages.isEmpty());
    // The one extract is still posted, without any question first.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.hubs->requestsOf(Operation::Extract).size(), 1, timeout());
}

// Each accepted extract turns its own row pending; the table is not rebuilt
// once per answer (which would make a large account's "request all"
// quadratic), so the selection and the view's model stay as they were.
void tst_RemoteDeviceChooser::requestAllMarksRowsWithoutRebuilding()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    QAbstractItemModel* shown = rig.table()->model();
    // The view shows a sort proxy; the spies watch its source model, where resets and changed rows
    // originate.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(shown);
    QVERIFY(proxy);
    QSignalSpy resets(proxy->sourceModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(proxy->sourceModel(), &QAbstractItemModel::dataChanged);
    rig.menuChoice = "Request all configurations";
    rig.prompt.buttons.enqueue(QMessageBox::Yes);
    rig.pressRow(rig.rowOf("TZP10001"), Qt::RightButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_service.hubs->requestsOf(Operation::Extract).size(), 4, timeout());
    QTRY_COMPARE_WITH_TIMEOUT(rig.api()->request(), int(RemoteDeviceAPI::Idle), timeout());
    const QImage pending = QIcon(":/new/Images/Resources/icon_arrowLeftRight_orangeCircle.png").pixmap(16).toImage();
    // Only the three shown rows are checked, since the lower-case duplicate has no row.
    for (const char* serial : {"TZP10001", "KLV10002", "GWN10003"})
        QTRY_COMPARE_WITH_TIMEOUT(rig.rowOf(serial, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
                                  pending, timeout());
    QCOMPARE(resets.count(), 0);
    // At least one dataChanged per marked row; more are allowed.
    QVERIFY(changes.count() >= 3);
    // The view still holds the same model object it had before the requests.
    QCOMPARE(rig.table()->model(), shown);
}

// Each prefix maps to a model code regardless of case. An unmapped prefix or a serial too short to
// hold a prefix gives an empty code.
void tst_RemoteDeviceChooser::modelCodeFromTheSerialPrefix_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("modelCode");
    QTest::newRow("KLV") << "KLV10002" << "0002";
    QTest::newRow("TZP") << "tzp10001" << "0005";
    QTest::newRow("GWN, prefix in upper case") << "GWN10003" << "0009";
    QTest::newRow("weather station") << "YRL10004" << "0011";
    QTest::newRow("MRX: not behind hubs") << "MRX10005" << "";
    QTest::newRow("short") << "tz" << "";
}

void tst_RemoteDeviceChooser::modelCodeFromTheSerialPrefix()
{
    QFETCH(QString, serial);
    // QTEST compares the result with this row's "modelCode" column.
    QTEST(RemoteDeviceChooser::modelCodeForSerial(serial), "modelCode");
}

void tst_RemoteDeviceChooser::oneRemoteWindowAtATime()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    // Opens the instrument's window from its row through the rig and returns it, or null if it
    // does not appear.
    instrumentWindow* window = rig.open("TZP10001");
    QVERIFY(window);
    QCOMPARE(window->connection()->connectionKind, int(CONNECTION_REMOTE));
    QCOMPARE(window->connection()->unitSerial, QString("TZP10001"));
    // Model code 0005 is the one the model-code table gives for the TZP prefix.
    QCOMPARE(window->connection()->modelCode, QString("0005"));
    // The instrument was asked for by the serial as the row has it.
    QCOMPARE(m_service.hubs->requestsOf(Operation::Instrument).last().value("serial"), QString("TZP10001"));
    // Double-clicking a second row while a window is open neither opens another window nor asks
    // the service for another instrument.
    rig.chooser.handle_doubleClicked(rig.rowOf("KLV10002"));
    QCOMPARE(rig.chooser.openWindow(), window);
    QCOMPARE(m_service.hubs->requestsOf(Operation::Instrument).size(), 1);
}

void tst_RemoteDeviceChooser::closedWindowIsDeletedAndTheListRefreshed()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    // QPointer becomes null when its object is deleted, which is how the test sees a deferred
    // delete.
    QPointer<instrumentWindow> window = rig.open("KLV10002");
    QVERIFY(window);
    QPointer<DeviceConnection> connection = window->connection();
    // List requests are counted first, so the check below expects exactly one more.
    const int lists = m_service.hubs->requestsOf(Operation::List).size();
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), timeout());
    // The window's connection is gone as soon as the window itself has been deleted.
    QVERIFY(connection.isNull());
    QVERIFY(!rig.chooser.openWindow());
    // Closing the window refreshes the list once.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.hubs->requestsOf(Operation::List).size(), lists + 1, timeout());
}

void tst_RemoteDeviceChooser::windowTakesOnlyItsOwnInstrument()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    instrumentWindow* window = rig.open("KLV10002");
    QVERIFY(window);
    QSignalSpy loaded(window, &instrumentWindow::sig_configurationLoaded);
    // A late answer for an instrument whose window has gone.
    QJsonObject other{{"instrument_serial", "TZP10001"}, {"instrument_name", "Block A"},
                      {"parenthub_serial", "HUB00002"}, {"extract_data", ""}};
    // Emitted directly, as if the service had answered for a different instrument and hub.
    emit rig.api()->instrumentReady(other);
    QTest::qWait(50);
    // The answer is ignored: no configuration loads into this window.
    QVERIFY(loaded.isEmpty());
    // The record's fields are read under its data mutex.
    QMutexLocker locker(window->instrument()->dataMutex());
    QCOMPARE(window->instrument()->parentHubSerial, QString("HUB00001"));
    // Neither the hub nor the serial was overwritten by the foreign answer.
    QCOMPARE(window->instrument()->information.unitSerial, QString("KLV10002"));
}

void tst_RemoteDeviceChooser::logoutClosesTheWindowAndForgetsTheLogin()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    QPointer<instrumentWindow> window = rig.open("KLV10002");
    QVERIFY(window);
    testsupport::click(&rig.chooser, "btn_Logout");
    // Checked without waiting, so the logged-out state and the cleared user name take effect
    // during the click.
    QCOMPARE(rig.api()->loginState(), int(RemoteDeviceAPI::LoggedOut));
    QVERIFY(rig.api()->username().isEmpty());
    QCOMPARE(rig.page(), 1);
    // The window goes later, so this is polled.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), timeout());
    // A logout asks nothing.
    QVERIFY(rig.prompt.messages.isEmpty());
}

void tst_RemoteDeviceChooser::windowUploadsNothingAfterLogout()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    instrumentWindow* window = rig.open("KLV10002");
    QVERIFY(window);
    // The record pointer is kept so a request can still be queued after logout.
    c_Instrument* record = window->instrument();
    QSignalSpy updated(window, &instrumentWindow::sig_configurationUpdated);
    // Logs out through the API while the window still exists.
    rig.api()->logout();
    // A request queued before the window has gone is refused, not posted.
    record->addRequest(REQUEST_TYPE_FAMILY, 2, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    // The queue is already empty right after adding: the request is refused at once instead of
    // being queued.
    QVERIFY(record->isRequestQueueEmpty());
    // The refusal is still reported, as one failed update carrying request code 2.
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(updated.first().at(0).toBool(), false);
    QCOMPARE(updated.first().at(1).toInt(), 2);
    QTest::qWait(50);
    // The wait lets a stray upload arrive before checking that none did.
    QVERIFY(m_service.hubs->uploads.isEmpty());
}

void tst_RemoteDeviceChooser::eachRequestIsItsOwnUpload()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    instrumentWindow* window = rig.open("TZP10001");
    QVERIFY(window);
    QSignalSpy updated(window, &instrumentWindow::sig_configurationUpdated);
    // Live mode and manual mode: one command each.
    window->instrument()->addRequest(REQUEST_TYPE_FAMILY, 12, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    window->instrument()->addRequest(REQUEST_TYPE_FAMILY, 13, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    // Both requests leave the queue at once.
    QVERIFY(window->instrument()->isRequestQueueEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 2, timeout());
    // Sorted because the two results may arrive in either order.
    QList<int> codes{updated.at(0).at(1).toInt(), updated.at(1).at(1).toInt()};
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, QList<int>({12, 13}));
    QVERIFY(updated.at(0).at(0).toBool() && updated.at(1).at(0).toBool());
    // Two requests make two separate uploads, never one combined upload.
    QCOMPARE(m_service.hubs->uploads.size(), 2);
    for (const HubConfigServer::Upload& upload : m_service.hubs->uploads) {
        QCOMPARE(upload.instrumentSerial, QString("TZP10001"));
        QCOMPARE(upload.parentHub, QString("HUB00001"));
        // Bytes 1 and 2 hold the command code.
        QCOMPARE(upload.data.mid(1, 2), QByteArray("CZ"));
        // Byte 0 equals the upload's total size, so its first command spans the whole upload: one
        // command each.
        QCOMPARE(quint8(upload.data.at(0)), quint8(upload.data.size()));
    }
}

void tst_RemoteDeviceChooser::failedUploadReachesThePage_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("refused by the service") << false;
    QTest::newRow("network failure") << true;
}

void tst_RemoteDeviceChooser::failedUploadReachesThePage()
{
    QFETCH(bool, network);
    ChooserRig rig;
    QVERIFY(rig.logIn());
    instrumentWindow* window = rig.open("TZP10001");
    QVERIFY(window);
    QSignalSpy updated(window, &instrumentWindow::sig_configurationUpdated);
    // Either the network fails for every call, or only the upload operation is refused by the
    // service.
    if (network)
        m_service.server.setRefuseConnections(true);
    else
        m_service.hubs->faults.insert(Operation::Upload, HubConfigServer::Fault::Refuse);
    // The configuration page's "write all".
    window->instrument()->addRequest(REQUEST_TYPE_FAMILY, 6, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(updated.first().at(0).toBool(), false);
    // Both kinds of failure report the same failed result for request 6.
    QCOMPARE(updated.first().at(1).toInt(), 6);
    if (network) {
        // The lost connection also ends the login, and the window with it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.messagesTitled("Disconnected"), 1, timeout());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chooser.openWindow(), timeout());
    } else {
        // A refusal by the service keeps the login and reports the failed update instead.
        QTRY_COMPARE_WITH_TIMEOUT(rig.messagesTitled("Update Failed"), 1, timeout());
    }
    // A refused upload still reaches the service and is logged; a refused connection never does.
    QCOMPARE(m_service.hubs->uploads.size(), network ? 0 : 1);
}

void tst_RemoteDeviceChooser::lostConnectionWarnsAndClosesTheWindow()
{
    ChooserRig rig;
    QVERIFY(rig.logIn());
    QPointer<instrumentWindow> window = rig.open("TZP10001");
    QVERIFY(window);
    m_service.server.setRefuseConnections(true);
    // A keep-alive against a refusing server is what turns the login into a server error.
    rig.api()->keepAlive();
    QTRY_COMPARE_WITH_TIMEOUT(rig.api()->loginState(), int(RemoteDeviceAPI::ServerError), timeout());
    QCOMPARE(rig.messagesTitled("Disconnected"), 1);
    QCOMPARE(rig.prompt.lastMessageText(), QString("Connection lost"));
    // The chooser returns to the login page, and the open window is deleted afterwards.
    QCOMPARE(rig.page(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), timeout());
}

void tst_RemoteDeviceChooser::serverTextsShowAsPlainText()
{
    m_service.hubs->reset();
    // A name and a hub name full of markup, which must show as the literal characters.
    HubConfigServer::Instrument marked = instrument("TZP10001", "<b>bold</b> & <i>co</i>");
    m_service.hubs->addAccount(kUser, kPassword, {{"HUB00001", "<h1>hub</h1>", QDateTime(), {marked}}});
    ChooserRig rig;
    QVERIFY(rig.logIn());
    // The model keeps the name exactly as the service sent it.
    QCOMPARE(rig.rowOf("TZP10001", 2).data().toString(), QString("<b>bold</b> & <i>co</i>"));
    // The refresh label renders as plain text, so server text cannot become rich text there.
    QCOMPARE(rig.child<QLabel>("lbl_LastRefreshed")->textFormat(), Qt::PlainText);
    instrumentWindow* window = rig.open("TZP10001");
    QVERIFY(window);
    auto* name = window->findChild<QLabel*>("labelConnectedInstrumentName");
    QCOMPARE(name->textFormat(), Qt::PlainText);
    // The shown tooltip still contains the literal tags, so they were not interpreted as markup.
    QVERIFY(testsupport::shownToolTip(name->toolTip()).text.contains("<b>bold</b>"));
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_RemoteDeviceChooser)
#include "tst_remotedevicechooser.moc"

// The cloud login of the data view container: the login dialog, the views
// API's instruments request and its reply, the cloud database connection
// with one cloud data set per table, the cached data of a verified account
// when the cloud cannot be reached, and logging out.
#include "w_dataviewcontainer.h"

#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/tevsqlconn.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/TevSettings/viewsapirequest.h"
#include "DataView/Widgets/cachedlogincheck.h"
#include "DataView/Widgets/w_loginframe.h"
#include "DataView/Widgets/w_tevweblogin.h"
#include "DataView/klvWaterView/w_klvwaterviewcontainer.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "Helper/prompt.h"
#include "ui_w_dataviewcontainer.h"
#include "DataView/TevData/vorahub.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {
const QString loginErrorTitle = QStringLiteral("Login error");

// True for a reply in which the service accepted the login, with its
// account part (which may be empty).
bool readAcceptedReply(const QByteArray& data, QJsonObject* account)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const QJsonObject reply = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || reply.isEmpty()
        || !reply.value(QStringLiteral("success")).toBool()
        || reply.value(QStringLiteral("message")).toString() != QLatin1String("TABLES"))
        return false;
    *account = reply.value(QStringLiteral("data")).toObject();
    return true;
}
} // namespace

void w_DataViewContainer::on_sql_btn_Connect_clicked()
{
    if (!loginFrame)
        return;
    auto* dialog = new w_tevweblogin(this);
    dialog->setLoginFrame(loginFrame);
    loginDialog = dialog;
    const QPointer<w_DataViewContainer> alive(this);
    const int result = prompt::execAndDelete(dialog);
    // Cancelled while the reply was awaited: the login is given up.
    if (alive && result != QDialog::Accepted && awaitingReply) {
        awaitingReply = false;
        ui->sql_btn_Connect->setEnabled(true);
        settingsManager->setOffline();
    }
}

// The login has an outcome other than a refused password: the dialog, when
// one is open, closes.
void w_DataViewContainer::closeLoginDialog()
{
    if (loginDialog)
        loginDialog->accept();
}

void w_DataViewContainer::on_btn_LogOut_clicked()
{
    logOut();
}

void w_DataViewContainer::handle_loginOkPressed()
{
    if (!loginFrame)
        return;
    if (!api->isAvailable()) {
        emit writeLog(ViewsApiRequest::notConfiguredText(), 1);
        closeLoginDialog();
        const QPointer<w_DataViewContainer> alive(this);
        prompt::warning(this, loginErrorTitle, ViewsApiRequest::notConfiguredText());
        // A view that emptied its lists to log in again gets them back.
        if (alive)
            settingsManager->setOffline();
        return;
    }
    awaitingReply = true;
    ui->sql_btn_Connect->setEnabled(false);
    api->setCredentials(loginFrame->getUsername(), loginFrame->getPassword());
    // The store is told first: its state must not end as "logging in" after
    // an answer that came before it.
    settingsManager->setLoggingIn();
    api->getInstruments();
    if (waterView)
        waterView->setProgressBusy(true, true);
}

void w_DataViewContainer::handle_apiReadyRead(QByteArray data)
{
    if (!awaitingReply)
        return;
    awaitingReply = false;
    ui->sql_btn_Connect->setEnabled(true);
    QJsonObject account;
    if (!readAcceptedReply(data, &account)) {
        emit writeLog(QStringLiteral("Cloud login refused"), 1);
        showLoginError();
        return;
    }
    closeLoginDialog();
    // Only the outcome is logged: the reply holds the account's ids and hub
    // keys.
    emit writeLog(QStringLiteral("Cloud login accepted"), 0);
    const QString setId = account.value(QStringLiteral("set_id")).toString();
    const QString userId = account.value(QStringLiteral("user_id")).toString();
    const int adminLevel = account.value(QStringLiteral("admin_level")).toString().toInt();
    // The database is reached off this thread; the login goes on when it
    // answered.
    QString error;
    if (!import->startSqlConnect(userId, setId, adminLevel, &error)) {
        databaseNotReached(error, false);
        return;
    }
    accountHubs = account.value(QStringLiteral("hubs")).toArray();
    ui->sql_btn_Connect->setEnabled(false);
}

void w_DataViewContainer::handle_sqlConnectChecked(bool connected, QString error, bool serverNameRefused)
{
    ui->sql_btn_Connect->setEnabled(true);
    const QJsonArray hubs = accountHubs;
    accountHubs = QJsonArray();
    if (!connected) {
        databaseNotReached(error, serverNameRefused);
        return;
    }
    addCloudTables(hubs);
    settingsManager->setApi(api);
    settingsManager->setLoggedIn(import->getAdminLevel(), import->getUserId());
    if (waterView) {
        waterView->updateSqlInstruments();
        waterView->setProgressBusy(false, false);
    }
    completeSqlLogin();
}

void w_DataViewContainer::databaseNotReached(const QString& error, bool serverNameRefused)
{
    const QString reason = QStringLiteral("Cloud database not reached: %1").arg(error);
    emit writeLog(reason, 1);
    // The prompts below do not tell why, which matters when the server's
    // certificate is refused.
    qWarning().noquote() << reason;
    if (!TevSqlAccount::fromSettings().isConfigured()) {
        const QPointer<w_DataViewContainer> alive(this);
        prompt::warning(this, loginErrorTitle, error);
        if (!alive)
            return;
    }
    offerCachedData(serverNameRefused);
}

void w_DataViewContainer::addCloudTables(const QJsonArray& hubList)
{
    QList<VoraHub> hubs;
    for (const QJsonValue& hub : hubList) {
        const QJsonObject object = hub.toObject();
        if (!object.isEmpty())
            hubs.append(VoraHub::fromJson(object));
    }
    const QString userId = import->getUserId();
    for (const VoraHub& hub : qAsConst(hubs)) {
        for (const VoraTable& table : hub.tables) {
            TevSql* data = import->addSqlTable(table.tableName, table.serial, QStringLiteral("hub_%1").arg(hub.key));
            data->setColumns(table.name, table.comment, table.minDate, table.maxDate, table.columns);
            if (data->viewSettings())
                continue;
            auto* settings = new TevSingleViewSettings(data->getKey(), settingsManager, data);
            data->setViewSettings(settings);
            if (userId != QLatin1String("-1")) {
                settings->identity().setName(userId);
                settings->markWriteRequired();
                settings->save();
            }
        }
    }
}

void w_DataViewContainer::completeSqlLogin()
{
    QString account = import->getUserId();
    loginFrame->storeCredentials(account);
    if (!CachedLoginCheck::remember(loginFrame->getUsername(), loginFrame->getPassword(), account))
        emit writeLog(QStringLiteral("The login could not be recorded for offline use"), 1);
    import->setCachedUserId(QString());
    import->setCachedUserName(QString());
    applyLoginButtons();
    emit setStatusBarVisible(true);
}

// The dialog stays open with the user name, for the password to be typed
// again.
void w_DataViewContainer::showLoginError()
{
    const QPointer<w_DataViewContainer> alive(this);
    prompt::warning(this, loginErrorTitle, QStringLiteral("Username and/or password incorrect. Please try again."));
    if (!alive)
        return;
    settingsManager->setOffline();
    if (loginDialog)
        loginFrame->retypePassword();
    if (waterView)
        waterView->setProgressBusy(false, false);
}

void w_DataViewContainer::handle_apiNetworkError()
{
    if (!awaitingReply)
        return;
    awaitingReply = false;
    ui->sql_btn_Connect->setEnabled(true);
    emit writeLog(QStringLiteral("Cloud login: the views service could not be reached"), 1);
    closeLoginDialog();
    offerCachedData();
}

void w_DataViewContainer::offerCachedData(bool serverNameRefused)
{
    const QString userName = loginFrame->getUsername();
    const QString account = CachedLoginCheck::verifiedAccount(userName, loginFrame->getPassword());
    QString stored = account;
    loginFrame->storeCredentials(stored, !account.isEmpty());
    const QPointer<w_DataViewContainer> alive(this);
    // A server that shows a certificate for another name may be another
    // machine in its place: the user is told so rather than to check the
    // internet.
    const QString nameMismatch
        = QStringLiteral("the name of the cloud database server (%1) did not match the name on its certificate.")
              .arg(TevSqlAccount::fromSettings().host);
    if (!account.isEmpty()) {
        const QMessageBox::StandardButton answer = Prompt::current()->message(
            this, QMessageBox::Warning, loginErrorTitle,
            serverNameRefused ? QStringLiteral("You could not be logged in: %1 Would you like to view cached data "
                                               "for this account?")
                                    .arg(nameMismatch)
                              : QStringLiteral("The cloud could not be reached at this time. Would you like to view "
                                               "cached data for this account?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (!alive)
            return;
        if (answer == QMessageBox::Yes) {
            import->setCachedUserName(userName);
            import->setCachedUserId(account);
            if (waterView)
                waterView->setCachedAccount(userName, account);
            if (view)
                view->resetCloudData();
            settingsManager->setOffline();
            emit setStatusBarVisible(true);
            return;
        }
    } else {
        prompt::warning(this, loginErrorTitle,
                        serverNameRefused
                            ? QStringLiteral("You could not be logged in: %1 If problem persists, please contact "
                                             "Tevrand.")
                                  .arg(nameMismatch)
                            : QStringLiteral("You could not be logged in at this time. Please check your internet "
                                             "and try again. If problem persists, please contact Tevrand."));
        if (!alive)
            return;
    }
    settingsManager->setOffline();
    if (waterView) {
        waterView->setProgressBusy(false, false);
        waterView->setConfigurationPage(true);
    }
}

void w_DataViewContainer::logOut()
{
    import->setCachedUserId(QString());
    import->setCachedUserName(QString());
    if (view)
        view->resetCloudData();
    else if (waterView)
        waterView->logout();
    else
        import->closeSqlConnection();
    // The store no longer speaks for the account that left.
    settingsManager->setOffline();
    if (loginFrame)
        loginFrame->setBusy(false);
    applyLoginButtons();
}

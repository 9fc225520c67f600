/*
 * Builds and drives the logged-in account area. The constructor wires the shared client's replies,
 * two table models and the Account-page fields. handle_replied takes every GetAccount reply plus
 * replies to the page's own password, e-mail and API-key requests. It fills VoraObject from an
 * account body and redraws labels and tables from it. Hub and user dialogs are shown with show()
 * and, when accepted, call requestAccount, which locks the page stack until the next account reply
 * arrives. Selections are row indices into the models and are reset with each reload.
 */
#include "vorahomepage.h"

#include "Helper/prompt.h"
#include "ui_vorahomepage.h"
#include "vora/voraconfirmrequest.h"
#include "vora/voraedithub.h"
#include "vora/voraedituser.h"
#include "vora/voramenu.h"
#include "vora/voraobject.h"
#include "vora/vorareply.h"
#include "vora/voratablemodels.h"

#include <QHeaderView>
#include <QLocale>
#include <QPointer>

namespace {

// "There are no ...", "There is one ...", "There are N ...".
QString countText(int count, const QString& none, const QString& one, const QString& many)
{
    // For example, count 3 with "There are %1 hubs set to this account." gives "There are 3 hubs
    // set to this account."; count 1 uses the one text as it stands.
    if (count == 0)
        return none;
    return count == 1 ? one : many.arg(count);
}

} // namespace

VoraHomePage::VoraHomePage(VoraApiRequest* api, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::VoraHomePage)
    , api(api)
{
    ui->setupUi(this);
    ui->btn_RemoveHub->setEnabled(false);
    ui->btn_RemoveUser->setEnabled(false);
    // The stack stays disabled until the first account reply, which may be the one a login brings,
    // since accountPending starts true.
    ui->stackedWidget->setEnabled(false);
    connect(api, &VoraApiRequest::replied, this, &VoraHomePage::handle_replied);
    account = new VoraObject(this);
    setStyleSheet(QStringLiteral("background-color: %1;").arg(QStringLiteral("rgb(255, 255, 255)")));
    hubModel = new HubTableModel(this);
    ui->tableView_hubs->setModel(hubModel);
    setupTableView(ui->tableView_hubs);
    connect(ui->tableView_hubs, &QTableView::doubleClicked, this, &VoraHomePage::handle_hubTableDoubleClicked);
    userModel = new UserTableModel(this);
    ui->tableView_Users->setModel(userModel);
    setupTableView(ui->tableView_Users);
    for (QLineEdit* edit : {ui->txt_AccountOldPassword, ui->txt_AccountPassword, ui->txt_AccountConfirmPassword,
                            ui->txt_AccountEmail, ui->txt_AccountConfirmEmail})
        connect(edit, &QLineEdit::textChanged, this, &VoraHomePage::checkAccountEditUpdateButtons);
    ui->stackedWidget->setCurrentWidget(ui->page_Home);
    // Runs the button rule once so both update buttons start disabled while the fields are empty.
    checkAccountEditUpdateButtons(QString());
}

VoraHomePage::~VoraHomePage()
{
    delete ui;
}

void VoraHomePage::setupTableView(QTableView* table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->setStyleSheet(
        QStringLiteral("QTableView::item {  border-width: 0px 0px 1px 0px;  border-style: solid;  border-color: %1;}"
                       "\n\nQTableView::item:selected {    background-color: %2;}QHeaderView::section {  "
                       "background-color: %3;  border-width: 0px 0px 1px 0px;  border-style: solid;  "
                       "border-color: %4;}")
            .arg(QStringLiteral("rgb(20, 20, 20)"), QStringLiteral("rgb(200, 200, 200)"),
                 QStringLiteral("rgb(220, 220, 220)"), QStringLiteral("rgb(20, 20, 20)")));
}

QWidget* VoraHomePage::pageWidget(int page) const
{
    switch (page) {
    case VORA_MENU_HOME: return ui->page_Home;
    case VORA_MENU_HUBS: return ui->page_Hub;
    case VORA_MENU_USERS: return ui->page_Users;
    case VORA_MENU_ACCOUNT: return ui->page_Account;
    default: return nullptr;
    }
}

void VoraHomePage::setVoraPage(int page)
{
    QWidget* widget = pageWidget(page);
    // A page taken out by removeVoraPage is no longer in the stack, so asking for it leaves the
    // current page shown.
    if (widget && ui->stackedWidget->indexOf(widget) >= 0)
        ui->stackedWidget->setCurrentWidget(widget);
}

void VoraHomePage::removeVoraPage(int page)
{
    if (QWidget* widget = pageWidget(page))
        ui->stackedWidget->removeWidget(widget);
}

// The returned number is not kept: handle_replied takes any GetAccount reply while accountPending
// is set.
void VoraHomePage::requestAccount()
{
    accountPending = true;
    ui->stackedWidget->setEnabled(false);
    api->getAccount();
}

void VoraHomePage::handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data)
{
    const bool accountReply = operation == VoraApiRequest::GetAccount;
    // The three fields hold 0 when nothing is awaited, so a reply numbered 0 must not count as one
    // of them.
    const bool ownRequest =
        request != 0 && (request == passwordRequest || request == emailRequest || request == apiKeyRequest);
    if (!accountReply && !ownRequest)
        return;
    // The stack is unlocked on any relevant reply, failed ones included, so a refusal does not
    // leave the page stuck.
    ui->stackedWidget->setEnabled(true);
    // If the body does not parse, accountPending stays set and a later account reply can still
    // fill the page.
    if (accountReply && accountPending && account->parseAccount(data)) {
        showAccount();
        accountPending = false;
    }
    if (isAwaitedReply(request, &passwordRequest))
        handlePasswordReply(data);
    else if (isAwaitedReply(request, &emailRequest))
        handleEmailReply(data);
    else if (isAwaitedReply(request, &apiKeyRequest))
        requestAccount(); // the new key is shown from the account fetched again
}

void VoraHomePage::showAccount()
{
    const bool admin = account->isAdmin();
    if (admin) {
        ui->lbl_NumUsers->setText(countText(
            account->subusers.size(), tr("There are no additional users configured for this account."),
            tr("There is one additional user configured for this account."),
            tr("There are %1 additional users set to this account.")));
    } else {
        // For a non-administrator the Users page leaves the stack for good, and the signal lets
        // the menu hide its entry; administrators get the signal with true.
        removeVoraPage(VORA_MENU_USERS);
        ui->lbl_AdminInfo->hide();
        ui->lbl_HubsAddInstruction->hide();
        ui->frame_UsersInfo->hide();
    }
    emit pageVisibleChanged(VORA_MENU_USERS, admin);
    const QDateTime lastLogin = account->getLastLogin();
    // A last login in the year 2000 is shown as the first access; otherwise the time is given in
    // the locale's long format followed by the time-zone abbreviation.
    if (lastLogin.date().year() == 2000)
        ui->lbl_AccessedTime->setText(tr("This is the first time this account has been accessed."));
    else
        ui->lbl_AccessedTime->setText(tr("Last access time was %1 (%2).")
                                          .arg(QLocale().toString(lastLogin, QLocale::LongFormat),
                                               lastLogin.toString(QStringLiteral("t"))));
    showEmail();
    ui->lbl_NumHubs->setText(countText(account->hubs.size(), tr("There are no hubs set to this account."),
                                       tr("There is one hub set to this account."),
                                       tr("There are %1 hubs set to this account.")));
    ui->txt_AccountUsername->setText(account->getUsername());
    const bool dataApi = account->hasDataApiAccess();
    ui->lbl_apiAccess->setVisible(!dataApi);
    ui->lbl_ApiKey->setVisible(dataApi);
    ui->txt_ApiKey->setVisible(dataApi);
    ui->btn_GenerateApi->setVisible(dataApi);
    // Without data-API access the key field is cleared, so on_btn_GenerateApi_clicked would then
    // skip its confirmation.
    ui->txt_ApiKey->setText(dataApi ? account->getAccId() : QString());
    refreshTables();
}

void VoraHomePage::showEmail()
{
    const QString email = account->getEmail();
    if (email.isEmpty())
        ui->lbl_Email->setText(
            tr("There is no email registered to this account. Please register your email in the Account tab."));
    else
        ui->lbl_Email->setText(tr("This account is registered with %1.").arg(email));
    ui->txt_CurrentEmail->setText(email);
}

void VoraHomePage::refreshTables()
{
    // Reloading replaces the rows the selection indices point to, so both indices and both remove
    // buttons are reset.
    ui->btn_RemoveHub->setEnabled(false);
    ui->btn_RemoveUser->setEnabled(false);
    hubModel->setHubs(account->getHubs());
    userModel->setUsers(account->getSubusers());
    ui->tableView_hubs->clearSelection();
    ui->tableView_Users->clearSelection();
    selectedHub = -1;
    selectedUser = -1;
}

void VoraHomePage::handlePasswordReply(const QByteArray& data)
{
    const VoraReply reply = VoraReply::read(data);
    // A server error ends here with no message from this method; a refusal shows the service's own
    // text.
    if (reply.kind == VoraReply::ServerError)
        return;
    if (reply.kind == VoraReply::Refused) {
        prompt::warning(this, QStringLiteral("Password error"), reply.message);
        return;
    }
    // Every later request proves the account with the new password.
    api->setCredentials(api->getUsername(), ui->txt_AccountPassword->text());
    // The fields are cleared only after success, so a refused change keeps what the user typed.
    ui->txt_AccountOldPassword->clear();
    ui->txt_AccountPassword->clear();
    ui->txt_AccountConfirmPassword->clear();
    ui->btn_UpdatePassword->setEnabled(false);
    prompt::information(this, QStringLiteral("Password changed"), QStringLiteral("Your password was successfully changed."));
}

void VoraHomePage::handleEmailReply(const QByteArray& data)
{
    const VoraReply reply = VoraReply::read(data);
    if (reply.kind == VoraReply::ServerError)
        return;
    if (reply.kind == VoraReply::Refused) {
        prompt::warning(this, QStringLiteral("Email error"), reply.message);
        return;
    }
    // The stored e-mail is updated locally from the field instead of fetching the account again.
    account->setEmail(ui->txt_AccountEmail->text());
    ui->txt_AccountEmail->clear();
    ui->txt_AccountConfirmEmail->clear();
    ui->btn_UpdateEmail->setEnabled(false);
    showEmail();
    prompt::information(this, QStringLiteral("Email changed"), QStringLiteral("Your email was successfully changed."));
}

void VoraHomePage::checkAccountEditUpdateButtons(const QString&)
{
    // Only emptiness is checked here; matching and format are checked when the buttons are
    // clicked.
    ui->btn_UpdatePassword->setEnabled(!ui->txt_AccountConfirmPassword->text().isEmpty()
                                       && !ui->txt_AccountOldPassword->text().isEmpty()
                                       && !ui->txt_AccountPassword->text().isEmpty());
    ui->btn_UpdateEmail->setEnabled(!ui->txt_AccountEmail->text().isEmpty()
                                    && !ui->txt_AccountConfirmEmail->text().isEmpty());
}

void VoraHomePage::selectHub(const QModelIndex& index)
{
    // A row for which rowAt gives nothing counts as no selection (-1).
    selectedHub = hubModel->rowAt(index.row()) ? index.row() : -1;
    // Only administrators can get the remove-hub button enabled.
    if (account->isAdmin())
        ui->btn_RemoveHub->setEnabled(selectedHub >= 0);
    ui->frame_HubInfo->setEnabled(true);
}

void VoraHomePage::on_tableView_hubs_clicked(const QModelIndex& index)
{
    selectHub(index);
}

void VoraHomePage::on_tableView_hubs_activated(const QModelIndex& index)
{
    selectHub(index);
}

void VoraHomePage::selectUser(const QModelIndex& index)
{
    selectedUser = userModel->rowAt(index.row()) ? index.row() : -1;
    // Unlike hubs, the remove-user button does not check isAdmin, since the Users page is kept in
    // the stack only for administrators.
    ui->btn_RemoveUser->setEnabled(selectedUser >= 0);
    ui->frame_UserInfo->setEnabled(true);
}

void VoraHomePage::on_tableView_Users_clicked(const QModelIndex& index)
{
    selectUser(index);
}

void VoraHomePage::on_tableView_Users_activated(const QModelIndex& index)
{
    selectUser(index);
}

void VoraHomePage::openDialog(QDialog* dialog)
{
    // Once the dialog closes accepted, the account is fetched again so tables and counts show the
    // change.
    connect(dialog, &QDialog::accepted, this, &VoraHomePage::requestAccount);
    dialog->show();
}

void VoraHomePage::handle_hubTableDoubleClicked(const QModelIndex& index)
{
    // The double-clicked row becomes the selection even when the user is not an administrator and
    // no dialog opens.
    selectedHub = hubModel->rowAt(index.row()) ? index.row() : -1;
    const VoraHub* hub = hubModel->rowAt(selectedHub);
    if (!account->isAdmin() || !hub)
        return;
    openDialog(new VoraEditHub(api, hub->serial, hub->key, hub->timezone, this));
}

void VoraHomePage::on_btn_AddHub_clicked()
{
    openDialog(new VoraEditHub(api, this));
}

void VoraHomePage::on_btn_RemoveHub_clicked()
{
    // Nothing opens unless rowAt gives a hub for selectedHub.
    if (const VoraHub* hub = hubModel->rowAt(selectedHub))
        openDialog(new VoraConfirmRequest(hub->serial, VoraConfirmRequest::Hub, api, this));
}

void VoraHomePage::on_btn_AddUser_clicked()
{
    openDialog(new VoraEditUser(api, this));
}

void VoraHomePage::on_btn_RemoveUser_clicked()
{
    if (const VoraUser* user = userModel->rowAt(selectedUser))
        openDialog(new VoraConfirmRequest(user->username, VoraConfirmRequest::User, api, this));
}

void VoraHomePage::on_btn_UpdatePassword_clicked()
{
    QString message;
    // Only the new password and its confirmation are checked; the current one just has to be
    // non-empty for the button to be on.
    if (!IsValidPassword(ui->txt_AccountPassword->text(), ui->txt_AccountConfirmPassword->text(), message)) {
        prompt::warning(this, QStringLiteral("Invalid Password"), message);
        return;
    }
    // The typed current password proves this change only: a mistyped one
    // must not replace the credentials the window works with.
    passwordRequest = api->updatePassword(ui->txt_AccountPassword->text(), ui->txt_AccountOldPassword->text());
    // The stack stays locked until handle_replied sees the reply to passwordRequest.
    ui->stackedWidget->setEnabled(false);
}

void VoraHomePage::on_btn_UpdateEmail_clicked()
{
    // Matching is checked before format, so two different invalid addresses report the mismatch.
    if (ui->txt_AccountEmail->text() != ui->txt_AccountConfirmEmail->text()) {
        prompt::warning(this, QStringLiteral("Email Error"),
                        QStringLiteral("Emails must match; account information was not updated."));
        return;
    }
    if (!IsValidEmailAddress(ui->txt_AccountEmail->text())) {
        prompt::warning(this, QStringLiteral("Invalid Email"),
                        QStringLiteral("Email must be in the correct format; account information was not updated."));
        return;
    }
    emailRequest = api->updateEmail(ui->txt_AccountEmail->text());
    ui->stackedWidget->setEnabled(false);
}

void VoraHomePage::on_btn_GenerateApi_clicked()
{
    // A confirmation is asked only when a key is already shown; No is the default answer.
    if (!ui->txt_ApiKey->text().isEmpty()) {
        // The prompt runs its own event loop, during which this page may be destroyed; the guard
        // stops the method from touching it afterwards.
        const QPointer<VoraHomePage> alive(this);
        const QMessageBox::StandardButton answer = Prompt::current()->message(
            this, QMessageBox::Warning, QStringLiteral("Regenerate API Key"),
            QStringLiteral("This will reset your API key, and all calls to the API will have to be rewritten using "
                           "the new key. All calls with the current key will no longer work.\r\nDo you wish to "
                           "proceed?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (!alive || answer != QMessageBox::Yes)
            return;
    }
    // The reply to this request triggers a fresh account fetch, which shows the new key.
    apiKeyRequest = api->generateApiKey();
    ui->stackedWidget->setEnabled(false);
}

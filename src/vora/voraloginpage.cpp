/*
 * Drives the login screen's form: a typed or given name and password become the request object's
 * credentials, and fetching the account tests them. The request object's replied and failed
 * signals reach every listener, so the page acts only on the reply whose id it stored in
 * loginRequest. A reply carrying the account emits loginStateChanged(true). Any other answer warns
 * and resets the form, except a body that is not JSON, which only resets it.
 */
#include "voraloginpage.h"

#include "DataView/Widgets/w_loginframe.h"
#include "Helper/prompt.h"
#include "ui_voraloginpage.h"
#include "vora/vorareply.h"
#include "vora/voraresetpassword.h"

#include <QAction>
#include <QPointer>

VoraLoginPage::VoraLoginPage(VoraApiRequest* api, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::VoraLoginPage)
    , api(api)
{
    ui->setupUi(this);
    loginFrame = new w_loginFrame(this);
    loginFrame->setLogoVisible(true);
    loginFrame->setCancelVisible(false);
    ui->layoutLogin->addWidget(loginFrame);

    // Both actions are children of the form and are deleted with it.
    auto* registerHub = new QAction(tr("Register hub"), loginFrame);
    registerHub->setObjectName(QStringLiteral("actionRegisterHub"));
    connect(registerHub, &QAction::triggered, this, &VoraLoginPage::registerHubTriggered);
    loginFrame->addSettingsAction(registerHub);
    auto* reset = new QAction(tr("Reset password"), loginFrame);
    reset->setObjectName(QStringLiteral("actionResetPassword"));
    connect(reset, &QAction::triggered, this, &VoraLoginPage::handle_resetPassword);
    loginFrame->addSettingsAction(reset);

    loginFrame->resetAndShow();
    connect(loginFrame, &w_loginFrame::okPressed, this, &VoraLoginPage::handle_loginOkPressed);
    connect(api, &VoraApiRequest::replied, this, &VoraLoginPage::handle_replied);
    connect(api, &VoraApiRequest::failed, this, &VoraLoginPage::handle_failed);

    ui->lbl_NotConfigured->setText(VoraApiRequest::notConfiguredText());
    // The note is shown only while the request object reports no service available.
    ui->lbl_NotConfigured->setVisible(!api->isAvailable());
}

VoraLoginPage::~VoraLoginPage()
{
    delete ui;
}

void VoraLoginPage::handle_loginOkPressed()
{
    sendLogin();
}

void VoraLoginPage::loginWith(QString username, QString password)
{
    // Each empty argument leaves that field of the form as it is, so loginWith("", "") resends
    // what the form already holds.
    if (!username.isEmpty())
        loginFrame->setUsername(username);
    if (!password.isEmpty())
        loginFrame->setPassword(password);
    sendLogin();
}

void VoraLoginPage::sendLogin()
{
    // The credentials are set before getAccount sends them. The returned id replaces any earlier
    // awaited one, so a reply to an older login is then ignored.
    api->setCredentials(loginFrame->getUsername(), loginFrame->getPassword());
    loginRequest = api->getAccount();
}

void VoraLoginPage::handle_replied(int request, VoraApiRequest::Operation, const QByteArray& data)
{
    if (!isAwaitedReply(request, &loginRequest))
        return;
    const VoraReply reply = VoraReply::read(data);
    // A body that is not JSON only resets the form, with no warning.
    if (!reply.json) {
        loginFrame->resetAndShow();
        return;
    }
    // A success that is not the account is no login either: the form must
    // not stay busy waiting for one.
    if (reply.kind != VoraReply::Succeeded || reply.message != QLatin1String("ACCOUNT")) {
        // loginFailed shows a warning; if the page is deleted while it runs, alive becomes null
        // and the form is left alone.
        const QPointer<VoraLoginPage> alive(this);
        loginFailed();
        if (alive)
            loginFrame->resetAndShow();
        return;
    }
    QString account;
    loginFrame->storeCredentials(account);
    loginFrame->resetAndShow();
    emit loginStateChanged(true);
}

void VoraLoginPage::handle_failed(int request)
{
    // Network failures count as failed logins and are filtered by request id in the same way.
    if (!isAwaitedReply(request, &loginRequest))
        return;
    const QPointer<VoraLoginPage> alive(this);
    loginFailed();
    if (alive)
        loginFrame->resetAndShow();
}

void VoraLoginPage::loginFailed()
{
    // With no service available, the warning explains the missing setup instead of blaming the
    // credentials.
    const QString text = api->isAvailable()
                             ? QStringLiteral("The login credentials did not work. Please check your connection and "
                                              "try again, or create a new account from the menu in the bottom right.")
                             : VoraApiRequest::notConfiguredText();
    prompt::warning(this, QStringLiteral("Login failed"), text);
}

void VoraLoginPage::handle_resetPassword()
{
    auto* dialog = new VoraResetPassword(api, this);
    prompt::exec(dialog);
}

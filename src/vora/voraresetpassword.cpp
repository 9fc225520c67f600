/*
 * Sends a password reset for the typed user name and e-mail and waits for the reply carrying the
 * stored request id. Success informs the user and accepts the dialog; anything else warns and lets
 * the user try again.
 */
#include "voraresetpassword.h"

#include "Helper/prompt.h"
#include "ui_voraresetpassword.h"
#include "vora/vorareply.h"

#include <QPointer>

VoraResetPassword::VoraResetPassword(VoraApiRequest* api, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::VoraResetPassword)
    , api(api)
{
    ui->setupUi(this);
    setWindowTitle(tr("Reset password"));
    connect(api, &VoraApiRequest::replied, this, &VoraResetPassword::handle_replied);
}

VoraResetPassword::~VoraResetPassword()
{
    delete ui;
}

void VoraResetPassword::on_btn_OK_clicked()
{
    resetRequest = api->resetPassword(ui->txt_Username->text(), ui->txt_Email->text());
    // OK stays disabled until the reply arrives, so a second click cannot replace the awaited id.
    ui->btn_OK->setEnabled(false);
}

void VoraResetPassword::on_btn_Cancel_clicked()
{
    reject();
}

void VoraResetPassword::handle_replied(int request, VoraApiRequest::Operation, const QByteArray& data)
{
    if (!isAwaitedReply(request, &resetRequest))
        return;
    // If the dialog is deleted while a prompt is shown, alive becomes null and the dialog is not
    // touched afterwards.
    const QPointer<VoraResetPassword> alive(this);
    if (VoraReply::read(data).kind == VoraReply::Succeeded) {
        prompt::information(this, QStringLiteral("Password reset"),
                            QStringLiteral("The password was successfully reset. Please check your email."));
        if (alive)
            accept();
        return;
    }
    // A refusal and a server error get the same fixed text; the service's own message is not
    // shown.
    showResetFailed();
    if (alive)
        ui->btn_OK->setEnabled(true);
}

void VoraResetPassword::showResetFailed()
{
    prompt::warning(this, QStringLiteral("Password reset failed"),
                    QStringLiteral("The username or email was not found, or they did not match. Please check and "
                                   "try again, or contact Tevrand to get your password reset."));
}

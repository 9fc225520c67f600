/*
 * Drives the removal confirmation: the message is worded from the kind and name, and Ok follows
 * both fields. Accepting sends removeHub or removeUser with the typed pair, keeps the number in
 * removalRequest and locks the inputs. The matching reply goes to finishDialogRequest, which is
 * handed the failure title and a way to unlock the inputs again.
 */
#include "voraconfirmrequest.h"

#include "Helper/prompt.h"
#include "ui_voraconfirmrequest.h"
#include "vora/vorareply.h"

#include <QPushButton>

VoraConfirmRequest::VoraConfirmRequest(const QString& name, int kind, VoraApiRequest* api, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::VoraConfirmRequest)
    , api(api)
    , kind(kind)
    , name(name)
{
    ui->setupUi(this);
    // A kind other than Hub or User gets an empty message, and accepting such a dialog sends
    // nothing.
    if (kind == Hub) {
        setWindowTitle(tr("Remove Hub"));
        ui->lblMessage->setText(QStringLiteral("Removing Hub ") + name
                                + QStringLiteral(" will revoke access to any data from the Hub and its affiliated "
                                                 "instruments.\r\nPlease re-enter your username and password to "
                                                 "confirm its removal"));
    } else if (kind == User) {
        setWindowTitle(tr("Remove User"));
        ui->lblMessage->setText(QStringLiteral("Removing user ") + name
                                + QStringLiteral(" will revoke access to any Hubs and Instruments affiliated with "
                                                 "this account.\r\nPlease re-enter your username and password to "
                                                 "confirm removal."));
    } else {
        ui->lblMessage->clear();
    }
    // Ok starts disabled; handle_textChanged enables it only while both the user name and the
    // password hold text.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(ui->txtPassword, &QLineEdit::textChanged, this, &VoraConfirmRequest::handle_textChanged);
    connect(ui->txtUsername, &QLineEdit::textChanged, this, &VoraConfirmRequest::handle_textChanged);
    // The client is shared by the whole window, so this slot also sees replies to other requests
    // and must filter them out.
    connect(api, &VoraApiRequest::replied, this, &VoraConfirmRequest::handle_replied);
}

VoraConfirmRequest::~VoraConfirmRequest()
{
    delete ui;
}

void VoraConfirmRequest::handle_textChanged(const QString&)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(!ui->txtPassword->text().isEmpty() && !ui->txtUsername->text().isEmpty());
}

void VoraConfirmRequest::on_buttonBox_accepted()
{
    const QString user = ui->txtUsername->text();
    const QString password = ui->txtPassword->text();
    // The typed pair proves this removal alone, so a mistyped password does not replace the stored
    // credentials.
    if (kind == Hub)
        removalRequest = api->removeHub(name, user, password);
    else if (kind == User)
        removalRequest = api->removeUser(name, user, password);
    else
        return;
    // Locking the inputs keeps a second removal from being sent while this one is awaited.
    setInputsEnabled(false);
}

void VoraConfirmRequest::on_buttonBox_rejected()
{
    reject();
}

void VoraConfirmRequest::handle_replied(int request, VoraApiRequest::Operation, const QByteArray& data)
{
    // Skips every reply that isAwaitedReply does not match to removalRequest.
    if (!isAwaitedReply(request, &removalRequest))
        return;
    finishDialogRequest(this, data, failureTitle(), [this](bool enabled) { setInputsEnabled(enabled); });
}

QString VoraConfirmRequest::failureTitle() const
{
    return kind == Hub ? QStringLiteral("Hub was not removed") : QStringLiteral("User was not removed");
}

void VoraConfirmRequest::setInputsEnabled(bool enabled)
{
    ui->txtUsername->setEnabled(enabled);
    ui->txtPassword->setEnabled(enabled);
    ui->buttonBox->setEnabled(enabled);
    // Enabling the box again re-applies the both-fields rule to Ok.
    if (enabled)
        handle_textChanged(QString());
}

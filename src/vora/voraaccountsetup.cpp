/*
 * Drives the new-account form. OK is enabled only while all seven text fields hold something, and
 * pressing it checks the entries in a fixed order before one registration request is sent through
 * the VoraApiRequest it was given. The request number is kept in createRequest so that
 * handle_replied acts only on that answer among all replies of the API object. On success the user
 * name and password typed in the form go out with accountCreated and the form stays locked. On a
 * refusal or failure a message is shown and the form is unlocked for another try.
 */
#include "voraaccountsetup.h"

#include "ui_voraaccountsetup.h"
#include "vora/vorareply.h"
#include "vora/voratimezones.h"

VoraAccountSetup::VoraAccountSetup(VoraApiRequest* api, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::VoraAccountSetup)
    , api(api)
{
    ui->setupUi(this);
    // Every reply of this API object reaches handle_replied, which filters by request number.
    connect(api, &VoraApiRequest::replied, this, &VoraAccountSetup::handle_replied);
    connect(ui->btn_Back, &QPushButton::clicked, this, &VoraAccountSetup::cancel);
    // OK starts disabled; anyTextChanged enables it once every listed field has text.
    ui->btn_OK->setEnabled(false);
    fillTimezoneList();
    ui->cbox_Timezone->setToolTip(tr("Leave timezone blank if you want to use default timezone settings."));
    // These seven fields match the list in anyTextChanged, so a field added to one list belongs in
    // the other too.
    for (QLineEdit* edit : {ui->txt_Username, ui->txt_Email, ui->txt_EmailConfirm, ui->txt_Password,
                            ui->txt_PasswordConfirm, ui->txt_HubSerial, ui->txt_HubKey}) {
        connect(edit, &QLineEdit::textChanged, this, &VoraAccountSetup::anyTextChanged);
        // Enter in any field acts as OK, but only while OK is enabled.
        connect(edit, &QLineEdit::returnPressed, this, &VoraAccountSetup::returnPressed);
    }
}

VoraAccountSetup::~VoraAccountSetup()
{
    delete ui;
}

void VoraAccountSetup::fillTimezoneList()
{
    fillTimezoneBox(ui->cbox_Timezone);
}

void VoraAccountSetup::anyTextChanged(const QString&)
{
    // A single empty field, such as the password confirmation, keeps OK disabled.
    bool filled = true;
    for (const QLineEdit* edit : {ui->txt_Username, ui->txt_Email, ui->txt_EmailConfirm, ui->txt_Password,
                                  ui->txt_PasswordConfirm, ui->txt_HubSerial, ui->txt_HubKey})
        filled = filled && !edit->text().isEmpty();
    ui->btn_OK->setEnabled(filled);
}

void VoraAccountSetup::returnPressed()
{
    if (ui->btn_OK->isEnabled())
        on_btn_OK_clicked();
}

QString VoraAccountSetup::checkEntries()
{
    // The checks stop at the first complaint, so a mismatched confirmation is reported before a
    // badly formed address.
    if (ui->txt_Email->text() != ui->txt_EmailConfirm->text())
        return QStringLiteral("The given emails do not match.");
    if (!IsValidEmailAddress(ui->txt_Email->text()))
        return QStringLiteral("Email must be in the valid format.");
    QString message;
    if (!IsValidPassword(ui->txt_Password->text(), ui->txt_PasswordConfirm->text(), message))
        return message;
    // The new account's name and password go only in the authorization of
    // the request.
    api->setCredentials(ui->txt_Username->text(), ui->txt_Password->text());
    // Lengths are counted before upper-casing, so a seven-character serial is refused here
    // whatever its case.
    if (ui->txt_HubSerial->text().size() != 8)
        return QStringLiteral("Hub serial number must be 8 characters long.");
    if (ui->txt_HubKey->text().size() != 8)
        return QStringLiteral("Hub key must be 8 characters long");
    return QString();
}

void VoraAccountSetup::on_btn_OK_clicked()
{
    const QString complaint = checkEntries();
    if (!complaint.isEmpty()) {
        ui->lbl_ErrorMessage->setText(complaint);
        return;
    }
    setEditable(false);
    ui->lbl_ErrorMessage->clear();
    // The hub serial and key are sent in upper case.
    ui->txt_HubKey->setText(ui->txt_HubKey->text().toUpper());
    ui->txt_HubSerial->setText(ui->txt_HubSerial->text().toUpper());
    createRequest = api->createAccount(ui->txt_HubSerial->text(), ui->txt_HubKey->text(), ui->txt_Email->text(),
                                       ui->cbox_Timezone->currentText());
}

void VoraAccountSetup::handle_replied(int request, VoraApiRequest::Operation, const QByteArray& data)
{
    // Replies to other requests of the API are ignored.
    if (!isAwaitedReply(request, &createRequest))
        return;
    const VoraReply reply = VoraReply::read(data);
    if (reply.kind == VoraReply::Succeeded) {
        // The credentials are read from the fields, which were locked while the request ran, and
        // the form stays locked after success.
        emit accountCreated(ui->txt_Username->text(), ui->txt_Password->text());
        return;
    }
    // A refusal shows the service's own message; anything else shows a generic server error, or
    // the not-configured text when the API has no service.
    if (reply.kind == VoraReply::Refused)
        ui->lbl_ErrorMessage->setText(reply.message);
    else
        ui->lbl_ErrorMessage->setText(api->isAvailable() ? QStringLiteral("Server error")
                                                         : VoraApiRequest::notConfiguredText());
    // The form is unlocked only after an attempt that did not succeed, so the user can correct the
    // entries and send again.
    setEditable(true);
}

void VoraAccountSetup::setEditable(bool editable)
{
    // The frame is disabled together with both buttons, so nothing can be edited or resent while a
    // request is pending.
    ui->btn_OK->setEnabled(editable);
    ui->btn_Back->setEnabled(editable);
    ui->frame->setEnabled(editable);
}

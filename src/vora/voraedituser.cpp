/*
 * Runs the add-user dialog. OK stays disabled until all four fields hold text; then the password
 * pair and the e-mail are checked before addUser is sent, with the request number kept in
 * addRequest and the controls locked. The matching reply goes to finishDialogRequest, which is
 * handed a way to unlock them.
 */
#include "voraedituser.h"

#include "Helper/prompt.h"
#include "ui_voraedituser.h"
#include "vora/vorareply.h"

VoraEditUser::VoraEditUser(VoraApiRequest* api, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::VoraEditUser)
    , api(api)
{
    ui->setupUi(this);
    setWindowTitle(tr("Add User"));
    for (QLineEdit* edit : {ui->txt_Username, ui->txt_Password, ui->txt_ConfirmPassword, ui->txt_Email})
        connect(edit, &QLineEdit::textChanged, this, &VoraEditUser::handle_checkButtons);
    connect(api, &VoraApiRequest::replied, this, &VoraEditUser::handle_replied);
    ui->btn_OK->setEnabled(false);
}

VoraEditUser::~VoraEditUser()
{
    delete ui;
}

void VoraEditUser::handle_checkButtons(const QString&)
{
    // Only emptiness is checked here; the rules for the contents are applied when OK is clicked.
    ui->btn_OK->setEnabled(!ui->txt_Username->text().isEmpty() && !ui->txt_Password->text().isEmpty()
                           && !ui->txt_ConfirmPassword->text().isEmpty() && !ui->txt_Email->text().isEmpty());
}

void VoraEditUser::on_btn_OK_clicked()
{
    QString message;
    // The password pair is checked before the e-mail: "abc12" typed twice fails on length, with
    // the reason IsValidPassword gives.
    if (!IsValidPassword(ui->txt_Password->text(), ui->txt_ConfirmPassword->text(), message)) {
        prompt::warning(this, QStringLiteral("Invalid Password"), message);
        return;
    }
    if (!IsValidEmailAddress(ui->txt_Email->text())) {
        prompt::warning(this, QStringLiteral("Invalid Email"), QStringLiteral("Email must be in the valid format."));
        return;
    }
    setControlsEnabled(false);
    // The username goes as typed, with no check beyond being non-empty.
    addRequest = api->addUser(ui->txt_Username->text(), ui->txt_Password->text(), ui->txt_Email->text());
}

void VoraEditUser::on_btn_Cancel_clicked()
{
    reject();
}

void VoraEditUser::handle_replied(int request, VoraApiRequest::Operation, const QByteArray& data)
{
    if (!isAwaitedReply(request, &addRequest))
        return;
    finishDialogRequest(this, data, QStringLiteral("User was not added"),
                        [this](bool enabled) { setControlsEnabled(enabled); });
}

void VoraEditUser::setControlsEnabled(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{ui->txt_Username, ui->txt_Password,
                                                            ui->txt_ConfirmPassword, ui->txt_Email, ui->btn_Cancel,
                                                            ui->btn_OK})
        control->setEnabled(enabled);
}

#ifndef TEV_VORA_VORARESETPASSWORD_H
#define TEV_VORA_VORARESETPASSWORD_H

#include "vora/voraapirequest.h"

#include <QDialog>

namespace Ui {
class VoraResetPassword;
}

// Asks the account service to mail a new password to the e-mail address
// registered with a user name.
class VoraResetPassword : public QDialog
{
    Q_OBJECT
public:
    VoraResetPassword(VoraApiRequest* api, QWidget* parent = nullptr);
    ~VoraResetPassword() override;

private slots:
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);

private:
    void showResetFailed();

    Ui::VoraResetPassword* ui;
    // The reset request awaited; 0 when none.
    int resetRequest = 0;
    VoraApiRequest* api;
};

#endif

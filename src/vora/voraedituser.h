#ifndef TEV_VORA_VORAEDITUSER_H
#define TEV_VORA_VORAEDITUSER_H

#include "vora/voraapirequest.h"

#include <QDialog>

namespace Ui {
class VoraEditUser;
}

// Adds a further user (user name, password, e-mail) to the account; closes
// accepted once the service took the user.
class VoraEditUser : public QDialog
{
    Q_OBJECT
public:
    VoraEditUser(VoraApiRequest* api, QWidget* parent = nullptr);
    ~VoraEditUser() override;

private slots:
    void handle_checkButtons(const QString& text);
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);

private:
    void setControlsEnabled(bool enabled);

    Ui::VoraEditUser* ui;
    VoraApiRequest* api;
    // The add request awaited; 0 when none.
    int addRequest = 0;
};

#endif

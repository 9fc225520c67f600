#ifndef TEV_VORA_VORALOGINPAGE_H
#define TEV_VORA_VORALOGINPAGE_H

#include "vora/voraapirequest.h"

#include <QFrame>

class w_loginFrame;

namespace Ui {
class VoraLoginPage;
}

// The first screen of the account window: the shared online-account login
// form, which checks the typed credentials by fetching the account. Its
// Settings menu leads to registration and to the password reset.
class VoraLoginPage : public QFrame
{
    Q_OBJECT
public:
    VoraLoginPage(VoraApiRequest* api, QWidget* parent = nullptr);
    ~VoraLoginPage() override;

    // Logs in with the given credentials (an empty one keeps what the form
    // holds), as after a registration.
    void loginWith(QString username, QString password);

signals:
    // Only ever true: the login succeeded.
    void loginStateChanged(bool loggedIn);
    void registerHubTriggered();

public slots:
    void handle_loginOkPressed();
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);
    void handle_failed(int request);
    void handle_resetPassword();

private:
    void sendLogin();
    void loginFailed();

    Ui::VoraLoginPage* ui;
    w_loginFrame* loginFrame;
    VoraApiRequest* api;
    // The login request awaited; 0 when none.
    int loginRequest = 0;
};

#endif

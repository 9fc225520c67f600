#ifndef TEV_VORA_VORAMAINWINDOW_H
#define TEV_VORA_VORAMAINWINDOW_H

#include "vora/voramenu.h"

#include <QMainWindow>

class VoraAccountSetup;
class VoraApiRequest;
class VoraHomePage;
class VoraLoginPage;
class VoraSidebarMenu;

namespace Ui {
class VoraMainWindow;
}

// The customer-account window: the login screen, the account screen (side
// menu and home page) and the registration screen, all sharing one request
// object of the account service. Logging out clears the credentials and
// closes the window, which is then deleted.
class VoraMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit VoraMainWindow(QWidget* parent = nullptr);
    ~VoraMainWindow() override;

    VoraApiRequest* apiRequest() const { return api; }

signals:
    void voraPageChanged(int page);

public slots:
    void handle_loginStateChanged(bool loginOk);
    void handle_registerHub();
    void handle_registerCancel();
    void handle_accountCreated(QString username, QString password);
    void setMenuClicked(int button);
    void handle_logout();
    void setPageVisible(int page, bool visible);

private slots:
    void on_btn_Home_clicked();
    void on_btn_Account_clicked();

private:
    Ui::VoraMainWindow* ui;
    VoraHomePage* homePage = nullptr;
    VoraLoginPage* loginPage = nullptr;
    VoraSidebarMenu* sideMenu = nullptr;
    VoraApiRequest* api = nullptr;
};

#endif

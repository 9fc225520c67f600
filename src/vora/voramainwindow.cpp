/*
 * Builds the account window around one request object that the login, home and registration pages
 * all share, and switches a stacked widget between the login, account and registration screens. A
 * successful login moves to the account screen. The form's Register hub action opens registration;
 * its cancel returns to login, and a created account is logged in through the login page. Page
 * changes from the side menu or the title buttons are broadcast through voraPageChanged to the
 * home page and the side menu. Logout clears the credentials and closes, and thereby deletes, the
 * window.
 */
#include "voramainwindow.h"

#include "Helper/prompt.h"
#include "Helper/windowgeometry.h"
#include "ui_voramainwindow.h"
#include "vora/voraaccountsetup.h"
#include "vora/voraapirequest.h"
#include "vora/vorahomepage.h"
#include "vora/voraloginpage.h"
#include "vora/vorasidebarmenu.h"

#include <QMenu>
#include <QPointer>

namespace {
// Indexes of the stacked widget's pages as passed to setCurrentIndex.
enum Screen { LoginScreen = 0, AccountScreen = 1, RegistrationScreen = 2 };
}

VoraMainWindow::VoraMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::VoraMainWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own, also when the device chooser is its parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("VORA"));
    // Created before the pages, since each of them takes it.
    api = new VoraApiRequest(this);

    loginPage = new VoraLoginPage(api, this);
    loginPage->show();
    ui->layout_Login->addStretch(1);
    ui->layout_Login->addWidget(loginPage);
    ui->layout_Login->addStretch(1);
    connect(loginPage, &VoraLoginPage::loginStateChanged, this, &VoraMainWindow::handle_loginStateChanged);
    connect(loginPage, &VoraLoginPage::registerHubTriggered, this, &VoraMainWindow::handle_registerHub);
    ui->stackedWidget->setCurrentIndex(LoginScreen);

    homePage = new VoraHomePage(api, this);
    // The account's pages and the registration scroll on a low screen.
    ui->frame_Main->layout()->addWidget(windowgeometry::scrollingPage(homePage));
    connect(this, &VoraMainWindow::voraPageChanged, homePage, &VoraHomePage::setVoraPage);
    connect(homePage, &VoraHomePage::pageVisibleChanged, this, &VoraMainWindow::setPageVisible);

    auto* registration = new VoraAccountSetup(api, this);
    connect(registration, &VoraAccountSetup::accountCreated, this, &VoraMainWindow::handle_accountCreated);
    connect(registration, &VoraAccountSetup::cancel, this, &VoraMainWindow::handle_registerCancel);
    ui->layoutRegister->addWidget(windowgeometry::scrollingPage(registration));

    sideMenu = new VoraSidebarMenu(this);
    ui->frame_Menu->layout()->addWidget(sideMenu);
    connect(sideMenu, &VoraSidebarMenu::buttonClicked, this, &VoraMainWindow::setMenuClicked);
    connect(this, &VoraMainWindow::voraPageChanged, sideMenu, &VoraSidebarMenu::setVoraPage);

    auto* accountMenu = new QMenu(ui->btn_Account);
    QAction* logout = accountMenu->addAction(QIcon(QStringLiteral(":/new/buttonIcons/Resources/icon_ShutDown_Red.png")),
                                             tr("Logout"));
    logout->setObjectName(QStringLiteral("actionLogout"));
    connect(logout, &QAction::triggered, this, &VoraMainWindow::handle_logout);
    ui->btn_Account->setMenu(accountMenu);

    // The ID selector paints only page_Main itself, not the widgets inside it.
    ui->page_Main->setStyleSheet(
        QStringLiteral("QWidget#page_Main{\nbackground-color: %1;\n}").arg(QStringLiteral("rgb(20, 20, 20)")));
}

VoraMainWindow::~VoraMainWindow()
{
    delete ui;
}

void VoraMainWindow::handle_loginStateChanged(bool loginOk)
{
    // False is ignored: nothing here returns to the login screen, and leaving the account goes
    // through logout, which closes the window.
    if (loginOk)
        ui->stackedWidget->setCurrentIndex(AccountScreen);
}

void VoraMainWindow::handle_registerHub()
{
    ui->stackedWidget->setCurrentIndex(RegistrationScreen);
}

void VoraMainWindow::handle_registerCancel()
{
    ui->stackedWidget->setCurrentIndex(LoginScreen);
}

void VoraMainWindow::handle_accountCreated(QString username, QString password)
{
    // If this login succeeds, loginStateChanged switches to the account screen; if it fails, the
    // registration screen stays shown under the warning.
    loginPage->loginWith(username, password);
}

void VoraMainWindow::setMenuClicked(int button)
{
    // Numbers 0 to 3 are pages, 4 logs out and any other number is ignored; for example 2 emits
    // voraPageChanged(2).
    if (button >= VORA_MENU_HOME && button <= VORA_MENU_ACCOUNT)
        emit voraPageChanged(button);
    else if (button == VORA_MENU_LOGOUT)
        handle_logout();
}

void VoraMainWindow::on_btn_Home_clicked()
{
    emit voraPageChanged(VORA_MENU_HOME);
}

void VoraMainWindow::on_btn_Account_clicked()
{
    emit voraPageChanged(VORA_MENU_ACCOUNT);
}

void VoraMainWindow::handle_logout()
{
    // If the window is deleted while the question is open, alive becomes null and nothing further
    // is touched.
    const QPointer<VoraMainWindow> alive(this);
    const QMessageBox::StandardButton answer =
        prompt::question(this, QStringLiteral("Logging out"),
                         QStringLiteral("Do you wish to log out of the TEV VORA?\n\nThis will close the window."));
    if (!alive || answer != QMessageBox::Yes)
        return;
    // The credentials are cleared before the window closes.
    api->clearCredentials();
    close();
}

void VoraMainWindow::setPageVisible(int page, bool visible)
{
    // Through this slot only page entries 0 to 3 can be hidden, so Logout always stays.
    if (page >= VORA_MENU_HOME && page <= VORA_MENU_ACCOUNT && sideMenu)
        sideMenu->setButtonVisible(VoraMenu_t(page), visible);
}

#ifndef TEV_VORA_VORAHOMEPAGE_H
#define TEV_VORA_VORAHOMEPAGE_H

#include "vora/voraapirequest.h"

#include <QFrame>
#include <QModelIndex>

class HubTableModel;
class QTableView;
class UserTableModel;
class VoraObject;

namespace Ui {
class VoraHomePage;
}

// The working area of the account window once a user has logged in: a stack
// of four pages (Home, Hubs, Users for administrators, Account). It fills
// itself from every account reply of the window's shared request object,
// also the one a login brings, and sends its own password, e-mail and
// API-key requests; the hub and user dialogs it opens fetch the account
// again when they are accepted.
class VoraHomePage : public QFrame
{
    Q_OBJECT
public:
    VoraHomePage(VoraApiRequest* api, QWidget* parent = nullptr);
    ~VoraHomePage() override;

signals:
    void pageVisibleChanged(int page, bool visible);

public slots:
    void setVoraPage(int page);
    void removeVoraPage(int page);
    void requestAccount();
    void handle_replied(int request, VoraApiRequest::Operation operation, const QByteArray& data);
    void checkAccountEditUpdateButtons(const QString& text);

private slots:
    void on_tableView_hubs_clicked(const QModelIndex& index);
    void on_tableView_hubs_activated(const QModelIndex& index);
    void on_tableView_Users_clicked(const QModelIndex& index);
    void on_tableView_Users_activated(const QModelIndex& index);
    void handle_hubTableDoubleClicked(const QModelIndex& index);
    void on_btn_AddHub_clicked();
    void on_btn_RemoveHub_clicked();
    void on_btn_AddUser_clicked();
    void on_btn_RemoveUser_clicked();
    void on_btn_UpdatePassword_clicked();
    void on_btn_UpdateEmail_clicked();
    void on_btn_GenerateApi_clicked();

private:
    QWidget* pageWidget(int page) const;
    void setupTableView(QTableView* table);
    void showAccount();
    void showEmail();
    void refreshTables();
    void selectHub(const QModelIndex& index);
    void selectUser(const QModelIndex& index);
    void openDialog(QDialog* dialog);
    void handlePasswordReply(const QByteArray& data);
    void handleEmailReply(const QByteArray& data);

    Ui::VoraHomePage* ui;
    VoraApiRequest* api;
    // An account reply is awaited (also the one a login brings).
    bool accountPending = true;
    // The page's own requests awaited; 0 when none.
    int passwordRequest = 0;
    int emailRequest = 0;
    int apiKeyRequest = 0;
    VoraObject* account;
    UserTableModel* userModel;
    // The rows last clicked; -1 when none. Cleared with every reload.
    int selectedUser = -1;
    HubTableModel* hubModel;
    int selectedHub = -1;
};

#endif

#ifndef TEV_DATAVIEW_WIDGETS_W_LOGINFRAME_H
#define TEV_DATAVIEW_WIDGETS_W_LOGINFRAME_H

#include <QFrame>
#include <QStringList>
#include <QTimer>

class QAction;
class QListView;
class QMenu;
class QMovie;
class cTevToTheWebXml;

namespace Ui {
class w_loginFrame;
}

// The login form of the maker's online account: a user-name box that
// remembers earlier user names, a password field, "Save Password", OK and
// Cancel, a busy spinner and a Settings menu. It runs no login itself: the
// window that embeds it reads the user name and password on okPressed(),
// switches it busy and idle, and asks it to store the credentials once the
// login succeeded.
class w_loginFrame : public QFrame
{
    Q_OBJECT

public:
    explicit w_loginFrame(QWidget* parent = nullptr);
    ~w_loginFrame() override;

    // Reloads the saved user names and passwords and shows the frame idle.
    void resetAndShow();
    void setBusy(bool busy);
    // After a refused password: the user name stays, the password is
    // cleared for typing again, and the frame is idle.
    void retypePassword();
    QString getUsername() const;
    QString getPassword() const;
    void setUsername(const QString& userName);
    void setPassword(const QString& password);
    // Saves the user name and, with "Save Password" ticked, the password. A
    // known user's entry is updated: a given account is stored, an empty one
    // is filled with the stored account. A password that was not verified
    // (by the cloud or against the last successful login) is not saved, and
    // the user's saved one stays.
    void storeCredentials(QString& account, bool passwordVerified = true);
    void addSettingsAction(QAction* action);
    void setLogoVisible(bool visible);
    void setCancelVisible(bool visible);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;

signals:
    void okPressed();
    void cancelPressed();

private slots:
    void on_comboBox_currentIndexChanged(int index);
    void on_comboBox_currentTextChanged(const QString& text);
    void handle_ClearCredentials();
    void on_lineEdit_textChanged(const QString& text);
    void handle_Accepted();

private:
    void updateOkState();
    void loadPasswordForUser();
    void loadSavedCredentials();

    Ui::w_loginFrame* ui;
    QStringList savedUserNames;
    QStringList savedPasswords;
    QTimer okDelay;
    cTevToTheWebXml* webXml;
    QMenu* settingsMenu;
    QMovie* spinner;
};

#endif

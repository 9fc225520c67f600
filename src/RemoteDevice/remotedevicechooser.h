#ifndef TEV_REMOTEDEVICE_REMOTEDEVICECHOOSER_H
#define TEV_REMOTEDEVICE_REMOTEDEVICECHOOSER_H

#include "RemoteDevice/remotedeviceobject.h"

#include <QDateTime>
#include <QFrame>
#include <QJsonObject>
#include <QModelIndex>
#include <QPointer>

#include <functional>

class DeviceConnection;
class QAction;
class QMainWindow;
class QMenu;
class QSortFilterProxyModel;
class RemoteDeviceAPI;
class RemoteDeviceTableModel;
class instrumentWindow;
class w_loginFrame;

namespace Ui {
class RemoteDeviceChooser;
}

// The instruments behind the hubs of the user's hub-configuration account:
// a login page, then the list of instruments with their sync state. A right
// click asks the hubs to extract one or every instrument's configuration; a
// double click opens an instrument window for one instrument, whose
// configuration is edited from the last extract and uploaded through the
// service. One such window is open at a time; it closes when the login ends.
class RemoteDeviceChooser : public QFrame
{
    Q_OBJECT
public:
    explicit RemoteDeviceChooser(QWidget* parent);
    ~RemoteDeviceChooser() override;

    void rebuildTable();
    void requestAllConfigurations();

    RemoteDeviceAPI* api() const { return m_api; }
    instrumentWindow* openWindow() const;
    // Model code of a remote instrument from the prefix of its unit serial;
    // empty for a prefix no instrument family is reached through a hub by.
    static QString modelCodeForSerial(const QString& unitSerial);

    // Runs the row's context menu and answers the action chosen (nullptr:
    // none); tests answer without a real menu.
    using MenuRunner = std::function<QAction*(QMenu* menu, const QPoint& at)>;
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

public slots:
    void on_btn_Logout_clicked();
    void handle_listReady(QJsonObject listAsJson);
    void handle_instrumentReady(QJsonObject instrumentAsJson);
    void handle_downloadProgress(qlonglong received, qlonglong total);
    void handle_downloadActive(bool active);
    void setLoginState(int loginState);
    void setLastRefreshed(QDateTime lastRefreshed);
    void setRequest(int request);
    void ResizeDeviceChooserTable();
    void on_pushButton_clicked();
    void handle_doubleClicked(QModelIndex index);
    void handle_loginOkPressed();
    void instrumentWindowClosed(QMainWindow* window, DeviceConnection* connection);
    void selectedDeviceChanged(QModelIndex index);
    void on_btn_SyncAll_clicked();
    void handle_forceExtract(QString parentHubSerial, QString instrumentSerial, bool success);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpForm();
    void setUpLoginFrame();
    void connectApi();
    void showLoginPage();
    void warnAboutLoginChange(int from, int to);
    void closeOpenWindow();
    void offerRequests(const QString& parentHubSerial, const QString& unitSerial);
    bool confirmRequestAll();

    Ui::RemoteDeviceChooser* ui;
    RemoteDeviceAPI* m_api;
    RemDevAccount m_account;
    RemoteDeviceTableModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QPointer<instrumentWindow> m_window;
    w_loginFrame* m_loginFrame;
    int m_loginState = 0;
    Qt::MouseButtons m_pressedButtons = Qt::NoButton;
    MenuRunner m_menuRunner;
};

#endif

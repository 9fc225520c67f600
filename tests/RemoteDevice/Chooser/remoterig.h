#ifndef TEV_TESTS_REMOTEDEVICE_CHOOSER_REMOTERIG_H
#define TEV_TESTS_REMOTEDEVICE_CHOOSER_REMOTERIG_H

// The remote-device chooser against the hub-configuration service of the
// tests on 127.0.0.1: the service's host, key and CA are the settings the
// chooser reads; questions are answered by a scripted prompt.

#include "../hubconfigserver.h"

#include "DDComms/ddabstractapirequest.h"
#include "Helper/utility.h"
#include "RemoteDevice/remotedeviceapi.h"
#include "RemoteDevice/remotedevicechooser.h"
#include "RemoteDevice/twowaycommsapi.h"
#include "DataView/Widgets/w_loginframe.h"
#include "httpsserver.h"
#include "instrumentwindow.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace remotetest {

inline const char* const kKey = "TestKey0123456789abc";
inline const QString kUser = QStringLiteral("anna");
inline const QString kPassword = QStringLiteral("orchard+4");

inline int timeout(int ms = 5000)
{
    return ms * testsupport::timeScale();
}

// The service and its settings, for a whole test case.
class Service
{
public:
    TestCertificates certificates;
    TestHttpsServer server;
    std::unique_ptr<HubConfigServer> hubs;

    bool start()
    {
        QString error;
        if (!certificates.create(testsupport::testHome() + "/ca", &error) || !server.start(certificates))
            return false;
        setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, certificates.caPath);
        setGeneralSetting(DDAbstractApiRequest::KEY_SETTING, QString::fromLatin1(kKey));
        setGeneralSetting(TwoWayCommsApi::HOST_SETTING, server.hostAndPort());
        hubs = std::make_unique<HubConfigServer>(&server, QString::fromLatin1(kKey));
        return true;
    }
};

// One chooser; the instrument window it opens is deleted with it.
class ChooserRig
{
public:
    ScriptedPrompt prompt;
    RemoteDeviceChooser chooser{nullptr};
    // The row menu's answer: the action with this text (none when empty).
    QString menuChoice;
    int menusShown = 0;

    ChooserRig()
    {
        chooser.resize(900, 400);
        chooser.setMenuRunner([this](QMenu* menu, const QPoint&) -> QAction* {
            ++menusShown;
            for (QAction* action : menu->actions()) {
                if (!menuChoice.isEmpty() && action->text() == menuChoice)
                    return action;
            }
            return nullptr;
        });
    }

    template <typename T>
    T* child(const char* name) const
    {
        return chooser.findChild<T*>(name);
    }
    QTableView* table() const { return child<QTableView>("tableView"); }
    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    RemoteDeviceAPI* api() const { return chooser.api(); }

    void typeCredentials(const QString& user, const QString& password)
    {
        auto* frame = chooser.findChild<w_loginFrame*>();
        frame->setUsername(user);
        frame->setPassword(password);
    }

    // Logs in through the login frame's OK and waits for the list.
    bool logIn(const QString& user = kUser, const QString& password = kPassword)
    {
        typeCredentials(user, password);
        testsupport::click(chooser.findChild<w_loginFrame*>(), "btn_Ok");
        return QTest::qWaitFor([this] { return api()->loginState() == RemoteDeviceAPI::LoggedIn
                                               && api()->request() == RemoteDeviceAPI::Idle; },
                               timeout());
    }

    // The row of the table (through its sort proxy) that shows the serial.
    QModelIndex rowOf(const QString& serial, int column = 1) const
    {
        QAbstractItemModel* model = table()->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, column);
            if (index.data(Qt::UserRole + 1).toString() == serial)
                return index;
        }
        return QModelIndex();
    }

    void pressRow(const QModelIndex& index, Qt::MouseButton button)
    {
        const QRect cell = table()->visualRect(index);
        QTest::mousePress(table()->viewport(), button, Qt::NoModifier, cell.center());
        QTest::mouseRelease(table()->viewport(), button, Qt::NoModifier, cell.center());
    }

    // Opens the instrument of the row and waits until its extract is shown.
    instrumentWindow* open(const QString& serial)
    {
        chooser.handle_doubleClicked(rowOf(serial));
        instrumentWindow* window = chooser.openWindow();
        if (!window)
            return nullptr;
        auto* pages = window->findChild<QStackedWidget*>("stackedWidget");
        if (!QTest::qWaitFor([pages] { return pages->currentIndex() == 1; }, timeout()))
            return nullptr;
        return window;
    }

    int messagesTitled(const QString& title) const
    {
        int count = 0;
        for (const ScriptedPrompt::Message& message : prompt.messages)
            count += message.title == title ? 1 : 0;
        return count;
    }
};

} // namespace remotetest

#endif

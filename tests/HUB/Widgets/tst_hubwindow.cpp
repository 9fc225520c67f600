// A hub in a real instrument window, connected to the simulated hub on a
// pseudo-terminal: the pages in their tabs (the dashboard, the configuration
// tool box holding the SD-card page, the information panel), filled once the
// hub has loaded, a dashboard button that opens a configuration page, and
// closing.
#include "HUB/Comms/hubusbcomms.h"
#include "HUB/Widgets/hubinformationwidget.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "HUB/hubfamily.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentwindow.h"
#include "scriptedprompt.h"
#include "simmodem.h"
#include "testsupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBox>
#include <QtTest>

namespace {

int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

struct HubWindow
{
    tevsim::SimHub hub;
    ScriptedPrompt prompt;
    DeviceConnection connection;
    QPointer<instrumentWindow> window;

    explicit HubWindow(const QByteArray& modelCode)
        : hub(identity(modelCode))
    {
        registerFileHandlers();
        registerSdCardPage();
        registerHubFamily();
        hub.start();
        connection.connectionKind = CONNECTION_DIRECT_USB;
        connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
        connection.baudRate = HubUsbComms::kHubBaud;
        connection.portName = hub.portPath();
        connection.address = hub.identity().address;
        connection.modelCode = QString::fromLatin1(modelCode);
        InstrumentWindowTiming timing;
        timing.timerTickMs = 20;
        timing.workerStopLimitMs = scaled(5000);
        timing.threadWaitMs = scaled(5000);
        window = new instrumentWindow(nullptr, &connection, testsupport::testHome() + "/repository", nullptr, timing);
        QObject::connect(window.data(), &instrumentWindow::sig_dialogClosed, window.data(),
                         [](QMainWindow* sender, DeviceConnection*) { sender->deleteLater(); });
    }

    ~HubWindow()
    {
        delete window.data();
        hub.stop();
    }

    static tevsim::SimModemIdentity identity(const QByteArray& modelCode)
    {
        tevsim::SimModemIdentity id = tevsim::SimHub::hubIdentity();
        id.modelCode = modelCode;
        return id;
    }

    template <typename T>
    T* child(const char* name = nullptr) const
    {
        return window->findChild<T*>(name ? QString::fromLatin1(name) : QString());
    }
};

} // namespace

class tst_hubwindow : public QObject
{
    Q_OBJECT

private slots:
    void pagesInTheirTabs();
    void hubWithoutCellularModem();
};

void tst_hubwindow::pagesInTheirTabs()
{
    HubWindow w("D006");
    auto* tabs = w.child<QTabWidget>("tabWidget");
    QCOMPARE(tabs->tabText(0), QString("Dashboard"));
    auto* dataTab = w.child<w_DataTabUi_Hub>();
    auto* configuration = w.child<w_HubConfiguration>();
    auto* information = w.child<HubInformationWidget>();
    QVERIFY(dataTab && configuration && information);
    QVERIFY(w.child<QWidget>("tabChannels")->isAncestorOf(dataTab));
    QVERIFY(w.child<QWidget>("tabConfiguration")->isAncestorOf(configuration));
    QVERIFY(w.child<QWidget>("tabInformation")->isAncestorOf(information));
    // The SD-card page sits beside the file-sync schedule.
    auto* sdCard = w.child<QWidget>("w_SDCardManagement");
    QVERIFY(sdCard);
    QVERIFY(configuration->findChild<QWidget*>("pageFileSyncSchedule")->isAncestorOf(sdCard));

    // Loaded: the information panel and the dashboard are filled.
    QTRY_COMPARE_WITH_TIMEOUT(information->findChild<QLabel*>("lblAppSerialNumber")->text(), QString("Linkbox-A"),
                              scaled(30000));
    QTRY_COMPARE_WITH_TIMEOUT(dataTab->findChild<QLabel*>("lbl_DiscoveredCount")->text(), QString("Discovered: 3"),
                              scaled(5000));
    QCOMPARE(configuration->findChild<QToolBox*>("toolBox")->count(), 5);
    QCOMPARE(configuration->findChild<QLineEdit*>("txt_ServerAddress")->text(), QString("hub.example.net"));

    // A dashboard "Settings" opens its configuration page.
    dataTab->findChild<QPushButton*>("btn_LocationSettings")->click();
    QCOMPARE(tabs->currentWidget(), w.child<QWidget>("tabConfiguration"));
    QCOMPARE(configuration->findChild<QToolBox*>("toolBox")->currentIndex(), int(w_HubConfiguration::PageLocation));

    w.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(w.window.isNull(), scaled(10000));
    QCOMPARE(w.prompt.messages.size(), 0);
}

// A Linkbox-B: three configuration pages, the cellular cell disabled.
void tst_hubwindow::hubWithoutCellularModem()
{
    HubWindow w("D005");
    auto* information = w.child<HubInformationWidget>();
    QTRY_COMPARE_WITH_TIMEOUT(information->findChild<QLabel*>("lblAppSerialNumber")->text(), QString("Linkbox-B"),
                              scaled(30000));
    auto* toolBox = w.child<w_HubConfiguration>()->findChild<QToolBox*>("toolBox");
    QTRY_COMPARE_WITH_TIMEOUT(toolBox->count(), 3, scaled(5000));
    auto* dataTab = w.child<w_DataTabUi_Hub>();
    QTRY_VERIFY_WITH_TIMEOUT(!dataTab->findChild<QPushButton*>("btn_CellularConnect")->isEnabled(), scaled(5000));
    QCOMPARE(information->findChild<QLabel*>("lblModule2")->text(), QString("SDI12"));
    w.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(w.window.isNull(), scaled(10000));
}

QTEST_MAIN(tst_hubwindow)
#include "tst_hubwindow.moc"

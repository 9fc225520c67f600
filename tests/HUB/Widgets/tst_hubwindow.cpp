// A hub in a real instrument window, connected to the simulated hub on a
// pseudo-terminal: the pages in their tabs (the dashboard, the configuration
// tool box holding the SD-card page, the information panel), filled once the
// hub has loaded, a dashboard button that opens a configuration page, the
// status bar after the first load and after a later one, closing, also in
// the middle of a write to the hub (a request or a push) or to its SDI-12
// module, and a hub that falls silent during its SDI-12 module's live pass
// and answers again.
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Communications/unfinishedwrite.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/chhubchannel.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "HUB/Widgets/hubinformationwidget.h"
#include "HUB/Widgets/w_attachedsensorcontainer.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "HUB/hubfamily.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"
#include "scriptedprompt.h"
#include "simmodem.h"
#include "hubpagetestsupport.h"
#include "../Comms/hubtestsupport.h"
#include "simsdi12logger.h"
#include "testsupport.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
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

    // beforeStart runs before the simulated hub's thread starts and the
    // window opens.
    explicit HubWindow(const QByteArray& modelCode, int windUpLimitMs = CommsTiming().windUpLimitMs,
                       const std::function<void(HubWindow&)>& beforeStart = nullptr)
        : hub(identity(modelCode))
    {
        registerFileHandlers();
        registerSdCardPage();
        registerHubFamily();
        if (beforeStart)
            beforeStart(*this);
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
        timing.comms.windUpLimitMs = windUpLimitMs;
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

    bool waitLoaded() const
    {
        return QTest::qWaitFor(
            [this] { return child<HubInformationWidget>()->findChild<QLabel*>("lblAppSerialNumber")->text() == "Linkbox-B"; },
            scaled(30000));
    }

    QString serial() const
    {
        c_Instrument* record = window->instrument();
        QMutexLocker locker(record->dataMutex());
        return record->information.unitSerial;
    }

    int received(const QByteArray& code) const
    {
        return int(hub.receivedCodes().count(code));
    }

    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }

    // The schedule rows the hub was sent, each counted once: a row sent
    // again after a reply late on a busy machine is the same row.
    int scheduleRowsWritten() const
    {
        QSet<int> rows;
        for (const tevsim::SimReceived& entry : hub.received()) {
            if (entry.frame.code == hubtest::SCHEDULE_ROW_WRITE_COMMAND && entry.frame.payload.size() > 1)
                rows.insert(entry.frame.payload.at(1));
        }
        return rows.size();
    }

    // Loaded, its configuration pages usable and no unfinished write kept
    // for the hub: the hub's serial, empty when that did not come.
    QString readyToWrite() const
    {
        auto* toolBox = child<w_HubConfiguration>()->findChild<QToolBox*>("toolBox");
        const QString unit = waitLoaded() ? serial() : QString();
        if (unit.isEmpty() || !QTest::qWaitFor([toolBox] { return toolBox->isEnabled(); }, scaled(5000)))
            return QString();
        QFile::remove(deviceFilePath(unit, ".unfinished"));
        return unit;
    }

    // The texts the window's status bar shows, in their order.
    QStringList statusBarTexts() const
    {
        QStringList texts;
        for (QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }

    int closingQuestions() const
    {
        int count = 0;
        for (const ScriptedPrompt::Message& message : prompt.messages)
            count += message.title == "Closing Connection" ? 1 : 0;
        return count;
    }
};

// What the window's hub worker reports (its requests and completed loads),
// received in the test's thread: the worker is caught as the window builds
// it.
class WorkerReports : public QObject
{
public:
    QList<QPair<int, bool>> handled; // request, completed
    int loads = 0;

    // Before the window opens; the window's own support comes back at the end.
    void watchTheNextWorker()
    {
        m_support = hubWindowSupport();
        HubWindowSupport support = m_support;
        support.createWorker = [this, create = m_support.createWorker](const QString& port, c_Instrument* hub) {
            QObject* worker = create(port, hub);
            if (auto* hubWorker = qobject_cast<HubUsbComms*>(worker))
                watch(hubWorker);
            return worker;
        };
        registerHubWindowSupport(support);
    }

    ~WorkerReports() override
    {
        if (m_support.isValid())
            registerHubWindowSupport(m_support);
    }

    QList<bool> outcomes(int request) const
    {
        QList<bool> list;
        for (const auto& h : handled) {
            if (h.first == request)
                list << h.second;
        }
        return list;
    }

private:
    void watch(HubUsbComms* worker)
    {
        const auto queued = Qt::QueuedConnection;
        connect(worker->mainMachine(), &HubMainStateMachine::requestHandled, this,
                [this](int, int request, bool completed, int, QString) { handled << qMakePair(request, completed); },
                queued);
        connect(worker->mainMachine(), &HubMainStateMachine::sig_LoadConfigurationComplete, this,
                [this] { ++loads; }, queued);
    }

    HubWindowSupport m_support;
};

const QByteArray SCHEDULE_ROW_WRITE = hubtest::SCHEDULE_ROW_WRITE_COMMAND;
const QByteArray SET_HUB_DETAILS_PUSH = hubtest::hex("FA 1D");
constexpr int CONNECT_SCREEN = 0;
constexpr int MAIN_SCREEN = 1;

// How long a stopped worker may spend closing a write in these tests: half
// of it for the command in hand is well below the hub's own tries of one
// command (10 of 300 ms) at every time scale the tests run at, so a wind-up
// that waits out those tries shows.
const int WIND_UP_MS = 500;
// A slow reply that still comes within the hub worker's own time-out, which
// the time scale does not stretch, so that the command is never sent again.
const int SLOW_REPLY_MS = HubMainStateMachine::kDefaultTimeoutMs / 2;

// Closes the window in the middle of a write, giving the close question the
// answer: true once the question has come once and, closing anyway, the
// window has gone within the wind-up limit, the hub kept as one whose last
// write did not finish.
bool closeInTheMiddleOfAWrite(HubWindow& w, bool closeAnyway, const QString& serial)
{
    w.prompt.buttons.enqueue(closeAnyway ? QMessageBox::Yes : QMessageBox::No);
    w.window->close();
    if (!QTest::qWaitFor([&w] { return w.closingQuestions() == 1; }, scaled(5000)))
        return false;
    return !closeAnyway
           || (QTest::qWaitFor([&w] { return w.window.isNull(); }, scaled(2 * WIND_UP_MS + 3000))
               && lastWriteUnfinished(serial));
}

// Once the write has finished, the window is still open and closes without
// asking again, the hub kept as one whose last write finished.
bool closesAfterTheWrite(HubWindow& w, const QString& serial)
{
    if (!w.window || lastWriteUnfinished(serial))
        return false;
    w.window->close();
    return QTest::qWaitFor([&w] { return w.window.isNull(); }, scaled(10000)) && w.closingQuestions() == 1;
}

} // namespace

class tst_hubwindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pagesInTheirTabs();
    void hubWithoutCellularModem();
    void statusBarAfterALoadAsAfterTheFirst_data();
    void statusBarAfterALoadAsAfterTheFirst();
    void clockDialogSetsTheHubsClock();
    void closingDuringAWrite_data();
    void closingDuringAWrite();
    void closingDuringAModuleWriteClosesIt_data();
    void closingDuringAModuleWriteClosesIt();
    void attachedSensorsFitASmallScreen();
    void silenceDuringTheSdi12PollLoadsTheHubAgain();
};

// A write cut by an earlier test is told at each connection to that hub:
// every test starts from hubs whose writes all finished.
void tst_hubwindow::init()
{
    QDir folder(QFileInfo(deviceFilePath("any", ".unfinished")).absolutePath());
    for (const QString& name : folder.entryList({"*.unfinished"}, QDir::Files))
        QVERIFY(folder.remove(name));
}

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

void tst_hubwindow::statusBarAfterALoadAsAfterTheFirst_data()
{
    QTest::addColumn<bool>("silence");
    QTest::newRow("silent at a poll") << true;
    QTest::newRow("reload asked for") << false;
}

// The hub is loaded again, after a silence or when asked to: the status bar
// shows what it showed after the first load, the hub's serial first.
void tst_hubwindow::statusBarAfterALoadAsAfterTheFirst()
{
    QFETCH(bool, silence);
    WorkerReports reports;
    HubWindow w("D005", CommsTiming().windUpLimitMs, [&reports](HubWindow&) { reports.watchTheNextWorker(); });
    QVERIFY(w.waitLoaded());
    QCOMPARE(w.page(), MAIN_SCREEN);
    const QStringList first = w.statusBarTexts();
    if (silence) {
        w.hub.onFrame(hubtest::POLL_COMMAND, [&w] { w.hub.setSilent(true); });
        QTRY_COMPARE_WITH_TIMEOUT(w.page(), CONNECT_SCREEN, scaled(10000));
        w.hub.setSilent(false);
    } else {
        w.window->instrument()->addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_RELOAD, REQUEST_SIGNAL_NOBODY, false);
    }
    QTRY_COMPARE_WITH_TIMEOUT(reports.loads, 2, scaled(30000));
    QTRY_COMPARE_WITH_TIMEOUT(w.page(), MAIN_SCREEN, scaled(30000));
    QCOMPARE(w.statusBarTexts(), first);
    QCOMPARE(first.value(0), "SN: " + w.serial());
    w.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(w.window.isNull(), scaled(10000));
}

// The status bar's date and time entry opens the clock dialog; the time
// chosen there goes to the hub in its own clock command.
void tst_hubwindow::clockDialogSetsTheHubsClock()
{
    HubWindow w("D005");
    QVERIFY(w.waitLoaded());
    const QDateTime chosen(QDate(2031, 5, 6), QTime(7, 8, 9));
    w.prompt.dialogs.enqueue([&chosen](QDialog* dialog) {
        dialog->findChild<QRadioButton*>("rdbUserDefinedDateAndTime")->setChecked(true);
        dialog->findChild<QDateTimeEdit*>("dateTimeEdit")->setDateTime(chosen);
        dialog->findChild<QPushButton*>("pushButton")->click();
        return dialog->result();
    });
    QLabel* entry = nullptr;
    for (QLabel* label : w.window->statusBar()->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == "Time And Date")
            entry = label;
    }
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(w.prompt.dialogCount, 1);
    const auto clockWrites = [&w] {
        QList<QByteArray> payloads;
        for (const tevsim::SimReceived& received : w.hub.received()) {
            if (received.frame.code == hubtest::hex("FE 8D"))
                payloads << received.frame.payload;
        }
        return payloads;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!clockWrites().isEmpty(), scaled(10000));
    QCOMPARE(clockWrites().first(), QByteArray("2031050607080009"));
    w.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(w.window.isNull(), scaled(10000));
}

void tst_hubwindow::closingDuringAWrite_data()
{
    QTest::addColumn<bool>("push");
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("schedule, close anyway") << false << true;
    QTest::newRow("schedule, keep writing") << false << false;
    QTest::newRow("location push, close anyway") << true << true;
    QTest::newRow("location push, keep writing") << true << false;
}

// A close while the hub's settings are being written asks first, whether
// the write is a request (the file-sync schedule) or a push (the location).
// "Close Anyway" closes the window within the wind-up limit, the rest of the
// schedule unsent or the push unanswered, and the hub is kept as one whose
// last write did not finish; "Keep Writing" keeps the window, the write
// reaches the hub and the hub's last write did finish.
void tst_hubwindow::closingDuringAWrite()
{
    QFETCH(bool, push);
    QFETCH(bool, closeAnyway);
    HubWindow w("D005", scaled(WIND_UP_MS));
    const QString serial = w.readyToWrite();
    QVERIFY(!serial.isEmpty());
    auto* configuration = w.child<w_HubConfiguration>();
    auto* toolBox = configuration->findChild<QToolBox*>("toolBox");
    if (push) {
        toolBox->setCurrentIndex(w_HubConfiguration::PageLocation);
        configuration->findChild<QLineEdit*>("txt_Longitude")->setText("151.25");
        // Closing anyway, the hub never answers the push; else it is slow to.
        if (closeAnyway)
            w.hub.onFrame(SET_HUB_DETAILS_PUSH, [&w] { w.hub.setSilent(true); });
        else
            w.hub.delayReplies(SLOW_REPLY_MS, 1, SET_HUB_DETAILS_PUSH);
    } else {
        toolBox->setCurrentIndex(w_HubConfiguration::PageFileSync);
        QVERIFY(hubtest::addScheduleTime(configuration, "fileSyncScheduleEditor", QTime(18, 0)));
        // The hub takes its time over each row, so the write is still going
        // on when the window is closed.
        w.hub.delayReplies(SLOW_REPLY_MS, -1, SCHEDULE_ROW_WRITE);
    }
    configuration->findChild<QPushButton*>("btnUpdate")->click();
    // Closing anyway, the write has reached the hub.
    if (push && closeAnyway)
        QTRY_VERIFY_WITH_TIMEOUT(w.hub.isSilent(), scaled(10000));
    else if (!push)
        QTRY_VERIFY_WITH_TIMEOUT(w.received(SCHEDULE_ROW_WRITE) > 0, scaled(10000));
    QVERIFY(closeInTheMiddleOfAWrite(w, closeAnyway, serial));
    if (closeAnyway) {
        QVERIFY(push || w.scheduleRowsWritten() < HUB_SCHEDULE_ROWS);
        return;
    }
    if (push) {
        QTRY_COMPARE_WITH_TIMEOUT(w.prompt.lastMessageText(), QString("The location has been written to the hub."),
                                  scaled(30000));
        QCOMPARE(w.hub.withRecordValue<float>([](tevsim::SimHubRecord& r) { return r.nodes.first().longitude; }),
                 151.25f);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(toolBox->isEnabled(), scaled(30000));
        QCOMPARE(w.scheduleRowsWritten(), HUB_SCHEDULE_ROWS);
        const auto written = w.hub.withRecordValue<std::array<qint32, 48>>(
            [](tevsim::SimHubRecord& r) { return r.fileSyncSchedule; });
        QVERIFY(std::find(written.begin(), written.end(), 64800) != written.end());
    }
    QVERIFY(closesAfterTheWrite(w, serial));
}

void tst_hubwindow::closingDuringAModuleWriteClosesIt_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("answering") << false;
    QTest::newRow("stops answering") << true;
}

// The SDI-12 module's power and conversion write opens the module's
// configuration ("ZE 0"): closing the window anyway in its middle sends
// the closing "ZE 1" before the link goes, within the wind-up limit of the
// close, and a hub that stops answering holds the close no longer than the
// command in hand and the wind-up limit.
void tst_hubwindow::closingDuringAModuleWriteClosesIt()
{
    QFETCH(bool, silent);
    HubWindow w("D005", scaled(WIND_UP_MS));
    QVERIFY(w.waitLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(w.child<QTabWidget>("tabWidget")->count() == 4, scaled(30000));
    // The power settings are slow to answer, or the hub falls silent as
    // they reach it (the live pass sends none).
    if (silent)
        w.hub.onFrame("DT", [&w] { w.hub.setSilent(true); });
    else
        w.hub.delayReplies(SLOW_REPLY_MS, -1, "DT");
    // The write sends the power settings the hub gave at load, as a page
    // would; never read, they would not be written at all.
    {
        c_Instrument* hub = w.window->instrument();
        QMutexLocker locker(hub->dataMutex());
        SDI12LoggerConfiguration* edited = chHubChannel::editedRecord(hub);
        const SDI12LoggerConfiguration* readBack = chHubChannel::readBackRecord(hub);
        QVERIFY(readBack->powerValuesRead);
        edited->powerValues = readBack->powerValues;
        edited->powerValuesRead = true;
    }
    w.window->instrument()->addRequest(REQUEST_TYPE_HUB_SDI12, SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS,
                                       REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    QTRY_VERIFY_WITH_TIMEOUT(w.hub.sdi12Module().record().writeBrackets.contains(0), scaled(10000));
    const int before = w.received("ZE");
    // The window closes with the power settings in hand.
    QTRY_VERIFY_WITH_TIMEOUT(w.received("DT") > 0, scaled(10000));
    QCOMPARE(w.hub.isSilent(), silent);
    w.prompt.buttons.enqueue(QMessageBox::Yes);
    QElapsedTimer clock;
    clock.start();
    w.window->close();
    // One command's time-outs cut to half the limit, the rest of the limit,
    // and the thread's end.
    const int bound = scaled(2 * WIND_UP_MS + 3000);
    QTRY_VERIFY_WITH_TIMEOUT(w.received("ZE") > before, bound);
    QVERIFY2(clock.elapsed() <= scaled(WIND_UP_MS),
             qPrintable(QString("the closing command came %1 ms after the close").arg(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(w.window.isNull(), bound);
    QVERIFY(clock.elapsed() < bound);
    QCOMPARE(w.closingQuestions(), 1);
    if (!silent)
        QCOMPARE(w.hub.sdi12Module().record().writeBrackets, QList<quint8>({0, 1}));
}

// On a small screen the hub's window keeps the room it is given on the
// attached sensors' configuration page, also once the SDI-12 bus is in
// configuration mode and the action button tells why it cannot start a
// measurement; the page's buttons can be reached.
void tst_hubwindow::attachedSensorsFitASmallScreen()
{
    const testsupport::UsualDesktopFont font;
    const QRect room = testsupport::SMALL_SCREEN_ROOM;
    HubWindow w("D005");
    w.window->showNormal();
    QVERIFY(w.waitLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(w.child<AttachedSensorContainer>(), scaled(30000));
    // The cells' texts wrap in the narrower window the test platform opens,
    // asking for height, until the dashboard has followed the room's width:
    // the room is given again, as a window manager keeps a maximised window
    // in its room.
    QVERIFY(QTest::qWaitFor([&w, &room] {
        w.window->setGeometry(room);
        return w.window->geometry() == room;
    }, scaled(5000)));
    auto* sensors = w.child<AttachedSensorContainer>();
    auto* tabs = w.child<QTabWidget>("tabWidget");
    tabs->setCurrentIndex(3);
    QVERIFY(tabs->currentWidget()->isAncestorOf(sensors));
    const auto reachable = [&sensors, &room](const QList<const char*>& names) {
        for (const char* name : names) {
            if (!testsupport::reachableWithin(sensors->findChild<QPushButton*>(name), room)) {
                qWarning() << name << "out of reach";
                return false;
            }
        }
        return true;
    };
    const QList<const char*> strip{"buttonInstrumentAction", "btnSwitch"};
    const QList<const char*> busTools{"btn_SDI12_ToggleConfigurationMode"};
    sensors->findChild<QPushButton*>("btnSwitch")->click();
    QVERIFY(reachable(strip + QList<const char*>{"btnSave"}));
    sensors->findChild<QToolBox*>("toolBox")->setCurrentIndex(1);
    sensors->findChild<QTabWidget*>("tabCtrl_Configuration")->setCurrentIndex(1);
    QVERIFY(reachable(strip + busTools));
    auto* toggle = sensors->findChild<QPushButton*>("btn_SDI12_ToggleConfigurationMode");
    QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QString("SDI Configuration Mode: Enable"), scaled(5000));
    toggle->click();
    QTRY_COMPARE_WITH_TIMEOUT(sensors->findChild<QLabel*>("labelMeasurementStatus")->text(),
                              QString("Config Mode Running"), scaled(10000));
    // The status strip is laid out anew with the action button's text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(w.window->geometry(), room);
    QVERIFY(reachable(strip + busTools));
}

// The hub falls silent as its SDI-12 module's first live pass begins, while
// the user writes the file-sync schedule. The worker gives the pass up and
// loads the hub again from its own load, which tells the window when it is
// complete; the write waits. Once the hub answers again the window shows its
// pages again, and the write runs once and is reported; the page then shows
// the schedule the hub holds, which the next write starts from.
void tst_hubwindow::silenceDuringTheSdi12PollLoadsTheHubAgain()
{
    WorkerReports reports;
    HubWindow w("D005", CommsTiming().windUpLimitMs, [&reports](HubWindow& self) {
        reports.watchTheNextWorker();
        self.hub.onFrame(hubtest::SDI12_POLL_COMMAND, [&self] { self.hub.setSilent(true); });
    });
    QVERIFY(w.waitLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(w.hub.isSilent(), scaled(30000));
    auto* configuration = w.child<w_HubConfiguration>();
    auto* toolBox = configuration->findChild<QToolBox*>("toolBox");
    QVERIFY(toolBox->isEnabled());
    QVERIFY(hubtest::addScheduleTime(configuration, "fileSyncScheduleEditor", QTime(18, 0)));
    toolBox->setCurrentIndex(w_HubConfiguration::PageFileSync);
    configuration->findChild<QPushButton*>("btnUpdate")->click();
    QVERIFY(!toolBox->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w.page(), CONNECT_SCREEN, scaled(10000));
    QCOMPARE(reports.loads, 1);
    QVERIFY(reports.outcomes(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE).isEmpty());
    const int silentFrom = w.hub.receivedCount();
    w.hub.setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(reports.loads, 2, scaled(30000));
    QVERIFY(w.hub.receivedCodes().mid(silentFrom).contains(hubtest::FIRST_LOAD_COMMAND));
    QTRY_COMPARE_WITH_TIMEOUT(w.page(), MAIN_SCREEN, scaled(30000));
    QTRY_COMPARE_WITH_TIMEOUT(w.prompt.lastMessageText(),
                              QString("The file synchronisation schedule has been updated OK."), scaled(30000));
    QVERIFY(toolBox->isEnabled());
    QCOMPARE(reports.outcomes(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE), QList<bool>{true});
    const auto written =
        w.hub.withRecordValue<std::array<qint32, 48>>([](tevsim::SimHubRecord& r) { return r.fileSyncSchedule; });
    QVERIFY(std::find(written.begin(), written.end(), 64800) != written.end());
    // Polled again, the hub runs the write no second time.
    const int rowWrites = w.received(SCHEDULE_ROW_WRITE);
    const int polls = w.received(hubtest::POLL_COMMAND);
    QTRY_VERIFY_WITH_TIMEOUT(w.received(hubtest::POLL_COMMAND) >= polls + 2, scaled(10000));
    QCOMPARE(w.received(SCHEDULE_ROW_WRITE), rowWrites);
    QCOMPARE(reports.outcomes(HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE), QList<bool>{true});
    QCOMPARE(w.prompt.messages.size(), 1);
    // The page shows what the hub holds once the write has read it back,
    // not what the load before the write read; the next write sends that
    // with only the user's new edit.
    const auto hubTimes = [&w] {
        return hubtest::scheduleTimes(w.hub.withRecordValue<std::array<qint32, 48>>(
            [](tevsim::SimHubRecord& r) { return r.fileSyncSchedule; }));
    };
    const QList<qint32> held = hubTimes();
    QCOMPARE(held, (QList<qint32>{7200, 43200, 64800}));
    QCOMPARE(hubtest::scheduleShown(configuration, "fileSyncScheduleEditor"), held);
    QVERIFY(hubtest::addScheduleTime(configuration, "fileSyncScheduleEditor", QTime(19, 0)));
    configuration->findChild<QPushButton*>("btnUpdate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.prompt.messages.size(), 2, scaled(30000));
    QCOMPARE(w.prompt.lastMessageText(), QString("The file synchronisation schedule has been updated OK."));
    QCOMPARE(hubTimes(), held + QList<qint32>{68400});
    QCOMPARE(hubtest::scheduleShown(configuration, "fileSyncScheduleEditor"), hubTimes());
    w.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(w.window.isNull(), scaled(10000));
}

QTEST_MAIN(tst_hubwindow)
#include "tst_hubwindow.moc"

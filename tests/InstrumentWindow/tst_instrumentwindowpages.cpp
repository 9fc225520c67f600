// The instrument window's tables of family pages, the hub's worker and pages,
// and the SD-card page, with stand-in pages and a stand-in hub worker.
#include "windowrig.h"

#include "Communications/instrumentchannel.h"
#include "Helper/globals.h"
#include "Widgets/customstatusbarcontrol.h"

#include <QStatusBar>
#include <QThread>

#include <atomic>

using windowtest::WindowRig;
using windowtest::scaled;

namespace {
constexpr int kFamilyType = DEVICE_TYPE_TZP; // the simulated instrument's type
// Title of the prompt the window raises when the data tab answers a close request with a refusal;
// the tests count prompts by this title.
const QString CLOSING = QStringLiteral("Closing Connection");
} // namespace

// Stands in for both configuration records a family creates; prepared shows which of the two went
// through prepareReadBackRecord, so a test can tell the read-back record from the edited one.
class FakeRecord : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool prepared = false;
};

// Records each call the window makes on the data tab and declares the signals the window listens
// to, so a test can emit them as a real tab would and then check what the window did.
class FakeDataTab : public QWidget
{
    Q_OBJECT
public:
    // Keeps the status bar and configuration page it was given through the page context, so tests
    // can compare them with the window's own.
    FakeDataTab(QWidget* parent, CustomStatusBarControl* statusBar, QWidget* configurationPage)
        : QWidget(parent), statusBar(statusBar), configurationPage(configurationPage)
    {
    }

    CustomStatusBarControl* statusBar;
    QWidget* configurationPage;
    // The (ok, request) pairs from requestHandled, in arrival order; only completions with signal
    // number 2 are expected to land here.
    QList<QPair<bool, int>> completed;
    int generalUpdates = 0;
    // Each connection status the window passes on, in order; after a normal open the tests expect
    // exactly one true.
    QList<bool> connection;
    int actionPresses = 0;
    int closingCalls = 0;
    // Answer sl_connectionClosing gives; false makes the window ask the user before it
    // disconnects.
    bool answerOk = true;

signals:
    void sig_updateMeasurementStatus(QString, QString, QString, QString);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString, bool);
    void sig_connectionClose(bool, QString);

public slots:
    void sl_InstrumentChannelDataUpdated() {}
    void sl_InstrumentGeneralDataUpdated() { ++generalUpdates; }
    void sl_InstrumentConnectionStatusChanged(bool up) { connection << up; }
    void requestHandled(bool ok, int request) { completed << qMakePair(ok, request); }
    void sl_InstrumentActionButtonPressed() { ++actionPresses; }
    // Answers by emitting sig_connectionClose from inside the call, carrying answerOk and the
    // reason text the window puts in its prompt.
    void sl_connectionClosing()
    {
        ++closingCalls;
        emit sig_connectionClose(answerOk, "Logging is being stopped");
    }
};

// Counts configuration loads and keeps the (ok, request) of each update; only completions with
// signal number 3 are expected to reach it.
class FakeConfigurationPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    int loaded = 0;
    QList<QPair<bool, int>> updated;

public slots:
    void configurationLoaded() { ++loaded; }
    void configurationUpdated(bool ok, int request) { updated << qMakePair(ok, request); }
};

class FakeSdCardPage : public QWidget
{
    Q_OBJECT
public:
    // embedded keeps the flag the SD-card page factory was given, so a test can check which kind
    // of page the window asked for.
    FakeSdCardPage(bool embedded, QWidget* parent) : QWidget(parent), embedded(embedded) {}
    bool embedded;
    QList<QPair<bool, int>> completed;
    int connected = 0;

signals:
    // Lets a test lock and unlock the window's other tabs, as a running download would.
    void sig_downloadInProgress(bool);

public slots:
    void requestHandled(bool ok, int request) { completed << qMakePair(ok, request); }
    void fileProgressChanged(double) {}
    void deviceConnected() { ++connected; }
    // Counted outside the page, which goes with the window right after.
    void connectionEnding() { ++endings; }

public:
    // Static so the count survives the page being destroyed; inline so it needs no separate
    // definition, and tests reset it to 0 before they rely on it.
    static inline int endings = 0;
};

// Only declares signals; tests emit them to drive the window as the hub's state machine would.
class FakeHubStateMachine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void requestHandled(int, int, bool, int, QString);
    void sig_ch_LoadConfigurationProgressChanged(QString, double);
    void sig_LoadConfigurationComplete();
    void sig_requestProgressChanged(int, QString, double);
};

// Loops on its thread until told to stop, as the hub's worker does.
class FakeHubWorker : public QObject
{
    Q_OBJECT
public:
    // Atomic because setRunning writes it from the window's side while runComms reads it in its
    // loop on the worker's thread.
    std::atomic<bool> running{false};
    // Parented to the worker, so it is destroyed with it; the registered stateMachine callback
    // hands this object to the window.
    FakeHubStateMachine* machine = new FakeHubStateMachine(this);

signals:
    void finished();
    void sig_ch_connectionStatus(bool);
    void deviceContinuousValuesUpdated();

public slots:
    // Reports the connection up, then polls running every 5 ms and emits finished once it is
    // cleared; if running is already false when this starts, it finishes at once.
    void runComms()
    {
        emit sig_ch_connectionStatus(true);
        while (running)
            QThread::msleep(5);
        emit finished();
    }
};

// Its slots do nothing; the tests only check that a tab for it appears.
class FakeAttachedSensors : public QWidget
{
    Q_OBJECT
public slots:
    void configurationLoaded() {}
    void configurationUpdated(bool, int) {}
    void sl_ContinuousUpdated() {}
    void sl_InstrumentConnectionStatusChanged(bool) {}
    void sl_RequestProgressChanged(int, QString, double) {}
};

// QtTest calls cleanup after every test function, so no registration or SD-card factory carries
// over into the next test.
class tst_InstrumentWindowPages : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void familyPagesAreBuiltAndWired();
    void completionsGoByTheirSignalNumber();
    void dataTabDecidesAboutClosing();
    void configurationPageFirstWhenTheDataTabNeedsIt();
    void typeWithoutFamilyGetsAPlainPage();
    void sdCardPageIsPluggedIn();
    void hubRunsItsOwnWorkerAndPages();
    void hubPagesGiveTheAttachedSensorsTab();
    void hubWithoutSupportStillOpensAndCloses();

private:
    // Builds a 12-channel family whose page factories store what they create in members, so the
    // tests can reach the pages the window built.
    InstrumentWindowFamily fakeFamily();
    // setByPages: the page building gives the window the attached-sensors
    // tab, not the registered support.
    void registerFakeHub(bool withSensors, bool setByPages = false);

    FakeDataTab* m_dataTab = nullptr;
    FakeConfigurationPage* m_configurationPage = nullptr;
    // How often connectFurther ran; each open should call it exactly once.
    int m_furtherConnections = 0;
    int m_hubRecords = 0;
    int m_hubPagesBuilt = 0;
    // Set when the window asks the hub support for the worker's state machine; tests emit the
    // hub's signals through it.
    FakeHubStateMachine* m_hubMachine = nullptr;
};

InstrumentWindowFamily tst_InstrumentWindowPages::fakeFamily()
{
    InstrumentWindowFamily family;
    family.channelCount = 12;
    family.createRecord = [](c_Instrument* instrument) { return new FakeRecord(instrument); };
    // Only the read-back record should reach this; familyPagesAreBuiltAndWired checks that the
    // edited one stays unprepared.
    family.prepareReadBackRecord = [](QObject* record) { static_cast<FakeRecord*>(record)->prepared = true; };
    family.createDataTab = [this](const FamilyPageContext& context) {
        m_dataTab = new FakeDataTab(context.window, context.statusBar, context.configurationPage);
        return m_dataTab;
    };
    family.createConfigurationPage = [this](const FamilyPageContext& context) {
        m_configurationPage = new FakeConfigurationPage(context.window);
        return m_configurationPage;
    };
    family.connectFurther = [this](const FamilyPageContext& context) {
        // A failing QVERIFY only returns from this lambda, but QtTest still records the failure
        // against the running test.
        QVERIFY(context.dataTab == m_dataTab && context.configurationPage == m_configurationPage);
        QVERIFY(context.worker);
        ++m_furtherConnections;
    };
    return family;
}

// Also called directly at the end of each pass in hubRunsItsOwnWorkerAndPages, which registers
// twice in one function; a default-constructed factory clears the SD-card page hook.
void tst_InstrumentWindowPages::cleanup()
{
    unregisterInstrumentWindowFamily(kFamilyType);
    unregisterHubWindowSupport();
    setSdCardPageFactory(SdCardPageFactory());
    m_dataTab = nullptr;
    m_configurationPage = nullptr;
    m_furtherConnections = 0;
    m_hubRecords = 0;
    m_hubPagesBuilt = 0;
    m_hubMachine = nullptr;
}

void tst_InstrumentWindowPages::familyPagesAreBuiltAndWired()
{
    registerInstrumentWindowFamily(kFamilyType, fakeFamily());
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(m_dataTab && m_configurationPage);
    // Extra wiring runs once, after both pages exist, since its lambda checks that the context
    // holds those same pages.
    QCOMPARE(m_furtherConnections, 1);
    c_Instrument* instrument = window->instrument();
    {
        // Channels and records are read under the instrument's data mutex.
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->channels.size(), 12);
        auto* readBack = instrument->configurationAs<FakeRecord>();
        auto* edited = instrument->editedConfigurationAs<FakeRecord>();
        // Read-back and edited configurations must be two separate objects, both owned by the
        // instrument.
        QVERIFY(readBack && edited && readBack != edited);
        QVERIFY(readBack->prepared && !edited->prepared);
        QCOMPARE(readBack->parent(), instrument);
    }
    QCOMPARE(m_dataTab->statusBar, window->statusBarControl());
    QVERIFY(rig.child<QWidget>("tabChannels")->isAncestorOf(m_dataTab));
    QVERIFY(rig.child<QWidget>("tabConfiguration")->isAncestorOf(m_configurationPage));
    // Four tabs with a family, against three for a type without one.
    QCOMPARE(rig.child<QTabWidget>("tabWidget")->count(), 4);

    QVERIFY(rig.waitMainScreen());
    // Waits up to the scaled 5000 ms for general values to reach the data tab after the main
    // screen shows.
    QTRY_VERIFY_WITH_TIMEOUT(m_dataTab->generalUpdates > 0, scaled(5000));
    QCOMPARE(m_dataTab->connection, QList<bool>({true}));
    QVERIFY(m_configurationPage->loaded >= 1);

    // The colour constant becomes the status label's background, and the next-measurement label is
    // painted black alongside it.
    emit m_dataTab->sig_updateMeasurementStatus("Measuring", STATUS_COLOUR_RUNNING, "12:00", "");
    QCOMPARE(rig.child<QLabel>("labelMeasurementStatus")->text(), QString("Measuring"));
    QCOMPARE(rig.child<QLabel>("labelMeasurementStatus")->styleSheet(),
             QString("QLabel {background-color: rgba(196,223,155,255) }"));
    QCOMPARE(rig.child<QLabel>("labelInstrumentNextMeasurementTime")->styleSheet(),
             QString("QLabel {background-color: rgba(0,0,0,255) }"));

    auto* action = rig.child<QPushButton>("buttonInstrumentAction");
    // Text is split at ":::" and both halves trimmed: "  Start ::: Starts measuring now " gives
    // the text "Start" and the tooltip "Starts measuring now"; false disables the button.
    emit m_dataTab->sig_UpdateInstrumentActionButton("  Start ::: Starts measuring now ", false);
    QCOMPARE(action->text(), QString("Start"));
    QCOMPARE(action->toolTip(), QString("Starts measuring now"));
    QVERIFY(!action->isEnabled());
    // With no ":::" the whole trimmed text is the label and the tooltip is cleared.
    emit m_dataTab->sig_UpdateInstrumentActionButton(" Stop ", true);
    QCOMPARE(action->text(), QString("Stop"));
    QVERIFY(action->toolTip().isEmpty());
    action->click();
    QCOMPARE(m_dataTab->actionPresses, 1);

    window->sl_ChangeActiveTab(3);
    QCOMPARE(rig.child<QTabWidget>("tabWidget")->currentWidget(), rig.child<QWidget>("tabInformation"));
    // Index 7 is past the last tab, so the current tab stays where index 3 put it.
    window->sl_ChangeActiveTab(7);
    QCOMPARE(rig.child<QTabWidget>("tabWidget")->currentWidget(), rig.child<QWidget>("tabInformation"));
}

// Signal number 2 should reach only the data tab, 3 only the configuration page and 1 only
// sig_filerequestCompleted; the rows with 0, 5 and -1 reach none of them.
void tst_InstrumentWindowPages::completionsGoByTheirSignalNumber()
{
    registerInstrumentWindowFamily(kFamilyType, fakeFamily());
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QSignalSpy files(window, &instrumentWindow::sig_filerequestCompleted);
    const struct
    {
        int signal;
        int request;
    } completions[] = {{2, 21}, {3, 31}, {1, 11}, {0, 1}, {5, 51}, {-1, 61}};
    for (const auto& completion : completions)
        window->sl_commsRequestHandled(3, completion.request, true, completion.signal, QString());
    QCOMPARE(m_dataTab->completed, (QList<QPair<bool, int>>{{true, 21}}));
    QCOMPARE(m_configurationPage->updated, (QList<QPair<bool, int>>{{true, 31}}));
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.first(), QVariantList({true, 11}));
    // A failed request of the window's own changes nothing and says nothing.
    window->sl_commsRequestHandled(0, 4, false, 4, QString());
    QVERIFY(window->instrument()->isRequestQueueEmpty());
    QVERIFY(rig.prompt.messages.isEmpty());
}

// The data tab refuses, so closing asks the user: Cancel keeps the window open, Ok closes it with
// a single closed report and no "Device Disconnected" message.
void tst_InstrumentWindowPages::dataTabDecidesAboutClosing()
{
    registerInstrumentWindowFamily(kFamilyType, fakeFamily());
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    m_dataTab->answerOk = false;
    rig.prompt.buttons << QMessageBox::Cancel;
    window->close();
    QTRY_COMPARE(rig.messagesTitled(CLOSING), 1);
    // The prompt is the data tab's reason followed by a blank line and the question.
    QCOMPARE(rig.prompt.messages.last().text, QString("Logging is being stopped\r\n\r\nDo you wish to disconnect?"));
    // Gives a queued close time to happen, had Cancel been ignored.
    QTest::qWait(100);
    QVERIFY(rig.window);

    rig.prompt.buttons << QMessageBox::Ok;
    window->close();
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.closedReports, 1);
    QCOMPARE(rig.messagesTitled(CLOSING), 2);
    QCOMPARE(rig.messagesTitled("Device Disconnected"), 0);
}

// With configurationPageFirst set, the configuration page exists before createDataTab runs, so the
// data tab's context carries it; channelCount 0 leaves the instrument with no channels.
void tst_InstrumentWindowPages::configurationPageFirstWhenTheDataTabNeedsIt()
{
    InstrumentWindowFamily family = fakeFamily();
    family.configurationPageFirst = true;
    family.channelCount = 0;
    registerInstrumentWindowFamily(kFamilyType, family);
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QCOMPARE(m_dataTab->configurationPage, static_cast<QWidget*>(m_configurationPage));
    QVERIFY(window->instrument()->channels.isEmpty());
}

// With no family registered the Channels tab is left out, giving three tabs, and both
// Configuration and Data show the "pages unavailable" label instead.
void tst_InstrumentWindowPages::typeWithoutFamilyGetsAPlainPage()
{
    WindowRig rig;
    instrumentWindow* window = rig.open();
    auto* tabs = rig.child<QTabWidget>("tabWidget");
    QCOMPARE(tabs->indexOf(rig.child<QWidget>("tabChannels")), -1);
    QCOMPARE(tabs->count(), 3);
    auto* plain = rig.child<QWidget>("tabConfiguration")->findChild<QLabel*>("labelPagesUnavailable");
    QVERIFY(plain);
    QCOMPARE(plain->text(), QString("The configuration pages of this instrument are not available in this version."));
    QVERIFY(rig.child<QWidget>("tabData")->findChild<QLabel*>("labelPagesUnavailable"));
    QVERIFY(rig.waitMainScreen());
    QVERIFY(window->statusBarControl());
    window->sl_ChangeActiveTab(0); // no Channels tab: nothing happens
    QCOMPARE(tabs->currentIndex(), 0);
}

void tst_InstrumentWindowPages::sdCardPageIsPluggedIn()
{
    FakeSdCardPage* page = nullptr;
    // The factory writes the page it makes through the captured reference, so the test can reach
    // it once the window has opened.
    setSdCardPageFactory([&page](bool embedded, c_Instrument*, QWidget* window) {
        page = new FakeSdCardPage(embedded, window);
        return page;
    });
    registerInstrumentWindowFamily(kFamilyType, fakeFamily());
    WindowRig rig;
    instrumentWindow* window = rig.open();
    QVERIFY(page && page->embedded);
    QVERIFY(rig.child<QWidget>("tabData")->isAncestorOf(page));
    // A plugged-in SD-card page takes the place of the "pages unavailable" label on the Data tab.
    QVERIFY(!rig.child<QWidget>("tabData")->findChild<QLabel*>("labelPagesUnavailable"));
    QVERIFY(rig.waitMainScreen());
    QVERIFY(page->connected >= 1);
    // Signal number 1 goes to the SD-card page's requestHandled, with its ok flag and request
    // number unchanged.
    window->sl_commsRequestHandled(2, 3, false, 1, QString());
    QCOMPARE(page->completed, (QList<QPair<bool, int>>{{false, 3}}));

    auto* tabs = rig.child<QTabWidget>("tabWidget");
    auto enabled = [&](const char* name) { return tabs->isTabEnabled(tabs->indexOf(rig.child<QWidget>(name))); };
    emit page->sig_downloadInProgress(true);
    // While a download runs, Channels and Configuration are disabled and Data stays usable.
    QVERIFY(!enabled("tabChannels") && !enabled("tabConfiguration") && enabled("tabData"));
    emit page->sig_downloadInProgress(false);
    QVERIFY(enabled("tabChannels") && enabled("tabConfiguration"));

    // Told once when the window stops its worker to close.
    FakeSdCardPage::endings = 0;
    // Passing true closes without asking.
    window->sl_closeConnection(true, QString());
    QVERIFY(rig.waitClosed());
    QCOMPARE(FakeSdCardPage::endings, 1);
}

// Registers a hub support whose worker is a FakeHubWorker; with setByPages the sensors callbacks
// are handed over only while the pages are built, instead of being registered with the support.
void tst_InstrumentWindowPages::registerFakeHub(bool withSensors, bool setByPages)
{
    HubWindowSupport support;
    support.createWorker = [](const QString&, c_Instrument*) { return new FakeHubWorker(); };
    support.stateMachine = [this](QObject* worker) {
        m_hubMachine = static_cast<FakeHubWorker*>(worker)->machine;
        return m_hubMachine;
    };
    support.setRunning = [](QObject* worker, bool running) { static_cast<FakeHubWorker*>(worker)->running = running; };
    // Counted so the hub test can check that one record is made for the read-back configuration
    // and one for the edited one.
    support.createRecord = [this](c_Instrument* instrument) {
        ++m_hubRecords;
        return new FakeRecord(instrument);
    };
    const auto hasSensors = [withSensors](const HubPageContext&) { return withSensors; };
    const auto createSensors = [](const HubPageContext&) -> QWidget* { return new FakeAttachedSensors(); };
    support.buildPages = [this, setByPages, hasSensors, createSensors](const HubPageContext& context) {
        QVERIFY(context.worker && context.stateMachine && context.window && context.instrument);
        ++m_hubPagesBuilt;
        if (setByPages)
            context.window->setAttachedSensorsSupport(hasSensors, createSensors);
    };
    // Left unset when setByPages is true, so the sensors tab can only come from the page builder's
    // call to setAttachedSensorsSupport.
    if (!setByPages) {
        support.hasAttachedSensors = hasSensors;
        support.createAttachedSensors = createSensors;
    }
    registerHubWindowSupport(support);
}

void tst_InstrumentWindowPages::hubRunsItsOwnWorkerAndPages()
{
    // Runs once with an attached-sensors tab and once without, calling cleanup by hand at the end
    // of each pass.
    for (bool withSensors : {true, false}) {
        registerFakeHub(withSensors);
        m_hubRecords = 0;
        WindowRig rig;
        rig.connection.modelCode = "D005";
        instrumentWindow* window = rig.open();
        QCOMPARE(m_hubRecords, 2);
        QCOMPARE(m_hubPagesBuilt, 1);
        auto* tabs = rig.child<QTabWidget>("tabWidget");
        QCOMPARE(tabs->tabText(0), QString("Dashboard"));
        // A hub has a Dashboard first tab and no Data tab, and hides the frame and both buttons
        // checked below.
        QCOMPARE(tabs->indexOf(rig.child<QWidget>("tabData")), -1);
        QVERIFY(rig.child<QWidget>("frame_3")->isHidden());
        QVERIFY(rig.child<QPushButton>("pushButton")->isHidden());
        QVERIFY(rig.child<QPushButton>("btn_InstrumentPowerDown")->isHidden());
        QVERIFY(rig.waitMainScreen());
        QVERIFY(rig.prompt.messages.isEmpty()); // no regional check for hubs

        QVERIFY(m_hubMachine);
        QSignalSpy updated(window, &instrumentWindow::sig_configurationUpdated);
        // A hub completion with signal number 3 comes out as the window's sig_configurationUpdated
        // carrying (ok, request), here (true, 2).
        emit m_hubMachine->requestHandled(0, 2, true, 3, QString());
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first(), QVariantList({true, 2}));

        // However often the configuration loads, the sensors tab comes once.
        emit m_hubMachine->sig_LoadConfigurationComplete();
        emit m_hubMachine->sig_LoadConfigurationComplete();
        QCOMPARE(tabs->count(), withSensors ? 4 : 3);
        if (withSensors)
            QCOMPARE(tabs->tabText(3), QString("Attached Sensors"));

        window->close();
        QVERIFY(rig.waitClosed());
        QCOMPARE(rig.messagesTitled("Device Disconnected"), 0);
        cleanup();
    }
}

void tst_InstrumentWindowPages::hubPagesGiveTheAttachedSensorsTab()
{
    registerFakeHub(true, true);
    WindowRig rig;
    rig.connection.modelCode = "D005";
    instrumentWindow* window = rig.open();
    QVERIFY(rig.waitMainScreen());
    auto* tabs = rig.child<QTabWidget>("tabWidget");
    // The sensors tab waits for a finished configuration load, so there are three tabs before it
    // and four after.
    QCOMPARE(tabs->count(), 3);
    emit m_hubMachine->sig_LoadConfigurationComplete();
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(3), QString("Attached Sensors"));
    window->close();
    QVERIFY(rig.waitClosed());
}

// Without a registered hub support, the hub model still opens and shows the "pages unavailable"
// label on Configuration, closes within 2000 ms, and the simulator receives nothing.
void tst_InstrumentWindowPages::hubWithoutSupportStillOpensAndCloses()
{
    WindowRig rig;
    rig.connection.modelCode = "D005";
    instrumentWindow* window = rig.open();
    QCOMPARE(rig.page(), 1);
    QVERIFY(rig.child<QWidget>("tabConfiguration")->findChild<QLabel*>("labelPagesUnavailable"));
    window->close();
    QVERIFY(rig.waitClosed(2000));
    QCOMPARE(rig.sim.receivedCount(), 0);
}

QTEST_MAIN(tst_InstrumentWindowPages)
#include "tst_instrumentwindowpages.moc"

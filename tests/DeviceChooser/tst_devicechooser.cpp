// The device chooser window against simulated devices on pseudo-terminals:
// searches of the USB ports and of the radio network behind a modem or hub,
// the device table, busy marking, connecting through stand-in device
// windows, the missing-devices report, the options and the closing of the
// TLS link.

#include "devicechooser.h"

#include "../Discovery/discoverytestsupport.h"

#include "Communications/deviceconnection.h"
#include "DDComms/tcpippacketmanager.h"
#include "Helper/utility.h"
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"
#include "Instruments/KLV/Widgets/w_klvbinfilemetadata.h"
#include "Instruments/RfTest/rfsignaltesting.h"
#include "RemoteDevice/remotedevicechooser.h"
#include "../Instruments/KLV/BinFile/klvbinfixtures.h"
#include "instrumentwindow.h"
#include "scriptedprompt.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "testsupport.h"
#include "vora/voramainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>
#include <QStackedWidget>

#include <memory>

using namespace tevsim;
using testsupport::hex;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The three row colours the tests compare against: BUSY marks every row of a port that a search or
// an open window holds, CONNECTED marks the row whose window closed after its worker stamped a
// connection, and FREE is white. background() also returns FREE for an item that was never given a
// brush, so "free" covers both cases.
const QColor BUSY(194, 252, 255);
const QColor CONNECTED(153, 240, 175);
const QColor FREE(Qt::white);
// The upper bound for every wait on a whole search, on the start of a radio discovery, and on the
// KLV overview label. The simulated timings normally end a search well before this.
const int SEARCH_TIMEOUT_MS = 40000;

// Column indexes into the chooser's device table, from ICON at 0 to LAST_DISCONNECTED at 7. text()
// reads any column, background() reads only PORT, hasIcon() reads only ICON, and doubleClick()
// always aims at NAME.
enum Column { ICON = 0, PORT, ADDRESS, TYPE, SERIAL, NAME, LAST_CONNECTED, LAST_DISCONNECTED };

// The radio network the modem reports by default. The table shows these as "TEV Instrument" rows
// and RADIO_HUB as a "Hub" row named "Radio hub, hub Id: 2A", after its last argument 0x2A.
// RADIO_FIVE is left out of init()'s list, so it only appears when a test adds it for a second
// search. HUB_NEIGHBOUR is the only device on the hub's network.
const SimRadioDevice RADIO_ONE = radioDevice(hex("A0 00 00 01"), "0005", "Radio instrument 1", "RI000001");
const SimRadioDevice RADIO_TWO = radioDevice(hex("A0 00 00 02"), "0005", "Radio instrument 2", "RI000002");
const SimRadioDevice RADIO_THREE = radioDevice(hex("A0 00 00 03"), "0002", "Radio instrument 3", "RI000003");
const SimRadioDevice RADIO_HUB = radioDevice(hex("B0 00 00 01"), "D005", "Radio hub", hex("00 00 12 34"), 0x2A);
const SimRadioDevice RADIO_FIVE = radioDevice(hex("A0 00 00 05"), "0005", "Radio instrument 5", "RI000005");
const SimRadioDevice HUB_NEIGHBOUR = radioDevice(hex("C0 00 00 01"), "0005", "Hub instrument", "HI000001");

// The discovery tests' short timings; nearly every test here runs whole
// searches, so the first probe and the quiet end of a radio search are cut
// down too.
DiscoveryTimings chooserTimings()
{
    // Starts from the discovery tests' fast timings and overrides only these two fields. A test
    // that needs other values, such as the slower USB reply wait, copies this result and passes it
    // to setDiscoveryTimings() again.
    DiscoveryTimings timings = discoverytest::fastTimings();
    timings.firstProbeTries = 2;
    timings.rfQuietSeconds = 1;
    return timings;
}

// Stands in for the instrument window and the radio test window: it reports
// its end as they do.
class FakeDeviceWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The connection pointer is only stored so that closeEvent() can hand it back unchanged.
    // Nothing here reads or frees it.
    explicit FakeDeviceWindow(DeviceConnection* connection)
        : m_connection(connection)
    {
    }

signals:
    // The chooser finds the window and the connection that ended through this signal. Every test
    // that waits for a row to turn FREE or CONNECTED after a close depends on it being emitted.
    void sig_dialogClosed(QMainWindow* sender, DeviceConnection* connection);

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The event is accepted before the signal is emitted, so the window is already closing
        // when the chooser hears of it. The window never deletes itself here, so the tests' wait
        // for its QPointer to go null depends on the receiver of the signal deleting it.
        event->accept();
        emit sig_dialogClosed(this, m_connection);
    }

private:
    DeviceConnection* m_connection;
};

// One record per call of either window factory, appended in call order, so m_opened.size() counts
// the windows opened. Both pointers are QPointers: they go null once the chooser deletes the
// connection or the window, which the tests use to see when each was released.
struct OpenedWindow
{
    DeviceWindowKind_t kind;
    QPointer<DeviceConnection> connection;
    QString repository;
    QPointer<FakeDeviceWindow> window;
};

} // namespace

class tst_DeviceChooser : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase and cleanupTestCase run once for the whole class, while init and cleanup run
    // around each test. Only the simulated devices live across tests.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void searchListsTheDevicesOfEveryPort();
    void radioRowsAreBusyWhileTheModemSearches();
    void secondRadioDiscovery_data();
    void secondRadioDiscovery();
    void missingDevicesReport();
    void rfDiscoveryTakesTheFirstFreeModem();
    void rfDiscoveryTakesTheFirstPortWhateverAnswersFirst_data();
    void rfDiscoveryTakesTheFirstPortWhateverAnswersFirst();
    void noSupportedPortFindsNothing();
    void destroyedWhileSearching();
    void rowsKeepTheirPlacesWhateverOrderTheDevicesAnswerIn();

    void connectOpensTheInstrumentWindowForTheWholePort();
    void searchKeepsTheDevicesOfOpenWindows();
    void hubFirmware_data();
    void hubFirmware();
    void rfTestNeedsACapableModem_data();
    void rfTestNeedsACapableModem();
    void rfTestOfARadioInstrument();
    void rfTestOfATypedAddress();
    void rfTestOpensTheRadioSignalTestWindow();
    void connectOpensTheRealInstrumentWindow();
    void missingWindowIsReported();

    void functionKeys();
    void closingWaitsForTheLink();
    void closingWithAnOpenWindowKeepsTheApplication();
    void exitWritesOnlyTheXmlOptions();
    void optionsAreAppliedAndKept();
    void menusAndTray();
    void dataViewerStartsAsItsOwnProcess();
    void binMetadataOfAChosenFile();
    void customerAccountManagementOpensANewWindowEachTime();

private:
    // A shown chooser that searches the given ports, with stand-in device
    // windows; it replaces the one before.
    void openChooser(const QStringList& ports);
    // Runs a full search through the scan button and checks the idle state after it: the table
    // enabled, the USB spinner hidden and the heading back to "Available devices:".
    void search();
    void rfDiscover();
    // A search is over when the scan button is enabled again. This returns false if that does not
    // happen within SEARCH_TIMEOUT_MS.
    bool waitUntilIdle();
    // Returns the first row whose port and address cells match, or -1. The silent device is found
    // by its port and an empty address, since its address cell stays empty.
    int rowOf(const QString& port, const QString& address) const;
    QList<int> rowsOnPort(const QString& port) const;
    // "port|address" of every row, in the table's order.
    QStringList rowPlaces() const;
    // A missing cell, including a row of -1 from rowOf(), reads as an empty string rather than
    // failing.
    QString text(int row, int column) const;
    // Returns an invalid QColor for a row without a PORT item, which matches none of BUSY,
    // CONNECTED or FREE.
    QColor background(int row) const;
    // An empty path checks that the cell has no icon. Any other path compares the two icons by the
    // 30 by 30 images they render.
    bool hasIcon(int row, const QString& path) const;
    // Emits the table's double-click signal for the row's NAME cell instead of sending mouse
    // events, so it works whatever part of the table is scrolled into view.
    void doubleClick(int row);
    template <typename T>
    T* child(const char* name) const
    {
        return testsupport::child<T>(m_chooser.get(), name);
    }
    // The USB tab's spinner; the remote-device tab has one of its own.
    QLabel* usbSpinner() const { return child<QWidget>("tab")->findChild<QLabel*>("labelScanInProgress"); }

    // The folder the chooser reads its options from and writes its cfg and XML files to. init()
    // deletes it before each test, so each test starts from default options.
    QString dataFolder() const { return testsupport::testHome() + "/data/TEV/"; }

    // The prompt records every message, file request and dialog, and answers from queues the tests
    // fill beforehand, so no real modal window ever blocks a test.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<SimInstrument> m_instrument;
    std::unique_ptr<SimRadioModem> m_modem;
    std::unique_ptr<SimHub> m_hub;
    // An instrument that never answers. Its port shows up as an unidentified "--" row with the
    // orange unknown icon.
    std::unique_ptr<SimInstrument> m_silent;
    // Replaced by each openChooser() and destroyed in cleanup(). m_table points into it, so it is
    // valid only while this chooser lives.
    std::unique_ptr<DeviceChooser> m_chooser;
    QTableWidget* m_table = nullptr;
    // Filled by the window factories and cleared by init(). m_exitCodes collects what the chooser
    // passes to its quit callback in place of ending the test process.
    QList<OpenedWindow> m_opened;
    QList<int> m_exitCodes;
};

void tst_DeviceChooser::initTestCase()
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_instrument = std::make_unique<SimInstrument>();
    m_modem = std::make_unique<SimRadioModem>();
    m_hub = std::make_unique<SimHub>();
    SimIdentity silentIdentity;
    silentIdentity.unitSerial = "SILENT01";
    m_silent = std::make_unique<SimInstrument>(silentIdentity);
    // Made silent before start(), so it never answers, even to the first probe.
    m_silent->setSilent(true);
    // Each simulated device must start before any test can use its port path. A failure here fails
    // the whole test case.
    for (SimDevice* device : {static_cast<SimDevice*>(m_instrument.get()), static_cast<SimDevice*>(m_modem.get()),
                              static_cast<SimDevice*>(m_hub.get()), static_cast<SimDevice*>(m_silent.get())})
        QVERIFY(device->start());
}

void tst_DeviceChooser::init()
{
    // Removes the option files, and QSettings is cleared as well, because the close tests check
    // that both the cfg file and the saved geometry are written again.
    QDir(dataFolder()).removeRecursively();
    QSettings("TEV", "TEVInstrument").clear();
    m_prompt->messages.clear();
    m_prompt->buttons.clear();
    m_prompt->dialogs.clear();
    m_prompt->dialogCount = 0;
    // Tests change the modem's identity and radio list and the hub's identity (firmware checks,
    // second searches), so each test starts from the defaults here.
    m_opened.clear();
    m_exitCodes.clear();
    m_modem->setIdentity(SimModemIdentity());
    m_modem->setRadioDevices({RADIO_ONE, RADIO_TWO, RADIO_THREE, RADIO_HUB});
    m_hub->setIdentity(SimHub::hubIdentity());
    m_hub->setRadioDevices({HUB_NEIGHBOUR});
}

void tst_DeviceChooser::cleanup()
{
    // The chooser goes first so that its threads and windows end while the simulated devices still
    // run. m_table is nulled because it pointed into the chooser.
    m_chooser.reset();
    m_table = nullptr;
}

void tst_DeviceChooser::cleanupTestCase()
{
    for (SimDevice* device : {static_cast<SimDevice*>(m_instrument.get()), static_cast<SimDevice*>(m_modem.get()),
                              static_cast<SimDevice*>(m_hub.get()), static_cast<SimDevice*>(m_silent.get())})
        device->stop();
}

void tst_DeviceChooser::openChooser(const QStringList& ports)
{
    // The ports to search reach the chooser through this environment variable as one colon-joined
    // list, set before the chooser is built. An empty list sets it to an empty string.
    qputenv("TEV_EXTRA_SERIAL_PORTS", ports.join(':').toLocal8Bit());
    auto chooser = std::make_unique<DeviceChooser>();
    chooser->setDiscoveryTimings(chooserTimings());
    // The chooser calls this instead of quitting the application. The exit tests read its codes
    // from m_exitCodes.
    chooser->setApplicationQuit([this](int exitCode) { m_exitCodes.append(exitCode); });
    for (DeviceWindowKind_t kind : {DEVICE_WINDOW_INSTRUMENT, DEVICE_WINDOW_RF_TEST}) {
        // Both window kinds get a FakeDeviceWindow built on the connection the chooser passes in,
        // and kind, connection, repository and window are recorded. Tests that need a real window
        // replace the factory afterwards.
        chooser->setWindowFactory(kind, [this, kind](DeviceConnection* connection, const QString& repository) {
            auto* window = new FakeDeviceWindow(connection);
            m_opened.append({kind, connection, repository, window});
            return window;
        });
    }
    chooser->show();
    // The move destroys the previous chooser, if any, only after the new one is already shown.
    m_chooser = std::move(chooser);
    // Looked up afresh for each chooser, since the old table went with the old chooser.
    m_table = child<QTableWidget>("tableWidget");
}

bool tst_DeviceChooser::waitUntilIdle()
{
    auto* scan = child<QPushButton>("pButton_ScanDevices");
    // The scan button is captured once; the wait polls it until it is enabled or SEARCH_TIMEOUT_MS
    // has passed.
    return QTest::qWaitFor([scan] { return scan->isEnabled(); }, SEARCH_TIMEOUT_MS);
}

void tst_DeviceChooser::search()
{
    // A failed QVERIFY below returns only from this helper and records the failure; the calling
    // test then goes on with whatever rows exist.
    child<QPushButton>("pButton_ScanDevices")->click();
    QVERIFY(waitUntilIdle());
    QVERIFY(child<QTableWidget>("tableWidget")->isEnabled());
    QVERIFY(!usbSpinner()->isVisible());
    QCOMPARE(child<QLabel>("lblTableHeading")->text(), QString("Available devices:"));
}

void tst_DeviceChooser::rfDiscover()
{
    child<QPushButton>("pButton_RFDiscover")->click();
    QVERIFY(waitUntilIdle());
}

int tst_DeviceChooser::rowOf(const QString& port, const QString& address) const
{
    // A linear scan, so with duplicate port and address pairs only the first row is seen.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (text(row, PORT) == port && text(row, ADDRESS) == address)
            return row;
    }
    return -1;
}

QList<int> tst_DeviceChooser::rowsOnPort(const QString& port) const
{
    QList<int> rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (text(row, PORT) == port)
            rows.append(row);
    }
    return rows;
}

QStringList tst_DeviceChooser::rowPlaces() const
{
    QStringList places;
    for (int row = 0; row < m_table->rowCount(); ++row)
        places << text(row, PORT) + "|" + text(row, ADDRESS);
    return places;
}

QString tst_DeviceChooser::text(int row, int column) const
{
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

// A row never painted is as free as a row painted white.
QColor tst_DeviceChooser::background(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, PORT);
    if (!item)
        return QColor();
    // The PORT cell stands for the whole row's colour; the other cells are not checked.
    return item->background().style() == Qt::NoBrush ? FREE : item->background().color();
}

bool tst_DeviceChooser::hasIcon(int row, const QString& path) const
{
    const QTableWidgetItem* item = m_table->item(row, ICON);
    if (!item)
        return false;
    if (path.isEmpty())
        return item->icon().isNull();
    // QIcon has no equality of its own, so the two icons are rendered to images and the images are
    // compared.
    return item->icon().pixmap(30, 30).toImage() == QIcon(path).pixmap(30, 30).toImage();
}

void tst_DeviceChooser::doubleClick(int row)
{
    emit m_table->cellDoubleClicked(row, NAME);
}

// --- searches ------------------------------------------------------------------------

void tst_DeviceChooser::searchListsTheDevicesOfEveryPort()
{
    // One port of each kind: a USB instrument, a modem with four radio devices behind it, and a
    // device that never answers.
    const QString instrument = m_instrument->portPath();
    const QString modem = m_modem->portPath();
    const QString silent = m_silent->portPath();
    openChooser({instrument, modem, silent});
    // Before any search no modem has been identified, so the radio test is reported as
    // unavailable.
    QVERIFY(!m_chooser->isRfTestCapable());
    search();

    struct Expected
    {
        QString port, address, type, serial, name, icon;
    };
    const QString usbIcon = ":/new/devices/Resources/device_Instrument_USB_green.png";
    const QString rfIcon = ":/new/devices/Resources/device_Instrument_RF_green.png";
    // Seven rows in all. The modem row carries its own address and no serial or name, and the
    // silent port shows "--" for type and name.
    const QList<Expected> expected = {
        {instrument, "10203040", "TEV Instrument", "TZP00042", "Simulated instrument", usbIcon},
        {modem, "0D0E0A0D", "RF Modem", "", "", ":/new/devices/Resources/device_RFModem_blue.png"},
        {silent, "", "--", "", "--", ":/new/devices/Resources/device_unknown_orange.png"},
        {modem, "A0000001", "TEV Instrument", "RI000001", "Radio instrument 1", rfIcon},
        {modem, "A0000002", "TEV Instrument", "RI000002", "Radio instrument 2", rfIcon},
        {modem, "A0000003", "TEV Instrument", "RI000003", "Radio instrument 3", rfIcon},
        {modem, "B0000001", "Hub", "00001234", "Radio hub, hub Id: 2A", rfIcon},
    };
    // The count check comes first, so the per-row lookups below cannot be satisfied by extra
    // duplicate rows going unnoticed.
    QCOMPARE(m_table->rowCount(), expected.size());
    for (const Expected& device : expected) {
        const int row = rowOf(device.port, device.address);
        QVERIFY2(row >= 0, qPrintable(device.port + " " + device.address));
        QCOMPARE(text(row, TYPE), device.type);
        QCOMPARE(text(row, SERIAL), device.serial);
        // The name cell may carry padding, so it is trimmed before it is compared.
        QCOMPARE(text(row, NAME).trimmed(), device.name);
        QCOMPARE(text(row, LAST_CONNECTED), QString());
        QVERIFY2(hasIcon(row, device.icon), qPrintable(device.address));
        QCOMPARE(background(row), FREE);
    }
    QCOMPARE(child<QLabel>("lblDiscoveredDeviceCounter")->text(), QString("(1 USB, 4 RF, 1 KWD)"));
    // The modem's firmware R2-2-6 (226) can run the radio test.
    QVERIFY(m_chooser->isRfTestCapable());
}

void tst_DeviceChooser::radioRowsAreBusyWhileTheModemSearches()
{
    const QString instrument = m_instrument->portPath();
    const QString modem = m_modem->portPath();
    openChooser({instrument, modem});
    child<QPushButton>("pButton_ScanDevices")->click();
    // Two or more modem rows mean the modem row plus at least one radio device, so the radio part
    // of the search is under way while the scan button is still disabled.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOnPort(modem).size() >= 2, SEARCH_TIMEOUT_MS);
    QVERIFY(!child<QPushButton>("pButton_ScanDevices")->isEnabled());
    QVERIFY(usbSpinner()->isVisible());
    QCOMPARE(child<QLabel>("lblTableHeading")->text(), QString("Please wait, RF discovery in progress..."));
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), BUSY);
    QCOMPARE(background(rowOf(instrument, "10203040")), FREE);

    QVERIFY(waitUntilIdle());
    // After the search: the modem row plus its four radio devices.
    QCOMPARE(rowsOnPort(modem).size(), 5);
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), FREE);
}

void tst_DeviceChooser::secondRadioDiscovery_data()
{
    QTest::addColumn<bool>("newSearch");
    QTest::newRow("RF: New Search") << true;
    QTest::newRow("merge") << false;
}

void tst_DeviceChooser::secondRadioDiscovery()
{
    QFETCH(bool, newSearch);
    const QString modem = m_modem->portPath();
    openChooser({modem});
    // The "RF: New Search" row checks chkRFDiscoveryMerge. With the box checked the second search
    // replaces the modem's radio rows; unchecked it adds to them.
    child<QCheckBox>("chkRFDiscoveryMerge")->setChecked(newSearch);
    search();
    QCOMPARE(rowsOnPort(modem).size(), 5);
    const int firstSearchNumber = m_chooser->rfSearchNumber();

    // Device 2 leaves and device 5 arrives. Checked: modem row plus devices 1, 3, hub and 5 gives
    // 5 rows. Unchecked: device 2 stays as well, giving 6 rows and "5 RF".
    m_modem->setRadioDevices({RADIO_ONE, RADIO_THREE, RADIO_HUB, RADIO_FIVE});
    rfDiscover();

    QVERIFY(rowOf(modem, "A0000005") >= 0);
    QCOMPARE(rowOf(modem, "A0000002") >= 0, !newSearch);
    QCOMPARE(rowsOnPort(modem).size(), newSearch ? 5 : 6);
    QCOMPARE(child<QLabel>("lblDiscoveredDeviceCounter")->text(),
             newSearch ? QString("(0 USB, 4 RF, 1 KWD)") : QString("(0 USB, 5 RF, 1 KWD)"));
    // Only a search that adds to the list keeps the search number. Either way it stays between 0
    // and 9998.
    if (!newSearch)
        QCOMPARE(m_chooser->rfSearchNumber(), firstSearchNumber);
    QVERIFY(m_chooser->rfSearchNumber() >= 0 && m_chooser->rfSearchNumber() <= 9998);
}

void tst_DeviceChooser::missingDevicesReport()
{
    const QString modem = m_modem->portPath();
    openChooser({modem});
    // The report is only shown with this action checked; the first search has nothing to compare
    // with, so it reports nothing.
    child<QAction>("actionShow_missing_devices_after_discovery")->setChecked(true);
    search();
    QVERIFY(m_chooser->missingDevicesText().isEmpty());
    QVERIFY(m_prompt->messages.isEmpty());

    // Device 2 goes missing; the report lists it and, answered No, keeps it.
    m_modem->setRadioDevices({RADIO_ONE, RADIO_THREE, RADIO_HUB});
    m_prompt->buttons.enqueue(QMessageBox::No);
    rfDiscover();
    QCOMPARE(m_prompt->messages.size(), 1);
    const ScriptedPrompt::Message report = m_prompt->messages.takeFirst();
    QCOMPARE(report.title, QString("RF Search"));
    // One line per missing device. The name is padded to 28 characters: "Radio instrument 2" has
    // 18, so 10 spaces follow before the CRLF.
    const QString missingTwo = "Address: A0000002, Serial:RI000002, Name: " + QString("Radio instrument 2").leftJustified(28)
                               + "\r\n";
    QCOMPARE(report.text,
             "Devices missing from last RF search:\r\n\r\n" + missingTwo + "\r\nDo you wish to reset this list?");

    // Return keeps it too.
    rfDiscover();
    QCOMPARE(m_prompt->messages.size(), 1);
    QVERIFY(m_prompt->messages.takeFirst().text.contains(missingTwo));

    m_prompt->buttons.enqueue(QMessageBox::Yes);
    rfDiscover();
    QCOMPARE(m_prompt->messages.size(), 1);
    QVERIFY(m_prompt->messages.takeFirst().text.contains(missingTwo));

    // The list was reset: a search that finds the same devices reports
    // nothing, and a device that goes missing after that is listed alone.
    rfDiscover();
    // After Yes, the devices of the last search become the new list, so nothing is missing.
    QVERIFY(m_prompt->messages.isEmpty());
    m_modem->setRadioDevices({RADIO_ONE, RADIO_HUB});
    m_prompt->buttons.enqueue(QMessageBox::No);
    rfDiscover();
    QCOMPARE(m_prompt->messages.size(), 1);
    const QString text = m_prompt->messages.first().text;
    QVERIFY(text.contains("Address: A0000003, Serial:RI000003"));
    QVERIFY(!text.contains("A0000002"));
}

void tst_DeviceChooser::rfDiscoveryTakesTheFirstFreeModem()
{
    const QString modem = m_modem->portPath();
    const QString hub = m_hub->portPath();
    openChooser({modem, hub});
    // With automatic radio discovery off, the search lists only the modem row and the hub row,
    // which is what the count of 2 shows.
    child<QCheckBox>("chkRFAutoDiscover")->setChecked(false);
    search();
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(text(rowOf(hub, "0B0A0B0E"), TYPE), QString("KWD Hub"));
    QVERIFY(hasIcon(rowOf(hub, "0B0A0B0E"), ":/new/devices/Resources/device_KWDHub_green.png"));

    // The modem is taken by a radio test; the radio discovery goes through
    // the hub (firmware R1-2-5; a radio discovery needs R1-2-1 or later).
    child<QPushButton>("pButton_RfTest")->setChecked(true);
    // Queued before the double click. The prompt takes this handler for the chooser's address
    // dialog: it types an address, presses OK and returns the dialog's result.
    m_prompt->dialogs.enqueue([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit")->setText("A0000009");
        dialog->findChild<QPushButton*>("pButtonOK")->click();
        return dialog->result();
    });
    // The radio test on a typed address takes the modem's port, so the radio discovery must turn
    // to the hub.
    doubleClick(rowOf(modem, "0D0E0A0D"));
    QCOMPARE(m_opened.size(), 1);
    rfDiscover();
    // The hub's neighbour now has a row on the hub's port, while the busy modem keeps only its own
    // row, proving it was not used.
    QVERIFY(rowOf(hub, "C0000001") >= 0);
    QCOMPARE(rowsOnPort(modem).size(), 1);
    QCOMPARE(background(rowOf(modem, "0D0E0A0D")), BUSY);
    QCOMPARE(background(rowOf(hub, "C0000001")), FREE);
}

// A modem and a hub on two ports, one of them slow to answer so that their
// probes end in either order: the radio discovery goes through the device
// on the port that comes first (the console's choice too).
void tst_DeviceChooser::rfDiscoveryTakesTheFirstPortWhateverAnswersFirst_data()
{
    QTest::addColumn<bool>("firstPortSlow");
    QTest::newRow("the first port answers last") << true;
    QTest::newRow("the first port answers first") << false;
}

void tst_DeviceChooser::rfDiscoveryTakesTheFirstPortWhateverAnswersFirst()
{
    QFETCH(bool, firstPortSlow);
    const QString modem = m_modem->portPath();
    const QString hub = m_hub->portPath();
    // Reads the number after the last slash of a port path, so a path ending in "/12" gives 12.
    // The lower number is the first port.
    auto number = [](const QString& path) { return path.mid(path.lastIndexOf('/') + 1).toInt(); };
    const bool modemFirst = number(modem) < number(hub);
    const QString first = modemFirst ? modem : hub;
    const QString second = modemFirst ? hub : modem;
    SimDevice* firstDevice = modemFirst ? static_cast<SimDevice*>(m_modem.get()) : m_hub.get();
    SimDevice* secondDevice = modemFirst ? static_cast<SimDevice*>(m_hub.get()) : m_modem.get();
    // The ports are handed over in reverse order, so the list order does not decide which port
    // comes first.
    openChooser({second, first});
    DiscoveryTimings timings = chooserTimings();
    // The reply wait is raised to 1000 ms so that the slow device's 400 ms delay still falls
    // inside it and both devices are found.
    timings.usbReplyMs = 1000;
    m_chooser->setDiscoveryTimings(timings);
    child<QCheckBox>("chkRFAutoDiscover")->setChecked(false);
    // The two probe replies of the slow one come late, within the reply wait.
    (firstPortSlow ? firstDevice : secondDevice)->delayReplies(400, 2);
    search();
    QCOMPARE(m_table->rowCount(), 2);

    rfDiscover();
    const QString firstNetwork = modemFirst ? "A0000001" : "C0000001";
    QVERIFY(rowOf(first, firstNetwork) >= 0);
    // Only the first port's network was searched, so the second port keeps only its own row.
    QCOMPARE(rowsOnPort(second).size(), 1);
}

void tst_DeviceChooser::noSupportedPortFindsNothing()
{
    openChooser({});
    // A real supported serial port on this machine would be searched too, so the test is skipped
    // when one exists.
    for (const SerialPortDescription& port : GetSerialPortList()) {
        if (IsSupportedUsbDevice(port.vendorId, port.productId))
            QSKIP("this computer has a supported serial port");
    }
    child<QPushButton>("pButton_ScanDevices")->click();
    // With nothing to search, the click returns with the button already enabled and the result is
    // reported at once.
    QVERIFY(child<QPushButton>("pButton_ScanDevices")->isEnabled());
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Discovery"));
    QCOMPARE(m_prompt->messages.first().text, QString("No devices have been found"));
}

void tst_DeviceChooser::destroyedWhileSearching()
{
    const QString instrument = m_instrument->portPath();
    const QString modem = m_modem->portPath();
    openChooser({instrument, modem});
    search();
    doubleClick(rowOf(instrument, "10203040"));
    QCOMPARE(m_opened.size(), 1);

    // The radio discovery is under way when the application ends; the
    // chooser ends its threads and the open window before it goes.
    m_modem->clearReceived();
    child<QPushButton>("pButton_RFDiscover")->click();
    // Waits until these bytes have reached the modem, so the radio discovery is known to be
    // talking to it when the chooser is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(m_modem->receivedCodes().contains(hex("FF 83")), SEARCH_TIMEOUT_MS);
    m_chooser.reset();
    QVERIFY(m_opened.first().window.isNull());
    // Opening the modem's port succeeds only if the destroyed chooser let go of it.
    QSerialPort port(modem);
    QVERIFY(port.open(QIODevice::ReadWrite));
}

// The user aims at a row by where the device stood: a search that finds the
// same devices, whatever order their replies arrive in and whichever of them
// has a window open, gives each its row again.
void tst_DeviceChooser::rowsKeepTheirPlacesWhateverOrderTheDevicesAnswerIn()
{
    const QString instrument = m_instrument->portPath();
    const QString modem = m_modem->portPath();
    const QString silent = m_silent->portPath();
    openChooser({silent, modem, instrument});
    search();
    // The places after the first search are the reference for both searches that follow.
    const QStringList places = rowPlaces();
    QCOMPARE(places.size(), 7);

    // The modem now lists its range backwards.
    m_modem->setRadioDevices({RADIO_HUB, RADIO_THREE, RADIO_TWO, RADIO_ONE});
    // F5 starts a search just like the scan button.
    QTest::keyClick(m_chooser.get(), Qt::Key_F5);
    QVERIFY(waitUntilIdle());
    QCOMPARE(rowPlaces(), places);

    // With a window open on the instrument its row stays through the search;
    // the others come back to theirs, the radio devices in yet another order.
    doubleClick(rowOf(instrument, "10203040"));
    QCOMPARE(m_opened.size(), 1);
    m_modem->setRadioDevices({RADIO_TWO, RADIO_HUB, RADIO_ONE, RADIO_THREE});
    QTest::keyClick(m_chooser.get(), Qt::Key_F5);
    QVERIFY(waitUntilIdle());
    QCOMPARE(rowPlaces(), places);

    // A double click where radio instrument 2 stood opens radio instrument 2.
    doubleClick(places.indexOf(modem + "|A0000002"));
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.last().connection->unitSerial, QString("RI000002"));
}

// --- connecting ----------------------------------------------------------------------

void tst_DeviceChooser::connectOpensTheInstrumentWindowForTheWholePort()
{
    const QString instrument = m_instrument->portPath();
    const QString modem = m_modem->portPath();
    const QString silent = m_silent->portPath();
    openChooser({instrument, modem, silent});
    search();
    // Checked before connecting, so the connection below must carry the administrator flag.
    child<QCheckBox>("chkAdministratorMode")->setChecked(true);

    // Selects the cell and uses the Connect button, the other way to open a device besides a
    // double click.
    m_table->setCurrentCell(rowOf(modem, "A0000001"), NAME);
    child<QPushButton>("pButton_Connect")->click();
    QCOMPARE(m_opened.size(), 1);
    const OpenedWindow opened = m_opened.first();
    QCOMPARE(opened.kind, DEVICE_WINDOW_INSTRUMENT);
    QCOMPARE(opened.connection->addressText, QString("A0000001"));
    QCOMPARE(opened.connection->portName, modem);
    QVERIFY(opened.connection->administrator);
    QVERIFY(opened.repository.endsWith("/TEV/Data Files/"));
    QVERIFY(QDir(opened.repository).exists());
    QVERIFY(opened.window->isVisible());
    // The selection is cleared once the window opens.
    QVERIFY(m_table->selectedItems().isEmpty());
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), BUSY);
    QCOMPARE(background(rowOf(instrument, "10203040")), FREE);

    // A busy row, the modem without "RF Test Mode" and an unidentified
    // device open nothing.
    doubleClick(rowOf(modem, "A0000001"));
    doubleClick(rowOf(modem, "A0000002"));
    doubleClick(rowOf(silent, ""));
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_prompt->messages.isEmpty());

    // The worker stamps the connection; the closed window frees the port.
    opened.connection->connectionCount = 1;
    // Fields set by hand as the worker would. After the close the row shows them; the CONNECTED
    // colour suggests the connection count is read as well.
    opened.connection->lastConnectionTime = QTime(14, 5, 7);
    opened.connection->lastDisconnectionTime = QTime(9, 30, 0);
    // The window renamed the instrument.
    opened.connection->instrumentName = "Renamed in its window";
    opened.window->close();
    QTRY_VERIFY(opened.window.isNull());
    const int row = rowOf(modem, "A0000001");
    QCOMPARE(text(row, NAME), QString("Renamed in its window"));
    // Times are shown on a 12-hour clock: 14:05:07 becomes "02:05:07" followed by the locale's
    // am/pm text, which is why only the prefix is compared.
    QCOMPARE(text(row, LAST_CONNECTED), QTime(14, 5, 7).toString("hh:mm:ss ap"));
    QVERIFY(text(row, LAST_CONNECTED).startsWith("02:05:07 "));
    QVERIFY(text(row, LAST_DISCONNECTED).startsWith("09:30:00 "));
    // Only the row that was connected turns CONNECTED; the port's other rows, the modem row
    // included, go back to FREE.
    QCOMPARE(background(row), CONNECTED);
    QCOMPARE(background(rowOf(modem, "A0000002")), FREE);
    QCOMPARE(background(rowOf(modem, "0D0E0A0D")), FREE);
    QVERIFY(!opened.connection->inUse);

    doubleClick(rowOf(instrument, "10203040"));
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.last().connection->unitSerial, QString("TZP00042"));
}

void tst_DeviceChooser::searchKeepsTheDevicesOfOpenWindows()
{
    const QString instrument = m_instrument->portPath();
    openChooser({instrument});
    search();
    doubleClick(rowOf(instrument, "10203040"));
    QCOMPARE(m_opened.size(), 1);

    // Received bytes are cleared so that the next search can be shown to send nothing to a port
    // with an open window.
    m_instrument->clearReceived();
    search();
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(background(rowOf(instrument, "10203040")), BUSY);
    // The port with an open window is not probed at all, yet its row and its connection survive
    // the search.
    QCOMPARE(m_instrument->receivedCount(), 0);
    QVERIFY(!m_opened.first().connection.isNull());

    m_opened.first().window->close();
    QTRY_VERIFY(m_opened.first().window.isNull());
    QCOMPARE(background(rowOf(instrument, "10203040")), FREE);
}

void tst_DeviceChooser::hubFirmware_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("opens");
    QTest::newRow("124") << QByteArray("R1-2-4") << false;
    QTest::newRow("125") << QByteArray("R1-2-5") << true;
}

void tst_DeviceChooser::hubFirmware()
{
    QFETCH(QByteArray, firmware);
    QFETCH(bool, opens);
    // Only the firmware changes from the hub's default identity. R1-2-4 is refused and R1-2-5
    // opens.
    SimModemIdentity identity = SimHub::hubIdentity();
    identity.firmware = firmware;
    m_hub->setIdentity(identity);
    const QString hub = m_hub->portPath();
    openChooser({hub});
    child<QCheckBox>("chkRFAutoDiscover")->setChecked(false);
    search();

    doubleClick(rowOf(hub, "0B0A0B0E"));
    QCOMPARE(m_opened.size(), opens ? 1 : 0);
    QCOMPARE(background(rowOf(hub, "0B0A0B0E")), opens ? BUSY : FREE);
    if (opens) {
        QVERIFY(m_prompt->messages.isEmpty());
        // init() cleared the settings and the administrator box was never checked, so the
        // connection is not an administrator one.
        QVERIFY(!m_opened.first().connection->administrator);
        return;
    }
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().icon, QMessageBox::Warning);
    QCOMPARE(m_prompt->messages.first().title, QString("Incompatible firmware"));
    QCOMPARE(m_prompt->messages.first().text,
             QString("Hub 0B0A0B0E has firmware vR1-2-4 installed. Please update to v1-2-5 or greater."));
}

void tst_DeviceChooser::rfTestNeedsACapableModem_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("capable");
    QTest::newRow("225") << QByteArray("R2-2-5") << false;
    QTest::newRow("226") << QByteArray("R2-2-6") << true;
}

void tst_DeviceChooser::rfTestNeedsACapableModem()
{
    QFETCH(QByteArray, firmware);
    QFETCH(bool, capable);
    // A default identity with only the firmware replaced decides the radio test: R2-2-5 refuses it
    // and R2-2-6 allows it.
    SimModemIdentity identity;
    identity.firmware = firmware;
    m_modem->setIdentity(identity);
    const QString modem = m_modem->portPath();
    openChooser({modem});
    search();
    QCOMPARE(m_chooser->isRfTestCapable(), capable);

    // With "RF Test Mode" on, a double click opens the radio test window instead of the instrument
    // window.
    child<QPushButton>("pButton_RfTest")->setChecked(true);
    doubleClick(rowOf(modem, "A0000001"));
    QCOMPARE(m_opened.size(), capable ? 1 : 0);
    if (capable)
        return;
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("RF Signal Strength Testing"));
    QCOMPARE(m_prompt->messages.first().text, QString("Signal strength testing is not available"));
}

void tst_DeviceChooser::rfTestOfARadioInstrument()
{
    const QString modem = m_modem->portPath();
    openChooser({modem});
    search();
    child<QPushButton>("pButton_RfTest")->setChecked(true);
    child<QCheckBox>("chkAdministratorMode")->setChecked(true);

    doubleClick(rowOf(modem, "A0000003"));
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first().kind, DEVICE_WINDOW_RF_TEST);
    QCOMPARE(m_opened.first().connection->addressText, QString("A0000003"));
    QVERIFY(m_opened.first().connection->administrator);
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), BUSY);

    m_opened.first().window->close();
    QTRY_VERIFY(m_opened.first().window.isNull());
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), FREE);
    // The window is gone but the connection of a listed device lives on. A typed address's
    // temporary connection does not (see the next test).
    QVERIFY(!m_opened.first().connection.isNull());
}

void tst_DeviceChooser::rfTestOfATypedAddress()
{
    const QString modem = m_modem->portPath();
    openChooser({modem});
    search();
    child<QPushButton>("pButton_RfTest")->setChecked(true);

    // Cancelled: nothing opens and nothing is busy.
    doubleClick(rowOf(modem, "0D0E0A0D"));
    // No dialog handler is queued, so the prompt answers the address dialog without OK. The dialog
    // is counted, but nothing opens.
    QCOMPARE(m_prompt->dialogCount, 1);
    QCOMPARE(m_opened.size(), 0);
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), FREE);

    m_prompt->dialogs.enqueue([](QDialog* dialog) {
        // Typed in lower case; the connection below carries it in upper case.
        dialog->findChild<QLineEdit*>("lineEdit")->setText("a0000042");
        dialog->findChild<QPushButton*>("pButtonOK")->click();
        return dialog->result();
    });
    doubleClick(rowOf(modem, "0D0E0A0D"));
    QCOMPARE(m_opened.size(), 1);
    const OpenedWindow opened = m_opened.first();
    QCOMPARE(opened.kind, DEVICE_WINDOW_RF_TEST);
    QVERIFY(opened.connection->temporary);
    QCOMPARE(opened.connection->portName, modem);
    QCOMPARE(opened.connection->addressText, QString("A0000042"));
    // A typed address adds no row; the table keeps the modem row and its four radio devices.
    QCOMPARE(m_table->rowCount(), 5);
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), BUSY);

    opened.window->close();
    QTRY_VERIFY(opened.window.isNull());
    // The temporary connection is deleted once its window has gone.
    QTRY_VERIFY(opened.connection.isNull());
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), FREE);
    QCOMPARE(m_table->rowCount(), 5);
}

void tst_DeviceChooser::rfTestOpensTheRadioSignalTestWindow()
{
    const QString modem = m_modem->portPath();
    openChooser({modem});
    // The real radio test factory replaces the fake for this kind only, so the window found below
    // is a real rfSignalTesting.
    m_chooser->setWindowFactory(DEVICE_WINDOW_RF_TEST, defaultDeviceWindowFactories().value(DEVICE_WINDOW_RF_TEST));
    search();
    child<QPushButton>("pButton_RfTest")->setChecked(true);

    doubleClick(rowOf(modem, "A0000002"));
    // The real window is not recorded in m_opened, so it is found among the top-level widgets.
    QPointer<rfSignalTesting> window;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* test = qobject_cast<rfSignalTesting*>(widget))
            window = test;
    }
    QVERIFY(window);
    QVERIFY(window->isVisible());
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), BUSY);
    // The test reaches the device through the modem and shows its readings.
    auto* pages = window->findChild<QStackedWidget*>("stackedWidget");
    // Up to 15 s for the test to reach the device through the simulated modem and turn to its
    // connected page.
    QTRY_VERIFY_WITH_TIMEOUT(pages->currentWidget() == window->findChild<QWidget*>("pageConnected"), 15000);
    QTRY_VERIFY(window->findChild<QLabel*>("label_PacketsReceived")->text().toInt() > 0);

    // Closing stops the test first; the chooser deletes the window once it
    // has reported its end, and the modem's port is free again.
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 15000);
    for (int row : rowsOnPort(modem))
        QCOMPARE(background(row), FREE);
    QVERIFY(m_chooser->isVisible());
}

void tst_DeviceChooser::connectOpensTheRealInstrumentWindow()
{
    const QString instrument = m_instrument->portPath();
    openChooser({instrument});
    // The real instrument factory replaces the fake for this kind only.
    m_chooser->setWindowFactory(DEVICE_WINDOW_INSTRUMENT,
                                defaultDeviceWindowFactories().value(DEVICE_WINDOW_INSTRUMENT));
    search();

    doubleClick(rowOf(instrument, "10203040"));
    QPointer<instrumentWindow> window;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* opened = qobject_cast<instrumentWindow*>(widget))
            window = opened;
    }
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(background(rowOf(instrument, "10203040")), BUSY);
    // The window's worker loads the simulated instrument through its port.
    auto* name = window->findChild<QLabel*>("labelConnectedInstrumentName");
    QVERIFY(name);
    QTRY_VERIFY_WITH_TIMEOUT(name->text().startsWith("TZP00042"), 15000);

    // Closing stops the worker first; the chooser deletes the window once it
    // has reported its end, and the row shows the completed connection.
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 15000);
    // CONNECTED rather than FREE shows that the real worker completed a connection.
    QCOMPARE(background(rowOf(instrument, "10203040")), CONNECTED);
    QVERIFY(m_chooser->isVisible());
}

void tst_DeviceChooser::missingWindowIsReported()
{
    const QString instrument = m_instrument->portPath();
    openChooser({instrument});
    // An empty factory: the chooser reports the failure under "Connect", opens nothing and leaves
    // the row free.
    m_chooser->setWindowFactory(DEVICE_WINDOW_INSTRUMENT, DeviceWindowFactory());
    search();
    doubleClick(rowOf(instrument, "10203040"));
    QCOMPARE(m_opened.size(), 0);
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Connect"));
    QCOMPARE(background(rowOf(instrument, "10203040")), FREE);
}

// --- keys, closing, options, menus ------------------------------------------------------

void tst_DeviceChooser::functionKeys()
{
    openChooser({m_instrument->portPath()});
    auto* scan = child<QPushButton>("pButton_ScanDevices");

    // F6 without a modem: a manual radio discovery that cannot run says so.
    QTest::keyClick(m_chooser.get(), Qt::Key_F6);
    // The message has an empty title; its text starts with the error heading and gives the reason.
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString());
    QVERIFY(m_prompt->messages.first().text.startsWith("RF Discovery Error"));
    QVERIFY(m_prompt->messages.first().text.contains(
        "RF Discovery cannot be completed because there are no available RF modems."));
    m_prompt->messages.clear();

    QTest::keyClick(m_chooser.get(), Qt::Key_F5);
    // The heading of a USB search, different from the radio discovery's heading.
    QVERIFY(!scan->isEnabled());
    QCOMPARE(child<QLabel>("lblTableHeading")->text(), QString("Please wait, discovering devices..."));
    // While the search runs the keys do nothing.
    QTest::keyClick(m_chooser.get(), Qt::Key_F6);
    QTest::keyClick(m_chooser.get(), Qt::Key_F5);
    // The F6 and F5 pressed while busy neither queue a second search nor add a message.
    QVERIFY(waitUntilIdle());
    QVERIFY(m_prompt->messages.isEmpty());
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(child<QLabel>("lblDiscoveredDeviceCounter")->text(), QString("(1 USB, 0 RF, 0 KWD)"));
}

void tst_DeviceChooser::closingWaitsForTheLink()
{
    // A server that takes the connection and never answers: the link is still
    // shaking hands when the window is closed.
    QTcpServer server;
    // Host and port are set before the chooser is built, so its TCP/IP manager connects to this
    // server.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    setGeneralSetting("tcpiphost", "localhost");
    setGeneralSetting("tcpipport", QString::number(server.serverPort()));
    openChooser({});
    // The socket is opened by emitting the manager's signal directly; the pending connection
    // proves it reached the server.
    emit m_chooser->tcpIpManager()->openSocket();
    QTRY_VERIFY(server.hasPendingConnections());

    // The first close is refused while the link is still shaking hands: the window stays up and no
    // option file is written yet.
    QVERIFY(!m_chooser->close());
    QVERIFY(m_chooser->isVisible());
    QVERIFY(!QFile::exists(dataFolder() + "tevinstrument.cfg"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_chooser->isVisible(), 10000);
    // Defaults written on the delayed close: no administrator line, because no configuration
    // switch file exists, and both radio options true.
    QCOMPARE(readFile(dataFolder() + "tevinstrument.cfg"), QByteArray("autorfdiscover=true\r\nrfdiscovermerge=true\r\n"));
    QVERIFY(QFile::exists(dataFolder() + "Config Files/isConfig.xml"));
    QVERIFY(QSettings("TEV", "TEVInstrument").contains("deviceChooser/geometry"));
    QVERIFY(m_chooser->tcpIpManager()->close());
}

void tst_DeviceChooser::closingWithAnOpenWindowKeepsTheApplication()
{
    const QString instrument = m_instrument->portPath();
    openChooser({instrument});
    search();
    doubleClick(rowOf(instrument, "10203040"));
    QCOMPARE(m_opened.size(), 1);

    // The close is accepted but only hides the chooser, because a device window is still open. The
    // options are written at this point.
    QVERIFY(m_chooser->close());
    QVERIFY(m_chooser->isHidden());
    QVERIFY(QFile::exists(dataFolder() + "tevinstrument.cfg"));
    QVERIFY(m_opened.first().window->isVisible());

    m_opened.first().window->close();
    QTRY_VERIFY(m_opened.first().window.isNull());
    // The chooser comes back once the last window has closed, and the application is not quit.
    QVERIFY(m_chooser->isVisible());
    QVERIFY(m_exitCodes.isEmpty());
}

void tst_DeviceChooser::exitWritesOnlyTheXmlOptions()
{
    openChooser({});
    child<QAction>("actionEnable_Debug_Messages")->setChecked(true);
    child<QAction>("actionExit")->trigger();
    // Exit quits with code 0 and writes the XML options with the checked debug action, but not the
    // cfg file or the geometry.
    QCOMPARE(m_exitCodes, QList<int>({0}));
    QCOMPARE(readFile(dataFolder() + "Config Files/isConfig.xml"),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><configuration><AutoUpdate Checked=\"True\"/>"
                        "<DebugMessages Checked=\"True\"/></configuration>"));
    QVERIFY(!QFile::exists(dataFolder() + "tevinstrument.cfg"));
    QVERIFY(!QSettings("TEV", "TEVInstrument").contains("deviceChooser/geometry"));

    // The tray's "Quit" writes nothing at all.
    QDir(dataFolder()).removeRecursively();
    // The tray's quit slot is called by name, since the tray icon may be missing on this machine.
    QVERIFY(QMetaObject::invokeMethod(m_chooser.get(), "sl_ActionQuit"));
    QCOMPARE(m_exitCodes, QList<int>({0, 0}));
    QVERIFY(!QFile::exists(dataFolder() + "Config Files/isConfig.xml"));
}

void tst_DeviceChooser::optionsAreAppliedAndKept()
{
    // The switch file makes the administrator box visible; the cfg file's "rfdiscovermerge=" with
    // no value reads as unchecked.
    QVERIFY(writeFile(dataFolder() + "TEVInstrumentConfiguration.txt", "TevAdministratorMode = TRUE\r\n"));
    QVERIFY(writeFile(dataFolder() + "tevinstrument.cfg",
                      "adminmodechecked=true\r\nautorfdiscover=false\r\nrfdiscovermerge=\r\n"));
    QVERIFY(writeFile(dataFolder() + "Config Files/isConfig.xml",
                      "<?xml version=\"1.0\"?><configuration><AutoUpdate Checked=\"False\"/>"
                      "<DebugMessages Checked=\"True\"/></configuration>"));
    openChooser({});
    auto* administrator = child<QCheckBox>("chkAdministratorMode");
    QVERIFY(!administrator->isHidden());
    QVERIFY(administrator->isChecked());
    QVERIFY(!child<QCheckBox>("chkRFAutoDiscover")->isChecked());
    // Each option is checked against the file it came from: the merge box from the empty cfg
    // value, the update and debug actions from the XML.
    QVERIFY(!child<QCheckBox>("chkRFDiscoveryMerge")->isChecked());
    QVERIFY(!child<QAction>("actionAutomatically_check_for_updates")->isChecked());
    QVERIFY(child<QAction>("actionEnable_Debug_Messages")->isChecked());
    QVERIFY(!child<QPushButton>("pButton_RfTest")->isHidden());

    child<QCheckBox>("chkRFDiscoveryMerge")->setChecked(true);
    QVERIFY(m_chooser->close());
    // The cfg file is written back in full, with the changed merge value.
    QCOMPARE(readFile(dataFolder() + "tevinstrument.cfg"),
             QByteArray("adminmodechecked=true\r\nautorfdiscover=false\r\nrfdiscovermerge=true\r\n"));
    QVERIFY(readFile(dataFolder() + "Config Files/isConfig.xml").contains("<AutoUpdate Checked=\"False\"/>"));

    // Without the switch the box is hidden, and its line is no longer kept.
    QFile::remove(dataFolder() + "TEVInstrumentConfiguration.txt");
    openChooser({});
    QVERIFY(child<QCheckBox>("chkAdministratorMode")->isHidden());
    QVERIFY(m_chooser->close());
    // Without the switch file the administrator line is left out of the cfg file altogether.
    QCOMPARE(readFile(dataFolder() + "tevinstrument.cfg"), QByteArray("autorfdiscover=false\r\nrfdiscovermerge=true\r\n"));
}

void tst_DeviceChooser::menusAndTray()
{
    openChooser({});
    QCOMPARE(m_chooser->windowTitle(), QString("TEV Instrument Device Chooser"));
    QCOMPARE(child<QLabel>("lblApplicationVersion")->text(), QString("1.0.6.8"));
    QCOMPARE(child<QLabel>("lblApplicationDate")->text(), QString("28/10/2019"));
    // A tray icon exists exactly when the system offers a tray.
    QCOMPARE(m_chooser->findChild<QSystemTrayIcon*>() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());

    QVERIFY(child<QAction>("actionRead_KLV_bin_File")->isEnabled());
    QVERIFY(child<QAction>("actionCustomer_Account_Management")->isEnabled());
    // The remote instruments' frame sits in its tab, at its login page.
    auto* tabs = child<QTabWidget>("tabWidget");
    QVERIFY(tabs->isTabVisible(tabs->indexOf(child<QWidget>("tab_2"))));
    QVERIFY(m_chooser->remoteDevices());
    QCOMPARE(m_chooser->remoteDevices()->parentWidget(), child<QWidget>("tab_2"));

    // "Check for update now" runs a manual check: without an update server
    // it says that updates are not configured.
    child<QAction>("actionCheck_for_update_now")->trigger();
    // The manual update check always answers with a message here.
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Software Update"));
}

void tst_DeviceChooser::dataViewerStartsAsItsOwnProcess()
{
    const QString marker = testsupport::testHome() + "/tmp/dataviewer-arguments";
    const QString script = testsupport::testHome() + "/tmp/fake-dataviewer.sh";
    QFile::remove(marker);
    QVERIFY(writeFile(script, "#!/bin/sh\necho \"$@\" > '" + marker.toLocal8Bit() + "'\n"));
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    openChooser({});
    m_chooser->setDataViewerProgram(script);
    child<QAction>("actionView_Data_Files")->trigger();
    // Proves the viewer was started as a separate program with the single argument "dataview".
    QTRY_COMPARE(readFile(marker), QByteArray("dataview\n"));
    QVERIFY(m_prompt->messages.isEmpty());

    // A program that does not exist must end in the error message rather than in silence.
    m_chooser->setDataViewerProgram(testsupport::testHome() + "/tmp/no-such-program");
    child<QAction>("actionView_Data_Files")->trigger();
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Error"));
    QCOMPARE(m_prompt->messages.first().text, QString("There was an error while starting data view. Please try again"));
}

void tst_DeviceChooser::customerAccountManagementOpensANewWindowEachTime()
{
    openChooser({});
    auto* action = child<QAction>("actionCustomer_Account_Management");
    QCOMPARE(action->text(), QString("Customer Account Management"));
    // Each trigger makes a new window; neither replaces the other.
    action->trigger();
    action->trigger();
    const QList<VoraMainWindow*> windows = m_chooser->findChildren<VoraMainWindow*>();
    QCOMPARE(windows.size(), 2);
    for (VoraMainWindow* window : windows) {
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        // Each is a top-level window owned by the chooser, so it is found among the chooser's
        // children.
        QCOMPARE(window->parent(), m_chooser.get());
        QCOMPARE(testsupport::child<QStackedWidget>(window, "stackedWidget")->currentIndex(), 0);
    }
    QPointer<VoraMainWindow> first = windows.first();
    first->close();
    // Closing one deletes it, leaving only the other.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(m_chooser->findChildren<VoraMainWindow*>().size(), 1);
}

void tst_DeviceChooser::binMetadataOfAChosenFile()
{
    const QString path = testsupport::testHome() + "/tmp/card.bin";
    // A fixture bin file whose overview reports one completed measurement.
    QVERIFY(writeFile(path, klvbinfixtures::recordBytes(16, 2)));
    openChooser({});
    m_prompt->fileNames.enqueue(path);
    QPointer<QDialog> shown;
    QString summary;
    QObject* parent = nullptr;
    // The handler runs in place of the dialog's modal run. It rejects any other dialog; for the
    // metadata dialog it shows it, waits for the overview label to fill, records the text, and
    // closes it.
    m_prompt->dialogs.enqueue([&](QDialog* dialog) {
        shown = dialog;
        parent = dialog->parent();
        if (!qobject_cast<w_klvBinFileMetadata*>(dialog))
            return int(QDialog::Rejected);
        dialog->show();
        auto* overview = testsupport::child<QLabel>(dialog, "lbl_FileOverview");
        if (QTest::qWaitFor([overview] { return !overview->text().isEmpty(); }, SEARCH_TIMEOUT_MS))
            summary = overview->text();
        dialog->close();
        return dialog->result();
    });
    child<QAction>("actionRead_KLV_bin_File")->trigger();
    // The file request asks for bin files under "Open File", starting in the desktop folder.
    QCOMPARE(m_prompt->fileCaptions.last(), QString("Open File"));
    QCOMPARE(m_prompt->fileFilters.last(), QString("BIN Files (*.bin)"));
    QCOMPARE(m_prompt->fileFolders.last(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QCOMPARE(m_prompt->dialogCount, 1);
    QVERIFY(qobject_cast<w_klvBinFileMetadata*>(shown.data()));
    // The dialog was parented to the chooser.
    QCOMPARE(parent, static_cast<QObject*>(m_chooser.get()));
    QVERIFY(summary.startsWith("Number of completed measurements: 1 Number of skipped measurements: 0 "));
    // Released once the modal run is over.
    QTRY_VERIFY(shown.isNull());

    // No file chosen (or only blanks): no dialog.
    m_prompt->fileNames.enqueue("  ");
    // A name of only blanks counts as no file, so no second dialog is counted.
    child<QAction>("actionRead_KLV_bin_File")->trigger();
    QCOMPARE(m_prompt->dialogCount, 1);
}

QTEST_MAIN(tst_DeviceChooser)
#include "tst_devicechooser.moc"

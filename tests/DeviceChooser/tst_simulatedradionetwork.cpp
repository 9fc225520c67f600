// The device chooser against the radio network that tools/instrument-sim
// starts, the way the README has a user try the program without hardware:
//   instrument-sim --instruments 0 --modems 1 --radio-instruments 2 --cards DIR
// The radio instruments behind the simulated modem are found, load as the
// instruments of their family, and the main data file downloaded from a card
// is shown by the instrument window's data view. The simulated hub of
//   instrument-sim --family HUB
// opens from the chooser; with an older firmware (--hub-firmware R1-2-1)
// the chooser refuses it and says why.

#include "devicechooser.h"

#include "../Discovery/discoverytestsupport.h"

#include "DataView/Widgets/w_tableview.h"
#include "DataView/w_dataview.h"
#include "Helper/globals.h"
#include "Instruments/File/Comms/filehandlers.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "instrumentfamilies.h"
#include "dataviewregistration.h"
#include "devicewindowfactories.h"
#include "instrumentwindow.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Numbering starts at 1: PORT is column 1 and NAME column 5; column 0 is not named here.
enum Column { PORT = 1, ADDRESS, TYPE, SERIAL, NAME };
// Searches and loads go through a separate simulator process and radio timing, hence a full minute
// for each wait.
const int SEARCH_TIMEOUT_MS = 60000;
const int LOAD_TIMEOUT_MS = 60000;

// The instrument-sim program, running until the test ends.
class SimulatorProcess
{
public:
    // The destructor stops the simulator politely first and kills it only if it is still running
    // after 5 s, so none outlives its test.
    ~SimulatorProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The port of the first device of this kind the program printed.
    QString start(const QStringList& arguments, const QString& kind)
    {
        // TEV_INSTRUMENT_SIM is a build-time macro holding the simulator program's path.
        m_process.setProgram(QStringLiteral(TEV_INSTRUMENT_SIM));
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QString();
        QByteArray printed;
        QElapsedTimer clock;
        clock.start();
        // For up to 10 s, the whole accumulated output is split again on each pass. A line matches
        // only once its tab and complete kind field have arrived, so the port before it is already
        // whole. For the output "COM7\tmodem", the fields are "COM7" and "modem", and "COM7" is
        // returned. A failed start or a timeout gives an empty string.
        while (clock.elapsed() < 10000) {
            m_process.waitForReadyRead(200);
            printed += m_process.readAllStandardOutput();
            for (const QByteArray& line : printed.split('\n')) {
                const QList<QByteArray> fields = line.trimmed().split('\t');
                if (fields.size() == 2 && fields.at(1) == kind.toLatin1())
                    return QString::fromLocal8Bit(fields.at(0));
            }
        }
        return QString();
    }

private:
    QProcess m_process;
};

} // namespace

class tst_SimulatedRadioNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void radioInstrumentsLoadAndShowTheirDownloadedCard();
    void simulatedHubOpens_data();
    void simulatedHubOpens();

private:
    int rowOf(const QString& address) const;
    QString text(int row, int column) const;
    instrumentWindow* openedWindow() const;

    // Installed once in initTestCase and shared by every test, which is why simulatedHubOpens
    // clears its messages.
    ScriptedPrompt m_prompt;
    QTableWidget* m_table = nullptr;
};

void tst_SimulatedRadioNetwork::initTestCase()
{
    // The registrations happen once, before any chooser exists. Prompt::install sends the
    // program's message boxes to m_prompt.
    initialiseDataFolders();
    registerFileHandlers();
    registerSdCardPage();
    registerDataViewContainer();
    registerInstrumentFamilies();
    Prompt::install(&m_prompt);
}

// Returns -1 when no row has that address. text gives an empty string for an empty cell, so rows
// still being filled are simply skipped.
int tst_SimulatedRadioNetwork::rowOf(const QString& address) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (text(row, ADDRESS) == address)
            return row;
    }
    return -1;
}

QString tst_SimulatedRadioNetwork::text(int row, int column) const
{
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

instrumentWindow* tst_SimulatedRadioNetwork::openedWindow() const
{
    // Returns the first instrumentWindow among the top-level widgets, or null when none is open.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<instrumentWindow*>(widget))
            return window;
    }
    return nullptr;
}

void tst_SimulatedRadioNetwork::radioInstrumentsLoadAndShowTheirDownloadedCard()
{
    QTemporaryDir cards;
    SimulatorProcess simulator;
    const QString modem = simulator.start({"--instruments", "0", "--modems", "1", "--radio-instruments", "2",
                                           "--cards", cards.path(), "--quiet"},
                                          "modem");
    QVERIFY2(!modem.isEmpty(), "instrument-sim printed no modem");
    // The made-up card files are in the instruments' own format.
    const QByteArray card = testsupport::readFile(cards.filePath("RI000001/RI000001.CSV"));
    const QList<QByteArray> lines = card.split('\n');
    QVERIFY(lines.size() > 50);
    // The fifth line (index 4) is checked for a dd/mm/yyyy date and a time, then a comma, the
    // shape of a data row.
    QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d{4},\\d\\d:\\d\\d:\\d\\d,").match(QString(lines.at(4))).hasMatch(),
             lines.at(4).constData());

    // Set before the chooser is created so that its search also scans the simulated modem's port.
    qputenv("TEV_EXTRA_SERIAL_PORTS", modem.toLocal8Bit());
    DeviceChooser chooser;
    DiscoveryTimings timings = discoverytest::fastTimings();
    timings.rfQuietSeconds = 1;
    chooser.setDiscoveryTimings(timings);
    chooser.setWindowFactory(DEVICE_WINDOW_INSTRUMENT, defaultDeviceWindowFactories().value(DEVICE_WINDOW_INSTRUMENT));
    chooser.show();
    m_table = testsupport::child<QTableWidget>(&chooser, "tableWidget");
    auto* search = testsupport::child<QPushButton>(&chooser, "pButton_ScanDevices");
    search->click();
    // Waits for the search to finish, shown by the button being enabled again, and then for both
    // radio addresses to appear in the table.
    QVERIFY(QTest::qWaitFor([search] { return search->isEnabled(); }, SEARCH_TIMEOUT_MS));
    QVERIFY(QTest::qWaitFor([this] { return rowOf("A0000000") >= 0 && rowOf("A0000001") >= 0; }, SEARCH_TIMEOUT_MS));
    const int row = rowOf("A0000000");
    QCOMPARE(text(row, SERIAL).trimmed(), QString("RI000001"));

    // The signal is emitted directly instead of simulating a mouse click. The window is looked up
    // right after, so the double-click must open it synchronously.
    emit m_table->cellDoubleClicked(row, NAME);
    // QPointer becomes null when the window is deleted, which the close check at the end relies
    // on.
    QPointer<instrumentWindow> window = openedWindow();
    QVERIFY(window);
    auto* pages = window->findChild<QStackedWidget*>("stackedWidget");
    // The load of the instrument's family ends: the main screen shows, with
    // the family's own pages.
    QVERIFY(QTest::qWaitFor([&] { return window && pages->currentIndex() == 1; }, LOAD_TIMEOUT_MS));
    const QString shown =
        testsupport::shownToolTip(window->findChild<QLabel*>("labelConnectedInstrumentName")->toolTip()).text;
    QVERIFY2(shown.startsWith("RI000001 - Radio instrument 1"), qPrintable(shown));

    auto* tabs = window->findChild<QTabWidget*>("tabWidget");
    // The download button belongs to the data tab, so that tab is made current before waiting for
    // the button.
    tabs->setCurrentWidget(window->findChild<QWidget*>("tabData"));
    auto* download = window->findChild<QPushButton*>("conn_btn_Download");
    QVERIFY(QTest::qWaitFor([download] { return !download->isHidden() && download->isEnabled(); }, LOAD_TIMEOUT_MS));
    download->click();
    const QString downloaded = QDir(gRepositoryFolder).filePath("RI000001.CSV");
    // The downloaded file in the repository folder must match the simulator's card byte for byte.
    QVERIFY(QTest::qWaitFor([&] { return testsupport::readFile(downloaded) == card; }, LOAD_TIMEOUT_MS));
    auto* view = window->findChild<w_DataView*>();
    QVERIFY(view);
    QVERIFY(QTest::qWaitFor(
        [view] {
            return !view->isBusy() && view->tableView()->model() && view->tableView()->model()->rowCount() > 0;
        },
        LOAD_TIMEOUT_MS));

    window->close();
    QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }, LOAD_TIMEOUT_MS));
}

void tst_SimulatedRadioNetwork::simulatedHubOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal");
    // An empty refusal means the hub must open. The third row's text is the exact message the
    // chooser gives for the older firmware.
    QTest::newRow("the simulator's firmware") << QStringList({"--family", "HUB"}) << QString();
    QTest::newRow("a USB hub of the radio network") << QStringList({"--instruments", "0", "--hubs", "1"}) << QString();
    QTest::newRow("an older firmware")
        << QStringList({"--family", "HUB", "--hub-firmware", "R1-2-1"})
        << "Hub 0B0A0B0E has firmware vR1-2-1 installed. Please update to v1-2-5 or greater.";
}

void tst_SimulatedRadioNetwork::simulatedHubOpens()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    SimulatorProcess simulator;
    const QString hub = simulator.start(arguments + QStringList({"--quiet"}), "hub");
    QVERIFY2(!hub.isEmpty(), "instrument-sim printed no hub");
    // m_prompt lives across rows, so earlier messages are cleared before this row counts them.
    m_prompt.messages.clear();

    qputenv("TEV_EXTRA_SERIAL_PORTS", hub.toLocal8Bit());
    DeviceChooser chooser;
    chooser.setDiscoveryTimings(discoverytest::fastTimings());
    chooser.setWindowFactory(DEVICE_WINDOW_INSTRUMENT, defaultDeviceWindowFactories().value(DEVICE_WINDOW_INSTRUMENT));
    chooser.show();
    m_table = testsupport::child<QTableWidget>(&chooser, "tableWidget");
    auto* search = testsupport::child<QPushButton>(&chooser, "pButton_ScanDevices");
    search->click();
    // The hub's row may appear before the search ends; both must happen before the double-click.
    QVERIFY(QTest::qWaitFor([this] { return rowOf("0B0A0B0E") >= 0; }, SEARCH_TIMEOUT_MS));
    QVERIFY(QTest::qWaitFor([search] { return search->isEnabled(); }, SEARCH_TIMEOUT_MS));

    emit m_table->cellDoubleClicked(rowOf("0B0A0B0E"), NAME);
    QPointer<instrumentWindow> window = openedWindow();
    // A refused hub opens no window and shows exactly one message, whose text is compared in full.
    if (!refusal.isEmpty()) {
        QVERIFY(!window);
        QCOMPARE(m_prompt.messages.size(), 1);
        QCOMPARE(m_prompt.messages.first().text, refusal);
        return;
    }
    QVERIFY(window);
    QVERIFY(m_prompt.messages.isEmpty());
    auto* pages = window->findChild<QStackedWidget*>("stackedWidget");
    QVERIFY(QTest::qWaitFor([&] { return window && pages->currentIndex() == 1; }, LOAD_TIMEOUT_MS));
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }, LOAD_TIMEOUT_MS));
}

QTEST_MAIN(tst_SimulatedRadioNetwork)
#include "tst_simulatedradionetwork.moc"

// The device setup window offscreen, through its form and the prompt
// interface, connected over the real serial transport to the simulated
// boards of a unit on the bench (a pseudo-terminal listed as an FTDI bridge).
#include "../Comms/factorytestsupport.h"

#include "Communications/instrument.h"
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "DeviceSetup/instrumentconfigwindow.h"
#include "Helper/globals.h"
#include "Helper/serialportlist.h"
#include "Helper/utility.h"
#include "scriptedprompt.h"
#include "simfactoryboard.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::child;

namespace {
// Stretches every wait by testsupport::timeScale(), so the same waits can be lengthened on a
// slower machine.
int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

// The worker's timing for these runs: a 2 s reply timeout, 3 retries and a 3 s limit for opening
// the port. The time limits are scaled.
CommsTiming workerTiming()
{
    CommsTiming timing;
    timing.defaultTimeoutMs = scaled(2000);
    timing.defaultRetries = 3;
    timing.portOpenLimitMs = scaled(3000);
    return timing;
}

// How many of this process's open files are the path (a terminal line).
int openDescriptorsOf(const QString& path)
{
    // Each entry in /proc/self/fd is a link to what the descriptor has open, so counting links to
    // the path counts this process's descriptors on that line.
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& descriptor :
         descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += descriptor.symLinkTarget() == path ? 1 : 0;
    return count;
}

// The threads this process runs.
int threadCount()
{
    // Each thread of the process is one directory under /proc/self/task.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// initTestCase writes administrator mode into this file.
// withoutAdministratorModeTheWindowClosesItself removes it and then writes it again.
QString administratorFile()
{
    return gDataFolder + "TEVInstrumentConfiguration.txt";
}

// The window and the unit on the bench.
struct Bench
{
    // Declared before the window, so it is destroyed after it and the simulated line outlives the
    // window that has it open.
    tevsim::SimFactoryBoard board;
    std::unique_ptr<instrumentConfigWindow> window;

    Bench()
    {
        // The board must run before its port path is read and listed. The environment variable
        // adds that path to the port list the window scans.
        board.start();
        qputenv(EXTRA_SERIAL_PORTS_VARIABLE, board.portPath().toUtf8());
        window = std::make_unique<instrumentConfigWindow>(nullptr, QString());
        // Set before any port is chosen, so the worker opened on connect uses these timings.
        window->setCommsTiming(workerTiming());
        // Whatever an earlier window left in the preferences.
        child<QCheckBox>(window.get(), "chkAppBoardAttached")->setChecked(true);
    }

    ~Bench()
    {
        // The window goes first, closing its end of the line, before the port variable is cleared
        // and the board is destroyed.
        window.reset();
        qunsetenv(EXTRA_SERIAL_PORTS_VARIABLE);
    }

    template <class T>
    T* get(const char* name) const
    {
        return child<T>(window.get(), name);
    }

    void click(const char* name) const { get<QPushButton>(name)->click(); }
    void type(const char* name, const QString& text) const { get<QLineEdit>(name)->setText(text); }
    // A value is shown either in a label or in a line edit, so the label is tried first.
    QString text(const char* name) const
    {
        if (auto* label = window->findChild<QLabel*>(name))
            return label->text();
        return get<QLineEdit>(name)->text();
    }

    // Chooses the port's row, as the operator does.
    bool choose(const QString& port)
    {
        // Runs the scan the window's timer would run, so the row exists without waiting a timer
        // period. Making the row current is what starts a connection.
        window->portScanningTimerHandler();
        QListWidget* ports = get<QListWidget>("listOfPorts");
        const auto rows = ports->findItems(port, Qt::MatchExactly);
        if (rows.isEmpty())
            return false;
        ports->setCurrentItem(rows.first());
        return true;
    }

    // A connection counts as made once the unit serial frame, disabled while no unit is connected,
    // becomes enabled.
    bool connect() { return choose(board.portPath()) && waitEnabled(CONNECTED_FRAME); }

    // Enabled once the unit has connected, disabled without a unit.
    static constexpr const char* CONNECTED_FRAME = "frmOverallUnitSerialNumber";

    // Waits for the page or frame to come back after a request.
    bool waitEnabled(const char* name)
    {
        return QTest::qWaitFor([this, name] { return get<QWidget>(name)->isEnabled(); }, scaled(20000));
    }

    bool waitLog(const QString& line)
    {
        return QTest::qWaitFor([this, &line] { return log().contains(line); }, scaled(20000));
    }

    QString log() const { return get<QTextEdit>("txt_LogOutput")->toPlainText(); }

    // Returns the payloads of every frame with this two-letter code that the simulated board has
    // received, in order, with word padding removed and read as Latin-1.
    QStringList payloads(const QByteArray& code) const
    {
        QStringList found;
        for (const tevsim::SimReceived& received : board.received()) {
            if (received.frame.code == code)
                found << QString::fromLatin1(tevsim::simfield::withoutWordPadding(received.frame.payload));
        }
        return found;
    }

    int receivedCount(const QByteArray& code) const { return payloads(code).size(); }

    // Changes the instrument's edited configuration while holding its data mutex, so the change is
    // made under the same lock that guards the instrument's data.
    void edit(const std::function<void(c_Instrument&, deviceConfiguration&)>& change)
    {
        c_Instrument* instrument = window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        change(*instrument, *instrument->editedConfigurationAs<deviceConfiguration>());
    }

    void changeBoard(const std::function<void(tevsim::SimFactoryState&)>& change)
    {
        tevsim::SimFactoryState state = board.state();
        change(state);
        board.setState(state);
    }

    // sendEvent delivers the key press synchronously, so its effect can be checked on the very
    // next line.
    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(window.get(), &press);
    }

    QWidget* currentPage() const { return get<QStackedWidget>("pages")->currentWidget(); }
};
} // namespace

class tst_InstrumentConfigWindow : public QObject
{
    Q_OBJECT

private:
    // Created afresh for each test in init and installed as the prompt interface. Every message
    // box and dialog the window raises goes to it instead of the screen.
    ScriptedPrompt* m_prompt = nullptr;

    QString lastMessage() const { return m_prompt->lastMessageText(); }

private slots:
    // Runs once before every test. It sets up the data folders, turns on administrator mode and
    // registers the device setup handler with answered timing.
    void initTestCase()
    {
        initialiseDataFolders();
        QVERIFY(testsupport::writeFile(administratorFile(), "TevAdministratorMode=TRUE\n"));
        registerDeviceSetupHandler(factorytest::answeredTiming());
    }

    void init()
    {
        m_prompt = new ScriptedPrompt;
        Prompt::install(m_prompt);
    }

    // The prompt is uninstalled before it is deleted, so nothing is left pointing at freed memory.
    void cleanup()
    {
        Prompt::install(nullptr);
        delete m_prompt;
    }

    // --- the form ----------------------------------------------------------------

    void formAfterConstruction()
    {
        instrumentConfigWindow window;
        QCOMPARE(window.windowTitle(), QString("Device Setup and Configuration"));
        QCOMPARE(window.styleSheet(), QString("font-size: 10.5pt;"));
        QCOMPARE(child<QStackedWidget>(&window, "pages")->currentWidget(), child<QWidget>(&window, "pageSerialNumbering"));
        QVERIFY(child<QPushButton>(&window, "btn_PageSerialNumbering")->isChecked());
        QVERIFY(child<QPushButton>(&window, "btn_PageGWNCalibration")->isHidden());
        QVERIFY(child<QPushButton>(&window, "btn_SN_APPConfiguration")->isHidden());
        QVERIFY(child<QCheckBox>(&window, "chk_SN_GCBPowerLevelLimit")->isHidden());
        QVERIFY(child<QCheckBox>(&window, "chkAppBoardAttached")->isChecked());
        QVERIFY(child<QRadioButton>(&window, "rdb_SN_UnitSerialUpdateBoth")->isChecked());
        for (const char* name : {"label_SN_GCBSerial", "label_SN_APPUnitType", "label_SN_UnitSerialMatch",
                                 "label_SN_ExternalSupplyStatus", "label_SN_InternalBatteryStatus"})
            QCOMPARE(child<QLabel>(&window, name)->text(), QString("-"));
        QCOMPARE(child<QLabel>(&window, "label_DeviceDateTime")->text(), QString("--/--/-- --:--"));
        QCOMPARE(child<QLabel>(&window, "label_GWNCAL_MeasurementStatus")->text(), QString("<measurement status>"));
        QCOMPARE(child<QLineEdit>(&window, "txt_RFCAL_DesiredFrequency")->text(), QString("2.433137750"));
        QVERIFY(child<QLineEdit>(&window, "txt_RFCAL_DesiredFrequency")->isReadOnly());
        QVERIFY(child<QLineEdit>(&window, "txt_BATTCAL_CalibrationValue")->isReadOnly());
        QVERIFY(child<QTextEdit>(&window, "txt_LogOutput")->isReadOnly());
        for (const char* name : {"frmGCBOverall", "frmAPPOverall", "frmOverallUnitSerialNumber", "btn_SN_RefreshAll",
                                 "frmBattDateTime", "pageRFCalibration", "pageBatteryCalibration"})
            QVERIFY2(!child<QWidget>(&window, name)->isEnabled(), name);
        QVERIFY(child<QTextEdit>(&window, "txt_LogOutput")->isEnabled());
        QVERIFY(!child<QWidget>(&window, "frm_RFCAL_FrequencyPanel")->isEnabled());
        QCOMPARE(child<QLineEdit>(&window, "txt_SN_NewGCBSerial")->text(), QString());
        QVERIFY(child<QTextEdit>(&window, "txt_LogOutput")->toPlainText().contains("Device Configuration Started"));
        // The unit serial generator starts at the current year and month with a filled prefix.
        const QDate today = QDate::currentDate();
        // The year spin box stops at 35, the largest single base-36 digit, so the year since 2000
        // is capped there (2024 gives 24).
        QCOMPARE(child<QSpinBox>(&window, "spin_SN_UnitSerialYear")->value(), qMin(35, today.year() - 2000));
        QCOMPARE(child<QSpinBox>(&window, "spin_SN_UnitSerialMonth")->value(), today.month());
        QVERIFY(child<QLineEdit>(&window, "txt_SN_UnitSerialGenerated")->text().startsWith("----"));
    }

    // Board texts are shown as text, never read as markup.
    void boardTextsArePlain()
    {
        instrumentConfigWindow window;
        for (const char* name : {"label_SN_GCBSerial", "label_SN_GCBUnitType", "label_SN_GCBFWRev", "label_SN_APPSerial",
                                 "label_SN_APPUnitType", "label_SN_APPFWRev", "label_SN_GCBUnitSerial",
                                 "label_SN_APPUnitSerial"})
            QCOMPARE(child<QLabel>(&window, name)->textFormat(), Qt::PlainText);
    }

    void formLimits()
    {
        instrumentConfigWindow window;
        auto* year = child<QSpinBox>(&window, "spin_SN_UnitSerialYear");
        auto* month = child<QSpinBox>(&window, "spin_SN_UnitSerialMonth");
        auto* number = child<QSpinBox>(&window, "spin_SN_UnitSerialNumber");
        QCOMPARE(qMakePair(year->minimum(), year->maximum()), qMakePair(0, 35));
        QCOMPARE(qMakePair(month->minimum(), month->maximum()), qMakePair(1, 12));
        QCOMPARE(qMakePair(number->minimum(), number->maximum()), qMakePair(0, 1295));
        for (const char* name : {"txt_SN_NewGCBSerial", "txt_SN_NewAPPSerial", "txt_SN_UnitSerialGenerated"})
            QCOMPARE(child<QLineEdit>(&window, name)->maxLength(), 8);
        child<QRadioButton>(&window, "rdb_SN_UnitSerialUpdateGCB")->setChecked(true);
        QVERIFY(!child<QRadioButton>(&window, "rdb_SN_UnitSerialUpdateBoth")->isChecked());
        QCOMPARE(child<QPushButton>(&window, "btn_SN_GCBRefresh")->toolTip(), QString("Refresh Generic Comms Board Details"));
        QCOMPARE(child<QPushButton>(&window, "btn_SWCAL_uAPlusPlus")->text(), QString("++"));
        QCOMPARE(child<QPushButton>(&window, "btn_GWNCAL_SingeEndedMode")->text(), QString("Cal: Single Ended Mode"));
    }

    // The keyboard focus chain visits the listed controls in this order.
    void tabOrder()
    {
        instrumentConfigWindow window;
        // The focus chain also passes widgets not listed here. Only the order in which the listed
        // ones are first met is compared.
        const QStringList expected = {"btn_PageSerialNumbering", "btn_PageGWNCalibration", "btn_SN_GCBRefresh",
                                      "txt_SN_NewGCBSerial", "cmb_SN_UnitSerialPrefix", "txt_LogOutput",
                                      "btn_SerialPortDisconnect", "listOfPorts", "btn_GWNCAL_SingeEndedMode",
                                      "btn_GWNCAL_Calculate", "txt_SWCAL_vOut", "btn_SWCAL_RefreshCalibrationValues",
                                      "btn_RFCAL_ToggleBroadcastMode", "btn_RFCAL_SaveFrequencySettings",
                                      "btn_BATTCAL_ClearCalibration", "btn_BATTCAL_SaveCalibrationValue"};
        QStringList visited;
        QWidget* widget = child<QWidget>(&window, "btn_PageSerialNumbering");
        // The focus chain is circular, so the 2000-step cap ends the walk if a listed control is
        // never reached.
        for (int i = 0; i < 2000 && visited.size() < expected.size(); ++i) {
            if (expected.contains(widget->objectName()) && !visited.contains(widget->objectName()))
                visited << widget->objectName();
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(visited, expected);
    }

    // --- the log -----------------------------------------------------------------

    void logColours_data()
    {
        // The marker decides the line's background colour. The "complete tested first" row shows
        // that COMPLETE is looked for before ERROR, so a line holding both is green. A line with
        // no marker gets no background brush.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("background");
        QTest::newRow("complete") << "COMPLETE: Sending GCB Serial Number Ok" << "#a3ffab";
        QTest::newRow("error") << "ERROR: Sending GCB Serial Number Failed" << "#ff8c9f";
        QTest::newRow("aborted") << "ABORTED: stopped" << "#ffef3d";
        QTest::newRow("warning") << "WARNING: low" << "#ffc35c";
        QTest::newRow("complete tested first") << "ERROR: one, COMPLETE: two" << "#a3ffab";
        QTest::newRow("no marker") << "Getting GWN Channel Calibration..." << "";
    }

    void logColours()
    {
        QFETCH(QString, line);
        QFETCH(QString, background);
        instrumentConfigWindow window;
        window.addToOutputLog(line);
        auto* log = child<QTextEdit>(&window, "txt_LogOutput");
        QVERIFY(log->toPlainText().endsWith(line));
        const QTextBlock last = log->document()->lastBlock();
        // The first fragment of the last block holds the colour of the line just added.
        const QBrush brush = last.begin().fragment().charFormat().background();
        if (background.isEmpty())
            QCOMPARE(brush.style(), Qt::NoBrush);
        else
            QCOMPARE(brush.color().name(), background);
    }

    // A board text is shown as it is, never read as markup.
    void logEscapesBoardTexts()
    {
        instrumentConfigWindow window;
        window.addToOutputLog("GCB Unit Type: <b>x</b> & <img src=y>");
        window.addToOutputLog("ERROR: <i>bad</i>");
        const QString plain = child<QTextEdit>(&window, "txt_LogOutput")->toPlainText();
        QVERIFY(plain.contains("GCB Unit Type: <b>x</b> & <img src=y>"));
        QVERIFY(plain.contains("ERROR: <i>bad</i>"));
    }

    // A log shown to its end stays there when its box changes size (it
    // follows the frames beside it), so that what is added next shows;
    // scrolled back, it stays where it was put.
    void logFollowsItsEndWhenItsBoxChanges()
    {
        instrumentConfigWindow window;
        // Gives the window a 1366 x 768 room and shows it, so the log has a real size and a scroll
        // bar that can move.
        window.showControlsWithin(QRect(0, 0, 1366, 768));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* log = child<QTextEdit>(&window, "txt_LogOutput");
        QScrollBar* bar = log->verticalScrollBar();
        // Sixty lines are more than the box shows, so the scroll bar gets a range.
        for (int i = 0; i < 60; ++i)
            window.addToOutputLog(QString("line %1").arg(i));
        QTRY_COMPARE(bar->value(), bar->maximum());
        const QSize size = log->size();
        auto* box = child<QWidget>(&window, "frmLogOutput");
        // Shrinking the frame around the log shrinks the log itself. This is the size change the
        // log must follow to its end.
        box->setMaximumSize(box->width() - 100, box->height() - 100);
        QTRY_VERIFY(log->width() < size.width() && log->height() < size.height());
        window.addToOutputLog("the last line");
        QTRY_COMPARE(bar->value(), bar->maximum());
        // Scrolled halfway back, the view must stay put when a line is added.
        const int back = bar->maximum() / 2;
        bar->setValue(back);
        window.addToOutputLog("one more line");
        QCOMPARE(bar->value(), back);
    }

    void logKeepsItsLastThousandLines()
    {
        instrumentConfigWindow window;
        for (int i = 0; i < 1500; ++i)
            window.addToOutputLog(QString("line %1").arg(i));
        auto* log = child<QTextEdit>(&window, "txt_LogOutput");
        QCOMPARE(log->document()->blockCount(), instrumentConfigWindow::LOG_LINE_LIMIT);
        QVERIFY(log->toPlainText().endsWith("line 1499"));
        QVERIFY(log->toPlainText().startsWith("line 500"));
        // The clear button is disabled while no unit is connected, so it is enabled by hand before
        // it is clicked.
        child<QPushButton>(&window, "btn_SN_ClearLog")->setEnabled(true);
        child<QPushButton>(&window, "btn_SN_ClearLog")->click();
        QCOMPARE(log->toPlainText(), QString());
    }

    // --- the unit serial generator and board serial fields without a unit -------------

    void unitSerialGenerator()
    {
        instrumentConfigWindow window;
        auto* prefix = child<QComboBox>(&window, "cmb_SN_UnitSerialPrefix");
        prefix->setCurrentText("klv1");
        child<QSpinBox>(&window, "spin_SN_UnitSerialYear")->setValue(24);
        child<QSpinBox>(&window, "spin_SN_UnitSerialMonth")->setValue(7);
        child<QSpinBox>(&window, "spin_SN_UnitSerialNumber")->setValue(100);
        auto* generated = child<QLineEdit>(&window, "txt_SN_UnitSerialGenerated");
        // "klv1" with year 24, month 7 and number 100 gives KLV1 O 7 2S. A complete serial is
        // green (#99FF99), a partial one orange (#FFCC99), and an empty field gets no style.
        QCOMPARE(generated->text(), QString("KLV1O72S"));
        QCOMPARE(generated->styleSheet(), QString("background-color: #99FF99"));
        prefix->setCurrentText("abcdef");
        QCOMPARE(child<QLabel>(&window, "label_SN_UnitSerialPrefix")->text(), QString("ABCD"));
        generated->setText("AB1");
        QCOMPARE(generated->styleSheet(), QString("background-color: #FFCC99"));
        generated->setText("");
        QCOMPARE(generated->styleSheet(), QString());
        // The hand-typed field and the generator take turns.
        child<QWidget>(&window, "pageSerialNumbering")->setEnabled(true);
        child<QWidget>(&window, "frmOverallUnitSerialNumber")->setEnabled(true);
        child<QPushButton>(&window, "btn_SN_UnitSerialToggleManualEntry")->click();
        QVERIFY(!generated->isEnabled());
        QVERIFY(prefix->isEnabled());
        child<QPushButton>(&window, "btn_SN_UnitSerialToggleManualEntry")->click();
        QVERIFY(generated->isEnabled());
        QVERIFY(!prefix->isEnabled());
        QVERIFY(!child<QSpinBox>(&window, "spin_SN_UnitSerialYear")->isEnabled());
    }

    void boardSerialField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("style");
        // Text is upper-cased and trimmed as it is set. Colours: green for a valid serial, red
        // (#FF3300) for a non-hexadecimal one, orange for a short one, pale yellow for an empty
        // one.
        QTest::newRow("valid") << "1234abcd" << "1234ABCD" << "background-color: #99FF99";
        QTest::newRow("not hexadecimal") << "12345G78" << "12345G78" << "background-color: #FF3300";
        QTest::newRow("short") << "123" << "123" << "background-color: #FFCC99";
        QTest::newRow("blank") << " " << "" << "background-color: #FFFFC0";
    }

    void boardSerialField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, style);
        instrumentConfigWindow window;
        for (const char* name : {"txt_SN_NewGCBSerial", "txt_SN_NewAPPSerial"}) {
            auto* field = child<QLineEdit>(&window, name);
            field->setText(typed);
            QCOMPARE(field->text(), shown);
            QCOMPARE(field->styleSheet(), style);
        }
    }

    // --- without a connection ------------------------------------------------------------

    void shortcutsWithoutAConnectionDoNothing()
    {
        instrumentConfigWindow window;
        // The clipboard is primed with a known text, so that any copy made by a shortcut would
        // show.
        QGuiApplication::clipboard()->setText("before");
        for (const auto& combination : {qMakePair(int(Qt::Key_F2), Qt::KeyboardModifiers(Qt::ControlModifier)),
                                        qMakePair(int(Qt::Key_F3), Qt::ControlModifier | Qt::AltModifier)}) {
            QKeyEvent press(QEvent::KeyPress, combination.first, combination.second);
            QCoreApplication::sendEvent(&window, &press);
        }
        QCOMPARE(child<QStackedWidget>(&window, "pages")->currentWidget(), child<QWidget>(&window, "pageSerialNumbering"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        child<QPushButton>(&window, "btn_SerialPortDisconnect")->click(); // nothing to disconnect
        QVERIFY(!window.isConnectionOpen());
    }

    void withoutAdministratorModeTheWindowClosesItself()
    {
        // Without the administrator file the shown window closes itself. WA_DeleteOnClose then
        // deletes it, which the QPointer sees as null. The file is written again so that later
        // tests keep administrator mode.
        QVERIFY(QFile::remove(administratorFile()));
        auto* window = new instrumentConfigWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QPointer<instrumentConfigWindow> watched(window);
        QVERIFY(QTest::qWaitFor([&watched] { return !watched; }, 5000));
        QVERIFY(testsupport::writeFile(administratorFile(), "TevAdministratorMode=TRUE\n"));
    }

    void preferencesAreWrittenOnClose()
    {
        {
            // The inner scope destroys this window after close, so its preferences are written
            // before they are read below.
            instrumentConfigWindow window;
            window.show();
            window.resize(1500, 950);
            child<QCheckBox>(&window, "chkAppBoardAttached")->setChecked(false);
            QVERIFY(window.close());
        }
        QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
        settings.beginGroup("deviceConfiguration");
        QCOMPARE(settings.value("appBoardAttached").toBool(), false);
        QCOMPARE(settings.value("size").toSize(), QSize(1500, 950));
        QCOMPARE(settings.value("maximized").toBool(), false);
        instrumentConfigWindow again;
        QVERIFY(!child<QCheckBox>(&again, "chkAppBoardAttached")->isChecked());
        // Restores the tick for later windows, which read the same preferences.
        settings.setValue("appBoardAttached", true);
        // Closed larger than this screen (the test platform's), the window
        // comes back within it, as far as its least size allows.
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        const QRect room = again.screen()->availableGeometry();
        // The window cannot be smaller than its least size, so on a screen smaller than that it
        // may exceed the free area. Hence the limits take the larger of the two.
        const QSize least = again.minimumSizeHint().expandedTo(again.minimumSize());
        QVERIFY(again.width() <= qMax(room.width(), least.width()));
        QVERIFY(again.height() <= qMax(room.height(), least.height()));
        QVERIFY(again.frameGeometry().left() >= room.left() && again.frameGeometry().top() >= room.top());
    }

    // On a small screen the window takes the room it is given, and its page
    // buttons and its disconnect button can be reached.
    void fitsASmallScreen()
    {
        const testsupport::UsualDesktopFont font;
        const QRect room = testsupport::SMALL_SCREEN_ROOM;
        instrumentConfigWindow window;
        window.show();
        window.setGeometry(room);
        QTRY_COMPARE(window.geometry(), room);
        for (const char* button : {"btn_PageSerialNumbering", "btn_PageGCBRFCalibration", "btn_SerialPortDisconnect"})
            QVERIFY2(testsupport::reachableWithin(child<QPushButton>(&window, button), room), button);
    }

    void opensShowingItsControls_data()
    {
        QTest::addColumn<QRect>("room");
        QTest::addColumn<bool>("whole");
        // The free areas of the screens, a panel taken off.
        QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 738) << true;
        QTest::newRow("1024 x 600") << QRect(0, 0, 1024, 570) << false;
    }

    // Where the screen has room the window opens showing its controls whole,
    // the port list and the APP tick of the bottom strip among them, with
    // nothing to scroll; a smaller screen keeps it within and it scrolls.
    void opensShowingItsControls()
    {
        QFETCH(QRect, room);
        QFETCH(bool, whole);
        // Removes the saved size and state, so the window opens from showControlsWithin alone.
        QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).remove("deviceConfiguration");
        instrumentConfigWindow window;
        window.showControlsWithin(room);
        QVERIFY(room.contains(window.frameGeometry()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* area = qobject_cast<QScrollArea*>(window.centralWidget());
        QVERIFY(area);
        for (const char* name : {"listOfPorts", "chkAppBoardAttached", "btn_PageGCBRFCalibration", "txt_LogOutput"}) {
            QWidget* control = child<QWidget>(&window, name);
            // Each control's rectangle, expressed in the scroll area's viewport, must lie inside
            // the viewport when the room fits it.
            const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            if (whole)
                QVERIFY2(area->viewport()->rect().contains(shown), name);
            else
                QVERIFY2(testsupport::reachableWithin(control, room), name);
        }
        // Scroll bars show exactly when the room is too small to fit the controls whole.
        QCOMPARE(area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible(), !whole);
        // The port list's caption, wider than its frame, shows what fits with
        // an ellipsis, and whole in its tool tip.
        auto* caption = child<QLabel>(&window, "caption_151");
        QVERIFY(caption->toolTip().contains("Available Devices:"));
        // 0x2026 is the ellipsis character. The caption is either shown whole or cut with an
        // ellipsis, and what is shown fits its contents width.
        QVERIFY(caption->text() == "Available Devices:" || caption->text().endsWith(QChar(0x2026)));
        QVERIFY(caption->text().size() > 1);
        QVERIFY(caption->fontMetrics().horizontalAdvance(caption->text()) <= caption->contentsRect().width());
    }

    void opensAtItsTopLeftCorner_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("no unit") << false;
        QTest::newRow("unit connected") << true;
    }

    // On a small screen the window, active, shows its controls from their
    // top left corner on, also once a unit is connected: nothing scrolls
    // them away.
    void opensAtItsTopLeftCorner()
    {
        QFETCH(bool, connected);
        const testsupport::UsualDesktopFont font;
        const QRect room = testsupport::SMALL_SCREEN_ROOM;
        // Bench sets up the simulated board and the window before the geometry is set, so both
        // rows of this test start from the same state.
        Bench bench;
        bench.window->setGeometry(room);
        bench.window->show();
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        if (connected)
            QVERIFY(bench.connect());
        auto* first = bench.get<QPushButton>("btn_PageSerialNumbering");
        // The first page button's top-left corner must sit within one button size of the window's
        // own corner. It would sit far off if the scroll area had scrolled.
        const QPoint corner = first->mapTo(bench.window.get(), QPoint(0, 0));
        QVERIFY2(QRect(QPoint(0, 0), first->size()).contains(corner),
                 qPrintable(QString("%1, %2").arg(corner.x()).arg(corner.y())));
    }

    // --- the port list ------------------------------------------------------------------------

    void portListFollowsThePorts()
    {
        Bench bench;
        auto* ports = bench.get<QListWidget>("listOfPorts");
        const QString path = bench.board.portPath();
        // The same path is listed twice, but the port list shows it once.
        qputenv(EXTRA_SERIAL_PORTS_VARIABLE, (path + ":" + path).toUtf8());
        bench.window->portScanningTimerHandler();
        QCOMPARE(ports->findItems(path, Qt::MatchExactly).size(), 1);
        // The window's own timer finds it too, within a second.
        qunsetenv(EXTRA_SERIAL_PORTS_VARIABLE);
        // After the variable is cleared, the window's own scan removes the row. After it is set
        // again, the scan brings the row back. Neither step opens the port.
        QVERIFY(QTest::qWaitFor([&] { return ports->findItems(path, Qt::MatchExactly).isEmpty(); }, 3000));
        qputenv(EXTRA_SERIAL_PORTS_VARIABLE, path.toUtf8());
        QVERIFY(QTest::qWaitFor([&] { return ports->findItems(path, Qt::MatchExactly).size() == 1; }, 3000));
        QVERIFY(!bench.window->isConnectionOpen()); // listing opens nothing
    }

    // --- connected -------------------------------------------------------------------------

    void connectShowsTheBoards()
    {
        Bench bench;
        QVERIFY(bench.connect());
        // The port list is disabled while a connection is open and enabled again once it ends.
        QVERIFY(!bench.get<QListWidget>("listOfPorts")->isEnabled());
        QCOMPARE(bench.text("label_SN_GCBSerial"), QString("GCB00001"));
        QCOMPARE(bench.text("label_SN_GCBFWRev"), QString("R2-6-0"));
        QCOMPARE(bench.text("label_SN_APPSerial"), QString("APP00001"));
        QCOMPARE(bench.text("label_SN_APPUnitType"), QString("GWN"));
        QCOMPARE(bench.text("label_SN_UnitSerialMatch"), QString("MATCHED"));
        QVERIFY(bench.get<QWidget>("frmGCBOverall")->isEnabled());
        QVERIFY(bench.get<QWidget>("frmAPPOverall")->isEnabled());
        QVERIFY(!bench.get<QPushButton>("btn_PageGWNCalibration")->isHidden());
        QVERIFY(!bench.get<QPushButton>("btn_SN_APPConfiguration")->isHidden());
        QCOMPARE(bench.get<QPushButton>("btn_SN_APPConfiguration")->styleSheet(), QString("background-color:lightgreen"));
        // The GWN board's prefixes are offered.
        auto* prefix = bench.get<QComboBox>("cmb_SN_UnitSerialPrefix");
        // The board reports the GWN unit type, so the five GWN prefixes are offered and the first,
        // GWN1, is chosen.
        QCOMPARE(prefix->count(), 5);
        QCOMPARE(prefix->currentText(), QString("GWN1"));
        QVERIFY(bench.text("txt_SN_UnitSerialGenerated").startsWith("GWN1"));
        // The live values reach the power panel: 13.80 V on an external supply.
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_SN_ExternalSupplyStatus").startsWith("External Supply, 13.80 V"); },
                                scaled(10000)));
        QVERIFY(bench.text("label_SN_InternalBatteryVoltage").startsWith("3.95 V"));
        QVERIFY(bench.text("label_DeviceDateTime") != "--/--/-- --:--");
        QVERIFY(bench.log().contains("GCB Address:"));
        // Values the simulated board supplies: RF offset 12, switchmode voltage 12.34 and battery
        // factor 1.000. The battery temperature frame shows because the board reports firmware
        // 260.
        QCOMPARE(bench.text("txt_RFCAL_FrequencyOffset"), QString("12"));
        QCOMPARE(bench.text("txt_SWCAL_MeasuredVoltage"), QString("12.34"));
        QCOMPARE(bench.text("txt_BATTCAL_CalibrationValue"), QString("1.000"));
        QVERIFY(!bench.get<QWidget>("frame_BatteryTemperatureCalibration")->isHidden()); // firmware 260
    }

    void withoutTheAppBoard()
    {
        Bench bench;
        // Unticked before connecting, so the APP board is never asked for and its panel, its page
        // button and the device date stay empty.
        bench.get<QCheckBox>("chkAppBoardAttached")->setChecked(false);
        QVERIFY(bench.connect());
        QVERIFY(!bench.get<QWidget>("frmAPPOverall")->isEnabled());
        QCOMPARE(bench.text("label_SN_APPSerial"), QString("-"));
        QVERIFY(bench.get<QPushButton>("btn_PageGWNCalibration")->isHidden());
        QCOMPARE(bench.text("label_DeviceDateTime"), QString("--/--/-- --:--"));
    }

    void boardSerialNumbers()
    {
        Bench bench;
        QVERIFY(bench.connect());
        // Refusals: nothing is queued, nothing reaches a board.
        const int before = bench.receivedCount("AC");
        bench.type("txt_SN_NewGCBSerial", "");
        bench.click("btn_SN_GCBSerialUpdate");
        QCOMPARE(lastMessage(), QString("Serial number is empty..."));
        // A refusal names the form a board serial number takes, so that one
        // typed like the board's serial text shown ("GCB00001") can be put right.
        const QString form = QStringLiteral(" serial number is not valid: it must be 8 hexadecimal characters (0-9 "
                                            "and A-F), for example 1A2B3C4D. Please check your entry and try again.");
        // Each entry pairs a refused text with the board it was typed for: a non-hexadecimal
        // character, a serial shaped like the board's own text, or one that is too short.
        const QList<QPair<const char*, QString>> refused = {
            {"12345G78", "GCB"}, {"GCB00042", "GCB"}, {"123", "APP"}, {"APP00042", "APP"}};
        for (const auto& entry : refused) {
            const bool app = entry.second == "APP";
            bench.type(app ? "txt_SN_NewAPPSerial" : "txt_SN_NewGCBSerial", entry.first);
            bench.click(app ? "btn_SN_APPSerialUpdate" : "btn_SN_GCBSerialUpdate");
            QCOMPARE(lastMessage(), entry.second + form);
        }
        QCOMPARE(bench.receivedCount("AC"), before);
        // The GCB number is written and read back; the panel stays enabled meanwhile.
        bench.type("txt_SN_NewGCBSerial", "1234abcd");
        bench.click("btn_SN_GCBSerialUpdate");
        QVERIFY(bench.get<QWidget>("frmGCBOverall")->isEnabled());
        QVERIFY(bench.waitLog("COMPLETE: Sending GCB Serial Number"));
        // The read-back after the write is what replaces the shown serial with the upper-cased
        // value.
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_SN_GCBSerial") == "1234ABCD"; }, scaled(10000)));
        QCOMPARE(bench.receivedCount("AC"), before + 1);
        // The APP update disables its panel until the request has finished.
        bench.type("txt_SN_NewAPPSerial", "cafe0001");
        bench.click("btn_SN_APPSerialUpdate");
        // The APP panel is disabled as soon as the click queues the request. The GCB panel above
        // stays enabled throughout its own update.
        QVERIFY(!bench.get<QWidget>("frmAPPOverall")->isEnabled());
        QVERIFY(bench.waitEnabled("frmAPPOverall"));
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_SN_APPSerial") == "CAFE0001"; }, scaled(10000)));
    }

    void unitSerialNumber()
    {
        Bench bench;
        QVERIFY(bench.connect());
        auto* generated = bench.get<QLineEdit>("txt_SN_UnitSerialGenerated");
        // A short prefix fills with "-": refused.
        bench.get<QComboBox>("cmb_SN_UnitSerialPrefix")->setCurrentText("ab");
        bench.click("btn_SN_UnitSerialUpdate");
        QCOMPARE(lastMessage(), QString("Illegal characters detected. Please check overall unit serial number and try again"));
        // An empty hand-typed number is refused before anything is written.
        bench.click("btn_SN_UnitSerialToggleManualEntry");
        bench.click("btn_SN_UnitSerialToggleManualEntry");
        generated->setText("");
        // Counts the "AK" and "AE" frames received so far. The GCB-only update must add to this
        // count.
        const int writes = bench.receivedCount("AK") + bench.receivedCount("AE");
        bench.click("btn_SN_UnitSerialUpdate");
        QVERIFY(lastMessage().contains("empty"));
        QVERIFY(bench.get<QWidget>("frmOverallUnitSerialNumber")->isEnabled());
        // "Update GCB" writes the GCB alone.
        generated->setText("GWN1O72S");
        bench.get<QRadioButton>("rdb_SN_UnitSerialUpdateGCB")->setChecked(true);
        bench.click("btn_SN_UnitSerialUpdate");
        QVERIFY(!bench.get<QWidget>("frmOverallUnitSerialNumber")->isEnabled());
        QVERIFY(bench.waitEnabled("frmOverallUnitSerialNumber"));
        QCOMPARE(bench.text("label_SN_GCBUnitSerial"), QString("GWN1O72S"));
        // The APP board keeps its own unit serial, so the two no longer match.
        QCOMPARE(bench.text("label_SN_APPUnitSerial"), QString("GWN00001"));
        QCOMPARE(bench.text("label_SN_UnitSerialMatch"), QString("DIFFERENT"));
        QVERIFY(bench.receivedCount("AK") + bench.receivedCount("AE") > writes);
        // "Update Both" matches them again.
        bench.get<QRadioButton>("rdb_SN_UnitSerialUpdateBoth")->setChecked(true);
        bench.click("btn_SN_UnitSerialUpdate");
        QVERIFY(bench.waitEnabled("frmOverallUnitSerialNumber"));
        QCOMPARE(bench.text("label_SN_UnitSerialMatch"), QString("MATCHED"));
    }

    void boardConfiguration()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.click("btn_SN_UpdateBoardConfiguration");
        // With nothing ticked differently from the board, there is nothing to send.
        QCOMPARE(lastMessage(), QString("There are no board configuration changes to send."));
        // Cancelled: nothing changes.
        m_prompt->dialogs.enqueue([](QDialog*) { return 0; });
        bench.click("btn_SN_APPConfiguration");
        QCOMPARE(bench.get<QPushButton>("btn_SN_APPConfiguration")->styleSheet(), QString("background-color:lightgreen"));
        // The dialog opens with the board's word and its OK hands back the ticks.
        m_prompt->dialogs.enqueue([](QDialog* dialog) {
            auto* first = dialog->findChild<QCheckBox*>("chk_a1");
            auto* tenth = dialog->findChild<QCheckBox*>("chk_a10");
            if (!first->isChecked() || tenth->isChecked())
                return 0; // 0x00AF ticks input 1, not input 10
            tenth->setChecked(true);
            first->setChecked(false);
            dialog->findChild<QPushButton*>("btn_Ok")->click();
            return dialog->result();
        });
        bench.click("btn_SN_APPConfiguration");
        // Orange marks ticks that have changed but are not yet sent.
        QCOMPARE(bench.get<QPushButton>("btn_SN_APPConfiguration")->styleSheet(), QString("background-color:orange"));
        bench.click("btn_SN_UpdateBoardConfiguration");
        // The board's word 0x00AF with input 1 (bit 0) cleared and input 10 (bit 9, 0x200) set
        // becomes 0x00AE | 0x0200 = 0x02AE.
        QVERIFY(QTest::qWaitFor([&] { return bench.board.state().boardConfiguration == 0x02AE; }, scaled(10000)));
        QVERIFY(QTest::qWaitFor([&] {
            return bench.get<QPushButton>("btn_SN_APPConfiguration")->styleSheet() == "background-color:lightgreen";
        }, scaled(10000)));
    }

    void dateAndTime()
    {
        Bench bench;
        QVERIFY(bench.connect());
        const int before = bench.receivedCount("AP");
        // A rejected date dialog sends nothing and leaves the panel enabled.
        m_prompt->dialogs.enqueue([](QDialog*) { return 0; });
        bench.click("btn_SN_UpdateDateTime");
        QVERIFY(bench.get<QWidget>("frmBattDateTime")->isEnabled());
        // The accepted dialog sets the time to send under the instrument's data mutex. The panel
        // is then disabled until the "AP" write has finished.
        m_prompt->dialogs.enqueue([&bench](QDialog* dialog) {
            QMutexLocker locker(bench.window->instrument()->dataMutex());
            bench.window->instrument()->information.dateTimeToSet = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
            Q_UNUSED(dialog);
            return 1;
        });
        bench.click("btn_SN_UpdateDateTime");
        QVERIFY(!bench.get<QWidget>("frmBattDateTime")->isEnabled());
        QVERIFY(bench.waitEnabled("frmBattDateTime"));
        QCOMPARE(bench.receivedCount("AP"), before + 1);
        // The label shows day first, so 2 January 2030 reads "02/01/2030".
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_DeviceDateTime").startsWith("02/01/2030"); }, scaled(10000)));
    }

    void gwnCalibration()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.click("btn_PageGWNCalibration");
        QCOMPARE(bench.currentPage(), bench.get<QWidget>("pageGWNCalibration"));
        // The calibration frame stays disabled until a mode has been started on the board.
        QVERIFY(!bench.get<QWidget>("frame_GWNCalibration")->isEnabled());
        bench.click("btn_GWNCAL_SingeEndedMode");
        QVERIFY(!bench.get<QWidget>("pageGWNCalibration")->isEnabled());
        QVERIFY(bench.waitEnabled("frame_GWNCalibration"));
        QVERIFY(bench.get<QWidget>("pageGWNCalibration")->isEnabled());
        // Points in order of their reference; a text that is no number is refused.
        for (const char* reference : {"500", "100", "300"}) {
            bench.type("txt_GWNCAL_ReferenceVoltage", reference);
            bench.click("btn_GWNCAL_point1Capture");
        }
        bench.type("txt_GWNCAL_ReferenceVoltage", "abc");
        bench.click("btn_GWNCAL_point1Capture");
        QCOMPARE(lastMessage(), QString("Invalid reference value. Please check your value and try again."));
        auto* points = bench.get<QListWidget>("list_GWNCalibrationPoints");
        QCOMPARE(points->count(), 3);
        QCOMPARE(points->item(0)->text(), QString("Reference Val: 100.000"));
        QCOMPARE(points->item(2)->text(), QString("Reference Val: 500.000"));
        // Remove the second, then there are too few to fit.
        points->setCurrentRow(1);
        bench.click("btn_GWNCAL_clearCalibrationPoint");
        QCOMPARE(points->count(), 2);
        QCOMPARE(points->item(1)->text(), QString("Reference Val: 500.000"));
        bench.click("btn_GWNCAL_Calculate");
        QCOMPARE(lastMessage(), QString("Not enough points to perform calibration"));
        // Three points on a straight line: raw 1000, 2000, 3000 against 100, 200, 300.
        bench.click("btn_GWNCAL_clearAllCalibrationPoints");
        QCOMPARE(points->count(), 0);
        for (int i = 1; i <= 3; ++i) {
            // Every channel reads 1000*i against a reference of 100*i. The fit is therefore
            // intercept 0, slope 0.1 and R^2 1 for each of the ten channels.
            bench.edit([i](c_Instrument&, deviceConfiguration& r) {
                r.gwnChannelValues.fill(float(1000 * i));
            });
            bench.type("txt_GWNCAL_ReferenceVoltage", QString::number(100 * i));
            bench.click("btn_GWNCAL_point1Capture");
        }
        bench.click("btn_GWNCAL_Calculate");
        QVERIFY(lastMessage().startsWith("New Calibration Data: \r\n\r\n"));
        QVERIFY(lastMessage().contains("Channel 1, intercept: 0.000, slope: 0.100, R^2: 1.000\r\n"));
        QCOMPARE(lastMessage().count("Channel "), 10);
        // Saved to the board, then stopped.
        bench.click("btn_GWNCAL_SaveCalibration");
        QVERIFY(bench.waitEnabled("pageGWNCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_GWNCAL_ch1Slope") == "0.100"; }, scaled(10000)));
        bench.click("btn_GWNCAL_StopCalibration");
        QVERIFY(bench.waitEnabled("pageGWNCalibration"));
        QVERIFY(!bench.get<QWidget>("frame_GWNCalibration")->isEnabled());
        QCOMPARE(bench.text("label_GWNCAL_MeasurementStatus"), QString("Calibration Off"));
        // A mode button empties the point list.
        bench.click("btn_GWNCAL_DifferentialMode");
        QCOMPARE(points->count(), 0);
        QVERIFY(bench.waitEnabled("frame_GWNCalibration"));
        bench.click("btn_GWNCAL_EraseCalibration");
        QVERIFY(bench.waitEnabled("pageGWNCalibration"));
    }

    void switchmodeCalibration()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.click("btn_PageGCBSwitchmodeCalibration");
        // Not a number: refused, nothing sent.
        const int sentXb = bench.receivedCount("XB");
        bench.type("txt_SWCAL_vOut", "twelve");
        bench.click("btn_SWCAL_SetVOut");
        QCOMPARE(lastMessage(), QString("Please check value and try again"));
        bench.type("txt_SWCAL_uAMeasurement", "");
        bench.click("btn_SWCAL_uAMinus");
        QCOMPARE(lastMessage(), QString("Please check value and try again"));
        bench.click("btn_SWCAL_SetuAVal");
        QCOMPARE(bench.receivedCount("XB"), sentXb);
        QVERIFY(bench.get<QWidget>("pageSwitchmodeCalibration")->isEnabled());
        // Set V Out, then the steps: "++" lowers the value by 0.1.
        bench.type("txt_SWCAL_vOut", "12");
        bench.click("btn_SWCAL_SetVOut");
        QVERIFY(bench.waitEnabled("pageSwitchmodeCalibration"));
        bench.type("txt_SWCAL_uAMeasurement", "12.34");
        // "++" takes 0.1 off the field (12.34 becomes 12.24) and sends the new value. "--" puts it
        // back, and "Set Max Output" sets it to 0.00.
        bench.click("btn_SWCAL_uAPlusPlus");
        QCOMPARE(bench.text("txt_SWCAL_uAMeasurement"), QString("12.24"));
        QVERIFY(bench.waitEnabled("pageSwitchmodeCalibration"));
        QVERIFY(bench.payloads("XB").last().contains("12.24"));
        bench.click("btn_SWCAL_uAMinusMinus");
        QCOMPARE(bench.text("txt_SWCAL_uAMeasurement"), QString("12.34"));
        QVERIFY(bench.waitEnabled("pageSwitchmodeCalibration"));
        bench.click("btn_SWCAL_SetMaxOutput");
        QCOMPARE(bench.text("txt_SWCAL_uAMeasurement"), QString("0.00"));
        QVERIFY(bench.waitEnabled("pageSwitchmodeCalibration"));
        // Save needs both values.
        bench.type("txt_SWCAL_MeasuredVoltage", "");
        bench.type("txt_SWCAL_uAMeasurement", "28.8");
        bench.click("btn_SWCAL_SaveCalibration");
        QCOMPARE(lastMessage(), QString("Please check calibration values and try again"));
        bench.type("txt_SWCAL_MeasuredVoltage", "15.01");
        bench.click("btn_SWCAL_SaveCalibration");
        QVERIFY(bench.waitEnabled("pageSwitchmodeCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.text("txt_SWCAL_MeasuredVoltage") == "15.01"; }, scaled(10000)));
        // The board's read-back shows 28.8 with two decimals.
        QCOMPARE(bench.text("txt_SWCAL_uAMeasurement"), QString("28.80"));
        bench.click("btn_SWCAL_RefreshCalibrationValues");
        QVERIFY(bench.waitEnabled("pageSwitchmodeCalibration"));
    }

    // Typed in the user's locale, sent with a decimal point.
    void typedValuesFollowTheUserLocale()
    {
        Bench bench;
        QVERIFY(bench.connect());
        // Set after connecting, so only the typed values are read in German.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        bench.type("txt_SWCAL_vOut", "12,5");
        bench.click("btn_SWCAL_SetVOut");
        const bool sent = bench.waitEnabled("pageSwitchmodeCalibration");
        bench.type("txt_SWCAL_uAMeasurement", "3,25");
        bench.type("txt_SWCAL_MeasuredVoltage", "4.5"); // a decimal point is read too
        bench.click("btn_SWCAL_SaveCalibration");
        const bool saved = bench.waitEnabled("pageSwitchmodeCalibration");
        // Reset before the checks, so a failing check cannot leave German as the default for later
        // tests; this class's cleanup does not reset it.
        QLocale::setDefault(QLocale::c());
        QVERIFY(sent && saved);
        // The comma typed as "12,5" reaches the board with a decimal point.
        QVERIFY2(bench.payloads("XC").last().contains("12.5"), qPrintable(bench.payloads("XC").last()));
        QVERIFY2(bench.payloads("XD").last().contains("4.5"), qPrintable(bench.payloads("XD").last()));
        QVERIFY(!bench.payloads("XD").last().contains(','));
    }

    void radioCalibration()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.click("btn_PageGCBRFCalibration");
        auto* panel = bench.get<QWidget>("frm_RFCAL_FrequencyPanel");
        // The frequency panel is enabled only while broadcast mode is on. Turning it on sends "XE"
        // frames.
        QVERIFY(!panel->isEnabled());
        bench.click("btn_RFCAL_ToggleBroadcastMode");
        QVERIFY(panel->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return bench.receivedCount("XE") > 0; }, scaled(10000)));
        // Calculate: 2.4331 GHz is 37.63 kHz low, 24 steps.
        bench.type("txt_RFCAL_MeasuredFrequency", "2.4331");
        bench.type("txt_RFCAL_FrequencyOffset", "0");
        bench.click("btn_RFCAL_CalculateFrequencyAdjustment");
        QCOMPARE(bench.text("txt_RFCAL_FrequencyOffset"), QString("24"));
        QVERIFY(lastMessage().startsWith("Detected difference: 37.63 kHz \r\n"));
        // A measurement too far off is refused and leaves the offset at 24.
        bench.type("txt_RFCAL_MeasuredFrequency", "2.4334");
        bench.click("btn_RFCAL_CalculateFrequencyAdjustment");
        QVERIFY(lastMessage().startsWith("Difference between desired frequency and measured frequency is too great"));
        QCOMPARE(bench.text("txt_RFCAL_FrequencyOffset"), QString("24"));
        // Change sends the field; the read-back replaces it.
        bench.click("btn_RFCAL_ChangeFrequencySetting");
        QVERIFY(bench.waitEnabled("pageRFCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.board.state().rfOffset == 24; }, scaled(10000)));
        // The steps stop at 127.
        bench.type("txt_RFCAL_FrequencyOffset", "125");
        bench.click("btn_RFCAL_OfsetPlusPlus");
        QCOMPARE(bench.text("txt_RFCAL_FrequencyOffset"), QString("127"));
        QVERIFY(bench.waitEnabled("pageRFCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.board.state().rfOffset == 127; }, scaled(10000)));
        bench.click("btn_RFCAL_OfsetMinus");
        QVERIFY(bench.waitEnabled("pageRFCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.text("txt_RFCAL_FrequencyOffset") == "126"; }, scaled(10000)));
        // Not a number, or out of range: refused.
        bench.type("txt_RFCAL_FrequencyOffset", "x");
        bench.click("btn_RFCAL_OfsetPlus");
        QCOMPARE(lastMessage(), QString("Please check value and try again"));
        // 300 is outside -127 to 127, so it is refused and the board keeps 126.
        bench.type("txt_RFCAL_FrequencyOffset", "300");
        bench.click("btn_RFCAL_ChangeFrequencySetting");
        QVERIFY(lastMessage().contains("between -127 and 127"));
        QCOMPARE(bench.board.state().rfOffset, 126);
        bench.click("btn_RFCAL_RefreshFrequencySettings");
        QVERIFY(bench.waitEnabled("pageRFCalibration"));
        QCOMPARE(bench.text("txt_RFCAL_FrequencyOffset"), QString("126"));
        bench.click("btn_RFCAL_SaveFrequencySettings");
        QVERIFY(bench.waitEnabled("pageRFCalibration"));
        bench.click("btn_RFCAL_ToggleBroadcastMode");
        QVERIFY(!panel->isEnabled());
    }

    void batteryCalibration()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.click("btn_PageGCBBatteryMeasurementCalibration");
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_SN_InternalBatteryVoltage").startsWith("3.95"); },
                                scaled(10000)));
        bench.type("txt_BATTCAL_MeasuredBatteryVoltage", "");
        bench.click("btn_BATTCAL_CalculateCalibrationValue");
        QCOMPARE(lastMessage(), QString("Please check measured value and try again"));
        // The default locale here is C, so a comma is not read.
        bench.type("txt_BATTCAL_MeasuredBatteryVoltage", "4,0");
        bench.click("btn_BATTCAL_CalculateCalibrationValue");
        QCOMPARE(lastMessage(), QString("Please check measured value and try again")); // no comma in the C locale
        // 3.99 V measured against the board's 3.95 V gives 3.99 / 3.95 = 1.0101, shown as 1.010
        // and sent as 1010 thousandths.
        bench.type("txt_BATTCAL_MeasuredBatteryVoltage", "3.99");
        bench.click("btn_BATTCAL_CalculateCalibrationValue");
        QCOMPARE(bench.text("txt_BATTCAL_CalibrationValue"), QString("1.010"));
        bench.click("btn_BATTCAL_SendCalibrationValue");
        QVERIFY(bench.waitEnabled("pageBatteryCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.board.state().batteryCalibrationThousandths == 1010; }, scaled(10000)));
        bench.click("btn_BATTCAL_SaveCalibrationValue");
        QVERIFY(bench.waitEnabled("pageBatteryCalibration"));
        bench.click("btn_BATTCAL_ClearCalibration");
        QVERIFY(bench.waitEnabled("pageBatteryCalibration"));
        QCOMPARE(bench.text("txt_BATTCAL_CalibrationValue"), QString("1.000"));
        // Temperature: the board reports 21.5 deg.C.
        bench.type("txt_BATTTempCAL_MeasuredBatteryTemperature", "20");
        // 20 deg.C measured against the board's 21.5 deg.C gives an offset of 20 - 21.5 = -1.5.
        bench.click("btn_BATTTempCAL_CalculateCalibrationValue");
        QCOMPARE(bench.text("txt_BATTTempCAL_CalibrationValue"), QString("-1.500"));
        bench.click("btn_BATTTempCAL_SendCalibrationValue");
        QVERIFY(bench.waitEnabled("pageBatteryCalibration"));
        QVERIFY(QTest::qWaitFor([&] { return bench.board.state().temperatureOffset == -1.5f; }, scaled(10000)));
        bench.click("btn_BATTTempCAL_SaveCalibrationValue");
        QVERIFY(bench.waitEnabled("pageBatteryCalibration"));
        bench.click("btn_BATTTempCAL_ClearCalibration");
        QVERIFY(bench.waitEnabled("pageBatteryCalibration"));
        QCOMPARE(bench.text("txt_BATTTempCAL_CalibrationValue"), QString("0.000"));
    }

    // A board that reported no battery voltage gives no factor to send.
    void batteryFactorNeedsAReportedVoltage()
    {
        Bench bench;
        QVERIFY(bench.connect());
        // Both the window's copy and the board's status are zeroed, so the next live update cannot
        // bring a voltage back.
        bench.edit([](c_Instrument& i, deviceConfiguration&) { i.information.batteryVoltage = 0; });
        bench.board.setStatus([&] {
            tevsim::SimStatus status = bench.board.status();
            status.batteryMillivolts = 0;
            return status;
        }());
        bench.type("txt_BATTCAL_MeasuredBatteryVoltage", "3.6");
        bench.click("btn_BATTCAL_CalculateCalibrationValue");
        QVERIFY(lastMessage().contains("no battery voltage"));
        // The factor to send must stay NaN. If there were no instrument, 0.0 would make the check
        // fail.
        QVERIFY(std::isnan(bench.window->instrument() ? [&] {
            QMutexLocker locker(bench.window->instrument()->dataMutex());
            return double(bench.window->instrument()->editedConfigurationAs<deviceConfiguration>()->batteryCalibrationToSend);
        }() : 0.0));
    }

    void shortcutsWhileConnected()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.key(Qt::Key_F2, Qt::ControlModifier);
        QCOMPARE(bench.currentPage(), bench.get<QWidget>("pageBatteryCalibration"));
        QVERIFY(bench.get<QPushButton>("btn_PageGCBBatteryMeasurementCalibration")->isChecked());
        // Ctrl+` fills the calibration fields with fixed values across the pages.
        bench.key(Qt::Key_QuoteLeft, Qt::ControlModifier);
        QCOMPARE(bench.text("txt_BATTCAL_MeasuredBatteryVoltage"), QString("4.2"));
        QCOMPARE(bench.text("txt_SWCAL_MeasuredVoltage"), QString("15."));
        QCOMPARE(bench.text("txt_SWCAL_uAMeasurement"), QString("28.8"));
        QCOMPARE(bench.text("txt_RFCAL_MeasuredFrequency"), QString("2.432"));
        bench.key(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(bench.currentPage(), bench.get<QWidget>("pageRFCalibration"));
        // Ctrl+Alt+F2 copies the external supply status, and Ctrl+Alt+F7 copies the RF offset the
        // board reported (12).
        bench.key(Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), bench.text("label_SN_ExternalSupplyStatus"));
        bench.key(Qt::Key_F7, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("12"));
        bench.key(Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(bench.currentPage(), bench.get<QWidget>("pageSerialNumbering"));
        bench.key(Qt::Key_F6, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(bench.currentPage(), bench.get<QWidget>("pageRFCalibration"));
        // Plain F5 reconnects: the pages empty, then fill again.
        const int gcbReads = bench.receivedCount("AB");
        bench.key(Qt::Key_F5, Qt::NoModifier);
        QCOMPARE(bench.currentPage(), bench.get<QWidget>("pageSerialNumbering"));
        QVERIFY(QTest::qWaitFor([&] { return bench.receivedCount("AB") > gcbReads; }, scaled(10000)));
        QVERIFY(bench.waitEnabled(Bench::CONNECTED_FRAME));
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_SN_GCBSerial") == "GCB00001"; }, scaled(10000)));
    }

    // --- ending a connection -------------------------------------------------------------------

    void disconnectReturnsToIdle()
    {
        Bench bench;
        QVERIFY(bench.connect());
        bench.click("btn_SerialPortDisconnect");
        QVERIFY(QTest::qWaitFor([&] { return !bench.window->isConnectionOpen(); }, scaled(10000)));
        auto* ports = bench.get<QListWidget>("listOfPorts");
        QVERIFY(ports->isEnabled());
        // The row is unselected, so choosing the same row again selects it anew and reconnects.
        QCOMPARE(ports->currentRow(), -1);
        QVERIFY(!bench.get<QWidget>(Bench::CONNECTED_FRAME)->isEnabled());
        QCOMPARE(bench.text("label_SN_GCBSerial"), QString("-"));
        QVERIFY(bench.log().contains("GCB Address:")); // the log stays
        // A disconnect that was asked for raises no message.
        QVERIFY(m_prompt->messages.isEmpty()); // asked for: nothing to tell
        QVERIFY(!bench.log().contains("ERROR: Connection"));
        // The same row opens the port again.
        QVERIFY(bench.connect());
    }

    // The simulated unit ends while connected (its live pass running): the
    // operator is told, the window returns to idle with the log readable,
    // and once the unit is back choosing its port carries on.
    void unitLostIsToldAndReconnects()
    {
        Bench bench;
        bench.window->showControlsWithin(QRect(0, 0, 1366, 768));
        bench.window->show();
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        QVERIFY(bench.connect());
        const QString lostPort = bench.board.portPath();
        for (int i = 0; i < 200; ++i) // more lines than the box shows
            bench.window->addToOutputLog(QString("earlier line %1").arg(i));
        {
            // The unit ends at the live pass's next frame.
            QObject context;
            bool ended = false;
            connect(&bench.board, &tevsim::SimDevice::frameReceived, &context, [&](const QByteArray& code) {
                if (code == "AW" && !ended) {
                    ended = true;
                    bench.board.stop();
                }
            }, Qt::QueuedConnection);
            QVERIFY(QTest::qWaitFor([&] { return !bench.window->isConnectionOpen(); }, scaled(20000)));
            QVERIFY(ended);
        }

        // Exactly one message is raised for the lost connection. The reconnection later adds none,
        // as the last check shows.
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages.first().title, QString("Connection Lost"));
        QCOMPARE(m_prompt->messages.first().icon, QMessageBox::Warning);
        QVERIFY2(m_prompt->lastMessageText().contains("The connection to the unit on " + lostPort + " was lost"),
                 qPrintable(m_prompt->lastMessageText()));
        QVERIFY(bench.log().endsWith("ERROR: Connection to the unit on " + lostPort + " lost"));
        QVERIFY(bench.window->isVisible());
        QVERIFY(bench.get<QListWidget>("listOfPorts")->isEnabled());
        for (const char* name : {"frmGCBOverall", "frmAPPOverall", Bench::CONNECTED_FRAME, "btn_SN_RefreshAll",
                                 "frmBattDateTime", "pageBatteryCalibration"})
            QVERIFY2(!bench.get<QWidget>(name)->isEnabled(), name);

        // The log is read as a user would: scrolled back with the keys and
        // its lines selected.
        auto* log = bench.get<QTextEdit>("txt_LogOutput");
        QVERIFY(log->isEnabled());
        log->setFocus();
        QVERIFY(log->hasFocus());
        QScrollBar* scroll = log->verticalScrollBar();
        // The 200 earlier lines give the log room to scroll.
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        QVERIFY(testsupport::pressKey(log, Qt::Key_PageUp));
        QVERIFY(scroll->value() < scroll->maximum());
        QVERIFY(testsupport::pressKey(log, Qt::Key_A, Qt::ControlModifier));
        QVERIFY(log->textCursor().selectedText().contains("ERROR: Connection to the unit on " + lostPort + " lost"));
        scroll->setValue(scroll->maximum()); // back to its end

        // The unit comes back (on a line of its own) and is chosen again.
        QVERIFY(bench.board.start());
        qputenv(EXTRA_SERIAL_PORTS_VARIABLE, bench.board.portPath().toUtf8());
        QVERIFY(bench.connect());
        QVERIFY(QTest::qWaitFor([&] { return bench.text("label_SN_GCBSerial") == "GCB00001"; }, scaled(10000)));
        QVERIFY(bench.get<QWidget>("frmAPPOverall")->isEnabled());
        QVERIFY(bench.get<QWidget>("pageBatteryCalibration")->isEnabled());
        QVERIFY(bench.log().contains("earlier line 199"));
        // The log follows what the new connection writes.
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        bench.type("txt_SN_NewGCBSerial", "1234abcd");
        bench.click("btn_SN_GCBSerialUpdate");
        QVERIFY(bench.waitLog("COMPLETE: Sending GCB Serial Number"));
        QCOMPARE(m_prompt->messages.size(), 1);
    }

    // A port that cannot be opened ends the attempt: that is told too.
    void connectionThatFailsIsTold()
    {
        Bench bench;
        // The path is listed but names no file, so the attempt to open it fails.
        const QString missing = QDir::temp().filePath("no-such-serial-line");
        qputenv(EXTRA_SERIAL_PORTS_VARIABLE, missing.toUtf8());
        QVERIFY(bench.choose(missing));
        QVERIFY(QTest::qWaitFor([&] { return !bench.window->isConnectionOpen(); }, scaled(20000)));
        QCOMPARE(m_prompt->messages.size(), 1);
        QCOMPARE(m_prompt->messages.first().title, QString("Connection Failed"));
        QVERIFY(m_prompt->lastMessageText().contains("No connection could be made to the unit on " + missing));
        QVERIFY(bench.log().endsWith("ERROR: No connection to the unit on " + missing));
        QVERIFY(bench.get<QListWidget>("listOfPorts")->isEnabled());
    }

    void closeDuringAConnection()
    {
        Bench bench;
        bench.window->show();
        QVERIFY(bench.connect());
        QPointer<instrumentConfigWindow> window(bench.window.get());
        // The first close is refused while the worker stops. The window then hides itself without
        // raising a message.
        QVERIFY(!window->close()); // the first close stops the worker
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, scaled(10000)));
        QVERIFY(!window->isConnectionOpen());
        QVERIFY(m_prompt->messages.isEmpty());
    }

    void closeWhileConnecting()
    {
        Bench bench;
        bench.window->show();
        bench.window->portScanningTimerHandler();
        // Selecting the first listed row starts the opening at once, so the connection is already
        // open when close is asked.
        bench.get<QListWidget>("listOfPorts")->setCurrentRow(0);
        QVERIFY(bench.window->isConnectionOpen());
        bench.window->close();
        QVERIFY(QTest::qWaitFor([&] { return !bench.window->isVisible(); }, scaled(10000)));
    }

    // Destroyed while the worker runs: the communications thread is ended
    // and the line closed before the window goes. The board keeps its own
    // end of the line open throughout.
    void destroyedWhileConnected()
    {
        Bench bench;
        const QString line = bench.board.portPath();
        const int threadsBefore = threadCount();
        // The board holds its own descriptors on the line. Connecting adds exactly one, the
        // window's, and destroying the window must take it away again at once.
        const int openBefore = openDescriptorsOf(line);
        QVERIFY(bench.connect());
        QVERIFY(threadCount() > threadsBefore);
        QCOMPARE(openDescriptorsOf(line), openBefore + 1);
        bench.window.reset();
        QCOMPARE(openDescriptorsOf(line), openBefore);
        // An ended thread leaves the system's list a moment after it is
        // joined.
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, scaled(5000));
    }
};

QTEST_MAIN(tst_InstrumentConfigWindow)
#include "tst_instrumentconfigwindow.moc"

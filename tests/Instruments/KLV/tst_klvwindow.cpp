// The sap flow meter's row of the instrument window: the window built for a
// simulated sap flow meter on a pseudo-terminal shows and wires the KLV data
// tab and configuration pages, updates through them, and closes while they
// work.
#include "../../InstrumentWindow/windowrig.h"

#include "Instruments/KLV/Comms/klvconfiguration.h"
#include "Instruments/KLV/Widgets/w_datatabui_klv.h"
#include "Instruments/KLV/Widgets/w_klvconfigurationui.h"
#include "Instruments/KLV/klvfamily.h"
#include "simklv.h"

#include "Widgets/customstatusbarcontrol.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBox>

using windowtest::WindowRig;
using windowtest::scaled;

namespace {

// Builds the simulated instrument the rig talks to over the pseudo-terminal. Its application model
// code is SimKlv's kModelCode, and the unit serial is fixed text.
std::unique_ptr<tevsim::SimInstrument> sapFlowMeter()
{
    tevsim::SimIdentity identity;
    identity.app.modelCode = tevsim::SimKlv::kModelCode;
    identity.unitSerial = "KLV00042";
    return std::make_unique<tevsim::SimInstrument>(identity);
}

// A window rig whose instrument is a sap flow meter.
struct KlvWindowRig
{
    // Declared before rig, so it is built first and destroyed last. The constructor hands rig.sim
    // its address, and this order keeps that address valid for as long as the rig exists.
    tevsim::SimKlv klv;
    WindowRig rig{sapFlowMeter()};

    // The record seeds the simulated unit. The default record holds what the other tests read
    // back, such as the 5 min mode, the wounding coefficient 1.7283 and 21.346 deg.C.
    explicit KlvWindowRig(const tevsim::SimKlvRecord& record = tevsim::SimKlvRecord()) : klv(record)
    {
        // Both the family part and the KLV family registration are in place before any test calls
        // rig.open().
        rig.sim.setFamilyPart(&klv);
        registerKlvFamily();
    }

    template <class T>
    T* child(const char* name) const
    {
        return rig.child<T>(name);
    }
};

} // namespace

class tst_klvwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void showsAndWiresTheKlvPages();
    void updatesThroughThePages();
    void measurementEndAddsAResultsRow();
    void closesWhileAWriteIsUnderWay();
    void manualModeAsksBeforeClosing();
    void fitsASmallScreen();
};

void tst_klvwindow::showsAndWiresTheKlvPages()
{
    KlvWindowRig t;
    instrumentWindow* window = t.rig.open();
    QVERIFY(t.rig.waitMainScreen());
    QVERIFY(window->findChild<w_DataTabUI_KLV*>());
    QVERIFY(window->findChild<w_KLVConfigurationUI*>());
    QCOMPARE(window->instrument()->channels.size(), int(KLV_CHANNEL_COUNT));
    // QTRY with a scaled timeout, because the combo shows the mode only after the configuration
    // has been read back from the simulator.
    QTRY_COMPARE_WITH_TIMEOUT(t.child<QComboBox>("cmbMeasurementMode")->currentText(), QString("5 min"), scaled(3000));
    QCOMPARE(t.child<QLineEdit>("txtWoundingCoefficient")->text(), QString("1.7283"));
    QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("lblTDOUT")->text(), QString("21.346 deg.C"), scaled(5000));
    // The countdown text ends in " seconds " with a trailing space. Only the ending is compared,
    // because the number changes as time passes.
    QTRY_VERIFY_WITH_TIMEOUT(t.child<QLabel>("labelInstrumentNextMeasurementTime")->text().endsWith(" seconds "),
                             scaled(5000));
    QCOMPARE(t.child<QLabel>("labelMeasurementStatus")->text(), QString("Measurement Stopped"));
    QCOMPARE(t.child<QPushButton>("buttonInstrumentAction")->text(), QString("Start Measurement"));
    // The button is disabled in a timed mode such as 5 min. In mode 0
    // (manualModeAsksBeforeClosing) the same button is enabled.
    QVERIFY(!t.child<QPushButton>("buttonInstrumentAction")->isEnabled());
    window->close();
    QVERIFY(t.rig.waitClosed());
}

void tst_klvwindow::updatesThroughThePages()
{
    KlvWindowRig t;
    t.rig.open();
    QVERIFY(t.rig.waitMainScreen());
    // Waits until the read-back has filled the field, so the edit below is made on a loaded page.
    QTRY_COMPARE_WITH_TIMEOUT(t.child<QLineEdit>("txtVsFactor")->text(), QString("1.0000"), scaled(3000));
    // Shows the correction factors page, where txtVsFactor sits, before editing and clicking
    // Update.
    t.child<QToolBox>("toolBox")->setCurrentIndex(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    t.child<QLineEdit>("txtVsFactor")->setText("0.9500");
    t.child<QPushButton>("btnUpdate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("Update Successful"), 1, scaled(8000));
    QCOMPARE(t.rig.prompt.lastMessageText(), QString("Configuration factors update applied OK"));
    // The Vs factor is element 6 of the record's factors. It goes out under "CX" as 12 characters,
    // zero-padded in front, so 0.9500 becomes "0000000.9500".
    QCOMPARE(t.klv.record().factors.at(6), 0.95);
    QCOMPARE(t.klv.record().writes.value("CX"), QByteArray("0000000.9500"));
    // The tool box is usable again once the update has completed.
    QVERIFY(t.child<QToolBox>("toolBox")->isEnabled());
    QCOMPARE(t.child<QLineEdit>("txtVsFactor")->text(), QString("0.9500"));
}

void tst_klvwindow::measurementEndAddsAResultsRow()
{
    tevsim::SimKlvRecord record;
    // The unit starts out measuring and pulsing, so the status label reads "Pulsing".
    record.statusWord = KLV_STATUS_MEASURING | KLV_STATUS_PULSING;
    KlvWindowRig t(record);
    t.rig.open();
    QVERIFY(t.rig.waitMainScreen());
    QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("labelMeasurementStatus")->text(), QString("Pulsing"), scaled(5000));
    // Clearing the status word ends the measurement. The window then adds one results row, filled
    // from the simulated record.
    t.klv.update([](tevsim::SimKlvRecord& s) { s.statusWord = 0; });
    QTableWidget* table = t.child<QTableWidget>("tableWidget");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, scaled(8000));
    QCOMPARE(table->item(0, 1)->text(), QString("14.18"));
    QCOMPARE(table->item(0, 14)->text(), QString("1.02"));
    // Waits a little longer to check that the same measurement end does not produce a second row.
    QTest::qWait(scaled(300));
    QCOMPARE(table->rowCount(), 1);
}

void tst_klvwindow::closesWhileAWriteIsUnderWay()
{
    KlvWindowRig t;
    instrumentWindow* window = t.rig.open();
    QVERIFY(t.rig.waitMainScreen());
    QTRY_COMPARE_WITH_TIMEOUT(t.child<QLineEdit>("txtVsFactor")->text(), QString("1.0000"), scaled(3000));
    // Slows every simulator reply by a scaled 100 ms, so the update is still under way when the
    // window is closed.
    t.rig.sim.delayReplies(scaled(100));
    t.child<QToolBox>("toolBox")->setCurrentIndex(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    t.child<QPushButton>("btnUpdate")->click();
    // Receiving a CS frame shows the update has begun talking to the unit. Closing only after that
    // puts the close in the middle of the exchange.
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.sim.receivedCodes().contains("CS"), scaled(5000));
    window->close();
    QVERIFY(t.rig.waitClosed(5000));
    // No success message may appear for a write that the close cut off.
    QCOMPARE(t.rig.messagesTitled("Update Successful"), 0);
}

void tst_klvwindow::manualModeAsksBeforeClosing()
{
    tevsim::SimKlvRecord record;
    // Mode 0 is the one the window shows as "Manual Mode".
    record.measurementMode = 0;
    KlvWindowRig t(record);
    instrumentWindow* window = t.rig.open();
    QVERIFY(t.rig.waitMainScreen());
    QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("labelInstrumentNextMeasurementTime")->text(), QString("Manual Mode"),
                              scaled(5000));
    QVERIFY(t.child<QPushButton>("buttonInstrumentAction")->isEnabled());
    // The scripted prompt answers the first question with Cancel. This close is therefore refused,
    // and the window stays open.
    t.rig.prompt.buttons << QMessageBox::Cancel;
    window->close();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("Closing Connection"), 1, scaled(3000));
    QVERIFY(t.rig.prompt.lastMessageText().startsWith(
        "Unit is in manual mode. If unit is left in manual mode, it will not be taking any measurements."));
    QTest::qWait(scaled(100));
    QVERIFY(t.rig.window);
    // A second answer, Ok, lets the next close go through.
    t.rig.prompt.buttons << QMessageBox::Ok;
    window->close();
    QVERIFY(t.rig.waitClosed());
}

// On a small screen the window takes the room it is given, and its status
// bar fields and buttons show whole; its configuration page, taller than the
// room, scrolls to every control.
void tst_klvwindow::fitsASmallScreen()
{
    // Sets a usual desktop font for the lifetime of this test, so the widths checked below are
    // measured with it.
    const testsupport::UsualDesktopFont font;
    KlvWindowRig t;
    instrumentWindow* window = t.rig.open();
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.child<QLabel>("lblTDOUT")->text().endsWith("deg.C"), scaled(5000));
    const QRect room = testsupport::SMALL_SCREEN_ROOM;
    // Leaves any maximized state first, so that setGeometry can give the window the small room.
    window->showNormal();
    window->setGeometry(room);
    // QTRY, because the geometry may be applied after the call returns.
    QTRY_COMPARE(window->geometry(), room);
    int fields = 0;
    for (StatusBarItem* item : window->statusBarControl()->items()) {
        // Only fields placed on the bar are counted; spacers carry no text that must fit.
        if (!item->added || item->isSpacer)
            continue;
        ++fields;
        QVERIFY2(testsupport::reachableWithin(item->textLabel, room), qPrintable(item->name));
    }
    QVERIFY(fields >= 5); // serial, battery, supply, card, clock
    for (const char* button : {"pushButton", "btn_InstrumentPowerDown", "buttonInstrumentAction"})
        QVERIFY2(testsupport::reachableWithin(t.child<QPushButton>(button), room), button);
    // The configuration buttons are checked only after their tab is made current, since widgets on
    // a hidden tab are not shown.
    t.child<QTabWidget>("tabWidget")->setCurrentWidget(t.child<QWidget>("tabConfiguration"));
    for (const char* button : {"btnLoadDefaults", "btnUndoChanges", "btnUpdate"})
        QVERIFY2(testsupport::reachableWithin(t.child<QPushButton>(button), room), button);
}

QTEST_MAIN(tst_klvwindow)
#include "tst_klvwindow.moc"

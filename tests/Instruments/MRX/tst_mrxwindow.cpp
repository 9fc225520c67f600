// The heat-field sensor's pages in a real instrument window, connected to
// the simulated sensor on a pseudo-terminal: the family's row of the
// window's table, the probe view and status texts from live passes, live
// mode, and a configuration write with its read-back, failed and not.
#include "../../InstrumentWindow/windowrig.h"

#include "Instruments/MRX/Comms/mrxconfiguration.h"
#include "Instruments/MRX/Widgets/w_autosizelabel.h"
#include "Instruments/MRX/Widgets/w_datatabui_mrx.h"
#include "Instruments/MRX/Widgets/w_mrxconfigurationui.h"
#include "Instruments/MRX/Widgets/w_mrxvisualcontrol.h"
#include "Instruments/MRX/mrxfamily.h"
#include "Widgets/customstatusbarcontrol.h"
#include "simmrx.h"

#include <QComboBox>
#include <QLocale>

using windowtest::WindowRig;
using windowtest::scaled;

namespace {

// The firmware string matters to the probe checks below, which take this firmware's reported 6 cm
// heater to be 8 cm. The serial is what the window shows for this unit.
std::unique_ptr<tevsim::SimInstrument> sensor()
{
    tevsim::SimIdentity identity;
    identity.app.modelCode = tevsim::SimMrx::kModelCode;
    identity.app.firmware = "R1-2-1";
    identity.unitSerial = "MRX00007";
    return std::make_unique<tevsim::SimInstrument>(identity);
}

// A window on a simulated sensor whose firmware reports its 8 cm heater as 6 cm.
struct MrxWindow
{
    tevsim::SimMrx mrx;
    WindowRig rig{sensor()};
    instrumentWindow* window = nullptr;

    // Registering the family, setting the heater length and attaching the sensor part all happen
    // before rig.open(), so the window's first passes already see them.
    MrxWindow()
    {
        registerMrxFamily();
        mrx.update([](tevsim::SimMrxRecord& s) { s.heaterLength = 6.0f; });
        rig.sim.setFamilyPart(&mrx);
        window = rig.open();
    }

    w_dataTabUI_MRX* dataTab() const { return rig.child<w_dataTabUI_MRX>("w_dataTabUI_MRX"); }
    w_MRXConfigurationUI* page() const { return rig.child<w_MRXConfigurationUI>("w_MRXConfigurationUI"); }

    // Returns an empty string both when no item has this name and when it exists but is not added.
    // A QTRY wait on it keeps polling until the item is actually shown with its text.
    QString heaterText() const
    {
        for (StatusBarItem* item : window->statusBarControl()->items()) {
            if (item->name == "MRXHeater1")
                return item->added ? item->textLabel->text() : QString();
        }
        return QString();
    }

    // Polls the rig's count of messages with this title for up to scaled(8000) ms. It returns true
    // as soon as one appears and false on time-out.
    bool waitMessage(const QString& title)
    {
        return QTest::qWaitFor([&] { return rig.messagesTitled(title) > 0; }, scaled(8000));
    }
};

} // namespace

class tst_mrxwindow : public QObject
{
    Q_OBJECT

private slots:
    // With the default locale fixed to C, texts built through the default locale match the literal
    // strings compared below.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void showsTheProbeAndTheStatus();
    void liveModeStartsMeasurements();
    void writesTheConfiguration();
    void failedWriteSaysSo();
    void closesWhileWriting();
};

void tst_mrxwindow::showsTheProbeAndTheStatus()
{
    MrxWindow t;
    QVERIFY(t.rig.waitMainScreen());
    w_dataTabUI_MRX* tab = t.dataTab();
    QVERIFY(tab);
    QVERIFY(t.page());
    // Only the read-back record holds the option lists.
    {
        c_Instrument* instrument = t.window->instrument();
        // The data mutex is held while the configuration records and channels are read, since the
        // instrument's passes update them.
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->configurationAs<mrxconfiguration>()->priorIntervalList.size(), 5);
        QVERIFY(instrument->editedConfigurationAs<mrxconfiguration>()->priorIntervalList.isEmpty());
        QCOMPARE(instrument->channels.size(), 24);
    }
    // Firmware 121's 6 cm is an 8 cm heater: points 5 mm apart.
    w_MrxVisualControl* view = tab->probeView();
    // The view builds its rows only after a pass, so the cell reads below wait for isBuilt first.
    QTRY_VERIFY_WITH_TIMEOUT(view->isBuilt(), scaled(5000));
    QCOMPARE(view->rows().at(1)->cell(MrxPointRow::HEADER)->content(), QString("2 (25mm)"));
    // The expected value is built with the system locale to three decimals, so its decimal
    // separator follows that locale.
    const QString upper = QLocale::system().toString(18.0, 'f', 3);
    QTRY_COMPARE_WITH_TIMEOUT(view->rows().at(0)->cell(MrxPointRow::UPPER)->content(), upper, scaled(5000));
    QTRY_COMPARE_WITH_TIMEOUT(t.heaterText(), QString("0.083 W/cm"), scaled(5000));
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("labelMeasurementStatus")->text(), QString("Idle"), scaled(5000));
    // This is checked without waiting, because once the status reads Idle the next-measurement
    // time has been set by the same pass.
    QCOMPARE(t.rig.child<QLabel>("labelInstrumentNextMeasurementTime")->text(), QString("00:02:05"));
    QCOMPARE(t.rig.child<QPushButton>("buttonInstrumentAction")->text(), QString("View Live Mode"));
    QVERIFY(t.rig.child<QPushButton>("buttonInstrumentAction")->isEnabled());
    QCOMPARE(t.page()->findChild<QComboBox*>("cmb_MeasurementInterval")->currentText(), QString("10 Minutes"));

    t.window->close();
    QVERIFY(t.rig.waitClosed());
    // Closing must report exactly once, not once per page.
    QCOMPARE(t.rig.closedReports, 1);
}

void tst_mrxwindow::liveModeStartsMeasurements()
{
    MrxWindow t;
    QVERIFY(t.rig.waitMainScreen());
    t.rig.child<QPushButton>("buttonInstrumentAction")->click();
    // Live mode is measured by the simulator's count of started measurements. Two or more means
    // the window kept triggering them, not just once.
    QVERIFY(QTest::qWaitFor([&] { return t.mrx.record().measurementsStarted >= 2; }, scaled(8000)));
    // At least two live-mode ticks have been used by the time two measurements have started.
    QVERIFY(t.dataTab()->liveModeTicksLeft() <= w_dataTabUI_MRX::LIVE_MODE_TICKS - 2);
}

void tst_mrxwindow::writesTheConfiguration()
{
    MrxWindow t;
    QVERIFY(t.rig.waitMainScreen());
    w_MRXConfigurationUI* page = t.page();
    // Waits for the read-back to fill the combo before choosing a different interval.
    QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QComboBox*>("cmb_MeasurementInterval")->currentText(),
                              QString("10 Minutes"), scaled(5000));
    page->findChild<QComboBox*>("cmb_MeasurementInterval")->setCurrentText("30 Minutes");
    page->findChild<QPushButton*>("btnUpdate")->click();
    // The page is disabled as soon as the write starts, and it is enabled again only when the
    // outcome message appears.
    QVERIFY(!page->isEnabled());
    QVERIFY(t.waitMessage("Update Successful"));
    QVERIFY(page->isEnabled());
    const tevsim::SimMrxRecord written = t.mrx.record();
    // The 30-minute choice reaches the sensor as 1800 in its logging interval. Exactly one
    // configuration block is written, and the write is closed once.
    QCOMPARE(written.loggingInterval, 1800);
    QCOMPARE(written.configurationBlocks.size(), 1);
    QCOMPARE(written.writesClosed, 1);
    QCOMPARE(page->findChild<QComboBox*>("cmb_MeasurementInterval")->currentText(), QString("30 Minutes"));
}

void tst_mrxwindow::failedWriteSaysSo()
{
    MrxWindow t;
    QVERIFY(t.rig.waitMainScreen());
    // The simulator answers CB with a wrong reply, so the write fails before it is closed, as the
    // zero writesClosed count below confirms.
    t.mrx.update([](tevsim::SimMrxRecord& s) { s.wrongReplies["CB"] = "ca"; });
    t.page()->findChild<QPushButton*>("btnUpdate")->click();
    QVERIFY(t.waitMessage("Update Failed"));
    QCOMPARE(t.rig.messagesTitled("Update Successful"), 0);
    QVERIFY(t.page()->isEnabled());
    QCOMPARE(t.mrx.record().writesClosed, 0);
}

void tst_mrxwindow::closesWhileWriting()
{
    MrxWindow t;
    QVERIFY(t.rig.waitMainScreen());
    // Live mode and a configuration write are both started, then the window is closed with them
    // still running. It must still close and report once.
    t.rig.child<QPushButton>("buttonInstrumentAction")->click();
    t.page()->findChild<QPushButton*>("btnUpdate")->click();
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.closedReports, 1);
}

QTEST_MAIN(tst_mrxwindow)
#include "tst_mrxwindow.moc"

// A psychrometer's instrument window end to end: the simulated psychrometer
// on a pseudo-terminal, the real worker, the family's pages from its row of
// the window's table.
#include "../../InstrumentWindow/windowrig.h"

#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Instruments/TZP/Widgets/w_datatabui_tzp.h"
#include "Instruments/TZP/Widgets/w_tzpcalibration.h"
#include "Instruments/TZP/Widgets/w_tzpconfigurationui.h"
#include "Instruments/TZP/Widgets/tzpcalibrationset.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "Instruments/TZP/tzpfamily.h"
#include "instrumentwindowfamilies.h"
#include "simsdcard.h"
#include "simtzp.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QToolBox>

using windowtest::WindowRig;
using windowtest::scaled;

// Each test slot builds its own Rig, so the simulated psychrometer, its card folder and the window
// start fresh, and no state carries from one slot to the next.
class tst_tzpwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected label texts use a dot as the decimal separator, so the C locale is made the
        // default before any window formats a number.
        QLocale::setDefault(QLocale::c());
        // The family and the card page are registered once, before any window opens, so that the
        // window can build the psychrometer's pages from its table row.
        registerTzpFamily();
        registerSdCardPage();
    }
    // Puts back a default-constructed card page factory once all slots have run.
    void cleanupTestCase() { setSdCardPageFactory(SdCardPageFactory()); }
    void liveValuesAndStatus();
    void measurementSettingsReachTheInstrument();
    void calibrationImportsTheHeadsHistory();

private:
    struct Rig
    {
        // Members are built in declaration order. The temporary folder must exist before the
        // simulated card takes its path, and the card must exist before the constructor hands it
        // on.
        QTemporaryDir cardFolder;
        tevsim::SimSdCard card{cardFolder.path()};
        tevsim::SimTzp tzp;
        WindowRig window;

        Rig()
        {
            // The psychrometer and the window's simulator share one simulated card. The
            // psychrometer is then attached as the family part of the window's simulator.
            tzp.setSdCard(&card);
            window.sim.setSdCard(&card);
            window.sim.setFamilyPart(&tzp);
        }
    };

    template <typename T>
    static T* page(WindowRig& rig)
    {
        // Gives null while the rig has no open window. Otherwise it gives the first child of type
        // T found under the window.
        return rig.window ? rig.window->findChild<T*>() : nullptr;
    }
};

void tst_tzpwindow::liveValuesAndStatus()
{
    Rig rig;
    // The record is changed before open, so the instrument already holds this measurement mode
    // when the window first reads it.
    rig.tzp.update([](tevsim::SimTzpRecord& s) { s.measurementMode = "0250"; });
    rig.window.open();
    QVERIFY(rig.window.waitMainScreen());
    QVERIFY(page<w_DataTabUI_TZP>(rig.window));
    QVERIFY(page<w_TZPConfigurationUI>(rig.window));
    // If this label is absent, the family's pages were built instead of the unavailable notice.
    QVERIFY(!rig.window.child<QLabel>("labelPagesUnavailable"));
    // Waits for the first live reading. The chamber temperature is checked next with a plain
    // compare, after the wait has passed.
    QTRY_COMPARE_WITH_TIMEOUT(rig.window.child<QLabel>("lbl_ThremocoupleC")->text(), QString("12.345 uV"), scaled(8000));
    QCOMPARE(rig.window.child<QLabel>("lbl_ChamberTemperature")->text(), QString("22.125 deg.C"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.window.child<QLabel>("labelMeasurementStatus")->text(), QString("Live Mode"),
                              scaled(8000));
    // The data page must also have plotted at least one live point, not only updated its labels.
    QTRY_VERIFY_WITH_TIMEOUT(page<w_DataTabUI_TZP>(rig.window)->livePointCount() > 0, scaled(8000));
}

void tst_tzpwindow::measurementSettingsReachTheInstrument()
{
    Rig rig;
    rig.window.open();
    QVERIFY(rig.window.waitMainScreen());
    auto* configuration = page<w_TZPConfigurationUI>(rig.window);
    // Waiting until the combo shows the instrument's cooling time means the page has been filled
    // from the instrument before the test edits it.
    QTRY_COMPARE_WITH_TIMEOUT(configuration->findChild<QComboBox*>("cmb_CoolingTime")->currentText(),
                              QString("10 seconds"), scaled(8000));
    configuration->findChild<QComboBox*>("cmb_MeasurementMode")->setCurrentText("20 minutes");
    configuration->findChild<QComboBox*>("cmb_CoolingTime")->setCurrentText("40 seconds");
    testsupport::click(configuration, "btnUpdate");
    // Exactly one success message must appear. The record checks below then read what the
    // simulated instrument stored.
    QTRY_COMPARE_WITH_TIMEOUT(rig.window.messagesTitled("Update Successful"), 1, scaled(10000));
    QCOMPARE(rig.tzp.record().measurementMode, QByteArray("0020"));
    QCOMPARE(rig.tzp.record().coolingTime, 40000);
    // After the update the configuration tool box must be usable again.
    QVERIFY(configuration->findChild<QToolBox*>("toolBox")->isEnabled());
}

void tst_tzpwindow::calibrationImportsTheHeadsHistory()
{
    Rig rig;
    // Stores a history file for head serial AB12 with three stamped entries. Only the first entry
    // has a numeric line after its name.
    rig.tzp.addHistoryFile("AB12", "HCDATE_01/02/2021_10:00\r\nCC_One\r\n01_1_2_3\r\n"
                                   "HCDATE_02/02/2021_10:00\r\nCC_Two\r\n"
                                   "HCDATE_03/02/2021_10:00\r\nCC_Three\r\n");
    rig.window.open();
    QVERIFY(rig.window.waitMainScreen());
    auto* data = page<w_DataTabUI_TZP>(rig.window);
    // The calibration is opened only after the head serial field has been filled from the
    // instrument. The history is looked up by that serial.
    QTRY_VERIFY_WITH_TIMEOUT(!page<w_TZPConfigurationUI>(rig.window)
                                  ->findChild<QLineEdit*>("txt_HeadSerialNumber")
                                  ->text()
                                  .isEmpty(),
                             scaled(8000));
    // The data page's action slot is called directly with action 1 and an empty text.
    data->sl_Action(1, QString());
    // All three entries must be imported. Combo item 3 holds the third entry's stamp, with its
    // underscore turned into a space.
    QTRY_COMPARE_WITH_TIMEOUT(data->calibrationWindow()->history().size(), 3, scaled(15000));
    QCOMPARE(data->calibrationWindow()->findChild<QComboBox*>("cmb_CalibrationSelection")->itemText(3),
             QString("03/02/2021 10:00"));
    // The imported history must also be kept as a local file under the head's serial.
    QVERIFY(QFile::exists(tzpHistoryFilePath("AB12")));
}

QTEST_MAIN(tst_tzpwindow)
#include "tst_tzpwindow.moc"

// The weather station in a real instrument window, connected to the
// simulated station on a pseudo-terminal: the family's row of the window's
// table, the tiles and status texts from live passes, the action button in
// and out of configuration mode, and closing.
#include "../../InstrumentWindow/windowrig.h"

#include "Helper/globals.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Widgets/w_datatabui_yrl.h"
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"
#include "Instruments/YRL/yrlfamily.h"
#include "Widgets/wchannel.h"
#include "simyrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QToolBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

using windowtest::WindowRig;
using windowtest::scaled;

namespace {

std::unique_ptr<tevsim::SimInstrument> station()
{
    tevsim::SimIdentity identity;
    identity.app.modelCode = tevsim::SimYrl::kModelCode;
    identity.app.firmware = "R2-4-1";
    identity.unitSerial = "YRL00007";
    return std::make_unique<tevsim::SimInstrument>(identity);
}

struct YrlWindow
{
    tevsim::SimYrl yrl{tevsim::SimYrl::sampleRecord()};
    WindowRig rig{station()};
    instrumentWindow* window = nullptr;

    explicit YrlWindow(bool administrator = false)
    {
        rig.connection.administrator = administrator;
        registerYrlFamily();
        yrl.update([](tevsim::SimYrlRecord& s) {
            s.statusFlags = YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING;
            s.nextMeasurementWord = 45296;
        });
        rig.sim.setFamilyPart(&yrl);
        window = rig.open();
    }

    w_datatabui_YRL* dataTab() const { return rig.child<w_datatabui_YRL>("w_datatabui_YRL"); }
    QPushButton* actionButton() const { return rig.child<QPushButton>("buttonInstrumentAction"); }
};

} // namespace

class tst_yrlwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // A cache written by an earlier test would differ from the fresh station.
    void init() { QFile::remove(dataFolderPath() + "YRL00007.cfg"); }
    void showsTheTilesAndTheStatus();
    void actionButtonStartsAMeasurement();
    void configurationModeDisablesTheButton();
    void channelSaveWritesTheStation();
    void userOptionsWriteTheStation();
    void sdi12OptionWritesTheStation();
    void administratorSettingsWriteTheStation();
    void closes();
};

void tst_yrlwindow::showsTheTilesAndTheStatus()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    w_datatabui_YRL* tab = t.dataTab();
    QVERIFY(tab);
    QVERIFY(t.rig.child<w_YRLConfigurationUi>("w_YRLConfigurationUi"));
    {
        c_Instrument* instrument = t.window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->channels.size(), 64);
        QCOMPARE(instrument->deviceChannels.size(), 64);
        QVERIFY(instrument->configurationAs<YRLConfiguration>());
        QVERIFY(instrument->editedConfigurationAs<YRLConfiguration>());
    }
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().size(), 11, scaled(5000));
    QCOMPARE(tab->tiles().at(0).second->channelName, QString("Air Temperature"));
    QCOMPARE(tab->tiles().at(10).second->channelName, QString("Soil Moisture"));
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().at(2).second->value, double(3.4f), scaled(5000));
    QVERIFY(tab->tiles().at(2).second->isValid);
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("labelMeasurementStatus")->text(),
                              QString("Measurement Running"), scaled(5000));
    QCOMPARE(t.rig.child<QLabel>("labelInstrumentNextMeasurementTime")->text(), QString("12:34:56"));
    QCOMPARE(t.actionButton()->text(), QString("Start"));
    QVERIFY(t.actionButton()->isEnabled());
    // Three blocks of live values for the eleven tiles.
    QTRY_VERIFY_WITH_TIMEOUT(t.yrl.record().blocksAsked.contains(8), scaled(5000));
    QVERIFY(!t.yrl.record().blocksAsked.contains(12));
}

void tst_yrlwindow::actionButtonStartsAMeasurement()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.actionButton()->isEnabled(), scaled(5000));
    t.actionButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.yrl.record().measurementsStarted, 1, scaled(5000));
}

void tst_yrlwindow::configurationModeDisablesTheButton()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.actionButton()->isEnabled(), scaled(5000));
    {
        c_Instrument* instrument = t.window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        instrument->configurationAs<YRLConfiguration>()->sdi12ModeState = 1;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!t.actionButton()->isEnabled(), scaled(5000));
    QCOMPARE(t.actionButton()->text(), QString("Start"));
    QCOMPARE(t.actionButton()->toolTip(),
             QString("Manual measurements cannot be run while configuration mode is enabled"));
    QCOMPARE(t.rig.child<QLabel>("labelMeasurementStatus")->text(), QString("Config Mode Running"));
}

// Through the configuration page: a channel's interval edited and the list
// saved reaches the station, and the page shows what the station reads back.
void tst_yrlwindow::channelSaveWritesTheStation()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    auto* table = t.rig.child<QTableWidget>("tbl_ConfiguredChannels");
    auto* status = t.rig.child<QLabel>("lbl_ChannelConfiguration_Status");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 11, scaled(5000));
    const QByteArray first = t.yrl.record().channels.at(0).name;
    table->selectRow(0);
    t.rig.child<QComboBox>("cmb_MeasurementIntervalType")->setCurrentText("Normal");
    t.rig.child<QComboBox>("cmb_MeasurementIntervalValue")->setCurrentText("2 minutes");
    t.rig.child<QPushButton>("btn_EditChannel")->click();
    t.rig.child<QPushButton>("btn_SaveChannelConfiguration")->click();
    QCOMPARE(status->text(), QString("Please wait, updating configuration..."));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Channel configuration is up to date."), scaled(20000));
    QCOMPARE(t.yrl.record().channelWritesClosed, 1);
    QCOMPARE(t.yrl.record().channelsWritten.size(), 11);
    QCOMPARE(t.yrl.record().channels.at(0).name, first);
    QCOMPARE(t.yrl.record().channels.at(0).intervalType, quint8(2));
    QCOMPARE(t.yrl.record().channels.at(0).interval, quint32(120));
    QCOMPARE(table->rowCount(), 11);
    QVERIFY(table->item(0, 0)->text().endsWith(QString::fromLatin1(first) + " (2 minutes)"));
    QVERIFY(t.rig.child<QFrame>("frame_ChannelConfiguration_Channels")->isEnabled());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

// Through the configuration page: an evapotranspiration factor typed and
// saved reaches the station; the others go back as the station reported them.
void tst_yrlwindow::userOptionsWriteTheStation()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    auto* mw = t.rig.child<QLineEdit>("txt_userValues_Mw");
    QTRY_COMPARE_WITH_TIMEOUT(mw->text(), QString("0.408"), scaled(5000));
    t.rig.child<QLineEdit>("txt_userValues_CP")->setText("901.25");
    t.rig.child<QPushButton>("btn_UserVariablesSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("User Variables"), 1, scaled(20000));
    QCOMPARE(t.yrl.record().userOptionWritesClosed, 1);
    QCOMPARE(t.yrl.record().factors[1], 901.25f);
    QCOMPARE(t.yrl.record().factors[0], 0.408f);
    QCOMPARE(t.yrl.record().factors[6], 0.2f);
    QVERIFY(t.rig.child<QToolBox>("tBox_UserVariables")->isEnabled());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_yrlwindow::sdi12OptionWritesTheStation()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    auto* pages = t.rig.child<QToolBox>("tBox_UserVariables");
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.child<QLineEdit>("txt_userValues_Mw")->text() == "0.408", scaled(5000));
    pages->setCurrentWidget(t.rig.child<QWidget>("page_SDI12Options"));
    t.rig.child<QCheckBox>("chk_opt_SDI12RetainValue")->setChecked(true);
    t.rig.child<QPushButton>("btn_UserVariablesSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("User Variables"), 1, scaled(20000));
    QCOMPARE(t.yrl.record().sdi12Option2, quint8(1));
    QCOMPARE(t.yrl.record().userOptionWritesClosed, 0);
    QVERIFY(t.rig.child<QCheckBox>("chk_opt_SDI12RetainValue")->isChecked());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_yrlwindow::administratorSettingsWriteTheStation()
{
    YrlWindow t(true);
    QVERIFY(t.rig.waitMainScreen());
    auto* switchMode = t.rig.child<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage");
    QTRY_COMPARE_WITH_TIMEOUT(switchMode->value(), 13.8, scaled(5000));
    switchMode->setValue(12.5);
    t.rig.child<QDoubleSpinBox>("spin_RegulatedSupplyVoltage")->setValue(5.0);
    t.rig.child<QPushButton>("btn_AdminConfigurationSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("Admin Options"), 1, scaled(30000));
    QCOMPARE(t.yrl.record().power[0], 12.5f);
    QCOMPARE(t.yrl.record().power[1], 5.0f);
    QCOMPARE(t.yrl.record().whitelistWritesClosed, 1);
    QCOMPARE(switchMode->value(), 12.5);
    QVERIFY(t.rig.child<QToolBox>("tBox_AdminOptions")->isEnabled());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_yrlwindow::closes()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.closedReports, 1);
    QCOMPARE(t.rig.messagesTitled("Warning"), 0);
}

QTEST_MAIN(tst_yrlwindow)
#include "tst_yrlwindow.moc"

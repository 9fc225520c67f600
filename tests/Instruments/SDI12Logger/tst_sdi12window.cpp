// The SDI-12 logger in a real instrument window, connected to the simulated
// logger on a pseudo-terminal: the family's row of the window's table, the
// tiles and status texts from live passes, the bus status item, starting a
// measurement, and closing.
#include "../../InstrumentWindow/windowrig.h"

#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12configurationplaceholder.h"
#include "Instruments/SDI12Logger/sdi12loggerfamily.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/wchannel.h"
#include "simsdi12logger.h"

#include <QLocale>

using windowtest::WindowRig;
using windowtest::scaled;

namespace {

std::unique_ptr<tevsim::SimInstrument> logger()
{
    tevsim::SimIdentity identity;
    identity.app.modelCode = tevsim::SimSdi12Logger::kModelCode;
    identity.app.firmware = "R1-2-4";
    identity.unitSerial = "SDI00007";
    return std::make_unique<tevsim::SimInstrument>(identity);
}

struct Sdi12Window
{
    tevsim::SimSdi12Logger sdi12{tevsim::SimSdi12Logger::sampleRecord()};
    WindowRig rig{logger()};
    instrumentWindow* window = nullptr;

    Sdi12Window()
    {
        registerSdi12LoggerFamily();
        sdi12.update([](tevsim::SimSdi12LoggerRecord& s) {
            s.statusFlags = SDI12_STATUS_MEASUREMENT_STARTED | SDI12_STATUS_MEASUREMENT_RUNNING;
            s.nextMeasurementWord = 45296;
        });
        rig.sim.setFamilyPart(&sdi12);
        window = rig.open();
    }

    w_datatabui_SDI12Logger* dataTab() const
    {
        return rig.child<w_datatabui_SDI12Logger>("w_datatabui_SDI12Logger");
    }

    QString busText() const
    {
        for (StatusBarItem* item : window->statusBarControl()->items()) {
            if (item->name == "BusStatus")
                return item->added ? item->textLabel->text() : QString();
        }
        return QString();
    }
};

} // namespace

class tst_sdi12window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void showsTheTilesAndTheStatus();
    void actionButtonStartsAMeasurement();
    void closes();
};

void tst_sdi12window::showsTheTilesAndTheStatus()
{
    Sdi12Window t;
    QVERIFY(t.rig.waitMainScreen());
    w_datatabui_SDI12Logger* tab = t.dataTab();
    QVERIFY(tab);
    QVERIFY(t.rig.child<w_SDI12ConfigurationPlaceholder>("w_SDI12ConfigurationPlaceholder"));
    {
        c_Instrument* instrument = t.window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->channels.size(), 255);
        QCOMPARE(instrument->deviceChannels.size(), 255);
        QVERIFY(instrument->configurationAs<SDI12LoggerConfiguration>());
        QVERIFY(instrument->editedConfigurationAs<SDI12LoggerConfiguration>());
    }
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().size(), 8, scaled(5000));
    QCOMPARE(tab->tiles().at(0).second->channelName, QString("Dielectric_1"));
    QCOMPARE(tab->tiles().at(7).second->channelName, QString("Dew Point"));
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().at(5).second->value, double(22.6f), scaled(5000));
    QVERIFY(tab->tiles().at(5).second->isValid);
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("labelMeasurementStatus")->text(),
                              QString("Measurement Running"), scaled(5000));
    QCOMPARE(t.rig.child<QLabel>("labelInstrumentNextMeasurementTime")->text(), QString("12:34:56"));
    QTRY_COMPARE_WITH_TIMEOUT(t.busText(), QString("SDI-12 Bus: 12.1V, 35mA"), scaled(5000));
    QCOMPARE(t.rig.child<QPushButton>("buttonInstrumentAction")->text(), QString("Start"));
    QVERIFY(t.rig.child<QPushButton>("buttonInstrumentAction")->isEnabled());
    // One block of live values for the eight tiles.
    QVERIFY(t.sdi12.record().blocksAsked.contains(0));
    QVERIFY(!t.sdi12.record().blocksAsked.contains(8));
}

void tst_sdi12window::actionButtonStartsAMeasurement()
{
    Sdi12Window t;
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.child<QPushButton>("buttonInstrumentAction")->isEnabled(), scaled(5000));
    t.rig.child<QPushButton>("buttonInstrumentAction")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.sdi12.record().measurementsStarted, 1, scaled(5000));
}

void tst_sdi12window::closes()
{
    Sdi12Window t;
    QVERIFY(t.rig.waitMainScreen());
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.closedReports, 1);
    QCOMPARE(t.rig.messagesTitled("Warning"), 0);
}

QTEST_MAIN(tst_sdi12window)
#include "tst_sdi12window.moc"

// The weather station's data tab offscreen: its tiles and the live block
// count they decide, the next-measurement and measurement texts, low power,
// always-on power, configuration mode, and its buttons.
#include "yrltestsupport.h"

#include "../sdi12familydatatabrig.h"

#include "Helper/globals.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Widgets/w_datatabui_yrl.h"

#include <QGridLayout>
#include <QLabel>
#include <QtTest>

using yrltest::YrlRecord;

namespace {

void configureChannels(YrlRecord& r, int count, const QString& prefix = "Channel")
{
    QMutexLocker locker(r.instrument.dataMutex());
    for (int i = 0; i < count; ++i) {
        yrltest::configureChannel(r.channel(i), QString("%1 %2").arg(prefix).arg(i), "u", 2, 0);
        r.channel(i).latestValue = float(i) + 0.5f;
        r.channel(i).rawValue = float(i) * 10.0f;
        r.channel(i).latestValueValid = true;
        r.channel(i).auxValue1 = 3600;
    }
}

struct Tab : sdi12family::DataTabRig<w_datatabui_YRL, YrlRecord, configureChannels>
{
    Tab() { watch(std::make_unique<w_datatabui_YRL>(nullptr, &r.instrument, &statusBar, &page)); }
};

} // namespace

class tst_yrldatatab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void emptyTabBuildsNoTiles();
    void tilesDecideTheLiveBlocks_data();
    void tilesDecideTheLiveBlocks();
    void tilesTakeTheChannelsLooks();
    void refreshCopiesTheValues();
    void nextMeasurementStatus_data();
    void nextMeasurementStatus();
    void measurementState_data();
    void measurementState();
    void lowPowerBlanksTheIntervals();
    void configurationMode();
    void actionButtonStartsAMeasurement();
    void closingAsksNothing();
    void onlyAChannelWriteRebuildsTheTiles();
    void lostConnectionKeepsTheTiles();
    void fontsAreFittedAfterResizing();
};

void tst_yrldatatab::emptyTabBuildsNoTiles()
{
    Tab t;
    QVERIFY(t.tab->tiles().isEmpty());
    QCOMPARE(t.tab->objectName(), QString("w_datatabui_YRL"));
    t.connect(0);
    QVERIFY(t.tab->tiles().isEmpty());
    QCOMPARE(t.r.readBack().liveChannelCount, 0);
    QCOMPARE(t.r.readBack().liveBlockCount, 0);
    // The status texts are sent all the same.
    t.refresh(3600);
    QCOMPARE(t.statuses.size(), 1);
    QCOMPARE(t.buttons.last(), qMakePair(QString("Start"), true));
}

void tst_yrldatatab::tilesDecideTheLiveBlocks_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("blocks");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("4") << 4 << 1;
    QTest::newRow("5") << 5 << 2;
    QTest::newRow("40") << 40 << 10;
    QTest::newRow("64") << 64 << 16;
}

void tst_yrldatatab::tilesDecideTheLiveBlocks()
{
    QFETCH(int, channels);
    QFETCH(int, blocks);
    Tab t;
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        t.r.readBack().channelCount = 64;
        t.r.readBack().resetInstrumentChannels(false);
    }
    t.connect(channels);
    QCOMPARE(t.tab->tiles().size(), channels);
    QCOMPARE(t.r.readBack().liveChannelCount, channels);
    QCOMPARE(t.r.readBack().liveBlockCount, blocks);
    auto* grid = t.tab->findChild<QGridLayout*>("gridLayout");
    QCOMPARE(grid->count(), channels);
}

void tst_yrldatatab::tilesTakeTheChannelsLooks()
{
    Tab t;
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        yrltest::configureChannel(t.r.channel(3), "Wind Speed", "m/s", 3, 1);
        t.r.channel(3).rawunit = "Hz";
    }
    t.tab->sl_InstrumentConnectionStatusChanged(true);
    QCOMPARE(t.tab->tiles().size(), 1);
    QCOMPARE(t.tab->tiles().first().first, 3);
    wChannel* tile = t.tile(0);
    QCOMPARE(tile->channelName, QString("Wind Speed"));
    QCOMPARE(tile->unit, QString("m/s"));
    QCOMPARE(tile->secondUnit, QString("Hz"));
    QVERIFY(tile->holdLastValue);
    QVERIFY(tile->showInterval);
    QVERIFY(!tile->isDual);
    QVERIFY(!tile->isValid);
}

void tst_yrldatatab::refreshCopiesTheValues()
{
    Tab t;
    t.connect(2);
    t.refresh(3600);
    QCOMPARE(t.tile(1)->value, 1.5);
    QCOMPARE(t.tile(1)->secondValue, 10.0);
    QVERIFY(t.tile(1)->isValid);
    QCOMPARE(t.tile(1)->intervalText, QString("15 Minutes"));
    QCOMPARE(t.tile(1)->nextMeasurementText, QString("01:00:00"));
    QVERIFY(!t.tile(1)->isDisabled);
}

void tst_yrldatatab::nextMeasurementStatus_data()
{
    QTest::addColumn<qint32>("word");
    QTest::addColumn<int>("alwaysOn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("disabled") << qint32(-1) << 0 << "Disabled" << STATUS_COLOUR_MEASURING;
    QTest::newRow("today") << qint32(45296) << 0 << "12:34:56" << STATUS_COLOUR_MEASURING;
    QTest::newRow("tomorrow") << qint32((1 << 30) | 3600) << 0 << "Tomorrow, at: 01:00:00"
                              << STATUS_COLOUR_SUSPENDED;
    QTest::newRow("low power") << qint32(1 << 27) << 0 << "Low Power" << STATUS_COLOUR_LOW_POWER;
    QTest::newRow("always on") << qint32((1 << 30) | 3600) << 1 << "Running" << STATUS_COLOUR_RUNNING;
    QTest::newRow("always on, low power") << qint32(1 << 27) << 1 << "Low Power" << STATUS_COLOUR_LOW_POWER;
}

void tst_yrldatatab::nextMeasurementStatus()
{
    QFETCH(qint32, word);
    QFETCH(int, alwaysOn);
    Tab t;
    t.r.readBack().alwaysOn = quint8(alwaysOn);
    t.refresh(word);
    QTEST(t.statuses.last().at(2), "text");
    QTEST(t.statuses.last().at(3), "colour");
}

void tst_yrldatatab::measurementState_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("idle") << 0u << "Idle" << STATUS_COLOUR_STOPPED;
    QTest::newRow("initialising") << YRL_STATUS_MEASUREMENT_STARTED << "Initialising Measurement"
                                  << STATUS_COLOUR_INITIALISING;
    QTest::newRow("running") << (YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING)
                             << "Measurement Running" << STATUS_COLOUR_RUNNING;
    QTest::newRow("bit 26 alone") << YRL_STATUS_MEASUREMENT_RUNNING << "Idle" << STATUS_COLOUR_STOPPED;
}

void tst_yrldatatab::measurementState()
{
    QFETCH(quint32, flags);
    Tab t;
    t.refresh(3600, flags);
    QTEST(t.statuses.last().at(0), "text");
    QTEST(t.statuses.last().at(1), "colour");
}

void tst_yrldatatab::lowPowerBlanksTheIntervals()
{
    Tab t;
    configureChannels(t.r, 2, "off");
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        yrltest::configureChannel(t.r.channel(2), "Measured", "u", 2, 0);
        t.r.channel(2).auxValue1 = quint32((1 << 30) | 7200);
    }
    t.tab->sl_InstrumentConnectionStatusChanged(true);
    t.tile(0)->nextMeasurementText = "earlier";
    t.refresh(3600);
    QVERIFY(t.tile(0)->isDisabled);
    QCOMPARE(t.tile(0)->intervalText, QString("Disabled"));
    // A channel that is not measured keeps its previous next-measurement text.
    QCOMPARE(t.tile(0)->nextMeasurementText, QString("earlier"));
    QVERIFY(!t.tile(2)->isDisabled);
    QCOMPARE(t.tile(2)->nextMeasurementText, QString("Tomorrow"));
    sdi12family::checkLowPowerBlanksTheTiles(t, 3);
}

void tst_yrldatatab::configurationMode()
{
    Tab t;
    t.connect(2);
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        t.r.readBack().sdi12ModeState = 1;
    }
    sdi12family::checkConfigurationModeRunning(t, YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING);
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        t.r.readBack().sdi12ModeState = 0;
    }
    t.refresh(3600);
    QCOMPARE(t.buttons.last(), qMakePair(QString("Start"), true));
}

void tst_yrldatatab::actionButtonStartsAMeasurement()
{
    Tab t;
    sdi12family::checkActionButtonStartsAMeasurement(t, YRL_REQUEST_START_MEASUREMENT);
}

void tst_yrldatatab::closingAsksNothing()
{
    Tab t;
    sdi12family::checkClosingAsksNothing(t);
}

void tst_yrldatatab::onlyAChannelWriteRebuildsTheTiles()
{
    Tab t;
    sdi12family::checkAChannelWriteRebuildsTheTiles(t, YRL_REQUEST_WRITE_USER_OPTIONS, YRL_REQUEST_WRITE_CHANNELS, 2);
    configureChannels(t.r, 6);
    t.tab->sl_ReloadChannels();
    QCOMPARE(t.tab->tiles().size(), 6);
}

void tst_yrldatatab::lostConnectionKeepsTheTiles()
{
    Tab t;
    t.connect(3);
    configureChannels(t.r, 1);
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        t.r.channel(1).type = CHANNEL_TYPE_NONE;
    }
    t.tab->sl_InstrumentConnectionStatusChanged(false);
    QCOMPARE(t.tab->tiles().size(), 3);
}

void tst_yrldatatab::fontsAreFittedAfterResizing()
{
    Tab t;
    sdi12family::checkFontsAreFittedAfterResizing(t);
}

QTEST_MAIN(tst_yrldatatab)
#include "tst_yrldatatab.moc"

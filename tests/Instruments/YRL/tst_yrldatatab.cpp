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

// Gives channels 0 to count-1 values taken from the index: channel i reads latestValue i+0.5 and
// rawValue i*10, so channel 1 gives 1.5 and 10.0, as refreshCopiesTheValues expects. Channels at
// or past count keep whatever they held before.
void configureChannels(YrlRecord& r, int count, const QString& prefix = "Channel")
{
    // The channels are written under the instrument's data mutex, the same lock
    // lostConnectionKeepsTheTiles takes before it changes a channel's type.
    QMutexLocker locker(r.instrument.dataMutex());
    for (int i = 0; i < count; ++i) {
        yrltest::configureChannel(r.channel(i), QString("%1 %2").arg(prefix).arg(i), "u", 2, 0);
        r.channel(i).latestValue = float(i) + 0.5f;
        r.channel(i).rawValue = float(i) * 10.0f;
        r.channel(i).latestValueValid = true;
        r.channel(i).auxValue1 = 3600;
    }
}

// The rig is given configureChannels as its way to fill channels, so t.connect(n) and the shared
// sdi12family checks see the values set above.
struct Tab : sdi12family::DataTabRig<w_datatabui_YRL, YrlRecord, configureChannels>
{
    // The tab is built with no parent and handed to watch as a unique_ptr, together with the rig's
    // record, status bar and page.
    Tab() { watch(std::make_unique<w_datatabui_YRL>(nullptr, &r.instrument, &statusBar, &page)); }
};

} // namespace

class tst_yrldatatab : public QObject
{
    Q_OBJECT

private slots:
    // The C locale makes formatted numbers and times match the literal expected texts in every
    // test.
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
    // Connecting with no configured channels still leaves zero tiles, and the read-back counts of
    // live channels and live blocks both stay at zero.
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
    // Each row gives the channel count, then the live blocks: one block per four channels, rounded
    // up. So 4 channels give 1 block, 5 give 2 and 64 give 16.
    sdi12family::addLiveBlocksRows({{"1", 1, 1}, {"4", 4, 1}, {"5", 5, 2}, {"40", 40, 10}, {"64", 64, 16}});
}

// On a station that keeps 64 channels, each configured one has a tile.
void tst_yrldatatab::tilesDecideTheLiveBlocks()
{
    QFETCH(int, channels);
    Tab t;
    // The channel count is raised to 64 and the channels are reset before the check, so even the
    // 64-channel row has a slot for every tile.
    t.changeReadBack([](YRLConfiguration& c) {
        c.channelCount = 64;
        c.resetInstrumentChannels(false);
    });
    sdi12family::checkTilesDecideTheLiveBlocks(t);
    QCOMPARE(t.tab->tiles().size(), channels);
    // Each tile takes exactly one cell of the grid, so the layout's item count must equal the tile
    // count.
    auto* grid = t.tab->findChild<QGridLayout*>("gridLayout");
    QCOMPARE(grid->count(), channels);
}

void tst_yrldatatab::tilesTakeTheChannelsLooks()
{
    Tab t;
    const auto windSpeedInHertz = [](InstrumentChannel& c) {
        yrltest::configureChannel(c, "Wind Speed", "m/s", 3, 1);
        c.rawunit = "Hz";
    };
    // The channel's unit and raw unit ("m/s" and "Hz") reach the tile, and the tile is set to show
    // its interval.
    sdi12family::checkTheTileTakesTheChannelsLooks(t, windSpeedInHertz, "Wind Speed", "m/s", "Hz");
    QVERIFY(t.tile(0)->showInterval);
}

void tst_yrldatatab::refreshCopiesTheValues()
{
    Tab t;
    t.connect(2);
    t.refresh(3600);
    // Tile 1 carries the values configureChannels gives index 1: 1 + 0.5 and 1 * 10.
    QCOMPARE(t.tile(1)->value, 1.5);
    QCOMPARE(t.tile(1)->secondValue, 10.0);
    QVERIFY(t.tile(1)->isValid);
    QCOMPARE(t.tile(1)->intervalText, QString("15 Minutes"));
    QCOMPARE(t.tile(1)->nextMeasurementText, QString("01:00:00"));
    QVERIFY(!t.tile(1)->isDisabled);
}

void tst_yrldatatab::nextMeasurementStatus_data()
{
    // Each row has the status word, the expected text and colour, and the always-on setting as a
    // fourth column.
    sdi12family::addStatusColumns<qint32>("word");
    QTest::addColumn<int>("alwaysOn");
    QTest::newRow("disabled") << qint32(-1) << "Disabled" << STATUS_COLOUR_MEASURING << 0;
    // 45296 seconds is 12*3600 + 34*60 + 56, shown as 12:34:56.
    QTest::newRow("today") << qint32(45296) << "12:34:56" << STATUS_COLOUR_MEASURING << 0;
    // With bit 30 set, the low bits still give the time (3600 here, so 01:00:00). It is shown
    // after "Tomorrow, at:" in the suspended colour.
    QTest::newRow("tomorrow") << qint32((1 << 30) | 3600) << "Tomorrow, at: 01:00:00" << STATUS_COLOUR_SUSPENDED
                              << 0;
    QTest::newRow("low power") << qint32(1 << 27) << "Low Power" << STATUS_COLOUR_LOW_POWER << 0;
    // Always-on turns the same tomorrow word into "Running". The next row shows that low power
    // still wins over always-on.
    QTest::newRow("always on") << qint32((1 << 30) | 3600) << "Running" << STATUS_COLOUR_RUNNING << 1;
    QTest::newRow("always on, low power") << qint32(1 << 27) << "Low Power" << STATUS_COLOUR_LOW_POWER << 1;
}

void tst_yrldatatab::nextMeasurementStatus()
{
    QFETCH(qint32, word);
    QFETCH(int, alwaysOn);
    Tab t;
    t.r.readBack().alwaysOn = quint8(alwaysOn);
    t.refresh(word);
    // The next-measurement status is read from a different status slot than the one
    // measurementState checks for the measurement state.
    sdi12family::checkLastStatus(t, 2);
}

void tst_yrldatatab::measurementState_data()
{
    sdi12family::addStatusColumns<quint32>("flags");
    QTest::newRow("idle") << 0u << "Idle" << STATUS_COLOUR_STOPPED;
    QTest::newRow("initialising") << YRL_STATUS_MEASUREMENT_STARTED << "Initialising Measurement"
                                  << STATUS_COLOUR_INITIALISING;
    QTest::newRow("running") << (YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING)
                             << "Measurement Running" << STATUS_COLOUR_RUNNING;
    // The running flag without the started flag is still reported as idle: running only counts
    // once a measurement has started.
    QTest::newRow("bit 26 alone") << YRL_STATUS_MEASUREMENT_RUNNING << "Idle" << STATUS_COLOUR_STOPPED;
}

void tst_yrldatatab::measurementState()
{
    QFETCH(quint32, flags);
    Tab t;
    t.refresh(3600, flags);
    sdi12family::checkLastStatus(t, 0);
}

void tst_yrldatatab::lowPowerBlanksTheIntervals()
{
    Tab t;
    sdi12family::connectTwoChannelsOffAndOneMeasured(
        t, [](InstrumentChannel& c) { yrltest::configureChannel(c, "Measured", "u", 2, 0); });
    t.tile(0)->nextMeasurementText = "earlier";
    t.refresh(3600);
    // A channel that is off shows "Disabled" as its interval text.
    QCOMPARE(t.tile(0)->intervalText, QString("Disabled"));
    // A channel that is not measured keeps its previous next-measurement text.
    QCOMPARE(t.tile(0)->nextMeasurementText, QString("earlier"));
    sdi12family::checkTheMeasuredTileThenLowPower(t);
}

void tst_yrldatatab::configurationMode()
{
    Tab t;
    // With the SDI-12 mode state set to 1 and the station both started and running, the rig checks
    // that the tab shows configuration mode.
    sdi12family::checkConfigurationModeRunning(t, YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING,
                                               [](YRLConfiguration& c) { c.sdi12ModeState = 1; });
    // Turned off again, the button starts a measurement.
    t.changeReadBack([](YRLConfiguration& c) { c.sdi12ModeState = 0; });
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
    // Of the two requests passed here, only the channel write rebuilds the tiles; the rig checks
    // this with two channels.
    sdi12family::checkAChannelWriteRebuildsTheTiles(t, YRL_REQUEST_WRITE_USER_OPTIONS, YRL_REQUEST_WRITE_CHANNELS, 2);
    configureChannels(t.r, 6);
    // Reloading on demand picks up the six channels configured after the check.
    t.tab->sl_ReloadChannels();
    QCOMPARE(t.tab->tiles().size(), 6);
}

void tst_yrldatatab::lostConnectionKeepsTheTiles()
{
    Tab t;
    t.connect(3);
    // Reconfiguring one channel leaves channels 1 and 2 configured from connect(3), so channel 1
    // is then marked unconfigured by hand.
    configureChannels(t.r, 1);
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        t.r.channel(1).type = CHANNEL_TYPE_NONE;
    }
    // Losing the connection must not rebuild the tiles from the changed channels: all three tiles
    // stay.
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

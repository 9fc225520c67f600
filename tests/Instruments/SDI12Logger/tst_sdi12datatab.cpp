// The SDI-12 logger's data tab offscreen: the tile grid and its shape, the
// live block count it decides, the next-measurement and measurement texts,
// configuration mode, the bus status item, and its buttons.
#include "sdi12testsupport.h"

#include "../sdi12familydatatabrig.h"

#include "Helper/globals.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QtTest>

using sdi12test::Sdi12Record;

namespace {

// Fills the first count channels for the rig. Each gets the name "<prefix> <i>", unit "u" and a
// valid latest value of i + 0.5, so channel 0 holds 0.5 and channel 2 holds 2.5; those are the
// values the tile checks below expect.
void configureChannels(Sdi12Record& r, int count, const QString& prefix = "Channel")
{
    // The whole loop runs under the instrument's data mutex, so the channels change as one step
    // for anything else that takes that mutex.
    QMutexLocker locker(r.instrument.dataMutex());
    for (int i = 0; i < count; ++i) {
        sdi12test::configureChannel(r.channel(i), QString("%1 %2").arg(prefix).arg(i), "u");
        r.channel(i).latestValue = float(i) + 0.5f;
        r.channel(i).latestValueValid = true;
    }
}

// Rig around one data tab on a fresh Sdi12Record. Its channels are filled through
// configureChannels, which is passed as the third template argument.
struct Tab : sdi12family::DataTabRig<w_datatabui_SDI12Logger, Sdi12Record, configureChannels>
{
    // With withStatusBarAndPage false the tab gets null for both the status bar and the page.
    // hubTabHasNoBusItem builds it that way with REQUEST_TYPE_HUB_SDI12 and expects no bus item
    // and an empty status bar.
    explicit Tab(bool withStatusBarAndPage = true, int requestType = REQUEST_TYPE_FAMILY)
    {
        // Builds the tab on the record's instrument and read-back configuration, with the rig's
        // status bar and page unless the constructor left them out, and hands it to the rig's
        // watch.
        watch(std::make_unique<w_datatabui_SDI12Logger>(&r.instrument, &r.readBack(),
                                                        withStatusBarAndPage ? &statusBar : nullptr,
                                                        withStatusBarAndPage ? &page : nullptr, requestType, nullptr));
    }

    // Looks up tile i in the layout named "gridLayout" and returns its place as x = column, y =
    // row, so QPoint(1, 0) is the top of the second column.
    QPoint cell(int i) const
    {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        auto* grid = tab->findChild<QGridLayout*>("gridLayout");
        grid->getItemPosition(grid->indexOf(tile(i)), &row, &column, &rowSpan, &columnSpan);
        return QPoint(column, row);
    }
};

} // namespace

class tst_sdi12datatab : public QObject
{
    Q_OBJECT

private slots:
    // With C number formatting as the default, the bus texts use a decimal dot; busStatusItem
    // switches to German only for its last check.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void nextMeasurementTexts_data();
    void nextMeasurementTexts();
    void gridShapes_data();
    void gridShapes();
    void sevenTiles();
    void tilesDecideTheLiveBlocks_data();
    void tilesDecideTheLiveBlocks();
    void tilesTakeTheChannelsLooks();
    void nextMeasurementStatus_data();
    void nextMeasurementStatus();
    void measurementState_data();
    void measurementState();
    void configurationMode();
    void lowPowerBlanksTheIntervals();
    void busStatusItem();
    void actionButtonStartsAMeasurement();
    void hubTabHasNoBusItem();
    void closingAsksNothing();
    void channelWriteRebuildsTheTiles();
    void fontsAreFittedAfterResizing();
};

// Rows for the next-measurement word. A negative word reads "Disabled" and bit 30 marks tomorrow.
// Bit 27 gives "Low Power" and clears tomorrow even when bit 30 is set. Bits 29 and 22 leave the
// text alone, and the low bits are seconds of the day, so 3600 reads "01:00:00" and 86399 reads
// "23:59:59".
void tst_sdi12datatab::nextMeasurementTexts_data()
{
    QTest::addColumn<qint32>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tomorrow");
    QTest::addColumn<bool>("lowPower");
    QTest::newRow("-1") << qint32(-1) << "Disabled" << false << false;
    // The sign bit is set here along with a time in the low bits, and the row still expects
    // "Disabled".
    QTest::newRow("negative with bits") << qint32(0x80000E10) << "Disabled" << false << false;
    QTest::newRow("01:00:00") << qint32(3600) << "01:00:00" << false << false;
    QTest::newRow("tomorrow") << qint32((1 << 30) | 3600) << "01:00:00" << true << false;
    QTest::newRow("low power") << qint32((1 << 30) | (1 << 27) | 3600) << "Low Power" << false << true;
    QTest::newRow("bit 29 ignored") << qint32((1 << 29) | 61) << "00:01:01" << false << false;
    QTest::newRow("last second") << qint32(86399) << "23:59:59" << false << false;
    QTest::newRow("bits above 21 ignored") << qint32((1 << 22) | 59) << "00:00:59" << false << false;
}

void tst_sdi12datatab::nextMeasurementTexts()
{
    QFETCH(qint32, word);
    // Both flags start true, so a row that expects false proves the function wrote them rather
    // than leaving them untouched.
    bool tomorrow = true;
    bool lowPower = true;
    QTEST(w_datatabui_SDI12Logger::formatNextMeasurementTime(word, &tomorrow, &lowPower), "text");
    QTEST(tomorrow, "tomorrow");
    QTEST(lowPower, "lowPower");
}

// Expected shapes. 7 tiles give 4 rows in 2 columns with 1 full column (4 + 3). 21 tiles give 6
// rows in 4 columns, 3 of them full (18 + 3). 255 tiles give 10 rows in 26 columns, 25 full (250 +
// 5). perColumn can differ from rows, such as 5 against 4 for 7 tiles.
void tst_sdi12datatab::gridShapes_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("perColumn");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("fullColumns");
    QTest::newRow("7") << 7 << 5 << 2 << 4 << 1;
    QTest::newRow("20") << 20 << 5 << 4 << 5 << 4;
    QTest::newRow("21") << 21 << 6 << 4 << 6 << 3;
    QTest::newRow("41") << 41 << 8 << 6 << 7 << 5;
    QTest::newRow("255") << 255 << 10 << 26 << 10 << 25;
}

// Checks the static shape first, then a real tab connected to the same number of tiles, whose
// fullColumns and rows must agree with the table.
void tst_sdi12datatab::gridShapes()
{
    QFETCH(int, tiles);
    const w_datatabui_SDI12Logger::GridShape shape = w_datatabui_SDI12Logger::gridShapeFor(tiles);
    QTEST(shape.perColumn, "perColumn");
    QTEST(shape.columns, "columns");
    QTEST(shape.rows, "rows");
    Tab t;
    t.connect(tiles);
    QCOMPARE(t.tab->tiles().size(), tiles);
    QTEST(t.tab->fullColumns(), "fullColumns");
    QTEST(t.tab->rows(), "rows");
    // Placed down the columns.
    const int last = tiles - 1;
    // With 20 tiles and 5 rows, tile 19 sits at column 19 / 5 = 3, row 19 % 5 = 4.
    QCOMPARE(t.cell(last), QPoint(last / shape.rows, last % shape.rows));
    // The tile whose index equals rows is the first to wrap, so it opens the second column at row
    // 0.
    QCOMPARE(t.cell(shape.rows), QPoint(1, 0));
    // isVisibleTo is measured against the tab, so the last tile counts as shown even though the
    // tab is never put on screen.
    QVERIFY(t.tile(last)->isVisibleTo(t.tab.get()));
}

void tst_sdi12datatab::sevenTiles()
{
    Tab t;
    t.connect(7);
    // The first four tiles fill column 0, and tiles 4 to 6 fill rows 0 to 2 of column 1.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(t.cell(i), QPoint(0, i));
    for (int i = 4; i < 7; ++i)
        QCOMPARE(t.cell(i), QPoint(1, i - 4));
    // The minimum width counts the one full column.
    auto* contents = t.tab->findChild<QWidget*>("scrollAreaWidgetContents");
    auto* grid = t.tab->findChild<QGridLayout*>("gridLayout");
    // The grid has 5 pixels of margin on each side, hence the 10 added to one tile's width; the
    // partly filled second column adds nothing.
    QCOMPARE(grid->contentsMargins(), QMargins(5, 5, 5, 5));
    QCOMPARE(contents->minimumWidth(), t.tile(0)->minimumWidth() + 10);
    // The height is four tile heights plus the three gaps between them plus the 10 pixels of top
    // and bottom margin.
    QCOMPARE(contents->minimumHeight(), 4 * t.tile(0)->minimumHeight() + 3 * grid->verticalSpacing() + 10);
    QVERIFY(t.tab->findChild<QScrollArea*>("scrollArea"));
}

void tst_sdi12datatab::tilesDecideTheLiveBlocks_data()
{
    // One live block per eight tiles, rounded up: 8 tiles need 1, 9 need 2, and 255 need 32
    // because 255 / 8 is 31.875.
    sdi12family::addLiveBlocksRows({{"none", 0, 0}, {"8", 8, 1}, {"9", 9, 2}, {"255", 255, 32}});
}

void tst_sdi12datatab::tilesDecideTheLiveBlocks()
{
    Tab t;
    sdi12family::checkTilesDecideTheLiveBlocks(t);
}

void tst_sdi12datatab::tilesTakeTheChannelsLooks()
{
    Tab t;
    // Makes the checked channel virtual, with a raw unit "mV" that differs from its unit "deg.C",
    // so the tile check can tell the two units apart.
    const auto virtualDewPoint = [](InstrumentChannel& c) {
        sdi12test::configureChannel(c, "Dew Point", "deg.C");
        c.type = SDI12_CATEGORY_VIRTUAL;
        c.rawunit = "mV";
    };
    sdi12family::checkTheTileTakesTheChannelsLooks(t, virtualDewPoint, "Dew Point", "deg.C", "mV");
}

void tst_sdi12datatab::nextMeasurementStatus_data()
{
    sdi12family::addStatusColumns<qint32>("word");
    // 45296 seconds is 12 * 3600 + 34 * 60 + 56, hence "12:34:56". Tomorrow adds the "Tomorrow,
    // at: " prefix and the suspended colour, and bit 27 alone is enough for "Low Power".
    QTest::newRow("disabled") << qint32(-1) << "Disabled" << STATUS_COLOUR_MEASURING;
    QTest::newRow("today") << qint32(45296) << "12:34:56" << STATUS_COLOUR_MEASURING;
    QTest::newRow("tomorrow") << qint32((1 << 30) | 3600) << "Tomorrow, at: 01:00:00" << STATUS_COLOUR_SUSPENDED;
    QTest::newRow("low power") << qint32(1 << 27) << "Low Power" << STATUS_COLOUR_LOW_POWER;
}

void tst_sdi12datatab::nextMeasurementStatus()
{
    QFETCH(qint32, word);
    Tab t;
    t.connect(2);
    t.refresh(word);
    // One refresh must give exactly one status update, whatever the word.
    QCOMPARE(t.statuses.size(), 1);
    sdi12family::checkLastStatus(t, 2);
}

void tst_sdi12datatab::measurementState_data()
{
    sdi12family::addStatusColumns<qint32>("flags");
    QTest::addColumn<bool>("valid");
    // Bit 25 alone means a measurement is starting and the tiles are marked invalid. With bit 26
    // as well it is running and values are valid. Bit 26 without bit 25 reads as idle, the same as
    // no bits.
    QTest::newRow("bit 25 only") << SDI12_STATUS_MEASUREMENT_STARTED << "Initialising Measurement"
                                 << STATUS_COLOUR_INITIALISING << false;
    QTest::newRow("bits 25 and 26") << (SDI12_STATUS_MEASUREMENT_STARTED | SDI12_STATUS_MEASUREMENT_RUNNING)
                                    << "Measurement Running" << STATUS_COLOUR_RUNNING << true;
    QTest::newRow("bit 26 only") << SDI12_STATUS_MEASUREMENT_RUNNING << "Idle" << STATUS_COLOUR_STOPPED << true;
    QTest::newRow("none") << qint32(0) << "Idle" << STATUS_COLOUR_STOPPED << true;
}

void tst_sdi12datatab::measurementState()
{
    QFETCH(qint32, flags);
    Tab t;
    t.connect(3);
    // The word 3600 puts the next measurement an hour ahead; the flags carry the measurement state
    // under test.
    t.refresh(3600, flags);
    sdi12family::checkLastStatus(t, 0);
    QFETCH(bool, valid);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(t.tile(i)->isValid, valid);
    if (valid) {
        // Tile 2 shows 2.5 because configureChannels gave channel i the value i + 0.5.
        QCOMPARE(t.tile(2)->value, 2.5);
        QCOMPARE(t.tile(0)->intervalText, QString("15 Minutes"));
        QCOMPARE(t.tile(0)->nextMeasurementText, QString("00:00:00"));
    }
    // In every row the action button ends up labelled "Start" and enabled.
    QCOMPARE(t.buttons.last(), qMakePair(QString("Start"), true));
}

void tst_sdi12datatab::configurationMode()
{
    Tab t;
    // Runs the configuration-mode check with both measurement flags set and a read-back that
    // reports configuration mode 1.
    sdi12family::checkConfigurationModeRunning(t, SDI12_STATUS_MEASUREMENT_STARTED | SDI12_STATUS_MEASUREMENT_RUNNING,
                                               [](SDI12LoggerConfiguration& c) { c.configurationModeState = 1; });
}

void tst_sdi12datatab::lowPowerBlanksTheIntervals()
{
    Tab t;
    // Two channels are off and one is measured; the refresh with 3600 fills the measured tile
    // before the check turns to low power.
    sdi12family::connectTwoChannelsOffAndOneMeasured(
        t, [](InstrumentChannel& c) { sdi12test::configureChannel(c, "Measured", "u"); });
    t.refresh(3600);
    sdi12family::checkTheMeasuredTileThenLowPower(t);
}

void tst_sdi12datatab::busStatusItem()
{
    Tab t;
    StatusBarItem* item = t.tab->busStatusItem();
    QVERIFY(item);
    QCOMPARE(item->name, QString("BusStatus"));
    QCOMPARE(item->text, QString("SDI-12 Bus:"));
    QCOMPARE(item->sampleText, QString("SDI-12 Bus: 12.0V/2000mA"));
    QCOMPARE(item->iconPath, QString(":/new/status/Resources/status_Information_round_blue.png"));
    // The icon path must exist among the resources, not merely be named.
    QVERIFY(QFile::exists(item->iconPath));
    // The spy is made after the tab is built, so it counts only updates from the refresh below.
    QSignalSpy statusBarUpdates(t.tab.get(), &w_datatabui_SDI12Logger::sig_updateStatusBar);
    {
        QMutexLocker locker(t.r.instrument.dataMutex());
        t.r.readBack().busVoltage = 12.06f;
        t.r.readBack().busCurrent = 35.4f;
    }
    t.refresh(3600);
    // Voltage is written with one decimal and current as whole milliamps: 12.06 gives 12.1V and
    // 35.4 gives 35mA.
    QCOMPARE(item->text, QString("SDI-12 Bus: 12.1V, 35mA"));
    // The refresh raised the status bar signal exactly once.
    QCOMPARE(statusBarUpdates.count(), 1);
    // The default locale writes the numbers.
    familytest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    t.refresh(3600);
    // Under the German default locale the same voltage shows a decimal comma, so the text follows
    // QLocale's default rather than a fixed format.
    QCOMPARE(item->text, QString("SDI-12 Bus: 12,1V, 35mA"));
}

void tst_sdi12datatab::actionButtonStartsAMeasurement()
{
    Tab t;
    sdi12family::checkActionButtonStartsAMeasurement(t, SDI12_REQUEST_START_MEASUREMENT);
}

void tst_sdi12datatab::hubTabHasNoBusItem()
{
    Tab t(false, REQUEST_TYPE_HUB_SDI12);
    QCOMPARE(t.tab->busStatusItem(), nullptr);
    QVERIFY(t.statusBar.items().isEmpty());
    t.connect(2);
    // Sets the interval text by hand; after the refresh it is untouched on the hub tab, while tile
    // values are still taken from the channels.
    t.tile(0)->intervalText = "kept";
    t.refresh(3600);
    QCOMPARE(t.tile(0)->intervalText, QString("kept"));
    QCOMPARE(t.tile(0)->value, 0.5);
    // Pressing the action button queues exactly one request, and it carries the hub request type
    // given to the tab.
    t.tab->sl_InstrumentActionButtonPressed();
    const QList<familytest::Queued> queued = familytest::takeRequests(t.r.instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_HUB_SDI12));
}

void tst_sdi12datatab::closingAsksNothing()
{
    Tab t;
    sdi12family::checkClosingAsksNothing(t);
}

void tst_sdi12datatab::channelWriteRebuildsTheTiles()
{
    Tab t;
    // The check is given this logger's options-and-schedule and channel-write request codes.
    sdi12family::checkAChannelWriteRebuildsTheTiles(t, SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE,
                                                    SDI12_REQUEST_WRITE_CHANNELS, 1);
}

void tst_sdi12datatab::fontsAreFittedAfterResizing()
{
    Tab t;
    sdi12family::checkFontsAreFittedAfterResizing(t);
}

QTEST_MAIN(tst_sdi12datatab)
#include "tst_sdi12datatab.moc"

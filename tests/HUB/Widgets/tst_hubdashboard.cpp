// The hub dashboard on its own: the colours its setters give the cells,
// with the battery thresholds at their single-precision edges, the SD and
// external-supply interplay, the local clock, the state tables, the
// buttons' ids and the width fitting.
#include "HUB/Widgets/hubdashboard.h"
#include "HUB/Widgets/hubdashboardcell.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Cells in findChildren order; value() gives null for an index past the last cell.
HubDashboardCell* cell(HubDashboard& dashboard, int index)
{
    return dashboard.findChildren<HubDashboardCell*>().value(index);
}

// The cells in their layout order: General, Location, Instruments, SMS, 3G, File syncing.
enum { GENERAL, LOCATION, INSTRUMENTS, SMS, CELLULAR, FILE_SYNC };

QString text(HubDashboard& dashboard, const char* name)
{
    return dashboard.findChild<QLabel*>(name)->text();
}

QPushButton* button(HubDashboard& dashboard, const char* name)
{
    return dashboard.findChild<QPushButton*>(name);
}

// Drops alpha, so colours compare by red, green and blue alone.
QColor rgb(const QColor& colour)
{
    return QColor(colour.red(), colour.green(), colour.blue());
}

} // namespace

// Lets QColor serve as a test data column.
Q_DECLARE_METATYPE(QColor)

class tst_hubdashboard : public QObject
{
    Q_OBJECT

private slots:
    void startsGrey();
    void batteryThresholds_data();
    void batteryThresholds();
    void sdStateKeepsItsColourAgainstTheBattery();
    void externalSupply();
    void sdStates_data();
    void sdStates();
    void clockFollowsOnlyLargeSteps();
    void discoveryStates();
    void cellularStates();
    void cellularDisabled();
    void fileSyncStates();
    void styleSheetCarriesTheColour();
    void buttonsReportTheirIds();
    void narrowDashboardRetries();
    void longLinesFitANarrowCell();
};

// All six cells start grey 160, 160, 164 with no readings; the SMS line and its test button are
// disabled, and cellular disconnect, cellular details and the file-sync test are hidden.
void tst_hubdashboard::startsGrey()
{
    HubDashboard dashboard(nullptr);
    const QList<HubDashboardCell*> cells = dashboard.findChildren<HubDashboardCell*>();
    QCOMPARE(cells.size(), 6);
    for (HubDashboardCell* c : cells)
        QCOMPARE(rgb(c->colour()), QColor(160, 160, 164));
    QCOMPARE(text(dashboard, "lbl_Clock"), QString("Time: N/A"));
    QCOMPARE(text(dashboard, "lbl_SmsStatus"), QString("N/A"));
    QVERIFY(!dashboard.findChild<QLabel*>("lbl_SmsStatus")->isEnabled());
    QVERIFY(!button(dashboard, "btn_SmsTest")->isEnabled());
    QVERIFY(button(dashboard, "btn_CellularDisconnect")->isHidden());
    QVERIFY(button(dashboard, "btn_CellularDetails")->isHidden());
    QVERIFY(button(dashboard, "btn_FileSyncTest")->isHidden());
}

void tst_hubdashboard::batteryThresholds_data()
{
    QTest::addColumn<float>("volts");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("line");
    // The bands these rows pin down: red at or below 3.1f, orange above it and below 3.5, yellow
    // from 3.5 to 3.8f, green above 3.8f. The line shows two decimals, so both neighbours of 3.1f
    // read 3.10.
    QTest::newRow("3.09 red") << 3.09f << HubDashboard::RED << "Battery: 3.09 V";
    // The single-precision values nearest 3.1 and 3.8 lie just below them.
    QTest::newRow("3.1f red") << 3.1f << HubDashboard::RED << "Battery: 3.10 V";
    QTest::newRow("above 3.1 orange") << std::nextafter(3.1f, 4.0f) << HubDashboard::ORANGE << "Battery: 3.10 V";
    QTest::newRow("3.5 yellow") << 3.5f << HubDashboard::YELLOW << "Battery: 3.50 V";
    QTest::newRow("below 3.5 orange") << std::nextafter(3.5f, 0.0f) << HubDashboard::ORANGE << "Battery: 3.50 V";
    QTest::newRow("3.8f yellow") << 3.8f << HubDashboard::YELLOW << "Battery: 3.80 V";
    QTest::newRow("above 3.8 green") << std::nextafter(3.8f, 4.0f) << HubDashboard::GREEN << "Battery: 3.80 V";
    QTest::newRow("4.2 green") << 4.2f << HubDashboard::GREEN << "Battery: 4.20 V";
    QTest::newRow("0 red") << 0.0f << HubDashboard::RED << "Battery: 0.00 V";
}

void tst_hubdashboard::batteryThresholds()
{
    QFETCH(float, volts);
    QFETCH(QColor, colour);
    QFETCH(QString, line);
    HubDashboard dashboard(nullptr);
    dashboard.setBatteryVoltage(volts);
    // Only the General cell takes the battery colour.
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(colour));
    QCOMPARE(text(dashboard, "lbl_Battery"), line);
}

void tst_hubdashboard::sdStateKeepsItsColourAgainstTheBattery()
{
    HubDashboard dashboard(nullptr);
    // SD state 3 turns General red, and a healthy battery reading after it keeps the red.
    dashboard.setSdState(3);
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::RED));
    dashboard.setBatteryVoltage(4.1f);
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::RED));
    // External supply wins at the next battery update, bad card or not.
    dashboard.setExternalSupply(12.0f, 0.0f);
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::RED));
    dashboard.setBatteryVoltage(4.1f);
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::BLUE));
}

void tst_hubdashboard::externalSupply()
{
    HubDashboard dashboard(nullptr);
    // 3.3 V falls in the orange band.
    dashboard.setBatteryVoltage(3.3f);
    // Sets the external line but keeps the colour until the next battery reading, which then turns
    // it blue.
    dashboard.setExternalSupply(12.25f, 7.0f);
    QCOMPARE(text(dashboard, "lbl_External"), QString("External: 12.25 V"));
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::ORANGE));
    dashboard.setBatteryVoltage(3.3f);
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::BLUE));
    // Zero recolours at once from the stored voltage.
    dashboard.setExternalSupply(0.0f, 0.0f);
    QCOMPARE(text(dashboard, "lbl_External"), QString("External off"));
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(HubDashboard::ORANGE));
    // The temperature shows two decimals, so 21.456 reads 21.46.
    dashboard.setTemperature(21.456f);
    QCOMPARE(text(dashboard, "lbl_Temperature"), QString("Temperature: 21.46 deg.C"));
    dashboard.setTemperatureVisible(false);
    dashboard.setExternalVisible(false);
    QVERIFY(dashboard.findChild<QLabel*>("lbl_Temperature")->isHidden());
    QVERIFY(dashboard.findChild<QLabel*>("lbl_External")->isHidden());
}

void tst_hubdashboard::sdStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("colour");
    const QColor unchanged = HubDashboard::GREEN; // the battery's colour set before
    // State 0 and states outside 1 to 8 leave the battery's green; 1 and 2 turn the cell blue, 3
    // to 8 red.
    QTest::newRow("0") << 0 << "SD: OK" << unchanged;
    QTest::newRow("1") << 1 << "SD: Inserted" << HubDashboard::BLUE;
    QTest::newRow("2") << 2 << "SD: In use" << HubDashboard::BLUE;
    QTest::newRow("3") << 3 << "SD: No Card" << HubDashboard::RED;
    QTest::newRow("4") << 4 << "SD: Unavailable" << HubDashboard::RED;
    QTest::newRow("5") << 5 << "SD: Card Error" << HubDashboard::RED;
    QTest::newRow("6") << 6 << "SD: Filename error" << HubDashboard::RED;
    QTest::newRow("7") << 7 << "SD: Format error" << HubDashboard::RED;
    QTest::newRow("8") << 8 << "SD: Stopped" << HubDashboard::RED;
    QTest::newRow("9") << 9 << "SD: N/A" << unchanged;
    QTest::newRow("-1") << -1 << "SD: N/A" << unchanged;
}

void tst_hubdashboard::sdStates()
{
    QFETCH(int, state);
    QFETCH(QString, line);
    QFETCH(QColor, colour);
    HubDashboard dashboard(nullptr);
    // A 4.0 V reading first gives green, the colour the unchanged rows expect.
    dashboard.setBatteryVoltage(4.0f);
    dashboard.setSdState(state);
    QCOMPARE(text(dashboard, "lbl_Sd"), line);
    QCOMPARE(rgb(cell(dashboard, GENERAL)->colour()), rgb(colour));
}

void tst_hubdashboard::clockFollowsOnlyLargeSteps()
{
    HubDashboard dashboard(nullptr);
    // The test ticks the clock itself, however slow the machine.
    for (QTimer* timer : dashboard.findChildren<QTimer*>()) {
        // The clock timer is picked by its 1000 ms interval; other timers keep running.
        if (timer->interval() == 1000)
            timer->stop();
    }
    // With no hub time set, a tick leaves Time: N/A.
    dashboard.handle_updateHubTime();
    QCOMPARE(text(dashboard, "lbl_Clock"), QString("Time: N/A"));
    const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
    dashboard.setHubTime(start);
    // Each tick adds one second to the running clock before showing it.
    dashboard.handle_updateHubTime();
    QCOMPARE(text(dashboard, "lbl_Clock"), "Time: " + start.addSecs(1).toString(Qt::TextDate));
    // 900 ms from the running clock: left alone.
    dashboard.setHubTime(start.addMSecs(1000 + 900));
    // The running clock is at start + 1 s and the hub at start + 1.9 s, 900 ms apart, so the tick
    // shows start + 2 s.
    dashboard.handle_updateHubTime();
    QCOMPARE(text(dashboard, "lbl_Clock"), "Time: " + start.addSecs(2).toString(Qt::TextDate));
    // 1100 ms: replaced.
    dashboard.setHubTime(start.addMSecs(2000 + 1100));
    // The running clock is at start + 2 s and the hub at start + 3.1 s, 1100 ms apart, so the
    // clock takes 3.1 s and the tick shows start + 4.1 s.
    dashboard.handle_updateHubTime();
    QCOMPARE(text(dashboard, "lbl_Clock"), "Time: " + start.addMSecs(3100 + 1000).toString(Qt::TextDate));
}

void tst_hubdashboard::discoveryStates()
{
    HubDashboard dashboard(nullptr);
    const struct
    {
        int state;
        const char* text;
        bool discoverEnabled;
        QColor colour;
    } table[] = {{0, "No discovery", true, HubDashboard::GREEN},
                 {1, "Starting discovery", false, HubDashboard::BLUE},
                 {2, "Discovering...", false, HubDashboard::BLUE},
                 {3, "Finishing discovery", false, HubDashboard::BLUE},
                 {4, "Discovery finished", true, HubDashboard::GREEN},
                 {5, "Discovery error", true, HubDashboard::RED}};
    // Discover is disabled only while discovery runs, states 1 to 3, when the Instruments cell is
    // blue.
    for (const auto& row : table) {
        dashboard.setDiscoveryState(row.state);
        QCOMPARE(text(dashboard, "lbl_DiscoveryState"), QString(row.text));
        QCOMPARE(button(dashboard, "btn_Discover")->isEnabled(), row.discoverEnabled);
        QCOMPARE(rgb(cell(dashboard, INSTRUMENTS)->colour()), rgb(row.colour));
    }
    // A state past the table shows the error text.
    dashboard.setDiscoveryState(6);
    QCOMPARE(text(dashboard, "lbl_DiscoveryState"), QString("Discovery error"));
    dashboard.setDiscoveredCount(4);
    dashboard.setLoggingCount(2);
    QCOMPARE(text(dashboard, "lbl_DiscoveredCount"), QString("Discovered: 4"));
    QCOMPARE(text(dashboard, "lbl_LoggingCount"), QString("Logging: 2"));
}

void tst_hubdashboard::cellularStates()
{
    HubDashboard dashboard(nullptr);
    const struct
    {
        int state;
        const char* text;
        bool dialling;
        QColor colour;
    } table[] = {{0, "Cellular OK", false, HubDashboard::GREEN},
                 {1, "Dialout requested", true, HubDashboard::BLUE},
                 {2, "Dialout active", true, HubDashboard::BLUE},
                 {3, "Dialout finished", true, HubDashboard::GREEN},
                 {4, "Dialout finished", false, HubDashboard::GREEN},
                 {5, "Cellular error", false, HubDashboard::RED},
                 {6, "Cellular off", false, HubDashboard::GREY}};
    // Dialling states 1 to 3 hide connect and test and show disconnect; state 3 is finished yet
    // still counts as dialling, state 4 does not. The details button stays hidden throughout.
    for (const auto& row : table) {
        dashboard.setCellularState(row.state);
        QCOMPARE(text(dashboard, "lbl_CellularState"), QString(row.text));
        QCOMPARE(rgb(cell(dashboard, CELLULAR)->colour()), rgb(row.colour));
        QCOMPARE(button(dashboard, "btn_CellularConnect")->isHidden(), row.dialling);
        QCOMPARE(button(dashboard, "btn_CellularTest")->isHidden(), row.dialling);
        QCOMPARE(button(dashboard, "btn_CellularDisconnect")->isHidden(), !row.dialling);
        QVERIFY(button(dashboard, "btn_CellularDetails")->isHidden());
    }
    // State 7 falls back to the off text.
    dashboard.setCellularState(7);
    QCOMPARE(text(dashboard, "lbl_CellularState"), QString("Cellular off"));
    dashboard.setCellularDetail("Next: 10:00:00");
    QCOMPARE(text(dashboard, "lbl_CellularDetail"), QString("Next: 10:00:00"));
    QVERIFY(!dashboard.findChild<QLabel*>("lbl_CellularDetail")->isHidden());
    // An empty detail hides its line.
    dashboard.setCellularDetail(QString());
    QVERIFY(dashboard.findChild<QLabel*>("lbl_CellularDetail")->isHidden());
}

void tst_hubdashboard::cellularDisabled()
{
    HubDashboard dashboard(nullptr);
    // Disabling cellular sets the detail to N/A and hides it, and disables every cellular button
    // and the state line.
    dashboard.setCellularEnabled(false);
    QCOMPARE(text(dashboard, "lbl_CellularDetail"), QString("N/A"));
    QVERIFY(dashboard.findChild<QLabel*>("lbl_CellularDetail")->isHidden());
    for (const char* name : {"btn_CellularConnect", "btn_CellularTest", "btn_CellularDisconnect",
                             "btn_CellularDetails", "btn_CellularSettings"})
        QVERIFY(!button(dashboard, name)->isEnabled());
    QVERIFY(!dashboard.findChild<QLabel*>("lbl_CellularState")->isEnabled());
    dashboard.setCellularEnabled(true);
    QVERIFY(button(dashboard, "btn_CellularConnect")->isEnabled());
    // Enabling cellular also enables the SMS line, which starts disabled.
    QVERIFY(dashboard.findChild<QLabel*>("lbl_SmsStatus")->isEnabled());
}

void tst_hubdashboard::fileSyncStates()
{
    HubDashboard dashboard(nullptr);
    const struct
    {
        int state;
        const char* text;
        QColor colour;
    } table[] = {{0, "File sync OK", HubDashboard::GREEN},      {1, "File sync requested", HubDashboard::BLUE},
                 {2, "File sync running", HubDashboard::BLUE},  {3, "File sync finished", HubDashboard::GREEN},
                 {4, "File sync finished", HubDashboard::GREEN}, {5, "File sync error", HubDashboard::RED},
                 {6, "File sync disabled", HubDashboard::GREY}};
    for (const auto& row : table) {
        dashboard.setFileSyncState(row.state);
        QCOMPARE(text(dashboard, "lbl_FileSyncState"), QString(row.text));
        QCOMPARE(rgb(cell(dashboard, FILE_SYNC)->colour()), rgb(row.colour));
    }
    // A state past the table reads as disabled.
    dashboard.setFileSyncState(9);
    QCOMPARE(text(dashboard, "lbl_FileSyncState"), QString("File sync disabled"));
    dashboard.setNextFileSync("12:30:00");
    QCOMPARE(text(dashboard, "lbl_NextFileSync"), QString("Next: 12:30:00"));
    // Setting a location turns the Location cell green.
    dashboard.setLocationText("-33.000000, 151.000000");
    QCOMPARE(text(dashboard, "lbl_Location"), QString("-33.000000, 151.000000"));
    QCOMPARE(rgb(cell(dashboard, LOCATION)->colour()), rgb(HubDashboard::GREEN));
}

void tst_hubdashboard::styleSheetCarriesTheColour()
{
    HubDashboard dashboard(nullptr);
    // State 5 is the error state, which gives the red cell.
    dashboard.setCellularState(5);
    const QString style = cell(dashboard, CELLULAR)->styleSheet();
    // The colour text carries its own semicolon into the frame rule.
    QVERIFY(style.endsWith("\nQFrame{background-color:rgb(214, 80, 90);;}"));
    // The hover colour is the colour darkened by 120.
    const QColor hover = QColor(214, 80, 90).darker(120);
    // The hover rule puts a space after its colon, unlike the frame rule.
    const QString hoverRule = QString("background-color: rgb(%1, %2, %3);").arg(hover.red()).arg(hover.green());
    QVERIFY(style.contains(hoverRule.arg(hover.blue())));
}

void tst_hubdashboard::buttonsReportTheirIds()
{
    HubDashboard dashboard(nullptr);
    // Ids 3 and 4 belong to no button here; taking signals in order means that a second emission
    // from one click would be read as the next row's id and fail.
    QSignalSpy clicked(&dashboard, &HubDashboard::btnClicked);
    const struct
    {
        const char* name;
        int id;
    } table[] = {{"btn_LocationSettings", 0}, {"btn_Discover", 1},          {"btn_DiscoverSettings", 2},
                 {"btn_CellularConnect", 5},  {"btn_CellularTest", 6},      {"btn_CellularSettings", 7},
                 {"btn_CellularDetails", 8},  {"btn_CellularDisconnect", 9}, {"btn_FileSync", 10},
                 {"btn_FileSyncTest", 11},    {"btn_FileSyncSettings", 12}};
    for (const auto& row : table) {
        button(dashboard, row.name)->click();
        QCOMPARE(clicked.takeFirst().first().toInt(), row.id);
    }
    // The location settings button carries an icon.
    QVERIFY(!button(dashboard, "btn_LocationSettings")->icon().isNull());
}

void tst_hubdashboard::narrowDashboardRetries()
{
    HubDashboard dashboard(nullptr);
    // At 10 px wide the cells cannot be fitted, so a single-shot timer is left running to try
    // again and the General cell's maximum width stays 0.
    dashboard.resize(10, 300);
    dashboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
    QTimer* retry = nullptr;
    // The retry is found as a single-shot timer; the last one found is kept.
    for (QTimer* timer : dashboard.findChildren<QTimer*>()) {
        if (timer->isSingleShot())
            retry = timer;
    }
    QVERIFY(retry);
    QVERIFY(retry->isActive());
    QCOMPARE(cell(dashboard, GENERAL)->maximumWidth(), 0);
    // Once the dashboard is wide enough, the retry fits the cells, with General past 250 px.
    dashboard.resize(914, 600);
    QTRY_VERIFY(cell(dashboard, GENERAL)->maximumWidth() > 250);
}

// At 1024 x 600 a cell is about 300 px wide: the hub's clock and a position
// with six decimals must show whole, not cut at both ends.
void tst_hubdashboard::longLinesFitANarrowCell()
{
    HubDashboard dashboard(nullptr);
    dashboard.resize(914, 460);
    dashboard.setHubTime(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    dashboard.handle_updateHubTime();
    dashboard.setLocationText(QStringLiteral("-37.500000, 145.000000"));
    dashboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
    // Waits for the width fitting before the lines are measured.
    QTRY_VERIFY(cell(dashboard, GENERAL)->maximumWidth() > 250);
    for (const char* name : {"lbl_Clock", "lbl_Location"}) {
        auto* line = dashboard.findChild<QLabel*>(name);
        QVERIFY(line->width() < 320);
        const QImage image = line->grab().toImage();
        // The top-left pixel is taken as the background colour.
        const QRgb background = image.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                drawn = drawn || image.pixel(x, y) != background;
            // Every row's first and last pixel must be background, so no glyph reaches either
            // edge; drawn proves that some text was painted at all.
            QVERIFY2(image.pixel(0, y) == background && image.pixel(image.width() - 1, y) == background,
                     qPrintable(QStringLiteral("%1 is cut at its edge: %2").arg(name, line->text())));
        }
        QVERIFY(drawn);
    }
    // Qt::TextDate begins with the weekday and month names.
    QVERIFY(text(dashboard, "lbl_Clock").startsWith(QStringLiteral("Time: Fri Mar 1 ")));
}

QTEST_MAIN(tst_hubdashboard)
#include "tst_hubdashboard.moc"

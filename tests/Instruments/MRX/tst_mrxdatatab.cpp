// The heat-field sensor's data tab and its probe view, through their forms:
// status texts and colours, depths, temperatures and their colours, heater
// power, live mode, and the probe view without its colour strips.
#include "mrxtestsupport.h"

#include "testsupport.h"

#include "Helper/globals.h"
#include "Helper/utility.h"
#include "Instruments/MRX/Widgets/w_autosizelabel.h"
#include "Instruments/MRX/Widgets/w_datatabui_mrx.h"
#include "Instruments/MRX/Widgets/w_mrxvisualcontrol.h"
#include "Widgets/customstatusbarcontrol.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Both strips are Qt resource paths. Views built directly in this file pass them with the range -5
// to 45, the same range temperatureColours expects of the tab's own view.
const QString TEMPERATURE_STRIP = ":/new/Images/Resources/TempColorMap.png";
const QString POINT_STRIP = ":/new/Images/Resources/MRX_Point_Colors.png";
// There is one dash per value column after the header cell (upper, lower, side, dT sym, dT asym).
// This is what rowTexts(...).mid(1) returns for a row with no valid data.
const QStringList DASHES{"-", "-", "-", "-", "-"};

// Formats a value with three decimals in the system locale, so 19.5 becomes "19.500" where the
// decimal point is a dot.
QString number(double value)
{
    return QLocale::system().toString(value, 'f', 3);
}

// Collects every cell's text, header cell first, so a whole row can be compared as one list.
QStringList rowTexts(const MrxPointRow* row)
{
    QStringList texts;
    for (int cell = 0; cell < MrxPointRow::CELL_COUNT; ++cell)
        texts << row->cell(cell)->content();
    return texts;
}
} // namespace

class tst_mrxdatatab : public QObject
{
    Q_OBJECT

private slots:
    // Fixing the default locale keeps texts built with QLocale() the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init();
    void cleanup();

    void statusTexts_data();
    void statusTexts();
    void probeRowsFollowTheHeater_data();
    void probeRowsFollowTheHeater();
    void temperatureColours_data();
    void temperatureColours();
    void stripsTakeTheirFirstRowOrColumn();
    void pointValuesAndDifferences();
    void cellsRestyledOnlyWhenTheirColourChanges();
    void heaterPowerInTheStatusBar_data();
    void heaterPowerInTheStatusBar();
    void liveModeRunsSeventyTicksAfterTheLastPress();
    void missingStripsShowAnError();
    void fontsFollowTheViewsSize();
    void remoteTabHasNoStatusBar();
    void closingConnectionAsksNothing();

private:
    void setChannel(int channel, float value, bool valid = true);

    std::unique_ptr<mrxtest::MrxRecord> m_record;
    std::unique_ptr<CustomStatusBarControl> m_statusBar;
    QWidget* m_parent = nullptr;
    w_dataTabUI_MRX* m_tab = nullptr;
};

// Each test gets a fresh record, status bar and tab. The tab is a child of m_parent, so deleting
// the parent in cleanup also deletes the tab. The 1000x700 size gives the probe view room to lay
// out its rows.
void tst_mrxdatatab::init()
{
    m_record = std::make_unique<mrxtest::MrxRecord>();
    m_statusBar = std::make_unique<CustomStatusBarControl>(nullptr);
    m_parent = new QWidget();
    m_tab = new w_dataTabUI_MRX(m_parent, &m_record->instrument, m_statusBar.get());
    m_parent->resize(1000, 700);
}

// The tab holds pointers to the status bar and to the record's instrument, so it goes (with its
// parent) before either of them.
void tst_mrxdatatab::cleanup()
{
    delete m_parent;
    m_statusBar.reset();
    m_record.reset();
}

// Only sets what the tab reads for a channel. Nothing changes on screen until a tab slot such as
// sl_InstrumentChannelDataUpdated runs.
void tst_mrxdatatab::setChannel(int channel, float value, bool valid)
{
    m_record->channel(channel).latestValue = value;
    m_record->channel(channel).latestValueValid = valid;
}

void tst_mrxdatatab::statusTexts_data()
{
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<int>("nextStart");
    QTest::addColumn<int>("countdown");
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("progressColour");
    QTest::addColumn<QString>("measurement");
    QTest::addColumn<QString>("measurementColour");
    // The times are seconds of the day. In "next start", 52200 s is 14:30:00, and with the clock
    // at 10:30:15 that leaves 03:59:45. The countdown 3605 s is shown as 01:00:05.
    const QTime noon(12, 0);
    const int suspended = 0x40000000;
    const int lowPower = 0x08000000;
    // 0x02000000 alone means initialising. 0x06000000 (this bit plus 0x04000000) means running,
    // while 0x04000000 alone still reads Idle.
    QTest::newRow("initialising, idle") << 0x02000000 << -1 << 60 << noon << "Initialising measurement" << "#6ECFF6"
                                        << "00:01:00" << "#C4DF9B";
    QTest::newRow("running") << 0x06000000 << 43200 << 60 << noon << "Measurement Running" << "#C4DF9B"
                             << "00:01:00" << "#C4DF9B";
    QTest::newRow("bit 26 alone") << 0x04000000 << -1 << 60 << noon << "Idle" << "antiquewhite" << "00:01:00"
                                  << "#C4DF9B";
    // The suspended bit keeps the countdown text but turns its colour to beige.
    QTest::newRow("idle, suspended") << 0 << -1 << (60 | suspended) << noon << "Idle" << "antiquewhite"
                                     << "00:01:00" << "beige";
    QTest::newRow("next start") << 0 << 52200 << 3605 << QTime(10, 30, 15)
                                << "Next measurement starts in: 03:59:45" << "antiquewhite" << "01:00:05" << "#C4DF9B";
    // Bits at 0x00E00000 are ignored in the start time, so this row expects exactly the texts of
    // the row above.
    QTest::newRow("flags above the seconds") << 0 << (0x00E00000 | 52200) << 3605 << QTime(10, 30, 15)
                                             << "Next measurement starts in: 03:59:45" << "antiquewhite"
                                             << "01:00:05" << "#C4DF9B";
    // A start at 3600 s (01:00) lies before the clock's noon, so the wait shows as dashes.
    QTest::newRow("start passed") << 0 << 3600 << 3605 << noon << "Next measurement starts in: --:--:--"
                                  << "antiquewhite" << "01:00:05" << "#C4DF9B";
    QTest::newRow("logging disabled") << 0 << -1 << -1 << noon << "Idle" << "antiquewhite" << "Logging Disabled"
                                      << "antiquewhite";
    // With the top bit set the countdown is negative and reads the same as -1.
    QTest::newRow("negative countdown") << 0 << -1 << int(0x80000E10) << noon << "Idle" << "antiquewhite"
                                        << "Logging Disabled" << "antiquewhite";
    // Low power outranks suspended: its text replaces the time, in antiquewhite rather than beige.
    QTest::newRow("low power") << 0 << -1 << (lowPower | suspended | 600) << noon << "Idle" << "antiquewhite"
                               << "Low Power" << "antiquewhite";
    // 0x1FFFFF is 2097151 s, or 582 h 32 min 31 s. So hours don't wrap at 24, and all 21 low bits
    // count toward the time.
    QTest::newRow("long countdown") << 0 << -1 << 0x1FFFFF << noon << "Idle" << "antiquewhite" << "582:32:31"
                                    << "#C4DF9B";
}

// Whatever the row, sl_InstrumentGeneralDataUpdated must emit exactly one status signal and
// exactly one action-button signal. The status signal carries the progress text and colour, then
// the measurement text and colour. The button signal offers live mode, enabled.
void tst_mrxdatatab::statusTexts()
{
    QFETCH(int, statusWord);
    QFETCH(int, nextStart);
    QFETCH(int, countdown);
    QFETCH(QTime, clock);
    mrxconfiguration& r = m_record->readBack();
    r.statusWords[0] = statusWord;
    r.nextMeasurementStart = nextStart;
    r.loggingCountdown = countdown;
    // Only the time of day enters the wait, so the date is fixed.
    m_record->instrument.information.instrumentClock = QDateTime(QDate(2024, 3, 5), clock);
    QSignalSpy status(m_tab, &w_dataTabUI_MRX::sig_updateMeasurementStatus);
    QSignalSpy action(m_tab, &w_dataTabUI_MRX::sig_UpdateInstrumentActionButton);
    m_tab->sl_InstrumentGeneralDataUpdated();
    QCOMPARE(status.count(), 1);
    QTEST(status.first().at(0).toString(), "progress");
    QTEST(status.first().at(1).toString(), "progressColour");
    QTEST(status.first().at(2).toString(), "measurement");
    QTEST(status.first().at(3).toString(), "measurementColour");
    QCOMPARE(action.count(), 1);
    QCOMPARE(action.first().at(0).toString(), QString("View Live Mode"));
    QVERIFY(action.first().at(1).toBool());
}

// An 8.0 cm heater gives depths 5 mm apart from 20 mm. Both 11.0 cm and 6.0 cm give 10 mm steps.
void tst_mrxdatatab::probeRowsFollowTheHeater_data()
{
    QTest::addColumn<float>("heaterLength");
    QTest::addColumn<QStringList>("depths");
    const QStringList shortSpacing{"1 (20mm)", "2 (25mm)", "3 (30mm)", "4 (35mm)",
                                   "5 (40mm)", "6 (45mm)", "7 (50mm)", "8 (55mm)"};
    const QStringList longSpacing{"1 (20mm)", "2 (30mm)", "3 (40mm)", "4 (50mm)",
                                  "5 (60mm)", "6 (70mm)", "7 (80mm)", "8 (90mm)"};
    QTest::newRow("8.0 cm") << 8.0f << shortSpacing;
    QTest::newRow("11.0 cm") << 11.0f << longSpacing;
    QTest::newRow("6.0 cm") << 6.0f << longSpacing;
}

// No rows exist before sl_configurationLoaded. Afterwards there are eight rows, and the depth
// labels, header texts, placeholder dashes, greys and point colours all follow from the loaded
// heater length.
void tst_mrxdatatab::probeRowsFollowTheHeater()
{
    QFETCH(float, heaterLength);
    QFETCH(QStringList, depths);
    w_MrxVisualControl* view = m_tab->probeView();
    QVERIFY(!view->isBuilt());
    QVERIFY(view->rows().isEmpty());
    m_record->readBack().heaterLength = heaterLength;
    m_tab->sl_configurationLoaded();
    QVERIFY(view->isBuilt());
    QCOMPARE(view->rows().size(), 8);
    QStringList shown;
    for (const MrxPointRow* row : view->rows())
        shown << row->cell(MrxPointRow::HEADER)->content();
    QCOMPARE(shown, depths);
    QCOMPARE(rowTexts(view->headerRow()), (QStringList{"Measurement\nPoint", "Upper °C", "Lower °C", "Side °C",
                                                       "dT sym °C", "dT asym °C"}));
    // Header cells use grey (128,128,128), while value cells without data use the lighter
    // (211,211,211).
    QCOMPARE(view->headerRow()->cell(3)->colour(), QColor(128, 128, 128));
    QCOMPARE(rowTexts(view->rows().first()).mid(1), DASHES);
    QCOMPARE(view->rows().first()->cell(1)->colour(), QColor(211, 211, 211));
    // The point cells take the point strip's colours in order.
    const QImage& strip = view->pointStrip();
    // Row 4 of 8 takes the point strip's pixel at width*4/8 of its single row, so the points
    // spread evenly along the strip.
    QCOMPARE(view->rows().at(4)->cell(0)->colour(), strip.pixelColor(strip.width() * 4 / 8, 0));

    // A reload with another heater keeps the rows and changes their depths.
    const MrxPointRow* first = view->rows().first();
    // Switches to the other spacing: a length between 7 and 9 cm becomes 11 cm, and any other
    // length becomes 8 cm.
    m_record->readBack().heaterLength = heaterLength > 7.0f && heaterLength < 9.0f ? 11.0f : 8.0f;
    m_tab->sl_configurationLoaded();
    QCOMPARE(view->rows().size(), 8);
    // The same row object survives the reload, so rows are relabelled rather than rebuilt.
    QCOMPARE(view->rows().first(), first);
    // The second depth flips between 25mm and 30mm, whichever spacing the first load used.
    QCOMPARE(view->rows().at(1)->cell(0)->content(), QString(depths.at(1) == "2 (25mm)" ? "2 (30mm)" : "2 (25mm)"));
}

void tst_mrxdatatab::temperatureColours_data()
{
    QTest::addColumn<float>("temperature");
    QTest::addColumn<int>("pixel");
    // The strip is 500 pixels wide and maps -5 to 45 degrees.
    QTest::newRow("-10") << -10.0f << 0;
    QTest::newRow("-5") << -5.0f << 0;
    QTest::newRow("20") << 20.0f << 250;
    QTest::newRow("44.95") << 44.95f << 499;
    QTest::newRow("45") << 45.0f << 499;
    QTest::newRow("80") << 80.0f << 499;
    QTest::newRow("not a number") << float(GetNaN()) << 0;
}

void tst_mrxdatatab::temperatureColours()
{
    QFETCH(float, temperature);
    QFETCH(int, pixel);
    const w_MrxVisualControl* view = m_tab->probeView();
    const QImage& strip = view->temperatureStrip();
    // The tab's temperature strip is reduced to a single row of 500 pixels.
    QCOMPARE(strip.width(), 500);
    QCOMPARE(strip.height(), 1);
    QCOMPARE(view->temperatureColour(temperature), strip.pixelColor(pixel, 0));
    // Blue at the cold end, magenta at the warm end, with the strip's alpha.
    QCOMPARE(view->temperatureColour(-10), QColor(0, 0, 255, 200));
    QCOMPARE(view->temperatureColour(45), QColor(255, 0, 255, 200));
}

// loadColourStrip reduces any image to one row. A wide image gives its top row; a tall image gives
// its left column laid out as a row. The white filler pixels must never appear in the result.
void tst_mrxdatatab::stripsTakeTheirFirstRowOrColumn()
{
    QTemporaryDir folder;
    QImage wide(4, 2, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::black};
    for (int x = 0; x < 4; ++x)
        wide.setPixelColor(x, 0, colours.at(x));
    QImage tall(2, 4, QImage::Format_ARGB32);
    tall.fill(Qt::white);
    for (int y = 0; y < 4; ++y)
        tall.setPixelColor(0, y, colours.at(y));
    QVERIFY(wide.save(folder.filePath("wide.png")));
    QVERIFY(tall.save(folder.filePath("tall.png")));
    for (const char* name : {"wide.png", "tall.png"}) {
        const QImage strip = w_MrxVisualControl::loadColourStrip(folder.filePath(name));
        QCOMPARE(strip.size(), QSize(4, 1));
        QList<QColor> read;
        for (int x = 0; x < 4; ++x)
            read << strip.pixelColor(x, 0);
        // The top of a column becomes the start of the row.
        QCOMPARE(read, colours);
    }
}

// Channels come in threes per point: upper, lower, side. dT sym is upper minus lower, and dT asym
// is side minus lower. For point 1 that is 20 - 19 = 1 and 19.5 - 19 = 0.5. For point 3 it is
// -12.25 - 50 = -62.25 and 10 - 50 = -40.
void tst_mrxdatatab::pointValuesAndDifferences()
{
    m_record->readBack().heaterLength = 8.0f;
    m_tab->sl_configurationLoaded();
    setChannel(0, 20.0f);
    setChannel(1, 19.0f);
    setChannel(2, 19.5f);
    // Point 2: upper and lower valid, side not.
    setChannel(3, 21.0f);
    setChannel(4, 20.0f);
    // One invalid value blanks and greys its whole row, not just its own cell.
    setChannel(5, 20.5f, false);
    setChannel(6, -12.25f);
    setChannel(7, 50.0f);
    setChannel(8, 10.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    const w_MrxVisualControl* view = m_tab->probeView();
    const MrxPointRow* first = view->rows().at(0);
    QCOMPARE(rowTexts(first).mid(1), (QStringList{number(20), number(19), number(19.5), number(1), number(0.5)}));
    QCOMPARE(first->cell(MrxPointRow::UPPER)->colour(), view->temperatureColour(20.0f));
    QCOMPARE(first->cell(MrxPointRow::SIDE)->colour(), view->temperatureColour(19.5f));
    // The differences keep the grey they were built with.
    QCOMPARE(first->cell(MrxPointRow::DT_SYM)->colour(), QColor(211, 211, 211));
    const MrxPointRow* second = view->rows().at(1);
    QCOMPARE(rowTexts(second).mid(1), DASHES);
    QCOMPARE(second->cell(MrxPointRow::UPPER)->colour(), QColor(211, 211, 211));
    const MrxPointRow* third = view->rows().at(2);
    QCOMPARE(rowTexts(third).mid(1),
             (QStringList{number(-12.25), number(50), number(10), number(-62.25), number(-40)}));
    // -12.25 and 50 lie outside -5..45, so they take the same end colours as -10 and 45.
    QCOMPARE(third->cell(MrxPointRow::UPPER)->colour(), view->temperatureColour(-10.0f));
    QCOMPARE(third->cell(MrxPointRow::LOWER)->colour(), view->temperatureColour(45.0f));

    // A value that turns invalid greys its cells again.
    setChannel(2, 19.5f, false);
    m_tab->sl_InstrumentChannelDataUpdated();
    QCOMPARE(rowTexts(first).mid(1), DASHES);
    QCOMPARE(first->cell(MrxPointRow::UPPER)->colour(), QColor(211, 211, 211));
}

// Counts the style changes a widget is told of.
class StyleChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    // Returns false so the event still reaches the label; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// The window must be shown so style sheets are applied and StyleChange events are sent. Repeating
// the same values must send no such event. Changing one value's colour must restyle that cell.
void tst_mrxdatatab::cellsRestyledOnlyWhenTheirColourChanges()
{
    m_record->readBack().heaterLength = 8.0f;
    m_tab->sl_configurationLoaded();
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    setChannel(0, 20.0f);
    setChannel(1, 19.0f);
    setChannel(2, 19.5f);
    m_tab->sl_InstrumentChannelDataUpdated();
    const w_MrxVisualControl* view = m_tab->probeView();
    w_AutoSizeLabel* upper = view->rows().at(0)->cell(MrxPointRow::UPPER);
    const QString sheet = upper->styleSheet();
    // The cell's colour is written into its style sheet as rgb(r, g, b).
    QVERIFY(sheet.contains(QString("rgb(%1, ").arg(view->temperatureColour(20.0f).red())));
    StyleChangeCounter counter;
    upper->installEventFilter(&counter);
    // The same values again: nothing to restyle.
    m_tab->sl_InstrumentChannelDataUpdated();
    m_tab->sl_InstrumentChannelDataUpdated();
    QCOMPARE(counter.count, 0);
    QCOMPARE(upper->styleSheet(), sheet);
    // A value of another colour restyles the cell, and only it.
    setChannel(0, 40.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    QVERIFY(counter.count > 0);
    QCOMPARE(upper->colour(), view->temperatureColour(40.0f));
    QVERIFY(upper->styleSheet() != sheet);
    QVERIFY(upper->styleSheet().contains(QString("rgb(%1, %2, %3)")
                                             .arg(view->temperatureColour(40.0f).red())
                                             .arg(view->temperatureColour(40.0f).green())
                                             .arg(view->temperatureColour(40.0f).blue())));
    // Back to the first colour.
    setChannel(0, 20.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    // Going back to 20 restores the identical sheet, so the sheet depends only on the cell's
    // colour.
    QCOMPARE(upper->styleSheet(), sheet);
}

void tst_mrxdatatab::heaterPowerInTheStatusBar_data()
{
    QTest::addColumn<float>("heaterLength");
    QTest::addColumn<QString>("text");
    QTest::newRow("8 cm") << 8.0f << "0.083 W/cm";
    QTest::newRow("no heater length") << 0.0f << "-- W/cm";
}

// The heater item exists from construction with a fixed name, a sample text that sets its width,
// "0.000 W/cm" as its first text, and a brown heater icon that must load from resources.
void tst_mrxdatatab::heaterPowerInTheStatusBar()
{
    QFETCH(float, heaterLength);
    StatusBarItem* item = m_tab->heaterItem();
    QVERIFY(item);
    QCOMPARE(item->name, QString("MRXHeater1"));
    QCOMPARE(item->sampleText, QString("0.00072 W/cm"));
    QCOMPARE(item->text, QString("0.000 W/cm"));
    QCOMPARE(item->iconPath, QString(":/new/Images/Resources/Heater_16x16_brown.gif"));
    QVERIFY(!QImage(item->iconPath).isNull());
    mrxconfiguration& r = m_record->readBack();
    r.heaterLength = heaterLength;
    // With an 8 cm heater these result values must read 0.083 W/cm. A heater length of 0 shows
    // dashes in place of a number.
    r.resultValues[2] = 9000;
    r.resultValues[3] = 73.8;
    QSignalSpy updates(m_tab, &w_dataTabUI_MRX::sig_updateStatusBar);
    m_tab->sl_InstrumentChannelDataUpdated();
    QTEST(item->text, "text");
    // The item is flagged as changed and one sig_updateStatusBar asks the bar to redraw it.
    QVERIFY(item->textChanged);
    QCOMPARE(updates.count(), 1);
}

// The 1000 ms timer is armed by each press and runs 70 ticks counted from the latest press. The
// first press and 30 ticks give 30 starts. The second press restarts the count, so 70 more follow,
// for 100 in all. The 500 cap ends the loop if the timer never stops.
void tst_mrxdatatab::liveModeRunsSeventyTicksAfterTheLastPress()
{
    auto* timer = m_tab->findChild<QTimer*>("timer_LiveMode");
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // The handler clears the flag each time it starts a measurement.
    int started = 0;
    const auto tick = [&] {
        m_tab->sl_MRXTimer();
        mrxconfiguration& r = m_record->readBack();
        started += r.startMeasurementFlag;
        // Clearing the flag as the handler would makes each tick count at most one start.
        r.startMeasurementFlag = 0;
    };
    m_tab->sl_InstrumentActionButtonPressed();
    QVERIFY(timer->isActive());
    for (int i = 0; i < 30; ++i)
        tick();
    QCOMPARE(started, 30);
    m_tab->sl_InstrumentActionButtonPressed();
    QVERIFY(timer->isActive());
    while (timer->isActive() && started < 500)
        tick();
    QCOMPARE(started, 30 + 70);
    // Live mode works through startMeasurementFlag alone and queues no requests.
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
}

void tst_mrxdatatab::missingStripsShowAnError()
{
    // A missing temperature strip leaves stripsLoaded false and shows the error label. Setting a
    // spacing builds no rows, and SetData and resize must still run without rows.
    w_MrxVisualControl view(8, "/nonexistent/strip.png", POINT_STRIP, -5, 45);
    QVERIFY(!view.stripsLoaded());
    auto* error = view.findChild<w_AutoSizeLabel*>("lbl_SpectrumError");
    QVERIFY(error);
    QCOMPARE(error->content(), QString("Error reading one of the spectrum files."));
    view.setProbeSpacing(10);
    QVERIFY(!view.isBuilt());
    QVERIFY(view.rows().isEmpty());
    view.SetData(0, 20, 19, 18, true);
    view.resize(500, 400);
    // The tab's own view, built from the resource strips, loads normally.
    QVERIFY(m_tab->probeView()->stripsLoaded());
}

void tst_mrxdatatab::fontsFollowTheViewsSize()
{
    w_MrxVisualControl view(8, TEMPERATURE_STRIP, POINT_STRIP, -5, 45);
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy valueFonts(&view, &w_MrxVisualControl::setFontSize);
    QSignalSpy headerFonts(&view, &w_MrxVisualControl::setHeaderFontSize);
    view.setProbeSpacing(10);
    const w_AutoSizeLabel* depth = view.rows().at(1)->cell(MrxPointRow::HEADER);
    // The rows are laid out once they are shown.
    QVERIFY(QTest::qWaitFor([&] { return depth->width() < 300 && depth->contentFont().pointSize() > 1; }));
    QVERIFY(!headerFonts.isEmpty());
    const QFont large = valueFonts.last().at(0).value<QFont>();
    QCOMPARE(depth->contentFont().pointSize(), large.pointSize());
    // The largest value font the view announces must fit the widest depth text and a line's height
    // inside a depth cell.
    QVERIFY(GetTextWidth(large, "99 (999 mm)") <= depth->width());
    QVERIFY(QFontMetrics(large).height() <= depth->height());
    view.resize(450, 350);
    // Halving the view must lead to a smaller value font, while the header font stays at least 1
    // point.
    QVERIFY(QTest::qWaitFor([&] { return valueFonts.last().at(0).value<QFont>().pointSize() < large.pointSize(); }));
    QVERIFY(headerFonts.last().at(0).value<QFont>().pointSize() >= 1);
}

void tst_mrxdatatab::remoteTabHasNoStatusBar()
{
    mrxtest::MrxRecord remote(CONNECTION_REMOTE);
    // A remote connection is given no status bar, so a null pointer is passed.
    w_dataTabUI_MRX tab(nullptr, &remote.instrument, nullptr);
    // Without a status bar there is no heater item. Loading and channel updates still run, and the
    // eight rows are still built.
    QVERIFY(!tab.heaterItem());
    remote.readBack().heaterLength = 8.0f;
    tab.sl_configurationLoaded();
    tab.sl_InstrumentChannelDataUpdated();
    QCOMPARE(tab.probeView()->rows().size(), 8);
}

void tst_mrxdatatab::closingConnectionAsksNothing()
{
    QSignalSpy close(m_tab, &w_dataTabUI_MRX::sig_connectionClose);
    m_tab->sl_connectionClosing();
    // sl_connectionClosing answers at once, with a single signal carrying true and an empty text.
    QCOMPARE(close.count(), 1);
    QCOMPARE(close.first().at(0).toBool(), true);
    QCOMPARE(close.first().at(1).toString(), QString());
}

QTEST_MAIN(tst_mrxdatatab)
#include "tst_mrxdatatab.moc"

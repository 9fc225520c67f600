// The water-use controller end to end: sap flow meter CSV files imported by
// hand, scanned, imported, filtered and computed on worker threads into
// instrument and group tables, in a zone with daylight saving. Every total
// is checked against the trapezoid integral of the ring rates worked out
// here from the file's own values.
#include "DataView/TevData/tevdata.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/tevimport.h"
#include "../datasettesting.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>
#include <ctime>
#include <cmath>
#include <functional>
#include <memory>

namespace {
constexpr double Hour = 3600000.0;

// Parses a minute-resolution wall-clock text in the zone that main sets, so test days follow that
// zone's daylight-saving rules. A text that does not match the format gives an invalid time.
QDateTime local(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, "yyyy-MM-dd hh:mm");
    time.setTimeSpec(Qt::LocalTime);
    return time;
}

// Turns a table time back into local wall-clock text so expected labels can be compared as
// strings. Tables hold times as doubles of epoch milliseconds, and the cast drops any fraction of
// a millisecond.
QString localText(double msecs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::LocalTime).toString("yyyy-MM-dd hh:mm");
}

// Compares computed totals with a relative tolerance: 1e-9 of |b|, but never less than 1e-9
// absolute. Example: b = 2000 allows an error of 2e-6, and b = 0.1 allows 1e-9.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * qMax(1.0, std::fabs(b));
}

// One row of a sap flow meter file: its local time and the outer and inner
// velocity texts (an empty text is a missing value).
struct Row
{
    QDateTime time;
    QString outer;
    QString inner;
};

// Builds rows at a fixed step with both ends included, every row holding the same two velocities.
// For example, "00:00" to "01:00" at 30 minutes gives three rows. The step is added to absolute
// time, so across the spring change no missing wall hour is produced and every step stays exactly
// the given length.
QList<Row> constantRows(const QString& from, const QString& to, int minutes, double outer, double inner)
{
    QList<Row> rows;
    // The loop condition compares instants, so the end time is itself a row whenever it falls on
    // the step grid.
    for (QDateTime t = local(from); t <= local(to); t = t.addSecs(minutes * 60))
        rows.append({t, QString::number(outer), QString::number(inner)});
    return rows;
}

// Writes a file in the layout the import reads: two header lines, a column header, then one
// CRLF-ended line per row. Each row has a fixed temperature of 20 ahead of the two velocities. The
// column names can be overridden to test channel matching, and the path returned is whatever the
// shared writer gives for the file named after the serial.
QString writeSapFlowFile(const QString& serial, const QString& name, const QList<Row>& rows,
                         const QString& outerName = "Uncorrected Out (cm/hr)",
                         const QString& innerName = "Uncorrected In (cm/hr)")
{
    QByteArray text = "Instrument Name:," + name.toUtf8() + "\r\nComment:,test stand\r\n";
    text += "Date,Time,Temp (C)," + outerName.toUtf8() + "," + innerName.toUtf8() + "\r\n";
    for (const Row& row : rows) {
        // Date and time go into two separate columns with seconds. An empty velocity text becomes
        // an empty cell, which negativeAndMissingValues expects to become a missing point.
        text += row.time.toString("dd/MM/yyyy,hh:mm:ss").toLatin1() + ",20," + row.outer.toLatin1() + ","
            + row.inner.toLatin1() + "\r\n";
    }
    return datasettesting::writeCsv(serial + ".csv", text);
}

// The trapezoid integral (L) of one ring's rate over the rows that have a
// value and pass the bounds.
double ringIntegral(const QList<Row>& rows, const KlvWuConfigFactors& f, int kind,
                    const std::function<bool(double)>& keep = [](double) { return true; })
{
    // The litres so far, plus the time and rate of the last row that was kept (not simply the last
    // row read).
    double sum = 0;
    bool havePrevious = false;
    double previousTime = 0;
    double previousRate = 0;
    for (const Row& row : rows) {
        bool ok = false;
        // Only OuterRing reads the outer column; both the inner and the remainder ring read the
        // inner text. A text that does not parse as a number, such as an empty one, is skipped for
        // this ring alone, so the row still counts for the other column.
        const double value = (kind == OuterRing ? row.outer : row.inner).toDouble(&ok);
        // A skipped row does not break the chain: the next kept row is joined to the last kept one
        // by a single trapezoid. So a missing 10:10 between 10:00 and 10:20 gives one 20-minute
        // slice. The bounds test the raw value, before any offset is added.
        if (!ok || !keep(value))
            continue;
        const double offset = kind == OuterRing ? f.offsetOuter : f.offsetInner;
        // The ring's offset is added before the velocity factor is applied. The factors' own
        // ringFlowRate then turns the velocity into that ring's rate in L/hr.
        const double rate = f.ringFlowRate(kind, (value + offset) * f.sapVelocityFactor);
        const double time = double(row.time.toMSecsSinceEpoch());
        if (havePrevious)
            sum += (time - previousTime) / Hour * (rate + previousRate) / 2;
        havePrevious = true;
        previousTime = time;
        previousRate = rate;
    }
    return sum;
}

// Whole-tree water in litres: the outer, inner and remainder ring integrals summed, with the same
// bounds applied to every ring.
double totalIntegral(const QList<Row>& rows, const KlvWuConfigFactors& f,
                     const std::function<bool(double)>& keep = [](double) { return true; })
{
    return ringIntegral(rows, f, OuterRing, keep) + ringIntegral(rows, f, InnerRing, keep)
        + ringIntegral(rows, f, RemainderRing, keep);
}

double sum(const QVector<double>& values)
{
    double total = 0;
    for (double v : values)
        total += v;
    return total;
}

// The import object, the settings store and the controller of one test.
struct Fixture
{
    // The import object works in the test home's tmp folder and shares the settings store with the
    // controller. The wide date range keeps every test file's rows inside the period.
    Fixture()
        : import(QDir(testsupport::testHome() + "/tmp"), &manager)
    {
        // The controller is built only after the store and the import object exist, since it takes
        // both by pointer.
        controller.reset(new KlvWuClass(&import, &manager));
        controller->setDateRange(local("2020-01-01 00:00"), local("2030-01-01 00:00"));
    }

    // Runs the action and waits until the refresh it causes has ended.
    bool refreshAfter(const std::function<void()>& action)
    {
        // The spy exists before the action runs, so a completion signalled inside the action
        // itself is still counted.
        QSignalSpy spy(controller.get(), &KlvWuClass::refreshComplete);
        action();
        // Waits for both a completion and an idle controller, because one refresh can end while
        // another it triggered has already begun. Returns false after 30 s without that.
        return QTest::qWaitFor([&] { return spy.count() > 0 && !controller->isRefreshing(); }, 30000);
    }

    bool importFiles(const QStringList& paths)
    {
        // Settings are loaded by a refresh of their own first, so the import runs on a controller
        // that already holds its configuration.
        if (!refreshAfter([&] { controller->updateAndLoadSettings(); }))
            return false;
        return refreshAfter([&] { controller->importCsvFiles(paths); });
    }

    // Imports an hour of one instrument once the store has read its folder,
    // which holds no water-use settings: the view then awaits them.
    bool importAfterTheStoreRead(const QString& serial, const QString& name)
    {
        // Three rows covering one hour at velocity 1 in both rings: enough for a table to exist.
        const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-10 01:00", 30, 1, 1);
        const QString path = writeSapFlowFile(serial, name, rows);
        // The store reads its folder on its own thread. Waiting here means the import meets a
        // store that has finished reading and found no water-use settings. The timeout is
        // stretched by the test support's time scale.
        if (!QTest::qWaitFor([this] { return manager.isDataAvailable(); }, 5000 * testsupport::timeScale()))
            return false;
        return importFiles({path});
    }

    KlvWuTable* table(const QString& serial) const { return controller->findTable(serial); }

    // Linear search by name that returns the first match or null, so a caller that dereferences
    // the result must already have a group of that name.
    KlvWuGroup* group(const QString& name) const
    {
        for (KlvWuGroup* g : controller->getGroups()) {
            if (g->getName() == name)
                return g;
        }
        return nullptr;
    }

    // Declaration order matters here. The store is constructed before the import object, which
    // receives its address, and the controller is destroyed before both.
    TevSettingsManager manager;
    TevImport import;
    std::unique_ptr<KlvWuClass> controller;
};

// The total rate (L/hr) of an instrument with constant velocities.
double constantRate(const KlvWuConfigFactors& f, double outer, double inner)
{
    // The inner velocity feeds both the inner and the remainder ring, as in ringIntegral. Offsets
    // are not applied, so this matches the controller only for tables whose offsets are zero.
    const double vs = f.sapVelocityFactor;
    return f.ringFlowRate(OuterRing, outer * vs) + f.ringFlowRate(InnerRing, inner * vs)
        + f.ringFlowRate(RemainderRing, inner * vs);
}
} // namespace

// Each private slot is one test case that QtTest runs in declaration order, with init called
// before each.
class tst_KlvWuClass : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void noDataSets();
    void threeDaysAtHalfHours();
    void springChange();
    void sevenHourGapBridged();
    void negativeAndMissingValues();
    void filtersAndOffsets();
    void recordStartingBeforeMidnight();
    void recordStartingAfterNoon();
    void threeInstrumentsTwoSpeciesTwoGroups();
    void oneSensorOnly();
    void channelNamesInCapitals();
    void entriesAndGroups();
    void entryOfMissingFileRemoved();
    void periodChangedDuringRefresh();
    void othersImportsMoveNothing();
    void scanWhileWorkersRun();
    void settingsKeysPerUser();
    void settingsSurviveARestart();
    void settingsStoredAfterTheyWereAskedForAreLoaded();
    void settingsSavedByTheViewAreNotLoadedAgain();
    void refusedBlobKeepsSettings();
    void areaLookups();
};

// Removing the folder gives every case an empty settings store on disk.
void tst_KlvWuClass::init()
{
    // Each case starts without stored water-use settings.
    QDir(testsupport::testHome() + "/data/TEV/DataView").removeRecursively();
}

void tst_KlvWuClass::noDataSets()
{
    // No files are imported, so the refresh after loading settings must leave neither tables nor
    // groups.
    Fixture fixture;
    QSignalSpy stages(fixture.controller.get(), &KlvWuClass::stageChanged);
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->updateAndLoadSettings(); }));
    QVERIFY(fixture.controller->getTables().isEmpty());
    QVERIFY(fixture.controller->getGroups().isEmpty());
    // The default key equals what settingsKeyFor returns for user "-1".
    QCOMPARE(fixture.controller->getSettings()->identity().getKey(), QString("klvwu_displaysettings"));
    // At least one stage is reported even when there is nothing to compute.
    QVERIFY(stages.count() > 0);
}

void tst_KlvWuClass::threeDaysAtHalfHours()
{
    // 144 rows from midnight of the first day to 23:30 of the third: 143 half-hour slices, or 71.5
    // hours. The first two days span 24 hours each and the last only 23.5, which the daily checks
    // below expect.
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-12 23:30", 30, 10, 5);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A001", "Tree 1", rows)}));
    KlvWuTable* table = fixture.table("SFM1A001");
    QVERIFY(table);
    // The display name is the serial followed by the file's instrument name in parentheses.
    QCOMPARE(table->displayName(), QString("SFM1A001 (Tree 1)"));
    QCOMPARE(fixture.controller->getConfigEntries().size(), 1);
    QCOMPARE(fixture.controller->getConfigEntries().first()->name, QString("1{::}SFM1A001 (Tree 1)"));
    const double rate = constantRate(table->factors, 10, 5);
    const KlvWuDailyTable& daily = table->dailyTotals;
    QCOMPARE(daily.size(), 3);
    QVERIFY(near(daily.total[0], 24 * rate));
    QVERIFY(near(daily.total[1], 24 * rate));
    QVERIFY(near(daily.total[2], 23.5 * rate));
    // Each day is labelled at local noon of that day.
    QCOMPARE(localText(daily.time[0]), QString("2024-06-10 12:00"));
    QCOMPARE(localText(daily.time[2]), QString("2024-06-12 12:00"));
    QVERIFY(near(daily.runningTotal, totalIntegral(rows, table->factors)));
    QVERIFY(near(daily.scaledTotal, daily.runningTotal * 100));
    // 71.5 hours at a constant rate spread over 286 quarter hours.
    QVERIFY(near(sum(table->totalQuarterHours.values), 71.5 * rate));
    // Quarter hours are stamped at their end: the first covers 00:00 to 00:15, and the last ends
    // on the final row at 23:30.
    QCOMPARE(localText(table->totalQuarterHours.times.first()), QString("2024-06-10 00:15"));
    QCOMPARE(localText(table->totalQuarterHours.times.last()), QString("2024-06-12 23:30"));
    QVERIFY(near(daily.outer[1], 24 * table->factors.ringFlowRate(OuterRing, 10 * table->factors.sapVelocityFactor)));
    // The first average heat pulse velocity is the mean of outer 10 and inner 5, which is 7.5.
    QCOMPARE(table->averageHeatPulseVelocity().values.first(), 7.5);

    // A lone instrument gets a group named after its display name.
    KlvWuGroup* group = fixture.group("SFM1A001 (Tree 1)");
    QVERIFY(group);
    QVERIFY(near(sum(group->totalPerTree.values), 71.5 * rate));
    // With one tree, the per-tree daily totals must equal the instrument's exactly, compared
    // without tolerance.
    QCOMPARE(group->dailyPerTree.total, daily.total);
    QVERIFY(near(group->dailyPerTree.scaledTotal, daily.scaledTotal));
    // The group's quarter-hour times must rise strictly, with no quarter repeated.
    for (int i = 1; i < group->totalPerTree.size(); ++i)
        QVERIFY(group->totalPerTree.times[i] > group->totalPerTree.times[i - 1]);
}

void tst_KlvWuClass::springChange()
{
    // This zone moves its clocks forward on the second day. Because rows step in absolute time,
    // the first day has 48 slices and the second 46. The last row, at the following midnight,
    // closes the second day without opening a third.
    QList<Row> rows = constantRows("2024-03-30 00:00", "2024-04-01 00:00", 30, 8, 4);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A002", "Tree 2", rows)}));
    KlvWuTable* table = fixture.table("SFM1A002");
    QVERIFY(table);
    const double rate = constantRate(table->factors, 8, 4);
    // The 31st has 23 hours; its last quarter hour ends at midnight.
    QCOMPARE(table->dailyTotals.size(), 2);
    QVERIFY(near(table->dailyTotals.total[0], 24 * rate));
    QVERIFY(near(table->dailyTotals.total[1], 23 * rate));
    QVERIFY(near(table->dailyTotals.runningTotal, totalIntegral(rows, table->factors)));
    KlvWuGroup* group = fixture.group(table->displayName());
    // The one-tree group sees the same two days as its instrument.
    QCOMPARE(group->dailyPerTree.size(), 2);
    QCOMPARE(group->dailyPerTree.total, table->dailyTotals.total);
}

void tst_KlvWuClass::sevenHourGapBridged()
{
    // 60 rows ten minutes apart starting at five past the hour, so no row sits on the quarter-hour
    // grid. After row 20, at 09:25, the next row comes seven hours later at 16:25.
    QList<Row> rows;
    QDateTime t = local("2024-06-10 06:05");
    for (int i = 0; i < 60; ++i) {
        // The outer velocity varies smoothly and is written with three decimals, so the integral
        // reads exactly what the file holds. The inner velocity cycles through 2 to 6.
        rows.append({t, QString::number(5 + std::sin(i / 4.0) * 3, 'f', 3), QString::number(2 + i % 5)});
        t = t.addSecs(i == 20 ? 7 * 3600 : 600);
    }
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A003", "Tree 3", rows)}));
    KlvWuTable* table = fixture.table("SFM1A003");
    const double expected = totalIntegral(rows, table->factors);
    // The quarter-hour sums must equal the trapezoid integral across the gap, so the gap's single
    // slice is spread over its quarters, not dropped.
    QVERIFY(near(sum(table->totalQuarterHours.values), expected));
    QVERIFY(near(table->dailyTotals.runningTotal, expected));
    const QVector<double>& times = table->totalQuarterHours.times;
    // Quarter times stay exactly 15 minutes apart, even through the gap.
    for (int i = 1; i < times.size(); ++i)
        QCOMPARE(times[i] - times[i - 1], 900000.0);
}

void tst_KlvWuClass::negativeAndMissingValues()
{
    // 37 rows at ten-minute steps from 10:00 to 16:00, at constant velocities before the edits
    // below.
    QList<Row> rows = constantRows("2024-06-10 10:00", "2024-06-10 16:00", 10, 6, 3);
    // With no bounds set, the negative outer value stays in the data, as minCorrected shows below.
    rows[3].outer = "-1.5";
    // An empty outer at row 7 and an empty inner at row 8 each drop only that ring's point.
    rows[7].outer = "";
    rows[8].inner = "";
    // The expected integral drops non-finite values through its keep predicate, and the
    // controller's total must stay finite.
    rows[12].inner = "nan";
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A004", "Tree 4", rows)}));
    KlvWuTable* table = fixture.table("SFM1A004");
    const double expected = totalIntegral(rows, table->factors, [](double v) { return std::isfinite(v); });
    QVERIFY(std::isfinite(table->dailyTotals.runningTotal));
    QVERIFY(near(table->dailyTotals.runningTotal, expected));
    // The outer series lacks row 7; the inner series lacks rows 8 and 12.
    QCOMPARE(table->getOuterSeries()->times.size(), rows.size() - 1);
    QCOMPARE(table->getInnerSeries()->times.size(), rows.size() - 2);
    QCOMPARE(table->getOuterSeries()->minCorrected, -1.5);
}

void tst_KlvWuClass::filtersAndOffsets()
{
    QList<Row> rows;
    QDateTime t = local("2024-06-10 08:00");
    for (int i = 0; i < 40; ++i, t = t.addSecs(600))
        rows.append({t, QString::number(i % 7 == 3 ? -2.0 : 4 + i % 3), QString::number(i % 11 == 5 ? 50.0 : 2.5)});
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A005", "Tree 5", rows)}));
    KlvWuTable* table = fixture.table("SFM1A005");
    // Bounds of 0 to 20 drop the -2 and 50 values. The offsets are 0.5 for outer and -0.25 for
    // inner.
    table->factors.filtMinEnabled = true;
    table->factors.filtMinValue = 0;
    table->factors.filtMaxEnabled = true;
    table->factors.filtMaxValue = 20;
    table->factors.offsetOuter = 0.5;
    table->factors.offsetInner = -0.25;
    table->factors.method = 0;
    // The factors were changed in place, so the areas are recomputed and the table is marked for
    // the next configuration change to recompute it.
    table->factors.calculateAreas();
    table->needsCalculation = true;
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->applyConfigurationChange(false); }));
    // The bounds apply to raw values, matching ringIntegral, which tests keep before adding the
    // offset.
    const double expected = totalIntegral(rows, table->factors, [](double v) { return v >= 0 && v <= 20; });
    QVERIFY(near(table->dailyTotals.runningTotal, expected));
    // Row 0 gives 4 + 0.5 = 4.5 outer and 2.5 - 0.25 = 2.25 inner.
    QCOMPARE(table->getOuterSeries()->corrected.first(), 4.5);
    QCOMPARE(table->getInnerSeries()->corrected.first(), 2.25);

    // A running median of 3 over the outer velocities.
    table->factors.filtMinEnabled = table->factors.filtMaxEnabled = false;
    table->factors.filtSmoothingEnabled = true;
    table->factors.filtSmoothingType = 1;
    table->factors.filtSmoothingAmount = 3;
    table->needsCalculation = true;
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->applyConfigurationChange(false); }));
    // These values follow a trailing window of up to three, with an even count averaged. The
    // corrected outer starts 4.5, 5.5, 6.5, -1.5 (the -2 is no longer filtered), 5.5. Its medians
    // are 4.5, (4.5 + 5.5) / 2 = 5.0, 5.5, then median(5.5, 6.5, -1.5) = 5.5 and median(6.5, -1.5,
    // 5.5) = 5.5.
    QCOMPARE(table->getOuterSeries()->corrected.mid(0, 5), (QVector<double>{4.5, 5.0, 5.5, 5.5, 5.5}));
}

void tst_KlvWuClass::recordStartingBeforeMidnight()
{
    // Eight rows from 23:50 to 01:00: one ten-minute slice before midnight and six after.
    const QList<Row> rows = constantRows("2024-06-10 23:50", "2024-06-11 01:00", 10, 6, 6);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A006", "Tree 6", rows)}));
    KlvWuTable* table = fixture.table("SFM1A006");
    const double rate = constantRate(table->factors, 6, 6);
    // The ten minutes before midnight are the first day's water.
    QCOMPARE(table->dailyTotals.size(), 2);
    QCOMPARE(localText(table->dailyTotals.time[0]), QString("2024-06-10 12:00"));
    // The first day holds ten minutes of water, rate / 6 litres; the second holds one hour, rate
    // litres.
    QVERIFY(near(table->dailyTotals.total[0], rate / 6));
    QVERIFY(near(table->dailyTotals.total[1], rate));
}

void tst_KlvWuClass::recordStartingAfterNoon()
{
    const QList<Row> rows = constantRows("2024-06-10 14:00", "2024-06-10 18:00", 10, 6, 6);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A007", "Tree 7", rows)}));
    KlvWuTable* table = fixture.table("SFM1A007");
    KlvWuGroup* group = fixture.group(table->displayName());
    const KlvWuBaseData& total = group->totalPerTree;
    // The group series begins at noon of the day, although the first row is at 14:00, and ends on
    // the last row at 18:00: 25 quarter stamps in all.
    QCOMPARE(localText(total.times.first()), QString("2024-06-10 12:00"));
    QCOMPARE(localText(total.times.last()), QString("2024-06-10 18:00"));
    for (int i = 0; i < total.size(); ++i) {
        QCOMPARE(total.times[i], double(local("2024-06-10 12:00").toMSecsSinceEpoch()) + i * 900000.0);
        // The nine quarters stamped 12:00 through 14:00 hold zero, since the quarter ending at
        // 14:00 covers no data; every later quarter holds water.
        QCOMPARE(total.values[i] == 0.0, i < 9);
    }
    QVERIFY(near(sum(total.values), table->dailyTotals.runningTotal));
}

void tst_KlvWuClass::threeInstrumentsTwoSpeciesTwoGroups()
{
    // Three trees over one whole day at constant velocities.
    const QList<Row> a = constantRows("2024-06-10 00:00", "2024-06-11 00:00", 30, 4, 2);
    const QList<Row> b = constantRows("2024-06-10 00:00", "2024-06-11 00:00", 30, 8, 4);
    const QList<Row> c = constantRows("2024-06-10 00:00", "2024-06-11 00:00", 30, 6, 6);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1B001", "Oak 1", a), writeSapFlowFile("SFM1B002", "Oak 2", b),
                                 writeSapFlowFile("SFM1B003", "Pine 1", c)}));
    KlvWuClass* controller = fixture.controller.get();
    QCOMPARE(controller->getTables().size(), 3);
    // getSpecies returns a modifiable list. Each entry holds a name, a value text and a key, and
    // the keys are matched against each table's speciesKey below.
    controller->getSpecies() = {{"Oak", "100", "oak"}, {"Pine", "50", "pine"}};
    fixture.table("SFM1B001")->factors.speciesKey = "oak";
    fixture.table("SFM1B002")->factors.speciesKey = "oak";
    fixture.table("SFM1B003")->factors.speciesKey = "pine";
    const QStringList all{"SFM1B001 (Oak 1)", "SFM1B002 (Oak 2)", "SFM1B003 (Pine 1)"};
    // Stand holds all three instruments; Oaks holds only the two oak ones.
    controller->addGroupEntry("Stand", all, {1, 1, 1});
    controller->addGroupEntry("Oaks", all.mid(0, 2), {1, 1});
    QVERIFY(fixture.refreshAfter([&] { controller->applyConfigurationChange(true); }));

    // All three expected rates use the first table's factors, so these checks hold only while the
    // three tables share their ring factors.
    const KlvWuConfigFactors& f = fixture.table("SFM1B001")->factors;
    const double rateA = constantRate(f, 4, 2);
    const double rateB = constantRate(f, 8, 4);
    const double rateC = constantRate(f, 6, 6);
    KlvWuGroup* oaks = fixture.group("Oaks");
    KlvWuGroup* stand = fixture.group("Stand");
    QVERIFY(oaks && stand);
    QCOMPARE(stand->tables.size(), 3);
    QCOMPARE(oaks->dailyPerTree.size(), 1);
    // Oaks per tree is the mean of its two trees' rates over 24 hours.
    QVERIFY(near(oaks->dailyPerTree.total[0], 24 * (rateA + rateB) / 2));
    // Stand per tree averages within each species, then adds the species together: the oak mean
    // plus pine.
    QVERIFY(near(stand->dailyPerTree.total[0], 24 * ((rateA + rateB) / 2 + rateC)));
    // Per area, each species' mean is weighted by its species value, 100 for oak and 50 for pine.
    QVERIFY(near(stand->dailyPerArea.total[0], 24 * ((rateA + rateB) / 2 * 100 + rateC * 50)));
    QVERIFY(near(sum(stand->totalPerTree.values), stand->dailyPerTree.runningTotal));
    // The outer average rate at quarter 10 is the plain mean of the three trees' outer rates, with
    // no species weighting.
    QVERIFY(near(stand->outerAverageRate.values[10],
                 (f.ringFlowRate(OuterRing, 4 * f.sapVelocityFactor) + f.ringFlowRate(OuterRing, 8 * f.sapVelocityFactor)
                  + f.ringFlowRate(OuterRing, 6 * f.sapVelocityFactor))
                     / 3));
    // Each instrument keeps its own table beside the groups.
    QVERIFY(near(fixture.table("SFM1B003")->dailyTotals.runningTotal, 24 * rateC));
    // Logging together, the instruments and the groups hold their quarter
    // hours' times once.
    const double* times = fixture.table("SFM1B001")->outerQuarterHours.times.constData();
    // Equal constData pointers mean the vectors share one buffer through QVector's implicit
    // sharing; equal values alone would not pass.
    for (const char* serial : {"SFM1B002", "SFM1B003"}) {
        QCOMPARE(fixture.table(serial)->outerQuarterHours.times.constData(), times);
        QCOMPARE(fixture.table(serial)->totalQuarterHours.times.constData(), times);
    }
    QCOMPARE(stand->totalPerTree.times.constData(), times);
    QCOMPARE(oaks->outerAverageRate.times.constData(), times);
}

void tst_KlvWuClass::oneSensorOnly()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-10 06:00", 30, 8, 0);
    // This file has no header lines and no temperature column, only date, time and outer. Every
    // row writes 8, whatever the Row holds.
    QByteArray text = "Date,Time,Uncorrected Out (cm/hr)\r\n";
    for (const Row& row : rows)
        text += row.time.toString("dd/MM/yyyy,hh:mm:ss").toLatin1() + ",8\r\n";
    Fixture fixture;
    QVERIFY(fixture.importFiles({datasettesting::writeCsv("SFM1A009.csv", text)}));
    KlvWuTable* table = fixture.table("SFM1A009");
    // With no inner column, no inner series exists at all.
    QVERIFY(table && !table->getInnerSeries());
    const double rate = table->factors.ringFlowRate(OuterRing, 8 * table->factors.sapVelocityFactor);
    // Six hours at the outer ring's rate alone, with no inner or remainder water.
    QVERIFY(near(table->dailyTotals.runningTotal, 6 * rate));
    // The average equals the outer velocity alone, not (8 + 0) / 2.
    QCOMPARE(table->averageHeatPulseVelocity().values.first(), 8.0);
}

void tst_KlvWuClass::channelNamesInCapitals()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-10 02:00", 30, 8, 4);
    Fixture fixture;
    QVERIFY(fixture.importFiles(
        {writeSapFlowFile("SFM1A010", "Tree 10", rows, "UNCORRECTED OUT (CM/HR)", "Uncorrected IN (cm/hr)")}));
    KlvWuTable* table = fixture.table("SFM1A010");
    QVERIFY(table && table->getInnerSeries() && table->getOuterSeries());
    QVERIFY(near(table->dailyTotals.runningTotal, 2 * constantRate(table->factors, 8, 4)));
}

void tst_KlvWuClass::entriesAndGroups()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-10 01:00", 30, 1, 1);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A011", "Tree 11", rows)}));
    KlvWuClass* controller = fixture.controller.get();
    // An id matches by its first 8 characters, whatever name follows.
    QCOMPARE(controller->findTable("SFM1A011 (another name)"), fixture.table("SFM1A011"));
    // Seven characters match no table.
    QVERIFY(!controller->findTable("SFM1A01"));
    // Two entries with one id make one group.
    controller->addInstrumentEntry("SFM1A011 (Tree 11)", 1);
    controller->findOrAddConfigEntry("SFM1A011 (Tree 11)", 1);
    QCOMPARE(controller->getConfigEntries().size(), 1);
    // A cloud instrument that is not there stays configured, as an empty
    // group.
    controller->addInstrumentEntry("SFM9Z999 (Cloud)", 3);
    QVERIFY(fixture.refreshAfter([&] { controller->scanAvailableSensors(); }));
    // After the scan two entries remain: the instrument that was found and the cloud one.
    QCOMPARE(controller->getConfigEntries().size(), 2);
    QCOMPARE(controller->getGroups().size(), 2);
    QVERIFY(fixture.group("SFM9Z999 (Cloud)")->tables.isEmpty());
    // clearGroups empties the groups, the configuration entries and the import list together.
    controller->clearGroups();
    QVERIFY(controller->getGroups().isEmpty());
    QVERIFY(controller->getConfigEntries().isEmpty());
    QVERIFY(controller->getImportList().isEmpty());
}

void tst_KlvWuClass::entryOfMissingFileRemoved()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-10 01:00", 30, 1, 1);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A012", "Tree 12", rows)}));
    QCOMPARE(fixture.controller->getConfigEntries().size(), 1);
    // The data set is removed from the import object directly. The next scan then drops both its
    // entry and its table, unlike the absent cloud instrument's entry above.
    fixture.import.removeAt(fixture.import.indexOf(fixture.table("SFM1A012")->dataSet()));
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->scanAvailableSensors(); }));
    QVERIFY(fixture.controller->getConfigEntries().isEmpty());
    QVERIFY(fixture.controller->getTables().isEmpty());
}

void tst_KlvWuClass::periodChangedDuringRefresh()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-12 00:00", 30, 4, 4);
    Fixture fixture;
    QVERIFY(fixture.importFiles({writeSapFlowFile("SFM1A013", "Tree 13", rows)}));
    KlvWuClass* controller = fixture.controller.get();
    KlvWuTable* table = fixture.table("SFM1A013");
    QSignalSpy complete(controller, &KlvWuClass::refreshComplete);
    controller->setDateRangeAndRefresh(local("2020-01-01 00:00"), local("2030-01-01 00:00"));
    // The refresh has already started when the call returns.
    QVERIFY(controller->isRefreshing());
    // The user narrows the period while the first refresh runs.
    controller->setDateRangeAndRefresh(local("2024-06-10 00:00"), local("2024-06-11 00:00"));
    // The new from-date takes effect at once, even while a refresh is running.
    QCOMPARE(controller->getFromDate(), local("2024-06-10 00:00"));
    QVERIFY(QTest::qWaitFor([&] { return complete.count() >= 2 && !controller->isRefreshing(); }, 30000));
    // The extra 50 ms lets a late third completion arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(complete.count(), 2);
    // What is shown is the narrowed period: one day.
    QCOMPARE(table->dailyTotals.size(), 1);
    QVERIFY(near(table->dailyTotals.runningTotal, 24 * constantRate(table->factors, 4, 4)));
}

void tst_KlvWuClass::othersImportsMoveNothing()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-11 00:00", 30, 4, 4);
    Fixture fixture;
    QVERIFY(fixture.importFiles(
        {writeSapFlowFile("SFM1A017", "Tree 17", rows), writeSapFlowFile("SFM1A018", "Tree 18", rows)}));
    KlvWuClass* controller = fixture.controller.get();
    QSignalSpy complete(controller, &KlvWuClass::refreshComplete);
    QSignalSpy progress(controller, &KlvWuClass::refreshProgress);
    // The files did not change since the import.
    controller->startRefresh();
    // The files did not change, so the refresh now waits for its filters;
    // the data viewer's own import of a data set ends meanwhile.
    QVERIFY(controller->isRefreshing() && !controller->isProcessing());
    for (KlvWuTable* table : controller->getTables())
        QVERIFY(QMetaObject::invokeMethod(table->dataSet(), "importFinished"));
    QVERIFY(!controller->isProcessing());
    QVERIFY(QTest::qWaitFor([&] { return complete.count() > 0 && !controller->isRefreshing(); }, 30000));
    QTest::qWait(50);
    QCOMPARE(complete.count(), 1);
    // The last progress value equals total steps × 10, so progress reached its end exactly once.
    QCOMPARE(progress.last().at(0).toInt(), controller->getTotalSteps() * 10);
    for (KlvWuTable* table : controller->getTables())
        QVERIFY(near(table->dailyTotals.runningTotal, 24 * constantRate(table->factors, 4, 4)));
}

void tst_KlvWuClass::scanWhileWorkersRun()
{
    // Two months at ten-minute steps gives 8641 rows per file. That is long enough for the scan to
    // land while a worker is still computing.
    const QList<Row> rows = constantRows("2024-01-01 00:00", "2024-03-01 00:00", 10, 4, 4);
    Fixture fixture;
    QVERIFY(fixture.importFiles(
        {writeSapFlowFile("SFM1A014", "Tree 14", rows), writeSapFlowFile("SFM1A016", "Tree 16", rows)}));
    KlvWuClass* controller = fixture.controller.get();
    // The first instrument's end is reported while the other may still be
    // computed: the data viewer's rescan comes in right then. It ends the
    // refresh under way and starts another over the tables it found.
    int scans = 0;
    bool refreshingAfterTheScan = false;
    QSignalSpy starts(controller, &KlvWuClass::updateStart);
    // Connected with the controller as context, so it runs at each progress report. It scans only
    // once, at the first positive value while workers are still processing.
    connect(controller, &KlvWuClass::refreshProgress, controller, [&](int value) {
        if (value > 0 && controller->isProcessing() && scans == 0) {
            ++scans;
            controller->scanAvailableSensors();
            refreshingAfterTheScan = controller->isRefreshing();
        }
    });
    QVERIFY(fixture.refreshAfter([&] { controller->startRefresh(); }));
    QCOMPARE(scans, 1);
    QVERIFY(refreshingAfterTheScan);
    // Two updateStart signals: one for the first refresh and one for the refresh the scan started.
    QCOMPARE(starts.count(), 2);
    for (const char* serial : {"SFM1A014", "SFM1A016"}) {
        KlvWuTable* table = fixture.table(serial);
        // Both totals must still equal the integral, so the restarted refresh must compute each
        // table in full.
        QVERIFY(near(table->dailyTotals.runningTotal, totalIntegral(rows, table->factors)));
        QVERIFY(near(sum(fixture.group(table->displayName())->totalPerTree.values), table->dailyTotals.runningTotal));
    }
}

void tst_KlvWuClass::settingsKeysPerUser()
{
    // User "-1" keeps a key with no underscore between "display" and "settings".
    QCOMPARE(KlvWuClass::settingsKeyFor("-1"), QString("klvwu_displaysettings"));
    QCOMPARE(KlvWuClass::settingsKeyFor("1234"), QString("klvwu_display_settings_1234"));
    // A user id with path characters becomes a key with an "x-" prefix and no slash.
    const QString unsafe = KlvWuClass::settingsKeyFor("../../x");
    QVERIFY(unsafe.startsWith("klvwu_display_settings_x-"));
    QVERIFY(!unsafe.contains('/'));
    // A table's key is its serial followed by a fixed suffix.
    QCOMPARE(KlvWuTable::settingsKey("SFM1A001"), QString("SFM1A001_klvwu_configfactors"));
    QVERIFY(!KlvWuTable::settingsKey("../SFM").contains('/'));
}

void tst_KlvWuClass::settingsSurviveARestart()
{
    const QList<Row> rows = constantRows("2024-06-10 00:00", "2024-06-10 01:00", 30, 1, 1);
    const QString path = writeSapFlowFile("SFM1A015", "Tree 15", rows);
    Fixture fixture;
    QVERIFY(fixture.importFiles({path}));
    fixture.controller->getSpecies() = {{"Oak", "400", "oak"}};
    fixture.controller->getDisplaySettings().numUnitsOfArea = "3";
    fixture.table("SFM1A015")->factors.stemd = 44;
    fixture.table("SFM1A015")->factors.speciesKey = "oak";
    // This configuration change stores the species, unit count, stem diameter and species key.
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->applyConfigurationChange(false); }));

    // Another controller over the same store reads them back.
    fixture.controller.reset(new KlvWuClass(&fixture.import, &fixture.manager));
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->updateAndLoadSettings(); }));
    QCOMPARE(fixture.controller->getSpecies().size(), 1);
    // The stored text "3" reads back as 3.0 units.
    QCOMPARE(fixture.controller->numberOfAreaUnits(), 3.0);
    QCOMPARE(fixture.controller->getConfigEntries().size(), 1);
    KlvWuTable* table = fixture.table("SFM1A015");
    QCOMPARE(table->factors.stemd, 44.0);
    // The species factor is looked up through the table's oak key.
    QCOMPARE(table->speciesFactor(), 400.0);
    QCOMPARE(fixture.group(table->displayName())->tables.size(), 1);
}

// The store reads its files on its own thread, so the view may ask for its
// settings before the store has them: they are loaded, and the sensors
// scanned with them, once the store says its data is there.
void tst_KlvWuClass::settingsStoredAfterTheyWereAskedForAreLoaded()
{
    Fixture fixture;
    QVERIFY(fixture.importAfterTheStoreRead("SFM1A016", "Tree 16"));
    QVERIFY(fixture.controller->getSettings()->isLoadPending());
    QByteArray stored;
    {
        // A writer with no store builds a settings blob in memory; its scope destroys it before
        // the login below.
        KlvWuClass writer(&fixture.import, nullptr);
        writer.updateAndLoadSettings();
        writer.getSpecies() = {{"Oak", "400", "oak"}};
        writer.getDisplaySettings().numUnitsOfArea = "3";
        stored = writer.getSettings()->serialise();
    }
    // The blob is put under the key for user "-1" while a login is in progress.
    fixture.manager.setLoggingIn();
    TevSettingsIdentity identity(KlvWuClass::settingsKeyFor("-1"), ".view");
    QVERIFY(fixture.manager.putSettings(identity, stored));
    // Finishing the login must announce the data, load the pending settings and start a refresh.
    QVERIFY(fixture.refreshAfter([&] { fixture.manager.setLoggedIn(3, "7"); }));
    QVERIFY(!fixture.controller->getSettings()->isLoadPending());
    QCOMPARE(fixture.controller->getSpecies().size(), 1);
    QCOMPARE(fixture.controller->numberOfAreaUnits(), 3.0);
}

// Settings the view saved itself are what the store holds: the store's next
// announcement starts no scan, which would begin the refresh over.
void tst_KlvWuClass::settingsSavedByTheViewAreNotLoadedAgain()
{
    Fixture fixture;
    QVERIFY(fixture.importAfterTheStoreRead("SFM1A017", "Tree 17"));
    fixture.controller->getSpecies() = {{"Oak", "400", "oak"}};
    // These settings are saved by the view itself, so the store then holds exactly what the view
    // has.
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->applyConfigurationChange(false); }));
    QSignalSpy started(fixture.controller.get(), &KlvWuClass::updateStart);
    QSignalSpy available(&fixture.manager, &TevSettingsManager::dataAvailableChanged);
    fixture.manager.setLoggingIn();
    fixture.manager.setLoggedIn(3, "7");
    // Waits until the store announces its data as available.
    QVERIFY(QTest::qWaitFor([&] { return !available.isEmpty() && available.last().first().toBool(); },
                            5000 * testsupport::timeScale()));
    // The view takes the announcement queued.
    QCoreApplication::processEvents();
    // No update may start, and no refresh may be running.
    QCOMPARE(started.count(), 0);
    QVERIFY(!fixture.controller->isRefreshing());
}

void tst_KlvWuClass::refusedBlobKeepsSettings()
{
    Fixture fixture;
    // Settings are first loaded from the empty store.
    QVERIFY(fixture.refreshAfter([&] { fixture.controller->updateAndLoadSettings(); }));
    KlvWuClass* controller = fixture.controller.get();
    controller->findOrAddConfigEntry("Block", -1);
    controller->getSpecies() = {{"Oak", "400", "oak"}};
    controller->getDisplaySettings().showAcc = false;
    QByteArray blob = controller->getSettings()->serialise();
    // One bit of the thirteenth byte is flipped, so the blob must be longer than 12 bytes.
    blob[12] = char(blob[12] ^ 1);
    // A refused blob must leave the entries, species and display settings as they were.
    QVERIFY(!controller->getSettings()->deserialise(blob));
    QCOMPARE(controller->getConfigEntries().size(), 1);
    QCOMPARE(controller->getSpecies().size(), 1);
    QVERIFY(!controller->getDisplaySettings().showAcc);
}

void tst_KlvWuClass::areaLookups()
{
    // These lookups need neither an import object nor a store.
    KlvWuClass controller(nullptr, nullptr);
    // Each unit index text is paired with its expected factor. Index "7" lies outside the four
    // units and gives 1.0, and a non-numeric index is expected to give the same factor as "0".
    const QList<std::pair<QString, double>> factors{{"0", 1e10}, {"1", 1e12}, {"2", 4046856400.0},
                                                    {"3", 2589988110000.0}, {"7", 1.0}, {"acre", 1e10}};
    for (const auto& factor : factors) {
        controller.getDisplaySettings().unitOfAreaIdx = factor.first;
        QCOMPARE(controller.areaFactor(), factor.second);
    }
    controller.getDisplaySettings().unitOfAreaIdx = "2";
    QCOMPARE(controller.selectedAreaUnitSingular(), QString("acre"));
    QCOMPARE(controller.selectedAreaUnitPlural(), QString("acres"));
    // Four units exist, so index 9 has no plural name.
    QCOMPARE(controller.areaUnitCount(), 4);
    QCOMPARE(controller.areaUnitPlural(9), QString());
    controller.getDisplaySettings().numUnitsOfArea = "many";
    // A non-numeric count reads as 0.
    QCOMPARE(controller.numberOfAreaUnits(), 0.0);
    controller.getSpecies() = {{"Oak", "n/a", "oak"}};
    // A non-numeric species value reads as 0, and so does an unknown key.
    QCOMPARE(controller.speciesValue("oak"), 0.0);
    QCOMPARE(controller.speciesValue("none"), 0.0);
    controller.setDateRange(local("2024-06-10 00:00"), local("2024-06-12 00:00"));
    // If the C locale has no short day names, an empty text is expected. Otherwise both ends
    // appear as weekday and day/month/year joined by " to ".
    QCOMPARE(controller.periodText(), QLocale::c().dayName(1, QLocale::ShortFormat).isEmpty()
                                          ? QString()
                                          : local("2024-06-10 00:00").toString("ddd dd/MM/yyyy") + " to "
                                              + local("2024-06-12 00:00").toString("ddd dd/MM/yyyy"));
    QVERIFY(!controller.newSpeciesKey().isEmpty());
}

// Local days are checked in a zone with daylight saving, whatever the zone
// of the machine or of the runner that starts the test.
int main(int argc, char** argv)
{
    // TZ is set, and tzset called, before the application exists, so the C library and Qt local
    // time both use a zone with daylight saving.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QApplication app(argc, argv);
    tst_KlvWuClass test;
    // Runs each private slot of the test object in turn, with init before each.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_klvwuclass.moc"

// The water-use computation on plain series: the filters, the quarter-hour
// trapezoid, the mean of two series, the ring total, the local days, the
// group tables and the worker.
#include "DataView/klvWaterView/klvdata/klvwucompute.h"
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwuprocess.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuclass.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <memory>
#include <ctime>
#include <cmath>

namespace {
// Parses an ISO text; every caller ends it with Z, so it is read as UTC. Returns milliseconds
// since the epoch as a double, the time unit of every series here.
double utc(const char* text)
{
    return double(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch());
}

// Reads the text as a wall-clock time in the process's local zone. main sets that zone to
// Europe/Berlin, so these values follow its daylight-saving changes.
double local(const char* text)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd hh:mm");
    time.setTimeSpec(Qt::LocalTime);
    return double(time.toMSecsSinceEpoch());
}

// Inverse of local(), so that daily row times can be compared as readable local text such as
// "2024-06-01 12:00".
QString localText(double msecs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::LocalTime).toString("yyyy-MM-dd hh:mm");
}

// Relative tolerance of 1e-9 times |b|, or absolute 1e-9 when |b| is below 1. Used where two sums
// add the same terms in a different order and may differ in the last bits.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9 * qMax(1.0, std::fabs(b));
}

// Appends the pairs in the order given, so each test states its own time order.
KlvWuBaseData series(std::initializer_list<std::pair<double, double>> points)
{
    KlvWuBaseData data;
    for (const auto& point : points)
        data.append(point.first, point.second);
    return data;
}

// A table without a data set whose quarter hours the test fills.
KlvWuTable* quarterTable(KlvWuClass* controller, const QString& serial, const QString& species)
{
    // The species key is set after construction so that group tests can pick each table's area
    // factor from the controller's species list.
    auto* table = new KlvWuTable("T", "", serial, 1, nullptr, nullptr, controller);
    table->factors.speciesKey = species;
    return table;
}

void fillQuarterHours(KlvWuTable* table, const KlvWuBaseData& total)
{
    // Outer equals total, so a group's per-tree outer table must come out equal to its per-tree
    // total table.
    table->totalQuarterHours = total;
    table->outerQuarterHours = total;
}
} // namespace

// Each private slot is one test; QtTest calls a slot ending in _data first to supply rows to the
// slot of the same name.
class tst_KlvWuCompute : public QObject
{
    Q_OBJECT

private slots:
    void runningMean();
    void evenMeanWindow();
    void runningMedian();
    void medianOfWindow_data();
    void medianOfWindow();
    void bounds();
    void notANumberDropped();
    void otherSmoothingTypeEmpties();
    void firstBoundary_data();
    void firstBoundary();
    void quarterHoursOfOneHour();
    void quarterHoursFromABoundary();
    void gapBridgedIsTrapezoid();
    void fewerThanTwoPoints();
    void ringVolumesEqualHeldRates_data();
    void ringVolumesEqualHeldRates();
    void equalTimesHeldOnce();
    void averageOfTwoSeries();
    void averageWhenOneSeriesEnds();
    void ringsAddedByTime();
    void dailyTotalsMidnightBelongsToDayItEnds();
    void dailyTotalsSpringChange();
    void sensorSeriesExtremes();
    void sapVelocityOfTheComputation();
    void groupsOfOneAndTwoSpecies();
    void groupOfInstrumentsLoggingTogether();
    void groupWithoutOverlap();
    void speciesWithoutRecordCountsAsZero();
    void singleInstrumentStartsAtFirstVolume();
    void singleInstrumentWithEarlierNoon();
    void dailyGridAcrossSummerTime();
    void alignToGridStaysInOrder();
    void oneInstrumentHasNoOuterAverage();
    void visibleRange();
    void workerWithoutUnit();
    void workerWithoutCalculationNeeded();
};

void tst_KlvWuCompute::runningMean()
{
    QVector<double> values{1, 2, 3, 4, 5};
    ::runningMean(&values, 3);
    // Window 3 is centred, and the ends average only the values that exist: first (1+2)/2 = 1.5,
    // last (4+5)/2 = 4.5.
    QCOMPARE(values, (QVector<double>{1.5, 2, 3, 4, 4.5}));
}

void tst_KlvWuCompute::evenMeanWindow()
{
    // Two back, one ahead.
    QVector<double> values{1, 2, 3, 4, 5};
    ::runningMean(&values, 4);
    // Traced: index 0 is (1+2)/2 = 1.5, index 2 is (1+2+3+4)/4 = 2.5, index 3 is (2+3+4+5)/4 =
    // 3.5, and index 4 is (3+4+5)/3 = 4.
    QCOMPARE(values, (QVector<double>{1.5, 2, 2.5, 3.5, 4}));
}

void tst_KlvWuCompute::runningMedian()
{
    QVector<double> values{5, 1, 3};
    ::runningMedian(&values, 3);
    // The window trails, ending at each value: {5} gives 5, {5,1} gives 3, and {5,1,3} gives 3.
    QCOMPARE(values, (QVector<double>{5, 3, 3}));
    QVector<double> longer{5, 1, 3, 9, 7, 2, 2};
    // The expected medians are built before runningMedian runs, so every window is taken from the
    // unfiltered values. mid(max(0, j-2), min(j+1, 3)) is the up-to-three values ending at j.
    QVector<double> expected;
    for (int j = 0; j < longer.size(); ++j)
        expected.append(::medianOfWindow(longer.mid(qMax(0, j - 2), qMin(j + 1, 3))));
    ::runningMedian(&longer, 3);
    QCOMPARE(longer, expected);
}

void tst_KlvWuCompute::medianOfWindow_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("median");
    QTest::newRow("one") << QVector<double>{7} << 7.0;
    QTest::newRow("odd") << QVector<double>{5, 1, 3} << 3.0;
    // An even count takes the mean of the two middle values of {1,2,3,4}: (2+3)/2 = 2.5.
    QTest::newRow("even") << QVector<double>{4, 1, 3, 2} << 2.5;
}

void tst_KlvWuCompute::medianOfWindow()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, median);
    QCOMPARE(::medianOfWindow(values), median);
}

void tst_KlvWuCompute::bounds()
{
    KlvWuConfigFactors f;
    f.filtMinEnabled = true;
    f.filtMinValue = 0;
    f.filtMaxEnabled = true;
    f.filtMaxValue = 10;
    QVector<double> times{1, 2, 3, 4, 5};
    QVector<double> values{-0.1, 0, 5, 10, 10.5};
    filterSeries(&times, &values, f);
    QCOMPARE(times, (QVector<double>{2, 3, 4}));
    // Both bounds are inclusive: 0 and 10 stay, while -0.1 and 10.5 are dropped together with
    // their times 1 and 5.
    QCOMPARE(values, (QVector<double>{0, 5, 10}));
}

void tst_KlvWuCompute::notANumberDropped()
{
    // No filter is set, yet a value that is no number must not reach a sum.
    const KlvWuConfigFactors f;
    QVector<double> times{1, 2, 3, 4};
    QVector<double> values{1, qQNaN(), qInf(), 4};
    filterSeries(&times, &values, f);
    // NaN at time 2 and infinity at time 3 are removed with their times, even with default
    // factors.
    QCOMPARE(times, (QVector<double>{1, 4}));
    QCOMPARE(values, (QVector<double>{1, 4}));
}

void tst_KlvWuCompute::otherSmoothingTypeEmpties()
{
    KlvWuConfigFactors f;
    f.filtSmoothingEnabled = true;
    f.filtSmoothingType = 2;
    QVector<double> times{1, 2};
    QVector<double> values{1, 2};
    // With smoothing enabled and type 2, the test expects both vectors to be emptied.
    filterSeries(&times, &values, f);
    QVERIFY(times.isEmpty());
    QVERIFY(values.isEmpty());
}

void tst_KlvWuCompute::firstBoundary_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("boundary");
    QTest::newRow("07:30") << "2024-06-01T10:07:30Z" << "2024-06-01T10:15:00Z";
    // The boundary is strictly after the time: 10:15 exactly moves on to 10:30, not to itself.
    QTest::newRow("on a boundary") << "2024-06-01T10:15:00Z" << "2024-06-01T10:30:00Z";
    QTest::newRow("hour") << "2024-06-01T10:50:00Z" << "2024-06-01T11:00:00Z";
    // Crossing midnight rolls the date over to the next day.
    QTest::newRow("day") << "2024-06-01T23:50:00Z" << "2024-06-02T00:00:00Z";
}

void tst_KlvWuCompute::firstBoundary()
{
    QFETCH(QString, first);
    QFETCH(QString, boundary);
    QCOMPARE(firstQuarterHourAfter(utc(qPrintable(first))), utc(qPrintable(boundary)));
}

void tst_KlvWuCompute::quarterHoursOfOneHour()
{
    KlvWuBaseData volume;
    KlvWuBaseData rate;
    // The rate climbs linearly from 4 to 8 over the hour. Each quarter-hour volume is its mean
    // rate times 0.25 h, labelled by the quarter's end: 10:00–10:15 has mean 4.5, so volume 1.125.
    integrateQuarterHours({utc("2024-06-01T10:00:00Z"), utc("2024-06-01T11:00:00Z")}, {4, 8}, &volume, &rate);
    QCOMPARE(volume.times, (QVector<double>{utc("2024-06-01T10:15:00Z"), utc("2024-06-01T10:30:00Z"),
                                            utc("2024-06-01T10:45:00Z"), utc("2024-06-01T11:00:00Z")}));
    QCOMPARE(volume.values, (QVector<double>{1.125, 1.375, 1.625, 1.875}));
    QCOMPARE(rate.values, (QVector<double>{4.5, 5.5, 6.5, 7.5}));
    QCOMPARE(rate.times, volume.times);
}

void tst_KlvWuCompute::quarterHoursFromABoundary()
{
    KlvWuBaseData volume;
    KlvWuBaseData rate;
    integrateQuarterHours({utc("2024-06-01T10:15:00Z"), utc("2024-06-01T10:40:00Z")}, {2, 2}, &volume, &rate);
    QCOMPARE(volume.times, (QVector<double>{utc("2024-06-01T10:30:00Z"), utc("2024-06-01T10:45:00Z")}));
    // The first quarter (10:15–10:30) is full: 2 × 0.25 = 0.5. The last is cut at the final
    // sample, 10 minutes into 10:30–10:45, so 2 × 10/60 at the label 10:45.
    QCOMPARE(volume.values, (QVector<double>{0.5, 2.0 * 10 / 60}));
}

void tst_KlvWuCompute::gapBridgedIsTrapezoid()
{
    // Samples every 10 minutes with a seven-hour gap; duplicates count once.
    QVector<double> times;
    QVector<double> rates;
    // Starts at 08:03 so that no sample lies on a quarter-hour boundary.
    double t = utc("2024-06-01T08:03:00Z");
    for (int i = 0; i < 30; ++i) {
        times << t;
        rates << 1 + std::sin(i * 0.3) * 0.5;
        // 600000 ms is 10 minutes. After sample 12 the step is seven hours instead, so the
        // integration must bridge the gap.
        t += i == 12 ? 7 * HourMs : 600000;
    }
    // Inserts a second sample at sample 4's time with rate 99. The reference sum skips it, so only
    // the first value at a repeated time may count.
    times.insert(5, times[4]);
    rates.insert(5, 99.0);
    KlvWuBaseData volume;
    KlvWuBaseData rate;
    integrateQuarterHours(times, rates, &volume, &rate);
    double trapezoid = 0;
    for (int i = 1; i < times.size(); ++i) {
        if (i == 5)
            continue;
        // Sample 6 is paired with sample 4 because the duplicate at index 5 is left out.
        const int previous = i == 6 ? 4 : i - 1;
        // Trapezoid in rate-hours: the interval in hours times the mean of its two end rates,
        // including the seven-hour gap.
        trapezoid += (times[i] - times[previous]) / HourMs * (rates[i] + rates[previous]) / 2;
    }
    double sum = 0;
    for (double v : volume.values)
        sum += v;
    // Compared with near() because the quarter-hour volumes add the same area in different pieces.
    QVERIFY2(near(sum, trapezoid), qPrintable(QString("%1 against %2").arg(sum).arg(trapezoid)));
    // One quarter hour after another, through the gap, up to the one after
    // the last sample.
    for (int i = 1; i < volume.size(); ++i)
        QCOMPARE(volume.times[i] - volume.times[i - 1], QuarterHourMs);
    // Subtracting 1 ms makes a last sample that lies exactly on a boundary get that boundary
    // itself as its final label.
    QCOMPARE(volume.times.last(), firstQuarterHourAfter(times.last() - 1));
}

void tst_KlvWuCompute::fewerThanTwoPoints()
{
    KlvWuBaseData volume;
    KlvWuBaseData rate;
    // Pre-filled, so the test also shows that the output is cleared rather than left as it was.
    volume.append(1, 1);
    integrateQuarterHours({utc("2024-06-01T10:00:00Z")}, {4}, &volume, &rate);
    QCOMPARE(volume.size(), 0);
}

void tst_KlvWuCompute::ringVolumesEqualHeldRates_data()
{
    QTest::addColumn<int>("ring");
    // The ring enum values are passed as int because that is the column type declared.
    QTest::newRow("outer") << int(OuterRing);
    QTest::newRow("inner") << int(InnerRing);
    QTest::newRow("remainder") << int(RemainderRing);
}

// The volumes worked out from the heat-pulse velocities as the integration
// goes (sap velocity, then the ring's rate) are those of the series of sap
// velocities and of rates the table used to hold, to the last bit.
void tst_KlvWuCompute::ringVolumesEqualHeldRates()
{
    QFETCH(int, ring);
    const KlvWuConfigFactors f;
    // A factor with many digits, so that any change in how it is multiplied in would show in the
    // last bits.
    const double velocityFactor = 1.1121137;
    QVector<double> times;
    QVector<double> heatPulse;
    double t = utc("2024-06-01T00:07:00Z");
    for (int i = 0; i < 2000; ++i) {
        times << t;
        heatPulse << 12 * std::sin(i * 0.01) + (i % 7) * 0.3;
        // Every 250th sample is followed by a three-hour gap, so gaps are part of the exact
        // comparison.
        t += i % 250 == 0 ? 3 * HourMs : 600000;
    }
    QVector<double> velocity;
    for (double v : heatPulse)
        velocity << v * velocityFactor;
    QVector<double> rates;
    for (double v : velocity)
        rates << f.ringFlowRate(ring, v);
    KlvWuBaseData held;
    // Passing nullptr shows that the rate output of integrateQuarterHours may be left out.
    integrateQuarterHours(times, rates, &held, nullptr);
    KlvWuBaseData worked;
    integrateRingQuarterHours(times, heatPulse, velocityFactor, f, ring, &worked);
    // Guards against a trivially short result that would make the exact comparison weak.
    QVERIFY(held.size() > 100);
    QCOMPARE(worked.times, held.times);
    QCOMPARE(worked.values, held.values);
}

void tst_KlvWuCompute::equalTimesHeldOnce()
{
    QVector<double> a{1, 2, 3};
    QVector<double> b{1, 2, 3};
    QVector<double> c{1, 2, 4};
    QVector<double> d{1, 2, 3};
    QVector<double> empty;
    QVector<double> alsoEmpty;
    // Empty vectors are mixed in between the others; they must not take part in the sharing.
    shareEqualTimes({&empty, &a, &b, &c, &alsoEmpty, &d});
    // Equal pointers mean b and d now use a's storage through Qt's implicit sharing. c differs
    // only in its last time and keeps its own storage, and no contents change.
    QCOMPARE(b.constData(), a.constData());
    QCOMPARE(d.constData(), a.constData());
    QVERIFY(c.constData() != a.constData());
    QCOMPARE(c, (QVector<double>{1, 2, 4}));
    QCOMPARE(b, (QVector<double>{1, 2, 3}));
}

void tst_KlvWuCompute::averageOfTwoSeries()
{
    KlvWuBaseData out;
    // Merged by time: time 1 exists only in the first series (2), time 2 only in the second (6),
    // and time 3 in both, (4+8)/2 = 6.
    calculateAverageVector({1, 3}, {2, 4}, {2, 3}, {6, 8}, &out);
    QCOMPARE(out.times, (QVector<double>{1, 2, 3}));
    QCOMPARE(out.values, (QVector<double>{2, 6, 6}));
    // Empty inputs clear the output left from the previous call.
    calculateAverageVector({}, {}, {}, {}, &out);
    QCOMPARE(out.size(), 0);
}

void tst_KlvWuCompute::averageWhenOneSeriesEnds()
{
    KlvWuBaseData out;
    calculateAverageVector({1}, {10}, {1, 2, 3}, {20, 30, 40}, &out);
    QCOMPARE(out.times, (QVector<double>{1, 2, 3}));
    // At time 1 both exist, (10+20)/2 = 15; after the first series ends, the second is copied
    // alone: 30, 40.
    QCOMPARE(out.values, (QVector<double>{15, 30, 40}));
    calculateAverageVector({}, {}, {5, 6}, {1, 2}, &out);
    // With the first series empty, the second comes out unchanged.
    QCOMPARE(out.values, (QVector<double>{1, 2}));
}

void tst_KlvWuCompute::ringsAddedByTime()
{
    // The inner ring starts one quarter hour later and ends one earlier.
    const KlvWuBaseData outer = series({{1, 1}, {2, 1}, {3, 1}});
    const KlvWuBaseData inner = series({{2, 10}});
    const KlvWuBaseData remainder = series({{2, 100}, {3, 100}});
    KlvWuRingVolumes rings;
    addRingsByTime(outer, inner, remainder, &rings);
    QCOMPARE(rings.times, (QVector<double>{1, 2, 3}));
    // A ring with no value at a time counts as zero: time 2 is 1+10+100 = 111 and time 3 is
    // 1+0+100 = 101.
    QCOMPARE(rings.total, (QVector<double>{1, 111, 101}));
    QCOMPARE(rings.inner, (QVector<double>{0, 10, 0}));
}

void tst_KlvWuCompute::dailyTotalsMidnightBelongsToDayItEnds()
{
    KlvWuBaseData quarterHours;
    // Labels run from 22:00 to 02:00 inclusive, each holding volume 1.
    for (double t = local("2024-06-01 22:00"); t <= local("2024-06-02 02:00"); t += QuarterHourMs)
        quarterHours.append(t, 1);
    KlvWuRingVolumes rings;
    addRingsByTime(quarterHours, KlvWuBaseData(), KlvWuBaseData(), &rings);
    KlvWuDailyTable daily;
    sumDailyTotals(rings, 0, &daily);
    QCOMPARE(daily.size(), 2);
    // Each daily row is timed at local noon of its day. The 00:00 label closes 23:45–00:00, so it
    // belongs to 1 June.
    QCOMPARE(localText(daily.time[0]), QString("2024-06-01 12:00"));
    QCOMPARE(localText(daily.time[1]), QString("2024-06-02 12:00"));
    // 22:00 to 00:00 is nine quarter-hour labels, 00:15 to 02:00 eight.
    QCOMPARE(daily.total, (QVector<double>{9, 8}));
    QCOMPARE(daily.outer, (QVector<double>{9, 8}));
    // The running total is the sum of both days, 9 + 8.
    QCOMPARE(daily.runningTotal, 17.0);
}

void tst_KlvWuCompute::dailyTotalsSpringChange()
{
    // 31 March 2024 has 23 hours in Berlin: 92 quarter hours.
    KlvWuBaseData quarterHours;
    // The loop adds absolute milliseconds, so local clock times jump from 01:45 to 03:00 on 31
    // March. The 30th still gets the full 96 labels from 00:15 to 00:00.
    for (double t = local("2024-03-30 00:15"); t <= local("2024-04-01 00:00"); t += QuarterHourMs)
        quarterHours.append(t, 1);
    KlvWuRingVolumes rings;
    addRingsByTime(quarterHours, KlvWuBaseData(), KlvWuBaseData(), &rings);
    KlvWuDailyTable daily;
    sumDailyTotals(rings, 0, &daily);
    QCOMPARE(daily.total, (QVector<double>{96, 92}));
    QCOMPARE(localText(daily.time[1]), QString("2024-03-31 12:00"));
}

void tst_KlvWuCompute::sensorSeriesExtremes()
{
    const KlvWuConfigFactors f;
    // Default factors, so the corrected values equal the inputs here: the maximum of {-3, -1, -2}
    // is -1 and the minimum is -3.
    KlvWuSensorSeries inner(nullptr, KlvWuInnerChannel, InnerRing, &f);
    inner.calculateFrom({1, 2, 3}, {-3, -1, -2});
    QCOMPARE(inner.maxCorrected, -1.0);
    QCOMPARE(inner.minCorrected, -3.0);
    // The extreme sap velocity is the extreme corrected value times the sap velocity factor.
    QCOMPARE(inner.maxSapVelocity, -1 * f.sapVelocityFactor);
    KlvWuSensorSeries remainder(nullptr, KlvWuInnerChannel, RemainderRing, &f);
    // The remainder series takes the inner series' sap velocities as they are, but converts them
    // with the remainder ring's flow rate. This is why its rates differ from the inner ones.
    remainder.calculateFromSeries(inner);
    QCOMPARE(remainder.sapVelocity(), inner.sapVelocity());
    QCOMPARE(remainder.rateAt(0), f.ringFlowRate(RemainderRing, inner.sapVelocity()[0]));
    QVERIFY(remainder.rateAt(0) != inner.rateAt(0));
    // The maximum rate is the remainder rate of the inner maximum sap velocity.
    QCOMPARE(remainder.maxRate, f.ringFlowRate(RemainderRing, inner.maxSapVelocity));
}

// The sap velocities are worked out from the corrected heat-pulse velocities
// when asked for, with the factor of the computation: the values a series
// of them held at the computation had, to the last bit, even after the
// parameters were edited.
void tst_KlvWuCompute::sapVelocityOfTheComputation()
{
    KlvWuConfigFactors f;
    f.sapVelocityFactor = 1.1121137;
    // The outer offset is added before the factor multiplies: (value + 0.37) × 1.1121137.
    f.offsetOuter = 0.37;
    KlvWuSensorSeries outer(nullptr, KlvWuOuterChannel, OuterRing, &f);
    const QVector<double> filtered{-3.25, 0.1, 7.77, 12.5, 0.3};
    outer.calculateFrom({1, 2, 3, 4, 5}, filtered);
    QVector<double> held;
    for (double value : filtered)
        held << (value + f.offsetOuter) * f.sapVelocityFactor;
    // The factor is edited after the computation. The series must keep the factor it was computed
    // with, not read the new 2.5.
    f.sapVelocityFactor = 2.5;
    QCOMPARE(outer.sapVelocity(), held);
    for (int i = 0; i < held.size(); ++i)
        QVERIFY(outer.rateAt(i) == f.ringFlowRate(OuterRing, held[i]));
}

void tst_KlvWuCompute::groupsOfOneAndTwoSpecies()
{
    KlvWuClass controller(nullptr, nullptr);
    // The second field of each entry is the area factor as text. Oak's 100 and pine's 50 drive the
    // per-area values below.
    controller.getSpecies() = {{"Oak", "100", "oak"}, {"Pine", "50", "pine"}};
    const double t = utc("2024-06-01T10:15:00Z");
    for (bool sameSpecies : {true, false}) {
        KlvWuTable* a = quarterTable(&controller, "SFM1A001", "oak");
        KlvWuTable* b = quarterTable(&controller, "SFM1A002", sameSpecies ? "oak" : "pine");
        fillQuarterHours(a, series({{t, 2}}));
        fillQuarterHours(b, series({{t, 4}}));
        KlvWuGroup group("Block", &controller);
        group.tables = {a, b};
        group.calculateDisplayTables();
        // Same species: the trees are averaged, (2+4)/2 = 3. Different species: each species' mean
        // is added, 2 + 4 = 6.
        QCOMPARE(group.totalPerTree.values, (QVector<double>{sameSpecies ? 3.0 : 6.0}));
        QCOMPARE(group.outerPerTree.values, group.totalPerTree.values);
        QCOMPARE(group.totalPerArea.values,
                 (QVector<double>{sameSpecies ? (200.0 + 400.0) / 2 : 2 * 100.0 + 4 * 50.0}));
        // 12 equals the mean outer volume of 3 times four, whichever way the species fall.
        QCOMPARE(group.outerAverageRate.values, (QVector<double>{12.0}));
        delete a;
        delete b;
    }
}

// Instruments logging at the same times are walked together; the group
// tables are those of the walk that looks for each next time, to the last
// bit (there one instrument has a last point more, which only adds a row).
void tst_KlvWuCompute::groupOfInstrumentsLoggingTogether()
{
    KlvWuClass controller(nullptr, nullptr);
    controller.getSpecies() = {{"Oak", "117", "oak"}, {"Pine", "53", "pine"}};
    const QStringList species{"oak", "pine", "oak"};
    // Group 0 gets three tables of 400 points each. Group 1 is the same except that its third
    // table has 401, so its instruments no longer log together.
    const int n = 400;
    KlvWuGroup groups[2] = {KlvWuGroup("Together", &controller), KlvWuGroup("One more", &controller)};
    std::vector<std::unique_ptr<KlvWuTable>> tables;
    for (int g = 0; g < 2; ++g) {
        for (int k = 0; k < species.size(); ++k) {
            tables.emplace_back(quarterTable(&controller, QString("SFM1A00%1").arg(k + 1), species[k]));
            KlvWuTable* table = tables.back().get();
            const int points = g == 1 && k == 2 ? n + 1 : n;
            for (int i = 0; i < points; ++i) {
                // Values depend on both the index and the instrument, so a row taken from the
                // wrong time or table would show.
                const double value = std::sin(i * 0.1 + k) * 3.3 + k * 0.7;
                table->outerQuarterHours.append(i * QuarterHourMs, value);
                table->innerQuarterHours.append(i * QuarterHourMs, value / 3);
                table->remainderQuarterHours.append(i * QuarterHourMs, value / 7);
                table->totalQuarterHours.append(i * QuarterHourMs, value * 1.1);
                // One daily row per point, spaced 86400000 ms (24 h) apart.
                table->dailyTotals.append(i * 86400000.0, value, value / 3, value / 7, value * 1.1);
            }
            groups[g].tables.append(table);
        }
        groups[g].calculateDisplayTables();
    }
    // Pointers to members walk both columns of each of the nine quarter-hour tables with one
    // check.
    for (QVector<double> KlvWuBaseData::*column : {&KlvWuBaseData::times, &KlvWuBaseData::values}) {
        for (KlvWuBaseData KlvWuGroup::*table :
             {&KlvWuGroup::outerPerTree, &KlvWuGroup::innerPerTree, &KlvWuGroup::remainderPerTree,
              &KlvWuGroup::totalPerTree, &KlvWuGroup::outerPerArea, &KlvWuGroup::innerPerArea,
              &KlvWuGroup::remainderPerArea, &KlvWuGroup::totalPerArea, &KlvWuGroup::outerAverageRate}) {
            QCOMPARE((groups[0].*table).size(), n);
            QCOMPARE((groups[1].*table).size(), n + 1);
            // Exact == on the vectors. The extra point only appends row n+1 and changes none of
            // the first n.
            QVERIFY((groups[0].*table.*column) == (groups[1].*table.*column).mid(0, n));
        }
    }
    for (QVector<double> KlvWuDailyTable::*column : {&KlvWuDailyTable::time, &KlvWuDailyTable::total,
                                                     &KlvWuDailyTable::outer, &KlvWuDailyTable::inner,
                                                     &KlvWuDailyTable::remainder}) {
        for (KlvWuDailyTable KlvWuGroup::*table : {&KlvWuGroup::dailyPerTree, &KlvWuGroup::dailyPerArea}) {
            QCOMPARE((groups[0].*table).size(), n);
            // The daily tables must also agree on their first n rows for every column.
            QVERIFY((groups[0].*table.*column) == (groups[1].*table.*column).mid(0, n));
        }
    }
}

void tst_KlvWuCompute::groupWithoutOverlap()
{
    KlvWuClass controller(nullptr, nullptr);
    KlvWuTable* a = quarterTable(&controller, "SFM1A001", "oak");
    KlvWuTable* b = quarterTable(&controller, "SFM1A002", "oak");
    // a has labels at quarters 1 and 2, and b only at quarter 5, so the instruments never share a
    // time.
    fillQuarterHours(a, series({{1 * QuarterHourMs, 2}, {2 * QuarterHourMs, 2}}));
    fillQuarterHours(b, series({{5 * QuarterHourMs, 4}}));
    a->dailyTotals.append(local("2024-06-01 12:00"), 4, 4, 0, 0);
    b->dailyTotals.append(local("2024-06-03 12:00"), 8, 8, 0, 0);
    KlvWuGroup group("Block", &controller);
    group.tables = {a, b};
    group.calculateDisplayTables();
    // Rows exist only where an instrument has data. An instrument without a row is left out of the
    // mean rather than counted as zero: 2 rather than (2+0)/2.
    QCOMPARE(group.totalPerTree.values, (QVector<double>{2, 2, 4}));
    QCOMPARE(group.dailyPerTree.total, (QVector<double>{4, 8}));
    // 12 is 4 + 8, the two daily totals that fall on different days.
    QCOMPARE(group.dailyPerTree.scaledTotal, 12.0);
    delete a;
    delete b;
}

void tst_KlvWuCompute::speciesWithoutRecordCountsAsZero()
{
    KlvWuClass controller(nullptr, nullptr);
    controller.getSpecies() = {{"Oak", "100", "oak"}};
    KlvWuTable* a = quarterTable(&controller, "SFM1A001", "oak");
    KlvWuTable* b = quarterTable(&controller, "SFM1A002", "oak");
    // The key no longer matches any species, so this table's area factor is zero. Per area the
    // result is 2×100 + 4×0 = 200, the different-species sum.
    b->factors.speciesKey = "gone";
    fillQuarterHours(a, series({{QuarterHourMs, 2}}));
    fillQuarterHours(b, series({{QuarterHourMs, 4}}));
    KlvWuGroup group("Block", &controller);
    group.tables = {a, b};
    group.calculateDisplayTables();
    QCOMPARE(group.totalPerArea.values, (QVector<double>{200.0}));
    delete a;
    delete b;
}

void tst_KlvWuCompute::singleInstrumentStartsAtFirstVolume()
{
    KlvWuClass controller(nullptr, nullptr);
    KlvWuTable* table = quarterTable(&controller, "SFM1A001", "");
    fillQuarterHours(table, series({{local("2024-06-01 10:15"), 1}, {local("2024-06-01 10:30"), 2}}));
    table->innerQuarterHours = series({{local("2024-06-01 10:15"), 5}});
    table->dailyTotals.append(local("2024-06-01 12:00"), 3, 3, 0, 0);
    // Scales the daily total by 100, so the per-tree scaled total becomes 3 × 100 = 300.
    table->dailyTotals.scaleTotal(100);
    KlvWuGroup group(table->displayName(), &controller);
    group.tables = {table};
    group.calculateDisplayTables();
    QCOMPARE(localText(group.totalPerTree.times.first()), QString("2024-06-01 10:15"));
    QCOMPARE(group.totalPerTree.values.mid(0, 2), (QVector<double>{1, 2}));
    // Slots up to the noon of the daily row, empty after the last volume.
    QCOMPARE(localText(group.totalPerTree.times.last()), QString("2024-06-01 12:00"));
    // Eight slots from 10:15 to 12:00. After the last volume at 10:30 they run on to the noon of
    // the daily row.
    QCOMPARE(group.totalPerTree.size(), 8);
    // At 10:30 the inner ring has no value, so it shows 0 there.
    QCOMPARE(group.innerPerTree.values.mid(0, 2), (QVector<double>{5, 0}));
    QCOMPARE(group.dailyPerTree.total, (QVector<double>{3}));
    QCOMPARE(group.dailyPerTree.scaledTotal, 300.0);
    // An empty species key gives no area factor, so the per-area scaled total is 0.
    QCOMPARE(group.dailyPerArea.scaledTotal, 0.0);
    QVERIFY(group.outerAverageRate.isEmpty());
    delete table;
}

void tst_KlvWuCompute::singleInstrumentWithEarlierNoon()
{
    // A record that starts at 14:00: the daily row's noon comes first, so the
    // quarter-hour table starts there with zeros up to the first volume.
    KlvWuClass controller(nullptr, nullptr);
    KlvWuTable* table = quarterTable(&controller, "SFM1A001", "");
    KlvWuBaseData volumes;
    for (double t = local("2024-06-01 14:15"); t <= local("2024-06-01 15:00"); t += QuarterHourMs)
        volumes.append(t, 1);
    fillQuarterHours(table, volumes);
    table->dailyTotals.append(local("2024-06-01 12:00"), 4, 4, 0, 0);
    KlvWuGroup group(table->displayName(), &controller);
    group.tables = {table};
    group.calculateDisplayTables();
    const KlvWuBaseData& total = group.totalPerTree;
    QCOMPARE(localText(total.times.first()), QString("2024-06-01 12:00"));
    // Slots run from 12:00 to 15:00, which is 13. The 9 from 12:00 to 14:00 are zero, and 14:15 to
    // 15:00 hold 1.
    QCOMPARE(total.size(), 13);
    for (int i = 0; i < total.size(); ++i) {
        QCOMPARE(total.times[i], local("2024-06-01 12:00") + i * QuarterHourMs);
        QCOMPARE(total.values[i], i < 9 ? 0.0 : 1.0);
    }
    delete table;
}

void tst_KlvWuCompute::dailyGridAcrossSummerTime()
{
    KlvWuClass controller(nullptr, nullptr);
    KlvWuTable* table = quarterTable(&controller, "SFM1A001", "");
    for (const char* day : {"2024-03-29 12:00", "2024-03-30 12:00", "2024-03-31 12:00", "2024-04-01 12:00"})
        table->dailyTotals.append(local(day), 1, 1, 0, 0);
    // Volumes span 29 March to 1 April, across the spring change on the 31st.
    fillQuarterHours(table, series({{local("2024-03-29 10:15"), 1}, {local("2024-04-01 13:00"), 1}}));
    KlvWuGroup group(table->displayName(), &controller);
    group.tables = {table};
    group.calculateDisplayTables();
    QCOMPARE(group.dailyPerTree.total, (QVector<double>{1, 1, 1, 1}));
    // The group's daily rows keep the table's own noon times. Stepping a fixed 24 h from the
    // 29th's noon would land at 13:00 local on the 31st.
    QCOMPARE(group.dailyPerTree.time, table->dailyTotals.time);
    delete table;
}

void tst_KlvWuCompute::alignToGridStaysInOrder()
{
    // Points off the grid by less than half a step keep their own time; a
    // second point within one slot's reach is not put ahead of later slots.
    const KlvWuBaseData source = series({{0, 1}, {100000, 5}, {910000, 2}, {1800000, 3}});
    KlvWuBaseData out;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // With a 15-minute step the grid is 0, 900000, 1800000 and 2700000 ms. With the last argument
    // 2, each output value is twice its source: 1, 2, 3 become 2, 4, 6, and the empty slot at
    // 2700000 gets 0. The point at 100000 ms does not appear in the output.
    alignToGrid(source, &out, start, start.addSecs(2700), 15, 2);
    QCOMPARE(out.times, (QVector<double>{0, 910000, 1800000, 2700000}));
    QCOMPARE(out.values, (QVector<double>{2, 4, 6, 0}));
    // A start after the end gives an empty output, and the previous content is cleared.
    alignToGrid(source, &out, start.addSecs(60), start, 15, 1);
    QCOMPARE(out.size(), 0);
}

void tst_KlvWuCompute::oneInstrumentHasNoOuterAverage()
{
    KlvWuClass controller(nullptr, nullptr);
    KlvWuTable* table = quarterTable(&controller, "SFM1A001", "");
    fillQuarterHours(table, series({{QuarterHourMs, 1}}));
    KlvWuGroup group(table->displayName(), &controller);
    group.tables = {table};
    group.calculateDisplayTables();
    // A group of one instrument has no outer average rate.
    QVERIFY(group.outerAverageRate.isEmpty());
    // A group that lost its instruments keeps what it showed.
    group.tables.clear();
    group.calculateDisplayTables();
    QCOMPARE(group.totalPerTree.values, (QVector<double>{1}));
    delete table;
}

void tst_KlvWuCompute::visibleRange()
{
    KlvWuGroup group("G", nullptr);
    group.totalPerTree = series({{10, 0}, {20, 0}, {30, 0}});
    // The window from 15 to 30 over times 10, 20, 30 gives indices 1 and 2.
    group.setVisibleRange(15, 30);
    QCOMPARE(group.startIndex, 1);
    QCOMPARE(group.endIndex, 2);
    // A range holding no point falls back to the whole table, 0 to its size 3.
    group.setVisibleRange(99, 99);
    QCOMPARE(group.startIndex, 0);
    QCOMPARE(group.endIndex, 3);
}

void tst_KlvWuCompute::workerWithoutUnit()
{
    QThread thread;
    // The cast selects the constructor that takes a table. The thread is never started, so
    // calculate runs here.
    KlvWuProcess process(static_cast<KlvWuTable*>(nullptr), &thread);
    QSignalSpy spy(&process, &KlvWuProcess::finished);
    process.calculate();
    // Without a table, calculate still emits finished exactly once, synchronously, and passes the
    // process itself.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<KlvWuProcess*>(), &process);
}

void tst_KlvWuCompute::workerWithoutCalculationNeeded()
{
    KlvWuTable table("T", "", "SFM1A001", 1, nullptr, nullptr, nullptr);
    // The table has a series and one total row, but needsCalculation is not set.
    table.addOuterSeries();
    table.totalQuarterHours.append(1, 1);
    auto* thread = new QThread;
    auto* process = new KlvWuProcess(&table, thread);
    process->moveToThread(thread);
    // calculate runs in the worker thread once it starts, and finished reaches the spy across
    // threads.
    connect(thread, &QThread::started, process, &KlvWuProcess::calculate);
    QSignalSpy spy(process, &KlvWuProcess::finished);
    thread->start();
    // spy.wait runs the event loop for up to 10 s until finished arrives.
    QVERIFY(spy.wait(10000));
    // The thread is stopped and joined before it is deleted; deleting a running QThread is an
    // error.
    thread->quit();
    thread->wait();
    delete thread;
    delete process;
    // The worker left the total row alone because no calculation was needed.
    QCOMPARE(table.totalQuarterHours.size(), 1);
    table.needsCalculation = true;
    table.calculate();
    // With needsCalculation set, calculate recomputes the totals from the absent data and the old
    // row is gone.
    QCOMPARE(table.totalQuarterHours.size(), 0);
}

// Local days are checked in a zone with daylight saving, whatever the zone
// of the machine or of the runner that starts the test.
int main(int argc, char** argv)
{
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library read the new TZ. Both happen before QCoreApplication and before
    // any time conversion in the tests.
    tzset();
    QCoreApplication app(argc, argv);
    tst_KlvWuCompute test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_klvwucompute.moc"

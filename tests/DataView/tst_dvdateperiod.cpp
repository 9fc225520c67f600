// The period ranges and steps of the data viewer, on fixed days.
#include "DataView/dvdateperiod.h"

#include <QtTest>

namespace {
// Parses a local date and time in the fixed test format. A text in another format gives an invalid
// QDateTime.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

class tst_DvDatePeriod : public QObject
{
    Q_OBJECT
private slots:
    void periodTexts();
    void ranges_data();
    void ranges();
    void unsizedPeriodsComputeNothing();
    void steps_data();
    void steps();
    void overlapWithTheData_data();
    void overlapWithTheData();
};

// Period names match without regard to case ("FORTNIGHT"), and text that names no period, like the
// dashed separator, gives PeriodNone.
void tst_DvDatePeriod::periodTexts()
{
    QCOMPARE(DV::periodFromText("Day"), int(DV::PeriodDay));
    QCOMPARE(DV::periodFromText("365 days"), int(DV::PeriodYearOfDays));
    QCOMPARE(DV::periodFromText("FORTNIGHT"), int(DV::PeriodFortnight));
    QCOMPARE(DV::periodFromText("All time"), int(DV::PeriodAllTime));
    QCOMPARE(DV::periodFromText("Headers"), int(DV::PeriodHeaders));
    QCOMPARE(DV::periodFromText("--------------"), int(DV::PeriodNone));
}

// Each row gives a period, a day taken as today, the expected range and the overlay. Every range
// ends at 23:59:59 of its last day. The overlay is the period just before the range.
void tst_DvDatePeriod::ranges_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QDateTime>("overlayFrom");
    QTest::addColumn<QDateTime>("overlayTo");
    // 10 March 2024 is a Sunday.
    const QDate sunday(2024, 3, 10);
    QTest::newRow("day") << int(DV::PeriodDay) << sunday << at("2024-03-10 00:00:00") << at("2024-03-10 23:59:59")
                         << at("2024-03-09 00:00:00") << at("2024-03-09 23:59:59");
    QTest::newRow("7 days") << int(DV::PeriodSevenDays) << sunday << at("2024-03-04 00:00:00")
                            << at("2024-03-10 23:59:59") << at("2024-02-26 00:00:00") << at("2024-03-03 23:59:59");
    // With 29 February inside the range, 365 days ending on 10 March 2024 start on 12 March 2023,
    // not on the 11th. The overlay, 12 March 2022 to 11 March 2023, is also 365 days.
    QTest::newRow("365 days over a leap day")
        << int(DV::PeriodYearOfDays) << sunday << at("2023-03-12 00:00:00") << at("2024-03-10 23:59:59")
        << at("2022-03-12 00:00:00") << at("2023-03-11 23:59:59");
    // Weeks run Monday to Sunday. A Sunday is the last day of its week, and a Monday starts a new
    // one.
    QTest::newRow("week on a Sunday") << int(DV::PeriodWeek) << sunday << at("2024-03-04 00:00:00")
                                      << at("2024-03-10 23:59:59") << at("2024-02-26 00:00:00")
                                      << at("2024-03-03 23:59:59");
    QTest::newRow("week on a Monday") << int(DV::PeriodWeek) << QDate(2024, 3, 11) << at("2024-03-11 00:00:00")
                                      << at("2024-03-17 23:59:59") << at("2024-03-04 00:00:00")
                                      << at("2024-03-10 23:59:59");
    // A fortnight ending Sunday 10 March 2024 starts on 26 February: four February days, counting
    // the 29th, plus ten March days make 14.
    QTest::newRow("fortnight on a Sunday") << int(DV::PeriodFortnight) << sunday << at("2024-02-26 00:00:00")
                                           << at("2024-03-10 23:59:59") << at("2024-02-12 00:00:00")
                                           << at("2024-02-25 23:59:59");
    QTest::newRow("month in a leap February") << int(DV::PeriodMonth) << QDate(2024, 2, 14)
                                              << at("2024-02-01 00:00:00") << at("2024-02-29 23:59:59")
                                              << at("2024-01-01 00:00:00") << at("2024-01-31 23:59:59");
    // A calendar month gives its overlay as the whole month before it. From 31 March 2023 that is
    // February, ending on the 28th.
    QTest::newRow("month in March") << int(DV::PeriodMonth) << QDate(2023, 3, 31) << at("2023-03-01 00:00:00")
                                    << at("2023-03-31 23:59:59") << at("2023-02-01 00:00:00")
                                    << at("2023-02-28 23:59:59");
    QTest::newRow("year") << int(DV::PeriodYear) << QDate(2024, 7, 1) << at("2024-01-01 00:00:00")
                          << at("2024-12-31 23:59:59") << at("2023-01-01 00:00:00") << at("2023-12-31 23:59:59");
    // All time starts on 1 January 1999 and ends with today. Its overlay is the same range.
    QTest::newRow("all time") << int(DV::PeriodAllTime) << sunday << at("1999-01-01 00:00:00")
                              << at("2024-03-10 23:59:59") << at("1999-01-01 00:00:00") << at("2024-03-10 23:59:59");
}

void tst_DvDatePeriod::ranges()
{
    QFETCH(int, code);
    QFETCH(QDate, today);
    DV::DateRange range;
    DV::DateRange overlay;
    // periodRange returns true for every sized period, and fills both the range and the overlay.
    QVERIFY(DV::periodRange(code, today, range, overlay));
    QTEST(range.from, "from");
    QTEST(range.to, "to");
    QTEST(overlay.from, "overlayFrom");
    QTEST(overlay.to, "overlayTo");
}

void tst_DvDatePeriod::unsizedPeriodsComputeNothing()
{
    // None, Custom and Headers have no size of their own. periodRange returns false, leaves the
    // given range as it was and leaves the overlay null.
    for (int code : {int(DV::PeriodNone), int(DV::PeriodCustom), int(DV::PeriodHeaders)}) {
        DV::DateRange range{at("2020-01-01 00:00:00"), at("2020-01-02 00:00:00")};
        DV::DateRange overlay;
        QVERIFY(!DV::periodRange(code, QDate(2024, 3, 10), range, overlay));
        QCOMPARE(range.from, at("2020-01-01 00:00:00"));
        QVERIFY(overlay.from.isNull());
    }
}

// stepRange moves a range one period back (-1) or forward (1). Calendar periods snap to whole
// months or years, and "to" always lands on 23:59:59.
void tst_DvDatePeriod::steps_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QDateTime>("newFrom");
    QTest::addColumn<QDateTime>("newTo");
    const QDateTime march1 = at("2023-03-01 00:00:00");
    const QDateTime march31 = at("2023-03-31 23:59:59");
    QTest::newRow("month back into February") << int(DV::PeriodMonth) << march1 << march31 << -1
                                              << at("2023-02-01 00:00:00") << at("2023-02-28 23:59:59");
    QTest::newRow("month back into a leap February")
        << int(DV::PeriodMonth) << at("2024-03-01 00:00:00") << at("2024-03-31 23:59:59") << -1
        << at("2024-02-01 00:00:00") << at("2024-02-29 23:59:59");
    QTest::newRow("month forward into April") << int(DV::PeriodMonth) << march1 << march31 << 1
                                              << at("2023-04-01 00:00:00") << at("2023-04-30 23:59:59");
    QTest::newRow("month forward out of December")
        << int(DV::PeriodMonth) << at("2023-12-01 00:00:00") << at("2023-12-31 23:59:59") << 1
        << at("2024-01-01 00:00:00") << at("2024-01-31 23:59:59");
    QTest::newRow("day forward") << int(DV::PeriodDay) << at("2023-05-05 00:00:00") << at("2023-05-05 23:59:59") << 1
                                 << at("2023-05-06 00:00:00") << at("2023-05-06 23:59:59");
    QTest::newRow("week back") << int(DV::PeriodWeek) << at("2024-03-04 00:00:00") << at("2024-03-10 23:59:59") << -1
                               << at("2024-02-26 00:00:00") << at("2024-03-03 23:59:59");
    // Thirty days forward moves "from" by 30 days and keeps its time: 1 January 06:30 becomes 31
    // January 06:30. "to" is the end of the day 29 days later, 1 March, so the range still spans
    // 30 days.
    QTest::newRow("30 days forward keeps the time of from")
        << int(DV::PeriodThirtyDays) << at("2023-01-01 06:30:00") << at("2023-01-30 12:00:00") << 1
        << at("2023-01-31 06:30:00") << at("2023-03-01 23:59:59");
    QTest::newRow("year back") << int(DV::PeriodYear) << at("2024-01-01 00:00:00") << at("2024-12-31 23:59:59") << -1
                               << at("2023-01-01 00:00:00") << at("2023-12-31 23:59:59");
    // A custom range does not move. Only its "to" is pushed to the end of its own day.
    QTest::newRow("custom keeps its range, to at the end of its day")
        << int(DV::PeriodCustom) << at("2023-01-01 06:30:00") << at("2023-01-09 12:00:00") << 1
        << at("2023-01-01 06:30:00") << at("2023-01-09 23:59:59");
}

void tst_DvDatePeriod::steps()
{
    QFETCH(int, code);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, direction);
    const DV::DateRange stepped = DV::stepRange(code, from, to, direction);
    QTEST(stepped.from, "newFrom");
    QTEST(stepped.to, "newTo");
}

// Each range is tested against data from 15 February to 15 May 2023. A range that meets any part
// of that span, or encloses all of it, overlaps.
void tst_DvDatePeriod::overlapWithTheData_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<bool>("overlaps");
    QTest::newRow("wholly before") << at("2023-01-01 00:00:00") << at("2023-01-31 23:59:59") << false;
    QTest::newRow("wholly after") << at("2023-06-01 00:00:00") << at("2023-06-30 23:59:59") << false;
    QTest::newRow("over the start") << at("2023-02-01 00:00:00") << at("2023-02-28 23:59:59") << true;
    QTest::newRow("over the end") << at("2023-05-01 00:00:00") << at("2023-05-31 23:59:59") << true;
    QTest::newRow("inside") << at("2023-03-01 00:00:00") << at("2023-03-31 23:59:59") << true;
    QTest::newRow("enclosing all the data") << at("2023-01-01 00:00:00") << at("2023-12-31 23:59:59") << true;
}

void tst_DvDatePeriod::overlapWithTheData()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    // The span of the data is the third and fourth arguments.
    QTEST(DV::rangeOverlapsSpan(from, to, at("2023-02-15 00:00:00"), at("2023-05-15 00:00:00")), "overlaps");
}

QTEST_GUILESS_MAIN(tst_DvDatePeriod)
#include "tst_dvdateperiod.moc"

/*
 * Checks how the date scale draw of a Plot picks its tick-label format from the visible x span in
 * days. It also checks the optional day count, measured from a reference date, that goes in front
 * of the label, and a fixed format that overrides both. Each test builds a Plot, sets the
 * day-count mode, shows a span and reads labels straight from the scale draw. Each label is
 * expected inside centre tags, laid out with QwtText::MinimumLayout and centred both ways.
 */
#include "Widgets/cdateplotscaledraw.h"
#include "Widgets/plot.h"

#include <QtTest>
#include <qwt_date.h>
#include <qwt_scale_div.h>

class tst_DatePlotScaleDraw : public QObject
{
    Q_OBJECT

private slots:
    void labelFollowsVisibleSpan_data();
    void labelFollowsVisibleSpan();
    void spanThatIsNotANumberShowsTheYear();
    void fixedFormatOverridesTableAndDayCount();
    void bothAxesFollowTheBottomSpan();

private:
    static void showSpan(Plot& plot, const QDateTime& start, double spanDays);
};

namespace {
constexpr double millisecondsPerDay = 86400000.0;

QString centred(const QString& inner)
{
    return QStringLiteral("<center>") + inner + QStringLiteral("</center>");
}
} // namespace

void tst_DatePlotScaleDraw::showSpan(Plot& plot, const QDateTime& start, double spanDays)
{
    const double lower = QwtDate::toDouble(start);
    plot.setXAxisScale(lower, lower + spanDays * millisecondsPerDay);
    plot.updateAxes();
}

void tst_DatePlotScaleDraw::labelFollowsVisibleSpan_data()
{
    QTest::addColumn<double>("spanDays");
    QTest::addColumn<bool>("dayCount");
    QTest::addColumn<QString>("format");

    // Each threshold is inclusive at its top. A span of exactly 1.2 days still shows the time,
    // while 1.2001 days drops to weekday and date; the same holds at 7, 190 and 1098 days.
    QTest::newRow("half a day") << 0.5 << false << "ddd hh:mm:ss<br>dd/MM/yyyy";
    QTest::newRow("exactly 1.2 days") << 1.2 << false << "ddd hh:mm:ss<br>dd/MM/yyyy";
    QTest::newRow("1.2001 days") << 1.2001 << false << "ddd dd/MM/yyyy";
    QTest::newRow("7 days") << 7.0 << false << "ddd dd/MM/yyyy";
    QTest::newRow("8 days") << 8.0 << false << "dd/MM/yyyy";
    QTest::newRow("190 days") << 190.0 << false << "dd/MM/yyyy";
    QTest::newRow("191 days") << 191.0 << false << "MMM yyyy";
    QTest::newRow("1098 days") << 1098.0 << false << "MMM yyyy";
    QTest::newRow("1099 days") << 1099.0 << false << "yyyy";
    // With a day count the same table applies: 2 days falls in the weekday band and 400 days in
    // the month band.
    QTest::newRow("day count, 2 days") << 2.0 << true << "ddd dd/MM/yyyy";
    QTest::newRow("day count, 400 days") << 400.0 << true << "MMM yyyy";
}

void tst_DatePlotScaleDraw::labelFollowsVisibleSpan()
{
    QFETCH(double, spanDays);
    QFETCH(bool, dayCount);
    QFETCH(QString, format);

    Plot plot(nullptr, true, false, true);
    const QDateTime reference(QDate(2021, 3, 1), QTime(0, 0));
    // Day-count mode is set before the span is shown, so the labels read afterwards already carry
    // the day line.
    plot.setDayCountAxis(dayCount, reference);
    showSpan(plot, QDateTime(QDate(2021, 2, 27), QTime(6, 0)), spanDays);
    // Guards the span arithmetic, so a format mismatch below cannot come from a wrong axis range.
    QCOMPARE(plot.xAxisUpperBound() - plot.xAxisLowerBound(), spanDays * millisecondsPerDay);

    // Ticks before the reference, on a whole day after it, and late on that day. The last still
    // counts as day 2 because QDateTime::daysTo counts calendar dates.
    for (const QDateTime& tick : {QDateTime(QDate(2021, 2, 28), QTime(0, 0)),
                                  QDateTime(QDate(2021, 3, 3), QTime(0, 0)),
                                  QDateTime(QDate(2021, 3, 3), QTime(23, 59, 30))}) {
        const QwtText label = plot.xBottomScaleDraw()->label(QwtDate::toDouble(tick));
        const QString dayLine = dayCount ? QStringLiteral("Day %1<br>").arg(reference.daysTo(tick)) : QString();
        QCOMPARE(label.text(), centred(dayLine + tick.toString(format)));
        QVERIFY(label.testLayoutAttribute(QwtText::MinimumLayout));
        QCOMPARE(label.renderFlags(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    }
    if (dayCount) {
        const auto text = [&plot](const QDateTime& tick) {
            return plot.xBottomScaleDraw()->label(QwtDate::toDouble(tick)).text();
        };
        // Worked values: 3 March is two days after the 1 March reference, and 28 February 2021 is
        // one day before it, which gives a negative count.
        QVERIFY(text(QDateTime(QDate(2021, 3, 3), QTime(0, 0))).startsWith(QStringLiteral("<center>Day 2<br>")));
        QVERIFY(text(QDateTime(QDate(2021, 2, 28), QTime(0, 0))).startsWith(QStringLiteral("<center>Day -1<br>")));
    }
}

void tst_DatePlotScaleDraw::spanThatIsNotANumberShowsTheYear()
{
    // A NaN span falls through every threshold to the widest format, year only.
    QCOMPARE(cDatePlotScaleDraw::formatForSpan(qQNaN()), QStringLiteral("yyyy"));
}

void tst_DatePlotScaleDraw::fixedFormatOverridesTableAndDayCount()
{
    Plot plot(nullptr, false, false, true);
    plot.setDayCountAxis(true, QDateTime(QDate(2021, 3, 1), QTime(0, 0)));
    showSpan(plot, QDateTime(QDate(2021, 3, 1), QTime(0, 0)), 3.0);
    // A fixed format replaces the table, the day line and the centre tags, so the label is the
    // bare formatted time.
    plot.xBottomScaleDraw()->setDateFormat(QStringLiteral("hh:mm"));

    const QDateTime tick(QDate(2021, 3, 2), QTime(13, 45));
    const QwtText label = plot.xBottomScaleDraw()->label(QwtDate::toDouble(tick));
    QCOMPARE(label.text(), QStringLiteral("13:45"));

    // An empty format switches back to the table. The 3-day span picks the weekday format, and 2
    // March is Day 1 from the 1 March reference.
    plot.xBottomScaleDraw()->setDateFormat(QString());
    QCOMPARE(plot.xBottomScaleDraw()->label(QwtDate::toDouble(tick)).text(),
             centred(QStringLiteral("Day 1<br>") + tick.toString(QStringLiteral("ddd dd/MM/yyyy"))));
}

void tst_DatePlotScaleDraw::bothAxesFollowTheBottomSpan()
{
    Plot plot(nullptr, false, false, true);
    const QDateTime start(QDate(2021, 5, 1), QTime(0, 0));
    showSpan(plot, start, 0.5);
    // The top axis spans five years, which on its own would give a year-only label.
    plot.setXTopAxisScale(QwtDate::toDouble(start), QwtDate::toDouble(start.addYears(5)));
    plot.updateAxes();

    auto* topDraw = dynamic_cast<const cDatePlotScaleDraw*>(plot.axisScaleDraw(QwtPlot::xTop));
    QVERIFY(topDraw);
    const QDateTime tick = start.addSecs(3600);
    // The top axis label uses the half-day format that belongs to the bottom span instead.
    QCOMPARE(topDraw->label(QwtDate::toDouble(tick)).text(),
             centred(tick.toString(QStringLiteral("ddd hh:mm:ss<br>dd/MM/yyyy"))));
}

QTEST_MAIN(tst_DatePlotScaleDraw)
#include "tst_dateplotscaledraw.moc"

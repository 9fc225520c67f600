// The straight-line fit, its coefficient of determination and the range of
// a series, as the calibration dialogs and the psychrometer use them.

#include "Helper/fit.h"

#include <QtTest>

#include <cmath>
#include <limits>

class tst_Fit : public QObject
{
    Q_OBJECT

private slots:
    void fitsALine_data();
    void fitsALine();
    void degenerateFitIsNotFinite_data();
    void degenerateFitIsNotFinite();
    void fitUsesTheFirstXCountPairs();
    void rSquaredOfSizesThatDiffer();
    void minMax();
};

void tst_Fit::fitsALine_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("intercept");
    QTest::addColumn<double>("rSquared");
    QTest::newRow("exact line") << QVector<double>{1, 2, 3} << QVector<double>{3, 5, 7} << 2.0 << 1.0 << 1.0;
    // Two points always fit exactly: the slope is (-15 - 5) / 10 = -2, and the intercept is 5, the
    // y where x is 0.
    QTest::newRow("falling line") << QVector<double>{0, 10} << QVector<double>{5, -15} << -2.0 << 5.0 << 1.0;
    // Sx 6, Sy 9, Sxx 14, Sxy 18, Syy 25: slope 0.9, intercept 0.9,
    // r = 18 / sqrt(20 * 19).
    QTest::newRow("scattered") << QVector<double>{0, 1, 2, 3} << QVector<double>{1, 2, 2, 4} << 0.9 << 0.9
                               << 324.0 / 380.0;
}

void tst_Fit::fitsALine()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(double, slope);
    QFETCH(double, intercept);
    QFETCH(double, rSquared);
    double fittedSlope = 0;
    double fittedIntercept = 0;
    linearLeastSquaresFit(&x, &y, &fittedSlope, &fittedIntercept);
    QVERIFY(qFuzzyCompare(fittedSlope, slope));
    // qFuzzyCompare cannot compare against zero, so both intercepts are shifted by 1 before the
    // comparison.
    QVERIFY(qFuzzyCompare(1.0 + fittedIntercept, 1.0 + intercept));
    QVERIFY(qFuzzyCompare(calculateRSquared(x, y), rSquared));
}

void tst_Fit::degenerateFitIsNotFinite_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::newRow("no pairs") << QVector<double>{} << QVector<double>{};
    QTest::newRow("one pair") << QVector<double>{2} << QVector<double>{4};
    // All three rows leave x without any spread, so no line can be chosen; the test requires only
    // non-finite results, not a particular value.
    QTest::newRow("all x equal") << QVector<double>{2, 2, 2} << QVector<double>{1, 5, 3};
}

void tst_Fit::degenerateFitIsNotFinite()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    double slope = 0;
    double intercept = 0;
    linearLeastSquaresFit(&x, &y, &slope, &intercept);
    QVERIFY(!std::isfinite(slope));
    QVERIFY(!std::isfinite(intercept));
    QVERIFY(!std::isfinite(calculateRSquared(x, y)));
}

void tst_Fit::fitUsesTheFirstXCountPairs()
{
    const QVector<double> x{1, 2, 3};
    // The pair count follows x: the fourth y, 100, lies far off the line and would change the
    // slope if it were read.
    const QVector<double> y{3, 5, 7, 100};
    double slope = 0;
    double intercept = 0;
    linearLeastSquaresFit(&x, &y, &slope, &intercept);
    QCOMPARE(slope, 2.0);
    QCOMPARE(intercept, 1.0);

    // A y series shorter than x is never read past its end.
    const QVector<double> shortY{3, 5};
    linearLeastSquaresFit(&x, &shortY, &slope, &intercept);
    // Only the pairs (1, 3) and (2, 5) exist, and both lie on y = 2x + 1, so slope and intercept
    // stay the same.
    QCOMPARE(slope, 2.0);
    QCOMPARE(intercept, 1.0);
}

void tst_Fit::rSquaredOfSizesThatDiffer()
{
    // Sizes that differ give std::numeric_limits<double>::min(), the smallest positive normal
    // double, compared exactly; that is neither zero nor lowest().
    QCOMPARE(calculateRSquared({1, 2, 3}, {1, 2}), std::numeric_limits<double>::min());
}

void tst_Fit::minMax()
{
    double maximum = 0;
    double minimum = 0;
    // 10 occurs twice and is the minimum; the repeat must not disturb either bound.
    getMinMax({10, 20, 12.5, 10}, &maximum, &minimum);
    QCOMPARE(maximum, 20.0);
    QCOMPARE(minimum, 10.0);
    // A single value is both the maximum and the minimum.
    getMinMax({-3}, &maximum, &minimum);
    QCOMPARE(maximum, -3.0);
    QCOMPARE(minimum, -3.0);
}

QTEST_GUILESS_MAIN(tst_Fit)
#include "tst_fit.moc"

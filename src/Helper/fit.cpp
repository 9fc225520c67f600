/*
 * Least-squares line fitting and r squared over paired double values, both built on one pass of
 * running sums through sumPairs; getMinMax only forwards to GetMinMaxFromVector.
 */
#include "fit.h"

#include "utility.h"

#include <cmath>
#include <limits>

namespace {
// Running totals of the count, Σx, Σy, Σx², Σy² and Σxy; n is a double so the products with it
// stay in floating point.
struct PairSums
{
    double n = 0;
    double x = 0;
    double y = 0;
    double xx = 0;
    double yy = 0;
    double xy = 0;
};

PairSums sumPairs(const QVector<double>& x, const QVector<double>& y, int count)
{
    PairSums sums;
    sums.n = count;
    for (int i = 0; i < count; ++i) {
        const double xi = x.at(i);
        const double yi = y.at(i);
        sums.x += xi;
        sums.y += yi;
        sums.xx += xi * xi;
        sums.yy += yi * yi;
        sums.xy += xi * yi;
    }
    return sums;
}
} // namespace

void linearLeastSquaresFit(const QVector<double>* x, const QVector<double>* y, double* slope, double* intercept)
{
    // A null vector gives a count of 0, so every sum is 0 and both results come out as 0/0, not a
    // number.
    const int count = (x && y) ? qMin(x->size(), y->size()) : 0;
    const PairSums s = sumPairs(x ? *x : QVector<double>(), y ? *y : QVector<double>(), count);
    // Closed-form slope (n·Σxy − Σx·Σy)/(n·Σxx − (Σx)²); for pairs (0,1), (1,3), (2,5) it is (3·13
    // − 3·9)/(3·5 − 9) = 2, and the intercept is (9 − 2·3)/3 = 1.
    const double fitSlope = (s.n * s.xy - s.x * s.y) / (s.n * s.xx - s.x * s.x);
    const double fitIntercept = (s.y - fitSlope * s.x) / s.n;
    if (slope)
        *slope = fitSlope;
    if (intercept)
        *intercept = fitIntercept;
}

double calculateRSquared(const QVector<double>& x, const QVector<double>& y)
{
    if (x.size() != y.size())
        return std::numeric_limits<double>::min();
    const PairSums s = sumPairs(x, y, x.size());
    // Pearson's r from the same sums, squared so the sign of the slope drops out.
    const double r = (s.n * s.xy - s.x * s.y) / std::sqrt((s.n * s.xx - s.x * s.x) * (s.n * s.yy - s.y * s.y));
    return r * r;
}

void getMinMax(const QVector<double>& values, double* maximum, double* minimum)
{
    GetMinMaxFromVector(values, maximum, minimum);
}

#ifndef TEV_HELPER_FIT_H
#define TEV_HELPER_FIT_H

#include <QVector>

// Straight-line fits over pairs of values, in double precision. None of them
// reports a failure: degenerate input (fewer than two distinct x values, all
// y values equal) gives results that are not finite numbers, which callers
// check with std::isfinite before they use them.

// Least-squares line y = slope * x + intercept over the first x->size() pairs
// (y must hold at least as many values).
void linearLeastSquaresFit(const QVector<double>* x, const QVector<double>* y, double* slope, double* intercept);

// The coefficient of determination r squared of the pairs; the smallest
// positive normal double when the two sizes differ.
double calculateRSquared(const QVector<double>& x, const QVector<double>& y);

// The largest and the smallest value; callers pass at least one value.
void getMinMax(const QVector<double>& values, double* maximum, double* minimum);

#endif

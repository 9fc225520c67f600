#ifndef TEV_BENCH_BENCHSUPPORT_H
#define TEV_BENCH_BENCHSUPPORT_H

#include <QVector>

namespace benchsupport {
// Benchmarks that draw use the offscreen platform unless QT_QPA_PLATFORM
// names another; call before the application object is made.
void preferOffscreenPlatform();
// The repetitions named by the first argument, at least one; the default
// without it.
int repetitionsArgument(int argc, char** argv, int defaultCount);
double median(QVector<double> values);
} // namespace benchsupport

#endif

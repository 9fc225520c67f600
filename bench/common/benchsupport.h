#ifndef TEV_BENCH_BENCHSUPPORT_H
#define TEV_BENCH_BENCHSUPPORT_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QVector>
#include <functional>

namespace benchsupport {
// Benchmarks that draw use the offscreen platform unless QT_QPA_PLATFORM
// names another; call before the application object is made.
void preferOffscreenPlatform();
// The repetitions named by the first argument, at least one; the default
// without it.
int repetitionsArgument(int argc, char** argv, int defaultCount);
double median(QVector<double> values);
// "median x (min y, max z, n runs)" with the given unit and decimals, for
// printing.
QByteArray spread(const QVector<double>& values, const char* unit, int decimals = 1);
// The system's load average over the last minute; -1 when unknown.
double loadAverage();

// Runs the event loop until done() holds; false when limitMs passed first.
bool waitUntil(const std::function<bool()>& done, int limitMs);
// The same, but sleeping between events as the program's own event loop
// does, so that the wait takes no core from the work being timed; done() is
// checked after every batch of events and at least every 10 ms.
bool waitSleeping(const std::function<bool()>& done, int limitMs);

// Counts the paints of the watched widgets (the plots' canvases), so that a
// frame counts as complete once every one of them has drawn.
class PaintCounter : public QObject
{
public:
    void watch(const QList<QObject*>& canvases);
    void reset();
    bool allPainted() const;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QHash<QObject*, bool> painted;
};
} // namespace benchsupport

#endif

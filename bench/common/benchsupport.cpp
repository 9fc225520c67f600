/*
 * Helpers shared by the benchmarks: environment setup done before the application object exists,
 * reading the repetition count, summary figures over repeated timings, and waits that run the Qt
 * event loop until a condition holds. PaintCounter is an event filter that marks each watched
 * object once a paint event reaches it; call watch first, reset before each frame, then poll
 * allPainted, usually from one of the waits.
 */
#include "benchsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace benchsupport {

void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int repetitionsArgument(int argc, char** argv, int defaultCount)
{
    // atoi gives 0 for text that is not a number, so "abc", "0" or "-3" all give one repetition.
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultCount;
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // The vector is a copy, so the sort leaves the caller's order alone; with an even count this
    // takes the upper middle value, so {1, 2, 3, 4} gives 3, not 2.5.
    return values.at(values.size() / 2);
}

QByteArray spread(const QVector<double>& values, const char* unit, int decimals)
{
    if (values.isEmpty())
        return QByteArray("no runs");
    const auto range = std::minmax_element(values.cbegin(), values.cend());
    return QByteArray::number(median(values), 'f', decimals) + ' ' + unit + " (min "
        + QByteArray::number(*range.first, 'f', decimals) + ", max " + QByteArray::number(*range.second, 'f', decimals)
        + ", " + QByteArray::number(values.size()) + " runs)";
}

double loadAverage()
{
    double load = 0;
    // getloadavg returns how many samples it filled, so any result other than 1, such as -1 on
    // failure, gives -1.
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        // Each pass handles events for at most 5 ms and returns, so the loop polls done() without
        // sleeping and keeps a core busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool waitSleeping(const std::function<bool()>& done, int limitMs)
{
    constexpr int wakeMs = 10;
    QTimer wake;
    // The repeating timer wakes WaitForMoreEvents at least every 10 ms even when nothing else
    // arrives; without it the loop could block past limitMs.
    wake.start(wakeMs);
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PaintCounter::watch(const QList<QObject*>& canvases)
{
    // Objects from an earlier watch keep this filter installed, but their paints are ignored
    // because they are no longer keys.
    painted.clear();
    for (QObject* canvas : canvases) {
        canvas->installEventFilter(this);
        painted.insert(canvas, false);
    }
}

void PaintCounter::reset()
{
    for (auto it = painted.begin(); it != painted.end(); ++it)
        it.value() = false;
}

bool PaintCounter::allPainted() const
{
    // With nothing watched this is never true, so a wait on it runs to its limit.
    return !painted.isEmpty() && std::all_of(painted.cbegin(), painted.cend(), [](bool done) { return done; });
}

bool PaintCounter::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Paint && painted.contains(object))
        painted[object] = true;
    // Returning false lets every event through; the filter only observes.
    return false;
}

} // namespace benchsupport

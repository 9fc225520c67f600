/*
 * Checks the condition between batches of events, each wait capped at 50 ms, and once more after
 * the time runs out.
 */
#include "simeventloop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace tevsim {
bool runEventsUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}
} // namespace tevsim

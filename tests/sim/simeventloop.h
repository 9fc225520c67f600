#ifndef TEV_TESTS_SIM_SIMEVENTLOOP_H
#define TEV_TESTS_SIM_SIMEVENTLOOP_H

#include <functional>

namespace tevsim {
// Turns the calling thread's event loop until the condition holds or the time
// is up; returns whether it holds. For programs that drive simulated devices
// without QtTest's waiting macros.
bool runEventsUntil(const std::function<bool()>& done, int limitMs);
} // namespace tevsim

#endif

/*
 * Gathers the failed checks and one judged goal and turns them into the exit status: any failed
 * check gives 1 before the goal is looked at, no judge call gives 1, otherwise 0 or 2 by the goal.
 */
#include "benchverdict.h"

#include <cstdio>

namespace benchsupport {

bool Verdict::check(bool held, const QByteArray& what)
{
    if (!held) {
        m_failed.append(what);
        std::printf("CHECK FAILED: %s\n", what.constData());
        std::fflush(stdout);
    }
    return held;
}

void Verdict::judge(bool met, const QByteArray& figureAndGoal)
{
    // A later call replaces the earlier figure, so only the last goal judged counts.
    m_judged = true;
    m_met = met;
    m_figure = figureAndGoal;
}

int Verdict::finish() const
{
    if (!m_failed.isEmpty()) {
        std::printf("no verdict: %d check(s) of the work failed, the first: %s\n", int(m_failed.size()),
                    m_failed.first().constData());
        return 1;
    }
    if (!m_judged) {
        std::printf("no verdict: nothing was judged\n");
        return 1;
    }
    std::printf("verdict: goal %s (%s)\n", m_met ? "met" : "MISSED", m_figure.constData());
    return m_met ? 0 : 2;
}

} // namespace benchsupport

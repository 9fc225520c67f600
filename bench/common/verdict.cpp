/*
 * Collects a benchmark's outcome: check records failed work checks, judge counts goals and keeps
 * the missed ones, and finish turns them into one printed line and an exit status.
 */
#include "verdict.h"

#include <cstdio>
#include <cstdlib>

namespace benchsupport {

bool Verdict::check(bool held, const QByteArray& what)
{
    // A failure is printed and flushed at once, so it shows before any later output.
    if (!held) {
        failedChecks.append(what);
        std::printf("CHECK FAILED: %s\n", what.constData());
        std::fflush(stdout);
    }
    return held;
}

const char* Verdict::judge(const QByteArray& goal, bool met)
{
    ++judged;
    if (!met)
        missed.append(goal);
    return met ? "met" : "MISSED";
}

int Verdict::finish() const
{
    // A failed check outranks missed goals: any failed check gives exitDifferentWork, whatever
    // judge recorded.
    if (!failedChecks.isEmpty()) {
        std::printf("no verdict: %d check(s) of the work failed, the first: %s\n", int(failedChecks.size()),
                    failedChecks.first().constData());
        std::fflush(stdout);
        return exitDifferentWork;
    }
    if (judged == 0) {
        std::printf("no verdict: nothing was judged\n");
        std::fflush(stdout);
        return exitDifferentWork;
    }
    if (missed.isEmpty()) {
        std::printf("verdict: every goal met (%d of %d)\n", judged, judged);
        std::fflush(stdout);
        return exitGoalsMet;
    }
    // Two missed goals out of three print "verdict: GOAL MISSED (2 of 3): a; b".
    std::printf("verdict: GOAL MISSED (%d of %d):", int(missed.size()), judged);
    for (int i = 0; i < missed.size(); ++i)
        std::printf("%s %s", i ? ";" : "", missed.at(i).constData());
    std::printf("\n");
    std::fflush(stdout);
    return exitGoalMissed;
}

void endForDifferentWork(const QByteArray& what)
{
    std::printf("DIFFERENT WORK: %s; no verdict\n", what.constData());
    std::fflush(stdout);
    std::exit(exitDifferentWork);
}

} // namespace benchsupport

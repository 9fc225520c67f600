#include "verdict.h"

#include <cstdio>
#include <cstdlib>

namespace benchsupport {

const char* Verdict::judge(const QByteArray& goal, bool met)
{
    ++judged;
    if (!met)
        missed.append(goal);
    return met ? "met" : "MISSED";
}

int Verdict::finish() const
{
    if (missed.isEmpty()) {
        std::printf("verdict: every goal met (%d of %d)\n", judged, judged);
        std::fflush(stdout);
        return exitGoalsMet;
    }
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

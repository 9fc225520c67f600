#ifndef TEV_BENCH_VERDICT_H
#define TEV_BENCH_VERDICT_H

#include <QByteArray>
#include <QList>

namespace benchsupport {

// Exit statuses of a benchmark: its goals met, the work it measured was not
// the work claimed (no figure of the run means anything then), a goal missed.
constexpr int exitGoalsMet = 0;
constexpr int exitDifferentWork = 1;
constexpr int exitGoalMissed = 2;

// The end of a benchmark with goals. Its checks that the work measured was
// the work claimed (the same rows, points or records on both sides, or the
// record the simulated device holds) come first: one that fails ends the run
// with exitDifferentWork and no verdict, whatever the times. Otherwise the
// verdict line tells whether every goal was met.
class Verdict
{
public:
    // Records one check; says it at once when it fails. Returns held.
    bool check(bool held, const QByteArray& what);
    // Records the goal and answers "met" or "MISSED" for its line.
    const char* judge(const QByteArray& goal, bool met);
    bool checksHeld() const { return failedChecks.isEmpty(); }
    bool allMet() const { return missed.isEmpty(); }
    // Prints the verdict line (or the checks that failed) and returns the
    // exit status.
    int finish() const;

private:
    QList<QByteArray> failedChecks;
    int judged = 0;
    QList<QByteArray> missed;
};

// Says what differed between the two sides and ends the run with
// exitDifferentWork, before any verdict.
[[noreturn]] void endForDifferentWork(const QByteArray& what);

} // namespace benchsupport

#endif

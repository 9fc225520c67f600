#ifndef TEV_BENCH_VERDICT_H
#define TEV_BENCH_VERDICT_H

#include <QByteArray>
#include <QList>

namespace benchsupport {

// Exit statuses of a benchmark: its goals met, the two sides it compares did
// different work (no figure of the run means anything then), a goal missed.
constexpr int exitGoalsMet = 0;
constexpr int exitDifferentWork = 1;
constexpr int exitGoalMissed = 2;

// The goals of one run, each judged where its figure is printed; finish()
// prints the verdict line and gives the exit status.
class Verdict
{
public:
    // Records the goal and answers "met" or "MISSED" for its line.
    const char* judge(const QByteArray& goal, bool met);
    bool allMet() const { return missed.isEmpty(); }
    int finish() const;

private:
    int judged = 0;
    QList<QByteArray> missed;
};

// Says what differed between the two sides and ends the run with
// exitDifferentWork, before any verdict.
[[noreturn]] void endForDifferentWork(const QByteArray& what);

} // namespace benchsupport

#endif

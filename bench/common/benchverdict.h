#ifndef TEV_BENCH_BENCHVERDICT_H
#define TEV_BENCH_BENCHVERDICT_H

#include <QByteArray>
#include <QList>

namespace benchsupport {

// The end of a benchmark with a goal. Its checks that the work measured was
// the work claimed (the same rows, points or records on both sides, or the
// record the simulated device holds) come first: one that fails ends the
// run with status 1 and no verdict, whatever the times. Otherwise the
// verdict line tells whether the goal was met; a missed goal ends the run
// with status 2.
class Verdict
{
public:
    // Records one check; says it at once when it fails. Returns held.
    bool check(bool held, const QByteArray& what);
    // The figure against its goal, as the verdict line shows it.
    void judge(bool met, const QByteArray& figureAndGoal);
    bool checksHeld() const { return m_failed.isEmpty(); }
    // Prints the verdict line (or the checks that failed) and returns the
    // exit status.
    int finish() const;

private:
    QList<QByteArray> m_failed;
    bool m_judged = false;
    bool m_met = false;
    QByteArray m_figure;
};

} // namespace benchsupport

#endif

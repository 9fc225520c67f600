#ifndef TEV_DATAVIEW_TEVDATA_PARALLELWORK_H
#define TEV_DATAVIEW_TEVDATA_PARALLELWORK_H

#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

namespace parallelwork {

// The threads work is spread on: the given count, or as many as the machine
// has cores when it is 0 or less.
inline int threadCount(int wanted)
{
    return wanted > 0 ? wanted : qMax(1, QThread::idealThreadCount());
}

// Runs work(0) ... work(count - 1) on up to threadCount(threads) threads,
// this one included, each item once, and returns when all have run.
template <class Work>
void runOnThreads(int count, int threads, Work&& work)
{
    std::atomic<int> next{0};
    auto drain = [&]() {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    const int used = qMin(count, threadCount(threads));
    for (int t = 1; t < used; ++t)
        helpers.emplace_back(drain);
    drain();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace parallelwork

#endif

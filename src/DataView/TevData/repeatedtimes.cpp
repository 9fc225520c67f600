#include "repeatedtimes.h"

#include <algorithm>
#include <iterator>

void RepeatedTimes::take(const TevRowStore& rows, int end)
{
    if (end < taken)
        clear();
    const int from = taken;
    bool inOrder = true;
    for (int r = from; r < end; ++r) {
        if (!rows.hasTime(r))
            continue;
        const qint64 time = rows.msecs(r);
        inOrder = inOrder && time > latest;
        latest = qMax(latest, time);
        ++timedRows;
    }
    taken = end;
    if (inOrder) {
        // Each time is later than every one before it: a new one.
        if (keepsTimes) {
            for (int r = from; r < end; ++r) {
                if (rows.hasTime(r))
                    distinct.push_back(rows.msecs(r));
            }
        }
        return;
    }
    // Until now every time was new, so the times of all rows are merged.
    mergeTimes(rows, keepsTimes ? from : 0, end);
    keepsTimes = true;
}

// The distinct times of rows from..end - 1 joined to those kept.
void RepeatedTimes::mergeTimes(const TevRowStore& rows, int from, int end)
{
    std::vector<qint64> added;
    added.reserve(size_t(end - from));
    for (int r = from; r < end; ++r) {
        if (rows.hasTime(r))
            added.push_back(rows.msecs(r));
    }
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    std::vector<qint64> joined;
    joined.reserve(distinct.size() + added.size());
    std::set_union(distinct.begin(), distinct.end(), added.begin(), added.end(), std::back_inserter(joined));
    distinct.swap(joined);
}

void RepeatedTimes::clear()
{
    taken = 0;
    timedRows = 0;
    latest = TevRowStore::InvalidTime;
    keepsTimes = false;
    std::vector<qint64>().swap(distinct);
}

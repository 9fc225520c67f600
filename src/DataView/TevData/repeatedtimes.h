#ifndef TEV_DATAVIEW_TEVDATA_REPEATEDTIMES_H
#define TEV_DATAVIEW_TEVDATA_REPEATEDTIMES_H

#include "tevdatarow.h"

#include <vector>

// Counts the rows that fall on the time of an earlier row (rows without a
// time aside), for rows that are only ever added at the end of a store.
// Rows in time order cost a comparison each; the distinct times are kept,
// sorted, only from the first read whose rows are not.
class RepeatedTimes
{
public:
    // Takes the rows of the store from the first one not taken yet up to
    // end (exclusive). A store that has fewer rows than were taken is
    // counted again from its start.
    void take(const TevRowStore& rows, int end);
    void clear();
    int count() const { return keepsTimes ? timedRows - int(distinct.size()) : 0; }

private:
    void mergeTimes(const TevRowStore& rows, int from, int end);

    int taken = 0;
    int timedRows = 0;
    qint64 latest = TevRowStore::InvalidTime;
    bool keepsTimes = false;
    std::vector<qint64> distinct;
};

#endif

// Stepping the shown date range from the keyboard, past the container's
// period controls.
#include "w_dataview.h"

#include "DataView/dvdateperiod.h"
#include "DataView/w_dataviewcontainer.h"

void w_DataView::reverseDateRange()
{
    stepDateRange(-1);
}

void w_DataView::forwardDateRange()
{
    stepDateRange(1);
}

// The overlay stays where it is; a range that misses the data entirely is
// applied only when it is nearer to the data than the one shown.
void w_DataView::stepDateRange(int direction)
{
    if (filtering)
        return;
    const DV::DateRange stepped = DV::stepRange(periodCode, from, to, direction);
    if (container && container->isStepAllowed(from, to, stepped.from, stepped.to))
        handle_DateFiltered(stepped.from, stepped.to, periodCode, overlayFrom, overlayTo);
}

// Ends the busy state and refreshes the period label; the period code -1
// keeps later steps on this range until a new period is chosen.
void w_DataView::setDateRangeCurrent()
{
    if (filtering)
        return;
    handle_DateFiltered(from, to, -1, overlayFrom, overlayTo);
}

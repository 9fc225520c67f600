/*
 * Keeps the psychrometer channels drawn over water use, their plot series in a TevData set, and
 * their filtered points. addChannel records names, collectSeries makes a heap record per channel,
 * and loadSeries refills each record's points. The records are owned here and freed by
 * deleteSeries, which the destructor also calls.
 */
#include "klvwuoverlay.h"

#include "DataView/TevData/tevdata.h"
#include "klvwucompute.h"

KlvWuTzpOverlay::KlvWuTzpOverlay(TevData* data, KlvWuClass* owner)
    : dataSet(data)
    , controller(owner)
{
}

KlvWuTzpOverlay::~KlvWuTzpOverlay()
{
    deleteSeries();
}

void KlvWuTzpOverlay::addChannel(const QString& name)
{
    channels.append(name);
}

void KlvWuTzpOverlay::collectSeries()
{
    if (!dataSet)
        return;
    for (const QString& name : qAsConst(channels)) {
        cTevPlotData* plot = dataSet->findPlotData(name);
        if (!plot)
            return;
        // A name matching an existing record, ignoring case, only refreshes that record's plot
        // pointer, so no duplicate record is made.
        bool known = false;
        for (KlvWuTzpOverlaySeries* record : qAsConst(series)) {
            if (record->channel.compare(name, Qt::CaseInsensitive) == 0) {
                record->plotData = plot;
                known = true;
            }
        }
        if (!known)
            series.append(new KlvWuTzpOverlaySeries{name, plot, KlvWuBaseData()});
    }
}

void KlvWuTzpOverlay::loadSeries(bool smoothing, int smoothingAmount)
{
    // A local factors object carries only the filter settings: points below -20 or above 0 are
    // dropped before any smoothing.
    KlvWuConfigFactors filter;
    filter.filtMinEnabled = true;
    filter.filtMinValue = -20.0;
    filter.filtMaxEnabled = true;
    filter.filtMaxValue = 0.0;
    filter.filtSmoothingEnabled = smoothing;
    filter.filtSmoothingAmount = smoothingAmount;
    filter.filtSmoothingType = 0;
    for (KlvWuTzpOverlaySeries* record : qAsConst(series)) {
        record->points.clear();
        record->plotData = dataSet ? dataSet->findPlotData(record->channel) : nullptr;
        readFilteredSeries(record->plotData, &record->points.times, &record->points.values, filter);
    }
}

void KlvWuTzpOverlay::deleteSeries()
{
    qDeleteAll(series);
    series.clear();
}

#ifndef TEV_DATAVIEW_DVWIDGETTYPE_H
#define TEV_DATAVIEW_DVWIDGETTYPE_H

namespace DV {
// What a data view container shows: the stand-alone data viewer, the data
// file of a connected instrument, or the water-use view.
enum WidgetType {
    wt_General = 0,
    wt_ConnectedDevice = 1,
    wt_KlvWaterUsage = 2,
};
} // namespace DV

#endif

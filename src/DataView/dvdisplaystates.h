#ifndef TEV_DATAVIEW_DVDISPLAYSTATES_H
#define TEV_DATAVIEW_DVDISPLAYSTATES_H

#include "DataView/TevData/dvtypes.h"

#include <QMetaType>

namespace DV {
// How the data area arranges the table and the plots.
enum DataDisplayFrameState {
    dfs_TableOnly = 0,
    dfs_PlotsMaximised = 1,
    dfs_TableAndPlots = 2,
};

// The pages of the data view's three stacked widgets, by their index in the
// form: the wait page or the main page; the no-data message, the data or
// the hint to choose an instrument; the header dates or the lists.
enum stw_Main {
    stw_Main_Wait = 0,
    stw_Main_Main = 1,
};
enum stw_Data {
    stw_Data_NoDataMessage = 0,
    stw_Data_Data = 1,
    stw_Data_SelectDevice = 2,
};
enum stw_Left {
    stw_Left_Meta = 0,
    stw_Left_ViewDevices = 1,
};
} // namespace DV

Q_DECLARE_METATYPE(DV::DataDisplayFrameState)
Q_DECLARE_METATYPE(DV::stw_Main)
Q_DECLARE_METATYPE(DV::stw_Data)
Q_DECLARE_METATYPE(DV::stw_Left)

// Registers the data viewer's enumerations, the data sets' location among
// them, so that they travel in queued signals.
void registerDvMetaTypes();

#endif

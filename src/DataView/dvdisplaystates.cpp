/*
 * Registers the data viewer's enumerations and DataLocation with Qt's meta-type system under their
 * namespaced names.
 */
#include "dvdisplaystates.h"

void registerDvMetaTypes()
{
    qRegisterMetaType<DV::DataDisplayFrameState>("DV::DataDisplayFrameState");
    qRegisterMetaType<DV::DataLocation>("DV::DataLocation");
    qRegisterMetaType<DV::stw_Main>("DV::stw_Main");
    qRegisterMetaType<DV::stw_Data>("DV::stw_Data");
    qRegisterMetaType<DV::stw_Left>("DV::stw_Left");
}

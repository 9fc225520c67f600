/*
 * Registers DV::DataLocation with Qt's meta-type system by name.
 */
#include "dvtypes.h"

void registerDvMetaTypes()
{
    qRegisterMetaType<DV::DataLocation>("DV::DataLocation");
}

/*
 * Registers a factory that builds a connected-device data view container on the global repository
 * folder, parented to the widget it is given.
 */
#include "dataviewregistration.h"

#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"
#include "Instruments/File/Widgets/sdcardpage.h"

void registerDataViewContainer()
{
    setDataViewContainerFactory([](QWidget* parent) -> QWidget* {
        return new w_DataViewContainer(DV::wt_ConnectedDevice, gRepositoryFolder, parent);
    });
}

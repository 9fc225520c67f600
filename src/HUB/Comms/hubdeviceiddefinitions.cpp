#include "HUB/Comms/hubdeviceiddefinitions.h"

HubDeviceIdDefinitions::HubDeviceIdDefinitions()
{
    // Virtual calls in a constructor reach this class's own bodies.
    buildDefinitions();
    registerIds();
}

void HubDeviceIdDefinitions::buildDefinitions()
{
    clearDefinitions();
    appendVirtualChannels(HUB_VIRTUAL_CONVERSION_OFFSET);
    appendGenericAndSensorSlots();
}

void HubDeviceIdDefinitions::registerIds()
{
    clearIds();
    registerSensorIndexes();
}

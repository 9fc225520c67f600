#ifndef TEV_HUB_COMMS_HUBDEVICEIDDEFINITIONS_H
#define TEV_HUB_COMMS_HUBDEVICEIDDEFINITIONS_H

#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"

// A virtual channel of a hub's SDI-12 module has the conversion code of its
// device id plus this: 407 to 426.
constexpr int HUB_VIRTUAL_CONVERSION_OFFSET = 397;

// The device-ID table of a hub's SDI-12 channels: the SDI-12 logger's
// virtual channels (with the hub's own conversion codes), its generic
// SDI-12 device and sensor slots, and no soil-type conversions.
class HubDeviceIdDefinitions : public Sdi12DeviceIdTable
{
public:
    HubDeviceIdDefinitions();

    void buildDefinitions() override;
    void registerIds() override;
};

#endif

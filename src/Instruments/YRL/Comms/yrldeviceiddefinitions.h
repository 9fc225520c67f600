#ifndef TEV_INSTRUMENTS_YRL_COMMS_YRLDEVICEIDDEFINITIONS_H
#define TEV_INSTRUMENTS_YRL_COMMS_YRLDEVICEIDDEFINITIONS_H

#include "Communications/deviceidmodel.h"

// Device ids of the weather station's table that the program looks for.
constexpr quint16 YRL_FIRST_SDI12_SLOT_DEVICE_ID = 46;
constexpr int YRL_SDI12_SLOT_COUNT = 15;
constexpr quint16 YRL_SOIL_PRESETS_DEVICE_ID = 0xFFFE;

// The weather station's catalogue of the sensors and functions it reads: a
// device id and a device channel give the channel's name, units, factor
// labels, terminal and default conversion object. Also the fifteen SDI-12
// sensor slots (device id by sensor index) and the soil-type conversion
// presets (conversion index by function number). Built once and only read
// afterwards.
class YRLDeviceIDDefinitions : public deviceIDModel
{
public:
    YRLDeviceIDDefinitions();

    void buildDefinitions() override;
    QColor categoryColour(quint8 category) const override;
    QString categoryIcon(quint8 category) const override;
    void registerIds() override;

private:
    void addRegularEntries();
};

#endif

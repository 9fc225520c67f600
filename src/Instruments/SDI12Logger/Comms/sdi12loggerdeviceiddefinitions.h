#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12LOGGERDEVICEIDDEFINITIONS_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12LOGGERDEVICEIDDEFINITIONS_H

#include "Communications/deviceidmodel.h"

// Channel categories of the SDI-12 logger's pages.
enum Sdi12ChannelCategory_t {
    SDI12_CATEGORY_VIRTUAL = 7,
    SDI12_CATEGORY_SDI12 = 9
};

// The device ids of the logger's table.
constexpr quint16 SDI12_FIRST_VIRTUAL_DEVICE_ID = 10;
constexpr int SDI12_VIRTUAL_CHANNEL_COUNT = 20;
// A virtual channel's conversion code is its device id plus this.
constexpr int SDI12_VIRTUAL_CONVERSION_OFFSET = 352;
constexpr quint16 SDI12_SOIL_CONVERSIONS_DEVICE_ID = 0xFFFE;
constexpr quint16 SDI12_GENERIC_DEVICE_ID = 9;
constexpr quint16 SDI12_FIRST_SENSOR_DEVICE_ID = 200;
constexpr quint16 SDI12_LAST_SENSOR_DEVICE_ID = 218;

// The colour and icon of a channel category, as the SDI-12 logger, the
// weather station and the hub show them.
QColor sdi12CategoryColour(quint8 category);
QString sdi12CategoryIcon(quint8 category);

// What the device-ID tables of SDI-12 channels share (the SDI-12 logger's
// and a hub's SDI-12 module's): the twenty virtual channels, the generic
// SDI-12 device, the slots of the sensors of the SDI-12 sensor database and
// the map from those slots to the database's sensor ids, and the category
// colours and icons.
class Sdi12DeviceIdTable : public deviceIDModel
{
public:
    QColor categoryColour(quint8 category) const override;
    QString categoryIcon(quint8 category) const override;

protected:
    // Virtual channel i (1 to 20) gets the conversion code offset + 9 + i.
    void appendVirtualChannels(int conversionOffset);
    void appendGenericAndSensorSlots();
    void registerSensorIndexes();
};

// The SDI-12 logger's device-ID table: the virtual channels, the soil-type
// conversions, a generic SDI-12 device and the slots of the sensors of the
// SDI-12 sensor database, with the maps from device ids to the database's
// sensor ids and to its output-conversion functions.
class SDI12LoggerDeviceIDDefinitions : public Sdi12DeviceIdTable
{
public:
    SDI12LoggerDeviceIDDefinitions();

    void buildDefinitions() override;
    void registerIds() override;
};

#endif

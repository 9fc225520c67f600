/*
 * Builds the SDI-12 device-ID tables and the look of their channel categories. The shared base
 * adds twenty virtual channels, the generic device with id 9 and sensor slots 200 to 218, and maps
 * those slots to the sensor database's indexes. The logger's table adds a six-channel
 * soil-conversion entry and maps conversion ids to the database's output-conversion functions. The
 * constructor builds the definitions first and then registers the ids. Both steps clear what they
 * fill, so each can be rerun.
 */
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"

namespace {

const QString SDI12_NAME = QStringLiteral("SDI-12");

struct SoilConversion
{
    int channel;
    const char* name;
    short code;
};

// Only channels 0 to 3 of the six are given a name and code here.
const SoilConversion SOIL_CONVERSIONS[] = {
    {0, "Mineral Soil", 262}, {1, "Potting Soil", 263}, {2, "Growing Medium", 264}, {3, "User Soil", 266}};
constexpr int SOIL_CONVERSION_CHANNELS = 6;

// Device ids of the sensor slots and the sensor ids of the database they
// stand for; the last two skip the sensor ids the database does not use.
constexpr int SENSOR_SLOTS_IN_ORDER = 17;
// The in-order loop covers slots 200 to 216, which map to indexes 0 to 16. Slot 217 maps to 28 and
// slot 218 maps to 31.
const QPair<int, int> SENSOR_SLOTS_OUT_OF_ORDER[] = {{217, 28}, {218, 31}};
// Conversion ids of the soil-type conversion objects and the database's
// output-conversion functions they perform.
const QPair<int, int> SOIL_FUNCTIONS[] = {{262, 1}, {263, 2}, {264, 3}, {265, 4}, {266, 6}};

} // namespace

QColor sdi12CategoryColour(quint8 category)
{
    // Category 0 shares the virtual colour. Any other unlisted category, such as 5, gets the
    // default.
    switch (category) {
    case 0:
    case SDI12_CATEGORY_VIRTUAL: return QColor("#E3925C");
    case 1: return QColor("#65D961");
    case 2: return QColor("#CEC722");
    case 3: return QColor("#E18563");
    case 4: return QColor("#7DF4E7");
    case 6: return QColor("#BBFFD9");
    case 8: return QColor("#B877ED");
    case SDI12_CATEGORY_SDI12: return QColor("#75F8F3");
    default: return QColor("#F2FA00");
    }
}

QString sdi12CategoryIcon(quint8 category)
{
    // The SDI-12 category and every other unlisted category get an empty path, that is, no icon.
    switch (category) {
    case 0:
    case SDI12_CATEGORY_VIRTUAL: return QStringLiteral(":/new/Images/Resources/chICO_Analogue_Channel.png");
    case 1: return QStringLiteral(":/new/Images/Resources/chICO_Digital_Channel.png");
    case 2: return QStringLiteral(":/new/Images/Resources/chICO_RS485_Channel.png");
    case 3: return QStringLiteral(":/new/Images/Resources/chICO_I2C_Channel.png");
    case 4: return QStringLiteral(":/new/Images/Resources/chICO_Onboard_Channel.png");
    case 6: return QStringLiteral(":/new/Images/Resources/chICO_Power_Channel.png");
    case 8: return QStringLiteral(":/new/Images/Resources/chICO_Virtual_Channel.png");
    default: return QString();
    }
}

SDI12LoggerDeviceIDDefinitions::SDI12LoggerDeviceIDDefinitions()
{
    // Virtual calls in a constructor reach this class's own bodies.
    buildDefinitions();
    registerIds();
}

void Sdi12DeviceIdTable::appendVirtualChannels(int conversionOffset)
{
    for (int i = 0; i < SDI12_VIRTUAL_CHANNEL_COUNT; ++i) {
        // For example, i = 0 gives device id 10, "Virtual Channel 1" and code 10 + 352 = 362,
        // while i = 19 gives id 29 and code 381.
        const quint16 deviceId = quint16(SDI12_FIRST_VIRTUAL_DEVICE_ID + i);
        const QString name = QStringLiteral("Virtual Channel %1").arg(i + 1);
        deviceIDDefinition* entry = addDefinition(deviceId, 1, name, SDI12_CATEGORY_VIRTUAL);
        entry->setChannel(0, name, QString(), QString(), short(deviceId + conversionOffset),
                          QStringLiteral("internal"));
        entry->setChannelTypeTexts(0, 0, QString(), QString(), QString(), QString());
    }
}

void Sdi12DeviceIdTable::appendGenericAndSensorSlots()
{
    deviceIDDefinition* generic = addDefinition(SDI12_GENERIC_DEVICE_ID, 1, SDI12_NAME, SDI12_CATEGORY_SDI12);
    generic->setChannel(0, QStringLiteral("SDI-12 Device"), QString(), QString(), -1, QStringLiteral("SDI12"));
    generic->setChannelTypeTexts(0, 0, QString(), QString(), QString(), QString());
    // This adds 19 slots of one channel each, with no channel details set.
    for (int deviceId = SDI12_FIRST_SENSOR_DEVICE_ID; deviceId <= SDI12_LAST_SENSOR_DEVICE_ID; ++deviceId)
        addDefinition(quint16(deviceId), 1, SDI12_NAME, SDI12_CATEGORY_SDI12);
}

void Sdi12DeviceIdTable::registerSensorIndexes()
{
    for (int index = 0; index < SENSOR_SLOTS_IN_ORDER; ++index)
        addIndexedId(SDI12_FIRST_SENSOR_DEVICE_ID + index, index);
    for (const auto& slot : SENSOR_SLOTS_OUT_OF_ORDER)
        addIndexedId(slot.first, slot.second);
}

QColor Sdi12DeviceIdTable::categoryColour(quint8 category) const
{
    return sdi12CategoryColour(category);
}

QString Sdi12DeviceIdTable::categoryIcon(quint8 category) const
{
    return sdi12CategoryIcon(category);
}

void SDI12LoggerDeviceIDDefinitions::buildDefinitions()
{
    // Clearing first matters because SDI12LoggerConfiguration's constructor calls buildDefinitions
    // again on a table already built here. Without the clear, the entries would be added twice.
    clearDefinitions();
    appendVirtualChannels(SDI12_VIRTUAL_CONVERSION_OFFSET);
    deviceIDDefinition* soil =
        addDefinition(SDI12_SOIL_CONVERSIONS_DEVICE_ID, SOIL_CONVERSION_CHANNELS, QString(), SDI12_CATEGORY_SDI12);
    for (const SoilConversion& conversion : SOIL_CONVERSIONS)
        soil->setChannel(conversion.channel, conversion.name, QString(), QString(), conversion.code, QString());
    appendGenericAndSensorSlots();
}

void SDI12LoggerDeviceIDDefinitions::registerIds()
{
    clearIds();
    registerSensorIndexes();
    // Conversion ids 262 to 266 map to functions 1, 2, 3, 4 and 6. These are the numbers
    // sdi12OutputConversion::functionIndex holds.
    for (const auto& function : SOIL_FUNCTIONS)
        addFunctionId(function.first, function.second);
}

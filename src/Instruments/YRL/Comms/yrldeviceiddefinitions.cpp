/*
 * Builds the weather station's device-id table as one ordered run of definitions: named sensors
 * from fixed row tables, virtual channels, analogue, digital and soil-moisture inputs generated by
 * rule, then the SDI-12 entries and the soil presets. Each definition gets its channel count when
 * it is added, and its channels are then filled by number with name, unit, raw unit, default
 * conversion index and terminal. After the build, registerIds maps the SDI-12 slot ids to slot
 * numbers and the preset conversion indices to function numbers. Category colours and icons come
 * from the SDI-12 logger's helpers.
 */
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

#include "Communications/instrumentchannel.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"

namespace {

// Marks a channel that has no default conversion object.
constexpr short NO_CONVERSION = -1;
const char* const INTERNAL = "internal";
const char* const RS485 = "RS485 Port";

// One channel of a fixed entry, passed field by field to setChannel; a non-null factorLabel also
// becomes the channel's first type text.
struct ChannelRow
{
    int channel;
    const char* name;
    const char* unit;
    const char* rawUnit;
    short conversion;
    const char* interface;
    const char* factorLabel; // nullptr: the channel takes no factor
};

// One definition: channelCount sizes it when it is added, and the rows then fill its channels by
// their numbers.
struct EntryRows
{
    quint16 deviceId;
    const char* name;
    quint8 category;
    int channelCount;
    QVector<ChannelRow> rows;
};

// The entries whose channels are listed one by one, in build order up to
// the first virtual channel.
const EntryRows LEADING_ENTRIES[] = {
    {0, "METONE MSO-8", CHANNEL_TYPE_RS485, 5,
     {{0, "Wind Speed", "m/s", "", NO_CONVERSION, RS485, nullptr},
      {1, "Wind Direction", "degrees", "", NO_CONVERSION, RS485, nullptr},
      {2, "Temperature", "deg. C", "", NO_CONVERSION, RS485, nullptr},
      {3, "Humidity", "%", "", NO_CONVERSION, RS485, nullptr},
      {4, "Air Pressure", "mbar", "", NO_CONVERSION, RS485, nullptr}}},
    {10, "Vaisala WXT", CHANNEL_TYPE_RS485, 21,
     {{0, "Wind Direction Min", "degrees", "", NO_CONVERSION, RS485, nullptr},
      {1, "Wind Direction Av", "degrees", "", NO_CONVERSION, RS485, nullptr},
      {2, "Wind Direction Max", "degrees", "", NO_CONVERSION, RS485, nullptr},
      {3, "Wind Speed Min", "km/h", "", NO_CONVERSION, RS485, nullptr},
      {4, "Wind Speed Av", "km/h", "", NO_CONVERSION, RS485, nullptr},
      {5, "Wind Speed Max", "km/h", "", NO_CONVERSION, RS485, nullptr},
      {6, "Air Temp", "deg.C", "", NO_CONVERSION, RS485, nullptr},
      {7, "Relative Humidity", "%", "", NO_CONVERSION, RS485, nullptr},
      {8, "Air Pressure", "hPa", "", NO_CONVERSION, RS485, nullptr},
      {9, "Rain Accumulation", "mm", "", NO_CONVERSION, RS485, nullptr},
      {10, "Rain Duration", "s", "", NO_CONVERSION, RS485, nullptr},
      {11, "Rain Intensity", "mm/h", "", NO_CONVERSION, RS485, nullptr},
      {12, "Hail Accumulation", "hits/cm^2", "", NO_CONVERSION, RS485, nullptr},
      {13, "Hail Duration", "s", "", NO_CONVERSION, RS485, nullptr},
      {14, "Hail Intensity", "hits/cm^2h", "", NO_CONVERSION, RS485, nullptr},
      {15, "Rain Peak Intensity", "mm/h", "", NO_CONVERSION, RS485, nullptr},
      {16, "Hail Peak Intensity", "hits/cm^2h", "", NO_CONVERSION, RS485, nullptr},
      {17, "Heating Temperature", "deg.C", "", NO_CONVERSION, RS485, nullptr},
      {18, "Heating Voltage", "V", "", NO_CONVERSION, RS485, nullptr},
      {19, "Supply Voltage", "V", "", NO_CONVERSION, RS485, nullptr},
      {20, "3.5V Reference", "V", "", NO_CONVERSION, RS485, nullptr}}},
    {1, "SHT25", CHANNEL_TYPE_I2C, 2,
     {{0, "Air Temperature", "deg. C", "", NO_CONVERSION, "I2C Port", nullptr},
      {1, "Relative Humidity", "%", "", NO_CONVERSION, "I2C Port", nullptr}}},
    {2, "HMP155", CHANNEL_TYPE_ANALOG, 2,
     {{0, "Air Temperature", "deg. C", "mV", 50, "A1", nullptr},
      {1, "Relative Humidity", "%", "mV", 51, "A2", nullptr}}},
    {3, "METONE 014A/034B", CHANNEL_TYPE_DIGITAL, 1,
     {{0, "Wind Speed", "m/s", "Hz", 52, "D1", "Number Of Cups"}}},
    {4, "METONE 024A/034B", CHANNEL_TYPE_ANALOG, 1,
     {{0, "Wind Direction", "degrees", "mV", 53, "A3", "Offset (degrees)"}}},
    {5, "SP-110", CHANNEL_TYPE_ANALOG, 1, {{0, "Solar Radiation", "W m^-2", "mV", 54, "A5-A6", nullptr}}},
    {6, "SQ100/300/400", CHANNEL_TYPE_ANALOG, 1,
     {{0, "PAR Sensor", "umol m^-2 s^-1", "mV", 55, "A7-A8", nullptr}}},
    {7, "HUX", CHANNEL_TYPE_INBUILT, 2,
     {{0, "Internal Pressure Sensor", "mbar", "", NO_CONVERSION, INTERNAL, nullptr},
      {1, "Internal Temperature Sensor", "deg.C", "", NO_CONVERSION, INTERNAL, nullptr}}},
    {8, "TPK7", CHANNEL_TYPE_DIGITAL, 1,
     {{0, "Rain Gauge", "mm", "pulses", 58, "D2", "mm of rain per bucket tip"}}},
    {11, "Power Supply", CHANNEL_TYPE_POWER, 4,
     {{0, "Battery Voltage", "V", "", NO_CONVERSION, INTERNAL, nullptr},
      {1, "Battery Temperature", "deg.C", "", NO_CONVERSION, INTERNAL, nullptr},
      {2, "Ext. Supply Voltage", "V", "", NO_CONVERSION, INTERNAL, nullptr},
      {3, "Ext. Supply Current", "mA", "", NO_CONVERSION, INTERNAL, nullptr}}},
};

// The entries listed one by one between the virtual channels and the
// analogue inputs.
const EntryRows MIDDLE_ENTRIES[] = {
    {22, "HMP60", CHANNEL_TYPE_ANALOG, 2,
     {{0, "Air Temperature", "deg. C", "mV", 69, "A1", nullptr},
      {1, "Relative Humidity", "%", "mV", 70, "A2", nullptr}}},
    // Both channels share one conversion index.
    {23, "EQ16E", CHANNEL_TYPE_ANALOG, 2,
     {{0, "Solar Radiation Upward", "W m^-2", "mV", 71, "A1", nullptr},
      {1, "Solar Radiation Downward", "W m^-2", "mV", 71, "A2", nullptr}}},
    {24, "Weather Station Func(ET)", CHANNEL_TYPE_FUNCTION, 1,
     {{0, "Evapotranspiration", "mm/hr", "", NO_CONVERSION, INTERNAL, nullptr}}},
    {25, "Weather Station Func(VPD)", CHANNEL_TYPE_FUNCTION, 1,
     {{0, "VPD", "kPa", "", NO_CONVERSION, INTERNAL, nullptr}}},
    {26, "Weather Station Func(PCORR)", CHANNEL_TYPE_FUNCTION, 1,
     {{0, "Air Pressure (corrected)", "mbar", "", NO_CONVERSION, INTERNAL, nullptr}}},
    {72, "Weather Station Func(SDI12)", CHANNEL_TYPE_FUNCTION, 1,
     {{0, "SDI12 Result Status", "", "", NO_CONVERSION, INTERNAL, nullptr}}},
    {27, "AquiStar PT12", CHANNEL_TYPE_ANALOG, 1, {{0, "Water Level Sensor", "mm", "mV", 72, "A6", nullptr}}},
};

// The entries listed one by one after the soil-moisture inputs.
const EntryRows TRAILING_ENTRIES[] = {
    {43, "Tipping Bucket", CHANNEL_TYPE_DIGITAL, 2,
     {{0, "Rain Gauge 1", "mm", "pulses", 128, "D1", "mm of rain per bucket tip"},
      {1, "Rain Gauge 2", "mm", "pulses", 129, "D2", "mm of rain per bucket tip"}}},
    {44, "Pyranometer", CHANNEL_TYPE_ANALOG, 1, {{0, "Solar Radiation", "W m^-2", "mV", 130, "A9", nullptr}}},
};

// Virtual channels 1..10 and 11..20: first device id and first conversion index.
constexpr int VIRTUAL_GROUP_SIZE = 10;
// Group 0 is ids 12 to 21 with conversions 59 to 68, named "Virtual Channel 1" to "Virtual Channel
// 10"; group 1 is ids 61 to 70 with conversions 161 to 170, named 11 to 20.
constexpr quint16 FIRST_VIRTUAL_IDS[] = {12, 61};
constexpr short FIRST_VIRTUAL_CONVERSIONS[] = {59, 161};

// The regular blocks run on in conversion index: analogue 83 to 97 (ten singles, then five pairs),
// digital pulse 98 to 107 and frequency 108 to 117, soil moisture 118 to 127, ending just before
// the tipping bucket's 128. Soil-moisture ids run 38 to 42, one per entry.
constexpr quint16 ANALOG_INPUT_ID = 28;
constexpr int ANALOG_SINGLE_INPUTS = 10;
constexpr int ANALOG_PAIRS = 5;
constexpr short FIRST_ANALOG_CONVERSION = 83;
constexpr quint16 DIGITAL_INPUT_ID = 37;
constexpr int DIGITAL_INPUTS = 10;
constexpr short FIRST_PULSE_CONVERSION = 98;
constexpr short FIRST_FREQUENCY_CONVERSION = 108;
constexpr quint16 FIRST_SOIL_MOISTURE_ID = 38;
constexpr int SOIL_MOISTURE_ENTRIES = 5;
constexpr short FIRST_SOIL_MOISTURE_CONVERSION = 118;
constexpr quint16 GENERIC_SDI12_ID = 45;
constexpr short FIRST_SOIL_PRESET_CONVERSION = 150;

// These are the six channels of the presets definition, in this order, taking conversions 150 to
// 155; only 150, 151, 152 and 155 have a function number in PRESET_FUNCTIONS (1, 2, 3 and 6).
const char* const SOIL_PRESETS[] = {"EC -> VSWC% - Mineral",
                                    "EC -> VSWC% - Potting,Perlite,Peat moss",
                                    "EC -> VSWC% - Growing medium",
                                    "EC -> VSWC% - 4",
                                    "EC -> VSWC% - 5",
                                    "EC -> VSWC% -User Defined"};
// (conversion index, function number) of the presets that have a function.
const QPair<int, int> PRESET_FUNCTIONS[] = {{150, 1}, {151, 2}, {152, 3}, {155, 6}};

// The generic SDI-12 entry and every slot entry share this one name.
const QString SDI12_NAME = QStringLiteral("SDI-12");

// A null pointer gives an empty string, so rows may leave name, units, terminal or factor label as
// nullptr.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

YRLDeviceIDDefinitions::YRLDeviceIDDefinitions()
{
    // Virtual calls in a constructor reach this class's own bodies.
    buildDefinitions();
    // Ids are registered only after the definitions are built.
    registerIds();
}

void YRLDeviceIDDefinitions::buildDefinitions()
{
    // Clearing first makes a second call rebuild the table instead of adding a second copy of each
    // entry.
    clearDefinitions();
    // Adds one definition per fixed entry and then each of its rows; a factor label is set as type
    // text 1, with the other three texts empty.
    const auto addRows = [this](const EntryRows& entry) {
        deviceIDDefinition* definition =
            addDefinition(entry.deviceId, entry.channelCount, QString::fromUtf8(entry.name), entry.category);
        for (const ChannelRow& row : entry.rows) {
            definition->setChannel(row.channel, text(row.name), text(row.unit), text(row.rawUnit), row.conversion,
                                   text(row.interface));
            if (row.factorLabel)
                definition->setChannelTypeTexts(row.channel, 1, text(row.factorLabel), QString(), QString(), QString());
        }
    };
    for (const EntryRows& entry : LEADING_ENTRIES)
        addRows(entry);
    for (int group = 0; group < 2; ++group) {
        for (int i = 0; i < VIRTUAL_GROUP_SIZE; ++i) {
            // Numbers run across both groups: group 1 with i 0 gives "Virtual Channel 11" on id 61
            // with conversion 161, and the definition and its one channel share that name.
            const QString name = QStringLiteral("Virtual Channel %1").arg(group * VIRTUAL_GROUP_SIZE + i + 1);
            addDefinition(quint16(FIRST_VIRTUAL_IDS[group] + i), 1, name, CHANNEL_TYPE_VIRTUAL)
                ->setChannel(0, name, QString(), QString(), short(FIRST_VIRTUAL_CONVERSIONS[group] + i), INTERNAL);
        }
    }
    for (const EntryRows& entry : MIDDLE_ENTRIES)
        addRows(entry);
    addRegularEntries();
    for (const EntryRows& entry : TRAILING_ENTRIES)
        addRows(entry);
    // The generic SDI-12 entry, id 45, has one channel on the "SDI12" interface with no
    // conversion.
    addDefinition(GENERIC_SDI12_ID, 1, SDI12_NAME, SDI12_CATEGORY_SDI12)
        ->setChannel(0, QStringLiteral("SDI-12 Device"), QString(), QString(), NO_CONVERSION, QStringLiteral("SDI12"));
    // Adds fifteen slot entries, ids 46 to 60, each with one channel whose texts are not set here;
    // registerIds ties each id to its slot number.
    for (int slot = 0; slot < YRL_SDI12_SLOT_COUNT; ++slot)
        addDefinition(quint16(YRL_FIRST_SDI12_SLOT_DEVICE_ID + slot), 1, SDI12_NAME, SDI12_CATEGORY_SDI12);
    // The presets sit under their own id, with no entry name and one channel per preset.
    deviceIDDefinition* presets =
        addDefinition(YRL_SOIL_PRESETS_DEVICE_ID, int(std::size(SOIL_PRESETS)), QString(), SDI12_CATEGORY_SDI12);
    for (int i = 0; i < int(std::size(SOIL_PRESETS)); ++i) {
        // Channel i takes conversion 150 + i, e.g. channel 5, the user-defined preset, takes 155.
        presets->setChannel(i, QString::fromUtf8(SOIL_PRESETS[i]), QStringLiteral("%"), QString(),
                            short(FIRST_SOIL_PRESET_CONVERSION + i), QString());
    }
}

// The analogue, digital and soil-moisture inputs, whose channels follow a rule.
void YRLDeviceIDDefinitions::addRegularEntries()
{
    deviceIDDefinition* analog = addDefinition(ANALOG_INPUT_ID, ANALOG_SINGLE_INPUTS + ANALOG_PAIRS,
                                               QStringLiteral("Analog Input"), CHANNEL_TYPE_ANALOG);
    // For the singles, channel i is "AIN i+1" on terminal A(i+1) with conversion 83 + i and no raw
    // unit, e.g. channel 9 is "AIN 10" on A10 with conversion 92.
    for (int i = 0; i < ANALOG_SINGLE_INPUTS; ++i) {
        analog->setChannel(i, QStringLiteral("AIN %1").arg(i + 1), QStringLiteral("mV"), QString(),
                           short(FIRST_ANALOG_CONVERSION + i), QStringLiteral("A%1").arg(i + 1));
    }
    for (int pair = 0; pair < ANALOG_PAIRS; ++pair) {
        // Pairs follow the singles and join neighbouring inputs: pair 0 is channel 10, "AIN 1-2"
        // on "A1-A2" with conversion 93, and pair 4 is channel 14, "AIN 9-10" with conversion 97;
        // only the pairs carry mV as their raw unit.
        const int first = pair * 2 + 1;
        analog->setChannel(ANALOG_SINGLE_INPUTS + pair, QStringLiteral("AIN %1-%2").arg(first).arg(first + 1),
                           QStringLiteral("mV"), QStringLiteral("mV"),
                           short(FIRST_ANALOG_CONVERSION + ANALOG_SINGLE_INPUTS + pair),
                           QStringLiteral("A%1-A%2").arg(first).arg(first + 1));
    }
    // Twenty channels: input i's pulse channel is i and its frequency channel is 10 + i, both on
    // terminal D(i+1), e.g. input 3 is channels 2 and 12 on D3, with conversions 100 and 110.
    deviceIDDefinition* digital = addDefinition(DIGITAL_INPUT_ID, 2 * DIGITAL_INPUTS, QStringLiteral("Digital Input"),
                                                CHANNEL_TYPE_DIGITAL);
    for (int i = 0; i < DIGITAL_INPUTS; ++i) {
        const QString terminal = QStringLiteral("D%1").arg(i + 1);
        digital->setChannel(i, QStringLiteral("Input %1 (pulse)").arg(i + 1), QStringLiteral("pulses"), QString(),
                            short(FIRST_PULSE_CONVERSION + i), terminal);
        digital->setChannel(DIGITAL_INPUTS + i, QStringLiteral("Input %1 (frequency)").arg(i + 1),
                            QStringLiteral("hertz"), QString(), short(FIRST_FREQUENCY_CONVERSION + i), terminal);
    }
    // Five entries of two channels each cover analogue inputs 1 to 10: entry e, channel c reads
    // input 2e + c + 1, e.g. entry 2, channel 1 is id 40 on A6 with conversion 123.
    for (int entry = 0; entry < SOIL_MOISTURE_ENTRIES; ++entry) {
        deviceIDDefinition* sensor = addDefinition(quint16(FIRST_SOIL_MOISTURE_ID + entry), 2,
                                                   QStringLiteral("DLK22"), CHANNEL_TYPE_ANALOG);
        for (int channel = 0; channel < 2; ++channel) {
            const int input = entry * 2 + channel; // 0-based: input m - 1
            sensor->setChannel(channel, QStringLiteral("Volumetric Soil Moisure %1").arg(input + 1),
                               QStringLiteral("VSW%"), QStringLiteral("mV"),
                               short(FIRST_SOIL_MOISTURE_CONVERSION + input), QStringLiteral("A%1").arg(input + 1));
        }
    }
}

// The colour comes from the SDI-12 logger's helper for the same category value.
QColor YRLDeviceIDDefinitions::categoryColour(quint8 category) const
{
    return sdi12CategoryColour(category);
}

// The icon comes from the SDI-12 logger's helper for the same category value.
QString YRLDeviceIDDefinitions::categoryIcon(quint8 category) const
{
    return sdi12CategoryIcon(category);
}

void YRLDeviceIDDefinitions::registerIds()
{
    // Clearing first keeps a second call from registering ids twice.
    clearIds();
    // Slot s is registered under id 46 + s, so id 60 is slot 14.
    for (int slot = 0; slot < YRL_SDI12_SLOT_COUNT; ++slot)
        addIndexedId(YRL_FIRST_SDI12_SLOT_DEVICE_ID + slot, slot);
    // Each preset that has a function is registered as a pair of conversion index and function
    // number, e.g. 155 with 6.
    for (const auto& function : PRESET_FUNCTIONS)
        addFunctionId(function.first, function.second);
}

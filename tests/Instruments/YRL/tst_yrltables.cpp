// The weather station's device-ID table: its entries and channels, the
// colours and icons of the channel categories, the SDI-12 slot and function
// maps, and what a look-up of something it does not hold gives.
#include "Communications/instrumentchannel.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

#include <QtTest>

namespace {

// The columns checkChannelRow reads: the device and its channel, then what
// the table gives for them.
void addChannelRowColumns()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("rawUnit");
    QTest::addColumn<int>("conversion");
    QTest::addColumn<QString>("interface");
}

// A channel's name, units, conversion and interface as the row gives them.
void checkChannelRow(YRLDeviceIDDefinitions& table, quint16 id, int channel)
{
    QTEST(table.channelName(id, channel), "name");
    QTEST(table.channelUnit(id, channel), "unit");
    QTEST(table.channelThirdText(id, channel), "rawUnit");
    // The code is cast through quint16 so that a channel without a conversion compares as 0xFFFF,
    // the value the rows give. The device must be in the table, or indexOfDevice gives -1 and
    // deviceAt gets an index that is not there.
    QTEST(int(quint16(table.deviceAt(table.indexOfDevice(id))->channelAt(channel)->inputCode)), "conversion");
    QTEST(table.channelInterface(id, channel), "interface");
}

} // namespace

// Each test builds its own YRLDeviceIDDefinitions, so no test sees a table that another test
// changed or built again.
class tst_yrltables : public QObject
{
    Q_OBJECT

private slots:
    void entriesAndSlots();
    void buildOrder();
    void listedChannels_data();
    void listedChannels();
    void regularChannels_data();
    void regularChannels();
    void conversionIndexes();
    void coloursAndIcons_data();
    void coloursAndIcons();
    void idMaps();
    void unknownDeviceAndChannel();
    void buildingAgainGivesTheSameTable();
};

// 64 entries hold 140 channel slots, and 125 of them are named; the other 15 have an empty name,
// like the SDI-12 slot at device 50, channel 0, in regularChannels.
void tst_yrltables::entriesAndSlots()
{
    YRLDeviceIDDefinitions table;
    QCOMPARE(table.deviceCount(), 64);
    int slotCount = 0;
    int filled = 0;
    for (int i = 0; i < table.deviceCount(); ++i) {
        const deviceIDDefinition* entry = table.deviceAt(i);
        slotCount += entry->channelCount();
        for (int c = 0; c < entry->channelCount(); ++c) {
            if (!entry->channelAt(c)->name.isEmpty())
                ++filled;
        }
    }
    QCOMPARE(slotCount, 140);
    QCOMPARE(filled, 125);
}

void tst_yrltables::buildOrder()
{
    YRLDeviceIDDefinitions table;
    QList<int> ids;
    for (int i = 0; i < table.deviceCount(); ++i)
        ids << table.deviceAt(i)->deviceId();
    // Entries follow the build order, not the ID order: 10 comes between 0 and 1, 9 and 29 to 36
    // never appear, and 72 sits between 26 and 27. The count is 11 + 10 + 10 + 16 + 16 + 1
    // (0xFFFE) = 64.
    QList<int> expected = {0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 11};
    for (int id = 12; id <= 21; ++id)
        expected << id;
    for (int id = 61; id <= 70; ++id)
        expected << id;
    expected << 22 << 23 << 24 << 25 << 26 << 72 << 27 << 28 << 37 << 38 << 39 << 40 << 41 << 42 << 43 << 44;
    for (int id = 45; id <= 60; ++id)
        expected << id;
    expected << 0xFFFE;
    QCOMPARE(ids, expected);
    QCOMPARE(table.deviceName(10), QString("Vaisala WXT"));
    // Index 1 is device 10, the WXT, because of the build order, and it is an RS485 entry.
    QCOMPARE(int(table.deviceAt(1)->category()), int(CHANNEL_TYPE_RS485));
    QCOMPARE(int(table.deviceAt(table.indexOfDevice(24))->category()), int(CHANNEL_TYPE_FUNCTION));
    // 0xFFFE is an entry, and the last one, yet it has no device name; only its channels (the
    // presets in regularChannels) carry text.
    QCOMPARE(table.deviceName(0xFFFE), QString());
}

void tst_yrltables::listedChannels_data()
{
    addChannelRowColumns();
    QTest::addColumn<QString>("factor");
    // 0xFFFF in the conversion column means the channel has no conversion index. An empty factor
    // means the channel has no second text and a type code of 0.
    QTest::newRow("MSO-8 pressure") << 0 << 4 << "Air Pressure" << "mbar" << "" << 0xFFFF << "RS485 Port" << "";
    QTest::newRow("WXT reference") << 10 << 20 << "3.5V Reference" << "V" << "" << 0xFFFF << "RS485 Port" << "";
    QTest::newRow("HMP155 humidity") << 2 << 1 << "Relative Humidity" << "%" << "mV" << 51 << "A2" << "";
    QTest::newRow("cups") << 3 << 0 << "Wind Speed" << "m/s" << "Hz" << 52 << "D1" << "Number Of Cups";
    QTest::newRow("vane") << 4 << 0 << "Wind Direction" << "degrees" << "mV" << 53 << "A3" << "Offset (degrees)";
    QTest::newRow("PAR") << 6 << 0 << "PAR Sensor" << "umol m^-2 s^-1" << "mV" << 55 << "A7-A8" << "";
    QTest::newRow("TPK7") << 8 << 0 << "Rain Gauge" << "mm" << "pulses" << 58 << "D2" << "mm of rain per bucket tip";
    QTest::newRow("supply current") << 11 << 3 << "Ext. Supply Current" << "mA" << "" << 0xFFFF << "internal" << "";
    QTest::newRow("SDI12 status") << 72 << 0 << "SDI12 Result Status" << "" << "" << 0xFFFF << "internal" << "";
    QTest::newRow("water level") << 27 << 0 << "Water Level Sensor" << "mm" << "mV" << 72 << "A6" << "";
    QTest::newRow("bucket 2") << 43 << 1 << "Rain Gauge 2" << "mm" << "pulses" << 129 << "D2"
                              << "mm of rain per bucket tip";
    QTest::newRow("pyranometer") << 44 << 0 << "Solar Radiation" << "W m^-2" << "mV" << 130 << "A9" << "";
}

void tst_yrltables::listedChannels()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    YRLDeviceIDDefinitions table;
    const quint16 id = quint16(device);
    checkChannelRow(table, id, channel);
    QFETCH(QString, factor);
    // The type code is 1 exactly when the row gives a factor text, for example "Number Of Cups"
    // for the cups. Text 1 is that factor, and text 2 is empty on every row.
    QCOMPARE(table.channelTypeCode(id, channel), factor.isEmpty() ? 0 : 1);
    QCOMPARE(table.channelTypeText(id, channel, 1), factor);
    QCOMPARE(table.channelTypeText(id, channel, 2), QString());
}

void tst_yrltables::regularChannels_data()
{
    addChannelRowColumns();
    // Virtual channel n has conversion index 58 + n for 1 to 10 (1 gives 59, 10 gives 68) and 150
    // + n for 11 to 20 (11 gives 161, 20 gives 170).
    QTest::newRow("virtual 1") << 12 << 0 << "Virtual Channel 1" << "" << "" << 59 << "internal";
    QTest::newRow("virtual 10") << 21 << 0 << "Virtual Channel 10" << "" << "" << 68 << "internal";
    QTest::newRow("virtual 11") << 61 << 0 << "Virtual Channel 11" << "" << "" << 161 << "internal";
    QTest::newRow("virtual 20") << 70 << 0 << "Virtual Channel 20" << "" << "" << 170 << "internal";
    // Device 28 gives channels 0 to 9 as single AIN inputs (indexes 83 to 92). Channels 10 to 14
    // are input pairs (93 to 97), and only the pairs have a raw unit.
    QTest::newRow("AIN 1") << 28 << 0 << "AIN 1" << "mV" << "" << 83 << "A1";
    QTest::newRow("AIN 10") << 28 << 9 << "AIN 10" << "mV" << "" << 92 << "A10";
    QTest::newRow("AIN 1-2") << 28 << 10 << "AIN 1-2" << "mV" << "mV" << 93 << "A1-A2";
    QTest::newRow("AIN 9-10") << 28 << 14 << "AIN 9-10" << "mV" << "mV" << 97 << "A9-A10";
    QTest::newRow("pulse 1") << 37 << 0 << "Input 1 (pulse)" << "pulses" << "" << 98 << "D1";
    QTest::newRow("frequency 10") << 37 << 19 << "Input 10 (frequency)" << "hertz" << "" << 117 << "D10";
    QTest::newRow("moisture 1") << 38 << 0 << "Volumetric Soil Moisure 1" << "VSW%" << "mV" << 118 << "A1";
    QTest::newRow("moisture 10") << 42 << 1 << "Volumetric Soil Moisure 10" << "VSW%" << "mV" << 127 << "A10";
    // Device 45 is a named SDI-12 device, while slot 50 is empty in every text and has no
    // conversion.
    QTest::newRow("SDI-12 device") << 45 << 0 << "SDI-12 Device" << "" << "" << 0xFFFF << "SDI12";
    QTest::newRow("SDI-12 slot") << 50 << 0 << "" << "" << "" << 0xFFFF << "";
    // The presets on 0xFFFE have no interface. Channel 1 has index 151 and channel 5 has index
    // 155, the same IDs that idMaps gets from functions 2 and 6.
    QTest::newRow("preset 2") << 0xFFFE << 1 << "EC -> VSWC% - Potting,Perlite,Peat moss" << "%" << "" << 151 << "";
    QTest::newRow("preset 6") << 0xFFFE << 5 << "EC -> VSWC% -User Defined" << "%" << "" << 155 << "";
}

void tst_yrltables::regularChannels()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    YRLDeviceIDDefinitions table;
    const quint16 id = quint16(device);
    checkChannelRow(table, id, channel);
    QCOMPARE(table.channelTypeCode(id, channel), 0);
}

// 86 channels carry a conversion index; both EQ16E channels carry 71.
void tst_yrltables::conversionIndexes()
{
    YRLDeviceIDDefinitions table;
    QList<int> indexes;
    for (int i = 0; i < table.deviceCount(); ++i) {
        const deviceIDDefinition* entry = table.deviceAt(i);
        for (int c = 0; c < entry->channelCount(); ++c) {
            // Only channels with a conversion index are gathered; 0xFFFF marks the channels
            // without one.
            if (quint16(entry->channelAt(c)->inputCode) != 0xFFFF)
                indexes << quint16(entry->channelAt(c)->inputCode);
        }
    }
    QCOMPARE(indexes.size(), 86);
    QCOMPARE(indexes.count(71), 2);
    // Index 72 belongs to the water level channel alone, device 27, channel 0, from
    // listedChannels.
    QCOMPARE(indexes.count(72), 1);
}

void tst_yrltables::coloursAndIcons_data()
{
    // Category 7 shares the analogue colour and icon. Categories 5 and 9 and an unlisted value
    // like 200 give no icon, and 200 gives the same colour as 5.
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("icon");
    const QString path = ":/new/Images/Resources/chICO_%1_Channel.png";
    QTest::newRow("analog") << 0 << "#e3925c" << path.arg("Analogue");
    QTest::newRow("digital") << 1 << "#65d961" << path.arg("Digital");
    QTest::newRow("RS485") << 2 << "#cec722" << path.arg("RS485");
    QTest::newRow("I2C") << 3 << "#e18563" << path.arg("I2C");
    QTest::newRow("inbuilt") << 4 << "#7df4e7" << path.arg("Onboard");
    QTest::newRow("wireless") << 5 << "#f2fa00" << "";
    QTest::newRow("power") << 6 << "#bbffd9" << path.arg("Power");
    QTest::newRow("virtual as analog") << 7 << "#e3925c" << path.arg("Analogue");
    QTest::newRow("function") << 8 << "#b877ed" << path.arg("Virtual");
    QTest::newRow("SDI-12") << 9 << "#75f8f3" << "";
    QTest::newRow("other") << 200 << "#f2fa00" << "";
}

void tst_yrltables::coloursAndIcons()
{
    QFETCH(int, category);
    QFETCH(QString, icon);
    YRLDeviceIDDefinitions table;
    // QColor::name gives lower-case "#rrggbb", so the rows write their colours in lower case.
    QTEST(table.categoryColour(quint8(category)).name(), "colour");
    QCOMPARE(table.categoryIcon(quint8(category)), icon);
    // Each icon the table names must exist among the resources; an empty icon is skipped, since
    // there is no file to look for.
    if (!icon.isEmpty())
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
}

void tst_yrltables::idMaps()
{
    YRLDeviceIDDefinitions table;
    // The slot map agrees with id = index + 46 at every point checked: 0 gives 46, 7 gives 53, and
    // 14 gives 60. Index 15 and device 45 are outside the map, so they give -1.
    QCOMPARE(table.deviceIdForIndex(0), 46);
    QCOMPARE(table.deviceIdForIndex(14), 60);
    QCOMPARE(table.deviceIdForIndex(15), -1);
    QCOMPARE(table.indexForDeviceId(53), 7);
    QCOMPARE(table.indexForDeviceId(45), -1);
    // Function n gives device 149 + n, but functions 4 and 5 give -1, and device 153 maps back to
    // no function.
    QCOMPARE(table.deviceIdForFunction(1), 150);
    QCOMPARE(table.deviceIdForFunction(3), 152);
    QCOMPARE(table.deviceIdForFunction(4), -1);
    QCOMPARE(table.deviceIdForFunction(5), -1);
    QCOMPARE(table.deviceIdForFunction(6), 155);
    QCOMPARE(table.functionForDeviceId(155), 6);
    QCOMPARE(table.functionForDeviceId(153), -1);
}

void tst_yrltables::unknownDeviceAndChannel()
{
    YRLDeviceIDDefinitions table;
    // An unknown device gives empty texts and type code 0. A known device asked for a channel the
    // rows never list (HMP155, channels 2 and 5) gives "UNKNOWN" instead.
    QCOMPARE(table.indexOfDevice(9), -1);
    QCOMPARE(table.deviceName(71), QString());
    QCOMPARE(table.channelName(9, 0), QString());
    QCOMPARE(table.channelInterface(9, 0), QString());
    QCOMPARE(table.channelTypeCode(9, 0), 0);
    QCOMPARE(table.channelName(2, 2), QString("UNKNOWN"));
    QCOMPARE(table.channelUnit(2, 5), QString("UNKNOWN"));
    QCOMPARE(table.channelTypeCode(3, 1), 0);
    // The two ends of the slot map, 46 and 60, are entries of the table itself.
    QVERIFY(table.indexOfDevice(46) >= 0);
    QVERIFY(table.indexOfDevice(60) >= 0);
}

void tst_yrltables::buildingAgainGivesTheSameTable()
{
    YRLDeviceIDDefinitions table;
    // Building and registering again on a table that is already built leaves the same 64 entries
    // and the same maps, with no duplicates.
    table.buildDefinitions();
    table.registerIds();
    QCOMPARE(table.deviceCount(), 64);
    QCOMPARE(table.deviceIdForIndex(14), 60);
    QCOMPARE(table.channelName(28, 14), QString("AIN 9-10"));
}

QTEST_MAIN(tst_yrltables)
#include "tst_yrltables.moc"

/*
 * Tests deviceIDModel through a small subclass that fills its definition table and its device-id
 * registers the way a family does. The constructor runs buildDefinitions and then registerIds, and
 * each test builds a fresh table. The cases check name, unit and type-text lookups by device id
 * and channel, and the empty or UNKNOWN answers for unknown devices, out-of-range channels and
 * out-of-range text numbers. They also check that the first of two definitions sharing an id wins,
 * and the two-way lookups between device ids and index or function numbers. Re-running registerIds
 * or the base buildDefinitions must clear the table before refilling it.
 */
#include "Communications/deviceidmodel.h"

#include <QtTest>

namespace {
// Device id with two filled channels. It is defined twice, so lookups by id must find the first
// definition.
const quint16 RainGauge = 200;
// Defined with three channels and nothing filled in, to show the default answers.
const quint16 BlankDevice = 300;
// Never added, so every lookup by this id misses.
const quint16 UnknownDevice = 4242;

// A small table in the way the families build theirs.
class TestDeviceTable : public deviceIDModel
{
public:
    // Fills definitions first and ids second; tests call either method again to check that
    // refilling clears.
    TestDeviceTable()
    {
        buildDefinitions();
        registerIds();
    }

    // Clears first, so a second call rebuilds rather than appends; the test expecting three
    // devices after a rerun depends on it. addDefinition takes the id, the channel count, the name
    // and the category, as the tests read them back.
    void buildDefinitions() override
    {
        clearDefinitions();
        deviceIDDefinition* gauge = addDefinition(RainGauge, 2, "Rain gauge", 1);
        // Arguments are channel, name, unit, third text, input code and interface; the tests read
        // back input code 3 and interface A1.
        gauge->setChannel(0, "Rain", "mm", "pulses", 3, "A1");
        // Type code 7 and four texts numbered 1 to 4; the empty third text reads back as empty,
        // not as UNKNOWN.
        gauge->setChannelTypeTexts(0, 7, "tips", "total", "", "daily");
        // Input code -1 matches what an unfilled channel reports.
        gauge->setChannel(1, "Battery", "V", "", -1, "internal");
        addDefinition(BlankDevice, 3, "Blank", 2);
        // Same id as the first entry but placed third: lookups by id still return "Rain gauge",
        // and only deviceAt(2) reaches this one.
        addDefinition(RainGauge, 1, "Second gauge", 3);
    }

    // Only category 1 gets a colour here; every other category falls through to the base, which
    // answers an invalid colour.
    QColor categoryColour(quint8 category) const override
    {
        return category == 1 ? QColor(Qt::blue) : deviceIDModel::categoryColour(category);
    }

    // Registers ids 200 to 216 at indexes 0 to 16 (the loop includes 16), then 217 at 28 and 218
    // at 31. It also registers ids 262 to 266 at functions 1, 2, 3, 4 and 6, so function 5 stays
    // unregistered.
    void registerIds() override
    {
        clearIds();
        for (int i = 0; i <= 16; ++i)
            addIndexedId(200 + i, i);
        addIndexedId(217, 28);
        addIndexedId(218, 31);
        const int functions[] = {1, 2, 3, 4, 6};
        for (int i = 0; i < 5; ++i)
            addFunctionId(262 + i, functions[i]);
    }
};
} // namespace

class tst_DeviceIdModel : public QObject
{
    Q_OBJECT

private slots:
    void knownChannelTexts();
    void unknownDeviceGivesEmptyTexts();
    void channelOutsideRangeGivesUnknown_data();
    void channelOutsideRangeGivesUnknown();
    void typeTextNumberOutsideOneToFour_data();
    void typeTextNumberOutsideOneToFour();
    void unfilledDefinitionHasDefaults();
    void firstEntryOfARepeatedIdWins();
    void idPairLookUps_data();
    void idPairLookUps();
    void reRegisteringDoesNotDuplicate();
    void baseBuildDefinitionsEmptiesTheTable();
    void baseCategoryAnswers();
};

void tst_DeviceIdModel::knownChannelTexts()
{
    TestDeviceTable table;
    QCOMPARE(table.deviceCount(), 3);
    // Indexes follow insertion order, so BlankDevice, added second, sits at 1.
    QCOMPARE(table.indexOfDevice(BlankDevice), 1);
    QCOMPARE(table.deviceName(RainGauge), QString("Rain gauge"));
    QCOMPARE(table.channelName(RainGauge, 0), QString("Rain"));
    QCOMPARE(table.channelUnit(RainGauge, 0), QString("mm"));
    QCOMPARE(table.channelThirdText(RainGauge, 0), QString("pulses"));
    QCOMPARE(table.channelInterface(RainGauge, 0), QString("A1"));
    QCOMPARE(table.channelTypeCode(RainGauge, 0), 7);
    QCOMPARE(table.channelTypeText(RainGauge, 0, 1), QString("tips"));
    QCOMPARE(table.channelTypeText(RainGauge, 0, 2), QString("total"));
    // An empty type text stays empty; only numbers outside 1 to 4 give UNKNOWN.
    QCOMPARE(table.channelTypeText(RainGauge, 0, 3), QString(""));
    QCOMPARE(table.channelTypeText(RainGauge, 0, 4), QString("daily"));
    QCOMPARE(table.deviceAt(0)->channelAt(0)->inputCode, qint16(3));
    QCOMPARE(table.channelInterface(RainGauge, 1), QString("internal"));
    QCOMPARE(table.deviceAt(0)->category(), quint8(1));
    QCOMPARE(table.categoryColour(1), QColor(Qt::blue));
}

void tst_DeviceIdModel::unknownDeviceGivesEmptyTexts()
{
    TestDeviceTable table;
    // An unknown device gives null strings and type code 0 rather than UNKNOWN.
    QCOMPARE(table.indexOfDevice(UnknownDevice), -1);
    QCOMPARE(table.deviceName(UnknownDevice), QString());
    QCOMPARE(table.channelName(UnknownDevice, 0), QString());
    QCOMPARE(table.channelUnit(UnknownDevice, 0), QString());
    QCOMPARE(table.channelThirdText(UnknownDevice, 0), QString());
    QCOMPARE(table.channelInterface(UnknownDevice, 0), QString());
    QCOMPARE(table.channelTypeText(UnknownDevice, 0, 1), QString());
    QCOMPARE(table.channelTypeCode(UnknownDevice, 0), 0);
    QCOMPARE(table.deviceAt(-1), nullptr);
    // With three definitions, 3 is one past the end.
    QCOMPARE(table.deviceAt(3), nullptr);
}

void tst_DeviceIdModel::channelOutsideRangeGivesUnknown_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("count") << 2;
    QTest::newRow("above count") << 99;
    QTest::newRow("negative") << -1;
}

void tst_DeviceIdModel::channelOutsideRangeGivesUnknown()
{
    QFETCH(int, channel);
    TestDeviceTable table;
    const QString unknown("UNKNOWN");
    // Channel 2 equals the gauge's channel count, so it is the first one out of range. A known
    // device with a bad channel answers UNKNOWN, unlike an unknown device.
    QCOMPARE(table.channelName(RainGauge, channel), unknown);
    QCOMPARE(table.channelUnit(RainGauge, channel), unknown);
    QCOMPARE(table.channelThirdText(RainGauge, channel), unknown);
    QCOMPARE(table.channelInterface(RainGauge, channel), unknown);
    QCOMPARE(table.channelTypeText(RainGauge, channel, 1), unknown);
    QCOMPARE(table.channelTypeCode(RainGauge, channel), 0);
    QCOMPARE(table.deviceAt(0)->channelAt(channel), nullptr);

    // Filling a channel outside the range changes nothing.
    deviceIDDefinition definition(1, 2, "d", 0);
    // This standalone definition has two channels, so both setters ignore a bad index and channels
    // 0 and 1 keep an empty name and type 0.
    definition.setChannel(channel, "x", "y", "z", 5, "w");
    definition.setChannelTypeTexts(channel, 9, "a", "b", "c", "d");
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(definition.channelName(i), QString());
        QCOMPARE(int(definition.channelAt(i)->type), 0);
    }
}

void tst_DeviceIdModel::typeTextNumberOutsideOneToFour_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("-1") << -1;
}

void tst_DeviceIdModel::typeTextNumberOutsideOneToFour()
{
    QFETCH(int, which);
    TestDeviceTable table;
    // Channel 0 is valid here, so only the text number decides the UNKNOWN answer.
    QCOMPARE(table.channelTypeText(RainGauge, 0, which), QString("UNKNOWN"));
}

void tst_DeviceIdModel::unfilledDefinitionHasDefaults()
{
    TestDeviceTable table;
    const deviceIDDefinition* blank = table.deviceAt(table.indexOfDevice(BlankDevice));
    QVERIFY(blank);
    // Unfilled channels report empty names and units, input code -1 and type 0.
    QCOMPARE(blank->channelCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(table.channelName(BlankDevice, i), QString());
        QCOMPARE(table.channelUnit(BlankDevice, i), QString());
        QCOMPARE(blank->channelAt(i)->inputCode, qint16(-1));
        QCOMPARE(table.channelTypeCode(BlankDevice, i), 0);
    }
}

void tst_DeviceIdModel::firstEntryOfARepeatedIdWins()
{
    TestDeviceTable table;
    QCOMPARE(table.indexOfDevice(RainGauge), 0);
    QCOMPARE(table.deviceName(RainGauge), QString("Rain gauge"));
    QCOMPARE(table.deviceAt(2)->name(), QString("Second gauge"));
}

void tst_DeviceIdModel::idPairLookUps_data()
{
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("function");
    // A -1 column means no entry is expected in that direction.
    QTest::newRow("first indexed") << 200 << 0 << -1;
    QTest::newRow("last of the run") << 216 << 16 << -1;
    QTest::newRow("217") << 217 << 28 << -1;
    QTest::newRow("218") << 218 << 31 << -1;
    QTest::newRow("first function") << 262 << -1 << 1;
    QTest::newRow("last function") << 266 << -1 << 6;
    QTest::newRow("unregistered") << 999 << -1 << -1;
}

void tst_DeviceIdModel::idPairLookUps()
{
    QFETCH(int, deviceId);
    QFETCH(int, index);
    QFETCH(int, function);
    TestDeviceTable table;
    QCOMPARE(table.indexForDeviceId(deviceId), index);
    QCOMPARE(table.functionForDeviceId(deviceId), function);
    // Reverse lookups are checked only for rows that have an entry, because -1 is the miss answer
    // on both sides.
    if (index >= 0)
        QCOMPARE(table.deviceIdForIndex(index), deviceId);
    if (function >= 0)
        QCOMPARE(table.deviceIdForFunction(function), deviceId);
}

void tst_DeviceIdModel::reRegisteringDoesNotDuplicate()
{
    TestDeviceTable table;
    table.registerIds();
    table.addIndexedId(500, 17);
    table.addIndexedId(501, 17);
    // Two ids are registered at index 17; the reverse lookup answers the first, 500.
    QCOMPARE(table.deviceIdForIndex(17), 500);
    QCOMPARE(table.deviceIdForIndex(20), -1);
    QCOMPARE(table.deviceIdForFunction(5), -1);
    // registerIds clears first, so the extra index 17 disappears while 217 at 28 is registered
    // again.
    table.registerIds();
    QCOMPARE(table.deviceIdForIndex(17), -1);
    QCOMPARE(table.deviceIdForIndex(28), 217);
}

void tst_DeviceIdModel::baseBuildDefinitionsEmptiesTheTable()
{
    TestDeviceTable table;
    // The qualified call runs the base version and bypasses the override; it leaves the table
    // empty, and the override then refills it to three.
    table.deviceIDModel::buildDefinitions();
    QCOMPARE(table.deviceCount(), 0);
    QCOMPARE(table.deviceAt(0), nullptr);
    QCOMPARE(table.deviceName(RainGauge), QString());
    table.buildDefinitions();
    QCOMPARE(table.deviceCount(), 3);
}

void tst_DeviceIdModel::baseCategoryAnswers()
{
    deviceIDModel model;
    // A bare base model has no definitions and no ids, and for category 1 it answers an invalid
    // colour and an empty icon.
    QVERIFY(!model.categoryColour(1).isValid());
    QCOMPARE(model.categoryIcon(1), QString());
    QCOMPARE(model.deviceCount(), 0);
    QCOMPARE(model.deviceIdForIndex(0), -1);
}

QTEST_MAIN(tst_DeviceIdModel)
#include "tst_deviceidmodel.moc"

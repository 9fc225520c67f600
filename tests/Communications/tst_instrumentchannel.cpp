/*
 * Tests InstrumentChannel and ConversionObject. For channels it checks type names, field-by-field
 * compare with its list of differing names and skip masks, and config round trips through
 * cConfigWriter sections. It also covers clone and the free functions that search a channel list
 * for a free slot or a used device channel. The conversion cases check how the item count depends
 * on the kind, bounds on edits, table sorting, and config reads that skip gaps, drop half points
 * and stop at a limit. One channel round trip goes through a file in a temporary folder; the rest
 * read back from the in-memory section.
 */
#include "Communications/conversionobject.h"
#include "Communications/instrumentchannel.h"
#include "Helper/configwriter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

class tst_InstrumentChannel : public QObject
{
    Q_OBJECT

private slots:
    void newChannelIsNoneAndEqual();
    void typeNames_data();
    void typeNames();
    void compareListsDifferencesInOrder();
    void compareKeepsEarlierNamesBeforeAlarm();
    void compareSkipMasks_data();
    void compareSkipMasks();
    void channelSurvivesConfigFile();
    void negativeFactorCountReadsBack();
    void missingEntriesLeaveFieldsAlone();
    void cloneCopiesEveryFieldAndParent();
    void channelSlotSearches();

    void conversionItemsByKind();
    void conversionEditsStayInRange();
    void sortTableIsStableAndPutsNanLast();
    void conversionSectionRoundTrip();
    void conversionReadSkipsGapsAndHalfPoints();
    void conversionReadIsBounded();
    void cloneIsDeepWithoutSource();
};

namespace {
cConfigSection* sectionIn(cConfigWriter& writer)
{
    return writer.addSection("channel");
}

// Sets many fields away from their defaults, so any field lost in a write, read or clone shows up.
// The factors include a tiny value and a non-round one to test exact float storage.
InstrumentChannel* filledChannel(QObject* parent)
{
    auto* c = new InstrumentChannel(parent);
    c->deviceID = 1201;
    c->name = "Air temperature";
    c->model = "HMP155";
    c->unit = "degC";
    c->rawunit = "mV";
    c->type = CHANNEL_TYPE_RS485;
    c->subType = 3;
    c->phyChan = 1;
    c->deviceChan = 2;
    c->resultNumber = 4;
    c->lookupTable = 7;
    c->conversionIndex = 9;
    c->powerSupply = 1;
    c->numFactors = 3;
    c->factor1 = 1.5f;
    c->factor2 = -2.25f;
    c->factor3 = 1e-7f;
    c->factor4 = 12345.678f;
    c->alarmEnabled = 1;
    c->alarmHiThresholdHi = 40;
    c->alarmHiThresholdLo = 35;
    c->alarmLoThresholdHi = 2;
    c->alarmLoThresholdLo = -5;
    c->measurementIntervalType = 2;
    // Puts 2 in the top byte and 600 below it, giving 33555032, so both parts must survive
    // storage.
    c->measurementInterval = (2u << 24) | 600;
    c->factoryCalAvailable = true;
    c->factoryCalExists = true;
    c->factoryCalSlope = 1.01f;
    c->factoryCalIntercept = -0.3f;
    c->userCalAvailable = true;
    c->userCalExists = false;
    c->userCalSlope = 0.99f;
    c->userCalIntercept = 0.125f;
    return c;
}

// Compares bit patterns rather than values, so the floats must come back exactly; it also
// separates 0 from -0.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

void tst_InstrumentChannel::newChannelIsNoneAndEqual()
{
    InstrumentChannel a, b;
    QCOMPARE(a.GetTypeString(), QString("None"));
    QCOMPARE(a.deviceID, quint16(65535));
    QCOMPARE(a.factoryCalSlope, 1.0f);
    // Preset to a non-empty value to show that compare overwrites it even when nothing differs.
    QString differences = "stale";
    QVERIFY(a.compare(b, &differences, 0));
    QCOMPARE(differences, QString());
}

void tst_InstrumentChannel::typeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    const QStringList names{"Analog", "Digital", "RS485", "I2C", "Inbuilt", "Wireless", "Power", "Virtual", "Function"};
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names.at(i))) << i << names.at(i);
    QTest::newRow("253") << 253 << "Result";
    QTest::newRow("254") << 254 << "Disabled";
    QTest::newRow("255") << 255 << "None";
    QTest::newRow("9") << 9 << "Unknown";
    QTest::newRow("100") << 100 << "Unknown";
}

void tst_InstrumentChannel::typeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    InstrumentChannel channel;
    channel.type = quint8(type);
    QCOMPARE(channel.GetTypeString(), name);
}

void tst_InstrumentChannel::compareListsDifferencesInOrder()
{
    InstrumentChannel a, b;
    b.unit = "mm";
    b.factor2 = 2;
    QString differences;
    QVERIFY(!a.compare(b, &differences, 0));
    // Names are joined with commas in the order compare checks the fields.
    QCOMPARE(differences, QString("Unit,Factor2"));
    QVERIFY(!a.compare(b, &differences, COMPARE_SKIP_FACTORS));
    QCOMPARE(differences, QString("Unit"));
    // A null text pointer still gives the result.
    QVERIFY(!a.compare(b, nullptr, 0));
}

void tst_InstrumentChannel::compareKeepsEarlierNamesBeforeAlarm()
{
    InstrumentChannel a, b;
    b.deviceID = 3;
    b.name = "x";
    b.powerSupply = 1;
    b.alarmLoThresholdLo = -1;
    QString differences;
    QVERIFY(!a.compare(b, &differences, 0));
    // Device id comes before name, name before power supply, and alarm thresholds come after
    // those.
    QCOMPARE(differences, QString("deviceID,Name,PowerSupplyUsed,AlaramLowThresholdLow"));
}

void tst_InstrumentChannel::compareSkipMasks_data()
{
    QTest::addColumn<int>("skip");
    QTest::addColumn<QString>("differences");
    // The alarm's name carries its comma inside, so the next name follows its "h".
    QTest::newRow("none") << 0 << "Factor1,AlarmHighThresholdHig,hMeasurementIntervalValue";
    // Masks 1, 4 and 8 each drop one group, and 13 is their sum.
    QTest::newRow("alarms") << 1 << "Factor1,MeasurementIntervalValue";
    QTest::newRow("factors") << 4 << "AlarmHighThresholdHig,hMeasurementIntervalValue";
    QTest::newRow("interval") << 8 << "Factor1,AlarmHighThresholdHig,";
    QTest::newRow("all") << 13 << "";
}

void tst_InstrumentChannel::compareSkipMasks()
{
    QFETCH(int, skip);
    QFETCH(QString, differences);
    InstrumentChannel a, b;
    b.factor1 = 1;
    b.alarmHiThresholdHi = 1;
    b.measurementInterval = 5;
    // These three fields never appear in any row, and mask 13 makes compare return true, so
    // compare does not check them.
    b.rawunit = "ignored";
    b.alarmEnabled = 1;
    b.userCalSlope = 3;
    QString text;
    // compare returns true exactly when no name is listed.
    QCOMPARE(a.compare(b, &text, skip), differences.isEmpty());
    QCOMPARE(text, differences);
}

void tst_InstrumentChannel::channelSurvivesConfigFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("channel.cfg");
    QScopedPointer<InstrumentChannel> original(filledChannel(nullptr));
    {
        cConfigWriter writer(nullptr, path);
        original->writeConfig(sectionIn(writer));
        QVERIFY(writer.writeConfig());
    }
    cConfigWriter reader(nullptr, path);
    QVERIFY(reader.readConfig());
    const QList<cConfigSection*> sections = reader.getSections("channel");
    QCOMPARE(sections.size(), 1);
    InstrumentChannel copy;
    copy.readConfig(sections.first());

    QString differences;
    QVERIFY2(original->compare(copy, &differences, 0), qPrintable(differences));
    // Checked one by one because compare does not cover some of them, such as rawunit and
    // alarmEnabled.
    QCOMPARE(copy.rawunit, original->rawunit);
    QCOMPARE(copy.numFactors, original->numFactors);
    QCOMPARE(copy.alarmEnabled, original->alarmEnabled);
    // Bit equality shows that 1e-7 and 12345.678 come back without rounding.
    QVERIFY(sameBits(copy.factor3, original->factor3));
    QVERIFY(sameBits(copy.factor4, original->factor4));
    QCOMPARE(copy.factoryCalAvailable, true);
    QCOMPARE(copy.userCalExists, false);
    QVERIFY(sameBits(copy.factoryCalIntercept, original->factoryCalIntercept));
    QVERIFY(sameBits(copy.userCalIntercept, original->userCalIntercept));
}

void tst_InstrumentChannel::negativeFactorCountReadsBack()
{
    cConfigWriter writer(nullptr, QString());
    cConfigSection* section = sectionIn(writer);
    InstrumentChannel channel;
    channel.numFactors = -2;
    channel.writeConfig(section);
    // Integers are written as text with a leading !.
    QCOMPARE(section->valueText("numFactors"), QString("!-2"));
    InstrumentChannel copy;
    copy.numFactors = 5;
    // The stored -2 replaces the preset 5.
    copy.readConfig(section);
    QCOMPARE(copy.numFactors, -2);
}

void tst_InstrumentChannel::missingEntriesLeaveFieldsAlone()
{
    cConfigWriter writer(nullptr, QString());
    cConfigSection* section = sectionIn(writer);
    section->setString("unit", "kPa");
    // A non-number after ! and a number with trailing characters are both rejected, so type and
    // phyChan keep their filled values. The absent name is left alone too.
    section->setString("type", "!notanumber");
    section->setString("phyChan", "300x");
    QScopedPointer<InstrumentChannel> channel(filledChannel(nullptr));
    channel->readConfig(section);
    QCOMPARE(channel->unit, QString("kPa"));
    QCOMPARE(channel->type, quint8(CHANNEL_TYPE_RS485));
    QCOMPARE(channel->phyChan, quint8(1));
    QCOMPARE(channel->name, QString("Air temperature"));
    // A null section must be accepted.
    channel->readConfig(nullptr);
}

void tst_InstrumentChannel::cloneCopiesEveryFieldAndParent()
{
    QObject owner;
    InstrumentChannel* original = filledChannel(&owner);
    original->auxText = "aux";
    original->pageTexts[3] = "page";
    original->liveValue2 = 4.5f;
    original->latestValue = 7.25f;
    original->auxValue1 = 11;
    original->auxText2 = "aux2";
    original->auxValue2 = 13;
    InstrumentChannel* copy = original->clone();
    // The copy gets the original's parent, so owner deletes both.
    QCOMPARE(copy->parent(), &owner);
    QVERIFY(original->compare(*copy, nullptr, 0));
    QCOMPARE(copy->rawunit, original->rawunit);
    // Fields outside compare, such as the aux texts, page texts and live values, are copied too.
    QCOMPARE(copy->auxText, QString("aux"));
    QCOMPARE(copy->pageTexts[3], QString("page"));
    QCOMPARE(copy->liveValue2, 4.5f);
    QCOMPARE(copy->latestValue, 7.25f);
    QCOMPARE(copy->auxValue1, quint32(11));
    QCOMPARE(copy->auxText2, QString("aux2"));
    QCOMPARE(copy->auxValue2, quint32(13));
    QCOMPARE(copy->userCalSlope, original->userCalSlope);
}

void tst_InstrumentChannel::channelSlotSearches()
{
    // Both searches accept a null list and answer -1 or false.
    QCOMPARE(getFirstUnusedChannelIndex(nullptr), -1);
    QVERIFY(!isDeviceChannelInUse(1, 1, nullptr));

    QObject owner;
    QList<InstrumentChannel*> channels;
    for (int i = 0; i < 3; ++i)
        channels << new InstrumentChannel(&owner);
    channels[0]->type = CHANNEL_TYPE_ANALOG;
    channels[0]->deviceID = 7;
    channels[0]->deviceChan = 2;
    // This slot's type is still unset, so it counts as free and its ids are ignored.
    channels[2]->deviceID = 8; // free slot: its ids do not count
    channels[2]->deviceChan = 1;

    QCOMPARE(getFirstUnusedChannelIndex(&channels), 1);
    QVERIFY(isDeviceChannelInUse(7, 2, &channels));
    QVERIFY(!isDeviceChannelInUse(7, 1, &channels));
    QVERIFY(!isDeviceChannelInUse(8, 1, &channels));

    channels[1]->type = CHANNEL_TYPE_DIGITAL;
    channels[2]->type = CHANNEL_TYPE_DISABLED;
    // Once every slot has a type, there is no free slot. A disabled slot counts as used, and its
    // ids then match.
    QCOMPARE(getFirstUnusedChannelIndex(&channels), -1);
    QVERIFY(isDeviceChannelInUse(8, 1, &channels));
}

void tst_InstrumentChannel::conversionItemsByKind()
{
    ConversionObject none;
    QVERIFY(!none.isDefined());
    // An undefined object answers -1 items, and resize does not change that.
    QCOMPARE(none.itemCount(), -1);
    none.resize(3);
    QCOMPARE(none.itemCount(), -1);

    ConversionObject table(CONVERSION_TABLE, "t", 1, 2, 3);
    QVERIFY(table.isTable() && table.isDefined() && !table.isScript());
    table.addTablePoint(1, 10);
    table.addScriptInstruction(QByteArray(12, 'x')); // kept, but not counted for a table
    // A table counts only table points and a script only instructions, even when both are stored.
    QCOMPARE(table.itemCount(), 1);
    QVERIFY(table.containsInput(1));
    QVERIFY(!table.containsInput(10));

    ConversionObject script(CONVERSION_SCRIPT, "s", 1, 2, 3);
    // resize grows the list with empty items and can also shrink it.
    script.resize(4);
    QCOMPARE(script.itemCount(), 4);
    QVERIFY(script.scriptInstructionAt(3)->isEmpty());
    script.resize(2);
    QCOMPARE(script.itemCount(), 2);
}

void tst_InstrumentChannel::conversionEditsStayInRange()
{
    ConversionObject table(CONVERSION_TABLE, "t", 1, 2, 3);
    table.resize(2);
    // Points added by resize start at zero.
    QCOMPARE(table.tablePointAt(1)->output, 0.0f);
    table.setTablePoint(5, 50, 1);
    table.setTablePoint(9, 90, 2); // past the end: nothing
    // A negative index is ignored like one past the end.
    table.setTablePoint(9, 90, -1);
    QCOMPARE(table.itemCount(), 2);
    QCOMPARE(table.tablePointAt(1)->input, 5.0f);
    QCOMPARE(table.tablePointAt(2), nullptr);
    QCOMPARE(table.tablePointAt(-1), nullptr);

    ConversionObject script(CONVERSION_SCRIPT, "s", 1, 2, 3);
    QByteArray instruction(12, '\x01');
    script.addScriptInstruction(instruction);
    instruction[0] = '\x02'; // the object keeps its own copy
    QCOMPARE(script.scriptInstructionAt(0)->at(0), '\x01');
    // Replaces the instruction at index 0; index 1 is one past the end and is ignored.
    script.setScriptInstruction(instruction, 0);
    script.setScriptInstruction(instruction, 1);
    QCOMPARE(script.itemCount(), 1);
    QCOMPARE(script.scriptInstructionAt(0)->at(0), '\x02');
    QCOMPARE(script.scriptInstructionAt(1), nullptr);

    script.name = "n";
    script.unit = "u";
    // clearItems drops the items only; reset also clears name and unit.
    script.clearItems();
    QCOMPARE(script.itemCount(), 0);
    QCOMPARE(script.name, QString("n"));
    script.reset();
    QVERIFY(script.name.isEmpty() && script.unit.isEmpty());
}

void tst_InstrumentChannel::sortTableIsStableAndPutsNanLast()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ConversionObject table(CONVERSION_TABLE, "t", 0, 0, 0);
    table.addTablePoint(3, 1);
    table.addTablePoint(nan, 2);
    table.addTablePoint(1, 3);
    table.addTablePoint(3, 4);
    table.addTablePoint(-2, 5);
    // Sorts by ascending input and keeps equal inputs in insertion order (outputs 1 then 4 for
    // input 3); the NaN point ends up last.
    table.sortTable();
    const float inputs[] = {-2, 1, 3, 3};
    const float outputs[] = {5, 3, 1, 4};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(table.tablePointAt(i)->input, inputs[i]);
        QCOMPARE(table.tablePointAt(i)->output, outputs[i]);
    }
    QVERIFY(std::isnan(table.tablePointAt(4)->input));

    ConversionObject script(CONVERSION_SCRIPT, "s", 0, 0, 0);
    script.addTablePoint(2, 0);
    script.addTablePoint(1, 0);
    script.sortTable(); // scripts are left alone
    // kind is switched only to read the points, which are still in insertion order.
    script.kind = CONVERSION_TABLE;
    QCOMPARE(script.tablePointAt(0)->input, 2.0f);
}

void tst_InstrumentChannel::conversionSectionRoundTrip()
{
    cConfigWriter writer(nullptr, QString());
    cConfigSection* section = writer.addSection("conversion");
    ConversionObject table(CONVERSION_TABLE, "Soil moisture", 513, 4, 6);
    table.unit = "%";
    table.size = 3;
    table.channelType = 2;
    table.model = "EC5";
    table.scriptSource = "not stored";
    table.addTablePoint(0.5f, 1.25f);
    table.addTablePoint(-1, 1e6f);
    table.addScriptInstruction(QByteArray::fromHex("0102030405060708090A0B0C"));
    table.writeConfig(section);

    // Floats and byte arrays are stored as text starting with x; s0 holds the instruction's twelve
    // bytes, and type uses the ! integer form.
    QCOMPARE(section->valueText("tx0"), QString("x0000003F"));
    QCOMPARE(section->valueText("s0"), QString("x0102030405060708090A0B0C"));
    QCOMPARE(section->valueText("type"), QString("!1"));

    ConversionObject copy;
    copy.readConfig(section);
    QCOMPARE(copy.name, table.name);
    QCOMPARE(copy.unit, table.unit);
    QCOMPARE(copy.size, table.size);
    QCOMPARE(copy.kind, table.kind);
    QCOMPARE(copy.channelType, table.channelType);
    QCOMPARE(copy.model, table.model);
    QCOMPARE(copy.deviceID, table.deviceID);
    QCOMPARE(copy.deviceChannel, table.deviceChannel);
    QCOMPARE(copy.conversionIndex, table.conversionIndex);
    // scriptSource is not written, so the copy's stays empty.
    QVERIFY(copy.scriptSource.isEmpty());
    QCOMPARE(copy.itemCount(), 2);
    QCOMPARE(copy.tablePointAt(1)->output, 1e6f);
    QCOMPARE(*copy.scriptInstructionAt(0), QByteArray::fromHex("0102030405060708090A0B0C"));
}

void tst_InstrumentChannel::conversionReadSkipsGapsAndHalfPoints()
{
    cConfigWriter writer(nullptr, QString());
    cConfigSection* section = writer.addSection("conversion");
    section->setUChar("type", CONVERSION_TABLE);
    section->setFloat("tx0", 1);
    section->setFloat("ty0", 10);
    section->setFloat("tx2", 3);
    section->setFloat("ty2", 30);
    section->setFloat("tx5", 6); // no "ty5"
    section->setByteArray("s4", QByteArray(12, '\x07'));

    ConversionObject object(CONVERSION_SCRIPT, "old", 0, 0, 0);
    object.unit = "old";
    object.addTablePoint(99, 99);
    // The read clears the old name, unit and point first. It reads points 0 and 2, passes the
    // missing index 1 and drops point 5, which has no ty value. It also takes s4 as an instruction
    // despite the gap before it.
    object.readConfig(section);
    QVERIFY(object.name.isEmpty());
    QVERIFY(object.unit.isEmpty());
    QCOMPARE(object.itemCount(), 2);
    QCOMPARE(object.tablePointAt(1)->input, 3.0f);
    object.kind = CONVERSION_SCRIPT;
    QCOMPARE(object.itemCount(), 1);
}

void tst_InstrumentChannel::conversionReadIsBounded()
{
    cConfigWriter writer(nullptr, QString());
    cConfigSection* section = writer.addSection("conversion");
    section->setUChar("type", CONVERSION_TABLE);
    for (int i = 0; i <= 100; ++i) {
        section->setFloat(QString("tx%1").arg(i), float(i));
        section->setFloat(QString("ty%1").arg(i), float(i));
    }
    ConversionObject object;
    object.readConfig(section);
    // 101 pairs are written, but reading stops at 100 items, indexes 0 to 99.
    QCOMPARE(object.itemCount(), 100);
    QCOMPARE(object.tablePointAt(99)->input, 99.0f);
}

void tst_InstrumentChannel::cloneIsDeepWithoutSource()
{
    ConversionObject table(CONVERSION_TABLE, "t", 1, 2, 3);
    table.modified = 1;
    table.scriptSource = "source";
    table.addTablePoint(1, 2);
    // clone copies modified and the points but not scriptSource.
    QScopedPointer<ConversionObject> copy(table.clone());
    QCOMPARE(copy->modified, quint8(1));
    QVERIFY(copy->scriptSource.isEmpty());
    table.setTablePoint(5, 6, 0);
    // The edit to the original does not reach the copy, so the points are copied, not shared.
    QCOMPARE(copy->tablePointAt(0)->input, 1.0f);
    QCOMPARE(copy->name, QString("t"));
    QCOMPARE(copy->conversionIndex, quint16(3));
}

QTEST_GUILESS_MAIN(tst_InstrumentChannel)
#include "tst_instrumentchannel.moc"

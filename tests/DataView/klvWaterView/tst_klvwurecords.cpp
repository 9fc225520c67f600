// Water-use parameters and stem geometry, the records and their map forms,
// and the entry ids.
#include "DataView/klvWaterView/klvdata/klvwuconfigfactors.h"
#include "DataView/klvWaterView/klvdata/klvwurecords.h"
#include "DataView/klvWaterView/klvdata/klvwusettings.h"

#include <QVariantMap>
#include <QtTest>
#include <cmath>

// Each private slot runs as one test case, and a slot ending in _data supplies the rows that its
// same-named slot fetches with QFETCH.
class tst_KlvWuRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaultGeometry();
    void thinStem();
    void sapwoodDeeperThanStem();
    void probeSpacerMovesRings();
    void woundCoefficients_data();
    void woundCoefficients();
    void ringFlowRates();
    void overrideAreasTakenAsEntered();
    void zeroDryWeightGivesNoFlow();
    void hasFilter();
    void factorsMapRoundTrip();
    void factorsMapMissingKeys();
    void factorsMapConvertsValues();
    void displaySettingsDefaults();
    void displaySettingsOldMap();
    void areaScale_data();
    void areaScale();
    void speciesList();
    void configEntries();
    void entryIds_data();
    void entryIds();
    void dailyTable();
    void safeKeyParts_data();
    void safeKeyParts();
};

// A default-built object already holds derived geometry, so this test needs no call to
// calculateAreas. The areas are annuli between successive radii: outer is π(14.99² − 13²) ≈
// 174.987, inner is π(13² − 11.5²) ≈ 115.454, remainder is π(11.5² − 9.99²) ≈ 101.944, and
// heartwood is π·9.99² ≈ 313.531.
void tst_KlvWuRecords::defaultGeometry()
{
    const KlvWuConfigFactors f;
    QCOMPARE(f.stemRadius, 15.0);
    QCOMPARE(f.underBarkRadius, 14.99);
    QCOMPARE(f.sapwoodWidth, 5.0);
    // 14.99 − 5 is not exactly 9.99 in binary floating point, so this check uses a tolerance
    // instead of QCOMPARE.
    QVERIFY(std::fabs(f.heartwoodRadius - 9.99) < 1e-12);
    QCOMPARE(f.innerRingRadius, 13.0);
    QCOMPARE(f.remainderRadius, 11.5);
    QVERIFY(std::fabs(f.outerArea - 174.987) < 5e-4);
    QVERIFY(std::fabs(f.innerArea - 115.454) < 5e-4);
    QVERIFY(std::fabs(f.remainderArea - 101.944) < 5e-4);
    QVERIFY(std::fabs(f.heartwoodArea - 313.531) < 5e-4);
    QCOMPARE(f.woundCoefficient, 1.7283);
    // The velocity factor is pinned as a fixed product times the wound coefficient; at index 0
    // this gives about 0.64347 × 1.7283 ≈ 1.11211.
    QVERIFY(std::fabs(f.sapVelocityFactor - 500.0 * 5382.0 / 4182000.0 * 1.7283) < 1e-12);
    QVERIFY(std::fabs(f.sapVelocityFactor - 1.11211) < 5e-6);
}

void tst_KlvWuRecords::thinStem()
{
    KlvWuConfigFactors f;
    f.stemd = 4;
    f.calculateAreas();
    // Under-bark radius 1.99 is all sapwood: the heartwood radius is 0, the
    // probe's rings reach below it and are raised to it.
    QCOMPARE(f.heartwoodRadius, 0.0);
    // Both ring radii fall below a heartwood radius of 0 and are raised to it, so the inner and
    // remainder annuli have zero area.
    QCOMPARE(f.innerRingRadius, 0.0);
    QCOMPARE(f.remainderRadius, 0.0);
    QCOMPARE(f.innerArea, 0.0);
    QCOMPARE(f.remainderArea, 0.0);
    // With no heartwood and no inner rings, the outer ring takes the whole under-bark disc of
    // radius 1.99.
    QVERIFY(std::fabs(f.outerArea - 1.99 * 1.99 * M_PI) < 1e-9);
}

void tst_KlvWuRecords::sapwoodDeeperThanStem()
{
    KlvWuConfigFactors f;
    f.sapwooddepth = 20;
    f.calculateAreas();
    // A sapwood depth of 20 is cut down to the under-bark radius of 14.99, which leaves a
    // heartwood radius of 0.
    QCOMPARE(f.sapwoodWidth, 14.99);
    QCOMPARE(f.heartwoodRadius, 0.0);
    QCOMPARE(f.heartwoodArea, 0.0);
}

void tst_KlvWuRecords::probeSpacerMovesRings()
{
    KlvWuConfigFactors f;
    f.probeSpacer = 10;
    // A spacer of 10 moves both ring radii outward by 1.0, from 13 to 14 and from 11.5 to 12.5.
    f.calculateAreas();
    QCOMPARE(f.innerRingRadius, 14.0);
    QCOMPARE(f.remainderRadius, 12.5);
    f.probeSpacer = 50;
    f.calculateAreas();
    // With a spacer of 50, both rings would lie outside the bark, so they are held at the
    // under-bark radius and the outer and inner rings have zero area.
    QCOMPARE(f.innerRingRadius, 14.99);
    QCOMPARE(f.remainderRadius, 14.99);
    QCOMPARE(f.outerArea, 0.0);
    QCOMPARE(f.innerArea, 0.0);
}

void tst_KlvWuRecords::woundCoefficients_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("coefficient");
    // Indices 0 to 10 look up a table, and any index outside that range, such as 11 or −1, gives a
    // coefficient of 1.0.
    QTest::newRow("0") << 0 << 1.7283;
    QTest::newRow("5") << 5 << 2.0594;
    QTest::newRow("10") << 10 << 2.6383;
    QTest::newRow("11") << 11 << 1.0;
    QTest::newRow("-1") << -1 << 1.0;
}

void tst_KlvWuRecords::woundCoefficients()
{
    QFETCH(int, index);
    QFETCH(double, coefficient);
    QCOMPARE(woundCorrectionCoefficient(index), coefficient);
    KlvWuConfigFactors f;
    f.factorwoundidx = index;
    f.calculateAreas();
    // The velocity factor changes in direct proportion to the coefficient picked by
    // factorwoundidx.
    QVERIFY(std::fabs(f.sapVelocityFactor - 500.0 * 5382.0 / 4182000.0 * coefficient) < 1e-12);
}

void tst_KlvWuRecords::ringFlowRates()
{
    KlvWuConfigFactors f;
    // Flow is ring area × velocity × 0.001; for example, with an outer area of 174.987 and a
    // velocity of 10, the flow is about 1.750.
    QCOMPARE(f.ringFlowRate(OuterRing, 10), f.outerArea * 10 * 0.001);
    QCOMPARE(f.ringFlowRate(InnerRing, 10), f.innerArea * 10 * 0.001);
    // With the default method, the remainder ring counts at half its area. Setting method to 0
    // drops the halving, and an unknown ring index such as 7 gives zero flow.
    QCOMPARE(f.ringFlowRate(RemainderRing, 10), f.remainderArea * 10 * 0.5 * 0.001);
    QCOMPARE(f.ringFlowRate(7, 10), 0.0);
    f.method = 0;
    QCOMPARE(f.ringFlowRate(RemainderRing, 10), f.remainderArea * 10 * 0.001);
}

void tst_KlvWuRecords::overrideAreasTakenAsEntered()
{
    KlvWuConfigFactors f;
    f.override = true;
    f.orAreaO = 100;
    f.orAreaI = 0;
    f.orAreaR = -50;
    // With override set, the entered areas are used as they stand: 100 × 2 × 0.001 = 0.2. A
    // negative area is not clamped either, so −50 gives −0.05.
    QCOMPARE(f.ringFlowRate(OuterRing, 2), 0.2);
    QCOMPARE(f.ringFlowRate(InnerRing, 2), 0.0);
    QCOMPARE(f.ringFlowRate(RemainderRing, 2), -0.05);
}

void tst_KlvWuRecords::zeroDryWeightGivesNoFlow()
{
    KlvWuConfigFactors f;
    f.factorswdryweight = 0;
    f.calculateAreas();
    // A zero dry weight or a zero fresh volume gives a factor of 0 rather than an infinite or NaN
    // value.
    QCOMPARE(f.sapVelocityFactor, 0.0);
    f.factorswdryweight = 0.5;
    f.factorswfreshVolume = 0;
    f.calculateAreas();
    QCOMPARE(f.sapVelocityFactor, 0.0);
}

void tst_KlvWuRecords::hasFilter()
{
    KlvWuConfigFactors f;
    // A default object has no filter, and either the max flag or the smoothing flag is enough to
    // report one.
    QVERIFY(!f.hasFilter());
    f.filtMaxEnabled = true;
    QVERIFY(f.hasFilter());
    f.filtMaxEnabled = false;
    f.filtSmoothingEnabled = true;
    QVERIFY(f.hasFilter());
}

void tst_KlvWuRecords::factorsMapRoundTrip()
{
    KlvWuConfigFactors f;
    f.snum = "SFM1A001";
    f.stemd = 42.5;
    f.factorwoundidx = 3;
    f.filtSmoothingType = 1;
    f.filtSmoothingAmount = 7;
    f.speciesKey = "k1";
    f.override = true;
    f.orAreaR = 12.25;
    f.offsetInner = -0.5;
    f.linkedInstrument = "TZP00001";
    const QVariantMap map = KlvWuConfigFactors::toVariant(f).toMap();
    // The map holds 32 stored fields. Derived values such as outerArea are left out, so reading
    // the map back needs calculateAreas before any area can be used.
    QCOMPARE(map.size(), 32);
    QVERIFY(!map.contains("outerArea"));
    KlvWuConfigFactors read;
    KlvWuConfigFactors::fromVariant(map, read);
    QCOMPARE(KlvWuConfigFactors::toVariant(read).toMap(), map);
}

void tst_KlvWuRecords::factorsMapMissingKeys()
{
    KlvWuConfigFactors f;
    f.offsetOuter = 3;
    // Each absent key is reset to its read default, not kept from before: offsetOuter goes from 3
    // to 0. A missing stemd reads 0, while sapwooddepth reads 5, method 1 and smoothing amount 2.
    KlvWuConfigFactors::fromVariant(QVariantMap{{"barkt", 0.2}}, f);
    QCOMPARE(f.sapwooddepth, 5.0);
    QCOMPARE(f.stemd, 0.0);
    QCOMPARE(f.barkt, 0.2);
    QCOMPARE(f.offsetOuter, 0.0);
    QCOMPARE(f.method, 1);
    QCOMPARE(f.filtSmoothingAmount, 2);
}

void tst_KlvWuRecords::factorsMapConvertsValues()
{
    KlvWuConfigFactors f;
    // Text values are converted to the field's type, and text that cannot be converted, such as
    // "bark", gives 0.0.
    KlvWuConfigFactors::fromVariant(QVariantMap{{"stemd", "12.5"}, {"method", "0"}, {"barkt", "bark"},
                                                {"filtMinEnabled", "true"}},
                                    f);
    QCOMPARE(f.stemd, 12.5);
    QCOMPARE(f.method, 0);
    QCOMPARE(f.barkt, 0.0);
    QVERIFY(f.filtMinEnabled);
}

void tst_KlvWuRecords::displaySettingsDefaults()
{
    const KlvWuDisplaySettings s;
    QCOMPARE(s.unit, QString("Hectares"));
    QCOMPARE(s.cDaily, QColor(91, 133, 164));
    QCOMPARE(s.cAccumulated, QColor(Qt::darkBlue));
    QCOMPARE(s.unitOfAreaIdx, QString("0"));
    QCOMPARE(s.filtTZPDataSmoothingAmount, 3);
    const QVariantMap map = KlvWuDisplaySettings::toVariant(s).toMap();
    // The auto-update fields are never written to the map.
    QVERIFY(!map.contains("autoUpdateEnabled"));
    QVERIFY(!map.contains("autoUpdateMinutes"));
    KlvWuDisplaySettings read;
    // Non-default values are set on the target first, so an equal round trip proves that
    // fromVariant overwrites every written field.
    read.showAcc = false;
    read.cRawInner = Qt::green;
    KlvWuDisplaySettings::fromVariant(map, read);
    QCOMPARE(KlvWuDisplaySettings::toVariant(read).toMap(), map);
}

void tst_KlvWuRecords::displaySettingsOldMap()
{
    QVariantMap map = KlvWuDisplaySettings::toVariant(KlvWuDisplaySettings()).toMap();
    map.remove("cDailyOuter");
    map.remove("cDailyInner");
    map.remove("cDailyRemainder");
    map.remove("showAcc");
    KlvWuDisplaySettings read;
    // A map without the per-ring daily colours gets default colours, but a missing showAcc reads
    // as false.
    KlvWuDisplaySettings::fromVariant(map, read);
    QCOMPARE(read.cDailyOuter, QColor(59, 138, 102));
    QCOMPARE(read.cDailyRemainder, QColor(200, 157, 85));
    QVERIFY(!read.showAcc);
}

void tst_KlvWuRecords::areaScale_data()
{
    QTest::addColumn<double>("tot");
    QTest::addColumn<double>("rep");
    QTest::addColumn<double>("scale");
    // The scale is tot / rep, so 1 / 0.01 = 100. When both are zero the scale is 1, and a zero rep
    // with a nonzero tot gives infinity.
    QTest::newRow("defaults") << 1.0 << 0.01 << 100.0;
    QTest::newRow("both zero") << 0.0 << 0.0 << 1.0;
    QTest::newRow("rep zero") << 2.0 << 0.0 << qInf();
}

void tst_KlvWuRecords::areaScale()
{
    QFETCH(double, tot);
    QFETCH(double, rep);
    QFETCH(double, scale);
    KlvWuDisplaySettings s;
    s.tot = tot;
    s.rep = rep;
    QCOMPARE(s.areaScale(), scale);
}

void tst_KlvWuRecords::speciesList()
{
    const QList<KlvWuSpecies> list{{"Oak", "400", "k1"}, {"Pine", "250.5", "k2"}};
    QList<KlvWuSpecies> read;
    speciesListFromVariant(speciesListToVariant(list), &read);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[1].name, QString("Pine"));
    QCOMPARE(read[1].stemsperhectare, QString("250.5"));
    QCOMPARE(read[1].key, QString("k2"));
    // A species map without a key gives an empty key.
    const KlvWuSpecies partial = KlvWuSpecies::fromVariant(QVariantMap{{"name", "Ash"}});
    QCOMPARE(partial.key, QString());
}

void tst_KlvWuRecords::configEntries()
{
    const QList<KlvWuConfigEntry> entries{{"1{::}SFM1A001 (Tree 1)", {}},
                                          {"Block A", {"1{::}SFM1A001 (Tree 1)", "3{::}SFM1B002 (Tree 2)"}}};
    const QVariant variant = configEntriesToVariant(entries);
    // A group's children are joined with "<:>" into one text value.
    QCOMPARE(variant.toList().at(1).toMap().value("children").toString(),
             QString("1{::}SFM1A001 (Tree 1)<:>3{::}SFM1B002 (Tree 2)"));
    const QList<KlvWuConfigEntry> read = configEntriesFromVariant(variant);
    QCOMPARE(read.size(), 2);
    // An empty children text is no child at all.
    QVERIFY(read[0].children.isEmpty());
    QCOMPARE(read[1].children.size(), 2);
    QCOMPARE(read[1].children[1], QString("3{::}SFM1B002 (Tree 2)"));
}

void tst_KlvWuRecords::entryIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // makeEntryId puts the code and the text on either side of "{::}". A non-numeric prefix gives
    // code 0 but still splits off the text, and an id without the separator is all text with code
    // 0.
    QTest::newRow("csv") << makeEntryId(1, "SFM1A001 (T)") << 1 << "SFM1A001 (T)";
    QTest::newRow("cloud") << makeEntryId(3, "X") << 3 << "X";
    QTest::newRow("letter") << "a{::}X" << 0 << "X";
    QTest::newRow("plain") << "Block A" << 0 << "Block A";
    // With a second separator, only the part between the first and second separators is the text.
    QTest::newRow("two separators") << "1{::}X{::}Y" << 1 << "X";
}

void tst_KlvWuRecords::entryIds()
{
    QFETCH(QString, id);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(entryIdCode(id), code);
    QCOMPARE(entryIdText(id), text);
}

void tst_KlvWuRecords::dailyTable()
{
    KlvWuDailyTable table;
    QVERIFY(!table.firstTime().isValid());
    const QDateTime noon(QDate(2024, 6, 1), QTime(12, 0), Qt::LocalTime);
    table.append(noon.toMSecsSinceEpoch(), 3, 1, 1, 1);
    table.append(noon.addDays(1).toMSecsSinceEpoch(), 5, 2, 2, 1);
    // Each appended daily value adds to runningTotal, here 3 + 5 = 8. scaleTotal multiplies that
    // total, so 8 × 100 = 800.
    QCOMPARE(table.runningTotal, 8.0);
    table.scaleTotal(100);
    QCOMPARE(table.scaledTotal, 800.0);
    QCOMPARE(table.firstTime(), noon);
    QCOMPARE(table.lastTime(), noon.addDays(1));
    // Times come back in local time, the spec they were stored with.
    QCOMPARE(table.lastTime().timeSpec(), Qt::LocalTime);
    const KlvWuDailyTable copy = table;
    QCOMPARE(copy.getTotal(), (QVector<double>{3, 5}));
    table.clear();
    QCOMPARE(table.size(), 0);
    QCOMPARE(table.runningTotal, 0.0);
    // clear empties the rows and resets runningTotal, but it leaves scaledTotal as it was.
    QCOMPARE(table.scaledTotal, 800.0);
}

void tst_KlvWuRecords::safeKeyParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("serial") << "SFM1A001" << "SFM1A001";
    QTest::newRow("user id") << "1234" << "1234";
    // Slashes and dots are dropped, so "../../etc" keeps "etc". A text that lost characters also
    // gets a "-" and then eight more characters; even an empty text gets them.
    QTest::newRow("path") << "../../etc" << "etc-";
    QTest::newRow("slash") << "a/b" << "ab-";
    QTest::newRow("empty") << "" << "-";
}

void tst_KlvWuRecords::safeKeyParts()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    const QString key = klvWuSafeKeyPart(text);
    QVERIFY2(key.startsWith(kept), qPrintable(key));
    QVERIFY(!key.contains('/'));
    QVERIFY(!key.startsWith('.'));
    if (kept != text)
        QCOMPARE(key.size(), kept.size() + 8);
    // Texts that lose different characters keep different keys.
    QVERIFY(klvWuSafeKeyPart("a/b") != klvWuSafeKeyPart("a\\b"));
}

// Runs every test slot without creating a GUI application.
QTEST_GUILESS_MAIN(tst_KlvWuRecords)
#include "tst_klvwurecords.moc"

// The water-use settings blobs: each version written and read back, older
// versions, damaged blobs, and what a refused blob leaves.
#include "DataView/TevSettings/tevviewblob.h"
#include "DataView/klvWaterView/klvdata/klvwusettings.h"

#include <QDataStream>
#include <QtTest>

namespace {
// Keeps what the blob is written from and read into.
class Holder : public KlvWuViewSettingsHolder
{
public:
    // The writer calls this to get the content it serialises.
    KlvWuViewSettings currentViewSettings() const override { return content; }
    // The reader calls this to hand over what it parsed.
    void takeViewSettings(const KlvWuViewSettings& taken) override
    {
        content = taken;
        ++takes;
    }

    KlvWuViewSettings content;
    // Counts hand-overs; tests check for zero to show that a refused blob never reaches the
    // holder.
    int takes = 0;
};

KlvWuViewSettings sampleContent()
{
    // Several values differ from the defaults, such as showAcc false and the hourly colour, so a
    // round trip shows that they really travel.
    KlvWuViewSettings content;
    content.entries = {{"1{::}SFM1A001 (Tree 1)", {}}, {"Block", {"1{::}SFM1A001 (Tree 1)", "3{::}SFM1B002 (X)"}}};
    content.display.showAcc = false;
    content.display.cHourly = QColor(1, 2, 3);
    content.display.numUnitsOfArea = "2.5";
    content.species = {{"Oak", "400", "k1"}};
    return content;
}

bool sameContent(const KlvWuViewSettings& a, const KlvWuViewSettings& b)
{
    // Equality here means equal map forms, so any field left out of a map form is not compared.
    return configEntriesToVariant(a.entries) == configEntriesToVariant(b.entries)
        && KlvWuDisplaySettings::toVariant(a.display) == KlvWuDisplaySettings::toVariant(b.display)
        && speciesListToVariant(a.species) == speciesListToVariant(b.species);
}

QByteArray withChecksum(QByteArray body)
{
    // A body built by hand gets a valid checksum, so a refusal must come from parsing rather than
    // from the checksum check.
    viewblob::appendChecksum(&body);
    return body;
}
} // namespace

class tst_KlvWuSettings : public QObject
{
    Q_OBJECT

private slots:
    void viewBlobRoundTrip();
    void viewBlobLayout();
    void viewBlobVersion10();
    void viewBlobVersion11();
    void initialDateStampedOnWrite();
    void flippedByteRefused();
    void refusedViewBlobChangesNothing_data();
    void refusedViewBlobChangesNothing();
    void factorsRoundTrip();
    void factorsVersion10KeepsName();
    void factorsRefused_data();
    void factorsRefused();
    void smoothingAmountsOutOfRangeAreRefused_data();
    void smoothingAmountsOutOfRangeAreRefused();
};

void tst_KlvWuSettings::viewBlobRoundTrip()
{
    Holder source;
    source.content = sampleContent();
    c_tevKlvWuSettings writer("klvwu_displaysettings", nullptr);
    writer.setHolder(&source);
    writer.identity().setServerId("42");
    writer.identity().setName("1234");
    const QByteArray blob = writer.serialise();
    Holder target;
    c_tevKlvWuSettings reader("klvwu_displaysettings", nullptr);
    reader.setHolder(&target);
    QVERIFY(reader.deserialise(blob));
    QVERIFY(sameContent(target.content, source.content));
    QCOMPARE(reader.identity().getServerId(), QString("42"));
    QCOMPARE(reader.identity().getName(), QString("1234"));
    // Server id, name and modified date all travel in the blob along with the content.
    QCOMPARE(reader.identity().getDateModified(), writer.identity().getDateModified());
}

void tst_KlvWuSettings::viewBlobLayout()
{
    Holder source;
    source.content = sampleContent();
    c_tevKlvWuSettings writer("k", nullptr);
    writer.setHolder(&source);
    const QByteArray blob = writer.serialise();
    QDataStream stream(blob);
    // The stream uses format version 15, and the fields are read in written order: tag, version
    // "1.2", three tagged content parts, date, server id and name.
    stream.setVersion(15);
    QString tag, version, configurationTag, displayTag, speciesTag, serverId, name;
    QVariant entries, display, species;
    QDateTime date;
    stream >> tag >> version >> configurationTag >> entries >> displayTag >> display >> speciesTag >> species >> date
        >> serverId >> name;
    QCOMPARE(tag, QString("<klvWaterUsageView>"));
    QCOMPARE(version, QString("1.2"));
    QCOMPARE(configurationTag, QString("<displayConfiguration>"));
    QCOMPARE(displayTag, QString("<displaySettings>"));
    QCOMPARE(speciesTag, QString("<specieSettings>"));
    // A server id that was never set is written as "-1".
    QCOMPARE(serverId, QString("-1"));
    QCOMPARE(entries.toList().size(), 2);
    QCOMPARE(display.toMap().value("cHourly").value<QColor>(), QColor(1, 2, 3));
    // The last two bytes hold a 16-bit checksum of everything before them, high byte first.
    QCOMPARE(stream.device()->pos(), blob.size() - 2);
    const quint16 sum = qChecksum(blob.constData(), uint(blob.size() - 2));
    QCOMPARE(quint8(blob[blob.size() - 2]), quint8(sum >> 8));
    QCOMPARE(quint8(blob[blob.size() - 1]), quint8(sum & 0xFF));
}

void tst_KlvWuSettings::viewBlobVersion10()
{
    Holder source;
    source.content = sampleContent();
    c_tevKlvWuSettings writer("k", nullptr);
    writer.setHolder(&source);
    const QByteArray blob = writer.serialiseAtVersion("1.0");
    Holder target;
    target.content.species = {{"Old", "1", "old"}};
    c_tevKlvWuSettings reader("k", nullptr);
    reader.setHolder(&target);
    reader.identity().setName("me");
    QVERIFY(reader.deserialise(blob));
    // A 1.0 blob has entries and display settings but no species, so the old species are replaced
    // by an empty list.
    QCOMPARE(target.content.entries.size(), 2);
    QVERIFY(!target.content.display.showAcc);
    QVERIFY(target.content.species.isEmpty());
    // A 1.0 blob carries no identity: the reader keeps its name, and the server id and date read
    // as their initial values.
    QCOMPARE(reader.identity().getName(), QString("me"));
    QCOMPARE(reader.identity().getServerId(), QString("-1"));
    QCOMPARE(reader.identity().getDateModified(), TevSettingsIdentity::initialDate());
}

void tst_KlvWuSettings::viewBlobVersion11()
{
    Holder source;
    source.content = sampleContent();
    c_tevKlvWuSettings writer("k", nullptr);
    writer.setHolder(&source);
    Holder target;
    c_tevKlvWuSettings reader("k", nullptr);
    reader.setHolder(&target);
    // A "1.10" blob carries all three content parts but no date, so the date stays at the initial
    // value.
    QVERIFY(reader.deserialise(writer.serialiseAtVersion("1.10")));
    QVERIFY(sameContent(target.content, source.content));
    QCOMPARE(reader.identity().getDateModified(), TevSettingsIdentity::initialDate());
}

void tst_KlvWuSettings::initialDateStampedOnWrite()
{
    c_tevKlvWuSettings writer("k", nullptr);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Serialising stamps the modified date with the current UTC time; the one-second margin allows
    // for clock resolution.
    writer.serialise();
    const QDateTime written = writer.identity().getDateModified();
    QVERIFY(written >= before);
    QVERIFY(written <= QDateTime::currentDateTimeUtc());
}

void tst_KlvWuSettings::flippedByteRefused()
{
    Holder source;
    source.content = sampleContent();
    c_tevKlvWuSettings writer("k", nullptr);
    writer.setHolder(&source);
    const QByteArray blob = writer.serialise();
    // The flipped positions cover the start, the middle and the last body byte before the
    // checksum.
    for (int at : {0, 10, blob.size() / 2, blob.size() - 3}) {
        QByteArray damaged = blob;
        damaged[at] = char(damaged[at] ^ 0x20);
        Holder target;
        c_tevKlvWuSettings reader("k", nullptr);
        reader.setHolder(&target);
        QVERIFY(!reader.deserialise(damaged));
        QCOMPARE(target.takes, 0);
    }
}

void tst_KlvWuSettings::refusedViewBlobChangesNothing_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::newRow("empty") << QByteArray();
    // Two zero bytes hold a checksum but no body.
    QTest::newRow("two bytes") << QByteArray("\x00\x00", 2);
    QByteArray wrongTag;
    {
        QDataStream stream(&wrongTag, QIODevice::WriteOnly);
        stream.setVersion(15);
        // The factors tag is refused where a view blob is expected.
        stream << QString("<klvWaterUsageFactors>") << QString("1.2");
    }
    QTest::newRow("wrong tag") << withChecksum(wrongTag);
    QByteArray cut;
    {
        QDataStream stream(&cut, QIODevice::WriteOnly);
        stream.setVersion(15);
        // The stream stops after the display tag, before the display map.
        stream << QString("<klvWaterUsageView>") << QString("1.2") << QString("<displayConfiguration>")
               << QVariant(QVariantList{}) << QString("<displaySettings>");
    }
    QTest::newRow("ends early") << withChecksum(cut);
    QByteArray huge;
    {
        QDataStream stream(&huge, QIODevice::WriteOnly);
        stream.setVersion(15);
        stream << QString("<klvWaterUsageView>") << QString("1.2") << QString("<displayConfiguration>");
        // A list that claims four thousand million elements.
        stream << quint32(QMetaType::QVariantList) << quint8(0) << quint32(0xFFFFFFF0);
    }
    QTest::newRow("claims a huge list") << withChecksum(huge);
}

void tst_KlvWuSettings::refusedViewBlobChangesNothing()
{
    QFETCH(QByteArray, blob);
    Holder target;
    target.content = sampleContent();
    c_tevKlvWuSettings reader("k", nullptr);
    reader.setHolder(&target);
    QVERIFY(!reader.deserialise(blob));
    QCOMPARE(target.takes, 0);
    // A refused blob leaves the holder's content exactly as it was, not partly overwritten.
    QVERIFY(sameContent(target.content, sampleContent()));
}

void tst_KlvWuSettings::factorsRoundTrip()
{
    KlvWuConfigFactors factors;
    factors.snum = "SFM1A001";
    factors.stemd = 21.5;
    factors.filtSmoothingEnabled = true;
    c_tevKlvWuInstSettings writer("SFM1A001_klvwu_configfactors", nullptr);
    writer.setFactors(&factors);
    writer.identity().setName("Tree 1");
    const QByteArray blob = writer.serialise();
    QDataStream stream(blob);
    stream.setVersion(15);
    QString tag, version, mapTag, name;
    QVariant map;
    // A factors blob holds tag, version "1.1", map tag, map and then name.
    stream >> tag >> version >> mapTag >> map >> name;
    QCOMPARE(tag, QString("<klvWaterUsageFactors>"));
    QCOMPARE(version, QString("1.1"));
    QCOMPARE(mapTag, QString("<factors>"));
    QCOMPARE(name, QString("Tree 1"));
    KlvWuConfigFactors read;
    c_tevKlvWuInstSettings reader("k", nullptr);
    reader.setFactors(&read);
    QVERIFY(reader.deserialise(blob));
    QCOMPARE(read.stemd, 21.5);
    QVERIFY(read.filtSmoothingEnabled);
    QCOMPARE(reader.identity().getName(), QString("Tree 1"));
}

void tst_KlvWuSettings::factorsVersion10KeepsName()
{
    KlvWuConfigFactors factors;
    factors.barkt = 0.7;
    c_tevKlvWuInstSettings writer("k", nullptr);
    writer.setFactors(&factors);
    KlvWuConfigFactors read;
    c_tevKlvWuInstSettings reader("k", nullptr);
    reader.setFactors(&read);
    reader.identity().setName("kept");
    // A 1.0 factors blob has no name, so the reader keeps its own.
    QVERIFY(reader.deserialise(writer.serialiseAtVersion("1.0")));
    QCOMPARE(read.barkt, 0.7);
    QCOMPARE(reader.identity().getName(), QString("kept"));
}

void tst_KlvWuSettings::factorsRefused_data()
{
    KlvWuConfigFactors factors;
    c_tevKlvWuInstSettings writer("k", nullptr);
    writer.setFactors(&factors);
    const QByteArray blob = writer.serialise();
    QByteArray flipped = blob;
    flipped[20] = char(flipped[20] ^ 1);
    QTest::addColumn<QByteArray>("blob");
    // The last two bytes alone are a checksum with no body.
    QTest::newRow("two bytes") << blob.right(2);
    QTest::newRow("flipped byte") << flipped;
    // The first half of the blob gets a fresh checksum, so the refusal comes from the early end of
    // the stream.
    QTest::newRow("cut") << withChecksum(blob.left(blob.size() / 2));
}

void tst_KlvWuSettings::factorsRefused()
{
    QFETCH(QByteArray, blob);
    KlvWuConfigFactors read;
    read.stemd = 99;
    c_tevKlvWuInstSettings reader("k", nullptr);
    reader.setFactors(&read);
    QVERIFY(!reader.deserialise(blob));
    // A refused blob leaves the target's stemd at 99, not reset.
    QCOMPARE(read.stemd, 99.0);
}

// A window of 2147483647 points made a refresh reserve 16 GiB: a window the
// editors do not offer is refused, the rest of the file read.
void tst_KlvWuSettings::smoothingAmountsOutOfRangeAreRefused_data()
{
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<int>("instrumentRead");
    QTest::addColumn<int>("overlayRead");
    // Values outside 2 to 15, or text, are refused and the earlier value stays: 7 for the factors.
    // The display field, read into a fresh object, keeps its default of 3.
    QTest::newRow("largest int") << QVariant(2147483647) << 7 << 3;
    QTest::newRow("one above the list") << QVariant(16) << 7 << 3;
    QTest::newRow("one below the list") << QVariant(1) << 7 << 3;
    QTest::newRow("negative") << QVariant(-4) << 7 << 3;
    QTest::newRow("text") << QVariant(QString("many")) << 7 << 3;
    QTest::newRow("least offered") << QVariant(2) << 2 << 2;
    QTest::newRow("largest offered") << QVariant(15) << 15 << 15;
}

void tst_KlvWuSettings::smoothingAmountsOutOfRangeAreRefused()
{
    QFETCH(QVariant, amount);
    QFETCH(int, instrumentRead);
    QFETCH(int, overlayRead);
    QVariantMap factorsMap = KlvWuConfigFactors::toVariant(KlvWuConfigFactors()).toMap();
    factorsMap["filtSmoothingAmount"] = amount;
    factorsMap["stemd"] = 44.0;
    KlvWuConfigFactors read;
    read.filtSmoothingAmount = 7;
    KlvWuConfigFactors::fromVariant(factorsMap, read);
    QCOMPARE(read.filtSmoothingAmount, instrumentRead);
    // Refusing one field does not stop the others: stemd still reads 44.
    QCOMPARE(read.stemd, 44.0);

    KlvWuViewSettings content = sampleContent();
    QVariantMap displayMap = KlvWuDisplaySettings::toVariant(content.display).toMap();
    displayMap["filtTZPDataSmoothingAmount"] = amount;
    KlvWuDisplaySettings display;
    KlvWuDisplaySettings::fromVariant(displayMap, display);
    QCOMPARE(display.filtTZPDataSmoothingAmount, overlayRead);
    // The other display keys are still read after the smoothing amount is refused.
    QCOMPARE(display.numUnitsOfArea, QString("2.5"));
    QVERIFY(!display.showAcc);
}

QTEST_GUILESS_MAIN(tst_KlvWuSettings)
#include "tst_klvwusettings.moc"

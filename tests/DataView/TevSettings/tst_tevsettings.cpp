// The view settings and their blobs: identity rules, round trips, every
// version of the layout, blobs built byte by byte, damaged and refused
// blobs, and the default settings built for a data set.
#include "DataView/Plot/plotsettingsmaps.h"
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevSettings/tevcombinedviewsettings.h"
#include "DataView/TevSettings/tevviewblob.h"
#include "Helper/globals.h"
#include "settingstesting.h"
#include "testsupport.h"

#include <QtTest>

using settingstesting::Bytes;

// Each private slot is one test that QTEST_MAIN runs; a slot ending in _data fills the rows that
// the slot of the same name then runs once per row.
class tst_TevSettings : public QObject
{
    Q_OBJECT

private slots:
    void identityDates_data();
    void identityDates();
    void identityServerIdNameAndMerge();

    void viewRoundTrip();
    void freshIdentityIsStampedWhenWritten();
    void olderVersions_data();
    void olderVersions();
    void blobBuiltByHand();
    void combinedBlobBuiltByHand();
    void refusedBlobs_data();
    void refusedBlobs();
    void degreeTokenInChannelLists();
    void duplicateChannels();

    void defaultPlotsFromTheMetadata();
    void averageWindowFromTheLastFullDay_data();
    void averageWindowFromTheLastFullDay();
    void paletteColours();
    void copiesAreDeep();

    void combinedRoundTripKeepsServerIdAndSources();
    void combinedSelectionGoesIntoTheMetadata();
    void olderCombinedViewIsWrittenAgain();
};

namespace {

// A UTC time in whole seconds, used as the stored modified date; it has no milliseconds, so it
// survives the truncation that identityDates shows and compares exactly after a round trip.
const QDateTime written(QDate(2023, 4, 5), QTime(6, 7, 8), Qt::UTC);

// March 2023 in local time; the round trips compare these values exactly, so the blob must give
// back the same dates.
QDateTime local(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2023, 3, day), QTime(hour, minute), Qt::LocalTime);
}

// Sets every metadata field and one marked-data rule away from its default, so a round trip shows
// each field being read back rather than left as it was. The rules made here are freed right after
// setRules, so the test relies on the data keeping rules of its own.
void fillMetadata(TevData* data)
{
    TevDataMeta* meta = data->meta();
    meta->plotChannels = QStringList{"Temp"};
    meta->tableChannels = QStringList{"Temp", "Hum"};
    meta->allChannels = QStringList{"Temp", "Hum"};
    meta->dateFrom = local(1, 0);
    meta->dateTo = local(2, 0);
    meta->axisNumbers = QList<int>{2};
    meta->dataFileSize = 123456789012LL;
    meta->comment = "north slope";
    meta->instrumentName = "Logger 7";
    meta->channelsSet = true;
    meta->baseName = "orig";
    MarkedDataRules rules{new MarkedDataRule(local(1, 10), local(1, 11), QStringList{"Temp"})};
    data->setRules(rules);
    qDeleteAll(rules);
}

// Settings with a changed plot and channel, both flags away from their
// defaults and an owner name.
TevSingleViewSettings* writerFor(FixtureData* data)
{
    // The null manager is cast so the call picks the constructor taking a manager pointer, not the
    // one taking other settings that copiesAreDeep uses.
    auto* settings = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), data);
    // setDefault builds the plots from the metadata: plotChannels {"Temp"} with axisNumbers {2}
    // puts Temp on plot 2, so two plots exist and plots()[1] is the one Temp is drawn on.
    settings->setDefault();
    settings->plots()[1].setTitle("Humidity plot");
    settings->channels().first()->style.thickness = 3;
    settings->setReservedFlag(true);
    settings->setHideWrappedData(false);
    settings->identity().setName("42");
    settings->identity().setDateModified(written);
    return settings;
}

// Copies the rules into values, so the checks hold no pointers into the data's own rules.
QList<MarkedDataRule> rulesOf(TevData* data)
{
    QList<MarkedDataRule> rules;
    for (const MarkedDataRule* rule : data->rules())
        rules.append(*rule);
    return rules;
}

// The blob variants of an empty list of plots or channels.
QByteArray emptyList()
{
    // Laid out as QDataStream writes a QVariant: the type id, a null flag byte, then the list's
    // count of zero.
    return Bytes().u32(QMetaType::QVariantList).u8(0).u32(0).bytes();
}

} // namespace

// Each row offers a date to an identity and gives whether setDateModified takes it and the date
// left stored afterwards.
void tst_TevSettings::identityDates_data()
{
    QTest::addColumn<QDateTime>("offered");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QDateTime>("stored");
    const QDateTime noon(QDate(2023, 1, 1), QTime(12, 0), Qt::UTC);
    // 12:00:00.750 is later than any stored date and is taken, but kept as 12:00:00 because
    // milliseconds are dropped.
    QTest::newRow("later, milliseconds dropped") << QDateTime(QDate(2023, 1, 1), QTime(12, 0, 0, 750), Qt::UTC)
                                                 << true << noon;
    QTest::newRow("equal") << written << false << written;
    QTest::newRow("earlier") << written.addSecs(-1) << false << written;
    QTest::newRow("null") << QDateTime() << false << written;
    // Offering the initial date again after a real one is refused like any earlier date.
    QTest::newRow("initial date") << TevSettingsIdentity::initialDate() << false << written;
}

void tst_TevSettings::identityDates()
{
    QFETCH(QDateTime, offered);
    QFETCH(bool, taken);
    QFETCH(QDateTime, stored);
    TevSettingsIdentity identity("k", ".view");
    QCOMPARE(identity.getDateModified(), TevSettingsIdentity::initialDate());
    // Only the first row falls in January 2023; it is offered to a fresh identity still holding
    // the initial date. Every other row first stores written and is then offered against it.
    if (offered.date().year() == 2023 && offered.date().month() == 1) {
        QCOMPARE(identity.setDateModified(offered), taken);
    } else {
        QVERIFY(identity.setDateModified(written));
        QCOMPARE(identity.setDateModified(offered), taken);
    }
    QCOMPARE(identity.getDateModified(), stored);
    // Whatever was offered, the stored date carries no milliseconds.
    QCOMPARE(identity.getDateModified().time().msec(), 0);
}

void tst_TevSettings::identityServerIdNameAndMerge()
{
    TevSettingsIdentity identity("k", ".view");
    QVERIFY(!identity.hasServerId());
    // "-1" is refused while no server id is set, and further down it cannot clear an id already
    // set; a repeated id also returns false.
    QVERIFY(!identity.setServerId("-1"));
    QVERIFY(identity.setServerId("17"));
    QVERIFY(identity.isServerIdChanged());
    QVERIFY(!identity.setServerId("17"));
    QVERIFY(!identity.setServerId("-1"));
    QCOMPARE(identity.getServerId(), QString("17"));
    identity.setName("5");
    // An empty name is ignored and the earlier name stays.
    identity.setName("");
    QCOMPARE(identity.getName(), QString("5"));

    TevSettingsIdentity other("k", ".cview");
    other.setDateModified(written);
    // other is newer but has no server id or name, so the merge takes its date and suffix and
    // keeps the id and name already held.
    identity.syncFrom(other);
    QCOMPARE(identity.getServerId(), QString("17"));
    QCOMPARE(identity.getName(), QString("5"));
    QCOMPARE(identity.getDateModified(), written);
    QCOMPARE(identity.getSuffix(), QString(".cview"));
    TevSettingsIdentity older("k", ".view");
    older.setServerId("18");
    older.setName("6");
    older.setDateModified(written.addDays(-1));
    // older carries an id and a name, which are taken, but its earlier date is not, since dates
    // only move forward.
    identity.syncFrom(older);
    QCOMPARE(identity.getServerId(), QString("18"));
    QCOMPARE(identity.getName(), QString("6"));
    QCOMPARE(identity.getDateModified(), written);
}

void tst_TevSettings::viewRoundTrip()
{
    FixtureData source("station", {"Temp", "Hum"});
    fillMetadata(&source);
    TevSingleViewSettings* writer = writerFor(&source);
    QCOMPARE(writer->plots().size(), 2);
    // Every field differs from its default, so each check below can only pass if the blob carried
    // it.
    const QByteArray blob = writer->serialise();

    FixtureData target("station", {"Temp", "Hum"});
    // A second data set, so the metadata checked below can only come from the blob.
    auto* reader = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &target);
    QVERIFY(reader->deserialise(blob));
    QCOMPARE(reader->plots().size(), 2);
    QCOMPARE(reader->plots().at(1).title(), QString("Humidity plot"));
    QCOMPARE(reader->channels().size(), 2);
    QCOMPARE(reader->channels().first()->style.thickness, 3);
    QCOMPARE(reader->channels().first()->plotIndex, 2);
    // limegreen is the first palette colour, as paletteColours shows.
    QCOMPARE(reader->channels().first()->style.lineColour, QColor("limegreen"));
    QVERIFY(reader->reservedFlag());
    QVERIFY(!reader->hideWrappedData());
    // The date comes from the blob; as it is no longer the initial date, writing again stamps
    // nothing new, which the byte comparison at the end relies on.
    QCOMPARE(reader->identity().getDateModified(), written);
    QCOMPARE(reader->identity().getName(), QString("42"));
    const TevDataMeta* meta = target.meta();
    QCOMPARE(meta->plotChannels, QStringList{"Temp"});
    QCOMPARE(meta->tableChannels, (QStringList{"Temp", "Hum"}));
    QCOMPARE(meta->allChannels, (QStringList{"Temp", "Hum"}));
    QCOMPARE(meta->dateFrom, local(1, 0));
    QCOMPARE(meta->dateTo, local(2, 0));
    QCOMPARE(meta->axisNumbers, QList<int>{2});
    QCOMPARE(meta->dataFileSize, 123456789012LL);
    QCOMPARE(meta->comment, QString("north slope"));
    QCOMPARE(meta->instrumentName, QString("Logger 7"));
    QVERIFY(meta->channelsSet);
    QCOMPARE(meta->baseName, QString("orig"));
    const QList<MarkedDataRule> rules = rulesOf(&target);
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().start, local(1, 10));
    QCOMPARE(rules.first().stop, local(1, 11));
    QCOMPARE(rules.first().channels, QStringList{"Temp"});
    QVERIFY(!rules.first().allChannels);
    // The same settings written again give the same bytes.
    QCOMPARE(reader->serialise(), blob);
}

// Fresh settings still hold the initial date; serialise stamps the current time before writing,
// and the blob carries that same stamp.
void tst_TevSettings::freshIdentityIsStampedWhenWritten()
{
    FixtureData data("fresh", {"A"});
    TevSingleViewSettings settings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings.setParent(nullptr);
    // One second back, because the stamp loses its milliseconds and may fall below a current time
    // read with them.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QByteArray blob = settings.serialise();
    QVERIFY(settings.identity().getDateModified() >= before);
    TevViewBlob content;
    // false selects the single view layout; true reads the combined one.
    QVERIFY(readViewBlob(blob, false, &content));
    QCOMPARE(content.dateModified, settings.identity().getDateModified());
    QVERIFY(content.dateModified != TevSettingsIdentity::initialDate());
}

// Rows run from newest to oldest; each boolean says whether blobs of that version carry the field,
// and baseName is what the reader ends with. 1063 carries the base name, 1052 to 1047 leave it
// empty, and 1046 takes it from the XML file.
void tst_TevSettings::olderVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("metadata");
    QTest::addColumn<bool>("rules");
    QTest::addColumn<bool>("hideWrapped");
    QTest::addColumn<bool>("name");
    QTest::addColumn<QString>("baseName");
    QTest::newRow("1063") << 1063 << true << true << true << true << "orig";
    QTest::newRow("1052") << 1052 << true << true << true << true << "";
    QTest::newRow("1051") << 1051 << true << true << true << false << "";
    QTest::newRow("1050") << 1050 << true << true << false << false << "";
    QTest::newRow("1048") << 1048 << true << true << false << false << "";
    QTest::newRow("1047") << 1047 << true << false << false << false << "";
    QTest::newRow("1046") << 1046 << false << false << false << false << "from xml";
}

void tst_TevSettings::olderVersions()
{
    QFETCH(int, version);
    QFETCH(bool, metadata);
    QFETCH(bool, rules);
    QFETCH(bool, hideWrapped);
    QFETCH(bool, name);
    QFETCH(QString, baseName);
    FixtureData source("older", {"Temp", "Hum"});
    fillMetadata(&source);
    // serialiseAtVersion writes the same settings in the layout of the given version.
    const QByteArray blob = writerFor(&source)->serialiseAtVersion(version);

    // The XML file that blobs before 1047 left the metadata in.
    QVERIFY(testsupport::writeFile(dataSubFolder("Config Files") + "older.xml",
                                   "<root><dataset filename=\"from xml\" Comment=\"xml comment\" "
                                   "PlotChannels=\"Hum\" axisNums=\"1,\" channelsSet=\"1\"/></root>"));
    // The target starts with a rule, a base name and a comment of its own, so each row shows which
    // of them the blob replaces.
    FixtureData target("older", {"Temp", "Hum"});
    const MarkedDataRule kept(local(9, 1), local(9, 2));
    const MarkedDataRules before{new MarkedDataRule(kept)};
    target.setRules(before);
    qDeleteAll(before);
    target.meta()->baseName = "before";
    target.meta()->comment = "before";
    auto* reader = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &target);
    QVERIFY(reader->deserialise(blob));

    QCOMPARE(reader->channels().first()->style.thickness, 3);
    // Version 1046 keeps no metadata in the blob, so the comment comes from the XML file written
    // above.
    QCOMPARE(target.meta()->comment, QString(metadata ? "north slope" : "xml comment"));
    QCOMPARE(target.meta()->baseName, baseName);
    // The reserved flag is carried from the same version as the rules; writerFor set it to true.
    QCOMPARE(reader->reservedFlag(), rules);
    // Without rules in the blob, the rule the data already held stays.
    QCOMPARE(rulesOf(&target).first().start, rules ? local(1, 10) : kept.start);
    // writerFor stored false; a version without the field leaves the reader at true.
    QCOMPARE(reader->hideWrappedData(), !hideWrapped);
    QCOMPARE(reader->identity().getName(), QString(name ? "42" : ""));
    // Every version carries the modified date.
    QCOMPARE(reader->identity().getDateModified(), written);
}

// Builds a version 1063 blob field by field, fixing the layout independently of the writer.
void tst_TevSettings::blobBuiltByHand()
{
    // A QVariantList holding one QVariantMap with one key, each variant written as type id, null
    // flag and value.
    const QByteArray plots = Bytes()
                                 .u32(QMetaType::QVariantList).u8(0).u32(1)
                                 .u32(QMetaType::QVariantMap).u8(0).u32(1)
                                 .text("title").u32(QMetaType::QString).u8(0).text("Flow")
                                 .bytes();
    const QByteArray channels = Bytes()
                                    .u32(QMetaType::QVariantList).u8(0).u32(1)
                                    .u32(QMetaType::QVariantMap).u8(0).u32(2)
                                    // QDataStream writes a map's keys last first.
                                    .text("pi").u32(QMetaType::Int).u8(0).u32(2)
                                    .text("cn").u32(QMetaType::QString).u8(0).text("Temp")
                                    .bytes();
    const QDateTime from(QDate(2022, 6, 1), QTime(0, 0), Qt::UTC);
    // Field order: leading word, version, date, name, plots, channels, plotted names, table names
    // (none), all names, period start and end, axis numbers, file size, comment, instrument, a
    // flag byte, base name, reserved flag, one rule (start, stop, a flag byte, its channel list),
    // the hide-wrapped flag, then the checksum that withChecksum appends.
    const QByteArray blob = Bytes()
                                .u32(0x297A1965).u32(1063).utc(written)
                                .text("77")
                                .raw(plots).raw(channels)
                                .u32(1).text("Temp")
                                .u32(0)
                                .u32(2).text("Temp").text("Hum")
                                .utc(from).utc(from.addDays(7))
                                .u32(1).u32(2)
                                .i64(4096)
                                .text("c").text("Logger").u8(1)
                                .text("base")
                                .u8(1)
                                .u32(1).utc(from).utc(from.addSecs(60)).u8(0).u32(1).text("Temp")
                                .u8(0)
                                .withChecksum();
    // The data set has a channel, Hum, that the stored channel list lacks.
    FixtureData data("hand", {"Temp", "Hum"});
    auto* settings = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    QVERIFY(settings->deserialise(blob));
    QCOMPARE(settings->identity().getDateModified(), written);
    QCOMPARE(settings->identity().getName(), QString("77"));
    // Only new channels make plots; the stored channel's plot 2 is not made.
    QCOMPARE(settings->plots().size(), 1);
    QCOMPARE(settings->plots().first().title(), QString("Flow"));
    // The stored channel, then a default one for the channel it lacked.
    QCOMPARE(settings->channels().size(), 2);
    QCOMPARE(settings->channels().first()->channelName, QString("Temp"));
    QCOMPARE(settings->channels().first()->plotIndex, 2);
    QCOMPARE(settings->channels().last()->channelName, QString("Hum"));
    QCOMPARE(data.meta()->allChannels, (QStringList{"Temp", "Hum"}));
    QCOMPARE(data.meta()->dateTo, from.addDays(7));
    QCOMPARE(data.meta()->axisNumbers, QList<int>{2});
    QCOMPARE(data.meta()->dataFileSize, qint64(4096));
    QCOMPARE(data.meta()->instrumentName, QString("Logger"));
    QCOMPARE(data.meta()->baseName, QString("base"));
    QVERIFY(settings->reservedFlag());
    QCOMPARE(rulesOf(&data).size(), 1);
    QCOMPARE(rulesOf(&data).first().stop, from.addSecs(60));
    QVERIFY(!settings->hideWrappedData());
    // Our writer lays the same fields out the same way.
    TevViewBlob content;
    QVERIFY(readViewBlob(blob, false, &content));
    // Reading and then writing gives back the hand-built bytes, so the writer and the hand layout
    // agree.
    QCOMPARE(writeViewBlob(content), blob);
}

// Builds a combined blob at version 1052: after the date come both the server id and the name, and
// the stored sources list ends the fields.
void tst_TevSettings::combinedBlobBuiltByHand()
{
    const QByteArray sources = Bytes()
                                   .u32(QMetaType::QVariantList).u8(0).u32(1)
                                   .u32(QMetaType::QVariantMap).u8(0).u32(1)
                                   .text("fn").u32(QMetaType::QString).u8(0).text("A1")
                                   .bytes();
    const QDateTime from(QDate(2022, 6, 1), QTime(0, 0), Qt::UTC);
    const QByteArray blob = Bytes()
                                .u32(0x297A1965).u32(1052).utc(written)
                                .text("901").text("77")
                                .raw(emptyList()).raw(emptyList())
                                .u32(0).u32(0).u32(0)
                                .utc(from).utc(from)
                                .u32(0).i64(0).text("").text("Combined").u8(0)
                                .u8(0).u32(0)
                                .u8(1)
                                .raw(sources)
                                .withChecksum();
    TevViewBlob content;
    QVERIFY(readViewBlob(blob, true, &content));
    QCOMPARE(content.serverId, QString("901"));
    QCOMPARE(content.name, QString("77"));
    QCOMPARE(content.instrumentName, QString("Combined"));
    // The sources come back as a list of maps keyed as they were written.
    QCOMPARE(content.sources.toList().first().toMap().value("fn").toString(), QString("A1"));
    // The same bytes are no single view: that reader expects other fields.
    QVERIFY(!readViewBlob(blob, false, &content));
}

// Each row damages a blob written from the full settings in one way; every one must be refused.
void tst_TevSettings::refusedBlobs_data()
{
    FixtureData source("refused", {"Temp", "Hum"});
    fillMetadata(&source);
    const QByteArray good = writerFor(&source)->serialise();
    // Removes the two checksum bytes, writes the version big-endian into bytes 4 to 7 and
    // recomputes the checksum, so the version is the only thing wrong.
    auto withVersion = [&](quint32 version) {
        QByteArray body = good.left(good.size() - 2);
        body[4] = char(version >> 24);
        body[5] = char(version >> 16);
        body[6] = char(version >> 8);
        body[7] = char(version);
        return Bytes().raw(body).withChecksum();
    };
    QByteArray flipped = good;
    // One bit flipped and the checksum left as it was, so only the checksum shows the damage.
    flipped[40] = char(flipped.at(40) ^ 0x01);
    // The first byte changed with the checksum recomputed, so only the leading word is wrong.
    QByteArray wrongMagic = good.left(good.size() - 2);
    wrongMagic[0] = 0x30;

    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("combined");
    // 1064 is one past 1063, the newest single view version in olderVersions.
    QTest::newRow("newer view") << withVersion(1064) << false;
    // 0xFFFFFFFF, read as a signed number, is -1.
    QTest::newRow("negative version") << withVersion(0xFFFFFFFF) << false;
    QTest::newRow("wrong magic") << Bytes().raw(wrongMagic).withChecksum() << false;
    QTest::newRow("one flipped byte") << flipped << false;
    QTest::newRow("two bytes") << good.left(2) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut short") << good.left(good.size() - 7) << false;
    // The checksum matches, but the fields stop after 60 bytes, so reading runs out partway.
    QTest::newRow("ends early with a good checksum") << Bytes().raw(good.left(60)).withChecksum() << false;
    // A list header that claims 0x20000000 entries with no entry after it.
    QTest::newRow("list longer than the blob")
        << Bytes().u32(0x297A1965).u32(1063).utc(written).text("")
               .u32(QMetaType::QVariantList).u8(0).u32(0x20000000)
               .withChecksum()
        << false;
    // 101 empty plot maps, more than a view may hold.
    QVariantList manyPlots;
    for (int i = 0; i < 101; ++i)
        manyPlots.append(QVariantMap());
    TevViewBlob tooMany;
    tooMany.plots = manyPlots;
    tooMany.dateModified = written;
    QTest::newRow("more plots than a view has") << writeViewBlob(tooMany) << false;
    // 1053 is one past 1052, the version the combined writer uses.
    TevViewBlob newerCombined;
    newerCombined.combined = true;
    newerCombined.version = 1053;
    QTest::newRow("newer combined view") << writeViewBlob(newerCombined) << true;
}

void tst_TevSettings::refusedBlobs()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, combined);
    TevViewBlob content;
    QVERIFY(!readViewBlob(blob, combined, &content));

    FixtureData data("refused", {"Temp", "Hum"});
    data.meta()->comment = "kept";
    data.meta()->plotChannels = QStringList{"Hum"};
    data.meta()->axisNumbers = QList<int>{1};
    auto* settings = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    // A date a year before written: if any blob field were taken, this date would show it.
    settings->identity().setDateModified(written.addYears(-1));
    QVERIFY(!settings->deserialise(blob));
    // Nothing of the blob taken; default settings for the data set.
    QCOMPARE(settings->identity().getDateModified(), written.addYears(-1));
    QCOMPARE(data.meta()->comment, QString("kept"));
    // The defaults follow the data: plotChannels {"Hum"} with axisNumbers {1} puts the second
    // channel on plot 1 and makes one plot.
    QCOMPARE(settings->channels().size(), 2);
    QCOMPARE(settings->channels().at(1)->plotIndex, 1);
    QCOMPARE(settings->plots().size(), 1);
}

// The metadata lists spell the degree sign with the token; the blob must hold the real "T°C" text
// and never the token, and the reader yields the degree sign.
void tst_TevSettings::degreeTokenInChannelLists()
{
    const QString token = viewblob::DegreeToken;
    FixtureData source("degree", {QString::fromUtf8("T°C")});
    source.meta()->plotChannels = QStringList{"T" + token + "C"};
    source.meta()->allChannels = QStringList{"T" + token + "C"};
    TevSingleViewSettings writer(QString(), static_cast<TevSettingsManager*>(nullptr), &source);
    writer.setParent(nullptr);
    const QByteArray blob = writer.serialise();
    QVERIFY(!blob.contains(QString(token).toUtf8()));
    // Bytes().text encodes a string the way the blob stores it, so this finds the exact stored
    // name.
    QVERIFY(blob.contains(Bytes().text(QString::fromUtf8("T°C")).bytes()));
    FixtureData target("degree", {QString::fromUtf8("T°C")});
    TevSingleViewSettings reader(QString(), static_cast<TevSettingsManager*>(nullptr), &target);
    reader.setParent(nullptr);
    QVERIFY(reader.deserialise(blob));
    QCOMPARE(target.meta()->plotChannels, QStringList{QString::fromUtf8("T°C")});
    QCOMPARE(target.meta()->allChannels, QStringList{QString::fromUtf8("T°C")});
}

void tst_TevSettings::duplicateChannels()
{
    // channelListToVariant takes pointers, so each record is copied onto the heap; the list is
    // freed once converted.
    auto channel = [](const QString& name, int xAxis) {
        PlottableSettings record;
        record.channelName = name;
        record.xAxis = xAxis;
        return new PlottableSettings(record);
    };
    // Temp and temp differ only in case and share x axis 2; Hum and hum differ in case but have x
    // axes 2 and 3.
    QList<PlottableSettings*> stored{channel("Temp", 2), channel("temp", 2), channel("Hum", 2), channel("hum", 3)};
    TevViewBlob content;
    content.dateModified = written;
    channelListToVariant(&content.channels, stored);
    qDeleteAll(stored);
    FixtureData data("dups", {"Temp", "Hum"});
    TevSingleViewSettings settings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings.setParent(nullptr);
    QVERIFY(settings.deserialise(writeViewBlob(content)));
    QStringList names;
    for (const PlottableSettings* record : settings.channels())
        names.append(record->channelName + "/" + QString::number(record->xAxis));
    // A name equal ignoring case with the same x axis counts as a duplicate and the first is kept;
    // a different x axis keeps both.
    QCOMPARE(names, (QStringList{"Temp/2", "Hum/2", "hum/3"}));
}

void tst_TevSettings::defaultPlotsFromTheMetadata()
{
    FixtureData data("defaults", {"A", "B", "C"});
    // "a" matches channel A ignoring case; A goes on plot 1 and C on plot 3, so three plots are
    // made. B is not plotted and gets plot 0, but tableChannels {"b"} selects it for viewing.
    data.meta()->plotChannels = QStringList{"a", "C"};
    data.meta()->axisNumbers = QList<int>{1, 3};
    data.meta()->tableChannels = QStringList{"b"};
    TevSingleViewSettings settings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings.setParent(nullptr);
    settings.setDefault();
    QCOMPARE(settings.plots().size(), 3);
    QCOMPARE(settings.channels().at(0)->plotIndex, 1);
    QCOMPARE(settings.channels().at(1)->plotIndex, 0);
    QCOMPARE(settings.channels().at(2)->plotIndex, 3);
    QVERIFY(settings.channels().at(1)->selectedForViewing);
    QVERIFY(!settings.channels().at(0)->selectedForViewing);

    // With no axis numbers, the plotted channel C falls to plot 1 and only one plot is made.
    data.meta()->axisNumbers.clear();
    settings.setDefault();
    QCOMPARE(settings.plots().size(), 1);
    QCOMPARE(settings.channels().at(2)->plotIndex, 1);

    // A stored plot number beyond any view makes no more plots than a view has.
    data.meta()->axisNumbers = QList<int>{1, 2000000000};
    settings.setDefault();
    // Capped at MaximumPlots although 2000000000 is asked for.
    QCOMPARE(settings.plots().size(), int(TevSingleViewSettings::MaximumPlots));
}

void tst_TevSettings::averageWindowFromTheLastFullDay_data()
{
    QTest::addColumn<int>("pointsOnTheDayBefore");
    QTest::addColumn<int>("pointsOnTheLastDay");
    QTest::addColumn<int>("window");
    // The window follows the points on the last full day, day 9: 144 points give 36, 20 give 15,
    // and 8 also give 15 though day 10 holds 200.
    QTest::newRow("144 points") << 144 << 3 << 36;
    QTest::newRow("20 points") << 20 << 3 << 15;
    QTest::newRow("the last day does not count") << 8 << 200 << 15;
}

void tst_TevSettings::averageWindowFromTheLastFullDay()
{
    QFETCH(int, pointsOnTheDayBefore);
    QFETCH(int, pointsOnTheLastDay);
    QFETCH(int, window);
    QList<QDateTime> times;
    // A lone point on day 8 makes the series begin before day 9, so day 9 lies wholly inside it.
    times.append(local(8, 12));
    for (int i = 0; i < pointsOnTheDayBefore; ++i)
        times.append(local(9, 0).addSecs(i * 86400 / pointsOnTheDayBefore));
    for (int i = 0; i < pointsOnTheLastDay; ++i)
        times.append(local(10, 0).addSecs(i * 60));
    FixtureData data("window", {"Flow"});
    data.addSeries("Flow", times);
    TevSingleViewSettings settings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings.setParent(nullptr);
    settings.setDefault();
    QCOMPARE(settings.channels().first()->largestAverageWindow, window);
}

void tst_TevSettings::paletteColours()
{
    QStringList names;
    // Nine channels; the expected list shows the ninth colour starting the palette again with
    // limegreen.
    for (int i = 0; i < 9; ++i)
        names.append("c" + QString::number(i));
    FixtureData data("colours", names);
    TevSingleViewSettings settings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings.setParent(nullptr);
    settings.setDefault();
    QStringList colours;
    for (const PlottableSettings* channel : settings.channels())
        colours.append(channel->style.lineColour.name());
    const QStringList expected{"limegreen", "royalblue", "crimson",    "darkgoldenrod", "magenta",
                               "blueviolet", "skyblue",  "black",      "limegreen"};
    QStringList expectedNames;
    // Both sides are compared as QColor::name strings, so named and hex forms match.
    for (const QString& name : expected)
        expectedNames.append(QColor(name).name());
    QCOMPARE(colours, expectedNames);
}

void tst_TevSettings::copiesAreDeep()
{
    FixtureData source("copy", {"Temp", "Hum"});
    fillMetadata(&source);
    TevSingleViewSettings* original = writerFor(&source);
    // The copy must give each channel a new object, so changing the copy below leaves the original
    // alone.
    TevSingleViewSettings copy(*original);
    QCOMPARE(copy.channels().size(), 2);
    QVERIFY(copy.channels().first() != original->channels().first());
    copy.channels().first()->displayName = "changed";
    QCOMPARE(original->channels().first()->displayName, QString("Temp"));
    // The copy keeps the same data set and the same flags.
    QCOMPARE(copy.data(), &source);
    QVERIFY(copy.reservedFlag());

    FixtureData target("other", {"Temp"});
    // Passing other settings with a new data set takes the key from the data, the channel list
    // and, in the metadata, the channel choice and the period.
    TevSingleViewSettings taken(QString(), original, &target);
    taken.setParent(nullptr);
    QCOMPARE(taken.identity().getKey(), QString("other"));
    // Both channels are taken though the target has only Temp.
    QCOMPARE(taken.channels().size(), 2);
    QCOMPARE(target.meta()->allChannels, (QStringList{"Temp", "Hum"}));
    QCOMPARE(target.meta()->axisNumbers, QList<int>{2});
    QCOMPARE(target.meta()->dateTo, local(2, 0));
    // Only the channel choice and the period go over.
    QCOMPARE(target.meta()->comment, QString());
}

void tst_TevSettings::combinedRoundTripKeepsServerIdAndSources()
{
    // One stored source as a map of short keys; it must come back equal after the round trip.
    const QVariantList sources{QVariantMap{{"fn", "A1"}, {"dl", 0}, {"cn", "Temp"}, {"id", "A1 in repo"}}};
    // The second argument becomes the key, "0003", which the combined settings keep under the
    // .cview suffix.
    TevCombined view("", "0003");
    view.addStoredSources(sources);
    auto* writer = new TevCombinedViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &view);
    QCOMPARE(writer->identity().getKey(), QString("0003"));
    QCOMPARE(writer->identity().getSuffix(), QString(".cview"));
    writer->identity().setServerId("812");
    writer->identity().setName("42");
    const QByteArray blob = writer->serialise();
    TevViewBlob content;
    QVERIFY(readViewBlob(blob, true, &content));
    // 1052 is the version the combined writer uses.
    QCOMPARE(content.version, 1052);

    TevCombined target("", "0003");
    auto* reader = new TevCombinedViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &target);
    QVERIFY(reader->deserialise(blob));
    QCOMPARE(reader->identity().getServerId(), QString("812"));
    QCOMPARE(reader->identity().getName(), QString("42"));
    QCOMPARE(target.storedSources().toList(), sources);
    // A single view reader refuses the combined layout.
    FixtureData single("0003");
    TevSingleViewSettings singleReader(QString(), static_cast<TevSettingsManager*>(nullptr), &single);
    singleReader.setParent(nullptr);
    QVERIFY(!singleReader.read(blob));
}

void tst_TevSettings::combinedSelectionGoesIntoTheMetadata()
{
    TevCombined view("", "0004");
    auto* combined = new TevCombinedViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &view);
    TevCombinedViewSettings& settings = *combined;
    // Adds a channel straight to the settings' list with its plot, table choice and overlay flag.
    auto add = [&](const QString& name, int plot, bool table, bool overlay) {
        auto* channel = new PlottableSettings;
        channel->channelName = name;
        channel->plotIndex = plot;
        channel->selectedForViewing = table;
        channel->overlay = overlay;
        settings.channels().append(channel);
    };
    // A is added twice, the second time as an overlay on plot 3; B has plot 0; C is plotted but
    // not in the table.
    add("A", 1, true, false);
    add("B", 0, true, false);
    add("C", 2, false, false);
    add("A", 3, true, true);
    settings.setCombinedData(&view);
    // Each name appears once: the second A adds neither a table nor a plot entry, and B with plot
    // 0 is not plotted; A and C keep plots 1 and 2.
    QCOMPARE(view.meta()->tableChannels, (QStringList{"A", "B"}));
    QCOMPARE(view.meta()->plotChannels, (QStringList{"A", "C"}));
    QCOMPARE(view.meta()->axisNumbers, (QList<int>{1, 2}));
    QVERIFY(view.meta()->channelsSet);
    // The metadata is not marked changed, but the settings need writing.
    QVERIFY(!view.meta()->changed);
    QVERIFY(settings.isWriteRequired());
    // setCombinedData makes the view the parent; with nullptr the parent is cleared, so the test
    // deletes the settings itself.
    QCOMPARE(settings.parent(), &view);
    settings.setCombinedData(nullptr);
    QCOMPARE(settings.parent(), nullptr);
    delete combined;
}

// A combined view written at 1046 keeps no metadata in its blob; it comes from the XML file named
// after the view, "legacy view".
void tst_TevSettings::olderCombinedViewIsWrittenAgain()
{
    TevCombined source("", "0005");
    TevCombinedViewSettings writer(QString(), static_cast<TevSettingsManager*>(nullptr), &source);
    writer.setParent(nullptr);
    const QByteArray blob = writer.serialiseAtVersion(1046);
    QVERIFY(testsupport::writeFile(dataSubFolder("Config Files") + "legacy view.xml",
                                   "<root><v Comment=\"from the older file\"/></root>"));
    TevCombined target("legacy view", "0005");
    TevCombinedViewSettings reader(QString(), static_cast<TevSettingsManager*>(nullptr), &target);
    reader.setParent(nullptr);
    QVERIFY(reader.deserialise(blob));
    QCOMPARE(target.meta()->comment, QString("from the older file"));
    // Read from the older layout, the settings need writing, so they are saved again.
    QVERIFY(reader.isWriteRequired());
}

// QTEST_MAIN supplies main, creating the application and running every slot.
QTEST_MAIN(tst_TevSettings)
#include "tst_tevsettings.moc"

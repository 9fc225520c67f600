// The weather station's configuration record and its cache file: the
// record's first state and look-ups, the schedule sections, the sections the
// cache holds (a golden file), reading a file back and what is refused, the
// comparison with the instrument and its texts, and the cache path made from
// what the instrument reports.
#include "../configurationfilecuts.h"
#include "yrltestsupport.h"

#include "Helper/configwriter.h"
#include "Helper/globals.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using yrltest::YrlRecord;
using yrltest::configureChannel;

using cuttest::Comparison;
using cuttest::compareWithCache;
using cuttest::fileText;
using cuttest::withoutDate;

namespace {

// Working channels 0, 1 and 2, a table object, schedules, factors and a
// whitelist.
void prepareForCache(YrlRecord& r)
{
    // Only slot 2 gets factor1 = 1.0, and readingFillsTheReadBackListAndTheSettings looks for that
    // value after the round trip.
    configureChannel(r.working(0), "Air Temperature", "deg. C", 2, CHANNEL_TYPE_ANALOG, 0);
    configureChannel(r.working(1), "Relative Humidity", "%", 2, CHANNEL_TYPE_ANALOG, 1);
    configureChannel(r.working(2), "Wind Speed", "m/s", 3, CHANNEL_TYPE_DIGITAL, 0);
    r.working(2).factor1 = 1.0f;
    // The settings go on the edited record, because that is the record whose
    // writeConfigurationFile the tests call.
    YRLConfiguration& e = r.edited();
    e.mw = 1.0f;
    e.psMain = 12.0f;
    e.alwaysOn = 1;
    e.rhChannel = 2;
    e.rhVal = 60.0f;
    // Ids 2 and 3 come back as the whitelist after a read. In the earlier file form, entry 1 (id
    // 3) comes just before the count, and cutFileSaysWhatItLacks cuts between the two.
    e.whitelist = {2, 3};
    // Index 50 is the first object of a fresh table. Making it a table gives the cache exactly one
    // conversion object with a kind, which is the "1 of the 1" that the cut tests expect.
    ConversionObject* table = e.conversionObjectAt(e.findConversionObject(50));
    table->kind = CONVERSION_TABLE;
    // Two points are sized first and then set by position: input 0 maps to -40 and input 1000 to
    // 60. The read test checks point 1's output of 60.
    table->resize(2);
    table->setTablePoint(0.0f, -40.0f, 0);
    table->setTablePoint(1000.0f, 60.0f, 1);
    // The schedules are set on the read-back record, not the edited one, yet the cache written
    // from the edited record holds them. The read test finds 21600 in schedule 0 and 86399 in the
    // last place (23 of 24) of schedule 2.
    r.readBack().customSchedules[0].setEntry(0, 21600);
    r.readBack().customSchedules[2].setEntry(23, 86399);
}

// Writes the text as UTF-8 and replaces any earlier content. It returns false if the file cannot
// be opened or the write fails.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

QString dateOf(const QString& path)
{
    // Returns the cache's date text, from after the '!' up to the carriage return. The expected
    // mismatch message quotes the same text, so it is built from the file actually written.
    return QRegularExpression("date: !([^\r]*)").match(fileText(path)).captured(1);
}

// Every emitted comparison message starts with this heading, even a matching one, where the
// heading is the whole message.
const QString HEADING = "The following differences have been detected:\r\n\r\n";
QString question(const QString& date)
{
    // The closing question of a mismatch message, with the cache's date put in the middle.
    return "\r\nWould you like to replace this HUX's configuration with the last known cached one, dated " + date
           + "? Selecting 'No' will replace the current cache with the one on the instrument. Select 'Cancel' to "
             "dismiss this dialog.";
}

// A minimal file of the station's model with the given sections after its header.
QString fileWith(const QString& sections)
{
    // The refusal rows build on this, so each file passes the model check and fails only on what
    // its row adds.
    return "-section:configurationFile\r\n\tproductId: !0011\r\n" + sections;
}

using cuttest::channelSections;

} // namespace

class tst_yrlconfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void freshRecord();
    void whitelist();
    void conversionObjects();
    void availableChannels();
    void scheduleSection();
    void scheduleSectionReading_data();
    void scheduleSectionReading();

    void goldenCache();
    void readingFillsTheReadBackListAndTheSettings();
    void readingAnotherModelChangesNothing();
    void fileWithoutHeaderIsAccepted();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void whitelistFromAFileIsChecked();

    void missingCacheMatches();
    void matchingCache();
    void channelCountDiffers();
    void nameDiffers_data();
    void nameDiffers();
    void cacheOfAnotherModelSaysNothing();
    void cacheWithoutConfigurationSaysNothing();
    void oversizedCacheIsNotCompared();
    void misplacedChannelsDoNotMatch_data();
    void misplacedChannelsDoNotMatch();

    void cutFilesAreNeverWhole_data();
    void cutFilesAreNeverWhole();
    void cutFileSaysWhatItLacks_data();
    void cutFileSaysWhatItLacks();
    void countsBeforeAndAfterALoad();

    void cachePathStaysInTheDataFolder_data();
    void cachePathStaysInTheDataFolder();

private:
    // The cache that writeConfigurationFile(true) writes for the test record. init deletes it
    // before each test, so no test sees another test's cache.
    QString cachePath() const { return dataFolderPath() + "HUX00042.cfg"; }
    // The cache of a prepared station, as written now or, not closed, as an
    // earlier version wrote it.
    QByteArray savedFile(bool closed);
};

void tst_yrlconfiguration::init()
{
    QFile::remove(cachePath());
}

void tst_yrlconfiguration::freshRecord()
{
    YrlRecord r;
    // The read-back and the edited record start alike: 40 channel slots, 200 available channels
    // with slot 0 free, 86 conversion objects, an empty whitelist and schedules of 24 empty
    // places.
    for (YRLConfiguration* c : {&r.readBack(), &r.edited()}) {
        QCOMPARE(c->channelCount, 40);
        QCOMPARE(c->availableChannels.size(), 200);
        QCOMPARE(c->firstFreeAvailableChannel(), 0);
        QCOMPARE(c->conversionObjects.size(), 86);
        QCOMPARE(c->whitelist.size(), 0);
        QCOMPARE(c->liveBlockCount, 0);
        for (const CustomSchedule& schedule : c->customSchedules) {
            QCOMPARE(schedule.capacity(), 24);
            QCOMPARE(schedule.usedCount(), 0);
        }
        // The bus inquiry object has its configuration as its Qt parent, so it is deleted along
        // with it.
        QCOMPARE(c->busInquiry->parent(), c);
        QCOMPARE(c->deviceDefinitions->deviceCount(), 64);
        QCOMPARE(c->configuredChannelCount(), 0);
    }
    QCOMPARE(r.instrument.channels.size(), 40);
    QCOMPARE(r.instrument.deviceChannels.size(), 40);
    // Every instrument channel starts with type 255.
    for (const InstrumentChannel* c : r.instrument.channels)
        QCOMPARE(int(c->type), 255);
}

void tst_yrlconfiguration::whitelist()
{
    YrlRecord r;
    YRLConfiguration& c = r.readBack();
    // addWhitelistId appends in call order. It skips the repeat of 10, the 0xFFFF filler and 9,
    // but keeps the SDI-12 slot id 60, so the list ends as 10, 3, 60.
    c.addWhitelistId(10);
    c.addWhitelistId(3);
    c.addWhitelistId(10);     // listed already
    c.addWhitelistId(0xFFFF); // the filler of "dy"
    c.addWhitelistId(9);      // no device of the table
    c.addWhitelistId(60);     // an SDI-12 slot
    QCOMPARE(c.whitelist, (QList<quint16>{10, 3, 60}));
    // whitelistIndexOf gives the position in that order, or -1 for an id that is not listed.
    QCOMPARE(c.whitelistIndexOf(3), 1);
    QCOMPARE(c.whitelistIndexOf(4), -1);
}

void tst_yrlconfiguration::conversionObjects()
{
    YrlRecord r;
    const YRLConfiguration& c = r.readBack();
    // The first object of a fresh table carries index 50 and its sensor's details, but no
    // conversion kind yet.
    const ConversionObject* first = c.conversionObjects.first();
    QCOMPARE(first->conversionIndex, quint16(50));
    QCOMPARE(first->name, QString("Air Temperature"));
    QCOMPARE(first->model, QString("HMP155"));
    QCOMPARE(first->deviceID, quint16(2));
    QCOMPARE(int(first->channelType), 0);
    QCOMPARE(first->kind, quint8(CONVERSION_UNDEFINED));
    // Both EQ16E channels carry 71: the look-up finds the first.
    const int upward = c.findConversionObjectForChannel(23, 0);
    const int downward = c.findConversionObjectForChannel(23, 1);
    // The two objects are neighbours (downward is upward + 1), so the second one can only be
    // reached by position through conversionObjectAt.
    QVERIFY(upward >= 0 && downward == upward + 1);
    QCOMPARE(c.findConversionObject(71), upward);
    QCOMPARE(c.conversionObjectAt(downward)->conversionIndex, quint16(71));
    // Both the absent index 49 and device 0 channel 0 give -1. The table's indices run from 50 at
    // the front to 155 at the end.
    QCOMPARE(c.findConversionObject(49), -1);
    QCOMPARE(c.findConversionObjectForChannel(0, 0), -1);
    QCOMPARE(c.conversionObjects.last()->conversionIndex, quint16(155));
}

void tst_yrlconfiguration::availableChannels()
{
    YrlRecord r;
    YRLConfiguration& c = r.readBack();
    // Writing types 2 and 3 into slots 0 and 1 takes those slots, so the first free slot becomes
    // 2.
    c.availableChannels.at(0)->type = 2;
    c.availableChannels.at(1)->type = 3;
    QCOMPARE(c.firstFreeAvailableChannel(), 2);
    // resetChannelList frees every slot again, so the first free slot is back to 0.
    c.resetChannelList();
    QCOMPARE(c.firstFreeAvailableChannel(), 0);
    // With every slot set to type 0, none counts as free and the result is -1.
    for (InstrumentChannel* channel : c.availableChannels)
        channel->type = 0;
    QCOMPARE(c.firstFreeAvailableChannel(), -1);
}

void tst_yrlconfiguration::scheduleSection()
{
    // A 24-place schedule, reset, with only place 0 set to 3600.
    CustomSchedule schedule(24);
    schedule.reset();
    schedule.setEntry(0, 3600);
    cConfigSection section("customSchedule");
    schedule.writeConfigSection(&section);
    // The section has 25 entries: numberOfItems plus one key per place from 0 to 23. Each value is
    // written with a leading '!'.
    QCOMPARE(section.entries().size(), 25);
    QCOMPARE(section.valueText("numberOfItems"), QString("!24"));
    QCOMPARE(section.valueText("0"), QString("!3600"));
    // An empty place is written as 4294967295, the unsigned 32-bit pattern of -1, and it reads
    // back as -1.
    QCOMPARE(section.valueText("23"), QString("!4294967295"));
    CustomSchedule back(24);
    back.readConfigSection(&section);
    QCOMPARE(back.entry(0), 3600);
    QCOMPARE(back.entry(23), -1);
}

void tst_yrlconfiguration::scheduleSectionReading_data()
{
    QTest::addColumn<QStringList>("keys"); // key=value text pairs
    QTest::addColumn<QList<int>>("entries"); // the first three entries read
    // The file declares 30 items for a capacity of 24: the first entries still read, and the
    // capacity stays 24.
    QTest::newRow("more items than entries") << QStringList{"numberOfItems=!30", "0=!10", "1=!20", "2=!30", "29=!99"}
                                             << QList<int>{10, 20, 30};
    // The test presets place 1 to 555, yet it reads back as -1. A missing key empties its place
    // rather than keeping the old value.
    QTest::newRow("missing key is empty") << QStringList{"numberOfItems=!24", "0=!10", "2=!30"}
                                          << QList<int>{10, -1, 30};
    QTest::newRow("malformed key is empty") << QStringList{"numberOfItems=!24", "0=!10", "1=!ten", "2=!30"}
                                            << QList<int>{10, -1, 30};
    // Older files wrote an empty place as -1, and it still reads as -1. Place 2, which is absent,
    // is empty too.
    QTest::newRow("signed empty of older files") << QStringList{"numberOfItems=!24", "0=!-1", "1=!20"}
                                                 << QList<int>{-1, 20, -1};
}

void tst_yrlconfiguration::scheduleSectionReading()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, entries);
    QTemporaryDir folder;
    QString text = "-section:customSchedule\r\n";
    for (const QString& pair : keys)
        text += "\t" + pair.section('=', 0, 0) + ": " + pair.section('=', 1) + "\r\n";
    QVERIFY(writeText(folder.filePath("s.cfg"), text));
    cConfigWriter reader(nullptr, folder.filePath("s.cfg"));
    QVERIFY(reader.readConfig());
    CustomSchedule schedule(24);
    schedule.reset();
    // Place 1 starts non-empty so that the rows can show that reading overwrites it.
    schedule.setEntry(1, 555);
    schedule.readConfigSection(reader.getSections("customSchedule").first());
    QCOMPARE(schedule.capacity(), 24);
    QCOMPARE((QList<int>{schedule.entry(0), schedule.entry(1), schedule.entry(2)}), entries);
}

void tst_yrlconfiguration::goldenCache()
{
    YrlRecord r;
    prepareForCache(r);
    QVERIFY(r.edited().writeConfigurationFile(true));
    const QString text = fileText(cachePath());
    // The date changes on every run, so only its format is checked here. withoutDate strips it
    // before the exact comparison with data/golden.cfg.
    QVERIFY(QRegularExpression("\tdate: !\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n").match(text).hasMatch());
    QFile golden(QFINDTESTDATA("data/golden.cfg"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(withoutDate(text), QString::fromUtf8(golden.readAll()));
}

void tst_yrlconfiguration::readingFillsTheReadBackListAndTheSettings()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("saved.cfg");
    {
        YrlRecord source;
        prepareForCache(source);
        // The file is written from a separate record inside its own scope, so the reader shares
        // nothing with the writer.
        QVERIFY(source.edited().writeConfigurationFile(true, path));
    }
    YrlRecord r;
    // This working channel in slot 7 must be gone after the read.
    configureChannel(r.working(7), "Old", "x", 2, CHANNEL_TYPE_ANALOG);
    QVERIFY(r.readBack().readConfigurationFile(true, path));
    QCOMPARE(r.channel(0).name, QString("Air Temperature"));
    QCOMPARE(r.channel(2).name, QString("Wind Speed"));
    QCOMPARE(r.channel(2).factor1, 1.0f);
    // Slot 3 was not in the file, so it keeps type 255.
    QCOMPARE(int(r.channel(3).type), 255);
    QCOMPARE(int(r.working(7).type), 255); // both lists start afresh
    YRLConfiguration& rb = r.readBack();
    QCOMPARE(rb.mw, 1.0f);
    QCOMPARE(rb.psMain, 12.0f);
    QCOMPARE(int(rb.alwaysOn), 1);
    QCOMPARE(int(rb.rhChannel), 2);
    QCOMPARE(rb.rhVal, 60.0f);
    QCOMPARE(rb.whitelist, (QList<quint16>{2, 3}));
    const ConversionObject* table = rb.conversionObjectAt(rb.findConversionObject(50));
    QVERIFY(table->isTable());
    QCOMPARE(table->tablePointAt(1)->output, 60.0f);
    QCOMPARE(rb.customSchedules[0].entry(0), 21600);
    QCOMPARE(rb.customSchedules[2].entry(23), 86399);
    // A successful read leaves cacheError empty.
    QVERIFY(rb.cacheError().isEmpty());
}

void tst_yrlconfiguration::readingAnotherModelChangesNothing()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("other.cfg");
    // The header gives a product id other than the one fileWith writes, so the read fails before
    // it applies anything.
    QVERIFY(writeText(path, "-section:configurationFile\r\n\tproductId: !0020\r\n" + channelSections(2)));
    YrlRecord r;
    // Both lists get a marker channel, to show that the refused read touched neither.
    configureChannel(r.channel(0), "Kept", "x", 2, CHANNEL_TYPE_ANALOG);
    configureChannel(r.working(0), "Kept too", "x", 2, CHANNEL_TYPE_ANALOG);
    QVERIFY(!r.readBack().readConfigurationFile(true, path));
    QCOMPARE(r.channel(0).name, QString("Kept"));
    QCOMPARE(r.working(0).name, QString("Kept too"));
    QVERIFY(r.readBack().cacheError().contains("another kind of instrument"));
}

void tst_yrlconfiguration::fileWithoutHeaderIsAccepted()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("plain.cfg");
    // Channel sections alone, with no configurationFile header, are still read as the station's.
    QVERIFY(writeText(path, channelSections(2)));
    YrlRecord r;
    QVERIFY(r.readBack().readConfigurationFile(true, path));
    QCOMPARE(r.channel(1).name, QString("C1"));
}

void tst_yrlconfiguration::hostileFilesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    // Each row pairs a file with text that cacheError must contain. The refused counts exceed a
    // fresh record's: 41 channels for 40 slots, 30 places for 24, 87 objects for 86, and a fourth
    // schedule section where three are held.
    QTest::newRow("41 channels for 40 slots") << fileWith(channelSections(41)) << "41 channels";
    QTest::newRow("schedule of 30") << fileWith("-section:customSchedule\r\n\tindex: !0\r\n\tnumberOfItems: !30\r\n")
                                    << "schedule of 30 times";
    // A negative count is refused as well, and the message quotes the count as it was read.
    QTest::newRow("negative schedule") << fileWith("-section:customSchedule\r\n\tindex: !1\r\n\tnumberOfItems: !-2\r\n")
                                       << "schedule of -2 times";
    QString objects;
    for (int i = 0; i < 87; ++i)
        objects += "-section:conversionObject\r\n\tdeviceID: !2\r\n";
    QTest::newRow("87 conversion objects") << fileWith(objects) << "87 conversion objects";
    QTest::newRow("31 whitelist ids") << fileWith("-section:wl\r\n\tcount: !31\r\n") << "31 devices";
    QTest::newRow("a whitelist of 2000000000")
        << fileWith("-section:wl\r\n\tcount: !2000000000\r\n") << "lists 2000000000 devices";
    QTest::newRow("two whitelists") << fileWith("-section:wl\r\n\tcount: !0\r\n-section:wl\r\n\tcount: !0\r\n")
                                    << "holds 2 \"wl\" sections; a HUX configuration holds 1.";
    // The first whitelist is valid, yet the huge count of the second is still refused, so every wl
    // section is checked, not just the first.
    QTest::newRow("a second whitelist of 2000000000")
        << fileWith("-section:wl\r\n\tcount: !1\r\n\t0: !2\r\n-section:wl\r\n\tcount: !2000000000\r\n")
        << "lists 2000000000 devices";
    QString schedules;
    for (int i = 0; i < 4; ++i)
        schedules += QString("-section:customSchedule\r\n\tindex: !%1\r\n\tnumberOfItems: !0\r\n").arg(i);
    QTest::newRow("four schedules") << fileWith(schedules)
                                    << "holds 4 \"customSchedule\" sections; a HUX configuration holds 3.";
    // Nesting fileWith in itself gives a file with two headers.
    QTest::newRow("two headers") << fileWith(fileWith(QString())) << "holds 2 \"configurationFile\" sections";
    for (const cuttest::MisplacedChannels& misplaced : cuttest::misplacedChannelCases(40))
        QTest::newRow(misplaced.row) << fileWith(cuttest::channelSectionsAt(misplaced.indices)) << misplaced.reason;
    // One valid channel followed by 17 MiB of filler is refused on size alone.
    QTest::newRow("too large") << fileWith(channelSections(1) + QString(17 * 1024 * 1024, '#')) << "too large";
    QTest::newRow("a FIFO") << cuttest::A_FIFO << "could not be read";
}

// Nothing of a refused file is applied, and the refusal says why. The
// wholeness check, asked about such a file all the same, builds nothing
// from its counts.
void tst_yrlconfiguration::hostileFilesAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath("bad.cfg");
    QVERIFY(cuttest::writeFixture(path, text));
    YrlRecord r;
    configureChannel(r.channel(0), "Kept", "x", 2, CHANNEL_TYPE_ANALOG);
    // Channel 0 and schedule 0 are marked before the read, so the checks below show that nothing
    // was applied, not even in part.
    r.readBack().customSchedules[0].setEntry(0, 60);
    QVERIFY(!r.readBack().readConfigurationFile(true, path));
    QVERIFY2(r.readBack().cacheError().contains(reason), qPrintable(r.readBack().cacheError()));
    QCOMPARE(r.channel(0).name, QString("Kept"));
    QCOMPARE(r.instrument.channels.size(), 40);
    QCOMPARE(r.readBack().customSchedules[0].entry(0), 60);
    cConfigWriter file(nullptr, path);
    file.readConfig();
    QCOMPARE(int(r.readBack().checkWhole(file).wholeness), int(ConfigurationFileWholeness::Broken));
}

void tst_yrlconfiguration::whitelistFromAFileIsChecked()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("wl.cfg");
    // Of the ids 10, 9, 10, 65535 and 46, only 10 and 46 remain: the repeat, the filler and the id
    // with no device are dropped.
    QVERIFY(writeText(path, fileWith("-section:wl\r\n\tcount: !5\r\n\t0: !10\r\n\t1: !9\r\n\t2: !10\r\n\t3: !65535\r\n"
                                     "\t4: !46\r\n")));
    YrlRecord r;
    QVERIFY(r.readBack().readConfigurationFile(true, path));
    QCOMPARE(r.readBack().whitelist, (QList<quint16>{10, 46}));
}

void tst_yrlconfiguration::missingCacheMatches()
{
    YrlRecord r;
    // init leaves no cache, yet the comparison still signals, reports a match and carries an empty
    // message, without even the heading.
    const Comparison result = compareWithCache(r.readBack());
    QVERIFY(result.emitted);
    QVERIFY(result.match);
    QCOMPARE(result.message, QString());
}

void tst_yrlconfiguration::matchingCache()
{
    YrlRecord r;
    prepareForCache(r);
    // The cache is written from the same record, so nothing differs and the message is just the
    // heading.
    QVERIFY(r.edited().writeConfigurationFile(true));
    const Comparison result = compareWithCache(r.readBack());
    QVERIFY(result.emitted);
    QVERIFY(result.match);
    QCOMPARE(result.message, HEADING);
}

void tst_yrlconfiguration::channelCountDiffers()
{
    YrlRecord r;
    for (int i = 0; i < 5; ++i)
        configureChannel(r.working(i), QString("C%1").arg(i), "x", 2, CHANNEL_TYPE_ANALOG);
    QVERIFY(r.edited().writeConfigurationFile(true));
    // A sixth working channel is added after the five-channel cache was written, so the mismatch
    // reports 6 against 5.
    configureChannel(r.working(5), "C5", "x", 2, CHANNEL_TYPE_ANALOG);
    const Comparison result = compareWithCache(r.readBack());
    QVERIFY(result.emitted);
    QVERIFY(!result.match);
    QCOMPARE(result.message,
             HEADING
                 + "- Configuration on this HUX does not match the configuration this computer knows about.\r\n\r\n"
                   "The connected HUX has 6, while the cached configuration file has 5\r\n\r\n"
                 + question(dateOf(cachePath())));
}

void tst_yrlconfiguration::nameDiffers_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("details");
    QTest::newRow("administrator") << true << "Channel 2: Name\r\n";
    QTest::newRow("user") << false << "";
}

void tst_yrlconfiguration::nameDiffers()
{
    QFETCH(bool, administrator);
    QFETCH(QString, details);
    YrlRecord r;
    // Only an administrator's message lists the field that differs. Channels are numbered from 1,
    // so working slot 1 appears as "Channel 2: Name".
    r.connection.administrator = administrator;
    prepareForCache(r);
    QVERIFY(r.edited().writeConfigurationFile(true));
    r.working(1).name = "Humidity";
    const Comparison result = compareWithCache(r.readBack());
    QVERIFY(result.emitted);
    QVERIFY(!result.match);
    QCOMPARE(result.message, HEADING + "- Differences detected in individual channel configuration\r\n\r\n" + details
                                 + question(dateOf(cachePath())));
}

void tst_yrlconfiguration::cacheOfAnotherModelSaysNothing()
{
    YrlRecord r;
    QDir().mkpath(dataFolderPath());
    // A cache with a different product id is skipped, with no comparison signal at all.
    QVERIFY(writeText(cachePath(), "-section:configurationFile\r\n\tproductId: !0020\r\n-section:configuration\r\n"
                                   "\tnumberOfConfiguredChannels: !3\r\n"));
    QVERIFY(!compareWithCache(r.readBack()).emitted);
}

void tst_yrlconfiguration::cacheWithoutConfigurationSaysNothing()
{
    YrlRecord r;
    QDir().mkpath(dataFolderPath());
    // A cache that holds channel sections but no configuration section is skipped in the same way.
    QVERIFY(writeText(cachePath(), fileWith(channelSections(1))));
    QVERIFY(!compareWithCache(r.readBack()).emitted);
}

// Too large to be a cache: compared as none, and the log says why.
void tst_yrlconfiguration::oversizedCacheIsNotCompared()
{
    YrlRecord r;
    QDir().mkpath(dataFolderPath());
    // After a valid configuration section comes 17 MiB of filler. The cache is treated as absent,
    // so the result is an emitted match, and cacheError gives the reason.
    QVERIFY(writeText(cachePath(), fileWith("-section:configuration\r\n\tnumberOfConfiguredChannels: !3\r\n")
                                       + QString(17 * 1024 * 1024, '#')));
    const Comparison result = compareWithCache(r.readBack());
    QVERIFY(result.emitted);
    QVERIFY(result.match);
    QVERIFY(r.readBack().cacheError().contains("too large"));
}

void tst_yrlconfiguration::misplacedChannelsDoNotMatch_data()
{
    cuttest::addMisplacedChannelRows(40);
}

// A cache whose channels a restore would place otherwise than their
// indices say does not match, and the question says why.
void tst_yrlconfiguration::misplacedChannelsDoNotMatch()
{
    YrlRecord r;
    cuttest::compareMisplacedCache(r, r.readBack(), cachePath(), "0011");
}

// --- whole files ---

QByteArray tst_yrlconfiguration::savedFile(bool closed)
{
    YrlRecord written;
    prepareForCache(written);
    written.edited().writeConfigurationFile(true);
    const QByteArray file = cuttest::readBytes(cachePath());
    // earlierForm turns the file into the unclosed layout. Only the closed file ends in endOfFile,
    // which cutFilesAreNeverWhole checks first.
    return closed ? file : cuttest::earlierForm(file);
}

void tst_yrlconfiguration::cutFilesAreNeverWhole_data()
{
    cuttest::addSavedFormRows();
}

// Whatever the point a saved file is cut at, it is refused unread or found
// broken: even in the earlier form, whose whitelist comes last and counts
// its ids, only the whole file is unproven.
void tst_yrlconfiguration::cutFilesAreNeverWhole()
{
    QFETCH(bool, closed);
    const QByteArray file = savedFile(closed);
    QCOMPARE(file.contains("-section:endOfFile"), closed);
    QTemporaryDir folder;
    YrlRecord r;
    const QStringList wrong =
        cuttest::wrongVerdicts(r.readBack(), file, folder.filePath("cut.cfg"), closed, file.size() - 4);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join('\n')));
}

void tst_yrlconfiguration::cutFileSaysWhatItLacks_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("lacking");
    // Each row cuts the saved file at the given occurrence of a marker and names what the
    // broken-file report must list. Cutting at the first factors marker loses that whole section.
    QTest::newRow("before the factors") << true << QByteArray("# section factors") << 1 << "the \"factors\" section";
    // Cutting at the second schedule header leaves one schedule, so two of the three are reported
    // as lacking.
    QTest::newRow("one schedule") << true << QByteArray("# section customSchedule") << 2
                                  << "2 of the 3 \"customSchedule\" sections";
    // Cutting at the second channel header leaves only the first of the three channels the file
    // declares.
    QTest::newRow("two channels short") << true << QByteArray("# section channel") << 2
                                        << "2 of the 3 channels the file declares";
    // Cutting before the first conversion object loses the single object the file declares.
    QTest::newRow("no object") << true << QByteArray("# section conversionObject") << 1
                               << "1 of the 1 conversion objects the file declares";
    // In the earlier, unclosed form the whitelist comes last, so cutting at it loses only the wl
    // section.
    QTest::newRow("no whitelist") << false << QByteArray("# section wl") << 1 << "the \"wl\" section";
    // The cut falls just after id 3 and before count, so the section exists but lacks its count.
    QTest::newRow("inside the whitelist") << false << QByteArray("\t1: !3\r\n\tcount") << 1
                                          << "the \"wl\" section lacks count";
}

void tst_yrlconfiguration::cutFileSaysWhatItLacks()
{
    QFETCH(bool, closed);
    QFETCH(QByteArray, at);
    QFETCH(int, occurrence);
    QFETCH(QString, lacking);
    const QByteArray file = savedFile(closed);
    // positionOf gives the byte offset of that occurrence. Requiring cut > 0 also proves that the
    // marker exists in the file.
    const int cut = cuttest::positionOf(file, at, occurrence);
    QVERIFY(cut > 0);
    QTemporaryDir folder;
    YrlRecord r;
    const ConfigurationFileCheck check = cuttest::checkCut(r.readBack(), file, cut, folder.filePath("cut.cfg"));
    QCOMPARE(int(check.wholeness), int(ConfigurationFileWholeness::Broken));
    QVERIFY2(check.missing.contains(lacking), qPrintable(check.missingText()));
}

// The station keeps the conversion objects a file does not hold; its
// channels become the file's.
void tst_yrlconfiguration::countsBeforeAndAfterALoad()
{
    YrlRecord written;
    prepareForCache(written);
    QVERIFY(written.edited().writeConfigurationFile(true));
    YrlRecord r;
    configureChannel(r.channel(0), "Now", "x", 2, CHANNEL_TYPE_ANALOG);
    YRLConfiguration& rb = r.readBack();
    // Before the load, two conversion objects hold a kind: index 50 as a script and the object at
    // position 3 as a table. Channel 0 is the only configured channel.
    rb.conversionObjectAt(rb.findConversionObject(50))->kind = CONVERSION_SCRIPT;
    rb.conversionObjects.at(3)->kind = CONVERSION_TABLE;
    cConfigWriter reader(nullptr, cachePath());
    QVERIFY(rb.openConfigurationFile(reader));
    QCOMPARE(rb.countsNow().channels, 1);
    QCOMPARE(rb.countsNow().conversionObjects, 2);
    // The file's three channels replace the station's one. Its single table object at index 50
    // takes the place of the script there, and position 3 keeps its table, so there are two
    // objects afterwards.
    const ConfigurationCounts after = rb.countsAfterSending(reader);
    QCOMPARE(after.channels, 3);
    QCOMPARE(after.conversionObjects, 2);
    // Opening the file and counting apply nothing, so channel 0 keeps its name.
    QCOMPARE(r.channel(0).name, QString("Now"));
}

void tst_yrlconfiguration::cachePathStaysInTheDataFolder_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("fileName"); // empty: no cache at all
    // Each serial is reduced to a file name: parent folders and slashes are stripped, so no serial
    // leads out of the data folder.
    QTest::newRow("plain") << "HUX00042" << "HUX00042.cfg";
    QTest::newRow("parent folders") << "../../HUX00042" << "HUX00042.cfg";
    // Both slashes go, leaving "etcpasswd".
    QTest::newRow("absolute") << "/etc/passwd" << "etcpasswd.cfg";
    // Nothing is left of "../", so there is no cache path and writing fails.
    QTest::newRow("only dots and slashes") << "../" << "";
}

void tst_yrlconfiguration::cachePathStaysInTheDataFolder()
{
    QFETCH(QString, serial);
    QFETCH(QString, fileName);
    YrlRecord r;
    r.instrument.information.unitSerial = serial;
    const QString path = r.readBack().defaultCachePath();
    if (fileName.isEmpty()) {
        QCOMPARE(path, QString());
        QVERIFY(!r.edited().writeConfigurationFile(true));
        return;
    }
    QCOMPARE(path, QDir::cleanPath(dataFolderPath() + fileName));
    QVERIFY(r.edited().writeConfigurationFile(true));
    QVERIFY(QFile::exists(path));
    // Removed here because init only deletes HUX00042.cfg.
    QFile::remove(path);
}

QTEST_MAIN(tst_yrlconfiguration)
#include "tst_yrlconfiguration.moc"

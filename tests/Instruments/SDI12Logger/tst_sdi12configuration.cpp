// The SDI-12 logger's configuration record and its cache file: the record's
// first state, the sections it writes (a golden file), reading a file back,
// the comparison with the instrument and its texts, and the cache path made
// from what the instrument reports.
#include "../configurationfilecuts.h"
#include "sdi12testsupport.h"

#include "Helper/configwriter.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using sdi12test::Sdi12Record;
using sdi12test::configureChannel;

using cuttest::Comparison;
using cuttest::compareWithCache;
using cuttest::fileText;
using cuttest::withoutDate;

namespace {

// Two working channels (3 and 7), a script and a table object.
void prepareForCache(Sdi12Record& r)
{
    // The channels go to working slots 3 and 7, not 0 and 1. A read of the written file packs them
    // into slots 0 and 1 in file order, which readingRestoresObjectsAndOptions checks. The last
    // character given here for slot 7, '7', comes back as that channel's resultNumber.
    configureChannel(r.working(3), "Dielectric_1", "e", 201, '1', '0', '0');
    configureChannel(r.working(7), "Air Temperature_2", "deg.C", 217, '2', '0', '7');
    // These options are set on the read-back copy. After a full read they are expected on the
    // reader (edited), so the read puts them there.
    r.readBack().alwaysOn = 1;
    r.readBack().dataWithCrc = 1;
    r.readBack().measurementInterval = 900;
    // Two schedule entries are set; readingRestoresObjectsAndOptions checks entry 1 (43200) after
    // a round trip.
    r.readBack().customSchedule.setEntry(0, 3600);
    r.readBack().customSchedule.setEntry(1, 43200);
    // Only objects 0 and 21 are given a kind; the other 22 stay undefined. So the file declares 2
    // conversion objects, the count that countsBeforeAndAfterALoad and the "an object short" row
    // expect.
    ConversionObject* script = r.readBack().conversionObjects.at(0);
    script->kind = CONVERSION_SCRIPT;
    script->resize(1);
    // These instruction bytes are compared byte for byte after reading, so any change here must
    // match that check.
    script->setScriptInstruction(sdi12test::hex("000101000000204000000000"), 0);
    ConversionObject* table = r.readBack().conversionObjects.at(21);
    table->kind = CONVERSION_TABLE;
    table->resize(2);
    // The second argument is the point's output: point 1 holds 25, which
    // readingRestoresObjectsAndOptions reads back through tablePointAt(1)->output.
    table->setTablePoint(1.0f, 10.0f, 0);
    table->setTablePoint(2.0f, 25.0f, 1);
}

} // namespace

// Each slot is one Qt Test case run in declaration order, with init before each. Many cases share
// the single cache file at cachePath, so a case may only rely on what it writes itself. The
// cuttest helpers build, cut and check fixture files against an Sdi12Record's configuration
// copies.
class tst_sdi12configuration : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so no case sees a cache left behind by the one before.
    void init();

    void freshRecord();
    void conversionObjectLookups();
    void cacheWithoutChannels();
    void goldenCache();
    void readingFillsTheReadBackListInFileOrder();
    void readingRestoresObjectsAndOptions();
    void readingAnotherModelChangesNothing();
    void readingAMissingFileFails();
    void oversizedScheduleCountIsRefused();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void oversizedCacheIsNotCompared();

    void cutFilesAreNeverWhole_data();
    void cutFilesAreNeverWhole();
    void cutFileSaysWhatItLacks_data();
    void cutFileSaysWhatItLacks();
    void earlierFileIsReadButNotShownWhole();
    void countsBeforeAndAfterALoad();

    void missingCacheMatches();
    void matchingCache();
    void channelCountDiffers();
    void unitDiffers_data();
    void unitDiffers();
    void cacheOfAnotherModelSaysNothing();
    void cacheWithoutConfigurationSaysNothing();
    void misplacedChannelsDoNotMatch_data();
    void misplacedChannelsDoNotMatch();

    void cachePathStaysInTheDataFolder_data();
    void cachePathStaysInTheDataFolder();

private:
    // Names the file that a default Sdi12Record writes to and reads from. cacheWithoutChannels
    // reads it right after writeConfigurationFile(true) with no path given.
    QString cachePath() const { return dataFolderPath() + "SDI00042.cfg"; }
    // The cache of a prepared logger, as written now or, not closed, as an
    // earlier version wrote it.
    QByteArray savedFile(bool closed);
};

void tst_sdi12configuration::init()
{
    // The removal may fail when there is no file, and that is fine: the aim is only that none is
    // there.
    QFile::remove(cachePath());
}

void tst_sdi12configuration::freshRecord()
{
    // A fresh record is checked field by field because the later tests count on these first
    // values, such as 24 objects, a schedule of 48 and 255 channel slots.
    Sdi12Record r;
    SDI12LoggerConfiguration& c = r.readBack();
    QCOMPARE(c.conversionObjects.size(), 24);
    QCOMPARE(c.conversionObjects.first()->name, QString("Virtual Channel 1"));
    // The first 20 objects are numbered in a row: index 0 has 362, so index 19 has 362 + 19 = 381,
    // checked below.
    QCOMPARE(c.conversionObjects.first()->conversionIndex, quint16(362));
    QCOMPARE(c.conversionObjects.first()->deviceID, quint16(10));
    QCOMPARE(int(c.conversionObjects.first()->channelType), 7);
    QCOMPARE(c.conversionObjects.first()->model, QString("Virtual Channel 1"));
    QCOMPARE(c.conversionObjects.at(19)->conversionIndex, quint16(381));
    // The name and conversionIndex are joined into one string per object, so that one comparison
    // checks the four soil objects and their order. 265 is skipped (264, then 266), which
    // conversionObjectLookups uses as an index that is not found.
    QStringList soil;
    for (int i = 20; i < 24; ++i)
        soil << QString("%1 %2").arg(c.conversionObjects.at(i)->name).arg(c.conversionObjects.at(i)->conversionIndex);
    QCOMPARE(soil, (QStringList{"Mineral Soil 262", "Potting Soil 263", "Growing Medium 264", "User Soil 266"}));
    QCOMPARE(int(c.conversionObjects.at(23)->deviceChannel), 3);
    QCOMPARE(int(c.conversionObjects.at(23)->channelType), 9);
    // Every object starts undefined, so a fresh record writes no conversionObject section
    // (cacheWithoutChannels).
    for (const ConversionObject* object : c.conversionObjects)
        QCOMPARE(object->kind, quint8(CONVERSION_UNDEFINED));
    // 48 is the bound a read enforces: the "schedule of 49" row is refused.
    QCOMPARE(c.customSchedule.capacity(), 48);
    QCOMPARE(c.customSchedule.usedCount(), 0);
    // 255 slots match the reader's bound: 256 channel sections are refused, and a refused read
    // must leave both instrument arrays at 255.
    QCOMPARE(c.spareChannels.size(), 100);
    QCOMPARE(c.channelCount, 255);
    QCOMPARE(r.instrument.channels.size(), 255);
    QCOMPARE(r.instrument.deviceChannels.size(), 255);
    QCOMPARE(c.liveBlockCount, 0);
    QCOMPARE(c.powerValues[2], 0.0f);
    QCOMPARE(c.configuredChannelCount(), 0);
    // The bus inquiry is parented to the configuration, so Qt deletes it together with the
    // configuration.
    QVERIFY(c.busInquiry());
    QCOMPARE(c.busInquiry()->parent(), &c);
}

void tst_sdi12configuration::conversionObjectLookups()
{
    Sdi12Record r;
    // -1 means not found: device channel 2 maps to object 22, device channel 4 to none.
    QCOMPARE(r.readBack().findConversionObjectForChannel(0xFFFE, 2), 22);
    QCOMPARE(r.readBack().findConversionObjectForChannel(0xFFFE, 4), -1);
    // 381 is the conversionIndex of object 19 and 265 belongs to no object (see freshRecord).
    QCOMPARE(r.readBack().findConversionObject(381), 19);
    QCOMPARE(r.readBack().findConversionObject(265), -1);
}

void tst_sdi12configuration::cacheWithoutChannels()
{
    Sdi12Record r;
    // Written through the edited copy with no channels configured. The count line is still written
    // as "\tkey: !value\r\n", and the schedule section is always present.
    QVERIFY(r.edited().writeConfigurationFile(true));
    const QString text = fileText(cachePath());
    QVERIFY(text.contains("\tnumberOfConfiguredChannels: !0\r\n"));
    QVERIFY(!text.contains("-section:channel\r\n"));
    QVERIFY(!text.contains("-section:conversionObject\r\n"));
    QVERIFY(text.contains("-section:customSchedule\r\n"));
}

void tst_sdi12configuration::goldenCache()
{
    Sdi12Record r;
    prepareForCache(r);
    // An empty path still writes to the default cache, since the text is read from cachePath next.
    QVERIFY(r.readBack().writeConfigurationFile(true, QString()));
    const QString text = fileText(cachePath());
    // The date line is checked for form only, then withoutDate strips it. Otherwise the golden
    // file would differ on every run.
    QVERIFY(QRegularExpression("\tdate: !\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n").match(text).hasMatch());
    QFile golden(QFINDTESTDATA("data/golden.cfg"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(withoutDate(text), QString::fromUtf8(golden.readAll()));
}

void tst_sdi12configuration::readingFillsTheReadBackListInFileOrder()
{
    // A file is built by hand with channel indices 2, 5 and 9. The read still succeeds with the
    // padded product id " 0020 ".
    QTemporaryDir folder;
    const QString path = folder.filePath("order.cfg");
    cConfigWriter writer(nullptr, path);
    writer.addSection("configurationFile")->setString("productId", " 0020 ");
    // Each section's index is set after writeConfig, so it holds the index given here, yet the
    // read packs 2, 5 and 9 into slots 0 to 2 and leaves slots 3 and 5 empty.
    for (int index : {2, 5, 9}) {
        cConfigSection* section = writer.addSection("channel");
        InstrumentChannel channel;
        configureChannel(channel, QString("Channel at %1").arg(index), "u");
        channel.writeConfig(section);
        section->setInt("index", index);
    }
    QVERIFY(writer.writeConfig());
    Sdi12Record r;
    // This slot is configured before the read to show that the read empties slots the file does
    // not fill.
    configureChannel(r.working(4), "Dropped", "u");
    QVERIFY(r.readBack().readConfigurationFile(true, path));
    QCOMPARE(r.channel(0).name, QString("Channel at 2"));
    QCOMPARE(r.channel(1).name, QString("Channel at 5"));
    QCOMPARE(r.channel(2).name, QString("Channel at 9"));
    QCOMPARE(r.channel(3).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(r.channel(5).type, quint8(CHANNEL_TYPE_NONE));
    // The working list was emptied too.
    QCOMPARE(r.working(4).type, quint8(CHANNEL_TYPE_NONE));
}

void tst_sdi12configuration::readingRestoresObjectsAndOptions()
{
    Sdi12Record written;
    prepareForCache(written);
    // The prepared record writes the shared cache. A second, fresh record reads it through its
    // edited copy, with no path, from the same default file.
    QVERIFY(written.readBack().writeConfigurationFile(true));
    Sdi12Record r;
    QVERIFY(r.edited().readConfigurationFile(true));
    QCOMPARE(r.channel(0).name, QString("Dielectric_1"));
    QCOMPARE(r.channel(1).name, QString("Air Temperature_2"));
    QCOMPARE(r.channel(1).resultNumber, quint8('7'));
    // The schedule goes to the read-back copy, the options to the reader.
    QCOMPARE(r.readBack().customSchedule.entry(1), 43200);
    // The edited copy's schedule is untouched by the read, so it still shows -1 for entry 1.
    QCOMPARE(r.edited().customSchedule.entry(1), -1);
    QCOMPARE(r.edited().alwaysOn, quint8(1));
    QCOMPARE(r.edited().dataWithCrc, quint8(1));
    QCOMPARE(r.edited().measurementInterval, 900u);
    const ConversionObject* script = r.edited().conversionObjects.at(0);
    QCOMPARE(script->kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(*script->scriptInstructionAt(0), sdi12test::hex("000101000000204000000000"));
    const ConversionObject* table = r.edited().conversionObjects.at(21);
    QCOMPARE(table->kind, quint8(CONVERSION_TABLE));
    QCOMPARE(table->tablePointAt(1)->output, 25.0f);
    // Without "full" only the channels and the schedule are read.
    Sdi12Record partial;
    QVERIFY(partial.edited().readConfigurationFile(false));
    QCOMPARE(partial.edited().alwaysOn, quint8(0));
    QVERIFY(!partial.edited().conversionObjects.at(0)->isDefined());
    QCOMPARE(partial.channel(0).name, QString("Dielectric_1"));
}

void tst_sdi12configuration::readingAnotherModelChangesNothing()
{
    Sdi12Record written;
    prepareForCache(written);
    // The cache is stamped with another model code ("0011"). The reading record's own code is
    // "0020" (see cacheOfAnotherModelSaysNothing), so the read returns false.
    written.instrument.information.appModelCode = "0011";
    QVERIFY(written.readBack().writeConfigurationFile(true));
    Sdi12Record r;
    configureChannel(r.channel(0), "Kept", "u");
    QVERIFY(!r.readBack().readConfigurationFile(true));
    // The failed read leaves the record as it was: the channel and the options keep their earlier
    // values.
    QCOMPARE(r.channel(0).name, QString("Kept"));
    QCOMPARE(r.readBack().alwaysOn, quint8(0));
}

void tst_sdi12configuration::readingAMissingFileFails()
{
    Sdi12Record r;
    configureChannel(r.channel(0), "Kept", "u");
    // init removed the cache, so the default read finds no file, fails and keeps the channel.
    QVERIFY(!r.readBack().readConfigurationFile(true));
    QCOMPARE(r.channel(0).name, QString("Kept"));
}

// A schedule longer than the logger's is refused, not cut to size: nothing
// of the file is taken.
void tst_sdi12configuration::oversizedScheduleCountIsRefused()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("schedule.cfg");
    cConfigWriter writer(nullptr, path);
    cConfigSection* schedule = writer.addSection("customSchedule");
    schedule->setInt("index", 0);
    // The huge count sits beside a second, in-range schedule section. The read still fails, with
    // the message naming 2000000000 against room for 48.
    schedule->setInt("numberOfItems", 2000000000);
    schedule->setInt("0", 600);
    schedule->setInt("60", 1200);
    cConfigSection* other = writer.addSection("customSchedule");
    other->setInt("index", 1);
    other->setInt("numberOfItems", 48);
    other->setInt("0", 999);
    QVERIFY(writer.writeConfig());
    Sdi12Record r;
    // The entry set before the read proves nothing was taken: it is still 60 afterwards, and
    // capacity stays 48 rather than growing to the declared count.
    r.readBack().customSchedule.setEntry(0, 60);
    QVERIFY(!r.readBack().readConfigurationFile(true, path));
    QVERIFY2(r.readBack().cacheError().contains("a schedule of 2000000000 times; a SDI-12 Logger schedule has room "
                                                "for 48"),
             qPrintable(r.readBack().cacheError()));
    QCOMPARE(r.readBack().customSchedule.capacity(), 48);
    QCOMPARE(r.readBack().customSchedule.entry(0), 60);
}

void tst_sdi12configuration::hostileFilesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    // Each row starts with the logger's own product id, so the refusal comes from the text that
    // follows and not from a model mismatch.
    const QString header = "-section:configurationFile\r\n\tproductId: !0020\r\n";
    QTest::newRow("256 channels for 255 slots") << header + cuttest::channelSections(256) << "256 channels";
    QTest::newRow("schedule of 49") << header + "-section:customSchedule\r\n\tindex: !0\r\n\tnumberOfItems: !49\r\n"
                                    << "schedule of 49 times";
    // A negative count is refused like one that is too large, with its own value in the message.
    QTest::newRow("negative schedule")
        << header + "-section:customSchedule\r\n\tindex: !0\r\n\tnumberOfItems: !-2\r\n" << "schedule of -2 times";
    QString objects;
    // 25 object sections against the record's 24 slots.
    for (int i = 0; i < 25; ++i)
        objects += "-section:conversionObject\r\n\tdeviceID: !10\r\n";
    QTest::newRow("25 conversion objects") << header + objects << "25 conversion objects";
    QTest::newRow("schedule of 2000000000")
        << header + "-section:customSchedule\r\n\tindex: !0\r\n\tnumberOfItems: !2000000000\r\n"
        << "schedule of 2000000000 times";
    // A repeated section is refused even when each copy is in range on its own.
    QTest::newRow("two schedules")
        << header + "-section:customSchedule\r\n\tindex: !0\r\n\tnumberOfItems: !0\r\n"
                    "-section:customSchedule\r\n\tindex: !0\r\n\tnumberOfItems: !0\r\n"
        << "holds 2 \"customSchedule\" sections; a SDI-12 Logger configuration holds 1.";
    QTest::newRow("two configurations")
        << header + "-section:configuration\r\n\tnumberOfConfiguredChannels: !1\r\n"
                    "-section:configuration\r\n\tnumberOfConfiguredChannels: !2\r\n"
        << "holds 2 \"configuration\" sections";
    // The shared misplaced-channel cases are built for 255 slots, the size of this logger.
    for (const cuttest::MisplacedChannels& misplaced : cuttest::misplacedChannelCases(255))
        QTest::newRow(misplaced.row) << header + cuttest::channelSectionsAt(misplaced.indices) << misplaced.reason;
    // A valid channel section followed by 17 MiB of '#' is refused as too large rather than
    // parsed.
    QTest::newRow("too large") << header + cuttest::channelSections(1) + QString(17 * 1024 * 1024, '#')
                               << "too large";
    // The A_FIFO row expects the refusal to say the file could not be read.
    QTest::newRow("a FIFO") << cuttest::A_FIFO << "could not be read";
}

// The logger's reader has the station's bounds: nothing of a refused file
// is taken, and the refusal says why. The wholeness check, asked about
// such a file all the same, builds nothing from its counts.
void tst_sdi12configuration::hostileFilesAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath("bad.cfg");
    // The "Kept" channel and schedule entry 60 set below are the values a refusal must leave
    // alone.
    QVERIFY(cuttest::writeFixture(path, text));
    Sdi12Record r;
    configureChannel(r.channel(0), "Kept", "u");
    r.readBack().customSchedule.setEntry(0, 60);
    QVERIFY(!r.readBack().readConfigurationFile(true, path));
    QVERIFY2(r.readBack().cacheError().contains(reason), qPrintable(r.readBack().cacheError()));
    QCOMPARE(r.channel(0).name, QString("Kept"));
    QCOMPARE(r.instrument.channels.size(), 255);
    QCOMPARE(r.readBack().customSchedule.entry(0), 60);
    // The same file is loaded into a separate reader, so that checkWhole is judged on the raw file
    // even though the read above refused it.
    cConfigWriter file(nullptr, path);
    file.readConfig();
    QCOMPARE(int(r.readBack().checkWhole(file).wholeness), int(ConfigurationFileWholeness::Broken));
}

// A cache too large to be one is not read in the background either: as
// good as no cache.
void tst_sdi12configuration::oversizedCacheIsNotCompared()
{
    // The data folder may not exist yet, so it is created before the oversized cache is written.
    QDir().mkpath(dataFolderPath());
    QVERIFY(cuttest::writeBytes(cachePath(), QByteArray(17 * 1024 * 1024, '#')));
    Sdi12Record r;
    const Comparison result = compareWithCache(r.edited());
    // The comparison still emits and reports a match, as with no cache; only cacheError records
    // the size.
    QVERIFY(result.emitted);
    QVERIFY(result.match);
    QVERIFY(r.edited().cacheError().contains("too large"));
}

// --- whole files ---

QByteArray tst_sdi12configuration::savedFile(bool closed)
{
    // A fresh prepared record writes the shared cache, and its bytes are taken. earlierForm turns
    // them into the form without the closing section.
    Sdi12Record written;
    prepareForCache(written);
    written.readBack().writeConfigurationFile(true);
    const QByteArray file = cuttest::readBytes(cachePath());
    return closed ? file : cuttest::earlierForm(file);
}

void tst_sdi12configuration::cutFilesAreNeverWhole_data()
{
    // Adds the rows for the closed and earlier forms; the test fetches only the "closed" column.
    cuttest::addSavedFormRows();
}

// Whatever the point a saved file is cut at, it is refused unread or found
// broken; a file in the earlier form may be unproven only where all its
// channels are there (the last one's last line may be cut inside its value,
// which no reader can see), as it does not count its conversion objects.
void tst_sdi12configuration::cutFilesAreNeverWhole()
{
    QFETCH(bool, closed);
    const QByteArray file = savedFile(closed);
    // Checks that the fixture is the one the cuts assume: it has conversion objects, ends in a
    // blank line, and has an endOfFile section only in the closed form.
    QVERIFY(file.contains("-section:conversionObject") && file.endsWith("\r\n\r\n"));
    QCOMPARE(file.contains("-section:endOfFile"), closed);
    QTemporaryDir folder;
    Sdi12Record r;
    // Searches back from the conversionObject header for the last "\n\t"; the +1 lands on the tab
    // that starts the last channel's last line. From there on, a cut in the earlier form may be
    // Unproven rather than Broken.
    const int lastChannelLine = file.lastIndexOf("\n\t", cuttest::positionOf(file, "# section conversionObject")) + 1;
    const QStringList wrong =
        cuttest::wrongVerdicts(r.readBack(), file, folder.filePath("cut.cfg"), closed, lastChannelLine);
    // Shows at most the first five wrong verdicts, so a failure stays readable.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join('\n')));
}

void tst_sdi12configuration::cutFileSaysWhatItLacks_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("lacking");
    // Each row cuts at an occurrence of a marker plus an offset and names the text the missing
    // list must contain.
    QTest::newRow("a channel short") << true << QByteArray("# section channel") << 2 << 0
                                     << "1 of the 2 channels the file declares";
    // 60 bytes into the first channel section. The list names four missing keys and counts the
    // other 28.
    QTest::newRow("inside a channel") << true << QByteArray("-section:channel") << 1 << 60
                                      << "channel 1 lacks alarmHiThresholdLo, alarmLoThresholdHi, alarmLoThresholdLo, "
                                         "conversionIndex and 28 more";
    QTest::newRow("before the options") << true << QByteArray("# section loggerOptions") << 1 << 0
                                        << "the \"loggerOptions\" section";
    // The cut falls at the first "\t30: " line. index and numberOfItems are reported missing, so
    // in the written schedule they come after that line.
    QTest::newRow("inside the schedule") << true << QByteArray("\t30: ") << 1 << 0
                                         << "the \"customSchedule\" section lacks index, numberOfItems";
    QTest::newRow("an object short") << true << QByteArray("# section conversionObject") << 2 << 0
                                     << "1 of the 2 conversion objects the file declares";
    QTest::newRow("before the closing section") << true << QByteArray("# section endOfFile") << 1 << 0
                                                << "the closing section (the file was cut short)";
    // The earlier form reports a missing channel in the same words as the closed form.
    QTest::newRow("earlier form, a channel short") << false << QByteArray("# section channel") << 2 << 0
                                                   << "1 of the 2 channels the file declares";
}

void tst_sdi12configuration::cutFileSaysWhatItLacks()
{
    QFETCH(bool, closed);
    QFETCH(QByteArray, at);
    QFETCH(int, occurrence);
    QFETCH(int, offset);
    QFETCH(QString, lacking);
    const QByteArray file = savedFile(closed);
    // positionOf finds the given occurrence of the marker; the offset moves the cut past it.
    const int cut = cuttest::positionOf(file, at, occurrence) + offset;
    // Guards that positionOf gave a non-negative position, so the cut falls inside the file.
    QVERIFY(cut >= offset);
    QTemporaryDir folder;
    Sdi12Record r;
    const ConfigurationFileCheck check = cuttest::checkCut(r.readBack(), file, cut, folder.filePath("cut.cfg"));
    QCOMPARE(int(check.wholeness), int(ConfigurationFileWholeness::Broken));
    QVERIFY2(check.missing.contains(lacking), qPrintable(check.missingText()));
}

// A file saved before files were closed is still read as it always was,
// but it cannot be shown whole.
void tst_sdi12configuration::earlierFileIsReadButNotShownWhole()
{
    // The earlier form is used uncut, so nothing is reported missing, yet without a closing
    // section it is only Unproven.
    const QByteArray file = savedFile(false);
    QTemporaryDir folder;
    const QString path = folder.filePath("earlier.cfg");
    Sdi12Record r;
    const ConfigurationFileCheck check = cuttest::checkCut(r.readBack(), file, file.size(), path);
    QCOMPARE(int(check.wholeness), int(ConfigurationFileWholeness::Unproven));
    QVERIFY(check.missing.isEmpty());
    // The same uncut file still reads: the channel at slot 1 and the table object at 21 arrive.
    QVERIFY(r.readBack().readConfigurationFile(true, path));
    QCOMPARE(r.channel(1).name, QString("Air Temperature_2"));
    QCOMPARE(r.readBack().conversionObjects.at(21)->kind, quint8(CONVERSION_TABLE));
}

// A load leaves the logger with the file's channels and conversion objects
// only: the slots the file leaves empty are emptied.
void tst_sdi12configuration::countsBeforeAndAfterALoad()
{
    Sdi12Record written;
    prepareForCache(written);
    QVERIFY(written.readBack().writeConfigurationFile(true));
    Sdi12Record r;
    for (int i = 0; i < 3; ++i)
        configureChannel(r.channel(i), QString("Now %1").arg(i), "u");
    // One object is defined by hand, so the counts before the load are 3 channels and 1 object,
    // against the file's 2 and 2.
    r.readBack().conversionObjects.at(5)->kind = CONVERSION_SCRIPT;
    cConfigWriter reader(nullptr, cachePath());
    // Opening only loads the reader; countsAfterSending works out the counts from it without
    // changing the record.
    QVERIFY(r.readBack().openConfigurationFile(reader));
    const ConfigurationCounts now = r.readBack().countsNow();
    const ConfigurationCounts after = r.readBack().countsAfterSending(reader);
    QCOMPARE(now.channels, 3);
    QCOMPARE(now.conversionObjects, 1);
    QCOMPARE(after.channels, 2);
    QCOMPARE(after.conversionObjects, 2);
    // Opening and counting take nothing of the file.
    QCOMPARE(r.channel(0).name, QString("Now 0"));
    QVERIFY(!r.readBack().conversionObjects.at(21)->isDefined());
}

// --- comparison ---

void tst_sdi12configuration::missingCacheMatches()
{
    Sdi12Record r;
    // init removed the cache: the comparison still emits, reports a match and gives an empty
    // message.
    const Comparison result = compareWithCache(r.edited());
    QVERIFY(result.emitted);
    QVERIFY(result.match);
    QCOMPARE(result.message, QString());
}

void tst_sdi12configuration::matchingCache()
{
    Sdi12Record r;
    prepareForCache(r);
    QVERIFY(r.edited().writeConfigurationFile(true));
    const Comparison result = compareWithCache(r.edited());
    QVERIFY(result.emitted);
    QVERIFY(result.match);
    // A match with a cache still gives the heading, but no difference lines follow.
    QCOMPARE(result.message, QString("The following differences have been detected:\r\n\r\n"));
}

void tst_sdi12configuration::channelCountDiffers()
{
    Sdi12Record r;
    prepareForCache(r);
    QVERIFY(r.edited().writeConfigurationFile(true));
    // The date is taken from the file just written, because the expected question quotes it.
    const QString date = QRegularExpression("date: !([^\r]*)").match(fileText(cachePath())).captured(1);
    // One more working channel makes the logger's count 3 against the cache's 2, which the message
    // states.
    configureChannel(r.working(9), "Extra", "u");
    const Comparison result = compareWithCache(r.edited());
    QVERIFY(result.emitted);
    QVERIFY(!result.match);
    QCOMPARE(result.message,
             "The following differences have been detected:\r\n\r\n"
             "- Configuration on this SDI-12 Logger does not match the configuration this computer knows about."
             "\r\n\r\nThe connected SDI-12 Logger has 3, while the cached configuration file has 2\r\n\r\n"
             "\r\nWould you like to replace this loggers's configuration with the last known cached one, dated "
                 + date
                 + "? Selecting 'No' will replace the current cache with the one on the instrument. Select 'Cancel' "
                   "to dismiss this dialog.");
}

void tst_sdi12configuration::unitDiffers_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("channelLines");
    // Only an administrator is shown the per-channel lines; a user sees the heading alone.
    QTest::newRow("administrator") << true << "Channel 8: Unit\r\n";
    QTest::newRow("user") << false << "";
}

void tst_sdi12configuration::unitDiffers()
{
    QFETCH(bool, administrator);
    QFETCH(QString, channelLines);
    Sdi12Record r;
    r.connection.administrator = administrator;
    prepareForCache(r);
    QVERIFY(r.edited().writeConfigurationFile(true));
    const QString date = QRegularExpression("date: !([^\r]*)").match(fileText(cachePath())).captured(1);
    // Working slot 7 is reported as "Channel 8": the message counts from one (7 + 1).
    r.working(7).unit = "K";
    // Alarms, factors and the interval are not compared.
    r.working(3).alarmHiThresholdHi = 99;
    r.working(3).factor1 = 2;
    r.working(3).measurementInterval = 60;
    const Comparison result = compareWithCache(r.edited());
    QVERIFY(result.emitted);
    QVERIFY(!result.match);
    QCOMPARE(result.message, "The following differences have been detected:\r\n\r\n"
                             "- Differences detected in individual channel configuration\r\n\r\n"
                                 + channelLines
                                 + "\r\nWould you like to replace this loggers's configuration with the last known "
                                   "cached one, dated "
                                 + date
                                 + "? Selecting 'No' will replace the current cache with the one on the instrument. "
                                   "Select 'Cancel' to dismiss this dialog.");
}

void tst_sdi12configuration::cacheOfAnotherModelSaysNothing()
{
    Sdi12Record r;
    r.instrument.information.appModelCode = "0011";
    // The cache is written under "0011", then compared as "0020", so no comparison result is
    // emitted.
    QVERIFY(r.edited().writeConfigurationFile(true));
    r.instrument.information.appModelCode = "0020";
    QVERIFY(!compareWithCache(r.edited()).emitted);
}

void tst_sdi12configuration::cacheWithoutConfigurationSaysNothing()
{
    QDir().mkpath(dataFolderPath());
    cConfigWriter writer(nullptr, cachePath());
    // The cache has the file header and a power section but no configuration section, so the
    // comparison emits nothing.
    writer.addSection("configurationFile")->setString("productId", "0020");
    writer.addSection("power")->setUChar("alwaysOn", 1);
    QVERIFY(writer.writeConfig());
    Sdi12Record r;
    QVERIFY(!compareWithCache(r.edited()).emitted);
}

void tst_sdi12configuration::misplacedChannelsDoNotMatch_data()
{
    // Builds the rows for the misplaced-channel cases, sized for 255 slots.
    cuttest::addMisplacedChannelRows(255);
}

// A cache whose channels a restore would place otherwise than their
// indices say does not match, and the question says why.
void tst_sdi12configuration::misplacedChannelsDoNotMatch()
{
    Sdi12Record r;
    // The shared helper writes each case's cache under product id "0020" and checks that the
    // comparison does not match.
    cuttest::compareMisplacedCache(r, r.edited(), cachePath(), "0020");
}

// --- the cache's path ---

void tst_sdi12configuration::cachePathStaysInTheDataFolder_data()
{
    // A serial becomes a file name in the data folder. "../../evil" keeps only "evil",
    // "/etc/passwd" loses its slashes, ".profile" loses its leading dot, and "/../" or "" leaves
    // nothing.
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "SDI00042" << "SDI00042.cfg";
    QTest::newRow("climbing out") << "../../evil" << "evil.cfg";
    QTest::newRow("absolute") << "/etc/passwd" << "etcpasswd.cfg";
    QTest::newRow("hidden") << ".profile" << "profile.cfg";
    QTest::newRow("nothing usable") << "/../" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_sdi12configuration::cachePathStaysInTheDataFolder()
{
    QFETCH(QString, serial);
    QFETCH(QString, name);
    Sdi12Record r;
    r.instrument.information.unitSerial = serial;
    const QString path = r.readBack().defaultCachePath();
    // With no usable name the path is empty, not the bare data folder.
    QCOMPARE(path, name.isEmpty() ? QString() : dataFolderPath() + name);
    if (!name.isEmpty()) {
        QVERIFY(IsPathInsideFolder(dataFolderPath(), path));
        // A usable path is written and then removed, so it does not reach later cases; an empty
        // path makes the write fail.
        QVERIFY(r.readBack().writeConfigurationFile(true));
        QVERIFY(QFile::exists(path));
        QFile::remove(path);
    } else {
        QVERIFY(!r.readBack().writeConfigurationFile(true));
    }
}

QTEST_MAIN(tst_sdi12configuration)
#include "tst_sdi12configuration.moc"

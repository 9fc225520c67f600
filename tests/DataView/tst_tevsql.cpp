// Cloud data sets against a MariaDB server of the test's own: names taken
// from replies and cache files, columns, the cache blob and its versions,
// imports that fetch only new rows, tables merged in time order, failed
// queries that lose nothing, names that never reach the server unchecked,
// and database connections that stay on the thread that opened them.
#include "DDComms/ddabstractapirequest.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/tevsqlsession.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/checksum.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "cloudtesting.h"
#include "datasettesting.h"
#include "fakedatabase.h"
#include "fakeresolver.h"
#include "testsupport.h"
#include "DataView/TevData/voratablecolumn.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace datasettesting;
using testsupport::MariaDbServer;

namespace {

// Collects the messages about a connection used on a foreign thread over the whole run.
// cleanupTestCase fails the run if any were collected, even when they came from a test that
// passed.
QStringList threadWarnings;
// The handler in place before watchForForeignThreads. Every message is passed on to it, so the
// test library still sees each one.
QtMessageHandler previousHandler = nullptr;

// A database connection used on a thread that did not open it makes Qt say so.
void watchForForeignThreads(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not belong to the calling thread")))
        threadWarnings.append(message);
    // The message is passed on whether or not it was collected.
    previousHandler(type, context, message);
}

QDateTime at(int hour, int minute, int second = 0)
{
    // Every row time of these tests falls on 1 March 2024, local time, which rowTexts prints as
    // "01/03/2024 hh:mm:ss".
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second), Qt::LocalTime);
}

QList<VoraTableColumn> replyColumns(const QString& table, const QStringList& columns, const QStringList& names)
{
    // A server reply lists each table's id and DateAndTime columns first. names.value gives an
    // empty display name past the end of names, as largeCacheIsCheckedToo uses by passing {}.
    QList<VoraTableColumn> list{VoraTableColumn(table, QStringLiteral("id")),
                                VoraTableColumn(table, QStringLiteral("DateAndTime"))};
    for (int i = 0; i < columns.size(); ++i)
        list.append(VoraTableColumn(table, columns.at(i), names.value(i)));
    return list;
}

QDataStream& blobStream(QBuffer* buffer, QDataStream* stream)
{
    buffer->open(QIODevice::WriteOnly);
    stream->setDevice(buffer);
    // The stream version and byte order are fixed, so the written bytes do not depend on the Qt
    // defaults the test is built with.
    stream->setVersion(15);
    stream->setByteOrder(QDataStream::BigEndian);
    return *stream;
}

QByteArray withChecksum(QByteArray body)
{
    // Computes an ISO 3309 CRC-16 over the body and appends it high byte first. A body whose sum
    // is 0x1234 ends in 0x12 0x34, so swapping those two bytes breaks the match.
    const quint16 sum = qChecksum(body.constData(), uint(body.size()), Qt::ChecksumIso3309);
    body.append(char(sum >> 8)).append(char(sum & 0xFF));
    return body;
}

// A cache blob as a program of that version wrote it: two rows of the
// channels A and B, and (from 1001) one table record.
QByteArray cacheBlob(qint32 version, quint32 magic = TevSql::OldCacheMagic)
{
    QByteArray body;
    QBuffer buffer(&body);
    QDataStream stream;
    // The header holds the magic, the version, the channel names, the comment and the instrument.
    blobStream(&buffer, &stream) << magic << version << QStringList{"A", "B"} << QString("comment")
                                 << QString("instrument");
    // A row count comes first, then each row's time and value texts. The empty text is an empty
    // value of channel B.
    stream << quint32(2) << at(10, 0) << QStringList{"1.5", "x"} << at(10, 1) << QStringList{"2.5", ""};
    // Only versions above 1000 carry the table list. Here it has one table, "t_a", with two times
    // and one column "v1" of channel A.
    if (version > 1000)
        stream << quint32(1) << QString("t_a") << at(10, 1) << at(9, 0) << quint32(1) << QString("v1")
               << QString("A") << qint32(0);
    return withChecksum(body);
}

// The blocks of a cache of the present layout: where each starts, its row
// count and its byte count.
struct CacheBlock
{
    int start = 0;
    quint32 rows = 0;
    quint32 bytes = 0;
    // The offset of the block's entry in the index. The row count is there, and the byte count 4
    // bytes further on; the tests write damage at these places.
    int indexEntry = 0;
};

// Reads the layout backwards from the end: two checksum bytes, a big-endian block count, one
// 8-byte index entry per block, and the blocks back to back before the index. For example, a
// 100-byte blob with one 40-byte block has its count at 94, its index at 86, and the block
// starting at 46.
QList<CacheBlock> cacheBlocks(const QByteArray& blob)
{
    const int body = blob.size() - 2;
    const quint32 count = qFromBigEndian<quint32>(blob.constData() + body - 4);
    const int index = body - 4 - int(count) * 8;
    QList<CacheBlock> blocks;
    int end = index;
    // Walking from the last entry back, each block ends where the next one begins. A block's start
    // is therefore the index offset less its own bytes and those of every later block.
    for (int b = int(count) - 1; b >= 0; --b) {
        CacheBlock block;
        block.indexEntry = index + 8 * b;
        block.rows = qFromBigEndian<quint32>(blob.constData() + block.indexEntry);
        block.bytes = qFromBigEndian<quint32>(blob.constData() + block.indexEntry + 4);
        end -= int(block.bytes);
        block.start = end;
        blocks.prepend(block);
    }
    return blocks;
}

void putBigEndian(QByteArray* blob, int at, quint32 value)
{
    // Overwrites a 4-byte field in place. Callers then fit the checksum again with withChecksum.
    qToBigEndian(value, blob->data() + at);
}

void appendRows(TevSql* data, const QList<QPair<QDateTime, QStringList>>& rows)
{
    // Rows are added under the data mutex and go into the last header.
    QMutexLocker locker(data->dataMutex());
    for (const auto& row : rows)
        data->appendRow(data->headers().constLast(), row.first, row.second);
}

// Runs an import and tells whether it wrote the cache (which it does only
// when rows came).
bool importAndCache(TevSql* data, bool* cached)
{
    // The spy exists before the import starts, so no stage signal is missed. A stage text starting
    // with "Caching " marks a cache write.
    QSignalSpy stages(data, QOverload<QString, int, int>::of(&TevData::stage));
    const bool ended = importRows(data);
    *cached = false;
    for (const QList<QVariant>& stage : qAsConst(stages))
        *cached = *cached || stage.at(0).toString().startsWith(QLatin1String("Caching "));
    return ended;
}

} // namespace

class tst_TevSql : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void identityFromCacheName_data();
    void identityFromCacheName();
    void identityFromReply();
    void columnsFromReply();
    void cacheRoundTrip();
    void cacheVersionsAndDamage_data();
    void cacheVersionsAndDamage();
    void damagedCacheChangesNothing();
    void damagedBlocksAreRefusedWhole_data();
    void damagedBlocksAreRefusedWhole();
    void largeCacheIsCheckedToo();
    void cacheKeepsClockTimesOverDaylightSaving();
    void firstLayoutRowsAreHeldByTheirClockTime();
    void offlineImportLoadsTheCache();
    void oldLayoutIsReadAndWrittenAgain();
    void cacheNameFromReplyStaysInItsFolder();
    void cacheIsTheUsersOnly();
    void namesAreCheckedToTheirVeryEnd_data();
    void namesAreCheckedToTheirVeryEnd();
    void serialFromSavedView_data();
    void serialFromSavedView();

    void connectionOpensOrSaysWhy();
    void sessionIsEncrypted();
    void untrustedCertificateIsRefused_data();
    void untrustedCertificateIsRefused();
    void tlsIsTurnedOffOnlyForThisMachine();
    void onlyThisMachineIsThisMachine_data();
    void onlyThisMachineIsThisMachine();
    void signingInNeverSendsThePassword_data();
    void signingInNeverSendsThePassword();
    void theServerGetsNoFileOfThisMachine();
    void leavingWhileConnectingEndsAtOnce();
    void aSilentServerEndsTheConnectWithinItsLimit();
    void anImportStoppedWhileConnectingEndsAtOnce();
    void leavingAgainWhileTheCutReadCleansUp();
    void serverNameIsChecked_data();
    void serverNameIsChecked();
    void theCertificateIsCheckedAgainstTheNameGiven_data();
    void theCertificateIsCheckedAgainstTheNameGiven();
    void aNameThatDoesNotResolveForNowKeepsToTheLimit_data();
    void aNameThatDoesNotResolveForNowKeepsToTheLimit();
    void anImportWhoseServerNameHangsIsStoppedAtOnce();
    void importedThreeTimesStoresEachRowOnce();
    void valuesAreTheServersTexts();
    void leavingDuringAnImportEndsItAtOnce();
    void nextStartFetchesOnlyNewRows();
    void tablesMergedInTimeOrder();
    void failedRowQueryIsMadeUpNextTime();
    void unsafeNamesNeverReachTheServer_data();
    void unsafeNamesNeverReachTheServer();

private:
    // The reader account of the test server, for sessions opened without a TevSqlConn.
    TevSqlAccount readerAccount() const;
    // The server presents a certificate of its authority made out for those
    // names to the connections that come from now on (the one it started
    // with again after presentStartCertificate); false with the reason when
    // it does not.
    bool presentCertificate(const QString& name, const QString& subjectAltName, QString* error);
    void presentStartCertificate();
    // The reader's account at the stand-in, whose password must never reach it.
    static TevSqlAccount standInAccount(const cloudtesting::FakeDatabase& standIn);
    // An online data set on the shared connection with the given reply columns, instrument name
    // "Orchard" and comment "Block 4".
    TevSql* onlineDataSet(const QString& name, const QString& schema, const QList<VoraTableColumn>& columns);

    // One server serves every test. Each online test uses a HUB_ schema of its own, so tables left
    // by one test do not meet another's.
    MariaDbServer server;
    // Opened in initTestCase and shared by every data set that onlineDataSet builds. It is deleted
    // before the server stops.
    TevSqlConn* connection = nullptr;
};

void tst_TevSql::initTestCase()
{
    // Installed before anything opens a database connection, so every foreign-thread warning of
    // the run is caught.
    previousHandler = qInstallMessageHandler(watchForForeignThreads);
    // Caches of an earlier run would be read as this run's.
    QDir(dataSubFolder(QStringLiteral("DataView"))).removeRecursively();
    cloudtesting::startOrDie(&server);
    // The reader's connection to this server, used by the online tests.
    connection = cloudtesting::readerConnection(server);
}

void tst_TevSql::cleanupTestCase()
{
    // The connection is deleted first, so it closes while the server still runs.
    delete connection;
    server.stop();
    // Any foreign-thread warning fails the run, and all of them are printed.
    QVERIFY2(threadWarnings.isEmpty(), qPrintable(threadWarnings.join('\n')));
}

TevSql* tst_TevSql::onlineDataSet(const QString& name, const QString& schema, const QList<VoraTableColumn>& columns)
{
    // The test object is the constructor's last argument. Dates are left null, so the data set's
    // range comes from its import.
    auto* data = new TevSql(connection, name, name, schema, this);
    data->setColumns(QStringLiteral("Orchard"), QStringLiteral("Block 4"), QDateTime(), QDateTime(), columns);
    return data;
}

// The schema starts at the first "HUB". The name is what comes before it, less one character.
// "MYHUBX_HUB_1" gives name "M" and schema "HUBX_HUB_1". With "HUB" at the start, the name is
// empty and the schema is the whole text.
void tst_TevSql::identityFromCacheName_data()
{
    QTest::addColumn<QString>("cacheName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("schema");
    QTest::newRow("table and schema") << "SFM1F001_HUB_12" << "SFM1F001" << "HUB_12";
    QTest::newRow("HUB inside the table") << "MYHUBX_HUB_1" << "M" << "HUBX_HUB_1";
    QTest::newRow("schema only") << "HUB_12_table" << "" << "HUB_12_table";
}

void tst_TevSql::identityFromCacheName()
{
    QFETCH(QString, cacheName);
    QFETCH(QString, name);
    QFETCH(QString, schema);
    // The data set is built from its cache name alone, as at a start without a login.
    TevSql data(cacheName);
    QCOMPARE(data.name(), name);
    // The serial number is the name taken from the cache name.
    QCOMPARE(data.getSerialNumber(), name);
    QCOMPARE(data.schema(), schema);
    QCOMPARE(data.getKey(), cacheName);
    // The location is online even though the data set is known only by its cache.
    QCOMPARE(data.location(), DV::OnlineSql);
    QVERIFY(data.hasCache());
    QVERIFY(data.getDisplayName().endsWith(QLatin1String(", cached")));
    QVERIFY(data.getLocationText().startsWith(QLatin1String("Cached data. ")));
}

void tst_TevSql::identityFromReply()
{
    // The reply gives the names in lower case.
    TevSql data(connection, QStringLiteral("sfm1f001"), QStringLiteral("sfm1f001"), QStringLiteral("hub_12"));
    QCOMPARE(data.name(), QStringLiteral("SFM1F001"));
    QCOMPARE(data.schema(), QStringLiteral("HUB_12"));
    // The key joins the upper-cased name and schema with "_". This is the cache-name form that
    // identityFromCacheName splits.
    QCOMPARE(data.getKey(), QStringLiteral("SFM1F001_HUB_12"));
    QCOMPARE(data.meta()->baseName, QStringLiteral("SFM1F001"));
    QCOMPARE(data.getDisplayName(), QStringLiteral("SFM1F001, online"));
    QVERIFY(!data.hasCache());
    // There is one header, and lastRow of -1 means no row has been read yet.
    QCOMPARE(data.headers().size(), 1);
    QCOMPARE(data.headers().first()->lastRow, -1);
}

void tst_TevSql::columnsFromReply()
{
    TevSql data(connection, QStringLiteral("cols"), QStringLiteral("cols"), QStringLiteral("hub_1"));
    QList<VoraTableColumn> columns = replyColumns("t1", {"v1", "v2"}, {"Temp", "Flow"});
    // A reply column without a display name shows its column name.
    columns.append(VoraTableColumn::fromJson(QJsonObject{{"tableName", "t2"}, {"columnName", "Rain"}}));
    // The same display name again in t1: a channel, but t1 keeps its first column.
    columns.append(VoraTableColumn("t1", "v3", "Temp"));
    data.setColumns("Orchard", "Block 4", at(9, 0), at(18, 0), columns);

    // Channels follow the reply's order. The repeated display name "Temp" becomes a fourth
    // channel.
    QCOMPARE(data.channelNames(), QStringList({"Temp", "Flow", "Rain", "Temp"}));
    QCOMPARE(data.meta()->allChannels, data.channelNames());
    QVERIFY(data.meta()->changed);
    QCOMPARE(data.getInstrumentName(), QStringLiteral("Orchard"));
    QCOMPARE(data.getComment(), QStringLiteral("Block 4"));
    QCOMPARE(data.tables().size(), 2);
    const TevSqlTableColumns* t1 = data.tables().at(0);
    QCOMPARE(t1->tableName, QStringLiteral("t1"));
    // t1 holds only v1 and v2; v3 is not added to it.
    QCOMPARE(t1->columns.size(), 2);
    QCOMPARE(t1->columns.at(0).channelIndex, 0);
    QCOMPARE(t1->columns.at(1).channelIndex, 1);
    // No import has run, so the table's last date is still the initial date.
    QCOMPARE(t1->lastDate, TevSqlTableColumns::initialDate());
    // Rain in t2 becomes channel 2, so channel numbers run across tables.
    QCOMPARE(data.tables().at(1)->columns.at(0).channelIndex, 2);
    const TevDataHeader* header = data.headers().first();
    // There are four value columns, one per channel, and channel 3 maps to column 3.
    QCOMPARE(header->valueColumnCount, 4);
    QCOMPARE(header->columnFor(3), 3);
    QCOMPARE(header->headerText, QStringLiteral("Instrument Name, \r\nComment, \r\n"));
    QVERIFY(data.isMetaLoaded());
    QVERIFY(data.getLocationText().startsWith(QLatin1String("Online data. ")));
}

void tst_TevSql::cacheRoundTrip()
{
    TevSql written(connection, "round", "round", "hub_2");
    // The display names include a degree sign, and the values below include an accented letter, a
    // CJK character and an empty text, so the cache must keep any text intact.
    written.setColumns("Orchard", "Block 4", QDateTime(), QDateTime(), replyColumns("t", {"v1", "v2"}, {"T\u00b0", "F"}));
    appendRows(&written, {{at(10, 0), {"1.25", "caf\u00e9"}}, {at(10, 1), {"", "\u6e29"}}, {at(10, 2), {"-3", "7"}}});
    const QByteArray blob = written.serialise();
    // The size covers the whole blob. The checksum covers everything but its own last two bytes.
    QCOMPARE(written.cacheSize(), quint32(blob.size()));
    QCOMPARE(written.cacheChecksum(), cChecksum::of(blob.constData(), blob.size() - 2));

    // The reader is built from the cache name alone, as at a later start.
    TevSql read(QStringLiteral("ROUND_HUB_2"));
    QVERIFY(read.deserialise(blob, true));
    QCOMPARE(rowTexts(&read), rowTexts(&written));
    QCOMPARE(read.channelNames(), written.channelNames());
    QCOMPARE(read.getInstrumentName(), QStringLiteral("Orchard"));
    QCOMPARE(read.getComment(), QStringLiteral("Block 4"));
    QCOMPARE(read.tables().size(), 1);
    QCOMPARE(read.tables().first()->tableName, QStringLiteral("t"));
    QCOMPARE(read.tables().first()->columns.size(), 2);
    QCOMPARE(read.getFirstDate(), at(10, 0));
    QCOMPARE(read.getLastDate(), at(10, 2));
    QVERIFY(read.isDataLoaded());
    // The loaded cache fills the header from row 0 to row 2, and first and last dates follow the
    // row times.
    QVERIFY(read.isFullCacheLoaded());
    QCOMPARE(read.headers().first()->firstRow, 0);
    QCOMPARE(read.headers().first()->lastRow, 2);
    QVERIFY(!read.getChannelDateRanges().first().startsWith(QLatin1String("No data")));
}

void tst_TevSql::cacheVersionsAndDamage_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("tables");
    // The two checksum bytes are exchanged; the body stays as written.
    QByteArray swapped = cacheBlob(1001);
    const char last = swapped.at(swapped.size() - 1);
    swapped[swapped.size() - 1] = swapped.at(swapped.size() - 2);
    swapped[swapped.size() - 2] = last;
    QByteArray flipped = cacheBlob(1001);
    // One bit is flipped at offset 20, past the magic and version that take the first 8 bytes.
    flipped[20] = char(flipped[20] ^ 0x04);
    // Version 999 is refused. Version 1000 is read without a table list, and 1001 with its one
    // table.
    QTest::newRow("version 999") << cacheBlob(999) << false << 0;
    QTest::newRow("version 1000, no table list") << cacheBlob(1000) << true << 0;
    QTest::newRow("version 1001, with tables") << cacheBlob(1001) << true << 1;
    QTest::newRow("checksum bytes swapped") << swapped << false << 0;
    QTest::newRow("one byte flipped") << flipped << false << 0;
    // Any magic other than the cache's own is refused, whatever follows it.
    QTest::newRow("foreign magic") << cacheBlob(1001, 0x29B0415F) << false << 0;
    // Two bytes are nothing but the place of a checksum, with no body at all.
    QTest::newRow("two bytes") << QByteArray("\xff\xff", 2) << false << 0;
    // A checksum that fits an empty body is refused all the same.
    QTest::newRow("a checksum alone") << withChecksum(QByteArray()) << false << 0;
}

void tst_TevSql::cacheVersionsAndDamage()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, accepted);
    QFETCH(int, tables);
    TevSql data(QStringLiteral("VERSIONS_HUB_3"));
    QCOMPARE(data.deserialise(blob, true), accepted);
    QCOMPARE(data.tables().size(), tables);
    if (accepted) {
        QCOMPARE(rowTexts(&data), QStringList({"01/03/2024 10:00:00|1.5|x", "01/03/2024 10:01:00|2.5|"}));
        QCOMPARE(data.channelNames(), QStringList({"A", "B"}));
    } else {
        // A refused blob leaves a fresh data set with no rows and no channels.
        QCOMPARE(data.rowCount(), 0);
        QVERIFY(data.channelNames().isEmpty());
    }
}

void tst_TevSql::damagedCacheChangesNothing()
{
    TevSql data(QStringLiteral("DAMAGED_HUB_3"));
    QVERIFY(data.deserialise(cacheBlob(1001), true));
    // Cut inside the second row, with a checksum that fits the cut bytes.
    const QByteArray whole = cacheBlob(1001);
    // withChecksum fits a new checksum to the cut bytes, so only the structure can show the cut.
    // The "+2" keeps two bytes of the matched sequence.
    const QByteArray cut = withChecksum(whole.left(whole.indexOf(QByteArray("\x00\x32\x00\x2e", 4)) + 2));
    QVERIFY(!data.deserialise(cut, true));
    // The refused blob leaves the rows, channels and table of the earlier load as they were.
    QCOMPARE(data.rowCount(), 2);
    QCOMPARE(data.channelNames(), QStringList({"A", "B"}));
    QCOMPARE(data.tables().size(), 1);
}

void tst_TevSql::damagedBlocksAreRefusedWhole_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("another version") << "version";
    QTest::newRow("more rows claimed than the block holds") << "more rows";
    QTest::newRow("bytes left after the block's rows") << "fewer rows";
    QTest::newRow("a block longer than the blob") << "long block";
    QTest::newRow("more blocks claimed than listed") << "more blocks";
    QTest::newRow("a value of no known kind") << "unknown value";
    QTest::newRow("a value longer than its row") << "long value";
}

// Damage that a checksum fitted to it does not show: the structure is
// checked too, and nothing of such a cache is taken.
void tst_TevSql::damagedBlocksAreRefusedWhole()
{
    QFETCH(QString, damage);
    // The second row's value "name" differs from cacheBlob's empty text, so the checks at the end
    // tell an accepted damaged blob from the earlier load.
    TevSql written(connection, "blocks", "blocks", "hub_3");
    written.setColumns("", "", QDateTime(), QDateTime(), replyColumns("t", {"v1", "v2"}, {"A", "B"}));
    appendRows(&written, {{at(10, 0), {"1.5", "x"}}, {at(10, 1), {"2.5", "name"}}});
    QByteArray blob = written.serialise();
    // With two rows, the first block holds both.
    const CacheBlock block = cacheBlocks(blob).first();
    QCOMPARE(block.rows, quint32(2));
    // The first row: its time (six bytes of varint for a time of 2024), its
    // value count, then the first value's tag.
    const int firstTag = block.start + 6 + 1;
    // The high bit of the byte confirms that firstTag landed on a tag, so the damage below hits
    // what it means to hit.
    QCOMPARE(uchar(blob.at(firstTag)) & 0x80, 0x80);
    // "1.5" takes a tag and one byte; "x" a tag, its length and itself.
    const int secondValueLength = firstTag + 3;
    // The byte before the length is the tag of "x" (0x01) and the length is 1. This confirms the
    // offset of the second value's length.
    QCOMPARE(blob.at(secondValueLength - 1), char(0x01));
    QCOMPARE(blob.at(secondValueLength), char(1));
    // "version" writes after the 4-byte magic. The row counts go into the index entry. "long
    // block" adds 1000 to the block's byte count. "more blocks" writes the count that lies 6 bytes
    // from the end, before the checksum. The last two write an unknown tag, or a length of 127 for
    // the one-byte "x".
    if (damage == "version")
        putBigEndian(&blob, 4, TevSql::CacheVersion + 1);
    else if (damage == "more rows")
        putBigEndian(&blob, block.indexEntry, 3);
    else if (damage == "fewer rows")
        putBigEndian(&blob, block.indexEntry, 1);
    else if (damage == "long block")
        putBigEndian(&blob, block.indexEntry + 4, block.bytes + 1000);
    else if (damage == "more blocks")
        putBigEndian(&blob, blob.size() - 6, 2);
    else if (damage == "unknown value")
        blob[firstTag] = char(0x03);
    else if (damage == "long value")
        blob[secondValueLength] = char(0x7F);
    // The checksum is refitted to the damaged body, so only the structural checks can refuse it.
    blob = withChecksum(blob.left(blob.size() - 2));

    TevSql data(QStringLiteral("BLOCKS_HUB_3"));
    // A valid cache is loaded first, so the test can see that the refusal leaves it in place.
    QVERIFY(data.deserialise(cacheBlob(1001), true));
    QVERIFY(!data.deserialise(blob, true));
    // With false as the second argument, only the version damage may pass. Every other damage is
    // refused either way.
    QVERIFY(!data.deserialise(blob, false) || damage != "version");
    // After the refusals, the rows are still those of cacheBlob(1001), not the written ones.
    QCOMPARE(rowTexts(&data), QStringList({"01/03/2024 10:00:00|1.5|x", "01/03/2024 10:01:00|2.5|"}));
    QCOMPARE(data.channelNames(), QStringList({"A", "B"}));
}

void tst_TevSql::largeCacheIsCheckedToo()
{
    TevSql written(connection, "large", "large", "hub_3");
    written.setColumns("", "", QDateTime(), QDateTime(), replyColumns("t", cloudtesting::valueColumns(10), {}));
    QList<QPair<QDateTime, QStringList>> rows;
    for (int r = 0; r < 60000; ++r)
        rows.append({at(0, 0).addSecs(60 * r), QStringList(QVector<QString>(10, QString::number(r * 1.25)).toList())});
    appendRows(&written, rows);
    QByteArray blob = written.serialise();
    // Blocks read on several threads.
    QVERIFY(cacheBlocks(blob).size() > 2);

    TevSql read(QStringLiteral("LARGE_HUB_3"));
    QVERIFY(read.deserialise(blob, true));
    QCOMPARE(read.rowCount(), 60000);
    QCOMPARE(rowTexts(&read), rowTexts(&written));
    // The lowest bit of the middle byte is flipped. The blob is refused whole, with no rows, no
    // channels and a cache size of 0.
    blob[blob.size() / 2] = char(blob.at(blob.size() / 2) ^ 0x01);
    TevSql damaged(QStringLiteral("LARGE_HUB_3"));
    QVERIFY(!damaged.deserialise(blob, true));
    QCOMPARE(damaged.rowCount(), 0);
    QVERIFY(damaged.channelNames().isEmpty());
    QCOMPARE(damaged.cacheSize(), quint32(0));
}

// Rows keep their clock times: those around both changes of the year,
// including the hour that comes twice, read back as they were written.
void tst_TevSql::cacheKeepsClockTimesOverDaylightSaving()
{
    // The clock times below need this time zone, so the run must set TZ itself.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    TevSql written(connection, "daylight", "daylight", "hub_3");
    written.setColumns("", "", QDateTime(), QDateTime(), replyColumns("t", {"v1"}, {"A"}));
    QList<QPair<QDateTime, QStringList>> rows;
    // Each start is followed by 12 half-hour steps. On 31 March, step 4 is 7200 s after midnight
    // CET, which reads 03:00 CEST because 02:00 to 03:00 is skipped. On 27 October, 02:00 and
    // 02:30 come twice.
    for (const QDateTime& start : {QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::LocalTime),
                                   QDateTime(QDate(2024, 10, 27), QTime(0, 0), Qt::LocalTime)}) {
        for (int step = 0; step < 12; ++step)
            rows.append({start.addSecs(qint64(step) * 1800), {QString::number(step)}});
    }
    appendRows(&written, rows);
    TevSql read(QStringLiteral("DAYLIGHT_HUB_3"));
    QVERIFY(read.deserialise(written.serialise(), true));
    QCOMPARE(rowTexts(&read), rowTexts(&written));
    QCOMPARE(rowTexts(&read).at(4), QStringLiteral("31/03/2024 03:00:00|4"));
}

// The first layout could keep a row in UTC, also at the second pass of the
// hour that comes twice, which a clock time cannot tell from the first: it
// is held by its clock time, and reads back the same once written again.
void tst_TevSql::firstLayoutRowsAreHeldByTheirClockTime()
{
    QByteArray body;
    QBuffer buffer(&body);
    QDataStream stream;
    // 01:30 UTC on 27 October is 02:30 CET, the second pass. 00:30 UTC below is 02:30 CEST, the
    // first pass.
    const QDateTime secondPass(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC);
    // The first layout holds one channel, an empty comment and instrument, one row, and a table
    // count of 0.
    blobStream(&buffer, &stream) << TevSql::OldCacheMagic << qint32(1001) << QStringList{"A"} << QString()
                                 << QString() << quint32(1) << secondPass << QStringList{"1"} << quint32(0);
    TevSql first(QStringLiteral("LAYOUT_HUB_1"));
    QVERIFY(first.deserialise(withChecksum(body), true));
    TevSql again(QStringLiteral("LAYOUT_HUB_1"));
    // The first load is written again in the present layout and read back.
    QVERIFY(again.deserialise(first.serialise(), true));
    QCOMPARE(first.rowCount(), 1);
    QCOMPARE(again.rowCount(), 1);
    // row() is read under the data mutex, as the other tests read it too.
    QMutexLocker firstLocker(first.dataMutex());
    QMutexLocker againLocker(again.dataMutex());
    const QDateTime firstPass(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC);
    // Held by its clock time 02:30, the row lands on the first pass, and writing it again keeps it
    // there.
    QCOMPARE(first.row(0).msecs(), firstPass.toMSecsSinceEpoch());
    QCOMPARE(again.row(0).msecs(), first.row(0).msecs());
}

void tst_TevSql::offlineImportLoadsTheCache()
{
    {
        // The writer lives in an inner scope, so it is gone before the cache file is read.
        TevSql written(QStringLiteral("OFFLINE_HUB_4"));
        QVERIFY(written.deserialise(cacheBlob(1001), true));
        // A data set built from its cache name and filled by deserialise can still write its cache
        // file.
        written.writeCache();
        QVERIFY(QFile::exists(written.cachePath()));
    }
    TevSql cached(QStringLiteral("OFFLINE_HUB_4"));
    // With no connection, startMetaImport gives false. Even so, the channel names come from the
    // cache, while the rows wait for the import.
    QVERIFY(!cached.startMetaImport(nullptr, nullptr));
    QCOMPARE(cached.channelNames(), QStringList({"A", "B"}));
    QCOMPARE(cached.rowCount(), 0);
    QString message;
    QVERIFY(importRows(&cached, &message));
    // Rows from the cache arrive through the same started thread as an online import.
    QCOMPARE(message, QStringLiteral("Thread started"));
    QCOMPARE(cached.rowCount(), 2);
    QCOMPARE(cached.tables().size(), 1);

    // deleteCache removes the file and the data set's cache state.
    cached.deleteCache();
    QVERIFY(!QFile::exists(cached.cachePath()));
    QVERIFY(!cached.hasCache());
}

// A cache of the first layout is read, then written again in the present
// one, which reads the same.
void tst_TevSql::oldLayoutIsReadAndWrittenAgain()
{
    // The path comes from a throwaway data set of the same name, so the first-layout blob is where
    // the import looks.
    const QString path = TevSql(QStringLiteral("OLDLAYOUT_HUB_4")).cachePath();
    QVERIFY(testsupport::writeFile(path, cacheBlob(1001)));
    TevSql cached(QStringLiteral("OLDLAYOUT_HUB_4"));
    QVERIFY(importRows(&cached));
    const QStringList expected{"01/03/2024 10:00:00|1.5|x", "01/03/2024 10:01:00|2.5|"};
    QCOMPARE(rowTexts(&cached), expected);
    const QByteArray rewritten = testsupport::readFile(path);
    // After the import the file starts with the present magic, so it was written again in the new
    // layout.
    QCOMPARE(qFromBigEndian<quint32>(rewritten.constData()), TevSql::CacheMagic);

    TevSql again(QStringLiteral("OLDLAYOUT_HUB_4"));
    QVERIFY(importRows(&again));
    QCOMPARE(rowTexts(&again), expected);
    QCOMPARE(again.tables().size(), 1);
    // The table's last date is 10:01, the time of the last row.
    QCOMPARE(again.tables().first()->lastDate, at(10, 1));
    again.deleteCache();
}

void tst_TevSql::cacheNameFromReplyStaysInItsFolder()
{
    const QString dataView = dataSubFolder(QStringLiteral("DataView"));
    // A name with "../" gets no cache path, so writeCache writes nothing. The file is checked at
    // both places it could have landed.
    TevSql escaping(connection, QStringLiteral("../../escape"), QStringLiteral("s"), QStringLiteral("hub_1"));
    QVERIFY(escaping.cachePath().isEmpty());
    escaping.writeCache();
    QVERIFY(!QFile::exists(dataView + QStringLiteral("../../ESCAPE_HUB_1.cache")));
    QVERIFY(!QFile::exists(dataView + QStringLiteral("ESCAPE_HUB_1.cache")));
    TevSql plain(connection, QStringLiteral("plain"), QStringLiteral("s"), QStringLiteral("hub_1"));
    // A plain name gives the upper-cased name, "_", the upper-cased schema and ".cache" in the
    // DataView folder.
    QCOMPARE(plain.cachePath(), dataView + QStringLiteral("PLAIN_HUB_1.cache"));
}

void tst_TevSql::cacheIsTheUsersOnly()
{
    // A umask that lets every user read what is made.
    const mode_t previous = umask(022);
    TevSql written(QStringLiteral("PRIVATE_HUB_6"));
    QVERIFY(written.deserialise(cacheBlob(1001), true));
    written.writeCache();
    // The umask is restored before the checks, so a failure leaves the process as it was.
    umask(previous);
    QVERIFY(QFile::exists(written.cachePath()));
    // 0x0077 masks Qt's group and other permission bits. None is set, although the umask allowed
    // reading for both.
    QCOMPARE(QFileInfo(written.cachePath()).permissions() & 0x0077, QFileDevice::Permissions());
    written.deleteCache();
}

void tst_TevSql::namesAreCheckedToTheirVeryEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    // Each row but the first and the last puts a line break at another place in the name: at the
    // end, inside or at the start. A check that stops short of the name's last character lets one
    // of them through.
    QTest::newRow("plain") << "hub_25" << true;
    QTest::newRow("trailing line feed") << "hub_25\n" << false;
    QTest::newRow("line feed inside") << "hub\n25" << false;
    QTest::newRow("trailing carriage return") << "hub_25\r" << false;
    QTest::newRow("leading line feed") << "\nhub_25" << false;
    // The empty name is refused too.
    QTest::newRow("empty") << "" << false;
}

void tst_TevSql::namesAreCheckedToTheirVeryEnd()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(TevSqlNames::isSafe(name), safe);
}

void tst_TevSql::serialFromSavedView_data()
{
    QTest::addColumn<QString>("cacheName");
    QTest::addColumn<QString>("serial");
    // A name of eight characters taken from the cache name stays the serial number.
    QTest::newRow("eight characters stay") << "SFM1F001_HUB_5" << "SFM1F001";
    // A name of nine characters, or none at all, gives way to the base name from the saved view.
    QTest::newRow("nine are replaced") << "SFM1F0012_HUB_5" << "SAVED001";
    QTest::newRow("none is replaced") << "HUB_5_t" << "SAVED001";
}

void tst_TevSql::serialFromSavedView()
{
    QFETCH(QString, cacheName);
    QFETCH(QString, serial);
    TevSql data(cacheName);
    // The settings get a null manager with its pointer type, as NoStore does in the models test.
    data.setViewSettings(new TevSingleViewSettings(cacheName, static_cast<TevSettingsManager*>(nullptr), &data));
    data.meta()->baseName = QStringLiteral("SAVED001");
    // The return value is not used; the serial number is settled during the meta import.
    data.startMetaImport(nullptr, nullptr);
    QCOMPARE(data.getSerialNumber(), serial);
}

void tst_TevSql::connectionOpensOrSaysWhy()
{
    // A wrong password makes the open fail, with a reason in error and the connection left closed.
    TevSqlConn wrong(server.host(), server.readerUser(), QStringLiteral("not the password"), server.port(), "1", "2", 3);
    QString error;
    QVERIFY(!wrong.CreateDefaultConnection(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!wrong.isOpen());
    // The shared connection opens again.
    QVERIFY(connection->CreateDefaultConnection(&error));
    QVERIFY(connection->isOpen());
    // differsFrom is false only for the same host, user, password and port. A change to any one of
    // them makes it true.
    QVERIFY(!connection->differsFrom(server.host(), server.readerUser(), server.readerPassword(), server.port()));
    QVERIFY(connection->differsFrom(server.host(), server.readerUser(), server.readerPassword(), server.port() + 1));
    QVERIFY(connection->differsFrom("127.0.0.2", server.readerUser(), server.readerPassword(), server.port()));
    QVERIFY(connection->differsFrom(server.host(), "other", server.readerPassword(), server.port()));
    QVERIFY(connection->differsFrom(server.host(), server.readerUser(), "other", server.port()));
}

TevSqlAccount tst_TevSql::readerAccount() const
{
    TevSqlAccount account;
    account.host = server.host();
    account.port = server.port();
    account.user = server.readerUser();
    account.password = server.readerPassword();
    return account;
}

// The cipher of the session, as the server sees it.
static QString sslCipher(TevSqlSession& session)
{
    QString error;
    // SHOW SESSION STATUS answers with the variable's name and its value. Column 1 is the cipher,
    // which is empty for an unencrypted session.
    const std::unique_ptr<TevSqlRows> rows = session.select("SHOW SESSION STATUS LIKE 'Ssl_cipher'", {}, &error);
    // "no answer" keeps a failed query apart from the empty cipher of an unencrypted session.
    if (!rows || !rows->next())
        return "no answer";
    return QString::fromLatin1(rows->text(1), rows->length(1));
}

void tst_TevSql::sessionIsEncrypted()
{
    TevSqlSession session(readerAccount());
    QString error;
    QVERIFY2(session.open(&error), qPrintable(error));
    const QString cipher = sslCipher(session);
    // The session opened and the server reports a cipher, so it is encrypted.
    QVERIFY2(!cipher.isEmpty() && cipher != "no answer", qPrintable(cipher));
}

void tst_TevSql::untrustedCertificateIsRefused_data()
{
    QTest::addColumn<bool>("otherAuthority");
    QTest::newRow("the authority of another server") << true;
    QTest::newRow("the system's authorities only") << false;
}

// A machine in the middle with a certificate of its own is not talked to.
void tst_TevSql::untrustedCertificateIsRefused()
{
    QFETCH(bool, otherAuthority);
    // The certificates of another authority, which the test server does not use.
    TestCertificates other;
    QString error;
    QVERIFY2(other.create(testsupport::testHome() + "/other-ca", &error), qPrintable(error));
    // An empty setting leaves only the system's authorities.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, otherAuthority ? other.caPath : QString());
    TevSqlSession session(readerAccount());
    const bool opened = session.open(&error);
    // The setting is restored before the checks, so later tests still trust the server if a check
    // fails.
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, server.caPath());
    QVERIFY(!opened);
    QVERIFY(!error.isEmpty());
    QVERIFY(!session.isOpen());
}

void tst_TevSql::tlsIsTurnedOffOnlyForThisMachine()
{
    setGeneralSetting(TevSqlAccount::TlsSetting, "off");
    TevSqlTls tls;
    QString error;
    // With TLS turned off, a remote name still gets encryption and the configured authority file.
    QVERIFY(TevSqlTls::forHost("db.example.org", &tls, &error));
    QVERIFY(tls.encrypted);
    QCOMPARE(tls.caFile, server.caPath());
    // The test server's host counts as this machine, so only here is TLS dropped, along with the
    // authority file.
    QVERIFY(TevSqlTls::forHost(server.host(), &tls, &error));
    QVERIFY(!tls.encrypted);
    QVERIFY(tls.caFile.isEmpty());
    TevSqlSession session(readerAccount());
    const bool opened = session.open(&error);
    // "not opened" keeps a failed open from passing the empty-cipher check below.
    const QString cipher = opened ? sslCipher(session) : QString("not opened");
    // The setting is reset before the checks for the same reason as in
    // untrustedCertificateIsRefused.
    setGeneralSetting(TevSqlAccount::TlsSetting, QString());
    QVERIFY2(opened, qPrintable(error));
    // An empty cipher means the session runs without TLS.
    QCOMPARE(cipher, QString());
}

// Turns TLS off in the settings until the guard goes.
static auto turnTlsOff()
{
    // The guard must be kept in a named variable. A discarded one would reset the setting at the
    // end of the statement.
    setGeneralSetting(TevSqlAccount::TlsSetting, "off");
    return qScopeGuard([] { setGeneralSetting(TevSqlAccount::TlsSetting, QString()); });
}

void tst_TevSql::onlyThisMachineIsThisMachine_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("thisMachine");
    // Only these three exact spellings count as this machine. Every other row is a name or address
    // that the resolver or the address parser could place elsewhere.
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("the loopback address") << "127.0.0.1" << true;
    QTest::newRow("the loopback address of IPv6") << "::1" << true;
    QTest::newRow("localhost in capitals, a name for the resolver") << "LOCALHOST" << false;
    QTest::newRow("localhost with a final dot") << "localhost." << false;
    QTest::newRow("a name that starts like the loopback address") << "127.0.0.1.example.org" << false;
    QTest::newRow("a short form of the loopback address") << "127.1" << false;
    QTest::newRow("another machine") << "db.example.org" << false;
}

// TLS may be turned off for a server on this machine only; whether the
// server is one is never left to a name the resolver may place elsewhere.
void tst_TevSql::onlyThisMachineIsThisMachine()
{
    QFETCH(QString, host);
    QFETCH(bool, thisMachine);
    const auto restore = turnTlsOff();
    // Each host not taken as this machine draws the warning. The test library fails a row in which
    // an ignored message never comes.
    if (!thisMachine)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is taken for a database on this machine only"));
    TevSqlTls tls;
    QString error;
    // forHost succeeds for every host; only the encryption differs.
    QVERIFY(TevSqlTls::forHost(host, &tls, &error));
    QCOMPARE(tls.encrypted, !thisMachine);
}

TevSqlAccount tst_TevSql::standInAccount(const cloudtesting::FakeDatabase& standIn)
{
    TevSqlAccount account;
    account.host = QStringLiteral("127.0.0.1");
    account.port = standIn.port();
    account.user = QStringLiteral("tevreader");
    account.password = QStringLiteral("the password 4711 of the account");
    return account;
}

// Runs the work on a thread of its own while this one serves the stand-in;
// false when it did not end in time.
static bool whileServing(const std::function<void()>& work, int milliseconds = 30000)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool ended = QTest::qWaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, milliseconds);
    // The worker is joined before returning, so the work's captured locals outlive every use of
    // them.
    worker.join();
    return ended;
}

void tst_TevSql::signingInNeverSendsThePassword_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("switched");
    // Every row offers the client a way of signing in that would carry the password, either in the
    // greeting or after the first answer.
    QTest::newRow("the clear password in the greeting") << QByteArray("mysql_clear_password") << QByteArray();
    QTest::newRow("the clear password asked for after the answer")
        << QByteArray("mysql_native_password") << QByteArray("mysql_clear_password");
    QTest::newRow("a dialog asked for after the answer") << QByteArray("mysql_native_password") << QByteArray("dialog");
}

// Without TLS, a program of this machine that took the database's port
// first may ask for any way of signing in: the client speaks only those
// that never send the password.
void tst_TevSql::signingInNeverSendsThePassword()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, switched);
    const auto restore = turnTlsOff();
    cloudtesting::FakeDatabase standIn;
    standIn.greetingPlugin = greeting;
    standIn.switchPlugin = switched;
    QVERIFY(standIn.start());
    const TevSqlAccount account = standInAccount(standIn);
    bool opened = true;
    QVERIFY(whileServing([&] {
        TevSqlSession session(account);
        QString error;
        opened = session.open(&error);
    }));
    // The test waits until the client has left, so received holds all it sent.
    QTRY_VERIFY(standIn.clientsLeft());
    QVERIFY(!opened);
    QVERIFY(!standIn.received().contains(account.password.toUtf8()));
}

// A server may answer a statement with a request for a file of the client:
// the client sends none.
void tst_TevSql::theServerGetsNoFileOfThisMachine()
{
    const QString secretPath = testsupport::testHome() + "/secret.txt";
    const QByteArray secret = "the secret lines of this machine";
    QVERIFY(testsupport::writeFile(secretPath, secret));
    const auto restore = turnTlsOff();
    cloudtesting::FakeDatabase standIn;
    standIn.requestedFile = QFile::encodeName(secretPath);
    QVERIFY(standIn.start());
    bool opened = false;
    QVERIFY(whileServing([&] {
        TevSqlSession session(standInAccount(standIn));
        QString error;
        opened = session.open(&error);
        if (opened)
            session.select("SELECT 1", {}, &error);
    }));
    QTRY_VERIFY(standIn.clientsLeft());
    QVERIFY(opened);
    QVERIFY(standIn.received().contains("SELECT 1"));
    QVERIFY(!standIn.received().contains(secret));
}

// Stopped while the server has taken the connection and says nothing: the
// attempt ends at once, not when the server or a time-out lets it.
void tst_TevSql::leavingWhileConnectingEndsAtOnce()
{
    cloudtesting::FakeDatabase silent;
    silent.silent = true;
    QVERIFY(silent.start());
    TevSqlAccount account = readerAccount();
    account.port = silent.port();
    TevSqlSession session(account);
    QString error;
    bool opened = true;
    // The open blocks, so it runs on its own thread while this one leaves the session.
    std::thread opening([&] { opened = session.open(&error); });
    QTRY_COMPARE(silent.connections(), 1);
    QElapsedTimer clock;
    clock.start();
    session.abort();
    opening.join();
    // testsupport::timeScale widens the bound on slow machines.
    QVERIFY2(clock.elapsed() < 3000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!opened);
    QCOMPARE(error, QStringLiteral("The cloud database connection was left"));
    QTRY_VERIFY(silent.clientsLeft());
}

void tst_TevSql::aSilentServerEndsTheConnectWithinItsLimit()
{
    cloudtesting::FakeDatabase silent;
    silent.silent = true;
    QVERIFY(silent.start());
    TevSqlAccount account = readerAccount();
    account.port = silent.port();
    // A limit of 300 ms, which the error message prints as 0.3 s.
    account.connectLimitMs = 300;
    QString error;
    bool opened = true;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(whileServing([&] {
        TevSqlSession session(account);
        opened = session.open(&error);
    }));
    QVERIFY2(clock.elapsed() < 5000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!opened);
    QVERIFY2(error.startsWith("The cloud database at 127.0.0.1 did not answer within 0.3 s"), qPrintable(error));
}

// Closing the viewer or logging out while an import is still connecting to
// a server that does not answer: the window does not wait for it.
void tst_TevSql::anImportStoppedWhileConnectingEndsAtOnce()
{
    cloudtesting::FakeDatabase silent;
    silent.silent = true;
    QVERIFY(silent.start());
    TevSqlConn toSilent(server.host(), server.readerUser(), server.readerPassword(), silent.port(), "42", "7", 1);
    auto* data = new TevSql(&toSilent, "silent", "silent", "hub_29");
    data->setColumns("", "", QDateTime(), QDateTime(), replyColumns("silent", {"v1"}, {"Temp"}));
    QString message;
    // startImport returns at once while the import goes on in the background.
    QVERIFY(data->startImport(&message, QDateTime(), QDateTime(), nullptr));
    QTRY_COMPARE(silent.connections(), 1);
    QElapsedTimer clock;
    clock.start();
    // Deleting the data set while its import still waits for the greeting has to end the import.
    delete data;
    QVERIFY2(clock.elapsed() < 3000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(silent.clientsLeft());
}

// The session is left again and again from another thread while the read
// it cut short fails and the library cleans the connection up: leaving
// never reaches into what the library frees.
void tst_TevSql::leavingAgainWhileTheCutReadCleansUp()
{
    // Forty rounds give the abort many chances to meet the cleanup of the cut read.
    for (int round = 0; round < 40; ++round) {
        TevSqlSession session(readerAccount());
        std::atomic<bool> querying{false};
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            QString error;
            if (session.open(&error)) {
                // A query of a billion rows is still streaming when the aborts come.
                std::unique_ptr<TevSqlRows> rows = session.select("SELECT seq FROM seq_1_to_1000000000", {}, &error);
                querying = true;
                while (rows && rows->next()) {
                }
                rows.reset();
                session.close();
            }
            ended = true;
        });
        // The reader must reach the query. Ending before it means the open or the select failed.
        QVERIFY(QTest::qWaitFor([&] { return querying || ended; }, 30000));
        QVERIFY(querying);
        // abort is called over and over until the reader has ended, so some calls land while the
        // library frees the connection.
        while (!ended)
            session.abort();
        reader.join();
    }
}

void tst_TevSql::serverNameIsChecked_data()
{
    QTest::addColumn<QString>("subjectAltName");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("another name") << "DNS:db.elsewhere.example" << false;
    QTest::newRow("another address") << "IP:127.0.0.2" << false;
    // An address among other names is enough when it is the one the client used.
    QTest::newRow("the server's address among others") << "DNS:db.elsewhere.example,IP:127.0.0.1" << true;
}

bool tst_TevSql::presentCertificate(const QString& name, const QString& subjectAltName, QString* error)
{
    // The new certificate is signed by the authority the server started with, which the client
    // trusts.
    TestCertificates authority = server.startCertificates();
    QString certificate;
    QString key;
    return authority.addServer(name, subjectAltName, &certificate, &key, error)
        && server.presentCertificate(certificate, key, error);
}

void tst_TevSql::presentStartCertificate()
{
    // Presents the certificate and key the server started with again.
    QVERIFY(server.presentCertificate(server.startCertificates().certificatePath, server.startCertificates().keyPath));
}

// A certificate of a trusted authority made out for another server is
// refused on the very connection the rows would come through, with a
// message that says why; the login says the same.
void tst_TevSql::serverNameIsChecked()
{
    QFETCH(QString, subjectAltName);
    QFETCH(bool, accepted);
    QString error;
    // The name is unique per row: "named10", "named20" and "named21".
    const QString name = QStringLiteral("named%1").arg(QTest::currentDataTag() == QByteArray("another name") ? 1 : 2)
        + QString::number(accepted);
    QVERIFY2(presentCertificate(name, subjectAltName, &error), qPrintable(error));
    // The guard comes right after presenting, so later tests get the start certificate back even
    // if a check returns early.
    const auto restore = qScopeGuard([this] { presentStartCertificate(); });
    // A run that failed before may have left it.
    QVERIFY(server.execute({"DROP TABLE IF EXISTS `HUB_26`.`named`"}));
    QVERIFY(server.createHubTable("HUB_26", "named", {"v1"}));
    QVERIFY(server.insertRows("HUB_26", "named", {"v1"}, cloudtesting::minuteRows(at(14, 0), 2, 1)));

    TevSqlSession session(readerAccount());
    QCOMPARE(session.open(&error), accepted);
    // The login is checked the same way as the session.
    TevSqlConn login(server.host(), server.readerUser(), server.readerPassword(), server.port(), "1", "2", 3);
    QString loginError;
    QCOMPARE(login.CreateDefaultConnection(&loginError), accepted);
    TevSql* data = onlineDataSet("named", "hub_26", replyColumns("named", {"v1"}, {"Temp"}));
    QVERIFY(importRows(data));
    // A refused certificate leaves the import with no rows and no cache file.
    QCOMPARE(data->rowCount(), accepted ? 2 : 0);
    QCOMPARE(QFile::exists(data->cachePath()), accepted);
    // The cache is deleted so later tests do not read this one.
    data->deleteCache();
    if (accepted) {
        QVERIFY(!sslCipher(session).isEmpty());
        return;
    }
    const QString said = QStringLiteral("its certificate is not made out for the name 127.0.0.1");
    QVERIFY2(error.contains(said), qPrintable(error));
    QVERIFY2(loginError.contains(said), qPrintable(loginError));
}

void tst_TevSql::theCertificateIsCheckedAgainstTheNameGiven_data()
{
    QTest::addColumn<QString>("certificateName");
    QTest::addColumn<QString>("subjectAltName");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("made out for the name") << "given1" << "DNS:db.test" << true;
    QTest::newRow("made out for another name") << "given2" << "DNS:db.elsewhere.example" << false;
    // A certificate for the address that db.test leads to is refused, because the client names the
    // server db.test.
    QTest::newRow("made out for the address the name has") << "given3" << "IP:127.0.0.1" << false;
}

// The server is reached by a name (that the test's name server gives the
// address of the test's database): its certificate must be made out for
// that name, not for the address the name led to.
void tst_TevSql::theCertificateIsCheckedAgainstTheNameGiven()
{
    QFETCH(QString, certificateName);
    QFETCH(QString, subjectAltName);
    QFETCH(bool, accepted);
    QString error;
    QVERIFY2(presentCertificate(certificateName, subjectAltName, &error), qPrintable(error));
    const auto restore = qScopeGuard([this] { presentStartCertificate(); });
    // The test's resolver answers db.test with the address of the test server.
    fakeresolver::answer("db.test", "127.0.0.1");
    TevSqlAccount account = readerAccount();
    account.host = QStringLiteral("db.test");
    TevSqlSession session(account);
    QCOMPARE(session.open(&error), accepted);
    // serverNameRefused tells this refusal apart from other failures of the open.
    QCOMPARE(session.serverNameRefused(), !accepted);
    if (accepted)
        QVERIFY(!sslCipher(session).isEmpty());
    else
        QVERIFY2(error.contains("its certificate is not made out for the name db.test"), qPrintable(error));
}

void tst_TevSql::aNameThatDoesNotResolveForNowKeepsToTheLimit_data()
{
    QTest::addColumn<bool>("left");
    QTest::newRow("left while the name is looked up") << true;
    QTest::newRow("the connect limit") << false;
}

// A computer in the field without a network: the name server answers "try
// again later", and the lookup tries again for half a minute. Leaving the
// session ends the open at once all the same, and the connect limit
// bounds it, the lookup included.
void tst_TevSql::aNameThatDoesNotResolveForNowKeepsToTheLimit()
{
    QFETCH(bool, left);
    // Each row has a name of its own, so its lookups are counted apart from the other row's.
    const QByteArray name = QByteArray(left ? "left" : "limit") + ".offline.test";
    // The resolver answers "try again later" for this name until release.
    fakeresolver::holdFailing(name);
    TevSqlAccount account = readerAccount();
    account.host = QString::fromLatin1(name);
    // With 60 s, only the abort can end the open within the bound. The other row relies on the 1 s
    // limit.
    account.connectLimitMs = left ? 60000 : 1000;
    TevSqlSession session(account);
    QString error;
    bool opened = true;
    std::atomic<bool> ended{false};
    QElapsedTimer clock;
    clock.start();
    std::thread opening([&] {
        opened = session.open(&error);
        ended = true;
    });
    // Also when a check below fails: the lookup goes, the connect ends.
    auto endOpening = qScopeGuard([&] {
        fakeresolver::release();
        opening.join();
    });
    // The test waits until the lookup has started, so the abort or the limit meets it.
    QTRY_VERIFY_WITH_TIMEOUT(fakeresolver::lookups(name) > 0, 5000 * testsupport::timeScale());
    if (left) {
        // In the left row, the bound is measured from the abort.
        clock.restart();
        session.abort();
    }
    // For the left row the bound is 1000 ms after the abort. For the limit row it is 1000 + 1000 =
    // 2000 ms from the start. Both are scaled by timeScale.
    const int bound = (left ? 1000 : account.connectLimitMs + 1000) * testsupport::timeScale();
    const bool inTime = QTest::qWaitFor([&] { return ended.load(); }, bound);
    const qint64 elapsed = clock.elapsed();
    // The guard is dismissed because the release and join follow right below, before the checks.
    endOpening.dismiss();
    fakeresolver::release();
    opening.join();
    QVERIFY2(inTime, qPrintable(QStringLiteral("ended after %1 ms").arg(elapsed)));
    QVERIFY(!opened);
    if (left)
        QCOMPARE(error, QStringLiteral("The cloud database connection was left"));
    else
        QCOMPARE(error, QStringLiteral("The cloud database at limit.offline.test did not answer within 1 s (its "
                                       "name was not resolved in that time)"));
}

// Closing the viewer or logging out while an import still looks the
// server's name up: the window does not wait for the lookup.
void tst_TevSql::anImportWhoseServerNameHangsIsStoppedAtOnce()
{
    const QByteArray name = "import.offline.test";
    fakeresolver::holdFailing(name);
    // The resolver is released when the test ends, whatever happened.
    const auto release = qScopeGuard([] { fakeresolver::release(); });
    TevSqlConn offline(QString::fromLatin1(name), server.readerUser(), server.readerPassword(), server.port(), "42",
                       "7", 1);
    auto* data = new TevSql(&offline, "offline", "offline", "hub_29");
    data->setColumns("", "", QDateTime(), QDateTime(), replyColumns("offline", {"v1"}, {"Temp"}));
    QString message;
    QVERIFY(data->startImport(&message, QDateTime(), QDateTime(), nullptr));
    // The test waits until the import's thread is looking the name up.
    QTRY_VERIFY_WITH_TIMEOUT(fakeresolver::lookups(name) > 0, 5000 * testsupport::timeScale());
    QElapsedTimer clock;
    clock.start();
    delete data;
    // The delete must not wait for the held lookup.
    QVERIFY2(clock.elapsed() < 1000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
}

void tst_TevSql::importedThreeTimesStoresEachRowOnce()
{
    // The rows come a minute apart. Values are 100 times the row number plus the column, as the
    // expected texts show: row 0 is "1|2" and row 7 is "701|702".
    const QStringList columns = cloudtesting::valueColumns(2);
    QVERIFY(server.createHubTable("HUB_21", "three", columns));
    QVERIFY(server.insertRows("HUB_21", "three", columns, cloudtesting::minuteRows(at(10, 0), 5, 2)));
    TevSql* data = onlineDataSet("three", "hub_21", replyColumns("three", columns, {"Temp", "Flow"}));
    bool cached = false;
    QVERIFY(importAndCache(data, &cached));
    // New rows came, so the import wrote the cache.
    QVERIFY(cached);
    QCOMPARE(data->rowCount(), 5);
    QCOMPARE(rowTexts(data).first(), QStringLiteral("01/03/2024 10:00:00|1|2"));
    QCOMPARE(data->getFirstDate(), at(10, 0));
    QCOMPARE(data->getLastDate(), at(10, 4));
    QCOMPARE(data->sizeAtLastImport(), 5);
    QVERIFY(QFile::exists(data->cachePath()));

    // Three more rows start at row 5, at 10:05 to 10:07.
    QVERIFY(server.insertRows("HUB_21", "three", columns, cloudtesting::minuteRows(at(10, 0), 3, 2, 5)));
    QVERIFY(importAndCache(data, &cached));
    QVERIFY(cached);
    QCOMPARE(data->rowCount(), 8);
    QCOMPARE(rowTexts(data).last(), QStringLiteral("01/03/2024 10:07:00|701|702"));
    QCOMPARE(data->getLastDate(), at(10, 7));

    // The third import finds nothing new, so it writes no cache.
    QVERIFY(importAndCache(data, &cached));
    QVERIFY(!cached);
    QCOMPARE(data->rowCount(), 8);
    QCOMPARE(data->sizeAtLastImport(), 8);
    const QStringList texts = rowTexts(data);
    // Eight distinct texts mean no row was stored twice.
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), 8);
}

// Values are the texts the server writes for them: numbers of every kind,
// texts in any script, empty texts and NULL; times with a fraction of a
// second keep it, and a row without a time adds nothing.
void tst_TevSql::valuesAreTheServersTexts()
{
    // The table holds a time with milliseconds, a row with a NULL time, NULL values, an empty
    // text, the largest INT, and texts outside Latin.
    QVERIFY(server.execute(
        {"CREATE DATABASE IF NOT EXISTS `HUB_28`",
         "CREATE TABLE `HUB_28`.`kinds` (`id` INT AUTO_INCREMENT PRIMARY KEY, `DateAndTime` DATETIME(3) NULL, "
         "`d` DOUBLE NULL, `n` DECIMAL(6,2) NULL, `i` INT NULL, `t` VARCHAR(20) CHARACTER SET utf8mb4 NULL)",
         "INSERT INTO `HUB_28`.`kinds` (`DateAndTime`, `d`, `n`, `i`, `t`) VALUES "
         "('2024-03-01 10:00:00.250', 12.5, 1.50, -3, 'Temp \u00b0C'), "
         "('2024-03-01 10:01:00', 0.0000001, NULL, 0, ''), "
         "(NULL, 1, 1, 1, 'no time'), "
         "('2024-03-01 10:02:00', NULL, -0.25, 2147483647, '\u6e29\u5ea6')"}));
    QList<VoraTableColumn> reply = replyColumns("kinds", {"d", "n", "i", "t"}, {"D", "N", "I", "T"});
    TevSql* data = onlineDataSet("kinds", "hub_28", reply);
    QSignalSpy stages(data, QOverload<QString, int, int>::of(&TevData::stage));
    QVERIFY(importRows(data));
    // The row without a time is missing. NULL and '' both show as empty values.
    QCOMPARE(rowTexts(data), QStringList({QString::fromUtf8("01/03/2024 10:00:00|12.5|1.50|-3|Temp \u00b0C"),
                                          "01/03/2024 10:01:00|0.0000001||0|",
                                          QString::fromUtf8("01/03/2024 10:02:00||-0.25|2147483647|\u6e29\u5ea6")}));
    QMutexLocker locker(data->dataMutex());
    // The 250 ms of the first time are kept.
    QCOMPARE(data->row(0).getDateTime().time().msec(), 250);
    // The progress runs up to the rows the row query reported.
    bool importing = false;
    for (const QList<QVariant>& stage : qAsConst(stages))
        importing = importing || (stage.at(0).toString().startsWith("Importing ") && stage.at(2).toInt() == 4);
    QVERIFY(importing);
}

// Closing the viewer or logging out while the server is still sending rows
// ends the import at once: nothing waits for the server, and no cache of
// part of the rows is written.
void tst_TevSql::leavingDuringAnImportEndsItAtOnce()
{
    const QStringList columns = cloudtesting::valueColumns(1);
    QVERIFY(server.createHubTable("HUB_27", "base", columns));
    QVERIFY(server.insertRows("HUB_27", "base", columns, cloudtesting::minuteRows(at(8, 0), 50, 1)));
    // The server stops for a long while at one row of the row query.
    QVERIFY(server.execute({"CREATE VIEW `HUB_27`.`slow` AS SELECT `id`, `DateAndTime`, "
                            "IF(`id` = 25, SLEEP(120), `v1`) AS `v1` FROM `HUB_27`.`base`"}));
    auto* data = new TevSql(connection, "slow", "slow", "hub_27");
    data->setColumns("", "", QDateTime(), QDateTime(), replyColumns("slow", columns, {"Temp"}));
    const QString cache = data->cachePath();
    QString message;
    QVERIFY(data->startImport(&message, QDateTime(), QDateTime(), nullptr));
    // The test waits until the server shows the reader sleeping, that is, until the row query has
    // reached row 25.
    QTRY_VERIFY_WITH_TIMEOUT(server.count("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `USER` = "
                                          "'tevreader' AND `STATE` = 'User sleep'")
                                 == 1,
                             30000);
    QElapsedTimer clock;
    clock.start();
    delete data;
    // The bound lies far below the 120 s sleep.
    QVERIFY2(clock.elapsed() < 30000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
    // No cache of the rows read so far was written.
    QVERIFY(!QFile::exists(cache));
    QVERIFY(server.execute({"DROP VIEW `HUB_27`.`slow`"}));
}

void tst_TevSql::nextStartFetchesOnlyNewRows()
{
    const QStringList columns = cloudtesting::valueColumns(1);
    QVERIFY(server.createHubTable("HUB_22", "again", columns));
    QVERIFY(server.insertRows("HUB_22", "again", columns, cloudtesting::minuteRows(at(11, 0), 4, 1)));
    const QList<VoraTableColumn> reply = replyColumns("again", columns, {"Temp"});
    {
        // The first data set goes at the end of this scope, after writing its cache of rows 11:00
        // to 11:03.
        std::unique_ptr<TevSql> first(onlineDataSet("again", "hub_22", reply));
        QVERIFY(importRows(first.get()));
        QCOMPARE(first->rowCount(), 4);
    }
    // Two more rows start at row 4, at 11:04 and 11:05.
    QVERIFY(server.insertRows("HUB_22", "again", columns, cloudtesting::minuteRows(at(11, 0), 2, 1, 4)));
    // The next start: the data set comes from its cache, then the login binds it.
    TevSql data(QStringLiteral("AGAIN_HUB_22"));
    // The login binds the connection after the data set was made from its cache name.
    data.setConnection(connection);
    data.setColumns("Orchard", "", QDateTime(), QDateTime(), reply);
    bool cached = false;
    QVERIFY(importAndCache(&data, &cached));
    QVERIFY(cached);
    QCOMPARE(rowTexts(&data),
             QStringList({"01/03/2024 11:00:00|1", "01/03/2024 11:01:00|101", "01/03/2024 11:02:00|201",
                          "01/03/2024 11:03:00|301", "01/03/2024 11:04:00|401", "01/03/2024 11:05:00|501"}));
    // Only the two new rows came from the server; the other four came from the cache.
    QCOMPARE(data.sizeAtLastImport(), 2);
}

void tst_TevSql::tablesMergedInTimeOrder()
{
    QVERIFY(server.createHubTable("HUB_23", "ta", {"a"}));
    QVERIFY(server.createHubTable("HUB_23", "tb", {"b"}));
    // ta has rows at 09:00, 09:02 and 09:04.
    QVERIFY(server.insertRows("HUB_23", "ta", {"a"}, {{at(9, 0), {"10"}}, {at(9, 2), {"12"}}, {at(9, 4), {"14"}}}));
    // Inserted out of order: the rows come by time all the same.
    QVERIFY(server.insertRows("HUB_23", "tb", {"b"}, {{at(9, 3), {"23"}}, {at(9, 1), {"21"}}, {at(9, 2), {"22"}}}));
    QList<VoraTableColumn> reply = replyColumns("ta", {"a"}, {"A"});
    reply.append(VoraTableColumn("tb", "b", "B"));
    TevSql* data = onlineDataSet("merged", "hub_23", reply);
    QVERIFY(importRows(data));
    // At 09:02 both tables have a row. They stay two rows, ta's first, each with the other table's
    // value empty.
    const QStringList expected{"01/03/2024 09:00:00|10|", "01/03/2024 09:01:00||21", "01/03/2024 09:02:00|12|",
                               "01/03/2024 09:02:00||22", "01/03/2024 09:03:00||23", "01/03/2024 09:04:00|14|"};
    QCOMPARE(rowTexts(data), expected);

    TevSql reread(QStringLiteral("MERGED_HUB_23"));
    // The cache written by the import gives the same merged order.
    reread.loadCache(true);
    QCOMPARE(rowTexts(&reread), expected);
}

void tst_TevSql::failedRowQueryIsMadeUpNextTime()
{
    const QStringList columns = cloudtesting::valueColumns(1);
    QVERIFY(server.createHubTable("HUB_24", "gap", columns));
    QVERIFY(server.insertRows("HUB_24", "gap", columns, cloudtesting::minuteRows(at(12, 0), 3, 1)));
    // The limited user may read the plovadrine schema and the gap table.
    QVERIFY(server.execute({"CREATE USER 'limited'@'127.0.0.1' IDENTIFIED BY 'limited'",
                            "GRANT SELECT ON `plovadrine`.* TO 'limited'@'127.0.0.1'",
                            "GRANT SELECT ON `HUB_24`.`gap` TO 'limited'@'127.0.0.1'"}));
    TevSqlConn limited(server.host(), "limited", "limited", server.port(), "42", "7", 1);
    const QList<VoraTableColumn> reply = replyColumns("gap", columns, {"Temp"});
    {
        // The first import caches the rows 12:00 to 12:02.
        TevSql first(&limited, "gap", "gap", "hub_24");
        first.setColumns("", "", QDateTime(), QDateTime(), reply);
        QVERIFY(importRows(&first));
        QCOMPARE(first.rowCount(), 3);
    }
    // Three more rows, at 12:03 to 12:05.
    QVERIFY(server.insertRows("HUB_24", "gap", columns, cloudtesting::minuteRows(at(12, 0), 3, 1, 3)));
    // The range of the table may be read, its rows not.
    QVERIFY(server.execute({"REVOKE SELECT ON `HUB_24`.`gap` FROM 'limited'@'127.0.0.1'",
                            "GRANT SELECT (`DateAndTime`) ON `HUB_24`.`gap` TO 'limited'@'127.0.0.1'"}));
    TevSql data(QStringLiteral("GAP_HUB_24"));
    data.setConnection(&limited);
    data.setColumns("", "", QDateTime(), QDateTime(), reply);
    bool cached = false;
    // The last date moves to 12:05 through the time column, but the rows do not come, so no cache
    // is written.
    QVERIFY(importAndCache(&data, &cached));
    QVERIFY(!cached);
    QCOMPARE(data.rowCount(), 3);
    QCOMPARE(data.getLastDate(), at(12, 5));

    QVERIFY(server.execute({"GRANT SELECT ON `HUB_24`.`gap` TO 'limited'@'127.0.0.1'"}));
    // With the grant back, the three missing rows come: six in all, ending at 12:05.
    QVERIFY(importAndCache(&data, &cached));
    QVERIFY(cached);
    QCOMPARE(data.rowCount(), 6);
    QCOMPARE(rowTexts(&data).last(), QStringLiteral("01/03/2024 12:05:00|501"));
}

void tst_TevSql::unsafeNamesNeverReachTheServer_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    // The schema closes its quotes and appends a statement that would drop the database.
    QTest::newRow("schema") << "hub_25`.`t`; DROP DATABASE `plovadrine`; --" << "t";
    // The same, through the table name.
    QTest::newRow("table") << "hub_25" << "t` WHERE 1; DROP DATABASE `plovadrine`; --";
    QTest::newRow("blank") << "hub_25" << "t t";
    QTest::newRow("trailing line feed") << "hub_25" << "t\n";
}

void tst_TevSql::unsafeNamesNeverReachTheServer()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QVERIFY(server.createHubTable("HUB_25", "t", {"v1"}));
    QVERIFY(server.insertRows("HUB_25", "t", {"v1"}, cloudtesting::minuteRows(at(13, 0), 2, 1)));
    TevSql* data = onlineDataSet("unsafe", schema, replyColumns(table, {"v1"}, {"Temp"}));
    bool cached = false;
    // The import ends without failing, but it fetches and caches nothing.
    QVERIFY(importAndCache(data, &cached));
    QVERIFY(!cached);
    QCOMPARE(data->rowCount(), 0);
    // USE plovadrine succeeds, so that database was not dropped. Dropping the table clears it for
    // the next row.
    QVERIFY(server.execute({"USE `plovadrine`", "DROP TABLE `HUB_25`.`t`"}));
}

QTEST_MAIN(tst_TevSql)
#include "tst_tevsql.moc"

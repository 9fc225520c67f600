// Combined views: rows of several sources merged by time with the one-minute
// tolerance between two rows, channels of one source that are not side by
// side, sources out of time order, missing sources, merges skipped for local
// files merged before, the saved channel references and the older XML file.
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevsql.h"
#include "Helper/globals.h"
#include "datasettesting.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace datasettesting;

namespace {

// Builds a repository CSV text: an instrument line, then a "Date,Time,..." header with the channel
// names, then the given rows, all ending in CRLF. Text is narrowed to Latin-1, so names like "T°"
// still fit in one byte.
QByteArray csvText(const QStringList& channels, const QStringList& rows)
{
    QByteArray text = "Instrument Name:,Orchard\r\nDate,Time," + channels.join(',').toLatin1() + "\r\n";
    for (const QString& row : rows)
        text += row.toLatin1() + "\r\n";
    return text;
}

// A repository file read whole; rows are "dd/MM/yyyy,hh:mm:ss,values...".
std::unique_ptr<TevCsv> source(const QString& fileName, const QStringList& channels, const QStringList& rows)
{
    // qFatal ends the whole run, because no test can go on without its source rows.
    std::unique_ptr<TevCsv> data(new TevCsv(writeCsv(fileName, csvText(channels, rows)), false));
    if (!importRows(data.get()))
        qFatal("the source %s was not read", qPrintable(fileName));
    return data;
}

// The spy is made before the import starts, so the finish signal cannot be missed. A start counts
// only when startImport returns true and reports "Thread started". The wait is 30 s scaled by
// testsupport::timeScale, and null dates ask for no date limits.
bool importView(TevCombined* view)
{
    QSignalSpy finished(view, &TevData::importFinished);
    QString message;
    if (!view->startImport(&message, QDateTime(), QDateTime(), nullptr) || message != QLatin1String("Thread started"))
        return false;
    return finished.wait(30000 * testsupport::timeScale());
}

// Counts the merges of one import from the stage signals. It returns -1 when the import does not
// start or finish.
int mergesDuring(TevCombined* view)
{
    QSignalSpy stages(view, QOverload<QString, int, int, int>::of(&TevData::stage));
    if (!importView(view))
        return -1;
    // A merge names itself twice: before and after it knows its rows.
    int stagesNamed = 0;
    for (const QList<QVariant>& stage : qAsConst(stages))
        stagesNamed += stage.at(0).toString().startsWith(QLatin1String("Merging data for"));
    return stagesNamed / 2;
}

// Answers the view's requests for its sources from the given data sets, as
// the start-up import does.
void answerFrom(TevCombined* view, const QList<TevData*>& sources)
{
    // The view is the context object, so the handler goes with it. A request whose file name
    // matches a given source is answered with that data set. Any other request is answered with
    // the missing identifier, which leaves the channel unfound.
    QObject::connect(view, &TevCombined::searchDevices, view,
                     [view, sources](QString filename, QString missingId, DV::DataLocation, QString colName, int idx,
                                     TevCombined*) {
                         for (TevData* data : sources) {
                             if (data->getFilename() == filename) {
                                 view->handle_matchedDevice(TevCombinedObj(data, colName), idx);
                                 return;
                             }
                         }
                         view->handle_matchedDevice(TevCombinedObj(missingId, colName), idx);
                     });
}

} // namespace

class tst_TevCombined : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tolerance_data();
    void tolerance();
    void everyRowOfASourceStays_data();
    void everyRowOfASourceStays();
    void channelsOfOneSourceApart();
    void sourceOutOfTimeOrder();
    void keysAndValueIndex();
    void missingSources();
    void cloudSourceWithoutConnectionOrCache();
    void localSourcesMergedOnce();
    void cloudSourcesMergedEveryTime();
    void otherListenersOfASourceStay();
    void channelReferences();
    void storedSourcesAskForTheirSources();
    void legacyXml_data();
    void legacyXml();
    void removedWhileImporting();
    void storedFilesDeleted();
};

void tst_TevCombined::initTestCase()
{
    // Starts the run with the DataView data folder gone, so files saved by an earlier run, named
    // by the view identifiers used below, cannot take part.
    QDir(dataSubFolder(QStringLiteral("DataView"))).removeRecursively();
}

// A has rows at 10:00:00 (value 1) and 10:10:00 (value 2). B has one value, 9, at the time in the
// row. Merged rows read "date time|a|b", with an empty cell where a source has no value. A B row
// joins an A row less than a minute away and takes its time. An exact minute apart gives a
// separate row. The B row at 10:10:30, past the last A row, and the one at 09:59:30, before the
// first, each get a row of their own.
void tst_TevCombined::tolerance_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("rows");
    const QString first = QStringLiteral("01/06/2022 10:00:00|1|");
    const QString last = QStringLiteral("01/06/2022 10:10:00|2|");
    QTest::newRow("30 s after a row joins it") << "10:00:30" << QStringList{"01/06/2022 10:00:00|1|9", last};
    QTest::newRow("a minute after is a row of its own")
        << "10:01:00" << QStringList{first, "01/06/2022 10:01:00||9", last};
    QTest::newRow("50 s before the next row joins that") << "10:09:10" << QStringList{first, "01/06/2022 10:10:00|2|9"};
    QTest::newRow("the same time as the last row") << "10:10:00" << QStringList{first, "01/06/2022 10:10:00|2|9"};
    QTest::newRow("30 s after the last row") << "10:10:30" << QStringList{first, last, "01/06/2022 10:10:30||9"};
    QTest::newRow("30 s before the first row") << "09:59:30" << QStringList{"01/06/2022 09:59:30||9", first, last};
}

void tst_TevCombined::tolerance()
{
    QFETCH(QString, second);
    QFETCH(QStringList, rows);
    auto a = source("TOLA0001.csv", {"a"}, {"01/06/2022,10:00:00,1", "01/06/2022,10:10:00,2"});
    auto b = source("TOLB0001.csv", {"b"}, {"01/06/2022," + second + ",9"});
    // The constructor takes the channels, then the location text, the display name and the
    // comment, as keysAndValueIndex checks.
    TevCombined view({TevCombinedObj(a.get(), "a"), TevCombinedObj(b.get(), "b")}, "Title", "0001", "");
    QVERIFY(importView(&view));
    QCOMPARE(rowTexts(&view), rows);
    QVERIFY(view.isDataLoaded());
}

void tst_TevCombined::everyRowOfASourceStays_data()
{
    QTest::addColumn<QStringList>("rowsOfA");
    QTest::addColumn<QStringList>("rowsOfB");
    QTest::addColumn<QStringList>("merged");
    // A's two 10:00 rows both stay. B's first 10:05 value joins A's 10:05 row. B's second 10:05
    // value finds that row taken and gets one of its own.
    QTest::newRow("times written twice")
        << QStringList{"01/06/2022,10:00:00,1", "01/06/2022,10:00:00,2", "01/06/2022,10:05:00,3"}
        << QStringList{"01/06/2022,10:05:00,7", "01/06/2022,10:05:00,8"}
        << QStringList{"01/06/2022 10:00:00|1|", "01/06/2022 10:00:00|2|", "01/06/2022 10:05:00|3|7",
                       "01/06/2022 10:05:00||8"};
    // Instruments on standard time: 02:00 and 02:30 are the instants of the
    // 03:00 and 03:30 rows after them. Rows of one time are in file order,
    // and each source's rows pair up in that order.
    QTest::newRow("spring, instruments on standard time")
        << QStringList{"31/03/2024,01:30:00,1", "31/03/2024,02:00:00,2", "31/03/2024,02:30:00,3",
                       "31/03/2024,03:00:00,4", "31/03/2024,03:30:00,5"}
        << QStringList{"31/03/2024,01:30:00,11", "31/03/2024,02:00:00,12", "31/03/2024,02:30:00,13",
                       "31/03/2024,03:00:00,14", "31/03/2024,03:30:00,15"}
        << QStringList{"31/03/2024 01:30:00|1|11", "31/03/2024 03:00:00|2|12", "31/03/2024 03:00:00|4|14",
                       "31/03/2024 03:30:00|3|13", "31/03/2024 03:30:00|5|15"};
    // The clock reads 02:00 twice. A's first and second 02:00 rows pair with B's first and second
    // in file order. The 02:30 and 03:00 rows have no B value.
    QTest::newRow("autumn, instruments on the local clock")
        << QStringList{"27/10/2024,02:00:00,1", "27/10/2024,02:30:00,2", "27/10/2024,02:00:00,3",
                       "27/10/2024,03:00:00,4"}
        << QStringList{"27/10/2024,02:00:00,11", "27/10/2024,02:00:00,13"}
        << QStringList{"27/10/2024 02:00:00|1|11", "27/10/2024 02:00:00|3|13", "27/10/2024 02:30:00|2|",
                       "27/10/2024 03:00:00|4|"};
    // Rows are sorted by time, and rows of equal time keep file order, so 1 stays before 3 at
    // 10:10. An empty second source adds only empty cells.
    QTest::newRow("the first source out of time order")
        << QStringList{"01/06/2022,10:10:00,1", "01/06/2022,10:00:00,2", "01/06/2022,10:10:00,3"} << QStringList{}
        << QStringList{"01/06/2022 10:00:00|2|", "01/06/2022 10:10:00|1|", "01/06/2022 10:10:00|3|"};
    // The second row of B is as near to the row of A, which holds the first.
    QTest::newRow("two rows of a source near one row")
        << QStringList{"01/06/2022,10:00:00,1", "01/06/2022,10:10:00,2"}
        << QStringList{"01/06/2022,10:00:00,7", "01/06/2022,10:00:30,8"}
        << QStringList{"01/06/2022 10:00:00|1|7", "01/06/2022 10:00:30||8", "01/06/2022 10:10:00|2|"};
}

// Rows of another source join a row of the same time, or one less than a
// minute away; the rows of one source never replace each other.
void tst_TevCombined::everyRowOfASourceStays()
{
    QFETCH(QStringList, rowsOfA);
    QFETCH(QStringList, rowsOfB);
    QFETCH(QStringList, merged);
    auto a = source("REPA0001.csv", {"a"}, rowsOfA);
    auto b = source("REPB0001.csv", {"b"}, rowsOfB);
    TevCombined view({TevCombinedObj(a.get(), "a"), TevCombinedObj(b.get(), "b")}, "Title", "0002", "");
    QVERIFY(importView(&view));
    QCOMPARE(rowTexts(&view), merged);
}

void tst_TevCombined::channelsOfOneSourceApart()
{
    // Only the channels named in the view are taken from A, so "unused" never shows. Columns
    // follow the view's order, which places B's y between A's x and z.
    auto a = source("APTA0001.csv", {"x", "unused", "z"}, {"01/06/2022,10:00:00,1,0,3"});
    auto b = source("APTB0001.csv", {"y"}, {"01/06/2022,10:00:00,2", "01/06/2022,10:01:00,4"});
    TevCombined view({TevCombinedObj(a.get(), "x"), TevCombinedObj(b.get(), "y"), TevCombinedObj(a.get(), "z")},
                     "Title", "0003", "");
    QVERIFY(importView(&view));
    // B's 10:01 row is a minute past A's only row, so it has its own row and A's two cells stay
    // empty.
    QCOMPARE(rowTexts(&view), QStringList({"01/06/2022 10:00:00|1|2|3", "01/06/2022 10:01:00||4|"}));
    QVERIFY(filterDate(&view, local("2022-06-01 00:00:00"), local("2022-06-02 00:00:00")));
    QVERIFY(filterChannels(&view, view.channelNames(), {}));
    // After filtering by date and by every channel, the table holds just the values, without the
    // time.
    QCOMPARE(tableTexts(&view), QStringList({"1|2|3", "|4|"}));
}

void tst_TevCombined::sourceOutOfTimeOrder()
{
    // Both sources are out of time order. After sorting, each B row lies 20 s after an A row and
    // joins it.
    auto a = source("ORDA0001.csv", {"a"}, {"01/06/2022,10:20:00,3", "01/06/2022,10:00:00,1", "01/06/2022,10:10:00,2"});
    auto b = source("ORDB0001.csv", {"b"}, {"01/06/2022,10:10:20,5", "01/06/2022,10:00:20,4"});
    TevCombined view({TevCombinedObj(a.get(), "a"), TevCombinedObj(b.get(), "b")}, "Title", "0004", "");
    QVERIFY(importView(&view));
    QCOMPARE(rowTexts(&view),
             QStringList({"01/06/2022 10:00:00|1|4", "01/06/2022 10:10:00|2|5", "01/06/2022 10:20:00|3|"}));
}

void tst_TevCombined::keysAndValueIndex()
{
    auto a = source("KEYA0001.csv", {"Temp"}, {"01/06/2022,10:00:00,1"});
    TevCombined view({TevCombinedObj(a.get(), "Temp"), TevCombinedObj(a.get(), "Absent")}, "Title", "0005", "Note");
    // Channel names are the source's file base and the column, joined by a colon. A column the
    // source does not have gets column index -1.
    QCOMPARE(view.channelNames(), QStringList({"KEYA0001:Temp", "KEYA0001:Absent"}));
    QCOMPARE(view.combinedChannels().at(1).columnIndex(), -1);
    QCOMPARE(view.getDisplayName(), QStringLiteral("0005"));
    QCOMPARE(view.getLocationText(), QStringLiteral("Title"));
    QCOMPARE(view.getComment(), QStringLiteral("Note"));
    QVERIFY(importView(&view));
    // Values are read with the view's data mutex held. -1 comes back for the absent channel and
    // for a row past the single one.
    QMutexLocker locker(view.dataMutex());
    QCOMPARE(view.getValueIndex(0, 1), 1);
    QCOMPARE(view.getValueIndex(0, 2), -1);
    QCOMPARE(view.getValueIndex(1, 0), -1);
}

void tst_TevCombined::missingSources()
{
    auto a = source("MISA0001.csv", {"a"}, {"01/06/2022,10:00:00,1"});
    // A channel whose source was not found keeps the identifier it was asked for. Such a source
    // makes the view's data unavailable.
    TevCombined view({TevCombinedObj(a.get(), "a"), TevCombinedObj("GONE", "b"), TevCombinedObj("gone", "c"),
                      TevCombinedObj("GONE", "d")},
                     "Title", "0006", "");
    QVERIFY(!view.isDataAvailable());
    QVERIFY(view.hasMissingSources());
    // Each missing identifier is listed once, in first-seen order. Identifiers that differ only in
    // case count as two.
    QCOMPARE(view.getMissingSources(), QStringLiteral("GONE,gone"));
    QCOMPARE(view.channelNames().at(1), QStringLiteral("NOTFOUND:b"));
    QVERIFY(importView(&view));
    // The import still runs, and the cells of the three missing channels stay empty.
    QCOMPARE(rowTexts(&view), QStringList({"01/06/2022 10:00:00|1|||"}));
}

void tst_TevCombined::cloudSourceWithoutConnectionOrCache()
{
    // A TevSql with no connection and no cache leaves the view without data. The one built from a
    // single name reports its data as available.
    TevSql offline(nullptr, "nocache", "nocache", "hub_1");
    TevCombined view({TevCombinedObj(&offline, "a")}, "Title", "0007", "");
    QVERIFY(!view.isDataAvailable());
    TevSql cached(QStringLiteral("NOCACHE_HUB_1"));
    TevCombined available({TevCombinedObj(&cached, "a")}, "Title", "0008", "");
    QVERIFY(available.isDataAvailable());
}

void tst_TevCombined::localSourcesMergedOnce()
{
    const QString path = tempPath("ONCE0001.csv");
    QVERIFY(testsupport::writeFile(path, csvText({"a"}, {"01/06/2022,10:00:00,1"})));
    TevCsv a(path, false);
    TevCombined view({TevCombinedObj(&a, "a")}, "Title", "0009", "");
    // The first import merges once. After the file gains a row, a second import merges nothing.
    // The source reads both rows, but the view keeps its single merged row.
    QCOMPARE(mergesDuring(&view), 1);
    QCOMPARE(rowTexts(&view).size(), 1);
    QVERIFY(testsupport::writeFile(path, csvText({"a"}, {"01/06/2022,10:00:00,1", "01/06/2022,10:01:00,2"})));
    QCOMPARE(mergesDuring(&view), 0);
    QCOMPARE(a.rowCount(), 2);
    QCOMPARE(rowTexts(&view).size(), 1);
}

void tst_TevCombined::cloudSourcesMergedEveryTime()
{
    TevSql cloud(QStringLiteral("EVERY_HUB_2"));
    TevCombined view({TevCombinedObj(&cloud, "a")}, "Title", "0010", "");
    // A TevSql source is merged again on every import.
    QCOMPARE(mergesDuring(&view), 1);
    QCOMPARE(mergesDuring(&view), 1);
}

void tst_TevCombined::otherListenersOfASourceStay()
{
    const QString path = tempPath("LSTN0001.csv");
    QVERIFY(testsupport::writeFile(path, csvText({"a"}, {"01/06/2022,10:00:00,1"})));
    TevCsv a(path, false);
    // Another listener on the source's importFinished still hears both the view's import and a
    // later direct import of the source.
    QSignalSpy listener(&a, &TevData::importFinished);
    TevCombined view({TevCombinedObj(&a, "a")}, "Title", "0011", "");
    QVERIFY(importView(&view));
    QCOMPARE(listener.size(), 1);
    QVERIFY(testsupport::writeFile(path, csvText({"a"}, {"01/06/2022,10:00:00,1", "01/06/2022,10:01:00,2"})));
    QVERIFY(importRows(&a));
    QCOMPARE(listener.size(), 2);
}

void tst_TevCombined::channelReferences()
{
    TevCombinedChannelRef reference;
    reference.fileName = QStringLiteral("/data/SFM1F001.csv");
    reference.dataLocation = DV::LocalManual;
    reference.columnName = QStringLiteral("Temp \u00B0C");
    reference.identifier = QStringLiteral("SFM1F001 (Orchard)");
    // References are stored as a list of maps with short keys. The column name is stored in the
    // escaped form the test expects, and reading restores the degree sign.
    const QVariant stored = channelRefsToVariant({reference, reference});
    QCOMPARE(stored.toList().first().toMap().value("cn").toString(), QStringLiteral("Temp #_@$*deg&#@_$_C"));
    QList<TevCombinedChannelRef> read;
    channelRefsFromVariant(stored, read);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(1).fileName, reference.fileName);
    QCOMPARE(read.at(1).dataLocation, int(DV::LocalManual));
    QCOMPARE(read.at(1).columnName, reference.columnName);
    QCOMPARE(read.at(1).identifier, reference.identifier);
    QVariantMap odd;
    // A data location that is not a number reads as 0.
    odd.insert("dl", "not a number");
    QCOMPARE(channelRefFromVariant(odd).dataLocation, 0);
}

void tst_TevCombined::storedSourcesAskForTheirSources()
{
    auto a = source("STRA0001.csv", {"a", "b"}, {"01/06/2022,10:00:00,1,2"});
    TevCombined built({TevCombinedObj(a.get(), "b"), TevCombinedObj(a.get(), "a")}, "Title", "0012", "");
    built.rebuildChannelReferences();
    QVariantList stored = built.storedSources().toList();
    QCOMPARE(stored.size(), 2);
    // A copy of the first entry with an empty column name goes in at position 1, making three
    // stored entries.
    QVariantMap empty = stored.first().toMap();
    empty.insert("cn", QString());
    stored.insert(1, empty);

    // With nothing answering searchDevices, the sources stay missing. Writing back gives two
    // entries, since the one with the empty column name is not kept.
    TevCombined unanswered(QString(), "0012");
    unanswered.addStoredSources(stored);
    // Not found yet is not gone: what was saved is written again as it was.
    QVERIFY(unanswered.hasMissingSources());
    QCOMPARE(unanswered.storedSources().toList().size(), 2);

    TevCombined view(QString(), "0012");
    QSignalSpy asked(&view, &TevCombined::searchDevices);
    answerFrom(&view, {a.get()});
    view.addStoredSources(stored);
    // Only the two entries with a column name are asked for. The second request carries channel
    // index 1, not its list position 2.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).at(4).toInt(), 1);
    QCOMPARE(view.channelNames(), QStringList({"STRA0001:b", "STRA0001:a"}));
    QVERIFY(view.isDataAvailable());
    QVERIFY(!view.hasMissingSources());
    QVERIFY(importView(&view));
    // Columns follow the stored order b, a, so the row reads 2 then 1.
    QCOMPARE(rowTexts(&view), QStringList({"01/06/2022 10:00:00|2|1"}));
}

void tst_TevCombined::legacyXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<bool>("available");
    // "@A" is replaced by the real source file name in legacyXml(). The parser skips the comment
    // between the channels, takes datalocation "x" without failing, and decodes the escaped column
    // name back to "T°".
    QTest::newRow("a comment between the channels")
        << QByteArray("<combined><ch filename=\"@A\" datalocation=\"0\" colname=\"a\" identifier=\"A\"/>"
                      "<!-- note --><ch filename=\"@A\" datalocation=\"x\" colname=\"T#_@$*deg&amp;#@_$_\" "
                      "identifier=\"A\"/></combined>")
        << true << QStringList({"LEGA0001:a", "LEGA0001:T\u00B0"}) << true;
    QTest::newRow("a source that is not there")
        << QByteArray("<combined><ch filename=\"/nowhere.csv\" datalocation=\"0\" colname=\"a\" identifier=\"B\"/>"
                      "</combined>")
        << true << QStringList({"NOTFOUND:a"}) << false;
    // Cut-off XML is not read and gives no channels. With no channels, no source is missing, so
    // the data counts as available.
    QTest::newRow("no XML") << QByteArray("<combined><ch") << false << QStringList() << true;
}

void tst_TevCombined::legacyXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, read);
    QFETCH(QStringList, channels);
    QFETCH(bool, available);
    auto a = source("LEGA0001.csv", {"a", "T\u00B0"}, {"01/06/2022,10:00:00,1,2"});
    // The old XML is looked up in the "Combined Data" folder as the view's name plus ".xml".
    QVERIFY(testsupport::writeFile(dataSubFolder("Combined Data") + "old_combined.xml",
                                   xml.replace("@A", a->getFilename().toUtf8())));
    TevCombined view(QStringLiteral("old_combined"), "0013");
    answerFrom(&view, {a.get()});
    QCOMPARE(view.ReadCombinedXml(), read);
    QCOMPARE(view.channelNames(), channels);
    QCOMPARE(view.isDataAvailable(), available);
}

void tst_TevCombined::removedWhileImporting()
{
    auto a = source("REMA0001.csv", {"a"}, {"01/06/2022,10:00:00,1"});
    auto view = std::make_unique<TevCombined>(QList<TevCombinedObj>{TevCombinedObj(a.get(), "a")}, "Title", "0014", "");
    QString message;
    // Stopping the import and destroying the view straight after it started must leave the
    // source's own row in place.
    QVERIFY(view->startImport(&message, QDateTime(), QDateTime(), nullptr));
    view->stopImport();
    view.reset();
    QCOMPARE(a->rowCount(), 1);
}

void tst_TevCombined::storedFilesDeleted()
{
    const QString legacy = dataSubFolder("Combined Data") + "gone_combined.xml";
    // The newer save is named by the view's identifier with ".cview", in the DataView folder.
    const QString saved = dataSubFolder("DataView") + "0015.cview";
    QVERIFY(testsupport::writeFile(legacy, "<combined/>"));
    QVERIFY(testsupport::writeFile(saved, "blob"));
    TevCombined view(QStringLiteral("gone_combined"), "0015");
    // deleteStoredFiles removes both the old XML, found by the view's name, and the save, found by
    // its identifier.
    view.deleteStoredFiles();
    QVERIFY(!QFile::exists(legacy));
    QVERIFY(!QFile::exists(saved));
}

QTEST_MAIN(tst_TevCombined)
#include "tst_tevcombined.moc"

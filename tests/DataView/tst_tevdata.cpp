// The data set model: rows, titles, dates, table cells under a busy mutex,
// marked-data rules, the date and channel filters with wrapped times, the
// plot series with their processing, and the legacy XML metadata.
#include "DataView/TevData/localzone.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevData/tevvaluecodec.h"
#include "DataView/TevData/tfilter.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/globals.h"
#include "datasettesting.h"
#include "testsupport.h"

#include <QDataStream>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QtTest>
#include <qwt_plot_curve.h>
#include <qwt_point_data.h>

using namespace datasettesting;

namespace {

// Joins the rows with CRLF and ends the last row with CRLF too, so every row, including the last,
// is a terminated line; for example {"a", "b"} gives "a\r\nb\r\n".
QByteArray lines(const QStringList& list)
{
    return (list.join("\r\n") + "\r\n").toLatin1();
}

// A CSV data set of ten-minute rows from the given start, two channels.
QString tenMinuteFile(const QString& name, const QStringList& rows, const QString& serial = "SFM1F001")
{
    // The header names the instrument and its serial, and declares the columns Date, Time, Temp
    // and Flow, so each row passed in must carry a date, a time and two values. The returned path
    // is what TevCsv is constructed from.
    return writeCsv(name, lines(QStringList{"Instrument Name:,SFM1", "Serial Number:," + serial,
                                            "Date,Time,Temp,Flow"}
                                + rows));
}

// Copies the vector into a QList so that checks can compare it with a QList<double> initializer
// list.
QList<double> values(const QVector<double>& vector)
{
    return QList<double>(vector.begin(), vector.end());
}

QDateTime at(const char* text)
{
    return local(text);
}

} // namespace

// Each private slot is one test function. A slot ending in _data supplies the rows that QtTest
// feeds, one by one, to the function of the same name.
class tst_TevData : public QObject
{
    Q_OBJECT

private slots:
    void valueCodecReadsBackExactly_data();
    void valueCodecReadsBackExactly();
    void emptyDataSet();
    void titles();
    void tableCells();
    void busyMutexGivesNoCell();
    void ruleConstructors();
    void blankingBySerialAndName();
    void dateFilterWithRules();
    void hideWrappedJump();
    void hideWrappedStepBack();
    void hideWrappedKeepsTheHourNamedTwice_data();
    void hideWrappedKeepsTheHourNamedTwice();
    void stretchNamedTwiceOfTheLongestShift_data();
    void stretchNamedTwiceOfTheLongestShift();
    void channelsSetFlag();
    void seriesReuseAndRebuild();
    void seriesFeedCurveWithoutCopies();
    void runningAverage();
    void runningTotal();
    void periodicTotal();
    void limits();
    void clearData();
    void streams();
    void legacyXml_data();
    void legacyXml();
    void legacyXmlFailures();
    void legacyXmlNameStaysInItsFolder_data();
    void legacyXmlNameStaysInItsFolder();
};

// Each row gives a field text, whether the reader should accept it as a number, and the value it
// should yield. Comma decimals, a leading plus, a bare point, a trailing point and exponents are
// accepted. Empty and non-numeric texts are refused.
void tst_TevData::valueCodecReadsBackExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("integer") << "42" << true << 42.0;
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("negative zero") << "-0.00" << true << -0.0;
    QTest::newRow("trailing zeros") << "12.340" << true << 12.34;
    QTest::newRow("decimal comma") << "-0,25" << true << -0.25;
    QTest::newRow("small") << "0.000001" << true << 0.000001;
    QTest::newRow("fifteen digits") << "123456789.012345" << true << 123456789.012345;
    QTest::newRow("sixteen digits") << "1234567890.123456" << true << 1234567890.123456;
    QTest::newRow("leading zero") << "007" << true << 7.0;
    QTest::newRow("plus") << "+5" << true << 5.0;
    QTest::newRow("bare point") << ".5" << true << 0.5;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("text") << "ERR" << false << 0.0;
    QTest::newRow("latin1") << "25\xB0" "C" << false << 0.0;
    QTest::newRow("unicode") << QString::fromUtf8("\xE2\x82\xAC 5") << false << 0.0;
    QTest::newRow("point only") << "12." << true << 12.0;
}

// The text is wrapped between "x" and "y", so the check covers field boundaries and not just a
// lone value. values() must return all three fields unchanged.
void tst_TevData::valueCodecReadsBackExactly()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    const std::string encoded = TevValueCodec::encode({"x", text, "y"});
    QCOMPARE(TevValueCodec::values(encoded.data(), encoded.data() + encoded.size()), QStringList({"x", text, "y"}));
    TevValueCodec::Reader reader(encoded.data(), encoded.data() + encoded.size());
    // Skips "x", so the number() call below reads the field under test.
    reader.skip();
    double read = 0;
    QCOMPARE(reader.number(&read), number);
    if (number) {
        QCOMPARE(read, value);
        // QCOMPARE treats -0.0 and 0.0 as equal, so the sign bit is checked on its own to prove
        // that "-0.00" keeps its minus sign.
        QCOMPARE(std::signbit(read), std::signbit(value));
    }
    // Reaching "y" shows that number() moves past the middle field whether it accepts it or not.
    QCOMPARE(reader.text(), QString("y"));
}

// The path is never written, so this data set has no rows. It must fall back to a fixed default
// first date and to the last second of today as its last date.
void tst_TevData::emptyDataSet()
{
    TevCsv data(tempPath("none.csv"), true);
    QCOMPARE(data.getLastDate(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    QCOMPARE(data.getFirstDate(), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
    QVERIFY(data.getTitle().isEmpty());
    // A date filter on a data set without rows reports failure rather than an empty result.
    QVERIFY(!data.filterByDate(at("2022-01-01 00:00:00"), at("2023-01-01 00:00:00")));
    QVERIFY(!data.getTableValue(0, 0).isValid());
    // The metadata start is the epoch in UTC until something sets it.
    QCOMPARE(data.meta()->dateFrom, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

void tst_TevData::titles()
{
    // The file has no serial line, yet the title carries SFM1F001, so the serial is taken from the
    // file name. With no name and no comment, the title keeps its separator and trailing spaces.
    TevCsv bare(writeCsv("SFM1F001.csv", lines({"Date,Time,A", "01/06/2022,10:00:00,1"})), true);
    QVERIFY(importRows(&bare));
    QCOMPARE(bare.getTitle(), QString("SFM1F001 -   "));
    QCOMPARE(bare.getSerialAndName(), QString("SFM1F001"));
    TevCsv full(writeCsv("SFM1F002.csv", lines({"Instrument Name:,Orchard", "Comment:,Block 4", "Date,Time,A",
                                                 "01/06/2022,10:00:00,1"})),
                true);
    QVERIFY(importRows(&full));
    // The instrument name follows the separator, and the comment follows in parentheses.
    QCOMPARE(full.getTitle(), QString("SFM1F002 -  Orchard (Block 4)"));
    QCOMPARE(full.getSerialAndName(), QString("SFM1F002 (Orchard)"));
    QVERIFY(full.getDisplayName().startsWith("SFM1F002 (Orchard) at "));
}

void tst_TevData::tableCells()
{
    // Two rows ten minutes apart. The first and last dates come from the first and last rows.
    TevCsv data(tenMinuteFile("cells.csv", {"01/06/2022,10:00:00,1.5,2", "01/06/2022,10:10:00,3,4"}), true);
    QVERIFY(importRows(&data));
    QCOMPARE(data.getFirstDate(), at("2022-06-01 10:00:00"));
    QCOMPARE(data.getLastDate(), at("2022-06-01 10:10:00"));
    // "flow" matches the channel Flow, so channel names are matched without regard to case.
    QVERIFY(filterChannels(&data, {"flow", "Temp"}, {}));
    // The range 10:05 to 10:10 includes its stop, so only the 10:10 row is left. Its table row has
    // three columns: the time, then the two channels.
    QVERIFY(filterDate(&data, at("2022-06-01 10:05:00"), at("2022-06-01 10:10:00")));
    QCOMPARE(data.tryTableRowCount(), 1);
    QCOMPARE(data.tryTableColumnCount(), 3);
    const QVariant time = data.getTableValue(0, 0);
    QCOMPARE(time.userType(), int(QMetaType::QDateTime));
    QCOMPARE(time.toDateTime(), at("2022-06-01 10:10:00"));
    // Table columns follow the channel order, not the order asked for.
    QCOMPARE(data.getTableValue(0, 1).toString(), QString("3"));
    QCOMPARE(data.getTableValue(0, 2).toString(), QString("4"));
    // Column 3 and row 1 lie past the table, and both give an invalid QVariant rather than
    // failing.
    QVERIFY(!data.getTableValue(0, 3).isValid());
    QVERIFY(!data.getTableValue(1, 1).isValid());
}

void tst_TevData::busyMutexGivesNoCell()
{
    TevCsv data(tenMinuteFile("busy.csv", {"01/06/2022,10:00:00,1,2"}), true);
    QVERIFY(importRows(&data));
    QVERIFY(filterChannels(&data, {"Temp"}, {}));
    QVERIFY(filterDate(&data, at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00")));
    // Reads the cell once before the lock is taken, so the later invalid result can only come from
    // the held mutex.
    QCOMPARE(data.getTableValue(0, 1).toString(), QString("1"));
    // A worker holds the mutex on another thread.
    QSemaphore held;
    QSemaphore release;
    QThread* worker = QThread::create([&]() {
        QMutexLocker locker(data.dataMutex());
        held.release();
        release.acquire();
    });
    worker->start();
    // Blocks until the worker really owns the mutex; without this the checks below could run
    // before the lock is taken.
    held.acquire();
    QElapsedTimer clock;
    clock.start();
    // While the mutex is held elsewhere, the table calls give up instead of waiting. A cell is
    // invalid, the row count is -1 and the channel ranges are empty. The title does not depend on
    // the lock.
    QVERIFY(!data.getTableValue(0, 1).isValid());
    QCOMPARE(data.tryTableRowCount(), -1);
    QVERIFY(data.getChannelDateRanges().isEmpty());
    QVERIFY(!data.getTitle().isEmpty());
    // Five seconds is far longer than these calls need when they do not wait, so passing this
    // check means none of them blocked on the mutex.
    QVERIFY(clock.elapsed() < 5000);
    // Lets the worker leave its lambda and release the mutex. The thread is joined before it is
    // deleted.
    release.release();
    worker->wait();
    delete worker;
    // Once the lock is free, the same cell reads normally again.
    QCOMPARE(data.getTableValue(0, 1).toString(), QString("1"));
}

// A rule built without arguments has a fixed default start and names no channels. A rule with an
// empty channel list, or with no list at all, covers all channels.
void tst_TevData::ruleConstructors()
{
    const MarkedDataRule plain;
    QCOMPARE(plain.start, QDateTime(QDate(1999, 1, 1), QTime(0, 0)));
    QVERIFY(!plain.allChannels);
    const MarkedDataRule empty(at("2022-01-01 00:00:00"), at("2022-01-02 00:00:00"), QStringList());
    QVERIFY(empty.allChannels);
    const MarkedDataRule named(at("2022-01-01 00:00:00"), at("2022-01-02 00:00:00"), {"Temp"});
    QVERIFY(!named.allChannels);
    QVERIFY(MarkedDataRule(at("2022-01-01 00:00:00"), at("2022-01-02 00:00:00")).allChannels);
}

void tst_TevData::blankingBySerialAndName()
{
    // Two sections from two instruments.
    const QString path = writeCsv("rules.csv", lines({"Serial Number:,SFM1F001", "Date,Time,Temp,Flow",
                                                      "01/06/2022,10:00:00,1,2", "Serial Number:,SFM1F002",
                                                      "Date,Time,Temp,Flow", "01/06/2022,10:10:00,3,4"}));
    // The file holds two sections, each with its own serial line. Each row keeps the instrument of
    // the section it came from.
    TevCsv data(path, true);
    QVERIFY(importRows(&data));
    QVERIFY(filterChannels(&data, {"Temp", "Flow"}, {}));
    MarkedDataRules rules;
    // The channel "sfm1f002:TEMP" is qualified by a serial. It blanks Temp only in rows from
    // SFM1F002, giving "|4", and leaves the first instrument's 1 in place. The serial and the
    // channel are both matched without regard to case.
    rules.append(new MarkedDataRule(at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00"), {"sfm1f002:TEMP"}));
    data.setRules(rules);
    QVERIFY(filterDate(&data, at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00")));
    QCOMPARE(tableTexts(&data), QStringList({"1|2", "|4"}));
    // An unqualified channel name applies to rows of every instrument, so Flow is blanked in both
    // rows.
    rules.first()->channels = QStringList{"flow"};
    data.setRules(rules);
    QVERIFY(filterDate(&data, at("2022-06-01 00:00:00"), at("2022-06-02 00:00:01")));
    QCOMPARE(tableTexts(&data), QStringList({"1|", "3|"}));
    // Row access goes through the data mutex, which is held here for the rest of the test.
    QMutexLocker locker(data.dataMutex());
    // With blanking in effect, values() returns the blanked display texts while rawValues() keeps
    // the texts read from the file.
    QVERIFY(data.row(0).useDisplayValues());
    QCOMPARE(data.row(0).values(), QStringList({"1", ""}));
    QCOMPARE(data.row(0).rawValues(), QStringList({"1", "2"}));
    qDeleteAll(rules);
}

void tst_TevData::dateFilterWithRules()
{
    TevCsv data(tenMinuteFile("filter.csv", {"01/06/2022,10:00:00,1,2", "01/06/2022,10:10:00,3,4",
                                             "01/06/2022,10:20:00,5,6", "01/06/2022,10:30:00,7,8"}),
                true);
    QVERIFY(importRows(&data));
    MarkedDataRules rules;
    // Start and stop are the same instant, and the rule names no channels. The 10:10 row is
    // therefore dropped entirely, not just blanked, which shows that a rule's stop is inclusive.
    rules.append(new MarkedDataRule(at("2022-06-01 10:10:00"), at("2022-06-01 10:10:00")));
    rules.append(new MarkedDataRule(at("2022-06-01 10:20:00"), at("2022-06-01 10:30:00"), {"Flow"}));
    data.setRules(rules);
    // The rules are deleted before the filter runs, yet they still take effect below, so setRules
    // keeps copies of its own.
    qDeleteAll(rules);
    QVERIFY(filterChannels(&data, {"Temp", "Flow"}, {"Flow", "Temp"}));
    QVERIFY(filterDate(&data, at("2022-06-01 10:00:00"), at("2022-06-01 10:30:00")));
    // The Flow rule blanks Flow at 10:20 and 10:30 but keeps those rows, so they appear as "5|"
    // and "7|".
    QCOMPARE(tableTexts(&data), QStringList({"1|2", "5|", "7|"}));
    // Blanked values are left out of the series rather than plotted as zero. Flow therefore keeps
    // only the 10:00 value, and its maximum is 2.
    QCOMPARE(values(data.findPlotData("flow")->getPlotYData()), QList<double>({2}));
    QCOMPARE(values(data.findPlotData("temp")->getPlotYData()), QList<double>({1, 5, 7}));
    QCOMPARE(data.findPlotData("Flow")->maximum(), 2.0);
    // The stop of the date filter is recorded in the metadata.
    QCOMPARE(data.meta()->dateTo, at("2022-06-01 10:30:00"));
    // Nothing in range: every series is rebuilt and ends empty.
    QVERIFY(filterDate(&data, at("2023-01-01 00:00:00"), at("2023-01-02 00:00:00")));
    // The filter still succeeds when no row falls in the range; the series is emptied rather than
    // left holding its old points.
    QVERIFY(data.findPlotData("Temp")->getPlotXData().isEmpty());
    QVERIFY(!data.findPlotData("Temp")->hasData());
}

void tst_TevData::hideWrappedJump()
{
    // 10:00, 10:10, then a month ahead for two rows, then back to 10:20.
    TevCsv data(tenMinuteFile("wrap.csv", {"01/06/2022,10:00:00,1,0", "01/06/2022,10:10:00,2,0",
                                           "05/07/2022,10:00:00,3,0", "05/07/2022,10:10:00,4,0",
                                           "01/06/2022,10:20:00,5,0", "01/06/2022,10:30:00,6,0"}),
                true);
    QVERIFY(importRows(&data));
    // Hiding must be enabled before filtering, because it takes effect when the date filter runs.
    data.setHideWrappedData(true);
    QVERIFY(filterChannels(&data, {"Temp"}, {}));
    QVERIFY(filterDate(&data, at("2022-01-01 00:00:00"), at("2023-01-01 00:00:00")));
    // The two rows a month ahead are hidden, and the rows after the return (10:20, 10:30) are
    // kept. Hiding therefore does not simply drop every row earlier than the latest time seen.
    QCOMPARE(tableTexts(&data), QStringList({"1", "2", "5", "6"}));
    data.setHideWrappedData(false);
    // The stop is one second later than in the previous filter. With hiding off, all six rows come
    // back.
    QVERIFY(filterDate(&data, at("2022-01-01 00:00:00"), at("2023-01-01 00:00:01")));
    QCOMPARE(tableTexts(&data).size(), 6);
}

void tst_TevData::hideWrappedStepBack()
{
    // One hour back: hidden until the times pass the latest seen.
    TevCsv data(tenMinuteFile("back.csv", {"01/06/2022,10:00:00,1,0", "01/06/2022,10:10:00,2,0",
                                           "01/06/2022,09:10:00,3,0", "01/06/2022,09:20:00,4,0",
                                           "01/06/2022,10:10:00,5,0", "01/06/2022,10:20:00,6,0"}),
                true);
    QVERIFY(importRows(&data));
    data.setHideWrappedData(true);
    QVERIFY(filterChannels(&data, {"Temp"}, {}));
    QVERIFY(filterDate(&data, at("2022-01-01 00:00:00"), at("2023-01-01 00:00:00")));
    // Worked example: the latest time seen is 10:10, so 09:10 and 09:20 are hidden. The row at
    // 10:10 equals that time and is shown again, as is 10:20.
    QCOMPARE(tableTexts(&data), QStringList({"1", "2", "5", "6"}));
}

void tst_TevData::hideWrappedKeepsTheHourNamedTwice_data()
{
    // Each row lists rows in file order, and the Temp values expected to stay visible with hiding
    // enabled.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("shown");
    // 02:00 and 02:30 standard time are the instants of 03:00 and 03:30
    // summer time.
    QTest::newRow("spring, instrument on standard time")
        << QStringList{"31/03/2024,01:30:00,1,0", "31/03/2024,02:00:00,2,0", "31/03/2024,02:30:00,3,0",
                       "31/03/2024,03:00:00,4,0", "31/03/2024,03:30:00,5,0", "31/03/2024,04:00:00,6,0"}
        << QStringList{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("autumn, instrument on the local clock")
        << QStringList{"27/10/2024,01:30:00,1,0", "27/10/2024,02:00:00,2,0", "27/10/2024,02:30:00,3,0",
                       "27/10/2024,02:00:00,4,0", "27/10/2024,02:30:00,5,0", "27/10/2024,03:00:00,6,0"}
        << QStringList{"1", "2", "3", "4", "5", "6"};
    // 04:30 followed by 04:00 is a step back outside any hour shown twice, so the 04:00 row is
    // hidden.
    QTest::newRow("spring, a step back after the hour")
        << QStringList{"31/03/2024,04:00:00,1,0", "31/03/2024,04:30:00,2,0", "31/03/2024,04:00:00,3,0",
                       "31/03/2024,05:00:00,4,0"}
        << QStringList{"1", "2", "4"};
    // From 04:00 back to 02:30 goes further than the repeated hour, so the 02:30 row is hidden
    // even though that time lies in the hour named twice.
    QTest::newRow("autumn, a step back from after the hour into it")
        << QStringList{"27/10/2024,03:30:00,1,0", "27/10/2024,04:00:00,2,0", "27/10/2024,02:30:00,3,0",
                       "27/10/2024,04:30:00,4,0"}
        << QStringList{"1", "2", "4"};
    // A step back of a whole day that lands in the repeated hour is still hidden.
    QTest::newRow("autumn, a step back of a day into the hour")
        << QStringList{"28/10/2024,02:00:00,1,0", "28/10/2024,02:30:00,2,0", "27/10/2024,02:30:00,3,0",
                       "28/10/2024,03:00:00,4,0"}
        << QStringList{"1", "2", "4"};
    // Rows months earlier are hidden until the times catch up with 12:20, even though they cross a
    // summer/winter offset.
    QTest::newRow("a clock set back from summer to winter")
        << QStringList{"15/08/2024,12:00:00,1,0", "15/08/2024,12:10:00,2,0", "15/01/2024,12:00:00,3,0",
                       "15/01/2024,12:10:00,4,0", "15/08/2024,12:20:00,5,0"}
        << QStringList{"1", "2", "5"};
}

// Around a clock change, rows come back to times already seen although no
// clock went wrong: they stay, in file order; other steps back stay hidden.
void tst_TevData::hideWrappedKeepsTheHourNamedTwice()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, shown);
    // The rows are laid around Berlin's clock changes, so the process must already run in that
    // zone. Otherwise the expected rows would not hold.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    TevCsv data(tenMinuteFile("change.csv", rows), true);
    QVERIFY(importRows(&data));
    data.setHideWrappedData(true);
    QVERIFY(filterChannels(&data, {"Temp"}, {}));
    // The range covers the whole year, so only hiding decides which rows appear.
    QVERIFY(filterDate(&data, at("2024-01-01 00:00:00"), at("2025-01-01 00:00:00")));
    QCOMPARE(tableTexts(&data), shown);
}

void tst_TevData::stretchNamedTwiceOfTheLongestShift_data()
{
    // Each row gives a zone, an earlier UTC instant, how many seconds later the second instant
    // lies, and whether the pair is expected to count as named twice.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("earlier");
    QTest::addColumn<qint64>("stepBackSeconds");
    QTest::addColumn<bool>("namedTwice");
    // Samoa moved its clock a day ahead at 10:00 UTC on 30 December 2011.
    const QDateTime samoaChange(QDate(2011, 12, 30), QTime(10, 0), Qt::UTC);
    QTest::newRow("Samoa, 22 hours back within its skipped day")
        << QByteArray("Pacific/Apia") << samoaChange.addSecs(3600) << qint64(22 * 3600) << true;
    QTest::newRow("Samoa, a day back") << QByteArray("Pacific/Apia") << samoaChange.addSecs(3600)
                                       << qint64(24 * 3600) << false;
    // 02:40 summer time, then 02:10: the hour the clock shows again.
    QTest::newRow("Berlin, within the hour named twice")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 10, 27), QTime(0, 10), Qt::UTC) << qint64(1800)
        << true;
    // The span of a day is longer than the one-hour repeat, so it does not count even though it
    // ends in the repeated hour.
    QTest::newRow("Berlin, a day back into the hour named twice")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC)
        << qint64(24 * 3600) << false;
}

// The stretch that a change of offset names twice is as long as the change:
// a day at the most.
void tst_TevData::stretchNamedTwiceOfTheLongestShift()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, earlier);
    QFETCH(qint64, stepBackSeconds);
    QFETCH(bool, namedTwice);
    const QByteArray zoneBefore = qgetenv("TZ");
    // tzset makes the C library reread TZ, so the new zone applies to the call below.
    qputenv("TZ", zone);
    tzset();
    const qint64 from = earlier.toMSecsSinceEpoch();
    // The earlier instant comes first, and the instant stepBackSeconds after it comes second.
    const bool found = LocalZone::inStretchNamedTwice(from, from + stepBackSeconds * 1000);
    // The old zone is restored before the QCOMPARE. A failed comparison returns from the function
    // at once and would otherwise leave the zone changed for later tests that check TZ.
    qputenv("TZ", zoneBefore);
    tzset();
    QCOMPARE(found, namedTwice);
}

void tst_TevData::channelsSetFlag()
{
    TevCsv data(tenMinuteFile("flag.csv", {"01/06/2022,10:00:00,1,2"}), true);
    QVERIFY(importRows(&data));
    // The settings get a null manager and are handed to the data set, so the filter below can mark
    // them for writing.
    auto* settings = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
    data.setViewSettings(settings);
    // filterByColumnAndDate finishes asynchronously, so the spy waits for filterFinished before
    // any result is read.
    QSignalSpy done(&data, &TevData::filterFinished);
    QVERIFY(data.filterByColumnAndDate({"Temp"}, {"Temp"}, {1}, at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00")));
    QVERIFY(done.wait());
    // After this call the settings are marked for writing, yet channelsSet and changed are both
    // still false. The channel-filter helper used later is what sets channelsSet.
    QVERIFY(!data.meta()->channelsSet);
    QVERIFY(settings->isWriteRequired());
    QVERIFY(!data.meta()->changed);
    QCOMPARE(tableTexts(&data), QStringList({"1"}));
    // The axis list passed to the filter, {1}, ends up in the metadata.
    QCOMPARE(data.meta()->axisNumbers, QList<int>({1}));
    QVERIFY(filterChannels(&data, {"Temp"}, {"Temp"}));
    QVERIFY(data.meta()->channelsSet);
}

void tst_TevData::seriesReuseAndRebuild()
{
    TevCsv data(tenMinuteFile("series.csv", {"01/06/2022,10:00:00,1,2", "01/06/2022,10:10:00,3,4"}), true);
    QVERIFY(importRows(&data));
    // The first list names table channels and the second names plotted ones; here only Temp is
    // plotted.
    QVERIFY(filterChannels(&data, {}, {"Temp"}));
    QVERIFY(filterDate(&data, at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00")));
    cTevPlotData* temp = data.findPlotData("Temp");
    QVERIFY(temp);
    const QVector<double> before = temp->getRawXData();
    QCOMPARE(before.size(), 2);
    // X values are milliseconds since the epoch, so ten minutes between rows is 600000.
    QCOMPARE(before.at(1) - before.at(0), 600000.0);
    QCOMPARE(temp->earliestTime(), at("2022-06-01 10:00:00"));
    // Up to date: a channel filter leaves the points alone.
    QVERIFY(filterChannels(&data, {}, {"Temp", "Flow"}));
    // The X vector still has the same buffer, so adding Flow to the plot rebuilt nothing in Temp's
    // up-to-date series.
    QCOMPARE(temp->getRawXData().constData(), before.constData());
    QCOMPARE(data.plotSeries().size(), 2);
    // Series of channels no longer plotted stay.
    QVERIFY(filterChannels(&data, {}, {}));
    // Emptying the plotted channels keeps both series objects, so pointers obtained earlier stay
    // valid.
    QCOMPARE(data.plotSeries().size(), 2);
}

void tst_TevData::seriesFeedCurveWithoutCopies()
{
    TevCsv data(tenMinuteFile("curve.csv", {"01/06/2022,10:00:00,1,2", "01/06/2022,10:10:00,3,4"}), true);
    QVERIFY(importRows(&data));
    QVERIFY(filterChannels(&data, {}, {"Flow"}));
    QVERIFY(filterDate(&data, at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00")));
    cTevPlotData* flow = data.findPlotData("Flow");
    QwtPlotCurve curve;
    // The curve gets the series' vectors directly. The pointer comparison below shows that Qwt
    // shares the buffer rather than copying it.
    curve.setSamples(flow->getPlotXData(), flow->getPlotYData());
    auto* samples = dynamic_cast<QwtPointArrayData*>(curve.data());
    QVERIFY(samples);
    QCOMPARE(samples->yData().constData(), flow->getPlotYData().constData());
    // A rebuild leaves the curve's points alive.
    QVERIFY(filterDate(&data, at("2022-06-01 10:05:00"), at("2022-06-02 00:00:00")));
    // The curve still holds {2, 4} after the rebuild, so the series wrote its new {4} into a fresh
    // vector and did not change the shared buffer in place.
    QCOMPARE(samples->yData(), QVector<double>({2, 4}));
    QCOMPARE(flow->getPlotYData(), QVector<double>({4}));
}

void tst_TevData::runningAverage()
{
    QVector<double> x{1, 2, 3, 4, 5};
    QVector<double> y{1, 2, 3, 4, 5};
    // A window of 5 over five points. Worked values: the first point averages 1, 2, 3 to give 2;
    // the second averages 1 through 4 to give 2.5; the middle point averages all five to give 3.
    // So near each end the window shrinks to the points that exist, and X is left untouched.
    plotFilter::runningAverage(x, y, 5);
    QCOMPARE(values(y), QList<double>({2, 2.5, 3, 3.5, 4}));
    QCOMPARE(values(x), QList<double>({1, 2, 3, 4, 5}));
}

void tst_TevData::runningTotal()
{
    cTevPlotData series(nullptr, "A");
    for (int i = 1; i <= 3; ++i)
        series.append(at("2022-06-01 10:00:00").addSecs(i), QString::number(i));
    series.append(at("2022-06-01 11:00:00"), "not a number");
    ChannelFilterSettings settings;
    settings.processingEnabled = true;
    settings.cumulativeEnabled = true;
    // With cumulativeType 0 each point is the sum of all values so far: 1, 1+2 = 3, 1+2+3 = 6.
    settings.cumulativeType = 0;
    series.setSettings(settings);
    plotFilter(&series).runFilter();
    // The non-numeric point is dropped from the plotted Y, from the maximum and from the raw Y as
    // well.
    QCOMPARE(values(series.getPlotYData()), QList<double>({1, 3, 6}));
    QCOMPARE(series.maximum(), 6.0);
    QCOMPARE(values(series.getRawYData()), QList<double>({1, 2, 3}));
}

void tst_TevData::periodicTotal()
{
    // Reset at 09:00. 08:00 belongs to the period that began the day before;
    // 10:00 and 11:00 to the one from 09:00, which ends at 09:00 the next day
    // (24 hours, also across the change to summer time); each first point
    // of a period counts in it.
    cTevPlotData series(nullptr, "A");
    // Worked sums: 08:00 (1) ends the period from the day before; 10:00, 11:00 and 08:30 the next
    // day sum to 2 + 4 + 8 = 14; 09:30 and 10:00 sum to 16 + 32 = 48.
    series.append(at("2022-03-26 08:00:00"), "1");
    series.append(at("2022-03-26 10:00:00"), "2");
    series.append(at("2022-03-26 11:00:00"), "4");
    series.append(at("2022-03-27 08:30:00"), "8");
    series.append(at("2022-03-27 09:30:00"), "16");
    series.append(at("2022-03-27 10:00:00"), "32");
    ChannelFilterSettings settings;
    settings.processingEnabled = true;
    settings.cumulativeEnabled = true;
    settings.resetTime = QTime(9, 0);
    series.setSettings(settings);
    // setSettings leaves needsProcessing unset, and running the filter does not set it either.
    QVERIFY(series.getSettings().needsProcessing == false);
    plotFilter(&series).runFilter();
    QVERIFY(!series.getSettings().needsProcessing);
    QCOMPARE(values(series.getPlotYData()), QList<double>({1, 14, 48}));
    const QVector<double> x = series.getPlotXData();
    // Each period's total is plotted at the first point of the following period: 1 at 10:00 and 14
    // at 09:30 the next day. The last total, 48, has no following period and sits at the final
    // point.
    QCOMPARE(x.at(0), double(at("2022-03-26 10:00:00").toMSecsSinceEpoch()));
    QCOMPARE(x.at(1), double(at("2022-03-27 09:30:00").toMSecsSinceEpoch()));
    QCOMPARE(x.at(2), double(at("2022-03-27 10:00:00").toMSecsSinceEpoch()));
}

void tst_TevData::limits()
{
    cTevPlotData series(nullptr, "A");
    const QStringList texts{"1", "5", "10", "11", "-1", "0,5"};
    for (int i = 0; i < texts.size(); ++i)
        series.append(at("2022-06-01 10:00:00").addSecs(60 * i), texts.at(i));
    ChannelFilterSettings settings;
    settings.processingEnabled = true;
    settings.minEnabled = true;
    settings.maxEnabled = true;
    // Both limits are inclusive. 10 and the comma-decimal 0.5 stay, while 11 and -1 are dropped.
    settings.minValue = 0.5;
    settings.maxValue = 10;
    series.setSettings(settings);
    plotFilter(&series).runFilter();
    QCOMPARE(values(series.getPlotYData()), QList<double>({1, 5, 10, 0.5}));
    QCOMPARE(series.minimum(), 0.5);
    // With processing disabled the limits are ignored even though they are still enabled, so all
    // six points return with a minimum of -1 and a maximum of 11.
    settings.processingEnabled = false;
    series.setSettings(settings);
    plotFilter(&series).runFilter();
    QCOMPARE(series.getPlotYData().size(), 6);
    QCOMPARE(series.minimum(), -1.0);
    QCOMPARE(series.maximum(), 11.0);
}

void tst_TevData::clearData()
{
    TevCsv data(tenMinuteFile("clear.csv", {"01/06/2022,10:00:00,1,2"}), true);
    QVERIFY(importRows(&data));
    QVERIFY(filterChannels(&data, {"Temp"}, {"Temp"}));
    // Clearing removes rows, channels, series and channel metadata. It also resets the size at the
    // last import to 0, which is what makes the next import start from the beginning of the file.
    data.clearData();
    QVERIFY(!data.isDataLoaded());
    QCOMPARE(data.rowCount(), 0);
    QVERIFY(data.channelNames().isEmpty());
    QVERIFY(!data.findPlotData("Temp"));
    QCOMPARE(data.sizeAtLastImport(), 0);
    QVERIFY(data.meta()->allChannels.isEmpty());
    // The next import reads the whole file again.
    QVERIFY(importRows(&data));
    // rowTexts joins the date and time, then each raw value, with "|".
    QCOMPARE(rowTexts(&data), QStringList({"01/06/2022 10:00:00|1|2"}));
}

void tst_TevData::streams()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        TevDataRow row;
        // The texts are stored as they are: "1,5" is not converted, and the empty value is kept as
        // a field of its own.
        row.set(at("2022-06-01 10:00:00"), {"1,5", "", "x"});
        out << row;
        out << MarkedDataRule(at("2022-06-01 00:00:00"), at("2022-06-02 00:00:00"), {"Temp"});
    }
    QDataStream in(bytes);
    TevDataRow row;
    QVERIFY(!row.getDateTime().isValid());
    // A default row has no valid date yet still counts as valid, so isValid does not depend on the
    // date.
    QVERIFY(row.isValid());
    in >> row;
    QCOMPARE(row.getDateTime(), at("2022-06-01 10:00:00"));
    QCOMPARE(row.rawValues(), QStringList({"1,5", "", "x"}));
    QCOMPARE(row.valueAt(2), QString("x"));
    // Indexes past either end give a null QString instead of failing.
    QCOMPARE(row.valueAt(3), QString());
    QCOMPARE(row.valueAt(-1), QString());
    MarkedDataRule rule;
    in >> rule;
    QCOMPARE(rule.channels, QStringList({"Temp"}));
    // A rule that names channels reads back with allChannels false, as it was written.
    QVERIFY(!rule.allChannels);
    QCOMPARE(rule.stop, at("2022-06-02 00:00:00"));
}

void tst_TevData::legacyXml_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QStringList>("plot");
    QTest::addColumn<QList<int>>("axes");
    QTest::addColumn<qint64>("from");
    // The escape sequence in the channel name must read back as the name given in the plot column.
    // The trailing comma in axisNums adds no entry, and DateFrom in seconds becomes 86400000
    // milliseconds.
    QTest::newRow("degree and trailing comma")
        << "<v filename='SFM1F001' PlotChannels='Temp#_@$*deg&amp;#@_$_C,Flow' axisNums='1,2,1,' DateFrom='86400'/>"
        << QStringList{QString::fromUtf8("Temp\xC2\xB0" "C"), "Flow"} << QList<int>{1, 2, 1} << qint64(86400000);
    // Without a trailing comma the last axis number is dropped, so "1,2,3" gives {1, 2}. A
    // DateFrom that is not a number gives 0.
    QTest::newRow("no trailing comma") << "<v PlotChannels='A' axisNums='1,2,3' DateFrom='x'/>" << QStringList{"A"}
                                       << QList<int>{1, 2} << qint64(0);
    // When there are two elements, the later one's values replace the earlier one's. Its empty
    // axisNums leaves no axis numbers at all.
    QTest::newRow("second element counts")
        << "<v PlotChannels='A' axisNums='5,'/><v PlotChannels='B' axisNums='' Version='1.0.6.7'/>" << QStringList{"B"}
        << QList<int>{} << qint64(0);
}

void tst_TevData::legacyXml()
{
    QFETCH(QString, element);
    QFETCH(QStringList, plot);
    QFETCH(QList<int>, axes);
    QFETCH(qint64, from);
    // The file is named by its base name, "legacy", and must sit in the "Config Files" subfolder
    // for readLegacyXml to find it.
    QVERIFY(testsupport::writeFile(dataSubFolder("Config Files") + "legacy.xml",
                                   ("<?xml version='1.0'?><root>" + element + "</root>").toUtf8()));
    TevCsv data(tempPath("legacy.csv"), true);
    QVERIFY(data.meta()->readLegacyXml("legacy"));
    QCOMPARE(data.meta()->plotChannels, plot);
    QCOMPARE(data.meta()->axisNumbers, axes);
    QCOMPARE(data.meta()->dateFrom.toMSecsSinceEpoch(), from);
    // Reading the legacy file fills the metadata but does not mark it as changed.
    QVERIFY(!data.meta()->changed);
}

void tst_TevData::legacyXmlFailures()
{
    TevCsv data(tempPath("nolegacy.csv"), true);
    data.meta()->comment = "kept";
    // Three failures: no file for this data set, XML that does not parse, and a root without the
    // element. Each returns false, and each leaves the comment as it was.
    QVERIFY(!data.meta()->readLegacyXml());
    QVERIFY(testsupport::writeFile(dataSubFolder("Config Files") + "broken.xml", "<root><v Comment='x'></root>"));
    QVERIFY(!data.meta()->readLegacyXml("broken"));
    QVERIFY(testsupport::writeFile(dataSubFolder("Config Files") + "bare.xml", "<root/>"));
    QVERIFY(!data.meta()->readLegacyXml("bare"));
    QCOMPARE(data.meta()->comment, QString("kept"));
}

void tst_TevData::legacyXmlNameStaysInItsFolder_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("plainName");
    // The plain name is the serial with its dots and separators removed: "../../TEV/OUTSIDE"
    // becomes "TEVOUTSIDE". An empty plain name means the row has no folder-file check.
    QTest::newRow("parent folder") << "../OUTSIDE" << "OUTSIDE";
    QTest::newRow("two folders up") << "../../TEV/OUTSIDE" << "TEVOUTSIDE";
    QTest::newRow("absolute") << dataFolderPath() + "OUTSIDE" << QString();
    QTest::newRow("dots only") << ".." << QString();
}

// A serial number from a server names the settings file: a hostile one reads
// only a file of the folder itself, never one beside or above it.
void tst_TevData::legacyXmlNameStaysInItsFolder()
{
    QFETCH(QString, serial);
    QFETCH(QString, plainName);
    // OUTSIDE.xml sits in the data folder itself, one level above "Config Files", which is the
    // only place a read may come from.
    const QString outside = dataFolderPath() + "OUTSIDE.xml";
    QVERIFY(testsupport::writeFile(outside, "<root><v Comment='from outside'/></root>"));
    TevCsv data(tempPath("hostile.csv"), true);
    data.meta()->comment = "kept";
    // The read fails and the comment is untouched, so the file above the folder was not opened.
    QVERIFY(!data.meta()->readLegacyXml(serial));
    QCOMPARE(data.meta()->comment, QString("kept"));

    // Its plain form names the folder's own file.
    if (!plainName.isEmpty()) {
        const QString own = dataSubFolder("Config Files") + plainName + ".xml";
        QVERIFY(testsupport::writeFile(own, "<root><v Comment='own'/></root>"));
        // The same serial now reads the file of its plain name from "Config Files", so the serial
        // is reduced to that name rather than refused outright.
        QVERIFY(data.meta()->readLegacyXml(serial));
        QCOMPARE(data.meta()->comment, QString("own"));
        QFile::remove(own);
    }
    // Both files are removed at the end, so one data row cannot see another row's files.
    QFile::remove(outside);
}

// QTEST_MAIN supplies main(), which runs every private slot in declaration order.
QTEST_MAIN(tst_TevData)
#include "tst_tevdata.moc"

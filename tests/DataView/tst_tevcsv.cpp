// Instrument CSV files read into data sets and written back: the separators,
// header sections, lines to skip, dates that do not exist, files that grow,
// are replaced or shrink, daylight-saving changes and export round trips.
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "datasettesting.h"
#include "Helper/globals.h"
#include "Helper/workerthread.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <malloc.h>
#include <thread>

using namespace datasettesting;

namespace {

const char* const ChildTestVariable = "TEV_CSV_CHILD";

QByteArray lines(std::initializer_list<const char*> list)
{
    QByteArray bytes;
    for (const char* line : list)
        bytes += QByteArray(line) + "\r\n";
    return bytes;
}

const QByteArray header = lines({"Instrument Name:,SFM1",
                                 "Serial Number:,SFM1F001",
                                 "Comment:,Orchard block 4",
                                 "Date,Time,Temp,Flow"});

// A thread for an import that stands for a read still busy with its file:
// the import begins only once the thread is asked to stop, or after
// longestMs when nobody asks. *held is set once it waits.
WorkerThread* heldThread(std::atomic<bool>* held, int longestMs)
{
    auto* thread = new WorkerThread;
    QObject::connect(
        thread, &QThread::started, thread,
        [thread, held, longestMs] {
            *held = true;
            const QDeadlineTimer deadline(longestMs);
            while (!thread->isInterruptionRequested() && !deadline.hasExpired())
                QThread::msleep(1);
        },
        Qt::DirectConnection);
    return thread;
}

QByteArray rowsOfJune(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "01/06/2022,10:" + QByteArray::number(10 + i / 60) + ":" + QByteArray::number(10 + i % 50) + ","
            + QByteArray::number(i) + ",2\r\n";
    return bytes;
}

bool exportAndWait(TevData* data, const QString& path, bool headerLines, bool allRows, QChar point, QChar separator)
{
    QSignalSpy spy(data, &TevData::exportFinished);
    if (!data->exportCsv(path, headerLines, allRows, point, separator))
        return false;
    return spy.wait(30000) && spy.at(0).at(0).toBool();
}

} // namespace

class tst_TevCsv : public QObject
{
    Q_OBJECT

private slots:
    void importMessages_data();
    void importMessages();
    void unchangedFileIsNotReadAgain();
    void startsFromTwoThreadsKeepTheirOwnThreads();
    void semicolonsAndDecimalCommas();
    void appendedHeaderSections();
    void headerKeysAndDescriptions();
    void skippedLines();
    void thirtyFirstOfFebruary();
    void trailingEmptyFields();
    void emptyColumnNameBetweenChannels();
    void columnLineAfterRowsStartsASection_data();
    void columnLineAfterRowsStartsASection();
    void growingFile();
    void unfinishedLastLine();
    void separatorLineGrownPastTheBoundReadsNothing();
    void separatorLineGrownPastTheBoundForgetsItsChannels_data();
    void separatorLineGrownPastTheBoundForgetsItsChannels();
    void replacedByBiggerFile();
    void shrunkFile();
    void failedReadIsTriedAgain();
    void noDecidingLineStartsOneSection_data();
    void noDecidingLineStartsOneSection();
    void decidingLines_data();
    void decidingLines();
    void growingFileEndsAsOneWholeRead_data();
    void growingFileEndsAsOneWholeRead();
    void boundsEndTheRead_data();
    void boundsEndTheRead();
    void boundsCostLittleMemory_data();
    void boundsCostLittleMemory();
    void blocksReadTogetherGiveTheOneThreadRead_data();
    void blocksReadTogetherGiveTheOneThreadRead();
    void progressOfABlockReadEndsAtTheFileSize();
    void seriesBuiltTogetherGiveTheOneThreadBuild_data();
    void seriesBuiltTogetherGiveTheOneThreadBuild();
    void channelsAndPeriodTogetherGiveTheStepByStepBuild_data();
    void channelsAndPeriodTogetherGiveTheStepByStepBuild();
    void daylightSavingChanges();
    void daylightSavingChangesHalfHourZone();
    void clockTimesOfEveryYear_data();
    void clockTimesOfEveryYear();
    void rowsInTheSkippedHourAreKeptAndCounted();
    void rowsOnTheTimeOfAnotherRowAreCounted_data();
    void rowsOnTheTimeOfAnotherRowAreCounted();
    void exportRoundTrip_data();
    void exportRoundTrip();
    void exportRoundTripSystemCommaLocale();
    void completeExportLinesUp();
    void exportRefusals();
    void destroyedWhileReading();
    void anImportAskedToStopReadsNoFurther_data();
    void anImportAskedToStopReadsNoFurther();
    void deletedDuringAnImportEndsItAtOnce();
};

void tst_TevCsv::importMessages_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("message");
    QTest::newRow("capital suffix") << "SFM1F001.CSV" << true << true << "Thread started";
    QTest::newRow("two dots") << "SFM1F001.old.csv" << true << false << "File was not CSV, and could not be imported.";
    QTest::newRow("text file") << "SFM1F001.txt" << true << false << "File was not CSV, and could not be imported.";
    QTest::newRow("missing") << "SFM1F001.csv" << false << false << "File does not exist.";
}

void tst_TevCsv::importMessages()
{
    QFETCH(QString, fileName);
    QFETCH(bool, create);
    QFETCH(bool, started);
    QFETCH(QString, message);
    QString path = tempPath(fileName);
    if (create)
        QVERIFY(testsupport::writeFile(path, header + lines({"01/06/2022,10:00:00,1,2"})));
    TevCsv data(path, true);
    QString text;
    QSignalSpy finished(&data, &TevData::importFinished);
    QCOMPARE(data.startImport(&text, QDateTime(), QDateTime(), nullptr), started);
    QCOMPARE(text, message);
    if (started)
        QVERIFY(finished.wait());
}

void tst_TevCsv::unchangedFileIsNotReadAgain()
{
    TevCsv data(writeCsv("SFM1F001.csv", header + lines({"01/06/2022,10:00:00,1,2"})), false);
    QVERIFY(importRows(&data));
    QString message;
    QVERIFY(!data.startImport(&message, QDateTime(), QDateTime(), nullptr));
    QCOMPARE(message, QString("We already have the data:SFM1F001"));
    QCOMPARE(data.getKey(), QString("SFM1F001"));
    QCOMPARE(data.getDisplayName(), QString("SFM1F001.csv in the repository"));
}

// The metadata collector starts a data set's metadata import on its own
// thread, with a thread it prepared, while the GUI thread starts an import of
// the same data set. Here both find the metadata current and start nothing:
// the collector's thread must stay the collector's, and the GUI's start must
// delete the thread it made.
void tst_TevCsv::startsFromTwoThreadsKeepTheirOwnThreads()
{
    constexpr int starts = 2000;
    const QString path = writeCsv("SFM1F001.csv", header + lines({"01/06/2022,10:00:00,1,2"}));
    TevCsv data(path, false);
    {
        QMutexLocker locker(data.metadataMutex());
        data.meta()->dataFileSize = QFileInfo(path).size();
        data.meta()->version = APPLICATION_VERSION;
    }
    auto* prepared = new QThread;
    std::atomic<bool> preparedDeleted{false};
    connect(prepared, &QObject::destroyed, prepared, [&preparedDeleted] { preparedDeleted = true; },
            Qt::DirectConnection);
    std::thread collector([&] {
        for (int i = 0; i < starts && !preparedDeleted; ++i) {
            QString message;
            data.startMetaImport(&message, prepared);
        }
    });
    for (int i = 0; i < starts && !preparedDeleted; ++i) {
        QString message;
        QVERIFY(!data.startMetaImport(&message, nullptr));
    }
    collector.join();

    QVERIFY(!preparedDeleted);
    QCOMPARE(data.findChildren<QThread*>().size(), 0);
    delete prepared;
}

void tst_TevCsv::semicolonsAndDecimalCommas()
{
    TevCsv data(writeCsv("semi.csv", lines({"Instrument Name:;SFM1", "DATE;TIME;Temp;Flow",
                                            "01/06/2022;10:00:00;21,5;-0,25", "01/06/2022;10:10:00;22;1,125"})),
                true);
    QVERIFY(importRows(&data));
    QCOMPARE(data.channelNames(), QStringList({"Temp", "Flow"}));
    QCOMPARE(rowTexts(&data), QStringList({"01/06/2022 10:00:00|21,5|-0,25", "01/06/2022 10:10:00|22|1,125"}));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-02 00:00:00")));
    QVERIFY(filterChannels(&data, {"Temp", "Flow"}, {"flow"}));
    cTevPlotData* flow = data.findPlotData("FLOW");
    QVERIFY(flow);
    QCOMPARE(flow->getRawYData(), QVector<double>({-0.25, 1.125}));
    QCOMPARE(tableTexts(&data), QStringList({"21,5|-0,25", "22|1,125"}));
}

void tst_TevCsv::appendedHeaderSections()
{
    const QByteArray second = lines({"Instrument Name:,SFM1", "Serial Number:,SFM1F002", "Date,Time,Flow,Extra",
                                     "02/06/2022,10:00:00,5,6"});
    TevCsv data(writeCsv("two.csv", header + lines({"01/06/2022,10:00:00,1,2"}) + second), true);
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.headers().size(), 2);
    QCOMPARE(data.channelNames(), QStringList({"Temp", "Flow", "Extra"}));
    const TevDataHeader* first = data.headers().at(0);
    const TevDataHeader* next = data.headers().at(1);
    QCOMPARE(first->serialNumber, QString("SFM1F001"));
    QCOMPARE(next->serialNumber, QString("SFM1F002"));
    QCOMPARE(next->columnFor(0), -1);
    QCOMPARE(next->columnFor(1), 0);
    QCOMPARE(next->columnFor(2), 1);
    QCOMPARE(next->firstRow, 1);
    QCOMPARE(next->lastRow, 1);
    QCOMPARE(data.getValueIndex(1, 1), 0);
    QCOMPARE(data.row(1).valueAt(data.getValueIndex(1, 1)), QString("5"));
    locker.unlock();
    const QStringList ranges = data.getChannelDateRanges();
    QCOMPARE(ranges.size(), 2);
    QVERIFY(ranges.at(1).startsWith("Date: "));
    QVERIFY(ranges.at(1).endsWith("\n"));
}

void tst_TevCsv::headerKeysAndDescriptions()
{
    TevCsv data(writeCsv("meta.csv", lines({"Instrument Name:,SFM1", "Comment:,North", "App Ver:,2.1", "Com Ver:,1.4",
                                            "App Serial:,A77", "Temp (C),deg C", "Flow,cm/hr,heat ratio",
                                            "Sap (in),cm,(out),mm", "Date,Time,Temp (C),Flow",
                                            "01/06/2022,10:00:00,1,2"})),
                true);
    QVERIFY(importMeta(&data));
    QVERIFY(data.isMetaLoaded());
    QVERIFY(!data.isDataLoaded());
    QCOMPARE(data.getInstrumentName(), QString("SFM1"));
    QCOMPARE(data.getComment(), QString("North"));
    QCOMPARE(data.meta()->allChannels, QStringList({"Temp (C)", "Flow"}));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.rowCount(), 0);
    const TevDataHeader* section = data.headers().at(0);
    QCOMPARE(section->appVersion, QString("2.1"));
    QCOMPARE(section->comVersion, QString("1.4"));
    QCOMPARE(section->appSerial, QString("A77"));
    QStringList descriptions;
    for (const TevChannelInfo* info : section->channelDescriptions)
        descriptions.append(info->name + "/" + info->unit + "/" + info->note);
    QCOMPARE(descriptions, QStringList({"Temp (C)/deg C/", "Flow/cm/hr/heat ratio", "Sap (in)/cm/", "Sap (out)/mm/"}));
    QVERIFY(section->headerText.startsWith("Instrument Name:,SFM1\r\nComment:,North\r\n"));
}

void tst_TevCsv::skippedLines()
{
    QByteArray bytes = header + lines({"01/06/2022,10:00:00,1,2"});
    bytes += QByteArray("01/06/2022,10:10:00,3,\xFF") + "\r\n";
    bytes += QByteArray("01/06/2022,10:20:00,3,4\0", 24) + "\r\n";
    bytes += lines({",,,", "01/06/2022,10:30:00,5", "01/06/2022,10:4x:00,5,6", "01/06/2022,10:50:00,7,8"});
    TevCsv data(writeCsv("skip.csv", bytes), true);
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data), QStringList({"01/06/2022 10:00:00|1|2", "01/06/2022 10:50:00|7|8"}));
}

void tst_TevCsv::thirtyFirstOfFebruary()
{
    TevCsv data(writeCsv("feb.csv", header + lines({"28/02/2022,23:00:00,1,2", "31/02/2022,10:00:00,3,4",
                                                    "01/03/2022,01:00:00,5,6", "01/03/2022,25:00:00,7,8"})),
                true);
    QVERIFY(importRows(&data));
    {
        QMutexLocker locker(data.dataMutex());
        QCOMPARE(data.rowCount(), 4);
        QVERIFY(!data.row(1).getDateTime().isValid());
        QVERIFY(!data.row(3).getDateTime().isValid());
        QCOMPARE(data.row(2).getDateTime(), local("2022-03-01 01:00:00"));
    }
    // Not read as the third of March, nor shown by the widest range.
    QVERIFY(filterChannels(&data, {"Temp"}, {}));
    QVERIFY(filterDate(&data, local("1900-01-01 00:00:00"), local("5000-01-01 00:00:00")));
    QCOMPARE(tableTexts(&data), QStringList({"1", "5"}));
}

void tst_TevCsv::trailingEmptyFields()
{
    TevCsv data(writeCsv("trail.csv", header + lines({"01/06/2022,10:00:00,1,2,,", "01/06/2022,10:10:00,3,,",
                                                      "01/06/2022,10:20:00,5,6,7", "01/06/2022,10:30:00,9"})),
                true);
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data),
             QStringList({"01/06/2022 10:00:00|1|2", "01/06/2022 10:10:00|3|", "01/06/2022 10:20:00|5|6"}));
}

void tst_TevCsv::emptyColumnNameBetweenChannels()
{
    TevCsv data(writeCsv("gap.csv", lines({"Date,Time,A,,B", "01/06/2022,10:00:00,1,x,3"})), true);
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    const TevDataHeader* section = data.headers().at(0);
    QCOMPARE(section->valueColumnCount, 3);
    QCOMPARE(section->columnFor(0), 0);
    QCOMPARE(section->columnFor(1), 2);
    QCOMPARE(data.row(0).valueAt(data.getValueIndex(0, 1)), QString("3"));
}

void tst_TevCsv::columnLineAfterRowsStartsASection_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("blockBytes");
    QTest::addRow("one thread") << 1 << (1 << 20);
    QTest::addRow("3 threads, blocks of 16 bytes") << 3 << 16;
}

// A column line without value columns between rows and the next column
// line must not give the rows already read the next line's columns.
void tst_TevCsv::columnLineAfterRowsStartsASection()
{
    QFETCH(int, threads);
    QFETCH(int, blockBytes);
    TevCsv data(writeCsv("recolumned.csv", lines({"Date,Time,A,B", "01/06/2022,10:00:00,1,2,3", "Date,Time",
                                                  "01/06/2022,10:05:00,4,5", "Date,Time,C",
                                                  "01/06/2022,10:10:00,6"})),
                true);
    data.setReadThreads(threads, blockBytes);
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.headers().size(), 2);
    QCOMPARE(data.rowCount(), 2);
    const TevDataHeader* first = data.headers().at(0);
    const TevDataHeader* second = data.headers().at(1);
    QCOMPARE(first->valueColumnCount, 2);
    QCOMPARE(first->firstRow, 0);
    QCOMPARE(first->lastRow, 0);
    QCOMPARE(second->valueColumnCount, 1);
    QCOMPARE(second->firstRow, 1);
    QCOMPARE(second->lastRow, 1);
    QCOMPARE(data.row(0).header(), first);
    QCOMPARE(data.row(0).rawValues(), QStringList({"1", "2"}));
    QCOMPARE(data.row(1).header(), second);
    QCOMPARE(data.row(1).rawValues(), QStringList({"6"}));
    QCOMPARE(data.channelNames(), QStringList({"A", "B", "C"}));
}

void tst_TevCsv::growingFile()
{
    const QByteArray first = header + lines({"01/06/2022,10:00:00,1,2"});
    const QString path = writeCsv("grow.csv", first);
    TevCsv data(path, false);
    QVERIFY(importRows(&data));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(lines({"01/06/2022,10:10:00,3,4"}));
    file.close();
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data), QStringList({"01/06/2022 10:00:00|1|2", "01/06/2022 10:10:00|3|4"}));
    QCOMPARE(data.sizeAtLastImport(), QFileInfo(path).size());
    // A second download appended: a new section, the earlier rows stay.
    QVERIFY(file.open(QIODevice::Append));
    file.write(lines({"Instrument Name:,SFM1", "Date,Time,Flow", "02/06/2022,10:00:00,9"}));
    file.close();
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data).size(), 3);
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.headers().size(), 2);
    QCOMPARE(data.row(2).valueAt(data.getValueIndex(2, 1)), QString("9"));
}

// The line that settles the separator was short while the file grew and
// then grew past the line bound: the file reads as nothing, as it does when
// read whole, and what was read of it before is forgotten.
void tst_TevCsv::separatorLineGrownPastTheBoundReadsNothing()
{
    TevCsvLimits limits;
    limits.lineBytes = 40;
    const QByteArray start = "Logger notes\r\nDate,Time,A";
    const QString path = writeCsv("grownpast.csv", start);
    TevCsv data(path, true);
    data.setLimits(limits);
    QVERIFY(importRows(&data));
    {
        QMutexLocker locker(data.dataMutex());
        QCOMPARE(data.headers().at(0)->headerText, QString("Logger notes\r\n"));
    }
    QVERIFY(testsupport::writeFile(path, start + QByteArray(",B").repeated(20) + "\r\n01/06/2022,10:00:00,1\r\n"));
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.headers().size(), 1);
    QVERIFY(data.headers().at(0)->headerText.isEmpty());
    QCOMPARE(data.rowCount(), 0);
    QVERIFY(data.importProblem().startsWith("grownpast.csv, line 2: the line is longer than 40 bytes."));
}

void tst_TevCsv::separatorLineGrownPastTheBoundForgetsItsChannels_data()
{
    QTest::addColumn<bool>("metadataFirst");
    QTest::addColumn<QStringList>("channels");
    QTest::newRow("rows read only") << false << QStringList();
    // A read from the start keeps the channels known before it: here those
    // of a metadata read, which takes the last line unfinished as it is.
    QTest::newRow("metadata read first") << true << QStringList({"A", "B"});
}

// A column line before the line that settles the separator gave a channel
// while that line was short; once it has grown past the line bound, the
// file reads as nothing, as when read whole, and the channel its rows came
// with goes too. The plot series made for it stays, emptied, as the plot
// may still hold it.
void tst_TevCsv::separatorLineGrownPastTheBoundForgetsItsChannels()
{
    QFETCH(bool, metadataFirst);
    QFETCH(QStringList, channels);
    TevCsvLimits limits;
    limits.lineBytes = 40;
    const QByteArray start = " Date,Time,A\r\n01/06/2022,10:00:00,1\r\nDate,Time,B";
    const QByteArray grown = start + QByteArray(",B").repeated(20) + "\r\n01/06/2022,10:05:00,2\r\n";
    const QString path = writeCsv("grownpast.csv", start);
    const QString wholePath = writeCsv("grownpast.csv", start);
    TevCsv data(path, true);
    TevCsv whole(wholePath, true);
    for (TevCsv* set : {&data, &whole}) {
        set->setLimits(limits);
        QVERIFY(!metadataFirst || importMeta(set));
    }
    QVERIFY(importRows(&data));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-02 00:00:00")));
    QVERIFY(filterChannels(&data, {"A"}, {"A"}));
    cTevPlotData* series = data.findPlotData("A");
    QVERIFY(series);
    QCOMPARE(series->getRawYData(), QVector<double>({1}));
    QVERIFY(testsupport::writeFile(path, grown));
    QVERIFY(testsupport::writeFile(wholePath, grown));
    QVERIFY(importRows(&data));
    QVERIFY(importRows(&whole));
    QCOMPARE(contentLines(&data), contentLines(&whole));
    QCOMPARE(data.importProblem(), whole.importProblem());
    QVERIFY(data.importProblem().startsWith("grownpast.csv, line 3: the line is longer than 40 bytes."));
    QCOMPARE(data.channelNames(), channels);
    QCOMPARE(data.meta()->allChannels, channels);
    QCOMPARE(data.plotSeries(), QList<cTevPlotData*>({series}));
    QVERIFY(series->getRawYData().isEmpty());
    QVERIFY(filterChannels(&data, {"A"}, {"A"}));
    QCOMPARE(tableTexts(&data), QStringList());
}

void tst_TevCsv::unfinishedLastLine()
{
    const QByteArray whole = header + lines({"01/06/2022,10:00:00,1,2", "01/06/2022,10:10:00,3.25,4"});
    const int cut = whole.indexOf("3.25") + 2;
    const QString path = writeCsv("cut.csv", whole.left(cut));
    TevCsv data(path, false);
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data), QStringList({"01/06/2022 10:00:00|1|2"}));
    QVERIFY(testsupport::writeFile(path, whole.left(whole.size() - 2)));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data), QStringList({"01/06/2022 10:00:00|1|2", "01/06/2022 10:10:00|3.25|4"}));
    QVERIFY(testsupport::writeFile(path, whole + lines({"01/06/2022,10:20:00,5,6"})));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data).size(), 3);
}

void tst_TevCsv::replacedByBiggerFile()
{
    const QString path = writeCsv("swap.csv", header + lines({"01/06/2022,10:00:00,1,2"}));
    TevCsv data(path, false);
    QVERIFY(importRows(&data));
    QVERIFY(testsupport::writeFile(path, lines({"Instrument Name:,SFM2", "Date,Time,Temp,Flow",
                                                "03/06/2022,08:00:00,7,8", "03/06/2022,08:10:00,9,10",
                                                "03/06/2022,08:20:00,11,12"})));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data), QStringList({"03/06/2022 08:00:00|7|8", "03/06/2022 08:10:00|9|10",
                                           "03/06/2022 08:20:00|11|12"}));
    // The same first bytes, but the rows read last time are gone.
    const QByteArray same = header + lines({"05/06/2022,10:00:00,1,2", "05/06/2022,10:10:00,3,4",
                                            "05/06/2022,10:20:00,5,6", "05/06/2022,10:30:00,7,8"});
    QVERIFY(testsupport::writeFile(path, same));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data).size(), 4);
    QCOMPARE(rowTexts(&data).first(), QString("05/06/2022 10:00:00|1|2"));
}

void tst_TevCsv::shrunkFile()
{
    const QString path = writeCsv("shrink.csv", header + lines({"01/06/2022,10:00:00,1,2", "01/06/2022,10:10:00,3,4"}));
    TevCsv data(path, false);
    QVERIFY(importRows(&data));
    QVERIFY(testsupport::writeFile(path, header + lines({"07/06/2022,10:00:00,5,6"})));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data), QStringList({"07/06/2022 10:00:00|5|6"}));
}

void tst_TevCsv::failedReadIsTriedAgain()
{
    // No column line yet: nothing can be read, and the same file is tried
    // again instead of being taken as read.
    const QString path = writeCsv("late.csv", lines({"Instrument Name:,SFM1", "Serial Number:,SFM1F001"}));
    TevCsv data(path, false);
    QVERIFY(importRows(&data));
    QCOMPARE(data.sizeAtLastImport(), 0);
    QVERIFY(importRows(&data));
    QVERIFY(testsupport::writeFile(path, header + lines({"01/06/2022,10:00:00,1,2"})));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data).size(), 1);
}

void tst_TevCsv::noDecidingLineStartsOneSection_data()
{
    QTest::addColumn<bool>("rows");
    QTest::newRow("full read") << true;
    QTest::newRow("metadata read") << false;
}

// No line settles the separator, so the file is not read; the read from the
// start has begun a new list of sections all the same, and the channels
// known from an earlier read stay.
void tst_TevCsv::noDecidingLineStartsOneSection()
{
    QFETCH(bool, rows);
    const QString path = writeCsv("nodate.csv", header);
    TevCsv data(path, true);
    QVERIFY(importMeta(&data));
    QVERIFY(testsupport::writeFile(path, lines({"Instrument Name:,SFM1", "Date", "Dates:Time,A",
                                                "01/06/2022,10:00:00,1,2"})));
    QVERIFY(rows ? importRows(&data) : importMeta(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.headers().size(), 1);
    const TevDataHeader* section = data.headers().first();
    QVERIFY(section->headerText.isEmpty());
    QVERIFY(!section->columnsSet);
    QCOMPARE(section->firstRow, 0);
    QCOMPARE(section->lastRow, -1);
    QCOMPARE(data.rowCount(), 0);
    QCOMPARE(data.channelNames(), QStringList({"Temp", "Flow"}));
}

void tst_TevCsv::decidingLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<char>("separator");
    QTest::newRow("comma") << QByteArray("Date,Time,A\r\n") << ',';
    QTest::newRow("comma in a field after a semicolon") << QByteArray("Date;Time;A,B\r\n") << ';';
    QTest::newRow("letter case and blanks") << QByteArray("dAtE \t,Time\r\n") << ',';
    QTest::newRow("no-break space") << QByteArray("Date\xa0;Time\r\n") << ';';
    QTest::newRow("longer word") << QByteArray("Dates,Time\r\nDate;Time\r\n") << ';';
    QTest::newRow("byte 0 after the word") << QByteArray("Date\0,Time,A\r\nDate;Time;B\r\n", 27) << ';';
    QTest::newRow("byte 0 only") << QByteArray("Date\0,Time,A\r\n", 14) << '\0';
}

// The line that settles the separator: its first field, every byte of it
// read as a Latin-1 character, is "date" once trimmed; a byte 0 is no blank.
void tst_TevCsv::decidingLines()
{
    QFETCH(QByteArray, content);
    QFETCH(char, separator);
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 longLineAt = -1;
    QCOMPARE(tCsvImport::detectSeparator(&file, 512, &longLineAt), separator);
    QCOMPARE(longLineAt, qint64(-1));
}

void tst_TevCsv::growingFileEndsAsOneWholeRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("cuts");
    // The file as written at each read: the quote opened before a line end
    // is still open when the next bytes come.
    QTest::newRow("unclosed quote in a column line") << QByteArray("\nDate,,\"\ne") << QList<int>{9};
    QTest::newRow("quoted name over a line end")
        << QByteArray("Date,Time,\"A\nB\",C\r\n01/06/2022,10:00:00,1,2\r\n") << QList<int>{13, 20};
    QTest::newRow("quoted value over a line end")
        << (header + "01/06/2022,10:00:00,\"1\n\",2\r\n01/06/2022,10:10:00,3,4\r\n")
        << QList<int>{header.size() + 23, header.size() + 24};
    QTest::newRow("undated last line")
        << (header + "31/02/2022,10:00:00,1,2\r\n01/06/2022,10:1x:00,3,4\r\n01/06/2022,10:20:00,5,6\r\n")
        << QList<int>{header.size() + 23, header.size() + 48, header.size() + 49};
}

void tst_TevCsv::growingFileEndsAsOneWholeRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, cuts);
    TevCsv whole(writeCsv("whole.csv", bytes), true);
    QVERIFY(importRows(&whole));
    const QString path = writeCsv("grown.csv", QByteArray());
    TevCsv grown(path, true);
    for (const int cut : cuts) {
        QVERIFY(testsupport::writeFile(path, bytes.left(cut)));
        QVERIFY(importRows(&grown));
    }
    QVERIFY(testsupport::writeFile(path, bytes));
    QVERIFY(importRows(&grown));
    QCOMPARE(contentLines(&grown), contentLines(&whole));
}

namespace {

QByteArray columnLine(int first, int count)
{
    QByteArray line = "Date,Time";
    for (int c = first; c < first + count; ++c)
        line += ",C" + QByteArray::number(c);
    return line + "\r\n";
}

QByteArray manyLines(const QByteArray& line, int count)
{
    QByteArray bytes;
    bytes.reserve(line.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

const QByteArray twoRows = lines({"01/06/2022,10:00:00,1,2", "01/06/2022,10:10:00,3,4"});
const QByteArray lateRow = lines({"01/06/2022,10:20:00,5,6"});
const QByteArray overMebibyte = QByteArray((1 << 20) + 1, '7');
const QString readUpTo = QStringLiteral(" The file was read up to the line before it.");

} // namespace

void tst_TevCsv::boundsEndTheRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("problem");
    const QByteArray start = header + twoRows;
    const QByteArray rowStart = "01/06/2022,10:20:00,5,";
    const QByteArray mebibyteRow = rowStart + QByteArray((1 << 20) - rowStart.size(), '7');
    QTest::newRow("row of 1 MiB and a byte") << (start + mebibyteRow + "7\r\n" + lateRow) << 2
                                             << "line 7: the line is longer than 1 MiB." + readUpTo;
    QTest::newRow("row of 1 MiB") << (start + mebibyteRow + "\r\n" + lateRow) << 4 << QString();
    QTest::newRow("no line end after 1 MiB") << (start + overMebibyte) << 2
                                             << "line 7: the line is longer than 1 MiB." + readUpTo;
    QTest::newRow("quoted field over many lines")
        << (start + "01/06/2022,10:20:00,5,\"" + manyLines("8\r\n", 400000) + "\"\r\n" + lateRow) << 2
        << "line 7: the line is longer than 1 MiB." + readUpTo;
    QTest::newRow("before the column line")
        << ("Instrument Name:,SFM1\r\n" + overMebibyte + "\r\nDate,Time,Temp,Flow\r\n" + twoRows) << 0
        << "line 2: the line is longer than 1 MiB. The file was not read.";
    QTest::newRow("4097 columns") << (start + columnLine(0, 4097) + lateRow) << 2
                                  << "line 7: the column line has more than 4096 columns." + readUpTo;
    QTest::newRow("4096 columns") << (columnLine(0, 4096) + "01/06/2022,10:00:00" + QByteArray(4096, ',') + "\r\n")
                                  << 1 << QString();
    QTest::newRow("4097 channels in all")
        << (start + columnLine(0, 4000) + "Instrument Name:,SFM1\r\n" + columnLine(3990, 200) + lateRow) << 2
        << "line 9: the file names more than 4096 channels." + readUpTo;
    QTest::newRow("65537 header lines") << (manyLines("Comment:,North\r\n", 65533) + header + twoRows) << 0
                                        << "line 65537: the file has more than 65536 header lines." + readUpTo;
    QTest::newRow("65536 header lines") << (manyLines("Comment:,North\r\n", 65532) + header + twoRows) << 2
                                        << QString();
}

// A file past a bound is read up to the line that passes it, with a message
// naming the file and the line; a file within them reads as usual.
void tst_TevCsv::boundsEndTheRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(QString, problem);
    const QString path = writeCsv("hostile.csv", bytes);
    TevCsv data(path, true);
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data).size(), rows);
    QCOMPARE(data.importProblem(), problem.isEmpty() ? problem : "hostile.csv, " + problem);
    QVERIFY(importMeta(&data));
    QCOMPARE(data.importProblem(), problem.isEmpty() ? problem : "hostile.csv, " + problem);
    // Put right, the file reads to its end and the message goes.
    QVERIFY(testsupport::writeFile(path, header + twoRows + lateRow));
    QVERIFY(importRows(&data));
    QCOMPARE(rowTexts(&data).size(), 3);
    QVERIFY(data.importProblem().isEmpty());
}

namespace {

// The largest resident size since the last reset, in bytes; -1 when the
// system cannot tell or reset it.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Memory freed earlier goes back to the system first, so that it is not
// counted as in use and then reused unseen.
bool resetPeakResident()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// Hostile files of tens of megabytes, made when needed.
QByteArray hostileFile(const QByteArray& kind)
{
    constexpr int megabytes = 1000000;
    if (kind == "column line of 17 MB") {
        QByteArray names = "Date,Time";
        for (int c = 0; names.size() < 17 * megabytes; ++c)
            names += ",N" + QByteArray::number(c);
        return names + "\r\n";
    }
    if (kind == "30 MB without a line end")
        return "Date,Time,A\r\n" + QByteArray(30 * megabytes, 'x');
    if (kind == "30 MB of short header lines")
        return manyLines("a\r\n", 10 * megabytes) + "Date,Time,A\r\n";
    if (kind == "30 MB of sections")
        return manyLines("Date,Time,A\r\nb\r\n", 30 * megabytes / 16);
    return columnLine(0, 4096) + manyLines("01/06/2022,10:00:00" + QByteArray(4096, ',') + "\r\n", 7200);
}

void tst_TevCsv::boundsCostLittleMemory_data()
{
    QTest::addColumn<QByteArray>("kind");
    for (const char* kind : {"column line of 17 MB", "30 MB without a line end", "30 MB of short header lines",
                             "30 MB of sections", "30 MB of wide rows of empty values"})
        QTest::newRow(kind) << QByteArray(kind);
}

// Hostile files of tens of megabytes: the reads, metadata and rows, add to
// the resident size less than three times the file's size (blocks read at
// once included), also when the metadata is read again (as every refresh of
// the viewer does).
void tst_TevCsv::boundsCostLittleMemory()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("The thread sanitizer's shadow memory makes resident sizes say nothing about the reader");
#endif
    QFETCH(QByteArray, kind);
    QString path;
    qint64 fileBytes = 0;
    {
        const QByteArray bytes = hostileFile(kind);
        fileBytes = bytes.size();
        path = writeCsv("big.csv", bytes);
    }
    TevCsv data(path, true);
    if (!resetPeakResident())
        QSKIP("the peak resident size cannot be reset here");
    const qint64 before = peakResidentBytes();
    QVERIFY(before > 0);
    QVERIFY(importMeta(&data));
    QVERIFY(importRows(&data));
    for (int again = 0; again < 3; ++again) {
        data.meta()->dataFileSize = 0;
        QVERIFY(importMeta(&data));
    }
    const qint64 growth = peakResidentBytes() - before;
    qInfo("file %.1f MB, peak resident growth %.1f MB", fileBytes / 1e6, growth / 1e6);
    QVERIFY2(growth < fileBytes * 3, qPrintable(QString::number(growth)));
}

// Blocks read on several threads report how far the read is, never beyond
// the file's size (a block reads past its cut to its last line's end), never
// going back, and end at the size.
void tst_TevCsv::progressOfABlockReadEndsAtTheFileSize()
{
    QByteArray bytes = header;
    for (int i = 0; i < 20000; ++i)
        bytes += "01/06/2022,10:00:00," + QByteArray::number(i) + ",2\r\n";
    TevCsv data(writeCsv("progress.csv", bytes), true);
    data.setReadThreads(3, 1000);
    QSignalSpy progress(&data, QOverload<int>::of(&TevData::progress));
    QVERIFY(importRows(&data));
    QList<int> reported;
    for (const QList<QVariant>& args : progress)
        reported.append(args.value(0).toInt());
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.last(), bytes.size());
    QVERIFY2(std::is_sorted(reported.cbegin(), reported.cend()), qPrintable(QString::number(reported.size())));
    QCOMPARE(data.rowCount(), 20000);
}

namespace {

// Sections that start and end anywhere: column lines in the middle, a
// section without rows, rows before any column line, invalid dates, rows
// with too few and too many values, quoted line ends, an unfinished row.
QByteArray sectionsEverywhere()
{
    QByteArray bytes = "01/06/2022,08:xx:00,0,0\r\n01/06/2022,09:00:00,0,0\r\n" + header;
    for (int i = 0; i < 12; ++i)
        bytes += "01/06/2022,10:" + QByteArray::number(10 + i) + ":00," + QByteArray::number(i) + ",2\r\n";
    bytes += lines({"31/02/2022,10:00:00,3,4", "01/06/2022,10:0x:01,3", "01/06/2022,1x:00:00,5,6", "01/06/2022,11:00:00,7", "01/06/2022,11:01:00,8,9,,",
                    "01/06/2022,11:02:00,8,9,10", "Date,Time,Flow,,Extra", "02/06/2022,08:00:00,1,,2",
                    "Instrument Name:,SFM2", "Serial Number:,SFM2F001", "Date,Time,Temp", "Comment:,empty section",
                    "Date,Time,Temp,Volts"});
    for (int i = 0; i < 9; ++i)
        bytes += "03/06/2022,07:0" + QByteArray::number(i) + ":00," + QByteArray::number(i) + ",3.3" + QByteArray::number(i)
            + "\r\n";
    bytes += "03/06/2022,07:10:00,\"a\r\nb\",\"c,d\"\r\nNot a row,\"x\ny\"\r\n03/06/2022,07:11:00,1,2\r\n";
    return bytes + "03/06/2022,07:12:00,5,6";
}

} // namespace

void tst_TevCsv::blocksReadTogetherGiveTheOneThreadRead_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<bool>("bounded");
    for (const int threads : {1, 3, 8}) {
        for (const int blockBytes : {7, 23, 64, 150, 400}) {
            QTest::addRow("%d threads, blocks of %d bytes", threads, blockBytes) << threads << blockBytes << false;
            QTest::addRow("%d threads, blocks of %d bytes, bounds", threads, blockBytes) << threads << blockBytes
                                                                                        << true;
        }
    }
}

// The file cut into blocks read on several threads gives exactly the rows,
// channels and sections of one read on one thread, and so does a read of
// the file as it grew.
void tst_TevCsv::blocksReadTogetherGiveTheOneThreadRead()
{
    QFETCH(int, threads);
    QFETCH(int, blockBytes);
    QFETCH(bool, bounded);
    // Bounded: the read ends at the tenth header line, or (three threads) at
    // a line of 45 bytes (the first section's twelfth row, lengthened).
    TevCsvLimits limits;
    if (bounded) {
        limits.lineBytes = 44;
        limits.headerLines = 9;
    }
    QByteArray bytes = sectionsEverywhere();
    if (bounded && threads == 3)
        bytes.replace("01/06/2022,10:21:00,11,2", "01/06/2022,10:21:00,11,2,,,,,,,,,,,,,,,,,,,,,");
    TevCsv one(writeCsv("one.csv", bytes), true);
    one.setReadThreads(1);
    one.setLimits(limits);
    QVERIFY(importRows(&one));
    const QStringList expected = contentLines(&one);
    QVERIFY(expected.size() > (bounded ? 10 : 30));
    QCOMPARE(one.importProblem().isEmpty(), !bounded);
    // A time that does not read leaves a row out, unless the line is before
    // any column line or has too few values.
    if (!bounded)
        QCOMPARE(one.undatedRowCount(), 1);

    TevCsv blocks(writeCsv("blocks.csv", bytes), true);
    blocks.setReadThreads(threads, blockBytes);
    blocks.setLimits(limits);
    QVERIFY(importRows(&blocks));
    QCOMPARE(contentLines(&blocks), expected);
    QCOMPARE(blocks.importProblem().section(',', 1), one.importProblem().section(',', 1));

    const QString path = writeCsv("grown.csv", bytes.left(bytes.size() / 3));
    TevCsv grown(path, true);
    grown.setReadThreads(threads, blockBytes);
    grown.setLimits(limits);
    QVERIFY(importRows(&grown));
    QVERIFY(testsupport::writeFile(path, bytes.left(bytes.size() * 2 / 3)));
    QVERIFY(importRows(&grown));
    QVERIFY(testsupport::writeFile(path, bytes));
    QVERIFY(importRows(&grown));
    QCOMPARE(contentLines(&grown), expected);
}

namespace {

// A double exactly, NaN and the sign of zero included.
QString exactly(double value)
{
    return QString::number(value, 'g', 17) + (std::signbit(value) ? "s" : "");
}

QString exactly(const QVector<double>& values)
{
    QStringList texts;
    for (double value : values)
        texts.append(exactly(value));
    return texts.join(' ');
}

// How the channels and the period are chosen: one after the other, or both
// at once (after a first choice of other channels and another period, or
// on fresh data).
enum class Choice { OneAfterTheOther, Together, TogetherAfterAnother };
// Lines of the four series in builtSeries(), after the table's.
constexpr int seriesLines = 20;

// The plot series of every channel of the fixture with its own processing
// (an average, limits and a running total, a daily total, none), built on
// the threads and in blocks of the rows given, after rules blanked Flow
// for a while and hid every channel for another while: each series, raw
// and as plotted, with its range, one text a line, then the table's cells.
QStringList builtSeries(int threads, int blockRows, Choice choice = Choice::OneAfterTheOther)
{
    TevCsv data(writeCsv("series.csv", sectionsEverywhere()), true);
    data.setReadThreads(1);
    data.setSeriesThreads(threads, blockRows);
    if (!importRows(&data))
        return {"not imported"};
    MarkedDataRules rules;
    rules.append(new MarkedDataRule(local("2022-06-01 10:12:00"), local("2022-06-01 10:15:00"), {"Flow"}));
    rules.append(new MarkedDataRule(local("2022-06-03 07:02:00"), local("2022-06-03 07:03:00")));
    data.setRules(rules);
    qDeleteAll(rules);
    const QStringList channels{"Temp", "Flow", "Volts", "Extra"};
    QList<ChannelFilterSettings> settings;
    settings.append(ChannelFilterSettings());
    settings[0].processingEnabled = settings[0].averageEnabled = true;
    settings[0].averageTaps = 3;
    settings.append(ChannelFilterSettings());
    settings[1].processingEnabled = settings[1].maxEnabled = settings[1].cumulativeEnabled = true;
    settings[1].maxValue = 8.5;
    settings.append(ChannelFilterSettings());
    settings[2].processingEnabled = settings[2].cumulativeEnabled = true;
    settings[2].cumulativeType = 1;
    settings.append(ChannelFilterSettings());
    {
        QMutexLocker locker(data.dataMutex());
        for (int c = 0; c < channels.size(); ++c)
            data.addPlotSeries(new cTevPlotData(&data, channels.at(c), settings.at(c)));
    }
    const QStringList table{"Temp", "Volts"};
    const QDateTime from = local("2022-01-01 00:00:00");
    const QDateTime to = local("2023-01-01 00:00:00");
    bool filtered = false;
    if (choice == Choice::OneAfterTheOther) {
        filtered = filterChannels(&data, table, channels) && filterDate(&data, from, to);
    } else {
        if (choice == Choice::TogetherAfterAnother
            && !(filterChannels(&data, {"Flow"}, {"Flow", "Extra"})
                 && filterDate(&data, local("2022-06-01 10:11:00"), local("2022-06-03 07:02:30"))))
            return {"not filtered first"};
        QSignalSpy done(&data, &TevData::filterFinished);
        filtered = data.filterByColumnAndDate(table, channels, {}, from, to) && done.wait();
    }
    if (!filtered)
        return {"not filtered"};
    QStringList texts = tableTexts(&data);
    QMutexLocker locker(data.dataMutex());
    for (const QString& channel : channels) {
        const cTevPlotData* series = data.findPlotData(channel);
        if (!series)
            return {"no series " + channel};
        texts << channel + " raw x: " + exactly(series->getRawXData())
              << channel + " raw y: " + exactly(series->getRawYData())
              << channel + " x: " + exactly(series->getPlotXData()) << channel + " y: " + exactly(series->getPlotYData())
              << QStringLiteral("%1 range %2 .. %3, %4 .. %5, data %6")
                     .arg(channel, exactly(series->minimum()), exactly(series->maximum()))
                     .arg(series->earliestMSecs())
                     .arg(series->latestMSecs())
                     .arg(series->hasData());
    }
    return texts;
}

} // namespace

void tst_TevCsv::seriesBuiltTogetherGiveTheOneThreadBuild_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("blockRows");
    for (const int threads : {1, 3, 8}) {
        for (const int blockRows : {1, 2, 5, 1000})
            QTest::addRow("%d threads, blocks of %d rows", threads, blockRows) << threads << blockRows;
    }
}

// Plot series built on several threads, a block of rows per task, are point
// for point the series one thread builds in one block: values missing,
// blanked or not numbers leave the same gaps, and the averages, limits and
// totals come out the same.
void tst_TevCsv::seriesBuiltTogetherGiveTheOneThreadBuild()
{
    QFETCH(int, threads);
    QFETCH(int, blockRows);
    const QStringList expected = builtSeries(1, 1000000);
    QVERIFY(expected.size() > seriesLines);
    // The fixture's series have points, gaps and a processed form.
    const QStringList series = expected.mid(expected.size() - seriesLines);
    QVERIFY(series.at(1).count(' ') > 10);
    QVERIFY(series.at(5).size() < series.at(0).size());
    QVERIFY(series.at(3) != series.at(1));
    QCOMPARE(builtSeries(threads, blockRows), expected);
}

void tst_TevCsv::channelsAndPeriodTogetherGiveTheStepByStepBuild_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("choice");
    for (const int threads : {1, 8}) {
        QTest::addRow("%d threads, fresh data", threads) << threads << int(Choice::Together);
        QTest::addRow("%d threads, after another choice", threads) << threads << int(Choice::TogetherAfterAnother);
    }
}

// Choosing the channels and the period in one go builds the series once,
// for the rows of the new period, as choosing the channels and then the
// period does: the same points, gaps, processing, ranges and table.
void tst_TevCsv::channelsAndPeriodTogetherGiveTheStepByStepBuild()
{
    QFETCH(int, threads);
    QFETCH(int, choice);
    const QStringList expected = builtSeries(threads, 5);
    QVERIFY(expected.size() > seriesLines);
    QCOMPARE(builtSeries(threads, 5, Choice(choice)), expected);
}

namespace {

// Rows around both changes of the year, read in the zone of TZ: every row's
// time must be the one QDateTime gives for the same local date and time.
void checkDaylightSavingRows(const QByteArray& rows, int expectedRows)
{
    TevCsv data(writeCsv("dst.csv", lines({"Date,Time,A"}) + rows), true);
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.rowCount(), expectedRows);
    const QList<QByteArray> texts = rows.split('\n');
    for (int r = 0; r < data.rowCount(); ++r) {
        const QList<QByteArray> fields = texts.at(r).trimmed().split(',');
        const QDateTime expected(QDate::fromString(fields.at(0), "dd/MM/yyyy"), QTime::fromString(fields.at(1), "hh:mm:ss"),
                                 Qt::LocalTime);
        // A time that occurs twice may be either instant; both show the
        // same local time.
        const QString format = "dd/MM/yyyy hh:mm:ss";
        QCOMPARE(data.row(r).getDateTime().toString(format), expected.toString(format));
        if (r > 0)
            QVERIFY(data.row(r).msecs() > data.row(r - 1).msecs());
    }
}

bool runChild(const char* function, const QByteArray& zone)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", zone);
    environment.insert(ChildTestVariable, "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {function});
    if (!process.waitForFinished(60000))
        return false;
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !output.contains(" 0 failed")) {
        qWarning("%s", output.constData());
        return false;
    }
    return true;
}

// The current data row of the test function run in a child process in
// Europe/Berlin, for a run in another zone.
bool runDataRowInBerlin(const char* function)
{
    const QByteArray tagged = QByteArray(function) + ':' + QTest::currentDataTag();
    return runChild(tagged.constData(), "Europe/Berlin");
}

} // namespace

void tst_TevCsv::daylightSavingChanges()
{
    if (qgetenv("TZ") != "Europe/Berlin") {
        QVERIFY(runChild("daylightSavingChanges", "Europe/Berlin"));
        return;
    }
    checkDaylightSavingRows(lines({"27/03/2022,01:30:00,1", "27/03/2022,01:59:00,2", "27/03/2022,03:00:00,3",
                                   "27/03/2022,04:00:00,4", "30/10/2022,01:30:00,5", "30/10/2022,02:30:00,6",
                                   "30/10/2022,03:30:00,7", "31/10/2022,00:00:00,8"}),
                            8);
    TevCsv data(writeCsv("dst2.csv", lines({"Date,Time,A", "27/03/2022,01:59:00,2", "27/03/2022,03:00:00,3"})), true);
    QVERIFY(importRows(&data));
    QMutexLocker lock(data.dataMutex());
    QCOMPARE(data.row(1).msecs() - data.row(0).msecs(), qint64(60000));
}

void tst_TevCsv::daylightSavingChangesHalfHourZone()
{
    if (qEnvironmentVariableIsSet(ChildTestVariable)) {
        // Lord Howe Island moves its clocks by half an hour.
        checkDaylightSavingRows(lines({"02/04/2022,23:00:00,1", "03/04/2022,01:45:00,2", "03/04/2022,02:00:00,3",
                                       "03/04/2022,12:00:00,4", "02/10/2022,01:59:00,5", "02/10/2022,02:30:00,6",
                                       "02/10/2022,12:00:00,7"}),
                                7);
        return;
    }
    QVERIFY(runChild("daylightSavingChangesHalfHourZone", "Australia/Lord_Howe"));
}

// Instants by the zone's rules in every year, where Qt 5.15 puts no summer
// time before 1970 and the changes after 2037 on the dates of 2037. A time
// the clock skipped is the instant it names before the change, which the
// moved clock shows later.
void tst_TevCsv::clockTimesOfEveryYear_data()
{
    QTest::addColumn<QByteArray>("dateAndTime");
    QTest::addColumn<QString>("utc");
    QTest::addColumn<bool>("skipped");
    QTest::addColumn<QString>("shown");
    QTest::newRow("summer time after 2037") << QByteArray("25/03/2040,03:30:00") << "2040-03-25T01:30:00Z" << false
                                            << "25/03/2040 03:30:00";
    QTest::newRow("skipped after 2037") << QByteArray("25/03/2040,02:30:00") << "2040-03-25T01:30:00Z" << true
                                        << "25/03/2040 03:30:00";
    QTest::newRow("repeated after 2037") << QByteArray("28/10/2040,02:30:00") << "2040-10-28T00:30:00Z" << false
                                         << "28/10/2040 02:30:00";
    QTest::newRow("summer time before 1970") << QByteArray("01/08/1948,12:00:00") << "1948-08-01T10:00:00Z" << false
                                             << "01/08/1948 12:00:00";
    QTest::newRow("winter before 1970") << QByteArray("15/01/1930,12:00:00") << "1930-01-15T11:00:00Z" << false
                                        << "15/01/1930 12:00:00";
    QTest::newRow("skipped before 1970") << QByteArray("06/04/1947,03:30:00") << "1947-04-06T02:30:00Z" << true
                                         << "06/04/1947 04:30:00";
    // From summer time to double summer time: the clock before the change
    // was already an hour ahead.
    QTest::newRow("skipped into double summer time")
        << QByteArray("11/05/1947,03:30:00") << "1947-05-11T01:30:00Z" << true << "11/05/1947 04:30:00";
    QTest::newRow("skipped in 2024") << QByteArray("31/03/2024,02:30:00") << "2024-03-31T01:30:00Z" << true
                                     << "31/03/2024 03:30:00";
}

void tst_TevCsv::clockTimesOfEveryYear()
{
    QFETCH(QByteArray, dateAndTime);
    QFETCH(QString, utc);
    QFETCH(bool, skipped);
    QFETCH(QString, shown);
    if (qgetenv("TZ") != "Europe/Berlin") {
        QVERIFY(runDataRowInBerlin("clockTimesOfEveryYear"));
        return;
    }
    TevCsv data(writeCsv("clock.csv", lines({"Date,Time,A"}) + dateAndTime + ",1\r\n"), true);
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.rowCount(), 1);
    QCOMPARE(data.row(0).msecs(), QDateTime::fromString(utc, Qt::ISODate).toMSecsSinceEpoch());
    QCOMPARE(data.row(0).getDateTime().toString("dd/MM/yyyy hh:mm:ss"), shown);
    QCOMPARE(data.skippedClockRowCount(), skipped ? 1 : 0);
}

// Instruments that keep standard time all year write the hour the clock
// skips: its rows are kept, each once, also across reads of a growing file
// whose last line was unfinished, and the reader says how many there are.
void tst_TevCsv::rowsInTheSkippedHourAreKeptAndCounted()
{
    if (qgetenv("TZ") != "Europe/Berlin") {
        QVERIFY(runChild("rowsInTheSkippedHourAreKeptAndCounted", "Europe/Berlin"));
        return;
    }
    const QByteArray rows = lines({"Date,Time,A", "31/03/2024,01:45:00,1", "31/03/2024,02:00:00,2",
                                   "31/03/2024,02:15:00,3", "31/03/2024,02:30:00,4"});
    const QString path = writeCsv("standard.csv", rows.left(rows.size() - 2));
    TevCsv data(path, true);
    QVERIFY(importRows(&data));
    {
        QMutexLocker locker(data.dataMutex());
        QCOMPARE(data.rowCount(), 4);
        QCOMPARE(data.skippedClockRowCount(), 3);
    }
    QVERIFY(testsupport::writeFile(path, rows + lines({"31/03/2024,02:45:00,5", "31/03/2024,03:00:00,6"})));
    QVERIFY(importRows(&data));
    QMutexLocker locker(data.dataMutex());
    QCOMPARE(data.rowCount(), 6);
    QCOMPARE(data.skippedClockRowCount(), 4);
    // A quarter hour apart, as written: 02:45 standard time is 03:45 by the
    // clock, after 03:00 by the clock.
    const qint64 first = data.row(0).msecs();
    for (int r = 1; r < 5; ++r)
        QCOMPARE(data.row(r).msecs() - first, qint64(r) * 15 * 60 * 1000);
    QCOMPARE(data.row(5).getDateTime().toString("hh:mm"), QString("03:00"));
    QCOMPARE(data.row(4).getDateTime().toString("hh:mm"), QString("03:45"));
    QVERIFY(data.importNotice().startsWith("standard.csv: 4 rows fall in the time the clock skipped"));
}

void tst_TevCsv::rowsOnTheTimeOfAnotherRowAreCounted_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<int>("repeated");
    QTest::addColumn<QString>("notice");
    const QString sameTime = QStringLiteral("Rows of the same time are all kept, in file order.");
    QTest::newRow("spring, instrument on standard time")
        << lines({"31/03/2024,01:30:00,1", "31/03/2024,02:00:00,2", "31/03/2024,02:30:00,3", "31/03/2024,03:00:00,4",
                  "31/03/2024,03:30:00,5"})
        << 2
        << "times.csv: 2 rows fall in the time the clock skipped when summer time began. Instruments that keep "
           "standard time write such times: they were read as standard time and shown by the summer-time clock. 2 "
           "rows fall on the time of another row. "
            + sameTime;
    QTest::newRow("autumn, instrument on the local clock")
        << lines({"27/10/2024,01:30:00,1", "27/10/2024,02:00:00,2", "27/10/2024,02:30:00,3", "27/10/2024,02:00:00,4",
                  "27/10/2024,02:30:00,5", "27/10/2024,03:00:00,6"})
        << 2 << "times.csv: 2 rows fall on the time of another row. " + sameTime;
    QTest::newRow("one time written twice")
        << lines({"01/06/2022,10:00:00,1", "01/06/2022,10:00:00,2", "01/06/2022,10:10:00,3"}) << 1
        << "times.csv: 1 row falls on the time of another row. " + sameTime;
    QTest::newRow("back to a time long before")
        << lines({"01/06/2022,10:00:00,1", "01/06/2022,10:10:00,2", "01/06/2022,10:20:00,3", "01/06/2022,10:00:00,4"})
        << 1 << "times.csv: 1 row falls on the time of another row. " + sameTime;
    QTest::newRow("out of order, each time once")
        << lines({"01/06/2022,10:20:00,1", "01/06/2022,10:00:00,2", "01/06/2022,10:10:00,3"}) << 0 << QString();
    QTest::newRow("dates that do not exist have no time")
        << lines({"31/02/2022,10:00:00,1", "31/02/2022,10:00:00,2"}) << 0 << QString();
}

// Every row is kept in file order; the reader counts those on the time of
// an earlier row, the same whether the file is read whole or grows, its last
// line read first without its line end.
void tst_TevCsv::rowsOnTheTimeOfAnotherRowAreCounted()
{
    if (qgetenv("TZ") != "Europe/Berlin") {
        QVERIFY(runDataRowInBerlin("rowsOnTheTimeOfAnotherRowAreCounted"));
        return;
    }
    QFETCH(QByteArray, rows);
    QFETCH(int, repeated);
    QFETCH(QString, notice);
    const QByteArray whole = lines({"Date,Time,A"}) + rows;
    TevCsv once(writeCsv("times.csv", whole), true);
    QVERIFY(importRows(&once));
    const QString grownPath = tempPath("times.csv");
    QVERIFY(testsupport::writeFile(grownPath, whole.left(whole.size() - 2)));
    TevCsv grown(grownPath, true);
    QVERIFY(importRows(&grown));
    {
        QMutexLocker locker(grown.dataMutex());
        QCOMPARE(grown.repeatedTimeRowCount(), repeated);
    }
    QVERIFY(testsupport::writeFile(grownPath, whole));
    QVERIFY(importRows(&grown));
    for (TevCsv* data : {&once, &grown}) {
        QMutexLocker locker(data->dataMutex());
        QCOMPARE(data->rowCount(), rows.count('\n'));
        for (int r = 0; r < data->rowCount(); ++r)
            QCOMPARE(data->row(r).valueAt(0), QString::number(r + 1));
        QCOMPARE(data->repeatedTimeRowCount(), repeated);
        QCOMPARE(data->importNotice(), notice);
    }
}

void tst_TevCsv::exportRoundTrip_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("germanDefault");
    QTest::newRow("point, comma") << "." << "," << false;
    QTest::newRow("comma, semicolon") << "," << ";" << false;
    QTest::newRow("comma, comma") << "," << "," << false;
    QTest::newRow("comma, semicolon, German default") << "," << ";" << true;
}

void tst_TevCsv::exportRoundTrip()
{
    QFETCH(QString, point);
    QFETCH(QString, separator);
    QFETCH(bool, germanDefault);
    if (germanDefault)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QChar sep = separator.at(0);
    TevCsv data(writeCsv("SFM1F001.csv", lines({"Instrument Name:,SFM \"one\"", "Serial Number:,sfm1f001",
                                                "Comment:,North; east", "Date,Time,Temp \xB0" "C,Flow;in,Note",
                                                "01/06/2022,10:00:00,21.5,-0.25,ok", "01/06/2022,10:10:00,22,1.125,",
                                                "02/06/2022,00:00:05,,7,\"a,b;\"\"c\"\"\""})),
                true);
    QVERIFY(importRows(&data));
    {
        QMutexLocker locker(data.dataMutex());
        data.row(1).setValue(2, "two\r\nlines");
    }
    QVERIFY(filterChannels(&data, {QString::fromLatin1("Temp \xB0" "C"), "Flow;in", "Note"}, {}));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-03 00:00:00")));
    const QString out = tempPath("export.csv");
    QVERIFY(exportAndWait(&data, out, true, false, point.at(0), sep));
    QLocale::setDefault(QLocale::c());
    TevCsv back(out, true);
    QVERIFY(importRows(&back));
    QCOMPARE(back.channelNames(), data.channelNames() + QStringList{});
    QStringList expected = rowTexts(&data);
    for (QString& row : expected) {
        QStringList fields = row.split('|');
        for (int i = 1; i < fields.size(); ++i) {
            if (point == ",")
                fields[i].replace('.', ',');
            else
                fields[i].replace(',', '.');
        }
        row = fields.join('|') + "|";
    }
    QCOMPARE(rowTexts(&back), expected);
    QCOMPARE(back.getInstrumentName(), QString("SFM \"one\""));
    QCOMPARE(back.getComment(), QString("North; east"));
    QMutexLocker locker(back.dataMutex());
    QCOMPARE(back.headers().at(0)->serialNumber, QString("SFM1F001"));
}

void tst_TevCsv::exportRoundTripSystemCommaLocale()
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "de_DE.UTF-8");
    environment.insert(ChildTestVariable, "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {"exportRoundTrip"});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray output = process.readAll();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
    QVERIFY2(output.contains(" 0 failed"), output.constData());
}

void tst_TevCsv::completeExportLinesUp()
{
    // The second section has no Temp and puts its channels in another order.
    TevCsv data(writeCsv("all.csv", lines({"Date,Time,Temp,Flow", "01/06/2022,10:00:00,1,2", "Instrument Name:,X",
                                           "Date,Time,Extra,Flow", "02/06/2022,10:00:00,9,8"})),
                true);
    QVERIFY(importRows(&data));
    QVERIFY(filterChannels(&data, {"Flow"}, {}));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-03 00:00:00")));
    const QString out = tempPath("all.csv");
    QVERIFY(exportAndWait(&data, out, false, true, '.', ','));
    QCOMPARE(testsupport::readFile(out), lines({"Date,Time,Temp,Flow,Extra,", "01/06/2022,10:00:00,1,2,,",
                                                "02/06/2022,10:00:00,,8,9,"}));
    const QString table = tempPath("table.csv");
    QVERIFY(exportAndWait(&data, table, false, false, ',', ';'));
    QCOMPARE(testsupport::readFile(table), lines({"Date;Time;Flow;", "01/06/2022;10:00:00;2;", "02/06/2022;10:00:00;8;"}));
}

void tst_TevCsv::exportRefusals()
{
    TevCsv data(writeCsv("few.csv", header + lines({"01/06/2022,10:00:00,1,2"})), true);
    QVERIFY(!data.exportCsv(tempPath("x.csv"), false, true, '.', ','));
    QVERIFY(importRows(&data));
    // Nothing filtered yet.
    QVERIFY(!data.exportCsv(tempPath("x.csv"), false, true, '.', ','));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-03 00:00:00")));
    QVERIFY(!data.exportCsv(tempPath("x.txt"), false, true, '.', ','));
    QVERIFY(exportAndWait(&data, tempPath("x.CSV"), false, true, '.', ','));
}

void tst_TevCsv::destroyedWhileReading()
{
    QByteArray bytes = header;
    for (int i = 0; i < 50000; ++i)
        bytes += "01/06/2022,10:00:00," + QByteArray::number(i) + ",2\r\n";
    const QString path = writeCsv("big.csv", bytes);
    auto* data = new TevCsv(path, false);
    QString message;
    QVERIFY(data->startImport(&message, QDateTime(), QDateTime(), nullptr));
    delete data;
    auto* filtered = new TevCsv(path, false);
    QVERIFY(importRows(filtered));
    QVERIFY(filtered->filterByColumnAndDate({"Temp"}, {"Temp", "Flow"}, {}, local("2022-06-01 00:00:00"),
                                            local("2022-06-02 00:00:00")));
    delete filtered;
}

void tst_TevCsv::anImportAskedToStopReadsNoFurther_data()
{
    QTest::addColumn<bool>("rows");
    QTest::newRow("rows") << true;
    QTest::newRow("header lines only") << false;
}

// Asked to stop while it reads (its thread's interruption, as the end of
// the data set and the end of the process ask it), an import reads on no
// further and takes nothing more; the next read is a whole one all the
// same.
void tst_TevCsv::anImportAskedToStopReadsNoFurther()
{
    QFETCH(bool, rows);
    const QString path = writeCsv("stopped.csv", header + rowsOfJune(2000));
    TevCsv data(path, false);
    std::atomic<bool> held{false};
    WorkerThread* thread = heldThread(&held, 10000 * testsupport::timeScale());
    QSignalSpy ended(&data, &TevData::importFinished);
    QString message;
    QVERIFY(rows ? data.startImport(&message, QDateTime(), QDateTime(), thread) : data.startMetaImport(&message, thread));
    QTRY_VERIFY_WITH_TIMEOUT(held, 5000 * testsupport::timeScale());
    thread->requestInterruption();
    QVERIFY(ended.wait(30000));
    QCOMPARE(data.rowCount(), 0);
    QCOMPARE(data.channelNames(), QStringList());

    QVERIFY(rows ? importRows(&data) : importMeta(&data));
    TevCsv whole(path, false);
    QVERIFY(rows ? importRows(&whole) : importMeta(&whole));
    QCOMPARE(data.channelNames(), QStringList({"Temp", "Flow"}));
    QCOMPARE(contentLines(&data), contentLines(&whole));
}

// Deleting a data set (the viewer closes, the file leaves the list) while
// its import is busy with the file asks the import to stop: the deletion
// returns at once, not once the whole file is read.
void tst_TevCsv::deletedDuringAnImportEndsItAtOnce()
{
    const QString path = writeCsv("deleted.csv", header + rowsOfJune(2000));
    auto* data = new TevCsv(path, false);
    std::atomic<bool> held{false};
    QString message;
    QVERIFY(data->startImport(&message, QDateTime(), QDateTime(), heldThread(&held, 10000 * testsupport::timeScale())));
    QTRY_VERIFY_WITH_TIMEOUT(held, 5000 * testsupport::timeScale());
    QElapsedTimer clock;
    clock.start();
    delete data;
    QVERIFY2(clock.elapsed() < 1000 * testsupport::timeScale(), qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(tst_TevCsv)
#include "tst_tevcsv.moc"

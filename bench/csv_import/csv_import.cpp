// Times the import of two years of one-minute data (1,051,200 rows of 24
// channels) through TevCsv beside pandas' read_csv of the same file, the
// memory each holds, an incremental import of 1% more rows, and the plot
// series of 10 channels with a running average of 360 points.
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int rowsPerYear = 525600;
constexpr int totalRows = 2 * rowsPerYear;
constexpr int channelCount = 24;
constexpr int headerLineCount = 6;

QByteArray headerText()
{
    QByteArray text = "Instrument Name:,Orchard SFM\r\nSerial Number:,SFM1F001\r\nComment:,Block 4 north\r\n"
                      "App Ver:,4.2\r\nCom Ver:,1.9\r\nApp Serial:,A1234\r\nDate,Time";
    for (int c = 1; c <= channelCount; ++c)
        text += ",Ch" + QByteArray::number(c);
    return text + "\r\n";
}

// Values as instruments write them: temperatures, flows, counts, voltages.
void appendRows(QByteArray& out, int first, int count)
{
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0, 0), Qt::UTC);
    char line[512];
    for (int r = first; r < first + count; ++r) {
        const QDateTime t = start.addSecs(qint64(r) * 60);
        const QDate d = t.date();
        const QTime tm = t.time();
        int n = std::snprintf(line, sizeof line, "%02d/%02d/%04d,%02d:%02d:%02d", d.day(), d.month(), d.year(), tm.hour(),
                              tm.minute(), tm.second());
        for (int c = 0; c < channelCount; ++c) {
            const double phase = r * 0.004363 + c;
            switch (c % 4) {
            case 0:
                n += std::snprintf(line + n, sizeof line - size_t(n), ",%.3f", 20.0 + 8.0 * std::sin(phase));
                break;
            case 1:
                n += std::snprintf(line + n, sizeof line - size_t(n), ",%.2f", 12.5 * std::cos(phase));
                break;
            case 2:
                n += std::snprintf(line + n, sizeof line - size_t(n), ",%d", (r * 7 + c) % 1000);
                break;
            default:
                n += std::snprintf(line + n, sizeof line - size_t(n), ",%.4f", 3.3 + 0.01 * std::sin(phase * 3));
                break;
            }
        }
        out.append(line, n);
        out.append("\r\n");
    }
}

QString makeFile(const QString& folder)
{
    QDir().mkpath(folder);
    const QString path = folder + "/SFM1F001.csv";
    if (QFileInfo(path).size() > 0)
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(headerText());
    for (int first = 0; first < totalRows; first += 100000) {
        QByteArray block;
        appendRows(block, first, qMin(100000, totalRows - first));
        file.write(block);
    }
    file.close();
    QFile::remove(path);
    QFile::rename(path + ".part", path);
    return path;
}

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

bool importAndWait(TevCsv* data, double* seconds)
{
    QSignalSpy spy(data, &TevData::importFinished);
    QElapsedTimer clock;
    clock.start();
    QString message;
    if (!data->startImport(&message, QDateTime(), QDateTime(), nullptr)) {
        std::printf("import not started: %s\n", qPrintable(message));
        return false;
    }
    if (!spy.wait(600000))
        return false;
    *seconds = clock.nsecsElapsed() / 1e9;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString source = makeFile(QStringLiteral(TEV_BENCH_DATA_DIR));
    const qint64 fileBytes = QFileInfo(source).size();
    // The import reads a copy that the incremental step grows.
    const QString path = QStringLiteral(TEV_BENCH_DATA_DIR) + "/work/SFM1F001.csv";
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    QFile::copy(source, path);
    std::printf("file: %d rows, %d channels, %.1f MB\n", totalRows, channelCount, mb(fileBytes));

    // pandas first, in its own process.
    QProcess pandas;
    pandas.start("/usr/bin/python3", {QStringLiteral(TEV_BENCH_SOURCE_DIR) + "/pandas_read.py", source,
                                      QString::number(headerLineCount)});
    double pandasSeconds = 0;
    qint64 frameBytes = 0;
    qint64 pandasResident = 0;
    if (pandas.waitForFinished(1200000) && pandas.exitCode() == 0) {
        const QList<QByteArray> figures = pandas.readAllStandardOutput().trimmed().split(' ');
        pandasSeconds = figures.value(0).toDouble();
        frameBytes = figures.value(1).toLongLong();
        pandasResident = figures.value(2).toLongLong();
    } else {
        std::printf("pandas failed: %s\n", pandas.readAllStandardError().constData());
    }

    const qint64 before = residentBytes();
    auto* data = new TevCsv(path, false);
    double importSeconds = 0;
    if (!importAndWait(data, &importSeconds))
        return 1;
    const qint64 held = residentBytes() - before;
    std::printf("\nfull import (TevCsv):    %.3f s  (%.0f MB/s), %d rows\n", importSeconds,
                mb(fileBytes) / importSeconds, data->rowCount());
    std::printf("pandas read_csv:         %.3f s  (%.0f MB/s)\n", pandasSeconds, mb(fileBytes) / pandasSeconds);
    std::printf("pandas / import:         %.2f  (goal: at least 3)\n", pandasSeconds / importSeconds);
    std::printf("\nmemory held by the data set (resident growth): %.1f MB (rows %.1f MB)\n", mb(held),
                mb(data->rowMemoryBytes()));
    std::printf("pandas DataFrame: %.1f MB (memory_usage deep), resident growth %.1f MB  (goal: below)\n",
                mb(frameBytes), mb(pandasResident));

    // 1% more rows appended.
    {
        QFile file(path);
        file.open(QIODevice::Append);
        QByteArray more;
        appendRows(more, totalRows, totalRows / 100);
        file.write(more);
    }
    double incrementalSeconds = 0;
    if (!importAndWait(data, &incrementalSeconds))
        return 1;
    std::printf("\nincremental import of %d rows: %.3f s = %.1f%% of the full import (goal: within 5%%), %d rows\n",
                totalRows / 100, incrementalSeconds, 100.0 * incrementalSeconds / importSeconds, data->rowCount());

    // Plot series of 10 channels, each with a running average of 360 points.
    QStringList plotted;
    ChannelFilterSettings average;
    average.processingEnabled = true;
    average.averageEnabled = true;
    average.averageTaps = 360;
    {
        QMutexLocker locker(data->dataMutex());
        for (int c = 1; c <= 10; ++c) {
            plotted.append("Ch" + QString::number(c));
            data->addPlotSeries(new cTevPlotData(data, plotted.last(), average));
        }
    }
    QSignalSpy filtered(data, &TevData::filterFinished);
    QElapsedTimer clock;
    clock.start();
    data->filterByColumnAndDate(plotted, plotted, {}, data->getFirstDate(), data->getLastDate());
    filtered.wait(600000);
    const double plotSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("\nplot series of 10 channels, running average of 360 (date filter over all rows included): %.3f s"
                " = %.0f%% of the import's time (goal: within it), %d points each\n",
                plotSeconds, 100.0 * plotSeconds / importSeconds,
                data->findPlotData("Ch1") ? data->findPlotData("Ch1")->getPlotXData().size() : 0);

    // The date filter again with a rule and hide-wrapped data on.
    MarkedDataRules rules;
    rules.append(new MarkedDataRule(data->getFirstDate().addDays(30), data->getFirstDate().addDays(60), {"Ch3"}));
    rules.append(new MarkedDataRule(data->getFirstDate().addDays(90), data->getFirstDate().addDays(91)));
    data->setRules(rules);
    qDeleteAll(rules);
    data->setHideWrappedData(true);
    clock.restart();
    data->filterByDate(data->getFirstDate(), data->getLastDate().addSecs(1));
    filtered.wait(600000);
    std::printf("date filter with rules and hide-wrapped data, plots rebuilt: %.3f s\n", clock.nsecsElapsed() / 1e9);
    delete data;
    return 0;
}

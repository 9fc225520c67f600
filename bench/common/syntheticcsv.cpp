/*
 * Makes the benchmarks' instrument CSV file: headerText and appendRows produce header and rows as
 * text, each row computed from its index alone, and makeFile writes them in blocks to a file made
 * once and reused by later runs. benchFile fixes the path, row count and channel count the
 * benchmarks share.
 */
#include "syntheticcsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace syntheticcsv {

namespace {
// At most this many rows' text is held in memory at once while the file is written.
constexpr int rowsPerBlock = 100000;
} // namespace

QDateTime firstRowTime()
{
    return QDateTime(QDate(2021, 1, 1), QTime(0, 0, 0), Qt::UTC);
}

QByteArray headerText(int channelCount)
{
    QByteArray text = "Instrument Name:,Orchard SFM\r\nSerial Number:,SFM1F001\r\nComment:,Block 4 north\r\n"
                      "App Ver:,4.2\r\nCom Ver:,1.9\r\nApp Serial:,A1234\r\nDate,Time";
    for (int c = 1; c <= channelCount; ++c)
        text += ",Ch" + QByteArray::number(c);
    return text + "\r\n";
}

void appendRows(QByteArray& out, int first, int count, int channelCount)
{
    const QDateTime start = firstRowTime();
    char line[4096];
    for (int r = first; r < first + count; ++r) {
        const QDateTime t = start.addSecs(qint64(r) * 60);
        const QDate d = t.date();
        const QTime tm = t.time();
        // Row r's time is firstRowTime plus r minutes, written day/month/year: row 60 reads
        // 01/01/2021,01:00:00.
        int n = std::snprintf(line, sizeof line, "%02d/%02d/%04d,%02d:%02d:%02d", d.day(), d.month(), d.year(), tm.hour(),
                              tm.minute(), tm.second());
        // A channel is added only while more than 32 bytes of the 4096 remain, so a row of very
        // many channels ends early instead of running past the buffer.
        for (int c = 0; c < channelCount && size_t(n) + 32 < sizeof line; ++c) {
            const double phase = r * 0.004363 + c;
            switch (c % 4) {
            case 0:
                n += std::snprintf(line + n, sizeof line - size_t(n), ",%.3f", 20.0 + 8.0 * std::sin(phase));
                break;
            case 1:
                n += std::snprintf(line + n, sizeof line - size_t(n), ",%.2f", 12.5 * std::cos(phase));
                break;
            case 2:
                // Counts step by 7 per row and wrap below 1000: row 200 of channel 2 gives 1402 %
                // 1000 = 402.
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

QString makeFile(const QString& path, int rows, int channelCount)
{
    // A file with content is returned untouched, without checking its rows or channels.
    if (QFileInfo(path).size() > 0)
        return path;
    QDir().mkpath(QFileInfo(path).path());
    std::printf("making %s ...\n", qPrintable(path));
    // The rows are written to a ".part" file that is renamed over the path only when complete, so
    // an interrupted run leaves nothing under the final name.
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(headerText(channelCount));
    for (int first = 0; first < rows; first += rowsPerBlock) {
        QByteArray block;
        appendRows(block, first, qMin(rowsPerBlock, rows - first), channelCount);
        file.write(block);
    }
    file.close();
    QFile::remove(path);
    QFile::rename(path + ".part", path);
    return path;
}

QString benchFile()
{
    return makeFile(QStringLiteral(TEV_BENCH_DATA_DIR) + "/SFM1F001.csv", benchRows, benchChannels);
}

} // namespace syntheticcsv

/*
 * Builds an instrument CSV file: headerText gives six header lines and the column line, appendRows
 * adds rows computed from the row index alone, and makeFile writes both to disk once. Because a
 * row depends only on its index, blocks of any size join into the same text.
 */
#include "instrumentcsv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace instrumentcsv {

QByteArray headerText(int channels)
{
    QByteArray text = "Instrument Name:,Orchard SFM\r\nSerial Number:,SFM1F001\r\nComment:,Block 4 north\r\n"
                      "App Ver:,4.2\r\nCom Ver:,1.9\r\nApp Serial:,A1234\r\nDate,Time";
    for (int c = 1; c <= channels; ++c)
        text += ",Ch" + QByteArray::number(c);
    return text + "\r\n";
}

// Row r is stamped r minutes after 2021-01-01 00:00 UTC, as day/month/year: row 1441 reads
// 02/01/2021,00:01:00.
void appendRows(QByteArray& out, int first, int count, int channels)
{
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0, 0), Qt::UTC);
    char line[1024];
    for (int r = first; r < first + count; ++r) {
        const QDateTime t = start.addSecs(qint64(r) * 60);
        const QDate d = t.date();
        const QTime tm = t.time();
        int n = std::snprintf(line, sizeof line, "%02d/%02d/%04d,%02d:%02d:%02d", d.day(), d.month(), d.year(), tm.hour(),
                              tm.minute(), tm.second());
        for (int c = 0; c < channels; ++c) {
            const double phase = r * 0.004363 + c;
            // Kinds cycle by channel position: near 20 to three places, within 12.5 either side to
            // two, an integer count below 1000 (row 200, channel 2 gives 402), near 3.3 to four
            // places.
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

QString makeFile(const QString& folder, const QString& fileName, int channels, int rows)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    // A file already holding bytes is reused as it stands, whatever its channels or rows.
    if (QFileInfo(path).size() > 0)
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    // The rows go to a ".part" file that is renamed only when complete, so an interrupted run
    // leaves nothing under the final name and is redone next time.
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(headerText(channels));
    // Writing 100000 rows per block bounds the text held in memory.
    for (int first = 0; first < rows; first += 100000) {
        QByteArray block;
        appendRows(block, first, qMin(100000, rows - first), channels);
        file.write(block);
    }
    file.close();
    QFile::remove(path);
    QFile::rename(path + ".part", path);
    return path;
}

} // namespace instrumentcsv

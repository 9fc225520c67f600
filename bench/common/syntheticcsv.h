#ifndef TEV_BENCH_SYNTHETICCSV_H
#define TEV_BENCH_SYNTHETICCSV_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

// An instrument CSV data file of one-minute rows, made up from a formula:
// temperatures, flows, counts and voltages as instruments write them.
namespace syntheticcsv {

constexpr int rowsPerYear = 525600;
// The benchmarks' file: two years of 24 channels.
constexpr int benchRows = 2 * rowsPerYear;
constexpr int benchChannels = 24;
constexpr int headerLineCount = 6;

// The first row's time.
QDateTime firstRowTime();
// The header lines and the column line "Date,Time,Ch1,...".
QByteArray headerText(int channelCount = benchChannels);
// Rows first .. first + count - 1, each row one minute after the last.
void appendRows(QByteArray& out, int first, int count, int channelCount = benchChannels);
// Writes the file (header and rows) unless it exists with some content;
// returns its path. Ends the program when it cannot be written.
QString makeFile(const QString& path, int rows, int channelCount = benchChannels);
// The benchmarks' file in the build tree, made on first use.
QString benchFile();

} // namespace syntheticcsv

#endif

#ifndef TEV_BENCH_INSTRUMENTCSV_H
#define TEV_BENCH_INSTRUMENTCSV_H

#include <QByteArray>
#include <QString>

// A logger's instrument CSV file of one-minute rows from 2021-01-01 00:00:00
// on, with values as instruments write them: temperatures, flows, counts
// and voltages, in turn over the channels Ch1, Ch2, ...
namespace instrumentcsv {
constexpr int RowsPerYear = 525600;
// Lines before the rows: six header lines and the column line.
constexpr int LinesBeforeRows = 7;

QByteArray headerText(int channels);
void appendRows(QByteArray& out, int first, int count, int channels);
// The file of that name in the folder, made once (rows of two years by
// default) and kept for later runs.
QString makeFile(const QString& folder, const QString& fileName, int channels, int rows = 2 * RowsPerYear);
} // namespace instrumentcsv

#endif

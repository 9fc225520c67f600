#ifndef TEV_TESTS_DATAVIEW_DATASETTESTING_H
#define TEV_TESTS_DATAVIEW_DATASETTESTING_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TevData;

namespace datasettesting {
// A fresh file path below the test's temporary folder.
QString tempPath(const QString& fileName);
// Writes the CSV text (lines joined by "\r\n") and returns its path.
QString writeCsv(const QString& fileName, const QByteArray& bytes);
// Runs a full import and waits for its end; false when none started or it
// did not end.
bool importRows(TevData* data, QString* message = nullptr);
bool importMeta(TevData* data, QString* message = nullptr);
// Filters and waits for the filter to end.
bool filterDate(TevData* data, const QDateTime& from, const QDateTime& to);
bool filterChannels(TevData* data, const QStringList& table, const QStringList& plot);
// Every row as "date time|v1|v2..." with the raw values, for comparisons.
QStringList rowTexts(TevData* data);
// The table cells of every filtered row, "|"-joined.
QStringList tableTexts(TevData* data);
QDateTime local(const char* text);
// Everything a read leaves in a data set, one text a line: the channels,
// every section (its keys, header text, columns and rows) and every row
// (time in milliseconds, section, raw values), for comparing two reads.
QStringList contentLines(TevData* data);
} // namespace datasettesting

#endif

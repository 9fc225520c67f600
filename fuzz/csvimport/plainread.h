#ifndef TEV_FUZZ_CSVIMPORT_PLAINREAD_H
#define TEV_FUZZ_CSVIMPORT_PLAINREAD_H

#include "DataView/TevData/tevcsv.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// What a read of a file must give, worked out the plain way: the whole file
// walked once byte by byte into records (a double-quoted field runs to its
// closing quote, line feeds and separators included), each rule applied
// record by record with lists of strings, and every local time converted on
// its own by the C library (localtime_r over every offset the zone could
// have then): a time that comes twice is its first instant, a time the
// clock skipped is the instant it names by the clock before the change.
// The fuzz target holds the reader's result against it.
namespace plainread {

struct Row
{
    qint64 msecs = 0;
    QStringList values;
};

struct Result
{
    QStringList channels;
    QList<Row> rows;
    int sections = 0;
    // Lines that would be rows but for their date or time.
    int undated = 0;
    // Rows whose clock time the clock skipped.
    int skippedClock = 0;
    // Rows whose time is that of an earlier row.
    int repeatedTime = 0;
    // The line at which a bound ended the read, 0 when none did.
    qint64 stopLine = 0;
};

Result read(const QByteArray& content, const TevCsvLimits& limits);

// The instant of a local date and time by the C library's zone rules;
// TevRowStore::InvalidTime for a date or time that does not exist. *skipped
// tells whether the clock skipped it.
qint64 localInstant(int year, int month, int day, int hours, int minutes, int seconds, bool* skipped);

} // namespace plainread

#endif

#ifndef TEV_FUZZ_CSVIMPORT_PLAINREAD_H
#define TEV_FUZZ_CSVIMPORT_PLAINREAD_H

#include "DataView/TevData/tevcsv.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// What a read of a file without double quotes must give, worked out the
// plain way: lines split at line feeds, fields split at every separator and
// trimmed, each rule applied line by line with lists of strings, a local
// time that comes twice taken as its first instant. The fuzz target holds
// the reader's result against it.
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
    // The line at which a bound ended the read, 0 when none did.
    qint64 stopLine = 0;
};

Result read(const QByteArray& content, const TevCsvLimits& limits);

} // namespace plainread

#endif

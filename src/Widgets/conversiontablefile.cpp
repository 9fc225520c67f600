/*
 * Reads and writes conversion tables as text: a header line, optional name and unit lines chosen
 * by the caller's flags, then one comma-separated input,output pair per line ended by CR LF. read
 * fills the public name, unit and points members and write emits them in the same order, so both
 * must be called with the same flags for the lines to match up.
 */
#include "conversiontablefile.h"

#include "Helper/filewriting.h"

#include "Helper/utility.h"

#include <QFile>

#include <cmath>

namespace {
const QByteArray LineEnd = "\r\n";
constexpr int PointDecimals = 6;
} // namespace

const char* const ConversionTableFile::Header = "<CSV Table>";

QString ConversionTableFile::formatNumber(float value)
{
    return RemoveTrailingZeros(GetStringFromFloatOrText(value, PointDecimals, QString()));
}

bool ConversionTableFile::parsePoint(const QString& line, TablePoint* point)
{
    const QStringList fields = line.split(',', Qt::KeepEmptyParts);
    if (fields.size() < 2)
        return false;
    // Missing or unparsable fields become NaN and reject the line; fields after the second are
    // ignored, so "1.5,20,x" gives the point 1.5 to 20.
    const float input = GetFloatFromString(fields.at(0), GetNaN());
    const float output = GetFloatFromString(fields.at(1), GetNaN());
    if (std::isnan(input) || std::isnan(output))
        return false;
    if (point)
        *point = TablePoint{input, output};
    return true;
}

ConversionTableFile::Status_t ConversionTableFile::read(const QString& path, bool withName, bool withUnit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return OpenError;
    if (file.size() > MaxFileSize)
        return FormatError;
    // Only the first comma field of the first line counts, so a header followed by commas is
    // accepted.
    const QString header = QString::fromUtf8(file.readLine()).split(',').first().trimmed();
    if (header != QLatin1String(Header))
        return FormatError;
    name = withName ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    unit = withUnit ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    // Points are cleared only after the header passed, so an OpenError or FormatError leaves name,
    // unit and points as they were.
    points.clear();
    while (!file.atEnd()) {
        TablePoint point;
        if (parsePoint(QString::fromUtf8(file.readLine()), &point))
            points.append(point);
    }
    return Ok;
}

bool ConversionTableFile::write(const QString& path, bool withName, bool withUnit) const
{
    QByteArray bytes = QByteArray(Header) + LineEnd;
    if (withName)
        bytes += name.toUtf8() + LineEnd;
    if (withUnit)
        bytes += unit.toUtf8() + LineEnd;
    for (const TablePoint& point : points)
        bytes += (formatNumber(point.input) + ',' + formatNumber(point.output)).toUtf8() + LineEnd;
    return writeFileAtomically(path, bytes);
}

#include "plainread.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace plainread {

namespace {

enum class Kind { Ignored, Header, Column, Data };

struct Line
{
    QByteArray bytes;
    bool ended = false; // by its own line feed
};

QList<Line> linesOf(const QByteArray& content)
{
    QList<Line> lines;
    const QList<QByteArray> pieces = content.split('\n');
    for (int i = 0; i < pieces.size(); ++i) {
        const bool last = i == pieces.size() - 1;
        if (last && pieces.at(i).isEmpty())
            break;
        lines.append(Line{pieces.at(i), !last});
    }
    return lines;
}

// Without the line end, "\r\n" or "\n".
qint64 lengthOf(const Line& line)
{
    return line.bytes.size() - (line.ended && line.bytes.endsWith('\r') ? 1 : 0);
}

QString trimmedText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).trimmed();
}

char separatorOf(const QList<Line>& lines, qint64 lineLimit, qint64* stopLine)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lengthOf(lines.at(i)) > lineLimit) {
            *stopLine = i + 1;
            return 0;
        }
        const QByteArray& text = lines.at(i).bytes;
        if (text.size() < 5 || QString::fromLatin1(text.left(4)).compare(QLatin1String("date"), Qt::CaseInsensitive) != 0)
            continue;
        for (const char candidate : {',', ';'}) {
            const QList<QByteArray> fields = text.split(candidate);
            if (fields.size() >= 2 && trimmedText(fields.first()).compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
                return candidate;
        }
    }
    return 0;
}

// Three whole numbers (a sign and one to nine digits) between the separators.
bool threeNumbers(const QString& text, char separator, int* numbers)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QStringList parts = text.split(QLatin1Char(separator));
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!whole.match(parts.at(i)).hasMatch())
            return false;
        numbers[i] = parts.at(i).toInt();
    }
    return true;
}

bool isDate(const QString& text, int* dayMonthYear)
{
    return threeNumbers(text, '/', dayMonthYear) && dayMonthYear[0] >= 1 && dayMonthYear[0] <= 31
        && dayMonthYear[1] >= 1 && dayMonthYear[1] <= 12 && dayMonthYear[2] >= 1900 && dayMonthYear[2] <= 5000;
}

// The first instant whose local date and time are these, found by trying
// every offset of a quarter hour from the largest; none for a time the
// clocks skip.
qint64 firstInstant(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return TevRowStore::InvalidTime;
    const qint64 asUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    for (int quarters = 14 * 4; quarters >= -14 * 4; --quarters) {
        const qint64 utc = asUtc - qint64(quarters) * 15 * 60 * 1000;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime);
        if (local.date() == date && local.time() == time)
            return utc;
    }
    return TevRowStore::InvalidTime;
}

Kind kindOf(const Line& line, const QStringList& fields)
{
    const bool empty = std::all_of(fields.cbegin(), fields.cend(), [](const QString& field) { return field.isEmpty(); });
    if (empty || line.bytes.contains('\0') || line.bytes.contains('\xff'))
        return Kind::Ignored;
    int date[3];
    if (fields.size() == 1)
        return Kind::Header;
    if (fields.first().compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
        return Kind::Column;
    return isDate(fields.first(), date) ? Kind::Data : Kind::Header;
}

// The state of the section being read.
struct Reader
{
    Reader(const TevCsvLimits& limits, Result& result)
        : limits(limits)
        , result(result)
    {
    }

    const TevCsvLimits& limits;
    Result& result;
    bool columnsSet = false;
    bool sectionHasRows = false;
    int valueCount = 0;
    int headerLines = 0;
    QSet<QString> names;

    // False when a bound ends the read at this line.
    bool withinBounds(Kind kind, const QStringList& fields) const
    {
        if (kind != Kind::Header && kind != Kind::Column)
            return true;
        if (headerLines >= limits.headerLines)
            return false;
        if (kind == Kind::Header)
            return true;
        QSet<QString> added;
        for (int f = 2; f < fields.size(); ++f) {
            if (!fields.at(f).isEmpty() && !names.contains(fields.at(f)))
                added.insert(fields.at(f));
        }
        return fields.size() - 2 <= limits.columns && names.size() + added.size() <= limits.columns;
    }

    void header(const QStringList& fields)
    {
        if (columnsSet && fields.size() <= 4) {
            ++result.sections;
            columnsSet = false;
            sectionHasRows = false;
        }
    }

    void columns(const QStringList& fields)
    {
        if (fields.size() <= 2) {
            columnsSet = false;
            return;
        }
        if (columnsSet || sectionHasRows)
            ++result.sections;
        sectionHasRows = false;
        valueCount = 0;
        QSet<QString> inLine;
        for (int f = 2; f < fields.size(); ++f) {
            const QString& name = fields.at(f);
            if (name.isEmpty()) {
                ++valueCount;
                continue;
            }
            names.insert(name);
            if (!result.channels.contains(name))
                result.channels.append(name);
            if (!inLine.contains(name)) {
                inLine.insert(name);
                ++valueCount;
            }
        }
        columnsSet = true;
    }

    void data(const QStringList& fields)
    {
        int date[3];
        int time[3];
        if (!columnsSet || fields.size() - 2 < valueCount)
            return;
        if (!isDate(fields.at(0), date) || !threeNumbers(fields.at(1), ':', time)) {
            ++result.undated;
            return;
        }
        sectionHasRows = true;
        result.rows.append(Row{firstInstant(QDate(date[2], date[1], date[0]), QTime(time[0], time[1], time[2])),
                               fields.mid(2, valueCount)});
    }
};

} // namespace

Result read(const QByteArray& content, const TevCsvLimits& limits)
{
    Result result;
    result.sections = 1;
    const QList<Line> lines = linesOf(content);
    const char separator = separatorOf(lines, limits.lineBytes, &result.stopLine);
    if (!separator)
        return result;
    Reader reader(limits, result);
    for (int i = 0; i < lines.size(); ++i) {
        const Line& line = lines.at(i);
        if (lengthOf(line) > limits.lineBytes) {
            result.stopLine = i + 1;
            break;
        }
        QStringList fields;
        for (const QByteArray& piece : line.bytes.split(separator))
            fields.append(trimmedText(piece));
        const Kind kind = kindOf(line, fields);
        // A last line without its line end is read when it is finished,
        // unless it holds a row.
        if (!line.ended && kind != Kind::Data)
            break;
        if (!reader.withinBounds(kind, fields)) {
            result.stopLine = i + 1;
            break;
        }
        if (kind == Kind::Header || kind == Kind::Column)
            ++reader.headerLines;
        if (kind == Kind::Header)
            reader.header(fields);
        else if (kind == Kind::Column)
            reader.columns(fields);
        else if (kind == Kind::Data)
            reader.data(fields);
    }
    return result;
}

} // namespace plainread

/*
 * Reads CSV content on its own, independently of the program's importer, and reports the same
 * facts: channels, sections, rows with their instants and values, counts of undated, skipped-clock
 * and repeated-time rows, and the line where a bound stopped the read. read() first finds the
 * separator from the first line beginning "date", scanning raw lines without regard to quotes. It
 * then walks quoted records with readRecord(), sorts each with kindOf(), and passes it to Reader,
 * which keeps the section state across records. Dates are turned into instants by localInstant()
 * through the C library's local time.
 */
#include "plainread.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <ctime>

namespace plainread {

namespace {

// Ignored is an empty record or one holding a bad byte; Column has "date" as its first field; Data
// has a date there; Header is everything else.
enum class Kind { Ignored, Header, Column, Data };

// A line as the separator is looked for: up to its line feed, quotes or not.
struct Line
{
    QByteArray bytes;
    bool ended = false; // by its own line feed
};

// A final line feed leaves an empty last piece, which is dropped: "a\nb\n" gives two ended lines,
// while "a\nb" gives an unended "b".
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
    // A carriage return is discounted only before a line feed, so an unended "x\r" still counts 2.
    return line.bytes.size() - (line.ended && line.bytes.endsWith('\r') ? 1 : 0);
}

// Every byte as its Latin-1 character, a byte 0 included: Qt 5's
// QString::fromLatin1(const QByteArray&) would end the text at the first one.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString trimmedText(const QByteArray& bytes)
{
    return latin1(bytes).trimmed();
}

// A line longer than lineLimit before any date line sets stopLine, counted from 1, and returns 0,
// which makes read() give no rows. The comma is tried before the semicolon: "Date;A;B" split on
// ',' is one field, so ';' is chosen.
char separatorOf(const QList<Line>& lines, qint64 lineLimit, qint64* stopLine)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lengthOf(lines.at(i)) > lineLimit) {
            *stopLine = i + 1;
            return 0;
        }
        const QByteArray& text = lines.at(i).bytes;
        if (text.size() < 5 || latin1(text.left(4)).compare(QLatin1String("date"), Qt::CaseInsensitive) != 0)
            continue;
        for (const char candidate : {',', ';'}) {
            const QList<QByteArray> fields = text.split(candidate);
            if (fields.size() >= 2 && trimmedText(fields.first()).compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
                return candidate;
        }
    }
    return 0;
}

// One record of the file: its fields (a quoted field unquoted, a plain
// one trimmed), its length without the line end, whether its own line feed
// ended it, and whether it holds a byte 0 or 0xFF.
struct Record
{
    QStringList fields;
    qint64 length = 0;
    bool ended = false;
    bool badByte = false;
};

bool isBlank(char c)
{
    return QChar(QLatin1Char(c)).isSpace();
}

// The record that starts at from; returns where the next one starts.
int readRecord(const QByteArray& content, int from, char separator, Record* record)
{
    const int end = content.size();
    int at = from;
    // A field ends at the end of the content, at a line feed or at the separator.
    const auto fieldGoesOn = [&](int i) { return i < end && content[i] != '\n' && content[i] != separator; };
    for (;;) {
        while (fieldGoesOn(at) && isBlank(content[at]))
            ++at;
        // A quoted field may span line feeds, and an unclosed quote runs to the end of the
        // content; "" inside the quotes gives one quote.
        if (at < end && content[at] == '"') {
            QByteArray text;
            for (++at; at < end; ++at) {
                if (content[at] != '"') {
                    text += content[at];
                } else if (at + 1 < end && content[at + 1] == '"') {
                    text += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
            // What follows the closing quote, up to the separator, is dropped.
            while (fieldGoesOn(at))
                ++at;
            record->fields.append(latin1(text));
        } else {
            const int start = at;
            while (fieldGoesOn(at))
                ++at;
            record->fields.append(trimmedText(content.mid(start, at - start)));
        }
        if (at < end && content[at] == separator) {
            ++at;
            continue;
        }
        // Only a line feed can stop here, because the separator case continued above; ended false
        // means the content ran out.
        record->ended = at < end;
        if (record->ended)
            ++at;
        break;
    }
    const QByteArray bytes = content.mid(from, at - from);
    record->badByte = bytes.contains('\0') || bytes.contains('\xff');
    record->length = bytes.size();
    // For example "a,b\r\n" is 5 bytes with length 3.
    if (record->ended)
        record->length -= bytes.endsWith("\r\n") ? 2 : 1;
    return at;
}

qint64 lineNumberAt(const QByteArray& content, int offset)
{
    // Line feeds inside earlier quoted fields count too, so this is the file line on which the
    // record starts.
    return 1 + content.left(offset).count('\n');
}

// Three whole numbers (a sign and one to nine digits) between the separators.
bool threeNumbers(const QString& text, char separator, int* numbers)
{
    // The anchored pattern rejects spaces, and nine digits at most keep toInt() within int.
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
    // The order is day, month, year; a day beyond the month's end passes here, and localInstant()
    // rejects it later.
    return threeNumbers(text, '/', dayMonthYear) && dayMonthYear[0] >= 1 && dayMonthYear[0] <= 31
        && dayMonthYear[1] >= 1 && dayMonthYear[1] <= 12 && dayMonthYear[2] >= 1900 && dayMonthYear[2] <= 5000;
}

Kind kindOf(const Record& record)
{
    const QStringList& fields = record.fields;
    // A blank line reads as one empty field, so it is ignored.
    const bool empty = std::all_of(fields.cbegin(), fields.cend(), [](const QString& field) { return field.isEmpty(); });
    if (empty || record.badByte)
        return Kind::Ignored;
    int date[3];
    // This test comes before the "date" test, so a lone "date" line is a header.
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
    // columnsSet is true once a column line with channels has been read in this section;
    // sectionHasRows is true once a dated row has been read since.
    bool columnsSet = false;
    bool sectionHasRows = false;
    int valueCount = 0;
    // headerLines counts header and column lines over the whole read and is never reset, unlike
    // the section state.
    int headerLines = 0;
    // names holds every channel name in the file, and times holds every valid row instant, both
    // across all sections.
    QSet<QString> names;
    QSet<qint64> times;

    // False when a bound ends the read at this line.
    bool withinBounds(Kind kind, const QStringList& fields) const
    {
        // Only header and column lines can stop the read. For example, with columns at 32 and 30
        // names known, a column line adding 3 new names stops it.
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
        // Only a short header line after a column line opens a new section; longer header lines
        // leave the section as it is.
        if (columnsSet && fields.size() <= 4) {
            ++result.sections;
            columnsSet = false;
            sectionHasRows = false;
        }
    }

    void columns(const QStringList& fields)
    {
        // A column line with only date and time unsets the columns, so the rows after it are
        // dropped until the next column line.
        if (fields.size() <= 2) {
            columnsSet = false;
            return;
        }
        if (columnsSet || sectionHasRows)
            ++result.sections;
        sectionHasRows = false;
        valueCount = 0;
        QSet<QString> inLine;
        // An empty name takes a value slot, and a name repeated in the line takes none:
        // "date,time,A,,A,B" gives 3.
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
        // Short rows are dropped without being counted; extra values are cut off by mid() below.
        if (!columnsSet || fields.size() - 2 < valueCount)
            return;
        // The date test repeats kindOf()'s, so only a malformed time field is counted here.
        if (!isDate(fields.at(0), date) || !threeNumbers(fields.at(1), ':', time)) {
            ++result.undated;
            return;
        }
        sectionHasRows = true;
        bool skipped = false;
        const qint64 msecs = localInstant(date[2], date[1], date[0], time[0], time[1], time[2], &skipped);
        result.skippedClock += skipped ? 1 : 0;
        // An impossible date or time still gives a row, with InvalidTime, but is never counted as
        // repeated.
        if (msecs != TevRowStore::InvalidTime) {
            result.repeatedTime += times.contains(msecs) ? 1 : 0;
            times.insert(msecs);
        }
        result.rows.append(Row{msecs, fields.mid(2, valueCount)});
    }
};

} // namespace

Result read(const QByteArray& content, const TevCsvLimits& limits)
{
    Result result;
    // Even an empty file counts one section.
    result.sections = 1;
    const char separator = separatorOf(linesOf(content), limits.lineBytes, &result.stopLine);
    if (!separator)
        return result;
    Reader reader(limits, result);
    for (int at = 0; at < content.size();) {
        Record record;
        const int next = readRecord(content, at, separator, &record);
        // An over-long record stops the read before it is sorted, at the line it starts on.
        if (record.length > limits.lineBytes) {
            result.stopLine = lineNumberAt(content, at);
            break;
        }
        const Kind kind = kindOf(record);
        // A last record without its line end is read when it is finished,
        // unless it holds a row.
        if (!record.ended && kind != Kind::Data)
            break;
        if (!reader.withinBounds(kind, record.fields)) {
            result.stopLine = lineNumberAt(content, at);
            break;
        }
        if (kind == Kind::Header || kind == Kind::Column)
            ++reader.headerLines;
        if (kind == Kind::Header)
            reader.header(record.fields);
        else if (kind == Kind::Column)
            reader.columns(record.fields);
        else if (kind == Kind::Data)
            reader.data(record.fields);
        at = next;
    }
    return result;
}

// Returns milliseconds since the epoch for a local clock time; skipped reports a time in a gap of
// the clock.
qint64 localInstant(int year, int month, int day, int hours, int minutes, int seconds, bool* skipped)
{
    *skipped = false;
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hours, minutes, seconds))
        return TevRowStore::InvalidTime;
    std::tm wanted{};
    wanted.tm_year = year - 1900;
    wanted.tm_mon = month - 1;
    wanted.tm_mday = day;
    wanted.tm_hour = hours;
    wanted.tm_min = minutes;
    wanted.tm_sec = seconds;
    std::tm asUtc = wanted;
    // The clock time read as UTC.
    const qint64 clock = qint64(timegm(&asUtc));
    // Every offset in force from 15 hours before to 15 hours after, and the
    // offset of the last of those instants whose clock shows an earlier time.
    QList<qint64> offsets;
    qint64 offsetBefore = 0;
    // The samples are 15 minutes apart. They run in time order, so offsetBefore ends as the offset
    // of the latest sample showing an earlier clock.
    for (qint64 shift = -15 * 3600; shift <= 15 * 3600; shift += 900) {
        const time_t instant = time_t(clock + shift);
        std::tm shown{};
        localtime_r(&instant, &shown);
        const qint64 offset = shown.tm_gmtoff;
        if (!offsets.contains(offset))
            offsets.append(offset);
        // timegm() rewrites the fields it reads, the offset among them.
        if (qint64(timegm(&shown)) < clock)
            offsetBefore = offset;
    }
    qint64 first = TevRowStore::InvalidTime;
    // Each offset in force is tried. When two offsets show the wanted time, as in the hour
    // repeated when the clock goes back, the smaller instant wins, so clock minus 7200 beats clock
    // minus 3600.
    for (const qint64 offset : qAsConst(offsets)) {
        const time_t instant = time_t(clock - offset);
        std::tm shown{};
        localtime_r(&instant, &shown);
        const bool same = shown.tm_year == wanted.tm_year && shown.tm_mon == wanted.tm_mon
            && shown.tm_mday == wanted.tm_mday && shown.tm_hour == wanted.tm_hour && shown.tm_min == wanted.tm_min
            && shown.tm_sec == wanted.tm_sec;
        if (same && (first == TevRowStore::InvalidTime || instant < first))
            first = instant;
    }
    if (first != TevRowStore::InvalidTime)
        return first * 1000;
    *skipped = true;
    return (clock - offsetBefore) * 1000;
}

} // namespace plainread

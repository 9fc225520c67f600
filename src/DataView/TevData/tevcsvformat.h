#ifndef TEV_DATAVIEW_TEVDATA_TEVCSVFORMAT_H
#define TEV_DATAVIEW_TEVDATA_TEVCSVFORMAT_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <limits>
#include <string>
#include <vector>

// The byte-level pieces of the instrument CSV format: splitting records into
// trimmed fields, the date check and the local date-time of a data line.
namespace TevCsvFormat {

// One field of a record: Latin-1 bytes, trimmed; quoted fields unescaped.
struct Field
{
    const char* text;
    int length;
    bool isEmpty() const { return length == 0; }
    QString toString() const { return QString::fromLatin1(text, length); }
    bool equalsIgnoringCase(const char* lower) const;
};

// Splits records at line ends and fields at the separator. A field that
// starts with a double quote runs to the closing quote ("" inside stands for
// one), line breaks included, as the writer quotes fields that hold the
// separator, a quote or a line break.
class RecordSplitter
{
public:
    explicit RecordSplitter(char separator)
        : separator(separator)
    {
    }

    // Splits the record that starts at begin. Returns the byte after it (after
    // its "\n"), or nullptr when the record does not end before end; with
    // atEnd the end of the bytes ends the last record too. *ignored is set for
    // a record that holds a byte 0 or 0xFF or only empty fields.
    const char* split(const char* begin, const char* end, bool atEnd, bool* ignored);
    // Whether the last record split ended at a line end of its own, not cut
    // by the end of the bytes (a line end inside quotes does not end it).
    bool endedAtLineEnd() const { return lineEnded; }
    const std::vector<Field>& fields() const { return list; }
    QStringList fieldStrings() const;
    char separatorChar() const { return separator; }

private:
    char separator;
    bool lineEnded = false;
    std::vector<Field> list;
    std::string unquoted;
};

// Bytes of a record from begin to next without its line end ("\r\n" or
// "\n"), which it has when endedAtLineEnd.
inline qint64 lineLength(const char* begin, const char* next, bool endedAtLineEnd)
{
    qint64 length = next - begin;
    if (endedAtLineEnd) {
        --length;
        if (length > 0 && begin[length - 1] == '\r')
            --length;
    }
    return length;
}

// Latin-1 whitespace as QString::trimmed() sees it.
inline bool isSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

// A date field: three whole numbers separated by "/", day 1 to 31, month 1
// to 12 and year 1900 to 5000.
bool isDate(const Field& field, int* day = nullptr, int* month = nullptr, int* year = nullptr);
// A time field: three whole numbers separated by ":".
bool parseTime(const Field& field, int* hours, int* minutes, int* seconds);

// Milliseconds since the epoch of local date-times by the computer's zone
// rules (the C library's, for every year), with the offsets worked out once
// per day: on days without a change of offset the time of day is added to
// the day's midnight; on days with a change a time that comes twice is its
// first instant, and a time the clock skipped when it moved forward is the
// instant it names by the clock before the change (02:30 standard time,
// which the moved clock shows as 03:30): instruments that keep standard time
// all year write such times. The answer depends only on the date and time,
// never on what was converted before (the C library's mktime does), so rows
// read in any order on any thread get the same times.
class LocalTimeConverter
{
public:
    // InvalidTime (TevRowStore) for a date or time that does not exist.
    // *skipped, when given, tells whether the clock skipped the time.
    qint64 toMSecs(int year, int month, int day, int hours, int minutes, int seconds, bool* skipped = nullptr);
    // The same for a valid date and the milliseconds of the day by the clock.
    qint64 toMSecs(const QDate& date, int msecsOfDay, bool* skipped = nullptr);

private:
    void learnDay(qint64 julianDay);
    qint64 onChangeDay(qint64 local, bool* skipped) const;

    qint64 cachedDay = std::numeric_limits<qint64>::min();
    // The day's midnight read as UTC, and the offsets in force a day before
    // it, at its noon and two days after it: every instant of the local day
    // lies within these, whatever the zone.
    qint64 localMidnight = 0;
    qint64 offsets[3] = {0, 0, 0};
    bool dayIsRegular = false;
};

} // namespace TevCsvFormat

#endif

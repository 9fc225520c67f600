/*
 * Splits the bytes of a CSV record into trimmed fields and turns a data line's date and time into
 * milliseconds since the epoch. RecordSplitter::split walks one record: plain fields point into
 * the input, and quoted fields are copied, unescaped, into the splitter's own buffer. Either way,
 * the fields last only until the next split. isDate and parseTime check fields through
 * threeNumbers and wholeNumber. LocalTimeConverter caches one day at a time: learnDay samples the
 * zone offset around that day, toMSecs adds the time of day to the day's midnight when the offsets
 * agree, and onChangeDay settles repeated and skipped clock times otherwise.
 */
#include "tevcsvformat.h"

#include "localzone.h"
#include "tevdatarow.h"

#include <cstring>

namespace TevCsvFormat {

bool Field::equalsIgnoringCase(const char* lower) const
{
    // Only an equal length can match. lower must already be lower-case, because only the field's
    // bytes are folded, and only A to Z.
    const int size = int(std::strlen(lower));
    if (size != length)
        return false;
    for (int i = 0; i < size; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

const char* RecordSplitter::split(const char* begin, const char* end, bool atEnd, bool* ignored)
{
    // The previous record's fields are gone after this point.
    list.clear();
    unquoted.clear();
    lineEnded = false;
    bool bad = false;
    bool anyText = false;
    const char* at = begin;
    for (;;) {
        // One field: leading blanks, then a quoted or a plain text.
        while (at < end && *at != '\n' && *at != separator && isSpace(uchar(*at)))
            ++at;
        Field field{at, 0};
        if (at < end && *at == '"') {
            // Pointers into the unquoted text must stay valid while it grows.
            if (unquoted.capacity() < size_t(end - begin))
                unquoted.reserve(size_t(end - begin));
            const size_t start = unquoted.size();
            ++at;
            for (;;) {
                if (at >= end) {
                    // Without atEnd, a quote still open at the end of the bytes means the record
                    // may go on in bytes not yet given; nullptr asks for more.
                    if (!atEnd)
                        return nullptr;
                    break;
                }
                const char c = *at++;
                if (c == '"') {
                    // For example, the quoted text a""b unquotes to a"b.
                    if (at < end && *at == '"') {
                        unquoted.push_back('"');
                        ++at;
                        continue;
                    }
                    // A quote at the very end could be the first half of a "" pair split across
                    // reads, so without atEnd more bytes are asked for.
                    if (at >= end && !atEnd)
                        return nullptr;
                    break;
                }
                // A record with a NUL or 0xFF byte is still split in full; bad only decides
                // *ignored.
                bad = bad || c == '\0' || uchar(c) == 0xFF;
                unquoted.push_back(c);
            }
            // A quoted field is not trimmed inside its quotes, so blanks around the text between
            // the quotes are kept.
            field.text = unquoted.data() + start;
            field.length = int(unquoted.size() - start);
            // Anything between the closing quote and the separator is dropped.
            while (at < end && *at != '\n' && *at != separator) {
                bad = bad || *at == '\0' || uchar(*at) == 0xFF;
                ++at;
            }
        } else {
            // last tracks one past the last non-blank byte, so trailing blanks, and the '\r' of a
            // CRLF, are trimmed; for example, "  12 \r" gives 12 with length 2.
            const char* last = at;
            while (at < end && *at != '\n' && *at != separator) {
                const unsigned char c = uchar(*at);
                bad = bad || c == 0 || c == 0xFF;
                if (!isSpace(c))
                    last = at + 1;
                ++at;
            }
            field.length = int(last - field.text);
        }
        // A record of only empty fields, such as ",,,", is reported as ignored.
        anyText = anyText || field.length > 0;
        list.push_back(field);
        // Without atEnd the record may go on past end; with atEnd it ends here, and lineEnded
        // stays false.
        if (at >= end) {
            if (!atEnd)
                return nullptr;
            *ignored = bad || !anyText;
            return end;
        }
        // Only a '\n' outside quotes reaches here; the returned pointer is the next record's first
        // byte.
        if (*at == '\n') {
            *ignored = bad || !anyText;
            lineEnded = true;
            return at + 1;
        }
        ++at; // the separator
    }
}

QStringList RecordSplitter::fieldStrings() const
{
    // The copies to QString outlive the next split, unlike the fields themselves.
    QStringList strings;
    strings.reserve(int(list.size()));
    for (const Field& field : list)
        strings.append(field.toString());
    return strings;
}

namespace {

// A whole number: an optional sign, then one to nine digits.
bool wholeNumber(const char* text, int length, int* value)
{
    // At most nine digits keeps number * 10 within int: 999,999,999 is the largest value.
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty number or a lone sign fails.
    if (i >= length || length - i > 9)
        return false;
    int number = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        number = number * 10 + (text[i] - '0');
    }
    *value = negative ? -number : number;
    return true;
}

// Splits a field at the separator into exactly three whole numbers.
bool threeNumbers(const Field& field, char separator, int* a, int* b, int* c)
{
    int* outs[3] = {a, b, c};
    const char* at = field.text;
    const char* end = field.text + field.length;
    for (int part = 0; part < 3; ++part) {
        // Parts 0 and 1 must end at a separator, and the third must have none. For example,
        // 8:05:30 gives 8, 5 and 30, 8:05 fails at part 1, and 1:2:3:4 fails at part 2.
        const char* stop = static_cast<const char*>(std::memchr(at, separator, size_t(end - at)));
        if (part < 2 && !stop)
            return false;
        if (part == 2) {
            if (stop)
                return false;
            stop = end;
        }
        if (!wholeNumber(at, int(stop - at), outs[part]))
            return false;
        at = stop + 1;
    }
    return true;
}

} // namespace

bool isDate(const Field& field, int* day, int* month, int* year)
{
    int d = 0;
    int m = 0;
    int y = 0;
    if (!threeNumbers(field, '/', &d, &m, &y))
        return false;
    // The day is checked only against 1 to 31, whatever the month; a day past the month's end
    // passes here and is rejected by QDate in toMSecs.
    if (d < 1 || d > 31 || m < 1 || m > 12 || y < 1900 || y > 5000)
        return false;
    if (day)
        *day = d;
    if (month)
        *month = m;
    if (year)
        *year = y;
    return true;
}

bool parseTime(const Field& field, int* hours, int* minutes, int* seconds)
{
    // No range check is made here: 25:00:00 parses, and toMSecs rejects it through QTime::isValid.
    return threeNumbers(field, ':', hours, minutes, seconds);
}

qint64 LocalTimeConverter::toMSecs(int year, int month, int day, int hours, int minutes, int seconds, bool* skipped)
{
    const QDate date(year, month, day);
    if (!date.isValid() || !QTime::isValid(hours, minutes, seconds)) {
        if (skipped)
            *skipped = false;
        return TevRowStore::InvalidTime;
    }
    // For example, 1:02:03 gives (3600 + 120 + 3) * 1000 = 3,723,000 ms into the day.
    return toMSecs(date, (hours * 3600 + minutes * 60 + seconds) * 1000, skipped);
}

namespace {
constexpr qint64 msecsPerDay = qint64(86400) * 1000;
// The Julian day of 1970-01-01.
constexpr qint64 epochJulianDay = 2440588;
} // namespace

qint64 LocalTimeConverter::toMSecs(const QDate& date, int msecsOfDay, bool* skipped)
{
    const qint64 julian = date.toJulianDay();
    // A new day recomputes the offsets, while rows of the same day reuse them. The cache is
    // changed without a lock, so one instance serves one thread at a time.
    if (julian != cachedDay)
        learnDay(julian);
    if (skipped)
        *skipped = false;
    // local is the clock time read as if it were UTC; subtracting the zone offset in milliseconds
    // gives the real instant.
    const qint64 local = localMidnight + msecsOfDay;
    if (dayIsRegular)
        return local - offsets[0];
    return onChangeDay(local, skipped);
}

void LocalTimeConverter::learnDay(qint64 julianDay)
{
    cachedDay = julianDay;
    // For example, julianDay 2440589 gives 86,400,000, the midnight after the epoch read as UTC.
    localMidnight = (julianDay - epochJulianDay) * msecsPerDay;
    offsets[0] = LocalZone::offsetAt(localMidnight - msecsPerDay);
    offsets[1] = LocalZone::offsetAt(localMidnight + msecsPerDay / 2);
    offsets[2] = LocalZone::offsetAt(localMidnight + 2 * msecsPerDay);
    // When the offsets a day before, at noon and two days after all agree, the day is taken as
    // having no change.
    dayIsRegular = offsets[0] == offsets[1] && offsets[1] == offsets[2];
}

// An offset in force that day whose instant shows this clock time, the
// earliest when two do. None does in the hour the clock skipped: the offset
// of the earliest instant it could be, before the clock moved, places it.
qint64 LocalTimeConverter::onChangeDay(qint64 local, bool* skipped) const
{
    // Each of the three offsets is tried. A candidate counts only when the zone agrees that the
    // resulting instant has that offset, and the earliest one wins, so a repeated hour maps to its
    // first pass.
    qint64 first = TevRowStore::InvalidTime;
    qint64 largest = offsets[0];
    for (const qint64 offset : offsets) {
        largest = qMax(largest, offset);
        const qint64 utc = local - offset;
        if (LocalZone::offsetAt(utc) == offset && (first == TevRowStore::InvalidTime || utc < first))
            first = utc;
    }
    if (first != TevRowStore::InvalidTime)
        return first;
    if (skipped)
        *skipped = true;
    // For example, with offsets of 1 h and 2 h, the clock time 02:30 on a day that jumps from
    // 02:00 to 03:00 fits neither offset. 02:30 - 2 h is 00:30 UTC, where the offset is still 1 h,
    // so the result is 01:30 UTC.
    return local - LocalZone::offsetAt(local - largest);
}

} // namespace TevCsvFormat

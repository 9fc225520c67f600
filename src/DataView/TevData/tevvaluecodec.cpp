/*
 * Turns a row's value texts into the compact byte form and reads them back. encode writes the
 * value count and then each value through appendString, which chooses Latin-1 or UTF-8 text; for
 * Latin-1 texts, appendLatin1 first tries the number form. Reader walks one row's values in order,
 * rebuilding a number's text from its digits, sign and separator, and clamping any length that
 * runs past the end rather than failing. rowEnd checks a whole row strictly instead. valueAt,
 * values, valueCount and firstValues each start a fresh Reader over the row they are given.
 */
#include "tevvaluecodec.h"

#include <cstring>

namespace TevValueCodec {
namespace {

// Fifteen digits is also the most that NumberDecimals' four bits can count as decimals; rowEnd
// refuses any mantissa above largestMantissa.
constexpr int maxDigits = 15;
constexpr quint64 largestMantissa = 999999999999999ULL;

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Tries the plain decimal form; false leaves out untouched.
bool appendNumber(std::string& out, const char* text, int length)
{
    // Example "-12,50": the tag gets NumberNegative and NumberComma, the mantissa is 1250 and
    // decimals is 2, so the bytes are E2 (tag 0xE0 plus 2), then E2 09 (the varint of 1250).
    int i = 0;
    unsigned char tag = TagNumber;
    if (i < length && text[i] == '-') {
        tag |= NumberNegative;
        ++i;
    }
    const int integerStart = i;
    quint64 mantissa = 0;
    int digits = 0;
    while (i < length && isDigit(text[i])) {
        mantissa = mantissa * 10 + quint64(text[i] - '0');
        ++i;
        if (++digits > maxDigits)
            return false;
    }
    const int integerDigits = i - integerStart;
    // "007" stays text, so it reads back as "007"; "0.5" passes because its integer part is a
    // single digit.
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
        return false;
    int decimals = 0;
    // Anything after the integer part other than one separator, such as "12a", keeps the value as
    // text.
    if (i < length) {
        if (text[i] == ',')
            tag |= NumberComma;
        else if (text[i] != '.')
            return false;
        ++i;
        while (i < length && isDigit(text[i])) {
            mantissa = mantissa * 10 + quint64(text[i] - '0');
            ++i;
            ++decimals;
            if (++digits > maxDigits)
                return false;
        }
        // "12." (no decimals) and "1.2x" (text after the decimals) stay text.
        if (decimals == 0 || i != length)
            return false;
    }
    out.push_back(char(tag | decimals));
    appendVarint(out, mantissa);
    return true;
}

// Moves past one well-formed value; false when it is not.
bool skipChecked(const unsigned char** at, const unsigned char* end)
{
    if (*at >= end)
        return false;
    // The tag is consumed before the checks, so *at has moved even when false is returned.
    const unsigned char tag = *(*at)++;
    quint64 value = 0;
    if (tag & TagNumber) {
        const unsigned char known = TagNumber | NumberNegative | NumberComma | NumberDecimals;
        return (tag & ~known) == 0 && readVarint(at, end, &value) && value <= largestMantissa;
    }
    if (tag == TagEmpty)
        return true;
    // A text's length must fit in the bytes left, so the step past it never leaves the row.
    if ((tag != TagLatin1 && tag != TagUtf8) || !readVarint(at, end, &value) || value > quint64(end - *at))
        return false;
    *at += value;
    return true;
}

} // namespace

void appendVarint(std::string& out, quint64 value)
{
    while (value >= 0x80) {
        out.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

// A tenth byte sits at shift 63, where only one bit fits, so it must be 0 or 1; ten bytes that all
// carry the continuation bit end the loop and fail.
bool readVarint(const unsigned char** at, const unsigned char* end, quint64* value)
{
    *value = 0;
    for (int shift = 0; *at < end && shift < 64; shift += 7) {
        const unsigned char byte = *(*at)++;
        *value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return shift < 63 || byte <= 1;
    }
    return false;
}

void appendCount(std::string& out, int count)
{
    appendVarint(out, quint64(count));
}

void appendLatin1(std::string& out, const char* text, int length)
{
    // An empty text is the tag byte alone, with no length.
    if (length <= 0) {
        out.push_back(char(TagEmpty));
        return;
    }
    if (appendNumber(out, text, length))
        return;
    out.push_back(char(TagLatin1));
    appendVarint(out, quint64(length));
    out.append(text, size_t(length));
}

void appendString(std::string& out, const QString& text)
{
    bool latin1 = true;
    // One character above 0xFF sends the whole text as UTF-8, and such texts never take the number
    // form.
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    }
    if (latin1) {
        const QByteArray bytes = text.toLatin1();
        appendLatin1(out, bytes.constData(), bytes.size());
        return;
    }
    const QByteArray bytes = text.toUtf8();
    out.push_back(char(TagUtf8));
    appendVarint(out, quint64(bytes.size()));
    out.append(bytes.constData(), size_t(bytes.size()));
}

std::string encode(const QStringList& values)
{
    std::string out;
    appendCount(out, values.size());
    for (const QString& value : values)
        appendString(out, value);
    return out;
}

Reader::Reader(const char* bytes, const char* end)
    : at(reinterpret_cast<const unsigned char*>(bytes))
    , end(reinterpret_cast<const unsigned char*>(end))
{
    // Every value takes at least its tag byte.
    total = at < this->end ? int(qMin<quint64>(varint(), quint64(this->end - at))) : 0;
}

QString Reader::text()
{
    // An unknown tag consumes only its tag byte and gives a null string.
    const unsigned char t = tag();
    if (t & TagNumber) {
        const int decimals = t & NumberDecimals;
        char digits[24];
        int n = 0;
        quint64 mantissa = varint();
        // The loop runs at least decimals+1 times, which pads leading zeros: mantissa 5 with 2
        // decimals gives digits "500", read back as "0.05".
        do {
            digits[n++] = char('0' + mantissa % 10);
            mantissa /= 10;
        } while (mantissa != 0 || n <= decimals);
        char text[32];
        int length = 0;
        if (t & NumberNegative)
            text[length++] = '-';
        for (int i = n - 1; i >= 0; --i) {
            if (i == decimals - 1)
                text[length++] = (t & NumberComma) ? ',' : '.';
            text[length++] = digits[i];
        }
        return QString::fromLatin1(text, length);
    }
    if (t == TagLatin1 || t == TagUtf8) {
        // The length is clamped to the bytes left, so a damaged length cannot read past end.
        const qint64 length = qint64(qMin<quint64>(varint(), quint64(end - at)));
        const char* bytes = reinterpret_cast<const char*>(at);
        at += length;
        return t == TagLatin1 ? QString::fromLatin1(bytes, int(length)) : QString::fromUtf8(bytes, int(length));
    }
    return QString();
}

// A value kept as text: "," read as ".".
bool Reader::numberFromText(double* value)
{
    // Only texts that reach here can hold a ","; number-tagged values never come this way.
    QString asText = text();
    asText.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double converted = asText.toDouble(&ok);
    if (ok)
        *value = converted;
    return ok;
}

const char* rowEnd(const char* bytes, const char* end)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    quint64 count = 0;
    // Every value takes at least its tag byte.
    if (!readVarint(&at, stop, &count) || count > quint64(stop - at))
        return nullptr;
    // skipChecked rejects unknown tags, over-long lengths and mantissas above largestMantissa, so
    // a row that passes reads back whole.
    for (quint64 i = 0; i < count; ++i) {
        if (!skipChecked(&at, stop))
            return nullptr;
    }
    return reinterpret_cast<const char*>(at);
}

QString valueAt(const char* bytes, const char* end, int position)
{
    Reader reader(bytes, end);
    // An out-of-range position, including any negative one, gives a null string without walking
    // the row.
    if (position < 0 || position >= reader.count())
        return QString();
    for (int i = 0; i < position; ++i)
        reader.skip();
    return reader.text();
}

QStringList values(const char* bytes, const char* end)
{
    Reader reader(bytes, end);
    QStringList list;
    list.reserve(reader.count());
    while (!reader.atEnd())
        list.append(reader.text());
    return list;
}

int valueCount(const char* bytes, const char* end)
{
    return Reader(bytes, end).count();
}

std::string firstValues(const char* bytes, const char* end, int count)
{
    Reader reader(bytes, end);
    const char* start = reader.position();
    // The loop stops early if the row has fewer values, yet the count written below is the one
    // asked for.
    for (int i = 0; i < count && !reader.atEnd(); ++i)
        reader.skip();
    std::string out;
    appendCount(out, count);
    // The value bodies are copied unchanged from the source row, so none is decoded and encoded
    // again.
    out.append(start, size_t(reader.position() - start));
    return out;
}

} // namespace TevValueCodec

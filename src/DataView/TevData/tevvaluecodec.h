#ifndef TEV_DATAVIEW_TEVDATA_TEVVALUECODEC_H
#define TEV_DATAVIEW_TEVDATA_TEVVALUECODEC_H

#include <QString>
#include <QStringList>
#include <string>

// The compact form of a row's value texts. A million rows of two dozen
// channels are kept as one byte string per row instead of a list of strings:
// a count, then per value a tag byte and its body.
//
// A decimal number written plainly (an optional "-", an integer part without
// leading zeros, an optional "." or "," with up to 15 digits, at most 15
// digits in all) is kept as its digits in a variable-length integer, with the
// sign, the separator and the number of decimals in the tag; it reads back
// as exactly the text it came from and converts to the same double as that
// text. Anything else is kept as its text.
namespace TevValueCodec {

// The tag byte of a value.
enum : unsigned char {
    TagEmpty = 0x00,
    TagLatin1 = 0x01,
    TagUtf8 = 0x02,
    TagNumber = 0x80,
    NumberNegative = 0x40,
    NumberComma = 0x20,
    NumberDecimals = 0x0F,
};

constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The variable-length integers of the encoding (seven bits a byte, least
// significant first), also for files that keep rows in this form. Reading
// fails for one that runs past end or does not fit in 64 bits.
void appendVarint(std::string& out, quint64 value);
bool readVarint(const unsigned char** at, const unsigned char* end, quint64* value);

// Appends the value count to a row being encoded.
void appendCount(std::string& out, int count);
// Appends one value given as Latin-1 bytes.
void appendLatin1(std::string& out, const char* text, int length);
void appendString(std::string& out, const QString& text);
std::string encode(const QStringList& values);

// Walks the values of one encoded row.
class Reader
{
public:
    Reader(const char* bytes, const char* end);
    int count() const { return total; }
    bool atEnd() const { return index >= total; }
    // Where the next value starts.
    const char* position() const { return reinterpret_cast<const char*>(at); }
    // The value's text; moves to the next value.
    QString text();
    // The value as the plots read it: its text with every "," taken as "."
    // converted to a double; false when it does not convert.
    bool number(double* value);
    void skip();

private:
    const unsigned char* at;
    const unsigned char* end;
    int total = 0;
    int index = 0;

    unsigned char tag();
    quint64 varint();
    bool numberFromText(double* value);
};

// The walk over a row's values is the inner loop of building plot series,
// so its steps are inline.
inline unsigned char Reader::tag()
{
    ++index;
    return at < end ? *at++ : static_cast<unsigned char>(TagEmpty);
}

inline quint64 Reader::varint()
{
    quint64 value = 0;
    int shift = 0;
    while (at < end && shift < 64) {
        const unsigned char byte = *at++;
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    return value;
}

inline bool Reader::number(double* value)
{
    const unsigned char t = at < end ? *at : static_cast<unsigned char>(TagEmpty);
    if (t & TagNumber) {
        tag();
        const double magnitude = double(varint()) / powersOfTen[t & NumberDecimals];
        *value = (t & NumberNegative) ? -magnitude : magnitude;
        return true;
    }
    if (t == TagEmpty) {
        tag();
        return false;
    }
    return numberFromText(value);
}

inline void Reader::skip()
{
    const unsigned char t = tag();
    if (t & TagNumber) {
        varint();
    } else if (t == TagLatin1 || t == TagUtf8) {
        const quint64 length = qMin<quint64>(varint(), quint64(end - at));
        at += length;
    }
}

// Where the encoded row that starts at bytes ends: its count and every
// value whole and as this codec writes it (known tags, lengths inside the
// bytes, numbers of at most 15 digits); null when the bytes are no such row.
// For rows kept in files, which are checked before they are taken.
const char* rowEnd(const char* bytes, const char* end);

// The value at position, "" when there is none; count() when asked for -1.
QString valueAt(const char* bytes, const char* end, int position);
QStringList values(const char* bytes, const char* end);
int valueCount(const char* bytes, const char* end);
// The encoding of the first count values of an encoded row of at least that
// many.
std::string firstValues(const char* bytes, const char* end, int count);

} // namespace TevValueCodec

#endif

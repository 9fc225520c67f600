// Bytes, hexadecimal texts, dates and versions. Integers in
// frames are most significant byte first, floats are their 4 IEEE-754 bytes
// least significant first.

#include "utility.h"

#include <QDebug>

#include <cstring>

namespace {

// Casting through quint8 keeps bytes of 0x80 and above from sign-extending when they are shifted
// into a wider integer.
quint8 byteAt(const char* bytes, int index)
{
    return static_cast<quint8>(bytes[index]);
}

// Bytes 12 34 56 78 give 0x12345678.
quint32 bigEndian32(const char* bytes)
{
    return (quint32(byteAt(bytes, 0)) << 24) | (quint32(byteAt(bytes, 1)) << 16) | (quint32(byteAt(bytes, 2)) << 8)
           | quint32(byteAt(bytes, 3));
}

// Bytes 12 34 56 78 give 0x78563412.
quint32 littleEndian32(const char* bytes)
{
    return (quint32(byteAt(bytes, 3)) << 24) | (quint32(byteAt(bytes, 2)) << 16) | (quint32(byteAt(bytes, 1)) << 8)
           | quint32(byteAt(bytes, 0));
}

// Bytes 00 00 80 3F give the bit pattern 0x3F800000, which is 1.0f; memcpy moves the bits without
// breaking aliasing rules.
float floatFromLittleEndian(const char* bytes)
{
    const quint32 bits = littleEndian32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// True when count bytes from offset lie inside the array.
bool holds(const QByteArray& bytes, int offset, int count)
{
    // The sum is taken in 64 bits so a large offset cannot wrap round. For a 6-byte array, offset
    // 2 with count 4 fits, but offset 3 does not.
    return offset >= 0 && qint64(offset) + count <= qint64(bytes.size());
}

int hexDigitValue(QChar character)
{
    const ushort c = character.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the two characters at index as one byte; false when either is not
// a hexadecimal digit (blanks and signs included).
bool hexPair(const QString& text, int index, quint8* value)
{
    // Callers step through even-length texts, so index + 1 is always inside the text; "1a" gives
    // 0x1A.
    const int high = hexDigitValue(text.at(index));
    const int low = hexDigitValue(text.at(index + 1));
    if (high < 0 || low < 0)
        return false;
    *value = quint8((high << 4) | low);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Bytes and numbers

qint32 GetIntFromBytes(const char* bytes, bool msbFirst)
{
    // The 32-bit pattern is read as signed, so FF FF FF FE read most significant byte first gives
    // -2.
    if (bytes == nullptr)
        return 0;
    return qint32(msbFirst ? bigEndian32(bytes) : littleEndian32(bytes));
}

// The most significant byte always comes first here: 12 34 gives 0x1234.
quint16 GetShortFromBytes(const char* bytes)
{
    if (bytes == nullptr)
        return 0;
    return quint16((quint16(byteAt(bytes, 0)) << 8) | byteAt(bytes, 1));
}

float GetFloatFromBytes(QByteArray& bytes)
{
    return GetFloatFromConstBytes(bytes);
}

// The non-const overload above forwards here so both read through the offset-checked reader.
float GetFloatFromConstBytes(const QByteArray& bytes)
{
    // The caller guarantees 4 bytes; a shorter array reads as 0 rather than
    // past its end.
    return GetFloatFromBytes(bytes, 0, 0.0f);
}

// The output is cleared first and gets the least significant byte first, so 1.0f becomes 00 00 80
// 3F, which is the byte order floatFromLittleEndian reads back.
void GetByteArrayFromFloat(float value, QByteArray& out)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.clear();
    out.append(char(bits & 0xFF));
    out.append(char((bits >> 8) & 0xFF));
    out.append(char((bits >> 16) & 0xFF));
    out.append(char((bits >> 24) & 0xFF));
}

// This mirrors GetIntFromBytes with msbFirst set: -2 becomes FF FF FF FE.
QByteArray GetByteArrayFromInt(qint32 value)
{
    const quint32 bits = quint32(value);
    QByteArray out;
    out.append(char((bits >> 24) & 0xFF));
    out.append(char((bits >> 16) & 0xFF));
    out.append(char((bits >> 8) & 0xFF));
    out.append(char(bits & 0xFF));
    return out;
}

QByteArray GetByteArrayFromShort(int value)
{
    return GetByteArrayFromShortSwap(value, false);
}

// Only the low 16 bits of value are kept. 0x1234 gives 12 34, or 34 12 when swap is set, and
// 0x12345 gives 23 45.
QByteArray GetByteArrayFromShortSwap(int value, bool swap)
{
    const char high = char((quint32(value) >> 8) & 0xFF);
    const char low = char(quint32(value) & 0xFF);
    QByteArray out;
    out.append(swap ? low : high);
    out.append(swap ? high : low);
    return out;
}

void GetByteArrayFromCharArray(const char* bytes, QByteArray& out, int length)
{
    out.clear();
    if (bytes == nullptr)
        return;
    // A length below 1 copies 4 bytes, the size of a frame integer or float, so the source must
    // hold at least that many.
    out.append(bytes, length < 1 ? 4 : length);
}

void CopyBytes(const char* source, char* destination, int count)
{
    if (source == nullptr || destination == nullptr)
        return;
    // A count of zero or less copies nothing.
    for (int i = 0; i < count; ++i)
        destination[i] = source[i];
}

void CopyByteArray(const QByteArray& source, QByteArray& out)
{
    // Copying an array onto itself would clear the source before appending it.
    if (&source == &out)
        return;
    out.clear();
    out.append(source);
}

QByteArray GetUtf8BytesCutToWidth(const QString& text, int width)
{
    QByteArray bytes = text.toUtf8();
    // A text that already fits is returned whole, even when width is negative.
    if (bytes.size() <= width)
        return bytes;
    // end is the index of the first byte dropped. Stepping back over continuation bytes lands on
    // the lead byte of a cut character, so that character is dropped whole. For example, "aé" is
    // 61 C3 A9; with width 2, byte 2 is A9, so end moves to 1 and the result is "a".
    int end = qMax(0, width);
    // Continuation bytes (10xxxxxx) belong to the character before them.
    while (end > 0 && (quint8(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

void CopyByteArrayLength(const QByteArray& source, QByteArray& out, int length)
{
    // A length of zero or less copies everything. The copy is taken before out is cleared, so
    // source and out may be the same array.
    const QByteArray copy = length <= 0 ? source : source.left(length);
    out.clear();
    out.append(copy);
}

void CopyByteArrayToCharArray(const QByteArray& source, char* destination, int length)
{
    // The caller guarantees length bytes; never read past the array's end.
    if (destination == nullptr)
        return;
    CopyBytes(source.constData(), destination, qMin(length, source.size()));
}

bool CompareByteArrays(const QByteArray& a, const QByteArray& b, int length)
{
    if (length <= 0)
        return true;
    // An array shorter than length never compares equal, even when its bytes match the other
    // array's first bytes.
    if (a.size() < length || b.size() < length)
        return false;
    return std::memcmp(a.constData(), b.constData(), size_t(length)) == 0;
}

// For a 5-byte array, offset 1 reads bytes 1 to 4, while offset 2 returns defaultValue.
qint32 GetIntFromBytes(const QByteArray& bytes, int offset, bool msbFirst, qint32 defaultValue)
{
    if (!holds(bytes, offset, 4))
        return defaultValue;
    return GetIntFromBytes(bytes.constData() + offset, msbFirst);
}

quint16 GetShortFromBytes(const QByteArray& bytes, int offset, quint16 defaultValue)
{
    if (!holds(bytes, offset, 2))
        return defaultValue;
    return GetShortFromBytes(bytes.constData() + offset);
}

// The four bytes at offset are read least significant first, as GetByteArrayFromFloat writes them.
float GetFloatFromBytes(const QByteArray& bytes, int offset, float defaultValue)
{
    if (!holds(bytes, offset, 4))
        return defaultValue;
    return floatFromLittleEndian(bytes.constData() + offset);
}

// ---------------------------------------------------------------------------
// Hexadecimal texts and device addresses

QString GetHexStringFromBytes(const char* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return QString();
    // toHex writes lower-case digits, so byte 0xAB gives "ab", unlike the upper-case "AB" of
    // GetHexStringFromByteArray.
    return QString::fromLatin1(QByteArray(bytes, length).toHex());
}

QString GetHexStringFromByteArray(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString ByteArrayToHexString(const QByteArray& bytes)
{
    return GetHexStringFromByteArray(bytes);
}

QString GetHexStringFromByte(quint8 value)
{
    // The value is padded to two upper-case digits: 0x0A gives "0A".
    return QString("%1").arg(uint(value), 2, 16, QChar('0')).toUpper();
}

QString GetHexStringFromShort(quint16 value)
{
    return QString("%1").arg(uint(value), 4, 16, QChar('0')).toUpper();
}

QByteArray GetByteArrayFromHexString(QString text)
{
    // Empty and odd-length texts give an empty array, which also keeps hexPair from reading past
    // the last character.
    if (text.isEmpty() || text.size() % 2 != 0)
        return QByteArray();
    QByteArray out;
    out.reserve(text.size() / 2);
    for (int i = 0; i < text.size(); i += 2) {
        quint8 value = 0;
        // One bad pair discards the whole result instead of returning the bytes read so far;
        // "1A2b" gives 1A 2B.
        if (!hexPair(text, i, &value))
            return QByteArray();
        out.append(char(value));
    }
    return out;
}

QByteArray GetByteArrayFromHexAddress(QString text)
{
    // Only exactly eight digits make a 4-byte address: "0102A0FF" gives 01 02 A0 FF.
    if (text.size() != 8) {
        qDebug() << "wrong length";
        return QByteArray();
    }
    QByteArray out;
    for (int i = 0; i < 8; i += 2) {
        quint8 value = 0;
        if (!hexPair(text, i, &value)) {
            qDebug() << "error in converting";
            return QByteArray();
        }
        out.append(char(value));
    }
    return out;
}

bool IsHexString(QString text)
{
    // An empty text has no bad digit and counts as hexadecimal.
    for (const QChar character : text) {
        if (hexDigitValue(character) < 0)
            return false;
    }
    return true;
}

bool IsValidDeviceAddress(const QByteArray& address)
{
    if (address.size() != 4)
        return false;
    // An address is valid when it has four bytes and at least one of them is not FF; FF FF FF FE
    // passes, FF FF FF FF does not.
    for (const char byte : address) {
        if (quint8(byte) != 0xFF)
            return true;
    }
    return false;
}

quint16 GetHashFromByteArray(const QByteArray& bytes)
{
    // The index is a plain int: an 8-bit counter would wrap and never end
    // for inputs over 255 bytes (up to 255 bytes both give the same hash).
    quint16 hash = 0x5ACD;
    // Each step mixes a byte with the one before it, so arrays shorter than two bytes return the
    // start value unchanged.
    for (int i = 1; i < bytes.size(); ++i) {
        // Bytes are sign-extended to 16 bits, so 0x80 becomes 0xFF80, and OR-ing such a c sets the
        // whole upper byte of the term.
        const quint16 a = quint16(qint16(qint8(bytes.at(i - 1))));
        const quint16 c = quint16(qint16(qint8(bytes.at(i))));
        // For bytes 01 02: (0x0100 | 0x0002) << 2 is 0x0408, XOR with 2 << 5 (0x0040) gives
        // 0x0448, and the hash becomes 0x5ACD + 0x0448 = 0x5F15, all modulo 2^16.
        quint16 term = quint16(quint16(quint16(a << 8) | c) << (c & 7));
        term = quint16(term ^ quint16(c << 5));
        hash = quint16(hash + term);
    }
    return hash;
}

// ---------------------------------------------------------------------------
// Dates, times, versions and codes

QDateTime GetDateTimeFromByteArray(const QByteArray& digits)
{
    // Digits end at the first NUL byte, so a zero-filled fixed-width field reads only its text
    // part.
    const int end = digits.indexOf('\0');
    const QString text = QString::fromLatin1(end < 0 ? digits : digits.left(end));
    // Texts of up to 12 characters are read without seconds. A text of any other length than the
    // format's fails and gives an invalid QDateTime.
    const QString format = text.size() <= 12 ? QStringLiteral("yyyyMMddHHmm") : QStringLiteral("yyyyMMddHHmmss");
    return QDateTime::fromString(text, format);
}

QDateTime GetDateTimeFromFatTimestamp(const char* bytes)
{
    if (bytes == nullptr)
        return QDateTime();
    // The packed word is read most significant byte first. Its bits hold, from the top: 7 bits of
    // years since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute and 5 of seconds in
    // two-second steps.
    const quint32 packed = bigEndian32(bytes);
    const QDate date(int(packed >> 25) + 1980, int((packed >> 21) & 0x0F), int((packed >> 16) & 0x1F));
    // A seconds field of 7 means 14 seconds, while 30 would mean 60 and makes the time invalid.
    const QTime time(int((packed >> 11) & 0x1F), int((packed >> 5) & 0x3F), int(packed & 0x1F) * 2);
    // QDateTime would take an invalid time as midnight; the field is invalid.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

QString GetDateStringWithSlashes(QString ddMMyyyy)
{
    // No check is made: a shorter text gives shorter or empty parts around the slashes.
    return ddMMyyyy.mid(0, 2) + "/" + ddMMyyyy.mid(2, 2) + "/" + ddMMyyyy.mid(4, 4);
}

void GetTimeFromSeconds(quint32 seconds, int* hours, int* minutes, int* secs)
{
    // Any null output pointer is skipped. 3725 seconds gives 1 hour, 2 minutes and 5 seconds.
    if (hours != nullptr)
        *hours = int(seconds / 3600u);
    if (minutes != nullptr)
        *minutes = int((seconds % 3600u) / 60u);
    if (secs != nullptr)
        *secs = int(seconds % 60u);
}

int GetSecondsFromTime(int hours, int minutes, int seconds)
{
    // This is the inverse of GetTimeFromSeconds, with no range check: 1, 2 and 5 give 3725.
    return hours * 3600 + minutes * 60 + seconds;
}

int GetVersionNumber(QString version)
{
    // Every R is dropped, not only a leading one, and the text is upper-cased first, so "r1.2.3"
    // becomes "1.2.3".
    const QString text = version.toUpper().remove(QChar('R')).trimmed();
    QChar separator('-');
    // A dash wins when both separators occur; a dot is used only when there is no dash.
    if (!text.contains(QChar('-')) && text.contains(QChar('.')))
        separator = QChar('.');
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);

    // Unsigned 32-bit sums wrap where signed ones would overflow.
    quint32 number = 0;
    quint32 weight = 1;
    // Parts are weighted by powers of ten from the last one: "1.2.3" gives 100 + 20 + 3 = 123. A
    // part that is not a number adds nothing but still takes its power of ten, so "1.x.3" gives
    // 103. Empty parts are skipped, so "1..3" gives 13.
    for (int i = parts.size() - 1; i >= 0; --i) {
        bool ok = false;
        const int part = parts.at(i).toInt(&ok, 10);
        if (ok)
            number += weight * quint32(part);
        weight *= 10u;
    }
    return int(number);
}

QString GetBase36String(int value)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Negative values are outside the code range too.
    if (value < 0 || value > 1295)
        return QString();
    // The result always has two characters, with value / 36 as the first: 10 gives "0A", 37 gives
    // "11" and 1295 (36 * 36 - 1) gives "ZZ".
    return QString(QChar(alphabet[value / 36])) + QChar(alphabet[value % 36]);
}

bool ReplaceDelimitersWithSpaces(QString& text)
{
    // The result reports only whether a comma or semicolon was present.
    const bool found = text.contains(QChar(',')) || text.contains(QChar(';'));
    if (found) {
        text.replace(QChar(','), QChar(' '));
        text.replace(QChar(';'), QChar(' '));
    }
    // Trimming happens whether or not a delimiter was found, so the text can change even when
    // false is returned; "a,b;" becomes "a b".
    text = text.trimmed();
    return found;
}

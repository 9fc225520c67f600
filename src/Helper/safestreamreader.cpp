/*
 * Reads QDataStream-style big-endian values from a byte range without trusting their lengths.
 * Every read goes through take(); a short or bad read calls fail(), which marks the reader failed
 * and moves it to the end. Each read after that gives a zero or empty value, so a caller can read
 * a whole record and check once. Counts are checked against the bytes left before anything is
 * reserved, and variants are limited in depth and number. Dates, times, zones and colours are
 * checked against their ranges before Qt builds them.
 */
#include "safestreamreader.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtEndian>
#include <cstring>

namespace {

// A length with all bits set marks a null string or byte array, as QDataStream writes it.
constexpr quint32 NullLength = 0xFFFFFFFFu;
constexpr qint64 NullJulianDay = std::numeric_limits<qint64>::min();
constexpr quint32 NullTime = 0xFFFFFFFFu;
constexpr int MSecsPerDay = 86400000;
// Offsets beyond one day either way are refused in readDateTime.
constexpr qint32 LargestUtcOffset = 24 * 3600;
constexpr int ColourBytes = 11;
// A variant holds at least its type and its null flag.
constexpr int SmallestVariant = 5;
// An empty string still has its four-byte length, so each listed string takes at least that.
constexpr int SmallestString = 4;

qint64 firstJulianDay()
{
    // The bounds for stored days; a day outside them fails the read instead of reaching QDate.
    return QDate(-9999, 1, 1).toJulianDay();
}

qint64 lastJulianDay()
{
    return QDate(9999, 12, 31).toJulianDay();
}

// Names of time zones as the zone database has them; nothing that could
// reach another folder.
bool isPlainZoneId(const QByteArray& id)
{
    // Never destroyed: a worker may still read a saved view while the process
    // exits.
    static const QRegularExpression* const pattern = new QRegularExpression(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*")));
    return pattern->match(QString::fromLatin1(id)).hasMatch() && QTimeZone::isTimeZoneIdAvailable(id);
}

} // namespace

cSafeStreamReader::cSafeStreamReader(const QByteArray& bytes, int from, int to)
    : data(bytes)
{
    // A negative or too large end means the whole array; from is clamped into [0, end], so from 50
    // with 20 bytes starts at 20 with nothing left.
    end = to < 0 || to > bytes.size() ? bytes.size() : to;
    position = qBound(0, from, end);
}

void cSafeStreamReader::fail()
{
    failed = true;
    // Moving to the end leaves remaining() at zero, so every later take() fails as well.
    position = end;
}

const char* cSafeStreamReader::take(int n)
{
    // take(0) on a sound reader succeeds and returns the current position.
    if (failed || n < 0 || n > remaining()) {
        fail();
        return nullptr;
    }
    const char* at = data.constData() + position;
    position += n;
    return at;
}

quint8 cSafeStreamReader::readUInt8()
{
    const char* at = take(1);
    return at ? quint8(*at) : 0;
}

qint8 cSafeStreamReader::readInt8()
{
    return qint8(readUInt8());
}

bool cSafeStreamReader::readBool()
{
    return readUInt8() != 0;
}

quint16 cSafeStreamReader::readUInt16()
{
    const char* at = take(2);
    return at ? qFromBigEndian<quint16>(at) : 0;
}

quint32 cSafeStreamReader::readUInt32()
{
    const char* at = take(4);
    return at ? qFromBigEndian<quint32>(at) : 0;
}

qint32 cSafeStreamReader::readInt32()
{
    return qint32(readUInt32());
}

qint64 cSafeStreamReader::readInt64()
{
    const char* at = take(8);
    return at ? qFromBigEndian<qint64>(at) : 0;
}

double cSafeStreamReader::readDouble()
{
    // The eight bytes are the double's bits in big-endian order; memcpy reinterprets them as a
    // double.
    const quint64 bits = quint64(readInt64());
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int cSafeStreamReader::readCount(int elementSize)
{
    const quint32 count = readUInt32();
    // The count must fit in the bytes left at elementSize each: a count of 1000 with 40 bytes left
    // and size 4 fails, so no huge reserve() happens.
    if (failed || count > quint32(remaining() / elementSize)) {
        fail();
        return -1;
    }
    return int(count);
}

QString cSafeStreamReader::readString()
{
    const char* at = nullptr;
    int count = 0;
    // A null string gives true with no units, hence the !at check.
    if (!readStringUnits(&at, &count) || !at)
        return QString();
    QString text(count, Qt::Uninitialized);
    // Converts count big-endian UTF-16 units straight into the QString's storage.
    qFromBigEndian<quint16>(at, count, text.data());
    return text;
}

bool cSafeStreamReader::readStringUnits(const char** units, int* count)
{
    *units = nullptr;
    *count = 0;
    const quint32 bytes = readUInt32();
    if (failed)
        return false;
    if (bytes == NullLength)
        return true;
    // An odd byte count cannot hold whole UTF-16 units.
    if (bytes % 2 != 0 || bytes > quint32(remaining())) {
        fail();
        return false;
    }
    *units = take(int(bytes));
    *count = int(bytes / 2);
    return true;
}

QByteArray cSafeStreamReader::readByteArray()
{
    const quint32 bytes = readUInt32();
    // Null and empty arrays both come back as an empty QByteArray.
    if (failed || bytes == NullLength)
        return QByteArray();
    if (bytes > quint32(remaining())) {
        fail();
        return QByteArray();
    }
    return QByteArray(take(int(bytes)), int(bytes));
}

QStringList cSafeStreamReader::readStringList()
{
    const int count = readCount(SmallestString);
    QStringList list;
    if (count <= 0)
        return list;
    list.reserve(count);
    for (int i = 0; i < count && !failed; ++i)
        list.append(readString());
    // A failure part way drops the partial list, so no half-read list is returned.
    return failed ? QStringList() : list;
}

QList<qint32> cSafeStreamReader::readInt32List()
{
    const int count = readCount(4);
    QList<qint32> list;
    if (count <= 0)
        return list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(readInt32());
    return list;
}

QDate cSafeStreamReader::readDate()
{
    const qint64 day = readInt64();
    if (failed || day == NullJulianDay)
        return QDate();
    if (day < firstJulianDay() || day > lastJulianDay()) {
        fail();
        return QDate();
    }
    return QDate::fromJulianDay(day);
}

QTime cSafeStreamReader::readTime()
{
    const quint32 msecs = readUInt32();
    if (failed || msecs == NullTime)
        return QTime();
    if (msecs >= quint32(MSecsPerDay)) {
        fail();
        return QTime();
    }
    return QTime::fromMSecsSinceStartOfDay(int(msecs));
}

QDateTime cSafeStreamReader::readDateTime()
{
    const QDate date = readDate();
    const QTime time = readTime();
    const qint8 timeSpec = readInt8();
    if (failed)
        return QDateTime();
    // A null date or time is still accepted here; only the spec, the offset and the zone are
    // checked.
    switch (timeSpec) {
    case Qt::LocalTime:
        return QDateTime(date, time, Qt::LocalTime);
    case Qt::UTC:
        return QDateTime(date, time, Qt::UTC);
    case Qt::OffsetFromUTC: {
        // Only the offset form carries an extra int, limited to -86400..86400 seconds.
        const qint32 offset = readInt32();
        if (offset < -LargestUtcOffset || offset > LargestUtcOffset)
            break;
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    case Qt::TimeZone: {
        // The zone id is checked for its shape and availability before QTimeZone loads it.
        const QByteArray id = readString().toUtf8();
        if (!isPlainZoneId(id))
            break;
        return QDateTime(date, time, QTimeZone(id));
    }
    default:
        break;
    }
    // Any spec other than the four, or a rejected offset or zone, fails the reader.
    fail();
    return QDateTime();
}

QColor cSafeStreamReader::readColour()
{
    const char* at = take(ColourBytes);
    if (!at)
        return QColor();
    // The first byte is the colour spec; one outside the known range fails before Qt parses the
    // rest.
    const qint8 colorSpec = qint8(*at);
    if (colorSpec < QColor::Invalid || colorSpec > QColor::ExtendedRgb) {
        fail();
        return QColor();
    }
    // A fixed number of bytes, checked above: Qt's own reader is safe here.
    QDataStream stream(QByteArray::fromRawData(at, ColourBytes));
    stream.setVersion(15);
    QColor colour;
    stream >> colour;
    return colour;
}

QVariant cSafeStreamReader::readVariant()
{
    return readVariantAt(0);
}

QVariant cSafeStreamReader::readVariantAt(int depth)
{
    const quint32 type = readUInt32();
    readUInt8(); // the null flag; values carry their own emptiness
    if (failed)
        return QVariant();
    // Checked after the type and flag are read: a variant nested deeper than maximumDepth, or one
    // more than the budget allows, fails the whole read.
    if (depth > maximumDepth || --variantBudget < 0) {
        fail();
        return QVariant();
    }
    return readVariantValue(int(type), depth);
}

QVariant cSafeStreamReader::readVariantValue(int type, int depth)
{
    switch (type) {
    case QMetaType::UnknownType: return QVariant();
    case QMetaType::Bool: return readBool();
    case QMetaType::Int: return readInt32();
    case QMetaType::UInt: return readUInt32();
    case QMetaType::LongLong: return readInt64();
    case QMetaType::ULongLong: return quint64(readInt64());
    case QMetaType::Double: return readDouble();
    case QMetaType::QChar: return QChar(readUInt16());
    case QMetaType::QVariantMap: return readVariantMap(depth + 1);
    case QMetaType::QVariantList: return readVariantList(depth + 1);
    case QMetaType::QString: return readString();
    case QMetaType::QStringList: return readStringList();
    case QMetaType::QByteArray: return readByteArray();
    case QMetaType::QDate: return readDate();
    case QMetaType::QTime: return readTime();
    case QMetaType::QDateTime: return readDateTime();
    case QMetaType::QColor: return readColour();
    default: break;
    }
    // A type outside this list fails, since its size is unknown and nothing after it could be
    // read.
    fail();
    return QVariant();
}

QVariantList cSafeStreamReader::readVariantList(int depth)
{
    const int count = readCount(SmallestVariant);
    QVariantList list;
    if (count <= 0)
        return list;
    list.reserve(count);
    for (int i = 0; i < count && !failed; ++i)
        list.append(readVariantAt(depth));
    return failed ? QVariantList() : list;
}

QVariantMap cSafeStreamReader::readVariantMap(int depth)
{
    // Each entry holds at least an empty key and a minimal variant, nine bytes in all.
    const int count = readCount(SmallestString + SmallestVariant);
    QVariantMap map;
    // A failed count of -1 skips the loop.
    for (int i = 0; i < count && !failed; ++i) {
        const QString key = readString();
        const QVariant value = readVariantAt(depth);
        // Written in reverse key order; where a key repeats, the one read
        // last wins, as with QDataStream.
        map.insert(key, value);
    }
    return failed ? QVariantMap() : map;
}

QByteArray cSafeStreamReader::readRest()
{
    // Returns all that is left and leaves the reader at its end; empty once the reader has failed.
    const int n = remaining();
    const char* at = take(n);
    return at ? QByteArray(at, n) : QByteArray();
}

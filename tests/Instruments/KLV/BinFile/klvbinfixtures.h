#ifndef TEV_TESTS_KLVBINFIXTURES_H
#define TEV_TESTS_KLVBINFIXTURES_H

// KLV SD-card .bin records written byte by byte from the record's layout, so
// that the reader is checked against bytes it did not make itself. Only the
// scrambling keys are the reader's, since no instrument file gives them.
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace klvbinfixtures {

inline const QByteArray START_MARKER = QByteArray::fromHex("FFAAFECD");
inline const QByteArray END_MARKER = QByteArray::fromHex("ABCDEFFF");

struct Record
{
    int version = 16;
    int pointCount = 2;
    quint16 year = 2023;
    quint8 month = 5;
    quint8 day = 17;
    quint8 hour = 13;
    quint8 minute = 45;
    quint8 second = 9;
    float batteryVoltage = 3.7f;
    float supplyVoltage = 12.5f;
    float batteryTemperature = 21.5f;
    float supplyCurrent = 45.31f;
    QByteArray unitName = "Orchard KLV 7";
    QByteArray unitSerial = "KLV00042";
    QByteArray unitComment = "Row 3 apple";
    QByteArray firmwareRevision = "R2-1-4";
    // The end marker is overwritten, as on a card whose write was cut short.
    bool damagedEnd = false;
};

inline QByteArray floatBytes(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(4, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

inline QByteArray shortBytes(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The text padded with zero bytes to the field's length, byte i XORed with
// (i + key) mod 256.
inline QByteArray scrambled(const QByteArray& text, KlvBinField_t field)
{
    const int length = KlvBin::textLength(field);
    const quint8 key = KlvBin::scramblingKey(field);
    QByteArray bytes = text.left(length).leftJustified(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char(quint8(bytes[i]) ^ quint8((i + key) & 0xFF));
    return bytes;
}

// Point bytes that hold no marker byte, so nothing but the layout finds
// the end marker.
inline QByteArray points(int count)
{
    QByteArray bytes(17 * count, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 200);
    return bytes;
}

inline QByteArray recordBytes(const Record& record)
{
    const QByteArray notRead(4, char(0x5A));
    QByteArray bytes = START_MARKER;
    bytes += char(record.version);
    bytes += shortBytes(quint16(record.pointCount));
    bytes += shortBytes(record.year);
    for (quint8 part : {record.month, record.day, record.hour, record.minute, record.second})
        bytes += char(part);
    if (record.version >= 15)
        bytes += floatBytes(record.batteryVoltage) + floatBytes(record.supplyVoltage);
    if (record.version >= 16)
        bytes += notRead + floatBytes(record.batteryTemperature) + floatBytes(record.supplyCurrent);
    bytes += notRead;
    bytes += scrambled(record.unitName, KLV_BIN_UNIT_NAME) + scrambled(record.unitSerial, KLV_BIN_UNIT_SERIAL);
    if (record.version >= 16)
        bytes += scrambled(record.unitComment, KLV_BIN_UNIT_COMMENT) +
                 scrambled(record.firmwareRevision, KLV_BIN_FIRMWARE_REVISION);
    bytes += points(record.pointCount);
    bytes += record.damagedEnd ? QByteArray(4, char(0x11)) : END_MARKER;
    return bytes;
}

inline QByteArray recordBytes(int version, int pointCount)
{
    Record record;
    record.version = version;
    record.pointCount = pointCount;
    return recordBytes(record);
}

} // namespace klvbinfixtures

#endif

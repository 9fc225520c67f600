/*
 * Gives the tests a data set built in memory and a builder for hand-made byte blobs. FixtureData
 * takes its key and channel names directly and receives series whose points hold each time as
 * epoch milliseconds, each with the value 1. Bytes appends big-endian integers, UTF-16 texts
 * prefixed by their byte length, and UTC date-times. It can then append a 16-bit checksum of
 * everything appended so far.
 */
#include "settingstesting.h"

#include "DataView/TevData/tevplotdata.h"

#include <QMutexLocker>
#include <QtEndian>

FixtureData::FixtureData(const QString& key, const QStringList& channelNames, QObject* parent)
    : TevData(parent)
{
    this->key = key;
    metadata = new TevDataMeta(this, key);
    setChannels(channelNames);
}

void FixtureData::setChannels(const QStringList& names)
{
    // The channel list is replaced while holding the base-class mutex.
    QMutexLocker locker(&mutex);
    channels = names;
}

void FixtureData::addSeries(const QString& name, const QList<QDateTime>& times)
{
    auto* series = new cTevPlotData(this, name);
    for (const QDateTime& time : times)
        series->appendPoint(double(time.toMSecsSinceEpoch()), 1.0);
    addPlotSeries(series);
}

namespace settingstesting {

Bytes& Bytes::u8(quint8 value)
{
    data.append(char(value));
    return *this;
}

Bytes& Bytes::u32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    data.append(bytes, 4);
    return *this;
}

Bytes& Bytes::i64(qint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    data.append(bytes, 8);
    return *this;
}

Bytes& Bytes::text(const QString& value)
{
    // The prefix counts bytes, two per UTF-16 unit. For example, "ab" gives the length 4 followed
    // by 00 61 00 62.
    u32(quint32(value.size() * 2));
    for (const QChar c : value) {
        data.append(char(c.unicode() >> 8));
        data.append(char(c.unicode() & 0xFF));
    }
    return *this;
}

Bytes& Bytes::utc(const QDateTime& value)
{
    const QDateTime inUtc = value.toUTC();
    i64(inUtc.date().toJulianDay());
    u32(quint32(inUtc.time().msecsSinceStartOfDay()));
    return u8(1);
}

Bytes& Bytes::raw(const QByteArray& value)
{
    data.append(value);
    return *this;
}

QByteArray Bytes::withChecksum() const
{
    QByteArray blob = data;
    // An ISO 3309 CRC over all bytes appended so far, which is then added after them.
    const quint16 sum = qChecksum(blob.constData(), uint(blob.size()), Qt::ChecksumIso3309);
    blob.append(char(sum >> 8));
    blob.append(char(sum & 0xFF));
    return blob;
}

} // namespace settingstesting

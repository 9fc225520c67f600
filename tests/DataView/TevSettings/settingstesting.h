#ifndef TEV_TESTS_DATAVIEW_SETTINGSTESTING_H
#define TEV_TESTS_DATAVIEW_SETTINGSTESTING_H

#include "DataView/TevData/tevdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

// A data set made by hand: its key, channels, metadata and plot series are
// set directly, without a file.
class FixtureData : public TevData
{
    Q_OBJECT
public:
    explicit FixtureData(const QString& key, const QStringList& channelNames = QStringList(),
                         QObject* parent = nullptr);

    QString getDisplayName() override { return key; }
    bool startImport(QString*, QDateTime, QDateTime, QThread*) override { return false; }
    bool startMetaImport(QString*, QThread*) override { return false; }
    QString getLocationText() override { return key; }
    QString getKey() override { return key; }

    void setChannels(const QStringList& names);
    // A series with one point at each of the times.
    void addSeries(const QString& name, const QList<QDateTime>& times);
};

namespace settingstesting {
// Bytes built by hand in the stream's layout: big-endian integers and
// UTF-16 texts behind their byte length.
class Bytes
{
public:
    Bytes& u8(quint8 value);
    Bytes& u32(quint32 value);
    Bytes& i64(qint64 value);
    Bytes& text(const QString& value);
    // A QDateTime in UTC: Julian day, milliseconds of the day, time zone kind 1 (UTC).
    Bytes& utc(const QDateTime& value);
    Bytes& raw(const QByteArray& value);
    // The bytes with their checksum, high byte first.
    QByteArray withChecksum() const;
    QByteArray bytes() const { return data; }

private:
    QByteArray data;
};
} // namespace settingstesting

#endif

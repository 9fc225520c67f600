/*
 * Writes and reads the view blobs described in the header. writeViewBlob streams the magic number,
 * the version and the fields that version has, then appends the checksum. readViewBlob checks the
 * size and checksum first, then reads the same fields in the same order through a bounds-checked
 * reader. It hands over the result only when every read succeeded and the plot and channel counts
 * are within limits. The TevViewBlob has* predicates decide on both sides which fields are
 * present, so writer and reader stay in step for every version and kind.
 */
#include "tevviewblob.h"

#include "Helper/safestreamreader.h"

#include <QDataStream>
#include <QtEndian>

namespace viewblob {

const QString DegreeToken = QStringLiteral("#_@$*deg&#@_$_");

QString replaceDegreeToken(QString text)
{
    return text.replace(DegreeToken, QStringLiteral("\u00B0"));
}

QStringList replaceDegreeToken(QStringList names)
{
    for (QString& name : names)
        name = replaceDegreeToken(name);
    return names;
}

// The CRC-16 of every byte already in the blob goes on as two bytes, high byte first, which is the
// order checksumMatches reads back with qFromBigEndian.
void appendChecksum(QByteArray* blob)
{
    const quint16 sum = qChecksum(blob->constData(), uint(blob->size()), Qt::ChecksumIso3309);
    blob->append(char(sum >> 8));
    blob->append(char(sum & 0xFF));
}

bool checksumMatches(const QByteArray& blob)
{
    // A blob of two bytes or fewer holds nothing beside a checksum, so it is refused rather than
    // checked.
    if (blob.size() <= 2)
        return false;
    const int body = blob.size() - 2;
    const quint16 stored = qFromBigEndian<quint16>(blob.constData() + body);
    return qChecksum(blob.constData(), uint(body), Qt::ChecksumIso3309) == stored;
}

} // namespace viewblob

namespace {

void writeStringList(QDataStream& stream, const QStringList& names)
{
    stream << quint32(names.size());
    for (const QString& name : names)
        stream << name;
}

void writeMetadata(QDataStream& stream, const TevViewBlob& content)
{
    // Channel names are written with the degree sign in place of the token, so newly written blobs
    // do not carry the token in these lists.
    writeStringList(stream, viewblob::replaceDegreeToken(content.plotChannels));
    writeStringList(stream, viewblob::replaceDegreeToken(content.tableChannels));
    writeStringList(stream, viewblob::replaceDegreeToken(content.allChannels));
    // These writes must match readMetadata field for field; a change on one side alone makes blobs
    // misread on the other.
    stream << content.dateFrom << content.dateTo;
    stream << quint32(content.axisNumbers.size());
    for (int axis : content.axisNumbers)
        stream << qint32(axis);
    stream << qint64(content.dataFileSize) << content.comment << content.instrumentName << content.channelsSet;
}

void writeRules(QDataStream& stream, const QList<MarkedDataRule>& rules)
{
    stream << quint32(rules.size());
    for (const MarkedDataRule& rule : rules)
        stream << rule;
}

void readMetadata(cSafeStreamReader& reader, TevViewBlob* content)
{
    content->plotChannels = viewblob::replaceDegreeToken(reader.readStringList());
    content->tableChannels = viewblob::replaceDegreeToken(reader.readStringList());
    content->allChannels = viewblob::replaceDegreeToken(reader.readStringList());
    content->dateFrom = reader.readDateTime();
    content->dateTo = reader.readDateTime();
    content->axisNumbers = reader.readInt32List();
    content->dataFileSize = reader.readInt64();
    content->comment = reader.readString();
    content->instrumentName = reader.readString();
    content->channelsSet = reader.readBool();
}

QList<MarkedDataRule> readRules(cSafeStreamReader& reader)
{
    // A rule holds at least two date-times, a flag and a count.
    constexpr int smallestRule = 2 * 13 + 1 + 4;
    const quint32 count = reader.readUInt32();
    QList<MarkedDataRule> rules;
    if (!reader.ok() || count > quint32(reader.remaining() / smallestRule)) {
        // Marking the reader failed makes readViewBlob refuse the whole blob, not only the rules.
        reader.fail();
        return rules;
    }
    for (quint32 i = 0; i < count && reader.ok(); ++i) {
        MarkedDataRule rule;
        rule.start = reader.readDateTime();
        rule.stop = reader.readDateTime();
        rule.allChannels = reader.readBool();
        rule.channels = reader.readStringList();
        rules.append(rule);
    }
    return rules;
}

// The fields after the version, in blob order.
void readFields(cSafeStreamReader& reader, TevViewBlob* content)
{
    content->dateModified = reader.readDateTime();
    if (content->hasServerId())
        content->serverId = reader.readString();
    if (content->hasName())
        content->name = reader.readString();
    content->plots = reader.readVariant();
    content->channels = reader.readVariant();
    if (!content->hasMetadata())
        return;
    readMetadata(reader, content);
    if (content->hasBaseName())
        content->baseName = reader.readString();
    if (content->hasRules()) {
        content->reservedFlag = reader.readBool();
        content->rules = readRules(reader);
    }
    if (content->hasHideWrappedData())
        content->hideWrappedData = reader.readBool();
    if (content->hasSources())
        content->sources = reader.readVariant();
}

} // namespace

QByteArray writeViewBlob(const TevViewBlob& content)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(15);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // The magic number and version come first so a reader can refuse a foreign or too-new blob
    // before reading any field.
    stream << viewblob::Magic << content.version << content.dateModified;
    if (content.hasServerId())
        stream << content.serverId;
    if (content.hasName())
        stream << content.name;
    stream << content.plots << content.channels;
    if (content.hasMetadata()) {
        writeMetadata(stream, content);
        if (content.hasBaseName())
            stream << content.baseName;
        if (content.hasRules()) {
            stream << content.reservedFlag;
            writeRules(stream, content.rules);
        }
        if (content.hasHideWrappedData())
            stream << content.hideWrappedData;
        if (content.hasSources())
            stream << content.sources;
    }
    viewblob::appendChecksum(&blob);
    return blob;
}

bool readViewBlob(const QByteArray& blob, bool combined, TevViewBlob* content)
{
    if (blob.size() > viewblob::MaximumBytes || !viewblob::checksumMatches(blob))
        return false;
    // The reader stops two bytes short of the end, so the checksum is never read as field data.
    cSafeStreamReader reader(blob, 0, blob.size() - 2);
    TevViewBlob read;
    // combined must be set before readFields runs, because the has* predicates it consults depend
    // on it.
    read.combined = combined;
    const quint32 magic = reader.readUInt32();
    const quint32 version = reader.readUInt32();
    // Older versions are accepted and read with fewer fields; a version above this kind's newest
    // is refused, e.g. a combined blob at 1063, since the combined kind stops at 1052.
    if (!reader.ok() || magic != viewblob::Magic || version > quint32(read.newestVersion()))
        return false;
    read.version = qint32(version);
    readFields(reader, &read);
    // plots and channels are variants; toList() gives their element counts, and an empty list when
    // they hold no list.
    if (!reader.ok() || read.plots.toList().size() > viewblob::MaximumPlots
        || read.channels.toList().size() > viewblob::MaximumChannels)
        return false;
    *content = read;
    return true;
}

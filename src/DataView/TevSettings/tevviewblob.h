#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVVIEWBLOB_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVVIEWBLOB_H

#include "DataView/TevData/markeddatarule.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The stored form of the view settings: a data stream (version 15,
// big-endian, double precision) of a magic number, a version and the fields
// below, followed by the 16-bit qChecksum of everything before it, high byte
// first. ".view" blobs are a single data set's view, ".cview" blobs a
// combined view's, which carry its server id and its sources besides. Each
// version added fields; a reader takes every version up to its own.

namespace viewblob {
constexpr quint32 Magic = 0x297A1965;
constexpr qint32 ViewVersion = 1063;
constexpr qint32 CombinedViewVersion = 1052;
// Versions at which fields were added.
constexpr qint32 MetadataVersion = 1047;
constexpr qint32 RulesVersion = 1048;
constexpr qint32 HideWrappedVersion = 1051;
constexpr qint32 NameVersion = 1052;
constexpr qint32 BaseNameVersion = 1063;
// Settings of a few plots and channels take kilobytes; anything beyond this
// is not a view.
constexpr int MaximumBytes = 4 << 20;
// Plots and channels a stored view may hold; a blob with more is no view.
constexpr int MaximumPlots = 100;
constexpr int MaximumChannels = 10000;
// The token older files wrote for the degree sign in channel names.
extern const QString DegreeToken;

QString replaceDegreeToken(QString text);
QStringList replaceDegreeToken(QStringList names);

// The checksum the blobs end with.
void appendChecksum(QByteArray* blob);
bool checksumMatches(const QByteArray& blob);
} // namespace viewblob

// Everything a view blob holds, as plain values.
struct TevViewBlob
{
    bool combined = false;
    qint32 version = viewblob::ViewVersion;
    QDateTime dateModified;
    QString serverId;
    QString name;
    QVariant plots;
    QVariant channels;
    QStringList plotChannels;
    QStringList tableChannels;
    QStringList allChannels;
    QDateTime dateFrom;
    QDateTime dateTo;
    QList<int> axisNumbers;
    qint64 dataFileSize = 0;
    QString comment;
    QString instrumentName;
    bool channelsSet = false;
    QString baseName;
    bool reservedFlag = false;
    QList<MarkedDataRule> rules;
    bool hideWrappedData = true;
    QVariant sources;

    bool hasServerId() const { return combined && version >= viewblob::MetadataVersion; }
    bool hasName() const { return version >= viewblob::NameVersion; }
    bool hasMetadata() const { return version >= viewblob::MetadataVersion; }
    bool hasBaseName() const { return !combined && version >= viewblob::BaseNameVersion; }
    bool hasRules() const { return version >= viewblob::RulesVersion; }
    bool hasHideWrappedData() const { return version >= viewblob::HideWrappedVersion; }
    bool hasSources() const { return combined && version >= viewblob::MetadataVersion; }
    qint32 newestVersion() const { return combined ? viewblob::CombinedViewVersion : viewblob::ViewVersion; }
};

// The blob of the fields its version has, checksum included.
QByteArray writeViewBlob(const TevViewBlob& content);
// Reads a blob of the given kind. False, with nothing of it taken, when it
// is too short or too long, its checksum, magic or version is wrong (a
// version above the reader's own included), it ends early or holds values
// no writer makes, or it has more plots or channels than a view has. The degree token is read as the degree sign.
bool readViewBlob(const QByteArray& blob, bool combined, TevViewBlob* content);

#endif

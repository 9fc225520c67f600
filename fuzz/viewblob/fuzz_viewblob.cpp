// Reads arbitrary bytes as saved view settings. The first byte picks the
// kind (".view" or ".cview") and whether the checksum is made right first;
// the rest is the blob. Whatever a reader accepts must apply to a view
// without fault, and what it wrote back must read again and write the same
// bytes once more.
#include "DataView/Plot/plotsettingsmaps.h"
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevSettings/tevcombinedviewsettings.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevviewblob.h"
#include "Helper/safestreamreader.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void useDataFolderOfThisRun()
{
    static const bool done = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/fuzz_viewblob_") + QString::number(getpid());
        qputenv("XDG_DATA_HOME", path.toLocal8Bit());
        return true;
    }();
    (void)done;
}

void applyToView(const QByteArray& blob, bool combined)
{
    TevCombined data(QString(), QStringLiteral("fuzz"));
    if (combined) {
        auto* settings = new TevCombinedViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
        settings->deserialise(blob);
        TevViewBlob again;
        require(readViewBlob(settings->serialise(), true, &again));
    } else {
        auto* settings = new TevSingleViewSettings(QString(), static_cast<TevSettingsManager*>(nullptr), &data);
        settings->deserialise(blob);
        TevViewBlob again;
        require(readViewBlob(settings->serialise(), false, &again));
    }
}

// A view with every optional part filled: a plot with a marker, a channel,
// the channel lists, dates, axis numbers, a rule, texts, and for a combined
// view its server id and sources.
TevViewBlob fullView(bool combined)
{
    PlotSettings plot;
    plot.setTitle(QStringLiteral("Flow"));
    plot.setMarkers({MarkerSettings(MarkerSettings::Point, QStringLiteral("m"),
                                    QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC), 1.5)});
    PlottableSettings channel;
    channel.channelName = QStringLiteral("Temp");
    channel.plotIndex = 1;
    TevViewBlob content;
    content.combined = combined;
    content.dateModified = QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC);
    content.name = QStringLiteral("7");
    plotListToVariant(&content.plots, {plot});
    channelListToVariant(&content.channels, {&channel});
    content.plotChannels = QStringList{QStringLiteral("Temp")};
    content.tableChannels = QStringList{QStringLiteral("Hum")};
    content.allChannels = QStringList{QStringLiteral("Temp"), QStringLiteral("Hum")};
    content.dateFrom = content.dateModified.addDays(-1);
    content.dateTo = content.dateModified;
    content.axisNumbers = QList<int>{1};
    content.dataFileSize = 4096;
    content.comment = QStringLiteral("Orchard");
    content.instrumentName = QStringLiteral("SFM1A001");
    content.channelsSet = true;
    content.baseName = QStringLiteral("SFM1A001");
    content.rules.append(MarkedDataRule(content.dateModified, content.dateModified.addSecs(60)));
    content.hideWrappedData = false;
    if (combined) {
        content.serverId = QStringLiteral("12");
        content.sources = QVariantList{QVariantMap{{QStringLiteral("fn"), QStringLiteral("A")}}};
    }
    return content;
}

// A view with nothing but what every blob of its version carries.
TevViewBlob bareView(bool combined)
{
    TevViewBlob content;
    content.combined = combined;
    content.dateModified = QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC);
    return content;
}

// Each version at which fields were added, and the one before the first.
QList<qint32> versionsOf(bool combined)
{
    QList<qint32> versions;
    for (qint32 version : {viewblob::MetadataVersion - 1, viewblob::MetadataVersion, viewblob::RulesVersion,
                           viewblob::HideWrappedVersion, viewblob::NameVersion, viewblob::BaseNameVersion}) {
        if (version <= bareView(combined).newestVersion())
            versions << version;
    }
    return versions;
}

// Views as the program writes them, so that the fuzzer starts from blobs
// that reach every field: each kind at each version, with and without its
// optional parts; the newest also without its checksum (the first byte
// asks the target to make it) and as the views web API carries it.
QList<QPair<QString, QByteArray>> seedInputs()
{
    QList<QPair<QString, QByteArray>> seeds;
    for (bool combined : {false, true}) {
        const QString kind = combined ? QStringLiteral("cview") : QStringLiteral("view");
        const char selector = combined ? 1 : 0;
        for (bool full : {true, false}) {
            const QString parts = full ? QStringLiteral("full") : QStringLiteral("bare");
            QByteArray newest;
            for (qint32 version : versionsOf(combined)) {
                TevViewBlob content = full ? fullView(combined) : bareView(combined);
                content.version = version;
                newest = writeViewBlob(content);
                seeds.append({QStringLiteral("%1-%2-%3").arg(kind).arg(version).arg(parts), selector + newest});
            }
            seeds.append({QStringLiteral("%1-%2-unsummed").arg(kind, parts),
                          char(selector | 2) + newest.left(newest.size() - 2)});
            const TevSettingsIdentity identity(QStringLiteral("0001"), QLatin1Char('.') + kind);
            seeds.append({QStringLiteral("%1-%2-payload").arg(kind, parts),
                          selector + buildViewPayload(identity, newest)});
        }
    }
    return seeds;
}

} // namespace

// Started with --write-seeds=FOLDER, writes the seeds (fuzz/viewblob/seeds)
// into the folder and ends.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const QLatin1String option("--write-seeds=");
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        if (!argument.startsWith(option))
            continue;
        const QDir folder(argument.mid(option.size()));
        for (const auto& seed : seedInputs()) {
            QFile file(folder.filePath(seed.first));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed.second) != seed.second.size())
                std::exit(1);
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    useDataFolderOfThisRun();
    const bool combined = bytes[0] & 1;
    const bool fixChecksum = bytes[0] & 2;
    QByteArray blob(reinterpret_cast<const char*>(bytes + 1), int(size - 1));
    if (fixChecksum)
        viewblob::appendChecksum(&blob);

    TevViewBlob content;
    if (readViewBlob(blob, combined, &content)) {
        // What was read writes out, reads back the same way, and writes out
        // again to the very same bytes.
        const QByteArray written = writeViewBlob(content);
        TevViewBlob again;
        require(readViewBlob(written, combined, &again));
        require(again.plotChannels == content.plotChannels && again.rules.size() == content.rules.size());
        require(writeViewBlob(again) == written);
        applyToView(blob, combined);
    }

    QByteArray inflated;
    readViewPayload(blob, &inflated);

    cSafeStreamReader reader(blob);
    while (reader.ok() && reader.remaining() > 0)
        reader.readVariant();
    return 0;
}

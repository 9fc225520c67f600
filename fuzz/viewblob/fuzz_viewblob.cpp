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
#include <QFileInfo>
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

// Views as the program writes them, so that the fuzzer starts from blobs
// that reach every field.
QList<QByteArray> seedInputs()
{
    PlotSettings plot;
    plot.setTitle(QStringLiteral("Flow"));
    plot.setMarkers({MarkerSettings(MarkerSettings::Point, QStringLiteral("m"),
                                    QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC), 1.5)});
    PlottableSettings channel;
    channel.channelName = QStringLiteral("Temp");
    channel.plotIndex = 1;
    TevViewBlob content;
    content.dateModified = QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC);
    content.name = QStringLiteral("7");
    plotListToVariant(&content.plots, {plot});
    channelListToVariant(&content.channels, {&channel});
    content.plotChannels = QStringList{QStringLiteral("Temp")};
    content.allChannels = QStringList{QStringLiteral("Temp"), QStringLiteral("Hum")};
    content.axisNumbers = QList<int>{1};
    content.rules.append(MarkedDataRule(content.dateModified, content.dateModified.addSecs(60)));
    QList<QByteArray> seeds;
    seeds.append(QByteArray(1, 0) + writeViewBlob(content));
    QByteArray unsummed = writeViewBlob(content);
    seeds.append(QByteArray(1, 2) + unsummed.left(unsummed.size() - 2));
    content.version = viewblob::MetadataVersion - 1;
    seeds.append(QByteArray(1, 0) + writeViewBlob(content));
    content.combined = true;
    content.version = viewblob::CombinedViewVersion;
    content.serverId = QStringLiteral("12");
    content.sources = QVariantList{QVariantMap{{QStringLiteral("fn"), QStringLiteral("A")}}};
    seeds.append(QByteArray(1, 1) + writeViewBlob(content));
    TevSettingsIdentity identity(QStringLiteral("0001"), QStringLiteral(".cview"));
    seeds.append(QByteArray(1, 1) + buildViewPayload(identity, writeViewBlob(content)));
    return seeds;
}

} // namespace

// Writes the seeds into an empty corpus folder named on the command line.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        if (argument.startsWith(QLatin1Char('-')) || !QFileInfo(argument).isDir())
            continue;
        QDir corpus(argument);
        if (!corpus.isEmpty())
            return 0;
        const QList<QByteArray> seeds = seedInputs();
        for (int s = 0; s < seeds.size(); ++s) {
            QFile file(corpus.filePath(QStringLiteral("seed%1").arg(s)));
            if (file.open(QIODevice::WriteOnly))
                file.write(seeds.at(s));
        }
        return 0;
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

// Reads arbitrary bytes as a cloud data set's cache blob, of the present
// layout or the first one (the seeds hold both). The first byte chooses
// whether a checksum that fits is appended (so the fields behind it are
// reached) and whether rows are read. A blob that is taken must leave a
// data set whose rows, section and channels agree, and must read back the
// same once written again; one that is refused must leave nothing behind.
#include "DataView/TevData/tevsql.h"

#include <QDir>
#include <QMutexLocker>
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

void useTemporaryDataFolder()
{
    static const bool done = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/fuzz_sqlcache_") + QString::number(getpid());
        QDir().mkpath(path);
        qputenv("XDG_DATA_HOME", path.toLocal8Bit());
        return true;
    }();
    (void)done;
}

QStringList rowTexts(TevSql& data)
{
    QMutexLocker locker(data.dataMutex());
    QStringList texts;
    const TevDataHeader* section = data.headers().constLast();
    require(section->firstRow == 0 && section->lastRow == data.rowCount() - 1);
    for (int r = 0; r < data.rowCount(); ++r) {
        const TevDataRow row = data.row(r);
        require(row.header() == section);
        texts.append(QString::number(row.msecs()) + QLatin1Char('|') + row.rawValues().join(QLatin1Char('|')));
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    useTemporaryDataFolder();
    const bool fitChecksum = bytes[0] & 1;
    const bool full = bytes[0] & 2;
    QByteArray blob(reinterpret_cast<const char*>(bytes + 1), int(size - 1));
    if (fitChecksum) {
        const quint16 sum = qChecksum(blob.constData(), uint(blob.size()), Qt::ChecksumIso3309);
        blob.append(char(sum >> 8)).append(char(sum & 0xFF));
    }
    TevSql data(QStringLiteral("FUZZ_HUB_1"));
    if (!data.deserialise(blob, full)) {
        require(data.rowCount() == 0 && data.channelNames().isEmpty() && data.tables().isEmpty());
        return 0;
    }
    require(data.headers().constLast()->valueColumnCount == data.channelNames().size());
    const QStringList rows = rowTexts(data);
    require(full || rows.isEmpty());

    TevSql again(QStringLiteral("FUZZ_HUB_1"));
    require(again.deserialise(data.serialise(), true));
    require(rowTexts(again) == rows);
    require(again.channelNames() == data.channelNames());
    require(again.tables().size() == data.tables().size());
    return 0;
}

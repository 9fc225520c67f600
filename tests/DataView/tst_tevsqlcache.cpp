// The cache file of a cloud data set as the untrusted input it is: counts
// that claim more than the bytes behind them hold, blocks without rows,
// blobs too short for a magic number, a file cut short by another program
// while it is read, and row times that must keep their instant through a
// write and a read in a zone that kept local mean time and changes its
// clocks.
#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/voratablecolumn.h"
#include "Helper/checksum.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray withChecksum(QByteArray body)
{
    const quint16 sum = cChecksum::of(body.constData(), body.size());
    return body.append(char(sum >> 8)).append(char(sum & 0xFF));
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A data set of one channel with a row at each of these instants.
std::unique_ptr<TevSql> dataSetWithRows(const QString& name, const QList<qint64>& instants,
                                        const QStringList& values = {"1"})
{
    auto data = std::make_unique<TevSql>(nullptr, name, name, QStringLiteral("hub_1"));
    QList<VoraTableColumn> columns;
    for (int c = 0; c < values.size(); ++c)
        columns.append(VoraTableColumn(QStringLiteral("t"), QStringLiteral("v%1").arg(c), QStringLiteral("C%1").arg(c)));
    data->setColumns(QString(), QString(), QDateTime(), QDateTime(), columns);
    QMutexLocker locker(data->dataMutex());
    for (const qint64 instant : instants)
        data->appendRow(data->headers().constLast(), QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC), values);
    return data;
}

QList<qint64> rowInstants(TevSql* data)
{
    QMutexLocker locker(data->dataMutex());
    QList<qint64> instants;
    for (int r = 0; r < data->rowCount(); ++r)
        instants.append(data->row(r).msecs());
    return instants;
}

// The index entries of blocks of these row and byte counts, repeated.
QByteArray indexEntries(const QList<QPair<quint32, quint32>>& blocks, int times = 1)
{
    QByteArray entries;
    for (const auto& block : blocks)
        entries += bigEndian(block.first) + bigEndian(block.second);
    return entries.repeated(times);
}

// A cache of the present layout with these bytes of blocks and these index
// entries after the head of a cache without rows.
QByteArray cacheWithBlocks(const QByteArray& blocks, const QByteArray& index)
{
    const QByteArray empty = dataSetWithRows(QStringLiteral("crafted"), {})->serialise();
    const QByteArray body = empty.left(empty.size() - 2 - 4) + blocks + index;
    return withChecksum(body + bigEndian(quint32(index.size() / 8)));
}

qint64 addressSpaceBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// How a read in a child process whose address space may grow by no more
// than the given bytes ended.
enum class ReadEnd { Refused, Taken, OutOfMemory };

ReadEnd readInBoundedMemory(const QByteArray& blob, qint64 bytes)
{
    const pid_t child = fork();
    if (child == 0) {
        // A read that runs out of memory ends the child at once, without
        // the test library's report of a crash.
        for (const int signal : {SIGABRT, SIGSEGV, SIGBUS})
            std::signal(signal, SIG_DFL);
        // One heap for every thread, so that the bound counts what is
        // allocated rather than the heaps threads reserve.
        mallopt(M_ARENA_MAX, 1);
        const rlimit bound{rlim_t(addressSpaceBytes() + bytes), rlim_t(addressSpaceBytes() + bytes)};
        setrlimit(RLIMIT_AS, &bound);
        try {
            TevSql data(QStringLiteral("BOUNDED_HUB_1"));
            _exit(data.deserialise(blob, true) ? 1 : 0);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return ReadEnd::OutOfMemory;
    return WEXITSTATUS(status) == 0 ? ReadEnd::Refused : ReadEnd::Taken;
}

} // namespace

Q_DECLARE_METATYPE(ReadEnd)

class tst_TevSqlCache : public QObject
{
    Q_OBJECT
private slots:
    void craftedCountsAreRefusedInBoundedMemory_data();
    void craftedCountsAreRefusedInBoundedMemory();
    void blobsTooShortAreNotReadPastTheirEnd_data();
    void blobsTooShortAreNotReadPastTheirEnd();
    void aCacheCutShortWhileReadIsRefused();
    void rowsKeepTheirInstantThroughTheCache_data();
    void rowsKeepTheirInstantThroughTheCache();
};

void tst_TevSqlCache::craftedCountsAreRefusedInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<ReadEnd>("end");
    // Bytes that read as no row: a time whose varint never ends.
    const int blocks = 4 << 20;
    const QByteArray garbage(2 * blocks, char(0xFF));
    QTest::newRow("a block of two bytes per index entry")
        << cacheWithBlocks(garbage, indexEntries({{1, 2}}, blocks)) << ReadEnd::Refused;
    const QByteArray moreGarbage(32 << 20, char(0xFF));
    QTest::newRow("a row claimed per two bytes")
        << cacheWithBlocks(moreGarbage, indexEntries({{quint32(moreGarbage.size() / 2), quint32(moreGarbage.size())}}))
        << ReadEnd::Refused;
    // A time step of zero and a value count of zero.
    const QByteArray oneRow(2, '\0');
    QTest::newRow("a block without rows") << cacheWithBlocks(QByteArray(), indexEntries({{0, 0}})) << ReadEnd::Refused;
    QTest::newRow("an empty block behind one with rows")
        << cacheWithBlocks(oneRow, indexEntries({{1, 2}, {0, 0}})) << ReadEnd::Refused;
    QTest::newRow("a row of no values") << cacheWithBlocks(oneRow, indexEntries({{1, 2}})) << ReadEnd::Taken;
}

// A file of a few tens of megabytes claims hundreds of megabytes in its
// index: nothing is made from a count before the bytes it stands for are
// read, and a block must hold rows.
void tst_TevSqlCache::craftedCountsAreRefusedInBoundedMemory()
{
    QFETCH(QByteArray, blob);
    QFETCH(ReadEnd, end);
    QCOMPARE(readInBoundedMemory(blob, qint64(256) << 20), end);
}

void tst_TevSqlCache::blobsTooShortAreNotReadPastTheirEnd_data()
{
    QTest::addColumn<int>("size");
    for (int size = 0; size <= 6; ++size)
        QTest::addRow("%d bytes", size) << size;
}

// The blob ends where the memory that may be read ends.
void tst_TevSqlCache::blobsTooShortAreNotReadPastTheirEnd()
{
    QFETCH(int, size);
    const long page = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(pages != MAP_FAILED);
    auto unmap = qScopeGuard([&] { munmap(pages, size_t(2 * page)); });
    char* end = static_cast<char*>(pages) + page;
    QVERIFY(mprotect(end, size_t(page), PROT_NONE) == 0);
    const QByteArray magic = bigEndian(TevSql::CacheMagic) + "\0\0";
    memcpy(end - size, magic.constData(), size_t(size));
    TevSql data(QStringLiteral("SHORT_HUB_1"));
    QVERIFY(!data.deserialise(QByteArray::fromRawData(end - size, size), true));
}

// Another program cuts the file short and writes it whole again while it is
// read, again and again: every read takes all of it or nothing.
void tst_TevSqlCache::aCacheCutShortWhileReadIsRefused()
{
    QList<qint64> instants;
    for (int r = 0; r < 100000; ++r)
        instants.append(1709280000000 + qint64(r) * 60000);
    const std::unique_ptr<TevSql> written
        = dataSetWithRows(QStringLiteral("cut"), instants, {"12.5", "-3.25", "7", "name", "0.001"});
    written->writeCache();
    const QString path = written->cachePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        const qint64 half = whole.size() / 2;
        while (!done) {
            if (ftruncate(fd, half) != 0
                || pwrite(fd, whole.constData() + half, size_t(whole.size() - half), half) != whole.size() - half)
                return;
        }
    });
    int taken = 0;
    int refused = 0;
    QStringList partial;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        TevSql read(QStringLiteral("CUT_HUB_1"));
        read.loadCache(true);
        if (read.rowCount() == instants.size())
            ++taken;
        else if (read.rowCount() == 0)
            ++refused;
        else
            partial.append(QString::number(read.rowCount()));
    }
    done = true;
    cutter.join();
    close(fd);
    QVERIFY2(partial.isEmpty(), qPrintable(partial.join(' ')));
    QVERIFY(taken + refused > 0);
}

void tst_TevSqlCache::rowsKeepTheirInstantThroughTheCache_data()
{
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    QTest::addColumn<QDateTime>("utc");
    // Berlin kept its local mean time (53 minutes 28 seconds ahead of UTC)
    // until 1893, and Qt reads no rule before 1970 or after 2037.
    QTest::newRow("the first day of the Julian period")
        << QDateTime::fromMSecsSinceEpoch(-210866806408000, Qt::UTC);
    QTest::newRow("local mean time") << QDateTime(QDate(1850, 6, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("the last second of local mean time") << QDateTime(QDate(1893, 3, 31), QTime(23, 6, 31), Qt::UTC);
    QTest::newRow("the first second of standard time") << QDateTime(QDate(1893, 3, 31), QTime(23, 6, 32), Qt::UTC);
    QTest::newRow("summer time of 1945") << QDateTime(QDate(1945, 6, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("the first hour of summer time in 2024") << QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
    QTest::newRow("the first pass of the hour that comes twice")
        << QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC);
    QTest::newRow("summer time after 2037") << QDateTime(QDate(2040, 3, 27), QTime(12, 0), Qt::UTC);
    QTest::newRow("the last day a cache may hold") << QDateTime(QDate(9999, 12, 30), QTime(12, 0), Qt::UTC);
}

void tst_TevSqlCache::rowsKeepTheirInstantThroughTheCache()
{
    QFETCH(QDateTime, utc);
    const std::unique_ptr<TevSql> written = dataSetWithRows(QStringLiteral("zone"), {utc.toMSecsSinceEpoch()});
    TevSql read(QStringLiteral("ZONE_HUB_1"));
    QVERIFY(read.deserialise(written->serialise(), true));
    QCOMPARE(rowInstants(&read), rowInstants(written.get()));
}

QTEST_MAIN(tst_TevSqlCache)
#include "tst_tevsqlcache.moc"

// Times a cloud data set read from a MariaDB server on this machine beside
// the CSV import of the same rows: two years of one-minute rows of 30
// channels (1,051,200 rows). In one run: the first import into a TevSql with
// its cache write, a second import when nothing is new, an import at the
// next start (the cache, then only newer rows), then a load from the cache
// alone and the CSV import, three times each in turns, of which the best
// counts. It prints rows per second for each and the rows each later import
// fetched. The server is started and stopped here.
#include "DDComms/ddabstractapirequest.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevsql.h"
#include "Helper/utility.h"
#include "mariadbserver.h"
#include "syntheticcsv.h"
#include "vora/voratablecolumn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <cstdio>

namespace {

constexpr int channelCount = 30;
constexpr int totalRows = 2 * syntheticcsv::rowsPerYear;
const QString schema = QStringLiteral("HUB_1");
const QString table = QStringLiteral("cloud001");

QStringList channelNames()
{
    QStringList names;
    for (int c = 1; c <= channelCount; ++c)
        names.append(QStringLiteral("Ch%1").arg(c));
    return names;
}

QList<VoraTableColumn> replyColumns()
{
    QList<VoraTableColumn> columns{VoraTableColumn(table, "id"), VoraTableColumn(table, "DateAndTime")};
    for (const QString& name : channelNames())
        columns.append(VoraTableColumn(table, name));
    return columns;
}

// Seconds the import took; negative when it did not end.
double timedImport(TevData* data)
{
    QSignalSpy finished(data, &TevData::importFinished);
    QElapsedTimer clock;
    clock.start();
    QString message;
    if (!data->startImport(&message, QDateTime(), QDateTime(), nullptr) || !finished.wait(1800000))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

void report(const char* what, int rows, double seconds)
{
    std::printf("%-48s %8d rows %8.2f s %10.0f rows/s\n", what, rows, seconds, seconds > 0 ? rows / seconds : 0.0);
}

void require(bool condition, const char* what)
{
    if (!condition) {
        std::printf("failed: %s\n", what);
        std::exit(1);
    }
}

double best(double sofar, double seconds)
{
    require(seconds > 0, "an import");
    return sofar > 0 ? qMin(sofar, seconds) : seconds;
}

// The imports that read the server: the first, one when nothing is new, and
// one at the next start. Returns the rows the second import fetched.
qint64 importFromServer(TevSqlConn* connection)
{
    TevSql first(connection, table, table, schema);
    first.setColumns("Orchard SFM", "Block 4 north", QDateTime(), QDateTime(), replyColumns());
    const double firstSeconds = timedImport(&first);
    require(firstSeconds > 0 && first.rowCount() == totalRows, "the first import");
    report("first import, cache written", first.rowCount(), firstSeconds);
    std::printf("cache file: %.1f MB\n", QFileInfo(first.cachePath()).size() / 1e6);

    const qint64 before = first.sizeAtLastImport();
    const double secondSeconds = timedImport(&first);
    const qint64 fetchedAgain = first.sizeAtLastImport() - before;
    require(secondSeconds > 0 && first.rowCount() == totalRows, "the second import");
    report("second import, nothing new", first.rowCount(), secondSeconds);
    std::printf("rows the second import fetched: %lld\n", fetchedAgain);

    TevSql nextStart(first.getKey());
    nextStart.setConnection(connection);
    nextStart.setColumns("Orchard SFM", "Block 4 north", QDateTime(), QDateTime(), replyColumns());
    const double nextSeconds = timedImport(&nextStart);
    require(nextSeconds > 0 && nextStart.rowCount() == totalRows, "the import at the next start");
    report("next start: cache, then newer rows only", nextStart.rowCount(), nextSeconds);
    std::printf("rows the import at the next start fetched: %lld\n", nextStart.sizeAtLastImport());
    return fetchedAgain;
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = QStringLiteral(TEV_BENCH_DATA_DIR);
    QDir().mkpath(folder + "/home");
    QDir().mkpath(folder + "/config");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
    QCoreApplication app(argc, argv);
    QDir(folder + "/home/TEV/DataView").removeRecursively();
    const QString csv = syntheticcsv::makeFile(folder + QStringLiteral("/CLOUD001.csv"), totalRows, channelCount);

    testsupport::MariaDbServer server;
    QString error;
    require(server.start(&error, folder), qPrintable(error));
    setGeneralSetting(DDAbstractApiRequest::CA_FILE_SETTING, server.caPath());
    QElapsedTimer clock;
    clock.start();
    require(server.createHubTable(schema, table, channelNames(), &error), qPrintable(error));
    require(server.loadInstrumentCsv(schema, table, channelNames(), csv, syntheticcsv::headerLineCount + 1, &error),
            qPrintable(error));
    std::printf("server loaded with the CSV file's rows in %.1f s (%.1f MB file)\n", clock.elapsed() / 1000.0,
                QFileInfo(csv).size() / 1e6);

    TevSqlConn connection(server.host(), server.readerUser(), server.readerPassword(), server.port(), "1", "1", 1);
    const qint64 fetchedAgain = importFromServer(&connection);
    server.stop();

    // The machine may be busy with other work: the best of three runs of
    // each, taken in turns.
    double cacheSeconds = 0;
    double csvSeconds = 0;
    for (int run = 0; run < 3; ++run) {
        TevSql cached(QStringLiteral("CLOUD001_HUB_1"));
        cacheSeconds = best(cacheSeconds, timedImport(&cached));
        require(cached.rowCount() == totalRows, "the load from the cache");
        TevCsv file(csv, true);
        csvSeconds = best(csvSeconds, timedImport(&file));
        require(file.rowCount() == totalRows, "the CSV import");
    }
    report("load from the cache alone (best of 3)", totalRows, cacheSeconds);
    report("CSV import of the same rows (best of 3)", totalRows, csvSeconds);

    std::printf("goal: cache load at least as fast as the CSV import: %s (%.2fx)\n",
                cacheSeconds <= csvSeconds ? "met" : "not met", csvSeconds / cacheSeconds);
    std::printf("goal: the second import fetches no row it has: %s\n", fetchedAgain == 0 ? "met" : "not met");
    return 0;
}

// Times a cloud data set read from a MariaDB server on this machine beside
// the CSV import of the same rows: two years of one-minute rows of 30
// channels (1,051,200 rows). In one run: the anchor, the same row query
// fetched by the MariaDB command-line client in batch mode (to /dev/null)
// and by a bare walk over the client library's streamed result, both over
// TLS; the first import into a TevSql with its cache write, a second import
// when nothing is new, an import at the next start (the cache, then only
// newer rows), then a load from the cache alone and the CSV import, three
// times each in turns, of which the best counts. It prints rows per second
// for each, the rows each later import fetched, the sizes of the cache and
// the CSV file, the machine's load, and each figure beside its goal. A later
// import that fetches a row it already holds, or an import that does not
// hold every row, did other work than claimed: the run ends with status 1
// and no verdict. A missed goal ends it with status 2. The server is
// started and stopped here.
#include "DDComms/ddabstractapirequest.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/tevsqlsession.h"
#include "Helper/utility.h"
#include "mariadbserver.h"
#include "syntheticcsv.h"
#include "verdict.h"
#include "DataView/TevData/voratablecolumn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <cstdio>

namespace {

constexpr int channelCount = 30;
constexpr int totalRows = 2 * syntheticcsv::rowsPerYear;
const QString schema = QStringLiteral("HUB_1");
const QString table = QStringLiteral("cloud001");
const QString rowQuery = QStringLiteral("SELECT * FROM `HUB_1`.`cloud001` ORDER BY `DateAndTime`");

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
    if (!condition)
        benchsupport::endForDifferentWork(QByteArray("failed: ") + what);
}

double best(double sofar, double seconds)
{
    require(seconds > 0, "an import");
    return sofar > 0 ? qMin(sofar, seconds) : seconds;
}

QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Seconds the command-line client takes to fetch the rows in batch mode,
// streamed, over TLS with the server's certificate checked.
double clientFetch(const testsupport::MariaDbServer& server)
{
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    require(!client.isEmpty(), "the mariadb command-line client");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MYSQL_PWD"), server.readerPassword());
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(client, {QStringLiteral("--no-defaults"), QStringLiteral("--batch"), QStringLiteral("--quick"),
                           QStringLiteral("--ssl"), QStringLiteral("--ssl-ca=") + server.caPath(),
                           QStringLiteral("--ssl-verify-server-cert"), QStringLiteral("--host=") + server.host(),
                           QStringLiteral("--port=") + QString::number(server.port()),
                           QStringLiteral("--user=") + server.readerUser(), QStringLiteral("--execute=") + rowQuery});
    require(process.waitForFinished(1800000) && process.exitCode() == 0, "the command-line client's fetch");
    return clock.nsecsElapsed() / 1e9;
}

// Seconds a walk over the client library's streamed result takes, through
// the program's own session, touching every field.
double libraryFetch(const TevSqlAccount& account, qint64* rows)
{
    QElapsedTimer clock;
    clock.start();
    TevSqlSession session(account);
    QString error;
    require(session.open(&error), qPrintable(error));
    const std::unique_ptr<TevSqlRows> result = session.select(rowQuery, QStringList(), &error);
    require(result != nullptr, qPrintable(error));
    qint64 bytes = 0;
    *rows = 0;
    while (result->next()) {
        ++*rows;
        for (int field = 0; field < result->fieldCount(); ++field)
            bytes += result->length(field);
    }
    require(result->error().isEmpty() && bytes > 0, "the library's fetch");
    return clock.nsecsElapsed() / 1e9;
}

void printGoal(benchsupport::Verdict& verdict, const char* goal, bool met, const QString& figures)
{
    std::printf("goal: %s: %s (%s)\n", goal, verdict.judge(goal, met), qPrintable(figures));
}

// The imports that read the server: the first, one when nothing is new, and
// one at the next start, each of the later two checked to fetch no row it
// holds. Returns the first import's seconds.
double importFromServer(TevSqlConn* connection, benchsupport::Verdict& verdict)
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
    verdict.check(fetchedAgain == 0, "the second import fetched " + QByteArray::number(fetchedAgain)
                                         + " rows it holds");

    TevSql nextStart(first.getKey());
    nextStart.setConnection(connection);
    nextStart.setColumns("Orchard SFM", "Block 4 north", QDateTime(), QDateTime(), replyColumns());
    const double nextSeconds = timedImport(&nextStart);
    require(nextSeconds > 0 && nextStart.rowCount() == totalRows, "the import at the next start");
    report("next start: cache, then newer rows only", nextStart.rowCount(), nextSeconds);
    std::printf("rows the import at the next start fetched: %lld\n", nextStart.sizeAtLastImport());
    verdict.check(nextStart.sizeAtLastImport() == 0, "the import at the next start fetched "
                                                         + QByteArray::number(nextStart.sizeAtLastImport())
                                                         + " rows its cache holds");
    return firstSeconds;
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

    std::printf("machine load at the start: %s\n", qPrintable(machineLoad()));
    TevSqlConn connection(server.host(), server.readerUser(), server.readerPassword(), server.port(), "1", "1", 1);
    // The anchor is taken in the same run, after a first fetch that leaves
    // the server's pages warm for all that follow.
    qint64 libraryRows = 0;
    libraryFetch(connection.account(), &libraryRows);
    const double clientSeconds = clientFetch(server);
    report("anchor: command-line client, batch, streamed", totalRows, clientSeconds);
    const double librarySeconds = libraryFetch(connection.account(), &libraryRows);
    require(libraryRows == totalRows, "the library's fetch of every row");
    report("anchor: client library's streamed fetch", totalRows, librarySeconds);
    const double anchor = qMin(clientSeconds, librarySeconds);
    benchsupport::Verdict verdict;
    const double firstImport = importFromServer(&connection, verdict);
    server.stop();
    const qint64 cacheBytes = QFileInfo(TevSql(QStringLiteral("CLOUD001_HUB_1")).cachePath()).size();
    const qint64 csvBytes = QFileInfo(csv).size();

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

    std::printf("machine load at the end: %s\n", qPrintable(machineLoad()));
    printGoal(verdict, "first import, cache written, within 2x the faster anchor", firstImport <= 2 * anchor,
              QStringLiteral("%1 s against %2 s: %3x").arg(firstImport, 0, 'f', 2).arg(anchor, 0, 'f', 2)
                  .arg(firstImport / anchor, 0, 'f', 2));
    printGoal(verdict, "cache load at least as fast as the CSV import", cacheSeconds <= csvSeconds,
              QStringLiteral("%1 s against %2 s: %3x as fast").arg(cacheSeconds, 0, 'f', 3)
                  .arg(csvSeconds, 0, 'f', 3).arg(csvSeconds / cacheSeconds, 0, 'f', 2));
    printGoal(verdict, "cache file no larger than the CSV file", cacheBytes <= csvBytes,
              QStringLiteral("%1 MB against %2 MB").arg(cacheBytes / 1e6, 0, 'f', 1).arg(csvBytes / 1e6, 0, 'f', 1));
    return verdict.finish();
}

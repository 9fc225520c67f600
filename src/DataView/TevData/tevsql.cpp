/*
 * Imports the rows of cloud database tables into a TevData row store and keeps a local cache of
 * them. TevSql holds one data set's table name, schema and serial number. setColumns turns the
 * table columns into channels and groups them, one TevSqlTableColumns per table, in tableList.
 * startImport moves a tSqlImport to a worker thread, which holds the data set's mutex for the
 * whole run. The import loads the cache, then for each table counts and streams only the rows
 * newer than those held, encodes each row's texts into the row store, sorts the rows of several
 * tables by time and writes the cache again. Stage, progress and finished signals reach TevSql
 * through queued connections.
 */
#include "tevsql.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "tevcsvformat.h"
#include "tevsqlsession.h"
#include "tevvaluecodec.h"
#include "DataView/TevData/voratablecolumn.h"
#include "Helper/workerthread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <numeric>

namespace {

// Least gap in milliseconds between two progress signals while rows stream in; the clock is only
// read every 1024 rows.
constexpr qint64 progressInterval = 100;
// The time column is never a channel; the MIN/MAX queries, the WHERE filter and the ORDER BY all
// use it.
const QString TimeColumn = QStringLiteral("DateAndTime");

int lowBits(qint64 value)
{
    // Keeps the low 32 bits of a count so it fits the int progress signals; 5,000,000,000 becomes
    // 705,032,704.
    return int(quint32(quint64(value)));
}

// The value of n digits from text on; -1 when one is no digit.
int digitsAt(const char* text, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        // For "2024" with n = 4 the digits add up as 2, 20, 202 and then 2024.
        value = value * 10 + (c - '0');
    }
    return value;
}

// The milliseconds of a fraction of a second's digits (as many as the
// column keeps); -1 when they are not all digits.
int fractionMSecs(const char* digits, int count)
{
    // A '.' with no digits after it gives -1, so the QTime built from it is invalid and the whole
    // time is refused.
    if (count <= 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
    }
    // Only the first three digits count, and fewer are scaled up: ".5" gives 500, ".12" gives 120,
    // ".123456" gives 123.
    int msecs = digitsAt(digits, qMin(count, 3));
    for (int i = count; i < 3; ++i)
        msecs *= 10;
    return msecs;
}

// A date and time as the server writes a DATETIME ("2024-03-01 10:04:00",
// perhaps with a fraction); other forms as Qt reads an ISO date. False for
// NULL, a zero date or anything that is no date.
bool clockTime(const char* text, int length, QDate* date, QTime* time)
{
    if (!text)
        return false;
    // The fast path takes the fixed layout only, with separators at places 4, 7, 10, 13 and 16,
    // and either no fraction or a '.' at place 19.
    if (length >= 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':'
        && (length == 19 || text[19] == '.')) {
        const int year = digitsAt(text, 4);
        const int msecs = length == 19 ? 0 : fractionMSecs(text + 20, length - 20);
        *date = QDate(year, digitsAt(text + 5, 2), digitsAt(text + 8, 2));
        *time = QTime(digitsAt(text + 11, 2), digitsAt(text + 14, 2), digitsAt(text + 17, 2), msecs);
        // A part that is no digits gives -1, and that makes the QDate or QTime invalid; a zero
        // date such as month 00 fails in the same way.
        return year >= 0 && date->isValid() && time->isValid();
    }
    // Any other layout, such as "2024-03-01T10:04:00", goes to Qt's ISO reader, which is slower.
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    *date = parsed.date();
    *time = parsed.time();
    return parsed.isValid();
}

// The row's time, the clock value taken as local time.
bool rowTime(const char* text, int length, TevCsvFormat::LocalTimeConverter* times, qint64* msecs)
{
    QDate date;
    QTime time;
    // A row whose time can't be read is skipped by appendRows and only counted toward progress.
    if (!clockTime(text, length, &date, &time))
        return false;
    // A time the zone skips is read as standard time, as the CSV reader does.
    *msecs = times->toMSecs(date, time.msecsSinceStartOfDay());
    // A clock time the converter can't place gives InvalidTime, and the row is skipped.
    return *msecs != TevRowStore::InvalidTime;
}

// Texts come from the server as UTF-8; numbers and most names are plain
// ASCII and go in as they are.
void appendText(std::string& out, const char* text, int length)
{
    // A single byte of 0x80 or more sends the whole text through a UTF-8 decode. Plain ASCII skips
    // the QString and is copied byte by byte. A null text comes with length 0, so the loop doesn't
    // run.
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            TevValueCodec::appendString(out, QString::fromUtf8(text, length));
            return;
        }
    }
    TevValueCodec::appendLatin1(out, text, length);
}

} // namespace

// lastDate starts at initialDate(), which heldUntil treats as "no rows recorded for this table".
TevSqlTableColumns::TevSqlTableColumns(const QString& tableName)
    : tableName(tableName)
    , lastDate(initialDate())
{
}

TevSqlTableColumns::TevSqlTableColumns(const QString& tableName, const QString& columnName,
                                       const QString& displayName, int channelIndex)
    : TevSqlTableColumns(tableName)
{
    addColumn(columnName, displayName, channelIndex);
}

void TevSqlTableColumns::addColumn(const QString& columnName, const QString& displayName, int channelIndex)
{
    // A column is matched by its display name, so a second column with the same display name is
    // dropped and the first keeps its channel.
    for (const TevSqlColumn& column : qAsConst(columns)) {
        if (column.displayName == displayName)
            return;
    }
    columns.append(TevSqlColumn{channelIndex, columnName, displayName});
}

QDateTime TevSqlTableColumns::initialDate()
{
    // The marker for a table with no recorded rows; heldUntil only trusts a lastDate that is later
    // than this.
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
}

TevSql::TevSql(TevSqlConn* connection, QString tableName, QString serial, QString schema, QObject* parent)
    : TevData(parent)
    , sqlConnection(connection)
    , host(connection ? connection->account().host : QString())
{
    dataName = tableName.toUpper();
    serialNumber = serial.toUpper();
    thirdText = schema.toUpper();
    // The key is the cache name, for example table "flow" and schema "hub12" give "FLOW_HUB12".
    // The cache-name constructor splits it back apart.
    key = dataName + QLatin1Char('_') + thirdText;
    metadata = new TevDataMeta(this, serialNumber);
    initialise();
}

TevSql::TevSql(QString cacheName, QObject* parent)
    : TevData(parent)
    , cacheFound(true)
{
    key = cacheName;
    // The cache is named table + "_" + schema, and hub schemas start "HUB".
    const int schemaStart = key.indexOf(QLatin1String("HUB"));
    dataName = schemaStart > 0 ? key.left(schemaStart - 1) : QString();
    // Only a placeholder; loadSettingsAndSerial may replace it with the saved base name.
    serialNumber = dataName;
    thirdText = schemaStart >= 0 ? key.mid(schemaStart) : QString();
    metadata = new TevDataMeta(this);
    initialise();
}

void TevSql::initialise()
{
    dataLocation = DV::OnlineSql;
    lastImportSize = 0;
    // initialise runs for both constructors, so every data set is marked as online SQL data and
    // starts with zero imported rows.
    addHeader();
}

TevSql::~TevSql()
{
    // Closing the viewer or logging out during an import leaves it at once.
    for (tSqlImport* import : qAsConst(imports))
        import->stop();
    // Every running import has its flag set and its session aborted first, so that no import stays
    // waiting on the server while the workers are ended.
    stopWorkers();
    qDeleteAll(tableList);
}

void TevSql::setConnection(TevSqlConn* connection)
{
    sqlConnection = connection;
    if (connection)
        host = connection->account().host;
    // The user id only goes into the settings when both the settings and a connection exist, and
    // then a write of the settings is asked for.
    if (!settings || !connection)
        return;
    if (!connection->getUserId().isEmpty())
        settings->identity().setName(connection->getUserId());
    settings->markWriteRequired();
}

bool TevSql::isTable(const QString& tableName, const QString& schemaName, const QString& hostName) const
{
    // Table and schema are compared without regard to case. An empty host on either side matches
    // any host, as a data set made from a cache has no host.
    return dataName.compare(tableName, Qt::CaseInsensitive) == 0
        && thirdText.compare(schemaName, Qt::CaseInsensitive) == 0
        && (host.isEmpty() || hostName.isEmpty() || host.compare(hostName, Qt::CaseInsensitive) == 0);
}

void TevSql::setColumns(QString instrumentName, QString comment, QDateTime firstDate, QDateTime lastDate,
                        const QList<VoraTableColumn>& columns)
{
    {
        // metaMutex guards the metadata and the period, and mutex guards the header, channels and
        // rows. Where both are held, mutex is taken first.
        QMutexLocker locker(&metaMutex);
        metadata->instrumentName = instrumentName;
        metadata->comment = comment;
    }
    setPeriod(firstDate, lastDate);
    {
        QMutexLocker locker(&mutex);
        TevDataHeader* header = section();
        header->headerText = QStringLiteral("Instrument Name, %1\r\nComment, %2\r\n")
                                 .arg(header->instrumentName, header->comment);
        header->firstRow = 0;
        // With no rows held this is -1.
        header->lastRow = rowStore.size() - 1;
        channels.clear();
        header->columnMap.clear();
        header->valueColumnCount = 0;
        header->columnsSet = false;
        for (const VoraTableColumn& column : columns) {
            // Every other column becomes the next channel, and its value column has the same
            // index.
            if (column.columnName == QLatin1String("id") || column.columnName == TimeColumn)
                continue;
            channels.append(column.displayName);
            const int channel = channels.size() - 1;
            header->columnMap.insert(channel, channel);
            ++header->valueColumnCount;
            header->columnsSet = true;
            // Columns are grouped by their table name, and a new TevSqlTableColumns is created for
            // the first column of each table.
            auto table = std::find_if(tableList.begin(), tableList.end(), [&column](const TevSqlTableColumns* t) {
                return t->tableName == column.tableName;
            });
            if (table != tableList.end())
                (*table)->addColumn(column.columnName, column.displayName, channel);
            else
                tableList.append(new TevSqlTableColumns(column.tableName, column.columnName, column.displayName, channel));
        }
        header->finishColumns();
        header->hasDescriptions = true;
        QMutexLocker metaLocker(&metaMutex);
        // The metadata is marked as changed only when the channel list really differs, so an
        // unchanged list leads to no settings write.
        if (metadata->allChannels != channels) {
            metadata->allChannels = channels;
            metadata->changed = true;
        }
    }
    metaLoaded = true;
    writeSettingsIfChanged();
}

void TevSql::setPeriod(const QDateTime& first, const QDateTime& last)
{
    QMutexLocker locker(&metaMutex);
    // This replaces both bounds, even with invalid ones; widenPeriod, by contrast, only moves a
    // valid bound outward.
    firstDate = first;
    lastDate = last;
}

void TevSql::widenPeriod(const QDateTime& first, const QDateTime& last)
{
    QMutexLocker locker(&metaMutex);
    if (first.isValid() && (!firstDate.isValid() || first < firstDate))
        firstDate = first;
    if (last.isValid() && (!lastDate.isValid() || last > lastDate))
        lastDate = last;
}

QDateTime TevSql::getLastDate()
{
    const QDateTime rows = TevData::getLastDate();
    QMutexLocker locker(&metaMutex);
    // The later of the last held row and the server's MAX wins: rows up to 1 March and a server
    // MAX of 5 March give 5 March.
    if (lastDate.isValid() && (!rows.isValid() || rows < lastDate))
        return lastDate;
    return rows;
}

QDateTime TevSql::getFirstDate()
{
    const QDateTime rows = TevData::getFirstDate();
    QMutexLocker locker(&metaMutex);
    // The earlier of the first held row and the server's MIN wins, which mirrors getLastDate.
    if (firstDate.isValid() && (!rows.isValid() || rows > firstDate))
        return firstDate;
    return rows;
}

QString TevSql::getDisplayName()
{
    // The suffix shows only whether a connection is set.
    return (sqlConnection ? QStringLiteral("%1, online") : QStringLiteral("%1, cached")).arg(getSerialAndName());
}

QString TevSql::getLocationText()
{
    QDateTime first;
    QDateTime last;
    {
        QMutexLocker locker(&metaMutex);
        first = firstDate;
        last = lastDate;
    }
    const QLocale locale;
    return (sqlConnection ? QStringLiteral("Online data. %1 to %2") : QStringLiteral("Cached data. %1 to %2"))
        .arg(locale.toString(first, QLocale::ShortFormat), locale.toString(last, QLocale::ShortFormat));
}

void TevSql::deleteStoredFiles()
{
    // The SQL cache is deleted before the base class removes its own stored files.
    deleteCache();
    TevData::deleteStoredFiles();
}

// A data set made from a cache name gets its serial number back from its
// saved view.
void TevSql::loadSettingsAndSerial()
{
    if (!settings)
        return;
    settings->load();
    QMutexLocker locker(&metaMutex);
    const QString baseName = metadata->baseName;
    // The base name replaces the serial when the serial is empty or longer than 8 characters, as
    // the table name copied by the cache constructor can be.
    if (!baseName.isEmpty() && (serialNumber.isEmpty() || serialNumber.size() > 8))
        serialNumber = baseName;
}

// Returns false to say that no thread was started; the settings, and the cache when offline, are
// read at once on this thread.
bool TevSql::startMetaImport(QString*, QThread*)
{
    loadSettingsAndSerial();
    if (!sqlConnection)
        loadCache(false);
    return false;
}

bool TevSql::startImport(QString* message, QDateTime, QDateTime, QThread* thread)
{
    // A given thread is parented to this data set; otherwise this object owns a new WorkerThread.
    // In both cases the thread deletes itself once it finishes.
    if (thread)
        thread->setParent(this);
    else
        thread = new WorkerThread(this);
    // The cache is read by the worker, not here on the caller's thread.
    loadSettingsAndSerial();
    auto* worker = new tSqlImport(thread, this, sqlConnection, rangeQuery);
    // The MIN/MAX range query is made by this import only, and later imports skip it unless the
    // flag is set again.
    rangeQuery = false;
    trackWorker(worker);
    imports.append(worker);
    // The worker is moved before the thread starts, so doImport runs on the thread and its signals
    // come back queued.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &tSqlImport::doImport);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(worker, &tSqlImport::finished, this, &TevSql::handle_importFinished, Qt::QueuedConnection);
    connect(worker, &tSqlImport::progress, this, QOverload<int>::of(&TevData::progress), Qt::QueuedConnection);
    connect(worker, &tSqlImport::stage, this, QOverload<QString, int, int>::of(&TevData::stage), Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    if (message)
        *message = QStringLiteral("Thread started");
    return true;
}

void TevSql::handle_importFinished(tSqlImport* mImport)
{
    imports.removeOne(mImport);
    // The finished import is removed from imports first, so the destructor won't stop a worker
    // that has already ended.
    endWorker(mImport, mImport->thread());
    saveSettingsIfChanged();
    emit importFinished();
}

void TevSql::sortRowsByTime()
{
    const int count = rowStore.size();
    bool ordered = true;
    // An O(n) check that returns early when the rows are already in order, as they are after a
    // single table.
    for (int row = 1; row < count && ordered; ++row)
        ordered = rowStore.msecs(row) >= rowStore.msecs(row - 1);
    if (ordered)
        return;
    // A stable sort keeps rows of equal time in the order the tables gave
    // them, as a merge of the ascending runs would.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return rowStore.msecs(a) < rowStore.msecs(b); });
    // The rows are permuted by the sorted index order, and the filtered rows are cleared because
    // their row indexes no longer match.
    rowStore.reorder(order);
    filtered.clear();
}

tSqlImport::tSqlImport(QThread* thread, TevSql* data, TevSqlConn* connection, bool rangeQuery)
    : workerThread(thread)
    , data(data)
    , rangeQuery(rangeQuery)
    , session(connection ? new TevSqlSession(connection->account()) : nullptr)
{
    // The end of the process leaves a connect or a read waiting on the
    // server at once.
    WorkerThread::setStopRequestFor(thread, [this] { stop(); });
}

tSqlImport::~tSqlImport() = default;

void tSqlImport::stop()
{
    stopping = true;
    if (session)
        session->abort();
}

void tSqlImport::doImport()
{
    {
        QMutexLocker locker(&data->mutex);
        // The whole import and the row summary run under the data set's mutex, and finished is
        // sent only after it is released, so its handler can lock it. The result of runImport is
        // not used; failures are only logged.
        runImport();
        data->publishRowSummary();
    }
    emit finished(this);
}

bool tSqlImport::runImport()
{
    label = data->getSerialAndName();
    emit stage(QStringLiteral("Importing ") + label, 0, 0);
    emit progress(0);
    // The cache is loaded first so that heldUntil knows which rows are already held and only newer
    // rows are asked for.
    data->loadCacheLocked(true);
    emit progress(lowBits(data->lastImportSize));
    // A cache of the first layout is read once; the present one loads faster.
    if (data->cacheInOldLayout)
        data->writeCacheLocked();
    // A data set without a connection only gets what the cache holds.
    if (!session)
        return true;
    QString error;
    if (!session->open(&error)) {
        qDebug() << "The cloud database did not open:" << error;
        return false;
    }
    bool rowsCame = false;
    bool ok = true;
    const QList<TevSqlTableColumns*> tables = data->tableList;
    // The first table that fails ends the loop, so later tables are not read in this run.
    for (TevSqlTableColumns* table : tables) {
        bool got = false;
        ok = importTable(table, &got);
        rowsCame = rowsCame || got;
        if (!ok)
            break;
    }
    session->close();
    // Rows of several tables are put in time order even after a failure, as
    // the rows read so far stay.
    if (rowsCame && tables.size() > 1)
        data->sortRowsByTime();
    // The cache is written only when every table was read, new rows came and no stop was asked
    // for.
    if (ok && rowsCame && !stopping) {
        emit stage(QStringLiteral("Caching ") + label, 0, 0);
        emit progress(0);
        data->writeCacheLocked();
    }
    return ok;
}

bool tSqlImport::importTable(TevSqlTableColumns* table, bool* gotRows)
{
    *gotRows = false;
    // A closed session or a stop returns false, and that also ends runImport's table loop.
    if (!session || !session->isOpen() || stopping)
        return false;
    // Schema and table names go into the statement text, where ? parameters can't stand, so only
    // names that pass isSafe are quoted in.
    if (!TevSqlNames::isSafe(data->schema()) || !TevSqlNames::isSafe(table->tableName)) {
        qDebug() << "A cloud table name that is no plain name is not read:" << data->schema() << table->tableName;
        return false;
    }
    if (rangeQuery && !queryRange(table))
        return false;
    return readRows(table, gotRows);
}

bool tSqlImport::queryRange(TevSqlTableColumns* table)
{
    emit stage(QStringLiteral("Getting information for ") + label, 0, 0);
    QDateTime latest;
    QDateTime earliest;
    // A failure of either query fails the whole table.
    if (!queryDate(table, QStringLiteral("MAX"), &latest) || !queryDate(table, QStringLiteral("MIN"), &earliest))
        return false;
    // The table's own last date stays with the rows held: only what was
    // read moves it, so rows never fetched are asked for again.
    data->widenPeriod(earliest, latest);
    if (earliest.isValid())
        table->firstDate = earliest;
    return true;
}

bool tSqlImport::queryDate(const TevSqlTableColumns* table, const QString& function, QDateTime* result)
{
    const QString statement = QStringLiteral("SELECT %1(%2) FROM %3.%4")
                                  .arg(function, TevSqlNames::quoted(TimeColumn), TevSqlNames::quoted(data->schema()),
                                       TevSqlNames::quoted(table->tableName));
    QString error;
    const std::unique_ptr<TevSqlRows> rows = session->select(statement, QStringList(), &error);
    if (!rows)
        return failed(function + QStringLiteral(" query"), error);
    // The last row that parses wins. A NULL result, as an empty table gives, leaves *result
    // untouched.
    while (rows->next()) {
        QDate date;
        QTime time;
        if (clockTime(rows->text(0), rows->length(0), &date, &time))
            *result = QDateTime(date, time, Qt::LocalTime);
    }
    // True when no error came; otherwise failed() logs the error and returns false.
    return rows->error().isEmpty() || failed(function + QStringLiteral(" query"), rows->error());
}

// A streamed result tells its size only at its end: the rows to come are
// counted first, for the progress.
bool tSqlImport::countRows(const QString& source, const QStringList& values, qint64* count)
{
    QString error;
    const std::unique_ptr<TevSqlRows> rows = session->select(QStringLiteral("SELECT COUNT(*)") + source, values, &error);
    if (!rows)
        return failed(QStringLiteral("row count"), error);
    if (rows->next() && rows->text(0))
        *count = QByteArray::fromRawData(rows->text(0), rows->length(0)).toLongLong();
    return rows->error().isEmpty() || failed(QStringLiteral("row count"), rows->error());
}

// The time after which the table's rows are asked for; invalid for all of
// them.
QDateTime tSqlImport::heldUntil(const TevSqlTableColumns* table) const
{
    // A recorded lastDate is used only when it is later than the initialDate() marker.
    if (table->lastDate.isValid() && table->lastDate > TevSqlTableColumns::initialDate())
        return table->lastDate;
    // Rows from a cache that kept no table records.
    const TevRowStore& rows = data->rowStore;
    // For a cache without table records, the rows are scanned from the newest back for the first
    // one where any channel of this table has a value. This can take rows × columns steps.
    for (int row = rows.size() - 1; row >= 0; --row) {
        for (const TevSqlColumn& column : table->columns) {
            if (!TevValueCodec::valueAt(rows.valuesBegin(row), rows.valuesEnd(row), column.channelIndex).isEmpty())
                return rows.dateTime(row);
        }
    }
    // When a cache was found and rows loaded but none of them belong to this table, the marker
    // date is returned. Otherwise an invalid date asks for every row.
    if (data->cacheFound && data->dataLoaded)
        return table->lastDate;
    return QDateTime();
}

bool tSqlImport::readRows(TevSqlTableColumns* table, bool* gotRows)
{
    const QDateTime since = heldUntil(table);
    QString source = QStringLiteral(" FROM %1.%2").arg(TevSqlNames::quoted(data->schema()),
                                                       TevSqlNames::quoted(table->tableName));
    QStringList values;
    if (since.isValid()) {
        source += QStringLiteral(" WHERE %1 > ?").arg(TevSqlNames::quoted(TimeColumn));
        // The comparison is strict, so the last held row, given with milliseconds, is not fetched
        // again.
        values.append(since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    }
    qint64 count = 0;
    if (!countRows(source, values, &count))
        return false;
    // lastImportSize adds up over the cache and all tables, so the stage's upper bound grows with
    // each table.
    data->lastImportSize += count;
    const qint64 expected = data->lastImportSize;
    emit stage(QStringLiteral("Importing ") + label, 0, lowBits(expected));
    emit progress(0);

    QString error;
    const std::unique_ptr<TevSqlRows> rows = session->select(
        QStringLiteral("SELECT *") + source + QStringLiteral(" ORDER BY %1").arg(TevSqlNames::quoted(TimeColumn)),
        values, &error);
    if (!rows)
        return failed(QStringLiteral("row query"), error);
    qint64 latest = TevRowStore::InvalidTime;
    const bool complete = appendRows(rows.get(), table, &latest, gotRows);
    // The rows taken stay, also after a failure, and the next import goes
    // on after them.
    const QDateTime last = TevRowStore::fromMSecs(latest);
    // A table's lastDate only moves forward, to the newest row appended, even when the read failed
    // partway.
    if (last.isValid() && last > table->lastDate)
        table->lastDate = last;
    if (!complete)
        return failed(QStringLiteral("reading rows"), stopping ? QStringLiteral("left") : rows->error());
    emit progress(lowBits(expected));
    return true;
}

// Appends the rows of the result, each as the texts the server sent in the
// table's channels; false when the read failed or was stopped.
bool tSqlImport::appendRows(TevSqlRows* rows, const TevSqlTableColumns* table, qint64* latest, bool* gotRows)
{
    const int timeField = rows->fieldIndex(TimeColumn);
    const int channelCount = data->channels.size();
    QVector<QPair<int, int>> fields;
    for (const TevSqlColumn& column : table->columns) {
        const int field = rows->fieldIndex(column.columnName);
        // Columns whose field is not in the result, which is a negative index, or whose channel is
        // out of range are left out.
        if (field >= 0 && column.channelIndex >= 0 && column.channelIndex < channelCount)
            fields.append(qMakePair(field, column.channelIndex));
    }
    std::vector<const char*> texts(size_t(channelCount), nullptr);
    std::vector<int> lengths(size_t(channelCount), 0);
    TevDataHeader* section = data->section();
    TevCsvFormat::LocalTimeConverter times;
    std::string encoded;
    QElapsedTimer clock;
    clock.start();
    qint64 read = 0;
    while (!stopping && rows->next()) {
        ++read;
        *gotRows = true;
        qint64 msecs = 0;
        if (timeField >= 0 && rowTime(rows->text(timeField), rows->length(timeField), &times, &msecs)) {
            // The pointers are reset for each row, so channels of other tables, and NULL fields,
            // are encoded as empty texts.
            std::fill(texts.begin(), texts.end(), nullptr);
            for (const auto& field : qAsConst(fields)) {
                if (const char* text = rows->text(field.first)) {
                    texts[size_t(field.second)] = text;
                    lengths[size_t(field.second)] = rows->length(field.first);
                }
            }
            encoded.clear();
            // Each encoded row is the channel count followed by one text for each channel, in
            // channel order.
            TevValueCodec::appendCount(encoded, channelCount);
            for (size_t c = 0; c < texts.size(); ++c)
                appendText(encoded, texts[c], texts[c] ? lengths[c] : 0);
            section->lastRow = data->rowStore.append(section, msecs, encoded.data(), encoded.size());
            data->dataLoaded = true;
            *latest = qMax(*latest, msecs);
        }
        // The cheap test on the row count comes first, so the timer is read once every 1024 rows
        // and progress is sent at most once every 100 ms.
        if ((read & 1023) == 0 && clock.elapsed() > progressInterval) {
            emit progress(lowBits(read));
            clock.restart();
        }
    }
    // A stop counts as a failure, so runImport doesn't write the cache.
    return !stopping && rows->error().isEmpty();
}

bool tSqlImport::failed(const QString& place, const QString& error) const
{
    qDebug() << "Cloud query failed," << place << ":" << error;
    // Always false, so callers can write return failed(...).
    return false;
}

#include "tevsql.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "tevcsvformat.h"
#include "tevvaluecodec.h"
#include "vora/voratablecolumn.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 progressInterval = 100;
const QString TimeColumn = QStringLiteral("DateAndTime");

int lowBits(qint64 value)
{
    return int(quint32(quint64(value)));
}

} // namespace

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
    for (const TevSqlColumn& column : qAsConst(columns)) {
        if (column.displayName == displayName)
            return;
    }
    columns.append(TevSqlColumn{channelIndex, columnName, displayName});
}

QDateTime TevSqlTableColumns::initialDate()
{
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
    serialNumber = dataName;
    thirdText = schemaStart >= 0 ? key.mid(schemaStart) : QString();
    metadata = new TevDataMeta(this);
    initialise();
}

void TevSql::initialise()
{
    dataLocation = DV::OnlineSql;
    lastImportSize = 0;
    addHeader();
}

TevSql::~TevSql()
{
    stopWorkers();
    qDeleteAll(tableList);
}

void TevSql::setConnection(TevSqlConn* connection)
{
    sqlConnection = connection;
    if (connection)
        host = connection->account().host;
    if (!settings || !connection)
        return;
    if (!connection->getUserId().isEmpty())
        settings->identity().setName(connection->getUserId());
    settings->markWriteRequired();
}

bool TevSql::isTable(const QString& tableName, const QString& schemaName, const QString& hostName) const
{
    return dataName.compare(tableName, Qt::CaseInsensitive) == 0
        && thirdText.compare(schemaName, Qt::CaseInsensitive) == 0
        && (host.isEmpty() || hostName.isEmpty() || host.compare(hostName, Qt::CaseInsensitive) == 0);
}

void TevSql::setColumns(QString instrumentName, QString comment, QDateTime firstDate, QDateTime lastDate,
                        const QList<VoraTableColumn>& columns)
{
    {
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
        header->lastRow = rowStore.size() - 1;
        channels.clear();
        header->columnMap.clear();
        header->valueColumnCount = 0;
        header->columnsSet = false;
        for (const VoraTableColumn& column : columns) {
            if (column.columnName == QLatin1String("id") || column.columnName == TimeColumn)
                continue;
            channels.append(column.displayName);
            const int channel = channels.size() - 1;
            header->columnMap.insert(channel, channel);
            ++header->valueColumnCount;
            header->columnsSet = true;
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
    if (lastDate.isValid() && (!rows.isValid() || rows < lastDate))
        return lastDate;
    return rows;
}

QDateTime TevSql::getFirstDate()
{
    const QDateTime rows = TevData::getFirstDate();
    QMutexLocker locker(&metaMutex);
    if (firstDate.isValid() && (!rows.isValid() || rows > firstDate))
        return firstDate;
    return rows;
}

QString TevSql::getDisplayName()
{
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
    if (!baseName.isEmpty() && (serialNumber.isEmpty() || serialNumber.size() > 8))
        serialNumber = baseName;
}

bool TevSql::startMetaImport(QString*, QThread*)
{
    loadSettingsAndSerial();
    if (!sqlConnection)
        loadCache(false);
    return false;
}

bool TevSql::startImport(QString* message, QDateTime, QDateTime, QThread* thread)
{
    callerThread = thread != nullptr;
    if (thread)
        thread->setParent(this);
    else
        thread = new QThread(this);
    // The cache is read by the worker, not here on the caller's thread.
    loadSettingsAndSerial();
    auto* worker = new tSqlImport(thread, this, sqlConnection, rangeQuery);
    rangeQuery = false;
    trackWorker(worker);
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
    endWorker(mImport, mImport->thread());
    saveSettingsIfChanged();
    emit importFinished();
}

void TevSql::sortRowsByTime()
{
    const int count = rowStore.size();
    bool ordered = true;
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
    rowStore.reorder(order);
    filtered.clear();
}

tSqlImport::tSqlImport(QThread* thread, TevSql* data, TevSqlConn* connection, bool rangeQuery)
    : workerThread(thread)
    , data(data)
    , online(connection != nullptr)
    , account(connection ? connection->account() : TevSqlAccount())
    , rangeQuery(rangeQuery)
{
}

void tSqlImport::doImport()
{
    {
        QMutexLocker locker(&data->mutex);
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
    data->loadCacheLocked(true);
    emit progress(lowBits(data->lastImportSize));
    if (!online)
        return true;
    TevSqlSession database(account);
    QString error;
    if (!database.open(&error)) {
        qDebug() << "The cloud database did not open:" << error;
        return false;
    }
    session = &database;
    bool rowsCame = false;
    bool ok = true;
    const QList<TevSqlTableColumns*> tables = data->tableList;
    for (TevSqlTableColumns* table : tables) {
        bool got = false;
        ok = importTable(table, &got);
        rowsCame = rowsCame || got;
        if (!ok)
            break;
    }
    session = nullptr;
    // Rows of several tables are put in time order even after a failure, as
    // the rows read so far stay.
    if (rowsCame && tables.size() > 1)
        data->sortRowsByTime();
    if (ok && rowsCame) {
        emit stage(QStringLiteral("Caching ") + label, 0, 0);
        emit progress(0);
        data->writeCacheLocked();
    }
    return ok;
}

bool tSqlImport::importTable(TevSqlTableColumns* table, bool* gotRows)
{
    *gotRows = false;
    if (!session || !session->isOpen())
        return false;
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
    QSqlQuery query(session->database());
    const QString statement = QStringLiteral("SELECT %1(%2) FROM %3.%4")
                                  .arg(function, TevSqlNames::quoted(TimeColumn), TevSqlNames::quoted(data->schema()),
                                       TevSqlNames::quoted(table->tableName));
    if (!query.exec(statement))
        return failed(function + QStringLiteral(" query"), query);
    while (query.next()) {
        const QDateTime value = query.value(0).toDateTime();
        if (value.isValid())
            *result = QDateTime(value.date(), value.time(), Qt::LocalTime);
    }
    return true;
}

// The time after which the table's rows are asked for; invalid for all of
// them.
QDateTime tSqlImport::heldUntil(const TevSqlTableColumns* table) const
{
    if (table->lastDate.isValid() && table->lastDate > TevSqlTableColumns::initialDate())
        return table->lastDate;
    // Rows from a cache that kept no table records.
    const TevRowStore& rows = data->rowStore;
    for (int row = rows.size() - 1; row >= 0; --row) {
        for (const TevSqlColumn& column : table->columns) {
            if (!TevValueCodec::valueAt(rows.valuesBegin(row), rows.valuesEnd(row), column.channelIndex).isEmpty())
                return rows.dateTime(row);
        }
    }
    if (data->cacheFound && data->dataLoaded)
        return table->lastDate;
    return QDateTime();
}

bool tSqlImport::readRows(TevSqlTableColumns* table, bool* gotRows)
{
    const QDateTime since = heldUntil(table);
    QString statement = QStringLiteral("SELECT * FROM %1.%2")
                            .arg(TevSqlNames::quoted(data->schema()), TevSqlNames::quoted(table->tableName));
    if (since.isValid())
        statement += QStringLiteral(" WHERE %1 > ?").arg(TevSqlNames::quoted(TimeColumn));
    statement += QStringLiteral(" ORDER BY %1").arg(TevSqlNames::quoted(TimeColumn));
    QSqlQuery query(session->database());
    query.setForwardOnly(true);
    bool executed = false;
    if (since.isValid()) {
        executed = query.prepare(statement);
        query.addBindValue(since);
        executed = executed && query.exec();
    } else {
        executed = query.exec(statement);
    }
    if (!executed)
        return failed(QStringLiteral("row query"), query);
    if (query.size() > 0)
        data->lastImportSize += query.size();
    const qint64 expected = data->lastImportSize;
    emit stage(QStringLiteral("Importing ") + label, 0, lowBits(expected));
    emit progress(0);

    const QSqlRecord record = query.record();
    const int timeField = record.indexOf(TimeColumn);
    const int channelCount = data->channels.size();
    QVector<QPair<int, int>> fields;
    for (const TevSqlColumn& column : qAsConst(table->columns)) {
        if (column.channelIndex >= 0 && column.channelIndex < channelCount)
            fields.append(qMakePair(record.indexOf(column.columnName), column.channelIndex));
    }
    TevDataHeader* section = data->section();
    TevCsvFormat::LocalTimeConverter times;
    QVector<QString> values(channelCount);
    std::string encoded;
    QElapsedTimer clock;
    clock.start();
    qint64 read = 0;
    while (query.next()) {
        ++read;
        *gotRows = true;
        const QDateTime time = query.value(timeField).toDateTime();
        if (time.isValid()) {
            values.fill(QString());
            for (const auto& field : qAsConst(fields)) {
                const QVariant value = query.value(field.first);
                if (value.isValid() && !value.isNull() && value.canConvert<QString>())
                    values[field.second] = value.toString();
            }
            encoded.clear();
            TevValueCodec::appendCount(encoded, channelCount);
            for (const QString& value : qAsConst(values))
                TevValueCodec::appendString(encoded, value);
            int year = 0;
            int month = 0;
            int day = 0;
            time.date().getDate(&year, &month, &day);
            const QTime clockTime = time.time();
            const qint64 msecs = times.toMSecs(year, month, day, clockTime.hour(), clockTime.minute(),
                                               clockTime.second())
                + clockTime.msec();
            section->lastRow = data->rowStore.append(section, msecs, encoded.data(), encoded.size());
            data->dataLoaded = true;
            const QDateTime local = TevRowStore::fromMSecs(msecs);
            if (local.isValid() && local > table->lastDate)
                table->lastDate = local;
        }
        if (clock.elapsed() > progressInterval) {
            emit progress(lowBits(read));
            clock.restart();
        }
    }
    if (query.lastError().type() != QSqlError::NoError)
        return failed(QStringLiteral("reading rows"), query);
    emit progress(lowBits(expected));
    return true;
}

bool tSqlImport::failed(const QString& place, const QSqlQuery& query)
{
    qDebug() << "Cloud query failed," << place << ":" << query.lastError().text();
    return false;
}

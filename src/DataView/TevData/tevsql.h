#ifndef TEV_DATAVIEW_TEVDATA_TEVSQL_H
#define TEV_DATAVIEW_TEVDATA_TEVSQL_H

#include "tevdata.h"
#include "tevsqlconn.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

class tSqlImport;
class TevSqlRows;
class TevSqlSession;
class VoraTableColumn;

// One column of a cloud table: where its value goes in a row, its SQL name
// and the channel name shown for it.
class TevSqlColumn
{
public:
    int channelIndex = -1;
    QString columnName;
    QString displayName;
};

// One cloud table that feeds a cloud data set, and how far its rows have
// been read.
class TevSqlTableColumns
{
public:
    explicit TevSqlTableColumns(const QString& tableName);
    TevSqlTableColumns(const QString& tableName, const QString& columnName, const QString& displayName,
                       int channelIndex);

    // Appends the column unless one of the same display name is there.
    void addColumn(const QString& columnName, const QString& displayName, int channelIndex);
    // The date a new table record starts from: 2000-01-01 00:00:00 local time.
    static QDateTime initialDate();

    QString tableName;
    // The time of the latest row read from the table and held by the data
    // set: the next import asks for rows after it.
    QDateTime lastDate;
    QDateTime firstDate;
    QList<TevSqlColumn> columns;
};

// A data set of the cloud database: the rows of one instrument's tables of
// a hub's schema, kept in a ".cache" file in the DataView folder so that
// they show without a connection and only newer rows are fetched. Online
// while a connection is bound, cached otherwise.
class TevSql : public TevData
{
    Q_OBJECT
public:
    // The cache file's layout; caches of the first layout (its own magic
    // number, versions 1000 and 1001) are still read, and written again in
    // the present one.
    static constexpr quint32 CacheMagic = 0x29B1415E;
    static constexpr qint32 CacheVersion = 2000;
    static constexpr quint32 OldCacheMagic = 0x29B0415E;
    static constexpr qint32 OldestCacheVersion = 1000;

    TevSql(TevSqlConn* connection, QString tableName, QString serial, QString schema, QObject* parent = nullptr);
    // A data set known only from its cache file's base name.
    explicit TevSql(QString cacheName, QObject* parent = nullptr);
    ~TevSql() override;

    void setConnection(TevSqlConn* connection);
    TevSqlConn* connection() const { return sqlConnection; }
    void setColumns(QString instrumentName, QString comment, QDateTime firstDate, QDateTime lastDate,
                    const QList<VoraTableColumn>& columns);

    // The cache blob of what the data set holds, and the reverse; false,
    // taking nothing, for a blob that is damaged or not a cache.
    QByteArray serialise();
    bool deserialise(const QByteArray& blob, bool full);
    void writeCache();
    void loadCache(bool full);
    void deleteCache();
    // The cache file; empty when the key is no plain file name, and then the
    // data set has no cache.
    QString cachePath() const;

    QDateTime getLastDate() override;
    QDateTime getFirstDate() override;
    QString getDisplayName() override;
    bool startImport(QString* message, QDateTime from, QDateTime to, QThread* thread) override;
    bool startMetaImport(QString* message, QThread* thread) override;
    QString getLocationText() override;
    QString getKey() override { return key; }
    void deleteStoredFiles() override;

    QString schema() const { return thirdText; }
    // The database server the data set was last read from; empty for one
    // known only from its cache.
    QString databaseHost() const { return host; }
    // Whether this is the table of that schema on that server.
    bool isTable(const QString& tableName, const QString& schemaName, const QString& hostName) const;
    bool hasCache() const { return cacheFound; }
    bool isFullCacheLoaded() const { return fullCacheLoaded; }
    quint16 cacheChecksum() const { return blobChecksum; }
    quint32 cacheSize() const { return blobSize; }
    // The tables' records; under the mutex.
    const QList<TevSqlTableColumns*>& tables() const { return tableList; }

public slots:
    void handle_importFinished(tSqlImport* mImport);

private:
    void initialise();
    void loadSettingsAndSerial();
    // The same with the mutex already held.
    void loadCacheLocked(bool full);
    bool deserialiseLocked(const QByteArray& blob, bool full);
    void takeTables(QList<TevSqlTableColumns*> cached);
    void writeCacheLocked();
    bool writeBlob(QIODevice* device);
    void setPeriod(const QDateTime& first, const QDateTime& last);
    void widenPeriod(const QDateTime& first, const QDateTime& last);
    // Orders the rows by time, rows of equal time keeping their order.
    void sortRowsByTime();
    TevDataHeader* section() const { return headerList.constLast(); }

    QDateTime lastDate;
    QDateTime firstDate;
    quint16 blobChecksum = 0;
    quint32 blobSize = 0;
    TevSqlConn* sqlConnection = nullptr;
    QString host;
    bool cacheFound = false;
    bool rangeQuery = true;
    bool fullCacheLoaded = false;
    // The rows held came from a cache of the first layout.
    bool cacheInOldLayout = false;
    QList<TevSqlTableColumns*> tableList;
    // Imports started and not yet finished.
    QList<tSqlImport*> imports;

    friend class tSqlImport;
};

// Reads a cloud data set's rows on a worker thread: the cache first, then,
// online, each table's rows after those it holds, streamed from the server,
// and writes the cache again when rows came. Holds the data set's mutex for
// its whole run and opens its own database session on its thread.
class tSqlImport : public QObject
{
    Q_OBJECT
public:
    tSqlImport(QThread* thread, TevSql* data, TevSqlConn* connection, bool rangeQuery);
    ~tSqlImport() override;

    QThread* thread() const { return workerThread; }
    bool importTable(TevSqlTableColumns* table, bool* gotRows);
    // From any thread: the import ends as soon as it can, also while it
    // waits on the server, and writes no cache.
    void stop();

signals:
    void finished(tSqlImport* mImport);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum);

public slots:
    void doImport();

private:
    bool runImport();
    bool queryRange(TevSqlTableColumns* table);
    bool queryDate(const TevSqlTableColumns* table, const QString& function, QDateTime* result);
    bool countRows(const QString& source, const QStringList& values, qint64* count);
    bool readRows(TevSqlTableColumns* table, bool* gotRows);
    bool appendRows(TevSqlRows* rows, const TevSqlTableColumns* table, qint64* latest, bool* gotRows);
    QDateTime heldUntil(const TevSqlTableColumns* table) const;
    bool failed(const QString& place, const QString& error) const;

    QThread* workerThread = nullptr;
    TevSql* data = nullptr;
    bool rangeQuery = false;
    // Made here, opened, used and closed on the worker's thread; null
    // offline.
    std::unique_ptr<TevSqlSession> session;
    std::atomic<bool> stopping{false};
    QString label;
};

#endif

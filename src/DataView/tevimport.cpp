/*
 * Keeps the data viewer's owned list of data sets and the cloud connection that cloud data sets
 * point to. The list is filled from the repository's CSV files, the DataView folder's cache and
 * combined-view files, and cloud tables. collectInitialMeta gives a copy of a list to a
 * tInitialMetaCollect on a new WorkerThread, with one prepared thread per data set. The
 * collector's progress and stage signals are relayed queued, and its finished signal ends the
 * worker and its thread. Removing data sets first calls stopCollection. Combined views stop their
 * imports before any data set they read is freed.
 */
#include "tevimport.h"

#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/tevsqlconn.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/globals.h"
#include "Helper/workerthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QThread>

namespace {

// This is how many leading file-name characters findSource compares when no key matches exactly. A
// name shorter than this never matches by prefix.
const int SourcePrefixLength = 8;

QDir dataViewFolder()
{
    return QDir(dataSubFolder(QStringLiteral("DataView")));
}

QString fileNamePart(const QString& key)
{
    // Returns everything after the last slash, so "a/b/c.csv" gives "c.csv". With no slash,
    // lastIndexOf gives -1 and the whole key is returned.
    return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

tInitialMetaCollect::tInitialMetaCollect(const QList<TevData*>& list, QThread* thread,
                                         const QList<QThread*>& dataThreads)
    : dataList(list)
    , workerThread(thread)
    , threads(dataThreads)
{
    // Registers a callback that calls stop() on this worker for the given thread.
    WorkerThread::setStopRequestFor(thread, [this] { stop(); });
}

void tInitialMetaCollect::doImport()
{
    // The stage runs from 0 to the number of data sets. progress(i, 0) reports the index about to
    // be collected.
    emit stage(QStringLiteral("Loading settings..."), 0, dataList.size(), 0);
    for (int i = 0; i < dataList.size(); ++i) {
        // Once stopping, the loop keeps going but only schedules each remaining prepared thread
        // for deletion. Each skipped data set's thread is therefore still released.
        if (isStopping()) {
            threads.at(i)->deleteLater();
            continue;
        }
        emit progress(i, 0);
        collect(dataList.at(i), threads.at(i));
    }
    emit stage(QStringLiteral("Applying settings..."), 0, 0, 0);
    endWork();
    emit finished(this);
}

void tInitialMetaCollect::collect(TevData* data, QThread* prepared)
{
    TevSingleViewSettings* settings = data->viewSettings();
    if (!settings)
        qDebug() << "no settings object";
    // A data set with no settings object, or with settings still waiting to load, goes on to the
    // metadata import. One whose settings are already loaded has no use for its thread.
    if (settings && !settings->isLoadPending()) {
        prepared->deleteLater();
        return;
    }
    // The lambda's result tells whether the prepared thread was taken by the data set. The message
    // it fills is discarded.
    const bool started = runAndWait(data, [data, prepared] {
        QString message;
        return data->startMetaImport(&message, prepared);
    });
    // A data set that had nothing to read left the thread unused.
    if (!started)
        prepared->deleteLater();
}

TevImport::TevImport(QDir repository, TevSettingsManager* store, QObject* parent)
    : QObject(parent)
    , repository(repository)
    , store(store)
{
}

TevImport::~TevImport()
{
    // Dropping the pending check first deletes it and breaks its connection to the lambda that
    // captures this, so that lambda cannot run during teardown.
    connectionCheck.reset();
    stopCollection();
    // Displayed data sets save their view settings before anything is deleted.
    for (TevData* data : qAsConst(dataSets)) {
        if (data->isDisplayed() && data->viewSettings())
            data->viewSettings()->save();
    }
    // Views first: they may be reading the other data sets.
    for (TevData* data : qAsConst(dataSets)) {
        if (auto* view = qobject_cast<TevCombined*>(data))
            view->stopImport();
    }
    // The list owns its data sets and the importer owns the connection, so both are freed here.
    qDeleteAll(dataSets);
    delete connection;
}

// Each CSV file in the repository becomes a non-manual TevCsv, whether its extension is upper or
// lower case and including hidden files. Each one is appended to both the owned list and the
// caller's list.
void TevImport::importRepository(QList<TevData*>* added)
{
    const QStringList names
        = repository.entryList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        auto* data = new TevCsv(repository.absoluteFilePath(name), false);
        dataSets.append(data);
        added->append(data);
    }
}

void TevImport::importCachedData(QList<TevData*>* added)
{
    // After the first call, the cache files are not read again. The cloud data sets already in the
    // list are reported instead. removeByLocation(OnlineSql) and clearDataSets reset the flag.
    if (cachedImported) {
        for (TevData* data : qAsConst(dataSets)) {
            if (data->location() == DV::OnlineSql)
                added->append(data);
        }
        return;
    }
    cachedImported = true;
    const QStringList names = dataViewFolder().entryList({QStringLiteral("*.cache"), QStringLiteral("*.CACHE")},
                                                         QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString baseName = QFileInfo(name).baseName();
        // Only cache files whose base name contains "HUB" become cloud data sets, each built from
        // its base name alone.
        if (!baseName.contains(QLatin1String("HUB")))
            continue;
        auto* data = new TevSql(baseName);
        dataSets.append(data);
        added->append(data);
    }
}

void TevImport::importCombinedViews(QList<TevData*>* added)
{
    // Each .cview file becomes a combined view keyed by its base name, with no legacy name. Older
    // files are migrated afterwards, so their new numbers skip the keys already taken here.
    const QStringList names = dataViewFolder().entryList({QStringLiteral("*.cview")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        addCombinedView(QString(), QFileInfo(name).baseName(), added);
    migrateCombinedViews(added);
}

// Each older view takes the next free number; a file that cannot be renamed
// for another reason than a taken name is left where it is.
void TevImport::migrateCombinedViews(QList<TevData*>* added)
{
    QDir folder = dataViewFolder();
    const QStringList names = folder.entryList({QStringLiteral("*_combined.view")}, QDir::Files | QDir::Hidden);
    // One counter serves all files, so a key is tried only once. For example, if 0001.cview
    // exists, the first older file becomes 0002.cview and the next one starts trying at 0003.
    int number = 1;
    for (const QString& name : names) {
        while (true) {
            // Keys are zero-padded to four digits, so 7 gives "0007". Past 9999 the number grows
            // wider rather than being cut.
            const QString key = QStringLiteral("%1").arg(number++, 4, 10, QLatin1Char('0'));
            if (folder.exists(key + QStringLiteral(".cview")))
                continue;
            if (!folder.rename(name, key + QStringLiteral(".cview"))) {
                qDebug() << "The older combined view" << name << "could not be renamed and stays as it is";
                break;
            }
            const QString legacyName = QFileInfo(name).baseName();
            addCombinedView(legacyName, key, added);
            // The settings stored under the old name move to the new key, but only when a settings
            // manager was given.
            if (store)
                store->renameSettings(legacyName, key, QStringLiteral(".cview"));
            break;
        }
    }
}

TevCombined* TevImport::addCombinedView(const QString& legacyName, const QString& key, QList<TevData*>* added)
{
    auto* view = new TevCombined(legacyName, key);
    dataSets.append(view);
    added->append(view);
    // This is a direct connection, so a view's source request is answered by handle_searchDevices
    // in the emitting thread before the emit returns.
    connect(view, &TevCombined::searchDevices, this, &TevImport::handle_searchDevices, Qt::DirectConnection);
    return view;
}

void TevImport::collectInitialMeta(QList<TevData*>* list)
{
    // A collection already running is ended first, so at most one collector exists at a time.
    stopCollection();
    // The list is copied, so the caller's list may change while the worker reads this copy.
    collected = *list;
    importing = true;
    emit importingChanged(true);
    auto* thread = new WorkerThread;
    QList<QThread*> dataThreads;
    // There is one prepared thread per data set, matched by index with collected. The collector
    // schedules deletion for each thread it does not hand to a data set.
    for (int i = 0; i < collected.size(); ++i)
        dataThreads.append(new WorkerThread);
    collector = new tInitialMetaCollect(collected, thread, dataThreads);
    collector->moveToThread(thread);
    connect(thread, &QThread::started, collector, &tInitialMetaCollect::doImport);
    // The collector's thread frees itself once its event loop has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // These connections are queued because the collector emits from its own thread, while the
    // handlers change this object's state on its thread.
    connect(collector, &tInitialMetaCollect::finished, this, &TevImport::handle_initialMetaImportFinished,
            Qt::QueuedConnection);
    connect(collector, QOverload<int, int>::of(&tInitialMetaCollect::progress), this,
            QOverload<int, int>::of(&TevImport::progress), Qt::QueuedConnection);
    connect(collector, QOverload<QString, int, int, int>::of(&tInitialMetaCollect::stage), this,
            QOverload<QString, int, int, int>::of(&TevImport::stage), Qt::QueuedConnection);
    // Unblocks this object's signals so the relayed stage, progress and finished signals reach
    // listeners.
    blockSignals(false);
    thread->start(QThread::InheritPriority);
}

void TevImport::handle_initialMetaImportFinished(tInitialMetaCollect* import)
{
    // A report from a collector that was already stopped or replaced is ignored.
    if (import != collector)
        return;
    collector = nullptr;
    endWorkerAndThread(import, import->thread());
    importing = false;
    emit importingChanged(false);
    emit finished();
}

// The collector stops waiting at once and touches no data set after; it is
// ended here, so that its report, still on its way, finds nothing to do.
void TevImport::stopCollection()
{
    if (!collector)
        return;
    tInitialMetaCollect* stopped = collector;
    collector = nullptr;
    stopped->stopAndWait();
    endWorkerAndThread(stopped, stopped->thread());
    // Its report may already be queued here; a later collector could come
    // to lie where this one lay, so the report must not arrive.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    importing = false;
    emit importingChanged(false);
}

// If an existing data set's file name matches the path, ignoring case, that data set is returned.
// The match uses the path as given, while a new data set is built from its absolute form in the
// repository.
TevData* TevImport::importCsv(QString path, bool manual)
{
    for (TevData* data : qAsConst(dataSets)) {
        if (data->getFilename().compare(path, Qt::CaseInsensitive) == 0)
            return data;
    }
    qDebug() << "File not found, so adding" << path;
    // QDir::absoluteFilePath returns an absolute path unchanged, so a file outside the repository
    // keeps its own path.
    auto* data = new TevCsv(repository.absoluteFilePath(path), manual);
    dataSets.append(data);
    return data;
}

bool TevImport::sqlConnect(QString host, int port, QString user, QString password, QString userId, QString setId,
                           int adminLevel, QString* error)
{
    // The new connection is owned here until it either fails and is deleted, or is passed to
    // adoptConnection.
    auto* opened = new TevSqlConn(host, user, password, port, userId, setId, adminLevel);
    // The error text is cleared before the attempt, so the caller sees only this attempt's
    // message.
    if (error)
        error->clear();
    if (!opened->CreateDefaultConnection(error)) {
        delete opened;
        return false;
    }
    adoptConnection(opened);
    return true;
}

void TevImport::adoptConnection(TevSqlConn* opened)
{
    // A login again with the same account keeps the connection its data
    // sets are bound to; only the check is new.
    const TevSqlAccount account = opened->account();
    // Two connections count as the same account when host, user, password and port match and the
    // user id, set id and admin level are also equal.
    if (connection && !connection->differsFrom(account.host, account.user, account.password, account.port)
        && connection->getUserId() == opened->getUserId() && connection->getSetId() == opened->getSetId()
        && connection->getAdminLevel() == opened->getAdminLevel()) {
        delete opened;
        return;
    }
    // Cloud data sets bound to the old connection are unbound before it is deleted. addSqlTable
    // binds them to the new one.
    for (TevData* data : qAsConst(dataSets)) {
        auto* cloud = qobject_cast<TevSql*>(data);
        if (cloud && cloud->connection() == connection)
            cloud->setConnection(nullptr);
    }
    delete connection;
    connection = opened;
}

bool TevImport::startSqlConnect(QString userId, QString setId, int adminLevel, QString* error)
{
    const TevSqlAccount account = TevSqlAccount::fromSettings();
    if (!account.isConfigured()) {
        *error = TevSqlAccount::notConfiguredText();
        return false;
    }
    // The reset deletes any earlier check, and with it that check's lambda connection.
    connectionCheck.reset(new TevSqlCheck(account));
    connect(connectionCheck.get(), &TevSqlCheck::finished, this,
            [this, userId, setId, adminLevel](bool opened, const QString& reason, bool serverNameRefused) {
                // Deleted later: this runs in the check's own signal.
                TevSqlCheck* check = connectionCheck.release();
                check->deleteLater();
                // The account is read from the released check, which stays alive until control
                // returns to the event loop.
                const TevSqlAccount checked = check->account();
                if (opened)
                    adoptConnection(new TevSqlConn(checked.host, checked.user, checked.password, checked.port,
                                                   userId, setId, adminLevel));
                emit sqlConnectChecked(opened, reason, serverNameRefused);
            });
    connectionCheck->start();
    return true;
}

bool TevImport::sqlConnect(QString userId, QString setId, int adminLevel, QString* error)
{
    const TevSqlAccount account = TevSqlAccount::fromSettings();
    if (!account.isConfigured()) {
        if (error)
            *error = TevSqlAccount::notConfiguredText();
        return false;
    }
    return sqlConnect(account.host, account.port, account.user, account.password, userId, setId, adminLevel, error);
}

TevSql* TevImport::addSqlTable(QString table, QString serial, QString schema)
{
    // Hubs name their tables alike: a table is the same only in the same
    // schema of the same server.
    const QString host = connection ? connection->account().host : QString();
    for (TevData* data : qAsConst(dataSets)) {
        auto* cloud = qobject_cast<TevSql*>(data);
        if (cloud && cloud->isTable(table, schema, host)) {
            // A data set found here is rebound to the current connection, which may be null.
            cloud->setConnection(connection);
            return cloud;
        }
    }
    auto* cloud = new TevSql(connection, table, serial, schema);
    dataSets.append(cloud);
    return cloud;
}

void TevImport::closeSqlConnection()
{
    // Cloud data sets and combined views are removed before the connection they may rely on is
    // deleted.
    removeByLocation(DV::OnlineSql);
    removeByLocation(DV::CombinedView);
    delete connection;
    connection = nullptr;
}

int TevImport::getAdminLevel() const
{
    // -1 and "-1" stand for no connection.
    return connection ? connection->getAdminLevel() : -1;
}

QString TevImport::getUserId() const
{
    return connection ? connection->getUserId() : QStringLiteral("-1");
}

void TevImport::deleteDataSet(TevData* data)
{
    // Each other combined view that reads this data set stops its import before the data set is
    // freed. A view that is itself being deleted is skipped in that check.
    for (TevData* other : qAsConst(dataSets)) {
        auto* view = qobject_cast<TevCombined*>(other);
        if (view && view != data && view->usesSource(data))
            view->stopImport();
    }
    delete data;
}

void TevImport::removeByLocation(DV::DataLocation dl)
{
    stopCollection();
    QList<TevData*> kept;
    QList<TevData*> removed;
    // The list is split and reassigned before any deletion, so dataSets holds no freed pointer
    // while deleteDataSet scans it.
    for (TevData* data : qAsConst(dataSets))
        (data->location() == dl ? removed : kept).append(data);
    dataSets = kept;
    for (TevData* data : qAsConst(removed))
        deleteDataSet(data);
    // Once the cloud data sets are gone, the next importCachedData call reads the cache files
    // again.
    if (dl == DV::OnlineSql)
        cachedImported = false;
}

void TevImport::addDataSet(TevData* data)
{
    dataSets.append(data);
}

void TevImport::removeAt(int index)
{
    // Out-of-range indices are ignored.
    if (index < 0 || index >= dataSets.size())
        return;
    stopCollection();
    // takeAt removes the data set from the list first, so deleteDataSet's scan of combined views
    // no longer finds it there.
    deleteDataSet(dataSets.takeAt(index));
}

void TevImport::removeAndDeleteFiles(int index)
{
    // Only cloud data sets qualify. A bad index or any other location does nothing.
    if (index < 0 || index >= dataSets.size() || dataSets.at(index)->location() != DV::OnlineSql)
        return;
    dataSets.at(index)->deleteStoredFiles();
    removeAt(index);
}

void TevImport::removeAndClearCache(int index)
{
    if (index < 0 || index >= dataSets.size() || dataSets.at(index)->location() != DV::OnlineSql)
        return;
    // The static_cast relies on the location check above.
    static_cast<TevSql*>(dataSets.at(index))->deleteCache();
    removeAt(index);
}

// The data sets are freed, not only forgotten: the connected instrument's
// view clears them on every new file.
void TevImport::clearDataSets()
{
    stopCollection();
    // Views first: they may be reading the other data sets.
    for (TevData* data : qAsConst(dataSets)) {
        if (auto* view = qobject_cast<TevCombined*>(data))
            view->stopImport();
    }
    qDeleteAll(dataSets);
    dataSets.clear();
    cachedImported = false;
}

void TevImport::handle_searchDevices(QString filename, QString missingId, DV::DataLocation dl, QString colName, int idx,
                                     TevCombined* ref)
{
    // When data sets exist, an empty file name returns with no answer to the view. When the list
    // is empty, the search goes on and answers with the missing id.
    if (!dataSets.isEmpty() && filename.isEmpty())
        return;
    TevData* source = findSource(filename, dl);
    if (source)
        ref->handle_matchedDevice(TevCombinedObj(source, colName), idx);
    else
        ref->handle_matchedDevice(TevCombinedObj(missingId, colName), idx);
}

// The data set of that file key and location; a data set of the same
// location whose file name starts with the same eight characters (an
// instrument's serial number) stands in for one that was renamed.
TevData* TevImport::findSource(const QString& filename, DV::DataLocation dl) const
{
    // An exact key at another location is skipped with continue, and the prefix test is not tried
    // for that data set.
    for (TevData* data : dataSets) {
        const QString key = data->getFilename();
        if (key == filename) {
            if (data->location() == dl)
                return data;
            continue;
        }
        const QString name = fileNamePart(key);
        const QString wanted = fileNamePart(filename);
        // For example, "x/AB123456_a.csv" and "y/AB123456_b.csv" share "AB123456" and match if
        // their locations are equal. The first matching data set in list order wins, even if an
        // exact match comes later in the list.
        if (name.size() >= SourcePrefixLength && wanted.size() >= SourcePrefixLength
            && name.left(SourcePrefixLength) == wanted.left(SourcePrefixLength) && data->location() == dl)
            return data;
    }
    return nullptr;
}

#ifndef TEV_DATAVIEW_TEVIMPORT_H
#define TEV_DATAVIEW_TEVIMPORT_H

#include "DataView/TevData/dvtypes.h"
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/twaitingworker.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QThread;
class TevData;
class TevSettingsManager;
class TevSql;
class TevSqlCheck;
class TevSqlConn;

// Loads the view settings of a list of data sets on its own thread, one
// data set after another, each through the data set's metadata import on a
// thread prepared for it.
class tInitialMetaCollect : public tWaitingWorker
{
    Q_OBJECT
public:
    tInitialMetaCollect(const QList<TevData*>& list, QThread* thread, const QList<QThread*>& dataThreads);

    QThread* thread() const { return workerThread; }

signals:
    void finished(tInitialMetaCollect* mImport);

public slots:
    void doImport();

private:
    void collect(TevData* data, QThread* prepared);

    QList<TevData*> dataList;
    QThread* workerThread = nullptr;
    QList<QThread*> threads;
};

// The data viewer's list of data sets: the repository's CSV files, files
// the user opened, cloud tables (online or from their caches) and combined
// views, and the cloud connection of the logged-in account. Fills the list
// at start and on every refresh, loads the data sets' view settings on a
// worker thread, finds the sources of combined views, and moves combined
// views saved by older versions to numbered ".cview" files.
class TevImport : public QObject
{
    Q_OBJECT
public:
    TevImport(QDir repository, TevSettingsManager* store, QObject* parent = nullptr);
    ~TevImport() override;

    void importRepository(QList<TevData*>* added);
    void importCachedData(QList<TevData*>* added);
    void importCombinedViews(QList<TevData*>* added);
    void migrateCombinedViews(QList<TevData*>* added);
    void collectInitialMeta(QList<TevData*>* list);
    TevData* importCsv(QString path, bool manual);

    // Opens a new connection with these parameters; it replaces the current
    // one only when it opened and differs from it. Cloud data sets bound to
    // a replaced connection are offline until addSqlTable binds them again.
    bool sqlConnect(QString host, int port, QString user, QString password, QString userId, QString setId,
                    int adminLevel, QString* error);
    // The same with the cloud database account of the settings; false with
    // a message saying so when they hold none.
    bool sqlConnect(QString userId, QString setId, int adminLevel, QString* error);
    // The same off the GUI thread: the connection is opened on a thread of
    // its own and taken as above when it opens; sqlConnectChecked() tells
    // how it went. False, with no signal to come, when the settings hold no
    // account. A check still running is left.
    bool startSqlConnect(QString userId, QString setId, int adminLevel, QString* error);
    TevSql* addSqlTable(QString table, QString serial, QString schema);
    void closeSqlConnection();

    void removeByLocation(DV::DataLocation dl);
    // Takes a data set made elsewhere (a new combined view) into the list.
    void addDataSet(TevData* data);
    void removeAt(int index);
    void removeAndDeleteFiles(int index);
    void removeAndClearCache(int index);
    void clearDataSets();
    int indexOf(TevData* data) const { return dataSets.indexOf(data); }
    const QList<TevData*>& getDataSets() const { return dataSets; }

    bool isSqlConnected() const { return connection != nullptr; }
    int getAdminLevel() const;
    QString getUserId() const;
    QString getOnlineUserKey() const { return QString(); }
    bool isImporting() const { return importing; }
    void setCachedUserId(QString id) { cachedUserId = id; }
    void setCachedUserName(QString name) { cachedUserName = name; }
    QString getCachedUserId() const { return cachedUserId; }
    QString getCachedUserName() const { return cachedUserName; }

signals:
    void progress(int portion, int id);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum, int id);
    void stage(QString stageName, int minimum, int maximum);
    void finished();
    void importingChanged(bool importing);
    void sqlLoginComplete(QList<TevData*>* listAdded);
    void sqlConnectChecked(bool connected, QString error, bool serverNameRefused);

public slots:
    void handle_searchDevices(QString filename, QString missingId, DV::DataLocation dl, QString colName, int idx,
                              TevCombined* ref);
    void handle_initialMetaImportFinished(tInitialMetaCollect* import);

private:
    TevCombined* addCombinedView(const QString& legacyName, const QString& key, QList<TevData*>* added);
    TevData* findSource(const QString& filename, DV::DataLocation dl) const;
    // Deletes a data set once no combined view's import reads it any more.
    void deleteDataSet(TevData* data);
    // Ends a running metadata collection before data sets go.
    void stopCollection();
    // Takes an opened connection in place of the current one, unless that
    // is of the same account.
    void adoptConnection(TevSqlConn* opened);

    QList<TevData*> dataSets;
    TevSqlConn* connection = nullptr;
    std::unique_ptr<TevSqlCheck> connectionCheck;
    QDir repository;
    bool cachedImported = false;
    TevSettingsManager* store = nullptr;
    QList<TevData*> collected;
    bool importing = false;
    QString cachedUserId;
    QString cachedUserName;
    tInitialMetaCollect* collector = nullptr;
};

#endif

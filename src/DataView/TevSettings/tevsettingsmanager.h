#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGSMANAGER_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGSMANAGER_H

#include "tevsettingsidentity.h"

#include "DDComms/ddabstractapirequest.h"
#include "Helper/wakeevent.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

class WorkerThread;
class ViewsApiRequest;

// The next free key for a new combined view: four or more digits, one above
// the number of the last such file in the DataView folder (which is made
// when missing), skipping keys whose ".cview" file exists.
QString getNextViewKey(const QString& suffix);

// The upload form of a blob (also what the views web API sends back): the
// date modified as ISO 8601 text, the key and the server id, each behind a
// 32-bit length, then the blob as qCompress made it at level 2.
QByteArray buildViewPayload(const TevSettingsIdentity& identity, const QByteArray& blob);
// The blob inside such a payload; false for lengths past its end, data that
// does not inflate, or a blob above the size limit.
bool readViewPayload(const QByteArray& payload, QByteArray* blob);

// One blob of the store.
struct TevSettingsManagerObject
{
    TevSettingsManagerObject(const QString& key, const QString& suffix)
        : identity(key, suffix)
    {
    }

    // A new blob, to be written to the file at once.
    void takeBlob(const QByteArray& newBlob)
    {
        blob = newBlob;
        ++blobChanges;
        writePending = true;
        writeRetryAt = 0;
    }

    QByteArray blob;
    TevSettingsIdentity identity;
    // 0 idle, 1 to be done, 2 request sent.
    int fetchState = 0;
    int uploadState = 0;
    int deleteState = 0;
    bool writePending = false;
    bool readPending = false;
    int onServer = 0;
    // When the request in state 2 was sent, on the worker's clock.
    qint64 sentAt = 0;
    // Counts every new blob, so that a file read does not undo a put made
    // while it ran.
    quint64 blobChanges = 0;
    // A failed write is tried again from then on.
    qint64 writeRetryAt = 0;
    bool writeFailed = false;
};

// The store's worker: keeps the entries, reads and writes their files in the
// DataView folder and reconciles them with the views web API, on its own
// thread. It runs a pass over its entries whenever it is given work (poke())
// and, for the time-outs and retries it keeps, a few times a second
// otherwise. Its mutex guards every member and entry; file work is done
// outside it, so the GUI thread never waits for a disk.
class TevSettingsManagerThread : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRequestTimeoutMs = 30000;
    static constexpr int DefaultWriteRetryMs = 2000;
    // Files larger than this are not settings.
    static constexpr int MaximumFileBytes = 16 << 20;
    // Replies larger than this are not views.
    static constexpr int MaximumReplyBytes = int(DDAbstractApiRequest::MaximumReplyBytes);

    explicit TevSettingsManagerThread(const QString& folder);
    ~TevSettingsManagerThread() override;

    // Wakes the loop for a pass at once; any thread, without the mutex.
    void poke();

    TevSettingsManagerObject* findByKey(const QString& key) const;
    TevSettingsManagerObject* findByServerId(const QString& id) const;
    bool saveToServer(TevSettingsManagerObject* entry);
    bool requestView(TevSettingsManagerObject* entry);
    bool requestRemoval(TevSettingsManagerObject* entry);
    // False, with the old file left whole, when the file cannot be written
    // or the entry's name is not a plain file name in the folder.
    bool saveToFile(const QString& fileName, const QByteArray& blob);
    // The file's content; false (and empty) when it cannot be read or is too
    // large to be settings.
    bool loadFromFile(const QString& fileName, QByteArray* blob);
    void applyServerView(const QString& id, const QByteArray& blob, const QDateTime& date);
    void confirmUpload(const QString& key, const QString& id);

signals:
    void dataAvailableChanged(bool dataAvailable);
    void finished();
    void currentActionChanged(QString currentAction);
    void settingsChanged(QString key);
    void getViews();
    void getView(QString key);
    void updateView(QByteArray ba, QString id, QDateTime dt, QString key);
    void removeView(QString id);

public slots:
    void setCommsRunning(bool running);
    void runComms();
    void setDataAvailable(bool available);
    void handle_readyRead(QByteArray data);

private:
    struct FileJob
    {
        TevSettingsManagerObject* entry;
        QString fileName;
        QByteArray blob;
        quint64 blobChanges;
    };

    void readFolder();
    void handleReply(const QByteArray& data);
    // One pass of the loop; false once the loop is to end.
    bool runPass();
    void requestViewsIfWanted();
    void endUnansweredRequests();
    void sendRequests(QList<FileJob>* reads, QList<FileJob>* writes);
    void collectPendingWrites(QList<FileJob>* writes);
    void runFileJobs(const QList<FileJob>& reads, const QList<FileJob>& writes);
    bool computeDataAvailable() const;
    void setCurrentAction(const QString& action);
    bool apiUsable() const;
    QString nextFreeKey(const QString& suffix) const;
    void handleViews(const class QJsonObject& data);
    void handleView(const class QJsonObject& data);

    mutable QMutex mutex;
    WakeEvent wake;
    std::atomic<bool> workQueued{false};
    QString folder;
    bool commsRunning = false;
    bool stopRequested = false;
    // Also read by the store's slot without the mutex.
    std::atomic<bool> dataAvailable{false};
    // Counts what changes the stored views beyond the puts of this program:
    // a folder read, views from the server, a change of account state.
    std::atomic<quint64> storedViewsChanges{0};
    bool viewsWanted = false;
    bool viewsRequested = false;
    qint64 viewsRequestedAt = 0;
    int commsState = 0;
    int adminLevel = -1;
    QString userId;
    QList<TevSettingsManagerObject*> entries;
    QPointer<ViewsApiRequest> api;
    QString currentAction;
    QElapsedTimer clock;
    int requestTimeoutMs = DefaultRequestTimeoutMs;
    int writeRetryMs = DefaultWriteRetryMs;

    friend class TevSettingsManager;
};

// The store of every settings blob of the data viewer (view settings and
// water-use settings): the settings objects put and get blobs here; the
// worker keeps them in files and, while an account is logged in, in step
// with the views web API. Every operation may be called from any thread.
class TevSettingsManager : public QObject
{
    Q_OBJECT
public:
    explicit TevSettingsManager(QObject* parent = nullptr);
    ~TevSettingsManager() override;

    void setApi(ViewsApiRequest* api);
    void setLoggingIn();
    void setLoggedIn(int adminLevel, QString userId);
    void setOffline();
    bool hasSettings(const TevSettingsIdentity& identity);
    bool getSettings(TevSettingsIdentity& identity, QByteArray* blob);
    bool putSettings(TevSettingsIdentity& identity, const QByteArray& blob);
    void syncIdentity(TevSettingsIdentity& identity);
    bool removeSettings(const TevSettingsIdentity& identity);
    void renameSettings(QString oldKey, QString newKey, QString newSuffix);
    void setOnline(QString key, bool online);
    bool isOnline(QString key);
    bool isDataAvailable() const { return dataAvailable; }
    // Grows whenever the stored views may have changed other than through
    // putSettings (the folder was read, the server sent views, the account
    // logged in or out). A round of unavailability that leaves it as it was
    // was only this program's own writes.
    quint64 storedViewsChanges() const;

    // How long a request to the views web API may go unanswered before the
    // store gives up on it, and how soon a failed file write is tried again.
    void setRequestTimeout(int milliseconds);
    void setWriteRetryInterval(int milliseconds);
    // The folder the files are kept in.
    QString folder() const;

signals:
    void dataAvailableChanged(bool dataAvailable);
    void currentActionChanged(QString currentAction);
    void settingsChanged(QString key);

public slots:
    // Takes the worker's present value rather than the one sent: a change
    // queued from the worker may have been overtaken by a later one.
    void setDataAvailable(bool available);

private:
    static void mergeBothWays(TevSettingsIdentity& first, TevSettingsIdentity& second);

    bool dataAvailable = false;
    TevSettingsManagerThread* worker = nullptr;
    WorkerThread* thread = nullptr;
};

#endif

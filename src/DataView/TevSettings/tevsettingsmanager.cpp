/*
 * Keeps every view settings blob of the DataView folder in memory, writes them back to their files
 * and keeps them in step with the views web API. The manager is called from the GUI side and only
 * changes entries and flags under the worker's mutex; its WorkLock wakes the worker once the lock
 * is released. The worker's loop runs on its own thread and reads the folder once. On each pass it
 * asks for the views list after a login, gives up on unanswered requests and sends fetch, upload
 * and delete requests to the API as signals. It then does the file reads and writes outside the
 * lock. Replies come back on the API's thread, update the entries and wake the loop, and each pass
 * also works out whether all data is available.
 */
#include "tevsettingsmanager.h"

#include "Helper/boundeduncompress.h"
#include "Helper/filewriting.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Helper/workerthread.h"
#include "tevviewblob.h"
#include "viewsapirequest.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

namespace {

// Without work the loop still looks at its time-outs and retries this often.
constexpr int IdlePassMs = 200;
// The largest number taken from a file's name when choosing the next key. A larger or non-numeric
// name falls back to the file count.
constexpr qint64 MaximumViewNumber = 999999999;
const QString FetchingInstruments = QStringLiteral("Fetching instruments...");
const QString RetrievingViews = QStringLiteral("Retrieving views from server");
const QString CombinedSuffix = QStringLiteral(".cview");

// The worker's lock for a change that gives it work: the worker is woken
// once the lock has been released.
class WorkLock
{
public:
    WorkLock(QMutex* mutex, TevSettingsManagerThread* worker)
        : m_worker(worker)
        , m_locker(mutex)
    {
    }
    ~WorkLock()
    {
        // Unlocking before the poke keeps the woken loop from blocking at once on the mutex still
        // held here.
        m_locker.unlock();
        m_worker->poke();
    }
    WorkLock(const WorkLock&) = delete;
    WorkLock& operator=(const WorkLock&) = delete;

private:
    TevSettingsManagerThread* m_worker;
    QMutexLocker m_locker;
};

QString dataViewFolder()
{
    return dataSubFolder(QStringLiteral("DataView"));
}

void appendPart(QByteArray* payload, const QByteArray& part)
{
    char length[4];
    // Each part is a 4-byte big-endian length followed by its bytes, so the 3-byte part "abc"
    // becomes 00 00 00 03 61 62 63.
    qToBigEndian<quint32>(quint32(part.size()), length);
    payload->append(length, 4);
    payload->append(part);
}

// The key padded to four digits: 7 gives 0007.
QString paddedKey(qint64 number)
{
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

bool awaitsReply(const TevSettingsManagerObject* entry)
{
    // State 2 is set by sendRequests once a request has gone out. It is cleared by a fetch or
    // upload reply, or by the time-out.
    return entry->fetchState == 2 || entry->uploadState == 2 || entry->deleteState == 2;
}

// File names the store writes: its own entries' keys, never a path.
bool isPlainFileName(const QString& fileName)
{
    // Names starting with a dot, holding a slash or backslash, or holding control characters are
    // refused. QFileInfo's fileName differs from the text whenever the text holds a slash.
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')) || QFileInfo(fileName).fileName() != fileName
        || fileName.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : fileName) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

QString getNextViewKey(const QString& suffix)
{
    const QDir folder(dataViewFolder());
    // Only names ending in the suffix count; the suffix is escaped so that its dot matches only a
    // dot.
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted).filter(
        QRegularExpression(QRegularExpression::escape(suffix) + QLatin1Char('$')));
    qint64 number = 0;
    if (!files.isEmpty()) {
        bool isNumber = false;
        // Unsorted, the last entry is whichever the file system lists last, so its number is only
        // a starting point. For example, a last name of 0004 gives 0005 first, while a last name
        // of "abc" among 2 files gives 0003 first. The loop below then steps past keys whose
        // ".cview" file exists.
        number = QFileInfo(files.last()).baseName().toLongLong(&isNumber);
        if (!isNumber || number < 0 || number > MaximumViewNumber)
            number = files.size();
    }
    QString key;
    do {
        key = paddedKey(++number);
    } while (folder.exists(key + CombinedSuffix));
    return key;
}

QByteArray buildViewPayload(const TevSettingsIdentity& identity, const QByteArray& blob)
{
    QByteArray payload;
    // The payload is three length-prefixed Latin-1 parts (the ISO date, the key and the server id)
    // followed by the blob compressed with qCompress at level 2. readViewPayload skips the parts
    // by their lengths.
    appendPart(&payload, identity.getDateModified().toString(Qt::ISODate).toLatin1());
    appendPart(&payload, identity.getKey().toLatin1());
    appendPart(&payload, identity.getServerId().toLatin1());
    payload.append(qCompress(blob, 2));
    return payload;
}

bool readViewPayload(const QByteArray& payload, QByteArray* blob)
{
    blob->clear();
    qint64 offset = 0;
    for (int part = 0; part < 3; ++part) {
        // Every length must fit before it is read, and the offset is kept in 64 bits, so three
        // lengths of up to 4 GiB each cannot wrap it.
        if (offset + 4 > payload.size())
            return false;
        offset += 4 + qint64(qFromBigEndian<quint32>(payload.constData() + offset));
    }
    if (offset > payload.size())
        return false;
    // The inflated blob is capped at MaximumFileBytes, the same limit as a file read.
    return uncompressWithLimit(payload.mid(int(offset)), TevSettingsManagerThread::MaximumFileBytes, blob);
}

TevSettingsManagerThread::TevSettingsManagerThread(const QString& folder)
    : folder(folder)
{
    clock.start();
}

TevSettingsManagerThread::~TevSettingsManagerThread()
{
    // The worker owns every entry it holds, and they are deleted with it.
    qDeleteAll(entries);
}

TevSettingsManagerObject* TevSettingsManagerThread::findByKey(const QString& key) const
{
    for (TevSettingsManagerObject* entry : entries) {
        // Keys match without regard to case, so the base names of 0001.VIEW and 0001.view find the
        // same entry.
        if (entry->identity.getKey().compare(key, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

TevSettingsManagerObject* TevSettingsManagerThread::findByServerId(const QString& id) const
{
    for (TevSettingsManagerObject* entry : entries) {
        // A server id matches only an entry named with the current user id, so one account's views
        // are not taken for another's.
        if (entry->identity.getServerId().compare(id, Qt::CaseInsensitive) == 0
            && entry->identity.getName().compare(userId, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

bool TevSettingsManagerThread::apiUsable() const
{
    return api && api->isAvailable();
}

void TevSettingsManagerThread::setCommsRunning(bool running)
{
    {
        QMutexLocker locker(&mutex);
        commsRunning = running;
        // Stopping is recorded apart from commsRunning, so a stop asked for before runComms starts
        // survives readFolder.
        stopRequested = !running;
    }
    poke();
}

void TevSettingsManagerThread::poke()
{
    // Setting workQueued before waking lets a poke that arrives while the loop is busy end its
    // next wait at once.
    workQueued = true;
    wake.wakeAll();
}

void TevSettingsManagerThread::setDataAvailable(bool available)
{
    if (available == dataAvailable)
        return;
    dataAvailable = available;
    emit dataAvailableChanged(available);
}

void TevSettingsManagerThread::setCurrentAction(const QString& action)
{
    if (action == currentAction)
        return;
    currentAction = action;
    emit currentActionChanged(action);
}

void TevSettingsManagerThread::readFolder()
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.view"), QStringLiteral("*.VIEW"),
                                                      QStringLiteral("*.cview")},
                                                     QDir::Files, QDir::Unsorted);
    QMutexLocker locker(&mutex);
    for (const QString& file : files) {
        const QFileInfo info(file);
        // Each file becomes an entry keyed by its base name with readPending set. The blob itself
        // is read outside the lock by the first pass.
        auto* entry = new TevSettingsManagerObject(info.baseName(), QLatin1Char('.') + info.suffix());
        entry->readPending = true;
        entries.append(entry);
    }
    ++storedViewsChanges;
}

void TevSettingsManagerThread::runComms()
{
    readFolder();
    {
        // A store destroyed before its thread got here has asked it to stop.
        QMutexLocker locker(&mutex);
        commsRunning = !stopRequested;
    }
    while (runPass())
        wake.waitFor(IdlePassMs, [this] { return workQueued.exchange(false); });
    emit finished();
}

bool TevSettingsManagerThread::runPass()
{
    QList<FileJob> reads;
    QList<FileJob> writes;
    bool running = false;
    {
        // States change and requests go out under the lock. File jobs are only collected here and
        // run after the lock is released.
        QMutexLocker locker(&mutex);
        running = commsRunning;
        if (running) {
            requestViewsIfWanted();
            endUnansweredRequests();
            sendRequests(&reads, &writes);
        } else {
            // Settings saved as the viewer closes still reach their files.
            collectPendingWrites(&writes);
        }
    }
    // This runs even when stopping, so pending writes are flushed by the last pass before the loop
    // ends.
    runFileJobs(reads, writes);
    // A stopped pass returns false, which ends runComms' loop after this one flush.
    if (!running)
        return false;
    QMutexLocker locker(&mutex);
    setDataAvailable(computeDataAvailable());
    return true;
}

void TevSettingsManagerThread::collectPendingWrites(QList<FileJob>* writes)
{
    for (TevSettingsManagerObject* entry : qAsConst(entries)) {
        if (!entry->writePending)
            continue;
        // The job carries a copy of the blob and its change count, so the write can run without
        // the lock.
        writes->append({entry, entry->identity.getKey() + entry->identity.getSuffix(), entry->blob,
                        entry->blobChanges});
        entry->writePending = false;
    }
}

void TevSettingsManagerThread::requestViewsIfWanted()
{
    // The list is asked for only once logged in (state 3), only when setLoggedIn has asked for it,
    // and only when no earlier request is still open.
    if (commsState != 3 || viewsRequested || !viewsWanted)
        return;
    viewsWanted = false;
    // Without the web API nothing is sent, so nothing is awaited.
    if (!apiUsable())
        return;
    viewsRequested = true;
    viewsRequestedAt = clock.elapsed();
    emit getViews();
    setCurrentAction(RetrievingViews);
}

// A reply that never comes must not hold the store: the list is asked for
// again at the next login, and views newer on the server are fetched then.
void TevSettingsManagerThread::endUnansweredRequests()
{
    const qint64 now = clock.elapsed();
    // With a 30000 ms time-out, a list asked for at 10000 ms is given up on the first pass after
    // 40000 ms.
    if (viewsRequested && now - viewsRequestedAt > requestTimeoutMs) {
        qDebug() << "views list not answered; given up";
        viewsRequested = false;
    }
    for (TevSettingsManagerObject* entry : qAsConst(entries)) {
        if (!awaitsReply(entry) || now - entry->sentAt <= requestTimeoutMs)
            continue;
        qDebug() << "view request not answered; given up:" << entry->identity.getKey();
        // Only states waiting on a reply are reset; a state 1 on the same entry is kept for the
        // next send.
        if (entry->fetchState == 2)
            entry->fetchState = 0;
        if (entry->uploadState == 2)
            entry->uploadState = 0;
        if (entry->deleteState == 2)
            entry->deleteState = 0;
    }
}

void TevSettingsManagerThread::sendRequests(QList<FileJob>* reads, QList<FileJob>* writes)
{
    const qint64 now = clock.elapsed();
    // At most one fetch is out at a time, and inFlight starts true if any entry already awaits a
    // view.
    bool inFlight = false;
    for (const TevSettingsManagerObject* entry : qAsConst(entries))
        inFlight = inFlight || entry->fetchState == 2;
    for (TevSettingsManagerObject* entry : qAsConst(entries)) {
        const QString fileName = entry->identity.getKey() + entry->identity.getSuffix();
        if (entry->readPending) {
            reads->append({entry, fileName, QByteArray(), entry->blobChanges});
            entry->readPending = false;
        }
        // A failed write waits until writeRetryAt. renameSettings sets it to 0, so its write goes
        // out on the next pass.
        if (entry->writePending && entry->writeRetryAt <= now) {
            writes->append({entry, fileName, entry->blob, entry->blobChanges});
            entry->writePending = false;
        }
        // A request that cannot be sent (offline, no web API, an account
        // that may not change server views) is dropped, not awaited.
        bool sent = false;
        if (entry->uploadState == 1) {
            // Uploads and deletes are sent only with admin level 3; otherwise the wanted state
            // falls back to 0.
            entry->uploadState = adminLevel == 3 && saveToServer(entry) ? 2 : 0;
            sent = entry->uploadState == 2;
        }
        if (entry->fetchState == 1 && !inFlight) {
            entry->fetchState = requestView(entry) ? 2 : 0;
            inFlight = entry->fetchState == 2;
            sent = sent || inFlight;
        }
        if (entry->deleteState == 1) {
            entry->deleteState = adminLevel == 3 && requestRemoval(entry) ? 2 : 0;
            sent = sent || entry->deleteState == 2;
        }
        // Each entry has one sentAt, so the time-out counts from the last send of any of its three
        // requests.
        if (sent)
            entry->sentAt = now;
    }
}

void TevSettingsManagerThread::runFileJobs(const QList<FileJob>& reads, const QList<FileJob>& writes)
{
    for (const FileJob& job : reads) {
        QByteArray blob;
        if (!loadFromFile(job.fileName, &blob))
            continue;
        QMutexLocker locker(&mutex);
        // If blobChanges moved while the file was read, the entry already holds newer content and
        // the file's content is dropped.
        if (job.entry->blobChanges == job.blobChanges)
            job.entry->blob = blob;
    }
    for (const FileJob& job : writes) {
        const bool written = saveToFile(job.fileName, job.blob);
        QMutexLocker locker(&mutex);
        // A failed write is retried after writeRetryMs only for a plain file name. A name refused
        // as not plain is not tried again.
        job.entry->writeFailed = !written && isPlainFileName(job.fileName);
        if (job.entry->writeFailed) {
            job.entry->writePending = true;
            job.entry->writeRetryAt = clock.elapsed() + writeRetryMs;
        }
    }
}

bool TevSettingsManagerThread::computeDataAvailable() const
{
    // Nothing counts as available while the list is wanted or awaited, or while logging in (state
    // 2).
    if (viewsRequested || viewsWanted || commsState == 2)
        return false;
    for (const TevSettingsManagerObject* entry : entries) {
        // A file that cannot be written is tried again, but the views are
        // not held back for it.
        if (entry->fetchState != 0 || entry->readPending || (entry->writePending && !entry->writeFailed))
            return false;
    }
    return true;
}

bool TevSettingsManagerThread::saveToServer(TevSettingsManagerObject* entry)
{
    if (commsState != 3)
        return false;
    if (!apiUsable()) {
        qDebug() << "did not send to server, no m_apiRequest";
        return false;
    }
    // The payload goes with the server id, modified date and key. confirmUpload later matches the
    // reply's local_key back to the entry by key.
    emit updateView(buildViewPayload(entry->identity, entry->blob), entry->identity.getServerId(),
                    entry->identity.getDateModified(), entry->identity.getKey());
    return true;
}

bool TevSettingsManagerThread::requestView(TevSettingsManagerObject* entry)
{
    if (commsState != 3 || !apiUsable())
        return false;
    emit getView(entry->identity.getServerId());
    return true;
}

bool TevSettingsManagerThread::requestRemoval(TevSettingsManagerObject* entry)
{
    if (commsState != 3 || !apiUsable())
        return false;
    emit removeView(entry->identity.getServerId());
    return true;
}

bool TevSettingsManagerThread::saveToFile(const QString& fileName, const QByteArray& blob)
{
    const QString path = QDir(folder).filePath(fileName);
    // A key that is not a bare file name, or a path that would leave the folder, is not written.
    if (!isPlainFileName(fileName) || !IsPathInsideFolder(folder, path)) {
        qDebug() << "settings not written, not a file name of the folder:" << fileName;
        return false;
    }
    QString error;
    if (writeFileAtomically(path, blob, &error))
        return true;
    qDebug() << "settings not written:" << fileName << error;
    return false;
}

bool TevSettingsManagerThread::loadFromFile(const QString& fileName, QByteArray* blob)
{
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > MaximumFileBytes) {
        qDebug() << "settings file too large, not read:" << fileName;
        return false;
    }
    *blob = file.read(MaximumFileBytes);
    return true;
}

QString TevSettingsManagerThread::nextFreeKey(const QString& suffix) const
{
    // If the proposed key is free on disk but an entry already holds it, the loop moves on to the
    // next number, and past any key whose ".cview" file exists.
    QString key = getNextViewKey(suffix);
    // A view fetched a moment ago may not have its file yet.
    while (findByKey(key) || QFile::exists(QDir(folder).filePath(key + CombinedSuffix)))
        key = paddedKey(key.toLongLong() + 1);
    return key;
}

// Replies arrive in the web API's thread; the loop acts on them at once.
void TevSettingsManagerThread::handle_readyRead(QByteArray data)
{
    handleReply(data);
    poke();
}

void TevSettingsManagerThread::handleReply(const QByteArray& data)
{
    if (data.size() > MaximumReplyBytes || QString::fromUtf8(data).toLower() == QLatin1String("null"))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const QJsonObject reply = document.object();
    // Anything that is not a JSON object with success set to true is dropped without touching any
    // state.
    if (error.error != QJsonParseError::NoError || reply.isEmpty() || !reply.value(QStringLiteral("success")).toBool())
        return;
    const QJsonObject content = reply.value(QStringLiteral("data")).toObject();
    const QString message = reply.value(QStringLiteral("message")).toString();
    // The message chooses the handler, and an unknown message is ignored.
    if (message == QLatin1String("VIEWS"))
        handleViews(content);
    else if (message == QLatin1String("GETVIEW"))
        handleView(content);
    else if (message == QLatin1String("UDPATEVIEW"))
        confirmUpload(content.value(QStringLiteral("local_key")).toString(),
                      content.value(QStringLiteral("view_id")).toString());
}

void TevSettingsManagerThread::handleViews(const QJsonObject& data)
{
    QMutexLocker locker(&mutex);
    // Any list reply closes the open request, even one the time-out has already given up on.
    viewsWanted = false;
    viewsRequested = false;
    const QJsonArray views = data.value(QStringLiteral("views")).toArray();
    for (const QJsonValue& value : views) {
        const QJsonObject view = value.toObject();
        const QString id = view.value(QStringLiteral("view_id")).toString();
        const QDateTime read = view.value(QStringLiteral("view_datemod")).toVariant().toDateTime();
        if (id.isEmpty() || !read.isValid())
            continue;
        // The date is taken as UTC, whatever spec it was read with.
        const QDateTime serverDate(read.date(), read.time(), Qt::UTC);
        TevSettingsManagerObject* entry = findByServerId(id);
        if (entry) {
            entry->onServer = 1;
            // If the server's copy is newer the entry is fetched, if the local copy is newer it is
            // uploaded, and equal dates do neither. qMax keeps a state 2 already sent from going
            // back to 1.
            if (entry->identity.getDateModified() < serverDate) {
                entry->fetchState = qMax(entry->fetchState, 1);
                ++storedViewsChanges;
            } else if (serverDate < entry->identity.getDateModified()) {
                entry->uploadState = qMax(entry->uploadState, 1);
            }
            continue;
        }
        // A view found only on the server gets an entry with no key yet. applyServerView gives it
        // a free key when its content arrives.
        entry = new TevSettingsManagerObject(QString(), CombinedSuffix);
        entry->identity.setDateModified(serverDate);
        entry->identity.setServerId(id);
        entry->identity.setName(userId);
        entry->onServer = 1;
        entry->fetchState = 1;
        entries.append(entry);
        ++storedViewsChanges;
    }
}

void TevSettingsManagerThread::handleView(const QJsonObject& data)
{
    const QString id = data.value(QStringLiteral("view_id")).toString();
    QDateTime date = QDateTime::fromString(data.value(QStringLiteral("view_datemod")).toString(),
                                           QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    date.setTimeSpec(Qt::UTC);
    const QByteArray text = data.value(QStringLiteral("view_data")).toString().toLatin1();
    // Decoding errors abort instead of yielding partial bytes.
    const QByteArray::FromBase64Result payload =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    QByteArray blob;
    if (!payload || !readViewPayload(*payload, &blob) || !viewblob::checksumMatches(blob)) {
        // A damaged view is not stored: the local copy stays, and the view is
        // fetched again when the list next shows it newer.
        qDebug() << "damaged view from the server not stored:" << id;
        QMutexLocker locker(&mutex);
        if (TevSettingsManagerObject* entry = findByServerId(id))
            entry->fetchState = 0;
        return;
    }
    applyServerView(id, blob, date);
}

void TevSettingsManagerThread::applyServerView(const QString& id, const QByteArray& blob, const QDateTime& date)
{
    QString key;
    bool changed = false;
    {
        QMutexLocker locker(&mutex);
        TevSettingsManagerObject* entry = findByServerId(id);
        if (!entry)
            return;
        entry->fetchState = 0;
        entry->takeBlob(blob);
        // changed is true only when the server date is later than the one held, so an equal date
        // emits no settingsChanged.
        changed = entry->identity.setDateModified(date);
        if (entry->identity.getKey().isEmpty())
            entry->identity.setKeyAndSuffix(nextFreeKey(CombinedSuffix), CombinedSuffix);
        entry->onServer = 1;
        key = entry->identity.getKey();
        ++storedViewsChanges;
    }
    // Emitted outside the lock, since a receiver may call back into the manager, which takes the
    // same mutex.
    if (changed)
        emit settingsChanged(key);
}

void TevSettingsManagerThread::confirmUpload(const QString& key, const QString& id)
{
    bool changed = false;
    {
        QMutexLocker locker(&mutex);
        TevSettingsManagerObject* entry = findByKey(key);
        if (!entry)
            return;
        entry->uploadState = 0;
        // A repeated confirmation with the same id changes nothing and emits nothing.
        changed = entry->identity.setServerId(id);
    }
    if (changed)
        emit settingsChanged(key);
}

TevSettingsManager::TevSettingsManager(QObject* parent)
    : QObject(parent)
    , worker(new TevSettingsManagerThread(dataViewFolder()))
    , thread(new WorkerThread)
{
    // The thread's stop request only clears commsRunning; the loop then ends after one more write
    // flush.
    thread->setStopRequest([worker = worker] { worker->setCommsRunning(false); });
    worker->moveToThread(thread);
    // runComms starts once the thread has started, and runs in that thread because the worker was
    // moved there.
    connect(thread, &QThread::started, worker, &TevSettingsManagerThread::runComms);
    connect(worker, &TevSettingsManagerThread::dataAvailableChanged, this, &TevSettingsManager::setDataAvailable);
    connect(worker, &TevSettingsManagerThread::currentActionChanged, this,
            &TevSettingsManager::currentActionChanged);
    connect(worker, &TevSettingsManagerThread::settingsChanged, this, &TevSettingsManager::settingsChanged);
    thread->start(QThread::InheritPriority);
}

TevSettingsManager::~TevSettingsManager()
{
    // The stop comes before quit, because runComms does not return to the event loop until its own
    // loop has ended.
    worker->setCommsRunning(false);
    thread->quit();
    WorkerThread::awaitEnd({thread});
    delete thread;
    // The worker is deleted after the thread has ended, so no pass is running as it goes.
    delete worker;
    qDebug() << "successfully deleted TevSettingsManagerThread";
}

QString TevSettingsManager::folder() const
{
    return worker->folder;
}

void TevSettingsManager::setRequestTimeout(int milliseconds)
{
    WorkLock locker(&worker->mutex, worker);
    worker->requestTimeoutMs = milliseconds;
}

void TevSettingsManager::setWriteRetryInterval(int milliseconds)
{
    WorkLock locker(&worker->mutex, worker);
    worker->writeRetryMs = milliseconds;
}

void TevSettingsManager::setDataAvailable(bool)
{
    // The argument is ignored and the worker's flag is read instead, so a queued signal arriving
    // after a newer change still gives the current value.
    const bool available = worker->dataAvailable;
    if (available == dataAvailable)
        return;
    dataAvailable = available;
    emit dataAvailableChanged(available);
}

void TevSettingsManager::setApi(ViewsApiRequest* api)
{
    WorkLock locker(&worker->mutex, worker);
    // Connections to a previous API are removed in both directions before the new one is taken. A
    // null API leaves the worker with none.
    if (worker->api) {
        disconnect(worker->api, nullptr, worker, nullptr);
        disconnect(worker, nullptr, worker->api, nullptr);
    }
    worker->api = api;
    if (!api)
        return;
    // readyRead is a direct connection, so replies run in the API's thread and take the worker's
    // mutex there. getViews, getView and updateView are queued to the API.
    connect(api, &ViewsApiRequest::readyRead, worker, &TevSettingsManagerThread::handle_readyRead,
            Qt::DirectConnection);
    connect(worker, &TevSettingsManagerThread::getViews, api, &ViewsApiRequest::getViews, Qt::QueuedConnection);
    connect(worker, &TevSettingsManagerThread::getView, api, &ViewsApiRequest::getView, Qt::QueuedConnection);
    connect(worker, &TevSettingsManagerThread::updateView, api, &ViewsApiRequest::updateView, Qt::QueuedConnection);
    connect(worker, &TevSettingsManagerThread::removeView, api, &ViewsApiRequest::removeView);
}

void TevSettingsManager::setLoggingIn()
{
    WorkLock locker(&worker->mutex, worker);
    // This holds back availability, since computeDataAvailable stays false while the state is 2.
    worker->commsState = 2;
    ++worker->storedViewsChanges;
    if (worker->dataAvailable)
        worker->setDataAvailable(false);
    worker->setCurrentAction(FetchingInstruments);
}

void TevSettingsManager::setLoggedIn(int adminLevel, QString userId)
{
    WorkLock locker(&worker->mutex, worker);
    worker->adminLevel = adminLevel;
    worker->userId = userId;
    worker->commsState = 3;
    ++worker->storedViewsChanges;
    // With a list request already open, a second one is not wanted.
    if (worker->viewsRequested)
        return;
    worker->viewsWanted = true;
    if (worker->dataAvailable)
        worker->setDataAvailable(false);
}

void TevSettingsManager::setOffline()
{
    WorkLock locker(&worker->mutex, worker);
    if (worker->commsState != 0)
        ++worker->storedViewsChanges;
    worker->commsState = 0;
    if (worker->dataAvailable)
        worker->setDataAvailable(false);
    // When offline, availability is reported at once, without waiting for the server.
    worker->setDataAvailable(true);
}

quint64 TevSettingsManager::storedViewsChanges() const
{
    return worker->storedViewsChanges;
}

void TevSettingsManager::mergeBothWays(TevSettingsIdentity& first, TevSettingsIdentity& second)
{
    // After both passes the two agree. The server id and name come from second when it has them
    // and otherwise from first, the date is the later one, and the suffix is always second's. For
    // example, first at 12:00 with id 5 and second at 11:00 with no id leave both at 12:00 with id
    // 5.
    first.syncFrom(second);
    second.syncFrom(first);
}

bool TevSettingsManager::hasSettings(const TevSettingsIdentity& identity)
{
    QMutexLocker locker(&worker->mutex);
    const TevSettingsManagerObject* entry = worker->findByKey(identity.getKey());
    return entry && !entry->blob.isEmpty();
}

bool TevSettingsManager::getSettings(TevSettingsIdentity& identity, QByteArray* blob)
{
    blob->clear();
    QMutexLocker locker(&worker->mutex);
    TevSettingsManagerObject* entry = worker->findByKey(identity.getKey());
    // An entry whose file is not read yet has nothing to give: the caller
    // asks again later instead of taking defaults.
    if (!entry || entry->blob.isEmpty())
        return false;
    blob->append(entry->blob);
    mergeBothWays(identity, entry->identity);
    return true;
}

bool TevSettingsManager::putSettings(TevSettingsIdentity& identity, const QByteArray& blob)
{
    WorkLock locker(&worker->mutex, worker);
    TevSettingsManagerObject* entry = worker->findByKey(identity.getKey());
    if (!entry) {
        // A new key gets an entry built from the caller's identity and blob. It is not marked as
        // on the server, so no upload is asked for.
        entry = new TevSettingsManagerObject(identity.getKey(), identity.getSuffix());
        entry->identity = identity;
        entry->takeBlob(blob);
        worker->entries.append(entry);
        return true;
    }
    // Views on the server are read-only for accounts that may not change them.
    if (entry->onServer && worker->adminLevel != 3)
        return true;
    entry->takeBlob(blob);
    // The blob is taken before the merge, and the entry ends with the caller's suffix and the
    // later of the two dates.
    mergeBothWays(entry->identity, identity);
    if (entry->identity.hasServerId())
        entry->onServer = 1;
    // An upload is queued only for a view already on the server, and only when no upload is
    // already wanted or in flight.
    if (entry->onServer && entry->uploadState == 0)
        entry->uploadState = 1;
    return true;
}

void TevSettingsManager::syncIdentity(TevSettingsIdentity& identity)
{
    QMutexLocker locker(&worker->mutex);
    if (TevSettingsManagerObject* entry = worker->findByKey(identity.getKey()))
        mergeBothWays(identity, entry->identity);
}

bool TevSettingsManager::removeSettings(const TevSettingsIdentity& identity)
{
    WorkLock locker(&worker->mutex, worker);
    TevSettingsManagerObject* entry = worker->findByKey(identity.getKey());
    // Only views on the server are removed, and only by queuing a delete request; the local entry
    // and its file stay.
    if (!entry || !entry->onServer)
        return false;
    entry->deleteState = 1;
    return true;
}

void TevSettingsManager::renameSettings(QString oldKey, QString newKey, QString newSuffix)
{
    WorkLock locker(&worker->mutex, worker);
    TevSettingsManagerObject* entry = worker->findByKey(oldKey);
    if (!entry)
        return;
    entry->identity.setKeyAndSuffix(newKey, newSuffix);
    // The file under the old name may be written already: without a write
    // under the new one, the settings would not be found at the next start.
    // An entry still to be read keeps its blob in no file but the old one.
    if (!entry->readPending) {
        entry->writePending = true;
        entry->writeRetryAt = 0;
    }
}

void TevSettingsManager::setOnline(QString key, bool online)
{
    WorkLock locker(&worker->mutex, worker);
    if (TevSettingsManagerObject* entry = worker->findByKey(key))
        entry->onServer = online ? 1 : 0;
}

bool TevSettingsManager::isOnline(QString key)
{
    QMutexLocker locker(&worker->mutex);
    const TevSettingsManagerObject* entry = worker->findByKey(key);
    return entry && entry->onServer == 1;
}

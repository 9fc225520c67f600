/*
 * Builds a combined data view whose channels each come from a separate source data set. Saved
 * channel references, from a legacy XML file or from stored view settings, are sent out as search
 * requests. The answers fill the channel list, and once none are pending the header and channel
 * keys are rebuilt. channelList and references are shared with import workers and are guarded by
 * channelMutex. An import runs a tCombinedImport on its own thread, with one extra thread for each
 * distinct source.
 */
#include "tevcombined.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/TevSettings/tevviewblob.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Helper/workerthread.h"
#include "tevsql.h"

#include <QDebug>
#include <QDomElement>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

namespace {

// Stands in for the source name in a key when a channel has no source.
const QString NotFound = QStringLiteral("NOTFOUND");
const QString DegreeSign = QStringLiteral("\u00B0");

QString withDegreeToken(QString name)
{
    // Example: the column name "T °C" is stored with the degree sign swapped for
    // viewblob::DegreeToken; channelRefFromVariant swaps it back when reading.
    return name.replace(DegreeSign, viewblob::DegreeToken);
}

} // namespace

TevCombinedObj::TevCombinedObj(TevData* source, const QString& channelName)
    : sourceData(source)
    , channel(channelName)
{
    if (!source)
        return;
    QMutexLocker locker(source->dataMutex());
    // The lookup holds the source's data mutex while reading the channel names. If the name is not
    // among them, indexOf gives -1.
    column = source->channelNames().indexOf(channelName);
}

TevCombinedObj::TevCombinedObj(const QString& missingSourceName, const QString& channelName)
    : channel(channelName)
    , missingName(missingSourceName)
{
}

QString TevCombinedObj::getKey() const
{
    // A key is "sourcename:channel", for example "probe1:Temp", and it uses NOTFOUND as the source
    // name when the source is missing.
    return QStringLiteral("%1:%2").arg(sourceData ? sourceData->name() : NotFound, channel);
}

QString TevCombinedObj::getSourceName() const
{
    return sourceData ? sourceData->name() : missingName;
}

bool TevCombinedObj::operator==(const TevCombinedObj& other) const
{
    // Equality compares the source pointer and the channel name only; the column and the missing
    // name play no part.
    return sourceData == other.sourceData && channel == other.channel;
}

QVariant channelRefToVariant(const TevCombinedChannelRef& reference)
{
    // The short map keys fn, dl, cn and id must match those read back in channelRefFromVariant.
    QVariantMap map;
    map.insert(QStringLiteral("fn"), reference.fileName);
    map.insert(QStringLiteral("dl"), reference.dataLocation);
    map.insert(QStringLiteral("cn"), withDegreeToken(reference.columnName));
    map.insert(QStringLiteral("id"), reference.identifier);
    return map;
}

QVariant channelRefsToVariant(const QList<TevCombinedChannelRef>& references)
{
    QVariantList list;
    for (const TevCombinedChannelRef& reference : references)
        list.append(channelRefToVariant(reference));
    return list;
}

TevCombinedChannelRef channelRefFromVariant(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    TevCombinedChannelRef reference;
    reference.fileName = map.value(QStringLiteral("fn")).toString();
    // A missing dl key reads as 0, which is LocalRepository.
    reference.dataLocation = map.value(QStringLiteral("dl")).toInt();
    reference.columnName = viewblob::replaceDegreeToken(map.value(QStringLiteral("cn")).toString());
    reference.identifier = map.value(QStringLiteral("id")).toString();
    return reference;
}

void channelRefsFromVariant(const QVariant& variant, QList<TevCombinedChannelRef>& references)
{
    const QVariantList list = variant.toList();
    for (const QVariant& element : list)
        references.append(channelRefFromVariant(element));
}

TevCombined::TevCombined(const QString& legacyName, const QString& key, QObject* parent)
    : TevData(parent)
    , legacyFileName(legacyName)
{
    this->key = key;
    dataLocation = DV::CombinedView;
    metadata = new TevDataMeta(this, legacyName);
}

TevCombined::TevCombined(const QList<TevCombinedObj>& channels, const QString& title, const QString& key,
                         const QString& comment, QObject* parent)
    : TevData(parent)
    , channelList(channels)
{
    this->key = key;
    dataLocation = DV::CombinedView;
    metadata = new TevDataMeta(this);
    metadata->instrumentName = title;
    metadata->comment = comment;
    rebuildChannels();
}

TevCombined::~TevCombined()
{
    // The thread lists of each import are gathered before stopWorkers runs, and only the list
    // containers are deleted afterwards.
    QList<QList<QThread*>*> lists;
    for (QObject* worker : qAsConst(workers)) {
        if (auto* import = qobject_cast<tCombinedImport*>(worker)) {
            import->stop();
            lists.append(import->sourceThreads());
        }
    }
    stopWorkers();
    qDeleteAll(lists);
}

void TevCombined::stopImport()
{
    for (QObject* worker : qAsConst(workers)) {
        if (auto* import = qobject_cast<tCombinedImport*>(worker))
            import->stopAndWait();
    }
}

void TevCombined::rebuildChannels()
{
    // The data mutex is always taken before channelMutex here; other code that takes both must use
    // the same order.
    QMutexLocker locker(&mutex);
    QMutexLocker channelLocker(&channelMutex);
    QList<const TevData*> seen;
    channels.clear();
    for (const TevCombinedObj& channel : qAsConst(channelList)) {
        // seen holds each distinct source once; its size later sets how many source threads an
        // import makes.
        if (channel.source() && !seen.contains(channel.source()))
            seen.append(channel.source());
        channels.append(channel.getKey());
    }
    sourceCount = seen.size();
    headerList.clear();
    TevDataHeader* header = addHeader();
    header->firstRow = 0;
    // lastRow is -1 when no rows are stored yet.
    header->lastRow = rowStore.size() - 1;
    header->valueColumnCount = channels.size();
    header->hasDescriptions = true;
    header->columnsSet = true;
    // A merged row holds each channel's value at the channel's own
    // position; the channel's column in its source stays in its record.
    for (int channel = 0; channel < channels.size(); ++channel)
        header->columnMap.insert(channel, channel);
    header->finishColumns();
}

bool TevCombined::isDataAvailable() const
{
    QMutexLocker locker(&channelMutex);
    for (const TevCombinedObj& channel : channelList) {
        TevData* source = channel.source();
        if (!source)
            return false;
        // A SQL source counts as available only if it has a live connection or cached data.
        if (const auto* cloud = qobject_cast<const TevSql*>(source)) {
            if (!cloud->connection() && !cloud->hasCache())
                return false;
        }
    }
    return true;
}

QString TevCombined::getMissingSources() const
{
    QMutexLocker locker(&channelMutex);
    QStringList names;
    for (const TevCombinedObj& channel : channelList) {
        if (!channel.source() && !names.contains(channel.missingSourceName()))
            names.append(channel.missingSourceName());
    }
    return names.join(QLatin1Char(','));
}

bool TevCombined::hasMissingSources() const
{
    QMutexLocker locker(&channelMutex);
    // Fewer channels than saved references means some searches have not been answered yet.
    if (channelList.size() < references.size())
        return true;
    for (const TevCombinedObj& channel : channelList) {
        if (!channel.source())
            return true;
    }
    return false;
}

bool TevCombined::usesSource(const TevData* source) const
{
    QMutexLocker locker(&channelMutex);
    for (const TevCombinedObj& channel : channelList) {
        if (channel.source() == source)
            return true;
    }
    return false;
}

QList<TevCombinedObj> TevCombined::combinedChannels() const
{
    QMutexLocker locker(&channelMutex);
    return channelList;
}

QList<TevCombinedChannelRef> TevCombined::channelReferences() const
{
    QMutexLocker locker(&channelMutex);
    return references;
}

int TevCombined::getValueIndex(int row, int channel)
{
    // The channel index is mapped through the last header's column map, which rebuildChannels
    // makes the identity.
    if (channel >= channels.size() || row >= rowStore.size() || headerList.isEmpty())
        return -1;
    return TevData::getValueIndex(row, headerList.constLast()->columnFor(channel));
}

void TevCombined::handle_matchedDevice(TevCombinedObj combined, int idx)
{
    // A negative index means the search found nothing, and the channel list is left as it is.
    if (idx < 0)
        return;
    bool rebuild = false;
    {
        QMutexLocker locker(&channelMutex);
        --pendingSearches;
        // Answers can arrive in any order, so the list is padded with empty channels up to idx and
        // each answer lands on its own position.
        while (channelList.size() <= idx)
            channelList.append(TevCombinedObj(QString(), QString()));
        channelList[idx] = combined;
        // The rebuild waits until the last pending search is answered, so headers are not rebuilt
        // once per channel.
        rebuild = pendingSearches < 1;
    }
    if (rebuild)
        rebuildChannels();
    QMutexLocker locker(&metaMutex);
    metadata->changed = true;
}

void TevCombined::rebuildChannelReferences()
{
    QMutexLocker locker(&channelMutex);
    QList<TevCombinedChannelRef> rebuilt;
    for (int i = 0; i < channelList.size(); ++i) {
        const TevCombinedObj& channel = channelList.at(i);
        TevData* source = channel.source();
        if (!source) {
            // A channel whose source is gone keeps what was saved of it.
            if (i < references.size())
                rebuilt.append(references.at(i));
            continue;
        }
        TevCombinedChannelRef reference;
        reference.fileName = source->getFilename();
        reference.dataLocation = int(source->location());
        reference.columnName = channel.channelName();
        reference.identifier = source->getDisplayName();
        rebuilt.append(reference);
    }
    references = rebuilt;
}

QVariant TevCombined::storedSources() const
{
    QMutexLocker locker(&channelMutex);
    return channelRefsToVariant(references);
}

void TevCombined::addStoredSources(const QVariant& sources)
{
    {
        QMutexLocker locker(&channelMutex);
        // The stored references are appended to any already held. Entries with no column name are
        // then removed, walking backwards so the indices still to be visited do not shift.
        channelRefsFromVariant(sources, references);
        for (int i = references.size() - 1; i >= 0; --i) {
            if (references.at(i).columnName.isEmpty())
                references.removeAt(i);
        }
    }
    askForSources();
}

void TevCombined::askForSources()
{
    // The references are copied under the lock by channelReferences, so the signals below are
    // emitted without holding channelMutex.
    const QList<TevCombinedChannelRef> saved = channelReferences();
    for (int i = 0; i < saved.size(); ++i) {
        const TevCombinedChannelRef& reference = saved.at(i);
        // Each request carries its position i, which is where handle_matchedDevice puts a found
        // channel.
        emit searchDevices(reference.fileName, reference.identifier, DV::DataLocation(reference.dataLocation),
                           reference.columnName, i, this);
    }
}

void TevCombined::SetupCombinedXml()
{
    // baseName stops at the first dot. Example: a legacy name of "runs/a.b.cmb" gives "a.xml" in
    // the "Combined Data" folder.
    const QString name = dataSubFolder(QStringLiteral("Combined Data")) + QFileInfo(legacyFileName).baseName()
        + QStringLiteral(".xml");
    qDebug() << name;
    legacyFile.setFileName(name);
}

bool TevCombined::ReadCombinedXml()
{
    SetupCombinedXml();
    legacyDocument.clear();
    if (!legacyFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Failed to open file for reading:" << legacyFile.fileName();
        return false;
    }
    QString error;
    int line = 0;
    int column = 0;
    if (!legacyDocument.setContent(&legacyFile, &error, &line, &column)) {
        qDebug() << "Failed to parse the file into a DOM tree:" << legacyFile.fileName() << error << line << column;
        legacyFile.close();
        return false;
    }
    legacyFile.close();
    // Only elements are channels: a comment or text between them takes no
    // channel's place.
    QList<TevCombinedChannelRef> read;
    // Each child element of the root becomes one reference, in document order.
    for (QDomElement element = legacyDocument.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        TevCombinedChannelRef reference;
        reference.fileName = element.attribute(QStringLiteral("filename"));
        bool isNumber = false;
        reference.dataLocation = element.attribute(QStringLiteral("datalocation")).toInt(&isNumber, 10);
        // A datalocation attribute that is absent or not a number falls back to LocalRepository.
        if (!isNumber)
            reference.dataLocation = DV::LocalRepository;
        reference.columnName = viewblob::replaceDegreeToken(element.attribute(QStringLiteral("colname")));
        reference.identifier = element.attribute(QStringLiteral("identifier"));
        read.append(reference);
    }
    {
        QMutexLocker locker(&channelMutex);
        // One answer is expected for each reference, and the channels are rebuilt when the last
        // answer arrives.
        pendingSearches = read.size();
        references = read;
    }
    qDebug() << "mImportCounter" << read.size();
    askForSources();
    return true;
}

bool TevCombined::startMetaImport(QString*, QThread*)
{
    // Only the view settings are loaded here; no worker starts, and the function returns false.
    if (settings)
        settings->load();
    return false;
}

bool TevCombined::startImport(QString* message, QDateTime from, QDateTime to, QThread* thread)
{
    if (thread)
        thread->setParent(this);
    else
        thread = new WorkerThread(this);
    int count = 0;
    {
        QMutexLocker locker(&channelMutex);
        count = sourceCount;
    }
    auto* sourceThreads = new QList<QThread*>;
    // One thread is made for each distinct source counted by the last rebuildChannels, all of them
    // children of this view.
    for (int i = 0; i < count; ++i)
        sourceThreads->append(new WorkerThread(this));
    auto* worker = new tCombinedImport(this, from, to, thread, sourceThreads);
    trackWorker(worker);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &tCombinedImport::doImport);
    // The main thread deletes itself once it finishes.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Queued connections deliver the worker's signals on this object's thread, not on the worker's
    // thread.
    connect(worker, &tCombinedImport::finished, this, &TevCombined::handle_importFinished, Qt::QueuedConnection);
    connect(worker, QOverload<int, int>::of(&tCombinedImport::progress), this,
            QOverload<int, int>::of(&TevData::progress), Qt::QueuedConnection);
    connect(worker, QOverload<QString, int, int, int>::of(&tCombinedImport::stage), this,
            QOverload<QString, int, int, int>::of(&TevData::stage), Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    if (message)
        *message = QStringLiteral("Thread started");
    return true;
}

void TevCombined::handle_importFinished(tCombinedImport* mImport)
{
    // Both lists are read from the worker before it is handed to endWorker.
    QList<QThread*>* sourceThreads = mImport->sourceThreads();
    const QList<QPointer<QThread>> unused = mImport->unusedThreads();
    endWorker(mImport, mImport->thread());
    // Each source deleted the thread it ran on; those no source took are
    // still this view's.
    for (QThread* thread : unused) {
        // A thread is deleted only if it is still this view's child and is not running.
        if (thread && thread->parent() == this && !thread->isRunning())
            delete thread;
    }
    // Only the container is deleted here, not the threads it lists.
    delete sourceThreads;
    if (settings) {
        // The settings are marked as needing a write, so save writes them after the import.
        settings->markWriteRequired();
        settings->save();
    }
    emit importFinished();
}

void TevCombined::deleteStoredFiles()
{
    if (!legacyFileName.isEmpty()) {
        SetupCombinedXml();
        if (legacyFile.exists())
            legacyFile.remove();
    }
    // The view file is named from the key's base name, so a key of "x.cview" gives "x.cview" in
    // the DataView folder.
    const QString view = GetSafePathFromFolderAndName(dataSubFolder(QStringLiteral("DataView")),
                                                      QFileInfo(key).baseName() + QStringLiteral(".cview"));
    // An empty path from GetSafePathFromFolderAndName means no file is removed.
    if (!view.isEmpty() && QFile::exists(view))
        QFile::remove(view);
    if (settings)
        settings->remove();
}

#ifndef TEV_DATAVIEW_TEVDATA_TEVCOMBINED_H
#define TEV_DATAVIEW_TEVDATA_TEVCOMBINED_H

#include "tevdata.h"
#include "twaitingworker.h"

#include <QDomDocument>
#include <QFile>
#include <QPointer>
#include <QVariant>

class tCombinedImport;

// One channel of a combined view: a channel of a source data set, or the
// name of a source that was not found.
class TevCombinedObj
{
public:
    TevCombinedObj() = default;
    // The column index is the channel's position among the source's channels.
    TevCombinedObj(TevData* source, const QString& channelName);
    TevCombinedObj(const QString& missingSourceName, const QString& channelName);

    // "source:channel"; "NOTFOUND:channel" without a source.
    QString getKey() const;
    QString getSourceName() const;
    bool operator==(const TevCombinedObj& other) const;

    TevData* source() const { return sourceData; }
    QString channelName() const { return channel; }
    int columnIndex() const { return column; }
    QString missingSourceName() const { return missingName; }

private:
    QPointer<TevData> sourceData;
    QString channel;
    int column = -1;
    QString missingName;
};

Q_DECLARE_METATYPE(TevCombinedObj)

// A saved channel of a combined view: its source's file key, location and
// display name, and the channel's name.
class TevCombinedChannelRef
{
public:
    QString fileName;
    int dataLocation = 0;
    QString columnName;
    QString identifier;
};

// The stored form of the references: maps with "fn", "dl", "cn" and "id".
QVariant channelRefToVariant(const TevCombinedChannelRef& reference);
QVariant channelRefsToVariant(const QList<TevCombinedChannelRef>& references);
TevCombinedChannelRef channelRefFromVariant(const QVariant& variant);
void channelRefsFromVariant(const QVariant& variant, QList<TevCombinedChannelRef>& references);

// A combined view: chosen channels of other data sets, with rows made by
// merging the sources' rows by time. Each import first imports every
// source, then merges them; rows of other sources less than a minute from
// a row join it, while the rows of one source, those of equal times too,
// each stay a row of their own. Its definition lives in its view settings
// (".cview") as channel references, or in an older XML file; the start-up
// import finds the sources of saved channels (searchDevices).
class TevCombined : public TevData
{
    Q_OBJECT
public:
    // Rows of a later source this close to a row join it.
    static constexpr qint64 MergeToleranceMSecs = 60000;

    TevCombined(const QString& legacyName, const QString& key, QObject* parent = nullptr);
    TevCombined(const QList<TevCombinedObj>& channels, const QString& title, const QString& key,
                const QString& comment, QObject* parent = nullptr);
    ~TevCombined() override;

    QStringList getChannelDateRanges() override { return QStringList(); }
    QString getDisplayName() override { return key; }
    bool startImport(QString* message, QDateTime from, QDateTime to, QThread* thread) override;
    bool startMetaImport(QString* message, QThread* thread) override;
    QString getLocationText() override { return getInstrumentName(); }
    int getValueIndex(int row, int channel) override;
    QString getKey() override { return key; }
    void deleteStoredFiles() override;

    void rebuildChannels();
    // False when a source is missing, or is a cloud data set with neither a
    // connection nor a cache.
    bool isDataAvailable() const;
    // The names of the missing sources, ","-joined.
    QString getMissingSources() const;
    // Also while saved channels wait for their sources to be found: the
    // references are then written as they were read, not rebuilt from
    // fewer channels.
    bool hasMissingSources() const;
    bool usesSource(const TevData* source) const;
    QList<TevCombinedObj> combinedChannels() const;
    QList<TevCombinedChannelRef> channelReferences() const;
    QString legacyName() const { return legacyFileName; }

    // The references as the view settings store them: made from the
    // channels, written, and read back (which asks for their sources).
    void rebuildChannelReferences();
    QVariant storedSources() const;
    void addStoredSources(const QVariant& sources);

    // The view's older XML file; reading it asks for the sources of its
    // channels. False when it cannot be read.
    void SetupCombinedXml();
    bool ReadCombinedXml();

    // Ends a running import at the next row and waits for it; for the
    // removal of a source the import reads.
    void stopImport();

signals:
    void searchDevices(QString filename, QString missingId, DV::DataLocation dl, QString colName, int idx,
                       TevCombined* ref);

public slots:
    void handle_matchedDevice(TevCombinedObj combined, int idx);
    void handle_importFinished(tCombinedImport* mImport);

private:
    void askForSources();

    mutable QMutex channelMutex;
    QList<TevCombinedObj> channelList;
    QList<TevCombinedChannelRef> references;
    QList<QPointer<TevData>> mergedSources;
    QString legacyFileName;
    int sourceCount = 0;
    int pendingSearches = 0;
    QDomDocument legacyDocument;
    QFile legacyFile;

    friend class tCombinedImport;
};

// Imports a combined view on a worker thread: every source's own import on
// a thread prepared for it, one after another, then the merge of their rows
// under the view's mutex.
class tCombinedImport : public tWaitingWorker
{
    Q_OBJECT
public:
    tCombinedImport(TevCombined* view, QDateTime from, QDateTime to, QThread* thread, QList<QThread*>* sourceThreads);

    QThread* thread() const { return workerThread; }
    QList<QThread*>* sourceThreads() const { return threads; }
    // The prepared threads: those a source took are deleted by it or no
    // longer the view's.
    QList<QPointer<QThread>> unusedThreads() const { return prepared; }

signals:
    void finished(tCombinedImport* mImport);

public slots:
    void doImport();

private:
    void importSources(const QList<TevCombinedObj>& channels);
    bool mergeWanted(const QList<TevCombinedObj>& channels) const;
    void merge(const QList<TevCombinedObj>& channels);

    QThread* workerThread = nullptr;
    QList<QThread*>* threads = nullptr;
    TevCombined* view = nullptr;
    QDateTime from;
    QDateTime to;
    QList<QPointer<QThread>> prepared;
};

#endif

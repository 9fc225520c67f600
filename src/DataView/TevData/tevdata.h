#ifndef TEV_DATAVIEW_TEVDATA_TEVDATA_H
#define TEV_DATAVIEW_TEVDATA_TEVDATA_H

#include "dvtypes.h"
#include "markeddatarule.h"
#include "tevdataheader.h"
#include "tevdatameta.h"
#include "tevdatarow.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>

class QThread;
class cTevPlotData;
class cTevTableModel;
class tFilter;
class tCsvExport;
class TevSingleViewSettings;

// Ends a worker that has reported the end of its work: takes its and its
// thread's connections away, waits for the thread to finish (as
// WorkerThread::awaitEnd bounds it) and deletes both.
void endWorkerAndThread(QObject* worker, QThread* thread);

// One data set of the data viewer: the rows of one instrument CSV file, cloud
// table or combined view, with their channels, header sections, metadata,
// marked-data rules, the filtered rows and columns that the table and plots
// show, and the plot series of the plotted channels.
//
// The data set lives on the GUI thread; import and filter workers run on
// threads of their own and hold its mutex for their whole run. Reads from the
// GUI thread either wait for the mutex (titles, date ranges, starting a
// filter) or only try it (table cells), so a running worker never stalls the
// table. Members marked "under the mutex" are read and changed only while it
// is held.
class TevData : public QObject
{
    Q_OBJECT
public:
    explicit TevData(QObject* parent = nullptr);
    ~TevData() override;

    virtual QDateTime getLastDate();
    virtual QDateTime getFirstDate();
    virtual QStringList getChannelDateRanges();
    virtual QString getDisplayName() = 0;
    virtual bool startImport(QString* message, QDateTime from, QDateTime to, QThread* thread) = 0;
    virtual bool startMetaImport(QString* message, QThread* thread) = 0;
    virtual QString getLocationText() = 0;
    // Position of the channel's value in the row's values; -1 when the row
    // has none. Under the mutex; the row index must be valid.
    virtual int getValueIndex(int row, int channel);
    virtual QString getKey() = 0;
    virtual void deleteStoredFiles();

    QString getSerialNumber() const { return serialNumber; }
    QString getFilename() const { return key; }
    QString getInstrumentName() const;
    QString getComment() const;
    QString getSerialAndName() const;
    QString getTitle();
    // One table cell: column 0 the row's date-time, then the table columns.
    // Invalid when the cell does not exist or a worker holds the data set.
    QVariant getTableValue(int row, int column);
    // The same cell for a caller that holds the mutex.
    QVariant tableCell(int row, int column);
    // The table's size, or -1 while a worker holds the data set.
    int tryTableRowCount();
    int tryTableColumnCount();
    cTevPlotData* findPlotData(const QString& channelName);

    bool filterByDate(QDateTime from, QDateTime to);
    bool filterByColumn(QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers);
    bool filterByColumnAndDate(QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers,
                               QDateTime from, QDateTime to);

    // Writes the filtered table, or every row, as a CSV file on a worker
    // thread; exportFinished tells how it ended. False when nothing was
    // started: no filtered rows, no rows, a path not ending in ".csv", or an
    // export already running. exportProblem() then says why, as it does
    // after an export that failed.
    bool exportCsv(QString path, bool headerLines, bool allRows, QChar decimalPoint, QChar separator);
    // Stops the running export; it ends as failed, leaving no file behind
    // (a file it was to replace stays as it was).
    void cancelExport();
    QString exportProblem() const;

    void clearData();

    // The mutex that guards the rows, sections, channels, filtered lists and
    // plot series.
    QMutex* dataMutex() { return &mutex; }
    // Under the mutex.
    const QStringList& channelNames() const { return channels; }
    int rowCount() const { return rowStore.size(); }
    TevDataRow row(int index) { return TevDataRow(&rowStore, index); }
    const TevRowStore& rows() const { return rowStore; }
    TevRowStore& rows() { return rowStore; }
    const QList<TevDataHeader*>& headers() const { return headerList; }
    const QVector<int>& filteredRows() const { return filtered; }
    const QList<int>& tableColumns() const { return tableColumnList; }
    const QList<int>& plotColumns() const { return plotColumnList; }
    const QList<cTevPlotData*>& plotSeries() const { return plotList; }
    // Appends a row to the rows (under the mutex); returns its index.
    int appendRow(TevDataHeader* header, const QDateTime& dateTime, const QStringList& values);
    int appendRow(TevDataHeader* header, const TevDataRow& row);
    // Adds a header section (under the mutex), owned by the data set.
    TevDataHeader* addHeader();

    bool isDataLoaded() const { return dataLoaded; }
    bool isMetaLoaded() const { return metaLoaded; }
    // Adds a plot series, owned by the data set (under the mutex).
    void addPlotSeries(cTevPlotData* series);
    bool isDisplayed() const { return displayed; }
    void setDisplayed(bool on) { displayed = on; }
    bool hideWrappedData() const { return hideWrapped; }
    void setHideWrappedData(bool on) { hideWrapped = on; }
    // The threads the plot series are built on (0: every core) and the rows
    // of the blocks they decode at a time (0: the usual); the series come
    // out the same on any number of threads and any blocks.
    int seriesThreads() const { return seriesThreadCount; }
    int seriesBlockRows() const { return seriesBlockRowCount; }
    void setSeriesThreads(int threads, int blockRows = 0)
    {
        seriesThreadCount = threads;
        seriesBlockRowCount = blockRows;
    }
    TevDataMeta* meta() const { return metadata; }
    // Guards the metadata record; held only briefly.
    QMutex* metadataMutex() const { return &metaMutex; }
    MarkedDataRules& rules() { return ruleList; }
    void setRules(const MarkedDataRules& rules);
    TevSingleViewSettings* viewSettings() const { return settings; }
    void setViewSettings(TevSingleViewSettings* viewSettings) { settings = viewSettings; }
    cTevTableModel* tableModel() const { return model; }
    DV::DataLocation location() const { return dataLocation; }
    QString name() const { return dataName; }
    QDateTime importDateTime() const { return importTime; }
    qint64 sizeAtLastImport() const { return lastImportSize; }
    // Bytes held by the rows, for the memory figures.
    qint64 rowMemoryBytes();
    // Why the last read of the data set stopped before the end of its
    // source, for the user; empty when it read everything.
    QString importProblem() const;
    // What the user should know of rows the last read kept in a form of
    // their own (rows at a clock time the clock skipped); empty when none.
    QString importNotice() const;

signals:
    void filterFinished();
    void progress(int portion, int id);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum, int id);
    void stage(QString stageName, int minimum, int maximum);
    void importFinished();
    void exportFinished(bool ok);

public slots:
    void handle_filterFinished(tFilter* mFilter);
    void handle_exportFinished(tCsvExport* mExport);
    void handle_columnAndDateFilterFinished(tFilter* mFilter);

protected:
    // Asks the workers still running to stop, waits for them (as
    // WorkerThread::awaitEnd bounds it), then deletes them and their
    // threads; a source's destructor calls it before its own members go.
    void stopWorkers();
    void trackWorker(QObject* worker) { workers.insert(worker); }
    void untrackWorker(QObject* worker) { workers.remove(worker); }
    // Deletes every header section, also those no longer listed.
    void deleteHeaders();
    // Deletes the sections no longer listed that no row refers to (under
    // the mutex).
    void deleteUnusedHeaders();
    // Marks the view settings for writing when the metadata changed.
    void writeSettingsIfChanged();
    void startDateFilter(const QDateTime& from, const QDateTime& to);
    void startFilter(tFilter* filter, void (tFilter::*work)(), void (TevData::*handBack)(tFilter*));
    // Called by clearData(), under the mutex: a source forgets what it knew
    // of its last read.
    virtual void resetImportState() {}
    void finishWorker(tFilter* filter);
    // Ends a worker that has reported its end: waits for its thread to
    // finish, then deletes both.
    void endWorker(QObject* worker, QThread* thread);
    // After an import: changed metadata is written into the view settings.
    void saveSettingsIfChanged();
    void clearRowsLocked();
    void setImportProblem(const QString& text);
    void setImportNotice(const QString& text);

    QList<TevDataHeader*> headerList;
    // Every section ever made, also those taken off the list by a new read
    // from the start while rows still referred to them.
    QList<TevDataHeader*> allHeaders;
    QStringList channels;
    TevRowStore rowStore;
    QList<cTevPlotData*> plotList;
    std::atomic<int> seriesThreadCount{0};
    std::atomic<int> seriesBlockRowCount{0};
    bool displayed = false;
    QList<int> tableColumnList;
    QVector<int> filtered;
    QList<int> plotColumnList;
    QMutex mutex;
    std::atomic<bool> dataLoaded{false};
    std::atomic<bool> metaLoaded{false};
    // Guards the metadata record and the names; held only briefly, so the
    // GUI thread reads a title while a worker runs.
    mutable QMutex metaMutex;
    // Under metaMutex.
    QString problemText;
    QString noticeText;
    // Guards the list of plot series (not their points) for the same reason.
    mutable QMutex seriesMutex;
    // The first and last row times and the row count as of the last change
    // of the rows, for the GUI thread.
    std::atomic<qint64> firstRowMSecs{TevRowStore::InvalidTime};
    std::atomic<qint64> lastRowMSecs{TevRowStore::InvalidTime};
    std::atomic<int> publishedRowCount{0};
    // Called under the mutex whenever rows were added or removed.
    void publishRowSummary();
    cTevTableModel* model = nullptr;
    TevDataMeta* metadata = nullptr;
    MarkedDataRules ruleList;
    bool hideWrapped = false;
    TevSingleViewSettings* settings = nullptr;
    QString dataName;
    QString serialNumber;
    QString thirdText;
    QDateTime importTime;
    DV::DataLocation dataLocation = DV::LocalRepository;
    std::atomic<qint64> lastImportSize{0};
    QString key;
    std::atomic<bool> exporting{false};
    tCsvExport* runningExport = nullptr;
    QString exportProblemText;
    QSet<QObject*> workers;

    friend class tFilter;
    friend class tCsvImport;
    friend class tCsvExport;
};

#endif

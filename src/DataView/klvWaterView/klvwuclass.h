#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVWUCLASS_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVWUCLASS_H

#include "klvdata/klvwurecords.h"
#include "klvdata/klvwusettings.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>

class KlvWuGroup;
class KlvWuProcess;
class KlvWuTable;
class KlvWuTzpOverlay;
class TevData;
class TevImport;
class TevSettingsManager;

// The model and driver of the water-use view. Finds the sap flow meter data
// sets (heat-pulse channels) and psychrometer data sets (water potential)
// among the data viewer's data sets, keeps one table per sap flow meter and
// one overlay per psychrometer, the user's display entries (single
// instruments and named groups) with one group per entry, and runs the
// refresh: import and filter every needed data set over the analysis period,
// compute each instrument's table and then each group's display tables, all
// of a stage at once on worker threads. Its display settings, entries and
// species are kept as a blob of the settings store per cloud user. Lives on
// the GUI thread; owns no widget.
class KlvWuClass : public QObject, public KlvWuViewSettingsHolder
{
    Q_OBJECT
public:
    KlvWuClass(TevImport* import, TevSettingsManager* manager, QObject* parent = nullptr);
    ~KlvWuClass() override;

    void updateAndLoadSettings();
    void reloadSettings();
    void useLiveAccount();
    void clearAccount();
    void setCachedAccount(QString userName, QString userId);
    void setDateRange(QDateTime from, QDateTime to);
    void setDateRangeAndRefresh(QDateTime from, QDateTime to);
    void importCsvFiles(QStringList paths);
    // The repository's files, when no view has listed them yet.
    void importRepositoryIfAbsent();
    void startRefresh();
    void applyConfigurationChange(bool reimport);
    void clearGroups();
    void syncGroups();
    KlvWuConfigEntry* addInstrumentEntry(QString id, int sourceCode);
    KlvWuConfigEntry* addGroupEntry(QString name, QStringList ids, QVector<int> sourceCodes);
    KlvWuConfigEntry* findOrAddConfigEntry(QString text, int sourceCode);
    KlvWuGroup* findOrCreateGroup(QString name, KlvWuTable* table);
    KlvWuTable* findTable(QString id) const;
    KlvWuTzpOverlay* findOverlay(QString serial) const;
    double areaFactor() const;
    double numberOfAreaUnits() const;
    int areaUnitCount() const { return areaUnits.size(); }
    QString areaUnitSingular(int i) const;
    QString areaUnitPlural(int i) const;
    QString selectedAreaUnitSingular() const;
    QString selectedAreaUnitPlural() const;
    double speciesValue(QString key) const;
    QString newSpeciesKey() const;
    QString periodText() const;

    // KlvWuViewSettingsHolder: what the settings blob is written from and
    // read into.
    KlvWuViewSettings currentViewSettings() const override;
    void takeViewSettings(const KlvWuViewSettings& content) override;

    void setOverlayImportNeeded() { overlayImportNeeded = true; }
    bool isOverlayImportNeeded() const { return overlayImportNeeded; }
    bool isRefreshing() const { return refreshing; }
    bool isProcessing() const { return processing; }
    const KlvWuDisplaySettings& getDisplaySettings() const { return displaySettings; }
    KlvWuDisplaySettings& getDisplaySettings() { return displaySettings; }
    const QList<KlvWuConfigEntry*>& getConfigEntries() const { return configEntries; }
    QList<KlvWuSpecies>& getSpecies() { return species; }
    const QList<KlvWuSpecies>& getSpecies() const { return species; }
    const QList<KlvWuGroup*>& getGroups() const { return groups; }
    const QList<KlvWuTable*>& getTables() const { return tables; }
    const QList<KlvWuTable*>& getImportList() const { return importList; }
    const QList<KlvWuTzpOverlay*>& getOverlays() const { return overlays; }
    const QStringList& getPendingCsvFiles() const { return pendingCsvFiles; }
    c_tevKlvWuSettings* getSettings() const { return settings; }
    QDateTime getFromDate() const { return fromDate; }
    QDateTime getToDate() const { return toDate; }
    int getTotalSteps() const { return totalSteps; }
    int getProgress() const { return progress; }
    // The settings key of the view for a cloud user id ("-1" for none).
    static QString settingsKeyFor(const QString& userId);

signals:
    void updateStart(int size);
    void refreshComplete();
    void refreshProgress(int progress);
    void stageChanged(QString stageName);
    void settingsChanged();

public slots:
    void scanAvailableSensors();
    void importKlvDataComplete();
    void importGenericInstrumentComplete();
    void filterDataComplete();
    void processingThreadComplete(KlvWuProcess* process);
    void processDisplayTablesComplete(KlvWuProcess* process);
    void importProgressChanged(int value);
    void importProgressStage(QString stageName, int minimum, int maximum, int id);
    void importProgressStage(QString stageName, int minimum, int maximum);

private:
    enum class ImportStage { None, Tables, Overlays };

    void deleteScanResults();
    // The store reads its files on its own thread: settings asked for before
    // their file was read are loaded once the store has them.
    void loadSettingsNowAvailable(bool available);
    bool takesDataSet(TevData* data, int* sourceCode) const;
    void scanDataSet(TevData* data);
    void addOverlayFor(TevData* data);
    void addTableFor(TevData* data, int sourceCode, int innerIndex, int outerIndex);
    // Builds a group per entry. A single instrument's entry whose table is
    // missing is dropped once the data sets are known, and kept (without a
    // group) while they are not.
    void buildGroupsFromEntries();
    bool dataSetsKnown() const;
    void takeMatchingTable(const QString& id, KlvWuGroup* group);
    // Counts one step; false when a receiver of the progress ended the
    // refresh (a rescan), so the caller goes no further.
    bool countStep();
    bool announceStage(const QString& stageName);
    template <typename Emit> bool stillCurrentAfter(Emit emitSignal);
    // Whether the finished import is the one the stage waits for; it is
    // then no longer waited for.
    bool takeAwaitedImport(ImportStage stage);
    void importNextTable();
    void importOverlays();
    void importNextOverlay();
    void filterAll();
    bool startFilter(TevData* data, const QStringList& plotNames, const QStringList& names,
                     const QList<int>& axes);
    void startProcessing();
    void startDisplayTables();
    void shareQuarterHourTimes();
    void finishRefresh();
    KlvWuProcess* startWorker(KlvWuProcess* process, void (KlvWuClass::*done)(KlvWuProcess*));
    void endWorker(KlvWuProcess* process);
    // Ends a running refresh at once: waits for its workers, forgets what it
    // waited for, so that late signals of it change nothing.
    void abortRefresh();
    void deleteConfigEntries();

    QList<KlvWuConfigEntry*> configEntries;
    KlvWuDisplaySettings displaySettings;
    QList<KlvWuSpecies> species;
    bool overlayImportNeeded = false;
    QList<KlvWuGroup*> groups;
    QList<KlvWuTable*> importList;
    QList<KlvWuTable*> tables;
    QList<KlvWuTzpOverlay*> overlays;
    QStringList pendingCsvFiles;
    QStringList areaUnits;
    int filtersRunning = 0;
    int processesRunning = 0;
    int displayProcessesRunning = 0;
    int importIndex = 0;
    int lastImportProgress = 0;
    int stageMaximum = 0;
    int stageMinimum = 0;
    int totalSteps = 0;
    int progress = 0;
    TevImport* import = nullptr;
    // The import object has read the data sets it lists at least once.
    bool dataSetsRead = false;
    QDateTime fromDate;
    QDateTime toDate;
    c_tevKlvWuSettings* settings = nullptr;
    // The settings were asked for before the store held them, and this view
    // has not saved its own since: they are loaded once the store has them.
    bool settingsAwaited = false;
    QString cachedUserId;
    TevSettingsManager* settingsManager = nullptr;
    bool refreshing = false;
    bool processing = false;

    // A refresh asked for while one runs; it starts when that one ends, so
    // that what is shown matches the period and parameters last asked for.
    bool refreshAgain = false;
    // Counts refreshes that were ended early: a worker of an earlier count
    // is no longer waited for.
    int workerGeneration = 0;
    QSet<KlvWuProcess*> runningProcesses;
    // The data set whose import the chain waits for, and those whose filter
    // it waits for; signals of other imports and filters of the same data
    // sets (the data viewer's own) move nothing on.
    ImportStage awaiting = ImportStage::None;
    TevData* awaitedImport = nullptr;
    QSet<TevData*> awaitedFilters;
};

#endif

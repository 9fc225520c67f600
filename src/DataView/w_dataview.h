#ifndef TEV_DATAVIEW_W_DATAVIEW_H
#define TEV_DATAVIEW_W_DATAVIEW_H

#include "DataView/dvdisplaystates.h"

#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QStringListModel>

#include <memory>

class QAction;
class QFrame;
class QKeyEvent;
class QListView;
class QMenu;
class QPushButton;
struct ChannelSearch;
class TevCombined;
class TevCombinedObj;
class TevData;
class TevImport;
class TevSettingsManager;
class cTevInstrumentListModel;
class w_DataPlot;
class w_DataViewContainer;
class w_PlotChannelSearch;
class w_PlotChannelSelect;
class w_TableChannelSelect;
class w_TableView;
namespace Ui {
class w_DataView;
}

// The data viewer's central widget: the lists of data sets (or the header
// dates of the shown one) on the left, the shown data set's table and plots
// in the middle, and the channel panel on the right, with a wait page over
// all of it while data sets load.
class w_DataView : public QFrame
{
    Q_OBJECT
public:
    w_DataView(TevImport* importer, TevSettingsManager* settingsManager, int widgetType, QWidget* parent);
    ~w_DataView() override;

    void setDataSet(TevData* dataSet, bool reset);
    TevData* currentDataSet() const { return currentData; }
    void reloadAllDataSets();
    void reloadCurrentDataSet();
    void refillDataSetLists();
    void resetCloudData();
    QPair<QString, QString> getCurrentFileAndName() const;
    bool saveCopyOfFile(QString sourcePath, QString name);
    void exportCsvFile(bool withMetadata);
    // The export with the format question of the Alt key asked or not.
    void exportCsvFileAs(bool withMetadata, bool askFormat);
    void exportCopy();
    QDateTime getEffectiveFromDate() const;
    QDateTime getEffectiveToDate() const;
    void updatePeriodLabel();
    bool isBusy() const { return busy; }
    // The arrangement of the table and the plots in the data area.
    DV::DataDisplayFrameState displayFrameState() const;
    bool isFiltering() const { return filtering; }
    w_DataPlot* plotView() const { return plot; }
    w_PlotChannelSearch* channelSearchBar() const { return channelSearch; }
    w_TableView* tableView() const { return table; }
    cTevInstrumentListModel* instrumentListModel() const { return instrumentModel; }
    cTevInstrumentListModel* viewsListModel() const { return viewsModel; }
    const QList<w_PlotChannelSelect*>& plotRows() const { return plotSelectors; }
    const QList<w_TableChannelSelect*>& tableRows() const { return tableSelectors; }
    // The menu the right button opens on a row; tests choose from it
    // without opening it.
    QMenu* buildContextMenu(TevData* data, bool viewsTab);
    void runContextAction(TevData* data, const QString& action);
    void editCombinedView(const QModelIndex& index);
    // Escape, Return and the Alt period keys; true when the key was one of
    // them and acted on.
    bool actOnKey(QKeyEvent* e);
    // A new combined view, stored, listed selected and shown.
    TevCombined* createCombinedView(const QList<TevCombinedObj>& channels, const QString& title,
                                    const QString& comment, bool saveOnline);
    void duplicateCombinedView(const QModelIndex& index);

signals:
    void setCustomDateRange(QDateTime from, QDateTime to);
    void importingFile(bool importing);
    void dataLocationSet(DV::DataLocation dl_t);
    void writeLog(QString text, int level);
    void overlayToggled(bool toggled);
    void canEditPlotChanged(bool canEditPlot);
    void refreshSql();

public slots:
    void handle_Initialse();
    void handle_Refresh();
    void handle_sqlLoginComplete(QList<TevData*>* listAdded);
    void setDisplayData();
    void setDisplayNoDataAvailable();
    void setDisplaySelectInstrument(bool show);
    void setDisplaySelectHeaders(bool show);
    void setDisplayNoPlots();
    void setDisplayPlotState();
    void setDisplayPlotState(bool showPlot);
    void setDisplayPlotState(bool showPlot, bool maximisePlot);
    void setDisplayChannels(bool show);
    void setDisplayChannels();
    void on_btn_TogglePlotSize_clicked();
    void keyPress(QKeyEvent* e);
    void handle_DateFiltered(QDateTime fromDate, QDateTime toDate, int range, QDateTime fromDateOverlay,
                             QDateTime toDateOverlay);
    void setOverlayToggled(bool toggled);
    void handle_SetConnectedDevice(QString connFile);
    void handle_reImportConnectedDevice(bool newFile);
    void handle_ManuallyImportCsvCollection(QStringList fileList);
    void handle_combineInstruments();
    void exportImages();
    void updateRhsList();

private slots:
    void handle_deviceSelectionChanged(QModelIndex index);
    void handle_deviceSelectionChanged(QItemSelection selection);
    void on_btn_FilterOnline_toggled(bool checked);
    void on_btn_FilterLocal_toggled(bool checked);
    void on_btn_FilterManual_toggled(bool checked);
    void on_btn_FilterOnlineView_toggled(bool checked);
    void on_btn_FilterLocalView_toggled(bool checked);
    void on_btn_FilterNoDataView_toggled(bool checked);
    void handle_importFinished();
    void handle_initialMetaImportFinished();
    void on_btn_RefreshInstrumentData_clicked();
    void handle_headerSelectionChanged(QItemSelection selection);
    void on_pbtn_HideHeaders_clicked();
    void on_pbtn_ShowHeaders_clicked();
    void on_btn_Channel_Cancel_clicked();
    void on_btn_Channel_Ok_clicked();
    void handle_progress(int portion, int id);
    void handle_progress(int portion);
    void handle_stage(QString stageName, int minimum, int maximum, int id);
    void handle_stage(QString stageName, int minimum, int maximum);
    void handle_settingsAction(QString action);
    void on_btn_EnablePicker_toggled(bool checked);
    void on_btn_EnableAnnotation_toggled(bool checked);
    void on_btn_EnableMarkTime_toggled(bool checked);
    void setCanEditPlot(bool canEditPlot);
    void handle_ChannelCheckboxChanged(bool checked);
    void handle_ChannelChannelChaned(int channel);
    void handle_maxAxisChanged(int axis);
    void handle_filterFinished();
    void on_btn_RefreshPlot_clicked();
    void on_btn_HideWrappedData_toggled(bool checked);
    void handle_settingsAvailable(bool available);
    void handle_settingsChanged(QString key);
    void reverseDateRange();
    void forwardDateRange();
    void setDateRangeCurrent();
    void handle_ChannelSearchTextChanged(QString text);
    void on_btn_CancelExport_clicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Construction
    void connectImporterAndStore();
    void firstDisplaySetUp();
    void secondDisplaySetUp();
    void restoreFilterButtons();
    // Lists
    void toggleFilter(QPushButton* button, cTevInstrumentListModel* model, int code, const QColor& colour,
                      const char* key, bool checked);
    void showContextMenu(TevData* data, bool viewsTab);
    void markInstrumentRow(const QModelIndex& index);
    void markOpenedFile(TevData* data);
    void deleteDataSet(TevData* data, cTevInstrumentListModel* model);
    void importToRepository(TevData* data);
    void removeManualFile(TevData* data);
    void closeIfShown(TevData* data);
    void clearCache(TevData* data);
    void clearAllCaches();
    void loadRepositoryDataSets(QList<TevData*>* list);
    void loadCloudDataSets(QList<TevData*>* list);
    void loadCombinedViews(QList<TevData*>* list);
    void attachViewSettings(TevData* data);
    void dropShownDataSet();
    // Showing
    void connectDataSet(TevData* data, bool on);
    void updateCanEditPlot(TevData* data);
    void fillHeaderDates(TevData* data);
    void takeOverViewSettings(TevData* data);
    void rebuildChannelSelectors();
    void clearChannelSelectors();
    void compactPlotNumbers();
    bool collectChannelSelection();
    bool applyChannelSelection();
    bool showFilteredData(bool plotOnly);
    void explainNoData();
    void writePlotNumbersToSettings();
    bool setDateRange(const QDateTime& newFrom, const QDateTime& newTo, const QDateTime& newOverlayFrom,
                      const QDateTime& newOverlayTo);
    void refilterShownDataSet();
    void stepDateRange(int direction);
    // Channel search
    void createChannelSearch();
    void applyChannelTemplate(const QString& path);
    void saveChannelTemplate(const QString& path);
    void showMatchingChannelRows(const ChannelSearch& search);
    // Display
    void setBusy(bool busy);
    // Ends the wait now, or once the settings store is back when it is away.
    void endBusyWhenSettingsAvailable();
    void applyPlotArrangement(bool showPlot);
    void hideChannelPanel();
    bool handleAltKey(int key);
    QString askCsvExportPath(const QString& name);
    void reportCsvExport(bool ok, const QString& name, const QString& path, const QString& problem);
    // Combined views
    TevCombined* combinedViewAt(const QModelIndex& index) const;
    void appendCombinedView(TevCombined* view);
    void showNewCombinedView(TevCombined* view);
    void removeCombinedView(TevCombined* view);

    Ui::w_DataView* ui;
    w_DataViewContainer* container = nullptr;
    w_TableView* table = nullptr;
    w_PlotChannelSearch* channelSearch = nullptr;
    QList<w_PlotChannelSelect*> plotSelectors;
    QList<w_TableChannelSelect*> tableSelectors;
    QList<QFrame*> tableSeparators;
    QList<QFrame*> plotSeparators;
    QStringListModel headerDatesModel;
    cTevInstrumentListModel* instrumentModel = nullptr;
    cTevInstrumentListModel* viewsModel = nullptr;
    TevData* currentData = nullptr;
    int widgetType = 0;
    bool dataSetShown = false;
    // Why the shown data set's last read stopped early, told once its data
    // is shown.
    QString importProblemToShow;
    // What the shown data set's last read has to tell (rows kept in a form
    // of their own), told once its data is shown; the notices told so far,
    // by data set.
    QString importNoticeToShow;
    QHash<QString, QString> importNoticesShown;
    // The data set being exported, and whether the user stopped the export.
    QPointer<TevData> exportingData;
    bool exportCancelled = false;
    bool initialised = false;
    bool plotMaximised = true;
    w_DataPlot* plot = nullptr;
    TevSettingsManager* settingsManager = nullptr;
    bool overlay = false;
    QString lastSaveLocation;
    QDateTime from;
    QDateTime to;
    QDateTime overlayFrom;
    QDateTime overlayTo;
    int periodCode = 2;
    QStringList plotChannelNames;
    QList<int> plotNumbers;
    QStringList tableChannelNames;
    QString lastExportDirectory;
    TevImport* importer = nullptr;
    bool settingsAvailable = false;
    // The settings store's count of stored-view changes that the lists were
    // last loaded at, and whether the view waits for the store.
    quint64 listsLoadedAtChange = 0;
    bool waitingForSettings = false;
    bool filtering = false;
    bool busy = false;
    bool canEditPlot = true;
    QAction* editAction = nullptr;
    QString pendingSelectionKey;
    // Set when another data set is shown: its first display hides the
    // lists.
    bool listsGiveWay = false;
    // What the no-data page says when the period chosen holds no rows.
    QString noDataText;
    bool forwardedKey = false;
    struct PendingDateChange {
        QDateTime from;
        QDateTime to;
        int range;
        QDateTime overlayFrom;
        QDateTime overlayTo;
    };
    std::unique_ptr<PendingDateChange> pendingDateChange;
};

#endif

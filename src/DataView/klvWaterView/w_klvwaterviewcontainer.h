#ifndef TEV_DATAVIEW_KLVWATERVIEW_W_KLVWATERVIEWCONTAINER_H
#define TEV_DATAVIEW_KLVWATERVIEW_W_KLVWATERVIEWCONTAINER_H

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

class KlvWuClass;
class QTabWidget;
class TevImport;
class TevSettingsManager;
class w_DataViewContainer;
class w_klvWuConfigurationContainer;
namespace Ui {
class w_klvWaterViewContainer;
}

// The water-use view of the data viewer: a status page with progress while
// the controller imports and computes, one tab of plots per configured
// group once it is done, and the configuration page on request. It passes
// the viewer's account, period and opened CSV files to the controller and
// keeps the view options (hourly pane, period pane, points, velocity or
// flow, splitter positions) alike in every tab.
class w_klvWaterViewContainer : public QWidget
{
    Q_OBJECT
public:
    w_klvWaterViewContainer(TevImport* import, TevSettingsManager* manager, w_DataViewContainer* parent);
    ~w_klvWaterViewContainer() override;

    void applyLoginState();
    void setCachedAccount(QString userName, QString userId);
    void setDateRange(QDateTime from, QDateTime to, int range);
    void logout();

    KlvWuClass* getController() const { return controller; }
    QTabWidget* getTabs() const { return tabs; }
    w_klvWuConfigurationContainer* getConfigContainer() const { return configContainer; }
    bool isConfigPage() const { return configPage; }
    int currentPage() const;
    QString statusText() const;

signals:
    void refreshAll();
    void vSplitterMove(QList<int> sizes);
    void hSplitterMove(QList<int> sizes);
    void showHourly(bool show);
    void showTable(bool show);
    void showPoints(bool show);
    void VsFlowToggle(bool checked);
    void wuConfigurationChanged();
    void configurationPageChanged(bool configOn);
    void busyStateChanged(bool busy);

public slots:
    void handleRefreshStarted();
    void handleUpdateStart(int size);
    void handleRefresh();
    void progressChanged(int value);
    void hSplitterMoved(QList<int> sizes);
    void vSplitterMoved(QList<int> sizes);
    void handle_ManuallyImportCsvCollection(QStringList filenames);
    void handle_DateFiltered(QDateTime fromDate, QDateTime toDate, int range);
    void updateSqlInstruments();
    void setConfigurationPage(bool configOn);
    void handleConfigurationCancelled();
    void setProgressBusy(bool busy, bool visible);
    void currentTabChanged(int index);
    void stageChanged(QString stageName);
    void setProgressLabel(QString stageName);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStatus(const QString& text);
    void showBusyBar();
    void removeTabs();
    void addTab(class KlvWuGroup* group);
    bool hasGroups() const;
    bool hasTables() const;
    void showMainOrConfiguration();

    Ui::w_klvWaterViewContainer* ui;
    w_DataViewContainer* dataViewContainer = nullptr;
    QTabWidget* tabs = nullptr;
    TevImport* import = nullptr;
    KlvWuClass* controller = nullptr;
    w_klvWuConfigurationContainer* configContainer = nullptr;
    int tabIndex = 0;
    int progressMaximum = 100;
    QList<int> hSplitterSizes;
    QList<int> vSplitterSizes;
    bool pointsShown = false;
    bool configPage = false;
};

#endif

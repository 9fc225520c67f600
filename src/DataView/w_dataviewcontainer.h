#ifndef TEV_DATAVIEW_W_DATAVIEWCONTAINER_H
#define TEV_DATAVIEW_W_DATAVIEWCONTAINER_H

#include "DataView/TevData/dvtypes.h"
#include "DataView/dvdateperiod.h"
#include "DataView/dvwidgettype.h"

#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QJsonArray>
#include <QPointer>
#include <QStringList>

class QAction;
class QKeyEvent;
class QLayout;
class QMimeData;
class QUrl;
class TevImport;
class TevSettingsManager;
class ViewsApiRequest;
class w_DataView;
class w_klvWaterViewContainer;
class w_loginFrame;
class w_tevweblogin;
namespace Ui {
class w_DataViewContainer;
}

// The frame every data view sits in: the tool bar above the data, the
// import object, the settings store, the views client and the login frame,
// and one display widget below the tool bar (the data view or the water-use
// view).
class w_DataViewContainer : public QFrame
{
    Q_OBJECT
public:
    w_DataViewContainer(DV::WidgetType type, QString repositoryPath, QWidget* parent);
    ~w_DataViewContainer() override;

    w_DataView* dataView() const { return view; }
    w_klvWaterViewContainer* waterUseView() const { return waterView; }
    TevImport* importer() const { return import; }
    TevSettingsManager* settingsStore() const { return settingsManager; }
    int widgetType() const { return type; }
    bool isDataAvailable() const { return dataAvailable; }
    // Today for the period ranges; tests fix the day.
    void setTodayFunction(DV::TodayFunction function) { today = std::move(function); }
    int getPeriodFromText(const QString& text) const { return DV::periodFromText(text); }
    void getDatesFromPeriod(int code, QDateTime& fromDate, QDateTime& toDate, QDateTime* fromDateOverlay = nullptr,
                            QDateTime* toDateOverlay = nullptr) const;
    int periodCode() const { return period; }
    // True when every URL is an existing local file with the complete
    // suffix "csv" (any case).
    static bool isCsvDrop(const QMimeData* mime);

signals:
    void dateRangeChanged(QDateTime fromDate, QDateTime toDate, int range, QDateTime fromDateOverlay = QDateTime(),
                          QDateTime toDateOverlay = QDateTime());
    void emitKeyPress(QKeyEvent* e);
    void setCsvFileCollection(QStringList filenames);
    void writeLog(QString text, int level);
    void savePlot();
    void setConnectedDevice(QString file);
    void reImportConnectedDevice(bool newFile);
    void downloadConnectedDevice();
    void manageSd();
    void setStatusBarVisible(bool visible);

public slots:
    void setWait(bool wait);
    void setPlotButton(bool plotShowing, bool plotMaximised);
    void setChannelDisplayButton(bool canShowChannels);
    void setDataAvailable(bool available);
    void setButtonLabels(bool show);
    void keyPress(QKeyEvent* e);
    void handle_Importing(bool importing);
    void handle_ImportingFile(bool importing);
    void handle_typeOfData(DV::DataLocation location);
    void handle_setConnectedDevice(QString file);
    void handle_reImportConnectedDevice(bool newFile);
    void handle_setCustomDateRange(QDateTime minimum, QDateTime maximum);
    void configureDateRange();
    bool isValidDateRange(QDateTime fromDate, QDateTime toDate) const;
    // A step of the shown range: into the data, or nearer to it than the
    // range it leaves.
    bool isStepAllowed(QDateTime fromDate, QDateTime toDate, QDateTime newFrom, QDateTime newTo) const;
    void setDateChangeEnabled(bool enable);
    void handle_loginOkPressed();
    void handle_apiReadyRead(QByteArray data);
    void handle_apiNetworkError();
    void handle_sqlConnectChecked(bool connected, QString error, bool serverNameRefused);
    // The plot button shows or hides the plots; the tool bar has no such
    // button yet.
    void handle_PlotClicked();

private slots:
    void on_sql_btn_Connect_clicked();
    void on_btn_LogOut_clicked();
    void on_conn_btn_Download_clicked();
    void on_conn_btn_ManageSd_clicked();
    void on_gen_btn_Save_Plot_clicked();
    void on_gen_btn_ShowChannels_clicked();
    void on_csv_btn_ShowRepos_clicked();
    void on_csv_btn_Open_clicked();
    void on_btn_RefreshCurrentInstrument_clicked();
    void on_btn_TogglePlotSize_clicked();
    void on_gen_cbox_DatePeriod_currentTextChanged(QString text);
    void on_btn_DateRangeReverse_clicked();
    void on_btn_DateRangeCurrent_clicked();
    void on_btn_DateRangeForward_clicked();
    void on_gen_dt_From_dateTimeChanged(QDateTime dateTime);
    void on_gen_dt_To_dateTimeChanged(QDateTime dateTime);
    void on_gen_btn_CustomDateGo_clicked();
    void handle_exportClean();
    void handle_exportWithMeta();
    void handle_exportCopy();
    void handle_GeneralPlottingClicked();
    void handle_KlvWaterUsageClicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Ctrl (or any modifier) with L, D or C; true when acted on.
    bool actOnToolBarKey(QKeyEvent* e);
    // The tool bar's keys, then the view's; true when acted on.
    bool actOnKey(QKeyEvent* e);
    void addKeyShortcuts();
    void readPreferences();
    bool lastWidgetIsWaterUsage() const;
    void writePreferences();
    void createExportActions();
    void createDisplayModeMenu();
    void applyWidgetType();
    void applyLoginButtons();
    void fitButtonLabels();
    void foldPeriodControls(bool fold);
    static int preferredWidth(QLayout* layout);
    void buildDisplayWidget();
    void buildDataView();
    void buildWaterView();
    void switchDisplayMode(DV::WidgetType chosen);
    void setPeriodComboIndex(int index);
    void showCustomEditors(bool show);
    void stepDateRange(int direction);
    DV::DateRange stepBase(int* code) const;
    DV::DateRange steppedRange(int direction) const;
    bool stepLeadsTowardData(int direction) const;
    void enableDateSteps();
    void emitDateRange();
    void connectCustomEditors(bool on);
    static QStringList csvPaths(const QList<QUrl>& urls);
    void addCloudTables(const QJsonArray& hubs);
    void closeLoginDialog();
    void completeSqlLogin();
    void showLoginError();
    void databaseNotReached(const QString& error, bool serverNameRefused);
    // The cloud or its database cannot be reached: the cached data of the
    // account whose password was typed, when it is verified.
    void offerCachedData(bool serverNameRefused = false);
    void logOut();

    Ui::w_DataViewContainer* ui;
    w_DataView* view = nullptr;
    w_klvWaterViewContainer* waterView = nullptr;
    TevSettingsManager* settingsManager = nullptr;
    TevImport* import = nullptr;
    ViewsApiRequest* api = nullptr;
    bool awaitingReply = false;
    // The hubs of an accepted login while its database is reached.
    QJsonArray accountHubs;
    int type = DV::wt_General;
    QString repository;
    QDir repositoryDir;
    QString previousPeriodText;
    int period = 0;
    QDateTime from;
    QDateTime to;
    QDateTime overlayFrom;
    QDateTime overlayTo;
    QDateTime customMinimum;
    QDateTime customMaximum;
    DV::TodayFunction today = DV::systemToday;
    bool showLabels = true;
    bool plotShowing = true;
    bool channelsCanShow = true;
    QString lastOpenFolder;
    // The custom dates' form when the tool bar has room for it.
    QString unfoldedDateFormat;
    QString lastWidget;
    QAction* generalPlottingAction = nullptr;
    QAction* waterUsageAction = nullptr;
    w_loginFrame* loginFrame = nullptr;
    // The login dialog while it is open.
    QPointer<w_tevweblogin> loginDialog;
    bool dataAvailable = false;
    int dataLocation = 3;
    QAction* exportCleanAction = nullptr;
    QAction* exportWithHeadersAction = nullptr;
    QAction* exportCopyAction = nullptr;
};

#endif

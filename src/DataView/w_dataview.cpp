/*
 * Builds the data view frame. It restores the last folders from the user settings, sets a default
 * date range, connects to the importer and the settings manager, and creates the plot, the table
 * and two list models for instruments and saved combinations. The order of construction matters.
 * secondDisplaySetUp creates the models before handle_Initialse gives them to the list views, and
 * before the constructor filters them by user. The destructor writes both folders back, calls
 * connectDataSet with false for the current data set, and cuts the selection-model connections
 * before deleting the UI.
 */
#include "w_dataview.h"

#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/Widgets/configurelistview.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tablechannelselect.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/editorfolders.h"
#include "Helper/utility.h"
#include "ui_w_dataview.h"

#include <QMenu>
#include <QSettings>

w_DataView::w_DataView(TevImport* importer, TevSettingsManager* settingsManager, int widgetType, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataView)
    , container(qobject_cast<w_DataViewContainer*>(parent))
    , widgetType(widgetType)
    , settingsManager(settingsManager)
    , importer(importer)
{
    ui->setupUi(this);
    settingsAvailable = settingsManager->isDataAvailable();
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    // A folder stored empty (or gone since) would open the dialogs at the
    // file system's root.
    lastSaveLocation = editorFolders::startFolder(settings.value("dataView/lastSaveLocation").toString());
    // The default range covers seven days, from six days ago at 00:00 to today at 23:59:59. The
    // overlay range is the same span one week earlier.
    const QDate today = QDate::currentDate();
    to = QDateTime(today, QTime(23, 59, 59));
    from = QDateTime(today.addDays(-6), QTime(0, 0));
    overlayTo = to.addDays(-7);
    overlayFrom = from.addDays(-7);
    auto* markMenu = new QMenu(QStringLiteral("Toolbutton"), this);
    editAction = markMenu->addAction(QStringLiteral("Edit"));
    ui->btn_EnableMarkTime->setMenu(markMenu);
    connectImporterAndStore();
    createChannelSearch();
    updatePeriodLabel();
    emit writeLog(QStringLiteral("Initialising data view local"), 0);
    firstDisplaySetUp();
    secondDisplaySetUp();
    // Type 1 shows the data area directly, without instrument selection, and with its own no-data
    // message. It is the only type that skips reloading all data sets at start.
    if (widgetType == 1) {
        setDisplayData();
        setDisplaySelectInstrument(false);
        ui->lbl_NoData->setText(QStringLiteral("There is no data to show. Please select valid date range parameters or "
                                               "download the latest data from the instrument."));
    }
    // The no-data text is captured after the type-1 change, so for type 1 it holds that message.
    noDataText = ui->lbl_NoData->text();
    if (settingsAvailable && widgetType != 1)
        reloadAllDataSets();
    // The live connection's user id comes first, and the cached id is used only without a
    // connection. An empty id leaves both lists unfiltered.
    QString user = importer->isSqlConnected() ? importer->getUserId() : importer->getCachedUserId();
    if (!user.isEmpty()) {
        instrumentModel->setFilterText(user);
        viewsModel->setFilterText(user);
    }
    emit writeLog(QStringLiteral("Finished initialising data view local"), 0);
}

w_DataView::~w_DataView()
{
    // Both folders are saved under the same keys they were read from.
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.setValue("dataView/lastExportDirectory", lastExportDirectory);
    settings.setValue("dataView/lastSaveLocation", lastSaveLocation);
    connectDataSet(currentData, false);
    // The selection models' connections to this widget are cut before the UI and its list views
    // are deleted.
    for (QListView* list : {ui->listView_Instruments, ui->listView_SavedCombinations, ui->listView_Meta}) {
        if (list->selectionModel())
            list->selectionModel()->disconnect(this);
    }
    clearChannelSelectors();
    delete ui;
}

void w_DataView::connectImporterAndStore()
{
    connect(importer, &TevImport::finished, this, &w_DataView::handle_initialMetaImportFinished);
    connect(importer, QOverload<int, int>::of(&TevImport::progress), this,
            QOverload<int, int>::of(&w_DataView::handle_progress));
    connect(importer, QOverload<QString, int, int, int>::of(&TevImport::stage), this,
            QOverload<QString, int, int, int>::of(&w_DataView::handle_stage));
    connect(importer, &TevImport::sqlLoginComplete, this, &w_DataView::handle_sqlLoginComplete);
    connect(settingsManager, &TevSettingsManager::dataAvailableChanged, this, &w_DataView::handle_settingsAvailable);
    connect(settingsManager, &TevSettingsManager::currentActionChanged, this, &w_DataView::handle_settingsAction);
    connect(settingsManager, &TevSettingsManager::settingsChanged, this, &w_DataView::handle_settingsChanged);
}

void w_DataView::firstDisplaySetUp()
{
    setBusy(true);
    ui->lbl_Logo->setPixmap(QPixmap(QStringLiteral(":/new/Images/Resources/LOGOWhiteLettering.gif")));
    currentData = nullptr;
    dataSetShown = false;
    ui->frame_ShowHeaders->hide();
    // The channel frame is given its narrow width before it is hidden.
    ui->frame_Channels->resize(150, 0);
    ui->frame_Channels->hide();
    if (container)
        container->setChannelDisplayButton(true);
    plotMaximised = true;
    if (container)
        container->setPlotButton(true, true);
    ui->frame_TableView->hide();
    ui->frame_Plot->show();
    ui->frame_PlotToolbar->hide();
    ui->frame_SecondProgress->hide();
    ui->btn_CancelExport->hide();
    // Shows the first stage text through the same handler that the importer's stage signal uses.
    handle_stage(QStringLiteral("Initialising..."), 0, 0, 0);
    ui->tabWidget_Repository->setCurrentWidget(ui->tab_Instruments);
    ui->tabWidget_Channels->setCurrentWidget(ui->tab_PlotCheck);
    for (QListView* list : {ui->listView_Meta, ui->listView_Instruments, ui->listView_SavedCombinations})
        configureListView(list);
    ui->listView_Instruments->setSpacing(1);
    ui->listView_SavedCombinations->setSpacing(1);
}

void w_DataView::secondDisplaySetUp()
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    lastExportDirectory = editorFolders::startFolder(settings.value("dataView/lastExportDirectory").toString());
    QPixmap grey(16, 16);
    grey.fill(Qt::gray);
    for (QPushButton* button : {ui->btn_FilterOnline, ui->btn_FilterLocal, ui->btn_FilterManual,
                                ui->btn_FilterOnlineView, ui->btn_FilterLocalView, ui->btn_FilterNoDataView})
        button->setIcon(QIcon(grey));
    ui->btn_FilterOnline->setToolTip(QStringLiteral("Toggle visibility of data stored in the cloud."));
    ui->btn_FilterManual->setToolTip(QStringLiteral("Toggle visibility of manually opened data files."));
    ui->btn_FilterLocal->setToolTip(QStringLiteral("Toggle visibility of data stored in your local repository."));
    plot = new w_DataPlot(this);
    connect(plot, &w_DataPlot::channelNamesChanged, this, &w_DataView::updateRhsList);
    connect(plot, &w_DataPlot::dataMarkingChanged, this, &w_DataView::handle_Refresh);
    connect(editAction, &QAction::triggered, plot, &w_DataPlot::handle_timeSelectionClick);
    connect(this, &w_DataView::canEditPlotChanged, plot, &w_DataPlot::setCanEdit);
    ui->frame_Plot->layout()->addWidget(plot);
    if (container)
        container->setDataAvailable(false);
    // Both models take the admin level when they are created, so with no connection they get -1.
    instrumentModel = new cTevInstrumentListModel(importer->getAdminLevel(), this);
    viewsModel = new cTevInstrumentListModel(importer->getAdminLevel(), this);
    // The flag is cleared so handle_Initialse runs its setup now. It sets the flag again, so later
    // calls return at once.
    initialised = false;
    handle_Initialse();
}

void w_DataView::handle_Initialse()
{
    if (initialised)
        return;
    // Signals from this widget are blocked during setup and unblocked when the blocker goes out of
    // scope.
    const QSignalBlocker blocker(this);
    ui->listView_Instruments->hide();
    plotMaximised = true;
    table = new w_TableView(this);
    table->setObjectName(QStringLiteral("tableView_Data"));
    ui->vLay_TableView->addWidget(table);
    ui->splitter_PlotAndTable->setSizes({1, 1});
    const int w = width();
    // The starting widths are 12, 50 and 20 percent of the current width, so 1000 px gives 120,
    // 500 and 200. The 1:5:2 stretch factors then share any later resize.
    ui->splitter_Main->setSizes({int(w * 0.12), int(w * 0.5), int(w * 0.2)});
    ui->splitter_Main->setStretchFactor(0, 1);
    ui->splitter_Main->setStretchFactor(1, 5);
    ui->splitter_Main->setStretchFactor(2, 2);
    dataSetShown = false;
    restoreFilterButtons();
    // Both lists use the same selection handler, connected to pressed, so a click on either one
    // selects a data set.
    ui->listView_Instruments->setModel(instrumentModel);
    connect(ui->listView_Instruments, &QListView::pressed, this,
            QOverload<QModelIndex>::of(&w_DataView::handle_deviceSelectionChanged));
    ui->listView_SavedCombinations->setModel(viewsModel);
    connect(ui->listView_SavedCombinations, &QListView::pressed, this,
            QOverload<QModelIndex>::of(&w_DataView::handle_deviceSelectionChanged));
    initialised = true;
}

void w_DataView::handle_sqlLoginComplete(QList<TevData*>*) {}

void w_DataView::setDisplayNoPlots() {}


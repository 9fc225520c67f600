/*
 * Holds the tool bar above one display, either a data view or a water-use view, chosen by the
 * widget type and rebuilt when the type changes. It owns the importer, the settings manager and
 * the API request object, and it passes the importer and the settings manager to each display it
 * builds. Buttons, menus, shortcuts, file dialogs and drops are passed on to the display, as
 * signals or as direct calls. Preferences are read in the constructor and written in the
 * destructor. fitButtonLabels fits the labels and the period controls to the width on every resize
 * and on each change of button state.
 */
#include "w_dataviewcontainer.h"

#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/viewsapirequest.h"
#include "DataView/Widgets/w_loginframe.h"
#include "DataView/dvdisplaystates.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/klvWaterView/w_klvwaterviewcontainer.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "Helper/editorfolders.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "ui_w_dataviewcontainer.h"

#include <QBoxLayout>
#include <QDebug>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QUrl>

namespace {
// The settings group, and the two names stored under "lastWidget".
const char* const preferencesGroup = "dataViewLocal";
const char* const waterUsageMode = "klvWaterUsageMode";
const char* const generalMode = "generalMode";
// Entries of the period combo that step through the data: neither "All
// time", "Custom" nor "Headers".
const QStringList unsteppedPeriods{QStringLiteral("all time"), QStringLiteral("custom"), QStringLiteral("headers")};
// The period box holds 13 entries, or 15 when the separator and "Headers" are at its end;
// handle_typeOfData adds or removes those two.
const int periodComboFullCount = 15;
const int periodComboWithoutHeaders = 13;
const QString periodSeparator = QStringLiteral("--------------");
// The step buttons unfolded are as wide as each other.
const int unfoldedStepButtonWidth = 76;
const int unfoldedPeriodLetters = 12;
const int foldedPeriodLetters = 8;
const int unfoldedPeriodSpacing = 3;
const int foldedPeriodSpacing = 1;
// Days first, as the instruments write them.
const QString foldedDateFormat = QStringLiteral("d/M/yy HH:mm");

// completeSuffix is everything after the first dot, so "data.csv" matches and "data.backup.csv"
// (suffix "backup.csv") does not.
bool isCsvPath(const QString& path)
{
    return QFileInfo(path).completeSuffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}
} // namespace

w_DataViewContainer::w_DataViewContainer(DV::WidgetType widgetType, QString repositoryPath, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataViewContainer)
{
    ui->setupUi(this);
    // The form's own date format is kept, so unfolding can restore it.
    unfoldedDateFormat = ui->gen_dt_From->displayFormat();
    ui->frame_Toolbar->hide();
    ui->chk_OverlayTime->hide();
    api = new ViewsApiRequest();
    emit writeLog(QStringLiteral("Initialising data view container"), 0);
    repository = repositoryPath;
    repositoryDir = QDir(repositoryPath);
    // Creates the repository folder if it does not exist.
    repositoryDir.mkpath(QStringLiteral("."));
    qDebug() << "repo:" << repositoryPath;
    type = widgetType;
    createExportActions();
    addKeyShortcuts();
    registerDvMetaTypes();
    settingsManager = new TevSettingsManager();
    settingsManager->setApi(api);
    import = new TevImport(QDir(repositoryPath), settingsManager);
    connect(import, &TevImport::importingChanged, this, &w_DataViewContainer::handle_Importing);
    connect(import, &TevImport::sqlConnectChecked, this, &w_DataViewContainer::handle_sqlConnectChecked);
    setAcceptDrops(true);
    emit writeLog(QStringLiteral("Data view container initialised"), 0);
    readPreferences();
    setButtonLabels(showLabels);
    // A connected-device container keeps its type; any other takes the mode remembered from the
    // last session.
    if (type != DV::wt_ConnectedDevice) {
        type = lastWidgetIsWaterUsage() ? DV::wt_KlvWaterUsage : DV::wt_General;
        // The login frame exists only for the non-device types; applyLoginButtons offers login
        // only when it is there.
        loginFrame = new w_loginFrame(this);
        loginFrame->hide();
        connect(loginFrame, &w_loginFrame::okPressed, this, &w_DataViewContainer::handle_loginOkPressed);
        // Queued, so that a request that fails at once is answered after the
        // login dialog has closed.
        connect(api, &ViewsApiRequest::readyRead, this, &w_DataViewContainer::handle_apiReadyRead,
                Qt::QueuedConnection);
        connect(api, &ViewsApiRequest::apiNetworkError, this, &w_DataViewContainer::handle_apiNetworkError,
                Qt::QueuedConnection);
    }
    applyWidgetType();
    buildDisplayWidget();
    createDisplayModeMenu();
}

w_DataViewContainer::~w_DataViewContainer()
{
    // Preferences are written first, while the type and labels still hold their values. The
    // importer goes after the display that uses it. The settings manager goes after the importer
    // that was given it, and the API after the manager that uses it.
    writePreferences();
    delete loginFrame;
    // The data view goes before the data sets it shows.
    delete view;
    delete waterView;
    delete import;
    delete settingsManager;
    delete api;
    delete ui;
}

// ---------------------------------------------------------------------------
// Construction

void w_DataViewContainer::readPreferences()
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(preferencesGroup);
    // Defaults are labels shown and the general mode.
    showLabels = settings.value("showButtonLabels", true).toBool();
    lastOpenFolder = editorFolders::startFolder(settings.value("openDialogLastLocation").toString());
    lastWidget = settings.value("lastWidget", generalMode).toString();
    settings.endGroup();
}

bool w_DataViewContainer::lastWidgetIsWaterUsage() const
{
    return lastWidget == QLatin1String(waterUsageMode);
}

void w_DataViewContainer::writePreferences()
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(preferencesGroup);
    settings.setValue("showButtonLabels", showLabels);
    settings.setValue("openDialogLastLocation", lastOpenFolder);
    // A connected-device container is stored as the general mode.
    settings.setValue("lastWidget", type == DV::wt_KlvWaterUsage ? waterUsageMode : generalMode);
    settings.endGroup();
}

void w_DataViewContainer::createExportActions()
{
    // The three actions are parented to the container and shared by every export menu that
    // handle_typeOfData builds; setDataAvailable enables them.
    exportCleanAction = new QAction(QStringLiteral("Export clean"), this);
    exportCleanAction->setToolTip(
        QStringLiteral("Export the current table (selected data period and columns) as a CSV file."));
    exportWithHeadersAction = new QAction(QStringLiteral("Export with headers"), this);
    exportWithHeadersAction->setToolTip(
        QStringLiteral("Export the entire dataset with headers for use in third party software."));
    exportCopyAction = new QAction(QStringLiteral("Export a copy"), this);
    exportCopyAction->setToolTip(QStringLiteral("Save the raw CSV data file to a location on your computer."));
    connect(exportCleanAction, &QAction::triggered, this, &w_DataViewContainer::handle_exportClean);
    connect(exportWithHeadersAction, &QAction::triggered, this, &w_DataViewContainer::handle_exportWithMeta);
    connect(exportCopyAction, &QAction::triggered, this, &w_DataViewContainer::handle_exportCopy);
}

void w_DataViewContainer::createDisplayModeMenu()
{
    auto* menu = new QMenu(QStringLiteral("Select View"), this);
    // The two entries are checkable but not in a group; switchDisplayMode keeps their checks in
    // line.
    generalPlottingAction = menu->addAction(QStringLiteral("General Plotting"));
    waterUsageAction = menu->addAction(QStringLiteral("KLV Water Usage"));
    generalPlottingAction->setCheckable(true);
    waterUsageAction->setCheckable(true);
    generalPlottingAction->setChecked(type != DV::wt_KlvWaterUsage);
    waterUsageAction->setChecked(type == DV::wt_KlvWaterUsage);
    connect(generalPlottingAction, &QAction::triggered, this, &w_DataViewContainer::handle_GeneralPlottingClicked);
    connect(waterUsageAction, &QAction::triggered, this, &w_DataViewContainer::handle_KlvWaterUsageClicked);
    ui->gen_btn_SelectView->setMenu(menu);
}

void w_DataViewContainer::applyWidgetType()
{
    // Every direct push button of the button frame is hidden first, so each type shows only its
    // own set.
    for (QPushButton* button : ui->frame_Buttons->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        button->hide();
    switch (type) {
    case DV::wt_General:
        for (QWidget* shown : {static_cast<QWidget*>(ui->csv_btn_ShowRepos), static_cast<QWidget*>(ui->gen_btn_CombineInstruments),
                               static_cast<QWidget*>(ui->csv_btn_Open), static_cast<QWidget*>(ui->gen_btn_ShowChannels),
                               static_cast<QWidget*>(ui->gen_btn_Export), static_cast<QWidget*>(ui->gen_btn_Save_Plot),
                               static_cast<QWidget*>(ui->btn_ToggleOverlay)})
            shown->show();
        applyLoginButtons();
        ui->lbl_Title->hide();
        ui->gen_btn_Config2->hide();
        break;
    case DV::wt_ConnectedDevice:
        ui->gen_btn_Export->show();
        for (QWidget* hidden :
             {static_cast<QWidget*>(ui->csv_btn_Open), static_cast<QWidget*>(ui->csv_btn_ShowRepos),
              static_cast<QWidget*>(ui->gen_btn_CombineInstruments), static_cast<QWidget*>(ui->gen_btn_CustomDateGo),
              static_cast<QWidget*>(ui->gen_btn_ShowChannels), static_cast<QWidget*>(ui->gen_cbox_DatePeriod),
              static_cast<QWidget*>(ui->gen_dt_From), static_cast<QWidget*>(ui->gen_dt_To),
              static_cast<QWidget*>(ui->gen_lbl_DataPeriod), static_cast<QWidget*>(ui->gen_btn_SelectView),
              static_cast<QWidget*>(ui->conn_btn_Download), static_cast<QWidget*>(ui->conn_btn_ManageSd),
              static_cast<QWidget*>(ui->sql_btn_Connect), static_cast<QWidget*>(ui->btn_LogOut),
              static_cast<QWidget*>(ui->gen_btn_Config2)})
            hidden->hide();
        ui->lbl_Title->setText(QStringLiteral("No device connected."));
        break;
    // Every other type, including the water-use view.
    default:
        ui->csv_btn_Open->show();
        applyLoginButtons();
        ui->gen_btn_Config2->show();
        ui->lbl_Title->hide();
        ui->gen_btn_Export->hide();
        ui->btn_ToggleOverlay->hide();
        break;
    }
    // These stay hidden for every type; setPlotButton shows the refresh and plot-size buttons
    // again.
    for (QWidget* hidden : {static_cast<QWidget*>(ui->gen_dt_From), static_cast<QWidget*>(ui->gen_dt_To),
                            static_cast<QWidget*>(ui->gen_btn_CustomDateGo),
                            static_cast<QWidget*>(ui->btn_RefreshCurrentInstrument),
                            static_cast<QWidget*>(ui->btn_TogglePlotSize)})
        hidden->hide();
}

// The cloud login serves the general data view and the water-use view.
void w_DataViewContainer::applyLoginButtons()
{
    // The login buttons are offered only to the general and water-use types, and only with a login
    // frame.
    const bool offered = (type == DV::wt_General || type == DV::wt_KlvWaterUsage) && loginFrame;
    const bool connected = import->isSqlConnected();
    ui->sql_btn_Connect->setVisible(offered && !connected);
    ui->btn_LogOut->setVisible(offered && connected);
    fitButtonLabels();
}

void w_DataViewContainer::buildDisplayWidget()
{
    // Removes and deletes everything in the data area, including the old display. The pointers are
    // then nulled, so handlers guarded by view or waterView skip until the new display exists.
    while (QLayoutItem* item = ui->vLay_Data->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    view = nullptr;
    waterView = nullptr;
    if (type == DV::wt_KlvWaterUsage)
        buildWaterView();
    else
        buildDataView();
}

void w_DataViewContainer::buildDataView()
{
    // The new view gets the same importer and settings manager, so a change of mode keeps the data
    // sets already loaded.
    view = new w_DataView(import, settingsManager, type, this);
    if (type == DV::wt_General) {
        // The general view takes opened CSV files and the login refresh; every other type takes
        // the connected-device signals.
        connect(this, &w_DataViewContainer::setCsvFileCollection, view, &w_DataView::handle_ManuallyImportCsvCollection,
                Qt::QueuedConnection);
        connect(view, &w_DataView::refreshSql, this, &w_DataViewContainer::handle_loginOkPressed);
    } else {
        connect(this, &w_DataViewContainer::setConnectedDevice, view, &w_DataView::handle_SetConnectedDevice);
        connect(this, &w_DataViewContainer::reImportConnectedDevice, view, &w_DataView::handle_reImportConnectedDevice);
        connect(view, &w_DataView::importingFile, this, &w_DataViewContainer::handle_ImportingFile);
    }
    connect(this, &w_DataViewContainer::savePlot, view, &w_DataView::exportImages);
    connect(ui->btn_ToggleOverlay, &QPushButton::toggled, view, &w_DataView::setOverlayToggled);
    connect(view, &w_DataView::overlayToggled, ui->btn_ToggleOverlay, &QPushButton::setChecked);
    connect(ui->btn_ToggleOverlay, &QPushButton::toggled, ui->chk_OverlayTime, &QCheckBox::setVisible);
    connect(ui->btn_ToggleOverlay, &QPushButton::toggled, ui->chk_OverlayTime, &QCheckBox::setChecked);
    connect(this, &w_DataViewContainer::emitKeyPress, view, &w_DataView::keyPress);
    // Date changes are queued to the view, so its slot runs from the event loop.
    connect(this, &w_DataViewContainer::dateRangeChanged, view, &w_DataView::handle_DateFiltered, Qt::QueuedConnection);
    // The period box is set with its signals blocked.
    setPeriodComboIndex(1);
    connect(ui->gen_btn_CombineInstruments, &QPushButton::clicked, view, &w_DataView::handle_combineInstruments);
    connect(view, &w_DataView::setCustomDateRange, this, &w_DataViewContainer::handle_setCustomDateRange);
    connect(view, &w_DataView::dataLocationSet, this, &w_DataViewContainer::handle_typeOfData);
    ui->vLay_Data->addWidget(view);
}

void w_DataViewContainer::buildWaterView()
{
    waterView = new w_klvWaterViewContainer(import, settingsManager, this);
    connect(ui->gen_btn_Config2, &QAbstractButton::toggled, waterView,
            &w_klvWaterViewContainer::setConfigurationPage);
    connect(waterView, &w_klvWaterViewContainer::configurationPageChanged, ui->gen_btn_Config2,
            &QAbstractButton::setChecked);
    connect(waterView, &w_klvWaterViewContainer::busyStateChanged, this, &w_DataViewContainer::setWait);
    // The period first, so that the first refresh covers the period shown.
    setPeriodComboIndex(1);
    configureDateRange();
    waterView->setDateRange(from, to, period);
    waterView->applyLoginState();
    waterView->getController()->importRepositoryIfAbsent();
    connect(this, &w_DataViewContainer::setCsvFileCollection, waterView,
            &w_klvWaterViewContainer::handle_ManuallyImportCsvCollection, Qt::QueuedConnection);
    connect(this, &w_DataViewContainer::dateRangeChanged, waterView, &w_klvWaterViewContainer::handle_DateFiltered);
    ui->frame_Buttons->updateGeometry();
    ui->vLay_Data->addWidget(waterView);
}

void w_DataViewContainer::setPeriodComboIndex(int index)
{
    // Signals are blocked, so setting the index starts no period change; the text is kept as the
    // previous period.
    const QSignalBlocker blocker(ui->gen_cbox_DatePeriod);
    ui->gen_cbox_DatePeriod->setCurrentIndex(index);
    previousPeriodText = ui->gen_cbox_DatePeriod->currentText();
}

// ---------------------------------------------------------------------------
// Display modes

void w_DataViewContainer::switchDisplayMode(DV::WidgetType chosen)
{
    // The checks are set before the early return. Triggering a checked action unchecks it, so
    // choosing the mode already shown must check it again.
    generalPlottingAction->setChecked(chosen == DV::wt_General);
    waterUsageAction->setChecked(chosen == DV::wt_KlvWaterUsage);
    if (type == chosen)
        return;
    type = chosen;
    applyWidgetType();
    buildDisplayWidget();
}

void w_DataViewContainer::handle_GeneralPlottingClicked()
{
    switchDisplayMode(DV::wt_General);
}

void w_DataViewContainer::handle_KlvWaterUsageClicked()
{
    switchDisplayMode(DV::wt_KlvWaterUsage);
}

// ---------------------------------------------------------------------------
// Tool-bar state

void w_DataViewContainer::setWait(bool wait)
{
    ui->frame_Toolbar->setVisible(!wait);
}

void w_DataViewContainer::setPlotButton(bool showing, bool plotMaximised)
{
    plotShowing = showing;
    // The refresh and plot-size buttons show only while a maximised plot is showing.
    const bool ownButtons = showing && plotMaximised;
    ui->btn_RefreshCurrentInstrument->setVisible(ownButtons);
    ui->btn_TogglePlotSize->setVisible(ownButtons);
    fitButtonLabels();
}

void w_DataViewContainer::setChannelDisplayButton(bool canShowChannels)
{
    channelsCanShow = canShowChannels;
    fitButtonLabels();
}

void w_DataViewContainer::setDataAvailable(bool available)
{
    exportCleanAction->setEnabled(available);
    exportWithHeadersAction->setEnabled(available);
    // Exporting a copy is always allowed, and the export button stays usable for a local
    // repository set even without data.
    exportCopyAction->setEnabled(true);
    ui->gen_btn_Export->setEnabled(dataLocation == DV::LocalRepository || available);
    ui->gen_btn_Save_Plot->setEnabled(available);
    ui->gen_btn_ShowChannels->setEnabled(available);
    dataAvailable = available;
    enableDateSteps();
}

// With data shown every step is offered; in a period without data only the
// steps that lead nearer to the data, so the user is never stranded there.
void w_DataViewContainer::enableDateSteps()
{
    // "All Time" in the box becomes "all time", which is in the unstepped list, so the overlay and
    // both step buttons are disabled.
    const bool steppable = !unsteppedPeriods.contains(ui->gen_cbox_DatePeriod->currentText().toLower());
    ui->btn_ToggleOverlay->setEnabled(steppable && dataAvailable);
    ui->btn_DateRangeReverse->setEnabled(steppable && (dataAvailable || stepLeadsTowardData(-1)));
    ui->btn_DateRangeForward->setEnabled(steppable && (dataAvailable || stepLeadsTowardData(1)));
}

void w_DataViewContainer::setButtonLabels(bool show)
{
    ui->conn_btn_Download->setText(QStringLiteral("Download"));
    ui->conn_btn_ManageSd->setText(QStringLiteral("Manage SD"));
    // A connected-device container always shows labels; otherwise an empty text leaves the icon
    // alone.
    const bool labelled = show || type == DV::wt_ConnectedDevice;
    const auto text = [labelled](const char* label) { return labelled ? QString::fromLatin1(label) : QString(); };
    ui->csv_btn_Open->setText(text("Open"));
    ui->csv_btn_ShowRepos->setText(text("Data"));
    ui->gen_btn_CombineInstruments->setText(text("New View"));
    ui->gen_btn_CustomDateGo->setText(text("Apply"));
    ui->gen_btn_Export->setText(text("Export"));
    ui->gen_btn_Save_Plot->setText(text("Save Plot"));
    // channelsCanShow chooses between "Select Channels" and "Hide Channels".
    ui->gen_btn_ShowChannels->setText(text(channelsCanShow ? "Select Channels" : "Hide Channels"));
    ui->sql_btn_Connect->setText(text("Login"));
}

// The labels the user asked for (Ctrl+L), as far as the tool bar has room
// for them: the tool bar takes the width it is given (its form ignores its
// own width), and with every label it is wider than a small screen. Where
// even the icons alone do not fit, the period controls fold too.
void w_DataViewContainer::fitButtonLabels()
{
    // Fits in stages, each measured with preferredWidth against the stacked widget's width. It
    // starts with every label and the controls unfolded. If that is too wide, the labels go; if it
    // is still too wide, the period controls fold.
    setButtonLabels(showLabels);
    foldPeriodControls(false);
    const int room = ui->stackedWidget->width();
    if (showLabels && type != DV::wt_ConnectedDevice && preferredWidth(ui->frame_Toolbar->layout()) > room)
        setButtonLabels(false);
    if (preferredWidth(ui->frame_Toolbar->layout()) > room)
        foldPeriodControls(true);
}

// Folded, the step buttons show arrows only (and give way to the custom
// dates, which they cannot step), the display-mode button its icon, the
// period box no caption and fewer letters, and the custom dates a shorter
// form; the tool tips still tell.
void w_DataViewContainer::foldPeriodControls(bool fold)
{
    // The step buttons are hidden only when folding while the custom dates are showing.
    ui->frame_3->setVisible(!fold || ui->gen_dt_From->isHidden());
    const int stepWidth = fold ? 0 : unfoldedStepButtonWidth;
    ui->btn_DateRangeReverse->setText(fold ? QStringLiteral("<") : QStringLiteral("< Previous"));
    ui->btn_DateRangeForward->setText(fold ? QStringLiteral(">") : QStringLiteral("Next >"));
    ui->btn_DateRangeReverse->setMinimumWidth(stepWidth);
    ui->btn_DateRangeForward->setMinimumWidth(stepWidth);
    ui->gen_lbl_DataPeriod->setText(fold ? QString() : QStringLiteral("Data Period:"));
    ui->gen_btn_SelectView->setToolButtonStyle(fold ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The box keeps its first least width as a hint; a set one replaces it.
    ui->gen_cbox_DatePeriod->setMinimumContentsLength(fold ? foldedPeriodLetters : unfoldedPeriodLetters);
    // Folded, the box's least width is taken from its size hint at the shorter contents length;
    // unfolded, the least width of 0 lets the hint rule again.
    ui->gen_cbox_DatePeriod->setMinimumWidth(fold ? ui->gen_cbox_DatePeriod->sizeHint().width() : 0);
    for (QDateTimeEdit* editor : {ui->gen_dt_From, ui->gen_dt_To})
        editor->setDisplayFormat(fold ? foldedDateFormat : unfoldedDateFormat);
    ui->frame_6->layout()->setSpacing(fold ? foldedPeriodSpacing : unfoldedPeriodSpacing);
}

// The width a row of widgets asks for, worked out from the widgets
// themselves: the layouts' own figures are brought up to date only by the
// event loop, after a label has changed.
int w_DataViewContainer::preferredWidth(QLayout* layout)
{
    // Adds the margins, each visible item's width and the spacing between items. A widget with a
    // layout is measured through that layout, and the width is kept within the widget's minimum
    // and maximum. Margins 4 and 4, widgets of 50 and 30 and a spacing of 6 give 8 + 80 + 6 = 94.
    // Spacing counts only for box layouts.
    const QMargins margins = layout->contentsMargins();
    int width = margins.left() + margins.right();
    int items = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QWidget* widget = item->widget();
        // Hidden widgets take no room; items without a widget, such as spacers, count by their
        // size hint.
        if (widget && widget->isHidden())
            continue;
        int itemWidth = item->sizeHint().width();
        if (widget) {
            itemWidth = widget->layout() ? preferredWidth(widget->layout()) : widget->sizeHint().width();
            itemWidth = qBound(widget->minimumWidth(), itemWidth, widget->maximumWidth());
        }
        // A negative hint counts as zero.
        width += qMax(0, itemWidth);
        ++items;
    }
    auto* box = qobject_cast<QBoxLayout*>(layout);
    return width + (box && items > 1 ? box->spacing() * (items - 1) : 0);
}

void w_DataViewContainer::resizeEvent(QResizeEvent* event)
{
    // The frame handles the resize first; the labels are then fitted to the new width.
    QFrame::resizeEvent(event);
    fitButtonLabels();
}

void w_DataViewContainer::handle_Importing(bool importing)
{
    // The display mode cannot be changed while an import runs.
    ui->gen_btn_SelectView->setEnabled(!importing);
}

void w_DataViewContainer::handle_ImportingFile(bool importing)
{
    ui->conn_btn_Download->setEnabled(!importing);
}

void w_DataViewContainer::handle_typeOfData(DV::DataLocation location)
{
    dataLocation = location;
    // The old export menu is taken off the button before it is deleted; a new one is built for the
    // data's location.
    QMenu* old = ui->gen_btn_Export->menu();
    ui->gen_btn_Export->setMenu(nullptr);
    delete old;
    auto* menu = new QMenu(this);
    menu->addAction(exportCleanAction);
    QComboBox* periods = ui->gen_cbox_DatePeriod;
    if (location == DV::LocalRepository || location == DV::LocalManual) {
        menu->addActions({exportWithHeadersAction, exportCopyAction});
        // Local data adds the separator and "Headers" to the box when they are missing.
        if (periods->count() == periodComboWithoutHeaders)
            periods->addItems({periodSeparator, QStringLiteral("Headers")});
    } else if (location == DV::OnlineSql) {
        menu->addAction(exportWithHeadersAction);
        if (periods->count() == periodComboFullCount) {
            // Both calls remove index 13: after the separator goes, "Headers" moves down into
            // index 13.
            periods->removeItem(periodComboWithoutHeaders);
            periods->removeItem(periodComboWithoutHeaders);
        }
    }
    ui->gen_btn_Export->setMenu(menu);
}

void w_DataViewContainer::handle_setConnectedDevice(QString file)
{
    // Shows the controls that applyWidgetType hid for a connected device.
    for (QWidget* shown : {static_cast<QWidget*>(ui->gen_btn_ShowChannels), static_cast<QWidget*>(ui->gen_cbox_DatePeriod),
                           static_cast<QWidget*>(ui->gen_lbl_DataPeriod), static_cast<QWidget*>(ui->conn_btn_Download),
                           static_cast<QWidget*>(ui->conn_btn_ManageSd)})
        shown->show();
    ui->lbl_Title->hide();
    emit setConnectedDevice(file);
}

void w_DataViewContainer::handle_reImportConnectedDevice(bool newFile)
{
    // Enables the buttons again that a download disabled.
    ui->conn_btn_ManageSd->setEnabled(true);
    ui->conn_btn_Download->setEnabled(true);
    emit reImportConnectedDevice(newFile);
}


// ---------------------------------------------------------------------------
// Buttons

void w_DataViewContainer::on_conn_btn_Download_clicked()
{
    // Both stay disabled until handle_reImportConnectedDevice.
    ui->conn_btn_ManageSd->setEnabled(false);
    ui->conn_btn_Download->setEnabled(false);
    emit downloadConnectedDevice();
}

void w_DataViewContainer::on_conn_btn_ManageSd_clicked()
{
    emit manageSd();
}

void w_DataViewContainer::on_gen_btn_Save_Plot_clicked()
{
    emit savePlot();
}

void w_DataViewContainer::on_gen_btn_ShowChannels_clicked()
{
    if (view)
        view->setDisplayChannels();
}

void w_DataViewContainer::on_csv_btn_ShowRepos_clicked()
{
    if (view)
        view->setDisplaySelectInstrument(true);
}

void w_DataViewContainer::on_btn_RefreshCurrentInstrument_clicked()
{
    if (view)
        view->reloadCurrentDataSet();
}

void w_DataViewContainer::on_btn_TogglePlotSize_clicked()
{
    if (view)
        view->on_btn_TogglePlotSize_clicked();
}

void w_DataViewContainer::handle_PlotClicked()
{
    if (view)
        view->setDisplayPlotState();
}

void w_DataViewContainer::handle_exportClean()
{
    if (view)
        view->exportCsvFile(false);
}

void w_DataViewContainer::handle_exportWithMeta()
{
    if (view)
        view->exportCsvFile(true);
}

void w_DataViewContainer::handle_exportCopy()
{
    if (view)
        view->exportCopy();
}

// ---------------------------------------------------------------------------
// Keys

void w_DataViewContainer::keyPress(QKeyEvent* e)
{
    qDebug() << "Container: key: " << e->key();
    // Tool bar keys are handled here; any other key goes on to the display.
    if (!actOnToolBarKey(e))
        emit emitKeyPress(e);
}

// Keys pressed inside the container: where no main window hands keys over
// (an instrument window's data tab) they are handled here. A key acted on
// goes no further, so a main window that hands keys over sees only the
// others.
void w_DataViewContainer::keyPressEvent(QKeyEvent* e)
{
    // An accepted key goes no further; any other key goes to the frame's own handling.
    if (actOnKey(e))
        e->accept();
    else
        QFrame::keyPressEvent(e);
}

// The tool bar's keys wait with its buttons while the view waits for a
// worker.
bool w_DataViewContainer::actOnKey(QKeyEvent* e)
{
    // While the view is busy, only the view gets keys, and the tool bar's keys are not handled.
    if (view && view->isBusy())
        return view->actOnKey(e);
    // The tool bar gets the first chance; the view gets the key only when the tool bar did not act
    // on it.
    return actOnToolBarKey(e) || (view && view->actOnKey(e));
}

// The usual forms of the keys act wherever the focus is in the window while
// the container shows: as key presses they would go to the focused widget
// first, and a period box takes them for a search, a widget outside the
// container (the instrument window's own buttons) never hands them here.
// A text field still keeps the keys it edits with.
void w_DataViewContainer::addKeyShortcuts()
{
    const int keys[] = {Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_C,
                        Qt::ALT | Qt::Key_Comma, Qt::ALT | Qt::Key_Period, Qt::ALT | Qt::Key_Slash};
    for (const int combined : keys) {
        auto* shortcut = new QShortcut(QKeySequence(combined), this);
        // The shortcuts fire anywhere in the window, not only when the container has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, combined] {
            // The combined value is split into a key and its modifiers: Ctrl+L gives the key Key_L
            // with the Ctrl modifier. Whether the key was acted on is not used.
            QKeyEvent key(QEvent::KeyPress, combined & ~int(Qt::KeyboardModifierMask),
                          Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask)));
            actOnKey(&key);
        });
    }
}

bool w_DataViewContainer::actOnToolBarKey(QKeyEvent* e)
{
    // Any modifier will do; a bare letter is never a tool bar key.
    if (e->modifiers() == Qt::NoModifier)
        return false;
    switch (e->key()) {
    case Qt::Key_L:
        // The choice is saved by writePreferences when the container is destroyed.
        showLabels = !showLabels;
        fitButtonLabels();
        return true;
    case Qt::Key_D:
        if (view)
            view->setDisplaySelectInstrument(true);
        // The pointer becomes a bool, so the key counts as handled only when a data view exists.
        return view;
    case Qt::Key_C:
        if (view)
            view->setDisplayChannels();
        return view;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Opening files

void w_DataViewContainer::on_csv_btn_Open_clicked()
{
    const QStringList chosen = Prompt::current()->openFileNames(this, QStringLiteral("Open TEV CSV File"), lastOpenFolder,
                                                                QStringLiteral("CSV files (*.csv)"));
    // The folder of the first chosen file is remembered, even if that file is then filtered out.
    if (!chosen.isEmpty())
        lastOpenFolder = QFileInfo(chosen.first()).absolutePath();
    QStringList paths;
    for (const QString& path : chosen) {
        if (isCsvPath(path))
            paths.append(path);
    }
    // A cancelled dialog still sends an empty list.
    emit setCsvFileCollection(paths);
}

bool w_DataViewContainer::isCsvDrop(const QMimeData* mime)
{
    if (!mime->hasUrls())
        return false;
    // One URL that is not an existing local CSV file is enough to refuse the whole drop.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()) || !isCsvPath(url.toLocalFile()))
            return false;
    }
    return true;
}

QStringList w_DataViewContainer::csvPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        // A URL that is not local gives an empty path, which fails the suffix test.
        if (isCsvPath(url.toLocalFile()))
            paths.append(url.toLocalFile());
    }
    return paths;
}

void w_DataViewContainer::dragEnterEvent(QDragEnterEvent* event)
{
    if (isCsvDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        QFrame::dragEnterEvent(event);
}

void w_DataViewContainer::dragMoveEvent(QDragMoveEvent* event)
{
    if (isCsvDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        QFrame::dragMoveEvent(event);
}

void w_DataViewContainer::dropEvent(QDropEvent* event)
{
    // Only CSV paths are sent on; the drop is accepted in every case.
    if (event->mimeData()->hasUrls())
        emit setCsvFileCollection(csvPaths(event->mimeData()->urls()));
    else
        Prompt::current()->message(this, QMessageBox::Information, QStringLiteral("Drop"),
                                   QStringLiteral("Nothing to accept"), QMessageBox::Ok, QMessageBox::Ok);
    event->acceptProposedAction();
}

/*
 * Builds the water-use view as a stacked widget with a status page, a tabbed main page and a
 * configuration page, and passes the viewer's account, date range and CSV files to a KlvWuClass
 * controller that it creates and deletes. The controller's signals drive the status page:
 * updateStart sets the progress range, refreshProgress and stageChanged show progress or a stage,
 * and refreshComplete rebuilds one KlvWuPlotsWidget tab per group. Plots report splitter moves and
 * the velocity or flow toggle here, and this object rebroadcasts them, with the hourly, table and
 * points options, to every tab so all tabs stay alike. configPage and tabIndex outlive each
 * rebuild, so a refreshed view comes back on the same page and tab.
 */
#include "w_klvwaterviewcontainer.h"

#include "DataView/tevimport.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/plaintext.h"
#include "klvdata/klvwugroup.h"
#include "klvwuclass.h"
#include "klvwuplotswidget.h"
#include "ui_w_klvwaterviewcontainer.h"
#include "w_klvwuconfigurationcontainer.h"

#include <QKeyEvent>
#include <QTabWidget>

namespace {
// These values are passed straight to ui->stackedWidget->setCurrentIndex, so they must follow the
// order of the pages in the form.
enum Page { LoginPage = 0, MainPage = 1, ConfigurationPage = 2 };
const QString connectText = QStringLiteral("Connect to your online account to access your data");
const QString loadingText = QStringLiteral("Loading instruments...");
const QString noDataText = QStringLiteral("There is no available data. Login or import data for analysis.");
} // namespace

w_klvWaterViewContainer::w_klvWaterViewContainer(TevImport* importer, TevSettingsManager* manager,
                                                 w_DataViewContainer* parent)
    : QWidget(parent)
    , ui(new Ui::w_klvWaterViewContainer)
    , dataViewContainer(parent)
    , import(importer)
{
    ui->setupUi(this);
    // The view opens on the status page with the connect prompt; no outside receiver can be
    // connected to busyStateChanged yet.
    showStatus(connectText);
    tabs = new QTabWidget(this);
    // The tabs take the room the window has: what their charts would like
    // must not make the window grow past a small screen.
    tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ui->layoutContainer->addWidget(tabs);
    controller = new KlvWuClass(import, manager, this);
    // The controller's progress signals all lead back to the status page; only refreshComplete
    // leaves it.
    connect(controller, &KlvWuClass::refreshComplete, this, &w_klvWaterViewContainer::handleRefresh);
    connect(controller, &KlvWuClass::refreshProgress, this, &w_klvWaterViewContainer::progressChanged);
    connect(controller, &KlvWuClass::updateStart, this, &w_klvWaterViewContainer::handleUpdateStart);
    connect(controller, &KlvWuClass::stageChanged, this, &w_klvWaterViewContainer::stageChanged);
    configContainer = new w_klvWuConfigurationContainer(this, controller);
    ui->layoutConfiguration->addWidget(configContainer);
    configPage = false;
    emit configurationPageChanged(false);
    ui->progressBar->hide();
    // Slots run in the order they were connected, so handleRefresh, connected above, rebuilds the
    // tabs before the configuration container refreshes its objects.
    connect(controller, &KlvWuClass::refreshComplete, configContainer,
            &w_klvWuConfigurationContainer::refreshConfigurationObjects);
    connect(configContainer, &w_klvWuConfigurationContainer::refreshStarted, this,
            &w_klvWaterViewContainer::handleRefreshStarted);
    connect(this, &w_klvWaterViewContainer::wuConfigurationChanged, configContainer,
            &w_klvWuConfigurationContainer::wuConfigurationChanged);
    connect(configContainer, &w_klvWuConfigurationContainer::configurationCancelled, this,
            &w_klvWaterViewContainer::handleConfigurationCancelled);
    connect(tabs, &QTabWidget::currentChanged, this, &w_klvWaterViewContainer::currentTabChanged);
    // Half and half until a splitter is moved; handleRefresh sends these stored sizes to each
    // rebuilt tab.
    hSplitterSizes = {50, 50};
    vSplitterSizes = {50, 50};
    pointsShown = false;
    progressMaximum = 100;
}

w_klvWaterViewContainer::~w_klvWaterViewContainer()
{
    // The tabs show the controller's groups: they go first.
    delete tabs;
    tabs = nullptr;
    delete controller;
    delete ui;
}

int w_klvWaterViewContainer::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

QString w_klvWaterViewContainer::statusText() const
{
    return ui->label_SelectDevice->text();
}

// A stage may name an instrument as its file or the cloud account gives it.
void w_klvWaterViewContainer::showStatus(const QString& text)
{
    setPlainLabelText(ui->label_SelectDevice, text);
    // Every status message returns to the status page and reports busy; whoever ends the busy
    // state emits busyStateChanged(false) itself, as handleRefresh and setProgressBusy do.
    ui->stackedWidget->setCurrentIndex(LoginPage);
    emit busyStateChanged(true);
}

void w_klvWaterViewContainer::showBusyBar()
{
    // A range of 0 to 0 makes QProgressBar show an indeterminate busy indicator.
    ui->progressBar->setRange(0, 0);
    ui->progressBar->show();
}

bool w_klvWaterViewContainer::hasGroups() const
{
    return !controller->getGroups().isEmpty();
}

bool w_klvWaterViewContainer::hasTables() const
{
    return !controller->getTables().isEmpty();
}

void w_klvWaterViewContainer::applyLoginState()
{
    // A live connection comes first, then a cached user name; with neither, or no importer at all,
    // the controller only reloads its settings.
    if (import && import->isSqlConnected())
        controller->useLiveAccount();
    else if (import && !import->getCachedUserName().isEmpty())
        controller->setCachedAccount(import->getCachedUserName(), import->getCachedUserId());
    else
        controller->reloadSettings();
}

void w_klvWaterViewContainer::setCachedAccount(QString userName, QString userId)
{
    controller->setCachedAccount(userName, userId);
}

void w_klvWaterViewContainer::setDateRange(QDateTime from, QDateTime to, int)
{
    controller->setDateRange(from, to);
}

void w_klvWaterViewContainer::logout()
{
    ui->progressBar->show();
    showStatus(QStringLiteral("Logging out..."));
    // Clearing the account has no count to show, so the bar runs as a busy indicator.
    showBusyBar();
    controller->clearAccount();
}

void w_klvWaterViewContainer::handleRefreshStarted()
{
    tabs->setEnabled(false);
}

void w_klvWaterViewContainer::handleUpdateStart(int size)
{
    // Kept so that progressChanged and setProgressBusy can return to a counted range after a busy
    // phase: with size 40 the bar runs 0 to 40, a value of -1 turns it into a busy bar, and a
    // later 5 shows 5 of 40 again.
    progressMaximum = size;
    ui->progressBar->setRange(0, size);
    ui->progressBar->setValue(0);
    ui->progressBar->show();
}

void w_klvWaterViewContainer::progressChanged(int value)
{
    // A negative value means the count is unknown: the bar turns into a busy indicator and the
    // label shows the loading text.
    if (value < 0) {
        ui->progressBar->setRange(0, 0);
        ui->label_SelectDevice->setText(loadingText);
    } else {
        ui->progressBar->setRange(0, progressMaximum);
        ui->progressBar->setValue(value);
    }
    ui->progressBar->show();
    ui->stackedWidget->setCurrentIndex(LoginPage);
    emit busyStateChanged(true);
}

void w_klvWaterViewContainer::removeTabs()
{
    while (tabs->count() > 0) {
        // Taking the last tab each time leaves the indices of the remaining tabs unchanged.
        QWidget* page = tabs->widget(tabs->count() - 1);
        tabs->removeTab(tabs->count() - 1);
        // Their groups are gone: nothing may reach the old plots any more.
        for (KlvWuPlotsWidget* plots : page->findChildren<KlvWuPlotsWidget*>()) {
            disconnect(this, nullptr, plots, nullptr);
            disconnect(plots, nullptr, this, nullptr);
        }
        // A tab's plots may be what asked for this refresh, deeper on the
        // stack: they go once it has unwound.
        page->hide();
        page->deleteLater();
    }
}

void w_klvWaterViewContainer::addTab(KlvWuGroup* group)
{
    auto* page = new QWidget();
    tabs->addTab(page, group->getName());
    auto* layout = new QVBoxLayout(page);
    auto* plots = new KlvWuPlotsWidget(group, page);
    layout->addWidget(plots);
    // Each tab's plots report to this object and receive from it, so a change made in one tab is
    // stored here and sent to every tab, the sender included; for example a moved horizontal
    // splitter reaches hSplitterMoved, which emits hSplitterMove to all plots.
    connect(this, &w_klvWaterViewContainer::refreshAll, plots, &KlvWuPlotsWidget::refresh);
    connect(plots, &KlvWuPlotsWidget::hSplitterMove, this, &w_klvWaterViewContainer::hSplitterMoved);
    connect(plots, &KlvWuPlotsWidget::vSplitterMove, this, &w_klvWaterViewContainer::vSplitterMoved);
    connect(this, &w_klvWaterViewContainer::hSplitterMove, plots, &KlvWuPlotsWidget::setHSplitter);
    connect(this, &w_klvWaterViewContainer::vSplitterMove, plots, &KlvWuPlotsWidget::setVSplitter);
    connect(this, &w_klvWaterViewContainer::showHourly, plots, &KlvWuPlotsWidget::handleShowHourly);
    connect(this, &w_klvWaterViewContainer::showTable, plots, &KlvWuPlotsWidget::handleShowTable);
    connect(this, &w_klvWaterViewContainer::showPoints, plots, &KlvWuPlotsWidget::handleShowPoints);
    connect(plots, &KlvWuPlotsWidget::configurationChanged, this, &w_klvWaterViewContainer::wuConfigurationChanged);
    // The plots' toggle is connected to this object's signal and that signal to every tab's
    // handler, so one toggle reaches all tabs and any outside receiver.
    connect(plots, &KlvWuPlotsWidget::vsflowToggled, this, &w_klvWaterViewContainer::VsFlowToggle);
    connect(this, &w_klvWaterViewContainer::VsFlowToggle, plots, &KlvWuPlotsWidget::handleVsFlowToggled);
}

void w_klvWaterViewContainer::handleRefresh()
{
    // Without tables the old tabs are left in place and only the status page changes.
    if (!hasTables()) {
        showStatus(noDataText);
        ui->progressBar->hide();
        emit busyStateChanged(false);
        return;
    }
    // Removing and adding tabs would emit currentChanged and overwrite tabIndex with the index of
    // the rebuilt tabs; with signals blocked the stored index survives.
    tabs->blockSignals(true);
    ui->progressBar->hide();
    removeTabs();
    for (KlvWuGroup* group : controller->getGroups())
        addTab(group);
    // With tabIndex 3 and only two new tabs, the first tab stays current and tabIndex keeps 3 for
    // a later refresh that has more tabs.
    if (tabIndex < tabs->count())
        tabs->setCurrentIndex(tabIndex);
    // The tabs need their sizes before the splitters are set.
    if (!hasGroups())
        configPage = true;
    else
        configPage = false;
    // Tables without any group lead to the configuration page, since no tab could show them.
    showMainOrConfiguration();
    emit refreshAll();
    const KlvWuDisplaySettings& display = controller->getDisplaySettings();
    // Stored splitter sizes are sent again only for panes that are shown.
    emit showHourly(display.showHourly);
    if (display.showHourly)
        hSplitterMoved(hSplitterSizes);
    emit showTable(display.showPeriodRaw);
    if (display.showPeriodRaw)
        vSplitterMoved(vSplitterSizes);
    tabs->setEnabled(true);
    if (dataViewContainer)
        dataViewContainer->setDataAvailable(true);
    tabs->blockSignals(false);
    emit configurationPageChanged(configPage);
    emit busyStateChanged(false);
}

void w_klvWaterViewContainer::showMainOrConfiguration()
{
    ui->stackedWidget->setCurrentIndex(configPage ? ConfigurationPage : MainPage);
    ui->stackedWidget->layout()->activate();
    ui->layoutContainer->activate();
}

void w_klvWaterViewContainer::hSplitterMoved(QList<int> sizes)
{
    hSplitterSizes = sizes;
    emit hSplitterMove(sizes);
}

void w_klvWaterViewContainer::vSplitterMoved(QList<int> sizes)
{
    vSplitterSizes = sizes;
    emit vSplitterMove(sizes);
}

void w_klvWaterViewContainer::handle_ManuallyImportCsvCollection(QStringList filenames)
{
    controller->importCsvFiles(filenames);
}

void w_klvWaterViewContainer::handle_DateFiltered(QDateTime fromDate, QDateTime toDate, int)
{
    controller->setDateRangeAndRefresh(fromDate, toDate);
}

void w_klvWaterViewContainer::updateSqlInstruments()
{
    controller->reloadSettings();
}

void w_klvWaterViewContainer::setConfigurationPage(bool configOn)
{
    // Entering the configuration page needs tables and leaving it needs groups; otherwise the page
    // stays as it was, and the resulting state is always emitted so callers can follow it.
    if (configOn != configPage) {
        if (configOn)
            configPage = hasTables();
        else
            configPage = !hasGroups();
    }
    ui->stackedWidget->setCurrentIndex(configPage ? ConfigurationPage : MainPage);
    emit configurationPageChanged(configPage);
}

void w_klvWaterViewContainer::handleConfigurationCancelled()
{
    // Cancelling leaves the configuration page only when there are groups to show.
    if (configPage)
        configPage = !hasGroups();
    ui->stackedWidget->setCurrentIndex(configPage ? ConfigurationPage : MainPage);
    emit configurationPageChanged(configPage);
}

void w_klvWaterViewContainer::setProgressBusy(bool busy, bool visible)
{
    // Busy turns the bar into a busy indicator and shows the loading status, which reports busy;
    // not busy restores the last counted range. Only hiding the bar reports the end of the busy
    // state.
    if (busy) {
        ui->progressBar->setRange(0, 0);
        showStatus(loadingText);
    } else {
        ui->progressBar->setRange(0, progressMaximum);
    }
    ui->progressBar->setVisible(visible);
    if (!visible)
        emit busyStateChanged(false);
}

void w_klvWaterViewContainer::currentTabChanged(int index)
{
    // Remembers the tab the user chose so handleRefresh can return to it; changes made during a
    // rebuild never arrive here because the tabs' signals are blocked.
    if (index < tabs->count())
        tabIndex = index;
}

void w_klvWaterViewContainer::stageChanged(QString stageName)
{
    // The bar keeps whatever range it had; only the label and the page change.
    ui->progressBar->show();
    showStatus(stageName);
}

void w_klvWaterViewContainer::setProgressLabel(QString stageName)
{
    showStatus(stageName);
}

void w_klvWaterViewContainer::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be exactly Ctrl and Alt; each press flips the points in every tab.
    if (event->key() == Qt::Key_P && event->modifiers() == (Qt::ControlModifier | Qt::AltModifier)) {
        pointsShown = !pointsShown;
        emit showPoints(pointsShown);
    }
    // Every key is accepted, so no key press reaches the parent widget.
    event->accept();
}

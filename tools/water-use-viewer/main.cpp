// Opens the data viewer's window on a repository folder and, once the
// general view has listed the folder's files, turns to the water-use mode,
// so that the water-use view can be looked at without clicking:
//   water-use-viewer --repository DIR [--group NAME] [--page plots|configuration|editor]
//                    [--size WxH]
// --group puts every listed sap flow meter into one group of that name
// through the configuration page, as a user would, and applies it.
// --page then leaves the view on the plots (the default), on the
// configuration page, or with the parameter editor of the group's first
// instrument open.
// It prints "ready" once the view shows what was asked for (the editor
// opens right after). The program ends when the window is closed.
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/klvWaterView/klvwuplotswidget.h"
#include "DataView/klvWaterView/mytreewidget.h"
#include "DataView/klvWaterView/w_klvwaterviewcontainer.h"
#include "DataView/klvWaterView/w_klvwuconfigurationcontainer.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"
#include "dataviewlocal.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <memory>

namespace {
constexpr int stateCheckMs = 200;

w_klvWaterViewContainer* waterView(DataViewLocal* window)
{
    return window->container()->waterUseView();
}

// The view has computed what it was given and shows its tabs, or its
// configuration page when no display entry is set up yet.
bool settled(DataViewLocal* window)
{
    w_klvWaterViewContainer* view = waterView(window);
    return view && !view->getController()->isRefreshing() && !window->container()->importer()->isImporting()
        && view->currentPage() != 0;
}

template <typename T> T* named(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// The configuration page's tree becomes one group of every listed
// instrument, applied with the page's own buttons.
void makeGroup(DataViewLocal* window, const QString& name)
{
    w_klvWaterViewContainer* view = waterView(window);
    if (!view->isConfigPage())
        named<QToolButton>(window, "gen_btn_Config2")->click();
    w_klvWuConfigurationContainer* page = view->getConfigContainer();
    myTreeWidget* tree = page->tree();
    tree->clear();
    named<QPushButton>(page, "btnGroupingAddGroup")->click();
    tree->topLevelItem(0)->setText(0, name);
    tree->setCurrentItem(tree->topLevelItem(0));
    auto* list = named<QListWidget>(page, "listOfAvailableKLVs");
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(true);
    named<QPushButton>(page, "btnGroupingAddInstrument")->click();
    named<QPushButton>(page, "btnConfigurationApply")->click();
}

void showPage(DataViewLocal* window, const QString& page)
{
    w_klvWaterViewContainer* view = waterView(window);
    if (page == QLatin1String("configuration")) {
        if (!view->isConfigPage())
            named<QToolButton>(window, "gen_btn_Config2")->click();
    } else if (page == QLatin1String("editor") && view->getTabs()->count() > 0) {
        auto* plots = view->getTabs()->currentWidget()->findChild<KlvWuPlotsWidget*>();
        // The dialog is modal: it opens once this check has returned.
        QTimer::singleShot(0, plots, [plots] { plots->editConfiguration(0); });
    }
}

QList<QAction*> displayModes(DataViewLocal* window)
{
    return named<QToolButton>(window, "gen_btn_SelectView")->menu()->actions();
}

// The general view lists the repository's files; the water-use view then
// finds the sap flow meters among them.
void turnToWaterUseWhenListed(DataViewLocal* window)
{
    if (window->container()->waterUseView())
        displayModes(window).at(0)->trigger();
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer] {
        w_DataView* view = window->container()->dataView();
        if (!view || view->isBusy() || window->container()->importer()->isImporting())
            return;
        timer->stop();
        timer->deleteLater();
        displayModes(window).at(1)->trigger();
    });
    timer->start(stateCheckMs);
}

// Steps taken once the view has settled: the group first (which computes
// again), then the page.
void driveWhenSettled(DataViewLocal* window, const QString& group, const QString& page)
{
    auto* timer = new QTimer(window);
    auto grouped = std::make_shared<bool>(group.isEmpty());
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, group, page, grouped] {
        if (!settled(window))
            return;
        if (!*grouped) {
            *grouped = true;
            makeGroup(window, group);
            return;
        }
        timer->stop();
        showPage(window, page);
        // Scripts wait for this line before they take a picture.
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    timer->start(stateCheckMs);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    QCommandLineParser parser;
    parser.setApplicationDescription("Opens the data viewer's water-use view on a repository folder.");
    parser.addHelpOption();
    parser.addOptions({
        {"repository", "Folder of instrument CSV files.", "path"},
        {"group", "Group every sap flow meter under this name.", "name"},
        {"page", "plots (default), configuration or editor.", "page", "plots"},
        {"size", "Window size, WIDTHxHEIGHT (1360x740 when not given).", "size"},
    });
    parser.process(app);
    initialiseDataFolders();
    const QString repository = parser.isSet("repository") ? parser.value("repository") : gRepositoryFolder;
    auto* window = new DataViewLocal(nullptr, repository);
    const QStringList size = parser.value("size").split('x');
    if (size.size() == 2)
        window->resize(size.at(0).toInt(), size.at(1).toInt());
    else
        window->resize(1360, 740);
    window->show();
    turnToWaterUseWhenListed(window);
    driveWhenSettled(window, parser.value("group"), parser.value("page"));
    const int result = app.exec();
    delete window;
    return result;
}

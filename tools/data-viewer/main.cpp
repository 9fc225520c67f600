// Opens the data viewer's window on a repository folder and shows one of
// its files with plots and table, so that the viewer can be looked at
// without clicking:
//   data-viewer --repository DIR [--show ROW | --combine]
// --combine makes a combined view of the first channels of the first two
// files and shows it with the overlay of the previous period.
// The program ends when the window is closed.
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevmodel.h"
#include "dataviewlocal.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"

#include <QApplication>
#include <QPushButton>
#include <QCommandLineParser>
#include <QTimer>

namespace {
constexpr int listCheckMs = 100;

// Once the lists are loaded: the row's data set is shown, the plots share
// the data area with the table.
void showRowWhenListed(DataViewLocal* window, int row)
{
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, row] {
        w_DataView* view = window->container()->dataView();
        if (!view || view->isBusy() || window->container()->importer()->isImporting())
            return;
        timer->stop();
        cTevInstrumentListModel* model = view->instrumentListModel();
        if (row >= model->rowCount())
            return;
        model->setActive(model->index(row), true);
        view->setDataSet(model->getData(row), false);
        view->on_btn_TogglePlotSize_clicked();
    });
    timer->start(listCheckMs);
}
// Once the lists are loaded: two channels of each of the first two data
// sets become a combined view, shown with the overlay switched on.
void showCombinedWhenListed(DataViewLocal* window)
{
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer] {
        w_DataView* view = window->container()->dataView();
        if (!view || view->isBusy() || window->container()->importer()->isImporting())
            return;
        timer->stop();
        cTevInstrumentListModel* model = view->instrumentListModel();
        if (model->rowCount() < 2)
            return;
        QList<TevCombinedObj> channels;
        for (int row = 0; row < 2; ++row) {
            TevData* data = model->getData(row);
            for (const QString& name : data->channelNames().mid(0, 2))
                channels.append(TevCombinedObj(data, name));
        }
        view->createCombinedView(channels, QStringLiteral("Orchard Overview"), QStringLiteral("Two instruments"),
                                 false);
        if (auto* overlay = window->findChild<QPushButton*>(QStringLiteral("btn_ToggleOverlay")))
            overlay->setChecked(true);
    });
    timer->start(listCheckMs);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Instrument");
    QCommandLineParser parser;
    parser.setApplicationDescription("Opens the data viewer on a repository folder.");
    parser.addHelpOption();
    parser.addOptions({
        {"repository", "Folder of instrument CSV files.", "path"},
        {"show", "Row of the instruments list to show (none when not given).", "row"},
        {"combine", "Combine the first two files into a view and show it with the overlay."},
    });
    parser.process(app);
    initialiseDataFolders();
    const QString repository = parser.isSet("repository") ? parser.value("repository") : gRepositoryFolder;
    auto* window = new DataViewLocal(nullptr, repository);
    window->resize(1260, 780);
    window->show();
    if (parser.isSet("show"))
        showRowWhenListed(window, parser.value("show").toInt());
    else if (parser.isSet("combine"))
        showCombinedWhenListed(window);
    const int result = app.exec();
    delete window;
    return result;
}

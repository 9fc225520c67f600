// Opens the data viewer's window on a repository folder and shows one of
// its files with plots and table, so that the viewer can be looked at
// without clicking:
//   data-viewer --repository DIR [--show ROW]
// The program ends when the window is closed.
#include "DataView/TevData/tevmodel.h"
#include "dataviewlocal.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"

#include <QApplication>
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
    });
    parser.process(app);
    initialiseDataFolders();
    const QString repository = parser.isSet("repository") ? parser.value("repository") : gRepositoryFolder;
    auto* window = new DataViewLocal(nullptr, repository);
    window->resize(1260, 780);
    window->show();
    if (parser.isSet("show"))
        showRowWhenListed(window, parser.value("show").toInt());
    const int result = app.exec();
    delete window;
    return result;
}

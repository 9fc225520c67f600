// Opens the data viewer's window on a repository folder and brings it to a
// state worth looking at without clicking:
//   data-viewer --repository DIR [--size WxH | --restored] [--show ROW [--plots-only]
//               [--lists] [--channels] [--period NAME]]
//               [--combine [--hold-dialog MS]] [--close-after MS]
// --show shows the row's file with plots and table (--plots-only: plots
// alone); --lists, --channels and --period then open the lists, the
// channel panel and choose a period of the period box. --combine presses the Combine button and fills its
// dialog as a user would (the first two channels of the first two files),
// holding the filled dialog for a moment before OK, then shows the view
// with the overlay of the previous period.
// --restored keeps the size and place the window was closed at (as the
// program does); --close-after closes the window, as its close button
// does, after that long.
// The program ends when the window is closed.
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/Widgets/w_combinechanneldialog.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"
#include "dataviewlocal.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {
constexpr int checkMs = 100;

bool idle(DataViewLocal* window)
{
    w_DataView* view = window->container()->dataView();
    return view && !view->isBusy() && !view->isFiltering() && view->plotView()->runningWorkerCount() == 0
        && !window->container()->importer()->isImporting();
}

// Runs step once the viewer has nothing left to do.
void whenIdle(DataViewLocal* window, std::function<void()> step)
{
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, step] {
        if (!idle(window))
            return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start(checkMs);
}

template <class T>
T* named(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

void selectRows(QListView* list, const QList<int>& rows)
{
    list->selectionModel()->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}

// What a user does in the combine-channel dialog: two channels of each of
// the first two files, a title and a comment, then OK after a moment.
void fillCombineDialog(int holdMs)
{
    auto* dialog = qobject_cast<w_CombineChannelDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    auto* sources = named<QListView>(dialog, "listView_AllInstruments");
    auto* channels = named<QListView>(dialog, "listView_SelectedInstrumentChannels");
    for (int source = 0; source < qMin(2, sources->model()->rowCount()); ++source) {
        selectRows(sources, {source});
        selectRows(channels, {0, 1});
        named<QPushButton>(dialog, "btn_AddChannel")->click();
    }
    named<QLineEdit>(dialog, "lineEdit_Title")->setText(QStringLiteral("Orchard Overview"));
    named<QLineEdit>(dialog, "lineEdit_Comment")->setText(QStringLiteral("Two instruments"));
    QTimer::singleShot(holdMs, dialog, [dialog] {
        named<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
}

void combineThroughTheButton(DataViewLocal* window, int holdMs)
{
    whenIdle(window, [window, holdMs] {
        // The dialog runs its own loop: it is filled from there.
        QTimer::singleShot(0, window, [holdMs] { fillCombineDialog(holdMs); });
        named<QPushButton>(window, "gen_btn_CombineInstruments")->click();
        whenIdle(window, [window] { named<QPushButton>(window, "btn_ToggleOverlay")->setChecked(true); });
    });
}

struct ShowOptions
{
    int row = 0;
    bool lists = false;
    bool channels = false;
    bool plotsOnly = false;
    QString period;
};

// The row's data set shown with plots and table, then the extras asked for.
void showRow(DataViewLocal* window, const ShowOptions& options)
{
    whenIdle(window, [window, options] {
        w_DataView* view = window->container()->dataView();
        cTevInstrumentListModel* model = view->instrumentListModel();
        if (options.row >= model->rowCount())
            return;
        model->setActive(model->index(options.row), true);
        view->setDataSet(model->getData(options.row), false);
        if (!options.plotsOnly)
            view->on_btn_TogglePlotSize_clicked();
        whenIdle(window, [window, options] {
            if (!options.period.isEmpty())
                named<QComboBox>(window, "gen_cbox_DatePeriod")->setCurrentText(options.period);
            whenIdle(window, [window, options] {
                if (options.lists)
                    named<QPushButton>(window, "csv_btn_ShowRepos")->click();
                if (options.channels)
                    named<QPushButton>(window, "gen_btn_ShowChannels")->click();
            });
        });
    });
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
        {"size", "Window size, WIDTHxHEIGHT (1260x780 when not given).", "size"},
        {"restored", "The size and place the window was closed at, in place of --size."},
        {"close-after", "Closes the window after that many milliseconds.", "ms"},
        {"show", "Row of the instruments list to show (none when not given).", "row"},
        {"lists", "With --show: the lists of instruments and views open."},
        {"channels", "With --show: the channel panel open."},
        {"period", "With --show: the entry of the period box to choose.", "name"},
        {"plots-only", "With --show: the plots without the table."},
        {"combine", "Press Combine, make a view of the first two files and show it with the overlay."},
        {"hold-dialog", "With --combine: how long the filled dialog stays before OK.", "ms", "0"},
    });
    parser.process(app);
    initialiseDataFolders();
    const QString repository = parser.isSet("repository") ? parser.value("repository") : gRepositoryFolder;
    auto* window = new DataViewLocal(nullptr, repository);
    const QStringList size = parser.value("size").split('x');
    if (size.size() == 2)
        window->resize(size.at(0).toInt(), size.at(1).toInt());
    else if (!parser.isSet("restored"))
        window->resize(1260, 780);
    window->show();
    if (parser.isSet("close-after"))
        QTimer::singleShot(parser.value("close-after").toInt(), window, &QWidget::close);
    if (parser.isSet("show"))
        showRow(window, {parser.value("show").toInt(), parser.isSet("lists"), parser.isSet("channels"),
                         parser.isSet("plots-only"), parser.value("period")});
    else if (parser.isSet("combine"))
        combineThroughTheButton(window, parser.value("hold-dialog").toInt());
    const int result = app.exec();
    delete window;
    return result;
}

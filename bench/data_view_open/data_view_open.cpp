// Times the data viewer on the data-set benchmark's file (two years of
// one-minute rows, 24 channels) in its repository: from the press on the
// file's row in the instruments list to the first frame in which every plot
// of its view settings' 10 channels (4 plots) is drawn, for the whole file
// ("All time"). Prints beside it the time the import of the same file alone
// takes in the same run: imports and opens alternate, so that both meet the
// same load, and the verdict is on their medians, printed with their spread.
// Both must read every row of the file and the plots must hold a point per
// row in every curve; anything else ends the run with status 1 and no
// verdict. A missed goal ends it with status 2.
//
// Usage: data_view_open [repetitions]   (default 9)
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevdatameta.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"
#include "benchsupport.h"
#include "plotcanvases.h"
#include "syntheticcsv.h"
#include "verdict.h"
#include "Widgets/plotcurve.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>

namespace {

constexpr int plottedChannels = 10;
const int plotOfChannel[plottedChannels] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4};
constexpr int waitLimitMs = 600000;
const int periodAllTime = 10;

constexpr int fileRows = syntheticcsv::benchRows;

double importAlone(const QString& path)
{
    TevCsv data(path, false);
    QSignalSpy finished(&data, &TevData::importFinished);
    QElapsedTimer clock;
    clock.start();
    QString message;
    if (!data.startImport(&message, QDateTime(), QDateTime(), nullptr) || !finished.wait(waitLimitMs))
        qFatal("import failed: %s", qPrintable(message));
    const double ms = clock.nsecsElapsed() / 1e6;
    if (data.rowCount() != fileRows)
        benchsupport::endForDifferentWork("the import alone read " + QByteArray::number(data.rowCount()) + " rows of "
                                          + QByteArray::number(fileRows));
    return ms;
}

// The view shows every row: the data set holds them all and every curve of
// the 4 plots a point per row.
void checkEveryRowShown(const w_DataViewContainer& viewer)
{
    TevData* data = viewer.importer()->getDataSets().value(0);
    const int rows = data ? data->rowCount() : -1;
    const w_DataPlot* plots = viewer.dataView()->plotView();
    int curves = 0;
    for (int i = 0; i < plots->plotCount(); ++i) {
        for (const QwtPlotItem* item : plots->plotAt(i)->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            const auto* curve = static_cast<const QwtPlotCurve*>(item);
            if (int(curve->dataSize()) != fileRows)
                benchsupport::endForDifferentWork("a curve holds " + QByteArray::number(int(curve->dataSize()))
                                                  + " points of " + QByteArray::number(fileRows));
            ++curves;
        }
    }
    if (rows != fileRows || curves != plottedChannels)
        benchsupport::endForDifferentWork("the view read " + QByteArray::number(rows) + " rows and drew "
                                          + QByteArray::number(curves) + " curves");
}

// The channel choice the file's view settings hold: 10 channels in 4 plots,
// the table showing the same.
void chooseChannels(TevData* data)
{
    QMutexLocker locker(data->metadataMutex());
    TevDataMeta* meta = data->meta();
    meta->channelsSet = true;
    meta->plotChannels.clear();
    meta->axisNumbers.clear();
    for (int c = 0; c < plottedChannels; ++c) {
        meta->plotChannels.append(QStringLiteral("Ch%1").arg(c + 1));
        meta->axisNumbers.append(plotOfChannel[c]);
    }
    meta->tableChannels = meta->plotChannels;
}

double openOnce(const QString& repository)
{
    w_DataViewContainer viewer(DV::wt_General, repository, nullptr);
    viewer.resize(1400, 1000);
    viewer.show();
    w_DataView* view = viewer.dataView();
    if (!benchsupport::waitSleeping([&] { return !view->isBusy() && !viewer.importer()->isImporting(); }, waitLimitMs))
        qFatal("the lists were not loaded");
    const QDateTime today(QDate::currentDate(), QTime(23, 59, 59));
    view->handle_DateFiltered(today.addYears(-10), today, periodAllTime, QDateTime(), QDateTime());
    chooseChannels(viewer.importer()->getDataSets().value(0));

    benchsupport::PaintCounter counter;
    QObject::connect(view->plotView(), &w_DataPlot::closeFilterProgressWindow,
                     [&] { counter.watch(benchsupport::plotCanvases(*view->plotView())); });
    auto* list = viewer.findChild<QListView*>(QStringLiteral("listView_Instruments"));
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    if (!benchsupport::waitSleeping(
            [&] { return view->plotView()->plotCount() == 4 && counter.allPainted(); }, waitLimitMs))
        qFatal("the plots were not drawn");
    const double ms = clock.nsecsElapsed() / 1e6;
    checkEveryRowShown(viewer);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    QApplication app(argc, argv);
    initialiseDataFolders();
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 9);
    const QString source = syntheticcsv::benchFile();
    const QString repository = home.path() + "/Data Files/";
    QDir().mkpath(repository);
    if (!QFile::link(source, repository + "SFM1F001.csv"))
        qFatal("cannot link the benchmark file into the repository");

    QVector<double> imports;
    QVector<double> opens;
    for (int i = 0; i < repetitions; ++i) {
        imports.append(importAlone(source));
        opens.append(openOnce(repository));
    }
    const double importMs = benchsupport::median(imports);
    const double openMs = benchsupport::median(opens);
    constexpr double goal = 1.5;
    std::printf("file: two years of one-minute rows, %d channels, %d of them in 4 plots; read on %d threads; load"
                " average %.2f at the end\n",
                syntheticcsv::benchChannels, plottedChannels, QThread::idealThreadCount(), benchsupport::loadAverage());
    std::printf("import alone:                              %s\n", benchsupport::spread(imports, "ms").constData());
    std::printf("press in the list to the first full frame: %s\n", benchsupport::spread(opens, "ms").constData());
    benchsupport::Verdict verdict;
    std::printf("medians: open = %.2f x the import    goal: at most %.1f x -> %s\n", openMs / importMs, goal,
                verdict.judge("press to full frame within 1.5 x the import", openMs / importMs <= goal));
    return verdict.finish();
}

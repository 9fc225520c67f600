// Opens the data viewer's plot view on a generated CSV data set of one-minute
// rows, so that the plots can be tried and looked at without the data
// viewer's windows:
//   data-plot [--days 7] [--folder DIR]
// Three plots show five channels with their legends, one with a running
// average, a marked period hides some of one channel's data, and markers
// label a point and a value. The program ends when the window is closed.
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Helper/globals.h"
#include "Widgets/plot.h"
#include "syntheticcsv.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <qwt_date.h>

namespace {

constexpr int channelCount = 8;
constexpr int averageWindow = 60;

struct Shown
{
    const char* channel;
    const char* name;
    int plot;
};

const Shown shownChannels[] = {
    {"Ch1", "Air temperature", 1}, {"Ch5", "Stem temperature", 1}, {"Ch2", "Sap flow outer", 2},
    {"Ch6", "Sap flow inner", 2},  {"Ch4", "Battery", 3},
};
const char* const plotLabels[] = {"Temperature (°C)", "Sap flow (cm³/h)", "Voltage (V)"};

bool waitFor(TevData* data, void (TevData::*signal)(), const std::function<bool()>& start)
{
    QEventLoop loop;
    QObject::connect(data, signal, &loop, &QEventLoop::quit);
    if (!start())
        return false;
    loop.exec();
    return true;
}

// Reads the file, hides the stem temperature for half a day, and makes the
// plot series of the shown channels.
bool loadData(TevCsv* data, const QDateTime& hiddenFrom)
{
    QString message;
    if (!waitFor(data, &TevData::importFinished,
                 [&] { return data->startImport(&message, QDateTime(), QDateTime(), nullptr); })) {
        QTextStream(stderr) << "import failed: " << message << "\n";
        return false;
    }
    MarkedDataRules rules{new MarkedDataRule(hiddenFrom, hiddenFrom.addSecs(12 * 3600), {"Ch5"})};
    data->setRules(rules);
    qDeleteAll(rules);
    QStringList channels;
    QList<int> plots;
    for (const Shown& shown : shownChannels) {
        channels.append(QString::fromLatin1(shown.channel));
        plots.append(shown.plot);
    }
    return waitFor(data, &TevData::filterFinished, [&] {
        return data->filterByColumnAndDate(channels, channels, plots, data->getFirstDate(), data->getLastDate());
    });
}

void describePlots(TevSingleViewSettings* settings, const QDateTime& first)
{
    for (PlottableSettings* channel : settings->channels()) {
        channel->plotIndex = 0;
        for (const Shown& shown : shownChannels) {
            if (channel->channelName == QLatin1String(shown.channel)) {
                channel->plotIndex = shown.plot;
                channel->displayName = QString::fromUtf8(shown.name);
            }
        }
    }
    for (PlottableSettings* channel : settings->channels()) {
        if (channel->channelName == QLatin1String("Ch2")) {
            channel->filter.setAverageWindow(averageWindow);
            channel->filter.setAverageEnabled(true);
        } else if (channel->channelName == QLatin1String("Ch4")) {
            channel->style.thickness = 2;
            channel->style.lineColour = QColor(QStringLiteral("darkorange"));
        }
    }
    QList<PlotSettings>& plots = settings->plots();
    plots.clear();
    for (const char* label : plotLabels) {
        plots.append(PlotSettings());
        plots.last().setValueAxisLabel(QString::fromUtf8(label));
    }
    plots[0].markerList().append(
        MarkerSettings(MarkerSettings::Point, QStringLiteral("Sensor cleaned"), first.addDays(2).addSecs(6 * 3600), 27));
    MarkerSettings threshold(MarkerSettings::ValueThreshold, QStringLiteral("Low battery"), QDateTime(), 3.295);
    threshold.style().lineColour = Qt::darkRed;
    threshold.style().shadingColour = Qt::white;
    plots[2].markerList().append(threshold);
}

// The period being marked, as every plot shows it while the user drags.
void showMarkedPeriod(w_DataPlot* view, const QDateTime& from, const QDateTime& to)
{
    for (int i = 0; i < view->plotCount(); ++i) {
        view->plotAt(i)->setTimeSelectionStart(QwtDate::toDouble(from));
        view->plotAt(i)->setTimeSelectionMoved(QwtDate::toDouble(to));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("TEV Data Plot");
    QCommandLineParser parser;
    parser.setApplicationDescription("Opens the plot view on a generated data set.");
    parser.addHelpOption();
    parser.addOptions({
        {"days", "Days of one-minute rows in the data set.", "count", "7"},
        {"folder", "Folder for the generated CSV file (a temporary one when not given).", "path"},
    });
    parser.process(app);
    const int days = qBound(2, parser.value("days").toInt(), 3650);

    initialiseDataFolders();
    QTemporaryDir temporary;
    const QString folder = parser.isSet("folder") ? parser.value("folder") : temporary.path();
    const QString path = syntheticcsv::makeFile(folder + "/SFM1F001.csv", days * 1440, channelCount);

    TevCsv data(path, true);
    const QDateTime first = syntheticcsv::firstRowTime().toLocalTime();
    const QDateTime hiddenFrom = first.addDays(days / 2);
    if (!loadData(&data, hiddenFrom))
        return 1;
    auto* settings = new TevSingleViewSettings(data.getKey(), static_cast<TevSettingsManager*>(nullptr), &data);
    settings->setDefault();
    data.setViewSettings(settings);
    describePlots(settings, first);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Data plot: %1").arg(data.name()));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new w_DataPlot(&window);
    layout->addWidget(view);
    view->setDateRange(data.getFirstDate(), data.getLastDate(), false, QDateTime(), QDateTime());
    QObject::connect(view, &w_DataPlot::closeFilterProgressWindow, view, [view, hiddenFrom] {
        QTimer::singleShot(0, view, [view, hiddenFrom] { showMarkedPeriod(view, hiddenFrom, hiddenFrom.addDays(1)); });
    });
    window.resize(1200, 760);
    window.show();
    view->refreshDisplayedData(&data);
    // The window (and the view, which waits for its workers) goes before the
    // data set.
    return app.exec();
}

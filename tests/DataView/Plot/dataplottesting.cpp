/*
 * Builds a plot view over a generated CSV data set for the plot tests. csv writes a header and 144
 * rows a day at 10-minute steps: A is the row index, B is twice it, C is a once-a-day sine of
 * amplitude 10, and D is 100. PlotViewRig imports the file, keeps all four channels, limits the
 * dates to the data's span, attaches default view settings and sizes the view to 900 by 700.
 * arrange, average and channel then edit those settings, and redraw refreshes the view and waits
 * for one more rebuild.
 */
#include "dataplottesting.h"

#include "../datasettesting.h"
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "testsupport.h"

#include <QtTest>
#include <cmath>

namespace dataplottesting {

namespace {
constexpr int rowsPerDay = 144;
const QStringList channelNames{"A", "B", "C", "D"};

// 144 rows of 600 s make 86400 s, one day. At row 36, C is 10 * sin(pi / 2) = 10.000.
QByteArray csv(int days, const QDateTime& start)
{
    QByteArray text = "Instrument Name:,Orchard\r\nSerial Number:,SFM1F001\r\nDate,Time,A,B,C,D\r\n";
    for (int i = 0; i < days * rowsPerDay; ++i) {
        const QDateTime t = start.addSecs(qint64(i) * 600);
        const double wave = 10.0 * std::sin(2.0 * M_PI * (i % rowsPerDay) / rowsPerDay);
        text += t.toString(QStringLiteral("dd/MM/yyyy,hh:mm:ss")).toLatin1()
            + QStringLiteral(",%1,%2,%3,100\r\n").arg(i).arg(2 * i).arg(wave, 0, 'f', 3).toLatin1();
    }
    return text;
}
} // namespace

PlotViewRig::PlotViewRig(int days, const QString& name)
{
    const QDateTime start(QDate(2022, 6, 1), QTime(0, 0), Qt::LocalTime);
    data = std::make_unique<TevCsv>(datasettesting::writeCsv(name, csv(days, start)), true);
    QString message;
    if (!datasettesting::importRows(data.get(), &message))
        qFatal("import failed: %s", qPrintable(message));
    if (!datasettesting::filterChannels(data.get(), channelNames, channelNames))
        qFatal("channel filter failed");
    first = data->getFirstDate();
    last = data->getLastDate();
    // The end is one second past the last row's time, so the range covers the last row.
    if (!datasettesting::filterDate(data.get(), first, last.addSecs(1)))
        qFatal("date filter failed");
    settings = new TevSingleViewSettings(data->getKey(), static_cast<TevSettingsManager*>(nullptr), data.get());
    settings->setDefault();
    data->setViewSettings(settings);
    view = std::make_unique<w_DataPlot>(nullptr);
    view->setDateRange(first, last, false, QDateTime(), QDateTime());
    view->resize(900, 700);
}

// The view goes first: it waits for its workers, which use the series.
PlotViewRig::~PlotViewRig()
{
    // Reset explicitly so the view goes before the data, whatever the member order.
    view.reset();
    data.reset();
}

// plotNumbers.value(i) gives 0 for channels past the list's end. The plot list is then grown with
// default PlotSettings or cut to exactly plots entries.
void PlotViewRig::arrange(const QList<int>& plotNumbers, int plots)
{
    for (int i = 0; i < channelNames.size(); ++i) {
        for (PlottableSettings* record : settings->channels()) {
            if (record->channelName == channelNames.at(i))
                record->plotIndex = plotNumbers.value(i);
        }
    }
    while (settings->plots().size() < plots)
        settings->plots().append(PlotSettings());
    while (settings->plots().size() > plots)
        settings->plots().removeLast();
}

PlottableSettings* PlotViewRig::channel(const QString& name, bool overlay) const
{
    for (PlottableSettings* record : settings->channels()) {
        if (record->channelName == name && record->overlay == overlay)
            return record;
    }
    return nullptr;
}

void PlotViewRig::average(const QStringList& names, int window)
{
    for (const QString& name : names) {
        PlottableSettings* record = channel(name);
        record->filter.setAverageWindow(window);
        record->filter.setAverageEnabled(true);
    }
}

// Waits up to 30 s, scaled, for the count to reach rebuilds. It returns true only if the count is
// exactly that number, so an extra rebuild also fails.
bool PlotViewRig::waitForRebuild(int rebuilds)
{
    return QTest::qWaitFor([&] { return view->rebuildCount() >= rebuilds; }, 30000 * testsupport::timeScale())
        && view->rebuildCount() == rebuilds;
}

bool PlotViewRig::redraw()
{
    const int before = view->rebuildCount();
    view->refreshDisplayedData(data.get());
    return waitForRebuild(before + 1);
}

QStringList PlotViewRig::curveTitles(int index) const
{
    QStringList titles;
    const Plot* shown = plot(index);
    for (int i = 0; shown && i < shown->curveCount(); ++i)
        titles.append(shown->curve(i)->title().text());
    return titles;
}

Plot* PlotViewRig::plot(int index) const
{
    return view->plotAt(index);
}

} // namespace dataplottesting

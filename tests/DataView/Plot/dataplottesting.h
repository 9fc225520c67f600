#ifndef TEV_TESTS_DATAVIEW_PLOT_DATAPLOTTESTING_H
#define TEV_TESTS_DATAVIEW_PLOT_DATAPLOTTESTING_H

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <memory>

class Plot;
class PlottableSettings;
class TevCsv;
class TevSingleViewSettings;
class w_DataPlot;

namespace dataplottesting {

// A CSV data set of ten-minute rows over some days, its channels A, B, C
// and D read and filtered into plot series, with view settings of its own,
// and a plot view showing its whole period.
struct PlotViewRig
{
    // The channels' values: A counts the rows, B twice that, C a daily
    // wave, D stays at 100.
    explicit PlotViewRig(int days = 3, const QString& name = QStringLiteral("SFM1F001.csv"));
    ~PlotViewRig();

    std::unique_ptr<TevCsv> data;
    TevSingleViewSettings* settings = nullptr;
    std::unique_ptr<w_DataPlot> view;
    QDateTime first;
    QDateTime last;

    // Plot numbers of A, B, C and D (0: not plotted) and the number of plots.
    void arrange(const QList<int>& plotNumbers, int plots);
    PlottableSettings* channel(const QString& name, bool overlay = false) const;
    // A running average of the window on the channels.
    void average(const QStringList& names, int window);
    // Starts a redraw and waits until the plots were built again; false
    // when they were not within the time-out.
    bool redraw();
    bool waitForRebuild(int rebuilds);
    // The curves of a plot by title.
    QStringList curveTitles(int plot) const;
    Plot* plot(int index) const;
};

} // namespace dataplottesting

#endif

#ifndef TEV_DATAVIEW_PLOT_W_DATAPLOT_H
#define TEV_DATAVIEW_PLOT_W_DATAPLOT_H

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStack>

class Plot;
class PlotSettings;
struct PlottableSettings;
class QSignalMapper;
class QThread;
class TevData;
class TevSingleViewSettings;
class cTevPlotData;
class plotCurve;
class plotFilter;
class w_Legend;
class w_LegendContainer;
class w_filterProgress;

namespace Ui {
class w_DataPlot;
}

// The plots of a data view: one data set's channels drawn in a vertical
// stack of time-series plots, each with its legend strip above it, as the
// data set's view settings describe them.
//
// A redraw has two halves. First every plotted channel whose filter settings
// ask for processing gets a worker thread that processes its series, while
// the "Filtering" window shows; when the last worker has reported, every plot
// is built again from the settings.
//
// Workers of an earlier redraw may still run when a new one starts. A series
// is processed by one worker at a time (a new redraw's worker for a series
// that is still busy starts when the earlier one has reported), and the
// plots are rebuilt only once no worker runs at all, so a rebuild never
// reads a series that a worker is rewriting. Curves hold the series' vectors
// as shared copies, which stay alive while a worker puts new ones in place.
class w_DataPlot : public QFrame
{
    Q_OBJECT
public:
    explicit w_DataPlot(QWidget* parent);
    ~w_DataPlot() override;

    // Used by the next rebuild and by every shared zoom.
    void setDateRange(QDateTime from, QDateTime to, bool overlay, QDateTime overlayFrom, QDateTime overlayTo);
    // Binds the data set and starts a redraw.
    void refreshDisplayedData(TevData* data);

    // Pointer modes, switched by the data view's tool buttons.
    void updateCursor();
    void setAnnotationMode(bool on);
    void setMarkTimeMode(bool on);
    void setPickerEnabled(bool on);

    // Lets the user choose plots and a file type, and writes the chosen
    // plots as images or documents; *exportDirectory is the folder offered
    // and, after an export, the one chosen. False when nothing was written
    // or a file failed (the user is told which).
    bool exportImages(QString* exportDirectory);

    TevData* dataSet() const { return data; }
    int plotCount() const { return plots.size(); }
    Plot* plotAt(int index) const;
    w_LegendContainer* legendsAt(int index) const;
    // Workers of the current redraw that have not reported yet.
    int outstandingWorkerCount() const { return outstandingWorkers; }
    // Workers of any redraw still running.
    int runningWorkerCount() const { return running.size(); }
    int rebuildCount() const { return rebuilds; }
    w_filterProgress* progressWindow() const;

    void resizeEvent(QResizeEvent* event) override;

public slots:
    void RefreshDisplayedDataComplete(plotFilter* filterObject);
    void handle_filterProgressWindowClosed();

    void setCanEdit(bool canEdit);
    void handle_plotMouseClicked(int iPlot);
    void handle_plotMouseDoubleClicked(int iPlot);
    void handle_legendClicked(int iPlot);
    void handle_canvasDoubleClicked(int iPlot);
    void handle_legendDoubleClicked(w_LegendContainer* legcon, w_Legend* legend);
    void handle_zoomed(Plot* sender);
    void handle_timeSelectionChanged(QDateTime start, QDateTime stop);
    void handle_timeSelectionClick();

signals:
    void closeFilterProgressWindow();
    void channelNamesChanged();
    void dataMarkingChanged();

private:
    struct CurveRecord
    {
        PlottableSettings* channel = nullptr;
        plotCurve* curve = nullptr;
        w_Legend* legend = nullptr;
        cTevPlotData* series = nullptr;
        // The times the curve draws, shared with it.
        QVector<double> times;
    };
    struct PlotRecord
    {
        PlotSettings* settings = nullptr;
        Plot* plot = nullptr;
        w_LegendContainer* legends = nullptr;
        QList<CurveRecord> curves;
    };
    struct RunningFilter
    {
        plotFilter* filter = nullptr;
        QThread* thread = nullptr;
        int cycle = 0;
    };

    QList<PlotRecord*> plots;
    Ui::w_DataPlot* ui;
    TevData* data = nullptr;
    QSignalMapper* doubleClickMapper;
    QSignalMapper* legendClickMapper;
    QSignalMapper* canvasDoubleClickMapper;
    bool pickerOn = false;
    bool annotationMode = false;
    bool markTimeMode = false;
    int currentPlot = 0;
    int outstandingWorkers = 0;
    QPointer<w_filterProgress> progress;
    QDateTime from;
    QDateTime to;
    QDateTime overlayFrom;
    QDateTime overlayTo;
    bool overlay = false;
    bool canEdit = true;
    QStack<QRectF> savedZoomStack;
    int savedZoomIndex = -1;

    // The redraw that workers report to; reports of earlier ones only
    // release their worker.
    int cycle = 0;
    QList<RunningFilter> running;
    // Series of the current redraw waiting for an earlier worker on them.
    QList<cTevPlotData*> waitingSeries;
    bool rebuildPending = false;
    bool zooming = false;
    int rebuilds = 0;

    TevSingleViewSettings* viewSettings() const;
    void addSecondaryPeriodChannels(TevSingleViewSettings* settings);
    void startWorkers(TevSingleViewSettings* settings);
    void showProgressWindow();
    bool isBusy(const cTevPlotData* series) const;
    void startFilter(cTevPlotData* series);
    // Joins and deletes a worker; returns the redraw it belonged to.
    int releaseFilter(plotFilter* filter);
    void startWaitingFilter(cTevPlotData* series);
    void stopAllFilters();

    // Rebuild; false when there was no plot to build.
    bool rebuild(TevSingleViewSettings* settings);
    void takeDownPlots();
    void buildPlot(PlotSettings* settings);
    // As many time labels as the width holds.
    static void fitTimeLabels(Plot* plot, int width);
    void addCurve(PlottableSettings* channel);
    void prepareCurves();
    void finishPlot(int index);
    void wirePlot(int index);
    bool isDrawn(const PlottableSettings* channel) const;

    // Interaction.
    PlotRecord* plotRecord(int index) const;
    void editPlot(int iPlot, int page, bool atClickedPoint);
    void applyStartDayToOtherPlots(const PlotSettings* edited);
    QStringList selectedChannelNames() const;
    void addMarkedDataRule(const QDateTime& start, const QDateTime& stop, const QStringList& channels);
};

#endif

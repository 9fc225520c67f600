#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVWUPLOTSWIDGET_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVWUPLOTSWIDGET_H

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <qwt_series_data.h>

class KlvWuClass;
class KlvWuDisplaySettings;
class KlvWuGroup;
class Plot;
class QSignalMapper;
class QTimer;
class QwtPlotCurve;
class myPlotScaleDraw;
namespace Ui {
class KlvWuPlotsWidget;
}

// One tab of the water-use view: the figures of one group (the period, the
// water used in it per tree, per area unit and overall, and on the selected
// day, also as a depth) above four charts: the daily bars, the hourly water
// use of the selected day with the raw heat-pulse velocities of that day,
// and the sap velocity or flow over the whole period. A click on a day's bar
// selects that day.
class KlvWuPlotsWidget : public QWidget
{
    Q_OBJECT
public:
    KlvWuPlotsWidget(KlvWuGroup* group, QWidget* parent);
    ~KlvWuPlotsWidget() override;

    // Litres with two decimals in L, kL, ML or GL.
    static QString volumeText(float litres);
    QString labelPrefix() const;
    // The group's water per tree on the local day of x (a plot date value);
    // 0 when the day has no total.
    double usageOfDay(double x) const;
    // The group's water per area unit on that day: each species' mean per
    // tree times its stems per area unit, added over the species.
    double usagePerAreaOfDay(double x) const;
    // That water spread over one area unit, in millimetres.
    double depthMm(double x) const;

    Plot* getDailyPlot() const { return dailyPlot; }
    Plot* getHourlyPlot() const { return hourlyPlot; }
    Plot* getRawPlot() const { return rawPlot; }
    Plot* getPeriodPlot() const { return periodPlot; }
    KlvWuGroup* getGroup() const { return group; }
    const QList<QwtPlotCurve*>& getFlowCurves() const { return flowCurves; }
    const QList<QwtPlotCurve*>& getInnerCurves() const { return innerCurves; }
    const QList<QwtPlotCurve*>& getOuterCurves() const { return outerCurves; }
    const QList<QwtPlotCurve*>& getAverageCurves() const { return averageCurves; }

    void drawDailyChart();
    void drawHourlyChart(QDateTime from, QDateTime to);
    void drawRawChart(QDateTime from, QDateTime to);
    void drawPeriodChart();
    void applyVelocityMode();
    void updatePeriodYRange();

signals:
    void vSplitterMove(QList<int> sizes);
    void hSplitterMove(QList<int> sizes);
    void vsflowToggled(bool checked);
    void autoUpdate();
    void configurationChanged();

public slots:
    void refresh();
    void dailyWaterUsageBarPlotClicked();
    void setHSplitter(QList<int> sizes);
    void setVSplitter(QList<int> sizes);
    void handleShowHourly(bool show);
    void handleShowTable(bool show);
    void handleShowPoints(bool show);
    void handleVsFlowToggled(bool checked);
    void hSplitterMoved(int pos, int index);
    void vSplitterMoved(int pos, int index);
    void autoUpdateTimerExpired();
    void editConfiguration(int index);
    void handleZoomed(Plot* sender);

private slots:
    void on_btn_VsFlow_clicked();
    void on_btn_ShowPointsToggle_toggled(bool checked);
    void on_tBtn_EditParameters_clicked();

private:
    KlvWuClass* controller() const;
    const KlvWuDisplaySettings& display() const;
    void showSelectedDay(double x);
    void showFigures();
    QList<Plot*> existingCharts() const;
    void setChartWidth(Plot* chart);
    Plot* newChart(bool interactive, bool legend, bool dateAxes);
    QString curveTitle(const class KlvWuTable* table, const QString& kind) const;
    QwtPlotCurve* addTreeCurve(Plot* chart, const class KlvWuTable* table, const QString& kind,
                               const QVector<double>& x, const QVector<double>& y, const QColor& colour, int width);
    QwtPlotCurve* addTreeCurve(Plot* chart, const class KlvWuTable* table, const QString& kind,
                               QwtSeriesData<QPointF>* samples, const QColor& colour, int width);
    void setLegendRows(Plot* chart);
    void addPeriodCurvesOf(class KlvWuTable* table);
    void addOverlayCurve(class KlvWuTable* table);
    QwtPlotCurve* addCurve(Plot* chart, const QString& title, const QVector<double>& x, const QVector<double>& y,
                           const QColor& colour, int width);
    QwtPlotCurve* addCurve(Plot* chart, const QString& title, QwtSeriesData<QPointF>* samples, const QColor& colour,
                           int width);

    Ui::KlvWuPlotsWidget* ui;
    KlvWuGroup* group = nullptr;
    Plot* dailyPlot = nullptr;
    Plot* hourlyPlot = nullptr;
    myPlotScaleDraw* hourlyScaleDraw = nullptr;
    Plot* rawPlot = nullptr;
    Plot* periodPlot = nullptr;
    QList<QwtPlotCurve*> innerCurves;
    QList<QwtPlotCurve*> outerCurves;
    QList<QwtPlotCurve*> averageCurves;
    QList<QwtPlotCurve*> flowCurves;
    QTimer* autoUpdateTimer = nullptr;
    int minutesToUpdate = 0;
    QSignalMapper* editMapper = nullptr;
    // Set while the charts are drawn or follow a zoom: the ranges they set
    // themselves are not zooms of the user.
    bool settingRanges = false;
};

#endif

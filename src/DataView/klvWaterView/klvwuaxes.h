#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVWUAXES_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVWUAXES_H

#include <QObject>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>

class QwtPlot;

// Time axis labels of the water-use day charts: weekday and time over the
// date, in local time.
class myPlotScaleDraw : public QwtScaleDraw
{
public:
    explicit myPlotScaleDraw(QwtPlot* plot)
        : chart(plot)
    {
    }
    QwtText label(double value) const override;
    QwtPlot* plot() const { return chart; }
    // Labels are cached by Qwt; a redraw of other days needs them anew.
    void clearLabels() { invalidateCache(); }

private:
    QwtPlot* chart = nullptr;
};

// Evenly spaced major ticks in whole milliseconds over the axis interval,
// with no medium or minor ticks.
class myDateScaleEngine : public QwtLinearScaleEngine
{
public:
    myDateScaleEngine()
        : QwtLinearScaleEngine(10)
    {
    }
    QwtScaleDiv divideScale(double x1, double x2, int maxMajorSteps, int maxMinorSteps,
                            double stepSize = 0.0) const override;

    double factor = 1.0;
};

// Keeps as many time labels on a chart's bottom axis as its width holds
// side by side: a narrow chart gets fewer ticks instead of labels drawn over
// each other. Lives as the chart's child and follows its resizes.
class myTimeAxisFitter : public QObject
{
public:
    explicit myTimeAxisFitter(QwtPlot* plot);
    // The major steps a canvas of that width holds side by side, for labels
    // of that width with their gap (1 to 8).
    static int stepsFor(int canvasWidth, int labelWidth);
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QwtPlot* chart;
};

#endif

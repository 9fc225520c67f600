#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVWUAXES_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVWUAXES_H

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

#endif

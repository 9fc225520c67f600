#ifndef TEV_WIDGETS_CDATEPLOTSCALEDRAW_H
#define TEV_WIDGETS_CDATEPLOTSCALEDRAW_H

#include <QString>
#include <qwt_date_scale_draw.h>

class Plot;

// Date-time axis labels whose format follows the span of the plot's xBottom
// scale, optionally with a day count above the date. Tick values are
// milliseconds since the epoch, as Qwt's date scales use.
class cDatePlotScaleDraw : public QwtDateScaleDraw
{
public:
    explicit cDatePlotScaleDraw(Plot* plot);

    // A fixed label format; empty goes back to the automatic one. Shows from
    // the next change of the scale division.
    void setDateFormat(const QString& format);
    QString fixedDateFormat() const { return dateFormat; }

    // Drops the cached labels so that the next paint builds them anew.
    void clearLabelCache();

    QwtText label(double value) const override;

    // The automatic label format for a visible span in days.
    static QString formatForSpan(double spanDays);

private:
    Plot* plot;
    QString dateFormat;
};

#endif

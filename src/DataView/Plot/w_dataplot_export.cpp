// The plots written as images or documents.
#include "w_dataplot.h"

#include "Helper/prompt.h"
#include "Widgets/plot.h"
#include "Widgets/plotdocumentwriter.h"
#include "Widgets/w_plotexportformat.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <qwt_legend.h>
#include <qwt_plot_renderer.h>

namespace {
const QSize previewSize(2000, 1500);
const QSizeF defaultDocumentSize(320, 180);

// Exported plots carry a Qwt legend on top; the view's own legend strips
// stay as they are.
void showTopLegends(const QList<QwtPlot*>& plots, bool on)
{
    for (QwtPlot* plot : plots) {
        plot->insertLegend(on ? new QwtLegend() : nullptr, QwtPlot::TopLegend);
        if (!on)
            plot->replot();
    }
}

QPixmap preview(QwtPlot* plot)
{
    QPixmap pixmap(previewSize);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    QwtPlotRenderer().render(plot, &painter, QRectF(QPointF(0, 0), previewSize));
    return pixmap;
}
} // namespace

bool w_DataPlot::exportImages(QString* exportDirectory)
{
    QList<QwtPlot*> shown;
    for (const PlotRecord* record : qAsConst(plots))
        shown.append(record->plot);
    QList<QPixmap> previews;
    for (QwtPlot* plot : qAsConst(shown)) {
        showTopLegends({plot}, true);
        previews.append(preview(plot));
        showTopLegends({plot}, false);
    }
    QString prefix;
    QString suffix;
    int size[2] = {-1, -1};
    QString directory = *exportDirectory;
    QList<int> chosen;
    // The dialog has no parent, so it stays while the window closes; the
    // plots are then gone.
    const QPointer<w_DataPlot> alive(this);
    w_plotExportFormat dialog(nullptr, &prefix, &suffix, size, &directory, &previews, &chosen);
    if (prompt::exec(&dialog) != QDialog::Accepted || !alive)
        return false;
    QList<QwtPlot*> chosenPlots;
    for (int index : qAsConst(chosen))
        chosenPlots.append(shown.value(index));
    chosenPlots.removeAll(nullptr);
    const QSizeF millimetres = size[0] > 0 && size[1] > 0 ? QSizeF(size[0], size[1]) : defaultDocumentSize;
    showTopLegends(chosenPlots, true);
    const QStringList failures = writePlotFiles(shown, chosen, directory, prefix, suffix, millimetres);
    // The exported legends go before the user is told: the view's own
    // legend strips stay the only ones on screen.
    showTopLegends(chosenPlots, false);
    *exportDirectory = directory;
    return reportPlotExport(this, failures, directory);
}

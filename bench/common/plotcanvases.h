#ifndef TEV_BENCH_PLOTCANVASES_H
#define TEV_BENCH_PLOTCANVASES_H

#include "DataView/Plot/w_dataplot.h"
#include "Widgets/plot.h"

#include <QList>

namespace benchsupport {
// The canvases of the plot view's plots, top to bottom, for a PaintCounter.
inline QList<QObject*> plotCanvases(const w_DataPlot& view)
{
    QList<QObject*> canvases;
    for (int i = 0; i < view.plotCount(); ++i)
        canvases.append(view.plotAt(i)->canvas());
    return canvases;
}
} // namespace benchsupport

#endif

/*
 * Sets the plot style; an unchanged style returns early and leaves the symbol untouched.
 */
#include "stylesettings.h"

void StyleSettings::setPlotStyle(int style)
{
    if (style == plotStyle)
        return;
    plotStyle = style;
    if ((style == Scatter || style == LineWithPoints) && symbolStyle == NoSymbol)
        symbolStyle = CrossSymbol;
}

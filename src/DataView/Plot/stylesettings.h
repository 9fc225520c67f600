#ifndef TEV_DATAVIEW_PLOT_STYLESETTINGS_H
#define TEV_DATAVIEW_PLOT_STYLESETTINGS_H

#include <QColor>

// How a curve or a marker is drawn.
struct StyleSettings
{
    enum PlotStyle {
        Line = 0,
        Scatter = 2,
        Impulse = 3,
        LineWithPoints = 4,
    };
    // QwtSymbol::Style values the records name.
    static constexpr int NoSymbol = -1;
    static constexpr int EllipseSymbol = 0;
    static constexpr int CrossSymbol = 8;

    // Kept, copied and stored; nothing draws from it.
    bool reserved = false;
    int plotStyle = Line;
    // A QwtSymbol::Style, NoSymbol for none.
    int symbolStyle = NoSymbol;
    // A Qt::PenStyle.
    int linePenStyle = 1;
    // Invalid until a colour is chosen.
    QColor lineColour;
    // The fill under a curve; a marker's symbol fill and label text.
    QColor shadingColour = QColor(Qt::transparent);
    // Pen width in pixels, 1 to 5.
    int thickness = 1;

    // A style drawn with points gets the cross when it has no symbol yet.
    void setPlotStyle(int style);
};

#endif

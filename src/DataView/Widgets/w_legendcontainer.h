#ifndef TEV_DATAVIEW_WIDGETS_W_LEGENDCONTAINER_H
#define TEV_DATAVIEW_WIDGETS_W_LEGENDCONTAINER_H

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

class QSpacerItem;
class w_Legend;

namespace Ui {
class w_LegendContainer;
}

// The legend strip above one plot: its entries flow into a grid with as many
// columns as the widest entry allows at the strip's width. Clicking an entry
// selects it alone (and, through the plot view, its curve).
class w_LegendContainer : public QFrame
{
    Q_OBJECT
public:
    explicit w_LegendContainer(QWidget* parent);
    ~w_LegendContainer() override;

    // The entry is placed in the grid at the next layout pass.
    w_Legend* addLegend(QString name, bool onLeftAxis, bool active, QColor colour);
    // Lays the entries out once any were added.
    void refreshLayout();

    QList<w_Legend*> legends() const { return legendList; }
    int columnCount() const { return columns; }
    int rowCount() const { return rows; }

    // Public so that the plot view passes its own resizes on.
    void resizeEvent(QResizeEvent* event) override;

signals:
    void legendClicked();
    void legendDoubleClicked();

private slots:
    void handle_mouseClicked(w_Legend* legend);
    void handle_mouseDoubleClicked(w_Legend* legend);

private:
    Ui::w_LegendContainer* ui;
    QList<w_Legend*> legendList;
    QList<QSpacerItem*> spacers;
    int widestLegend = 0;
    bool laidOut = false;
    bool dirty = false;
    int columns = 0;
    int rows = 0;

    void layoutLegends();
    void takeOutOfGrid();
};

#endif

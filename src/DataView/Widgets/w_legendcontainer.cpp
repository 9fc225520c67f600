#include "w_legendcontainer.h"

#include "ui_w_legendcontainer.h"
#include "w_legend.h"

#include <QSpacerItem>

namespace {
constexpr int columnSpacing = 20;
constexpr int cellMargin = 10;
} // namespace

w_LegendContainer::w_LegendContainer(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_LegendContainer)
{
    ui->setupUi(this);
    ui->gridLayout->setHorizontalSpacing(columnSpacing);
}

// The legends go with their parent; the spacers are this strip's own.
w_LegendContainer::~w_LegendContainer()
{
    takeOutOfGrid();
    delete ui;
}

w_Legend* w_LegendContainer::addLegend(QString name, bool onLeftAxis, bool active, QColor colour)
{
    auto* legend = new w_Legend(name, onLeftAxis, active, colour, this);
    legendList.append(legend);
    connect(legend, &w_Legend::mouseClicked, this, &w_LegendContainer::handle_mouseClicked);
    connect(legend, &w_Legend::mouseDoubleClicked, this, &w_LegendContainer::handle_mouseDoubleClicked);
    widestLegend = qMax(widestLegend, legend->requiredWidth());
    dirty = true;
    return legend;
}

void w_LegendContainer::refreshLayout()
{
    if (dirty)
        layoutLegends();
}

void w_LegendContainer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (laidOut && dirty)
        layoutLegends();
}

void w_LegendContainer::takeOutOfGrid()
{
    for (w_Legend* legend : qAsConst(legendList))
        ui->gridLayout->removeWidget(legend);
    for (QSpacerItem* spacer : qAsConst(spacers)) {
        ui->gridLayout->removeItem(spacer);
        delete spacer;
    }
    spacers.clear();
}

// Row by row, each row closed by a spacer that takes the width left over, so
// that the entries stay packed to the left.
void w_LegendContainer::layoutLegends()
{
    if (laidOut)
        takeOutOfGrid();
    columns = qMax(1, width() / (widestLegend + cellMargin));
    rows = (legendList.size() + columns - 1) / columns;
    int next = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns && next < legendList.size(); ++column)
            ui->gridLayout->addWidget(legendList.at(next++), row, column);
        auto* spacer = new QSpacerItem(1, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
        ui->gridLayout->addItem(spacer, row, columns);
        spacers.append(spacer);
    }
    laidOut = true;
}

// At most one entry stays selected; an inactive one is deselected at once.
void w_LegendContainer::handle_mouseClicked(w_Legend* legend)
{
    for (w_Legend* entry : qAsConst(legendList))
        entry->setSelected(entry == legend && entry->isActive());
    emit legendClicked();
}

void w_LegendContainer::handle_mouseDoubleClicked(w_Legend*)
{
    emit legendDoubleClicked();
}

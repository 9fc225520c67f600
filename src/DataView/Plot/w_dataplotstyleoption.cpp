/*
 * Shows one StyleSettings record in combo boxes and colour buttons and writes the user's changes
 * back into it. showStyle takes over the record, deleting the one held before unless it is the
 * same, and fills every control while filling is set. The slots store only when editable() finds a
 * record and no fill running, so filling never writes back. Each combo entry carries its style
 * value as item data from the tables below, and entries are selected and read by that value, not
 * by position. Slots whose change alters the visible rows or swatches call showStyle again on the
 * same record, and resizes of the panel or its colour buttons redraw the swatches.
 */
#include "w_dataplotstyleoption.h"

#include "Helper/prompt.h"
#include "ui_w_dataplotstyleoption.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Item data for each combo entry in list order, each table ending with the mixed value; setValues
// fills only as many entries as both the list and the table have.
constexpr int plotStyleValues[] = {StyleSettings::Line, StyleSettings::Impulse, StyleSettings::Scatter,
                                   StyleSettings::LineWithPoints, w_DataPlotStyleOption::MixedPlotStyle};
constexpr int lineStyleValues[] = {1, 2, 3, 4, 5, w_DataPlotStyleOption::MixedLineStyle};
constexpr int pointStyleValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                    w_DataPlotStyleOption::MixedPointStyle};
constexpr int thicknessValues[] = {1, 2, 3, 4, 5, w_DataPlotStyleOption::MixedThickness};
// A plot style that names no curve kind: the curve stays a plain line
// without points, so the panel treats it as one.
constexpr int unnamedLineStyle = 1;
// Swatches are this tall and take swatchShare of their button's width, inside an icon iconHeight
// tall.
constexpr int swatchHeight = 18;
constexpr int iconHeight = 24;
constexpr double swatchShare = 0.66;
constexpr int emptySwatchSize = 32;
// Alpha, out of 255, given to the line colour when a transparent shading is edited.
constexpr int shadingStartAlpha = 50;

template <size_t N>
void setValues(QComboBox* list, const int (&values)[N])
{
    for (int i = 0; i < list->count() && size_t(i) < N; ++i)
        list->setItemData(i, values[i]);
}

void selectValue(QComboBox* list, int value)
{
    // A value with no entry gives index -1 and an empty combo; the slots skip negative indexes.
    list->setCurrentIndex(list->findData(value));
}

// Fields the selected channels differ in are hatched.
QPixmap mixedSwatch(int width)
{
    QPixmap swatch(width, swatchHeight);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
    // Inset by 1 so the 2-pixel pen lies inside the pixmap.
    painter.drawRect(QRectF(1, 1, width - 2, swatchHeight - 2));
    return swatch;
}

QPixmap colourSwatch(int width, const QColor& colour, bool framed)
{
    QPixmap swatch(width, swatchHeight);
    swatch.fill(colour);
    if (framed) {
        QPainter painter(&swatch);
        painter.setPen(QPen(Qt::darkGray, 2));
        painter.drawRect(QRectF(1, 1, width - 2, swatchHeight - 2));
    }
    return swatch;
}

} // namespace

w_DataPlotStyleOption::w_DataPlotStyleOption(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataPlotStyleOption)
{
    ui->setupUi(this);
    // Must come before showStyle(nullptr), whose showNoStyle finds the mixed entries by their item
    // data.
    setItemValues();
    // The buttons get their width from the layouts after the panel's own
    // resize, so their swatches follow their resizes too.
    ui->btn_ChannelLineColour->installEventFilter(this);
    ui->btn_ChannelShadingColour->installEventFilter(this);
    showStyle(nullptr);
}

w_DataPlotStyleOption::~w_DataPlotStyleOption()
{
    delete record;
    delete ui;
}

void w_DataPlotStyleOption::setItemValues()
{
    setValues(ui->cb_ChannelPlotStyle, plotStyleValues);
    setValues(ui->cb_ChannelLineStyle, lineStyleValues);
    setValues(ui->cb_ChannelPointStyle, pointStyleValues);
    setValues(ui->cb_ChannelThickness, thicknessValues);
}

int w_DataPlotStyleOption::valueAt(const QComboBox* list, int index) const
{
    return list->itemData(index).toInt();
}

void w_DataPlotStyleOption::showStyle(StyleSettings* style)
{
    // Slots re-show the record they just edited; passing the same pointer must not delete it.
    if (style != record)
        delete record;
    record = style;
    if (!record) {
        showNoStyle();
        return;
    }
    filling = true;
    ui->groupBox_Display->setEnabled(true);
    selectValue(ui->cb_ChannelPlotStyle, record->plotStyle);
    // Example: outside marker mode a Scatter record hides the shading row and a Line record shows
    // it.
    const bool filled = record->plotStyle != StyleSettings::Scatter && record->plotStyle != StyleSettings::Impulse;
    ui->lbl_ChannelShadingColour->setVisible(markerMode || filled);
    ui->btn_ChannelShadingColour->setVisible(markerMode || filled);
    // None is added or dropped before the symbol is selected, so a record without a symbol finds
    // its entry.
    if (!markerMode)
        showNoneEntry(record->plotStyle == StyleSettings::Impulse);
    selectValue(ui->cb_ChannelPointStyle, record->symbolStyle);
    selectValue(ui->cb_ChannelLineStyle, record->linePenStyle);
    selectValue(ui->cb_ChannelThickness, record->thickness);
    updateColourButtons();
    if (!markerMode)
        showRows();
    filling = false;
}

void w_DataPlotStyleOption::showNoStyle()
{
    filling = true;
    // Only the plot and line style combos move to their mixed entries before the whole group box
    // is disabled.
    ui->cb_ChannelPlotStyle->setCurrentIndex(ui->cb_ChannelPlotStyle->findData(MixedPlotStyle));
    ui->cb_ChannelLineStyle->setCurrentIndex(ui->cb_ChannelLineStyle->findData(MixedLineStyle));
    QPixmap white(emptySwatchSize, emptySwatchSize);
    white.fill(Qt::white);
    ui->btn_ChannelLineColour->setIcon(QIcon(white));
    ui->groupBox_Display->setEnabled(false);
    filling = false;
}

// Outside marker mode the rows follow the kind of curve.
void w_DataPlotStyleOption::showRows()
{
    // Example: Scatter hides line style and thickness, Line or unnamedLineStyle hides point style,
    // and Impulse or LineWithPoints show all three.
    const int plotStyle = record->plotStyle;
    setLineStyleVisible(plotStyle != StyleSettings::Scatter);
    setThicknessVisible(plotStyle != StyleSettings::Scatter);
    setPointStyleVisible(plotStyle != StyleSettings::Line && plotStyle != unnamedLineStyle);
}

// Only impulse curves offer no symbol at all.
void w_DataPlotStyleOption::showNoneEntry(bool shown)
{
    // The flag keeps None from being inserted twice and a real entry from being removed at index
    // 0.
    if (shown == noneEntryShown)
        return;
    // Inserting or removing at index 0 shifts the current index and would run the point-style slot
    // mid-change; the earlier blocking state is restored afterwards.
    const bool blocked = ui->cb_ChannelPointStyle->blockSignals(true);
    if (shown)
        ui->cb_ChannelPointStyle->insertItem(0, QStringLiteral("None"), StyleSettings::NoSymbol);
    else
        ui->cb_ChannelPointStyle->removeItem(0);
    ui->cb_ChannelPointStyle->blockSignals(blocked);
    noneEntryShown = shown;
}

void w_DataPlotStyleOption::setMarkerMode(bool on)
{
    markerMode = on;
    // Marker mode never offers None; showStyle then applies marker-mode visibility to the record
    // held, or empties the panel without one.
    if (markerMode)
        showNoneEntry(false);
    showStyle(record);
}

void w_DataPlotStyleOption::setPlotStyleVisible(bool visible)
{
    ui->lbl_ChannelPlotStyle->setVisible(visible);
    ui->cb_ChannelPlotStyle->setVisible(visible);
}

void w_DataPlotStyleOption::setLineStyleVisible(bool visible)
{
    ui->lbl_ChannelLineStyle->setVisible(visible);
    ui->cb_ChannelLineStyle->setVisible(visible);
}

void w_DataPlotStyleOption::setPointStyleVisible(bool visible)
{
    ui->lbl_ChannelPointStyle->setVisible(visible);
    ui->cb_ChannelPointStyle->setVisible(visible);
}

void w_DataPlotStyleOption::setThicknessVisible(bool visible)
{
    ui->lbl_ChannelThickness->setVisible(visible);
    ui->cb_ChannelThickness->setVisible(visible);
}

void w_DataPlotStyleOption::setShadingLabel(QString text)
{
    ui->lbl_ChannelShadingColour->setText(text);
}

void w_DataPlotStyleOption::resizeEvent(QResizeEvent* event)
{
    updateColourButtons();
    QFrame::resizeEvent(event);
}

bool w_DataPlotStyleOption::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        updateColourButtons();
    // Returns the base result so the button still gets its resize.
    return QFrame::eventFilter(watched, event);
}

void w_DataPlotStyleOption::updateColourButtons()
{
    // Without a record the line button keeps the white icon showNoStyle gave it.
    if (!record)
        return;
    showSwatch(ui->btn_ChannelLineColour, record->lineColour, false);
    showSwatch(ui->btn_ChannelShadingColour, record->shadingColour, true);
}

// A transparent shading shows as an empty framed swatch.
void w_DataPlotStyleOption::showSwatch(QPushButton* button, const QColor& colour, bool frameTransparent)
{
    // Example: a 100-pixel button gets a 66-pixel swatch; the minimum of 1 keeps a very narrow
    // button from getting an empty pixmap.
    const int width = qMax(1, int(button->width() * swatchShare));
    button->setIconSize(QSize(width, iconHeight));
    QPixmap swatch;
    // An invalid colour is the mixed value of several channels and shows hatched.
    if (!colour.isValid())
        swatch = mixedSwatch(width);
    else
        swatch = colourSwatch(width, colour, frameTransparent && colour == QColor(Qt::transparent));
    QIcon icon;
    icon.addPixmap(swatch, QIcon::Normal);
    // The same pixmap for the disabled state keeps the colour visible while the group box is
    // disabled.
    icon.addPixmap(swatch, QIcon::Disabled);
    button->setIcon(icon);
}

QColor w_DataPlotStyleOption::chooseColour(const QString& title, const QColor& start, bool withAlpha)
{
    QColorDialog dialog(this);
    dialog.setWindowTitle(title);
    // Set before the colour, which would lose its alpha otherwise.
    if (withAlpha)
        dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.setCurrentColor(start);
    if (prompt::exec(&dialog) != QDialog::Accepted)
        return QColor();
    return dialog.selectedColor();
}

void w_DataPlotStyleOption::on_btn_ChannelLineColour_clicked()
{
    if (!editable())
        return;
    // editable() has ruled out a null record, and the invalid colour of a cancelled dialog leaves
    // the record unchanged.
    const QColor colour = chooseColour(QStringLiteral("Select channel colour"), record->lineColour, false);
    if (!colour.isValid())
        return;
    record->lineColour = colour;
    // Re-showing the same record redraws both swatches without deleting it.
    showStyle(record);
}

void w_DataPlotStyleOption::on_btn_ChannelShadingColour_clicked()
{
    if (!editable())
        return;
    QColor start = record->shadingColour;
    // Example: a transparent shading on a red line opens the dialog at red with alpha 50, so the
    // new shading starts from the curve's colour.
    if (start == QColor(Qt::transparent)) {
        start = record->lineColour;
        start.setAlpha(shadingStartAlpha);
    }
    const QColor colour = chooseColour(QStringLiteral("Select shading colour"), start, true);
    if (!colour.isValid())
        return;
    record->shadingColour = colour;
    showStyle(record);
}

void w_DataPlotStyleOption::on_cb_ChannelPlotStyle_currentIndexChanged(int index)
{
    if (!editable() || index < 0)
        return;
    // Re-shown because the plot style decides the visible rows, the shading row and the None
    // entry.
    record->setPlotStyle(valueAt(ui->cb_ChannelPlotStyle, index));
    showStyle(record);
}

void w_DataPlotStyleOption::on_cb_ChannelLineStyle_currentIndexChanged(int index)
{
    // Line style, point style and thickness change no row's visibility, so they are stored without
    // re-showing.
    if (editable() && index >= 0)
        record->linePenStyle = valueAt(ui->cb_ChannelLineStyle, index);
}

void w_DataPlotStyleOption::on_cb_ChannelPointStyle_currentIndexChanged(int index)
{
    if (editable() && index >= 0)
        record->symbolStyle = valueAt(ui->cb_ChannelPointStyle, index);
}

void w_DataPlotStyleOption::on_cb_ChannelThickness_currentIndexChanged(int index)
{
    if (editable() && index >= 0)
        record->thickness = valueAt(ui->cb_ChannelThickness, index);
}

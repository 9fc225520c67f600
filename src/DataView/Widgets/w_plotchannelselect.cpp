/*
 * Holds one channel's plot choice in a hidden check box and a spin box of plot numbers, where 0
 * means not plotted. A press on the row toggles the check box. Its state slot then moves the spin
 * box between 0 and at least 1 and restyles the row, and each spin-box change is emitted as
 * axisChanged. The owner sets the highest plot number, bulk checking and axis numbers through the
 * handle_ slots.
 */
#include "w_plotchannelselect.h"

#include "DataView/Widgets/channelselectrow.h"
#include "Helper/globals.h"
#include "ui_w_plotchannelselect.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>

w_PlotChannelSelect::w_PlotChannelSelect(QString channelName, QString shownText, QWidget* parent)
    : QFrame(parent)
    , name(channelName)
    , ui(new Ui::w_PlotChannelSelect)
    , shown(shownText)
{
    ui->setupUi(this);
    // highestPlot starts at 1, so a new row offers only plots 0 and 1 until handle_UpdateMaxAxis
    // raises it.
    ui->spbox_GraphNumber->setRange(0, highestPlot);
    ui->spbox_GraphNumber->setValue(0);
    label = insertChannelRowLabel(ui->horizontalLayout, shownText, this);
    updateStyle();
    ui->chbox_Plot->hide();
}

w_PlotChannelSelect::~w_PlotChannelSelect()
{
    delete ui;
}

bool w_PlotChannelSelect::isChecked() const
{
    return ui->chbox_Plot->isChecked();
}

int w_PlotChannelSelect::getAxis() const
{
    bool ok = false;
    // The number is read from the spin box's text; a checked row whose text does not parse reports
    // 0, and so does any unchecked row.
    const int axis = ui->spbox_GraphNumber->text().toInt(&ok, 10);
    return ok && isChecked() ? axis : 0;
}

void w_PlotChannelSelect::remapAxis(QMap<int, int> map)
{
    // Example: with the map {1:2, 3:1}, a row on plot 3 moves to plot 1 and a row on plot 2 goes
    // to 0, because the map has no entry for 2.
    ui->spbox_GraphNumber->setValue(map.value(ui->spbox_GraphNumber->value(), 0));
}

void w_PlotChannelSelect::setDisplayText(QString text)
{
    shown = text;
    label->setText(text);
}

void w_PlotChannelSelect::handle_UpdateMaxAxis(int maxAxis)
{
    highestPlot = maxAxis;
    // A checked row may not go below plot 1; an unchecked row keeps 0 available.
    ui->spbox_GraphNumber->setRange(isChecked() ? 1 : 0, highestPlot);
}

void w_PlotChannelSelect::handle_SetPlotChecked(bool checked)
{
    ui->chbox_Plot->setChecked(checked);
    // A row already checked and on a nonzero plot keeps its number; any other row is put on plot 1
    // when checked or on 0 when not.
    if (!(isChecked() && ui->spbox_GraphNumber->value() != 0)) {
        ui->spbox_GraphNumber->setRange(checked ? 1 : 0, highestPlot);
        ui->spbox_GraphNumber->setValue(checked ? 1 : 0);
    }
    ui->spbox_GraphNumber->setEnabled(checked);
}

void w_PlotChannelSelect::handle_SetAxisNumber(int num)
{
    // The maximum is raised first, so that setValue does not clamp a number above it.
    if (ui->spbox_GraphNumber->maximum() < num)
        ui->spbox_GraphNumber->setMaximum(num);
    ui->spbox_GraphNumber->setValue(num);
    plotNumber = num;
}

void w_PlotChannelSelect::on_spbox_GraphNumber_valueChanged(int value)
{
    plotNumber = value;
    emit axisChanged(value);
}

void w_PlotChannelSelect::on_chbox_Plot_stateChanged(int state)
{
    if (state != Qt::Unchecked) {
        ui->spbox_GraphNumber->setEnabled(true);
        // Checking a row that was on plot 0 puts it on plot 1.
        if (ui->spbox_GraphNumber->value() == 0)
            ui->spbox_GraphNumber->setValue(1);
        emit checkChanged(true);
    } else {
        // The minimum goes back to 0 first; otherwise setValue(0) would be clamped to 1 on a row
        // that had been checked.
        ui->spbox_GraphNumber->setRange(0, highestPlot);
        ui->spbox_GraphNumber->setValue(0);
        ui->spbox_GraphNumber->setEnabled(false);
        emit checkChanged(false);
    }
    updateStyle();
}

void w_PlotChannelSelect::updateStyle()
{
    const bool checked = isChecked();
    setStyleSheet(checked ? FRAME_STYLE_SELECTED : FRAME_STYLE_UNSELECTED);
    label->setStyleSheet(checked ? QStringLiteral("QLabel { color : black; }") : QStringLiteral("QLabel { color : gray; }"));
    ui->spbox_GraphNumber->setVisible(checked);
}

// A plotted channel's spin box works as a spin box; every other press
// toggles the row.
void w_PlotChannelSelect::mousePressEvent(QMouseEvent* event)
{
    const QRect spinArea = ui->spbox_GraphNumber->geometry();
    qDebug() << "channel row press" << event->pos() << spinArea;
    // An unplotted row hides its spin box, so a press in that area still toggles the row.
    if (spinArea.contains(event->pos()) && getAxis() != 0) {
        QFrame::mousePressEvent(event);
        return;
    }
    ui->chbox_Plot->toggle();
}

/*
 * Turns edits of the search line into searchChanged signals and passes the select, deselect and
 * plot-number controls on as signals. The plot label and its spin box are hidden from the start.
 */
#include "w_plotchannelsearch.h"

#include "ui_w_plotchannelsearch.h"

w_PlotChannelSearch::w_PlotChannelSearch(QWidget* parent, int minimumSearchLength)
    : QFrame(parent)
    , ui(new Ui::w_PlotChannelSearch)
    , minimumLength(minimumSearchLength)
{
    ui->setupUi(this);
    ui->label_Plot->hide();
    ui->spbox_GraphNumber->hide();
    connect(ui->txt_ChannelSearch, &QLineEdit::returnPressed, this, &w_PlotChannelSearch::txt_ChannelSearchReturnPressed);
}

w_PlotChannelSearch::~w_PlotChannelSearch()
{
    delete ui;
}

void w_PlotChannelSearch::on_txt_ChannelSearch_textChanged(QString arg1)
{
    // Texts shorter than the minimum are held back, except the empty text; with a minimum of 2,
    // "a" emits nothing, while "" and "ab" are emitted.
    if (arg1.isEmpty() || arg1.size() >= minimumLength)
        emit searchChanged(arg1);
}

void w_PlotChannelSearch::txt_ChannelSearchReturnPressed()
{
    // ChannelSearch::parse reads the trailing carriage return as Return; clearing the field
    // afterwards also emits an empty search through the text slot.
    emit searchChanged(ui->txt_ChannelSearch->text() + QLatin1Char('\r'));
    ui->txt_ChannelSearch->clear();
}

void w_PlotChannelSearch::on_spbox_GraphNumber_valueChanged(int arg1)
{
    emit plotSelectionChanged(arg1);
}

void w_PlotChannelSearch::on_pButtonSelect_clicked()
{
    emit checkBoxChanged(true);
}

void w_PlotChannelSearch::on_pButtonDeselect_clicked()
{
    emit checkBoxChanged(false);
}

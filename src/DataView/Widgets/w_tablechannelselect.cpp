/*
 * Keeps one channel's table choice in a hidden check box. Any press on the row toggles it, and
 * each state change restyles the frame and the label. handle_SetTableChecked sets the state from
 * outside and goes through the same restyle.
 */
#include "w_tablechannelselect.h"

#include "DataView/Widgets/channelselectrow.h"
#include "Helper/globals.h"
#include "ui_w_tablechannelselect.h"

#include <QLabel>

w_TableChannelSelect::w_TableChannelSelect(QString channelName, QString shownText, QWidget* parent)
    : QFrame(parent)
    , name(channelName)
    , ui(new Ui::w_TableChannelSelect)
    , shown(shownText)
{
    ui->setupUi(this);
    // insertChannelRowLabel creates the label in the row's layout; it is kept for later text and
    // style changes.
    label = insertChannelRowLabel(ui->horizontalLayout, shownText, this);
    updateStyle();
    ui->chbox_Table->hide();
}

w_TableChannelSelect::~w_TableChannelSelect()
{
    delete ui;
}

bool w_TableChannelSelect::isChecked() const
{
    return ui->chbox_Table->isChecked();
}

void w_TableChannelSelect::setDisplayText(QString text)
{
    shown = text;
    label->setText(text);
}

void w_TableChannelSelect::handle_SetTableChecked(bool checked)
{
    // A change here fires the state slot, so the style follows; setting the state the box already
    // has fires nothing.
    ui->chbox_Table->setChecked(checked);
}

void w_TableChannelSelect::mousePressEvent(QMouseEvent*)
{
    ui->chbox_Table->toggle();
}

void w_TableChannelSelect::on_chbox_Table_stateChanged(int)
{
    updateStyle();
}

// An unchecked row's text keeps the default colour; only the plot rows
// grey theirs out.
void w_TableChannelSelect::updateStyle()
{
    const bool checked = isChecked();
    setStyleSheet(checked ? FRAME_STYLE_SELECTED : FRAME_STYLE_UNSELECTED);
    label->setStyleSheet(checked ? QStringLiteral("QLabel { color : black; }") : FRAME_STYLE_UNSELECTED);
}

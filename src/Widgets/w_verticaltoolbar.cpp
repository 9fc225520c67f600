/*
 * Builds the buttons from the form, shows only those whose bits the owner sets, and turns each
 * click into ButtonPushed carrying that button's bit, so the owner does the work; only the
 * maximise button has a changeable look.
 */
#include "w_verticaltoolbar.h"

#include "ui_w_verticaltoolbar.h"

#include <QIcon>

w_VerticalToolbar::w_VerticalToolbar(QWidget* parent, int buttons)
    : QFrame(parent)
    , ui(new Ui::w_VerticalToolbar)
{
    ui->setupUi(this);
    setVisibleButtons(buttons);
}

w_VerticalToolbar::~w_VerticalToolbar()
{
    delete ui;
}

void w_VerticalToolbar::setVisibleButtons(int Buttons)
{
    // Each button is shown when its bit is set and hidden otherwise, so 5 shows save to file and
    // maximise only, and a later call can hide buttons again.
    ui->btn_SaveToFile->setVisible(Buttons & SaveToFile);
    ui->btn_CopyToClipboard->setVisible(Buttons & CopyToClipboard);
    ui->btn_MaximiseMinimise->setVisible(Buttons & MaximiseMinimise);
    ui->btn_Download->setVisible(Buttons & Download);
}

void w_VerticalToolbar::setButtonState(int Buttons, int State)
{
    // A Buttons value without bit 4 changes nothing. State 0 gives the maximise look, 1 the
    // restore look; any other State leaves the button as it is.
    if (!(Buttons & MaximiseMinimise))
        return;
    if (State == 0) {
        ui->btn_MaximiseMinimise->setIcon(QIcon(QStringLiteral(":/new/buttonIcons/Resources/icon_Arrow_UpRight_Grey.png")));
        ui->btn_MaximiseMinimise->setToolTip(QStringLiteral("Maximise"));
    } else if (State == 1) {
        ui->btn_MaximiseMinimise->setIcon(
            QIcon(QStringLiteral(":/new/buttonIcons/Resources/icon_Arrow_DownLeft_Grey.png")));
        ui->btn_MaximiseMinimise->setToolTip(QStringLiteral("Minimse"));
    }
}

void w_VerticalToolbar::on_btn_SaveToFile_clicked()
{
    emit ButtonPushed(SaveToFile);
}

void w_VerticalToolbar::on_btn_CopyToClipboard_clicked()
{
    emit ButtonPushed(CopyToClipboard);
}

void w_VerticalToolbar::on_btn_MaximiseMinimise_clicked()
{
    emit ButtonPushed(MaximiseMinimise);
}

void w_VerticalToolbar::on_btn_Download_clicked()
{
    emit ButtonPushed(Download);
}

/*
 * Dialog that edits a channel's name and unit. It opens with the current values and shows the
 * defaults when they are given. OK writes both boxes into the caller's output strings and accepts;
 * Cancel rejects and leaves the outputs untouched.
 */
#include "w_channelnameeditor.h"

#include "ui_w_channelnameeditor.h"

w_ChannelNameEditor::w_ChannelNameEditor(QWidget* parent, QString currentName, QString defaultName,
                                         QString* newNameOut, QString currentUnit, QString defaultUnit,
                                         QString* newUnitOut)
    : QDialog(parent)
    , ui(new Ui::w_ChannelNameEditor)
    , newNameOut(newNameOut)
    , newUnitOut(newUnitOut)
{
    ui->setupUi(this);
    // An empty default name hides its rows and the restore button.
    if (defaultName.isEmpty()) {
        ui->lbl_DefaultChannelName->hide();
        ui->lbl_DefaultChannelNameHeading->hide();
        ui->btn_RestoreDefault->hide();
    } else {
        ui->lbl_DefaultChannelName->setText(defaultName);
    }
    // An empty default unit hides only its own rows; the restore button still depends on the
    // default name alone.
    if (defaultUnit.isEmpty()) {
        ui->lbl_DefaultChannelUnit->hide();
        ui->lbl_DefaultChannelUnitHeading->hide();
    } else {
        ui->lbl_DefaultChannelUnit->setText(defaultUnit);
    }
    ui->lbl_CurrentChannelName->setText(currentName);
    ui->txt_NewChannelName->setText(currentName);
    ui->lbl_CurrentChannelUnit->setText(currentUnit);
    ui->txt_NewChannelUnit->setText(currentUnit);
}

w_ChannelNameEditor::~w_ChannelNameEditor()
{
    delete ui;
}

void w_ChannelNameEditor::on_btn_RestoreDefault_clicked()
{
    ui->txt_NewChannelName->setText(ui->lbl_DefaultChannelName->text());
    // The unit comes from its label as well, which was filled only when a default unit was given.
    ui->txt_NewChannelUnit->setText(ui->lbl_DefaultChannelUnit->text());
}

// Both outputs are dereferenced without a null check, so the caller must pass valid pointers.
void w_ChannelNameEditor::on_btn_OK_clicked()
{
    *newNameOut = ui->txt_NewChannelName->text();
    *newUnitOut = ui->txt_NewChannelUnit->text();
    done(QDialog::Accepted);
}

void w_ChannelNameEditor::on_btn_Cancel_clicked()
{
    done(QDialog::Rejected);
}

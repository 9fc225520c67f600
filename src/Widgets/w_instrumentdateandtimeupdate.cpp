/*
 * Dialog that picks the date-time to put into the instrument record. The constructor fills the
 * editor with the current time and selects the computer-time radio button. That radio button's
 * toggle slot disables the user-defined frame while it is checked. Update stores the chosen value
 * under the instrument's data lock and closes accepted.
 */
#include "w_instrumentdateandtimeupdate.h"

#include "informationshadow.h"
#include "ui_w_instrumentdateandtimeupdate.h"

#include "Communications/instrument.h"

w_InstrumentDateAndTimeUpdate::w_InstrumentDateAndTimeUpdate(QWidget* parent, c_Instrument* instrument)
    : QDialog(parent), ui(new Ui::w_InstrumentDateAndTimeUpdate), m_instrument(instrument)
{
    ui->setupUi(this);
    applyInformationShadow(ui->labelInformation);
    ui->dateTimeEdit->setDateTime(QDateTime::currentDateTime());
    ui->rdbComputerDateAndTime->setChecked(true);
    // setChecked emits toggled only when the state changes, so the slot is called directly to be
    // sure the user-defined frame starts disabled.
    on_rdbComputerDateAndTime_toggled(true);
}

w_InstrumentDateAndTimeUpdate::~w_InstrumentDateAndTimeUpdate()
{
    delete ui;
}

void w_InstrumentDateAndTimeUpdate::on_rdbComputerDateAndTime_toggled(bool checked)
{
    ui->frameUserDefinedDateAndTime->setEnabled(!checked);
}

void w_InstrumentDateAndTimeUpdate::on_pushButton_clicked()
{
    // The computer time is read at the click, not at construction, so however long the dialog
    // stays open the value is current.
    const QDateTime chosen = ui->rdbComputerDateAndTime->isChecked() ? QDateTime::currentDateTime()
                                                                     : ui->dateTimeEdit->dateTime();
    // With no instrument the choice is dropped, but the dialog still closes accepted.
    if (m_instrument) {
        m_instrument->lockData();
        m_instrument->information.dateTimeToSet = chosen;
        m_instrument->unlockData();
    }
    done(QDialog::Accepted);
}

void w_InstrumentDateAndTimeUpdate::on_pushButton_2_clicked()
{
    done(QDialog::Rejected);
}

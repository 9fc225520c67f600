/*
 * Fills an information page with the application's version and release date and, when an
 * instrument is given, that instrument's serial numbers, firmware versions and firmware release
 * dates. LoadInformation is the entry point: it sets the application rows, then copies the
 * instrument rows under the instrument's data lock through showInstrument, which trims each text
 * and reformats the two dates.
 */
#include "w_applicationandinstrumentinformation.h"

#include "ui_w_applicationandinstrumentinformation.h"

#include "Communications/instrument.h"
#include "Helper/globals.h"
#include "Helper/utility.h"

#include <QCoreApplication>

namespace {
QString shownDate(const QString& ddMMyyyy)
{
    // Blanks around the reply text are trimmed before it is reformatted.
    return GetDateStringWithSlashes(ddMMyyyy.trimmed());
}
} // namespace

w_ApplicationAndInstrumentInformation::w_ApplicationAndInstrumentInformation(QWidget* parent,
                                                                             c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_ApplicationAndInstrumentInformation)
    , instrument(instrument)
{
    ui->setupUi(this);
}

w_ApplicationAndInstrumentInformation::~w_ApplicationAndInstrumentInformation()
{
    delete ui;
}

void w_ApplicationAndInstrumentInformation::LoadInformation()
{
    ui->lblApplicationVersion->setText(QCoreApplication::applicationVersion());
    ui->lblApplicationReleaseDate->setText(APPLICATION_RELEASE_DATE);
    // Without an instrument the method returns after the application rows, so the instrument
    // labels keep the text they already had.
    if (!instrument)
        return;
    // The communications thread writes these texts from replies.
    instrument->lockData();
    // showInstrument reads the record by reference, so it must run between lockData and
    // unlockData; outside the lock it could read fields the communications thread is writing.
    showInstrument(instrument->information);
    instrument->unlockData();
}

void w_ApplicationAndInstrumentInformation::showInstrument(const DeviceInformation& information)
{
    ui->lblInstrumentSerialNumber->setText(information.unitSerial.trimmed());
    ui->lblCOMSerialNumber->setText(information.comSerial.trimmed());
    ui->lblCOMFirmwareVersion->setText(information.comFirmware.trimmed());
    ui->lblAppSerialNumber->setText(information.appSerial.trimmed());
    ui->lblAppFimrwareVersion->setText(information.appFirmware.trimmed());
    ui->lblCOMFirmwareVersionReleaseDate->setText(shownDate(information.comFirmwareDate));
    ui->lblAppFimrwareVersionReleaseDate->setText(shownDate(information.appFirmwareDate));
}

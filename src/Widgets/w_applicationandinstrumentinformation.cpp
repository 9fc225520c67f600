#include "w_applicationandinstrumentinformation.h"

#include "ui_w_applicationandinstrumentinformation.h"

#include "Helper/utility.h"

#include <QCoreApplication>

namespace {
const QString applicationReleaseDate = QStringLiteral("28/10/2019");

QString shownDate(const QString& ddMMyyyy)
{
    return GetDateStringWithSlashes(ddMMyyyy.trimmed());
}
} // namespace

w_ApplicationAndInstrumentInformation::w_ApplicationAndInstrumentInformation(
    QWidget* parent, const InstrumentIdentitySource* instrument)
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
    ui->lblApplicationReleaseDate->setText(applicationReleaseDate);
    if (instrument)
        showInstrument(instrument->identityTexts());
}

void w_ApplicationAndInstrumentInformation::showInstrument(const InstrumentIdentityTexts& texts)
{
    ui->lblInstrumentSerialNumber->setText(texts.unitSerialNumber.trimmed());
    ui->lblCOMSerialNumber->setText(texts.comSerialNumber.trimmed());
    ui->lblCOMFirmwareVersion->setText(texts.comFirmwareVersion.trimmed());
    ui->lblAppSerialNumber->setText(texts.appSerialNumber.trimmed());
    ui->lblAppFimrwareVersion->setText(texts.appFirmwareVersion.trimmed());
    ui->lblCOMFirmwareVersionReleaseDate->setText(shownDate(texts.comFirmwareReleaseDate));
    ui->lblAppFimrwareVersionReleaseDate->setText(shownDate(texts.appFirmwareReleaseDate));
}

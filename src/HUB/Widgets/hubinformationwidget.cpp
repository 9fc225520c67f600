/*
 * Fills the hub information page from the instrument's device record and its hub configuration.
 * The constructor builds the generated form and sets the labels that carry hub-reported strings to
 * plain text. LoadInformation first writes the application's own version and release date. Then,
 * under the instrument's data mutex, it writes the serial number, firmware, firmware date, hub
 * type and one module name per slot. hubTypeName is static and turns a model code into a display
 * name.
 */
#include "HUB/Widgets/hubinformationwidget.h"

#include "ui_hubinformationwidget.h"

#include "Communications/instrument.h"
#include "HUB/Comms/hubconfiguration.h"
#include "Helper/globals.h"
#include "Helper/utility.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMutexLocker>

HubInformationWidget::HubInformationWidget(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::HubInformationWidget)
    , m_instrument(instrument)
{
    ui->setupUi(this);
    // These show what the hub reports: as text, never as markup.
    for (QLabel* label : {ui->lblInstrumentSerialNumber, ui->lblAppFimrwareVersion,
                          ui->lblAppFimrwareVersionReleaseDate})
        label->setTextFormat(Qt::PlainText);
}

HubInformationWidget::~HubInformationWidget()
{
    delete ui;
}

QString HubInformationWidget::hubTypeName(const QString& modelCode)
{
    // Upper-casing first makes the match case-insensitive, so "d006" and "D006" give the same
    // name. Any code not listed, an empty one included, falls through to "N/A".
    const QString code = modelCode.toUpper();
    if (code == QLatin1String("D006"))
        return QStringLiteral("Linkbox-A");
    if (code == QLatin1String("D005"))
        return QStringLiteral("Linkbox-B");
    if (code == QLatin1String("D009"))
        return QStringLiteral("Linkbox-C");
    return QStringLiteral("N/A");
}

void HubInformationWidget::LoadInformation()
{
    ui->lbl_AppSerialTitle->setText(QStringLiteral("Hub Type"));
    ui->lblApplicationVersion->setText(QCoreApplication::applicationVersion());
    ui->lblApplicationReleaseDate->setText(APPLICATION_RELEASE_DATE);
    // The lock is held from here to the end of the method, so the device record and the
    // configuration are read together. The three labels above come from the application itself and
    // are set before locking.
    QMutexLocker locker(m_instrument->dataMutex());
    const DeviceInformation& information = m_instrument->information;
    ui->lblInstrumentSerialNumber->setText(information.unitSerial.trimmed());
    ui->lblAppSerialNumber->setText(hubTypeName(information.appModelCode));
    ui->lblAppFimrwareVersion->setText(information.appFirmware.trimmed());
    ui->lblAppFimrwareVersionReleaseDate->setText(GetDateStringWithSlashes(information.appFirmwareDate.trimmed()));
    // A null result is handled below: every module label then shows "--".
    const auto* hub = m_instrument->configurationAs<HubConfiguration>();
    QLabel* const modules[HubConfiguration::kModuleSlots] = {ui->lblModule1, ui->lblModule2, ui->lblModule3,
                                                             ui->lblModule4};
    // moduleName takes slots numbered from 1 while the label array is indexed from 0, hence slot -
    // 1; slot 1 fills lblModule1.
    for (int slot = 1; slot <= HubConfiguration::kModuleSlots; ++slot)
        modules[slot - 1]->setText(hub ? hub->moduleName(slot) : QStringLiteral("--"));
}

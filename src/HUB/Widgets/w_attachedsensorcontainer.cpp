/*
 * Hosts the hub's SDI-12 data tab, its configuration page and a schedule editor, and passes the
 * hub window's calls on to them. The constructor looks up the read-back and edited records and the
 * firmware number under the data mutex, then gives the records to the child widgets.
 * configurationLoaded fills the schedule and enables Save. on_btnSave_clicked writes the schedule
 * into the edited record, disables the pages and queues the write. configurationUpdated re-enables
 * the pages and reports the result.
 */
#include "HUB/Widgets/w_attachedsensorcontainer.h"

#include "ui_w_attachedsensorcontainer.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/chhubchannel.h"
#include "HUB/Widgets/w_attachedsensorintervalwidget.h"
#include "HUB/Widgets/w_hubsdi12configuration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "Widgets/instrumentactionbutton.h"

#include <QColor>
#include <QMutexLocker>

namespace {

// Indexes of the stacked widget's two pages, which on_btnSwitch_clicked toggles between.
constexpr int DISPLAY_PAGE = 0;
constexpr int CONFIGURATION_PAGE = 1;
const char* const RIGHT_ARROW = ":/new/buttonIcons/Resources/icon_Arrow_Right_Green.png";
const char* const LEFT_ARROW = ":/new/buttonIcons/Resources/icon_Arrow_Left_Green.png";

} // namespace

AttachedSensorContainer::AttachedSensorContainer(c_Instrument* hub, QWidget* parent)
    : QFrame(parent), ui(new Ui::AttachedSensorContainer), m_instrument(hub)
{
    ui->setupUi(this);
    // Only the lookups run under the lock. The child widgets are built after it is released.
    SDI12LoggerConfiguration* readBack = nullptr;
    SDI12LoggerConfiguration* edited = nullptr;
    int firmware = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        readBack = chHubChannel::readBackRecord(m_instrument);
        edited = chHubChannel::editedRecord(m_instrument);
        firmware = m_instrument->information.appFirmwareNumber;
    }
    m_dataTab = new w_datatabui_SDI12Logger(m_instrument, readBack, nullptr, nullptr, REQUEST_TYPE_HUB_SDI12, this);
    ui->vlayDisplay->addWidget(m_dataTab);
    connect(m_dataTab, &w_datatabui_SDI12Logger::sig_updateMeasurementStatus, this,
            &AttachedSensorContainer::sl_measurementProgressUpdated);

    m_configurationPage = new w_HubSdi12Configuration(this, m_instrument, readBack, edited);
    ui->layoutSdi12->addWidget(m_configurationPage);

    m_intervalWidget = new IntervalWarmupWidget(this);
    ui->layoutSchedule->insertWidget(0, m_intervalWidget);
    // Firmware 239 hides the always-on controls and 240 shows them.
    m_intervalWidget->setAlwaysOnControlsVisible(firmware >= kAlwaysOnFirmware);
    // Nothing to save before the hub's schedule is known.
    ui->btnSave->setEnabled(false);

    connect(m_dataTab, &w_datatabui_SDI12Logger::sig_UpdateInstrumentActionButton, this,
            &AttachedSensorContainer::sl_UpdateInstrumentActionButton);
    connect(ui->buttonInstrumentAction, &QPushButton::clicked, m_dataTab,
            &w_datatabui_SDI12Logger::sl_InstrumentActionButtonPressed);
}

AttachedSensorContainer::~AttachedSensorContainer()
{
    delete ui;
}

void AttachedSensorContainer::sl_ContinuousUpdated()
{
    m_dataTab->sl_InstrumentChannelDataUpdated();
}

void AttachedSensorContainer::sl_InstrumentConnectionStatusChanged(bool connected)
{
    m_dataTab->sl_InstrumentConnectionStatusChanged(connected);
}

void AttachedSensorContainer::sl_RequestProgressChanged(int request, QString message, double progress)
{
    m_configurationPage->sl_RequestProgressChanged(request, message, progress);
}

// The configuration page loads first, then the schedule is copied from the read-back record, and
// only then is Save enabled. Save therefore never sends the empty schedule the interval widget
// starts with.
void AttachedSensorContainer::configurationLoaded()
{
    m_configurationPage->configurationLoaded();
    showSchedule();
    ui->btnSave->setEnabled(true);
    ui->stackedWidget->setEnabled(true);
}

void AttachedSensorContainer::showSchedule()
{
    // The values are copied under the lock and handed to the widget after it is released, so the
    // widget calls run without holding the data mutex.
    quint32 interval = 0;
    qint32 warmup = 0;
    quint8 alwaysOn = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const SDI12LoggerConfiguration* readBack = chHubChannel::readBackRecord(m_instrument);
        interval = readBack->measurementInterval;
        warmup = readBack->secondIntervalValue;
        alwaysOn = readBack->alwaysOn;
    }
    // The interval and warm-up are cut to 16 bits here; a value of 70000 would arrive as 4464.
    m_intervalWidget->setMeasurementInterval(quint16(interval));
    m_intervalWidget->setWarmupTime(quint16(warmup));
    m_intervalWidget->setAlwaysOn(alwaysOn);
}

// The power settings go back as the hub reported them, with the always-on
// mode of the check box.
void AttachedSensorContainer::on_btnSave_clicked()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        SDI12LoggerConfiguration* edited = chHubChannel::editedRecord(m_instrument);
        // Interval and warm-up come from the widget, which gives 0 while nothing is chosen. The
        // power values are copied from the read-back record, so this write leaves them as the hub
        // reported them.
        edited->measurementInterval = m_intervalWidget->measurementInterval();
        edited->secondIntervalValue = m_intervalWidget->warmupTime();
        edited->powerValues = chHubChannel::readBackRecord(m_instrument)->powerValues;
        edited->alwaysOn = m_intervalWidget->alwaysOn() ? 1 : 0;
    }
    // The pages stay disabled until configurationUpdated receives a request at or below the write
    // request.
    ui->stackedWidget->setEnabled(false);
    m_instrument->addRequest(REQUEST_TYPE_HUB_SDI12, HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL,
                             REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
}

void AttachedSensorContainer::configurationUpdated(bool OK, int Request)
{
    // Requests numbered above the power-and-interval write end here. Every lower one goes to both
    // child pages and re-enables the pages.
    if (Request > HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL)
        return;
    m_configurationPage->sl_RequestHandled(OK, Request);
    m_dataTab->sl_configurationUpdated(OK, Request);
    ui->stackedWidget->setEnabled(true);
    // Only the schedule write refreshes the schedule and shows a message box.
    if (Request != HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL)
        return;
    if (OK) {
        // The write read the schedule back. A write that waited for a load
        // found the page showing what that load read before it.
        showSchedule();
        emit m_configurationPage->sig_ConfigurationUpdateBox(QStringLiteral("Measurement Schedule"),
                                                             QStringLiteral("Measurement schedule has been updated OK."));
    } else {
        emit m_configurationPage->sig_ConfigurationUpdateBox(
            QStringLiteral("Error"),
            QStringLiteral("Measurement schedule has not been updated OK. Please check settings and try again."));
    }
}

void AttachedSensorContainer::on_btnSwitch_clicked()
{
    // Any page other than the display page counts as configuration. A click from there returns to
    // the display page, and the button then reads "Configuration" with the right arrow.
    const bool showingConfiguration = ui->stackedWidget->currentIndex() != DISPLAY_PAGE;
    ui->stackedWidget->setCurrentIndex(showingConfiguration ? DISPLAY_PAGE : CONFIGURATION_PAGE);
    ui->btnSwitch->setText(showingConfiguration ? QStringLiteral("Configuration") : QStringLiteral("Channels"));
    ui->btnSwitch->setIcon(QIcon(QString::fromLatin1(showingConfiguration ? RIGHT_ARROW : LEFT_ARROW)));
}

// Turns a colour name into a style sheet with an rgba background: "red" gives rgba(255,0,0,255).
QString AttachedSensorContainer::colouredLabelStyle(const QString& colourName)
{
    QColor colour;
    colour.setNamedColor(colourName);
    return QStringLiteral("QLabel {background-color: rgba(%1) }")
        .arg(QStringLiteral("%1,%2,%3,%4")
                 .arg(colour.red())
                 .arg(colour.green())
                 .arg(colour.blue())
                 .arg(colour.alpha()));
}

// The data tab sends each text with its own colour name, and each label gets its own style sheet.
void AttachedSensorContainer::sl_measurementProgressUpdated(QString mProgress, QString mProgressColor,
                                                            QString nMeasurement, QString nMeasurementColor)
{
    ui->labelInstrumentNextMeasurementTime->setText(nMeasurement);
    ui->labelInstrumentNextMeasurementTime->setStyleSheet(colouredLabelStyle(nMeasurementColor));
    ui->labelMeasurementStatus->setText(mProgress);
    ui->labelMeasurementStatus->setStyleSheet(colouredLabelStyle(mProgressColor));
}

void AttachedSensorContainer::sl_UpdateInstrumentActionButton(QString text, bool enabled)
{
    // The data tab's text and enabled state go to this container's action button, whose clicks are
    // connected back to the data tab.
    showInstrumentAction(ui->buttonInstrumentAction, text, enabled);
}

/*
 * Hosts a hub's SDI-12 bus tools and channel setup over one read-back record and one edited
 * record, using the hub's SDI-12 request type. Discovered channels flow from the bus tools into
 * channel setup, and each child's busy state disables the shared tab control. Hub request results
 * are routed by type: channel and admin writes are finished here, while configuration-mode and bus
 * operations go to the bus tools. Boxes from both children pass through the queued
 * sig_ConfigurationUpdateBox.
 */
#include "HUB/Widgets/w_hubsdi12configuration.h"

#include "ui_w_hubsdi12configuration.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12discovery.h"

#include <QMutexLocker>

namespace {

// The main-window tab this page asks for when a load finds duplicate channel names.
constexpr int CONFIGURATION_TAB = 2;
const QString ERROR_TITLE = QStringLiteral("Error");

} // namespace

w_HubSdi12Configuration::w_HubSdi12Configuration(QWidget* parent, c_Instrument* hub,
                                                 SDI12LoggerConfiguration* readBack,
                                                 SDI12LoggerConfiguration* edited)
    : QFrame(parent)
    , ui(new Ui::w_HubSdi12Configuration)
    , m_instrument(hub)
    , m_readBack(readBack)
    , m_edited(edited)
{
    ui->setupUi(this);
    ui->tabCtrl_Configuration->setCurrentWidget(ui->tab_ChannelSetup);

    m_busTools = new w_SDI12Discovery(m_instrument, m_readBack, m_edited, REQUEST_TYPE_HUB_SDI12, this);
    ui->vlay_DeviceConfig->addWidget(m_busTools);
    connect(m_busTools, &w_SDI12Discovery::parentEnabledChanged, this,
            &w_HubSdi12Configuration::sl_BusToolsEnabledChanged);
    connect(m_busTools, &w_SDI12Discovery::sig_ConfigurationUpdateBox, this,
            &w_HubSdi12Configuration::sig_ConfigurationUpdateBox);

    m_channelSetup = new w_SDI12ChannelSetup(m_instrument, m_readBack, m_edited, REQUEST_TYPE_HUB_SDI12, this);
    // Power and inbuilt channels are left out of the channel list.
    m_channelSetup->setUnlistedChannelTypes({CHANNEL_TYPE_POWER, CHANNEL_TYPE_INBUILT});
    ui->vlay_ChannelSetup->addWidget(m_channelSetup);
    connect(m_busTools, &w_SDI12Discovery::channelAdded, m_channelSetup, &w_SDI12ChannelSetup::channelAdded);
    connect(m_channelSetup, &w_SDI12ChannelSetup::parentEnabledChanged, this,
            &w_HubSdi12Configuration::sl_ChannelSetupEnabledChanged);
    connect(m_channelSetup, &w_SDI12ChannelSetup::sig_ConfigurationUpdateBox, this,
            &w_HubSdi12Configuration::sig_ConfigurationUpdateBox);

    // Queued, so the boxes from the children open after their handlers have returned.
    connect(this, &w_HubSdi12Configuration::sig_ConfigurationUpdateBox, this,
            &w_HubSdi12Configuration::sl_ConfigurationUpdateBox, Qt::QueuedConnection);
}

w_HubSdi12Configuration::~w_HubSdi12Configuration()
{
    delete ui;
}

void w_HubSdi12Configuration::sl_ConfigurationUpdateBox(QString Title, QString Message)
{
    prompt::information(this, Title, Message);
}

void w_HubSdi12Configuration::sl_BusToolsEnabledChanged(bool enabled)
{
    m_busToolsBusy = !enabled;
    // Two flags, so one child coming free does not re-enable the tabs while the other is still
    // busy. For example, if the bus tools are busy when a channel write ends, the tabs stay
    // disabled.
    ui->tabCtrl_Configuration->setEnabled(!m_busToolsBusy && !m_channelWriteBusy);
}

void w_HubSdi12Configuration::sl_ChannelSetupEnabledChanged(bool enabled)
{
    m_channelWriteBusy = !enabled;
    ui->tabCtrl_Configuration->setEnabled(!m_busToolsBusy && !m_channelWriteBusy);
}

void w_HubSdi12Configuration::reloadWorkingConversionObjects()
{
    // The conversion objects are rebuilt from the read-back record under the data lock.
    QMutexLocker locker(m_instrument->dataMutex());
    reloadSdi12WorkingConversionObjects(*m_readBack, *m_edited);
}

// A channel write that waited for this load sends the working channels and
// conversion objects when it runs: they stay the user's until it has ended,
// and its end shows what it read back.
void w_HubSdi12Configuration::configurationLoaded()
{
    // The bus tools always reload; the channel and conversion working copies are kept while a
    // channel write is in flight.
    m_busTools->configurationLoaded();
    if (!m_channelWriteBusy) {
        m_channelSetup->reloadWorkingChannels();
        m_channelSetup->refreshConfiguredChannels();
        reloadWorkingConversionObjects();
    }
    m_channelSetup->ResizeTimerExpired();
    // The warning comes after the reload, and it also switches the main window to the
    // configuration tab.
    if (m_channelSetup->warnOfDuplicateNamesAfterLoad())
        emit sig_ChangeMainWindowTab(CONFIGURATION_TAB);
}

void w_HubSdi12Configuration::sl_RequestProgressChanged(int request, QString message, double progress)
{
    m_channelSetup->sl_RequestProgressChanged(request, message, progress);
}

void w_HubSdi12Configuration::sl_RequestHandled(bool OK, int Request)
{
    // Requests of other types are ignored.
    switch (Request) {
    case SDI12_REQUEST_WRITE_CHANNELS: channelWriteFinished(OK); break;
    case SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS: adminWriteFinished(OK); break;
    case SDI12_REQUEST_CONFIGURATION_MODE:
    case SDI12_REQUEST_BUS_OPERATION: m_busTools->sl_RequestHandled(OK, Request); break;
    default: break;
    }
}

// A failed write leaves the working channels as they are, to be corrected
// and sent again.
void w_HubSdi12Configuration::channelWriteFinished(bool OK)
{
    // Channel setup is told first, so its own state is settled before the conversion objects are
    // reloaded.
    m_channelSetup->channelUpdateFinished(OK);
    if (OK) {
        reloadWorkingConversionObjects();
        return;
    }
    emit sig_ConfigurationUpdateBox(
        ERROR_TITLE, QStringLiteral("Channel configuration has not been updated OK. Please check settings and try again."));
}

void w_HubSdi12Configuration::adminWriteFinished(bool OK)
{
    if (!OK) {
        emit sig_ConfigurationUpdateBox(ERROR_TITLE, QStringLiteral("There was an error while updating admin options. "
                                                                    "Please check settings and try again."));
        return;
    }
    // A successful admin write ends like a successful channel write, with the conversion objects
    // reloaded, and then reports itself.
    channelWriteFinished(true);
    emit sig_ConfigurationUpdateBox(QStringLiteral("Admin Options"), QStringLiteral("Admin options have been updated OK."));
}

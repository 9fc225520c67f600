/*
 * Registers the hub family with the instrument window. registerHubFamily installs the hub reply
 * parsers and fills a HubWindowSupport with callbacks. These callbacks create and drive a
 * HubUsbComms worker, queue clock writes and create HubConfiguration records. Its buildPages
 * callback puts the data, configuration, information and attached-sensors pages into tabs of the
 * window found by object name, then connects the window's and worker's signals to them.
 * Connections to the worker are made only when the context holds a worker; the window-level ones
 * are made either way.
 */
#include "HUB/hubfamily.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "HUB/Widgets/hubattachedsensorstab.h"
#include "HUB/Widgets/hubinformationwidget.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

#include <QLayout>

namespace {

void addToTab(instrumentWindow* window, const char* tabName, QWidget* page)
{
    // When the window has no child of that name, or the child has no layout, the page is left out
    // of any layout and keeps only the parent it was created with.
    auto* tab = window->findChild<QWidget*>(QString::fromLatin1(tabName));
    if (tab && tab->layout())
        tab->layout()->addWidget(page);
}

w_DataTabUi_Hub* buildDashboard(const HubPageContext& context)
{
    auto* dataTab = new w_DataTabUi_Hub(context.instrument, context.window);
    addToTab(context.window, "tabChannels", dataTab);
    QObject* window = context.window;
    // Queued, so the data tab's reload runs later from its event loop instead of inside the
    // window's emit.
    QObject::connect(window, SIGNAL(sig_configurationLoaded()), dataTab, SLOT(configurationLoaded()),
                     Qt::QueuedConnection);
    QObject::connect(window, SIGNAL(sig_configurationUpdated(bool,int)), dataTab,
                     SLOT(configurationUpdated(bool,int)));
    QObject::connect(window, SIGNAL(sig_datarequestCompleted(bool,int)), dataTab, SLOT(requestHandled(bool,int)));
    QObject::connect(dataTab, SIGNAL(activeTabChanged(int)), window, SLOT(sl_ChangeActiveTab(int)));
    // Without a worker the tab gets no continuous values, push results or connection status, but
    // still follows configuration loads and request results.
    if (QObject* worker = context.worker) {
        // A queued connection delivers the call in the data tab's thread from its event loop,
        // whichever thread the worker emits from.
        QObject::connect(worker, SIGNAL(deviceContinuousValuesUpdated()), dataTab, SLOT(sl_ContinuousUpdated()),
                         Qt::QueuedConnection);
        QObject::connect(worker, SIGNAL(pushRequestFinished(int)), dataTab, SLOT(sl_PushReturned(int)),
                         Qt::QueuedConnection);
        QObject::connect(worker, SIGNAL(pushRequestStarted(int)), dataTab, SLOT(sl_PushStarted(int)),
                         Qt::QueuedConnection);
        QObject::connect(worker, SIGNAL(sig_ch_connectionStatus(bool)), dataTab,
                         SLOT(sl_InstrumentConnectionStatusChanged(bool)));
    }
    return dataTab;
}

w_HubConfiguration* buildConfiguration(const HubPageContext& context)
{
    auto* configuration = new w_HubConfiguration(context.window, context.instrument);
    addToTab(context.window, "tabConfiguration", configuration);
    QObject* window = context.window;
    QObject::connect(window, SIGNAL(sig_configurationLoaded()), configuration, SLOT(configurationLoaded()));
    QObject::connect(window, SIGNAL(sig_configurationUpdated(bool,int)), configuration,
                     SLOT(configurationUpdated(bool,int)));
    if (QObject* worker = context.worker) {
        QObject::connect(worker, SIGNAL(deviceContinuousValuesUpdated()), configuration,
                         SLOT(sl_ContinuousUpdated()), Qt::QueuedConnection);
        QObject::connect(worker, SIGNAL(pushRequestFinished(int)), configuration, SLOT(sl_PushReturned(int)),
                         Qt::QueuedConnection);
        QObject::connect(worker, SIGNAL(pushRequestFailed(int,QString)), configuration,
                         SLOT(sl_PushFailed(int,QString)), Qt::QueuedConnection);
    }
    // makeSdCardPage may return null; the configuration page then gets no SD card widget and no
    // download-in-progress notice.
    if (QWidget* sdCard = context.window->makeSdCardPage(false, context.stateMachine)) {
        configuration->setSdCardManagementWidget(sdCard);
        QObject::connect(sdCard, SIGNAL(sig_downloadInProgress(bool)), configuration,
                         SLOT(handle_downloadInProgress(bool)));
    }
    return configuration;
}

void buildInformation(const HubPageContext& context)
{
    auto* information = new HubInformationWidget(context.window, context.instrument);
    addToTab(context.window, "tabInformation", information);
    QObject::connect(context.window, SIGNAL(sig_configurationLoaded()), information, SLOT(LoadInformation()));
}

void buildPages(const HubPageContext& context)
{
    // Both a window and an instrument are required; without either, no page is created and nothing
    // is connected.
    if (!context.window || !context.instrument)
        return;
    w_DataTabUi_Hub* dataTab = buildDashboard(context);
    w_HubConfiguration* configuration = buildConfiguration(context);
    // Connected after both pages exist; the data tab's configPageRequested is passed to setPage of
    // the configuration page.
    QObject::connect(dataTab, &w_DataTabUi_Hub::configPageRequested, configuration, &w_HubConfiguration::setPage);
    buildInformation(context);
    addAttachedSensorsTab(context);
}

} // namespace

// Each worker callback casts the generic worker back to HubUsbComms. For a worker of any other
// type they do nothing, return nullptr or report not writing, so the window can call them without
// checking the type.
void registerHubFamily()
{
    registerHubReplyParsers();
    HubWindowSupport support;
    support.createWorker = [](const QString& portName, c_Instrument* instrument) -> QObject* {
        return new HubUsbComms(portName, instrument);
    };
    support.stateMachine = [](QObject* worker) -> QObject* {
        auto* hub = qobject_cast<HubUsbComms*>(worker);
        // With no HubUsbComms, or no main machine, the window gets nullptr as the state machine,
        // which makeSdCardPage then receives in buildConfiguration.
        return hub ? hub->mainMachine() : nullptr;
    };
    support.setRunning = [](QObject* worker, bool running) {
        if (auto* hub = qobject_cast<HubUsbComms*>(worker))
            hub->setRunning(running);
    };
    support.isWriting = [](QObject* worker) {
        auto* hub = qobject_cast<HubUsbComms*>(worker);
        return hub && hub->isWriting();
    };
    support.setWindUpLimit = [](QObject* worker, int ms) {
        if (auto* hub = qobject_cast<HubUsbComms*>(worker))
            hub->setWindUpLimit(ms);
    };
    support.queueClockWrite = [](c_Instrument* instrument) {
        instrument->addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_SET_CLOCK, REQUEST_SIGNAL_NOBODY, false);
    };
    support.createRecord = [](c_Instrument* instrument) -> QObject* { return new HubConfiguration(instrument); };
    support.buildPages = buildPages;
    registerHubWindowSupport(support);
}

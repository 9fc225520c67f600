#include "HUB/hubfamily.h"

#include "Communications/instrument.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "HUB/Widgets/w_hubpagesplaceholder.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

#include <QLayout>

namespace {

// The window's tabs the hub's pages go into, by object name, and the names
// of the pages they will hold.
const struct
{
    const char* tab;
    const char* page;
} HUB_TABS[] = {{"tabChannels", "dashboard"}, {"tabConfiguration", "configuration"}, {"tabInformation", "information"}};

void buildPlaceholderPages(const HubPageContext& context)
{
    for (const auto& tab : HUB_TABS) {
        auto* widget = context.window->findChild<QWidget*>(QString::fromLatin1(tab.tab));
        if (!widget || !widget->layout())
            continue;
        auto* page = new w_HubPagesPlaceholder(QString::fromLatin1(tab.page), widget);
        widget->layout()->addWidget(page);
        QObject::connect(context.window, SIGNAL(sig_configurationLoaded()), page, SLOT(configurationLoaded()));
        QObject::connect(context.window, SIGNAL(sig_configurationUpdated(bool,int)), page,
                         SLOT(configurationUpdated(bool,int)));
    }
}

} // namespace

void registerHubFamily()
{
    registerHubReplyParsers();
    HubWindowSupport support;
    support.createWorker = [](const QString& portName, c_Instrument* instrument) -> QObject* {
        return new HubUsbComms(portName, instrument);
    };
    support.stateMachine = [](QObject* worker) -> QObject* {
        auto* hub = qobject_cast<HubUsbComms*>(worker);
        return hub ? hub->mainMachine() : nullptr;
    };
    support.setRunning = [](QObject* worker, bool running) {
        if (auto* hub = qobject_cast<HubUsbComms*>(worker))
            hub->setRunning(running);
    };
    support.createRecord = [](c_Instrument* instrument) -> QObject* { return new HubConfiguration(instrument); };
    support.buildPages = buildPlaceholderPages;
    registerHubWindowSupport(support);
}

/*
 * Describes how the instrument window is built for the YRL device type and registers that
 * description together with the family's command handlers. Each instrument gets a YRLConfiguration
 * record, and the configuration page is placed ahead of the data tab. The data tab is given the
 * configuration page as its source of channel interval texts. Once all the pages exist,
 * connectFurther wires window, page, tab and worker together, so it needs every context pointer
 * except the worker to be set.
 */
#include "Instruments/YRL/yrlfamily.h"

#include "Communications/instrument.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Widgets/w_datatabui_yrl.h"
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

namespace {

InstrumentWindowFamily yrlWindowFamily()
{
    InstrumentWindowFamily family;
    // The records make the channels of both lists.
    family.channelCount = 0;
    family.createRecord = [](c_Instrument* instrument) -> QObject* {
        return new YRLConfiguration(instrument, instrument);
    };
    family.configurationPageFirst = true;
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_YRLConfigurationUi(context.window, context.instrument);
    };
    // Both slots are given as Qt's string signatures, so their text has to match the declared slot
    // exactly; a mismatch shows only when the connection is made at run time.
    family.configurationLoadedSlot = "sl_configurationLoaded()";
    family.configurationUpdatedSlot = "sl_RequestHandled(bool,int)";
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        return new w_datatabui_YRL(context.window, context.instrument, context.statusBar,
                                   dynamic_cast<Sdi12ChannelIntervalTexts*>(context.configurationPage));
    };
    family.connectFurther = [](const FamilyPageContext& context) {
        QObject::connect(context.window, SIGNAL(sig_configurationUpdated(bool,int)), context.dataTab,
                         SLOT(sl_configurationUpdated(bool,int)));
        QObject::connect(context.configurationPage, SIGNAL(sig_ReloadChannels()), context.dataTab,
                         SLOT(sl_ReloadChannels()));
        // A context without a worker gets every connection except progress reporting.
        if (context.worker) {
            QObject::connect(context.worker, SIGNAL(sig_requestProgressChanged(int,QString,double)),
                             context.configurationPage, SLOT(sl_RequestProgressChanged(int,QString,double)));
        }
        QObject::connect(context.configurationPage, SIGNAL(sig_ChangeMainWindowTab(int)), context.window,
                         SLOT(sl_ChangeActiveTab(int)));
    };
    return family;
}

} // namespace

void registerYrlFamily()
{
    registerYrlHandlers();
    // Handlers are registered before the window family, so the family is only entered once its
    // device type can already be handled.
    registerInstrumentWindowFamily(DEVICE_TYPE_YRL, yrlWindowFamily());
}

/*
 * Registers the heat-field sensor with the instrument window: its handlers first, then a family
 * description the window uses to create its records, data tab and configuration page. Every record
 * is an mrxconfiguration, but only the read-back one gets the option lists that the configuration
 * page reads for its combos.
 */
#include "Instruments/MRX/mrxfamily.h"

#include "Communications/instrument.h"
#include "Instruments/MRX/Comms/chmrx.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"
#include "Instruments/MRX/Widgets/w_datatabui_mrx.h"
#include "Instruments/MRX/Widgets/w_mrxconfigurationui.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

#include <QWidget>

namespace {

// Beyond the connections every family has: the probe view learns the
// spacing of its points from the loaded heater length.
void connectMrxPages(const FamilyPageContext& context)
{
    // The connection is made by signature strings, so a renamed slot is reported only at run time,
    // when the connection fails.
    QObject::connect(context.window, SIGNAL(sig_configurationLoaded()), context.dataTab,
                     SLOT(sl_configurationLoaded()));
}

InstrumentWindowFamily mrxWindowFamily()
{
    InstrumentWindowFamily family;
    family.channelCount = MRX_CHANNEL_COUNT;
    family.createRecord = [](c_Instrument* instrument) -> QObject* { return new mrxconfiguration(instrument); };
    // Only the read-back record holds the option lists.
    family.prepareReadBackRecord = [](QObject* readBack) {
        if (auto* record = qobject_cast<mrxconfiguration*>(readBack))
            record->fillOptionLists();
    };
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        return new w_dataTabUI_MRX(context.window, context.instrument, context.statusBar);
    };
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_MRXConfigurationUI(context.window, context.instrument);
    };
    family.connectFurther = connectMrxPages;
    return family;
}

} // namespace

void registerMrxFamily()
{
    registerMrxHandlers();
    registerInstrumentWindowFamily(DEVICE_TYPE_MRX, mrxWindowFamily());
}

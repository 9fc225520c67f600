/*
 * Registers the multi-channel logger family. registerGwnFamily installs the reply handlers and
 * then records one window-family description under DEVICE_TYPE_GWN. That description holds
 * factories for the configuration record, the data tab and the configuration page, plus a hook for
 * extra signal wiring.
 */
#include "Instruments/GWN/gwnfamily.h"

#include "Communications/instrument.h"
#include "Instruments/GWN/Comms/chgwn.h"
#include "Instruments/GWN/Widgets/w_datatabui_gwn.h"
#include "Instruments/GWN/Widgets/w_gwnconfigurationui.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

#include <QWidget>

namespace {

// Each factory is a capture-free lambda, so it builds a fresh object from the instrument or page
// context alone on every call.
InstrumentWindowFamily gwnWindowFamily()
{
    InstrumentWindowFamily family;
    family.channelCount = LOGGER_CHANNEL_COUNT;
    family.createRecord = [](c_Instrument* instrument) -> QObject* { return new GWNConfiguration(instrument); };
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        return new w_dataTabUI_GWN(context.window, context.instrument, context.statusBar);
    };
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_GWNConfigurationUI(context.window, context.instrument);
    };
    // Non-static, so any family whose data tab has the same slot can reuse this wiring.
    family.connectFurther = connectLoggerFamilyTab;
    return family;
}

} // namespace

// Beyond the connections every family has: the data tab rebuilds its tiles
// after every configuration write.
void connectLoggerFamilyTab(const FamilyPageContext& context)
{
    // SIGNAL/SLOT strings are matched only at run time, so a signature change on either side makes
    // the connect fail with a warning instead of a compile error.
    QObject::connect(context.window, SIGNAL(sig_configurationUpdated(bool,int)), context.dataTab,
                     SLOT(configurationUpdated(bool,int)));
}

void registerGwnFamily()
{
    // Installs the reply parsers and handler together with the window family, so one call prepares
    // the device type.
    registerGwnHandlers();
    registerInstrumentWindowFamily(DEVICE_TYPE_GWN, gwnWindowFamily());
}

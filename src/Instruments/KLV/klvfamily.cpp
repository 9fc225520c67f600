/*
 * Registers the sap flow meter family: first its handlers, then a window family whose factories
 * create the configuration record, the data tab and the configuration page for each instrument of
 * device type KLV.
 */
#include "Instruments/KLV/klvfamily.h"

#include "Communications/instrument.h"
#include "Instruments/KLV/Comms/chklv.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"
#include "Instruments/KLV/Widgets/w_datatabui_klv.h"
#include "Instruments/KLV/Widgets/w_klvconfigurationui.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

namespace {

// The sap flow meter's pages need only the connections every family has.
InstrumentWindowFamily klvWindowFamily()
{
    InstrumentWindowFamily family;
    // Only the channel count and the three factories are set; every other member keeps its
    // default.
    family.channelCount = KLV_CHANNEL_COUNT;
    family.createRecord = [](c_Instrument* instrument) -> QObject* { return new KLVConfiguration(instrument); };
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        return new w_DataTabUI_KLV(context.window, context.instrument, context.statusBar);
    };
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_KLVConfigurationUI(context.window, context.instrument);
    };
    return family;
}

} // namespace

void registerKlvFamily()
{
    registerKlvHandlers();
    registerInstrumentWindowFamily(DEVICE_TYPE_KLV, klvWindowFamily());
}

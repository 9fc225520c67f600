/*
 * Registers the stem-diameter gauge: its command handlers first, then a window description. That
 * description builds the gauge's configuration record, its Channels-tab page and its configuration
 * page, and wires them with the logger family's shared connection routine.
 */
#include "Instruments/ZOLT/zoltfamily.h"

#include "Communications/instrument.h"
#include "Instruments/GWN/gwnfamily.h"
#include "Instruments/ZOLT/Comms/chzolt.h"
#include "Instruments/ZOLT/Widgets/w_datatabui_zolt.h"
#include "Instruments/ZOLT/Widgets/w_zoltconfigurationui.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

#include <QWidget>

namespace {

InstrumentWindowFamily zoltWindowFamily()
{
    InstrumentWindowFamily family;
    family.channelCount = LOGGER_CHANNEL_COUNT;
    family.createRecord = [](c_Instrument* instrument) -> QObject* { return new ZOLTConfiguration(instrument); };
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        return new w_dataTabUI_ZOLT(context.window, context.instrument, context.statusBar);
    };
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_ZOLTConfigurationUI(context.window, context.instrument);
    };
    // The gauge reuses the logger family's tab wiring rather than having its own.
    family.connectFurther = connectLoggerFamilyTab;
    return family;
}

} // namespace

void registerZoltFamily()
{
    registerZoltHandlers();
    registerInstrumentWindowFamily(DEVICE_TYPE_ZOLT, zoltWindowFamily());
}

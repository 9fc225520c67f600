/*
 * Describes how the instrument window builds the SDI-12 logger's record, configuration page and
 * data tab, and registers that description together with the family's handlers.
 */
#include "Instruments/SDI12Logger/sdi12loggerfamily.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12configurationplaceholder.h"
#include "instrumentwindow.h"
#include "instrumentwindowfamilies.h"

namespace {

InstrumentWindowFamily sdi12WindowFamily()
{
    InstrumentWindowFamily family;
    // The records make the instrument's 255 channels of both lists.
    family.channelCount = 0;
    family.createRecord = [](c_Instrument* instrument) -> QObject* {
        // The instrument serves as both of the first two constructor arguments, and each record
        // gets a fresh device-id definitions object.
        return new SDI12LoggerConfiguration(instrument, instrument, new SDI12LoggerDeviceIDDefinitions());
    };
    family.configurationPageFirst = true;
    family.createConfigurationPage = [](const FamilyPageContext& context) -> QWidget* {
        return new w_SDI12ConfigurationPlaceholder(context.window);
    };
    family.createDataTab = [](const FamilyPageContext& context) -> QWidget* {
        // dynamic_cast yields null when the configuration page does not implement
        // Sdi12ChannelIntervalTexts, and the data tab then receives null.
        return new w_datatabui_SDI12Logger(context.instrument,
                                           context.instrument->configurationAs<SDI12LoggerConfiguration>(),
                                           context.statusBar,
                                           dynamic_cast<Sdi12ChannelIntervalTexts*>(context.configurationPage),
                                           REQUEST_TYPE_FAMILY, context.window);
    };
    family.connectFurther = [](const FamilyPageContext& context) {
        // The string-based connect is checked only at run time, so a mismatched signature shows up
        // as a warning rather than a compile error.
        QObject::connect(context.window, SIGNAL(sig_configurationUpdated(bool,int)), context.dataTab,
                         SLOT(sl_configurationUpdated(bool,int)));
    };
    return family;
}

} // namespace

void registerSdi12LoggerFamily()
{
    // Handlers are registered before the window family for DEVICE_TYPE_SDI12_LOGGER.
    registerSdi12LoggerHandlers();
    registerInstrumentWindowFamily(DEVICE_TYPE_SDI12_LOGGER, sdi12WindowFamily());
}

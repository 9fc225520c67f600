/*
 * Builds the weather station's script editor on the SDI-12 logger's dialog. It hands the dialog
 * the conversion-object lists of the station's read-back and edited records, and passes
 * updateReadBack as 1 or 0.
 */
#include "Instruments/YRL/Widgets/w_yrlvirtualchanneleditor.h"

#include "Communications/instrument.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"

namespace {

QList<ConversionObject*>* objectsOf(YRLConfiguration* record)
{
    // Returns the address of the record's own list, so the dialog works on the record's objects
    // directly.
    return &record->conversionObjects;
}

} // namespace

w_YRLVirtualChannelEditor::w_YRLVirtualChannelEditor(QWidget* parent, c_Instrument* instrument,
                                                     InstrumentChannel* channel, int conversionIndex,
                                                     bool updateReadBack)
    : w_SDI12LoggerVirtualChannelEditor(instrument, channel, conversionIndex, updateReadBack ? 1 : 0,
                                        objectsOf(instrument->configurationAs<YRLConfiguration>()),
                                        objectsOf(instrument->editedConfigurationAs<YRLConfiguration>()), parent)
{
    setObjectName(QStringLiteral("w_YRLVirtualChannelEditor"));
}

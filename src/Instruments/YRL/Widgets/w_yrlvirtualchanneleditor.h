#ifndef TEV_INSTRUMENTS_YRL_WIDGETS_W_YRLVIRTUALCHANNELEDITOR_H
#define TEV_INSTRUMENTS_YRL_WIDGETS_W_YRLVIRTUALCHANNELEDITOR_H

#include "Instruments/SDI12Logger/Widgets/w_sdi12loggervirtualchanneleditor.h"

// The weather station's script editor: the SDI-12 logger's dialog over the
// conversion objects of the station's two records. With a channel it edits
// that channel's object, name and unit; without one the object with the
// conversion index (none for -1). OK stores the compiled copy in the edited
// record and, with updateReadBack, a clone of it in the read-back record.
class w_YRLVirtualChannelEditor : public w_SDI12LoggerVirtualChannelEditor
{
    Q_OBJECT
public:
    w_YRLVirtualChannelEditor(QWidget* parent, c_Instrument* instrument, InstrumentChannel* channel,
                              int conversionIndex, bool updateReadBack);
};

#endif

#include "instrumentfamilies.h"

#include "HUB/hubfamily.h"

#include "Instruments/GWN/gwnfamily.h"
#include "Instruments/KLV/klvfamily.h"
#include "Instruments/MRX/mrxfamily.h"
#include "Instruments/SDI12Logger/sdi12loggerfamily.h"
#include "Instruments/TZP/tzpfamily.h"
#include "Instruments/YRL/yrlfamily.h"
#include "Instruments/ZOLT/zoltfamily.h"

// Entered from above the families: the hub stands on the SDI-12 logger's and
// the weather station's parts, so no family folder could name them all.
void registerInstrumentFamilies()
{
    registerTzpFamily();
    registerKlvFamily();
    registerGwnFamily();
    registerZoltFamily();
    registerMrxFamily();
    registerSdi12LoggerFamily();
    registerYrlFamily();
    registerHubFamily();
}

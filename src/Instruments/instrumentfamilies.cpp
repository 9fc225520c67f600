/*
 * Calls each family's registration in turn, the hub last. A family left out of this list is not
 * registered by this routine.
 */
#include "Instruments/instrumentfamilies.h"

#include "HUB/hubfamily.h"

#include "Instruments/GWN/gwnfamily.h"
#include "Instruments/KLV/klvfamily.h"
#include "Instruments/MRX/mrxfamily.h"
#include "Instruments/SDI12Logger/sdi12loggerfamily.h"
#include "Instruments/TZP/tzpfamily.h"
#include "Instruments/YRL/yrlfamily.h"
#include "Instruments/ZOLT/zoltfamily.h"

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

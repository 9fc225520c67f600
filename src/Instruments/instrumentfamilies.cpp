#include "Instruments/instrumentfamilies.h"

#include "Instruments/KLV/klvfamily.h"
#include "Instruments/MRX/mrxfamily.h"
#include "Instruments/TZP/tzpfamily.h"

void registerInstrumentFamilies()
{
    registerTzpFamily();
    registerKlvFamily();
    registerMrxFamily();
}

#include "Instruments/instrumentfamilies.h"

#include "Instruments/MRX/mrxfamily.h"
#include "Instruments/TZP/tzpfamily.h"

void registerInstrumentFamilies()
{
    registerTzpFamily();
    registerMrxFamily();
}

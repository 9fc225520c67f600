#include "Instruments/instrumentfamilies.h"

#include "Instruments/TZP/tzpfamily.h"

void registerInstrumentFamilies()
{
    registerTzpFamily();
}

#include "Instruments/TZP/tzpfamily.h"

#include "Instruments/TZP/Comms/chtzp.h"

void registerTzpFamily()
{
    registerTzpHandlers();
}

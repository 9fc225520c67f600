#include "Instruments/KLV/klvfamily.h"

#include "Instruments/KLV/Comms/chklv.h"

void registerKlvFamily()
{
    registerKlvHandlers();
}

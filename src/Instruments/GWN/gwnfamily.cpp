#include "Instruments/GWN/gwnfamily.h"

#include "Instruments/GWN/Comms/chgwn.h"

void registerGwnFamily()
{
    registerGwnHandlers();
}

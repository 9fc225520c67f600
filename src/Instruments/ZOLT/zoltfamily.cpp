#include "Instruments/ZOLT/zoltfamily.h"

#include "Instruments/ZOLT/Comms/chzolt.h"

void registerZoltFamily()
{
    registerZoltHandlers();
}

#include "Communications/requestobject.h"

c_RequestObject::c_RequestObject(int requestType, int request, int signalNumber, bool continuousWhileServed)
    : requestType(requestType), request(request), signalNumber(signalNumber),
      continuousWhileServed(continuousWhileServed)
{
}

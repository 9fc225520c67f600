/*
 * Stores a queued request's fields exactly as given, with no check of their ranges or of the order
 * of WritePart values.
 */
#include "Communications/requestobject.h"

c_RequestObject::c_RequestObject(int requestType, int request, int signalNumber, bool continuousWhileServed,
                                 WritePart writePart)
    : requestType(requestType), request(request), signalNumber(signalNumber),
      continuousWhileServed(continuousWhileServed), writePart(writePart)
{
}

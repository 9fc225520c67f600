#ifndef TEV_COMMUNICATIONS_FAMILYHANDLERREGISTRY_H
#define TEV_COMMUNICATIONS_FAMILYHANDLERREGISTRY_H

#include <functional>

class InstrumentHandler;
class c_Instrument;

// How the communications worker makes and wires the command handler of one
// device type. Each family registers its own entry, so the worker never names
// a family.
struct FamilyHandlerEntry
{
    std::function<InstrumentHandler*(c_Instrument*)> create;
    // Relay the handler's request progress to the window.
    bool relayRequestProgress = true;
    // The handler replaces the connection handshake and the common handler
    // (the factory setup talks to bare boards).
    bool replacesCommonHandlers = false;

    bool isValid() const { return bool(create); }
};

// A later registration for the same device type replaces the earlier one.
void registerFamilyHandler(int deviceType, const FamilyHandlerEntry& entry);
void unregisterFamilyHandler(int deviceType);
// The entry of the device type; an invalid entry when none is registered.
FamilyHandlerEntry familyHandlerEntry(int deviceType);
// A new handler for the instrument's device type, owned by the caller;
// nullptr when the type has no family handler.
InstrumentHandler* createFamilyHandler(int deviceType, c_Instrument* instrument);

#endif

#ifndef TEV_COMMUNICATIONS_FAMILYHANDLERREGISTRY_H
#define TEV_COMMUNICATIONS_FAMILYHANDLERREGISTRY_H

#include <QList>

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

// A handler that serves one request type for every instrument, whatever its
// family (the SD-card files are request type 2). The worker makes one per
// connection and puts it in its request list after the common handler and
// before the family handler.
struct RequestHandlerEntry
{
    std::function<InstrumentHandler*(c_Instrument*)> create;
    // A progress signal of the handler, in the form SIGNAL() gives, that the
    // worker relays as file-download progress; nullptr: none.
    const char* fileProgressSignal = nullptr;

    bool isValid() const { return bool(create); }
};

// A later registration for the same request type replaces the earlier one.
void registerRequestHandler(int requestType, const RequestHandlerEntry& entry);
void unregisterRequestHandler(int requestType);
// Every registered entry with its request type, in ascending request type.
QList<QPair<int, RequestHandlerEntry>> requestHandlerEntries();

#endif

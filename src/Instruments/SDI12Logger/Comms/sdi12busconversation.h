#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12BUSCONVERSATION_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12BUSCONVERSATION_H

// The program's side of the SDI-12 bus tools, apart from any window: how a
// device query, an address change and a bus scan are told to the logger as
// one bus operation after another through a bus inquiry (sdi12Sensor), and
// what each finished operation asks for next. The SDI-12 logger's bus tools
// and the weather station's page both drive their bus with these. Every
// function that takes an inquiry expects the caller to hold the instrument's
// data lock.

#include <QByteArray>
#include <QString>

#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

// How many addresses a scan probes: '0' to '9', 'A' to 'Z', 'a' to 'z'.
constexpr int SDI12_SCAN_ADDRESS_COUNT = 62;

// True for an SDI-12 address character: '0' to '9', 'A' to 'Z', 'a' to 'z'.
bool isSdi12Address(quint8 c);
// True for exactly one SDI-12 address character.
bool isSdi12AddressText(const QString& text);
// The next address of a scan ('9' is followed by 'A', 'Z' by 'a'); past 'z'
// the scan is over.
char nextSdi12ScanAddress(char address);

// What a finished bus operation asks of its tools next: show its result,
// nothing, send the request already prepared, or clear the device query
// display and then send it (after an address change started from the query,
// so that the device shows at its new address).
enum class Sdi12BusStep { Show, Stop, Continue, Requery };

// The queried device and the request forgotten, a fresh request of that
// task set: the caller queues the bus operation next.
void startSdi12BusTask(sdi12Sensor* inquiry, int task, const QByteArray& request);
// The same task goes on with another request; the device is kept.
void continueSdi12BusTask(sdi12Sensor* inquiry, const QByteArray& request);
// A fresh scan from address '0'; its device list emptied.
void startSdi12BusScan(sdi12Sensor* inquiry);

// Reads the result bytes of the inquiry's task. *unreadable is set when they
// carry no valid count (a running scan then stops). An acknowledge or
// address query that found a device during a query or scan goes on to
// identify it.
Sdi12BusStep readSdi12BusTaskResult(sdi12Sensor* inquiry, bool* unreadable);

// One scan address done. The device that answered there, if one did, is
// copied to *found; the scan moves on to the next address while it runs.
struct Sdi12ScanProgress
{
    bool answered = false;
    busDevice found;
    bool goesOn = false;
    char nextAddress = 0;
    int percent = 0;
};
Sdi12ScanProgress advanceSdi12BusScan(sdi12Sensor* inquiry);

#endif

#ifndef TEV_COMMUNICATIONS_KNOWNFIRMWARE_H
#define TEV_COMMUNICATIONS_KNOWNFIRMWARE_H

// The application firmware each instrument last told the program (on a
// direct or radio connection, or in its hub's extract), kept in the user's
// settings by unit serial: the window of a remote instrument whose extract
// does not tell its firmware still knows which commands the instrument
// takes.

#include <QString>

// Keeps the version text (as "R1-2-4") for the serial. Nothing is kept for
// an empty version, or for a serial that is not 1 to 32 letters, digits,
// '-' or '_'.
void rememberInstrumentFirmware(const QString& unitSerial, const QString& version);
// The version kept for the serial; empty when none is.
QString rememberedInstrumentFirmware(const QString& unitSerial);

#endif

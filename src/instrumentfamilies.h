#ifndef TEV_INSTRUMENTFAMILIES_H
#define TEV_INSTRUMENTFAMILIES_H

// Enters every instrument family built into the program: its reply parsers
// and command handler for the communications workers, and its row of the
// instrument window's family table. Once at start-up is enough; more does no
// harm.
void registerInstrumentFamilies();

#endif

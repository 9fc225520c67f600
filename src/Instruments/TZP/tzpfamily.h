#ifndef TEV_INSTRUMENTS_TZP_TZPFAMILY_H
#define TEV_INSTRUMENTS_TZP_TZPFAMILY_H

// The psychrometer family (device type 2): its reply parsers and handler
// (registerTzpHandlers) and its pages in the instrument window.
void registerTzpFamily();

#endif

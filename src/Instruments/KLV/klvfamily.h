#ifndef TEV_INSTRUMENTS_KLV_KLVFAMILY_H
#define TEV_INSTRUMENTS_KLV_KLVFAMILY_H

// The sap flow meter family (device type 3): its reply parsers and handler
// (registerKlvHandlers) and its pages in the instrument window.
void registerKlvFamily();

#endif

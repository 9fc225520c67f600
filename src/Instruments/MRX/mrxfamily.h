#ifndef TEV_INSTRUMENTS_MRX_MRXFAMILY_H
#define TEV_INSTRUMENTS_MRX_MRXFAMILY_H

// The heat-field sap flow sensor family (device type 9): its reply parsers
// and handler (registerMrxHandlers) and its pages in the instrument window.
void registerMrxFamily();

#endif

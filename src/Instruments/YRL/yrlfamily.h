#ifndef TEV_INSTRUMENTS_YRL_YRLFAMILY_H
#define TEV_INSTRUMENTS_YRL_YRLFAMILY_H

// The weather-station family (device type 8): its reply parsers and handler
// (registerYrlHandlers) and its pages in the instrument window.
void registerYrlFamily();

#endif

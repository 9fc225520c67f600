#ifndef TEV_INSTRUMENTS_ZOLT_ZOLTFAMILY_H
#define TEV_INSTRUMENTS_ZOLT_ZOLTFAMILY_H

// The stem-diameter gauge family (device type 5): its reply parsers and
// handler (registerZoltHandlers) and its pages in the instrument window.
void registerZoltFamily();

#endif

#ifndef TEV_INSTRUMENTS_SDI12LOGGER_SDI12LOGGERFAMILY_H
#define TEV_INSTRUMENTS_SDI12LOGGER_SDI12LOGGERFAMILY_H

// The SDI-12 logger family (device type 11): its reply parsers and handler
// (registerSdi12LoggerHandlers) and its pages in the instrument window.
void registerSdi12LoggerFamily();

#endif

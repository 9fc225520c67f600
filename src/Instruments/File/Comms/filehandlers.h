#ifndef TEV_INSTRUMENTS_FILE_COMMS_FILEHANDLERS_H
#define TEV_INSTRUMENTS_FILE_COMMS_FILEHANDLERS_H

class InstrumentHandler;
class c_Instrument;

// What the communications workers need of the SD-card file module. Both
// handlers serve request type 2 and report download progress through
// chFileTransfer::sig_FileDownloadProgressChanged(double).

// Enters the file reply parsers in the reply dispatcher, and the file handler
// of instrument connections as the request-type-2 handler of the
// communications worker; once is enough, more does no harm. Creating a
// handler enters the parsers as well.
void registerFileHandlers();

// The file handler of an instrument connection (USB or radio), and of a hub's
// own card; owned by the caller.
InstrumentHandler* createFileHandler(c_Instrument* instrument);
InstrumentHandler* createHubFileHandler(c_Instrument* instrument);

#endif

/*
 * Connects the SD-card file module to the communications layer: registration enters the reply
 * parsers and a request-type handler entry that builds a chFILE, while hub connections get a
 * chFileDownloadKwd from their own factory.
 */
#include "Instruments/File/Comms/filehandlers.h"

#include "Instruments/File/Comms/chfile.h"
#include "Instruments/File/Comms/chfiledownloadkwd.h"
#include "Instruments/File/Comms/filecommands.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/requestobject.h"

void registerFileHandlers()
{
    // Parsers go in before the entry, so any handler made from it already finds its replies'
    // parsers.
    registerFileReplyParsers();
    // The communications worker of an instrument connection makes its file
    // handler from this entry.
    RequestHandlerEntry entry;
    entry.create = createFileHandler;
    entry.fileProgressSignal = SIGNAL(sig_FileDownloadProgressChanged(double));
    registerRequestHandler(REQUEST_TYPE_FILE, entry);
}

InstrumentHandler* createFileHandler(c_Instrument* instrument)
{
    return new chFILE(instrument);
}

InstrumentHandler* createHubFileHandler(c_Instrument* instrument)
{
    return new chFileDownloadKwd(instrument);
}

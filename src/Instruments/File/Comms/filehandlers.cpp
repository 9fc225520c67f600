#include "Instruments/File/Comms/filehandlers.h"

#include "Instruments/File/Comms/chfile.h"
#include "Instruments/File/Comms/chfiledownloadkwd.h"
#include "Instruments/File/Comms/filecommands.h"

void registerFileHandlers()
{
    registerFileReplyParsers();
}

InstrumentHandler* createFileHandler(c_Instrument* instrument)
{
    return new chFILE(instrument);
}

InstrumentHandler* createHubFileHandler(c_Instrument* instrument)
{
    return new chFileDownloadKwd(instrument);
}

#ifndef TEV_INSTRUMENTS_FILE_COMMS_CHFILEDOWNLOADKWD_H
#define TEV_INSTRUMENTS_FILE_COMMS_CHFILEDOWNLOADKWD_H

#include "Instruments/File/Comms/chfiletransfer.h"

// The SD-card file handler of a communication hub's own card: the hub's F2
// file service, 200-byte blocks.
class chFileDownloadKwd : public chFileTransfer
{
    Q_OBJECT
public:
    explicit chFileDownloadKwd(c_Instrument* instrument);
};

#endif

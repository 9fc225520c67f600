#ifndef TEV_INSTRUMENTS_FILE_COMMS_CHFILE_H
#define TEV_INSTRUMENTS_FILE_COMMS_CHFILE_H

#include "Instruments/File/Comms/chfiletransfer.h"

// The SD-card file handler of an instrument reached over USB or through a
// radio modem: the commands "YA".."YI" to the application processor, 36-byte
// blocks.
class chFILE : public chFileTransfer
{
    Q_OBJECT
public:
    explicit chFILE(c_Instrument* instrument);
};

#endif

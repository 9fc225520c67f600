#ifndef TEV_COMMUNICATIONS_INSTRUMENTFILETRANSFER_H
#define TEV_COMMUNICATIONS_INSTRUMENTFILETRANSFER_H

#include <QString>

// The SD-card file-transfer state of one instrument, shared by the file
// handlers, the file pages and the console download. The file handlers own
// its meaning; the common continuous pass only reads transferInProgress.
struct InstrumentFileTransfer
{
    QString fileName; // "<mainfl>" names the instrument's main data file
    bool downloadAsked = false;
    bool stopAsked = false;           // set: the running download ends
    bool transferInProgress = false;  // a download or delete is running
};

#endif

#include "Communications/instrumentfiletransfer.h"

InstrumentFileTransfer::~InstrumentFileTransfer()
{
    clearFileList();
}

void InstrumentFileTransfer::clearFileList()
{
    qDeleteAll(fileList);
    fileList.clear();
}

/*
 * Frees the SD-card listing the record owns and sets the inputs of a download.
 */
#include "Communications/instrumentfiletransfer.h"

InstrumentFileTransfer::~InstrumentFileTransfer()
{
    clearFileList();
}

void InstrumentFileTransfer::clearFileList()
{
    // The entries are deleted before clear drops their pointers.
    qDeleteAll(fileList);
    fileList.clear();
}

void InstrumentFileTransfer::prepareDownload(const QString& cardFileName, const QString& localFilePath)
{
    fileName = cardFileName;
    toRepository = localFilePath.isEmpty();
    if (!toRepository)
        localPath = localFilePath;
    cancelDownload = false;
}

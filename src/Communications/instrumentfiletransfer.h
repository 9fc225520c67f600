#ifndef TEV_COMMUNICATIONS_INSTRUMENTFILETRANSFER_H
#define TEV_COMMUNICATIONS_INSTRUMENTFILETRANSFER_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One file of an SD-card listing, as the instrument reports it.
struct SDFileListEntry
{
    QString name;     // the card's own name, trimmed; never used as a local path
    QString sizeText; // decimal byte count, trimmed
    QDateTime time;   // the file's FAT time stamp
    bool hasTime = false;
};

// The file name that asks the instrument for its current main data file.
constexpr char MAIN_DATA_FILE_REQUEST[] = "<mainfl>";

// The size a file-information reply gives when its size field is not a
// number, and what the handler expects until a reply arrived.
constexpr quint32 FILE_SIZE_UNKNOWN = 2147483647u;

// What the lock-state reply says about the card.
enum SDCardLockState_t {
    SD_LOCK_UNKNOWN = 0,
    SD_LOCK_NOT_LOCKED = 1,
    SD_LOCK_OURS = 2,
    SD_LOCK_OTHER_DEVICE = 3
};

// The SD-card file-transfer state of one instrument: the inputs of a file
// request, its results, the card's lock state, the counters of a download,
// the listing and the busy flag. Pages, the console, the file handlers and
// their reply parsers share it under the instrument's data lock. Fields keep
// their values from one request to the next; each request sets what it uses.
struct InstrumentFileTransfer
{
    InstrumentFileTransfer() = default;
    ~InstrumentFileTransfer();
    // The record owns the listing's entries.
    InstrumentFileTransfer(const InstrumentFileTransfer&) = delete;
    InstrumentFileTransfer& operator=(const InstrumentFileTransfer&) = delete;

    // Deletes every entry of the listing and empties it.
    void clearFileList();
    // The inputs of a download. Without a local path the file goes into the
    // instrument's folder under the name the card reports, and the last
    // chosen path is kept for the next download that asks for one. A cancel
    // left from an earlier download must not stop this one.
    void prepareDownload(const QString& cardFileName, const QString& localFilePath = QString());

    // Inputs of a request.
    QString fileName;       // card file to download or delete; "<mainfl>" names the main data file
    QString localPath;      // user's chosen file, used when toRepository is false
    bool toRepository = false; // store under the reported name in the instrument's folder
    bool cancelDownload = false; // set: the running download stops at its next block
    bool newLocalFile = false;   // the download created the local file
    QString renameFrom;
    QString renameTo;

    // Results.
    bool renameOk = false;
    bool deleteOk = false;
    QString localFilePath; // the local file written (the partial file when a download failed)
    quint32 fileSize = 0;  // from the file-information reply
    QString sdFileName;    // from the file-information reply; also "NOFL" or "NOCD"

    // Download progress.
    quint32 offset = 0;
    quint32 lockState = SD_LOCK_UNKNOWN;
    bool resumeCheck = false; // the next block reply is compared with the local file's end
    quint8 blockLength = 0;   // bytes the next block reply must carry
    QByteArray lastBlock;
    QByteArray receivedBlock;
    quint8 resumeAttempts = 0;
    quint8 lockAttempts = 0;
    quint8 repeatCount = 0; // re-requests of a block equal to the previous one

    // Listing.
    bool listContinues = false;
    QList<SDFileListEntry*> fileList;

    // A file request is running; the common status pass then leaves the card alone.
    bool busy = false;

    // The console's mark that it asked for a download.
    bool downloadAsked = false;
};

#endif

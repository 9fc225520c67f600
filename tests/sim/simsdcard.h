#ifndef TEV_TESTS_SIM_SIMSDCARD_H
#define TEV_TESTS_SIM_SIMSDCARD_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <optional>

namespace tevsim {

// An instrument's SD card: the files of a folder on the host, plus files
// whose names no host folder can hold ("../x", "a/b"), kept in memory. It
// keeps the lock, the open file and the listing cursor, and bends its block
// replies on demand (short blocks, stale repeats). It answers the two-letter
// commands "YA".."YI"; SimHubFileService speaks the hub's F2 codes to it.
// Every public call is safe from any thread.
class SimSdCard
{
public:
    enum class Lock { Unlocked, Ours, OtherDevice };
    enum class Found { File, NoFile, NoCard };

    struct Information
    {
        Found found = Found::NoFile;
        QByteArray name;
        qint64 size = 0;
    };

    struct ListEntry
    {
        QByteArray name;
        qint64 size = 0;
        QDateTime time;
    };

    static constexpr int kBlockSize = 36;
    static constexpr int kListEntryLength = 28;

    explicit SimSdCard(const QString& folder);

    QString folder() const;

    // Contents.
    void addFile(const QByteArray& name, const QByteArray& data, const QDateTime& time = QDateTime());
    bool hasFile(const QByteArray& name) const;
    QByteArray fileData(const QByteArray& name) const;
    QList<QByteArray> fileNames() const;
    void setMainFileName(const QByteArray& name);
    void setInserted(bool inserted);

    // Lock.
    Lock lock() const;
    void setLock(Lock lock);
    // LOCK is acknowledged but the card stays as it is.
    void setLockRefused(bool refused);
    int lockCommandCount() const;
    int unlockCommandCount() const;

    // Listing entries of 32 bytes (with the FAT time) instead of 28.
    void setListTimes(bool withTimes);
    bool listTimes() const;
    // The start of a listing is refused.
    void setListRefused(bool refused);

    // Faults. The next count block replies from the offset on carry half
    // their bytes; the next count block replies repeat the reply before.
    void shortenBlocks(int count, qint64 fromOffset = 0);
    void repeatPreviousBlock(int count);
    // The file-information reply's size is not a number.
    void setSizeNotANumber(bool broken);
    bool sizeNotANumber() const;

    QList<qint64> blockOffsets() const;
    void clearCounters();

    // The card's operations, for both command encodings.
    Information information(const QByteArray& requestedName);
    QByteArray readBlock(qint64 offset, int length);
    void lockCard();
    void unlockCard();
    bool openFile(const QByteArray& name);
    bool renameFile(const QByteArray& from, const QByteArray& to);
    bool deleteFile(const QByteArray& name);
    bool startListing();
    std::optional<ListEntry> nextListEntry();

    // The two-letter commands; false for any other command.
    bool answerLetterCommand(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode,
                             QByteArray& replyPayload);

    // Shared by both encodings.
    static QByteArray requestText(const QByteArray& payload);
    static QByteArray listEntryBytes(const ListEntry& entry, bool withTime);
    static QByteArray listEndMarker();
    static QByteArray fatTimestamp(const QDateTime& time);
    // The two names of a rename request, each in a right-aligned field of 12
    // (longer names unshortened).
    std::optional<QPair<QByteArray, QByteArray>> renameNames(const QByteArray& payload) const;

private:
    static bool isHostName(const QByteArray& name);
    bool store(const QByteArray& name, const QByteArray& data, const QDateTime& time);
    QString hostPath(const QByteArray& name) const;
    bool exists(const QByteArray& name) const;
    QByteArray dataOf(const QByteArray& name) const;
    QDateTime timeOf(const QByteArray& name) const;
    QList<QByteArray> namesUnlocked() const;
    QByteArray applyBlockFaults(qint64 offset, QByteArray block);
    QByteArray answerInformation(const QByteArray& payload);

    mutable QMutex m_lock;
    QString m_folder;
    QMap<QByteArray, QByteArray> m_memoryFiles;
    QMap<QByteArray, QDateTime> m_memoryTimes;
    QByteArray m_mainFile;
    bool m_inserted = true;
    Lock m_cardLock = Lock::Unlocked;
    bool m_lockRefused = false;
    int m_lockCommands = 0;
    int m_unlockCommands = 0;
    QByteArray m_openFile;
    bool m_listTimes = false;
    bool m_listRefused = false;
    QList<QByteArray> m_listing;
    int m_listIndex = 0;
    int m_shortBlocks = 0;
    qint64 m_shortFrom = 0;
    int m_staleRepeats = 0;
    QByteArray m_lastBlock;
    bool m_sizeNotANumber = false;
    QList<qint64> m_blockOffsets;
};

// A main data file in the instruments' own format: the serial number and
// name lines, the column line and one row of readings every half hour for
// the two days up to `end`, each row "dd/MM/yyyy,hh:mm:ss,value". The
// readings differ from one serial number to the next.
QByteArray sampleMainDataFile(const QByteArray& serial, const QByteArray& name, const QDateTime& end);

} // namespace tevsim

#endif

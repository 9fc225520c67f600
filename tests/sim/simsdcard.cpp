/*
 * Simulates an instrument's SD card whose files live either as regular files in a host folder or,
 * when a name cannot be a host file name, in two in-memory maps keyed by that name. Every public
 * method takes m_lock, while private helpers such as exists, dataOf, store and namesUnlocked
 * expect the caller to hold it already. answerLetterCommand decodes a two-byte code starting with
 * 'Y', runs the matching card operation and builds the fixed-width reply. readBlock returns data
 * only after LOCK has made the lock Ours and OPEN has named an existing file, and it passes each
 * reply through applyBlockFaults, which shortens or repeats replies as a test configures.
 */
#include "simsdcard.h"

#include "simframe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace tevsim {

namespace {

// A requested name equal to this is replaced by the name given to setMainFileName before the
// lookup.
const QByteArray kMainFileRequest = "<mainfl>";
// Modification time given to files added without a valid time, so listings and FAT timestamps do
// not depend on when a test ran.
const QDateTime kDefaultTime(QDate(2021, 6, 1), QTime(12, 0, 0));

using simfield::fixedText;

// Decimal text left-padded with '0' to width; with truncation on, longer text keeps its first
// width bytes, e.g. digits(42, 12) gives "000000000042" and digits(1234567, 4) gives "1234".
QByteArray digits(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0', true);
}

// Any value other than NoCard maps to "NOFL"; answerInformation only calls this when no file was
// found.
QByteArray statusWord(SimSdCard::Found found)
{
    return found == SimSdCard::Found::NoCard ? "NOCD" : "NOFL";
}

// Unlocked, and any other value, gives "NOLK".
QByteArray lockWord(SimSdCard::Lock lock)
{
    switch (lock) {
    case SimSdCard::Lock::Ours: return "LKON";
    case SimSdCard::Lock::OtherDevice: return "OTLK";
    default: return "NOLK";
    }
}

} // namespace

SimSdCard::SimSdCard(const QString& folder) : m_folder(folder)
{
    // Creates the folder and any missing parents so that host files can be written straight away.
    QDir().mkpath(folder);
}

QString SimSdCard::folder() const
{
    return m_folder;
}

// --- contents ---

bool SimSdCard::isHostName(const QByteArray& name)
{
    // A host name is non-empty, has no leading dot (which also excludes ".."), and contains no
    // separator or NUL, so it is always a single entry directly inside the folder; "../x" and
    // "a/b" go to memory instead.
    return !name.isEmpty() && !name.startsWith('.') && !name.contains('/') && !name.contains('\\')
        && !name.contains('\0');
}

QString SimSdCard::hostPath(const QByteArray& name) const
{
    // Only meaningful for names that pass isHostName; other names could resolve outside or below
    // the folder.
    return QDir(m_folder).filePath(QString::fromUtf8(name));
}

void SimSdCard::addFile(const QByteArray& name, const QByteArray& data, const QDateTime& time)
{
    QMutexLocker locker(&m_lock);
    // A default-constructed, invalid time is replaced by kDefaultTime, so every added file has a
    // definite time.
    store(name, data, time.isValid() ? time : kDefaultTime);
}

// Caller holds m_lock. A memory name replaces any earlier entry under the same name, and a host
// name truncates and rewrites the file. Returns false if the host file cannot be opened or not
// every byte is written.
bool SimSdCard::store(const QByteArray& name, const QByteArray& data, const QDateTime& time)
{
    if (!isHostName(name)) {
        m_memoryFiles.insert(name, data);
        m_memoryTimes.insert(name, time);
        return true;
    }
    QFile file(hostPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    // Written out first, or the buffered write would stamp the file anew.
    file.flush();
    // Sets the mtime that timeOf and listings read back for host files.
    file.setFileTime(time, QFileDevice::FileModificationTime);
    return true;
}

// Memory names and host names never overlap, because store puts only non-host names into memory;
// this check also excludes directories, since isFile is false for them.
bool SimSdCard::exists(const QByteArray& name) const
{
    if (m_memoryFiles.contains(name))
        return true;
    return isHostName(name) && QFileInfo(hostPath(name)).isFile();
}

// A missing file and one that cannot be opened both give an empty array, so both report size 0.
QByteArray SimSdCard::dataOf(const QByteArray& name) const
{
    if (m_memoryFiles.contains(name))
        return m_memoryFiles.value(name);
    QFile file(hostPath(name));
    return isHostName(name) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Memory files keep the time given to store; host files report the mtime that store set.
QDateTime SimSdCard::timeOf(const QByteArray& name) const
{
    if (m_memoryTimes.contains(name))
        return m_memoryTimes.value(name);
    return QFileInfo(hostPath(name)).lastModified();
}

// Caller holds m_lock. Merges memory names with the folder's regular files, where the QDir::Files
// filter leaves out subfolders and hidden entries. The result is sorted by byte order, so a
// listing does not depend on map or directory order.
QList<QByteArray> SimSdCard::namesUnlocked() const
{
    QList<QByteArray> names = m_memoryFiles.keys();
    const QStringList hostNames = QDir(m_folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : hostNames)
        names.append(name.toUtf8());
    std::sort(names.begin(), names.end());
    return names;
}

bool SimSdCard::hasFile(const QByteArray& name) const
{
    QMutexLocker locker(&m_lock);
    return exists(name);
}

QByteArray SimSdCard::fileData(const QByteArray& name) const
{
    QMutexLocker locker(&m_lock);
    return dataOf(name);
}

QList<QByteArray> SimSdCard::fileNames() const
{
    QMutexLocker locker(&m_lock);
    return namesUnlocked();
}

void SimSdCard::setMainFileName(const QByteArray& name)
{
    QMutexLocker locker(&m_lock);
    m_mainFile = name;
}

void SimSdCard::setInserted(bool inserted)
{
    QMutexLocker locker(&m_lock);
    m_inserted = inserted;
}

// --- lock ---

SimSdCard::Lock SimSdCard::lock() const
{
    QMutexLocker locker(&m_lock);
    return m_cardLock;
}

void SimSdCard::setLock(Lock lock)
{
    QMutexLocker locker(&m_lock);
    m_cardLock = lock;
}

void SimSdCard::setLockRefused(bool refused)
{
    QMutexLocker locker(&m_lock);
    m_lockRefused = refused;
}

int SimSdCard::lockCommandCount() const
{
    QMutexLocker locker(&m_lock);
    return m_lockCommands;
}

int SimSdCard::unlockCommandCount() const
{
    QMutexLocker locker(&m_lock);
    return m_unlockCommands;
}

void SimSdCard::lockCard()
{
    QMutexLocker locker(&m_lock);
    ++m_lockCommands;
    // A refused lock or a card held by another device leaves the lock unchanged, but the command
    // is still counted.
    if (!m_lockRefused && m_cardLock != Lock::OtherDevice)
        m_cardLock = Lock::Ours;
}

void SimSdCard::unlockCard()
{
    QMutexLocker locker(&m_lock);
    ++m_unlockCommands;
    // Only our own lock is released; an OtherDevice lock stays. The open file is cleared either
    // way, so block reads return empty until another OPEN.
    if (m_cardLock == Lock::Ours)
        m_cardLock = Lock::Unlocked;
    m_openFile.clear();
}

// --- listing options and faults ---

void SimSdCard::setListTimes(bool withTimes)
{
    QMutexLocker locker(&m_lock);
    m_listTimes = withTimes;
}

bool SimSdCard::listTimes() const
{
    QMutexLocker locker(&m_lock);
    return m_listTimes;
}

void SimSdCard::setListRefused(bool refused)
{
    QMutexLocker locker(&m_lock);
    m_listRefused = refused;
}

// Replaces any earlier setting rather than adding to it; the count falls as applyBlockFaults uses
// it up.
void SimSdCard::shortenBlocks(int count, qint64 fromOffset)
{
    QMutexLocker locker(&m_lock);
    m_shortBlocks = count;
    m_shortFrom = fromOffset;
}

void SimSdCard::repeatPreviousBlock(int count)
{
    QMutexLocker locker(&m_lock);
    m_staleRepeats = count;
}

void SimSdCard::setSizeNotANumber(bool broken)
{
    QMutexLocker locker(&m_lock);
    m_sizeNotANumber = broken;
}

bool SimSdCard::sizeNotANumber() const
{
    QMutexLocker locker(&m_lock);
    return m_sizeNotANumber;
}

QList<qint64> SimSdCard::blockOffsets() const
{
    QMutexLocker locker(&m_lock);
    return m_blockOffsets;
}

// Resets only the recorded offsets and command counts; the card's contents, lock and fault
// settings stay as they are.
void SimSdCard::clearCounters()
{
    QMutexLocker locker(&m_lock);
    m_blockOffsets.clear();
    m_lockCommands = 0;
    m_unlockCommands = 0;
}

// --- operations ---

SimSdCard::Information SimSdCard::information(const QByteArray& requestedName)
{
    QMutexLocker locker(&m_lock);
    Information info;
    // With no card inserted, the reply says NoCard before any name is looked up.
    if (!m_inserted) {
        info.found = Found::NoCard;
        return info;
    }
    // The reply then carries the resolved name, not "<mainfl>".
    const QByteArray name = requestedName == kMainFileRequest ? m_mainFile : requestedName;
    if (!exists(name))
        return info;
    info.found = Found::File;
    info.name = name;
    info.size = dataOf(name).size();
    return info;
}

QByteArray SimSdCard::readBlock(qint64 offset, int length)
{
    QMutexLocker locker(&m_lock);
    // Each request's offset is recorded, including refused ones, so tests can check the client's
    // read sequence.
    m_blockOffsets.append(offset);
    // The firmware reads only an open file of a card it has locked for us.
    if (m_openFile.isEmpty() || m_cardLock != Lock::Ours || offset < 0)
        return QByteArray();
    // mid returns fewer bytes near the end of the file and nothing at or past it, e.g. a 100-byte
    // file read at offset 72 for 36 bytes gives 28 bytes.
    return applyBlockFaults(offset, dataOf(m_openFile).mid(int(offset), length));
}

// Caller holds m_lock. A stale repeat takes priority and returns the previous reply unchanged,
// without using up a short-block fault. It needs a non-null previous reply, which openFile resets.
// A short block drops half its bytes, and always at least one, so 36 bytes become 18 and 1 byte
// becomes 0.
QByteArray SimSdCard::applyBlockFaults(qint64 offset, QByteArray block)
{
    if (m_staleRepeats > 0 && !m_lastBlock.isNull()) {
        --m_staleRepeats;
        return m_lastBlock;
    }
    if (m_shortBlocks > 0 && offset >= m_shortFrom && !block.isEmpty()) {
        --m_shortBlocks;
        block.chop(qMax(1, block.size() / 2));
    }
    m_lastBlock = block;
    return block;
}

// Replaces any open file and forgets the last block, so a stale repeat cannot replay another
// file's data. The lock is not checked here; readBlock checks it.
bool SimSdCard::openFile(const QByteArray& name)
{
    QMutexLocker locker(&m_lock);
    if (!exists(name))
        return false;
    m_openFile = name;
    m_lastBlock = QByteArray();
    return true;
}

// Fails if the source is missing, or the target is empty or already exists. A rename between two
// host names is done by QFile::rename. Every other case copies the bytes and time, removes the
// source, then stores them under the new name.
bool SimSdCard::renameFile(const QByteArray& from, const QByteArray& to)
{
    QMutexLocker locker(&m_lock);
    if (!exists(from) || to.isEmpty() || exists(to))
        return false;
    if (isHostName(to) && !m_memoryFiles.contains(from))
        return QFile::rename(hostPath(from), hostPath(to));
    // One of the two names is one no host folder can hold.
    const QByteArray data = dataOf(from);
    const QDateTime time = timeOf(from);
    // remove returns how many memory entries it dropped; zero means the source is a host file,
    // which is then deleted from disk.
    if (m_memoryFiles.remove(from) == 0 && !QFile::remove(hostPath(from)))
        return false;
    m_memoryTimes.remove(from);
    return store(to, data, time);
}

bool SimSdCard::deleteFile(const QByteArray& name)
{
    QMutexLocker locker(&m_lock);
    // Memory is tried first, then the host folder; a name found in neither returns false.
    if (m_memoryFiles.remove(name) > 0) {
        m_memoryTimes.remove(name);
        return true;
    }
    return isHostName(name) && QFile::remove(hostPath(name));
}

// Takes a sorted snapshot, so files added or removed later do not change this listing. A refusal
// leaves any earlier cursor as it was.
bool SimSdCard::startListing()
{
    QMutexLocker locker(&m_lock);
    if (!m_inserted || m_listRefused)
        return false;
    m_listing = namesUnlocked();
    m_listIndex = 0;
    return true;
}

std::optional<SimSdCard::ListEntry> SimSdCard::nextListEntry()
{
    QMutexLocker locker(&m_lock);
    if (m_listIndex >= m_listing.size())
        return std::nullopt;
    const QByteArray name = m_listing.at(m_listIndex++);
    // Size and time are read when each entry is fetched, so a file removed after startListing is
    // listed with size 0.
    return ListEntry{name, dataOf(name).size(), timeOf(name)};
}

// --- encodings ---

QByteArray SimSdCard::requestText(const QByteArray& payload)
{
    // Removes simfield's word padding, then leading and trailing whitespace.
    return simfield::withoutWordPadding(payload).trimmed();
}

QByteArray SimSdCard::fatTimestamp(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // FAT layout: years since 1980 in bits 25-31, month in 21-24, day in 16-20, hour in 11-15,
    // minute in 5-10, and seconds halved in 0-4. E.g. year offset 0, month 1, day 1 and 00:00:10
    // pack to 0x00210005.
    const quint32 packed = (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16)
        | (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
    QByteArray bytes;
    // The most significant byte comes first, so 0x00210005 is sent as 00 21 00 05.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((packed >> shift) & 0xFF));
    return bytes;
}

QByteArray SimSdCard::listEntryBytes(const ListEntry& entry, bool withTime)
{
    // A 16-byte name field and 12 size digits make the 28-byte entry (kListEntryLength); the four
    // FAT bytes make it 32.
    QByteArray bytes = fixedText(entry.name, 16) + digits(entry.size, 12);
    if (withTime)
        bytes += fatTimestamp(entry.time);
    return bytes;
}

QByteArray SimSdCard::listEndMarker()
{
    // 24 slashes plus "FMED" give 28 bytes, the length of an entry without a time.
    return QByteArray(24, '/') + "FMED";
}

// An exact 24-byte payload is split into two 12-byte fields without locking. Any other length is
// searched prefix by prefix, from one byte up. The shortest trimmed prefix that names an existing
// file becomes the source, and the trimmed rest becomes the target; with no match the result is
// empty.
std::optional<QPair<QByteArray, QByteArray>> SimSdCard::renameNames(const QByteArray& payload) const
{
    const QByteArray fields = simfield::withoutWordPadding(payload);
    if (fields.size() == 24)
        return qMakePair(fields.left(12).trimmed(), fields.mid(12).trimmed());
    // A name longer than its field pushes the next one along: the first
    // name is whatever prefix names a file.
    QMutexLocker locker(&m_lock);
    for (int split = 1; split < fields.size(); ++split) {
        const QByteArray from = fields.left(split).trimmed();
        if (exists(from))
            return qMakePair(from, fields.mid(split).trimmed());
    }
    return std::nullopt;
}

QByteArray SimSdCard::answerInformation(const QByteArray& payload)
{
    const Information info = information(requestText(payload));
    if (info.found != Found::File)
        return fixedText(statusWord(info.found), 12) + digits(0, 12);
    // A found file gets its name and a 12-digit size, or the 12-byte text "NOT A NUMBER" when that
    // fault is on. information and sizeNotANumber each take the lock on their own.
    return fixedText(info.name, 12) + (sizeNotANumber() ? QByteArray("NOT A NUMBER") : digits(info.size, 12));
}

bool SimSdCard::answerLetterCommand(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode,
                                    QByteArray& replyPayload)
{
    // Any code that is not two bytes or does not start with 'Y' returns false. Replies use the
    // lower-case code, e.g. "YA" answers "ya", except YC, which answers with simfield::kAck and no
    // payload.
    if (code.size() != 2 || code.at(0) != 'Y')
        return false;
    replyCode = code.toLower();
    switch (code.at(1)) {
    case 'A': replyPayload = answerInformation(payload); return true;
    // The first 12 payload bytes are the decimal offset; text that is not a number gives 0. Every
    // read asks for kBlockSize bytes.
    case 'B': replyPayload = readBlock(payload.left(12).toLongLong(), kBlockSize); return true;
    case 'C': {
        // Unknown actions, and an OPEN of a missing file, are still acknowledged; the outcome
        // shows only in later reads.
        const QByteArray action = payload.left(4);
        if (action == "LOCK")
            lockCard();
        else if (action == "OPEN")
            openFile(requestText(payload.mid(4)));
        else if (action == "ULCK")
            unlockCard();
        replyCode = simfield::kAck;
        replyPayload.clear();
        return true;
    }
    case 'D': {
        const auto names = renameNames(payload);
        replyPayload = names && renameFile(names->first, names->second) ? "RNOK" : "RNFL";
        return true;
    }
    case 'E': replyPayload = deleteFile(requestText(payload)) ? "RNOK" : "RNFL"; return true;
    // A refused listing and a missing card both answer "NOCD".
    case 'F': replyPayload = startListing() ? "FMOK" : "NOCD"; return true;
    case 'G': {
        const std::optional<ListEntry> entry = nextListEntry();
        // Once the snapshot is used up, every further YG gets the end marker.
        replyPayload = entry ? listEntryBytes(*entry, listTimes()) : listEndMarker();
        return true;
    }
    case 'I': replyPayload = lockWord(lock()); return true;
    // "YH" and every other letter return false, just as non-Y codes do.
    default: return false;
    }
}

QByteArray sampleMainDataFile(const QByteArray& serial, const QByteArray& name, const QDateTime& end)
{
    constexpr int rows = 96;
    constexpr int stepSeconds = 1800;
    QByteArray data = "Serial Number:," + serial + "\r\nInstrument Name:," + name + "\r\n";
    data += "Date,Time,Temperature (" + serial + "),Battery\r\n";
    // The last row falls on end rounded down to a multiple of 1800 seconds since the epoch, and
    // the 96 rows span 47.5 hours before it, e.g. an end of 12:47:10 gives rows ending at
    // 12:30:00.
    const QDateTime last = end.addSecs(-(end.toSecsSinceEpoch() % stepSeconds));
    // The serial's last character, read as a number, lifts every temperature, e.g. '7' adds 7
    // degrees; a non-digit gives 0.
    const int offset = serial.isEmpty() ? 0 : serial.right(1).toInt();
    for (int row = 0; row < rows; ++row) {
        const QDateTime time = last.addSecs(qint64(row - rows + 1) * stepSeconds);
        // A sine with a 48-row, 24-hour period and amplitude 4 around 18 plus the offset. Battery
        // falls by 0.001 per row from 4.100.
        const double temperature = 18.0 + offset + 4.0 * std::sin(row * 2.0 * M_PI / 48.0);
        data += time.toString("dd/MM/yyyy,hh:mm:ss").toLatin1() + "," + QByteArray::number(temperature, 'f', 2) + ","
                + QByteArray::number(4.1 - row * 0.001, 'f', 3) + "\r\n";
    }
    return data;
}

} // namespace tevsim

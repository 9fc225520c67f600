/*
 * Answers the hub's F2 file requests from a SimSdCard. answer checks the family byte, picks the
 * reply by the second code byte, and hands the work to the card, whose lock, open-file and listing
 * state carry from one request to the next. A code outside F2, or an unknown second byte, returns
 * false. Codes 0x85 and 0x86 reach the card's startListing and nextListEntry.
 */
#include "simhubfileservice.h"

#include "simframe.h"
#include "simsdcard.h"

namespace tevsim {

namespace {

using simfield::code;

constexpr quint8 kFileFamily = 0xF2;

// Least significant byte first: 200 goes out as C8 00 00 00.
QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

} // namespace

SimHubFileService::SimHubFileService(SimSdCard* card) : m_card(card)
{
}

bool SimHubFileService::answer(const QByteArray& requestCode, const QByteArray& payload, QByteArray& replyCode,
                               QByteArray& replyPayload)
{
    if (requestCode.size() != 2 || quint8(requestCode.at(0)) != kFileFamily)
        return false;
    // Cleared first, so the acknowledged requests go out with an empty payload.
    replyPayload.clear();
    const QByteArray ack = code(0xF1, 0x00);
    switch (quint8(requestCode.at(1))) {
    case 0x80: replyCode = code(kFileFamily, 0x01); replyPayload = fileInformation(payload); return true;
    case 0x93: replyCode = code(kFileFamily, 0x0A); replyPayload = block(payload); return true;
    case 0x82: m_card->lockCard(); replyCode = ack; return true;
    case 0x89: m_card->openFile(SimSdCard::requestText(payload)); replyCode = ack; return true;
    case 0x91: m_card->unlockCard(); replyCode = ack; return true;
    case 0x83: {
        const auto names = m_card->renameNames(payload);
        replyCode = code(kFileFamily, 0x03);
        // Answers RNFL when the payload yields no pair of names or the card refuses the rename.
        replyPayload = names && m_card->renameFile(names->first, names->second) ? "RNOK" : "RNFL";
        return true;
    }
    case 0x84:
        replyCode = code(kFileFamily, 0x04);
        replyPayload = m_card->deleteFile(SimSdCard::requestText(payload)) ? "RNOK" : "RNFL";
        return true;
    case 0x85: replyCode = code(kFileFamily, 0x05); replyPayload = m_card->startListing() ? "0001" : "0000"; return true;
    case 0x86: replyCode = code(kFileFamily, 0x06); replyPayload = listEntry(); return true;
    case 0x88: replyCode = code(kFileFamily, 0x08); replyPayload = lockState(); return true;
    default: return false;
    }
}

QByteArray SimHubFileService::fileInformation(const QByteArray& payload)
{
    const SimSdCard::Information info = m_card->information(SimSdCard::requestText(payload));
    if (info.found == SimSdCard::Found::NoCard)
        return "NOCD" + littleEndian32(0);
    if (info.found == SimSdCard::Found::NoFile)
        return "NOFL" + littleEndian32(0);
    // A broken size shows as a negative count.
    const quint32 size = m_card->sizeNotANumber() ? 0xFFFFFFFFu : quint32(info.size);
    // The card's name comes first, then four size bytes.
    return info.name + littleEndian32(size);
}

QByteArray SimHubFileService::block(const QByteArray& payload)
{
    // Bytes 0 to 11 hold the offset as decimal text, and byte 12, when present, is the count;
    // otherwise the count is 200. Text that does not parse gives offset 0.
    const int wanted = payload.size() > 12 ? quint8(payload.at(12)) : kBlockSize;
    return m_card->readBlock(payload.left(12).toLongLong(), wanted);
}

QByteArray SimHubFileService::listEntry()
{
    const std::optional<SimSdCard::ListEntry> entry = m_card->nextListEntry();
    return entry ? SimSdCard::listEntryBytes(*entry, m_card->listTimes()) : SimSdCard::listEndMarker();
}

QByteArray SimHubFileService::lockState()
{
    switch (m_card->lock()) {
    // Replies 1 for another device's lock, 2 for ours and 0 otherwise.
    case SimSdCard::Lock::OtherDevice: return QByteArray(1, char(1));
    case SimSdCard::Lock::Ours: return QByteArray(1, char(2));
    default: return QByteArray(1, char(0));
    }
}

} // namespace tevsim

/*
 * Routes each received reply to a parser chosen by its two code bytes and the instrument's device
 * type. All parsers live in one process-wide table guarded by a read-write lock, with the common
 * replies entered under ANY_DEVICE_TYPE when the table is first used. ProcessCommsMessage takes
 * the instrument's data lock, stores the reply as the instrument's last reply, looks up the parser
 * under the table's read lock, and calls it. The register and unregister calls change the table
 * under the write lock at any time.
 */
#include "Communications/processcommsmessage.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/tevcommon.h"

#include <QHash>
#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include <cstring>

namespace {
// The device type plus one goes in the high half, so ANY_DEVICE_TYPE (-1) becomes 0, and only its
// low 16 bits are kept. For example, code bytes 0x12, 0x34 with device type 3 give 0x00041234, and
// with ANY_DEVICE_TYPE they give 0x00001234.
quint32 parserKey(quint8 code0, quint8 code1, int deviceType)
{
    return (quint32(quint16(deviceType + 1)) << 16) | (quint32(code0) << 8) | code1;
}

// The table starts with the common replies, so no start-up call is needed
// before the first dispatch.
struct ParserTable
{
    ParserTable()
    {
        const QVector<CommonReplyParser> common = mTevCommon_ReplyParsers();
        for (const CommonReplyParser& entry : common)
            parsers.insert(parserKey(entry.code0, entry.code1, ANY_DEVICE_TYPE), entry.parser);
    }
    QReadWriteLock lock;
    QHash<quint32, ReplyParser> parsers;
};

// Never destroyed: a worker may still dispatch a reply while the process
// exits.
ParserTable& parserTable()
{
    static ParserTable* const table = new ParserTable;
    return *table;
}

// An entry for the exact device type wins over the ANY_DEVICE_TYPE entry. With neither, the result
// is an empty function. The read lock is released on return, so the parser runs outside the table
// lock and may itself register or unregister parsers.
ReplyParser findParser(quint8 code0, quint8 code1, int deviceType)
{
    QReadLocker locker(&parserTable().lock);
    const auto& parsers = parserTable().parsers;
    auto it = parsers.constFind(parserKey(code0, code1, deviceType));
    if (it == parsers.constEnd())
        it = parsers.constFind(parserKey(code0, code1, ANY_DEVICE_TYPE));
    return it == parsers.constEnd() ? ReplyParser() : it.value();
}
} // namespace

void registerReplyParser(quint8 code0, quint8 code1, int deviceType, ReplyParser parser)
{
    QWriteLocker locker(&parserTable().lock);
    parserTable().parsers.insert(parserKey(code0, code1, deviceType), std::move(parser));
}

// A code that is null or not exactly two characters long is ignored without notice.
void registerReplyParser(const char* letterCode, int deviceType, ReplyParser parser)
{
    if (!letterCode || std::strlen(letterCode) != 2)
        return;
    registerReplyParser(quint8(letterCode[0]), quint8(letterCode[1]), deviceType, std::move(parser));
}

void unregisterReplyParser(quint8 code0, quint8 code1, int deviceType)
{
    QWriteLocker locker(&parserTable().lock);
    parserTable().parsers.remove(parserKey(code0, code1, deviceType));
}

// Checks only the exact key and does not fall back to ANY_DEVICE_TYPE, so it can be false where
// findParser would still find the common parser.
bool hasReplyParser(quint8 code0, quint8 code1, int deviceType)
{
    QReadLocker locker(&parserTable().lock);
    return parserTable().parsers.contains(parserKey(code0, code1, deviceType));
}

void mTevCommon_KeepLastReply(const commsMessage* message, c_Instrument* instrument)
{
    LastReply& last = instrument->lastReply;
    last.code0 = message->codeByte(0);
    last.code1 = message->codeByte(1);
    // Clearing before appending makes the stored payload exactly this reply's, whatever the
    // previous reply's length was.
    last.payload.clear();
    last.payload.append(message->payload);
    last.packetType = message->packetType;
    last.length = message->length;
}

void ProcessCommsMessage(const commsMessage* message, c_Instrument* instrument)
{
    if (!message || !instrument)
        return;
    // Held across both the copy and the parser, so readers of the instrument record never see the
    // last reply and the parsed values out of step.
    QMutexLocker locker(instrument->dataMutex());
    mTevCommon_KeepLastReply(message, instrument);
    const ReplyParser parser = findParser(message->codeByte(0), message->codeByte(1), instrument->deviceType);
    if (parser)
        parser(message, instrument);
}

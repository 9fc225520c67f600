/*
 * Builds inputs for the communications tests: reply fills a commsMessage as a received reply would
 * arrive, and code packs two byte values into a two-byte code.
 */
#ifndef TEV_TESTS_COMMSTESTSUPPORT_H
#define TEV_TESTS_COMMSTESTSUPPORT_H

#include "Communications/commsmessage.h"

#include <QByteArray>

namespace commstest {

// A received reply as the framer would hand it over.
inline commsMessage reply(const QByteArray& code, const QByteArray& payload, quint8 packetType = 2,
                          const QByteArray& source = QByteArray::fromHex("0A0B0C0D"))
{
    commsMessage message;
    message.destinationAddress = QByteArray(4, '\0');
    message.sourceAddress = source;
    message.code = code;
    message.payload = payload;
    // The length counts the payload plus 13, so a 3-byte payload gives 16.
    message.length = quint8(payload.size() + 13);
    message.packetType = packetType;
    return message;
}

inline QByteArray code(quint8 first, quint8 second)
{
    const char bytes[2] = {char(first), char(second)};
    return QByteArray(bytes, 2);
}

} // namespace commstest

#endif

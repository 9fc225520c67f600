#ifndef TEV_TESTS_HUB_HUBTESTSUPPORT_H
#define TEV_TESTS_HUB_HUBTESTSUPPORT_H

// A hub's instrument record as the instrument window sets it up (both hub
// records) on a line that is never opened, and reply messages to feed the
// hub's parsers.

#include "../../Instruments/familytestsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/unfinishedwrite.h"
#include "Communications/processcommsmessage.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"

#include <cstring>

namespace hubtest {

struct HubRecord : familytest::FamilyRecord<HubConfiguration>
{
    explicit HubRecord(const QString& modelCode = "D005", int firmwareNumber = 121)
        : familytest::FamilyRecord<HubConfiguration>(CONNECTION_DIRECT_USB)
    {
        connection.address = QByteArray::fromHex("0B0A0B0E");
        instrument.information.appModelCode = modelCode;
        instrument.information.appFirmwareNumber = firmwareNumber;
        addHubRecords(&instrument);
        registerHubReplyParsers();
    }

    // The record of the writes that a hub worker hands its machines.
    UnfinishedWriteTracker writes{&instrument};
};

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Commands the worker sends to the hub, by which a test ties a fault to what
// the worker is doing: the first of the hub's load, the hub's poll, the
// first of the SDI-12 module's live pass, the set-clock request's and each
// row of a schedule write.
inline const QByteArray FIRST_LOAD_COMMAND = hex("F1 80");
inline const QByteArray POLL_COMMAND = hex("FE 8C");
inline const QByteArray SDI12_POLL_COMMAND = "ZC";
inline const QByteArray SET_CLOCK_COMMAND = hex("FE 8D");
inline const QByteArray SCHEDULE_ROW_WRITE_COMMAND = hex("FE A1");

inline commsMessage reply(const QByteArray& code, const QByteArray& payload)
{
    commsMessage message;
    message.code = code;
    message.payload = payload;
    message.length = quint8(payload.size());
    return message;
}

// Dispatches a reply as the worker does.
inline void feed(c_Instrument& instrument, const QByteArray& code, const QByteArray& payload)
{
    const commsMessage message = reply(code, payload);
    ProcessCommsMessage(&message, &instrument);
}

// A 4-byte FAT time stamp, most significant byte first.
inline QByteArray fatStamp(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const quint32 packed = quint32((d.year() - 1980) << 25 | d.month() << 21 | d.day() << 16 | t.hour() << 11
                                   | t.minute() << 5 | t.second() / 2);
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((packed >> shift) & 0xFF));
    return bytes;
}

inline QByteArray floatBytes(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((bits >> shift) & 0xFF));
    return bytes;
}

inline QByteArray word(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

} // namespace hubtest

#endif

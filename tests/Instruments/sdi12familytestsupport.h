#ifndef TEV_TESTS_INSTRUMENTS_SDI12FAMILYTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_SDI12FAMILYTESTSUPPORT_H

// What the tests of the SDI-12 module's two families share: the weather
// station and the SDI-12 logger set up their instrument record alike, answer
// with the same reply layout and send their loads with the same channel reads.

#include "familytestsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/processcommsmessage.h"
#include "Helper/applicationmessagehandler.h"

namespace sdi12family {

// A station or logger without a line, for builders, parsers, handler steps
// and pages: the connection's radio address A1A2A3A4, the application
// processor's 50607080. The family's records are added by the family's
// own record, after these details.
template <typename Configuration>
struct StationRecord
{
    DeviceConnection connection;
    c_Instrument instrument;

    StationRecord(int connectionKind, int firmwareNumber, const char* modelCode, const char* unitSerial)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.appFirmwareNumber = firmwareNumber;
        instrument.information.appModelCode = modelCode;
        instrument.information.unitSerial = unitSerial;
    }

    Configuration& readBack() { return *instrument.configurationAs<Configuration>(); }
    Configuration& edited() { return *instrument.editedConfigurationAs<Configuration>(); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
    InstrumentChannel& working(int index) { return *instrument.deviceChannels.at(index); }
};

// The family's two records on the instrument, after its device type.
template <typename Configuration, typename... Extra>
void addRecords(c_Instrument& instrument, int deviceType, Extra... extra)
{
    {
        QMutexLocker locker(instrument.dataMutex());
        instrument.deviceType = deviceType;
    }
    // The records lock the instrument themselves.
    auto* readBack = new Configuration(&instrument, &instrument, extra()...);
    auto* edited = new Configuration(&instrument, &instrument, extra()...);
    QMutexLocker locker(instrument.dataMutex());
    instrument.configuration = readBack;
    instrument.editedConfiguration = edited;
}

inline commsMessage reply(const QByteArray& code, const QByteArray& payload)
{
    commsMessage message;
    message.code = code;
    message.payload = payload;
    message.packetType = 2;
    message.sourceAddress = QByteArray::fromHex("50607080");
    return message;
}

// A reply handed to the parsers as the worker hands it over.
template <typename Record>
void dispatch(Record& r, const char* code, const QByteArray& payload)
{
    const commsMessage message = reply(code, payload);
    ProcessCommsMessage(&message, &r.instrument);
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Command codes as the sequences send them.
inline QStringList repeated(const char* code, int times)
{
    QStringList codes;
    for (int i = 0; i < times; ++i)
        codes << code;
    return codes;
}

// The reads of that many channels: "DI", "DG" when asked, "DL", "DN".
inline QStringList channelReads(int channels, bool alarms)
{
    QStringList codes;
    for (int i = 0; i < channels; ++i)
        codes << familytest::split(alarms ? "DI DG DL DN" : "DI DL DN");
    return codes;
}

// The number of lines in the instrument's communications log.
inline int logCount(c_Instrument& instrument)
{
    ApplicationMessageHandler* log = instrument.communicationsLog();
    log->lock();
    const int count = log->messageCount();
    log->unlock();
    return count;
}

// The last line of the instrument's communications log.
inline QString lastLogLine(c_Instrument& instrument)
{
    ApplicationMessageHandler* log = instrument.communicationsLog();
    log->lock();
    const QString text = log->messageCount() ? log->messageAt(log->messageCount() - 1)->text : QString();
    log->unlock();
    return text;
}

} // namespace sdi12family

#endif

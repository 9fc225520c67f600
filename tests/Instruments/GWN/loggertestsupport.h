#ifndef TEV_TESTS_INSTRUMENTS_GWN_LOGGERTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_GWN_LOGGERTESTSUPPORT_H

// A logger's or gauge's instrument record as the instrument window sets it
// up: twenty channels and the family's two configuration records.

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/processcommsmessage.h"
#include "Communications/requestobject.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <QMutexLocker>
#include <QStringList>

namespace loggertest {

template <typename Record>
void addRecords(c_Instrument& instrument, int deviceType)
{
    QMutexLocker locker(instrument.dataMutex());
    instrument.deviceType = deviceType;
    for (int i = 0; i < LOGGER_CHANNEL_COUNT; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    instrument.configuration = new Record(&instrument);
    instrument.editedConfiguration = new Record(&instrument);
}

// An instrument of the family without a line, for builders, parsers,
// handlers and pages.
template <typename Record>
struct Rig
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit Rig(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 156)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.comFirmwareNumber = firmwareNumber;
        addRecords<Record>(instrument,
                           std::is_same<Record, GWNConfiguration>::value ? DEVICE_TYPE_GWN : DEVICE_TYPE_ZOLT);
    }

    Record& readBack() { return *instrument.configurationAs<Record>(); }
    Record& edited() { return *instrument.editedConfigurationAs<Record>(); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }

    // Dispatches a reply as the worker would.
    void receive(const QByteArray& code, const QByteArray& payload)
    {
        commsMessage message;
        message.code = code;
        message.payload = payload;
        message.length = quint8(payload.size());
        ProcessCommsMessage(&message, &instrument);
    }

    int logCount() { return instrument.communicationsLog()->messageCount(); }
};

using GwnRig = Rig<GWNConfiguration>;
using ZoltRig = Rig<ZOLTConfiguration>;

// A request a page or tab queued.
struct Queued
{
    int type;
    int request;
    int signal;
};

inline QList<Queued> takeRequests(c_Instrument& instrument)
{
    QList<Queued> list;
    for (const auto& r : instrument.takeAllRequests())
        list << Queued{r->requestType, r->request, r->signalNumber};
    return list;
}

inline QStringList split(const char* text)
{
    return QString(text).split(' ', Qt::SkipEmptyParts);
}

} // namespace loggertest

#endif

#ifndef TEV_TESTS_INSTRUMENTS_SDI12LOGGER_SDI12TESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_SDI12LOGGER_SDI12TESTSUPPORT_H

// An SDI-12 logger's instrument record as the instrument window sets it up:
// the two configuration records, which make the 255 channels of both lists,
// on a line that is never opened.

#include "../familytestsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Helper/applicationmessagehandler.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace sdi12test {

inline void addSdi12Records(c_Instrument& instrument)
{
    {
        QMutexLocker locker(instrument.dataMutex());
        instrument.deviceType = DEVICE_TYPE_SDI12_LOGGER;
    }
    // The records lock the instrument themselves.
    auto* readBack = new SDI12LoggerConfiguration(&instrument, &instrument, new SDI12LoggerDeviceIDDefinitions());
    auto* edited = new SDI12LoggerConfiguration(&instrument, &instrument, new SDI12LoggerDeviceIDDefinitions());
    QMutexLocker locker(instrument.dataMutex());
    instrument.configuration = readBack;
    instrument.editedConfiguration = edited;
    // The edited record's power settings count as taken from a load, as the
    // page leaves them; a handler writes none that no reply gave, and a test
    // of that clears the flag.
    edited->powerValuesRead = true;
}

// A logger without a line, for builders, parsers, handler steps and pages:
// the connection's radio address A1A2A3A4, the application processor's
// 50607080.
struct Sdi12Record
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit Sdi12Record(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 124)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.appFirmwareNumber = firmwareNumber;
        instrument.information.appModelCode = "0020";
        instrument.information.unitSerial = "SDI00042";
        addSdi12Records(instrument);
    }

    SDI12LoggerConfiguration& readBack() { return *instrument.configurationAs<SDI12LoggerConfiguration>(); }
    SDI12LoggerConfiguration& edited() { return *instrument.editedConfigurationAs<SDI12LoggerConfiguration>(); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
    InstrumentChannel& working(int index) { return *instrument.deviceChannels.at(index); }
};

// A configured SDI-12 channel of a list.
inline void configureChannel(InstrumentChannel& c, const QString& name, const QString& unit, quint16 deviceId = 201,
                             char address = '1', char measurement = '0', char result = '0')
{
    c.deviceID = deviceId;
    c.type = SDI12_CATEGORY_SDI12;
    c.subType = 2;
    c.phyChan = quint8(address);
    c.deviceChan = quint8(measurement);
    c.resultNumber = quint8(result);
    c.name = name;
    c.unit = unit;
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

inline commsMessage reply(const QByteArray& code, const QByteArray& payload)
{
    commsMessage message;
    message.code = code;
    message.payload = payload;
    message.packetType = 2;
    message.sourceAddress = QByteArray::fromHex("50607080");
    return message;
}

// The channel selector's answer in a scripted prompt: these rows of its
// measurement table are chosen and added.
inline int addSelectorRows(QDialog* dialog, const QList<int>& rows)
{
    auto* view = dialog->findChild<QTableView*>("tableView");
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog->findChild<QPushButton*>("btn_AddChannels")->click();
    return int(QDialog::Accepted);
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

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace sdi12test

#endif

#ifndef TEV_TESTS_INSTRUMENTS_SDI12LOGGER_SDI12TESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_SDI12LOGGER_SDI12TESTSUPPORT_H

// An SDI-12 logger's instrument record as the instrument window sets it up:
// the two configuration records, which make the 255 channels of both lists,
// on a line that is never opened.

#include "../sdi12familytestsupport.h"

#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace sdi12test {

using sdi12family::channelReads;
using sdi12family::hex;
using sdi12family::lastLogLine;
using sdi12family::repeated;
using sdi12family::reply;

inline void addSdi12Records(c_Instrument& instrument)
{
    sdi12family::addRecords<SDI12LoggerConfiguration>(instrument, DEVICE_TYPE_SDI12_LOGGER,
                                                      [] { return new SDI12LoggerDeviceIDDefinitions(); });
    // The edited record's power settings count as taken from a load, as the
    // page leaves them; a handler writes none that no reply gave, and a test
    // of that clears the flag.
    QMutexLocker locker(instrument.dataMutex());
    instrument.editedConfigurationAs<SDI12LoggerConfiguration>()->powerValuesRead = true;
}

// A logger without a line: its application processor's firmware 124 unless
// a test asks for another.
struct Sdi12Record : sdi12family::StationRecord<SDI12LoggerConfiguration>
{
    explicit Sdi12Record(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 124)
        : StationRecord(connectionKind, firmwareNumber, "0020", "SDI00042")
    {
        addSdi12Records(instrument);
    }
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

} // namespace sdi12test

#endif

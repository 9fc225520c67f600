#ifndef TEV_TESTS_INSTRUMENTS_KLV_KLVTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_KLV_KLVTESTSUPPORT_H

// A sap flow meter's instrument record as the instrument window sets it up:
// twenty channels and the two configuration records.

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"

#include <QLocale>
#include <QMutexLocker>

namespace klvtest {

inline void addKlvRecords(c_Instrument& instrument)
{
    QMutexLocker locker(instrument.dataMutex());
    instrument.deviceType = DEVICE_TYPE_KLV;
    for (int i = 0; i < KLV_CHANNEL_COUNT; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    instrument.configuration = new KLVConfiguration(&instrument);
    instrument.editedConfiguration = new KLVConfiguration(&instrument);
}

inline KLVConfiguration* readBack(c_Instrument& instrument)
{
    return instrument.configurationAs<KLVConfiguration>();
}

inline KLVConfiguration* edited(c_Instrument& instrument)
{
    return instrument.editedConfigurationAs<KLVConfiguration>();
}

// A sap flow meter without a line, for builders, parsers, handler steps and
// pages.
struct KlvRecord
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit KlvRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 151)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.comFirmwareNumber = firmwareNumber;
        addKlvRecords(instrument);
    }

    KLVConfiguration& readBack() { return *klvtest::readBack(instrument); }
    KLVConfiguration& edited() { return *klvtest::edited(instrument); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
};

// The default locale for the life of a test: a German one writes 1,5.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

} // namespace klvtest

#endif

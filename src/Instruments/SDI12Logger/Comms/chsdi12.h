#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_CHSDI12_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_CHSDI12_H

#include "Communications/sequencedhandler.h"
#include "Instruments/SDI12Logger/Comms/sdi12writebracket.h"

#include <QElapsedTimer>

#include <memory>

class ConversionObject;
class SDI12LoggerConfiguration;
class sdi12Sensor;

// The SDI-12 logger's requests (request type 3).
enum Sdi12Request_t {
    SDI12_REQUEST_WRITE_CHANNELS = 0,
    SDI12_REQUEST_NOTHING = 1,
    SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS = 2,
    SDI12_REQUEST_START_MEASUREMENT = 3,
    SDI12_REQUEST_CONFIGURATION_MODE = 4, // to the read-back record's requested state
    SDI12_REQUEST_BUS_OPERATION = 5,      // the read-back record's bus inquiry
    SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE = 6
};

// Firmware from which the logger has the logger options ("EL", "EK") and
// the channel alarms in its load ("DG").
constexpr int SDI12_OPTIONS_FIRMWARE = 110;
constexpr int SDI12_ALARMS_IN_LOAD_FIRMWARE = 124;

// How long the program waits for an SDI-12 bus operation: at most maxPolls
// "UC" asks, maxMs in all, pauseMs apart.
struct Sdi12BusPolling
{
    int maxPolls = 60;
    int pauseMs = 100;
    int maxMs = 15000;
};

// Steps the handlers of the SDI-12 logger and the weather station share.
// A progress step for item i of count, or none.
using Sdi12ProgressStep = std::function<HandlerSequence::Step(int i, int count)>;
// One channel's reads: "DI", "DG" when asked, "DL", "DN".
HandlerSequence::Steps sdi12ChannelReadSteps(quint8 channel, bool withAlarms);
// "CA" for each conversion index.
HandlerSequence::Steps sdi12ConversionHeaderReadSteps(const QList<quint16>& conversionIndexes,
                                                      const Sdi12ProgressStep& progress = nullptr);
// After the headers (the caller holds the data lock): "CC" (script) or "CB"
// (table) for every row of each defined object.
HandlerSequence::Steps sdi12ConversionRowReadSteps(const QList<ConversionObject*>& objects,
                                                   const Sdi12ProgressStep& progress = nullptr);
// The edited objects marked modified, of positions 0 to count - 1 (the
// caller holds the data lock): a defined one written row by row, an
// undefined one removed ("CD"). editedObjectAt is asked again when a row
// goes out.
HandlerSequence::Steps sdi12ConversionUploadSteps(int count,
                                                  const std::function<ConversionObject*(int)>& editedObjectAt);

// One SDI-12 bus operation of a handler: the inquiry's completion flag
// cleared, "UB" with its request bytes, then "UC" until the logger says the
// operation finished, a pause between asks and within the polling limits,
// then "UD". The weather station's handler runs the same steps.
class Sdi12BusOperationSteps
{
public:
    using Inquiry = std::function<sdi12Sensor*()>;
    using InsertNext = std::function<void(const HandlerSequence::Steps&)>;

    Sdi12BusOperationSteps(c_Instrument* instrument, Inquiry inquiry, InsertNext insertNext);

    HandlerSequence::Steps steps();
    // Whether the last operation ran out of polls or time; the answer is
    // given once, then cleared.
    bool takeFailure();
    void clearFailure() { m_failed = false; }

private:
    HandlerSequence::Step completionCheck();

    c_Instrument* m_instrument;
    Inquiry m_inquiry;
    InsertNext m_insertNext;
    bool m_failed = false;
    int m_polls = 0;
    QElapsedTimer m_clock;
};

// What the handlers of the SDI-12 logger and the weather station share
// around their sequences: the write bracket that closes an opened
// configuration ("ZE 1") before a failure is reported, the bus operation
// whose running out of polls fails the request, and the firmware number.
class Sdi12FamilyHandler : public SequencedHandler
{
public:
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    void reset() override;
    int windUpRequest(const StepOutputs& out) override;

protected:
    Sdi12FamilyHandler(c_Instrument* instrument, Sdi12BusOperationSteps::Inquiry inquiry);

    // Which progress a step reports, if any.
    enum Progress_t { NO_PROGRESS, LOAD_PROGRESS, REQUEST_PROGRESS };

    // The read-back record's conversion objects and the edited record's
    // object at a position; the caller holds the data lock.
    virtual const QList<ConversionObject*>& readBackConversionObjects() const = 0;
    virtual ConversionObject* editedConversionObjectAt(int index) const = 0;

    Step loadProgressValue(double percent, const QString& message = QString());
    // "CA" for every read-back object, then (the headers read) the rows of
    // each object they defined; with progress, from 80 to 95 percent.
    Step conversionHeaderReads(bool withProgress);
    Step conversionRowReads(bool withProgress);
    // The edited objects marked modified, written or removed.
    Step conversionUpload();
    // "ZE" with the flag, opening or closing a configuration write.
    Step configurationWriteBracket(quint8 flag);

    // What a request left to report is forgotten (a restart, a reset).
    virtual void clearRequestFailures();
    // Whether a request whose steps all went out failed all the same; the
    // answer is given once.
    virtual bool takeRequestFailure();
    int applicationFirmware() const;
    // The instrument's record, or the blank one when it has none.
    template <class Record>
    static Record* recordOrBlank(Record* record, const std::unique_ptr<Record>& blank)
    {
        return record ? record : blank.get();
    }

    Sdi12WriteBracket m_writeBracket;
    Sdi12BusOperationSteps m_busOperation;
};

// Enters the handler class Handler (made with the instrument) for the
// device type.
void registerSdi12FamilyHandler(int deviceType, const std::function<InstrumentHandler*(c_Instrument*)>& create);
template <class Handler>
void registerSdi12FamilyHandler(int deviceType)
{
    registerSdi12FamilyHandler(deviceType, [](c_Instrument* instrument) -> InstrumentHandler* {
        return new Handler(instrument);
    });
}

// The live pass of an SDI-12 record: "ZC", one "RB" per block of 8 live
// channels, "SZ". The hub's SDI-12 side runs the same pass on its record.
HandlerSequence::Steps sdi12LivePassSteps(c_Instrument* instrument, SDI12LoggerConfiguration* record);

// The SDI-12 logger's command handler (device type 11): the load after
// connecting, the live pass, and the requests above, one command per call.
// A command answered by another reply did not do what it asked: the request
// fails (what is left of a write is not sent), the load starts over, the
// live pass ends. A write that opened the logger's configuration ("ZE 0")
// closes it ("ZE 1") before its failure is reported. A bus operation that
// does not finish within the polling limits fails. A hub's SDI-12 side is
// served by a subclass that changes the sequences and the records.
class chSDI12 : public Sdi12FamilyHandler
{
    Q_OBJECT
public:
    explicit chSDI12(c_Instrument* instrument);
    ~chSDI12() override;

    static void setBusPolling(const Sdi12BusPolling& polling);
    static Sdi12BusPolling busPolling();

    bool writesConfiguration(int request) const override;

protected:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;

    // Load parts.
    Steps scheduleReads(bool withProgress);
    // Both channel lists, or with keepWorking the read one only.
    Step channelListsReset(bool keepWorking = false);
    Step channelReads(int channel, bool withAlarms, Progress_t progress);
    Step requestProgress(double percent);
    Step progressStep(Progress_t progress, double percent);
    // Requests.
    Steps channelWriteSteps();
    Step channelWrites(int channel);
    Steps powerAndConversionWriteSteps();
    Steps optionAndScheduleWriteSteps();
    // The steps of a write that sends the power settings ("DT"), or none
    // (and the request fails) while the edited record holds power values
    // that no "ds" reply gave.
    Steps withKnownPowerSettings(const Steps& write);

    // The records the sequences work on; blank ones when the instrument
    // has none.
    virtual SDI12LoggerConfiguration* readBack() const;
    virtual SDI12LoggerConfiguration* edited() const;
    const QList<ConversionObject*>& readBackConversionObjects() const override;
    ConversionObject* editedConversionObjectAt(int index) const override;
    void clearRequestFailures() override;
    bool takeRequestFailure() override;

private:
    std::unique_ptr<SDI12LoggerConfiguration> m_blankReadBack;
    std::unique_ptr<SDI12LoggerConfiguration> m_blankEdited;
    bool m_powerSettingsUnknown = false;
};

// Enters the logger's reply parsers and its handler for device type 11;
// once is enough, more does no harm.
void registerSdi12LoggerHandlers();

#endif

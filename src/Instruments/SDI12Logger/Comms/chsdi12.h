#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_CHSDI12_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_CHSDI12_H

#include "Communications/sequencedhandler.h"

#include <QElapsedTimer>

#include <memory>

class SDI12LoggerConfiguration;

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

// The live pass of an SDI-12 record: "ZC", one "RB" per block of 8 live
// channels, "SZ". The hub's SDI-12 side runs the same pass on its record.
HandlerSequence::Steps sdi12LivePassSteps(c_Instrument* instrument, SDI12LoggerConfiguration* record);

// The SDI-12 logger's command handler (device type 11): the load after
// connecting, the live pass, and the requests above, one command per call.
// A command answered by another reply did not do what it asked: the request
// fails (what is left of a write is not sent), the load starts over, the
// live pass ends. A write that opened the logger's configuration ("ZE 0")
// closes it ("ZE 1") before its failure is reported. A bus operation that
// does not finish within the polling limits fails.
class chSDI12 : public SequencedHandler
{
    Q_OBJECT
public:
    explicit chSDI12(c_Instrument* instrument);
    ~chSDI12() override;

    static void setBusPolling(const Sdi12BusPolling& polling);
    static Sdi12BusPolling busPolling();

    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    void reset() override;

private:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;

    // Which progress a step reports, if any.
    enum Progress_t { NO_PROGRESS, LOAD_PROGRESS, REQUEST_PROGRESS };

    // Load parts.
    Steps scheduleReads(bool withProgress);
    Step channelReads(int channel, bool withAlarms, Progress_t progress);
    Step conversionHeaderReads(bool withProgress);
    Step conversionRowReads(bool withProgress);
    Step loadProgressValue(double percent, const QString& message = QString());
    Step requestProgress(double percent);
    Step progressStep(Progress_t progress, double percent);
    // Requests.
    Steps channelWriteSteps();
    Step channelWrites(int channel);
    Steps powerAndConversionWriteSteps();
    Step conversionUpload();
    Steps busOperationSteps();
    Step busCompletionCheck();
    Steps optionAndScheduleWriteSteps();
    Step configurationWriteBracket(quint8 flag);

    SDI12LoggerConfiguration* readBack() const;
    SDI12LoggerConfiguration* edited() const;
    int applicationFirmware() const;
    int prepareClosingWrite(int failure, const StepOutputs& out);

    std::unique_ptr<SDI12LoggerConfiguration> m_blankReadBack;
    std::unique_ptr<SDI12LoggerConfiguration> m_blankEdited;
    bool m_writeOpen = false;      // "ZE 0" went out, "ZE 1" not yet
    int m_closingFailure = -1;     // the failure reported after the closing "ZE 1"
    bool m_busOperationFailed = false;
    int m_busPolls = 0;
    QElapsedTimer m_busClock;
};

// Enters the logger's reply parsers and its handler for device type 11;
// once is enough, more does no harm.
void registerSdi12LoggerHandlers();

#endif

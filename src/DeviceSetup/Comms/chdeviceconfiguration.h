#ifndef TEV_DEVICESETUP_COMMS_CHDEVICECONFIGURATION_H
#define TEV_DEVICESETUP_COMMS_CHDEVICECONFIGURATION_H

#include "Communications/instrumenthandler.h"

#include <QByteArray>
#include <QString>

#include <functional>

class deviceConfiguration;

// The requests of the factory device setup (request type 3), by the request
// code the window queues.
enum FactoryRequest_t {
    FACTORY_GCB_SERIAL_WRITE = 0,
    FACTORY_GCB_DETAILS_REFRESH = 1,
    FACTORY_APP_SERIAL_WRITE = 2,
    FACTORY_APP_DETAILS_REFRESH = 3,
    FACTORY_BOARD_CONFIGURATION_WRITE = 4,
    FACTORY_UNIT_SERIAL_WRITE = 5,
    FACTORY_UNIT_SERIAL_REFRESH = 6,
    FACTORY_DATE_TIME_WRITE = 7,
    FACTORY_GWN_CALIBRATION_START = 8,
    FACTORY_GWN_CALIBRATION_STOP = 9,
    FACTORY_GWN_SINGLE_ENDED_MODE = 10,
    FACTORY_GWN_DIFFERENTIAL_MODE = 11,
    FACTORY_GWN_CALIBRATION_SAVE = 12,
    FACTORY_GWN_CALIBRATION_ERASE = 13,
    FACTORY_SWITCHMODE_MICROAMPS = 15,
    FACTORY_SWITCHMODE_SAVE = 16,
    FACTORY_SWITCHMODE_REFRESH = 17,
    FACTORY_SWITCHMODE_OUTPUT_VOLTAGE = 18,
    FACTORY_BATTERY_SEND = 19,
    FACTORY_BATTERY_CLEAR = 20,
    FACTORY_BATTERY_SAVE = 21,
    FACTORY_RF_REFRESH = 22,
    FACTORY_RF_SEND = 23,
    FACTORY_RF_SAVE = 24,
    FACTORY_TEMPERATURE_SEND = 25,
    FACTORY_TEMPERATURE_CLEAR = 26,
    FACTORY_TEMPERATURE_SAVE = 27
};

constexpr int FACTORY_REQUEST_TYPE = 3;

// The waits of the factory handler, in milliseconds. The defaults are the
// boards' own; tests shorten them.
struct FactoryTiming
{
    int replyTimeoutMs = 100;
    int retries = 10;
    int calibrationStoreTimeoutMs = 300; // "TE": the GWN board writes its calibration to flash
    int wakePauseMs = 2000;              // after "XA", while the GCB powers the application board
};

// The command handler of the factory device setup (device type 1). It talks
// to the bare boards of a unit on the bench: the communication board (GCB,
// packet type 1) and, when fitted, the application board (APP, packet type
// 2). Its connection sequence identifies both boards and reads their
// calibration, its live pass keeps the supply, clock and GWN channel values
// fresh, and its requests write and read back serial numbers, the clock, the
// board configuration and the calibrations. Progress goes out as text
// lines; lines that begin with "ERROR:" or "ABORT:" report a failure, and
// such a request ends as failed.
//
// Every step follows one convention: a step that prepares a command names
// the state to take on its reply and the one to take when no reply comes,
// and waits; the next call moves on. Replies that are not the expected one
// are never accepted.
class chDeviceConfiguration : public InstrumentHandler
{
    Q_OBJECT
public:
    explicit chDeviceConfiguration(c_Instrument* instrument, const FactoryTiming& timing = FactoryTiming());

    int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                          QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                          int* retries) override;
    int runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    void reset() override;

private:
    using Build = std::function<void(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)>;

    // Every sequence waits in this state for the outcome of the command it
    // prepared.
    static constexpr int WAITING_STATE = 1000;

    // The line that opens a sequence's log, and the one that closes it.
    static QString separator(bool closing = false);
    // A command of the factory set that has no builder of its own.
    static Build inlineCommand(const QByteArray& code, const QByteArray& expectedReply,
                               const QByteArray& payload = QByteArray());

    // One sequence's position: the state, and where its waiting state goes on
    // a reply and without one.
    struct Sequence
    {
        int state = 0;
        int next = 0;
        int failure = 0;
    };

    // The shared part of every call. True when it answered the call (result
    // set), false when the sequence's own step is to run.
    bool commonStep(Sequence& sequence, int replyStatus, const StepOutputs& out, int giveUpResult, int* result);
    int send(Sequence& sequence, unsigned int board, const Build& build, int next, int failure, int timeoutMs = 0);
    static int goTo(Sequence& sequence, int state);
    void pause() const;

    // Connection sequence.
    int connectionStep();
    int gcbIdentityStep();
    int gcbCalibrationStep();
    void logConnectionSummary();
    int appStep();
    int gwnBoardStep();
    void logLoad(const QString& line);

    // The channel loops of the GWN board, over gwnChannelIndex.
    using ChannelBuild = std::function<void(int channel, QByteArray* code, QByteArray* payload,
                                            QByteArray* expectedReply)>;
    bool keptChannelCount();
    void startChannelLoop();
    int channelCommand(Sequence& sequence, const ChannelBuild& build, int replyState, int failure, int done,
                       const QString& doneLine = QString());
    int nextChannel(Sequence& sequence, int loopState,
                    void (deviceConfiguration::*parse)(const QByteArray&) = nullptr);
    ChannelBuild calibrationReadCommand() const;

    // Live pass.
    int liveStep();
    int liveChannelStep();

    // Requests.
    int requestStep();
    int endingStep();
    int gcbSerialStep();
    int appSerialStep();
    int appDetailsStep();
    int boardConfigurationStep();
    int unitSerialStep();
    int unitSerialGcbStep();
    int unitSerialRefreshStep();
    int dateTimeStep();
    int gwnStep();
    int boardCalibrationRefreshStep();
    int gwnStopStep();
    int gwnWriteStep();
    int gwnModeStep();
    int gwnSaveStep();
    int gwnEraseStep();
    bool isComputedCalibrationReady(QString* problem) const;
    int gcbCalibrationRequestStep();
    int switchmodeStep();
    int batteryStep();
    int radioStep();
    int temperatureStep();
    void logRequest(int number, const QString& line);
    int failRequest(int number, const QString& line, int nextState);
    // Ends the request as failed before anything is sent.
    int refuseRequest(int number, const QString& line);

    // Both read under the data lock.
    bool readFlags(const std::function<bool(const deviceConfiguration&)>& test) const;
    QString lockedText(const std::function<QString()>& read) const;
    // Hands the kept reply's payload to a parser of the record.
    void parseKept(void (deviceConfiguration::*parse)(const QByteArray&));

    deviceConfiguration* m_record; // not owned
    FactoryTiming m_timing;
    Sequence m_connection;
    Sequence m_live;
    Sequence m_request;
    // The call in hand: its outputs and, for a request, its code.
    const StepOutputs* m_out = nullptr;
    int m_requestCode = 0;
    bool m_requestFailed = false;
    // The APP serial write checks its serial after a board configuration
    // write it runs into.
    bool m_verifyAppSerialAfterConfiguration = false;
    int m_liveChannel = 0;
};

// Enters the factory handler for device type 1 with the given waits, in
// place of any earlier entry, and the parsers of the factory replies.
void registerDeviceSetupHandler(const FactoryTiming& timing = FactoryTiming());

#endif

#ifndef TEV_TESTS_SIM_SIMTZP_H
#define TEV_TESTS_SIM_SIMTZP_H

#include "simrecordpart.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <functional>

namespace tevsim {

class SimSdCard;

// The status word of a psychrometer that measures live and is ready.
constexpr quint32 TZP_READY_IN_LIVE_MODE = 0x2;

// What a simulated psychrometer reports and what the program wrote to it.
// Values go out in the instrument's own fixed-width fields.
struct SimTzpRecord
{
    float intercept = 1.0f;
    float slope = -3.8f;
    QByteArray calibrationComment = "Factory calibration";
    QByteArray calibrationSerial = "CAL00017";
    QByteArray headSerial = "AB12";
    int waitingTime = 5000; // ms
    int coolingTime = 10000; // ms
    QByteArray measurementMode = "0000"; // 4 characters: minutes, "0250" live, or "MANU"
    int liveLoggingInterval = 0;
    // The mode reply carries the delayed start and the suspend window.
    bool longModeReply = true;
    int delayedStart = 99999;
    int suspendStart = 0;
    int suspendStop = 0;
    QByteArray sdLogging = "11110000";
    int warmingDuration = 5; // s
    int warmingWait = 15; // s
    int chamberHeatingDuration = 30; // s
    QByteArray chamberHeatingFrom = "0600";
    QByteArray chamberHeatingTo = "1800";
    float correctionC1 = 0.027f;
    float correctionC2 = 0.325f;
    quint32 statusWord = 0;
    quint32 countdown = 3725; // s
    quint32 suspendUntil = 99999;
    // The twelve live and result channels as the instrument writes them.
    QList<QByteArray> channels = {"12.345", "2.500",   "21.250", "22.125", "0.015", "-3.210",
                                  "22.000", "1.750",   "-1.234", "0.500",  "-3.150", "0.021"};
    QList<float> storedPoints;
    // The answers of the file writes: "OK", "BAD", "NOCD", "USE"; of SA:
    // "OK", "NOCD", "NFIL".
    QByteArray calibrationFileStatus = "OK";
    QByteArray historyFileStatus = "OK";
    QByteArray headSerialStatus = "OK";
    // A payload sent instead of the computed one, by command code: replies
    // cut short or holding text where numbers belong.
    QMap<QByteArray, QByteArray> replyOverrides;
    // The thermocouple, dT and chamber temperature wander with time around
    // their values (for trying the program; tests keep them still).
    bool lively = false;

    // Written by the program.
    QMap<int, QByteArray> historyRows; // CD: the row text after the index
    int historyCommands = 0;           // CD commands, with or without a row
    int emptyHistoryCommands = 0;      // CD commands without a payload
    int measurementsStarted = 0;       // AM
    QList<QByteArray> diagnostics;     // ZD payloads
    QList<QByteArray> tests;           // EE, EC, ED
};

// The psychrometer's command set (device type 2) for a SimInstrument. Its
// SD card, when it has one, holds the heads' calibration history files
// "tzpcal.cnf/<serial>.chf"; the card keeps them under "<serial>.chf".
class SimTzp : public SimRecordPart<SimTzpRecord>
{
public:
    static constexpr const char* kModelCode = "0005";
    static constexpr const char* kHistoryFolder = "tzpcal.cnf/";

    explicit SimTzp(const SimTzpRecord& record = SimTzpRecord());

    // The card is not owned.
    void setSdCard(SimSdCard* card);
    void addHistoryFile(const QByteArray& headSerial, const QByteArray& contents);

    bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;

private:
    bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply) const;
    bool answerWrite(const QByteArray& code, const QByteArray& payload);
    bool answerHistoryFile(const QByteArray& code, const QByteArray& fields, QByteArray& replyCode, QByteArray& reply);

    SimSdCard* m_card = nullptr;
};

} // namespace tevsim

#endif

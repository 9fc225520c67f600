#ifndef TEV_TESTS_SIM_SIMMRX_H
#define TEV_TESTS_SIM_SIMMRX_H

#include "simrecordpart.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <array>
#include <functional>

namespace tevsim {

// What a simulated heat-field sensor reports and what the program wrote to
// it. Blocks go out in the sensor's binary layouts.
struct SimMrxRecord
{
    // The configuration block.
    quint8 measurementMode = 1;
    quint8 averagedSampleCount = 5;
    quint8 averagedSecondsApart = 60;
    quint8 sdLoggingFlags = 0x1F;
    qint32 loggingInterval = 600; // s
    qint32 heatingDuration = 0;   // s, 0 continuous
    float heaterVoltage = 9.0f;
    float heaterLength = 8.0f; // cm, as the firmware reports it
    quint8 pointCount = 8;
    quint8 spareByte = 0;
    float heaterResistance = 122.0f;
    // 22: no resistance and no padding; 24: padded; 28: with the resistance.
    int caLength = 28;

    float cdValue = 1.5f;
    QByteArray cdText = "Heat field deformation";
    QByteArray cdCode = "MRX0001";

    std::array<qint32, 4> statusWords{};
    std::array<quint16, 4> statusValues{{100, 200, 300, 400}};
    // The eight results; the third and fourth give the heater power.
    std::array<float, 8> results{{0.5f, 1.0f, 9000.0f, 73.8f, 0, 0, 0, 0}};
    qint32 loggingCountdown = 125; // s with flags, negative = disabled
    qint32 zcSecondWord = 0;
    qint32 nextMeasurementStart = -1; // seconds after midnight, -1 idle

    // Upper, lower and side temperature of each point.
    std::array<float, 24> temperatures{};
    // Points whose pair answers "rb" with the flag 0.
    QList<int> invalidPoints;
    // A payload sent instead of the computed one, by command code: replies
    // cut short.
    QMap<QByteArray, QByteArray> replyOverrides;
    // Commands answered with another reply code, by command code.
    QMap<QByteArray, QByteArray> wrongReplies;
    // Temperatures that wander with time, a logging countdown that runs and a
    // measurement that runs for a while after "ZA" (for trying the program;
    // tests keep everything still).
    bool lively = false;

    // Written by the program.
    QList<QByteArray> configurationBlocks; // CB payloads
    QList<int> pointsAsked;                // RB first points
    int measurementsStarted = 0;           // ZA
    int writesClosed = 0;                  // AX

    SimMrxRecord();
};

// The heat-field sensor's command set (device type 9) for a SimInstrument.
class SimMrx : public SimBinaryRecordPart<SimMrxRecord>
{
public:
    static constexpr const char* kModelCode = "0010";

    explicit SimMrx(const SimMrxRecord& record = SimMrxRecord());

    // The blocks as the sensor sends them, for tests that build replies.
    static QByteArray configurationBlock(const SimMrxRecord& record);
    static QByteArray temperatureBlock(const SimMrxRecord& record, int firstPoint);

private:
    bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply) override;
    bool answerWrite(const QByteArray& code, const QByteArray& payload) override;
    QByteArray statusBlock() const;
    QByteArray countdownBlock() const;
    float temperature(int channel) const;

    qint64 m_measurementEndsMs = 0;
};

} // namespace tevsim

#endif

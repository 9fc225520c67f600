#ifndef TEV_TESTS_SIM_SIMKLV_H
#define TEV_TESTS_SIM_SIMKLV_H

#include "simrecordpart.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>

#include <functional>

namespace tevsim {

// What a simulated sap flow meter reports and what the program wrote to it.
// Values go out in the instrument's own fixed-width fields.
struct SimKlvRecord
{
    int reportingOption = 2; // sap flow mode
    int pulseEnergy = 20;    // J
    int measurementMode = 3; // every 5 minutes
    int probeSpacing = 5;    // mm
    // The correction factors in the order of their reads CE to CM (and of
    // their writes CR to CZ).
    QList<double> factors = {1.0, -1.0, 1.0, -1.0, 0.0025, 1.7283, 1.0, 10.0, 10.0};
    QByteArray instrumentText = "KLV sap flow meter";
    // The mode reply carries the delayed start and the suspend period.
    bool longModeReply = true;
    int delayedStart = 99999;
    int suspendStart = 0;
    int suspendStop = 0;
    quint32 sdLogging = 0x06FC;
    int rawMeasurementsPerSecond = 10;
    int rawMeasurementsAfterPulse = 1500;
    quint32 statusWord = 0;
    int countdown = 125; // s
    int zcValue = 0;
    int suspendUntil = 99999;
    // The twenty channels as the instrument writes them: the four thermistor
    // temperatures (BA to BD), then the results (RN to RS, and the 8-character
    // fields of RT, RU and RV).
    QList<QByteArray> channels = {"21.346", "21.298", "21.172", "21.204", "12.530", "14.180", "8.912",
                                  "10.064", "0.412",  "0.566",  "22.412", "22.208", "21.530", "21.497",
                                  "0.842",  "0.801",  "0.322",  "0.306",  "1.024",  "1.018"};
    // A payload sent instead of the computed one, by command code: replies
    // cut short or holding text where numbers belong.
    QMap<QByteArray, QByteArray> replyOverrides;
    // The temperatures wander and measurements run on their schedule, with
    // the status of each stage (for trying the program; tests keep it still).
    bool lively = false;

    // Written by the program.
    QMap<QByteArray, QByteArray> writes; // the last payload of each write command
    int measurementsStarted = 0;         // ZA
    QList<QByteArray> tests;             // TA, TB, TC
};

// The sap flow meter's command set (device type 3) for a SimInstrument.
class SimKlv : public SimRecordPart<SimKlvRecord>
{
public:
    static constexpr const char* kModelCode = "0002";

    explicit SimKlv(const SimKlvRecord& record = SimKlvRecord());

    // A lively instrument starts measuring now.
    void startMeasurement();

    bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;

private:
    bool answerRead(const QByteArray& code, QByteArray& reply) const;
    bool answerWrite(const QByteArray& code, const QByteArray& fields);
    void liven();
    // A test's channel values are where a lively instrument's wander from.
    void recordChanged() override;

    QElapsedTimer m_clock;
    qint64 m_cycleStartMs = 0;
    QList<QByteArray> m_restingChannels;
};

} // namespace tevsim

#endif

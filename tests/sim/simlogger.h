#ifndef TEV_TESTS_SIM_SIMLOGGER_H
#define TEV_TESTS_SIM_SIMLOGGER_H

#include "simrecordpart.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

#include <functional>

namespace tevsim {

// One lookup table or user script as the instrument keeps it; an absent
// object is answered as empty (size 255).
struct SimConversionObject
{
    bool present = false;
    QByteArray name;
    QByteArray unit;
    QList<QPair<float, float>> points; // tables
    QList<QByteArray> instructions;    // scripts, 12 bytes each
};

// The status word of an instrument converting continuously between
// measurements: live values are asked for.
constexpr quint32 LOGGER_CONVERTING_CONTINUOUSLY = 0x4000100;

// What a simulated logger or gauge reports and what the program wrote to it.
// Values go out in the instruments' own fixed-width fields.
struct SimLoggerRecord
{
    int measurementInterval = 15;
    int live = 0; // the logger's live timing, the gauge's live logging interval
    bool longModeReply = true;
    int delayedStart = 99999;
    int suspendStart = 0;
    int suspendStop = 0;
    int channelCount = 10;
    // The logger's per-pair input word, reported after the count when set.
    bool reportInputConfiguration = true;
    quint16 inputConfiguration = 0;
    int settlingTime = 5;
    int averagePoints = 4;
    int pointSpacing = 150;
    bool negativeBuffering = false;
    quint16 boardCapabilities = 0;
    quint32 sdLogging = 0x5;
    quint32 statusWord = 0;
    int countdown = 65; // s
    int suspendUntil = 99999;
    QList<SimConversionObject> tables;  // five
    QList<SimConversionObject> scripts; // five (three on old firmware)
    // The logger's channel conversions ("cg"), by channel.
    QList<int> conversions = {251, 0, 10, 11, 250, 251, 251, 251, 251, 250};
    // User calibrations ("tl"): intercept, slope, by channel.
    QList<QPair<float, float>> calibrations;
    // The logger's live texts by channel: raw reading, value, unit.
    QList<QByteArray> rawValues;
    QList<QByteArray> values;
    QList<QByteArray> units;
    // Results of the last measurement, by index.
    QList<QByteArray> results;
    // The gauge's live values (a float each; NaN is sent as not valid) and
    // its four model blocks as "tr" sends them.
    QList<float> gaugeValues;
    QList<QByteArray> modelBlocks;
    // A payload sent instead of the computed one, by command code.
    QMap<QByteArray, QByteArray> replyOverrides;

    // Written by the program.
    int measurementsStarted = 0; // ZA
    int zeroings = 0;            // ZD
    int tableReinitialisations = 0;  // CU
    int scriptReinitialisations = 0; // CO
    int calibrationCommits = 0;      // TO
    int modelCommits = 0;            // TS
    QMap<int, int> channelWrites;    // CV: channel, conversion
    QList<QByteArray> pendingBlocks; // TQ until TS
};

// The command set of the multi-channel logger (device type 4) and of the
// stem-diameter gauge (device type 5) for a SimInstrument: the two share
// it, with a few commands of their own.
class SimLogger : public SimRecordPart<SimLoggerRecord>
{
public:
    enum Family_t { GWN, ZOLT };
    static constexpr const char* kGwnModelCode = "0009";
    static constexpr const char* kZoltModelCode = "b009";

    explicit SimLogger(Family_t family, const SimLoggerRecord& record = SimLoggerRecord());

    // A record with five tables and five scripts, some of them filled, and
    // the family's live values and model.
    static SimLoggerRecord sampleRecord(Family_t family);
    // A gauge model block of the record's layout: the block number, the
    // fit model (block 0) and the floats.
    static QByteArray modelBlock(int block, quint8 fitModel, const QList<float>& values);

    bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;

private:
    bool answerRead(const QByteArray& code, const QByteArray& fields, const QByteArray& raw, QByteArray& reply) const;
    bool answerLiveRead(const QByteArray& code, const QByteArray& raw, QByteArray& reply) const;
    bool answerWrite(const QByteArray& code, const QByteArray& fields, const QByteArray& raw);
    bool answerObjectWrite(const QByteArray& code, const QByteArray& fields, const QByteArray& raw);
    QByteArray header(const SimConversionObject& object) const;

    Family_t m_family;
    // The object being uploaded: its header came, its close has not.
    SimConversionObject m_pending;
};

} // namespace tevsim

#endif

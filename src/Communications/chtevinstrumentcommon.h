/*
 * Declares the common handler, whose three sequences share one step machine. Each public slot
 * wraps its output pointers into StepOutputs and calls runSequence with its Sequence. The
 * per-sequence HandlerStep and command vector are reached only through stepOf and commandsOf. A
 * command vector is filled at step 0 of its sequence and read by index until that sequence
 * finishes.
 */
#ifndef TEV_COMMUNICATIONS_CHTEVINSTRUMENTCOMMON_H
#define TEV_COMMUNICATIONS_CHTEVINSTRUMENTCOMMON_H

#include "Communications/commsmessage.h"
#include "Communications/instrumenthandler.h"

#include <QVector>

// The steps every instrument shares: identity values during the load, SD
// card, clock and power status in each continuous pass, and the common
// requests (name and comment, clock, regional settings, radio-modem query).
class chTevInstrumentCommon : public InstrumentHandler
{
    Q_OBJECT
public:
    explicit chTevInstrumentCommon(c_Instrument* instrument);

public slots:
    int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                          QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                          int* acceptWrongReply, int* retries) override;
    int runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                      int* acceptWrongReply, int* retries) override;
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                      int* acceptWrongReply, int* retries) override;
    void reset() override;

public:
    // One command of a sequence, built when the sequence starts.
    struct SequenceCommand
    {
        QByteArray code;
        QByteArray payload;
        QByteArray expectedReply;
        // Both command helpers overwrite this, so the default matters only for a command built
        // some other way.
        unsigned packetType = PACKET_TYPE_APP;
        QString progressMessage;
        double progress = -1; // below 0: no progress report
    };

private:
    // Selects the step and command list that runSequence works on; any value other than the first
    // two falls to the request ones in stepOf and commandsOf.
    enum Sequence { SEQUENCE_LOAD, SEQUENCE_CONTINUOUS, SEQUENCE_REQUEST };

    int runSequence(Sequence sequence, int replyStatus, const StepOutputs& out);
    int waitForReply(Sequence sequence, int replyStatus);
    int sendCommand(Sequence sequence, const StepOutputs& out);
    int finishSequence(Sequence sequence, int result);
    HandlerStep& stepOf(Sequence sequence);
    QVector<SequenceCommand>& commandsOf(Sequence sequence);

    QVector<SequenceCommand> loadCommands() const;
    QVector<SequenceCommand> continuousCommands() const;
    QVector<SequenceCommand> requestCommands(int request) const;
    QByteArray destinationAddress(Sequence sequence) const;

    // Rebuilt at step 0 of each run and kept between calls, so the index stays valid while a reply
    // is awaited.
    QVector<SequenceCommand> m_loadCommands;
    QVector<SequenceCommand> m_continuousCommands;
    QVector<SequenceCommand> m_requestCommands;
    // The request being served; it is set only while the request sequence is at step 0, and stays
    // -1 until the first request.
    int m_request = -1;
};

#endif

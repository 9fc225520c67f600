#ifndef TEV_COMMUNICATIONS_CHCONNECT_H
#define TEV_COMMUNICATIONS_CHCONNECT_H

#include "Communications/instrumenthandler.h"

#include <QElapsedTimer>

// The connection handshake, first in every load: over a radio modem it has
// the modem build the radio link, then it reads serial numbers and firmware of
// both processors and derives the feature flags and the device type.
class chConnect : public InstrumentHandler
{
    Q_OBJECT
public:
    // How long the modem may report the radio link down before the handshake
    // gives up.
    static constexpr int DEFAULT_RADIO_LINK_TIMEOUT_MS = 30000;

    explicit chConnect(c_Instrument* instrument);

    void setRadioLinkTimeoutMs(int milliseconds);

public slots:
    int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                          QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                          int* acceptWrongReply, int* retries) override;
    void reset() override;

private:
    enum Step {
        STEP_START = 0,
        STEP_ESTABLISH_RADIO = 1,
        STEP_ASK_RADIO_LINK = 2,
        STEP_CHECK_RADIO_LINK = 3,
        STEP_COM_SERIAL = 4,
        STEP_COM_FIRMWARE = 5,
        STEP_FEATURE_FLAGS = 6,
        STEP_APP_SERIAL = 7,
        STEP_APP_FIRMWARE = 8,
        STEP_APP_INFORMATION = 9,
        STEP_DONE = 10,
        STEP_WAIT = 100
    };

    int startStep();
    int checkRadioLink();
    int waitForReply(int replyStatus);
    int sendStep(int step, const StepOutputs& out);
    QByteArray addressFor(int choice) const;

    int m_connectionKind = 0;
    int m_radioLinkTimeoutMs = DEFAULT_RADIO_LINK_TIMEOUT_MS;
    QElapsedTimer m_radioLinkTimer;
};

#endif

#ifndef TEV_TESTS_SIM_SIMFACTORYBOARD_H
#define TEV_TESTS_SIM_SIMFACTORYBOARD_H

#include "siminstrument.h"

#include <QByteArray>

#include <array>

namespace tevsim {

constexpr int kSimGwnChannels = 10;

// What the boards of a unit on the factory bench hold besides their
// identity: the communication board's calibration and the GWN application
// board's configuration word, channels and calibration lines. The commands
// of the factory set read and write it; tests set it to make a board
// misbehave.
struct SimFactoryState
{
    // Without an application board, packet type 2 finds nobody.
    bool appFitted = true;
    // Off: "AC" is acknowledged but the board keeps its serial number.
    bool serialWritesTaken = true;

    // Communication board (packet type 1).
    int switchmodeMaxCentivolts = 1234; // "x0", written by "XD"
    int switchmodeMicroampsCenti = 567;
    QByteArray switchmodeSetting; // the last "XB" payload
    QByteArray switchmodeOutput;  // the last "XC" payload
    int rfOffset = 12;            // "xg", written by "XF"
    int batteryCalibrationThousandths = 1000; // "xk", written by "XL", reset by "XM"
    float temperatureOffset = 0.0f;           // "xn", written by "XO"
    float temperatureGain = 1.0f;

    // GWN application board (packet type 2).
    quint16 boardConfiguration = 0x00AF;   // "ob", written by "OM"
    QByteArray boardConfigurationText;     // sent by "ob" instead when set ("1A2F", "zzzz")
    QByteArray channelCountText = "0010";  // "ca", written by "CX" ("0005", "00AB" ...)
    int calibrationIndexOverride = -1;     // when 0 or more, every "tb" names this channel
    std::array<float, kSimGwnChannels> offsets{};
    std::array<float, kSimGwnChannels> gains{};
    std::array<QByteArray, kSimGwnChannels> channelValues; // "rb" to "rk" ("- -" for no reading)
    quint32 statusWord = 0x8;                              // "sz"
    bool calibrating = false;                              // "CP" 0255 starts, 0000 stops
    int calibrationSaves = 0;                              // "TE" received

    SimFactoryState();
};

// The boards of one unit on the factory bench on a direct USB line: the
// communication board answers packet type 1, the application board (a GWN
// logger board unless told otherwise) packet type 2. Serial numbers written
// with "AC", "AE" and "AK" are read back by "AB", "AD" and "AL".
class SimFactoryBoard : public SimInstrument
{
    Q_OBJECT
public:
    static SimIdentity defaultIdentity();

    explicit SimFactoryBoard(const SimIdentity& identity = defaultIdentity());

    SimFactoryState state() const;
    void setState(const SimFactoryState& state);

protected:
    QList<SimFrame> respond(const SimFrame& request) override;
    bool answerCommand(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;

private:
    bool answerSerialWrite(const SimFrame& request);
    bool answerGcb(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode, QByteArray& reply);
    bool answerGcbWrite(const QByteArray& code, const QByteArray& payload);
    bool answerGwn(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode, QByteArray& reply);
    bool answerGwnWrite(const QByteArray& code, const QByteArray& payload);
    QByteArray calibrationReply(const QByteArray& channelName) const;

    SimFactoryState m_state;
};

} // namespace tevsim

#endif

#ifndef TEV_TESTS_SIM_SIMHUBFILESERVICE_H
#define TEV_TESTS_SIM_SIMHUBFILESERVICE_H

#include <QByteArray>

namespace tevsim {

class SimSdCard;

// The hub's F2 file service on its own SD card: a simulated hub hands it
// every request and sends what it answers. The size of a file goes out as
// four bytes, least significant first; lock, open and unlock are
// acknowledged with F1 00.
class SimHubFileService
{
public:
    static constexpr int kBlockSize = 200;

    explicit SimHubFileService(SimSdCard* card);

    // False for a code that is not one of the F2 file requests.
    bool answer(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode,
                QByteArray& replyPayload);

private:
    QByteArray fileInformation(const QByteArray& payload);
    QByteArray block(const QByteArray& payload);
    QByteArray listEntry();
    QByteArray lockState();

    SimSdCard* m_card; // not owned
};

} // namespace tevsim

#endif

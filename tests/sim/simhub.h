#ifndef TEV_TESTS_SIM_SIMHUB_H
#define TEV_TESTS_SIM_SIMHUB_H

#include "simframe.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <array>
#include <memory>

namespace tevsim {

class SimSdi12Logger;

// A radio link of a node in a simulated hub's network map.
struct SimHubLink
{
    QByteArray destination; // 4 bytes
    quint8 flags = 0;       // bit 1 a link to another node, bit 2 logging
    quint8 signal = 45;
    quint16 hash = 1;
    QByteArray name;
    QByteArray serial; // 8 characters
    QByteArray model;  // 4 characters
};

// A node of a simulated hub's network map.
struct SimHubNode
{
    QByteArray id; // 4 bytes
    QByteArray name;
    float longitude = 0.0f;
    float latitude = 0.0f;
    QByteArray word1 = QByteArray::fromHex("C0DE0001");
    QByteArray word2 = QByteArray::fromHex("C0DE0002");
    quint16 hash = 7;
    QList<SimHubLink> links;
};

// What a simulated hub holds: its settings, schedules, module slots and
// network map, and how its push answers may go wrong.
struct SimHubRecord
{
    QByteArray hubId = QByteArray::fromHex("0B0A0B0E");
    bool modemEnabled = true;
    QByteArray accessPoint = "internet";
    QByteArray user = "hubuser";
    QByteArray password = "hubpass";
    QByteArray simPin = "1234";
    QByteArray imei = "356938035643809";
    QByteArray server = "hub.example.net";
    quint16 port = 8010;
    QByteArray statusText = "Registered";
    std::array<qint32, 48> cellularSchedule;
    std::array<qint32, 48> fileSyncSchedule;
    std::array<quint8, 4> modules{{1, 5, 0, 0}}; // RF, SDI-12, empty, empty
    QList<SimHubNode> nodes;

    // Push answers.
    quint8 ackStatus = 1;      // status of every acknowledgement (1 to 4)
    int pingLength = 33;       // 21, 25 or 33 bytes of hub information
    int dropPushReplies = 0;   // this many push requests get neither acknowledgement nor reply
    int latePushReplies = 0;   // this many replies carry the packet id of the request before
    quint8 latePushCode = 0;   // ... of requests with this code (0: any)
    int shortAcks = 0;         // this many acknowledgements carry no status byte
    bool setLoggingFails = false;
    // Map faults: this many hub-list pages come one byte short.
    int shortHubListPages = 0;

    SimHubRecord();
    // A network of the given size: the hub itself first, then nodes with
    // linksPerNode links each; the hub's first link points at the second node.
    static SimHubRecord sampleNetwork(int nodeCount = 5, int linksPerNode = 3);
};

// The hub's own messages (FE and F1 93) and its push traffic (FA, FB), with
// an SDI-12 module behind it that answers the SDI-12 logger's commands.
class SimHubMessages
{
public:
    explicit SimHubMessages(const SimHubRecord& record = SimHubRecord::sampleNetwork());
    ~SimHubMessages();

    // Whether the request is for the hub's message set or push traffic.
    static bool isHubCode(const QByteArray& code);
    // The frames answering one request; the caller holds its lock.
    QList<SimFrame> respond(const SimFrame& request, const QByteArray& source);
    // Whether the SDI-12 module takes the request.
    bool sdi12Answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload);

    SimHubRecord& record() { return m_record; }
    // The SDI-12 module; it keeps its own lock.
    SimSdi12Logger& sdi12Module();
    int pushRequestsSeen() const { return m_pushRequests; }
    QList<QByteArray> pushAcksReceived() const { return m_acksReceived; }

private:
    bool answerSetting(const SimFrame& request, QByteArray& replyCode, QByteArray& payload);
    bool answerMap(const SimFrame& request, QByteArray& replyCode, QByteArray& payload);
    QByteArray hubListPage(const QByteArray& payload);
    QByteArray linksPage(const QByteArray& payload);
    const SimHubNode* node(const QByteArray& id) const;
    const SimHubLink* link(const QByteArray& destination) const;
    QList<SimFrame> respondToPush(const SimFrame& request, const QByteArray& source);
    QByteArray pushReplyData(quint8 requestCode, const QByteArray& data, QList<QByteArray>* extra);
    QByteArray hubInformation() const;

    SimHubRecord m_record;
    std::unique_ptr<SimSdi12Logger> m_sdi12;
    int m_pushRequests = 0;
    quint8 m_lastPid = 0;
    QList<QByteArray> m_acksReceived;
};

} // namespace tevsim

#endif

#ifndef TEV_HUB_COMMS_CHHUB_H
#define TEV_HUB_COMMS_CHHUB_H

#include "Communications/sequencedhandler.h"
#include "HUB/Comms/hubmapread.h"

#include <QDateTime>

class HubConfiguration;

// Request kinds of the hub handler (request type 3).
enum HubRequest_t {
    HUB_REQUEST_CELLULAR_TEST = 7,
    HUB_REQUEST_CELLULAR_CONNECT = 8,
    HUB_REQUEST_CELLULAR_DISCONNECT = 9,
    HUB_REQUEST_WRITE_CELLULAR = 10,
    HUB_REQUEST_SET_CLOCK = 11,
    HUB_REQUEST_READ_MAP = 12,
    HUB_REQUEST_WRITE_FILE_SYNC_SCHEDULE = 13,
    HUB_REQUEST_WRITE_CELLULAR_SCHEDULE = 14
};
constexpr int HUB_REQUEST_TYPE = 3;

// The command handler of a communication hub: the load (identity, hub id,
// the cellular settings and schedules the hub's model has, the network map
// and the module slots), the status poll between requests, and the
// requests the hub's pages queue. Every command is a hub message (packet
// type 0 to the connection's address). Values written come from the edited
// record; replies land in the read-back one.
class chHub : public SequencedHandler
{
    Q_OBJECT
public:
    explicit chHub(c_Instrument* instrument);

    int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                          QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                          int* retries) override;
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    bool writesConfiguration(int request) const override;

protected:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;

private:
    HubConfiguration* readBack() const;
    HubConfiguration* edited() const;
    int hubModel() const;
    Step decideModelReads();
    Steps cellularReads() const;
    Steps cellularReadBack() const;
    Steps scheduleReads(bool cellularTable) const;
    Steps scheduleWrite(bool cellularTable) const;
    Steps cellularWrites() const;
    QDateTime clockToSet() const;
    Step actionStep(void (*build)(QByteArray*, QByteArray*, QByteArray*, const QString&)) const;
    Steps mapRead();
    Step mapStep();
    bool runMapStep();
    void finishMapRead();

    HubMapRead m_mapRead;
    bool m_mapFailed = false;
    bool m_inLoad = false;
};

#endif

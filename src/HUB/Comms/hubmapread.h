#ifndef TEV_HUB_COMMS_HUBMAPREAD_H
#define TEV_HUB_COMMS_HUBMAPREAD_H

#include <QByteArray>
#include <QString>

class HubConfiguration;

// The read of a hub's network map: the hub list page by page, each new or
// changed node's details and address words, each node's links page by page,
// and the details and identity of every link that is not itself a node. The
// replies fill the record and move its read cursor; the reader looks at the
// cursor and prepares the next command. A hub that keeps answering one
// command with a reply that does not move the read on (a page of the wrong
// length) gets that command a few times, then the read fails.
class HubMapRead
{
public:
    static constexpr int kMostRepeats = 3;
    // No real map needs more; a hub that never ends its lists does.
    static constexpr int kMostExchanges = 20000;

    enum Outcome_t { SEND, DONE, FAILED };

    void reset();
    // The caller holds the instrument's data lock.
    Outcome_t next(HubConfiguration* configuration, QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
    QString failure() const { return m_failure; }
    int exchanges() const { return m_exchanges; }

private:
    enum State_t { START, HUB_LIST, NODE_DETAILS, NODE_ADDRESSES, NODE_LINKS, LINK_DETAILS, LINK_IDENTITY };

    bool prepare(HubConfiguration* configuration, QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
    bool prepareLinkStep(HubConfiguration* configuration, bool identity, QByteArray* code, QByteArray* payload,
                         QByteArray* expectedReply);
    Outcome_t countExchange(const QByteArray& code, const QByteArray& payload);

    State_t m_state = START;
    QByteArray m_lastCommand;
    int m_repeats = 0;
    int m_exchanges = 0;
    QString m_failure;
};

#endif

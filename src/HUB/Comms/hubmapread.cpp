/*
 * Reads a hub's network map one command at a time. next() asks prepare() for the command the
 * current state and the record's read cursor call for, then countExchange() checks it against the
 * repeat and total limits. prepare() moves through its states in a fixed order and falls through
 * to the next state by recursion when a state has nothing left to ask. The replies move the cursor
 * and clear the need flags, so a state stays on one item until its reply lands.
 */
#include "HUB/Comms/hubmapread.h"

#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"

// Needed before each new read, because DONE and FAILED only put the state back to START and leave
// the repeat count, exchange count and failure text as they were.
void HubMapRead::reset()
{
    m_state = START;
    m_lastCommand.clear();
    m_repeats = 0;
    m_exchanges = 0;
    m_failure.clear();
}

HubMapRead::Outcome_t HubMapRead::next(HubConfiguration* configuration, QByteArray* code, QByteArray* payload,
                                       QByteArray* expectedReply)
{
    // False means every state has run out of work, so the next call begins a fresh read from
    // START.
    if (!prepare(configuration, code, payload, expectedReply)) {
        m_state = START;
        return DONE;
    }
    return countExchange(*code, *payload);
}

HubMapRead::Outcome_t HubMapRead::countExchange(const QByteArray& code, const QByteArray& payload)
{
    const QByteArray command = code + payload;
    // An identical command counts as a repeat. Asking one page three times gives counts 0, 1 and
    // 2, and each goes out; a fourth identical command reaches 3 and fails the read.
    m_repeats = command == m_lastCommand ? m_repeats + 1 : 0;
    m_lastCommand = command;
    if (m_repeats >= kMostRepeats) {
        m_failure = QString("the hub kept answering %1 with a reply that does not fit")
                        .arg(QString::fromLatin1(code.toHex(' ').toUpper()));
    } else if (++m_exchanges > kMostExchanges) {
        // Exchanges are counted only for commands that pass the repeat check, so the 20001st
        // counted command fails the read.
        m_failure = QStringLiteral("the hub's lists did not end");
    } else {
        return SEND;
    }
    m_state = START;
    return FAILED;
}

// False when the read is complete.
bool HubMapRead::prepare(HubConfiguration* configuration, QByteArray* code, QByteArray* payload,
                         QByteArray* expectedReply)
{
    HubMapReadCursor& cursor = configuration->mapCursor;
    const int nodes = configuration->networkMap.size();
    switch (m_state) {
    case START:
        // START wipes the cursor, the own node and the map. morePages is set so that the first
        // hub-list page is always asked, with an empty last node id.
        cursor = HubMapReadCursor();
        cursor.morePages = true;
        cursor.linkPageContinues = true;
        configuration->ownNode = HubNetworkNode();
        configuration->networkMap.clear();
        m_state = HUB_LIST;
        return prepare(configuration, code, payload, expectedReply);
    case HUB_LIST:
        if (cursor.morePages) {
            mGSMKWD_BuildFEABCommand(code, payload, expectedReply, cursor.lastNodeId);
            return true;
        }
        m_state = NODE_DETAILS;
        return prepare(configuration, code, payload, expectedReply);
    case NODE_DETAILS:
        // Nodes whose needsDetails is already false are skipped. The index is not moved past the
        // node asked for, so its reply must clear the flag or the same command repeats until
        // countExchange fails it.
        while (cursor.nodeIndex < nodes && !configuration->networkMap.at(cursor.nodeIndex).needsDetails)
            ++cursor.nodeIndex;
        if (cursor.nodeIndex < nodes) {
            mGSMKWD_BuildFEACCommand(code, payload, expectedReply, configuration->networkMap.at(cursor.nodeIndex));
            return true;
        }
        cursor.nodeIndex = 0;
        m_state = NODE_ADDRESSES;
        return prepare(configuration, code, payload, expectedReply);
    case NODE_ADDRESSES:
        if (cursor.nodeIndex < nodes) {
            mGSMKWD_BuildFEAFCommand(code, payload, expectedReply, configuration->networkMap.at(cursor.nodeIndex));
            return true;
        }
        cursor.nodeIndex = 0;
        // Each node's first links page goes out with an empty cursor; linkCursor is passed only
        // while the replies say that node's page continues.
        cursor.linkPageContinues = false;
        m_state = NODE_LINKS;
        return prepare(configuration, code, payload, expectedReply);
    case NODE_LINKS:
        if (cursor.nodeIndex < nodes) {
            mGSMKWD_BuildFEAACommand(code, payload, expectedReply, configuration->networkMap.at(cursor.nodeIndex),
                                     cursor.linkPageContinues ? cursor.linkCursor : QByteArray());
            return true;
        }
        cursor.nodeIndex = 0;
        cursor.linkIndex = 0;
        m_state = LINK_DETAILS;
        return prepare(configuration, code, payload, expectedReply);
    case LINK_DETAILS:
        if (prepareLinkStep(configuration, false, code, payload, expectedReply))
            return true;
        m_state = LINK_IDENTITY;
        return prepare(configuration, code, payload, expectedReply);
    case LINK_IDENTITY:
        return prepareLinkStep(configuration, true, code, payload, expectedReply);
    }
    return false;
}

// The next link that still needs its details (or identity); false past the
// last node, with both indexes back at 0.
bool HubMapRead::prepareLinkStep(HubConfiguration* configuration, bool identity, QByteArray* code,
                                 QByteArray* payload, QByteArray* expectedReply)
{
    HubMapReadCursor& cursor = configuration->mapCursor;
    // Links that are themselves nodes are never asked for. The link asked for is not skipped here,
    // because its reply clears the need flag that lets the walk pass it.
    while (cursor.nodeIndex < configuration->networkMap.size()) {
        const HubNetworkNode& node = configuration->networkMap.at(cursor.nodeIndex);
        if (cursor.linkIndex >= node.links.size()) {
            ++cursor.nodeIndex;
            cursor.linkIndex = 0;
            continue;
        }
        const HubNetworkLink& link = node.links.at(cursor.linkIndex);
        const bool needed = identity ? link.needsIdentity : link.needsDetails;
        if (link.nodeLink || !needed) {
            ++cursor.linkIndex;
            continue;
        }
        if (identity)
            mGSMKWD_BuildFEAECommand(code, payload, expectedReply, link);
        else
            mGSMKWD_BuildFEADCommand(code, payload, expectedReply, link);
        return true;
    }
    cursor.nodeIndex = 0;
    cursor.linkIndex = 0;
    return false;
}

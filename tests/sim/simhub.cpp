/*
 * Simulates a hub's side of its message set. SimHubRecord holds the settings, schedules and
 * network map, and SimHubMessages answers requests from it. respond sorts each request by code: FB
 * acknowledgements are only recorded, FA pushes go through respondToPush, and every other request
 * tries answerSetting, then answerMap, which fill a reply code and payload for one answering
 * frame. Setting writes, push-driven changes and the fault counters all act on the shared
 * m_record, so later answers show earlier writes and each counted fault is used up once. SDI-12
 * requests go to a separate module reached through sdi12Answer.
 */
#include "simhub.h"

#include "simsdi12logger.h"

namespace tevsim {

using simfield::bigEndianShort;
using simfield::bigEndianWord;
using simfield::code;
using simfield::littleEndianFloat;
using simfield::zeroFilled;

namespace {

// Page sizes for hubListPage and linksPage. A request's cursor names the last entry already seen,
// and the next page starts after it.
constexpr int NODES_PER_PAGE = 3;
constexpr int LINKS_PER_PAGE = 2;
// Both push codes share this first-byte pair; respondToPush sets bit 0x80 in a push's second byte
// for its reply, so push FA 02 is answered as FA 82.
constexpr quint8 PUSH_REQUEST = 0xFA;
constexpr quint8 PUSH_ACK = 0xFB;

// 1 March 2024, 10:00:00 as a FAT time stamp.
QByteArray stamp()
{
    const quint32 packed = quint32((2024 - 1980) << 25 | 3 << 21 | 1 << 16 | 10 << 11);
    // Goes out most significant byte first, and every map entry carries these same four bytes.
    return bigEndianWord(packed);
}

// Builds one 36-byte schedule row: table byte, row byte, two zero bytes, then eight big-endian
// words. Row r holds entries r*8 to r*8+7, so row 5 covers 40 to 47, the last of the 48. An 0xA1
// write uses the same layout.
QByteArray scheduleRow(const std::array<qint32, 48>& schedule, quint8 table, int row)
{
    QByteArray bytes = QByteArray(1, char(table)) + char(row) + QByteArray(2, '\0');
    for (int k = 0; k < 8; ++k)
        bytes += bigEndianWord(quint32(schedule.at(size_t(row * 8 + k))));
    return bytes;
}

// Index 3 gives 10 00 00 03.
QByteArray nodeId(int index)
{
    return bigEndianWord(quint32(0x10000000 + index));
}

} // namespace

SimHubRecord::SimHubRecord()
{
    // All 48 slots start at -1. Only the first cellular slot and the first two file-sync slots get
    // other values.
    cellularSchedule.fill(-1);
    fileSyncSchedule.fill(-1);
    cellularSchedule[0] = 3600;
    fileSyncSchedule[0] = 7200;
    fileSyncSchedule[1] = 43200;
}

SimHubRecord SimHubRecord::sampleNetwork(int nodeCount, int linksPerNode)
{
    SimHubRecord record;
    for (int i = 0; i < nodeCount; ++i) {
        SimHubNode node;
        // Node 0 takes hubId and the fixed name. Node i gets nodeId(i), a longitude 0.01 further
        // east per node, and hash 100+i.
        node.id = i == 0 ? record.hubId : nodeId(i);
        node.name = i == 0 ? QByteArray("Simulated hub") : "Node " + QByteArray::number(i);
        node.longitude = 145.0f + float(i) / 100;
        node.latitude = -37.5f;
        node.word1 = bigEndianWord(quint32(0xC0DE0000 + 2 * i));
        node.word2 = bigEndianWord(quint32(0xC0DE0001 + 2 * i));
        node.hash = quint16(100 + i);
        for (int l = 0; l < linksPerNode; ++l) {
            SimHubLink link;
            // Only the hub's first link points at node 1 and gets flag 0x02. With a single node
            // there is no node 1, so that link gets an ordinary destination.
            const bool toNode = i == 0 && l == 0 && nodeCount > 1;
            // Other destinations are 0x20000000 + i*256 + l, so node 2 link 1 gets 20 00 02 01.
            link.destination = toNode ? nodeId(1) : bigEndianWord(quint32(0x20000000 + i * 256 + l));
            // Even-numbered links also carry 0x04, so with three links per node, links 0 and 2
            // have it and link 1 does not.
            link.flags = quint8((toNode ? 0x02 : 0) | (l % 2 == 0 ? 0x04 : 0));
            link.hash = quint16(500 + l);
            link.name = "Instrument " + QByteArray::number(i) + "." + QByteArray::number(l);
            // Node 2 link 1 gets the eight-character serial KLV10201.
            link.serial = "KLV" + QByteArray::number(10000 + i * 100 + l);
            link.model = "0003";
            node.links.append(link);
        }
        record.nodes.append(node);
    }
    return record;
}

SimHubMessages::SimHubMessages(const SimHubRecord& record)
    : m_record(record)
    , m_sdi12(std::make_unique<SimSdi12Logger>(SimSdi12Logger::hubModuleRecord()))
{
}

SimHubMessages::~SimHubMessages() = default;

SimSdi12Logger& SimHubMessages::sdi12Module()
{
    return *m_sdi12;
}

// Accepts two-byte codes only: any code whose first byte is FE, FA or FB, plus exactly F1 93.
bool SimHubMessages::isHubCode(const QByteArray& requestCode)
{
    if (requestCode.size() != 2)
        return false;
    const quint8 first = quint8(requestCode.at(0));
    return first == 0xFE || first == PUSH_REQUEST || first == PUSH_ACK || requestCode == code(0xF1, 0x93);
}

bool SimHubMessages::sdi12Answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    return m_sdi12->answer(request, replyCode, payload);
}

QList<SimFrame> SimHubMessages::respond(const SimFrame& request, const QByteArray& source)
{
    // Here and in the answer methods both code bytes are read, so request.code must hold two
    // bytes.
    const quint8 first = quint8(request.code.at(0));
    if (first == PUSH_ACK) {
        // An acknowledgement is stored whole for pushAcksReceived and answered with nothing.
        m_acksReceived.append(request.payload);
        return {};
    }
    if (first == PUSH_REQUEST)
        return respondToPush(request, source);
    QByteArray replyCode;
    QByteArray payload;
    // answerMap runs only when answerSetting declines, and it overwrites the reply code
    // answerSetting set. If both decline, the request gets no frame.
    if (!answerSetting(request, replyCode, payload) && !answerMap(request, replyCode, payload))
        return {};
    return {SimFrame::answering(request, source, replyCode, payload)};
}

bool SimHubMessages::answerSetting(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const SimHubRecord& r = m_record;
    const quint8 asked = quint8(request.code.at(1));
    const QByteArray& in = request.payload;
    // This is the default reply code for writes, which return true with an empty payload.
    replyCode = code(0xF1, 0x00);
    // Only F1 codes get 0x100 added, so F1 93 becomes 0x193, while every other first byte is
    // matched by its second byte alone.
    switch (quint8(request.code.at(0)) == 0xF1 ? 0x100 + asked : asked) {
    case 0x193:
        replyCode = code(0xF1, 0x09);
        payload = bigEndianWord(255) + QByteArray(reinterpret_cast<const char*>(r.modules.data()), 4);
        return true;
    case 0x8C: replyCode = code(0xFE, 0x05); return true;
    case 0xA7:
        replyCode = code(0xFE, 0x17);
        // The payload is 4 + 2 + 1 bytes, 13 bytes of status text, then four words from 1000 to
        // 4000: 36 bytes in all.
        payload = bigEndianWord(0x0C) + bigEndianShort(0x0102) + char(21) + zeroFilled(r.statusText, 13);
        for (quint32 v = 1; v <= 4; ++v)
            payload += bigEndianWord(v * 1000);
        return true;
    case 0x97: replyCode = code(0xFE, 0x0E); payload = QByteArray(1, r.modemEnabled ? 1 : 0); return true;
    case 0x99: replyCode = code(0xFE, 0x0F); payload = zeroFilled(r.accessPoint, 65); return true;
    case 0xB9: replyCode = code(0xFE, 0x22); payload = zeroFilled(r.user, 65); return true;
    case 0xBB: replyCode = code(0xFE, 0x23); payload = zeroFilled(r.password, 65); return true;
    case 0xB7: replyCode = code(0xFE, 0x21); payload = QByteArray(1, 1) + r.imei; return true;
    case 0x9B: replyCode = code(0xFE, 0x10); payload = zeroFilled(r.simPin, 10); return true;
    case 0x9D: replyCode = code(0xFE, 0x11); payload = zeroFilled(r.server, 100); return true;
    case 0x9F: replyCode = code(0xFE, 0x12); payload = bigEndianShort(r.port); return true;
    case 0xB0: replyCode = code(0xFE, 0x1E); payload = r.hubId; return true;
    case 0xA2:
        // The payload names the table, then the row. Rows above 5 would run past the 48 entries.
        if (in.size() < 2 || quint8(in.at(1)) > 5)
            return false;
        replyCode = code(0xFE, 0x13);
        // Table 0 reads the cellular schedule. Any other table byte reads the file-sync schedule,
        // and the byte is echoed as sent.
        payload = scheduleRow(in.at(0) == 0 ? r.cellularSchedule : r.fileSyncSchedule, quint8(in.at(0)),
                              quint8(in.at(1)));
        return true;
    case 0xA1: {
        // A write is a whole row as scheduleRow builds it: 4 header bytes plus 8 words, 36 bytes.
        // Row 2 fills entries 16 to 23.
        if (in.size() != 36 || quint8(in.at(1)) > 5)
            return false;
        auto& schedule = in.at(0) == 0 ? m_record.cellularSchedule : m_record.fileSyncSchedule;
        for (int k = 0; k < 8; ++k)
            schedule[size_t(quint8(in.at(1)) * 8 + k)] = qint32(simfield::bigEndianWordAt(in, 4 + 4 * k));
        return true;
    }
    // Only a first byte of 1 enables the modem; an empty payload disables it.
    case 0x96: m_record.modemEnabled = !in.isEmpty() && in.at(0) == 1; return true;
    // Text is kept up to its first NUL, or whole when there is none, so "internet\0\0" stores
    // "internet".
    case 0x98: m_record.accessPoint = in.left(in.indexOf('\0') < 0 ? in.size() : in.indexOf('\0')); return true;
    case 0xB8: m_record.user = in.left(in.indexOf('\0') < 0 ? in.size() : in.indexOf('\0')); return true;
    case 0xBA: m_record.password = in.left(in.indexOf('\0') < 0 ? in.size() : in.indexOf('\0')); return true;
    case 0x9A: m_record.simPin = in.left(in.indexOf('\0') < 0 ? in.size() : in.indexOf('\0')); return true;
    case 0x9C: m_record.server = in.left(in.indexOf('\0') < 0 ? in.size() : in.indexOf('\0')); return true;
    // Two bytes, most significant first: 1F 52 gives 8018. A shorter payload sets 0.
    case 0x9E: m_record.port = in.size() >= 2 ? quint16(quint8(in.at(0)) << 8 | quint8(in.at(1))) : 0; return true;
    case 0xA0:
    case 0xA3:
    // These are acknowledged with F1 00 and nothing is stored.
    case 0xA8: return true;
    // Answers with "aa" only for a payload of exactly 16 bytes. Otherwise answerMap gets the
    // request.
    case 0x8D: replyCode = "aa"; return in.size() == 16;
    default: return false;
    }
}

bool SimHubMessages::answerMap(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& in = request.payload;
    // Keyed on the second code byte alone, whatever the first byte is.
    switch (quint8(request.code.at(1))) {
    case 0xAB:
        replyCode = code(0xFE, 0x19);
        payload = hubListPage(in);
        return true;
    case 0xAC: {
        replyCode = code(0xFE, 0x1A);
        // The node id sits in payload bytes 4 to 7. An unknown id or a short payload gets no
        // answer.
        const SimHubNode* n = in.size() >= 8 ? node(in.mid(4, 4)) : nullptr;
        if (!n)
            return false;
        // Stamp, id, a 20-byte name and two little-endian floats: 36 bytes.
        payload = stamp() + n->id + zeroFilled(n->name, 20) + littleEndianFloat(n->longitude)
                  + littleEndianFloat(n->latitude);
        return true;
    }
    case 0xAF: {
        const SimHubNode* n = node(in.left(4));
        replyCode = code(0xFE, 0x1D);
        // An unknown id is echoed back alone, as the payload's first four bytes.
        payload = n ? n->id + n->word1 + n->word2 : in.left(4);
        return true;
    }
    case 0xAA:
        replyCode = code(0xFE, 0x18);
        payload = linksPage(in);
        return true;
    case 0xAD: {
        const SimHubLink* l = in.size() >= 8 ? link(in.mid(4, 4)) : nullptr;
        if (!l)
            return false;
        replyCode = code(0xFE, 0x1B);
        // Stamp, destination and a 28-byte name: 36 bytes.
        payload = stamp() + l->destination + zeroFilled(l->name, 28);
        return true;
    }
    case 0xAE: {
        const SimHubLink* l = link(in.left(4));
        if (!l)
            return false;
        replyCode = code(0xFE, 0x1C);
        // Destination, an eight-character serial and a four-character model: 16 bytes.
        payload = l->destination + zeroFilled(l->serial, 8) + zeroFilled(l->model, 4);
        return true;
    }
    default: return false;
    }
}

// Three nodes a page, after the node the request names.
QByteArray SimHubMessages::hubListPage(const QByteArray& in)
{
    int start = 0;
    // A cursor is followed only when it is at least 9 bytes long and starts with 0; its node id
    // sits in bytes 5 to 8. Any other request, or an id not found, starts at the first node.
    if (in.size() >= 9 && in.at(0) == 0) {
        for (int i = 0; i < m_record.nodes.size(); ++i) {
            // There is no break, so with duplicate ids the last match wins.
            if (m_record.nodes.at(i).id == in.mid(5, 4))
                start = i + 1;
        }
    }
    QByteArray page;
    for (int i = start; i < qMin(start + NODES_PER_PAGE, m_record.nodes.size()); ++i) {
        const SimHubNode& n = m_record.nodes.at(i);
        // Each entry is 10 bytes (stamp, id, hash), so a full page is 30.
        page += stamp() + n.id + bigEndianShort(n.hash);
    }
    // Each short page uses up one count and loses its final byte, so 30 bytes become 29. An empty
    // page uses up no count.
    if (m_record.shortHubListPages > 0 && !page.isEmpty()) {
        --m_record.shortHubListPages;
        page.chop(1);
    }
    return page;
}

// Two links a page, after the link the cursor names.
QByteArray SimHubMessages::linksPage(const QByteArray& in)
{
    // The cursor destination sits in bytes 9 to 12 and the node id in bytes 13 to 16. A shorter
    // payload or an unknown node yields an empty page, which is still answered.
    if (in.size() < 17)
        return QByteArray();
    const SimHubNode* n = node(in.mid(13, 4));
    if (!n)
        return QByteArray();
    int start = 0;
    // A first byte other than 0 starts from the node's first link.
    if (in.at(0) == 0) {
        for (int i = 0; i < n->links.size(); ++i) {
            if (n->links.at(i).destination == in.mid(9, 4))
                start = i + 1;
        }
    }
    QByteArray page;
    for (int i = start; i < qMin(start + LINKS_PER_PAGE, n->links.size()); ++i) {
        const SimHubLink& l = n->links.at(i);
        // Each entry is 16 bytes, so a full page of two is 32.
        page += stamp() + n->id + l.destination + char(l.flags) + char(l.signal) + bigEndianShort(l.hash);
    }
    return page;
}

const SimHubNode* SimHubMessages::node(const QByteArray& id) const
{
    for (const SimHubNode& n : m_record.nodes) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

const SimHubLink* SimHubMessages::link(const QByteArray& destination) const
{
    // Every node's links are searched, so the first node holding a destination wins.
    for (const SimHubNode& n : m_record.nodes) {
        for (const SimHubLink& l : n.links) {
            if (l.destination == destination)
                return &l;
        }
    }
    return nullptr;
}

// An acknowledgement, then the reply (or replies) with the destination
// bytes swapped and the request's packet id.
QList<SimFrame> SimHubMessages::respondToPush(const SimFrame& request, const QByteArray& source)
{
    const QByteArray& in = request.payload;
    // The first three bytes are a header whose third byte is the packet id. A shorter push is not
    // counted and gets nothing.
    if (in.size() < 3)
        return {};
    // Counted before the drop check, so dropped pushes still show in pushRequestsSeen.
    ++m_pushRequests;
    if (m_record.dropPushReplies > 0) {
        --m_record.dropPushReplies;
        return {};
    }
    const quint8 requestCode = quint8(request.code.at(1));
    const QByteArray header = in.left(3);
    QByteArray ack = header;
    // A short acknowledgement is just the three header bytes; otherwise ackStatus follows them.
    if (m_record.shortAcks > 0)
        --m_record.shortAcks;
    else
        ack += char(m_record.ackStatus);
    QList<SimFrame> frames{SimFrame::answering(request, source, code(PUSH_ACK, requestCode), ack)};
    const quint8 pid = quint8(in.at(2));
    // Any status other than 1 ends the exchange at the acknowledgement.
    if (m_record.ackStatus != 1)
        return frames;
    QList<QByteArray> extra;
    const QByteArray data = pushReplyData(requestCode, in.mid(3), &extra);
    // A null array means the push has only its acknowledgement, and m_lastPid then stays as it
    // was.
    if (data.isNull())
        return frames;
    quint8 replyPid = pid;
    // A late reply repeats the packet id of the last push that got a reply, or 0 before any. For
    // example, pushes with ids 7 and 8, with the second made late, both reply with 7.
    if (m_record.latePushReplies > 0 && (m_record.latePushCode == 0 || m_record.latePushCode == requestCode)) {
        --m_record.latePushReplies;
        replyPid = m_lastPid;
    }
    m_lastPid = pid;
    // The first two header bytes swap places, so header 0A 0B 07 is answered with 0B 0A 07.
    const QByteArray swapped = QByteArray(1, in.at(1)) + in.at(0) + char(replyPid);
    const QByteArray replyCode = code(PUSH_REQUEST, quint8(requestCode | 0x80));
    // Extra replies go out first, in the order pushReplyData added them, each with the same code
    // and header.
    for (const QByteArray& before : qAsConst(extra))
        frames << SimFrame::answering(request, source, replyCode, swapped + before);
    frames << SimFrame::answering(request, source, replyCode, swapped + data);
    return frames;
}

// The reply data of a push; a null array for a push answered by its
// acknowledgement only. Replies sent before the last go to extra.
QByteArray SimHubMessages::pushReplyData(quint8 requestCode, const QByteArray& data, QList<QByteArray>* extra)
{
    switch (requestCode) {
    case 0x02: return hubInformation();
    case 0x25:
        return littleEndianFloat(3.6f) + littleEndianFloat(24.5f) + littleEndianFloat(12.2f) + littleEndianFloat(0.0f);
    // Codes 03 and 10 answer twice: a frame carrying 01, then the final one carrying 02.
    case 0x03: extra->append(QByteArray(1, 1)); return QByteArray(1, 2);
    case 0x04: {
        // The payload holds a node id, a link destination, then a byte: nonzero sets logging bit
        // 0x04 and zero clears it.
        if (data.size() < 9)
            return QByteArray();
        for (SimHubNode& n : m_record.nodes) {
            for (SimHubLink& l : n.links) {
                if (n.id == data.left(4) && l.destination == data.mid(4, 4))
                    l.flags = quint8(data.at(8) ? (l.flags | 0x04) : (l.flags & ~0x04));
            }
        }
        // The reply echoes id and destination followed by 1, or by 0 when setLoggingFails is set,
        // even when no link matched.
        return data.left(8) + char(m_record.setLoggingFails ? 0 : 1);
    }
    case 0x06: return QByteArray(10, '\0');
    case 0x10: extra->append(QByteArray(1, 1)); return QByteArray(1, 2);
    case 0x1D:
        // The payload holds a 20-byte name, then little-endian floats at offsets 20 and 24: 28
        // bytes. A short payload changes nothing but is still answered with 01.
        if (data.size() >= 28 && !m_record.nodes.isEmpty()) {
            m_record.nodes[0].name = data.left(20).trimmed();
            m_record.nodes[0].longitude = simfield::littleEndianFloatAt(data, 20);
            m_record.nodes[0].latitude = simfield::littleEndianFloatAt(data, 24);
            // The hash rises by one on each accepted change, wrapping past 65535, so the next
            // hub-list page carries a new hash.
            m_record.nodes[0].hash = quint16(m_record.nodes[0].hash + 1);
        }
        return QByteArray(1, 1);
    default: return QByteArray();
    }
}

QByteArray SimHubMessages::hubInformation() const
{
    // Float, byte and float make 9 bytes; the four words bring it to 25.
    QByteArray data = littleEndianFloat(12.6f) + char(0) + littleEndianFloat(1.5f) + bigEndianWord(7200)
                      + bigEndianWord(3600) + bigEndianWord(0) + bigEndianWord(1);
    // Uses the same packing as stamp(). The next word differs only in its day field, 2 instead of
    // 1.
    data += bigEndianWord(quint32((2024 - 1980) << 25 | 3 << 21 | 1 << 16 | 10 << 11));
    data += bigEndianWord(quint32((2024 - 1980) << 25 | 3 << 21 | 2 << 16 | 10 << 11));
    // The two stamps make 33 bytes. A pingLength of 25 drops the stamps, and 21 also drops the
    // last word.
    return data.left(m_record.pingLength);
}

} // namespace tevsim

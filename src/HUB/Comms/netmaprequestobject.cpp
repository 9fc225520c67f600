/*
 * Builds one push request for the hub's radio network and follows it through the hub's replies.
 * The request's type picks a row of the push table, which gives its request and reply codes. The
 * constructor then assembles the outgoing frame: FA, the request code, two destination bytes, a
 * packet id and the payload. checkReply matches each frame from the hub against the request and
 * moves its state and error through setState, which emits updated on every real change. Packet ids
 * come from one counter shared by the whole process, which resetPid or setNextPid can reseat.
 */
#include "HUB/Comms/netmaprequestobject.h"

#include "Helper/utility.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>

namespace {

// Marks a code a type does not have: setType turns it into 0, and checkReply never matches a type
// whose reply code is NONE.
constexpr int NONE = -1;
// Every data part and reply payload starts with the two destination bytes and the packet id; the
// reply data proper starts after them.
constexpr int HEADER = 3; // destination bytes and packet id
constexpr int HUB_NAME_WIDTH = 20;

// Pushes that change what the hub keeps (its logging, routing, schedules,
// details) are configuration writes.
constexpr bool SETTINGS = true;

struct PushType
{
    const char* name;
    int requestCode;
    int replyCode;
    // Defaults to false, so only rows marked SETTINGS count as configuration writes.
    bool changesSettings = false;
};

// Rows are indexed by type number in typeName, changesSettings, setType and checkReply, so
// inserting a row renumbers every type after it.
const PushType PUSH_TYPES[PUSH_TYPE_COUNT] = {
    {"ping", 0x02, 0x82},
    {"discover", 0x03, 0x83},
    {"set logging", 0x04, 0x84, SETTINGS},
    {"set logging schedule", 0x05, 0x85, SETTINGS},
    {"clear network map", 0x06, 0x86},
    {"set routing", 0x07, 0x87, SETTINGS},
    {"set parameters", NONE, 0x88},
    {"run system command", 0x09, 0x89},
    {"live mode", NONE, 0x8A},
    {"get parameters", 0x0B, 0x8B},
    {"hub sync", 0x10, 0x90},
    {"file sync", 0x11, 0x91},
    {"get logging schedule", 0x12, 0x92},
    {"query instrument", 0x13, 0x93},
    {"config start", 0x14, 0x94},
    {"config block", 0x15, 0x95},
    {"config execute", 0x16, 0x96},
    {"config read", 0x17, 0x97},
    {"set dialout schedule", 0x18, 0x98, SETTINGS},
    {"get dialout schedule", 0x19, 0x99},
    {"get directory listing", 0x1A, 0x9A},
    {"delete file", NONE, 0x9B},
    {"rename file", NONE, 0x9C},
    {"set hub details", 0x1D, 0x9D, SETTINGS},
    {"set do not route", 0x1E, 0x9E, SETTINGS},
    {"get do not route list", 0x1F, 0x9F},
    {"get route list", 0x20, 0xA0},
    {"get filesync info", 0x21, 0xA1},
    {"get hub info", 0x22, 0xA2},
    {"", 0x25, 0xA5},
    {"no path", 0x81, NONE},
    {"download files", 0x7D, 0xFD},
    {"rebuild map", 0x7C, 0xFC},
    {"hold connection", 0x7B, 0xFB},
    {"set location", 0x7A, 0xFA, SETTINGS},
};

bool knownType(int type)
{
    // Guards every lookup into PUSH_TYPES.
    return type >= 0 && type < PUSH_TYPE_COUNT;
}

// Types that are never sent: their request code is not defined.
bool neverSent(int type)
{
    // A type that fails here starts in STATE_UNINIT instead of STATE_PENDING (see setType).
    return !knownType(type) || type == 6 || type == 8 || type == PUSH_DELETE_FILE || type == 22;
}

bool invalidType(int type)
{
    // Sets m_valid; an unknown type such as -1 or PUSH_TYPE_COUNT is both invalid and never sent.
    return !knownType(type) || type == 6 || type == 8 || type == 25;
}

// fetch_add keeps ids distinct across threads until the counter passes 255. The constructor keeps
// only the low byte, so after a reset to 0 the 257th request gets id 0 again.
std::atomic<int> g_nextPid{0};

qint64 monotonicMs()
{
    // Started on first use and then shared, so every request measures time from the same origin.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool sameStart(const QByteArray& reply, const QByteArray& request, int length)
{
    return CompareByteArrays(reply, request, length);
}

// The outcome of a status byte in a table of (byte, state, error) rows.
struct StatusRule
{
    int byte;
    int state;
    int error;
};

} // namespace

c_NetmapRequestObject::c_NetmapRequestObject(int type, quint8 destination1, quint8 destination2,
                                             const QByteArray& payload, HubConfiguration* configuration,
                                             const Clock& clock)
    : QObject(nullptr)
    , m_packetId(quint8(g_nextPid.fetch_add(1) & 0xFF))
    , m_configuration(configuration)
    , m_clock(clock)
{
    m_sentTime = QDateTime::currentDateTime();
    setType(type, destination1, destination2);
    // Must follow setType, which clears the payload.
    m_payload = payload;
    // Pads a short delete-file payload with zero bytes to kDeleteFilePayload, so checkTypedReply
    // can compare that many echoed bytes; a longer payload is left as it is.
    if (type == PUSH_DELETE_FILE && m_payload.size() < kDeleteFilePayload)
        m_payload.append(QByteArray(kDeleteFilePayload - m_payload.size(), '\0'));
    // The frame is built once here; changing the type or payload later needs buildPacket again.
    buildPacket();
}

void c_NetmapRequestObject::resetPid()
{
    // Folds the epoch milliseconds' high and low halves into a 32-bit seed.
    const quint64 seed = quint64(QDateTime::currentMSecsSinceEpoch());
    QRandomGenerator generator(quint32(seed ^ (seed >> 32)));
    // bounded(255) yields 0 to 254, so a reset never starts the ids at 255.
    const int pid = int(generator.bounded(255));
    qDebug() << "pid:" << pid;
    // Only requests built after this take ids from here; existing requests keep theirs.
    g_nextPid = pid;
}

void c_NetmapRequestObject::setNextPid(quint8 pid)
{
    g_nextPid = pid;
}

bool c_NetmapRequestObject::changesSettings(int type)
{
    return knownType(type) && PUSH_TYPES[type].changesSettings;
}

QString c_NetmapRequestObject::typeName(int type)
{
    return knownType(type) ? QString::fromLatin1(PUSH_TYPES[type].name) : QString("");
}

QString c_NetmapRequestObject::stateName(int state)
{
    static const char* const names[] = {"uninit", "pending", "device", "acknowledged", "started", "finished",
                                        "failed"};
    // Names follow the state numbering from STATE_UNINIT; any value outside 0..STATE_FAILED gives
    // a null string.
    return state >= 0 && state <= STATE_FAILED ? QString::fromLatin1(names[state]) : QString();
}

QString c_NetmapRequestObject::errorName(int error)
{
    static const char* const names[] = {"",
                                        "uknown failure",
                                        "not started, busy",
                                        "no sd card in hub",
                                        "could not connect",
                                        "acked, queue full",
                                        "acked, no path",
                                        "acked, address refused",
                                        "could not get info",
                                        "no connection",
                                        "unknown address",
                                        "cannot start file",
                                        "complete, with errors",
                                        "timeout",
                                        "file read error",
                                        "missing data",
                                        "sequencing error",
                                        "check sum data",
                                        "config id error",
                                        "hub mismatch"};
    // Error 0 maps to an empty text, and an index past the table gives a null string.
    return error >= 0 && error < int(sizeof(names) / sizeof(names[0])) ? QString::fromLatin1(names[error])
                                                                         : QString();
}

void c_NetmapRequestObject::setType(int type, quint8 destination1, quint8 destination2)
{
    m_type = type;
    m_destination1 = destination1;
    m_destination2 = destination2;
    m_payload.clear();
    m_payloadHex.clear();
    m_code0 = 0xFA;
    m_valid = !invalidType(type);
    // A missing code becomes 0, so a never-sent type still builds a frame, with a zero
    // request-code byte.
    m_requestCode = knownType(type) && PUSH_TYPES[type].requestCode != NONE ? quint8(PUSH_TYPES[type].requestCode) : 0;
    m_replyCode = knownType(type) && PUSH_TYPES[type].replyCode != NONE ? quint8(PUSH_TYPES[type].replyCode) : 0;
    m_state = neverSent(type) ? STATE_UNINIT : STATE_PENDING;
}

void c_NetmapRequestObject::buildPacket()
{
    // Example: destinations 01 and 02, id 07 and a 3-byte payload give 6 data bytes and an 8-byte
    // frame after FA and the request code.
    m_dataBytes = QByteArray(1, char(m_destination1)) + char(m_destination2) + char(m_packetId) + m_payload;
    m_frameBytes = QByteArray(1, char(m_code0)) + char(m_requestCode) + m_dataBytes;
    // Caches the display texts; setState and markSent refresh the ones they change.
    m_payloadHex = GetHexStringFromBytes(m_payload.constData(), m_payload.size());
    m_typeName = typeName(m_type);
    m_stateText = stateName(m_state);
    m_errorText = errorName(m_error);
}

qint64 c_NetmapRequestObject::now() const
{
    // An injected clock wins; otherwise monotonicMs, which does not follow wall-clock changes.
    return m_clock ? m_clock() : monotonicMs();
}

void c_NetmapRequestObject::markSent()
{
    m_state = STATE_DEVICE;
    m_stateText = stateName(m_state);
    m_sent = true;
    m_sentTime = QDateTime::currentDateTime();
    // msecsSinceSent counts from this stamp, on the same clock as now().
    m_sentAtMs = now();
}

qint64 c_NetmapRequestObject::msecsSinceSent() const
{
    // -1 before markSent, so an unsent request is told apart from one sent just now.
    return m_sent ? now() - m_sentAtMs : -1;
}

int c_NetmapRequestObject::setState(int state, int error)
{
    // A repeated state and error emits nothing, so a duplicate acknowledgement or status gives no
    // second updated signal.
    if (state == m_state && error == m_error)
        return PUSH_UNCHANGED;
    m_state = state;
    m_lastChange = QDateTime::currentDateTime();
    if (state == STATE_FINISHED && !m_finishedStamped) {
        m_finishedTime = m_lastChange;
        m_finishedStamped = true;
    }
    // The error changes only on failure; moving to any other state keeps the previous error.
    if (state == STATE_FAILED)
        m_error = error;
    // Started also counts, so a request that reports started without an acknowledgement still gets
    // an acknowledged time; only the first such change is stamped.
    if ((state == STATE_ACKNOWLEDGED || state == STATE_STARTED) && !m_acknowledgedStamped) {
        m_acknowledgedTime = m_lastChange;
        m_acknowledgedStamped = true;
    }
    m_stateText = stateName(m_state);
    m_errorText = errorName(m_error);
    emit updated(this);
    return PUSH_CHANGED;
}

// Destination bytes in the given order and this request's packet id.
bool c_NetmapRequestObject::belongsHere(const QByteArray& payload, quint8 first, quint8 second) const
{
    // Callers must first make sure the payload holds at least HEADER bytes, as checkReply does.
    return quint8(payload.at(0)) == first && quint8(payload.at(1)) == second && quint8(payload.at(2)) == m_packetId;
}

int c_NetmapRequestObject::checkReply(const QByteArray& code, const QByteArray& payload)
{
    if (payload.size() < HEADER || code.size() < 2)
        return PUSH_NOT_MINE;
    const quint8 code0 = quint8(code.at(0));
    const quint8 code1 = quint8(code.at(1));
    // An acknowledgement echoes the request code and the destinations in the order they were sent.
    if (code0 == 0xFB && code1 == m_requestCode && belongsHere(payload, m_destination1, m_destination2))
        return checkAcknowledgement(payload);
    // A typed reply carries the reply code with the destinations swapped.
    if (code0 != 0xFA || code1 != m_replyCode || !knownType(m_type) || PUSH_TYPES[m_type].replyCode == NONE
        || !belongsHere(payload, m_destination2, m_destination1))
        return PUSH_NOT_MINE;
    // Kept even when checkTypedReply then finds the reply is not this request's.
    m_replyData = payload.mid(HEADER);
    return checkTypedReply();
}

int c_NetmapRequestObject::checkAcknowledgement(const QByteArray& payload)
{
    // An acknowledgement without its status byte says nothing.
    if (payload.size() <= HEADER)
        return PUSH_UNCHANGED;
    // Example: status 3 fails with error 6, which errorName gives as "acked, no path". Status 1
    // finishes a config block outright, while other types only become acknowledged.
    switch (quint8(payload.at(3))) {
    case 1: return setState(m_type == PUSH_CONFIG_BLOCK ? STATE_FINISHED : STATE_ACKNOWLEDGED, 0);
    case 2: return setState(STATE_FAILED, 5);
    case 3: return setState(STATE_FAILED, 6);
    case 4: return setState(STATE_FAILED, 7);
    default: return PUSH_UNCHANGED;
    }
}

int c_NetmapRequestObject::checkTypedReply()
{
    const QByteArray& r = m_replyData;
    const int n = r.size();
    const quint8 r0 = n > 0 ? quint8(r.at(0)) : 0;
    // Applies the first rule whose byte matches. An unmatched status returns PUSH_UNCHANGED, not
    // PUSH_NOT_MINE, because the frame did match the request.
    auto byStatus = [this](int value, std::initializer_list<StatusRule> rules) {
        for (const StatusRule& rule : rules) {
            if (rule.byte == value)
                return setState(rule.state, rule.error);
        }
        return int(PUSH_UNCHANGED);
    };
    switch (m_type) {
    case PUSH_PING:
        return (n == 21 || n == 25 || n == 33) ? setState(STATE_FINISHED, 0) : int(PUSH_NOT_MINE);
    case PUSH_DISCOVER:
        return n == 1 ? byStatus(r0, {{1, STATE_STARTED, 0}, {2, STATE_FINISHED, 0}}) : int(PUSH_NOT_MINE);
    case PUSH_SET_LOGGING:
        // The reply must echo the 8 address bytes of hubSetLoggingPayload, so a reply for another
        // address pair is not this request's.
        if (n != 9 || !sameStart(r, m_payload, 8))
            return PUSH_NOT_MINE;
        return byStatus(quint8(r.at(8)), {{0, STATE_FAILED, 1}, {1, STATE_FINISHED, 0}});
    case 3:
    case 18:
        if (n != 1)
            return PUSH_NOT_MINE;
        return r0 == 1 ? setState(STATE_FINISHED, 0) : setState(STATE_FAILED, 1);
    case PUSH_CLEAR_MAP: return n == 10 ? setState(STATE_FINISHED, 0) : int(PUSH_NOT_MINE);
    case 6: return (n == 1 && r0 == 1) ? setState(STATE_FINISHED, 0) : int(PUSH_NOT_MINE);
    case 8: return (n == 2 && sameStart(r, m_payload, 2)) ? setState(STATE_FINISHED, 0) : int(PUSH_NOT_MINE);
    case PUSH_HUB_SYNC:
    case 11:
        // A reply without its status byte says nothing.
        if (n < 1)
            return PUSH_UNCHANGED;
        return byStatus(r0, {{0, STATE_FAILED, 2}, {1, STATE_STARTED, 0}, {2, STATE_FINISHED, 0}});
    case 13: {
        if (n < 5 || !sameStart(r, m_payload, 4))
            return PUSH_NOT_MINE;
        const int status = quint8(r.at(4));
        // Reported as PUSH_CHANGED even when the request had already finished and setState changed
        // nothing.
        if (status == 2) {
            setState(STATE_FINISHED, 0);
            return PUSH_CHANGED;
        }
        return byStatus(status, {{3, STATE_FAILED, 2}, {4, STATE_FAILED, 4}, {5, STATE_FAILED, 8},
                                 {6, STATE_FAILED, 9}});
    }
    case 16:
        if (n != 7 || !sameStart(r, m_payload, 4))
            return PUSH_NOT_MINE;
        return byStatus(quint8(r.at(4)),
                        {{0, STATE_FAILED, 2}, {1, STATE_STARTED, 0}, {2, STATE_FINISHED, 0}, {3, STATE_FAILED, 12},
                         {4, STATE_FAILED, 4}, {5, STATE_FAILED, 13}, {6, STATE_FAILED, 14}, {7, STATE_FAILED, 15},
                         {8, STATE_FAILED, 16}, {9, STATE_FAILED, 17}, {10, STATE_FAILED, 18},
                         {11, STATE_FAILED, 3}, {12, STATE_FAILED, 19}});
    case PUSH_DELETE_FILE:
    case 22: {
        const int length = m_type == PUSH_DELETE_FILE ? 14 : 27;
        // The reply's first byte is the result, and the payload echo follows it.
        if (n != length || !sameStart(r.mid(1), m_payload, kDeleteFilePayload))
            return PUSH_NOT_MINE;
        return r0 != 0 ? setState(STATE_FINISHED, 0) : setState(STATE_FAILED, 1);
    }
    case PUSH_SET_HUB_DETAILS:
        if (n < 1)
            return PUSH_NOT_MINE;
        // Any result other than 1 fails with error 0, whose error text is empty.
        return r0 == 1 ? setState(STATE_FINISHED, 0) : setState(STATE_FAILED, 0);
    case 24:
        qDebug() << "set do not route reply:" << r.toHex();
        return (n == 1 && r0 == 1) ? setState(STATE_FINISHED, 0) : int(PUSH_NOT_MINE);
    case PUSH_EXTRA_INFO: return n == 16 ? setState(STATE_FINISHED, 0) : int(PUSH_NOT_MINE);
    default: return PUSH_NOT_MINE;
    }
}

QByteArray hubSetLoggingPayload(const QString& sourceId, const QString& destinationId, bool logging)
{
    // Each hex address becomes exactly four bytes, cut or zero-padded, followed by the logging
    // byte: 9 bytes, of which checkTypedReply compares the first 8.
    return GetByteArrayFromHexAddress(sourceId).leftJustified(4, '\0', true)
           + GetByteArrayFromHexAddress(destinationId).leftJustified(4, '\0', true) + char(logging ? 1 : 0);
}

QByteArray hubSetDetailsPayload(const QString& name, float longitude, float latitude)
{
    // The name is encoded as Latin-1 and cut or space-padded to exactly 20 bytes. The two floats
    // follow in the form GetByteArrayFromFloat writes.
    QByteArray bytes = name.toLatin1().left(HUB_NAME_WIDTH).leftJustified(HUB_NAME_WIDTH, ' ');
    QByteArray value;
    GetByteArrayFromFloat(longitude, value);
    bytes += value;
    GetByteArrayFromFloat(latitude, value);
    bytes += value;
    return bytes;
}

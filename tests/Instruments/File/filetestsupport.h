#ifndef TEV_TESTS_INSTRUMENTS_FILE_FILETESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_FILE_FILETESTSUPPORT_H

#include "../../Communications/simulatedreplies.h"
#include "filetestdata.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/tevbuspacket.h"
#include "simframe.h"
#include "simhubfileservice.h"
#include "simsdcard.h"

#include <QByteArray>
#include <QMap>
#include <QMutexLocker>

#include <functional>

namespace filetest {

const QByteArray APP_ADDRESS("\x50\x60\x70\x80", 4);

// A reply the simulator encodes and the program's codec decodes, as if it
// had come over the line.
inline commsMessage throughCodecs(const tevsim::SimFrame& frame)
{
    const QByteArray framed = tevsim::simcodec::encode(frame);
    const std::optional<commsMessage> decoded = parseCommsMessage(framed.mid(1, framed.size() - 2));
    return decoded ? *decoded : commsMessage();
}

// Plays the line between a file handler and a simulated card: each command
// goes to the card (or to the hub's F2 service in front of it) and the
// answer comes back through both codecs. Faults of the line are scripted per
// command code, counted from 1.
class CardLine
{
public:
    CardLine(tevsim::SimSdCard* card, bool hub) : m_card(card), m_hub(card)
    {
        m_speaksF2 = hub;
    }

    // Requests of the code from the nth on get no reply.
    void silenceFrom(const QByteArray& code, int nth) { m_silentFrom.insert(code, nth); }
    // The nth request of the code is answered with another code.
    void wrongReplyAt(const QByteArray& code, int nth) { m_wrongAt.insert(code, nth); }
    // Runs before the nth request of the code is answered.
    void beforeRequest(const QByteArray& code, int nth, std::function<void()> action)
    {
        m_actions.insert(qMakePair(code, nth), action);
    }
    int count(const QByteArray& code) const { return m_counts.value(code); }

    commsMessage answer(const commstest::Exchange& e)
    {
        const int nth = ++m_counts[e.code];
        if (auto action = m_actions.value(qMakePair(e.code, nth)))
            action();
        if (m_silentFrom.contains(e.code) && nth >= m_silentFrom.value(e.code))
            return commsMessage();
        QByteArray replyCode;
        QByteArray payload;
        const bool known = m_speaksF2 ? m_hub.answer(e.code, e.payload, replyCode, payload)
                                      : m_card->answerLetterCommand(e.code, e.payload, replyCode, payload);
        if (!known)
            return commsMessage();
        if (m_wrongAt.value(e.code) == nth)
            replyCode = "zz";
        tevsim::SimFrame frame = tevsim::SimFrame::reply(replyCode, payload);
        frame.type = quint8(e.packetType);
        frame.destination = QByteArray(4, '\xFA');
        frame.source = e.address;
        return throughCodecs(frame);
    }

    commstest::StepDriver::Responder responder()
    {
        return [this](const commstest::Exchange& e) { return answer(e); };
    }

private:
    tevsim::SimSdCard* m_card;
    tevsim::SimHubFileService m_hub;
    bool m_speaksF2 = false;
    QMap<QByteArray, int> m_counts;
    QMap<QByteArray, int> m_silentFrom;
    QMap<QByteArray, int> m_wrongAt;
    QMap<QPair<QByteArray, int>, std::function<void()>> m_actions;
};

// An instrument on a direct USB line with a usable card.
inline void prepareInstrument(c_Instrument* instrument, const QString& folder, int kind = CONNECTION_DIRECT_USB)
{
    auto* connection = new DeviceConnection(instrument);
    connection->connectionKind = kind;
    connection->address = QByteArray("\x01\x02\x03\x04", 4);
    instrument->connection = connection;
    instrument->deviceType = 2;
    instrument->information.appAddress = APP_ADDRESS;
    instrument->information.sdCardState = 6;
    instrument->folder = QDir(folder);
}

inline bool logContains(c_Instrument* instrument, const QString& text)
{
    ApplicationMessageHandler* log = instrument->fileLog();
    log->lock();
    bool found = false;
    for (int i = 0; i < log->messageCount() && !found; ++i)
        found = log->messageAt(i)->text.endsWith(text);
    log->unlock();
    return found;
}

inline QStringList logLines(c_Instrument* instrument)
{
    ApplicationMessageHandler* log = instrument->fileLog();
    QStringList lines;
    log->lock();
    for (int i = 0; i < log->messageCount(); ++i) {
        const QString text = log->messageAt(i)->text;
        const int cut = text.indexOf(": ");
        lines << (cut >= 0 ? text.mid(cut + 2) : text);
    }
    log->unlock();
    return lines;
}

} // namespace filetest

#endif

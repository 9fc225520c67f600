#ifndef TEV_TESTS_SIM_SIMRECORDPART_H
#define TEV_TESTS_SIM_SIMRECORDPART_H

#include "simfamilypart.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <type_traits>
#include <utility>

namespace tevsim {

// Whether a family's record names reply codes to send instead of the right
// one ("wrongReplies"); not every family's tests need them.
template <typename Record, typename = void>
struct SimRecordHasWrongReplies : std::false_type
{
};
template <typename Record>
struct SimRecordHasWrongReplies<Record, std::void_t<decltype(std::declval<Record&>().wrongReplies)>>
    : std::true_type
{
};

// A family part that answers from a record of its own type. Tests read,
// replace and change the record from their thread while the device answers
// from its own, so every access goes through the part's lock.
template <typename Record>
class SimRecordPart : public SimFamilyPart
{
public:
    Record record() const
    {
        QMutexLocker locker(&m_lock);
        return m_record;
    }

    void setRecord(const Record& record)
    {
        QMutexLocker locker(&m_lock);
        m_record = record;
        recordChanged();
    }

    // Changes part of the record under the part's lock.
    void update(const std::function<void(Record&)>& change)
    {
        QMutexLocker locker(&m_lock);
        change(m_record);
        recordChanged();
    }

protected:
    explicit SimRecordPart(const Record& record) : m_record(record) {}

    // Called under the lock after a test replaced or changed the record, for
    // a part that keeps something derived from it.
    virtual void recordChanged() {}

    // The answer of a family whose writes are acknowledged without a payload
    // and whose reads come back under their command's code in lower case;
    // false for a command that is neither. Called under the lock.
    template <typename Write, typename Read>
    bool answerWriteOrRead(const QByteArray& code, QByteArray& replyCode, QByteArray& payload, Write&& write,
                           Read&& read)
    {
        if (write()) {
            replyCode = simfield::kAck;
            payload.clear();
        } else if (read()) {
            replyCode = code.toLower();
        } else {
            return false;
        }
        overrideReply(code, replyCode, payload);
        return true;
    }

    // What a test put in the record in place of the computed reply: another
    // payload and, where the family has them, another reply code.
    void overrideReply(const QByteArray& code, QByteArray& replyCode, QByteArray& payload) const
    {
        if (m_record.replyOverrides.contains(code))
            payload = m_record.replyOverrides.value(code);
        if constexpr (SimRecordHasWrongReplies<Record>::value) {
            if (m_record.wrongReplies.contains(code))
                replyCode = m_record.wrongReplies.value(code);
        }
    }

    mutable QMutex m_lock;
    Record m_record;
};

// A family part whose commands carry binary payloads, read as they come:
// writes are acknowledged, reads answered under their code in lower case.
template <typename Record>
class SimBinaryRecordPart : public SimRecordPart<Record>
{
public:
    bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override
    {
        const QByteArray& code = request.code;
        QMutexLocker locker(&this->m_lock);
        return this->answerWriteOrRead(
            code, replyCode, payload, [&] { return answerWrite(code, request.payload); },
            [&] { return answerRead(code, request.payload, payload); });
    }

protected:
    using SimRecordPart<Record>::SimRecordPart;

    // Under the lock; false for a command the family does not take.
    virtual bool answerWrite(const QByteArray& code, const QByteArray& payload) = 0;
    virtual bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply) = 0;
};

} // namespace tevsim

#endif

/*
 * Splits a byte extract into replies by walking its length-prefixed records one after another.
 * splitRemoteExtract keeps the offset and asks readRecord to check and read the record found
 * there. The whole extract is refused at the first record that cannot be read. A record whose
 * length character disagrees with its length byte is counted and logged, but its reply is still
 * kept. toMessage turns a reply into a commsMessage for code that works with that form.
 */
#include "remoteextract.h"

#include "Communications/commsmessage.h"

#include <QDebug>

namespace {
constexpr int HEADER_LENGTH = 4; // length byte, two code bytes, length character
// Bytes in one payload word; the length character counts words, not bytes.
constexpr int WORD_LENGTH = 4;

// A refused extract carries only the reason: ok stays false and no reply is kept, not even those
// read before the bad record.
RemoteExtract refused(const QString& why)
{
    RemoteExtract extract;
    extract.error = why;
    return extract;
}

// The record that starts at offset; false (with the reason) when it cannot
// be read.
bool readRecord(const QByteArray& bytes, int offset, RemoteExtractReply* reply, bool* mismatched, QString* why)
{
    // Read as unsigned, so a record can be up to 255 bytes long; the caller keeps offset inside
    // the extract.
    const int recordLength = quint8(bytes.at(offset));
    // A zero length would also never advance the caller's offset.
    if (recordLength == 0) {
        *why = QString("length byte 0 at offset %1").arg(offset);
        return false;
    }
    // Ensures that the code bytes and the length character at offset+1 to offset+3 lie inside the
    // record.
    if (recordLength < HEADER_LENGTH) {
        *why = QString("record of %1 bytes at offset %2 is shorter than its header").arg(recordLength).arg(offset);
        return false;
    }
    // Written as a subtraction so that offset+recordLength is never formed; after this check, the
    // mid calls below stay inside the extract.
    if (recordLength > bytes.size() - offset) {
        *why = QString("record of %1 bytes at offset %2 runs past the end (%3 bytes)")
                   .arg(recordLength)
                   .arg(offset)
                   .arg(bytes.size());
        return false;
    }
    // A character above '9' still counts: ':' gives 10 words, just as '3' gives 3.
    const int words = int(quint8(bytes.at(offset + 3))) - int('0');
    if (words < 0) {
        *why = QString("length character below '0' at offset %1").arg(offset + 3);
        return false;
    }
    // Example: a length byte of 14 with '3' gives 10 payload bytes against 12 expected, so the
    // record is flagged and keeps its 10 bytes; a length byte of 20 with '3' keeps 12 bytes and
    // drops 4.
    const int bodyPayload = recordLength - HEADER_LENGTH;
    *mismatched = bodyPayload != WORD_LENGTH * words;
    reply->code = bytes.mid(offset + 1, 2);
    reply->length = quint8(words);
    reply->payload = bytes.mid(offset + HEADER_LENGTH, qMin(bodyPayload, WORD_LENGTH * words));
    return true;
}
} // namespace

commsMessage RemoteExtractReply::toMessage() const
{
    commsMessage message;
    message.code = code;
    message.length = length;
    message.payload = payload;
    return message;
}

RemoteExtract splitRemoteExtract(const QByteArray& bytes)
{
    RemoteExtract extract;
    int offset = 0;
    while (offset < bytes.size()) {
        RemoteExtractReply reply;
        bool mismatched = false;
        QString why;
        // The first unreadable record refuses the whole extract.
        if (!readRecord(bytes, offset, &reply, &mismatched, &why))
            return refused(why);
        if (mismatched) {
            // Counted and logged only; the reply is still appended below.
            ++extract.mismatchedRecords;
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "record at offset" << offset << "holds"
                     << quint8(bytes.at(offset)) - HEADER_LENGTH << "payload bytes, its length character says"
                     << WORD_LENGTH * reply.length;
        }
        extract.replies.append(reply);
        // After readRecord the length byte is at least 4, so the loop always ends, and a last
        // record that ends exactly at the end leaves offset equal to the size.
        offset += quint8(bytes.at(offset));
    }
    // An empty extract reaches this point with no replies and is accepted.
    extract.ok = true;
    return extract;
}

#ifndef TEV_HELPER_CHECKSUM_H
#define TEV_HELPER_CHECKSUM_H

#include <QByteArray>
#include <QtGlobal>

// The 16-bit checksum that stored blobs end with: the same value as Qt's
// qChecksum (CRC-16 of ISO 3309), worked out eight bytes at a time and in
// pieces, so blobs of hundreds of megabytes are checked in a fraction of the
// time and written without being held whole.
class cChecksum
{
public:
    void add(const char* bytes, qint64 length);
    void add(const QByteArray& bytes) { add(bytes.constData(), bytes.size()); }
    quint16 value() const { return quint16(~state); }

    static quint16 of(const char* bytes, qint64 length);

    // Pieces of one blob may be worked out apart, on several threads: the
    // part of a piece is taken on its own, and the parts are then joined in
    // the blob's order; the value is that of the bytes added in one go.
    static quint16 partOf(const char* bytes, qint64 length);
    void join(quint16 part, qint64 length);

private:
    quint16 state = 0xFFFF;
};

#endif

#ifndef TEV_REMOTEEXTRACT_H
#define TEV_REMOTEEXTRACT_H

// The extract of a remote instrument: the instrument's last replies, kept by
// the hub-configuration web service. Each record is
//   n (1 byte: the record's whole length, this byte included),
//   two reply code bytes,
//   a length character '0' + k,
//   the payload: k words of 4 bytes,
// so that a well-formed record has n = 4 + 4k.

#include <QByteArray>
#include <QList>
#include <QString>

struct commsMessage;

// One reply taken from an extract, as the reply dispatcher reads it: code
// bytes, length field (k) and payload; no addresses.
struct RemoteExtractReply
{
    QByteArray code;
    quint8 length = 0;
    QByteArray payload;

    commsMessage toMessage() const;
};

struct RemoteExtract
{
    bool ok = false;
    QList<RemoteExtractReply> replies;
    QString error; // why the extract was refused
    // Records whose length character disagrees with their length byte; they
    // are kept with the payload bytes the record holds.
    int mismatchedRecords = 0;
};

// Splits an extract into replies. An extract that cannot be read whole is
// refused and none of its replies is given: a length byte of 0, a record too
// short to hold its code bytes and length character, a record that runs past
// the end of the extract, or a length character below '0'. Nothing is read
// beyond a record or the extract.
RemoteExtract splitRemoteExtract(const QByteArray& extract);

#endif

#ifndef TEV_INSTRUMENTS_KLV_BINFILE_KLVBINFILEBUFFER_H
#define TEV_INSTRUMENTS_KLV_BINFILE_KLVBINFILEBUFFER_H

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Positioned reads of an open file through one buffer of its bytes, so that
// the many small reads of a .bin scan cost a memory access rather than a
// system call each. Offsets are 64-bit; the file's size is taken once, when
// the buffer is made, and nothing past it is ever handed out.
class cKlvBinFileBuffer
{
public:
    static constexpr int DEFAULT_SIZE = 1 << 20;
    // The longest single read the scan asks for is a record header.
    static constexpr int MINIMUM_SIZE = 128;

    cKlvBinFileBuffer(QIODevice* file, qint64 fileSize, int bufferSize = DEFAULT_SIZE);

    qint64 fileSize() const { return m_fileSize; }
    // True once a read of the file failed or came back short; from then on
    // nothing more is handed out.
    bool readFailed() const { return m_readFailed; }

    // The length bytes at offset, valid until the next call; nullptr when
    // the file does not hold them. length is at most the buffer's size.
    const char* bytesAt(qint64 offset, int length);

    // Looks for the 4 bytes of marker (whose first two bytes differ, as
    // those of the record's start marker do) from offset on, through at most what
    // one fill of the buffer holds. Returns the offset where the marker
    // begins, or -1 with *searchedTo set to the first offset not yet looked
    // at (the file's size when no marker can follow).
    qint64 findMarker(qint64 offset, const char* marker, qint64* searchedTo);

private:
    bool holds(qint64 offset, int length) const;
    bool fill(qint64 offset);

    QIODevice* m_file;
    qint64 m_fileSize;
    QByteArray m_bytes;
    qint64 m_start = 0;
    int m_length = 0;
    bool m_readFailed = false;
};

#endif

#include "klvbinfilebuffer.h"

#include <QIODevice>

#include <cstring>

cKlvBinFileBuffer::cKlvBinFileBuffer(QIODevice* file, qint64 fileSize, int bufferSize)
    : m_file(file), m_fileSize(qMax<qint64>(fileSize, 0))
{
    m_bytes.resize(qMax(bufferSize, MINIMUM_SIZE));
}

bool cKlvBinFileBuffer::holds(qint64 offset, int length) const
{
    return offset >= m_start && offset + length <= m_start + m_length;
}

bool cKlvBinFileBuffer::fill(qint64 offset)
{
    m_start = offset;
    m_length = 0;
    const int wanted = int(qMin<qint64>(m_bytes.size(), m_fileSize - offset));
    if (m_readFailed || wanted <= 0 || !m_file->seek(offset)) {
        m_readFailed = m_readFailed || wanted > 0;
        return false;
    }
    char* into = m_bytes.data();
    while (m_length < wanted) {
        const qint64 got = m_file->read(into + m_length, wanted - m_length);
        if (got <= 0) {
            // The file ended early or could not be read: what was promised
            // by its size is not there, so nothing more is trusted.
            m_readFailed = true;
            m_length = 0;
            return false;
        }
        m_length += int(got);
    }
    return true;
}

const char* cKlvBinFileBuffer::bytesAt(qint64 offset, int length)
{
    if (offset < 0 || length < 0 || length > m_bytes.size() || offset > m_fileSize - length)
        return nullptr;
    if (!holds(offset, length) && !fill(offset))
        return nullptr;
    return m_bytes.constData() + (offset - m_start);
}

qint64 cKlvBinFileBuffer::findMarker(qint64 offset, const char* marker, qint64* searchedTo)
{
    constexpr int markerLength = 4;
    *searchedTo = m_fileSize;
    if (offset < 0 || offset > m_fileSize - markerLength)
        return -1;
    if (!holds(offset, markerLength) && !fill(offset))
        return -1;
    // Every offset whose 4 bytes lie in the buffer is a candidate. memmem
    // skips ahead by the bytes the marker cannot hold, so even a long run of
    // marker-like bytes (a card's erased FF area) costs little.
    const char* base = m_bytes.constData() + (offset - m_start);
    const size_t length = size_t(m_start + m_length - offset);
    if (const void* found = memmem(base, length, marker, markerLength))
        return offset + (static_cast<const char*>(found) - base);
    // The last 3 bytes may begin a marker that the next fill completes.
    *searchedTo = offset + qint64(length) - (markerLength - 1);
    return -1;
}

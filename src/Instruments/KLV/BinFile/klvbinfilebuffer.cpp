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
    // Every offset whose 4 bytes lie in the buffer is a candidate; a marker
    // can only begin where its first byte is, which memchr finds quickly.
    const char* base = m_bytes.constData() + (offset - m_start);
    const char* end = base + (m_start + m_length - offset - (markerLength - 1));
    for (const char* at = base; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, marker[0], size_t(end - at)));
        if (!at)
            break;
        if (std::memcmp(at, marker, markerLength) == 0)
            return offset + (at - base);
    }
    *searchedTo = offset + (end - base);
    return -1;
}

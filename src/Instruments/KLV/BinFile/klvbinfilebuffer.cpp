#include "klvbinfilebuffer.h"

#include <QIODevice>

#include <cstring>

namespace {
constexpr int MARKER_LENGTH = 4;

// The first byte from at on that is not the given one, or last + 1: eight
// bytes a step, then one.
const char* passRun(const char* at, const char* last, char byte)
{
    const quint64 eightOfThem = 0x0101010101010101ULL * quint8(byte);
    quint64 word;
    while (last + 1 - at >= qint64(sizeof word)) {
        std::memcpy(&word, at, sizeof word);
        if (word != eightOfThem)
            break;
        at += sizeof word;
    }
    while (at <= last && *at == byte)
        ++at;
    return at;
}

// The first place in [begin, end) where the whole marker lies. Bytes other
// than the marker's first are passed at memchr's speed; a run of the first
// byte (a card's erased FF area) is passed in one sweep, since within it
// only the run's last byte can begin a marker whose second byte differs.
const char* findMarkerIn(const char* begin, const char* end, const char* marker)
{
    Q_ASSERT(marker[0] != marker[1]);
    if (end - begin < MARKER_LENGTH)
        return nullptr;
    const char* last = end - MARKER_LENGTH;
    for (const char* at = begin; at <= last;) {
        at = static_cast<const char*>(std::memchr(at, marker[0], size_t(last - at + 1)));
        if (!at)
            return nullptr;
        const char* runEnd = passRun(at + 1, last, marker[0]);
        if (std::memcmp(runEnd - 1, marker, MARKER_LENGTH) == 0)
            return runEnd - 1;
        at = runEnd;
    }
    return nullptr;
}
} // namespace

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
    *searchedTo = m_fileSize;
    if (offset < 0 || offset > m_fileSize - MARKER_LENGTH)
        return -1;
    if (!holds(offset, MARKER_LENGTH) && !fill(offset))
        return -1;
    const char* base = m_bytes.constData() + (offset - m_start);
    const size_t length = size_t(m_start + m_length - offset);
    if (const char* found = findMarkerIn(base, base + length, marker))
        return offset + (found - base);
    // The last 3 bytes may begin a marker that the next fill completes.
    *searchedTo = offset + qint64(length) - (MARKER_LENGTH - 1);
    return -1;
}

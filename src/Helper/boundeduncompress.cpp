/*
 * Reads the 4-byte big-endian length and checks it against the limit, then inflates into a buffer
 * of exactly that length in one zlib pass. It then offers one spare byte to tell a stream that
 * ends at the claimed length from one that would go on.
 */
#include "boundeduncompress.h"

#include <QtEndian>
#include <zlib.h>

bool uncompressWithLimit(const QByteArray& compressed, int limit, QByteArray* output)
{
    output->clear();
    if (compressed.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(compressed.constData());
    // A negative limit counts as zero. With a limit of 1000, a claimed length of 1001 is refused
    // before any allocation.
    if (length > quint32(qMax(limit, 0)))
        return false;
    // qCompress writes nothing after the length for empty data.
    if (length == 0 && compressed.size() == 4)
        return true;
    QByteArray inflated(int(length), Qt::Uninitialized);
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData() + 4));
    stream.avail_in = uInt(compressed.size() - 4);
    stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
    stream.avail_out = uInt(length);
    if (inflateInit(&stream) != Z_OK)
        return false;
    int result = inflate(&stream, Z_FINISH);
    // Z_BUF_ERROR with no room left means the buffer filled before the end of the stream was seen.
    if (result == Z_BUF_ERROR && stream.avail_out == 0) {
        // Full: the stream ends here or it is longer than it claimed.
        Bytef spare = 0;
        stream.next_out = &spare;
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    // A stream that ends short of the claimed length, or a truncated one, fails this test, and the
    // output stays empty.
    const bool whole = result == Z_STREAM_END && stream.total_out == length;
    inflateEnd(&stream);
    if (whole)
        *output = inflated;
    return whole;
}

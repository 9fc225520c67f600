#include "checksum.h"

#include <QtEndian>
#include <array>
#include <cstring>

namespace {

using Tables = std::array<std::array<quint16, 256>, 8>;

// Table k moves a byte through k more bytes of zeros, so eight bytes are
// folded in with one look-up each.
Tables makeTables()
{
    Tables tables{};
    for (int byte = 0; byte < 256; ++byte) {
        quint16 crc = quint16(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
        tables[0][size_t(byte)] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (size_t byte = 0; byte < 256; ++byte) {
            const quint16 previous = tables[k - 1][byte];
            tables[k][byte] = quint16((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    }
    return tables;
}

const Tables& tables()
{
    static const Tables built = makeTables();
    return built;
}

// The 16 x 16 bit matrix of a linear map, as the images of the 16 bits.
using Matrix = std::array<quint16, 16>;

quint16 mapped(const Matrix& matrix, quint16 value)
{
    quint16 result = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (value & (1u << bit))
            result ^= matrix[size_t(bit)];
    }
    return result;
}

Matrix square(const Matrix& matrix)
{
    Matrix result{};
    for (size_t bit = 0; bit < result.size(); ++bit)
        result[bit] = mapped(matrix, matrix[bit]);
    return result;
}

// The state after length zero bytes more. The checksum's step is linear in
// its state and its byte, so a piece's part (its bytes from a state of zero)
// joins a state as part XOR this.
quint16 afterZeros(quint16 state, qint64 length)
{
    Matrix power{};
    for (int bit = 0; bit < 16; ++bit) {
        const quint16 single = quint16(1u << bit);
        power[size_t(bit)] = quint16((single >> 8) ^ tables()[0][single & 0xFF]);
    }
    for (; length > 0; length >>= 1) {
        if (length & 1)
            state = mapped(power, state);
        power = square(power);
    }
    return state;
}

} // namespace

void cChecksum::add(const char* bytes, qint64 length)
{
    const Tables& t = tables();
    const auto* at = reinterpret_cast<const uchar*>(bytes);
    quint16 crc = state;
    while (length >= 8) {
        const quint64 word = qFromLittleEndian<quint64>(at) ^ crc;
        crc = quint16(t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF]
                      ^ t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF]
                      ^ t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56]);
        at += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = quint16((crc >> 8) ^ t[0][(crc ^ *at++) & 0xFF]);
    state = crc;
}

quint16 cChecksum::of(const char* bytes, qint64 length)
{
    cChecksum checksum;
    checksum.add(bytes, length);
    return checksum.value();
}

quint16 cChecksum::partOf(const char* bytes, qint64 length)
{
    cChecksum checksum;
    checksum.state = 0;
    checksum.add(bytes, length);
    return checksum.state;
}

void cChecksum::join(quint16 part, qint64 length)
{
    state = quint16(afterZeros(state, length) ^ part);
}

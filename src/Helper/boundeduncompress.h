#ifndef TEV_HELPER_BOUNDEDUNCOMPRESS_H
#define TEV_HELPER_BOUNDEDUNCOMPRESS_H

#include <QByteArray>

// qUncompress for bytes from outside: the data of qCompress (the length of
// the original, 4 bytes high byte first, then a zlib stream). qUncompress
// allocates whatever length the first bytes claim and keeps doubling its
// buffer for streams that inflate beyond it; this refuses a claimed length
// above the limit and a stream that does not inflate to exactly that length.
// False, with the output empty, on any fault.
bool uncompressWithLimit(const QByteArray& compressed, int limit, QByteArray* output);

#endif

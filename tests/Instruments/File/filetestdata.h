#ifndef TEV_TESTS_INSTRUMENTS_FILE_FILETESTDATA_H
#define TEV_TESTS_INSTRUMENTS_FILE_FILETESTDATA_H

// The card contents the SD-card file tests share.

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace filetest {

// Bytes without runs of equal blocks, the same on every run: a download of
// them never meets a block equal to the one before, which the handler would
// ask for again.
inline QByteArray patternData(int size, quint32 seed = 7)
{
    QRandomGenerator generator(seed);
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

} // namespace filetest

#endif

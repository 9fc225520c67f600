#ifndef TEV_TESTS_INSTRUMENTS_FILE_FILETESTDATA_H
#define TEV_TESTS_INSTRUMENTS_FILE_FILETESTDATA_H

// The card contents and the local-file reading the SD-card file tests share.

#include <QByteArray>
#include <QFile>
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

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace filetest

#endif

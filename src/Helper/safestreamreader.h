#ifndef TEV_HELPER_SAFESTREAMREADER_H
#define TEV_HELPER_SAFESTREAMREADER_H

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads bytes that QDataStream wrote (stream version 15, big-endian, double
// precision) from a file or a server, where they cannot be trusted.
// QDataStream itself reserves room for whatever count the bytes claim and
// creates any type a variant names; this reader checks every length and
// count against the bytes that are left before it allocates anything, takes
// only plain value types in variants (booleans, numbers, texts, dates, times,
// colours, and lists and maps of those), and limits how deeply they nest and
// how many there are. After the first fault every read gives an empty value
// and ok() stays false, so a caller reads its fields and checks once.
class cSafeStreamReader
{
public:
    explicit cSafeStreamReader(const QByteArray& bytes, int from = 0, int to = -1);

    bool ok() const { return !failed; }
    int remaining() const { return end - position; }
    int offset() const { return position; }
    // Marks the bytes as damaged; for checks the caller makes on values.
    void fail();

    quint8 readUInt8();
    qint8 readInt8();
    bool readBool();
    quint16 readUInt16();
    quint32 readUInt32();
    qint32 readInt32();
    qint64 readInt64();
    double readDouble();
    QString readString();
    // The next text's UTF-16 code units, big-endian, where they lie in the
    // bytes: for readers of many texts that convert them themselves. A null
    // text gives no units; false when the bytes are damaged.
    bool readStringUnits(const char** units, int* count);
    QByteArray readByteArray();
    QStringList readStringList();
    QList<qint32> readInt32List();
    QDate readDate();
    QTime readTime();
    QDateTime readDateTime();
    QColor readColour();
    QVariant readVariant();
    // The rest of the bytes, as they are.
    QByteArray readRest();

    void setMaximumVariants(int count) { variantBudget = count; }
    void setMaximumDepth(int depth) { maximumDepth = depth; }

private:
    // The next n bytes, or null (and the reader failed) when fewer are left.
    const char* take(int n);
    // A count read from the bytes that leaves each element at least
    // elementSize bytes; -1 (and failed) otherwise.
    int readCount(int elementSize);
    QVariant readVariantAt(int depth);
    QVariant readVariantValue(int type, int depth);
    QVariantList readVariantList(int depth);
    QVariantMap readVariantMap(int depth);

    const QByteArray data;
    int position = 0;
    int end = 0;
    bool failed = false;
    int variantBudget = 1000000;
    int maximumDepth = 32;
};

#endif

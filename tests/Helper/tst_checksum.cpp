// The blob checksum equals Qt's qChecksum for every length and alignment,
// whole, added in pieces or joined from parts worked out apart.
#include "Helper/checksum.h"

#include <QRandomGenerator>
#include <QtTest>

// Each test compares against qChecksum with Qt::ChecksumIso3309, so that call is the reference for
// every length, offset and way of splitting the bytes.
class tst_Checksum : public QObject
{
    Q_OBJECT

private slots:
    void equalsQtChecksum_data();
    void equalsQtChecksum();
    void piecesGiveTheSameValue();
    void partsJoinToTheSameValue_data();
    void partsJoinToTheSameValue();
};

void tst_Checksum::equalsQtChecksum_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("offset");
    // The lengths sit on and beside multiples of 8 and 16, along with 0, 1, 1000 and one past
    // 65536. Offset 3 starts the summed bytes three past the array's start, so each length is also
    // tried away from that start.
    for (const int length : {0, 1, 2, 7, 8, 9, 15, 16, 17, 1000, 65537})
        for (const int offset : {0, 3})
            QTest::addRow("%d bytes from %d", length, offset) << length << offset;
}

void tst_Checksum::equalsQtChecksum()
{
    QFETCH(int, length);
    QFETCH(int, offset);
    QByteArray bytes(length + offset, Qt::Uninitialized);
    // The seed comes from the row's numbers: 7 bytes from offset 3 gives 7*31+3 = 220. Each row
    // gets its own fixed bytes, so a failure repeats on every run.
    QRandomGenerator random(quint32(length * 31 + offset));
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    // Only the last length bytes are summed; the offset bytes in front of them are filler.
    const char* at = bytes.constData() + offset;
    QCOMPARE(cChecksum::of(at, length), qChecksum(at, uint(length), Qt::ChecksumIso3309));
}

void tst_Checksum::piecesGiveTheSameValue()
{
    const QByteArray bytes = QByteArray("The checksum of a blob written in pieces.").repeated(100);
    cChecksum pieces;
    // The 41-byte sentence repeated 100 times gives 4100 bytes: 315 pieces of 13, then a last
    // piece of 5, since mid stops at the end.
    for (int from = 0; from < bytes.size(); from += 13)
        pieces.add(bytes.mid(from, 13));
    QCOMPARE(pieces.value(), qChecksum(bytes.constData(), uint(bytes.size()), Qt::ChecksumIso3309));
}

void tst_Checksum::partsJoinToTheSameValue_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("one part") << QList<int>{};
    QTest::newRow("an empty part first") << QList<int>{0};
    QTest::newRow("uneven parts") << QList<int>{1, 9, 10, 4000, 65536};
    QTest::newRow("an empty part inside") << QList<int>{300, 300};
}

void tst_Checksum::partsJoinToTheSameValue()
{
    QFETCH(QList<int>, cuts);
    QByteArray bytes(70000, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    // Appending the size makes the last part run to the end. For {300, 300} the parts are 300, 0
    // and 69700 bytes.
    cuts.append(bytes.size());
    cChecksum joined;
    int from = 0;
    for (const int cut : qAsConst(cuts)) {
        // Each part is summed on its own and joined in order together with its length. An empty
        // part must leave the value as it was.
        joined.join(cChecksum::partOf(bytes.constData() + from, cut - from), cut - from);
        from = cut;
    }
    QCOMPARE(joined.value(), qChecksum(bytes.constData(), uint(bytes.size()), Qt::ChecksumIso3309));
}

QTEST_APPLESS_MAIN(tst_Checksum)
#include "tst_checksum.moc"

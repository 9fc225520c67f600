// Reading QDataStream bytes that cannot be trusted, and inflating compressed
// data within a limit.
#include "Helper/boundeduncompress.h"
#include "Helper/safestreamreader.h"

#include <QDataStream>
#include <QRect>
#include <QTimeZone>
#include <QtTest>

class tst_SafeStreamReader : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatQDataStreamWrote_data();
    void readsWhatQDataStreamWrote();
    void scalarsAndTexts();
    void damagedBytes_data();
    void damagedBytes();
    void failureSticks();
    void nestingAndCountLimits();
    void uncompress_data();
    void uncompress();
};

namespace {

QDataStream& prepared(QDataStream& stream)
{
    // Sets one stream format so that bytes written by streamed and the hand-written hex rows below
    // share a layout: big-endian, with doubles in double precision.
    stream.setVersion(15);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    return stream;
}

QByteArray streamed(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Streaming a QVariant writes its type id and null flag before the value, and readVariant
    // reads them back in that order.
    prepared(stream) << value;
    return bytes;
}

QByteArray hexBytes(const char* text)
{
    // Spaces in the hex text only group the bytes for reading and are removed before decoding.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

void tst_SafeStreamReader::readsWhatQDataStreamWrote_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("int") << QVariant(-123456);
    QTest::newRow("uint all bits") << QVariant(0xFFFFFFFFu);
    QTest::newRow("long long") << QVariant(qlonglong(-5000000000LL));
    QTest::newRow("unsigned long long") << QVariant(qulonglong(18000000000000000000ULL));
    QTest::newRow("double") << QVariant(3.25e-7);
    QTest::newRow("char") << QVariant(QChar(0x00B0));
    QTest::newRow("string") << QVariant(QString::fromUtf8("Temp °C ✓"));
    QTest::newRow("empty string") << QVariant(QString(""));
    QTest::newRow("null string") << QVariant(QString());
    QTest::newRow("string list") << QVariant(QStringList{"a", "", "°"});
    QTest::newRow("byte array") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("date") << QVariant(QDate(2023, 2, 28));
    QTest::newRow("null date") << QVariant(QDate());
    QTest::newRow("time") << QVariant(QTime(23, 59, 59, 999));
    QTest::newRow("null time") << QVariant(QTime());
    QTest::newRow("local") << QVariant(QDateTime(QDate(2022, 3, 27), QTime(2, 30), Qt::LocalTime));
    QTest::newRow("utc") << QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    QTest::newRow("offset") << QVariant(QDateTime(QDate(2021, 6, 1), QTime(8, 0), Qt::OffsetFromUTC, -3600 * 5));
    QTest::newRow("zone") << QVariant(QDateTime(QDate(2021, 6, 1), QTime(8, 0), QTimeZone("Europe/Berlin")));
    QTest::newRow("null date-time") << QVariant(QDateTime());
    QTest::newRow("rgb") << QVariant(QColor(10, 20, 30, 40));
    QTest::newRow("hsv") << QVariant(QColor::fromHsv(200, 100, 50));
    QTest::newRow("invalid colour") << QVariant(QColor());
    QTest::newRow("transparent") << QVariant(QColor(Qt::transparent));
    QTest::newRow("nested") << QVariant(QVariantMap{
        {"list", QVariantList{1, "two", QVariantMap{{"x", 3.5}}, QVariantList()}},
        {"colour", QColor(Qt::red)},
        {"empty", QVariantMap()}});
}

void tst_SafeStreamReader::readsWhatQDataStreamWrote()
{
    QFETCH(QVariant, value);
    const QByteArray bytes = streamed(value);
    cSafeStreamReader reader(bytes);
    const QVariant read = reader.readVariant();
    QVERIFY(reader.ok());
    // Nothing may be left over: the reader must consume exactly the bytes written for the value.
    QCOMPARE(reader.remaining(), 0);
    QCOMPARE(read.userType(), value.userType());
    QCOMPARE(read, value);
    if (value.userType() == QMetaType::QDateTime) {
        // QDateTime equality compares the instant only, so the kind of time and the offset are
        // checked separately.
        QCOMPARE(read.toDateTime().timeSpec(), value.toDateTime().timeSpec());
        QCOMPARE(read.toDateTime().offsetFromUtc(), value.toDateTime().offsetFromUtc());
    }
}

void tst_SafeStreamReader::scalarsAndTexts()
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The quint32(2) is the count that readInt32List reads before its two entries, 5 and -6.
        prepared(stream) << quint32(0x297A1965) << qint32(-7) << qint64(1) << true << QString("ab")
                         << QStringList{"x", "y"} << quint32(2) << qint32(5) << qint32(-6) << 2.5;
    }
    cSafeStreamReader reader(bytes);
    QCOMPARE(reader.readUInt32(), 0x297A1965u);
    QCOMPARE(reader.readInt32(), -7);
    QCOMPARE(reader.readInt64(), qint64(1));
    QVERIFY(reader.readBool());
    QCOMPARE(reader.readString(), QString("ab"));
    QCOMPARE(reader.readStringList(), (QStringList{"x", "y"}));
    QCOMPARE(reader.readInt32List(), (QList<qint32>{5, -6}));
    QCOMPARE(reader.readDouble(), 2.5);
    QVERIFY(reader.ok());
    QCOMPARE(reader.remaining(), 0);
    // A single byte read past the end must set the failure.
    reader.readUInt8();
    QVERIFY(!reader.ok());
}

void tst_SafeStreamReader::damagedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // type, null flag, then the value
    QTest::newRow("string longer than the bytes") << hexBytes("0000000A 00 7FFFFFFE 0041");
    QTest::newRow("string of odd length") << hexBytes("0000000A 00 00000003 004100");
    QTest::newRow("list claiming two billion entries") << hexBytes("00000009 00 7FFFFFFF 00000001 00");
    QTest::newRow("map claiming more than it holds") << hexBytes("00000008 00 00000100 00000000 00000001 00 01");
    QTest::newRow("string list claiming too many") << hexBytes("0000000B 00 40000000 00000000");
    QTest::newRow("user type") << hexBytes("00000400 00 00000004 51526563");
    // A well-formed QVariant of a type the reader refuses still counts as damage.
    QTest::newRow("rectangle") << QByteArray(streamed(QVariant(QRect(1, 2, 3, 4))));
    QTest::newRow("time past midnight") << hexBytes("0000000F 00 05265C00");
    QTest::newRow("date beyond year 9999") << hexBytes("0000000E 00 7000000000000000");
    QTest::newRow("date-time of time zone kind 9") << hexBytes("00000010 00 0000000000256859 00000000 09");
    QTest::newRow("offset of two days") << hexBytes("00000010 00 0000000000256859 00000000 02 0002A300");
    QTest::newRow("zone that is a path")
        << QByteArray(hexBytes("00000010 00 0000000000256859 00000000 03 00000010")
                      + QByteArray("\0.\0.\0/\0.\0.\0/\0e\0t", 16));
    QTest::newRow("colour of kind 7") << hexBytes("00000043 00 07 FFFF 0000 0000 0000 0000");
    // The list's count promises more entries than these 20 bytes hold.
    QTest::newRow("cut short") << streamed(QVariant(QVariantList{1, 2, 3})).left(20);
    QTest::newRow("nothing") << QByteArray();
}

void tst_SafeStreamReader::damagedBytes()
{
    QFETCH(QByteArray, bytes);
    cSafeStreamReader reader(bytes);
    const QVariant read = reader.readVariant();
    QVERIFY(!reader.ok());
    // A partly read list may come back, but never with entries; an invalid QVariant also passes.
    QVERIFY(!read.isValid() || read.toList().isEmpty());
}

void tst_SafeStreamReader::failureSticks()
{
    QByteArray bytes = hexBytes("0000000A 00 7FFFFFFE");
    bytes += streamed(QVariant(5));
    cSafeStreamReader reader(bytes);
    reader.readVariant();
    QVERIFY(!reader.ok());
    // The valid int streamed after the damage is never reached: once the reader has failed, every
    // read returns an empty value and remaining reports 0.
    QCOMPARE(reader.readVariant(), QVariant());
    QCOMPARE(reader.readString(), QString());
    QCOMPARE(reader.remaining(), 0);
}

void tst_SafeStreamReader::nestingAndCountLimits()
{
    QVariant deep = QVariantList();
    for (int i = 0; i < 40; ++i)
        deep = QVariantList{deep};
    const QByteArray bytes = streamed(deep);
    cSafeStreamReader tooDeep(bytes);
    tooDeep.readVariant();
    QVERIFY(!tooDeep.ok());
    cSafeStreamReader allowed(bytes);
    // The same bytes read in full once the depth limit is raised to 64.
    allowed.setMaximumDepth(64);
    QCOMPARE(allowed.readVariant(), deep);
    QVERIFY(allowed.ok());

    QVariantList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(i);
    const QByteArray many = streamed(hundred);
    cSafeStreamReader budget(many);
    // The outer list and its 100 ints make 101 variants, over the budget of 50.
    budget.setMaximumVariants(50);
    budget.readVariant();
    QVERIFY(!budget.ok());
}

void tst_SafeStreamReader::uncompress_data()
{
    const QByteArray original = QByteArray("view settings ").repeated(500);
    QByteArray claimsLess = qCompress(original);
    // qCompress puts the expected size, big-endian, in the first four bytes. This sets that claim
    // to 10, far below the 7000 bytes that 500 copies of the 14-character text inflate to.
    claimsLess[0] = 0;
    claimsLess[1] = 0;
    claimsLess[2] = 0;
    claimsLess[3] = 10;
    QByteArray claimsMore = qCompress(original);
    // The size bytes of 7000 are 00 00 1B 58; setting the third to 7F claims 0x7F58, or 32600
    // bytes. That is well under this row's limit, so only the data ending short of the claim makes
    // it fail.
    claimsMore[2] = char(0x7F);
    QByteArray flipped = qCompress(original);
    // Flipping bits of a byte in the middle damages the compressed stream itself.
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x55);

    QTest::addColumn<QByteArray>("compressed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    // Compressed at level 2; the 7000 inflated bytes fit within the limit of 100000.
    QTest::newRow("whole") << qCompress(original, 2) << 100000 << true << original;
    QTest::newRow("empty data") << qCompress(QByteArray()) << 100 << true << QByteArray();
    // The 7000 inflated bytes exceed the limit of 1000.
    QTest::newRow("above the limit") << qCompress(original) << 1000 << false << QByteArray();
    QTest::newRow("inflates beyond its claim") << claimsLess << 100000 << false << QByteArray();
    QTest::newRow("inflates short of its claim") << claimsMore << 100000000 << false << QByteArray();
    QTest::newRow("cut short") << qCompress(original).left(30) << 100000 << false << QByteArray();
    QTest::newRow("a flipped byte") << flipped << 100000 << false << QByteArray();
    // Three bytes are shorter than the four-byte size header.
    QTest::newRow("three bytes") << QByteArray("abc") << 100000 << false << QByteArray();
    // The claimed size alone already exceeds the limit.
    QTest::newRow("claim of 4 GB") << hexBytes("FFFFFFFF 789C") << 100000 << false << QByteArray();
}

void tst_SafeStreamReader::uncompress()
{
    QFETCH(QByteArray, compressed);
    QFETCH(int, limit);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    // The output starts non-empty, so the test shows that success replaces it and failure leaves
    // it empty.
    QByteArray output("left over");
    QCOMPARE(uncompressWithLimit(compressed, limit, &output), ok);
    QCOMPARE(output, expected);
}

QTEST_GUILESS_MAIN(tst_SafeStreamReader)
#include "tst_safestreamreader.moc"

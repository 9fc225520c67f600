// What the weather station's page checks before it stores or sends what the
// user gave it: a configuration file to load, the alarm receiver, the alarm
// refresh time and the channel alarm thresholds.
#include "Instruments/YRL/Comms/yrlentrychecks.h"

#include "Helper/configwriter.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns true only if the file opens for writing with truncation and every byte of text is
// written.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The file read as the page reads it, then checked for the model 0011.
bool checkRead(const QString& path, QString* why)
{
    // readConfig's result is not looked at here, so an unreadable file still reaches
    // checkYrlConfigurationFileToLoad, which reports it as missingFile shows.
    cConfigWriter file(nullptr, path);
    file.readConfig();
    return checkYrlConfigurationFileToLoad(file, "0011", why);
}

} // namespace

class tst_yrlentrychecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void configurationFile_data();
    void configurationFile();
    void missingFile();
    void alarmReceiver_data();
    void alarmReceiver();
    void refreshTime_data();
    void refreshTime();
    void alarmThreshold_data();
    void alarmThreshold();
};

void tst_yrlentrychecks::configurationFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason");
    // Every row appends the same one-channel section, so the rows differ only in their
    // configurationFile header.
    const QByteArray channel = "-section:channel\r\n\tname: !C0\r\n\ttype: !0\r\n";
    // The file is accepted only when a configurationFile section names productId 0011. An empty
    // reason is contained in any text, so this row puts no limit on why.
    QTest::newRow("this model") << "-section:configurationFile\r\n\tproductId: !0011\r\n" + channel << true << "";
    QTest::newRow("no header") << channel << false << "not a configuration saved";
    QTest::newRow("header without productId")
        << "-section:configurationFile\r\n\tdate: !01/01/2026\r\n" + channel << false << "not a configuration saved";
    QTest::newRow("empty productId") << "-section:configurationFile\r\n\tproductId: !\r\n" + channel << false
                                     << "not a configuration saved";
    // A well-formed header for another model is rejected with the same reason as having no header
    // at all.
    QTest::newRow("another model") << "-section:configurationFile\r\n\tproductId: !0004\r\n" + channel << false
                                   << "not a configuration saved";
}

void tst_yrlentrychecks::configurationFile()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath("picked.cfg");
    QVERIFY(writeText(path, text));
    QString why;
    QCOMPARE(checkRead(path, &why), accepted);
    // QVERIFY2 prints the actual reason when it lacks the expected words.
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void tst_yrlentrychecks::missingFile()
{
    QTemporaryDir folder;
    QString why;
    // A path that does not exist is rejected, and so is a path that names a folder.
    QVERIFY(!checkRead(folder.filePath("none.cfg"), &why));
    QVERIFY(why.contains("could not be read"));
    QVERIFY(!checkRead(folder.path(), &why));
}

void tst_yrlentrychecks::alarmReceiver_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("receiver");
    // Hex digits are accepted in either case and stored as four bytes, so "A1b2C3d4" becomes A1 B2
    // C3 D4.
    QTest::newRow("eight digits") << "A1b2C3d4" << true << QByteArray::fromHex("A1B2C3D4");
    // Surrounding blanks are trimmed before the eight-digit count is checked.
    QTest::newRow("blanks around") << " 00FF0010 " << true << QByteArray::fromHex("00FF0010");
    // Empty text is accepted and stored as four zero bytes rather than rejected.
    QTest::newRow("empty is no receiver") << "" << true << QByteArray(4, '\0');
    QTest::newRow("seven digits") << "A1B2C3D" << false << QByteArray();
    QTest::newRow("nine digits") << "A1B2C3D40" << false << QByteArray();
    QTest::newRow("not hexadecimal") << "A1B2C3DG" << false << QByteArray();
    // A sign is refused even though the other seven characters are hex digits.
    QTest::newRow("sign") << "-1B2C3D4" << false << QByteArray();
}

void tst_yrlentrychecks::alarmReceiver()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, receiver);
    // read starts as "kept" so the test can see that a rejected text leaves the output untouched.
    QByteArray read("kept");
    QCOMPARE(readAlarmReceiverText(text, &read), accepted);
    QCOMPARE(read, accepted ? receiver : QByteArray("kept"));
}

void tst_yrlentrychecks::refreshTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("seconds");
    // Seconds must be whole, non-negative numbers, with blanks trimmed. The range is checked at
    // both ends: 60 and 3600 are in, 59 and 3601 are out.
    QTest::newRow("600") << "600" << true << 600u;
    QTest::newRow("blanks") << " 60 " << true << 60u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("letters") << "ten" << false << 0u;
    QTest::newRow("fraction") << "60.5" << false << 0u;
    QTest::newRow("negative") << "-60" << false << 0u;
    // The station takes 60 to 3600 seconds.
    QTest::newRow("3600") << "3600" << true << 3600u;
    QTest::newRow("59") << "59" << false << 0u;
    QTest::newRow("5") << "5" << false << 0u;
    QTest::newRow("3601") << "3601" << false << 0u;
}

void tst_yrlentrychecks::alarmThreshold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<float>("value");
    QTest::newRow("decimal") << "30.5" << true << 30.5f;
    QTest::newRow("negative with blanks") << " -1.25 " << true << -1.25f;
    QTest::newRow("empty") << "" << false << 0.0f;
    QTest::newRow("letters") << "abc" << false << 0.0f;
    QTest::newRow("half typed") << "1.5x" << false << 0.0f;
    // Texts that parse as infinity or NaN are refused, as is a number with trailing characters
    // such as "1.5x".
    QTest::newRow("infinite") << "inf" << false << 0.0f;
    QTest::newRow("not a number") << "nan" << false << 0.0f;
}

void tst_yrlentrychecks::alarmThreshold()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(float, value);
    // 7.0f is a sentinel: after a rejected text, read must still hold it.
    float read = 7.0f;
    QCOMPARE(readAlarmThresholdText(text, &read), accepted);
    QCOMPARE(read, accepted ? value : 7.0f);
}

void tst_yrlentrychecks::refreshTime()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(quint32, seconds);
    // 12345 is a sentinel outside the accepted 60 to 3600 range, so a value overwritten on
    // rejection would show.
    quint32 read = 12345;
    QCOMPARE(readRefreshTimeText(text, &read), accepted);
    QCOMPARE(read, accepted ? seconds : 12345u);
}

QTEST_GUILESS_MAIN(tst_yrlentrychecks)
#include "tst_yrlentrychecks.moc"

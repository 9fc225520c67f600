// Names from outside reduced to file names that stay in their folder.

#include "Helper/safepath.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

class tst_SafePath : public QObject
{
    Q_OBJECT

private slots:
    void safeFileName_data();
    void safeFileName();
    void pathInsideFolder_data();
    void pathInsideFolder();
    void safePathInFolder();
};

void tst_SafePath::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");

    QTest::newRow("plain") << "DATA_01.csv" << "DATA_01.csv";
    QTest::newRow("blanks and dashes kept") << "my file - 2.bin" << "my file - 2.bin";
    // Removing the slashes leaves ....etcpasswd, whose leading dots are then dropped; a dot inside
    // a name, as in boot.ini, stays.
    QTest::newRow("separators dropped") << "../../etc/passwd" << "etcpasswd";
    QTest::newRow("backslashes dropped") << "..\\..\\boot.ini" << "boot.ini";
    QTest::newRow("leading dots dropped") << "...profile" << "profile";
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("only blanks") << "   " << "";
    // The explicit size of 11 keeps the embedded zero byte in the string; both it and the
    // non-ASCII character are dropped.
    QTest::newRow("non-ASCII dropped") << QString::fromUtf8("mes\xc3\xa9\x00r.txt", 11) << "mesr.txt";
    QTest::newRow("control characters") << "a\r\nb\tc" << "abc";
    QTest::newRow("surrounding blanks") << "  name.txt  " << "name.txt";
}

void tst_SafePath::safeFileName()
{
    QFETCH(QString, name);
    QTEST(GetSafeFileNameFromText(name), "safe");
}

void tst_SafePath::pathInsideFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");

    QTest::newRow("child") << "/data/TEV/Temp/setup.exe" << true;
    QTest::newRow("deeper") << "/data/TEV/Temp/a/b" << true;
    QTest::newRow("the folder itself") << "/data/TEV/Temp" << false;
    // The .. is resolved, so this path points beside the folder, not into it.
    QTest::newRow("parent") << "/data/TEV/Temp/../x" << false;
    // Temp is a string prefix of Temporary, yet the path is outside: the check goes by whole
    // folder names.
    QTest::newRow("sibling with the same prefix") << "/data/TEV/Temporary/x" << false;
    QTest::newRow("elsewhere") << "/etc/passwd" << false;
}

void tst_SafePath::pathInsideFolder()
{
    QFETCH(QString, path);
    QTEST(IsPathInsideFolder("/data/TEV/Temp/", path), "inside");
}

void tst_SafePath::safePathInFolder()
{
    const QString folder = testsupport::testHome() + "/data/TEV/Temp/";
    // The name is reduced first, so ../x.exe becomes x.exe inside the folder and cannot climb out.
    QCOMPARE(GetSafePathFromFolderAndName(folder, "../x.exe"), QDir(folder).filePath("x.exe"));
    // A name that reduces to nothing gives an empty path rather than the folder itself.
    QCOMPARE(GetSafePathFromFolderAndName(folder, ".."), QString());
    QCOMPARE(GetSafePathFromFolderAndName(folder, "/"), QString());
}

QTEST_GUILESS_MAIN(tst_SafePath)
#include "tst_safepath.moc"

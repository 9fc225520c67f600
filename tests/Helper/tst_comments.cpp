// The comments of the sources and tests say what the code means on its own
// terms. A comment that leans on a text outside the code (a document, an
// earlier state of the code) tells a reader nothing they can check here. The
// phrases below are ones that only do that; words with everyday uses stay out.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Matched in comment text only, whatever the case.
const QStringList OUTSIDE_REFERENCES = {
    QStringLiteral("\\bdocumented\\b"),
    QStringLiteral("\\bfirst defined\\b"),
    QStringLiteral("\\bmended\\b"),
    QStringLiteral("\\bthe requirements?\\b"),
    QStringLiteral("\\bissue \\d+"),
};

// The comment text of one line: what follows "//", or the line itself inside
// or at the start of a block comment.
QString commentOf(const QString& line, bool* inBlock)
{
    if (*inBlock) {
        const int end = line.indexOf(QLatin1String("*/"));
        if (end >= 0)
            *inBlock = false;
        return end >= 0 ? line.left(end) : line;
    }
    const int lineComment = line.indexOf(QLatin1String("//"));
    const int blockComment = line.indexOf(QLatin1String("/*"));
    if (lineComment >= 0 && (blockComment < 0 || lineComment < blockComment))
        return line.mid(lineComment + 2);
    if (blockComment >= 0) {
        const int end = line.indexOf(QLatin1String("*/"), blockComment + 2);
        *inBlock = end < 0;
        return end < 0 ? line.mid(blockComment + 2) : line.mid(blockComment + 2, end - blockComment - 2);
    }
    return QString();
}

} // namespace

class tst_Comments : public QObject
{
    Q_OBJECT
private slots:
    void commentsDoNotPointOutsideTheCode_data();
    void commentsDoNotPointOutsideTheCode();
};

void tst_Comments::commentsDoNotPointOutsideTheCode_data()
{
    QTest::addColumn<QString>("folder");
    for (const char* folder : {"src", "tests", "tools", "bench", "fuzz"})
        QTest::newRow(folder) << QDir(QStringLiteral(TEV_SOURCE_ROOT)).filePath(QString::fromLatin1(folder));
}

void tst_Comments::commentsDoNotPointOutsideTheCode()
{
    QFETCH(QString, folder);
    if (!QFileInfo(folder).isDir())
        QSKIP("no such folder");
    const QString self = QFileInfo(QStringLiteral(__FILE__)).canonicalFilePath();
    QList<QRegularExpression> patterns;
    for (const QString& phrase : OUTSIDE_REFERENCES)
        patterns << QRegularExpression(phrase, QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    int files = 0;
    QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).canonicalFilePath() == self)
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
        ++files;
        bool inBlock = false;
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const QString comment = commentOf(line, &inBlock);
            for (const QRegularExpression& phrase : patterns) {
                if (phrase.match(comment).hasMatch())
                    found << QString("%1:%2: %3").arg(path).arg(number).arg(line.trimmed());
            }
        }
    }
    QVERIFY(files > 0);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

QTEST_GUILESS_MAIN(tst_Comments)
#include "tst_comments.moc"

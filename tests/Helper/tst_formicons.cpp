// A form or a source that names an image missing from the resources builds
// and runs, but shows a button without its icon, and an icon-only button as
// an empty square. Every image path the forms and sources name must be among
// the resources the library carries, and a form must name it as a resource
// (":/..."): a bare "/..." is looked for on the user's disk.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class tst_FormIcons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyNamedImageIsAResource();
};

void tst_FormIcons::initTestCase()
{
    // Nothing else of the library is called here, so without this the linker
    // would leave the library, and its resources, out of the program.
    Q_INIT_RESOURCE(resources);
}

void tst_FormIcons::everyNamedImageIsAResource()
{
    // Paths in forms' icon sets, and ":/..." strings in sources.
    const QRegularExpression named(QStringLiteral("<normaloff>([^<]+)</normaloff>|\"(:/[^\"]+\\.(?:png|gif|ico|svg))\""));
    QStringList missing;
    int names = 0;
    QDirIterator it(QStringLiteral(TEV_SOURCE_ROOT "/src"), {"*.ui", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
        auto matches = named.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const auto match = matches.next();
            const QString image = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            ++names;
            if (!image.startsWith(QLatin1String(":/")) || !QFile::exists(image))
                missing << QStringLiteral("%1 (%2)").arg(image, QFileInfo(path).fileName());
        }
    }
    QVERIFY2(names > 0, "no image named in the sources: the pattern no longer matches the forms");
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_FormIcons)
#include "tst_formicons.moc"

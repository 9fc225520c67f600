// Texts from outside shown as written: in a label, and in a tool tip, whose
// format Qt always guesses.

#include "Helper/plaintext.h"
#include "testsupport.h"

#include <QLabel>
#include <QtTest>

class tst_PlainText : public QObject
{
    Q_OBJECT

private slots:
    void shownAsWritten_data();
    void shownAsWritten();
    void anEmptyTextGivesNoToolTip();
};

void tst_PlainText::shownAsWritten_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("an image") << "<img src=\"/dev/zero\">";
    QTest::newRow("bold") << "<b>x</b>";
    QTest::newRow("markup after a text") << "Orchard <i>4</i>";
    QTest::newRow("an entity") << "Rows &amp; columns";
    QTest::newRow("comparisons") << "a < b > c";
    QTest::newRow("quotes") << "it's \"quoted\"";
    QTest::newRow("blanks kept") << "  two  blanks ";
    QTest::newRow("two lines") << "Location: /data/<u>x</u>.csv\nRead only.";
    QTest::newRow("no markup") << "SFM1A001 - Orchard";
}

void tst_PlainText::shownAsWritten()
{
    QFETCH(QString, text);
    QLabel label;
    label.setTextFormat(Qt::RichText);
    setPlainLabelText(&label, text);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.text(), text);

    const QString tip = plainTextToolTip(text);
    const testsupport::ShownToolTip shown = testsupport::shownToolTip(tip);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.resources, QStringList());
    QVERIFY(!tip.contains("<img"));
}

void tst_PlainText::anEmptyTextGivesNoToolTip()
{
    QCOMPARE(plainTextToolTip(QString()), QString());
}

QTEST_MAIN(tst_PlainText)
#include "tst_plaintext.moc"

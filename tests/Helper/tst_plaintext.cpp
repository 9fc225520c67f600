// Texts from outside shown as written: in a label, and in a tool tip, whose
// format Qt always guesses.

#include "Helper/plaintext.h"
#include "testsupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class tst_PlainText : public QObject
{
    Q_OBJECT

private slots:
    void shownAsWritten_data();
    void shownAsWritten();
    void anEmptyTextGivesNoToolTip();
    void elidedLabelFollowsItsWidth();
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

// Beside a button in a row, the label shows the text cut at its end with an
// ellipsis where the row is too narrow, whole once the row is widened, cut
// again when it is narrowed: the text it shows never sets its width. Its
// tool tip shows the text whole; markup stays text.
void tst_PlainText::elidedLabelFollowsItsWidth()
{
    const QString text = "<b>Orchard</b> north block, row 14 [tree 7 beside the irrigation line]";
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* label = new QLabel(&row);
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label, 1);
    auto* button = new QPushButton("Edit Name And Comment", &row);
    layout->addWidget(button);
    setElidedPlainLabelText(label, text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(testsupport::shownToolTip(label->toolTip()).text, text);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    const QFontMetrics metrics(label->font());
    const int whole = metrics.horizontalAdvance(text);
    for (int labelWidth : {whole / 2, whole + 40, whole / 3}) {
        const int width = labelWidth + button->sizeHint().width() + 60;
        row.resize(width, row.height());
        QTRY_COMPARE(row.width(), width);
        layout->activate();
        const int room = label->contentsRect().width();
        QCOMPARE(label->text(), metrics.elidedText(text, Qt::ElideRight, room));
        QCOMPARE(label->text() == text, room >= whole);
        QVERIFY(metrics.horizontalAdvance(label->text()) <= room);
    }
}

QTEST_MAIN(tst_PlainText)
#include "tst_plaintext.moc"

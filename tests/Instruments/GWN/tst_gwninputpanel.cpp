// The logger's analogue input panel: the pairs' modes, the resulting
// channel numbers, the board's range restrictions and the composed word.
#include "testsupport.h"

#include "Instruments/GWN/Widgets/w_gwnchannelconfiguration.h"

#include <QLabel>
#include <QRadioButton>
#include <QtTest>

using testsupport::child;

namespace {
// Pair labels by index 0 to 4, spliced into the widgets' object names; the fifth pair's inputs 9
// and 10 give "910".
const char* const PAIRS[] = {"12", "34", "56", "78", "910"};

QRadioButton* button(QWidget& panel, int pair, bool differential)
{
    // The name is built as rdb_<pair label>_<DE or SE>, so pair 2 differential looks for
    // "rdb_56_DE".
    return child<QRadioButton>(&panel, QString("rdb_%1_%2").arg(PAIRS[pair], differential ? "DE" : "SE").toLatin1().constData());
}

QLabel* result(QWidget& panel, int input)
{
    // Inputs are numbered 1 to 10, not from 0: input 3 maps to "lbl_3".
    return child<QLabel>(&panel, QString("lbl_%1").arg(input).toLatin1().constData());
}

QLabel* help(QWidget& panel, int pair)
{
    // One help label per pair, e.g. pair 0 is "lblChan12Info".
    return child<QLabel>(&panel, QString("lblChan%1Info").arg(PAIRS[pair]).toLatin1().constData());
}

// The result numbers of the ten inputs; "-" for a hidden one.
QStringList results(QWidget& panel)
{
    QStringList list;
    // Always ten entries in input order, so each expected list in the tables has ten items too.
    for (int input = 1; input <= 10; ++input)
        list << (result(panel, input)->isHidden() ? QString("-") : result(panel, input)->text());
    return list;
}
} // namespace

class tst_gwninputpanel : public QObject
{
    Q_OBJECT

private slots:
    void resultNumbers_data();
    void resultNumbers();
    void rangeRestrictsAPair_data();
    void rangeRestrictsAPair();
    void restrictedDifferentialPairKeepsItsWord();
    void clicksComposeTheWord();
};

void tst_gwninputpanel::resultNumbers_data()
{
    // The word holds two bits per pair, pair n at bits 2n and 2n+1, so 0x3FF sets all five pairs
    // to 3.
    QTest::addColumn<int>("word");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("all single-ended") << 0 << QString("1 2 3 4 5 6 7 8 9 10").split(' ');
    QTest::newRow("all differential") << 0x3FF << QString("1 - 2 - 3 - 4 - 5 -").split(' ');
    // Input 1 shows 1, input 2 is hidden, and the eight single-ended inputs after it take the
    // numbers 2 to 9.
    QTest::newRow("pair 1-2 differential") << 0x3 << QString("1 - 2 3 4 5 6 7 8 9").split(' ');
    // Only 3 means differential.
    QTest::newRow("other pair values") << 0x1 << QString("1 2 3 4 5 6 7 8 9 10").split(' ');
}

void tst_gwninputpanel::resultNumbers()
{
    QFETCH(int, word);
    w_gwnChannelConfiguration panel(nullptr);
    // A range word of 0 restricts no pair, so every help label stays hidden and every button
    // enabled.
    panel.setInputConfiguration(quint16(word), 0);
    QTEST(results(panel), "numbers");
    for (int pair = 0; pair < 5; ++pair) {
        QVERIFY(help(panel, pair)->isHidden());
        QVERIFY(button(panel, pair, false)->isEnabled());
        QVERIFY(button(panel, pair, true)->isEnabled());
        QCOMPARE(button(panel, pair, true)->isChecked(), ((word >> (2 * pair)) & 3) == 3);
    }
    // The word reads back unchanged, including the row with pair value 1, which is shown as
    // single-ended yet is still returned as 1.
    QCOMPARE(int(panel.inputConfiguration()), word);
}

void tst_gwninputpanel::rangeRestrictsAPair_data()
{
    // The range word also has two bits per pair; 1 and 2 restrict the pair, while 3 and, in the
    // other tests, 0 leave it free.
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("text");
    QTest::newRow("odd input 0-10 V") << 0x1 << "AIN1: Single ended only, 0-10V. AIN2: Single ended only, 0-2.5V. ";
    QTest::newRow("even input 0-10 V") << 0x2 << "AIN1: Single ended only, 0-2.5V. AIN2: Single ended only, 0-10V. ";
    QTest::newRow("free") << 0x3 << "";
}

void tst_gwninputpanel::rangeRestrictsAPair()
{
    QFETCH(int, range);
    QFETCH(QString, text);
    w_gwnChannelConfiguration panel(nullptr);
    panel.setInputConfiguration(0, quint16(range));
    const bool restricted = !text.isEmpty();
    QCOMPARE(help(panel, 0)->isHidden(), !restricted);
    if (restricted)
        QCOMPARE(help(panel, 0)->text(), text);
    QCOMPARE(button(panel, 0, false)->isEnabled(), !restricted);
    QCOMPARE(button(panel, 0, true)->isEnabled(), !restricted);
    // With an input word of 0, the restricted pair still shows single-ended checked.
    QVERIFY(button(panel, 0, false)->isChecked());
    QVERIFY(help(panel, 1)->isHidden());
    // The last pair's sentences name inputs 9 and 10.
    panel.setInputConfiguration(0, quint16(range << 8));
    if (restricted)
        QVERIFY(help(panel, 4)->text().startsWith("AIN9: Single ended only"));
    // Written as an implication so that the free row passes without reading the text.
    QVERIFY(!restricted || help(panel, 4)->text().contains("AIN10: "));
}

void tst_gwninputpanel::restrictedDifferentialPairKeepsItsWord()
{
    w_gwnChannelConfiguration panel(nullptr);
    // Pair 0 is both differential (3) and restricted (range 1): the button stays checked while
    // disabled, and the numbers still follow the differential state.
    panel.setInputConfiguration(0x3, 0x1);
    QVERIFY(button(panel, 0, true)->isChecked());
    QVERIFY(!button(panel, 0, true)->isEnabled());
    QCOMPARE(results(panel).mid(0, 3), QString("1 - 2").split(' '));
}

void tst_gwninputpanel::clicksComposeTheWord()
{
    w_gwnChannelConfiguration panel(nullptr);
    // 0xFC00 has bits only above bit 9, beyond the five pairs, and setting it returns it
    // unchanged.
    panel.setInputConfiguration(0xFC00, 0);
    QCOMPARE(int(panel.inputConfiguration()), 0xFC00);
    button(panel, 2, true)->click();
    // A click recomposes the word from the five pairs alone: pair 2 gives 3 << 4 = 0x30, and the
    // earlier high bits are gone.
    QCOMPARE(int(panel.inputConfiguration()), 0x30);
    // Pair 2 covers inputs 5 and 6, so input 5 shows 5, input 6 is hidden, and inputs 7 to 10
    // shift down to 6 to 9.
    QCOMPARE(results(panel), QString("1 2 3 4 5 - 6 7 8 9").split(' '));
    button(panel, 4, true)->click();
    // Pair 4 adds 3 << 8 = 0x300, giving 0x330; the single-ended click then clears only pair 2's
    // bits.
    QCOMPARE(int(panel.inputConfiguration()), 0x330);
    button(panel, 2, false)->click();
    QCOMPARE(int(panel.inputConfiguration()), 0x300);
}

QTEST_MAIN(tst_gwninputpanel)
#include "tst_gwninputpanel.moc"

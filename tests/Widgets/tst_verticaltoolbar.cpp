/*
 * Unit tests for w_VerticalToolbar, driven through its four tool buttons, which are found by
 * object name with the index of each name equal to the button's bit in the mask. The tests check
 * three things. Buttons show and hide by mask, whether the mask is given to the constructor or to
 * setVisibleButtons. Clicks emit ButtonPushed with the button's bit. The maximise button's tooltip
 * and the form's fixed layout also match what is expected.
 */
#include "Widgets/w_verticaltoolbar.h"

#include "testsupport.h"

#include <QLayout>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

class tst_VerticalToolbar : public QObject
{
    Q_OBJECT

private slots:
    void buttonsFollowTheMask_data();
    void buttonsFollowTheMask();
    void eachButtonReportsItsBit();
    void maximiseButtonState();
    void formLayout();
};

namespace {
const char* const buttonNames[] = {"btn_SaveToFile", "btn_CopyToClipboard", "btn_MaximiseMinimise", "btn_Download"};

// Looks up the button for a bit from 0 to 3; bit 2 (value 4) is the maximise button.
QToolButton* button(QWidget& bar, int bit)
{
    return testsupport::child<QToolButton>(&bar, buttonNames[bit]);
}
} // namespace

// Masks are sums of button bits: 3 is bits 0 and 1 (save and copy), 4 is bit 2 alone, 15 is all
// four and 0 none.
void tst_VerticalToolbar::buttonsFollowTheMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("none") << 0;
    QTest::newRow("save and copy") << 3;
    QTest::newRow("maximise") << 4;
    QTest::newRow("all") << 15;
}

void tst_VerticalToolbar::buttonsFollowTheMask()
{
    QFETCH(int, mask);
    w_VerticalToolbar bar(nullptr, 15);
    // The bar is shown first because isVisible() on a child is only true while its parent is
    // shown.
    bar.show();
    bar.setVisibleButtons(mask);
    for (int bit = 0; bit < 4; ++bit)
        QCOMPARE(button(bar, bit)->isVisible(), bool(mask & (1 << bit)));
    // Even with mask 0 and every button hidden, the bar itself stays visible.
    QVERIFY(bar.isVisible());

    // The same mask given to the constructor must give the same buttons as setVisibleButtons.
    w_VerticalToolbar built(nullptr, mask);
    built.show();
    for (int bit = 0; bit < 4; ++bit)
        QCOMPARE(button(built, bit)->isVisible(), bool(mask & (1 << bit)));
}

void tst_VerticalToolbar::eachButtonReportsItsBit()
{
    w_VerticalToolbar bar(nullptr, 15);
    QSignalSpy pushed(&bar, &w_VerticalToolbar::ButtonPushed);
    for (int bit = 0; bit < 4; ++bit)
        button(bar, bit)->click();
    QCOMPARE(pushed.count(), 4);
    for (int bit = 0; bit < 4; ++bit)
        QCOMPARE(pushed.at(bit).at(0).toInt(), 1 << bit);
}

void tst_VerticalToolbar::maximiseButtonState()
{
    w_VerticalToolbar bar(nullptr, 15);
    QToolButton* maximise = button(bar, 2);
    QCOMPARE(maximise->toolTip(), QStringLiteral("Maximise"));

    // The first argument is read as a button mask: 2 is the copy button's bit, so it leaves the
    // maximise tooltip alone.
    bar.setButtonState(2, 1);
    QCOMPARE(maximise->toolTip(), QStringLiteral("Maximise"));
    // Once the mask holds bit 4, any nonzero state (1 or 7) switches the tooltip, and state 0
    // switches it back even with other bits in the mask.
    bar.setButtonState(4, 1);
    QCOMPARE(maximise->toolTip(), QStringLiteral("Minimse"));
    bar.setButtonState(4, 7);
    QCOMPARE(maximise->toolTip(), QStringLiteral("Minimse"));
    bar.setButtonState(4 | 1, 0);
    QCOMPARE(maximise->toolTip(), QStringLiteral("Maximise"));
}

void tst_VerticalToolbar::formLayout()
{
    w_VerticalToolbar bar(nullptr, 15);
    QCOMPARE(bar.windowTitle(), QStringLiteral("Frame"));
    QCOMPARE(bar.minimumSize(), QSize(30, 30));
    QCOMPARE(bar.frameShape(), QFrame::NoFrame);
    QCOMPARE(bar.frameShadow(), QFrame::Raised);
    QCOMPARE(button(bar, 0)->toolTip(), QStringLiteral("Save to file"));
    QCOMPARE(button(bar, 1)->toolTip(), QStringLiteral("Copy to clipboard"));
    QCOMPARE(button(bar, 3)->toolTip(), QStringLiteral("Download Peltier cooling curve"));
    QCOMPARE(button(bar, 3)->iconSize(), QSize(20, 20));
    for (int bit = 0; bit < 4; ++bit)
        QVERIFY(button(bar, bit)->text().isEmpty());
    // The buttons sit below the spacer, in bit order.
    QLayout* layout = bar.layout();
    // Item 0 of the layout is a spacer, so button bit b is item b + 1.
    QVERIFY(layout->itemAt(0)->spacerItem());
    for (int bit = 0; bit < 4; ++bit)
        QCOMPARE(layout->itemAt(bit + 1)->widget(), static_cast<QWidget*>(button(bar, bit)));
}

QTEST_MAIN(tst_VerticalToolbar)
#include "tst_verticaltoolbar.moc"

// The real dialogs behind the prompt interface, offscreen: a labelled
// question answered with the keys a user presses, and one its asker takes
// back.
#include "Helper/prompt.h"
#include "testsupport.h"

#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

const Prompt::ButtonTexts BUTTONS{{QMessageBox::Yes, QStringLiteral("Throw Away")},
                                  {QMessageBox::No, QStringLiteral("Keep")}};

} // namespace

class tst_Prompt : public QObject
{
    Q_OBJECT

private slots:
    void keysAnswerTheEscapeButton_data();
    void keysAnswerTheEscapeButton();
    void withdrawnQuestion_data();
    void withdrawnQuestion();
};

void tst_Prompt::keysAnswerTheEscapeButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

// Neither Return nor Escape picks the answer that destroys something: both
// give the escape button's.
void tst_Prompt::keysAnswerTheEscapeButton()
{
    QFETCH(int, key);
    QWidget asker;
    const auto watch =
        testsupport::whenMessageBoxOpens([key](QMessageBox* box) { QVERIFY(testsupport::pressKey(box, Qt::Key(key))); });
    QCOMPARE(prompt::labelledQuestion(&asker, "Title", "Throw it away?", BUTTONS, QMessageBox::No), QMessageBox::No);
}

void tst_Prompt::withdrawnQuestion_data()
{
    QTest::addColumn<bool>("beforeAsked");
    QTest::newRow("while open") << false;
    QTest::newRow("before it is asked") << true;
}

// A question taken back closes, or does not show at all, and answers no
// button; nothing of it is left.
void tst_Prompt::withdrawnQuestion()
{
    QFETCH(bool, beforeAsked);
    QWidget asker;
    PromptWithdrawal withdrawal;
    if (beforeAsked)
        withdrawal.withdraw();
    bool shown = false;
    const auto watch = testsupport::whenMessageBoxOpens([&](QMessageBox* box) {
        shown = true;
        withdrawal.withdraw();
        // A box that stays is answered in the end: the checks below fail.
        QTimer::singleShot(2000, box, &QMessageBox::close);
    });
    QCOMPARE(prompt::labelledQuestion(&asker, "Title", "Throw it away?", BUTTONS, QMessageBox::No, &withdrawal),
             QMessageBox::NoButton);
    QCOMPARE(shown, !beforeAsked);
    QVERIFY(asker.findChildren<QMessageBox*>().isEmpty());
}

QTEST_MAIN(tst_Prompt)
#include "tst_prompt.moc"

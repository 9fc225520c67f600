// The real dialogs behind the prompt interface, offscreen: questions
// answered with the keys a user presses, and one its asker takes back.
#include "Helper/prompt.h"
#include "testsupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const Prompt::ButtonTexts BUTTONS{{QMessageBox::Yes, QStringLiteral("Throw Away")},
                                  {QMessageBox::No, QStringLiteral("Keep")}};
const Prompt::ButtonTexts FORMATS{{QMessageBox::Yes, QStringLiteral("Local")},
                                  {QMessageBox::No, QStringLiteral("Alternate")},
                                  {QMessageBox::Cancel, QStringLiteral("Cancel")}};

// Presses the key on the message box, or clicks its button when no key is
// given.
void answer(QDialog* dialog, int key, QMessageBox::StandardButton button)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    QVERIFY(box);
    if (key)
        QVERIFY(testsupport::pressKey(box, Qt::Key(key)));
    else
        QTest::mouseClick(box->button(button), Qt::LeftButton);
}

} // namespace

class tst_Prompt : public QObject
{
    Q_OBJECT

private slots:
    void keysAnswerTheEscapeButton_data();
    void keysAnswerTheEscapeButton();
    void returnGoesOnWithAChoice_data();
    void returnGoesOnWithAChoice();
    void returnKeepsAFileTheSuffixNames_data();
    void returnKeepsAFileTheSuffixNames();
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

void tst_Prompt::returnGoesOnWithAChoice_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(QMessageBox::Yes);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(QMessageBox::Yes);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
}

// A choice that only goes on one way or another: Return takes the way named
// as its default, Escape stops.
void tst_Prompt::returnGoesOnWithAChoice()
{
    QFETCH(int, key);
    QFETCH(int, expected);
    const auto answers = testsupport::answerDialogsInTurn(
        {[key](QDialog* box) { answer(box, key, QMessageBox::NoButton); }});
    QCOMPARE(int(prompt::labelledChoice(nullptr, "Format", "Which one?", FORMATS, QMessageBox::Yes,
                                        QMessageBox::Cancel)),
             expected);
}

void tst_Prompt::returnKeepsAFileTheSuffixNames_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("Return") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Yes clicked") << 0 << true;
}

// A name typed without its ending names a file that exists once the ending
// is added: the file is replaced only when the user clicks Yes, as the file
// dialog's own question does for the name as typed.
void tst_Prompt::returnKeepsAFileTheSuffixNames()
{
    QFETCH(int, key);
    QFETCH(bool, replaced);
    QTemporaryDir folder;
    const QString existing = folder.filePath("station.cfg");
    QVERIFY(testsupport::writeFile(existing, "kept"));
    QWidget asker;
    QString asked;
    const auto answers = testsupport::answerDialogsInTurn(
        {[&folder](QDialog* files) { QVERIFY(testsupport::enterFileName(files, folder.filePath("station"))); },
         [&asked, key](QDialog* dialog) {
             if (auto* box = qobject_cast<QMessageBox*>(dialog))
                 asked = box->text();
             answer(dialog, key, QMessageBox::Yes);
         }});
    const QString chosen = prompt::saveFileNameWithSuffix(&asker, "Save Configuration", folder.path(),
                                                          "Configuration files (*.cfg)", ".cfg");
    QCOMPARE(asked, existing + " already exists. Do you want to replace it?");
    QCOMPARE(chosen, replaced ? existing : QString());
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

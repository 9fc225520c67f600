/*
 * Checks the channel name and unit dialog, which takes a current name, a default name, an output
 * name, a current unit, a default unit and an output unit, in that order. Each test builds the
 * dialog and finds its child widgets by object name through testsupport::child. It then drives
 * those widgets as a user would. The two output strings are written only when OK is pressed;
 * typing, restoring defaults and Cancel leave them as they were. The default labels and the
 * restore button show or hide depending on which defaults are empty.
 */
#include "Widgets/w_channelnameeditor.h"

#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_ChannelNameEditor : public QObject
{
    Q_OBJECT

private slots:
    void showsCurrentAndDefaultTexts();
    void withoutDefaultNameThereIsNoRestore();
    void restoreDefaultWithoutDefaultUnitEmptiesTheUnit();
    void fieldsStopAtTheirLength();
    void okWritesTextsAsTyped();
    void cancelWritesNothing();
};

using testsupport::child;

void tst_ChannelNameEditor::showsCurrentAndDefaultTexts()
{
    QString name = QStringLiteral("unchanged");
    QString unit = QStringLiteral("unchanged");
    // Both outputs start with a known text, so the last check can prove that restoring defaults
    // does not write to them.
    w_ChannelNameEditor dialog(nullptr, QStringLiteral("Inner"), QStringLiteral("Channel 1"), &name,
                               QStringLiteral("mm"), QStringLiteral("V"), &unit);
    // show() is needed because isVisible() stays false for the children of a window that was never
    // shown.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Channel Name and Unit Editor"));
    QCOMPARE(child<QLabel>(&dialog, "lbl_DefaultChannelName")->text(), QStringLiteral("Channel 1"));
    QCOMPARE(child<QLabel>(&dialog, "lbl_CurrentChannelName")->text(), QStringLiteral("Inner"));
    QCOMPARE(child<QLineEdit>(&dialog, "txt_NewChannelName")->text(), QStringLiteral("Inner"));
    QCOMPARE(child<QLabel>(&dialog, "lbl_DefaultChannelUnit")->text(), QStringLiteral("V"));
    QCOMPARE(child<QLabel>(&dialog, "lbl_CurrentChannelUnit")->text(), QStringLiteral("mm"));
    QCOMPARE(child<QLineEdit>(&dialog, "txt_NewChannelUnit")->text(), QStringLiteral("mm"));
    QCOMPARE(child<QLineEdit>(&dialog, "txt_NewChannelUnit")->styleSheet(),
             QStringLiteral("background-color: rgb(255, 255, 192);"));
    QVERIFY(child<QPushButton>(&dialog, "btn_RestoreDefault")->isVisible());
    // The test expects restore not to be an auto-default button, so it takes no part in QDialog's
    // Enter-key default button handling.
    QVERIFY(!child<QPushButton>(&dialog, "btn_RestoreDefault")->autoDefault());

    child<QLineEdit>(&dialog, "txt_NewChannelName")->setText(QStringLiteral("x"));
    // Restore replaces both fields together: the name goes from x to Channel 1 and the unit from
    // mm to V.
    child<QPushButton>(&dialog, "btn_RestoreDefault")->click();
    QCOMPARE(child<QLineEdit>(&dialog, "txt_NewChannelName")->text(), QStringLiteral("Channel 1"));
    QCOMPARE(child<QLineEdit>(&dialog, "txt_NewChannelUnit")->text(), QStringLiteral("V"));
    QCOMPARE(name, QStringLiteral("unchanged"));
}

void tst_ChannelNameEditor::withoutDefaultNameThereIsNoRestore()
{
    QString name;
    QString unit;
    // An empty default name hides the restore button and both default-name labels, while the
    // non-empty default unit keeps its labels visible.
    w_ChannelNameEditor dialog(nullptr, QStringLiteral("Inner"), QString(), &name, QStringLiteral("mm"),
                               QStringLiteral("V"), &unit);
    dialog.show();
    QVERIFY(!child<QPushButton>(&dialog, "btn_RestoreDefault")->isVisible());
    QVERIFY(!child<QLabel>(&dialog, "lbl_DefaultChannelName")->isVisible());
    QVERIFY(!child<QLabel>(&dialog, "lbl_DefaultChannelNameHeading")->isVisible());
    QVERIFY(child<QLabel>(&dialog, "lbl_DefaultChannelUnit")->isVisible());
    QVERIFY(child<QLabel>(&dialog, "lbl_DefaultChannelUnitHeading")->isVisible());
}

void tst_ChannelNameEditor::restoreDefaultWithoutDefaultUnitEmptiesTheUnit()
{
    QString name;
    QString unit;
    w_ChannelNameEditor dialog(nullptr, QStringLiteral("Inner"), QStringLiteral("Channel 1"), &name,
                               QStringLiteral("mm"), QString(), &unit);
    dialog.show();
    QVERIFY(!child<QLabel>(&dialog, "lbl_DefaultChannelUnit")->isVisible());
    child<QPushButton>(&dialog, "btn_RestoreDefault")->click();
    QCOMPARE(child<QLineEdit>(&dialog, "txt_NewChannelUnit")->text(), QString());
}

void tst_ChannelNameEditor::fieldsStopAtTheirLength()
{
    QString name;
    QString unit;
    w_ChannelNameEditor dialog(nullptr, QString(), QString(), &name, QString(), QString(), &unit);
    auto* nameField = child<QLineEdit>(&dialog, "txt_NewChannelName");
    auto* unitField = child<QLineEdit>(&dialog, "txt_NewChannelUnit");
    // Typing past the limits shows them: 30 key clicks leave 28 characters in the name and 20
    // leave 16 in the unit. The dialog is never shown, yet the key clicks still reach the line
    // edits.
    QTest::keyClicks(nameField, QString(30, QLatin1Char('n')));
    QTest::keyClicks(unitField, QString(20, QLatin1Char('u')));
    QCOMPARE(nameField->text(), QString(28, QLatin1Char('n')));
    QCOMPARE(unitField->text(), QString(16, QLatin1Char('u')));
}

void tst_ChannelNameEditor::okWritesTextsAsTyped()
{
    QString name = QStringLiteral("old");
    QString unit = QStringLiteral("old");
    w_ChannelNameEditor dialog(nullptr, QStringLiteral("Inner"), QString(), &name, QStringLiteral("mm"), QString(),
                               &unit);
    child<QLineEdit>(&dialog, "txt_NewChannelName")->clear();
    child<QLineEdit>(&dialog, "txt_NewChannelUnit")->setText(QStringLiteral(" kPa "));
    child<QPushButton>(&dialog, "btn_OK")->click();
    // Result 1 is QDialog::Accepted. The cleared name is written as an empty string and the unit
    // keeps its surrounding blanks, so nothing is trimmed.
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(name, QString());
    QCOMPARE(unit, QStringLiteral(" kPa "));
}

void tst_ChannelNameEditor::cancelWritesNothing()
{
    QString name = QStringLiteral("old");
    QString unit = QStringLiteral("old");
    w_ChannelNameEditor dialog(nullptr, QStringLiteral("Inner"), QString(), &name, QStringLiteral("mm"), QString(),
                               &unit);
    child<QLineEdit>(&dialog, "txt_NewChannelName")->setText(QStringLiteral("new"));
    child<QPushButton>(&dialog, "btn_Cancel")->click();
    // Result 0 is QDialog::Rejected, and both outputs keep their old text even though the name
    // field was edited.
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(name, QStringLiteral("old"));
    QCOMPARE(unit, QStringLiteral("old"));
}

QTEST_MAIN(tst_ChannelNameEditor)
#include "tst_channelnameeditor.moc"

// The marked-data dialogs: choosing the channels of a new rule, and editing
// and deleting the rules of a data set.
#include "DataView/Plot/w_flagchannelselect.h"
#include "DataView/Plot/w_markeddata.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using testsupport::child;

// Each private slot runs as its own QTest case, and a slot ending in _data feeds rows to the slot
// of the same name without the suffix.
class tst_MarkedData : public QObject
{
    Q_OBJECT

private slots:
    void newRuleStartsWithEveryChannel();
    void newRuleChannelsAfterTicking_data();
    void newRuleChannelsAfterTicking();
    void tableShowsTheRules();
    void switchingKeepsTheTicks();
    void ticksIgnoreLetterCase();
    void untickingEveryChannelDropsTheRule();
    void tickingEveryChannelMakesAnAllChannelsRule();
    void deletingEmptiesTheList();
    void cancelLeavesTheRules();
    void okWithoutSelectionKeepsTheRules();
};

namespace {

// The order matters: ticks() returns one flag per list row in this order, so {false, true, false}
// means only Flow is ticked.
const QStringList channels{"Temp", "Flow", "Battery"};

// Fixed local times on one day, so at(1) to at(4) can be compared with the start and stop of a
// rule to tell which rule is which.
QDateTime at(int hour)
{
    return QDateTime(QDate(2022, 6, 1), QTime(hour, 0), Qt::LocalTime);
}

// Two rules: one for every channel, one for Flow.
MarkedDataRules twoRules()
{
    // The first rule is built without a channel list and reads as an all-channels rule in
    // okWithoutSelectionKeepsTheRules; the second names only Flow. Both are raw pointers, freed by
    // Rules.
    return {new MarkedDataRule(at(1), at(2)), new MarkedDataRule(at(3), at(4), {"Flow"})};
}

// Both dialogs name their channel list "listWidget", so this one helper serves w_FlagChannelSelect
// and w_MarkedData.
QListWidget* channelList(QDialog* dialog)
{
    return child<QListWidget>(dialog, "listWidget");
}

// Reads the check state row by row; when no rule is selected the list has no rows and the result
// is empty.
QList<bool> ticks(QDialog* dialog)
{
    QList<bool> states;
    for (int i = 0; i < channelList(dialog)->count(); ++i)
        states.append(channelList(dialog)->item(i)->checkState() == Qt::Checked);
    return states;
}

// Selecting a table row makes the dialog load that rule's channels into the list, which is how
// these tests switch between rules.
void selectRule(w_MarkedData* dialog, int row)
{
    child<QTableView>(dialog, "tableView_MarkedDataList")->selectRow(row);
}

// Clicks the real button, so the dialog runs the same accept or reject path a user would trigger.
void press(QDialog* dialog, QDialogButtonBox::StandardButton button)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
}

// Owns the rules for one test and deletes them at scope end, so after Ok the list must hold only
// live pointers or qDeleteAll would free one twice.
struct Rules
{
    MarkedDataRules list = twoRules();
    ~Rules() { qDeleteAll(list); }
};

} // namespace

void tst_MarkedData::newRuleStartsWithEveryChannel()
{
    // A dialog for a new rule gets the channel names and the label text, with no parent.
    w_FlagChannelSelect dialog(channels, QStringLiteral("Hide invalid data between a and b"), nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("w_flagchannelselect"));
    QCOMPARE(child<QLabel>(&dialog, "label")->text(), QStringLiteral("Hide invalid data between a and b"));
    // Every channel starts ticked, so pressing Ok at once yields all three names.
    QCOMPARE(ticks(&dialog), QList<bool>({true, true, true}));
    QCOMPARE(channelList(&dialog)->currentRow(), 0);
    // Items can be ticked but not edited, so only the check state can change.
    QCOMPARE(channelList(&dialog)->item(1)->flags(),
             Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.getSelectedChannels(), channels);
}

void tst_MarkedData::newRuleChannelsAfterTicking_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("chosen");
    // Each row gives the button clicked after Temp is unticked and the channels expected after Ok;
    // the button replaces the manual untick in both directions.
    QTest::newRow("deselect all") << "btn_DeselectAll" << QStringList();
    QTest::newRow("select all") << "btn_SelectAll" << channels;
}

void tst_MarkedData::newRuleChannelsAfterTicking()
{
    QFETCH(QString, button);
    QFETCH(QStringList, chosen);
    w_FlagChannelSelect dialog(channels, QString(), nullptr);
    // Unticking Temp first shows that the buttons set every row, not only rows in the other state.
    channelList(&dialog)->item(0)->setCheckState(Qt::Unchecked);
    testsupport::click(&dialog, qPrintable(button));
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.getSelectedChannels(), chosen);
    // A second dialog covers the plain case: unticking row 1 (Flow) leaves Temp and Battery, in
    // channel order.
    w_FlagChannelSelect some(channels, QString(), nullptr);
    channelList(&some)->item(1)->setCheckState(Qt::Unchecked);
    press(&some, QDialogButtonBox::Ok);
    QCOMPARE(some.getSelectedChannels(), QStringList({"Temp", "Battery"}));
}

void tst_MarkedData::tableShowsTheRules()
{
    Rules rules;
    // The dialog gets the caller's list by pointer; cancelLeavesTheRules shows that changes reach
    // it only on Ok.
    w_MarkedData dialog(&rules.list, channels, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit marked data rules"));
    QVERIFY(child<QPushButton>(&dialog, "btn_AddMarkedData")->isHidden());
    QAbstractItemModel* model = child<QTableView>(&dialog, "tableView_MarkedDataList")->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Start Time"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("End Time"));
    // The vertical header counts from one, so row 1 reads "2", even though the view hides this
    // header.
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    // Row 1 is the Flow rule, running from at(3) to at(4).
    QCOMPARE(model->index(1, 0).data().toDateTime(), at(3));
    QCOMPARE(model->index(1, 1).data().toDateTime(), at(4));
    QVERIFY(!model->index(1, 1).data(Qt::ToolTipRole).isValid());
    QVERIFY(child<QTableView>(&dialog, "tableView_MarkedDataList")->verticalHeader()->isHidden());
    // No rule is selected on opening, so the channel list has no rows until selectRule.
    QCOMPARE(channelList(&dialog)->count(), 0);
}

void tst_MarkedData::switchingKeepsTheTicks()
{
    Rules rules;
    w_MarkedData dialog(&rules.list, channels, nullptr);
    // Row 1 is the Flow-only rule, so only the middle box is ticked.
    selectRule(&dialog, 1);
    QCOMPARE(ticks(&dialog), QList<bool>({false, true, false}));
    QVERIFY(child<QPushButton>(&dialog, "btn_DeleteMarkedData")->isEnabled());
    // Temp is ticked on rule 1, then the test switches to rule 0 and back; the tick must survive,
    // so switching rules must store the current ticks in that rule's working copy.
    channelList(&dialog)->item(0)->setCheckState(Qt::Checked);
    selectRule(&dialog, 0);
    // Rule 0 covers every channel, so all three boxes show ticked.
    QCOMPARE(ticks(&dialog), QList<bool>({true, true, true}));
    selectRule(&dialog, 1);
    QCOMPARE(ticks(&dialog), QList<bool>({true, true, false}));
    press(&dialog, QDialogButtonBox::Ok);
    // After Ok the caller's rule lists the ticked names in channel order and is still not an
    // all-channels rule, because Battery stays unticked.
    QCOMPARE(rules.list.at(1)->channels, QStringList({"Temp", "Flow"}));
    QVERIFY(!rules.list.at(1)->allChannels);
}

void tst_MarkedData::ticksIgnoreLetterCase()
{
    // The stored names differ in letter case from the dialog's channel names; matching ignores
    // case, so Flow and Battery show ticked.
    MarkedDataRules list{new MarkedDataRule(at(1), at(2), {"flow", "BATTERY"})};
    w_MarkedData dialog(&list, channels, nullptr);
    selectRule(&dialog, 0);
    QCOMPARE(ticks(&dialog), QList<bool>({false, true, true}));
    // This test holds its list directly rather than through Rules, so it frees the rule itself.
    qDeleteAll(list);
}

// A rule that hides no channel is no rule: it would otherwise count as one
// for every channel.
void tst_MarkedData::untickingEveryChannelDropsTheRule()
{
    Rules rules;
    w_MarkedData dialog(&rules.list, channels, nullptr);
    selectRule(&dialog, 1);
    // Unticks all of rule 1; switching to rule 0 on the next line is what stores those empty ticks
    // in the working copy.
    testsupport::click(&dialog, "btn_DeselectAll");
    selectRule(&dialog, 0);
    // The emptied rule stays in the working list while the dialog is open and is dropped only when
    // Ok is pressed.
    QCOMPARE(dialog.workingRules().size(), 2);
    selectRule(&dialog, 1);
    QCOMPARE(ticks(&dialog), QList<bool>({false, false, false}));
    press(&dialog, QDialogButtonBox::Ok);
    // Only rule 0 (start at(1)) survives, still an all-channels rule.
    QCOMPARE(rules.list.size(), 1);
    QVERIFY(rules.list.first()->allChannels);
    QCOMPARE(rules.list.first()->start, at(1));
}

void tst_MarkedData::tickingEveryChannelMakesAnAllChannelsRule()
{
    Rules rules;
    w_MarkedData dialog(&rules.list, channels, nullptr);
    selectRule(&dialog, 1);
    // Ticking all three turns the Flow rule into an all-channels rule, while its times stay at(3)
    // to at(4).
    testsupport::click(&dialog, "btn_SelectAll");
    press(&dialog, QDialogButtonBox::Ok);
    QVERIFY(rules.list.at(1)->allChannels);
    QCOMPARE(rules.list.at(1)->start, at(3));
    QCOMPARE(rules.list.at(1)->stop, at(4));
}

void tst_MarkedData::deletingEmptiesTheList()
{
    Rules rules;
    w_MarkedData dialog(&rules.list, channels, nullptr);
    selectRule(&dialog, 0);
    // Deletes rule 0; afterwards the selection is cleared rather than moved to the remaining row.
    testsupport::click(&dialog, "btn_DeleteMarkedData");
    QCOMPARE(channelList(&dialog)->count(), 0);
    // With no current row the channel list is empty and the delete and select buttons are
    // disabled, so they cannot act when there is no rule.
    QCOMPARE(dialog.currentRow(), -1);
    QVERIFY(!child<QPushButton>(&dialog, "btn_DeleteMarkedData")->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "btn_SelectAll")->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "btn_DeselectAll")->isEnabled());
    QCOMPARE(child<QTableView>(&dialog, "tableView_MarkedDataList")->model()->rowCount(), 1);
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(rules.list.size(), 1);
    // The rule that remains is the Flow one.
    QCOMPARE(rules.list.first()->channels, QStringList({"Flow"}));
}

void tst_MarkedData::cancelLeavesTheRules()
{
    Rules rules;
    // Kept so that, after Cancel, the test can check the caller's list still holds this very
    // object.
    const MarkedDataRule* first = rules.list.first();
    w_MarkedData dialog(&rules.list, channels, nullptr);
    selectRule(&dialog, 0);
    testsupport::click(&dialog, "btn_DeleteMarkedData");
    press(&dialog, QDialogButtonBox::Cancel);
    QCOMPARE(rules.list.size(), 2);
    // The same pointer means Cancel left the caller's list and its rules untouched, despite the
    // delete.
    QCOMPARE(rules.list.first(), first);
}

void tst_MarkedData::okWithoutSelectionKeepsTheRules()
{
    Rules rules;
    w_MarkedData dialog(&rules.list, channels, nullptr);
    // Ok without any rule ever being selected must leave every rule's channels as they were.
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(rules.list.size(), 2);
    QVERIFY(rules.list.at(0)->allChannels);
    QCOMPARE(rules.list.at(1)->channels, QStringList({"Flow"}));
}

QTEST_MAIN(tst_MarkedData)
#include "tst_markeddata.moc"

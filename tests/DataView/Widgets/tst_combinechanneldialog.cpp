// The combine-channel dialog with its two channel lists, on small
// instrument files.
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/Widgets/combinechannelmodels.h"
#include "DataView/Widgets/w_combinechanneldialog.h"
#include "Helper/utility.h"
#include "../datasettesting.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <memory>

using namespace testsupport;
using namespace datasettesting;

namespace {
QByteArray csvFile(const QByteArray& serial)
{
    return "Instrument Name:,Orchard\r\nSerial Number:," + serial
        + "\r\nComment:,Block\r\nDate,Time,Ch1,Ch2,Ch3,Ch4\r\n01/03/2024,10:00:00,1,2,3,4\r\n";
}

// Collects each row's displayed text in row order, so a test can check the order of a list after
// moves or removals by joining the texts.
QStringList rowTexts(QListView* list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts.append(list->model()->index(row, 0).data().toString());
    return texts;
}

// Replaces the selection with exactly the given rows, in any order; only the selection model
// changes, not the current index.
void selectRows(QListView* list, const QList<int>& rows)
{
    list->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}
} // namespace

// Each test gets the two freshly imported instrument files from init, and cleanup frees everything
// that test added.
class tst_CombineChannelDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultTitleSkipsTakenNames();
    void aTakenNameShowsAsWrittenInItsToolTip();
    void addingKeepsOneEntryPerSourceChannel();
    void movingKeepsTheSelectionWithTheRows();
    void removingTakesExactlyTheChosenRows();
    void otherSourcesAreRefusedForOnlineViews();
    void editingKeepsTheViewsOwnTitleFree();
    void aCloudTableWithoutConnectionIsNoOnlineSource();

private:
    std::unique_ptr<w_CombineChannelDialog> openDialog(bool maySaveOnline);
    void pickDataSet(int row);

    // Owned by the test and deleted with qDeleteAll in cleanup; tests append their own TevCombined
    // views here, so those are freed too.
    QList<TevData*> dataSets;
    std::unique_ptr<w_CombineChannelDialog> dialog;
    // Installed as the prompt during each test; it records every message so a test can count
    // refusals instead of waiting on a modal box.
    ScriptedPrompt prompt;
};

void tst_CombineChannelDialog::initTestCase()
{
    // Clears user settings so none are left from earlier runs, then turns on the local filter;
    // without it the instruments list shows no rows (see the unchecked filter in
    // addingKeepsOneEntryPerSourceChannel).
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).setValue("dataviewlist/FilterLocal", true);
}

void tst_CombineChannelDialog::init()
{
    Prompt::install(&prompt);
    // Cleared here so that message counts start at zero in every test.
    prompt.messages.clear();
    for (const QByteArray& serial : {QByteArray("SFM1A001"), QByteArray("SFM1A002")}) {
        // Two files with different serials, so channels of the same name still come from distinct
        // sources; the test fails if importing either file fails.
        auto* data = new TevCsv(writeCsv(serial + ".csv", csvFile(serial)), false);
        QVERIFY(importRows(data));
        dataSets.append(data);
    }
}

void tst_CombineChannelDialog::cleanup()
{
    // The dialog is destroyed first, before the data sets it was given are deleted.
    dialog.reset();
    qDeleteAll(dataSets);
    dataSets.clear();
    Prompt::install(nullptr);
}

std::unique_ptr<w_CombineChannelDialog> tst_CombineChannelDialog::openDialog(bool maySaveOnline)
{
    // maySaveOnline decides whether the save-online check box is shown (hidden for false, shown
    // for true).
    std::unique_ptr<w_CombineChannelDialog> made(new w_CombineChannelDialog(maySaveOnline, "-1", nullptr));
    made->setDataSets(dataSets);
    made->show();
    return made;
}

void tst_CombineChannelDialog::pickDataSet(int row)
{
    // Selecting an instrument fills the middle list with that instrument's channels.
    selectRows(child<QListView>(dialog.get(), "listView_AllInstruments"), {row});
}

void tst_CombineChannelDialog::defaultTitleSkipsTakenNames()
{
    // Worked case: "New View" and "New View 1" are taken, and only "new view 2" exists in lower
    // case, so the default lands on "New View 2"; the name check is case-sensitive.
    dataSets.append(new TevCombined({}, "New View", "0001", QString()));
    dataSets.append(new TevCombined({}, "New View 1", "0002", QString()));
    dataSets.append(new TevCombined({}, "new view 2", "0003", QString()));
    dialog = openDialog(false);
    auto* title = child<QLineEdit>(dialog.get(), "lineEdit_Title");
    QCOMPARE(title->text(), QString("New View 2"));
    QVERIFY(child<QCheckBox>(dialog.get(), "chbox_SaveOnline")->isHidden());
    // The delete button stays hidden unless an existing view is being edited.
    QVERIFY(child<QPushButton>(dialog.get(), "pushButton")->isHidden());
    // Only the two CSV files are listed, not the three combined views.
    QCOMPARE(child<QListView>(dialog.get(), "listView_AllInstruments")->model()->rowCount(), 2);
    // Ok stays disabled while no channel is selected.
    QVERIFY(!child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    // Characters outside letters, digits and blanks cannot be typed.
    title->clear();
    // The slash and the dots are dropped as typed, which leaves "Minex".
    QTest::keyClicks(title, "Mine/../x");
    QCOMPARE(title->text(), QString("Minex"));
}

// The title set to a taken name, such as a view's from the cloud when it is
// edited: the tool tip that says so shows the name as written.
void tst_CombineChannelDialog::aTakenNameShowsAsWrittenInItsToolTip()
{
    dataSets.append(new TevCombined({}, MARKUP_NAME, "0006", QString()));
    dialog = openDialog(false);
    child<QLineEdit>(dialog.get(), "lineEdit_Title")->setText(MARKUP_NAME);
    // The tool tip appears in response to the text change, so the check retries until it shows.
    QTRY_VERIFY(QToolTip::isVisible());
    const ShownToolTip shown = shownToolTip(QToolTip::text());
    QCOMPARE(shown.text, QString("The name \"%1\" is already taken. Please choose another name.").arg(MARKUP_NAME));
    QVERIFY(shown.resources.isEmpty());
    QVERIFY(!child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    // Hidden so the tool tip does not carry over into the next test.
    QToolTip::hideText();
}

void tst_CombineChannelDialog::addingKeepsOneEntryPerSourceChannel()
{
    dialog = openDialog(false);
    pickDataSet(0);
    QVERIFY(child<QLabel>(dialog.get(), "label_SelectedInstrumentChannels")->text().startsWith("Select channels from"));
    auto* channels = child<QListView>(dialog.get(), "listView_SelectedInstrumentChannels");
    // Row 1 is Ch2: adding it twice from the first file keeps one entry, and Ch2 from the second
    // file adds another, so the count is 2.
    selectRows(channels, {1});
    click(dialog.get(), "btn_AddChannel");
    selectRows(channels, {1});
    click(dialog.get(), "btn_AddChannel");
    pickDataSet(1);
    selectRows(channels, {1});
    click(dialog.get(), "btn_AddChannel");
    auto* selected = child<QListView>(dialog.get(), "listView_SelectedChannels");
    QCOMPARE(selected->model()->rowCount(), 2);
    QCOMPARE(dialog->getSelectedChannels().at(0).channelName(), QString("Ch2"));
    QVERIFY(dialog->getSelectedChannels().at(0).source() != dialog->getSelectedChannels().at(1).source());
    QVERIFY(child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    // Unchecking the only filter empties the list and the middle.
    child<QPushButton>(dialog.get(), "btn_FilterLocal")->setChecked(false);
    QCOMPARE(child<QListView>(dialog.get(), "listView_AllInstruments")->model()->rowCount(), 0);
    QCOMPARE(child<QLabel>(dialog.get(), "label_SelectedInstrumentChannels")->text(), QString("Select instrument"));
    QCOMPARE(channels->model()->rowCount(), 0);
    // Turned back on so the dialog is not left with an empty list.
    child<QPushButton>(dialog.get(), "btn_FilterLocal")->setChecked(true);
}

void tst_CombineChannelDialog::movingKeepsTheSelectionWithTheRows()
{
    dialog = openDialog(false);
    pickDataSet(0);
    // Adds Ch1 to Ch4 of the first file in order.
    click(dialog.get(), "btn_AddAllChannels");
    auto* selected = child<QListView>(dialog.get(), "listView_SelectedChannels");
    QCOMPARE(selected->model()->rowCount(), 4);
    selectRows(selected, {0, 1});
    // Up is disabled because row 0 is already at the top; Down is still possible.
    QVERIFY(!child<QToolButton>(dialog.get(), "btn_ShuffleChannelUp")->isEnabled());
    QVERIFY(child<QToolButton>(dialog.get(), "btn_ShuffleChannelDown")->isEnabled());
    selectRows(selected, {0, 2});
    // With rows 0 and 2 selected, Ch1 stays at the top while Ch3 moves above Ch2, and the
    // selection follows to rows 0 and 1.
    click(dialog.get(), "btn_ShuffleChannelUp");
    QCOMPARE(rowTexts(selected).join(" "), QString("SFM1A001:Ch1 SFM1A001:Ch3 SFM1A001:Ch2 SFM1A001:Ch4"));
    QVERIFY(selected->selectionModel()->isRowSelected(0, QModelIndex()));
    QVERIFY(selected->selectionModel()->isRowSelected(1, QModelIndex()));
    selectRows(selected, {3});
    // The last row cannot move down.
    QVERIFY(!child<QToolButton>(dialog.get(), "btn_ShuffleChannelDown")->isEnabled());
}

void tst_CombineChannelDialog::removingTakesExactlyTheChosenRows()
{
    dialog = openDialog(false);
    pickDataSet(0);
    click(dialog.get(), "btn_AddAllChannels");
    auto* selected = child<QListView>(dialog.get(), "listView_SelectedChannels");
    // Rows are given out of order; removing rows 3 and 1 (Ch4 and Ch2) leaves Ch1 and Ch3, so each
    // removal takes the chosen row and not a shifted one.
    selectRows(selected, {3, 1});
    click(dialog.get(), "btn_RemoveChannel");
    QCOMPARE(rowTexts(selected).join(" "), QString("SFM1A001:Ch1 SFM1A001:Ch3"));
    click(dialog.get(), "btn_RemoveAllChannels");
    QCOMPARE(selected->model()->rowCount(), 0);
    QVERIFY(!child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
}

void tst_CombineChannelDialog::otherSourcesAreRefusedForOnlineViews()
{
    dialog = openDialog(true);
    auto* online = child<QCheckBox>(dialog.get(), "chbox_SaveOnline");
    QVERIFY(!online->isHidden());
    // With online saving checked, local CSV channels are refused: each add attempt shows one
    // "Different data source" message and adds nothing.
    online->setChecked(true);
    pickDataSet(0);
    selectRows(child<QListView>(dialog.get(), "listView_SelectedInstrumentChannels"), {0});
    click(dialog.get(), "btn_AddChannel");
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.last().title, QString("Different data source"));
    click(dialog.get(), "btn_AddAllChannels");
    QCOMPARE(prompt.messages.size(), 2);
    QCOMPARE(dialog->getSelectedChannels().size(), 0);
    online->setChecked(false);
    click(dialog.get(), "btn_AddAllChannels");
    QCOMPARE(dialog->getSelectedChannels().size(), 4);
    // Once local channels are in the list, online saving is disabled, and it stays disabled after
    // they are all removed again.
    QVERIFY(!online->isEnabled());
    click(dialog.get(), "btn_RemoveAllChannels");
    QVERIFY(!online->isEnabled());
}

void tst_CombineChannelDialog::editingKeepsTheViewsOwnTitleFree()
{
    // A view of Ch1 from the first file and Ch4 from the second, titled "Trees" with the comment
    // "Two trees".
    auto* view = new TevCombined({TevCombinedObj(dataSets[0], "Ch1"), TevCombinedObj(dataSets[1], "Ch4")}, "Trees",
                                 "0004", "Two trees");
    dataSets.append(view);
    dataSets.append(new TevCombined({}, "Others", "0005", QString()));
    // Built directly rather than through openDialog, because setCombinedView supplies both the
    // data sets and the view to edit.
    dialog.reset(new w_CombineChannelDialog(false, "-1", nullptr));
    dialog->setCombinedView(dataSets, view, false);
    QCOMPARE(dialog->getTitle(), QString("Trees"));
    QCOMPARE(dialog->getComment(), QString("Two trees"));
    QCOMPARE(dialog->getSelectedChannels().size(), 2);
    QVERIFY(!child<QPushButton>(dialog.get(), "pushButton")->isHidden());
    auto* ok = child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok);
    // The view's own title "Trees" is in the list of data sets but does not count as taken, so Ok
    // is enabled.
    QVERIFY(ok->isEnabled());
    child<QLineEdit>(dialog.get(), "lineEdit_Title")->setText("Others");
    // Another view's title is taken, which disables Ok.
    QVERIFY(!ok->isEnabled());
    click(dialog.get(), "pushButton");
    // The delete button marks the view for deletion and closes the dialog as rejected.
    QVERIFY(dialog->isDeleteRequested());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void tst_CombineChannelDialog::aCloudTableWithoutConnectionIsNoOnlineSource()
{
    // The model is tested on its own, with no dialog.
    SelectedChannelModel model;
    TevSql cached("cachedtable");
    // A cloud table with no connection, a local CSV file and null are each refused as an online
    // source.
    QVERIFY(!model.checkOnlineSource(&cached));
    QVERIFY(!model.checkOnlineSource(dataSets[0]));
    QVERIFY(!model.checkOnlineSource(nullptr));
    // The duplicate Ch1 is added only once, so two rows remain.
    model.addChannels(dataSets[0], {"Ch1", "Ch1", "Ch2"});
    QCOMPARE(model.rowCount(), 2);
    // Channels from a CSV file cannot be pushed online.
    QVERIFY(!model.canPushOnline());
}

// QTEST_MAIN provides the application object that the widgets in these tests need.
QTEST_MAIN(tst_CombineChannelDialog)
#include "tst_combinechanneldialog.moc"

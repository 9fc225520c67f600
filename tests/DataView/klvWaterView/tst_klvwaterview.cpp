// The water-use view end to end through the data viewer's container:
// sap flow meter CSV files opened by hand, imported and computed, shown in
// one tab each, the configuration page's tree with its refusals, Apply and
// Cancel, the option pages, and the view's relays between tabs.
#include "DataView/klvWaterView/klvdata/klvwugroup.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/klvWaterView/klvwuplotswidget.h"
#include "DataView/klvWaterView/mytreewidget.h"
#include "DataView/klvWaterView/w_klvwaterviewcontainer.h"
#include "DataView/klvWaterView/w_klvwuconfigurationcontainer.h"
#include "DataView/w_dataviewcontainer.h"
#include "DataView/tevimport.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "Widgets/plot.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "../datasettesting.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>
#include <qwt_plot_barchart.h>

using testsupport::child;
using testsupport::click;

namespace {
const int longWaitMs = 60000;

// Three days of ten-minute rows ending yesterday, so that the viewer's
// first period (the last seven days) holds them; velocities follow the day.
QString writeSapFlowFile(const QString& serial, double scale)
{
    QByteArray text = "Instrument Name:,Tree " + serial.toLatin1() + "\r\nSerial Number:," + serial.toLatin1()
        + "\r\nComment:,Block 2\r\nDate,Time,Temp (C),Uncorrected Out (cm/hr),Uncorrected In (cm/hr)\r\n";
    const QDateTime start(QDate::currentDate().addDays(-3), QTime(0, 0));
    for (int r = 0; r < 3 * 144; ++r) {
        const QDateTime t = start.addSecs(qint64(r) * 600);
        const double day = std::sin(r / 144.0 * 2 * M_PI - M_PI / 2) + 1;
        text += t.toString("dd/MM/yyyy,HH:mm:ss").toLatin1() + ",20," + QByteArray::number(scale * (2 + 8 * day), 'f', 3)
            + "," + QByteArray::number(scale * (1 + 5 * day), 'f', 3) + "\r\n";
    }
    return datasettesting::writeCsv(serial + ".csv", text);
}

} // namespace

class tst_KlvWaterView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensInWaterUseModeWithNothing();
    void repositoryFilesShowWhenStartedInWaterUseMode();
    void twoFilesShowTheirDailyTables();
    void treeRefusals();
    void dragAndDropRefusals();
    void applyMakesAGroupAndCancelKeepsTheTabs();
    void displayListComesBackWhenReopened();
    void optionPagesAndColours();
    void splittersAndPointsAreShared();
    void aWindowOfASmallScreenKeepsItsSize();
    void windowClosedDuringARefresh();
    void stagesShowAsWritten_data();
    void stagesShowAsWritten();

private:
    std::unique_ptr<w_DataViewContainer> openWaterView();
    w_klvWaterViewContainer* water() const { return viewer->waterUseView(); }
    bool idle() const;
    void openFiles(const QStringList& paths);
    QString repository;
    std::unique_ptr<ScriptedPrompt> prompt;
    std::unique_ptr<w_DataViewContainer> viewer;
};

void tst_KlvWaterView::initTestCase()
{
    initialiseDataFolders();
}

void tst_KlvWaterView::init()
{
    QDir(testsupport::testHome() + "/data/TEV/DataView").removeRecursively();
    repository = testsupport::testHome() + "/repository-" + QTest::currentTestFunction();
    QDir(repository).removeRecursively();
    QDir().mkpath(repository);
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.setValue("dataViewLocal/lastWidget", "klvWaterUsageMode");
    prompt.reset(new ScriptedPrompt);
    Prompt::install(prompt.get());
}

void tst_KlvWaterView::cleanup()
{
    viewer.reset();
    Prompt::install(nullptr);
    prompt.reset();
}

bool tst_KlvWaterView::idle() const
{
    KlvWuClass* controller = water()->getController();
    return !controller->isRefreshing() && !viewer->importer()->isImporting() && water()->currentPage() != 0;
}

std::unique_ptr<w_DataViewContainer> tst_KlvWaterView::openWaterView()
{
    std::unique_ptr<w_DataViewContainer> opened(new w_DataViewContainer(DV::wt_General, repository, nullptr));
    opened->resize(1300, 800);
    opened->show();
    return opened;
}

void tst_KlvWaterView::openFiles(const QStringList& paths)
{
    QSignalSpy refreshed(water()->getController(), &KlvWuClass::refreshComplete);
    // One file through the Open button, several as a drop hands them over.
    if (paths.size() == 1) {
        prompt->fileNames.enqueue(paths.first());
        click(viewer.get(), "csv_btn_Open");
    } else {
        emit viewer->setCsvFileCollection(paths);
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return water()->getTabs()->count() == paths.size() && refreshed.count() > 0 && idle(); }, longWaitMs));
}

void tst_KlvWaterView::opensInWaterUseModeWithNothing()
{
    viewer = openWaterView();
    QCOMPARE(viewer->widgetType(), int(DV::wt_KlvWaterUsage));
    QVERIFY(water());
    QVERIFY(!viewer->dataView());
    QTRY_COMPARE_WITH_TIMEOUT(water()->statusText(),
                              QString("There is no available data. Login or import data for analysis."), longWaitMs);
    QVERIFY(child<QWidget>(viewer.get(), "frame_Toolbar")->isVisible());
    QVERIFY(child<QWidget>(viewer.get(), "sql_btn_Connect")->isVisible());
    QVERIFY(child<QWidget>(viewer.get(), "gen_btn_Config2")->isVisible());
    // Without an instrument the configuration page is not offered.
    QSignalSpy page(water(), &w_klvWaterViewContainer::configurationPageChanged);
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    QCOMPARE(page.last().first().toBool(), false);
    QVERIFY(!child<QToolButton>(viewer.get(), "gen_btn_Config2")->isChecked());
    // General plotting and back.
    QMenu* menu = child<QToolButton>(viewer.get(), "gen_btn_SelectView")->menu();
    menu->actions()[0]->trigger();
    QVERIFY(viewer->dataView());
    QVERIFY(!viewer->waterUseView());
    menu->actions()[1]->trigger();
    QVERIFY(viewer->waterUseView());
}

// Started straight in the water-use mode, the repository's instruments are
// offered (the configuration page opens on them) without the general view
// having listed them, and a trip through the general view lists them once.
void tst_KlvWaterView::repositoryFilesShowWhenStartedInWaterUseMode()
{
    const QString written = writeSapFlowFile("SFM1B003", 1.0);
    QVERIFY(QFile::copy(written, repository + "/SFM1B003.CSV"));
    viewer = openWaterView();
    const auto oneTable = [&] {
        const QList<KlvWuTable*>& tables = water()->getController()->getTables();
        return tables.size() == 1 && tables.first()->dataSet()->getSerialNumber() == "SFM1B003" && idle();
    };
    QVERIFY(QTest::qWaitFor(oneTable, longWaitMs));
    QVERIFY(water()->statusText() != QString("There is no available data. Login or import data for analysis."));
    QSignalSpy page(water(), &w_klvWaterViewContainer::configurationPageChanged);
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    QCOMPARE(page.last().first().toBool(), true);
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    QMenu* menu = child<QToolButton>(viewer.get(), "gen_btn_SelectView")->menu();
    menu->actions()[0]->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !viewer->importer()->isImporting(); }, longWaitMs));
    menu->actions()[1]->trigger();
    QVERIFY(QTest::qWaitFor(oneTable, longWaitMs));
    int listed = 0;
    for (TevData* data : viewer->importer()->getDataSets())
        listed += data->location() == DV::LocalRepository ? 1 : 0;
    QCOMPARE(listed, 1);
}

// The daily bars of each tab are the instrument's daily table.
void tst_KlvWaterView::twoFilesShowTheirDailyTables()
{
    viewer = openWaterView();
    const QString first = writeSapFlowFile("SFM1B001", 1.0);
    const QString second = writeSapFlowFile("SFM1B002", 1.5);
    openFiles({first, second});
    QCOMPARE(water()->currentPage(), 1);
    QVERIFY(viewer->isDataAvailable());
    QVERIFY(child<QWidget>(viewer.get(), "frame_Toolbar")->isVisible());
    QTabWidget* tabs = water()->getTabs();
    QCOMPARE(tabs->tabText(0), QString("SFM1B001 (Tree SFM1B001)"));
    QCOMPARE(tabs->tabText(1), QString("SFM1B002 (Tree SFM1B002)"));
    for (int t = 0; t < 2; ++t) {
        auto* plots = tabs->widget(t)->findChild<KlvWuPlotsWidget*>();
        QVERIFY(plots);
        const KlvWuTable* table = plots->getGroup()->tables.first();
        const KlvWuDailyTable& daily = table->dailyTotals;
        QVERIFY(daily.size() >= 3);
        auto* bars = static_cast<QwtPlotBarChart*>(
            plots->getDailyPlot()->itemList(QwtPlotItem::Rtti_PlotBarChart).first());
        QCOMPARE(int(bars->dataSize()), daily.size());
        for (int i = 0; i < daily.size(); ++i) {
            QCOMPARE(bars->sample(i).x(), daily.time[i]);
            QCOMPARE(bars->sample(i).y(), daily.total[i]);
        }
        QVERIFY(daily.total[1] > 0);
        QCOMPARE(child<QLabel>(plots, "lblUsageForCurrentPeriod")->text(),
                 KlvWuPlotsWidget::volumeText(float(daily.runningTotal)));
    }
}

void tst_KlvWaterView::treeRefusals()
{
    viewer = openWaterView();
    openFiles({writeSapFlowFile("SFM1B001", 1.0)});
    w_klvWuConfigurationContainer* page = water()->getConfigContainer();
    myTreeWidget* tree = page->tree();
    auto* list = child<QListWidget>(page, "listOfAvailableKLVs");
    QCOMPARE(list->count(), 1);
    QCOMPARE(tree->topLevelItemCount(), 1);
    // The same instrument twice at the top level: refused with a message.
    tree->setCurrentItem(nullptr);
    list->item(0)->setSelected(true);
    click(page, "btnGroupingAddInstrument");
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QString("Unable to add instrument"));
    QCOMPARE(prompt->lastMessageText(), QString("Another instrument with the same name exists in the current folder."));
    QCOMPARE(tree->topLevelItemCount(), 1);
    // Into a group it may go, once.
    click(page, "btnGroupingAddGroup");
    click(page, "btnGroupingAddGroup");
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("New group"));
    QCOMPARE(tree->topLevelItem(2)->text(0), QString("New group_1"));
    tree->setCurrentItem(tree->topLevelItem(1));
    click(page, "btnGroupingAddInstrument");
    QCOMPARE(tree->topLevelItem(1)->childCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    emit list->itemDoubleClicked(list->item(0));
    QCOMPARE(tree->topLevelItem(1)->childCount(), 1);
    QCOMPARE(prompt->messages.size(), 2);
    // Renaming: a taken name gets "_1", a long one is cut to 300.
    tree->topLevelItem(2)->setText(0, "New group");
    QCOMPARE(tree->topLevelItem(2)->text(0), QString("New group_1"));
    tree->topLevelItem(2)->setText(0, QString(301, 'x'));
    QCOMPARE(tree->topLevelItem(2)->text(0), QString(300, 'x'));
    // Clear All asks; No keeps the tree, and so does Return.
    prompt->buttons.enqueue(QMessageBox::No);
    click(page, "btnGroupingClearAll");
    QCOMPARE(prompt->messages.last().title, QString("Remove All"));
    QCOMPARE(tree->topLevelItemCount(), 3);
    click(page, "btnGroupingClearAll");
    QCOMPARE(prompt->messages.last().title, QString("Remove All"));
    QCOMPARE(tree->topLevelItemCount(), 3);
    tree->setCurrentItem(tree->topLevelItem(2));
    click(page, "btnGroupingRemoveGroup");
    QCOMPARE(tree->topLevelItemCount(), 2);
    prompt->buttons.enqueue(QMessageBox::Yes);
    click(page, "btnGroupingClearAll");
    QCOMPARE(tree->topLevelItemCount(), 0);
}

// Drops are made as the tree widget receives them: the drag data of the
// item, the position, and the source.
void tst_KlvWaterView::dragAndDropRefusals()
{
    viewer = openWaterView();
    openFiles({writeSapFlowFile("SFM1B001", 1.0), writeSapFlowFile("SFM1B002", 1.0)});
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    QCOMPARE(water()->currentPage(), 2);
    w_klvWuConfigurationContainer* page = water()->getConfigContainer();
    myTreeWidget* tree = page->tree();
    auto* list = child<QListWidget>(page, "listOfAvailableKLVs");
    click(page, "btnGroupingAddGroup");
    click(page, "btnGroupingAddGroup");
    QTreeWidgetItem* groupA = tree->topLevelItem(2);
    QTreeWidgetItem* groupB = tree->topLevelItem(3);
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    const auto drop = [&](QAbstractItemView* source, const QModelIndexList& dragged, QPoint at) {
        QMimeData* mime = source->model()->mimeData(dragged);
        // A drop reaches the view only after the drag entered it.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &event);
        delete mime;
        return event.isAccepted();
    };
    const QRect rectA = tree->visualItemRect(groupA);
    // An instrument from the list into a group: it lands there, the list
    // keeps it.
    const QModelIndex first = list->model()->index(0, 0);
    QVERIFY(drop(list, {first}, rectA.center()));
    QCOMPARE(list->count(), 2);
    QCOMPARE(groupA->childCount(), 1);
    // Once more into the same group: refused.
    QVERIFY(!drop(list, {first}, tree->visualItemRect(groupA).center()));
    QCOMPARE(groupA->childCount(), 1);
    // Onto the top level, where that instrument already is: refused.
    const QRect bottom = tree->visualItemRect(groupB);
    QVERIFY(!drop(list, {first}, QPoint(bottom.center().x(), bottom.bottom() + 20)));
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(groupB->childCount(), 0);
}

void tst_KlvWaterView::applyMakesAGroupAndCancelKeepsTheTabs()
{
    viewer = openWaterView();
    openFiles({writeSapFlowFile("SFM1B001", 1.0), writeSapFlowFile("SFM1B002", 2.0)});
    w_klvWuConfigurationContainer* page = water()->getConfigContainer();
    myTreeWidget* tree = page->tree();
    auto* list = child<QListWidget>(page, "listOfAvailableKLVs");
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    QCOMPARE(water()->currentPage(), 2);
    // Cancel: back to the plots, nothing written.
    click(page, "btnGroupingAddGroup");
    click(page, "btnConfigurationCancel");
    QCOMPARE(water()->currentPage(), 1);
    QVERIFY(!child<QToolButton>(viewer.get(), "gen_btn_Config2")->isChecked());
    QCOMPARE(water()->getController()->getConfigEntries().size(), 2);
    // A group of both, the single instruments removed, an empty group.
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    tree->clear();
    click(page, "btnGroupingAddGroup");
    click(page, "btnGroupingAddGroup");
    tree->setCurrentItem(tree->topLevelItem(0));
    for (int i = 0; i < 2; ++i)
        list->item(i)->setSelected(true);
    click(page, "btnGroupingAddInstrument");
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QSignalSpy refreshed(water()->getController(), &KlvWuClass::refreshComplete);
    click(page, "btnConfigurationApply");
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0 && idle(); }, longWaitMs));
    QCOMPARE(water()->currentPage(), 1);
    QCOMPARE(water()->getTabs()->count(), 1);
    QCOMPARE(water()->getTabs()->tabText(0), QString("New group"));
    QCOMPARE(water()->getController()->getConfigEntries().size(), 1);
    QCOMPARE(water()->getController()->getConfigEntries().first()->children.size(), 2);
    // The page is filled again from the controller: the empty group is gone.
    QCOMPARE(tree->topLevelItemCount(), 1);
    auto* plots = water()->getTabs()->widget(0)->findChild<KlvWuPlotsWidget*>();
    QCOMPARE(plots->labelPrefix(), QString("Group: "));
    const KlvWuGroup* group = plots->getGroup();
    QCOMPARE(group->tables.size(), 2);
    // No species: per tree the two instruments of the one (empty) species
    // are averaged.
    const double mean = (group->tables[0]->dailyTotals.total[1] + group->tables[1]->dailyTotals.total[1]) / 2;
    QVERIFY(std::fabs(group->dailyPerTree.total[1] - mean) < 1e-9 * mean);
    // The edit button offers one entry per instrument.
    auto* edit = child<QToolButton>(plots, "tBtn_EditParameters");
    QVERIFY(edit->menu());
    QCOMPARE(edit->menu()->actions().size(), 2);
}

// Three sap flow meters of the repository put on the Display list on their
// own, and a group of two of them, applied; the viewer closed and opened
// again (straight in this mode, before it has read its files) shows every
// entry again, in the user's order, on the plots.
void tst_KlvWaterView::displayListComesBackWhenReopened()
{
    const QStringList serials{"SFM1B021", "SFM1B022", "SFM1B023"};
    for (const QString& serial : serials)
        QVERIFY(QFile::copy(writeSapFlowFile(serial, 1.0), repository + "/" + serial + ".csv"));
    const auto settled = [&] { return water()->getController()->getTables().size() == serials.size() && idle(); };
    viewer = openWaterView();
    QVERIFY(QTest::qWaitFor(settled, longWaitMs));
    w_klvWuConfigurationContainer* page = water()->getConfigContainer();
    auto* list = child<QListWidget>(page, "listOfAvailableKLVs");
    page->tree()->setCurrentItem(nullptr);
    for (int i = 0; i < serials.size(); ++i)
        list->item(i)->setSelected(true);
    click(page, "btnGroupingAddInstrument");
    click(page, "btnGroupingAddGroup");
    page->tree()->setCurrentItem(page->tree()->topLevelItem(3));
    list->item(2)->setSelected(false);
    click(page, "btnGroupingAddInstrument");
    QSignalSpy refreshed(water()->getController(), &KlvWuClass::refreshComplete);
    click(page, "btnConfigurationApply");
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0 && settled(); }, longWaitMs));
    QStringList entries;
    for (int i = 0; i < serials.size(); ++i)
        entries << serials[i] + " (Tree " + serials[i] + ")";
    entries << "New group";
    const auto tabTexts = [&] {
        QStringList texts;
        for (int i = 0; i < water()->getTabs()->count(); ++i)
            texts << water()->getTabs()->tabText(i);
        return texts;
    };
    QCOMPARE(tabTexts(), entries);

    viewer.reset();
    viewer = openWaterView();
    QVERIFY(QTest::qWaitFor([&] { return settled() && water()->getTabs()->count() > 0; }, longWaitMs));
    QCOMPARE(water()->currentPage(), 1);
    QCOMPARE(tabTexts(), entries);
    myTreeWidget* tree = water()->getConfigContainer()->tree();
    QCOMPARE(tree->topLevelItemCount(), entries.size());
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(tree->topLevelItem(i)->text(0), entries[i]);
    QCOMPARE(tree->topLevelItem(3)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(3)->child(1)->text(0), entries[1]);
}

void tst_KlvWaterView::optionPagesAndColours()
{
    viewer = openWaterView();
    openFiles({writeSapFlowFile("SFM1B001", 1.0)});
    w_klvWuConfigurationContainer* page = water()->getConfigContainer();
    KlvWuDisplaySettings& display = water()->getController()->getDisplaySettings();
    // Species: an empty list says how to add them; add two, one count no
    // number.
    auto* table = child<QTableWidget>(page, "tableSpecies");
    auto* hint = child<QLabel>(page, "lbl_SpeciesHint");
    QVERIFY(!hint->isHidden());
    QVERIFY(hint->text().startsWith("No species yet. Press + to add one"));
    click(page, "btnAddSpecie");
    QVERIFY(hint->isHidden());
    click(page, "btnAddSpecie");
    QCOMPARE(table->item(0, 0)->text(), QString("Specie"));
    QCOMPARE(table->item(0, 1)->text(), QString("1.0"));
    table->item(0, 1)->setText(" 150 ");
    table->item(1, 1)->setText("many");
    QCOMPARE(water()->getController()->getSpecies()[0].stemsperhectare, QString("150"));
    auto* summary = child<QLabel>(page, "lblOverallUsageSummary");
    QVERIFY(summary->text().startsWith("Based on the species table, there are a total of 150.00 stems per "));
    // Choosing acre relabels at once.
    auto* units = child<QComboBox>(page, "cmb_unitAreaSelector");
    units->setCurrentIndex(2);
    QCOMPARE(child<QLabel>(page, "lblUnitOfArea")->text(), QString("Number of acres:"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Stems per acre"));
    // Removing the first row keeps the second row addressing its species.
    table->setCurrentCell(0, 0);
    click(page, "btnRemoveSpecie");
    QCOMPARE(water()->getController()->getSpecies().size(), 1);
    table->item(0, 0)->setText("Pear");
    QCOMPARE(water()->getController()->getSpecies()[0].name, QString("Pear"));
    table->setCurrentCell(-1, -1);
    click(page, "btnRemoveSpecie");
    QCOMPARE(water()->getController()->getSpecies().size(), 1);
    QVERIFY(hint->isHidden());
    table->setCurrentCell(0, 0);
    click(page, "btnRemoveSpecie");
    QVERIFY(!hint->isHidden());
    // A cancelled colour dialog keeps the colour; a chosen one is taken.
    const QColor before = display.cDaily;
    prompt->dialogs.enqueue([](QDialog*) { return int(QDialog::Rejected); });
    click(page, "btn_opt_dailyPlotColor");
    QCOMPARE(prompt->dialogCount, 1);
    QCOMPARE(display.cDaily, before);
    QVERIFY(display.cDaily.isValid());
    prompt->dialogs.enqueue([](QDialog* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        if (!colours || colours->windowTitle() != "Select colour")
            return int(QDialog::Rejected);
        colours->setCurrentColor(QColor(1, 2, 3));
        colours->accept();
        return int(QDialog::Accepted);
    });
    click(page, "btn_opt_rawDataOuterColor");
    QCOMPARE(display.cRawOuter, QColor(1, 2, 3));
    // The hidden controls pass their values; Apply stores the options.
    QVERIFY(child<QWidget>(page, "chk_opt_autoUpdateEnable")->isHidden());
    QVERIFY(child<QWidget>(page, "chk_opt_showHourlyUsageAsLinePlot")->isHidden());
    child<QCheckBox>(page, "chk_opt_showDailyAsStackedChart")->setChecked(true);
    child<QLineEdit>(page, "txtUnitArea")->setText(" 4 ");
    QSignalSpy refreshed(water()->getController(), &KlvWuClass::refreshComplete);
    click(page, "btnConfigurationApply");
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0 && idle(); }, longWaitMs));
    QVERIFY(display.showDailyStacked);
    QCOMPARE(display.unitOfAreaIdx, QString("2"));
    QCOMPARE(display.numUnitsOfArea, QString("4"));
    auto* plots = water()->getTabs()->widget(0)->findChild<KlvWuPlotsWidget*>();
    QCOMPARE(plots->getDailyPlot()->itemList(QwtPlotItem::Rtti_PlotMultiBarChart).size(), 1);
}

// On a screen 1024 x 600 the window keeps its size while three sap flow
// meters are read, computed and grouped: what the charts would like to have
// does not push it past the screen (the daily chart cut off on the right).
void tst_KlvWaterView::aWindowOfASmallScreenKeepsItsSize()
{
    viewer = openWaterView();
    viewer->resize(1024, 600);
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    openFiles({writeSapFlowFile("SFM1B001", 1.0), writeSapFlowFile("SFM1B002", 1.4),
               writeSapFlowFile("SFM1B003", 0.7)});
    QTest::qWait(0);
    QCOMPARE(viewer->size(), QSize(1024, 600));
    child<QToolButton>(viewer.get(), "gen_btn_Config2")->click();
    QCOMPARE(water()->currentPage(), 2);
    QTest::qWait(0);
    QCOMPARE(viewer->size(), QSize(1024, 600));
}

void tst_KlvWaterView::splittersAndPointsAreShared()
{
    viewer = openWaterView();
    openFiles({writeSapFlowFile("SFM1B001", 1.0), writeSapFlowFile("SFM1B002", 1.0)});
    QTabWidget* tabs = water()->getTabs();
    auto* first = tabs->widget(0)->findChild<KlvWuPlotsWidget*>();
    auto* second = tabs->widget(1)->findChild<KlvWuPlotsWidget*>();
    auto* vertical = child<QSplitter>(second, "splitter_vertical");
    // Both tabs laid out once, as a user who looked at them would have them.
    tabs->setCurrentIndex(1);
    QVERIFY(QTest::qWaitFor([&] { return vertical->height() == child<QSplitter>(first, "splitter_vertical")->height(); }));
    tabs->setCurrentIndex(0);
    QSignalSpy moved(water(), &w_klvWaterViewContainer::vSplitterMove);
    child<QSplitter>(first, "splitter_vertical")->setSizes({300, 200});
    first->vSplitterMoved(0, 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(vertical->sizes(), child<QSplitter>(first, "splitter_vertical")->sizes());
    // Ctrl+Alt+P, and only that, turns the trackers on in every tab.
    QSignalSpy points(water(), &w_klvWaterViewContainer::showPoints);
    QTest::keyClick(water(), Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(water(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(points.count(), 0);
    QTest::keyClick(water(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(points.count(), 1);
    QCOMPARE(points.first().first().toBool(), true);
    // Velocity or flow in one tab switches every tab.
    click(first, "btn_VsFlow");
    QVERIFY(!first->getGroup()->velocityMode);
    QVERIFY(!second->getGroup()->velocityMode);
    QVERIFY(!child<QPushButton>(second, "btn_VsFlow")->isChecked());
    // The selected tab stays selected over a refresh.
    tabs->setCurrentIndex(1);
    QSignalSpy refreshed(water()->getController(), &KlvWuClass::refreshComplete);
    water()->getController()->applyConfigurationChange(false);
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0 && idle(); }, longWaitMs));
    QCOMPARE(water()->getTabs()->currentIndex(), 1);
}

// The window closes while the data are imported and computed.
void tst_KlvWaterView::windowClosedDuringARefresh()
{
    viewer = openWaterView();
    openFiles({writeSapFlowFile("SFM1B001", 1.0), writeSapFlowFile("SFM1B002", 1.0)});
    KlvWuClass* controller = water()->getController();
    QSignalSpy stages(controller, &KlvWuClass::stageChanged);
    controller->applyConfigurationChange(true);
    QVERIFY(controller->isRefreshing());
    QVERIFY(QTest::qWaitFor([&] { return stages.count() > 0; }, longWaitMs));
    QCOMPARE(water()->currentPage(), 0);
    QVERIFY(!child<QWidget>(viewer.get(), "frame_Toolbar")->isVisible());
    viewer.reset();
    QTest::qWait(200);
    QVERIFY(!viewer);
}

void tst_KlvWaterView::stagesShowAsWritten_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("an image in a cloud name") << R"(Importing <img src="/dev/zero">)";
    QTest::newRow("bold in a file's overlay") << "Importing SFM1A001 <b>x</b>";
}

// A stage names what it imports as its file or the cloud account gives it.
void tst_KlvWaterView::stagesShowAsWritten()
{
    QFETCH(QString, stage);
    viewer = openWaterView();
    QTRY_COMPARE_WITH_TIMEOUT(water()->statusText(),
                              QString("There is no available data. Login or import data for analysis."), longWaitMs);
    emit water()->getController()->stageChanged(stage);
    auto* status = child<QLabel>(water(), "label_SelectDevice");
    QCOMPARE(status->text(), stage);
    QVERIFY(testsupport::drawsTextAsIs(status));
}

QTEST_MAIN(tst_KlvWaterView)
#include "tst_klvwaterview.moc"

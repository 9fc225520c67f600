// The data viewer's main window: keys handed to the container and the
// data view, and the hand-over of a second start.
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "../DataView/Views/viewertesting.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "dataviewlocal.h"
#include "singleinstance.h"
#include "testsupport.h"

#include <QPushButton>
#include <QSettings>
#include <QSharedMemory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace testsupport;
using namespace viewertesting;

class tst_DataViewLocal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void keys();
    void secondStartBringsTheWindowBack();

private:
    std::unique_ptr<QTemporaryDir> folder;
    QString repository;
};

void tst_DataViewLocal::initTestCase()
{
    initialiseDataFolders();
}

void tst_DataViewLocal::init()
{
    folder.reset(new QTemporaryDir);
    repository = folder->path() + "/Data Files/";
    QDir().mkpath(repository);
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
    // Saved views of earlier runs would restore their channel choices.
    QDir(gDataFolder + "DataView").removeRecursively();
}

void tst_DataViewLocal::keys()
{
    writeFile(repository + "SFM1A010.csv", csvText("SFM1A010", 30));
    auto window = openMainWindow(repository, QSize(1700, 900));
    w_DataViewContainer* viewer = window->container();
    w_DataView* view = viewer->dataView();
    auto* open = child<QPushButton>(viewer, "csv_btn_Open");
    QCOMPARE(open->text(), QString("Open"));
    // A window too narrow for every label shows the icons alone, and can be
    // that narrow.
    window->resize(900, 900);
    QTRY_COMPARE(window->width(), 900);
    QCOMPARE(open->text(), QString());
    window->resize(1700, 900);
    QTRY_COMPARE(open->text(), QString("Open"));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(open->text(), QString());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ShiftModifier);
    QCOMPARE(open->text(), QString("Open"));
    QTest::keyClick(window.get(), Qt::Key_L);
    QCOMPARE(open->text(), QString("Open"));
    const int shown = view->plotView()->rebuildCount();
    pressRow(child<QListView>(view, "listView_Instruments"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->rebuildCount() > shown
                                 && view->plotView()->runningWorkerCount() == 0,
                             longWaitMs);
    auto* channels = child<QFrame>(view, "frame_Channels");
    QVERIFY(channels->isHidden());
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(!channels->isHidden());
    // Escape closes the channel panel only; the next one hides the lists.
    auto* left = child<QFrame>(view, "frame_Left");
    child<QStackedWidget>(view, "stackedWidget_LeftFrame")->setCurrentIndex(1);
    left->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(channels->isHidden());
    QVERIFY(!left->isHidden());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(left->isHidden());
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!left->isHidden());
    // Return applies the channel panel as OK does.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    view->plotRows().first()->handle_SetPlotChecked(false);
    const int rebuilds = view->plotView()->rebuildCount();
    QTest::keyClick(window.get(), Qt::Key_Return);
    QVERIFY(channels->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
    QCOMPARE(view->currentDataSet()->meta()->plotChannels, QStringList({"Ch2", "Ch3"}));
}

// A second start finds the running viewer through the shared segment and
// asks it to come to the front; the viewer answers within its next checks.
void tst_DataViewLocal::secondStartBringsTheWindowBack()
{
    QSharedMemory first;
    QCOMPARE(claimHandshakeSegment(first, DATA_VIEW_SEGMENT_KEY), 0);
    {
        DataViewLocal window(nullptr, repository);
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        QSharedMemory second;
        QCOMPARE(claimHandshakeSegment(second, DATA_VIEW_SEGMENT_KEY), -2);
        QTRY_VERIFY_WITH_TIMEOUT(!(window.windowState() & Qt::WindowMinimized), longWaitMs);
        QVERIFY(first.lock());
        QCOMPARE(int(static_cast<const char*>(first.constData())[0]), 0);
        first.unlock();
        window.close();
        QVERIFY(first.lock());
        QCOMPARE(int(static_cast<const char*>(first.constData())[0]), 2);
        first.unlock();
    }
    first.detach();
}

QTEST_MAIN(tst_DataViewLocal)
#include "tst_dataviewlocal.moc"

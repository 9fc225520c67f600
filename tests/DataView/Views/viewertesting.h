#ifndef TEV_TESTS_DATAVIEW_VIEWS_VIEWERTESTING_H
#define TEV_TESTS_DATAVIEW_VIEWS_VIEWERTESTING_H

#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "dataviewlocal.h"

#include <QByteArray>
#include <QDateTime>
#include <QListView>
#include <QString>
#include <QtTest>
#include <memory>

// What the tests of the data viewer's windows share: the viewer opened on a
// repository, small instrument files and presses on list rows.
namespace viewertesting {
const int longWaitMs = 30000;

// An instrument file whose rows, ten minutes apart, start two days ago, so
// that the viewer's first period (the last seven days) shows them.
inline QByteArray csvText(const QString& serial, int rows, int firstRow = 0)
{
    QByteArray text;
    if (firstRow == 0)
        text = "Instrument Name:,Orchard " + serial.toLatin1() + "\r\nSerial Number:," + serial.toLatin1()
            + "\r\nComment:,Block 4\r\nDate,Time,Ch1,Ch2,Ch3\r\n";
    const QDateTime start = QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0));
    for (int r = firstRow; r < firstRow + rows; ++r) {
        const QDateTime t = start.addSecs(qint64(r) * 600);
        text += t.toString("dd/MM/yyyy,HH:mm:ss").toLatin1() + "," + QByteArray::number(r) + ","
            + QByteArray::number(r * 2) + ",3.3\r\n";
    }
    return text;
}

// True once the viewer's lists are loaded: its view is not busy and nothing
// is imported.
inline bool isIdle(w_DataViewContainer* viewer)
{
    return !viewer->dataView()->isBusy() && !viewer->importer()->isImporting();
}

inline bool waitUntilIdle(w_DataViewContainer* viewer)
{
    return QTest::qWaitFor([viewer] { return isIdle(viewer); }, longWaitMs);
}

// A general viewer on the repository, shown at 1100 x 700 with its lists
// loaded (the test fails when they do not load); today is the given day's
// when one is given.
inline std::unique_ptr<w_DataViewContainer> openViewer(const QString& repository, DV::TodayFunction today = {})
{
    std::unique_ptr<w_DataViewContainer> viewer(new w_DataViewContainer(DV::wt_General, repository, nullptr));
    if (today)
        viewer->setTodayFunction(std::move(today));
    viewer->resize(1100, 700);
    viewer->show();
    if (!waitUntilIdle(viewer.get()))
        QTest::qFail("the lists were not loaded", __FILE__, __LINE__);
    return viewer;
}

// The data viewer's main window on the repository, shown at the size with
// its lists loaded (the test fails when they do not load).
inline std::unique_ptr<DataViewLocal> openMainWindow(const QString& repository, const QSize& size)
{
    std::unique_ptr<DataViewLocal> window(new DataViewLocal(nullptr, repository));
    window->resize(size);
    window->show();
    if (!waitUntilIdle(window->container()))
        QTest::qFail("the lists were not loaded", __FILE__, __LINE__);
    return window;
}

inline void pressRow(QListView* list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), button, {}, rect.center());
}
} // namespace viewertesting

#endif

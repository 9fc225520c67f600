/*
 * Builds the data viewer's window around a general data view container, forwards every key press
 * to it through emitKeyPress, and keeps the window geometry under the "dataViewLocal" preferences
 * group. When the mode's shared segment can be attached, a watcher raises this window whenever a
 * second start asks for it. Both closing and destroying the window mark the segment closed through
 * the watcher and then detach it. Because markSegmentClosed returns early once the segment is
 * detached, whichever of the two paths runs second does nothing.
 */
#include "dataviewlocal.h"

#include "DataView/w_dataviewcontainer.h"
#include "Helper/utility.h"
#include "Helper/windowgeometry.h"
#include "singleinstance.h"
#include "ui_dataviewlocal.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QSettings>

namespace {
const char* const settingsGroup = "dataViewLocal";
} // namespace

DataViewLocal::DataViewLocal(QWidget* parent, QString repositoryPath)
    : QMainWindow(parent)
    , ui(new Ui::DataViewLocal)
    , repository(repositoryPath)
{
    qDebug() << "csv repo:" << repositoryPath;
    ui->setupUi(this);
    // The container is parented to this window, but the destructor deletes it explicitly before
    // the segment is marked closed.
    dataViewContainer = new w_DataViewContainer(DV::wt_General, repositoryPath, this);
    ui->statusbar->hide();
    connect(this, &DataViewLocal::emitKeyPress, dataViewContainer, &w_DataViewContainer::keyPress);
    ui->verticalLayout->addWidget(dataViewContainer);
    segment.setKey(QString::fromLatin1(DATA_VIEW_SEGMENT_KEY));
    // Without the segment the window runs without the hand-over.
    if (segment.attach(QSharedMemory::ReadWrite)) {
        // The watcher is created only after a successful attach. When the attach fails, watcher
        // stays null and markSegmentClosed skips markClosed.
        watcher = new SingleInstanceWatcher(&segment, this);
        connect(watcher, &SingleInstanceWatcher::raiseRequested, this, &DataViewLocal::sharedMemoryCheckTimerExpired);
    }
    restoreWindowSettings();
}

DataViewLocal::~DataViewLocal()
{
    // Deleting the container first removes it from this window's children, so the base class does
    // not delete it a second time.
    delete dataViewContainer;
    markSegmentClosed();
    delete ui;
}

// A second start asked for the window: an only-minimised window comes back,
// and the window is raised and activated (on X11 the window manager needs
// both).
void DataViewLocal::sharedMemoryCheckTimerExpired()
{
    if (windowState() == Qt::WindowMinimized)
        setWindowState(Qt::WindowNoState);
    raise();
    activateWindow();
    QApplication::setActiveWindow(this);
}

void DataViewLocal::handle_tcpIpManagerClosed()
{
    qDebug() << "DataViewLocal::handle_tcpIpManagerClosed()";
}

void DataViewLocal::keyPressEvent(QKeyEvent* e)
{
    // The event is only re-emitted, not accepted here; the container's keyPress slot decides what
    // the key does.
    emit emitKeyPress(e);
}

void DataViewLocal::closeEvent(QCloseEvent* event)
{
    markSegmentClosed();
    qDebug() << "Shared Memory Detached";
    // The geometry is saved on close rather than in the destructor, under the same group that
    // restoreWindowSettings reads.
    saveWindowSettings();
    QMainWindow::closeEvent(event);
}

void DataViewLocal::markSegmentClosed()
{
    // Both closeEvent and the destructor call this. After the first detach the segment is no
    // longer attached, so the second call returns here.
    if (!segment.isAttached())
        return;
    if (watcher)
        watcher->markClosed();
    segment.detach();
}

void DataViewLocal::restoreWindowSettings()
{
    windowgeometry::restore(this, QString::fromLatin1(settingsGroup));
}

void DataViewLocal::saveWindowSettings()
{
    windowgeometry::save(this, QString::fromLatin1(settingsGroup));
}

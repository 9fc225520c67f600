#include "dataviewlocal.h"

#include "DataView/w_dataviewcontainer.h"
#include "Helper/utility.h"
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
    dataViewContainer = new w_DataViewContainer(DV::wt_General, repositoryPath, this);
    ui->statusbar->hide();
    connect(this, &DataViewLocal::emitKeyPress, dataViewContainer, &w_DataViewContainer::keyPress);
    ui->verticalLayout->addWidget(dataViewContainer);
    segment.setKey(QString::fromLatin1(DATA_VIEW_SEGMENT_KEY));
    // Without the segment the window runs without the hand-over.
    if (segment.attach(QSharedMemory::ReadWrite)) {
        watcher = new SingleInstanceWatcher(&segment, this);
        connect(watcher, &SingleInstanceWatcher::raiseRequested, this, &DataViewLocal::sharedMemoryCheckTimerExpired);
    }
    restoreWindowSettings();
}

DataViewLocal::~DataViewLocal()
{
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
    emit emitKeyPress(e);
}

void DataViewLocal::closeEvent(QCloseEvent* event)
{
    markSegmentClosed();
    qDebug() << "Shared Memory Detached";
    saveWindowSettings();
    QMainWindow::closeEvent(event);
}

void DataViewLocal::markSegmentClosed()
{
    if (!segment.isAttached())
        return;
    if (watcher)
        watcher->markClosed();
    segment.detach();
}

void DataViewLocal::restoreWindowSettings()
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(settingsGroup);
    restoreGeometry(settings.value("geometry", saveGeometry()).toByteArray());
    restoreState(settings.value("savestate", saveState(0)).toByteArray(), 0);
    move(settings.value("pos", pos()).toPoint());
    resize(settings.value("size", size()).toSize());
    if (settings.value("maximized", isMaximized()).toBool())
        showMaximized();
    settings.endGroup();
}

void DataViewLocal::saveWindowSettings()
{
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(settingsGroup);
    settings.setValue("geometry", saveGeometry());
    settings.setValue("savestate", saveState(0));
    settings.setValue("maximized", isMaximized());
    if (!isMaximized()) {
        settings.setValue("pos", pos());
        settings.setValue("size", size());
    }
    settings.endGroup();
}

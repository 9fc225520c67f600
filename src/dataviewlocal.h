#ifndef TEV_DATAVIEWLOCAL_H
#define TEV_DATAVIEWLOCAL_H

#include <QMainWindow>
#include <QSharedMemory>
#include <QString>

class QKeyEvent;
class SingleInstanceWatcher;
class w_DataViewContainer;
namespace Ui {
class DataViewLocal;
}

// The data viewer's main window: one data view container of the general
// kind, every key handed to it, the geometry kept in the preferences, and
// the hand-over of a second start through the mode's shared segment.
class DataViewLocal : public QMainWindow
{
    Q_OBJECT
public:
    DataViewLocal(QWidget* parent, QString repositoryPath);
    ~DataViewLocal() override;

    w_DataViewContainer* container() const { return dataViewContainer; }
    void restoreWindowSettings();
    void saveWindowSettings();

signals:
    void emitKeyPress(QKeyEvent* e);

private slots:
    void sharedMemoryCheckTimerExpired();
    void handle_tcpIpManagerClosed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void markSegmentClosed();

    Ui::DataViewLocal* ui;
    QString repository;
    QSharedMemory segment;
    SingleInstanceWatcher* watcher = nullptr;
    w_DataViewContainer* dataViewContainer = nullptr;
};

#endif

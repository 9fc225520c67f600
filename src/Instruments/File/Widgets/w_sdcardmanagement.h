#ifndef TEV_INSTRUMENTS_FILE_WIDGETS_W_SDCARDMANAGEMENT_H
#define TEV_INSTRUMENTS_FILE_WIDGETS_W_SDCARDMANAGEMENT_H

#include <QFrame>
#include <QString>
#include <QTimer>

class QEvent;
class QResizeEvent;
class c_Instrument;

namespace Ui {
class w_SDCardManagement;
}

// The instrument window's page of the instrument's data, on two faces: the
// embedded data view (page 0) and the SD-card file manager (page 1), which
// lists the card's files and downloads, renames and deletes them. The page
// turns the user's actions into SD-card file requests (request type 2,
// signal 1): it fills the request's inputs into the instrument's file-transfer
// record, queues the request and reacts when the window reports it handled.
// Every access to the record happens under the instrument's data lock.
class w_SDCardManagement : public QFrame
{
    Q_OBJECT
public:
    // withDataView: embed the data view (instruments); without it (a hub's
    // card) the file manager is the only face.
    w_SDCardManagement(bool withDataView, c_Instrument* instrument, QWidget* parent);
    ~w_SDCardManagement() override;

signals:
    // A download ended while the data view was showing; newFile is true
    // when the download made the local file anew.
    void reimportFile(bool newFile);
    void sig_downloadInProgress(bool started);
    // A file request was queued (true) or has ended (false).
    void sig_activityInProgress(bool activity);

public slots:
    // The end of a file request of signal number 1.
    void requestHandled(bool OK, int request);
    void fileProgressChanged(double progress);
    void startSDCardManagement();
    // Downloads the instrument's main data file into its data folder.
    void startFileDownload();
    void deviceConnected();
    // The window is stopping its connection to close: a running download
    // ends as if the user had cancelled it (its partial file kept, no error
    // question).
    void connectionEnding();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Keeps the column widths to the table's viewport on its every resize,
    // also one while the page itself keeps its size (the face switches).
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_btnRefreshList_clicked();
    void on_btnDownloadFile_clicked();
    void on_btnBackToDataView_clicked();
    void on_btnRenameFile_clicked();
    void on_btnCancelDownload_clicked();
    void on_btnDeleteFile_clicked();

private:
    void embedDataView();
    void setColumnWidths();
    void setControlsEnabled(bool enabled);
    QString selectedFileName() const;
    QString connectedDeviceFile() const;
    // Hands the data view the file to show, once for each new path.
    void showConnectedDeviceFile(const QString& file);
    QString askForDownloadPath(const QString& cardName);
    void keepOrReplaceExistingFile(const QString& path);
    void cancelDownload();
    void queueFileRequest(int request);
    void queueDownload(const QString& cardName, const QString& localPath);
    void showDownloadStarted();
    void fillFileTable();
    void finishDownload(bool ok);
    void showDownloadResult(bool ok, bool cancelled);
    static QString progressText(double progress);
    void offerFileLog();

    Ui::w_SDCardManagement* ui;
    c_Instrument* instrument; // not owned
    bool managementShown = false;
    QWidget* dataViewContainer = nullptr;
    QString shownFile;
    // The user stopped the running download: its failed end needs no question.
    bool m_cancelAsked = false;
    bool m_downloadRunning = false;
    QTimer m_resultShown; // hides the strip after the end of a download
};

#endif

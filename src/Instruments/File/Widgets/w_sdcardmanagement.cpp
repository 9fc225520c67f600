#include "Instruments/File/Widgets/w_sdcardmanagement.h"

#include "ui_w_sdcardmanagement.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "Helper/safepath.h"
#include "Helper/utility.h"
#include "Instruments/File/Widgets/sdcardpage.h"
#include "Instruments/File/Widgets/w_sdcardfilerename.h"
#include "Widgets/w_messageviewer.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTableWidgetItem>

namespace {
constexpr int PAGE_DATA_VIEW = 0;
constexpr int PAGE_FILE_MANAGER = 1;
constexpr int COLUMN_NAME = 0;
constexpr int COLUMN_SIZE = 1;
constexpr int NAME_COLUMN_SHARE = 649;
constexpr int SIZE_COLUMN_SHARE = 349;
constexpr int SHARES = 1000;

const QString SAVE_FILE_CAPTION = QStringLiteral("Save File");
const QString SAVE_FILE_FILTER = QStringLiteral("CSV File (*.csv)");
const QString EXISTING_FILE_QUESTION = QStringLiteral(
    "You have selected an existing file. Do you wish to try and resume this download or replace it with the "
    "downloaded file?");
const QString RESUME_DOWNLOAD = QStringLiteral("Resume Download");
const QString REPLACE_FILE = QStringLiteral("Replace File");
const QString DELETE_TITLE = QStringLiteral("File Delete");
const QString DELETE_QUESTION = QStringLiteral("Are you sure you wish to permanently delete this file?");
const QString DOWNLOAD_ERROR_TITLE = QStringLiteral("File Download Error");
const QString DOWNLOAD_ERROR_QUESTION =
    QStringLiteral("There was an error while downloading your file. Would you like to see more information?");
const QString DATA_FILE_SUFFIX = QStringLiteral(".csv");
// How long the strip says how the last download ended.
constexpr int DOWNLOAD_RESULT_SHOWN_MS = 15000;

// The file of the folder with this name, or with this name but for case (a
// download keeps the name the instrument reports, whose suffix may be in
// capitals); the name itself when there is none. The name is compared as it
// stands, never read as a pattern: a serial may hold "*", "?" or "[".
QString presentFileName(const QString& folder, const QString& name)
{
    const QStringList present = QDir(folder).entryList(QDir::Files, QDir::Name);
    if (present.contains(name))
        return name;
    for (const QString& file : present) {
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return file;
    }
    return name;
}
} // namespace

w_SDCardManagement::w_SDCardManagement(bool withDataView, c_Instrument* instrument, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_SDCardManagement)
    , instrument(instrument)
{
    ui->setupUi(this);
    ui->pbarDowloadProgress->setRange(0, 100);
    ui->frameProgressBard->hide();
    m_resultShown.setSingleShot(true);
    connect(&m_resultShown, &QTimer::timeout, ui->frameProgressBard, &QWidget::hide);
    managementShown = false;
    ui->stackedWidget->setCurrentIndex(PAGE_DATA_VIEW);
    if (withDataView) {
        embedDataView();
    } else {
        ui->btnBackToDataView->hide();
        managementShown = true;
        ui->stackedWidget->setCurrentIndex(PAGE_FILE_MANAGER);
    }
    // The table is laid out only while its face shows, so the widths follow
    // the viewport's own resizes rather than the page's.
    ui->tableWidget->viewport()->installEventFilter(this);
    setColumnWidths();
}

w_SDCardManagement::~w_SDCardManagement()
{
    delete ui;
}

void w_SDCardManagement::embedDataView()
{
    dataViewContainer = createDataViewContainer(this);
    ui->verticalLayout_DataView->addWidget(dataViewContainer);
    connect(dataViewContainer, SIGNAL(manageSd()), this, SLOT(startSDCardManagement()));
    connect(dataViewContainer, SIGNAL(downloadConnectedDevice()), this, SLOT(startFileDownload()));
    connect(this, SIGNAL(reimportFile(bool)), dataViewContainer, SLOT(handle_reImportConnectedDevice(bool)));
}

void w_SDCardManagement::setColumnWidths()
{
    const int width = ui->tableWidget->viewport()->width();
    ui->tableWidget->setColumnWidth(COLUMN_NAME, width * NAME_COLUMN_SHARE / SHARES);
    ui->tableWidget->setColumnWidth(COLUMN_SIZE, width * SIZE_COLUMN_SHARE / SHARES);
}

void w_SDCardManagement::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    setColumnWidths();
}

bool w_SDCardManagement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == ui->tableWidget->viewport())
        setColumnWidths();
    return QFrame::eventFilter(watched, event);
}

void w_SDCardManagement::setControlsEnabled(bool enabled)
{
    ui->btnBackToDataView->setEnabled(enabled);
    ui->btnRefreshList->setEnabled(enabled);
    ui->btnDownloadFile->setEnabled(enabled);
    ui->btnRenameFile->setEnabled(enabled);
    ui->btnDeleteFile->setEnabled(enabled);
    ui->tableWidget->setEnabled(enabled);
}

QString w_SDCardManagement::selectedFileName() const
{
    const QList<QTableWidgetItem*> selected = ui->tableWidget->selectedItems();
    for (const QTableWidgetItem* item : selected) {
        if (item->column() == COLUMN_NAME)
            return item->text();
    }
    return QString();
}

void w_SDCardManagement::queueFileRequest(int request)
{
    instrument->addRequest(REQUEST_TYPE_FILE, request, REQUEST_SIGNAL_FILE_PAGE, false);
}

// ---------------------------------------------------------------------------
// Connection and faces

// The instrument's local data file: its "al" text as a plain name inside its
// data folder, so that no text from the instrument can name another folder.
QString w_SDCardManagement::connectedDeviceFile() const
{
    instrument->lockData();
    const QString folder = instrument->folder.absolutePath();
    const QString name = instrument->information.unitSerial.trimmed() + DATA_FILE_SUFFIX;
    instrument->unlockData();
    const QString safeName = GetSafeFileNameFromText(name);
    if (safeName.isEmpty())
        return QString();
    return GetSafePathFromFolderAndName(folder, presentFileName(folder, safeName));
}

void w_SDCardManagement::showConnectedDeviceFile(const QString& file)
{
    if (!dataViewContainer || file.isEmpty() || file == shownFile)
        return;
    shownFile = file;
    QMetaObject::invokeMethod(dataViewContainer, "handle_setConnectedDevice", Q_ARG(QString, file));
}

void w_SDCardManagement::deviceConnected()
{
    showConnectedDeviceFile(connectedDeviceFile());
    if (instrument->isRequestQueueEmpty()) {
        queueFileRequest(FILE_REQUEST_LIST);
        emit sig_activityInProgress(true);
    }
    setColumnWidths();
}

void w_SDCardManagement::startSDCardManagement()
{
    managementShown = true;
    ui->stackedWidget->setCurrentIndex(PAGE_FILE_MANAGER);
}

void w_SDCardManagement::on_btnBackToDataView_clicked()
{
    managementShown = false;
    ui->stackedWidget->setCurrentIndex(PAGE_DATA_VIEW);
}

// ---------------------------------------------------------------------------
// User actions

void w_SDCardManagement::on_btnRefreshList_clicked()
{
    if (!instrument->isRequestQueueEmpty())
        return;
    setControlsEnabled(false);
    queueFileRequest(FILE_REQUEST_LIST);
    emit sig_activityInProgress(true);
}

// Each question runs a nested event loop in which the window may close and
// take this page with it: the page then neither goes on nor acts on answers.
void w_SDCardManagement::on_btnDownloadFile_clicked()
{
    const QString cardName = selectedFileName();
    if (cardName.isEmpty())
        return;
    const QPointer<w_SDCardManagement> alive(this);
    const QString path = askForDownloadPath(cardName);
    if (!alive || path.isEmpty())
        return;
    keepOrReplaceExistingFile(path);
    if (!alive)
        return;
    setControlsEnabled(false);
    queueDownload(cardName, path);
}

// The proposal is the card's name made plain, on the desktop: a card name
// such as "../x" must not lead the dialog into another folder.
QString w_SDCardManagement::askForDownloadPath(const QString& cardName)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString plainName = GetSafeFileNameFromText(cardName);
    const QString proposal = plainName.isEmpty() ? desktop : QDir(desktop).filePath(plainName);
    const QString chosen =
        prompt::saveFileNameNoOverwriteQuestion(this, SAVE_FILE_CAPTION, proposal, SAVE_FILE_FILTER);
    return chosen.trimmed().isEmpty() ? QString() : chosen;
}

// Only "Replace File" removes the file; closing the question keeps it, and
// the handler then resumes it or finds it whole.
void w_SDCardManagement::keepOrReplaceExistingFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    const Prompt::ButtonTexts buttons{{QMessageBox::Yes, RESUME_DOWNLOAD}, {QMessageBox::No, REPLACE_FILE}};
    if (prompt::labelledQuestion(this, QString(), EXISTING_FILE_QUESTION, buttons, QMessageBox::Yes)
        == QMessageBox::No)
        QFile::remove(path);
}

void w_SDCardManagement::startFileDownload()
{
    queueDownload(MAIN_DATA_FILE_REQUEST, QString());
}

void w_SDCardManagement::queueDownload(const QString& cardName, const QString& localPath)
{
    instrument->fileLog()->clearMessages();
    instrument->lockData();
    instrument->fileTransfer.prepareDownload(cardName, localPath);
    instrument->unlockData();
    queueFileRequest(FILE_REQUEST_DOWNLOAD);
    showDownloadStarted();
}

// The strip lies under both faces: a download started from the data view
// shows its progress and its cancel button there too.
void w_SDCardManagement::showDownloadStarted()
{
    m_cancelAsked = false;
    m_downloadRunning = true;
    m_resultShown.stop();
    ui->lblDownloadProgress->setText(progressText(0));
    ui->pbarDowloadProgress->setValue(0);
    ui->pbarDowloadProgress->show();
    ui->btnCancelDownload->show();
    ui->frameProgressBard->show();
    emit sig_downloadInProgress(true);
    emit sig_activityInProgress(true);
}

void w_SDCardManagement::on_btnRenameFile_clicked()
{
    const QString cardName = selectedFileName();
    if (cardName.isEmpty())
        return;
    instrument->lockData();
    instrument->fileTransfer.renameFrom = cardName;
    instrument->unlockData();
    if (prompt::execAndDelete(new w_SDCardFileRename(this, instrument)) != QDialog::Accepted)
        return;
    queueFileRequest(FILE_REQUEST_RENAME);
    queueFileRequest(FILE_REQUEST_LIST);
    emit sig_activityInProgress(true);
}

void w_SDCardManagement::on_btnDeleteFile_clicked()
{
    const QString cardName = selectedFileName();
    if (cardName.isEmpty())
        return;
    if (prompt::question(this, DELETE_TITLE, DELETE_QUESTION, QMessageBox::Ok | QMessageBox::Cancel,
                         QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    instrument->lockData();
    instrument->fileTransfer.fileName = cardName;
    instrument->unlockData();
    queueFileRequest(FILE_REQUEST_DELETE);
    queueFileRequest(FILE_REQUEST_LIST);
    emit sig_activityInProgress(true);
}

void w_SDCardManagement::on_btnCancelDownload_clicked()
{
    cancelDownload();
}

void w_SDCardManagement::cancelDownload()
{
    m_cancelAsked = true;
    instrument->lockData();
    instrument->fileTransfer.cancelDownload = true;
    instrument->unlockData();
}

void w_SDCardManagement::connectionEnding()
{
    if (m_downloadRunning)
        cancelDownload();
}

// ---------------------------------------------------------------------------
// Progress and completions

QString w_SDCardManagement::progressText(double progress)
{
    return QString("%1 %").arg(progress, 0, 'f', 2);
}

void w_SDCardManagement::fileProgressChanged(double progress)
{
    if (!m_downloadRunning || !ui->frameProgressBard->isVisible())
        return;
    ui->lblDownloadProgress->setText(progressText(progress));
    ui->pbarDowloadProgress->setValue(int(progress));
}

void w_SDCardManagement::requestHandled(bool OK, int request)
{
    emit sig_activityInProgress(false);
    switch (request) {
    case FILE_REQUEST_LIST:
        setControlsEnabled(true);
        if (OK)
            fillFileTable();
        break;
    case FILE_REQUEST_DOWNLOAD: finishDownload(OK); break;
    default: break; // rename and delete: the listing queued after them tells
    }
}

void w_SDCardManagement::fillFileTable()
{
    QTableWidget* table = ui->tableWidget;
    // The headers are the form's and stay.
    table->clearContents();
    table->setRowCount(0);
    instrument->lockData();
    const QList<SDFileListEntry*> entries = instrument->fileTransfer.fileList;
    for (const SDFileListEntry* entry : entries) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, COLUMN_NAME, new QTableWidgetItem(entry->name));
        bool isNumber = false;
        const qulonglong size = entry->sizeText.toULongLong(&isNumber);
        // Sizes beyond 32 bits are beyond the shown range as well.
        const QString sizeText = isNumber && size <= 0xFFFFFFFFull ? GetFileSizeString(quint32(size)) : QString();
        table->setItem(row, COLUMN_SIZE, new QTableWidgetItem(sizeText));
    }
    instrument->unlockData();
}

// A failed download is reported as failed: the data view then reloads its
// file as it was (never as new), and the user is offered the handler's log
// unless the user stopped the download.
void w_SDCardManagement::finishDownload(bool ok)
{
    m_downloadRunning = false;
    emit sig_downloadInProgress(false);
    setControlsEnabled(true);
    const bool cancelled = m_cancelAsked;
    m_cancelAsked = false;
    showDownloadResult(ok, cancelled);
    if (!managementShown) {
        instrument->lockData();
        const bool newFile = ok && instrument->fileTransfer.newLocalFile;
        instrument->unlockData();
        if (ok) {
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "File Download Complete. New File:" << newFile;
            showConnectedDeviceFile(connectedDeviceFile());
        }
        else
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "File Download Failed";
        emit reimportFile(newFile);
    }
    if (!ok && !cancelled)
        offerFileLog();
}

// The strip keeps the end of the download in view for a while, in place of
// its progress.
void w_SDCardManagement::showDownloadResult(bool ok, bool cancelled)
{
    QString text;
    if (ok) {
        instrument->lockData();
        const QString file = QFileInfo(instrument->fileTransfer.localFilePath).fileName();
        instrument->unlockData();
        text = file.isEmpty() ? tr("Download complete") : tr("Download complete: %1").arg(file);
    } else {
        text = cancelled ? tr("Download cancelled") : tr("Download failed");
    }
    setPlainLabelText(ui->lblDownloadProgress, text); // it may name the file
    ui->pbarDowloadProgress->hide();
    ui->btnCancelDownload->hide();
    ui->frameProgressBard->show();
    m_resultShown.start(DOWNLOAD_RESULT_SHOWN_MS);
}

void w_SDCardManagement::offerFileLog()
{
    if (prompt::question(this, DOWNLOAD_ERROR_TITLE, DOWNLOAD_ERROR_QUESTION, QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    prompt::execAndDelete(new w_MessageViewer(this, instrument->fileLog(), 0));
}

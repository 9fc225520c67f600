#include "w_klvbinfilemetadata.h"

#include "ui_w_klvbinfilemetadata.h"

#include "Helper/windowgeometry.h"
#include "Helper/workerthread.h"
#include "Instruments/KLV/BinFile/klvbinaryfilereader.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {
// The read starts a moment after the first show, so that the window is on
// screen before the work begins.
constexpr int START_DELAY_MS = 100;
} // namespace

// The records of the reader as a table. It keeps nothing of its own: every
// answer comes from the reader, which never makes the view wait.
class w_klvBinFileMetadata::tableModel : public QAbstractTableModel
{
public:
    tableModel(const klvBinaryFileReader* reader, QObject* parent) : QAbstractTableModel(parent), m_reader(reader) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_reader->rowCount();
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_reader->columnCount();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_reader->data(index.row(), index.column());
        if (role == Qt::BackgroundRole)
            return m_reader->background(index.row(), index.column());
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Horizontal)
            return m_reader->headerData(section);
        return section + 1;
    }

private:
    const klvBinaryFileReader* m_reader;
};

w_klvBinFileMetadata::w_klvBinFileMetadata(QWidget* parent, QString path)
    : QDialog(parent), ui(new Ui::w_klvBinFileMetadata), m_path(std::move(path))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    ui->tableView->setModel(nullptr);
    // No parent: the reader moves to its own thread.
    m_reader = new klvBinaryFileReader(nullptr, m_path);
    m_model = new tableModel(m_reader, this);
}

w_klvBinFileMetadata::~w_klvBinFileMetadata()
{
    // The view and the model go with the dialog; the reader only once its
    // thread no longer runs it.
    ui->tableView->setModel(nullptr);
    stopReader();
    delete ui;
}

void w_klvBinFileMetadata::stopReader()
{
    m_reader->stop();
    if (m_thread) {
        m_thread->quit();
        if (!m_thread->wait(THREAD_STOP_MS)) {
            // A read that does not come back in time (a stalled disk): the
            // reader is freed by its thread when that thread ends.
            m_reader->deleteLater();
            m_reader = nullptr;
            return;
        }
    }
    delete m_reader;
    m_reader = nullptr;
}

void w_klvBinFileMetadata::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_importStarted)
        return;
    m_importStarted = true;
    // Centred over its parent, the window can reach past the screen's edge.
    placeOnScreen();
    QTimer::singleShot(START_DELAY_MS, this, &w_klvBinFileMetadata::startImport);
}

void w_klvBinFileMetadata::placeOnScreen()
{
    QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
    const QScreen* shownOn = anchor->screen();
    if (!shownOn)
        return;
    QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull() && windowHandle() && !windowHandle()->frameMargins().isNull())
        frame = windowHandle()->frameMargins();
    if (frame.isNull())
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    setGeometry(windowgeometry::fitted(geometry(), shownOn->availableGeometry().marginsRemoved(frame)));
}

void w_klvBinFileMetadata::fitToTable()
{
    QTableView* table = ui->tableView;
    const int around = width() - table->viewport()->width();
    const int wanted = around + table->horizontalHeader()->length();
    if (wanted > width())
        resize(wanted, height());
}

void w_klvBinFileMetadata::reject()
{
    // Nobody waits for the rest of the file once the window is closed.
    m_reader->stop();
    QDialog::reject();
}

void w_klvBinFileMetadata::startImport()
{
    ui->progressBar->show();
    ui->btn_OK->setEnabled(false);
    auto* thread = new WorkerThread;
    thread->setStopRequest([reader = m_reader] { reader->stop(); });
    m_thread = thread;
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_reader, &klvBinaryFileReader::readBinaryFile);
    connect(m_reader, &klvBinaryFileReader::progressChanged, this, &w_klvBinFileMetadata::binImportProgressChanged);
    connect(m_reader, &klvBinaryFileReader::finished, this, &w_klvBinFileMetadata::binImportProgressComplete);
    connect(m_reader, &klvBinaryFileReader::finished, m_thread, &QThread::quit);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::InheritPriority);
}

void w_klvBinFileMetadata::binImportProgressChanged(int progress)
{
    ui->progressBar->setValue(progress);
}

void w_klvBinFileMetadata::binImportProgressComplete()
{
    QString overview =
        tr("Number of completed measurements: ") + QString::number(m_reader->completedCount()) + " " +
        tr("Number of skipped measurements: ") + QString::number(m_reader->skippedCount()) + " " +
        tr("Number of unreadable measurements: ") + QString::number(m_reader->unreadableCount()) + " " +
        tr("Unreadable file: ") + QString::number(double(m_reader->unreadableFilePercentage()), 'g', 6) + "%";
    if (m_reader->unlistedCount() > 0)
        overview += " " + tr("(only the first %1 unreadable records are listed)")
                              .arg(klvBinaryFileReader::MAXIMUM_LISTED_UNREADABLE);
    ui->lbl_FileOverview->setText(overview);
    ui->tableView->setModel(m_model);
    ui->btn_OK->setEnabled(true);
    ui->progressBar->hide();
    ui->tableView->resizeColumnsToContents();
    fitToTable();
    placeOnScreen();
}

void w_klvBinFileMetadata::on_btn_OK_clicked()
{
    close();
}

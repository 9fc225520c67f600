#ifndef TEV_INSTRUMENTS_KLV_WIDGETS_W_KLVBINFILEMETADATA_H
#define TEV_INSTRUMENTS_KLV_WIDGETS_W_KLVBINFILEMETADATA_H

#include <QDialog>
#include <QPointer>
#include <QString>

class QShowEvent;
class QThread;
class klvBinaryFileReader;

namespace Ui {
class w_klvBinFileMetadata;
}

// Inspects a KLV SD-card .bin file: reads it on a worker thread as soon as
// the dialog is first shown, shows the progress, then a summary of the
// record counts and a table of the records found. Closing the dialog while
// it reads stops the read; the reader is freed only once its thread is done
// with it.
class w_klvBinFileMetadata : public QDialog
{
    Q_OBJECT

public:
    w_klvBinFileMetadata(QWidget* parent, QString path);
    ~w_klvBinFileMetadata() override;

    // The reader of the file, for the dialog's owner and tests.
    klvBinaryFileReader* reader() const { return m_reader; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void startImport();
    void binImportProgressChanged(int progress);
    void binImportProgressComplete();
    void on_btn_OK_clicked();

private:
    class tableModel;

    // How long closing waits for a stopped read to end before it leaves
    // the reader to free itself.
    static constexpr int THREAD_STOP_MS = 5000;

    void stopReader();
    // Keeps the whole window, with the frame the window manager adds (a title
    // bar's height while that frame is not known yet), on the available part
    // of the screen it opens on, shrinking it where the screen is smaller.
    void placeOnScreen();
    // Widens the window so that the table shows every column at its
    // contents' width, as far as the screen allows.
    void fitToTable();

    Ui::w_klvBinFileMetadata* ui;
    QString m_path;
    klvBinaryFileReader* m_reader;
    tableModel* m_model;
    QPointer<QThread> m_thread;
    bool m_importStarted = false;
};

#endif

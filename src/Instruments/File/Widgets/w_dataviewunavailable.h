#ifndef TEV_INSTRUMENTS_FILE_WIDGETS_W_DATAVIEWUNAVAILABLE_H
#define TEV_INSTRUMENTS_FILE_WIDGETS_W_DATAVIEWUNAVAILABLE_H

#include <QFrame>
#include <QString>

namespace Ui {
class w_DataViewUnavailable;
}

// Stands in for the data view on the SD-card page while this build has no
// data viewer. It says so, and keeps the data view's two connected-device
// buttons, so that the file manager and the download of the instrument's
// main file stay within reach. It has the data view container's signals and
// slots for the page, which connects it by their signatures.
class w_DataViewUnavailable : public QFrame
{
    Q_OBJECT
public:
    explicit w_DataViewUnavailable(QWidget* parent = nullptr);
    ~w_DataViewUnavailable() override;

signals:
    void manageSd();
    void downloadConnectedDevice();

public slots:
    // The local data file of the connected instrument.
    void handle_setConnectedDevice(QString file);
    // A download of that file has ended.
    void handle_reImportConnectedDevice(bool newFile);

private slots:
    void on_conn_btn_Download_clicked();
    void on_conn_btn_ManageSd_clicked();

private:
    void setConnectedDeviceButtonsEnabled(bool enabled);

    Ui::w_DataViewUnavailable* ui;
};

#endif

#ifndef TEV_SOFTWAREUPDATE_WEBFILEDOWNLOAD_H
#define TEV_SOFTWAREUPDATE_WEBFILEDOWNLOAD_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Downloads one address, into memory or into a file. The end is always
// reported through downloadComplete: OK only when the whole answer arrived
// and, for a file, was written. A file download replaces its file only on
// success; a failed or cancelled one leaves the old file (or none) behind.
class WebFileDownload : public QObject
{
    Q_OBJECT

public:
    explicit WebFileDownload(QObject* parent = nullptr);
    ~WebFileDownload() override;

    // What the last download into memory returned.
    QByteArray downloadedData() const { return m_downloadedData; }

    // The TLS settings of every request (trusted certificate authorities).
    void setSslConfiguration(const QSslConfiguration& configuration);
    // A request that receives nothing for this long fails.
    void setTransferTimeout(int milliseconds);
    // A download into memory larger than this fails.
    void setMemoryLimit(qint64 bytes);

public slots:
    void startDownlad(QUrl fileURL = QUrl(), QString localFilename = QString());
    void cancelDownload();

signals:
    void downloadComplete(WebFileDownload* sender, bool OK, QString ErrorMessage);
    void downloadProgressChanged(int percentage);

private slots:
    void fileDownloaded();
    void fileProgressChanged(qint64 bytesReceived, qint64 totalBytes);
    void fileDownloadReadyRead();

private:
    void releaseReply();
    void discardFile();
    QString finishFile(bool replyOK);

    QByteArray m_downloadedData;
    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    QSaveFile m_file;
    QSslConfiguration m_sslConfiguration;
    int m_transferTimeout;
    qint64 m_memoryLimit;
    bool m_tooLarge = false;
};

#endif

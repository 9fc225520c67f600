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

// Downloads one HTTPS address, into memory or into a file. The end is always
// reported through downloadComplete: OK only when the whole answer arrived
// and, for a file, was written. A file download replaces its file only on
// success; a failed or cancelled one leaves the old file (or none) behind.
//
// What arrives is taken from the reply as it comes (written to the file, or
// added to the downloaded data), so that no more than a small read buffer is
// held however large the answer: a download that grows beyond its limit is
// stopped there. The reply goes as soon as the download ends.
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
    // A download into a file larger than this fails.
    void setFileSizeLimit(qint64 bytes);
    // The size the caller was told to expect (0: not told). The download
    // fails when it grows beyond it, and its progress counts against it
    // rather than against the size the server names.
    void setExpectedSize(qint64 bytes);

    // Whether the last download failed for growing beyond its limit.
    bool stoppedAsTooLarge() const { return m_tooLarge; }

    // Only these addresses are downloaded.
    static bool isHttpsAddress(const QUrl& url);
    // How much of total is done, in whole percent from 0 to 100; 0 while the
    // total is not known.
    static int percentage(qint64 done, qint64 total);

public slots:
    void startDownlad(QUrl fileURL = QUrl(), QString localFilename = QString());
    void cancelDownload();

signals:
    void downloadComplete(WebFileDownload* sender, bool OK, QString ErrorMessage);
    void downloadProgressChanged(int percentage);

private slots:
    void fileDownloaded();
    void replyHeadersArrived();
    void takeArrivedBytes();

private:
    void releaseReply();
    void discardFile();
    QString finishFile(bool replyOK);
    bool keep(const QByteArray& bytes);
    void stopAsTooLarge();
    void stopReply();
    void reportProgress();
    void reportPercentage(int done);
    QString failureText(const QNetworkReply* reply) const;

    QByteArray m_downloadedData;
    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    QSaveFile m_file;
    QSslConfiguration m_sslConfiguration;
    int m_transferTimeout;
    qint64 m_memoryLimit;
    qint64 m_fileSizeLimit;
    qint64 m_expectedSize = 0;
    // The running download's limit, and the size its progress counts
    // against (0 while not known).
    qint64 m_limit = 0;
    qint64 m_progressTotal = 0;
    qint64 m_received = 0;
    int m_reportedPercentage = -1;
    bool m_tooLarge = false;
    QString m_writeError;
};

#endif

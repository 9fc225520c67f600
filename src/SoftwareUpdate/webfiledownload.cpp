#include "webfiledownload.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
const int DEFAULT_TRANSFER_TIMEOUT_MS = 30000;
const qint64 DEFAULT_MEMORY_LIMIT = 4 * 1024 * 1024;
} // namespace

WebFileDownload::WebFileDownload(QObject* parent)
    : QObject(parent)
    , m_sslConfiguration(QSslConfiguration::defaultConfiguration())
    , m_transferTimeout(DEFAULT_TRANSFER_TIMEOUT_MS)
    , m_memoryLimit(DEFAULT_MEMORY_LIMIT)
{
}

WebFileDownload::~WebFileDownload()
{
    releaseReply();
}

void WebFileDownload::setSslConfiguration(const QSslConfiguration& configuration)
{
    m_sslConfiguration = configuration;
}

void WebFileDownload::setTransferTimeout(int milliseconds)
{
    m_transferTimeout = milliseconds;
}

void WebFileDownload::setMemoryLimit(qint64 bytes)
{
    m_memoryLimit = bytes;
}

void WebFileDownload::releaseReply()
{
    if (!m_reply)
        return;
    // The reply must not report into a downloader that is going away or has
    // moved on to another request.
    m_reply->disconnect(this);
    m_reply->abort();
    delete m_reply;
    m_reply = nullptr;
}

void WebFileDownload::startDownlad(QUrl fileURL, QString localFilename)
{
    releaseReply();
    discardFile();
    m_downloadedData.clear();
    m_tooLarge = false;
    const bool toFile = !localFilename.trimmed().isEmpty();
    if (toFile) {
        m_file.setFileName(localFilename);
        if (!m_file.open(QIODevice::WriteOnly)) {
            emit downloadComplete(this, false, "File could not be opened");
            return;
        }
    }

    QNetworkRequest request(fileURL);
    request.setSslConfiguration(m_sslConfiguration);
    // A redirect answered with an empty body must not pass for the file, and
    // a redirect may not step down from HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_transferTimeout);
    m_reply = m_manager.get(request);
    connect(m_reply, &QNetworkReply::finished, this, &WebFileDownload::fileDownloaded);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &WebFileDownload::fileProgressChanged);
    if (toFile)
        connect(m_reply, &QNetworkReply::readyRead, this, &WebFileDownload::fileDownloadReadyRead);
}

void WebFileDownload::cancelDownload()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void WebFileDownload::fileDownloadReadyRead()
{
    if (!m_reply || !m_file.isOpen())
        return;
    const qint64 written = m_file.write(m_reply->readAll());
    qDebug() << "Written" << written;
}

void WebFileDownload::fileProgressChanged(qint64 bytesReceived, qint64 totalBytes)
{
    if (!m_file.isOpen() && bytesReceived > m_memoryLimit && m_reply) {
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    if (totalBytes <= 0)
        emit downloadProgressChanged(0);
    else
        emit downloadProgressChanged(int(bytesReceived * 100 / totalBytes));
}

void WebFileDownload::discardFile()
{
    if (!m_file.isOpen())
        return;
    // A cancelled save file removes what it wrote and closes on commit.
    m_file.cancelWriting();
    m_file.commit();
}

QString WebFileDownload::finishFile(bool replyOK)
{
    if (!m_file.isOpen())
        return QString();
    if (!replyOK) {
        discardFile();
        return QString();
    }
    if (!m_file.commit())
        return "File could not be written: " + m_file.errorString();
    return QString();
}

void WebFileDownload::fileDownloaded()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    const bool replyOK = reply->error() == QNetworkReply::NoError && !m_tooLarge;
    QString error;
    if (m_tooLarge)
        error = "The download is larger than " + QString::number(m_memoryLimit) + " bytes";
    else if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();

    // An aborted reply is closed and has nothing more to give.
    if (reply->isOpen()) {
        if (m_file.isOpen())
            fileDownloadReadyRead();
        else
            m_downloadedData = reply->readAll();
    }
    const QString fileError = finishFile(replyOK);
    if (replyOK && !fileError.isEmpty())
        error = fileError;

    emit downloadComplete(this, error.isEmpty(), error);
}

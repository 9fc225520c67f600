#include "webfiledownload.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {
const int DEFAULT_TRANSFER_TIMEOUT_MS = 30000;
const qint64 DEFAULT_MEMORY_LIMIT = 4 * 1024 * 1024;
// Far above any installer of this program, far below what fills a disk or
// takes a day on a slow line.
const qint64 DEFAULT_FILE_SIZE_LIMIT = qint64(1024) * 1024 * 1024;
// What the reply may hold before it is taken: the network thread stops
// reading from the server while this much waits, so a server faster than
// the disk costs no memory.
const qint64 READ_BUFFER_BYTES = 256 * 1024;
} // namespace

WebFileDownload::WebFileDownload(QObject* parent)
    : QObject(parent)
    , m_manager(this)
    , m_sslConfiguration(QSslConfiguration::defaultConfiguration())
    , m_transferTimeout(DEFAULT_TRANSFER_TIMEOUT_MS)
    , m_memoryLimit(DEFAULT_MEMORY_LIMIT)
    , m_fileSizeLimit(DEFAULT_FILE_SIZE_LIMIT)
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

void WebFileDownload::setFileSizeLimit(qint64 bytes)
{
    m_fileSizeLimit = bytes;
}

void WebFileDownload::setExpectedSize(qint64 bytes)
{
    m_expectedSize = std::max<qint64>(bytes, 0);
}

bool WebFileDownload::isHttpsAddress(const QUrl& url)
{
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

int WebFileDownload::percentage(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::min<qint64>(done, total) * 100 / total);
}

void WebFileDownload::releaseReply()
{
    if (!m_reply)
        return;
    // The reply must not report into a downloader that is going away or has
    // moved on to another request. It may be the sender of the signal being
    // handled, so it goes later; aborted, it holds nothing meanwhile.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void WebFileDownload::startDownlad(QUrl fileURL, QString localFilename)
{
    releaseReply();
    discardFile();
    m_downloadedData.clear();
    m_tooLarge = false;
    m_writeError.clear();
    m_received = 0;
    m_reportedPercentage = -1;
    if (!isHttpsAddress(fileURL)) {
        emit downloadComplete(this, false, "Only HTTPS addresses are downloaded: " + fileURL.toDisplayString());
        return;
    }
    const bool toFile = !localFilename.trimmed().isEmpty();
    if (toFile) {
        m_file.setFileName(localFilename);
        if (!m_file.open(QIODevice::WriteOnly)) {
            emit downloadComplete(this, false, "File could not be opened");
            return;
        }
    }
    m_limit = toFile ? m_fileSizeLimit : m_memoryLimit;
    if (m_expectedSize > 0)
        m_limit = std::min(m_limit, m_expectedSize);
    m_progressTotal = m_expectedSize;

    QNetworkRequest request(fileURL);
    request.setSslConfiguration(m_sslConfiguration);
    // A redirect answered with an empty body must not pass for the file, and
    // a redirect may not step down from HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_transferTimeout);
    m_reply = m_manager.get(request);
    m_reply->setReadBufferSize(READ_BUFFER_BYTES);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &WebFileDownload::replyHeadersArrived);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebFileDownload::takeArrivedBytes);
    connect(m_reply, &QNetworkReply::finished, this, &WebFileDownload::fileDownloaded);
}

void WebFileDownload::cancelDownload()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void WebFileDownload::replyHeadersArrived()
{
    if (!m_reply)
        return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known || length < 0)
        return;
    // An answer that names its size beyond the limit is stopped before its
    // body comes.
    if (length > m_limit) {
        stopAsTooLarge();
        return;
    }
    if (m_expectedSize <= 0)
        m_progressTotal = length;
}

void WebFileDownload::takeArrivedBytes()
{
    while (m_reply && m_reply->isOpen() && m_reply->bytesAvailable() > 0) {
        if (!keep(m_reply->read(READ_BUFFER_BYTES)))
            return;
    }
    reportProgress();
}

bool WebFileDownload::keep(const QByteArray& bytes)
{
    if (m_received + bytes.size() > m_limit) {
        stopAsTooLarge();
        return false;
    }
    if (!m_file.isOpen())
        m_downloadedData += bytes;
    else if (m_file.write(bytes) != bytes.size()) {
        m_writeError = "File could not be written: " + m_file.errorString();
        stopReply();
        return false;
    }
    m_received += bytes.size();
    return true;
}

void WebFileDownload::stopAsTooLarge()
{
    m_tooLarge = true;
    stopReply();
}

void WebFileDownload::stopReply()
{
    // A reply that is still running ends at once, reporting its end.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void WebFileDownload::reportProgress()
{
    reportPercentage(percentage(m_received, m_progressTotal));
}

void WebFileDownload::reportPercentage(int done)
{
    if (done == m_reportedPercentage)
        return;
    m_reportedPercentage = done;
    emit downloadProgressChanged(done);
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
    qDebug() << "Written" << m_received << "bytes to" << m_file.fileName();
    return QString();
}

QString WebFileDownload::failureText(const QNetworkReply* reply) const
{
    if (m_tooLarge)
        return "The download is larger than " + QString::number(m_limit) + " bytes";
    if (!m_writeError.isEmpty())
        return m_writeError;
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QString();
}

void WebFileDownload::fileDownloaded()
{
    if (!m_reply)
        return;
    // What the reply still holds; an aborted reply is closed and has nothing.
    takeArrivedBytes();
    QString error = failureText(m_reply);
    releaseReply();
    const QString fileError = finishFile(error.isEmpty());
    if (error.isEmpty())
        error = fileError;
    if (error.isEmpty())
        reportPercentage(100);
    emit downloadComplete(this, error.isEmpty(), error);
}

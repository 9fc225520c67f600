/*
 * The update dialog shows the release notes as HTML and, on Start, downloads the installer to a
 * path in the data folder built from the last part of the installer's address. The downloader's
 * completion decides the outcome: a too-large download or a hash mismatch is refused with a
 * message, any other failure closes silently, and only a verified file is written back to the
 * chooser's installer path before accept(). refuseDownload() is the common way out, emptying that
 * path and rejecting.
 */
#include "w_softwareupdateinformation.h"

#include "softwareupdateinformation.h"
#include "softwareupdatesettings.h"
#include "ui_w_softwareupdateinformation.h"
#include "webfiledownload.h"

#include "Helper/globals.h"
#include "Helper/prompt.h"
#include "Helper/safepath.h"

#include <QDir>
#include <QUrl>

namespace {
const QString DIALOG_TITLE = QStringLiteral("Software Update");

QString releaseNoteLineHtml(const QString& line, bool* headingOpened)
{
    if (line.isEmpty())
        return QStringLiteral("<br>");
    // "*Fast start" becomes <li>Fast start</li>; the star is dropped.
    if (line.startsWith('*'))
        return "<li>" + line.mid(1).toHtmlEscaped() + "</li>";
    if (line.startsWith('-')) {
        // A heading keeps its '-', and from the second heading on the list of the one before is
        // closed first: "- Fixes" then "- New" gives <b><i>- Fixes</b></i><ul> ... </ul><b><i>-
        // New</b></i><ul>.
        const QString opening = *headingOpened ? QStringLiteral("</ul><b><i>") : QStringLiteral("<b><i>");
        *headingOpened = true;
        return opening + line.toHtmlEscaped() + "</b></i><ul>";
    }
    return line.toHtmlEscaped() + "<br>";
}
} // namespace

w_SoftwareUpdateInformation::w_SoftwareUpdateInformation(QWidget* parent, SoftwareUpdateInformation* information,
                                                         QString* installerPath)
    : QDialog(parent)
    , ui(new Ui::w_SoftwareUpdateInformation)
    , m_information(information)
    , m_chooserInstallerPath(installerPath)
{
    ui->setupUi(this);
    ui->frame_DownloadProgress->hide();
    ui->frame_MainButtons->show();
    showReleaseNotes();
    adjustSize();
}

w_SoftwareUpdateInformation::~w_SoftwareUpdateInformation()
{
    delete ui;
}

QString w_SoftwareUpdateInformation::releaseNotesHtml(const QString& releaseInformation)
{
    QString html;
    bool headingOpened = false;
    // Splitting on the newline and trimming drops the carriage return of each line end; the final
    // line end leaves an empty last line, which gives one <br>.
    const QStringList lines = releaseInformation.split('\n');
    for (const QString& line : lines)
        html += releaseNoteLineHtml(line.trimmed(), &headingOpened);
    return html;
}

QString w_SoftwareUpdateInformation::installerFileName(const QString& releaseUrl)
{
    const QUrl url(releaseUrl.trimmed());
    if (!WebFileDownload::isHttpsAddress(url))
        return QString();
    const QString path = url.path();
    const QString lastPart = path.mid(path.lastIndexOf('/') + 1);
    if (lastPart.isEmpty() || lastPart == "." || lastPart == "..")
        return QString();
    return GetSafeFileNameFromText(lastPart);
}

QString w_SoftwareUpdateInformation::unverifiedInstallerText(const QString& path)
{
    return "The downloaded installer could not be verified, so it will not be started.\r\n\r\n"
           "The file is here:\r\n"
        + QDir::toNativeSeparators(path);
}

void w_SoftwareUpdateInformation::showReleaseNotes()
{
    const QString heading = QStringLiteral("<b>TEV Instrument software update version %1, released %2</b><br><br>")
                                .arg(m_information->releaseVersion.toHtmlEscaped(),
                                     m_information->releaseDate.toHtmlEscaped());
    ui->textEdit->setHtml(heading + releaseNotesHtml(m_information->releaseInformation));
}

QString w_SoftwareUpdateInformation::prepareInstallerPath()
{
    const QString name = installerFileName(m_information->releaseUrl);
    if (name.isEmpty())
        return QString();
    return GetSafePathFromFolderAndName(dataSubFolder("Temp"), name);
}

void w_SoftwareUpdateInformation::refuseDownload(const QString& reason)
{
    // Emptied first so the chooser never keeps a path from a refused download.
    m_chooserInstallerPath->clear();
    prompt::warning(this, DIALOG_TITLE, reason);
    reject();
}

void w_SoftwareUpdateInformation::on_btnStartDownload_clicked()
{
    ui->frame_MainButtons->hide();
    ui->frame_DownloadProgress->show();
    ui->progressBarDownload->setValue(0);

    // The address is checked here for its own message, although installerFileName() checks it as
    // well.
    const QUrl url(m_information->releaseUrl.trimmed());
    if (!WebFileDownload::isHttpsAddress(url)) {
        refuseDownload("The address of the installer is not an HTTPS address, so the installer is not "
                       "downloaded:\r\n"
                       + m_information->releaseUrl);
        return;
    }
    m_installerPath = prepareInstallerPath();
    if (m_installerPath.isEmpty()) {
        refuseDownload("The address of the installer does not name a file that can be downloaded:\r\n"
                       + m_information->releaseUrl);
        return;
    }
    QString sslError;
    WebFileDownload* download = cSoftwareUpdateSettings::newDownload(this, &sslError);
    if (!download) {
        refuseDownload(sslError);
        return;
    }
    connect(download, &WebFileDownload::downloadProgressChanged, this,
            &w_SoftwareUpdateInformation::fileDownloadProgressChanged);
    connect(download, &WebFileDownload::downloadComplete, this,
            &w_SoftwareUpdateInformation::fileDownloadCompleted);
    // Queued, so the abort runs from the event loop rather than inside the button's click handler.
    connect(this, &w_SoftwareUpdateInformation::cancelDownload, download, &WebFileDownload::cancelDownload,
            Qt::QueuedConnection);
    // With a size from the information file, the downloader stops as soon as the installer grows
    // beyond it.
    download->setExpectedSize(m_information->releaseSize);
    download->startDownlad(url, m_installerPath);
}

void w_SoftwareUpdateInformation::fileDownloadProgressChanged(int Progress)
{
    ui->progressBarDownload->setValue(Progress);
}

void w_SoftwareUpdateInformation::fileDownloadCompleted(WebFileDownload* sender, bool OK, QString ErrorMessage)
{
    // The download holds nothing more once it has ended.
    if (sender)
        sender->deleteLater();
    // deleteLater() is deferred, so sender can still be asked why it stopped.
    if (!OK && sender && sender->stoppedAsTooLarge()) {
        refuseDownload("The download of the installer was stopped.\r\n\r\n" + ErrorMessage);
        return;
    }
    // Other failures, a user cancel among them, close the dialog without a message.
    if (!OK) {
        m_chooserInstallerPath->clear();
        reject();
        return;
    }
    // The file at m_installerPath is hashed against the release's SHA-256 before the chooser sees
    // the path.
    if (!m_information->matchesInstaller(m_installerPath)) {
        refuseDownload(unverifiedInstallerText(m_installerPath));
        return;
    }
    *m_chooserInstallerPath = m_installerPath;
    accept();
}

void w_SoftwareUpdateInformation::on_btnCancelDownload_clicked()
{
    emit cancelDownload();
}

void w_SoftwareUpdateInformation::on_btnCancelUpdate_clicked()
{
    reject();
}

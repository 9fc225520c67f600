/*
 * Runs one update check at a time: checkForUpdate() starts the information download, and its
 * completion parses the file, then reports a failure, offers a newer release or says there is
 * none. offerRelease() runs the update dialog, which fills m_installerPath only for a verified
 * installer, and startInstaller() checks that file again before the launcher opens it.
 * finishCheck() ends each check that was started by clearing both flags.
 */
#include "softwareupdatecheck.h"

#include "softwareupdatesettings.h"
#include "w_softwareupdateinformation.h"
#include "webfiledownload.h"

#include "Helper/prompt.h"

#include <QDialog>
#include <QWidget>

namespace {
const int DEFAULT_TRANSFER_TIMEOUT_MS = 30000;
}

// Parented to the window, so the check is deleted with it.
cSoftwareUpdateCheck::cSoftwareUpdateCheck(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_launcher(&m_desktopLauncher)
    , m_transferTimeout(DEFAULT_TRANSFER_TIMEOUT_MS)
{
}

void cSoftwareUpdateCheck::setInstallerLauncher(InstallerLauncher* launcher)
{
    // The built-in launcher is a member, so the fallback lives as long as this object.
    m_launcher = launcher ? launcher : &m_desktopLauncher;
}

void cSoftwareUpdateCheck::setTransferTimeout(int milliseconds)
{
    m_transferTimeout = milliseconds;
}

void cSoftwareUpdateCheck::checkForUpdateNow()
{
    // Set even when a check is already running, so that running check then reports as a manual
    // one.
    m_manual = true;
    checkForUpdate();
}

void cSoftwareUpdateCheck::checkForUpdate()
{
    if (m_running)
        return;
    m_running = true;
    // A check that could not start ends at once, so the next one is not blocked.
    if (!startInformationDownload())
        finishCheck();
}

bool cSoftwareUpdateCheck::startInformationDownload()
{
    const QUrl url = cSoftwareUpdateSettings::updateInformationUrl();
    if (url.isEmpty()) {
        reportNotConfigured();
        return false;
    }
    QString sslError;
    WebFileDownload* download = cSoftwareUpdateSettings::newDownload(this, &sslError);
    if (!download) {
        reportFailure(sslError);
        return false;
    }
    download->setTransferTimeout(m_transferTimeout);
    connect(download, &WebFileDownload::downloadComplete, this, &cSoftwareUpdateCheck::updateFileDownloadComplete);
    download->startDownlad(url);
    return true;
}

void cSoftwareUpdateCheck::updateFileDownloadComplete(WebFileDownload* sender, bool OK, QString ErrorMessage)
{
    m_information.parse(sender->downloadedData());
    // Deleted later because it is the sender of the signal being handled.
    sender->deleteLater();
    if (!OK)
        reportFailure(ErrorMessage);
    else if (m_information.isNewerRelease())
        offerRelease();
    else if (m_manual)
        prompt::information(m_window, "Software Update",
                            "There are no software updates available at this time. You are running the latest "
                            "version.");
    // m_running stays true until offerRelease() returns, so a check asked for meanwhile is
    // ignored.
    finishCheck();
}

void cSoftwareUpdateCheck::reportNotConfigured()
{
    if (m_manual)
        prompt::information(m_window, "Software Update",
                            "Software updates are not configured: no update server has been set.");
}

void cSoftwareUpdateCheck::reportFailure(const QString& errorMessage)
{
    if (m_manual)
        prompt::information(m_window, "Update Failed",
                            "An error occured while checking for update. Please wait a bit then try again. "
                            "\r\n\r\nError Message:\r\n"
                                + errorMessage);
}

void cSoftwareUpdateCheck::offerRelease()
{
    auto* dialog = new w_SoftwareUpdateInformation(m_window, &m_information, &m_installerPath);
    const int result = prompt::exec(dialog);
    dialog->deleteLater();
    // Any other result ends here without starting anything.
    if (result != QDialog::Accepted)
        return;
    prompt::information(m_window, "Update",
                        "Software update has been downloaded and is ready to be installed. Press OK to shut down "
                        "the application and start the installer");
    startInstaller();
}

void cSoftwareUpdateCheck::startInstaller()
{
    // Checked again right before it is opened: the file sat in the data
    // folder while the user read the message.
    if (!m_information.matchesInstaller(m_installerPath)) {
        prompt::warning(m_window, "Software Update",
                        w_SoftwareUpdateInformation::unverifiedInstallerText(m_installerPath));
        // Emptied so installerPath() no longer names the unverified file.
        m_installerPath.clear();
        return;
    }
    // installerStarted() is emitted only when the launcher reports that the system took the file.
    if (m_launcher->open(m_installerPath))
        emit installerStarted();
}

void cSoftwareUpdateCheck::finishCheck()
{
    m_running = false;
    // Cleared so the next automatic check stays silent unless it finds a release.
    m_manual = false;
}
